/*
 * Checks two ways to take the text between a left and a right marker. The first compares exactly
 * and treats an empty marker as the start or end of the text. The second ignores case unless told
 * otherwise and respects the borders of GBK characters. Both give an empty result when a marker
 * that is needed is not found.
 */
#include "text/marker_text.h"

#include <gtest/gtest.h>

#include "text/gbk_codec.h"

namespace quillet::text {
namespace {

struct SliceCase {
    std::string text, left, right, expected;
};

class SliceTextTest : public ::testing::TestWithParam<SliceCase> {};

TEST_P(SliceTextTest, TakesTheTextBetweenFirstMarkers) {
    const SliceCase& c = GetParam();
    EXPECT_EQ(sliceText(c.text, c.left, c.right), c.expected);
}

// The first "=" in the cookie line is the one after "a", so the slice ends at the ";" and gives
// "1". Blanks are kept, as " a=1" shows, and "a=" does not match "A=".
INSTANTIATE_TEST_SUITE_P(
    Table, SliceTextTest,
    ::testing::Values(SliceCase{"Set-Cookie: a=1; path=/", "=", ";", "1"},
                      SliceCase{"Set-Cookie: a=1; path=/", "Set-Cookie:", ";", " a=1"},
                      SliceCase{"k=v", "=", "", "v"},
                      SliceCase{"k=v", "", "=", "k"},
                      SliceCase{"a=1", "=", ";", ""},
                      SliceCase{"k=v", "", "", "k=v"},
                      SliceCase{"k=v", "x", "", ""},
                      SliceCase{"k=v", "", "x", ""},
                      SliceCase{"", "", "", ""},
                      SliceCase{"", "a", "b", ""},
                      SliceCase{"A=1;", "a=", ";", ""}));

struct BetweenCase {
    std::string text, left, right;
    bool caseSensitive;
    std::string expected;
};

class TextBetweenTest : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, FindsMarkersIgnoringCaseByDefault) {
    const BetweenCase& c = GetParam();
    EXPECT_EQ(textBetween(c.text, c.left, c.right, c.caseSensitive), c.expected);
}

// Within a marker, "#引号" stands for a double quote, so value=#引号 matches value=" in the text. In
// "b]a[b]" the first "]" lies before the left marker and is passed over. The second byte of 稟
// equals "A", so a byte-wise search ignoring case would wrongly return "x=1".
INSTANTIATE_TEST_SUITE_P(
    Table, TextBetweenTest,
    ::testing::Values(
        BetweenCase{"a<TITLE>Shop</title>b", "<title>", "</title>", false, "Shop"},
        BetweenCase{"a<TITLE>Shop</title>b", "<title>", "</title>", true, ""},
        BetweenCase{"id=42&x=1", "", "&", false, "id=42"},
        BetweenCase{"<input value=\"7\">", gbk("value=#引号"), gbk("#引号"), false, "7"},
        BetweenCase{"<a data=\"x\" href=\"h\">", gbk("href=#引号"), gbk("#引号>"), false, "h"},
        BetweenCase{"", "", "", false, ""},
        BetweenCase{"", "a", "b", false, ""},
        BetweenCase{"abc", "x", "c", false, ""},
        BetweenCase{"abc", "a", "x", false, ""},
        // The right marker is looked for only after the left one.
        BetweenCase{"b]a[b]", "[", "]", false, "b"},
        // Neither marker matches on the second byte of a character.
        BetweenCase{gbk("稟x=1;"), "a", ";", false, ""},
        BetweenCase{gbk("名称：宝贝A标题B"), "a", "b", false, gbk("标题")}));

}  // namespace
}  // namespace quillet::text
