#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "itemlist/item_entry.h"

// The items of a shop's result page.
namespace quillet::itemlist {

// The item grid of a page: from its first "排序" (or its start when there is none) up to its
// first "到第"; empty when the page has no "到第".
std::string cutToItemGrid(std::string_view pageText);

// The entries of a page in the order they stand, read in the first of the four shop layouts
// whose item pattern matches the grid. Items and prices are paired by position; an item without
// its price gets an empty one, an item without an ID is left out. Names are made as titleFromPage
// makes them. The item address is
// "http://" + `itemPageHost` + "/item.htm?id=" + ID.
std::vector<ItemEntry> readItemGrid(std::string_view pageText, std::string_view itemPageHost);

}  // namespace quillet::itemlist
