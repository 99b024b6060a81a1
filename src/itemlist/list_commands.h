#pragma once

#include "app/user_interface.h"
#include "itemlist/item_list.h"

// The list buttons "导入列表" and "导出列表": a file dialog, the file, and the message.
namespace quillet::itemlist {

app::FileDialog listFileDialog(bool save);

// Nothing happens for an empty list or a cancelled dialog. The file holds the rows as they are
// once the file is chosen. A failed write is reported instead of the success message.
void exportList(const ItemList& list, app::UserInterface& ui);

// A file that cannot be read leaves the list as it was and is reported.
void importList(ItemList& list, app::UserInterface& ui);

}  // namespace quillet::itemlist
