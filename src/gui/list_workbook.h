#pragma once

#include <filesystem>
#include <vector>

#include "base/status.h"
#include "itemlist/item_entry.h"

namespace quillet::gui {

// The list as a spreadsheet workbook (.xlsx): one sheet, the header "宝贝名称", "宝贝价格",
// "宝贝地址" in row 1, then name, price and address of each row, every cell stored as text.
base::Status writeListWorkbook(const std::filesystem::path& file, const std::vector<itemlist::ItemEntry>& rows);

}  // namespace quillet::gui
