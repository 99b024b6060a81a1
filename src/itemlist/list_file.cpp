#include "itemlist/list_file.h"

#include "app/file_bytes.h"
#include "text/gbk_text.h"

namespace quillet::itemlist {
namespace {

constexpr std::string_view kSeparator = "||";

}  // namespace

std::string formatListFile(const std::vector<ItemEntry>& rows) {
    std::string text;
    for (const ItemEntry& row : rows) {
        text.append(row.itemName).append(kSeparator);
        text.append(row.itemId).append(kSeparator);
        text.append(row.itemPrice).append(kSeparator);
        text.append(row.itemAddress).append("\r\n");
    }
    return text::trimBlanks(text);
}

std::vector<ItemEntry> parseListFile(std::string_view bytes) {
    // The length 2 is needed because the literal begins with NUL; without it the view would be
    // empty and nothing would be found.
    std::size_t end = bytes.find_first_of(std::string_view("\0\x1A", 2));
    if (end != std::string_view::npos) {
        bytes = bytes.substr(0, end);
    }
    std::vector<ItemEntry> rows;
    while (!bytes.empty()) {
        std::size_t feed = bytes.find('\n');
        // Without a line feed `feed` is npos and substr takes all that is left, so a last line
        // without an ending still counts.
        std::string_view line = bytes.substr(0, feed);
        bytes = feed == std::string_view::npos ? std::string_view() : bytes.substr(feed + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        std::vector<std::string> parts = text::splitText(line, kSeparator);
        if (parts.size() != 4) {
            continue;
        }
        // The line a||7||5||u gives name a, price 5, address u and ID 7.
        rows.push_back(ItemEntry{std::move(parts[0]), std::move(parts[2]), std::move(parts[3]),
                                 std::move(parts[1])});
    }
    return rows;
}

base::Status writeListFile(const std::filesystem::path& path, const std::vector<ItemEntry>& rows) {
    return app::writeFileBytes(path, formatListFile(rows));
}

ListFileRead readListFile(const std::filesystem::path& path) {
    ListFileRead result;
    app::FileRead read = app::readFileBytes(path);
    result.status = read.status;
    // After a failed read the rows stay empty and only the status tells why.
    if (read.status.ok()) {
        result.rows = parseListFile(read.bytes);
    }
    return result;
}

}  // namespace quillet::itemlist
