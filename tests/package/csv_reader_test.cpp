/*
 * Checks the strict CSV reader from both sides: one test reads well-formed text into records, and
 * the parameterised one feeds malformed text and expects a named fault with no records at all, not
 * even those read before the fault.
 */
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

}  // namespace
}  // namespace quillet::testing
