#include "parsing/regex_matcher.h"

#include <gtest/gtest.h>

#include "support/unicode_samples.h"
#include "text/gbk_codec.h"

namespace quillet::parsing {
namespace {

using text::gbk;

// The picture patterns of the descriptions and the groups they must yield.
struct PictureCase {
    // Also becomes the name of the generated test, so it must be unique in its table and made of
    // letters and digits.
    std::string name;
    std::string pattern;
    std::string text;
    std::vector<std::string> groups;
};

class PicturePatternTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PicturePatternTest, FindsEveryAddress) {
    const PictureCase& c = GetParam();
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create(c.pattern));
    // The count must be exact: a pattern that also finds something extra fails here, even if the
    // wanted addresses are among the matches.
    ASSERT_EQ(matcher.execute(c.text), static_cast<std::int32_t>(c.groups.size()));
    EXPECT_EQ(matcher.matchCount(), static_cast<std::int32_t>(c.groups.size()));
    for (std::size_t i = 0; i < c.groups.size(); ++i) {
        // Matches and groups are both counted from 1, so the address at index 0 is group 1 of
        // match 1.
        EXPECT_EQ(matcher.subMatch(static_cast<std::int32_t>(i) + 1, 1), c.groups[i]) << i;
    }
}

// Written in capitals but expected to find "<img" too, as create ignores case unless told
// otherwise. The lazy groups end at the first quote, which keeps two tags in one line apart and
// cuts a doubled closing quote off the address.
const std::string kImgPattern = "<IMG .*?\"http://(.*?)\".*?>";
const std::string kWirelessPattern = "\\<img\\>http://(.*?)\\<\\/img\\>";
// Requires doubled quotes on both sides, as in a quoted CSV field, so an attribute with single
// quote characters yields nothing.
const std::string kBackgroundPattern = "background=\"\"http://(.*?)\"\"";

INSTANTIATE_TEST_SUITE_P(
    Table, PicturePatternTest,
    ::testing::Values(
        PictureCase{"ImgTags", kImgPattern,
                    "<p><img src=\"http://x/1.jpg\" alt=\"\"><img src=\"http://x/2.gif\"></p>",
                    {"x/1.jpg", "x/2.gif"}},
        // Descriptions keep their carriage returns; a dot matches them.
        PictureCase{"ImgTagAcrossCarriageReturn", kImgPattern,
                    "<IMG\x20\r src=\"http://x/5.jpg\"\r>", {"x/5.jpg"}},
        PictureCase{"ImgTagNotAcrossLineFeed", kImgPattern, "<img \n src=\"http://x/6.jpg\">", {}},
        PictureCase{"DoubledQuotesAfterCleanUp", kImgPattern,
                    "<img src=\"\"http://x/7.jpg\"\" />", {"x/7.jpg"}},
        PictureCase{"WirelessImg", kWirelessPattern, "<img>http://x/3.png</img>", {"x/3.png"}},
        PictureCase{"WirelessTwoLines", kWirelessPattern,
                    "<img>http://x/a.png</img>\n<IMG>http://x/b.png</IMG>", {"x/a.png", "x/b.png"}},
        PictureCase{"WirelessNeedsPlainBrackets", kWirelessPattern, "img>http://x/3.png</img>", {}},
        PictureCase{"Background", kBackgroundPattern,
                    "<td background=\"\"http://x/4.jpg\"\">", {"x/4.jpg"}},
        PictureCase{"BackgroundSingleQuotesIgnored", kBackgroundPattern,
                    "<td background=\"http://x/4.jpg\">", {}},
        PictureCase{"GbkAddress", kImgPattern, gbk("<img src=\"http://x/图片.jpg\">"),
                    {gbk("x/图片.jpg")}}),
    [](const ::testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

TEST(RegexMatcher, NoMatchGivesZeroes) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create(kImgPattern));
    EXPECT_EQ(matcher.execute("<p>no pictures</p>"), 0);
    // The pattern has a group, but the number of groups is reported as 0 as long as there is no
    // match.
    EXPECT_EQ(matcher.subMatchCount(), 0);
    EXPECT_EQ(matcher.subMatch(1, 1), "");
    EXPECT_EQ(matcher.matchValue(1), "");
}

TEST(RegexMatcher, NumbersOutOfRangeGiveEmptyText) {
    RegexMatcher matcher;
    // The second group takes no part in either match. It still counts as a group, and asking for
    // it gives empty text, just like a number out of range.
    ASSERT_TRUE(matcher.create("(a)(x)?"));
    ASSERT_EQ(matcher.execute("a a"), 2);
    EXPECT_EQ(matcher.subMatchCount(), 2);
    EXPECT_EQ(matcher.matchValue(2), "a");
    EXPECT_EQ(matcher.subMatch(1, 1), "a");
    EXPECT_EQ(matcher.subMatch(1, 2), "");
    // Group 0 is not the whole match here, unlike in many regex libraries; matchValue is the way
    // to get that.
    EXPECT_EQ(matcher.subMatch(1, 0), "");
    EXPECT_EQ(matcher.subMatch(1, 3), "");
    EXPECT_EQ(matcher.subMatch(0, 1), "");
    EXPECT_EQ(matcher.subMatch(3, 1), "");
    EXPECT_EQ(matcher.matchValue(-1), "");
}

TEST(RegexMatcher, NewPatternResetsTheCount) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create("a"));
    ASSERT_EQ(matcher.execute("aaa"), 3);
    // The three matches belong to the old pattern, so a new one must discard them even before the
    // next search.
    ASSERT_TRUE(matcher.create("b"));
    EXPECT_EQ(matcher.matchCount(), 0);
    EXPECT_EQ(matcher.subMatchCount(), 0);
    EXPECT_EQ(matcher.matchValue(1), "");
    EXPECT_EQ(matcher.pattern(), "b");
}

// Before create has been called, every question gets an empty or zero answer instead of an error.
TEST(RegexMatcher, WithoutEngineNothingMatches) {
    RegexMatcher matcher;
    EXPECT_EQ(matcher.execute("abc"), 0);
    EXPECT_EQ(matcher.pattern(), "");
    EXPECT_EQ(matcher.matchValue(1), "");
    EXPECT_EQ(matcher.subMatch(1, 1), "");
    EXPECT_EQ(matcher.subMatchCount(), 0);
}

TEST(RegexMatcher, OptionsChangeTheMatching) {
    RegexMatcher matcher;
    // The second argument switches ignoring case: without it, "A" is found once in "aAa".
    ASSERT_TRUE(matcher.create("A", false));
    EXPECT_EQ(matcher.execute("aAa"), 1);
    // The last argument chooses between all matches and the first alone; case is ignored here, so
    // a full search would find three.
    ASSERT_TRUE(matcher.create("a", true, true, false));
    EXPECT_EQ(matcher.execute("aAa"), 1);
    ASSERT_TRUE(matcher.create("^b$"));
    // By default the anchors work at each line, and "$" also holds before a carriage return with
    // its line feed.
    EXPECT_EQ(matcher.execute("a\nb\r\nc"), 1);
    // With the third argument off, the anchors hold at the ends of the whole text, so a "b"
    // between line feeds is not found.
    ASSERT_TRUE(matcher.create("^b$", true, false));
    EXPECT_EQ(matcher.execute("a\nb\nc"), 0);
    EXPECT_EQ(matcher.execute("b"), 1);
    // Only the very end, not before a final line feed.
    EXPECT_EQ(matcher.execute("b\n"), 0);
}

struct DialectCase {
    std::string name;
    std::string pattern;
    std::string text;
    // The whole text of the first match; empty means that nothing may match.
    std::string first;
};

class DialectTest : public ::testing::TestWithParam<DialectCase> {};

TEST_P(DialectTest, MatchesLikeTheScriptingEngine) {
    const DialectCase& c = GetParam();
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create(c.pattern));
    matcher.execute(c.text);
    EXPECT_EQ(matcher.matchValue(1), c.first);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DialectTest,
    ::testing::Values(
        DialectCase{"DotSkipsLineFeed", "a.c", "a\nc abc", "abc"},
        DialectCase{"DotTakesCarriageReturn", "a.c", "a\rc", "a\rc"},
        DialectCase{"LazyStar", "<.*?>", "<a><b>", "<a>"},
        DialectCase{"GreedyStar", "<.*>", "<a><b>", "<a><b>"},
        DialectCase{"EscapedLessThanIsPlain", "\\<b", "a<b", "<b"},
        DialectCase{"EscapedGreaterThanIsPlain", "b\\>", "ab>", "b>"},
        DialectCase{"EscapedSlash", "\\/x", "a/x", "/x"},
        DialectCase{"LineFeedInPattern", "a\nb", "a\nb", "a\nb"},
        DialectCase{"WhiteSpaceClass", "a\\sb", "a\tb", "a\tb"},
        DialectCase{"WhiteSpaceIsAscii", "a\\sb", gbk("a　b"), ""},
        DialectCase{"DigitClass", "\\d+", "x42y", "42"},
        DialectCase{"UnknownLetterEscapeIsTheLetter", "\\q", "q", "q"},
        DialectCase{"HexEscape", "\\x41", "A", "A"},
        DialectCase{"UnicodeEscape", "\\u4E2D", gbk("中"), gbk("中")},
        DialectCase{"VerticalTabEscape", "\\v", "\v", "\v"},
        DialectCase{"SetWithBracket", "[[:]+", "[:", "[:"},
        DialectCase{"EmptySetMatchesNothing", "a[]", "a", ""},
        DialectCase{"NegatedEmptySetMatchesAll", "a[^]", "a\n", "a\n"},
        DialectCase{"WordBoundary", "\\bcat\\b", "concat cat", "cat"},
        DialectCase{"BackReference", "(a)\\1", "aa", "aa"},
        DialectCase{"GbkPattern", gbk("价格(\\d+)"), gbk("价格12"), gbk("价格12")}),
    [](const ::testing::TestParamInfo<DialectCase>& info) { return info.param.name; });

TEST(RegexMatcher, CopiesShareTheMatchesOfTheirTime) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create("(\\d)"));
    ASSERT_EQ(matcher.execute("1 2"), 2);
    // The copy takes the pattern and the present matches along. Later searches or a new pattern on
    // one side must not show on the other, so shared results may be replaced but never altered in
    // place.
    RegexMatcher copy = matcher;
    EXPECT_EQ(copy.matchCount(), 2);
    EXPECT_EQ(copy.subMatch(2, 1), "2");
    ASSERT_EQ(matcher.execute("7"), 1);
    EXPECT_EQ(copy.subMatch(2, 1), "2");
    EXPECT_EQ(copy.execute("8 9"), 2);
    EXPECT_EQ(matcher.subMatch(1, 1), "7");
    ASSERT_TRUE(matcher.create("x"));
    EXPECT_EQ(copy.pattern(), "(\\d)");
}

TEST(RegexMatcher, InvalidPatternMatchesNothing) {
    RegexMatcher matcher;
    // An unclosed group is accepted by create and kept as the pattern, so its result does not tell
    // whether the pattern is valid. Searches then find nothing, and replace returns the text
    // unchanged.
    ASSERT_TRUE(matcher.create("(a"));
    EXPECT_EQ(matcher.pattern(), "(a");
    EXPECT_EQ(matcher.execute("a"), 0);
    EXPECT_EQ(matcher.replace("a", "b"), "a");
}

TEST(RegexMatcher, ReplaceUsesDollarGroups) {
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create("(\\w)(\\d)"));
    EXPECT_EQ(matcher.replace("a1 b2", "$2$1"), "1a 2b");
    // On "a1" the whole match is "a1", with nothing before or after it, hence the two empty
    // places. "$$" gives one dollar sign, while "$3", a group that does not exist, and a lone "$"
    // stay as written.
    EXPECT_EQ(matcher.replace("a1", "[$&|$`|$'|$$|$3|$]"), "[a1|||$|$3|$]");
    ASSERT_TRUE(matcher.create("a", true, true, false));
    // The option for the first match alone governs replace as well.
    EXPECT_EQ(matcher.replace("aAa", "x"), "xAa");
    ASSERT_TRUE(matcher.create(gbk("图")));
    EXPECT_EQ(matcher.replace(gbk("图片图"), gbk("像")), gbk("像片像"));
    RegexMatcher empty;
    EXPECT_EQ(empty.replace("abc", "x"), "abc");
}

// A description whose tail is too complex for the engine still yields the pictures before it.
TEST(RegexMatcher, MatchesBeforeTheEngineGivesUpAreKept) {
    const std::string pictures =
        "<img src=\"http://x/1.jpg\"><img src=\"http://x/2.jpg\">";
    // There is no "b" to end on, and the two repeated groups can divide a run of letters in a vast
    // number of ways, so the engine gives up here rather than reporting a plain failure.
    const std::string tail = std::string(20000, 'a');
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create("http://(.*?)\"|(a|aa)*(a|aa)*b"));
    ASSERT_EQ(matcher.execute(pictures + tail), 2);
    EXPECT_EQ(matcher.subMatch(1, 1), "x/1.jpg");
    EXPECT_EQ(matcher.subMatch(2, 1), "x/2.jpg");
    // Each match includes the closing quote, which therefore disappears with it. The tail is
    // copied unchanged, so giving up loses no text.
    EXPECT_EQ(matcher.replace(pictures + tail, "P"),
              "<img src=\"P><img src=\"P>" + tail);
}

class RegexUnicodeTest : public ::testing::TestWithParam<quillet::testing::UnicodeSample> {};

// The engine sees each code point as one character, four-byte sequences and characters beyond
// U+FFFF included, and gives back the core's bytes.
TEST_P(RegexUnicodeTest, MatchesCodePointsAndGivesThemBackWhole) {
    const std::string c = gbk(GetParam().utf8);
    const std::size_t codes = GetParam().codes.size();
    RegexMatcher matcher;
    ASSERT_TRUE(matcher.create("<b>(.)"));
    ASSERT_EQ(matcher.execute("<b>" + c + "<b>" + c), 2);
    EXPECT_EQ(matcher.subMatch(1, 1), codes == 1 ? c : gbk("👨"));
    ASSERT_TRUE(matcher.create("^(.+?)(\\d)$"));
    ASSERT_EQ(matcher.execute(c + "7"), 1);
    EXPECT_EQ(matcher.subMatch(1, 1), c);
    ASSERT_TRUE(matcher.create("<IMG .*?\"http://(.*?)\".*?>"));
    ASSERT_EQ(matcher.execute(c + "<img alt=\"" + c + "\" src=\"http://x/" + c + ".jpg\">" + c), 1);
    EXPECT_EQ(matcher.subMatch(1, 1), "x/" + c + ".jpg");
    ASSERT_TRUE(matcher.create("."));
    EXPECT_EQ(matcher.execute(c), static_cast<int>(codes));
    EXPECT_EQ(matcher.replace(c + "a", "-"), std::string(codes + 1, '-'));
    ASSERT_TRUE(matcher.create(c));
    EXPECT_EQ(matcher.pattern(), c);
    EXPECT_EQ(matcher.replace("x" + c + "y", "[$&]"), "x[" + c + "]y");
}

INSTANTIATE_TEST_SUITE_P(Samples, RegexUnicodeTest, ::testing::ValuesIn(quillet::testing::unicodeSamples()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillet::parsing
