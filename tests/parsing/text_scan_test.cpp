/*
 * Checks byte searches over GBK text, where a byte from the ASCII range may be the second half of
 * a character. A match counts only if it begins at a character start, so lead bytes have to be
 * paired off from the beginning of the text.
 */
#include "parsing/text_scan.h"

#include <gtest/gtest.h>

namespace quillet::parsing {
namespace {

// 0x81 0x5D and 0x81 0x40 are characters whose second byte is "]" or "@".
TEST(TextScan, CharacterStartsFollowLeadBytePairs) {
    // Pairing runs from the left: the 0x81 at index 4 takes the one at 5 as its trail byte, so the
    // "]" at 6 is a character of its own again.
    std::string_view text = "a\x81]b\x81\x81]";
    EXPECT_TRUE(isCharStart(text, 0));
    EXPECT_TRUE(isCharStart(text, 1));
    EXPECT_FALSE(isCharStart(text, 2));
    EXPECT_TRUE(isCharStart(text, 3));
    EXPECT_TRUE(isCharStart(text, 6));
    EXPECT_FALSE(isCharStart(text, 5));
}

TEST(TextScan, FindWholeSkipsTrailBytes) {
    EXPECT_EQ(findWhole("\x81]]>]]>", "]]>"), 4u);
    EXPECT_EQ(findWhole("x]]>", "]]>"), 1u);
    EXPECT_EQ(findWhole("x]]>", "]]>", 2), npos);
    EXPECT_EQ(findWhole("\x81@", "@"), npos);
}

TEST(TextScan, FindWholeIgnoreCaseFoldsAsciiLetters) {
    EXPECT_EQ(findWholeIgnoreCase("<?xml EnCoDiNg=", "encoding"), 6u);
    // The literal is split because "\x81e" would be read as one longer hex escape.
    EXPECT_EQ(findWholeIgnoreCase("\x81" "encoding", "encoding"), npos);
    EXPECT_EQ(findWholeIgnoreCase("\x81" "eencoding", "encoding"), 2u);
    EXPECT_EQ(findWholeIgnoreCase("encodin", "encoding"), npos);
}

TEST(TextScan, FindLastWholeAndBlanks) {
    EXPECT_EQ(findLastWhole("a>b>", '>'), 3u);
    EXPECT_EQ(findLastWhole("a>\x81>", '>'), 1u);
    EXPECT_EQ(findLastWhole("ab", '>'), npos);
    EXPECT_TRUE(isAllXmlSpace(" \t\r\n"));
    EXPECT_TRUE(isAllXmlSpace(""));
    EXPECT_FALSE(isAllXmlSpace(" \v"));
}

}  // namespace
}  // namespace quillet::parsing
