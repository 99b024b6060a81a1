#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Reading what a typed address and a fetched page say. Texts are GBK.
namespace quillet::itemlist {

// A fetched page's bytes with every zero byte turned into a space.
std::string pageText(std::string bytes);

// The text after the last `marker` (compared with letter case); empty when it does not occur.
std::string textAfterLast(std::string_view text, std::string_view marker);

// The host part of an address: the text between "http://" and the next "/", trimmed, port
// included; empty without a "/" after the host.
std::string shopHostOf(std::string_view address);

// True for an address that begins with "http://" or "https://" (any letter case) and goes on:
// the only addresses a single item is fetched from.
bool isWebAddress(std::string_view address);

// What a single item's page says: its ID (the first of four marker pairs that gives a text that is
// not blank) as found, and its title (between "<title>" and "</title>", or "<title >" and
// "</title>") with byte sequences that are no character made "?", then as titleFromPage makes
// it. Both are empty when either is missing or blank: such a page names no item.
struct ItemPageFacts {
    std::string itemId;
    std::string title;
};

ItemPageFacts readItemPage(std::string_view pageText);

struct CategoryAddress {
    std::int32_t listKind = 0;
    std::string listId;  // empty when the address names no category
};

// The category an address names. Five tests in order, each overwriting what the ones before
// found whenever it holds, even with an empty identifier: "scid=" (kind 1, the value between
// "&scid=" and "&"), "catId=" (kind 2, between "&catId=" and "&"), "category-" (kind 2, between
// "category-" and "."), "searcy_type" or "categoryp" (kind 3, the whole address), "category-" with
// "scid=" (kind 3, the whole address). The tests are case-sensitive, the values are not.
CategoryAddress recogniseCategory(std::string_view address);

// The item count and the page count of a shop's or a category's result page: the count between
// its markers, trimmed; the pages after the last "/" of the pager text.
struct ResultPageFacts {
    std::string itemCount;
    std::string pages;
};

ResultPageFacts readResultPage(std::string_view text);

// A page count text as the number of pages to crawl: its leading number, cut to an integer; 0
// when it holds none.
std::int32_t pageCountOf(std::string_view pages);

}  // namespace quillet::itemlist
