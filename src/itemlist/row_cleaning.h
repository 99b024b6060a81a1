#pragma once

#include "itemlist/item_entry.h"

namespace quillet::itemlist {

// The row as the list stores it, so that a list file line holds it as one line of four fields:
// CR, LF, NUL and 0x1A (which end a line or the file) become a blank and "||" becomes "|". A
// field that a separator follows in the file (name, ID, price) also loses a last character
// that would merge with that separator: a "|" or an unfinished double-byte character becomes a
// blank. Texts of normal rows stay as they are.
ItemEntry cleanRow(ItemEntry entry);

}  // namespace quillet::itemlist
