#include "support/csv_reader.h"

#include <gtest/gtest.h>

namespace quillet::testing {
namespace {

using Records = std::vector<std::vector<std::string>>;

TEST(StrictCsvReader, ReadsQuotedAndPlainFields) {
    // Quotes may enclose commas and line breaks, and a doubled quote inside them is one quote:
    // four in a row read as a single quote character. `,,` and a quoted nothing both read as an
    // empty field.
    CsvText read = readCsv("a,\"b,c\",,\"\"\r\n\"x\"\"y\r\nz\",\"\"\"\",1\r\n");
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.records, (Records{{"a", "b,c", "", ""}, {"x\"y\r\nz", "\"", "1"}}));
    EXPECT_TRUE(readCsv("").ok());
    EXPECT_TRUE(readCsv("").records.empty());
}

struct Broken {
    const char* text;
    // Part of the reader's error text, searched for within it.
    const char* fault;
};

class StrictCsvReaderFaultTest : public ::testing::TestWithParam<Broken> {};

TEST_P(StrictCsvReaderFaultTest, FailsLoudly) {
    CsvText read = readCsv(GetParam().text);
    EXPECT_FALSE(read.ok());
    EXPECT_NE(read.error.find(GetParam().fault), std::string::npos) << read.error;
    EXPECT_TRUE(read.records.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictCsvReaderFaultTest,
    ::testing::Values(Broken{"a\"b,c\r\n", "a quote inside an unquoted field"},
                      Broken{"\"AB\"*|,c\r\n", "text after a closing quote"},
                      Broken{"\"a\"\"\r\n", "a quote that never closes"},
                      Broken{"a,\"b\r\n", "a quote that never closes"},
                      Broken{"a,b", "a record without its line end"},
                      Broken{"a,b\r\nc,", "a record without its line end"},
                      Broken{"a,b\nc\r\n", "outside quotes"},
                      Broken{"a\rb\r\n", "outside quotes"}));

// UTF-16LE bytes of UTF-8 text, written out unit by unit.
std::string utf16(const std::u16string& units) {
    std::string bytes = "\xFF\xFE";
    for (char16_t unit : units) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

TEST(StrictCsvReader, ReadsTheUnicodeLayout) {
    CsvText read = readUnicodeCsv(utf16(u"a,b\t\"x\ty\"\"\"\t™𠮷\r\n\t\r\n"));
    ASSERT_TRUE(read.ok()) << read.error;
    EXPECT_EQ(read.records, (Records{{"a,b", "x\ty\"", text::gbk("™𠮷")}, {"", ""}}));
}

TEST(StrictCsvReader, FailsLoudlyOnBrokenUtf16) {
    struct Case {
        std::string bytes;
        const char* fault;
    };
    for (const Case& c : {Case{"a\0\r\0\n\0", "byte-order mark"},
                          Case{utf16(u"a\r\n") + "x", "half a UTF-16 unit"},
                          Case{utf16(u"a\xDC00\r\n"), "low surrogate"},
                          Case{utf16(u"a\xD842\r\n"), "high surrogate"},
                          Case{utf16(u"a\"b\t\r\n"), "a quote inside an unquoted field"},
                          Case{utf16(u"a\tb"), "a record without its line end"}}) {
        CsvText read = readUnicodeCsv(c.bytes);
        EXPECT_FALSE(read.ok()) << c.fault;
        EXPECT_NE(read.error.find(c.fault), std::string::npos) << read.error;
        EXPECT_TRUE(read.records.empty());
    }
}

}  // namespace
}  // namespace quillet::testing
