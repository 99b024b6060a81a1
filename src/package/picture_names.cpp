#include "package/picture_names.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <vector>

#include "app/file_bytes.h"
#include "text/gbk_text.h"
#include "text/md5_hex.h"
#include "text/timestamp_text.h"

namespace quillet::package {

std::string nextPictureStamp() {
    static std::atomic<std::int64_t> last{0};
    text::LocalDateTime now = text::readLocalClock();
    std::int64_t stamp = text::secondsSinceBase(now) * 1000 + now.millisecond;
    std::int64_t previous = last.load();
    std::int64_t chosen = 0;
    do {
        chosen = stamp > previous ? stamp : previous + 1;
    } while (!last.compare_exchange_weak(previous, chosen));
    return std::to_string(chosen);
}

std::string pictureName(std::string_view title, std::string_view itemId) {
    std::string text = nextPictureStamp();
    text.append(title).append(itemId);
    return text::md5Hex(text);
}

namespace {

constexpr std::size_t kCommonNameLimit = 255;

std::size_t nativeSize(std::string_view gbkName) { return app::fileNameOf(gbkName).native().size(); }

// The longest prefix of whole GBK characters whose native form fits in `limit` bytes.
std::string cutToFit(const std::string& name, std::size_t limit) {
    if (nativeSize(name) <= limit) {
        return name;
    }
    std::vector<std::size_t> ends;
    std::size_t size = 0;
    for (std::size_t at = 0; at < name.size();) {
        std::size_t length = text::charLength(name, at);
        size += nativeSize(std::string_view(name).substr(at, length));
        if (size > limit) {
            break;
        }
        at += length;
        ends.push_back(at);
    }
    // Characters converted one by one may differ from the whole text: check what is kept.
    while (!ends.empty() && nativeSize(std::string_view(name).substr(0, ends.back())) > limit) {
        ends.pop_back();
    }
    return ends.empty() ? std::string() : name.substr(0, ends.back());
}

}  // namespace

std::size_t fileNameLimit(const std::filesystem::path& folder) {
    long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : kCommonNameLimit;
}

std::string descriptionFolderName(std::string_view title, std::size_t nameLimit) {
    std::string name(title);
    for (std::string_view removed : {"/", "\\", ".", "%", " ", ":"}) {
        name = text::replaceAll(name, removed, "");
    }
    // Control bytes have no place in a folder name: a NUL would cut it short where the system
    // reads it, the others reach terminals and file dialogs.
    std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    // What is left can hold no separator and no dot; check the file-system form all the same,
    // since the folder is made under the package's own.
    std::filesystem::path native = app::fileNameOf(name);
    if (native.has_parent_path() || native.has_root_path() || native == "." || native == "..") {
        return {};
    }
    return cutToFit(name, nameLimit);
}

}  // namespace quillet::package
