#pragma once

#include <filesystem>

#include "text/local_clock.h"

namespace quillet::app {

// The native path separator of package paths.
inline constexpr char kPathSeparator = '/';

struct PackagePaths {
    std::filesystem::path packageDir;       // up to and including the last separator; empty without one
    std::filesystem::path packageBaseName;  // file name before its first "."; empty when it has none
};

// runDirectory + "/csv" + seconds since the UTC+8 base + ".csv".
std::filesystem::path defaultPackagePath(const std::filesystem::path& runDirectory,
                                         const text::LocalDateTime& now);
std::filesystem::path defaultPackagePath(const std::filesystem::path& runDirectory);

PackagePaths derivePackagePaths(const std::filesystem::path& savePath);

}  // namespace quillet::app
