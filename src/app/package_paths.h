#pragma once

#include <filesystem>
#include <string>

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

// A chosen save path with ".csv" appended when it holds no "." at all; a "." anywhere, in a
// folder's name too, counts as an extension already given.
std::filesystem::path withPackageExtension(const std::filesystem::path& chosen);

// Whether a package written to `path` would meet something already there: the file itself, its
// picture folder or the journal of a run on it. A name that cannot be looked at counts as taken.
bool packagePathTaken(const std::filesystem::path& path);

// `path` when nothing of a package is there yet, otherwise the first free one of the same name
// with "-2", "-3", ... before the first "." of the file name; a name that already ends in "-N"
// counts on from N + 1. `path` itself when it has no base name or no free name is found.
std::filesystem::path freshPackagePath(const std::filesystem::path& path);

// What a run is told when another command or program holds the package's lock (GBK).
std::string packageBusyMessage(const std::filesystem::path& path);

}  // namespace quillet::app
