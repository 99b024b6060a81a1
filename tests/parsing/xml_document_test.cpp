#include "parsing/xml_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "text/gbk_codec.h"
#include "support/temp_dir.h"

namespace quillet::parsing {
namespace {

using text::gbk;

// One document and one query: whether it loads, and what the path gives.
struct QueryCase {
    // Becomes part of the test's name, so it must be unique within the table and made of letters,
    // digits and underscores.
    std::string name;
    // A std::string, so a row can hold a zero byte. TextEndsAtZeroByte passes the length 10
    // itself, because the literal alone would stop at the zero.
    std::string xml;
    // Says nothing about the path: "<r><a></a>" loads, yet r/a finds nothing there, since r has no
    // end tag and is dropped.
    bool loads;
    // Segments are divided by "/". A name takes the first child so called, @n the nth child
    // counted from 1, and @#n the element with that number in the node table, whatever came before
    // it in the path.
    std::string path;
    // Empty when the path finds nothing, but also when the element exists and has no text or just
    // blanks.
    std::string text;
    // Counts direct children; 0 stands for a missing element as well as for one without children.
    std::int32_t children;
};

class XmlQueryTest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(XmlQueryTest, LoadsAndAnswers) {
    const QueryCase& c = GetParam();
    XmlDocument document;
    // An EXPECT rather than an ASSERT, because the two queries must also run after a failed load,
    // where the rows expect "" and 0.
    EXPECT_EQ(document.load(c.xml), c.loads);
    EXPECT_EQ(document.getText(c.path), c.text);
    EXPECT_EQ(document.childCount(c.path), c.children);
}

// Many rows follow from splitting the input at "<". In CommentWithLessThanFails the comment breaks
// in two, and "b -->" is read as a tag whose chunk "--" has no "=". In TextAfterClosingTagFails
// the word "tail" joins the closing name, which no longer matches a. In LastEndedIsRoot r has no
// end tag, so a, the last element that ended, is the root and the path "a" gives "x".
INSTANTIATE_TEST_SUITE_P(
    Table, XmlQueryTest,
    ::testing::Values(
        QueryCase{"FirstChildByName", "<a><b>1</b><b>2</b></a>", true, "a/b", "1", 0},
        QueryCase{"ChildByPosition", "<a><b>1</b><b>2</b></a>", true, "a/@2", "2", 0},
        QueryCase{"RootByPosition", "<a><b>1</b><b>2</b></a>", true, "@1/@1", "1", 0},
        QueryCase{"ChildCount", "<a><b>1</b><b>2</b></a>", true, "a", "", 2},
        QueryCase{"MissingChild", "<a><b>1</b><b>2</b></a>", true, "a/c", "", 0},
        QueryCase{"PositionPastEnd", "<a><b>1</b><b>2</b></a>", true, "a/@3", "", 0},
        QueryCase{"PositionZero", "<a><b>1</b><b>2</b></a>", true, "a/@0", "", 0},
        QueryCase{"BareAt", "<a><b>1</b></a>", true, "a/@", "", 0},
        QueryCase{"AtWithLetters", "<a><b>1</b></a>", true, "a/@x", "", 0},
        QueryCase{"OnlyFirstAboveRoot", "<a><b>1</b></a>", true, "@2", "", 0},
        QueryCase{"LeadingSlash", "<a><b>1</b></a>", true, "/a/b", "", 0},
        QueryCase{"TrailingSlash", "<a><b>1</b></a>", true, "a/b/", "1", 0},
        QueryCase{"EmptyPath", "<a>x</a>", true, "", "", 0},
        QueryCase{"TableIndex", "<r><a>x</a><b/></r>", true, "@#1", "x", 0},
        QueryCase{"TableIndexZeroIsRoot", "<r><a>x</a><b/></r>", true, "@#0", "", 2},
        QueryCase{"TableIndexAnywhere", "<r><a>x</a><b/></r>", true, "r/b/@#1", "x", 0},
        QueryCase{"TableIndexNotLive", "<r><a>x</a></r>", true, "@#7", "", 0},
        QueryCase{"TableIndexNotNumber", "<r><a>x</a></r>", true, "@#a", "", 0},
        QueryCase{"WhitespaceOnlyTextBlanked", "<r> \r\n <a/></r>", true, "r", "", 1},
        QueryCase{"TextKeepsItsSpaces", "<r> x <a/></r>", true, "r", " x ", 1},
        QueryCase{"TextAfterClosingTagFails", "<r><a>1</a>tail</r>", false, "r/a", "", 0},
        QueryCase{"Cdata", "<r><d><![CDATA[<p>a & b</p>]]></d></r>", true, "r/d", "<p>a & b</p>", 0},
        QueryCase{"CdataWinsOverTextAround", "<r><d>x<![CDATA[y]]>z</d></r>", true, "r/d", "y", 0},
        QueryCase{"FirstCdataOfAText", "<r><d><![CDATA[1]]><![CDATA[2]]></d></r>", true, "r/d", "1", 0},
        QueryCase{"UnterminatedCdataStaysBytes", "<r><d><![CDATA[x</d></r>", true, "r/d", "", 0},
        QueryCase{"EntitiesNotDecoded", "<r><x>&lt;b&gt;</x></r>", true, "r/x", "&lt;b&gt;", 0},
        QueryCase{"SelfClosingRoot", "<r/>", true, "r", "", 0},
        QueryCase{"EmptyTextIsEmptyDocument", "", true, "@1", "", 0},
        QueryCase{"WhitespaceOnlyIsEmptyDocument", " \r\n\t", true, "@1", "", 0},
        QueryCase{"PlainTextFails", "abc", false, "@1", "", 0},
        QueryCase{"TextBeforeFirstTagFails", "abc<r/>", false, "r", "", 0},
        QueryCase{"ClosingNameDiffers", "<r><a></r>", false, "r", "", 0},
        QueryCase{"ClosingWithoutOpen", "</r>", false, "r", "", 0},
        QueryCase{"ClosingTagEndingInSlash", "<r></r/>", false, "r", "", 0},
        QueryCase{"UnclosedRootDropped", "<r><a></a>", true, "r/a", "", 0},
        QueryCase{"LastEndedIsRoot", "<r><a>x</a>", true, "a", "x", 0},
        QueryCase{"NamesAreCaseSensitive", "<r><a>x</a></r>", true, "R/a", "", 0},
        QueryCase{"CommentSkipped", "<r><!-- x --><a>y</a></r>", true, "r/a", "y", 0},
        QueryCase{"CommentWithLessThanFails", "<r><!-- a<b --><a>y</a></r>", false, "r/a", "", 0},
        QueryCase{"DeclarationSkipped", "<?xml version=\"1.0\"?>\r\n<r>x</r>", true, "r", "x", 0},
        QueryCase{"RawGreaterThanMovesTagEnd", "<r><a>x>y</a></r>", false, "r/a", "", 0},
        QueryCase{"ChunkWithoutEqualsFails", "<r a/>", false, "r", "", 0},
        QueryCase{"SingleQuotesDoNotQuote", "<r a='x y'/>", false, "r", "", 0},
        QueryCase{"LessThanInQuotesSplits", "<r a=\"x<y\"/>", false, "r", "", 0},
        // The byte-order mark is no content.
        QueryCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><r>x</r>",
                  true, "r", "x", 0},
        QueryCase{"TextEndsAtZeroByte", std::string("<r>x</r>\0<", 10), true, "r", "x", 0},
        QueryCase{"ErrorAnswer", "<error_response><code>7</code><msg>bad</msg></error_response>",
                  true, "@1/msg", "bad", 0}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return info.param.name; });

// Declared encodings: converted to GBK, or left alone.
struct EncodingCase {
    std::string name;
    // Put in front of the root element; an empty string tests a text without a declaration.
    std::string declaration;
    // Passed to load as its second argument. It decides when the declaration names neither utf-8
    // nor gb2312: with it on, a text declared as GBK is converted, while one declared as gb2312 is
    // still left alone.
    bool assumeUtf8;
    bool converted;
};

class XmlEncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(XmlEncodingTest, ConvertsOnlyUtf8) {
    const EncodingCase& c = GetParam();
    // Read as GBK, these six bytes form three pairs, so no lead byte is left over to pair with the
    // "<" that follows.
    const std::string utf8Title = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8
    XmlDocument document;
    ASSERT_TRUE(document.load(c.declaration + "<r><t>" + utf8Title + "</t></r>", c.assumeUtf8));
    EXPECT_EQ(document.getText("r/t"), c.converted ? gbk("中文") : utf8Title);
}

// The word and its value match in any case, and blanks around "=" are allowed, but the value has
// to stand in double quotes. With single quotes the declaration has no effect and the bytes stay
// as they were.
INSTANTIATE_TEST_SUITE_P(
    Table, XmlEncodingTest,
    ::testing::Values(
        EncodingCase{"Utf8", "<?xml version=\"1.0\" encoding=\"utf-8\"?>", false, true},
        EncodingCase{"Utf8Capitals", "<?xml version=\"1.0\" ENCODING=\"UTF-8\"?>", false, true},
        EncodingCase{"Utf8Spaced", "<?xml version=\"1.0\" encoding = \"utf-8\" ?>", false, true},
        EncodingCase{"Gb2312", "<?xml version=\"1.0\" encoding=\"gb2312\"?>", false, false},
        EncodingCase{"Gb2312AnyCase", "<?xml version=\"1.0\" encoding=\"GB2312\"?>", false, false},
        EncodingCase{"Gb2312BeatsAssumeUtf8", "<?xml encoding=\"Gb2312\"?>", true, false},
        EncodingCase{"GbkUnchanged", "<?xml version=\"1.0\" encoding=\"GBK\"?>", false, false},
        EncodingCase{"GbkWithAssumeUtf8", "<?xml version=\"1.0\" encoding=\"GBK\"?>", true, true},
        EncodingCase{"NoDeclaration", "", false, false},
        EncodingCase{"NoDeclarationAssumeUtf8", "", true, true},
        EncodingCase{"SingleQuotesNeverMatch", "<?xml version='1.0' encoding='utf-8'?>", false,
                     false}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return info.param.name; });

// Runs one realistic answer through the features together: conversion from UTF-8, repeated
// elements taken by position, markup inside CDATA and an element that is present but empty.
TEST(XmlDocument, ItemAnswerAnswersTheWorkersPaths) {
    const std::string answer =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<item_get_response><item>"
        "<title>\xE8\xBF\x9E\xE8\xA1\xA3\xE8\xA3\x99 &amp;amp; B</title>"
        "<skus><sku><price>1.00</price><quantity>5</quantity></sku>"
        "<sku><price>2.00</price><quantity>6</quantity></sku></skus>"
        "<desc><![CDATA[<p><img src=\"http://x/1.jpg\"></p>]]></desc>"
        "<item_imgs><item_img><url>http://x/a.jpg</url></item_img></item_imgs>"
        "<prop_imgs></prop_imgs></item></item_get_response>";
    XmlDocument document;
    ASSERT_TRUE(document.load(answer));
    // The counterpart of the ErrorAnswer row: the same path gives the message of an error answer
    // and "" for a good one, since the root here has no msg child.
    EXPECT_EQ(document.getText("@1/msg"), "");
    // Entities are left as written even when doubled, so "&amp;amp;" comes back with the same nine
    // bytes.
    EXPECT_EQ(document.getText("item_get_response/item/title"), gbk("连衣裙 &amp;amp; B"));
    EXPECT_EQ(document.childCount("item_get_response/item/skus"), 2);
    EXPECT_EQ(document.getText("item_get_response/item/skus/@2/price"), "2.00");
    EXPECT_EQ(document.getText("item_get_response/item/skus/@1/quantity"), "5");
    EXPECT_EQ(document.getText("item_get_response/item/desc"),
              "<p><img src=\"http://x/1.jpg\"></p>");
    EXPECT_EQ(document.childCount("item_get_response/item/item_imgs"), 1);
    EXPECT_EQ(document.getText("item_get_response/item/item_imgs/@1/url"), "http://x/a.jpg");
    // The element exists here, so the 0 means no children rather than a path that failed.
    EXPECT_EQ(document.childCount("item_get_response/item/prop_imgs"), 0);
}

TEST(XmlDocument, CharactersGbkLacksAreKept) {
    XmlDocument document;
    ASSERT_TRUE(document.load("<?xml encoding=\"utf-8\"?><r>a\xF0\x9F\x98\x80" "b™<p>𠮷</p></r>"));
    EXPECT_EQ(document.getText("r"), text::gbk("a😀b™"));
    EXPECT_EQ(document.getText("r/p"), text::gbk("𠮷"));
}

TEST(XmlDocument, AttributesAreSplitAtSpacesOutsideQuotes) {
    XmlDocument document;
    // Covers several rules at once: blanks around "=" go away, the double space adds no nameless
    // attribute, a chunk is cut at its first "=" so that c keeps "p=q", and the unquoted d loses
    // the final "/" of the tag but keeps its entity.
    ASSERT_TRUE(document.load("<r a = \"1\"  b=\"x y\" c=\"p=q\" d=&amp;/>"));
    std::vector<std::string> names;
    ASSERT_TRUE(document.attributeNames("r", names));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c", "d"}));
    std::string value;
    EXPECT_TRUE(document.getAttribute("r", "b", value));
    EXPECT_EQ(value, "x y");
    EXPECT_TRUE(document.getAttribute("r", "c", value));
    EXPECT_EQ(value, "p=q");
    EXPECT_TRUE(document.getAttribute("r", "d", value));
    EXPECT_EQ(value, "&amp;");
    EXPECT_FALSE(document.getAttribute("r", "e", value));
}

TEST(XmlDocument, RespectQuotesKeepsLessThanInsideValues) {
    XmlDocument document;
    // The third argument makes quotes protect "<" while the text is split. Without it nearly the
    // same tag fails to load, as the LessThanInQuotesSplits row shows.
    ASSERT_TRUE(document.load("<r a=\"x<y\">t</r>", false, true));
    std::string value;
    EXPECT_TRUE(document.getAttribute("r", "a", value));
    EXPECT_EQ(value, "x<y");
    EXPECT_EQ(document.getText("r"), "t");
}

TEST(XmlDocument, FailedLoadLeavesTheDocumentEmpty) {
    XmlDocument document;
    // A good load comes first, so that anything left over from it would show up after the failure.
    ASSERT_TRUE(document.load("<r><d><![CDATA[x]]></d></r>"));
    // The CDATA section is well formed and the error comes later in the text, so sections and
    // marker gathered before the failure have to be thrown away too.
    EXPECT_FALSE(document.load("<r><d><![CDATA[x]]></d><a>1</a>tail</r>"));
    EXPECT_EQ(document.getText("r/d"), "");
    EXPECT_EQ(document.childCount("r"), 0);
    // Set to true beforehand, so the check below proves that rootName wrote false into it.
    bool ok = true;
    EXPECT_EQ(document.rootName(&ok), "");
    EXPECT_FALSE(ok);
    XmlTree tree = document.getTree();
    EXPECT_TRUE(tree.nodes().empty());
    EXPECT_TRUE(tree.cdataSections().empty());
    EXPECT_TRUE(tree.cdataMarker().empty());
    // Index 0 means there is no root; numbering of real elements starts at 1.
    EXPECT_EQ(tree.rootIndex(), 0);
}

TEST(XmlDocument, ReloadReplacesTheOldAnswer) {
    XmlDocument document;
    ASSERT_TRUE(document.load("<r><a>1</a><b>2</b></r>"));
    ASSERT_TRUE(document.load("<s><a>3</a></s>"));
    EXPECT_EQ(document.getText("r/a"), "");
    EXPECT_EQ(document.getText("s/a"), "3");
    // Just a and s are counted, which shows that the three elements of the first load left no
    // slots behind.
    EXPECT_EQ(document.getTree().nodeCount(), 2);
}

TEST(XmlDocument, TextThatLooksLikeAPlaceholderStaysAsWritten) {
    // The marker is chosen so that it occurs nowhere in the answer.
    XmlDocument document;
    for (int round = 0; round < 20; ++round) {
        // The text has the exact shape of a placeholder: "@", five capitals, a comma, a section
        // number and a full stop. Section 1 exists in this answer, so if the text were taken for a
        // placeholder, r/a would give "z".
        ASSERT_TRUE(document.load("<r><a>@QXKZB,1.</a><b><![CDATA[z]]></b></r>"));
        EXPECT_EQ(document.getText("r/a"), "@QXKZB,1.");
        EXPECT_EQ(document.getText("r/b"), "z");
    }
}

TEST(XmlDocument, CdataEndIsNotFoundInsideACharacter) {
    // 0x81 0x5D is one character whose second byte is "]".
    XmlDocument document;
    // The first "]]>" begins on the trail byte at offset 1 of the section, so it does not count.
    // The section ends at the second one, and the earlier bytes, ">" included, belong to its
    // content.
    ASSERT_TRUE(document.load("<r><![CDATA[\x81]]>x]]></r>"));
    EXPECT_EQ(document.getText("r"), "\x81]]>x");
}

TEST(XmlDocument, RootNameAndCounts) {
    XmlDocument document;
    std::string name;
    // Nothing is loaded yet, so there is no root name to read and the call reports false.
    EXPECT_FALSE(document.readRootName(name));
    ASSERT_TRUE(document.load("<r x=\"1\" y=\"2\"><a/><b/><c/></r>"));
    EXPECT_TRUE(document.readRootName(name));
    EXPECT_EQ(name, "r");
    std::int32_t count = -1;
    EXPECT_TRUE(document.readChildCount("r", count));
    EXPECT_EQ(count, 3);
    EXPECT_FALSE(document.readChildCount("q", count));
    bool ok = false;
    EXPECT_EQ(document.attributeCount("r", &ok), 2);
    EXPECT_TRUE(ok);
    // A missing element gives 0 just like an empty one; the flag is what tells the two apart.
    EXPECT_EQ(document.attributeCount("r/q", &ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(document.childCount("r/q", &ok), 0);
    EXPECT_FALSE(ok);
    std::vector<std::string> names;
    EXPECT_TRUE(document.childNames("r", names));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(document.childNames("r/z", names));
}

TEST(XmlDocument, CreateRootRejectsUnusableNames) {
    XmlDocument document;
    // A leading "@" would clash with the position syntax of paths, and a leading "<" or blank
    // would break the tag when it is written out.
    for (std::string bad : {"", " r", "\tr", "@r", "<r"}) {
        EXPECT_FALSE(document.createRoot(bad)) << bad;
    }
    ASSERT_TRUE(document.load("<old><a/></old>"));
    // Creating a root discards the loaded document: the child of the old root is gone and the new
    // root is number 1.
    ASSERT_TRUE(document.createRoot("r"));
    EXPECT_EQ(document.rootName(), "r");
    EXPECT_EQ(document.childCount("r"), 0);
    EXPECT_EQ(document.getTree().rootIndex(), 1);
}

TEST(XmlDocument, EditingOperationsChangeOnlyAResolvedElement) {
    XmlDocument document;
    ASSERT_TRUE(document.createRoot("r"));
    EXPECT_TRUE(document.addChild("r", "a", "1"));
    EXPECT_TRUE(document.addChild("r", "b", "2"));
    EXPECT_FALSE(document.addChild("r/z", "c", "3"));
    EXPECT_TRUE(document.addAttribute("r/a", "k", "v"));
    // Adding does not look for an existing name, so r/a now holds k twice, first with "v" and then
    // with "w".
    EXPECT_TRUE(document.addAttribute("r/a", "k", "w"));
    EXPECT_FALSE(document.addAttribute("r/z", "k", "v"));
    // Set and rename work on the first match. The list goes from k=v, k=w to k=x, k=w and then to
    // n=x, k=w, which is why k still gives "w" afterwards.
    EXPECT_TRUE(document.setAttribute("r/a", "k", "x"));
    EXPECT_FALSE(document.setAttribute("r/a", "m", "x"));
    EXPECT_TRUE(document.renameAttribute("r/a", "k", "n"));
    EXPECT_FALSE(document.renameAttribute("r/a", "q", "n"));
    std::string value;
    EXPECT_TRUE(document.getAttribute("r/a", "n", value));
    EXPECT_EQ(value, "x");
    EXPECT_TRUE(document.getAttribute("r/a", "k", value));
    EXPECT_EQ(value, "w");
    EXPECT_TRUE(document.removeAttribute("r/a", "n"));
    EXPECT_FALSE(document.removeAttribute("r/a", "n"));
    EXPECT_EQ(document.attributeCount("r/a"), 1);
    EXPECT_TRUE(document.setText("r/b", "t"));
    EXPECT_FALSE(document.setText("r/z", "t"));
    EXPECT_TRUE(document.setName("r/b", "c"));
    // The element is called c by now, so the path r/b no longer finds anything.
    EXPECT_FALSE(document.setName("r/b", "d"));
    EXPECT_EQ(document.getText("r/c"), "t");
    EXPECT_EQ(document.toBytes(),
              "<?xml version=\"1.0\" encoding=\"gb2312\"?><r><a k=\"w\">1</a><c>t</c></r>");
}

TEST(XmlDocument, RemoveTakesTheSubtreeButNeverTheRoot) {
    XmlDocument document;
    ASSERT_TRUE(document.load("<r><a><x/><y/></a><b/></r>"));
    // The root is refused although the path resolves, so the document always keeps its root
    // through remove.
    EXPECT_FALSE(document.remove("r"));
    EXPECT_FALSE(document.remove("r/z"));
    EXPECT_TRUE(document.remove("r/a"));
    EXPECT_EQ(document.childCount("r"), 1);
    // The elements end in the order x=1, y=2, a=3, b=4, r=5. The removed element is freed first
    // and its children after it, hence 3, 1, 2.
    EXPECT_EQ(document.getTree().freeIndices(), (std::vector<std::int32_t>{3, 1, 2}));
    // A new child takes the oldest free index.
    EXPECT_TRUE(document.addChild("r", "n", ""));
    EXPECT_EQ(document.getTree().findIndex("r/n"), 3);
    // Index 1 belonged to x and is still free, so asking for it by number finds nothing.
    EXPECT_EQ(document.getText("@#1"), "");
    EXPECT_EQ(document.childCount("@#1"), 0);
}

TEST(XmlDocument, CopiesAreDeep) {
    XmlDocument first;
    ASSERT_TRUE(first.load("<r><a>1</a></r>"));
    XmlDocument second = first;
    // Changing the copy must not reach the first document, so the two cannot share a tree.
    ASSERT_TRUE(second.setText("r/a", "2"));
    EXPECT_EQ(first.getText("r/a"), "1");
    EXPECT_EQ(second.getText("r/a"), "2");
    XmlDocument third;
    third.setTree(first.getTree());
    EXPECT_EQ(third.getText("r/a"), "1");
}

TEST(XmlDocument, ClearEmptiesTheDocument) {
    XmlDocument document;
    ASSERT_TRUE(document.load("<r><a>1</a></r>"));
    document.clear();
    EXPECT_EQ(document.getText("r/a"), "");
    // Without a root even the declaration is left out, so the output is empty and not a bare
    // header.
    EXPECT_EQ(document.toBytes(), "");
}

TEST(XmlDocument, SaveToFileWritesTheSerialisedText) {
    testing::TempDir dir;
    XmlDocument document;
    // Has an entity in plain text and a raw "<" in CDATA, because the two must be written back
    // differently: the first unchanged, the second wrapped in a section again.
    ASSERT_TRUE(document.load("<r><a k=\"v\">&lt;x</a><b><![CDATA[<p>]]></b></r>"));
    std::string path = dir.file("out.xml");
    ASSERT_TRUE(document.saveToFile(path));
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "<?xml version=\"1.0\" encoding=\"gb2312\"?><r><a k=\"v\">&lt;x</a>"
                       "<b><![CDATA[<p>]]></b></r>");
    // The missing directory is not created; the save reports false.
    EXPECT_FALSE(document.saveToFile(dir.file("missing/out.xml")));
}

TEST(XmlDocument, SaveToFileTakesAGbkPath) {
    testing::TempDir dir;
    XmlDocument document;
    ASSERT_TRUE(document.createRoot("r"));
    // The path is handed over as GBK bytes, and the file must still appear on disk under its real
    // name, which the next check looks up.
    ASSERT_TRUE(document.saveToFile(text::utf8ToGbk(dir.file("文档.xml"))));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "文档.xml"));
}

}  // namespace
}  // namespace quillet::parsing
