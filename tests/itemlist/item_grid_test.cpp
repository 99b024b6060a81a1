#include "itemlist/item_grid.h"

#include <gtest/gtest.h>

#include "text/gbk_codec.h"

namespace quillet::itemlist {
namespace {

using text::gbk;

constexpr const char* kHost = "item.example:81";

// A result page around `grid`: a header before the sort bar and the page jump after the grid.
std::string page(const std::string& grid) {
    // Both outer links have the same form as plainItem() and an ID followed by an ampersand, so
    // they would turn up as items 999 and 998 if the cut let them through.
    return "<html><a target=\"_blank\" href=\"/item.htm?id=999&x=1\" class=\"permalink\" style=\"\">\nHeader\n</a>" +
           gbk("<div>排序：</div>") + grid + gbk("<span>共3页，到第</span>") +
           "<a target=\"_blank\" href=\"/item.htm?id=998&x=1\" class=\"permalink\" style=\"\">\nFooter\n</a>";
}

std::string plainItem(const std::string& href, const std::string& name) {
    // The line breaks and blanks around the name are part of the layout; the expected names come
    // without them.
    return "<a target=\"_blank\" href=\"" + href + "\" class=\"permalink\" style=\"\">\n" + name + "\n   </a>";
}

std::string plainPrice(const std::string& price) { return "<s>&yen;</s><strong>" + price + "</strong>\n"; }

ItemEntry entry(const std::string& name, const std::string& price, const std::string& id) {
    return ItemEntry{name, price, std::string("http://") + kHost + "/item.htm?id=" + id, id};
}

TEST(ItemGrid, CutKeepsTheTextFromTheSortBarToThePageJump) {
    // The start marker stays in the result, the end marker does not, and the first end marker
    // counts. Without a start marker the cut begins at the start of the text; without an end
    // marker nothing is left.
    EXPECT_EQ(cutToItemGrid(gbk("a排序b到第c到第d")), gbk("排序b"));
    EXPECT_EQ(cutToItemGrid(gbk("ab到第c")), "ab");
    EXPECT_EQ(cutToItemGrid(gbk("a排序b")), "");
    EXPECT_EQ(cutToItemGrid(""), "");
}

TEST(ItemGrid, PlainLayoutTakesTheIdBeforeTheAmpersandAndSkipsOneWithout) {
    // Item 124 has no ampersand after its ID and is dropped. The upper-case "ID=125" is still
    // accepted.
    std::string grid = plainItem("http://x/item.htm?id=123&spm=x", gbk("红色杯子")) + plainPrice("12.50") +
                       plainItem("http://x/item.htm?id=124", "No ampersand") + plainPrice("9.00") +
                       plainItem("http://x/item.htm?ID=125&a=b", "Upper") + plainPrice("3.00");
    std::vector<ItemEntry> entries = readItemGrid(page(grid), kHost);
    // Items and prices pair by position, so the skipped item's price goes to the next one.
    std::vector<ItemEntry> expected{entry(gbk("红色杯子"), "12.50", "123"), entry("Upper", "3.00", "125")};
    // Upper is the third link and is expected with the third price, 3.00; the 9.00 belonging to
    // the skipped link appears in no entry.
    EXPECT_EQ(entries, expected);
}

TEST(ItemGrid, WangpuLayoutTakesGroupOneWhateverItHolds) {
    std::string grid =
        "<a class=\"item-name\" href=\"http://x/item.htm?id=42\" target=\"_blank\">Cup</a>"
        "<span class=\"c-price\">5.00</span>"
        "<A CLASS=\"ITEM-NAME\" HREF=\"http://x/item.htm?id=abc&q=1\" TARGET=\"_blank\">Two\nlines</A>"
        "<span class=\"c-price\">6.00</span>";
    std::vector<ItemEntry> expected{entry("Cup", "5.00", "42"), entry("Two lines", "6.00", "abc&q=1")};
    EXPECT_EQ(readItemGrid(page(grid), kHost), expected);
}

TEST(ItemGrid, StreetLayoutTakesNameFromTheTitle) {
    // The link text plays no part here, and the price is the number in front of the currency sign.
    std::string grid = "<a title=\"Red cup\"  href=\"http://x/item.htm?id=456\" target=\"_blank\">" +
                       gbk("<strong>18.00 元</strong>");
    std::vector<ItemEntry> expected{entry("Red cup", "18.00", "456")};
    EXPECT_EQ(readItemGrid(page(grid), kHost), expected);
}

TEST(ItemGrid, MallLayoutCutsTheIdAtItsFirstAmpersand) {
    // The data-spm attribute sets these links apart from the previous item-name form. The ID
    // 789&rn=1&b=2 becomes 789, while 790 has no ampersand and is skipped.
    std::string grid =
        "<a class=\"item-name\" data-spm=\"d1\" href=\"//m/item.htm?id=789&rn=1&b=2\" target=\"_blank\">Bag</a>"
        "<span class=\"c-price\">99.00</span>"
        "<a class=\"item-name\" data-spm=\"d2\" href=\"//m/item.htm?id=790\" target=\"_blank\">Skipped</a>"
        "<span class=\"c-price\">1.00</span>";
    std::vector<ItemEntry> expected{entry("Bag", "99.00", "789")};
    EXPECT_EQ(readItemGrid(page(grid), kHost), expected);
}

// Names are listed as a page means them, in every layout, and a row holds them whole.
TEST(ItemGrid, NamesAreDecodedAndCleaned) {
    std::string grid = plainItem("/i?id=1&", gbk("红&amp;黑 &#20004;件")) + plainPrice("1") +
                       plainItem("/i?id=2&", "a&#10;b\x01&#x1B;c") + plainPrice("2");
    std::vector<ItemEntry> expected{entry(gbk("红&黑 两件"), "1", "1"), entry("a bc", "2", "2")};
    EXPECT_EQ(readItemGrid(page(grid), kHost), expected);
    std::string street = "<a title=\"Tea &amp; cup &quot;1&quot;\"  href=\"http://x/item.htm?id=7\" target=\"_blank\">" +
                         gbk("<strong>1.00 元</strong>");
    EXPECT_EQ(readItemGrid(page(street), kHost), (std::vector<ItemEntry>{entry("Tea & cup \"1\"", "1.00", "7")}));
}

TEST(ItemGrid, MoreItemsThanPricesLeavesTheLastPricesEmpty) {
    // Three links meet two prices: C is still listed, with an empty price. An ampersand with
    // nothing behind it is enough to end an ID.
    std::string grid = plainItem("/i?id=1&", "A") + plainPrice("1") + plainItem("/i?id=2&", "B") + plainPrice("2") +
                       plainItem("/i?id=3&", "C");
    std::vector<ItemEntry> expected{entry("A", "1", "1"), entry("B", "2", "2"), entry("C", "", "3")};
    EXPECT_EQ(readItemGrid(page(grid), kHost), expected);
}

TEST(ItemGrid, APageWithoutThePageJumpGivesNothing) {
    // The item is well formed, but without the end marker the cut is empty, so there is nothing to
    // parse.
    std::string text = gbk("排序") + plainItem("/i?id=1&", "A") + plainPrice("1");
    EXPECT_TRUE(readItemGrid(text, kHost).empty());
}

TEST(ItemGrid, OnlyTheGridIsRead) {
    // The header and footer items of page() never show up.
    EXPECT_TRUE(readItemGrid(page("<p>nothing</p>"), kHost).empty());
}

TEST(ItemGrid, TheFirstMatchingLayoutWinsEvenWhenALaterOneFindsMore) {
    // The results of two layouts are not merged: one plain link is enough to keep W1 and W2 out.
    std::string grid = plainItem("/i?id=1&", "Plain") + plainPrice("1") +
                       "<a class=\"item-name\" href=\"/i?id=2\" target=\"_blank\">W1</a>"
                       "<a class=\"item-name\" href=\"/i?id=3\" target=\"_blank\">W2</a>"
                       "<span class=\"c-price\">2</span><span class=\"c-price\">3</span>";
    std::vector<ItemEntry> expected{entry("Plain", "1", "1")};
    EXPECT_EQ(readItemGrid(page(grid), kHost), expected);
}

TEST(ItemGrid, ALayoutWhoseItemsAllLackAnIdStillEndsTheSearch) {
    // The plain link matches its layout but yields no entry for want of an ampersand. The second
    // link would give ID 2 by itself, so the empty result shows that a match, not a usable entry,
    // settles the layout.
    std::string grid = plainItem("/i?id=1", "NoId") +
                       "<a class=\"item-name\" href=\"/i?id=2\" target=\"_blank\">W</a>";
    EXPECT_TRUE(readItemGrid(page(grid), kHost).empty());
}

}  // namespace
}  // namespace quillet::itemlist
