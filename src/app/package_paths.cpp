#include "app/package_paths.h"

#include <string>
#include <string_view>

#include "text/timestamp_text.h"

namespace quillet::app {

std::filesystem::path defaultPackagePath(const std::filesystem::path& runDirectory,
                                         const text::LocalDateTime& now) {
    std::string dir = runDirectory.native();
    while (!dir.empty() && dir.back() == kPathSeparator) {
        dir.pop_back();
    }
    return dir + kPathSeparator + "csv" + text::timestampText(now, true) + ".csv";
}

std::filesystem::path defaultPackagePath(const std::filesystem::path& runDirectory) {
    return defaultPackagePath(runDirectory, text::readLocalClock());
}

// Byte positions in the native form: the separator and the dot are ASCII and never part of a
// longer character in UTF-8.
PackagePaths derivePackagePaths(const std::filesystem::path& savePath) {
    const std::string_view path = savePath.native();
    PackagePaths paths;
    std::size_t lastSeparator = path.rfind(kPathSeparator);
    std::size_t split = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
    paths.packageDir = std::string(path.substr(0, split));
    std::string_view fileName = path.substr(split);
    std::size_t dot = fileName.find('.');
    if (dot != std::string_view::npos && dot > 0) {
        paths.packageBaseName = std::string(fileName.substr(0, dot));
    }
    return paths;
}

}  // namespace quillet::app
