#include "app/package_paths.h"

#include <charconv>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/file_bytes.h"
#include "text/gbk_codec.h"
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
std::filesystem::path withPackageExtension(const std::filesystem::path& chosen) {
    std::string path = chosen.native();
    if (path.find('.') == std::string::npos) {
        path += ".csv";
    }
    return std::filesystem::path(path);
}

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

namespace {

// Names counted up to this many past the first free guess; a folder holding more is not usual.
constexpr long kMaxNameNumber = 100000;

bool somethingAt(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::symlink_status(path, error);
    // not_found also covers a path through a file; any other failure leaves the name taken.
    return status.type() != std::filesystem::file_type::not_found;
}

// "name-N" as its name and N (N from 2, no leading zero); anything else as itself and 1.
std::pair<std::string_view, long> numberedStem(std::string_view stem) {
    const std::size_t dash = stem.rfind('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == stem.size() ||
        stem[dash + 1] == '0' || stem.size() - dash - 1 > 6) {
        return {stem, 1};
    }
    long number = 0;
    const char* first = stem.data() + dash + 1;
    const char* last = stem.data() + stem.size();
    auto [end, error] = std::from_chars(first, last, number);
    if (error != std::errc() || end != last || number < 2) {
        return {stem, 1};
    }
    return {stem.substr(0, dash), number};
}

}  // namespace

bool packagePathTaken(const std::filesystem::path& path) {
    const PackagePaths paths = derivePackagePaths(path);
    return somethingAt(path) || somethingAt(std::filesystem::path(path.native() + ".journal")) ||
           (!paths.packageBaseName.empty() &&
            somethingAt(paths.packageDir / paths.packageBaseName));
}

std::filesystem::path freshPackagePath(const std::filesystem::path& path) {
    const PackagePaths paths = derivePackagePaths(path);
    if (paths.packageBaseName.empty() || !packagePathTaken(path)) {
        return path;
    }
    const std::string& dir = paths.packageDir.native();
    const std::string_view fileName = std::string_view(path.native()).substr(dir.size());
    const std::string_view stem = paths.packageBaseName.native();
    const std::string_view rest = fileName.substr(stem.size());
    const auto [name, number] = numberedStem(stem);
    for (long next = number + 1; next <= number + kMaxNameNumber; ++next) {
        std::filesystem::path candidate(dir + std::string(name) + "-" + std::to_string(next) +
                                        std::string(rest));
        if (!packagePathTaken(candidate)) {
            return candidate;
        }
    }
    return path;
}

std::string packageBusyMessage(const std::filesystem::path& path) {
    return text::gbk("数据包 ") + pathText(path) +
           text::gbk(" 正由另一个命令生成，请等它结束后再试！");
}

}  // namespace quillet::app
