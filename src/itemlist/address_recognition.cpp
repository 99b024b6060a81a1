#include "itemlist/address_recognition.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "itemlist/page_title.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "text/marker_text.h"

namespace quillet::itemlist {
namespace {

bool contains(std::string_view text, std::string_view what) { return text::findText(text, what) != -1; }

// Where an item page states its ID, tried in this order.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kItemIdMarkers{{
    {"itemId:\"", "\","},
    {"itemId:'", "',"},
    {"item_id\" value=\"", "\"/>"},
    {"J_itemId\" value='", "'/>"},
}};

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    // Cutting the text to the prefix's length confines the search to the start; a hit there has
    // position 1, since findText counts from 1.
    return text.size() >= prefix.size() && text::findText(text.substr(0, prefix.size()), prefix, 1, true) == 1;
}

}  // namespace

bool isWebAddress(std::string_view address) {
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
        if (startsWithIgnoringCase(address, scheme)) {
            return address.size() > scheme.size();
        }
    }
    return false;
}

std::string pageText(std::string bytes) {
    for (char& c : bytes) {
        if (c == '\0') {
            c = ' ';
        }
    }
    return bytes;
}

std::string textAfterLast(std::string_view text, std::string_view marker) {
    int at = text::findLastText(text, marker);
    if (at == -1) {
        return {};
    }
    // With "1/12" and "/", `at` is 2, so the copy starts at offset 1 + 1 and gives "12".
    return std::string(text.substr(static_cast<std::size_t>(at - 1) + marker.size()));
}

ItemPageFacts readItemPage(std::string_view pageText) {
    ItemPageFacts facts;
    for (const auto& [left, right] : kItemIdMarkers) {
        facts.itemId = text::textBetween(pageText, left, right);
        if (!text::trimBlanks(facts.itemId).empty()) {
            break;
        }
    }
    if (text::trimBlanks(facts.itemId).empty()) {
        return {};
    }
    // Byte sequences that are no character become "?" first (the codec's round trip replaces
    // them): a broken lead byte would otherwise swallow the "<" of the end marker.
    const std::string page = text::utf8ToGbk(text::gbkToUtf8(pageText));
    facts.title = text::textBetween(page, "<title>", "</title>");
    if (facts.title.empty()) {
        facts.title = text::textBetween(page, "<title >", "</title>");
    }
    facts.title = titleFromPage(facts.title);
    if (text::trimBlanks(facts.title).empty()) {
        return {};
    }
    return facts;
}

std::string shopHostOf(std::string_view address) {
    return text::trimBlanks(text::textBetween(address, "http://", "/"));
}

CategoryAddress recogniseCategory(std::string_view address) {
    CategoryAddress found;
    if (contains(address, "scid=")) {
        // An address with "&scid=12&catId=7&" first gives kind 1 with "12", then kind 2 with "7"
        // from the next test.
        found = {1, text::trimBlanks(text::textBetween(address, "&scid=", "&"))};
    }
    if (contains(address, "catId=")) {
        found = {2, text::trimBlanks(text::textBetween(address, "&catId=", "&"))};
    }
    if (contains(address, "category-")) {
        found = {2, text::trimBlanks(text::textBetween(address, "category-", "."))};
    }
    if (contains(address, "searcy_type") || contains(address, "categoryp")) {
        found = {3, text::trimBlanks(address)};
    }
    // "category-55.htm?scid=9" has passed two earlier tests by now; this one must stay last to
    // replace their result with the whole address.
    if (contains(address, "category-") && contains(address, "scid=")) {
        found = {3, text::trimBlanks(address)};
    }
    return found;
}

ResultPageFacts readResultPage(std::string_view text) {
    // Converted once, because the page is GBK and the markers must match it byte for byte.
    static const std::string countLeft = text::gbk("共搜索到<span>");
    static const std::string countRight = text::gbk("</span>个符合条件的商品。");
    ResultPageFacts facts;
    facts.itemCount = text::trimBlanks(text::textBetween(text, countLeft, countRight));
    std::string pager = text::textBetween(text, "<span class=\"page-info\">", "</span>");
    if (pager.empty()) {
        pager = text::textBetween(text, "<b class=\"ui-page-s-len\">", "</b>");
    }
    facts.pages = textAfterLast(pager, "/");
    return facts;
}

std::int32_t pageCountOf(std::string_view pages) {
    double value = text::readNumber(pages);
    // NaN has to leave before the clamp, which would pass it through to an integer conversion that
    // is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    // Clamping comes first because converting a double outside the int32 range is undefined; 12.7
    // becomes 12.
    return static_cast<std::int32_t>(std::trunc(std::clamp(value, lowest, highest)));
}

}  // namespace quillet::itemlist
