#pragma once

#include <string>
#include <string_view>

#include "text/local_clock.h"

namespace quillet::app {

// The native path separator of package paths.
inline constexpr char kPathSeparator = '/';

struct PackagePaths {
    std::string packageDir;       // up to and including the last separator; empty without one
    std::string packageBaseName;  // file name before its first "."; empty when it has none
};

// runDirectory + "/csv" + seconds since the UTC+8 base + ".csv".
std::string defaultPackagePath(std::string_view runDirectory, const text::LocalDateTime& now);
std::string defaultPackagePath(std::string_view runDirectory);

PackagePaths derivePackagePaths(std::string_view savePath);

}  // namespace quillet::app
