#include "app/package_paths.h"

#include "text/gbk_text.h"
#include "text/timestamp_text.h"

namespace quillet::app {

std::string defaultPackagePath(std::string_view runDirectory, const text::LocalDateTime& now) {
    std::string dir(runDirectory);
    while (!dir.empty() && dir.back() == kPathSeparator) {
        dir.pop_back();
    }
    return dir + kPathSeparator + "csv" + text::timestampText(now, true) + ".csv";
}

std::string defaultPackagePath(std::string_view runDirectory) {
    return defaultPackagePath(runDirectory, text::readLocalClock());
}

PackagePaths derivePackagePaths(std::string_view savePath) {
    PackagePaths paths;
    int lastSeparator = text::findLastText(savePath, std::string_view(&kPathSeparator, 1));
    std::size_t split = lastSeparator == -1 ? 0 : static_cast<std::size_t>(lastSeparator);
    paths.packageDir = std::string(savePath.substr(0, split));
    std::string_view fileName = savePath.substr(split);
    int dot = text::findText(fileName, ".");
    if (dot > 1) {
        paths.packageBaseName = std::string(fileName.substr(0, static_cast<std::size_t>(dot - 1)));
    }
    return paths;
}

}  // namespace quillet::app
