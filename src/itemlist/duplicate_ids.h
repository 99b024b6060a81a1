#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "itemlist/item_entry.h"

// Telling rows of the same item apart from rows of different items.
namespace quillet::itemlist {

// What identifies the item of a row: its item ID without the blanks around it; empty for a row
// without an ID, which matches no other row.
std::string itemIdKey(std::string_view itemId);

// How many rows carry an item ID that an earlier row of `rows` already carries.
int countRepeatedIds(const std::vector<ItemEntry>& rows);

}  // namespace quillet::itemlist
