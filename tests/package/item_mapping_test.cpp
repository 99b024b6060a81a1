#include "package/item_mapping.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/file_bytes.h"
#include "support/unicode_samples.h"
#include "text/gbk_codec.h"
#include "parsing/xml_document.h"

namespace quillet::package {
namespace {

using text::gbk;

// Needs QUILLET_TEST_DATA to name the folder that holds item_answer.xml. The checks are EXPECT_
// because the ASSERT_ macros return without a value and don't compile in a function that returns
// one; after a failure the caller still gets the document and its own checks run too.
parsing::XmlDocument fixtureAnswer() {
    std::string path = std::string(std::getenv("QUILLET_TEST_DATA")) + "/item_answer.xml";
    app::FileRead read = app::readFileBytes(path);
    EXPECT_TRUE(read.status.ok()) << read.status.reason();
    parsing::XmlDocument answer;
    EXPECT_TRUE(answer.load(read.bytes));
    return answer;
}

// Shared by the title, category and description quote tables; the braces fill input first, then
// expected.
struct TextCase {
    std::string input, expected;
};

class CleanTitleTest : public ::testing::TestWithParam<TextCase> {};
TEST_P(CleanTitleTest, ReplacesEntitiesAndForbiddenCharacters) {
    EXPECT_EQ(cleanTitle(GetParam().input), GetParam().expected);
}
// Each forbidden character turns into one space and runs are not collapsed: in the first case the
// double-escaped ampersand becomes a space between the two already there, so three stand before B.
// "&lt;" and "&gt;" stay as written although bare angle brackets are replaced, and spaces at
// either end are not trimmed.
INSTANTIATE_TEST_SUITE_P(Table, CleanTitleTest,
                         ::testing::Values(TextCase{"A &amp;amp; B|C?", "A   B C "},
                                           TextCase{"it&apos;s *<new>*", "it's   new  "},
                                           TextCase{"&lt;b&gt;", "&lt;b&gt;"},
                                           TextCase{"  T  ", "  T  "},
                                           // The second byte of 皘 is "|": the character stays.
                                           TextCase{gbk("皘|"), gbk("皘 ")}));

class MappingUnicodeTest : public ::testing::TestWithParam<quillet::testing::UnicodeSample> {};

// The title and description rules leave a character GBK lacks as it is, wherever it stands.
TEST_P(MappingUnicodeTest, TheCleanUpsKeepTheCharacter) {
    const std::string c = gbk(GetParam().utf8);
    EXPECT_EQ(cleanTitle(c + "&amp;" + c + "|?" + c), c + " " + c + "  " + c);
    EXPECT_EQ(cleanDescription(c + "&quot;" + c + ",\n" + c), c + "\"\"" + c + gbk("，") + c);
    EXPECT_EQ(cleanWirelessDescription(c + "\r\n" + c), c + c);
    EXPECT_EQ(categoryProperties("1:" + c), "1:" + c + ";");
}

INSTANTIATE_TEST_SUITE_P(Samples, MappingUnicodeTest, ::testing::ValuesIn(quillet::testing::unicodeSamples()),
                         [](const auto& info) { return std::string(info.param.name); });

class CategoryPropertiesTest : public ::testing::TestWithParam<TextCase> {};
TEST_P(CategoryPropertiesTest, AppendsASemicolonUnlessTheLastOneIsFirst) {
    EXPECT_EQ(categoryProperties(GetParam().input), GetParam().expected);
}
// What counts is the position of the last semicolon. At index 0 (";" and ";a") the text is left
// alone; anywhere else, or with none at all, one more is appended, so "a:1;" ends in two and the
// empty text becomes ";".
INSTANTIATE_TEST_SUITE_P(Table, CategoryPropertiesTest,
                         ::testing::Values(TextCase{"", ";"}, TextCase{"a:1", "a:1;"},
                                           TextCase{"a:1;b:2", "a:1;b:2;"},
                                           TextCase{"a:1;", "a:1;;"}, TextCase{";", ";"},
                                           TextCase{";a", ";a"}));

// All four are text, as the function takes them. An empty decimals means no rounding, which
// differs from "0", rounding to a whole number.
struct PriceCase {
    std::string price, percent, decimals, expected;
};

class AdjustedPriceTest : public ::testing::TestWithParam<PriceCase> {};
TEST_P(AdjustedPriceTest, MultipliesThenDividesAndRoundsWhenAsked) {
    const PriceCase& c = GetParam();
    EXPECT_EQ(adjustedPrice(c.price, c.percent, c.decimals), c.expected)
        << c.price << " x " << c.percent << " / " << c.decimals;
}
// The result is price x percent / 100: 19.90 x 110 / 100 = 21.89. Halves round away from zero
// (-2.5 gives -3), and they are judged by the decimal digits: 1.005 gives 1.01 although the
// nearest double lies just below it. Trailing zeros go, so 9.999 at two places is "10". An
// unreadable price or percent, or a product beyond the range of a double, gives "0", while
// unreadable decimals just skip the rounding. Full-width digits count as digits.
INSTANTIATE_TEST_SUITE_P(
    Table, AdjustedPriceTest,
    ::testing::Values(PriceCase{"19.90", "110", "", "21.89"}, PriceCase{"99.00", "100", "", "99"},
                      PriceCase{"10", "abc", "", "0"}, PriceCase{"", "110", "", "0"},
                      PriceCase{gbk("１０"), gbk("１１０"), "", "11"},
                      PriceCase{"10", "33.3333", "", "3.33333"},
                      PriceCase{"19.90", "110", "1", "21.9"},
                      PriceCase{"2.675", "100", "2", "2.68"},
                      PriceCase{"1.005", "100", "2", "1.01"},
                      PriceCase{"9.999", "100", "2", "10"},
                      PriceCase{"-2.5", "100", "0", "-3"},
                      PriceCase{"12.5", "100", "0", "13"},
                      PriceCase{"21.8", "100", "2", "21.8"},
                      PriceCase{"0.004", "100", "2", "0"},
                      PriceCase{"1.005", "100", "abc", "1.005"},
                      // Large and tiny prices stay plain digits, as the listing tool reads them.
                      PriceCase{"26010000000000000", "1000", "", "260100000000000000"},
                      PriceCase{"26010000000000000", "1000", "2", "260100000000000000"},
                      PriceCase{"0.00001", "100", "", "0.00001"},
                      PriceCase{"0.000012345", "100", "7", "0.0000123"},
                      PriceCase{"1e300", "1e300", "", "0"},
                      PriceCase{"1.005", "100", gbk("　２"), "1.01"}));

// The freight codes for seller and buyer swap between output formats 4 and 5. Matching is
// case-sensitive, and a value that is not recognised passes through unchanged ("Seller",
// "instock"), whereas an empty one gets a code of its own. Warranty has no pass-through: "TRUE"
// and the empty text both give "0".
TEST(ItemMappingCodes, FreightStatusAndWarranty) {
    EXPECT_EQ(freightPayerCode("seller", 4), "2");
    EXPECT_EQ(freightPayerCode("seller", 5), "1");
    EXPECT_EQ(freightPayerCode("buyer", 4), "1");
    EXPECT_EQ(freightPayerCode("buyer", 5), "2");
    EXPECT_EQ(freightPayerCode("", 5), "0");
    EXPECT_EQ(freightPayerCode("Seller", 5), "Seller");
    EXPECT_EQ(approveStatusCode(""), "100");
    EXPECT_EQ(approveStatusCode("onsale"), "200");
    EXPECT_EQ(approveStatusCode("instock"), "instock");
    EXPECT_EQ(warrantyCode("true"), "1");
    EXPECT_EQ(warrantyCode("TRUE"), "0");
    EXPECT_EQ(warrantyCode(""), "0");
}

// Commas become full-width and quotes are doubled, which keeps the text whole inside a quoted CSV
// field. Entities escaped twice, such as "&amp;ldquo;", end as the character itself, and
// "&amp;nbsp;" as a plain space.
TEST(ItemMappingDescriptions, CleanUps) {
    EXPECT_EQ(cleanDescription("a,b &lt;p&gt;"), gbk("a，b <p>"));
    EXPECT_EQ(cleanDescription("&quot;x&quot;"), "\"\"x\"\"");
    EXPECT_EQ(cleanDescription("&amp;ldquo;&amp;hellip;&amp;mdash;&amp;rdquo;&amp;nbsp;"),
              gbk("“…—” "));
    // The two cleaners treat line ends differently: the first drops each "\n" and keeps "\r", the
    // wireless one drops the pair "\r\n" and keeps a "\n" or "\r" that stands alone.
    EXPECT_EQ(cleanDescription("one\r\ntwo\nthree"), "one\rtwothree");
    EXPECT_EQ(cleanWirelessDescription("one\r\ntwo\nthree\r"), "onetwo\nthree\r");
    EXPECT_EQ(cleanWirelessDescription("a,b&lt;"), gbk("a，b<"));
}

class DescriptionQuoteTest : public ::testing::TestWithParam<TextCase> {};

// A quote that stands as itself (XML text or CDATA) is doubled like one written "&quot;", and
// none is doubled twice.
TEST_P(DescriptionQuoteTest, EveryQuoteIsDoubledOnce) {
    EXPECT_EQ(cleanDescription(GetParam().input), GetParam().expected);
    EXPECT_EQ(cleanWirelessDescription(GetParam().input), GetParam().expected);
}

// The second case mixes both spellings: a bare quote, "&quot;" and another bare quote are three
// quotes, so six come out. In the last case "&amp;quot;" is the escaped name of the entity, not a
// quote, and must stay as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionQuoteTest,
    ::testing::Values(TextCase{"17\" screen", "17\"\" screen"},
                      TextCase{"\"&quot;\"", "\"\"\"\"\"\""},
                      TextCase{"&quot;&quot;", "\"\"\"\""},
                      TextCase{"<p class=\"x\">&quot;a&quot;</p>", "<p class=\"\"x\"\">\"\"a\"\"</p>"},
                      TextCase{"&amp;quot;", "&amp;quot;"}));

// The outcome must be as if the seller's pairs worked on single quotes and the doubling came
// afterwards. Pair 0 brings in a quote that has to be doubled (17\"\" TV), pair 1 removes both
// quotes around hi without leaving a stray one, and pair 2 finds its quote where the source wrote
// "&quot;".
TEST(ItemMapping, QuotesOfADescriptionAndOfTheSellersPairsStayWhole) {
    parsing::XmlDocument answer;
    ASSERT_TRUE(answer.load("<item_get_response><item><title>T</title>"
                            "<desc><![CDATA[<p class=\"a\">say \"hi\"</p>]]></desc>"
                            "<wireless_desc>w \"q\" &quot;e&quot;</wireless_desc>"
                            "</item></item_get_response>"));
    MappingSettings settings;
    settings.live.replacements[0] = {"say", "17\" TV"};
    settings.live.replacements[1] = {"\"hi\"", "'hi'"};
    settings.live.replacements[2] = {"\"e", "\"E"};
    ItemRecord r;
    mapBasicFields(answer, "1", r, settings);
    mapDescriptions(answer, r, settings);
    EXPECT_EQ(r.desc, "<p class=\"\"a\"\">17\"\" TV 'hi'</p>");
    EXPECT_EQ(r.wireless_desc, "w \"\"q\"\" \"\"E\"\"");
}

// With price adjustment off, the price text is taken over as it stands, "19.90" with its zero.
// Empty parts keep their place: the second SKU has no code between its colons, and food_security
// lists names without a value. The SKU list gets one more semicolon after its last entry, and
// pictures is still empty after both mapping calls.
TEST(ItemMapping, MapsAWholeAnswer) {
    parsing::XmlDocument answer = fixtureAnswer();
    MappingSettings settings;
    settings.outputFormat = 5;
    ItemRecord r;
    mapBasicFields(answer, "42", r, settings);
    mapDescriptions(answer, r, settings);
    EXPECT_EQ(r.itemId, "42");
    EXPECT_EQ(r.title, gbk("新款   连衣裙 夏 "));
    EXPECT_EQ(r.cid, "50010850");
    EXPECT_EQ(r.seller_cids, ",123,456,");
    EXPECT_EQ(r.location_state, gbk("浙江"));
    EXPECT_EQ(r.location_city, gbk("杭州"));
    EXPECT_EQ(r.price, "19.90");
    EXPECT_EQ(r.num, "30");
    EXPECT_EQ(r.food_security,
              gbk("contact:0571-1;design_code:;factory:厂，家;factory_site:;food_additive:;mix:;"
                  "period:;plan_storage:;prd_license_no:;product_date_end:;product_date_start:;"
                  "stock_date_end:;stock_date_start:;supplier:S;"));
    EXPECT_EQ(r.freight_payer, "1");
    EXPECT_EQ(r.props, "20000:3275069;1627207:28320;");
    EXPECT_EQ(r.approve_status, "200");
    EXPECT_EQ(r.has_warranty, "1");
    EXPECT_EQ(r.skus,
              "19.90:10:A1:1627207:28320;29.90:11::1627207:28321;99.00:12:A3:1627207:28322;;");
    EXPECT_EQ(r.input_str, gbk("品牌"));
    EXPECT_EQ(r.property_alias, gbk("1627207:28320:红色;"));
    EXPECT_EQ(r.desc, gbk("<p>a，b \"\"QQ 123\"\"</p> x"));
    EXPECT_EQ(r.wireless_desc, "<img>line1\nline2");
    EXPECT_EQ(r.pictures, "");
}

TEST(ItemMapping, PriceStockAndReplacementSettingsApply) {
    parsing::XmlDocument answer = fixtureAnswer();
    MappingSettings settings;
    settings.outputFormat = 4;
    settings.live.priceAdjustEnabled = true;
    settings.live.pricePercent = "110";
    settings.live.stockOverrideEnabled = true;
    settings.live.stockValue = "5";
    settings.live.replacements[0] = {"QQ 123", gbk("旺旺")};
    // A pair with an empty search text must change nothing, and must not end the list either: the
    // pair after it still alters the title.
    settings.live.replacements[1] = {"", "never"};
    settings.live.replacements[2] = {gbk("连衣裙"), gbk("长裙")};
    ItemRecord r;
    mapBasicFields(answer, "42", r, settings);
    mapDescriptions(answer, r, settings);
    EXPECT_EQ(r.price, "21.89");
    EXPECT_EQ(r.num, "5");
    EXPECT_EQ(r.skus, "21.89:5:A1:1627207:28320;32.89:5::1627207:28321;108.9:5:A3:1627207:28322;;");
    EXPECT_EQ(r.freight_payer, "2");
    EXPECT_EQ(r.title, gbk("新款   长裙 夏 "));
    EXPECT_EQ(r.desc, gbk("<p>a，b \"\"旺旺\"\"</p> x"));
}

// The answer is well-formed XML without an item, so each field is mapped from empty text. The
// codes equal those the tables above give for empty input, the adjusted price is "0" and not
// empty, and the lists shrink to their closing semicolon.
TEST(ItemMapping, AnErrorAnswerGivesTheEmptyRecord) {
    parsing::XmlDocument answer;
    answer.load("<error_response><code>7</code><msg>App Call Limited</msg></error_response>");
    MappingSettings settings;
    settings.live.priceAdjustEnabled = true;
    settings.live.pricePercent = "110";
    ItemRecord r;
    mapBasicFields(answer, "9", r, settings);
    mapDescriptions(answer, r, settings);
    EXPECT_EQ(r.title, "");
    EXPECT_EQ(r.price, "0");
    EXPECT_EQ(r.freight_payer, "0");
    EXPECT_EQ(r.approve_status, "100");
    EXPECT_EQ(r.has_warranty, "0");
    EXPECT_EQ(r.props, ";");
    EXPECT_EQ(r.skus, ";");
    EXPECT_EQ(r.property_alias, ";");
    EXPECT_EQ(r.desc, "");
}

}  // namespace
}  // namespace quillet::package
