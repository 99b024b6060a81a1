#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"
#include "itemlist/item_entry.h"

// List files: GBK text, one item per line as name||id||price||address and "\r\n".
namespace quillet::itemlist {

// The whole file text, with blanks stripped from both ends of it.
std::string formatListFile(const std::vector<ItemEntry>& rows);

// The rows of a list file's bytes. A NUL or 0x1A byte ends the file; a line that does not split
// into exactly four parts at "||" is skipped.
std::vector<ItemEntry> parseListFile(std::string_view bytes);

base::Status writeListFile(const std::filesystem::path& path, const std::vector<ItemEntry>& rows);

struct ListFileRead {
    base::Status status = base::Status::success();
    std::vector<ItemEntry> rows;
};

ListFileRead readListFile(const std::filesystem::path& path);

}  // namespace quillet::itemlist
