#pragma once

#include <string>

#include "sim/catalogue.h"

namespace quillet::sim {

// The GBK item page of a listed item on the item page host or the mall host: its title tag and
// its item ID in the item's marker form, among the rest of a product page.
std::string itemPage(const Catalogue& catalogue, const ItemFacts& item, bool mallHost);

// The page for an ID the marketplace does not know: a title, but no item ID.
std::string missingItemPage();

}  // namespace quillet::sim
