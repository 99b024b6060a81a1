#pragma once

#include "app/user_interface.h"
#include "itemlist/item_list.h"

namespace quillet::app {
class OperationLog;
}

// The list buttons "清空", "导入列表" and "导出列表": a question or a file dialog, the file, and
// the message.
namespace quillet::itemlist {

app::FileDialog listFileDialog(bool save);

// Nothing happens for an empty list or a cancelled dialog. The file holds the rows as they are
// once the file is chosen. A failed write is reported instead of the success message.
void exportList(const ItemList& list, app::UserInterface& ui);

// A file that cannot be read, or that holds no row, leaves the list as it was and is reported. A
// list that has rows is replaced only when the user says yes. The file's rows are taken as they
// are, rows of the same item included; the log names how many rows repeat an earlier row's item.
void importList(ItemList& list, app::UserInterface& ui, app::OperationLog& log);

// Empties the list once the user says yes; an empty list is left alone without a question. With
// `crawling` the question says that a harvest still running goes on adding rows.
void clearList(ItemList& list, app::UserInterface& ui, bool crawling = false);

}  // namespace quillet::itemlist
