#include "text/html_entities.h"

#include <gtest/gtest.h>

#include "text/gbk_codec.h"

namespace quillet::text {
namespace {

struct EntityCase {
    const char* name;
    std::string page;  // GBK
    std::string decoded;
};

class HtmlEntities : public ::testing::TestWithParam<EntityCase> {};

TEST_P(HtmlEntities, AreDecodedOnce) {
    const EntityCase& c = GetParam();
    EXPECT_EQ(decodeHtmlEntities(c.page), c.decoded);
}

INSTANTIATE_TEST_SUITE_P(
    Table, HtmlEntities,
    ::testing::Values(
        EntityCase{"NamedOnes", "a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;", "a&b <c> \"d\" 'e'"},
        EntityCase{"NamedOutsideAscii", gbk("&yen;99 &hellip;&ldquo;新&rdquo;&times;2&middot;"),
                   gbk("¥99 …“新”×2·")},
        EntityCase{"DecimalAndHex", gbk("&#26580;&#x8F6F;&#X4E2D;&#38;"), gbk("柔软中&")},
        EntityCase{"NoBreakSpaceIsABlank", "a&nbsp;b&#160;c&#xa0;d", "a b c d"},
        EntityCase{"DecodedOnlyOnce", "&amp;amp; &amp;lt; &amp;#38;", "&amp; &lt; &#38;"},
        EntityCase{"WithoutSemicolonStaysAsWritten", "&amp &lt3 &#38 &#x26", "&amp &lt3 &#38 &#x26"},
        EntityCase{"UnknownNameStays", "&bogus; &AMP; &ampx;", "&bogus; &AMP; &ampx;"},
        EntityCase{"LoneAmpersands", "& && &; &#; &#x;", "& && &; &#; &#x;"},
        EntityCase{"AmpersandAtTheEnd", "tail&", "tail&"},
        EntityCase{"GbkAroundReferences", gbk("红&amp;黑连衣裙"), gbk("红&黑连衣裙")},
        EntityCase{"PlainTextStays", gbk("无实体的标题 a;b#c"), gbk("无实体的标题 a;b#c")},
        EntityCase{"BrokenLeadByteBeforeAReference", "\x81&amp;", "\x81&"},
        // Hostile ones: nothing unsafe comes out, and what is no character says so.
        EntityCase{"ZeroIsNoCharacter", "a&#0;b&#x0000;c", "a?b?c"},
        EntityCase{"SurrogateIsNoCharacter", "&#xD800;&#57343;", "??"},
        EntityCase{"BeyondUnicode", "&#x110000;&#1114112;", "??"},
        EntityCase{"NumbersThatWouldOverflow", "&#99999999999999999999;&#xFFFFFFFFFFFF;", "??"},
        EntityCase{"ManyLeadingZeros", "&#0000000000038;&#x000000000041;", "&A"},
        EntityCase{"OutsideGbkKept", "&#x1F600;&#x0E01;", utf8ToGbk("\xF0\x9F\x98\x80\xE0\xB8\x81")},
        EntityCase{"ControlsStayForTheCaller", "&#10;&#13;&#x1A;&#9;", "\n\r\x1A\t"},
        EntityCase{"SeparatorsComeOutAsText", "a&#124;&#124;b&#x7C;", "a||b|"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillet::text
