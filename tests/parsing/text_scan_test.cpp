#include "parsing/text_scan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/unicode_samples.h"
#include "text/gbk_text.h"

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

class TextScanUnicodeTest : public ::testing::TestWithParam<quillet::testing::UnicodeSample> {};

// The XML layer's searches never start inside a four-byte sequence, whose second and fourth
// bytes are digits.
TEST_P(TextScanUnicodeTest, StartsOnlyOnWholeCharacters) {
    const std::string c = text::gbk(GetParam().utf8);
    const std::string text = "<r a=\"" + c + "\">" + c + c + "9>" + c + "</r>";
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size(); at += text::charLength(text, at)) {
        starts.push_back(at);
    }
    for (std::size_t at = 0; at < text.size(); ++at) {
        EXPECT_EQ(isCharStart(text, at), std::find(starts.begin(), starts.end(), at) != starts.end()) << at;
    }
    for (std::size_t cut = 1; GetParam().codes.size() == 1 && cut < c.size(); ++cut) {
        EXPECT_EQ(findWhole("<" + c + c + ">", c.substr(cut)), npos) << cut;
    }
    EXPECT_EQ(findWhole(text, c), 6u);
    EXPECT_EQ(findWhole(text, "9>"), 8 + 3 * c.size());
    EXPECT_EQ(findLastWhole(text, '>'), text.size() - 1);
    EXPECT_EQ(findWholeIgnoreCase(text, "</R>"), text.size() - 4);
}

INSTANTIATE_TEST_SUITE_P(Samples, TextScanUnicodeTest, ::testing::ValuesIn(quillet::testing::unicodeSamples()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TextScan, DigitsAfterALeadByteStartCharactersOnlyWhereTheWalkSaysSo) {
    // ™ 81 36 BE 34 then "4": the last digit starts a character, the one inside does not.
    std::string_view text = "\x81\x36\xBE\x34" "4\x81\x36" "4";
    EXPECT_FALSE(isCharStart(text, 3));
    EXPECT_TRUE(isCharStart(text, 4));
    EXPECT_EQ(findWhole(text, "4"), 4u);
    // A lead byte and a digit that open no sequence pair up as any two bytes after a lead byte.
    EXPECT_FALSE(isCharStart(text, 6));
    EXPECT_TRUE(isCharStart(text, 7));
}

}  // namespace
}  // namespace quillet::parsing
