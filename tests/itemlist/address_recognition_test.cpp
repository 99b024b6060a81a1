#include "itemlist/address_recognition.h"

#include <gtest/gtest.h>

#include "text/gbk_codec.h"

namespace quillet::itemlist {
namespace {

using text::gbk;

struct CategoryCase {
    const char* address;
    std::int32_t kind;
    const char* id;  // "*" stands for the whole address, trimmed
};

class CategoryRules : public ::testing::TestWithParam<CategoryCase> {};

TEST_P(CategoryRules, GiveKindAndIdentifier) {
    const CategoryCase& c = GetParam();
    CategoryAddress found = recogniseCategory(c.address);
    EXPECT_EQ(found.listKind, c.kind);
    std::string id = c.id;
    // The expected text is trimmed of ASCII blanks at both ends. A "*" row needs an address with
    // some other character in it, or find_first_not_of gives npos and substr throws.
    if (id == "*") {
        std::string whole = c.address;
        id = whole.substr(whole.find_first_not_of(' '));
        id = id.substr(0, id.find_last_not_of(' ') + 1);
    }
    EXPECT_EQ(found.listId, id);
}

// A value counts when "&" stands on both sides: "&scid=55&viewType" gives "55", while "&scid=55"
// at the end of the address gives kind 1 with an empty identifier. Callers therefore have to look
// at the identifier as well as the kind. Kind 3 keeps the whole address, because its pages are
// asked for by extending that address.
INSTANTIATE_TEST_SUITE_P(
    Addresses, CategoryRules,
    ::testing::Values(
        CategoryCase{"http://s.localhost/search.htm?search=y&scid=55&viewType=grid", 1, "55"},
        // Without "&" before it the value is not found, though the rule still sets kind 1.
        CategoryCase{"http://s.localhost/search.htm?scid=55&viewType=grid", 1, ""},
        CategoryCase{"http://s.localhost/search.htm?search=y&scid=55", 1, ""},
        CategoryCase{"http://s.localhost/search.htm?a=1&scid= 55 &b=2", 1, "55"},
        // The value is read ignoring case; the presence test is not.
        CategoryCase{"http://s.localhost/search.htm?a=1&SCID=55&b=2", 0, ""},
        CategoryCase{"http://s.localhost/search.htm?a=1&catid=55&b=2", 0, ""},
        CategoryCase{"http://s.localhost/search.htm?search=y&catId=77&viewType=grid", 2, "77"},
        // A later rule overwrites an earlier one, even with an empty value.
        CategoryCase{"http://s.localhost/search.htm?search=y&scid=55&catId=77&x", 2, "77"},
        CategoryCase{"http://s.localhost/search.htm?search=y&scid=55&catId=77", 2, ""},
        CategoryCase{"http://s.localhost/category-8899.htm", 2, "8899"},
        CategoryCase{"http://s.localhost/category-8899.htm?search=y&scid=8899", 3, "*"},
        CategoryCase{"http://s.localhost/search.htm?search=y&searcy_type=item&scid=55&orderType=x", 3, "*"},
        CategoryCase{"  http://s.localhost/categoryp.htm?search=y  ", 3, "*"},
        CategoryCase{"http://s.localhost/", 0, ""}));

// The marker is matched with its case: in "aXbxc" the last "x" is the fourth character, which
// leaves "c", while "aXb" holds no "x" at all. A missing marker and a marker at the very end both
// give the empty text, so a caller can't tell them apart.
TEST(AddressRecognition, TextAfterLastTakesTheLastMarkerWithCase) {
    EXPECT_EQ(textAfterLast("1/12", "/"), "12");
    EXPECT_EQ(textAfterLast("a/b/c", "/"), "c");
    EXPECT_EQ(textAfterLast("12", "/"), "");
    EXPECT_EQ(textAfterLast("aXbxc", "x"), "c");
    EXPECT_EQ(textAfterLast("aXb", "x"), "");
    EXPECT_EQ(textAfterLast("1/", "/"), "");
}

// The scheme is matched ignoring case but the host keeps the case it was typed in. The port stays
// part of the host, and blanks around the host are dropped.
TEST(AddressRecognition, ShopHostNeedsASlashAfterIt) {
    EXPECT_EQ(shopHostOf("http://shop1.localhost:8080/"), "shop1.localhost:8080");
    EXPECT_EQ(shopHostOf("HTTP://Shop.Example.com/index.htm"), "Shop.Example.com");
    EXPECT_EQ(shopHostOf("http://shop1.localhost"), "");
    EXPECT_EQ(shopHostOf("shop1.localhost/"), "");
    EXPECT_EQ(shopHostOf("http:// shop1.localhost /"), "shop1.localhost");
}

TEST(AddressRecognition, PageTextTurnsZeroBytesIntoSpaces) {
    // The explicit length 4 is needed: built from the literal alone, the string would end at the
    // first zero byte and hold just "a".
    EXPECT_EQ(pageText(std::string("a\0b\0", 4)), "a b ");
}

TEST(AddressRecognition, ResultPageGivesCountAndPages) {
    // The count is found though its tag is upper case and closes in lower case, and " 63 " loses
    // its blanks. Of "1/12" the part after the slash is the number of pages.
    std::string info = gbk("x共搜索到<SPAN> 63 </span>个符合条件的商品。<span class=\"page-info\">1/12</span>");
    ResultPageFacts facts = readResultPage(info);
    EXPECT_EQ(facts.itemCount, "63");
    EXPECT_EQ(facts.pages, "12");

    // The second pager form is read only when the first is missing.
    facts = readResultPage("<b class=\"ui-page-s-len\">2/7</b>");
    EXPECT_EQ(facts.itemCount, "");
    EXPECT_EQ(facts.pages, "7");

    // Without a slash the pager gives no page count, rather than 12.
    facts = readResultPage("<span class=\"page-info\">12</span>");
    EXPECT_EQ(facts.pages, "");
}

// The fraction is cut, not rounded, so "2.9" gives 2. Text without a leading number gives 0, and a
// number too large for 32 bits stops at 2147483647 instead of wrapping.
TEST(AddressRecognition, PageCountIsTheLeadingNumberCut) {
    EXPECT_EQ(pageCountOf("12"), 12);
    EXPECT_EQ(pageCountOf(" 7 "), 7);
    EXPECT_EQ(pageCountOf("2.9"), 2);
    EXPECT_EQ(pageCountOf("abc"), 0);
    EXPECT_EQ(pageCountOf("1e99"), 2147483647);
}

struct WebAddressCase {
    const char* address;
    bool web;
};

class WebAddresses : public ::testing::TestWithParam<WebAddressCase> {};

TEST_P(WebAddresses, OnlyHttpAndHttpsCount) {
    EXPECT_EQ(isWebAddress(GetParam().address), GetParam().web);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WebAddresses,
    ::testing::Values(WebAddressCase{"http://item.taobao.com/item.htm?id=1", true},
                      WebAddressCase{"https://item.taobao.com/item.htm?id=1", true},
                      WebAddressCase{"HTTP://item.taobao.com/", true}, WebAddressCase{"hTtPs://h", true},
                      WebAddressCase{"http://", false}, WebAddressCase{"https://", false},
                      WebAddressCase{"file:///etc/passwd", false}, WebAddressCase{"ftp://h/item.htm?id=1", false},
                      WebAddressCase{"gopher://h:70/_x", false}, WebAddressCase{"item.taobao.com/item.htm?id=1", false},
                      WebAddressCase{"javascript:alert(1)", false}, WebAddressCase{"httpx://h/", false},
                      WebAddressCase{"http:/h/", false}, WebAddressCase{" http://h/", false},
                      WebAddressCase{"dict://h:11211/stat", false}, WebAddressCase{"", false}));

// The name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits or underscores. The other texts are std::string because some rows hold control
// bytes and need an explicit length.
struct TitleCase {
    const char* name;
    std::string title;  // between the title markers, GBK bytes
    std::string listed;
};

class ItemTitles : public ::testing::TestWithParam<TitleCase> {};

// A title the page gets wrong is still listed, cleaned so that a list row holds it whole.
TEST_P(ItemTitles, AreListedCleaned) {
    const TitleCase& c = GetParam();
    const ItemPageFacts facts = readItemPage("<title>" + c.title + "</title>itemId:\"42\",");
    EXPECT_EQ(facts.itemId, "42");
    EXPECT_EQ(facts.title, c.listed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ItemTitles,
    ::testing::Values(TitleCase{"ValidGbkStaysAsItIs", gbk("春季新款 连衣裙-淘宝网"), gbk("春季新款 连衣裙-淘宝网")},
                      TitleCase{"ALoneLeadByteAtTheEnd", "abc\x81", "abc?"},
                      TitleCase{"ALeadByteBeforeABlank", gbk("上") + "\xB0 x", gbk("上") + "? x"},
                      TitleCase{"ByteFF", "a\xFF" "b", "a?b"},
                      TitleCase{"UnpairedLeadBeforeControl", std::string("x\xC4\x01y", 4), "x?y"},
                      TitleCase{"ControlBytesGo", std::string("a\x01\x1B[2Jb\x7F" "c\x08", 10), "a[2Jbc"},
                      TitleCase{"LineBreaksAndTabsBecomeBlanks", "one\r\ntwo\tthree\nfour", "one  two three four"},
                      TitleCase{"AUtf8CharacterCutInTheMiddle", "\xE4\xB8\xAD", "\xE4\xB8?"},
                      TitleCase{"ReferencesAreDecoded", gbk("毛衣 &lt;红&amp;黑&gt; &#26580;&#x8F6F;"),
                                gbk("毛衣 <红&黑> 柔软")},
                      // A decoded line break or control character is cleaned as a raw one.
                      TitleCase{"DecodedControlsAreCleaned", "a&#13;&#10;b&#x1B;[2J&#0;c&#x7F;", "a  b[2J?c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddressRecognition, ATitleOfControlBytesOnlyNamesNoItem) {
    // Cleaning leaves an empty title, and then the id is withheld too, although the page holds a
    // readable 42.
    EXPECT_EQ(readItemPage("<title>\x01\x02</title>itemId:\"42\",").itemId, "");
}

}  // namespace
}  // namespace quillet::itemlist
