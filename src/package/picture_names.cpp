#include "package/picture_names.h"

#include <atomic>
#include <filesystem>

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

std::string descriptionFolderName(std::string_view title) {
    std::string name(title);
    for (std::string_view removed : {"/", "\\", ".", "%", " ", ":"}) {
        name = text::replaceAll(name, removed, "");
    }
    // What is left can hold no separator and no dot; check the file-system form all the same,
    // since the folder is made under the package's own.
    std::filesystem::path native = app::fileNameOf(name);
    if (native.has_parent_path() || native.has_root_path() || native == "." || native == "..") {
        return {};
    }
    return name;
}

}  // namespace quillet::package
