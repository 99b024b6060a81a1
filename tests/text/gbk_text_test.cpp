#include "text/gbk_text.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/unicode_samples.h"
#include "text/gbk_codec.h"

namespace quillet::text {
namespace {

// Characters whose second byte equals an ASCII character: 禱 ends in "\", 皘 in "|",
// 稟 in "A" and 碼 in "a". A byte-wise search would match inside them.
struct FindCase {
    std::string text;
    std::string what;
    // Counted in bytes from 1. A start of 0 or one past the end of the text finds nothing.
    int start;
    bool ignoreCase;
    int expected;
};

class FindTextTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, FindsOnlyWholeCharacters) {
    const FindCase& c = GetParam();
    EXPECT_EQ(findText(c.text, c.what, c.start, c.ignoreCase), c.expected)
        << gbkToUtf8(c.text) << " / " << gbkToUtf8(c.what);
}

// In "中文ABC" the two Chinese characters fill bytes 1 to 4, so "abc" is found at 5 when case is
// ignored. An empty search text matches at the start position itself, but not in an empty text.
INSTANTIATE_TEST_SUITE_P(
    Table, FindTextTest,
    ::testing::Values(
        FindCase{gbk("禱"), "\\", 1, false, -1},
        FindCase{gbk("禱\\"), "\\", 1, false, 3},
        FindCase{gbk("皘|x"), "||", 1, false, -1},
        FindCase{gbk("稟"), "A", 1, false, -1},
        FindCase{gbk("稟"), "a", 1, true, -1},
        FindCase{gbk("碼"), "A", 1, true, -1},
        FindCase{gbk("碼a"), "A", 1, true, 3},
        FindCase{gbk("中文ABC"), "abc", 1, true, 5},
        FindCase{gbk("中文ABC"), "abc", 1, false, -1},
        FindCase{gbk("中文ABC"), gbk("文a"), 1, true, 3},
        // A start inside a character moves on to the next whole one.
        FindCase{gbk("禱\\\\"), "\\", 2, false, 3},
        FindCase{"abcabc", "abc", 2, false, 4},
        FindCase{"abc", "", 1, false, 1},
        FindCase{"abc", "", 3, false, 3},
        FindCase{"", "", 1, false, -1},
        FindCase{"", "a", 1, false, -1},
        FindCase{"abc", "a", 0, false, -1},
        FindCase{"abc", "a", 4, false, -1},
        FindCase{"abc", "abcd", 1, false, -1}));

TEST(GbkText, FindLastSkipsTrailBytes) {
    // The backslash is byte 2 and 禱 fills bytes 3 and 4, so a byte-wise search from the end would
    // report 4.
    EXPECT_EQ(findLastText(gbk("a\\禱b"), "\\"), 2);
    EXPECT_EQ(findLastText("a/b/c", "/"), 4);
    EXPECT_EQ(findLastText("abc", "/"), -1);
    // The last match may overlap an earlier one: "aa" occurs at 1 and at 2.
    EXPECT_EQ(findLastText("aaa", "aa"), 2);
}

// Every walk of the text treats a sample as one character: no search matches inside it, no split
// or trim cuts it, no case or width rule changes its bytes.
class UnicodeWalkTest : public ::testing::TestWithParam<testing::UnicodeSample> {};

TEST_P(UnicodeWalkTest, WalksTheCharacterWhole) {
    const std::string c = gbk(GetParam().utf8);
    const std::string text = "A" + c + c + "|" + gbk("中") + c;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < c.size(); i += charLength(c, i)) {
        ++characters;
    }
    // Each of its code points is one character; the emoji holds five.
    EXPECT_EQ(characters, GetParam().codes.size());
    EXPECT_EQ(findText(text, c), 2);
    EXPECT_EQ(findText(text, c, 3), static_cast<int>(2 + c.size()));
    EXPECT_EQ(findLastText(text, c), static_cast<int>(text.size() - c.size() + 1));
    EXPECT_EQ(findText(text, "|"), static_cast<int>(2 + 2 * c.size()));
    for (std::size_t cut = 1; GetParam().codes.size() == 1 && cut < c.size(); ++cut) {
        // The rest of a character, from inside it, is no match.
        EXPECT_EQ(findText(text, c.substr(cut), 1, true), -1) << cut;
        EXPECT_EQ(findText(c + "x", c.substr(cut) + "x"), -1) << cut;
    }
    EXPECT_EQ(replaceAll(text, c, "-"), "A--|" + gbk("中") + "-");
    EXPECT_EQ(splitText(c + "||" + c + "||", "||"), (std::vector<std::string>{c, c}));
    EXPECT_EQ(trimBlanks(gbk("　") + c + " "), c);
    EXPECT_EQ(lowerText("A" + c), "a" + c);
    EXPECT_EQ(upperText("a" + c), "A" + c);
    EXPECT_EQ(fullWidthToAscii(gbk("Ａ") + c + gbk("１")), "A" + c + "1");
    EXPECT_EQ(readNumber(gbk("１") + c), 1);
}

INSTANTIATE_TEST_SUITE_P(Samples, UnicodeWalkTest, ::testing::ValuesIn(testing::unicodeSamples()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GbkText, FourByteSequencesAreOneCharacter) {
    // ™ is 81 36 BE 34: read as two double-byte characters, its second half would be a match.
    const std::string tm = gbk("™");
    ASSERT_EQ(tm, "\x81\x36\xBE\x34");
    EXPECT_EQ(charLength(tm, 0), 4u);
    EXPECT_EQ(findText(tm, "\xBE\x34"), -1);
    EXPECT_EQ(findText(tm, "4"), -1);
    EXPECT_EQ(findText("\x81\x36\x81\x36\xBE\x34", tm), -1);
    // A sequence cut short is a lead byte and its next byte, as any broken character.
    EXPECT_EQ(charLength("\x81\x36\xBE", 0), 2u);
    EXPECT_EQ(charLength("\x81\x36\xBE" "a", 0), 2u);
    EXPECT_EQ(findText("\x81\x36" "a", "a"), 3);
}

TEST(GbkText, CaseFoldingTouchesAsciiLettersOnly) {
    // The second byte of 稟 is the code of "A"; lowering it would turn the character into a
    // different one.
    EXPECT_EQ(lowerText(gbk("AbC稟Z")), gbk("abc稟z"));
    EXPECT_EQ(upperText(gbk("aBc碼z")), gbk("ABC碼Z"));
    // These characters stand right beside the letter ranges in ASCII, so a range check that is off
    // by one would change them.
    EXPECT_EQ(lowerText("[@]^_`{"), "[@]^_`{");
}

TEST(GbkText, ReplaceAllDoesNotRescanTheReplacement) {
    // Each "X" is doubled once. Searching the inserted text again would find a new "X" every time
    // and never finish.
    EXPECT_EQ(replaceAll("aXbXc", "X", "XX"), "aXXbXXc");
    EXPECT_EQ(replaceAll(gbk("禱\\"), "\\", "/"), gbk("禱/"));
    EXPECT_EQ(replaceAll("aXbx", "x", "-", true), "a-b-");
    // An empty search text leaves the input unchanged.
    EXPECT_EQ(replaceAll("abc", "", "-"), "abc");
}

struct SplitCase {
    std::string text;
    std::vector<std::string> parts;
};

class SplitTextTest : public ::testing::TestWithParam<SplitCase> {};

// One empty part is dropped at the end, not all of them: "a||b||||" splits into "a", "b" and two
// empty parts, and one of these stays. That is also why "||" gives a single empty part.
TEST_P(SplitTextTest, KeepsInnerEmptyPartsAndDropsOneTrailingEmptyPart) {
    EXPECT_EQ(splitText(GetParam().text, "||"), GetParam().parts);
}

// In "|||" the first two bars form the separator and the third is left as text. In the last case
// the second byte of 皘 is a bar, which must not pair with the bar after it.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitTextTest,
    ::testing::Values(SplitCase{"", {}},
                      SplitCase{"a", {"a"}},
                      SplitCase{"a||b", {"a", "b"}},
                      SplitCase{"a||||b", {"a", "", "b"}},
                      SplitCase{"a||b||", {"a", "b"}},
                      SplitCase{"a||b||||", {"a", "b", ""}},
                      SplitCase{"||a", {"", "a"}},
                      SplitCase{"||", {""}},
                      SplitCase{"|||", {"", "|"}},
                      SplitCase{gbk("皘|x||y"), {gbk("皘|x"), "y"}}));

TEST(GbkText, SplitWithEmptySeparatorGivesTheWholeText) {
    EXPECT_EQ(splitText("a,b", ""), std::vector<std::string>{"a,b"});
}

// The start counts from 1 and a length that runs past the end is cut, so 5 and 10 on six
// characters give "ef".
TEST(GbkText, MidTextGivesEmptyOutsideTheText) {
    EXPECT_EQ(midText("abcdef", 2, 3), "bcd");
    EXPECT_EQ(midText("abcdef", 5, 10), "ef");
    EXPECT_EQ(midText("abcdef", 1, 0), "");
    EXPECT_EQ(midText("abcdef", 1, -1), "");
    EXPECT_EQ(midText("abcdef", 0, 2), "");
    EXPECT_EQ(midText("abcdef", 7, 1), "");
}

TEST(GbkText, TrimBlanksRemovesAsciiAndFullWidthSpaces) {
    EXPECT_EQ(trimBlanks(gbk("  　a b　 ")), "a b");
    EXPECT_EQ(trimBlanks(gbk("　　")), "");
    // 啊 ends in A1: followed by a full-width space the bytes read A1 A1 A1 A1.
    EXPECT_EQ(trimBlanks(gbk("啊　")), gbk("啊"));
    // Only spaces count as blanks; tabs and line ends stay.
    EXPECT_EQ(trimBlanks("\tx\r\n"), "\tx\r\n");
}

TEST(GbkText, SplitAtWhiteSpaceGivesTheWordsBetweenBlanksAndLineBreaks) {
    const struct {
        std::string text;
        std::vector<std::string> parts;
    } cases[] = {
        {"", {}},
        {" \t\r\n\v\f", {}},
        {"a", {"a"}},
        {"  a\r\nb c\t", {"a", "b", "c"}},
        {gbk("a　b"), {"a", "b"}},
        // 啊 ends in A1: before a full-width space the bytes read A1 A1 A1 A1.
        {gbk("啊　啊"), {gbk("啊"), gbk("啊")}},
        {gbk("啊") + "\xA1" + "x", {gbk("啊") + "\xA1" + "x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(splitAtWhiteSpace(c.text), c.parts) << c.text;
    }
}

struct NumberCase {
    std::string text;
    double value;
};

class ReadNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ReadNumberTest, ReadsTheLeadingDecimalNumber) {
    EXPECT_DOUBLE_EQ(readNumber(GetParam().text), GetParam().value) << GetParam().text;
}

// Reading stops at the first character that cannot continue the number: "1,000" gives 1, "0x10"
// gives 0, and "1e" gives 1 because no digits follow the exponent letter. Full-width digits,
// signs, points and spaces are read like their ASCII forms.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadNumberTest,
    ::testing::Values(NumberCase{"", 0}, NumberCase{"abc", 0}, NumberCase{"12abc", 12},
                      NumberCase{"  3.5", 3.5}, NumberCase{"-2", -2}, NumberCase{"+4", 4},
                      NumberCase{".5", 0.5}, NumberCase{"5.", 5}, NumberCase{"1e3", 1000},
                      NumberCase{"1e", 1}, NumberCase{"2E-1x", 0.2}, NumberCase{"0x10", 0},
                      NumberCase{"-", 0}, NumberCase{"1,000", 1},
                      NumberCase{gbk("１２．５"), 12.5}, NumberCase{gbk("－３"), -3},
                      NumberCase{gbk("　７元"), 7}, NumberCase{gbk("价格7"), 0}));

TEST(GbkText, ReadNumberSaturatesLikeAtof) {
    EXPECT_EQ(readNumber("1e999"), HUGE_VAL);
    EXPECT_EQ(readNumber("-1e999"), -HUGE_VAL);
    EXPECT_EQ(readNumber("1e-999"), 0.0);
}

// Thirteen digits hide binary rounding noise: 0.1 + 0.2 is stored as 0.30000000000000004 and
// written as "0.3". The exponent form begins when the number needs more than thirteen digits
// before the point, or is below 0.0001.
TEST(GbkText, NumberTextWritesThirteenSignificantDigits) {
    EXPECT_EQ(numberText(148.5), "148.5");
    EXPECT_EQ(numberText(99.0 * 100 / 100), "99");
    EXPECT_EQ(numberText(19.9 * 110 / 100), "21.89");
    EXPECT_EQ(numberText(0.1 + 0.2), "0.3");
    EXPECT_EQ(numberText(1234567890123456.0), "1.234567890123e+15");
    EXPECT_EQ(numberText(1e20), "1e+20");
    EXPECT_EQ(numberText(0.0001), "0.0001");
    EXPECT_EQ(numberText(0.00001), "1e-05");
    EXPECT_EQ(numberText(-2.5), "-2.5");
}

// Rounding to thirteen digits still applies, and zeros fill the remaining places: 1234567890123456
// becomes "1234567890123000". Infinities, NaN and negative zero are all written as "0".
TEST(GbkText, PlainNumberTextNeverWritesAnExponent) {
    struct Case {
        double value;
        const char* text;
    };
    for (const Case& c : {Case{148.5, "148.5"}, Case{19.9 * 110 / 100, "21.89"}, Case{0.1 + 0.2, "0.3"},
                          Case{1234567890123456.0, "1234567890123000"}, Case{1e20, "100000000000000000000"},
                          Case{2.601e20, "260100000000000000000"}, Case{0.00001, "0.00001"},
                          Case{-0.000012345, "-0.000012345"}, Case{-2.5, "-2.5"}, Case{0.0, "0"},
                          Case{-0.0, "0"}, Case{100.0, "100"},
                          Case{HUGE_VAL, "0"}, Case{-HUGE_VAL, "0"}, Case{std::nan(""), "0"}}) {
        EXPECT_EQ(plainNumberText(c.value), c.text) << c.value;
    }
}

}  // namespace
}  // namespace quillet::text
