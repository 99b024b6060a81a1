#pragma once

#include <string>
#include <string_view>

#include "sim/catalogue.h"

namespace quillet::sim {

// Result page `page` (from 1) of a shop's item search, or of one of its categories when
// `categoryId` is not empty, in the shop's layout, GBK: the item count and pager texts, the sort
// bar ("排序") before the item grid and the page jump ("到第") after it. A page outside the result
// lists no items; an unknown category finds nothing.
std::string shopResultPage(const Catalogue& catalogue, const ShopFacts& shop, std::string_view categoryId, int page);

// The shop's home page, with links to its categories.
std::string shopHomePage(const Catalogue& catalogue, const ShopFacts& shop);

// A GBK page for an address nobody serves.
std::string notFoundPage();

}  // namespace quillet::sim
