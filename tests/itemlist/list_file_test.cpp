#include "itemlist/list_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "itemlist/item_list.h"
#include "itemlist/page_title.h"
#include "text/gbk_codec.h"
#include "support/temp_dir.h"
#include "support/unicode_samples.h"

namespace quillet::itemlist {
namespace {

using text::gbk;

TEST(ListFile, WritesNameIdPriceAddressPerLine) {
    std::vector<ItemEntry> rows = {
        {gbk("宝贝一"), "12.50", "http://item/1", "1001"},
        {gbk("宝贝二"), "", "http://item/2", "1002"},
    };
    EXPECT_EQ(formatListFile(rows), gbk("宝贝一||1001||12.50||http://item/1\r\n"
                                        "宝贝二||1002||||http://item/2\r\n"));
}

TEST(ListFile, StripsBlanksFromTheStartOfTheWholeText) {
    std::vector<ItemEntry> rows = {{gbk("　 名 "), "", "a", "1"}, {" b ", "", "c ", "2"}};
    EXPECT_EQ(formatListFile(rows), gbk("名 ||1||||a\r\n b ||2||||c \r\n"));
}

TEST(ListFile, ExportThenImportGivesTheSameRows) {
    std::vector<ItemEntry> rows = {
        {gbk("禱告 皘|稟"), "9.9", "http://item.localhost/item.htm?id=1", "1"},
        {gbk("宝贝"), "", "http://item.localhost/item.htm?id=2", "2"},
        {"", "", "x", ""},
        {"\xFE\x7C", "1", "y", "3"},
    };
    EXPECT_EQ(parseListFile(formatListFile(rows)), rows);
}

// What a page's references decode to never splits a row of the list file or its fields.
TEST(ListFile, TitlesDecodedFromAHostilePageStayOneLineOfFourFields) {
    for (const std::string page : {"a&#124;&#124;b", "x&#13;&#10;y&#x7C;|z", "end&#124;", "&#x1A;&#0;&#10;",
                                   "&#124;&#124;&#124;&#124;", "\xC4&#124;"}) {
        // Second, so that the blanks the export strips from the start of the file are not its own.
        ItemList list;
        list.appendItem("first", "", "http://item.localhost/item.htm?id=4", "4");
        list.appendItem(titleFromPage(page), "1.00", "http://item.localhost/item.htm?id=5", "5");
        const std::string file = formatListFile(list.rows());
        const std::string secondLine = file.substr(file.find("\r\n") + 2);
        EXPECT_EQ(secondLine.find_first_of(std::string("\r\n\0\x1A", 4)), secondLine.size() - 2) << page;
        EXPECT_EQ(parseListFile(file), list.rows()) << page;
    }
}

class ListFileUnicodeTest : public ::testing::TestWithParam<quillet::testing::UnicodeSample> {};

// A character GBK lacks is kept in the file as its bytes, and the separator rule walks it whole
// wherever it stands in a field.
TEST_P(ListFileUnicodeTest, RowsComeBackWithEveryCharacter) {
    const std::string c = gbk(GetParam().utf8);
    std::vector<ItemEntry> rows = {
        {c + gbk("连衣裙") + c, c, "http://item.localhost/item.htm?id=1&t=" + c, "1"},
        {"x" + c, "", "y" + c, c},
    };
    const std::string file = formatListFile(rows);
    EXPECT_EQ(file, c + gbk("连衣裙") + c + "||1||" + c + "||http://item.localhost/item.htm?id=1&t=" + c + "\r\n" +
                        "x" + c + "||" + c + "||||y" + c + "\r\n");
    EXPECT_EQ(parseListFile(file), rows);
}

INSTANTIATE_TEST_SUITE_P(Samples, ListFileUnicodeTest, ::testing::ValuesIn(quillet::testing::unicodeSamples()),
                         [](const auto& info) { return std::string(info.param.name); });

struct ImportCase {
    std::string text;
    std::vector<ItemEntry> rows;
};

class ImportRulesTest : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportRulesTest, KeepsExactlyTheLinesOfFourParts) {
    EXPECT_EQ(parseListFile(GetParam().text), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    SkipRules, ImportRulesTest,
    ::testing::Values(
        ImportCase{"", {}},
        ImportCase{"\r\n\r\n", {}},
        // An empty address: three parts, skipped.
        ImportCase{"n||1||p||\r\n", {}},
        // A trailing "||" after the fourth field still makes four parts.
        ImportCase{"n||1||p||a||\r\n", {{"n", "p", "a", "1"}}},
        ImportCase{"n||1||p||a||e\r\n", {}},
        ImportCase{"n||1||||a\r\n", {{"n", "", "a", "1"}}},
        ImportCase{"n||1||p\r\n", {}},
        // Lines end at a line feed with or without a carriage return; the last may lack both.
        ImportCase{"a||1||p||x\nb||2||p||y\r\nc||3||p||z",
                   {{"a", "p", "x", "1"}, {"b", "p", "y", "2"}, {"c", "p", "z", "3"}}},
        ImportCase{"a||1||p||x\r\r\n", {{"a", "p", "x\r", "1"}}},
        // NUL and 0x1A end the file.
        ImportCase{std::string("a||1||p||x\r\n\0b||2||p||y\r\n", 24), {{"a", "p", "x", "1"}}},
        ImportCase{"a||1||p||x\r\nb||2\x1A||p||y\r\n", {{"a", "p", "x", "1"}}},
        // A "||" inside a field splits it.
        ImportCase{"a||b||1||p||x\r\n", {}},
        // The second byte of a character is never the start of a separator.
        ImportCase{gbk("皘|1||2||p||x\r\n"), {{gbk("皘|1"), "p", "x", "2"}}}));

// Folder names GBK can hold and names it cannot: the list is written and read where it was named.
class ListFileFolders : public ::testing::TestWithParam<const char*> {};

TEST_P(ListFileFolders, WriteAndReadThroughTheFileSystem) {
    quillet::testing::TempDir dir;
    std::filesystem::create_directories(dir.path() / GetParam());
    std::filesystem::path path = dir.path() / GetParam() / "list.txt";
    std::vector<ItemEntry> rows = {{gbk("宝贝"), "1", "http://x", "7"}};
    ASSERT_TRUE(writeListFile(path, rows).ok());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    ListFileRead read = readListFile(path);
    ASSERT_TRUE(read.status.ok()) << read.status.reason();
    EXPECT_EQ(read.rows, rows);
    EXPECT_FALSE(readListFile(dir.path() / GetParam() / "missing.txt").status.ok());
}

INSTANTIATE_TEST_SUITE_P(Folders, ListFileFolders, ::testing::Values("plain", "宝贝", "dir🙂", "h데"));

}  // namespace
}  // namespace quillet::itemlist
