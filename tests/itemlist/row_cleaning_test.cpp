#include "itemlist/row_cleaning.h"

#include <gtest/gtest.h>

#include "itemlist/item_list.h"
#include "itemlist/list_file.h"
#include "text/gbk_codec.h"

namespace quillet::itemlist {
namespace {

using text::gbk;

struct Case {
    ItemEntry in;
    ItemEntry stored;
};

class RowCleaningTest : public ::testing::TestWithParam<Case> {};

// Each hostile row is stored cleaned and comes back from a list file as the one row it was.
TEST_P(RowCleaningTest, ARowStaysOneLineOfFourFields) {
    ItemList list;
    list.appendItem(gbk("普通宝贝"), "12.5", "http://item.localhost/item.htm?id=1", "1");
    list.appendItem(GetParam().in);
    ASSERT_EQ(list.rows().at(1), GetParam().stored);

    std::vector<ItemEntry> back = parseListFile(formatListFile(list.rows()));
    EXPECT_EQ(back, list.rows());

    ItemList imported;
    imported.replaceRows({GetParam().in});
    EXPECT_EQ(imported.rows(), std::vector<ItemEntry>{GetParam().stored});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowCleaningTest,
    ::testing::Values(
        // A normal row keeps every byte, a "|" inside a field included.
        Case{{gbk("连衣裙 A|B 款"), "99", "http://h/item.htm?id=2", "2"},
             {gbk("连衣裙 A|B 款"), "99", "http://h/item.htm?id=2", "2"}},
        // A remote title with line breaks and separators.
        Case{{"Dress\r\nX||2||3||4", "", "http://h/item.htm?id=3", "3"},
             {"Dress  X|2|3|4", "", "http://h/item.htm?id=3", "3"}},
        Case{{"a|||b||||c", "", "http://h/x", "4"}, {"a|b|c", "", "http://h/x", "4"}},
        // A typed address with a line break and a separator.
        Case{{"t", "", "http://h/x\n||y\r", "5"}, {"t", "", "http://h/x |y ", "5"}},
        // NUL and 0x1A would end the file on import.
        Case{{std::string("a\0b\x1A" "c", 5), "", "http://h/x", "6"}, {"a b c", "", "http://h/x", "6"}},
        // A last "|" or a half character would merge with the separator after it.
        Case{{"ends in|", "1|", "http://h/x|", "7|"}, {"ends in ", "1 ", "http://h/x|", "7 "}},
        Case{{"half\x81", "", "http://h/x", "8"}, {"half ", "", "http://h/x", "8"}},
        // A double-byte character whose second byte is "|" is one character, not a separator.
        Case{{gbk("丨") + "\x81|", "", "http://h/x", "9"}, {gbk("丨") + "\x81|", "", "http://h/x", "9"}},
        // A four-byte sequence at the end stays whole; one cut short ends in a half character.
        Case{{gbk("裙™"), gbk("½"), "http://h/x", "10"}, {gbk("裙™"), gbk("½"), "http://h/x", "10"}},
        Case{{"cut\x81\x36\xBE", "", "http://h/x", "11"}, {"cut\x81\x36 ", "", "http://h/x", "11"}},
        Case{{"lead\x81\x36", "", "http://h/x", "12"}, {"lead\x81\x36", "", "http://h/x", "12"}}));

}  // namespace
}  // namespace quillet::itemlist
