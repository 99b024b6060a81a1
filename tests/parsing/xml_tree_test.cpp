/*
 * Tests the tree under the document class: how text is cut into tags, how elements are numbered
 * and linked, and how they are found, edited, removed and written back. Elements live in one table
 * in the order they end, so a child has a lower number than its parent after a load; nodes()[i]
 * holds number i + 1, and 0 stands for the root in many calls. Removed elements keep their slots,
 * and their numbers wait in a free list for addNode. CDATA sections are swapped for numbered
 * placeholders before the split and put back when text is read or written.
 */
#include "parsing/xml_tree.h"

#include <gtest/gtest.h>

#include <optional>

#include "text/gbk_codec.h"

namespace quillet::parsing {
namespace {

using Indices = std::vector<std::int32_t>;

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. After a failed
// load the test goes on with whatever tree load left.
XmlTree loaded(std::string_view xml) {
    XmlTree tree;
    EXPECT_TRUE(tree.load(xml));
    return tree;
}

TEST(XmlTree, ElementsAreNumberedInTheOrderTheyEnd) {
    XmlTree tree = loaded("<r><a>x</a><b/></r>");
    ASSERT_EQ(tree.nodeCount(), 3);
    EXPECT_EQ(tree.rootIndex(), 3);
    EXPECT_EQ(tree.nameOf(1), "a");
    EXPECT_EQ(tree.nameOf(2), "b");
    EXPECT_EQ(tree.nameOf(3), "r");
    // Index 0 is an alias for the root, whose real number here is 3; getNode(0) below fills in the
    // real one.
    EXPECT_EQ(tree.nameOf(0), "r");
    EXPECT_EQ(tree.findIndex("@#1"), 1);
    EXPECT_EQ(tree.findIndex("@#0"), 3);
    EXPECT_EQ(tree.findIndex("r/b"), 2);
    XmlNode root;
    ASSERT_TRUE(tree.getNode(0, root));
    EXPECT_EQ(root.children, (Indices{1, 2}));
    EXPECT_EQ(root.parent, 0);
    EXPECT_EQ(root.index, 3);
    XmlNode a;
    ASSERT_TRUE(tree.getNode(1, a));
    EXPECT_EQ(a.parent, 3);
    EXPECT_EQ(a.index, 1);
}

TEST(XmlTree, NestedChildrenComeBeforeTheirParents) {
    XmlTree tree = loaded("<r><a><c/><d>t</d></a><b/></r>");
    // c ends first, then d, a, b and the root.
    EXPECT_EQ(tree.findIndex("r/a/c"), 1);
    EXPECT_EQ(tree.findIndex("r/a/d"), 2);
    EXPECT_EQ(tree.findIndex("r/a"), 3);
    EXPECT_EQ(tree.findIndex("r/b"), 4);
    EXPECT_EQ(tree.rootIndex(), 5);
    // The table starts at 0 and the numbers at 1, so these two lines look at d, whose parent is
    // a=3, and at a, whose parent is r=5.
    EXPECT_EQ(tree.nodes()[1].parent, 3);
    EXPECT_EQ(tree.nodes()[2].parent, 5);
}

TEST(XmlTree, ElementsOfAnUnendedParentKeepParentZero) {
    // Here r never ends and gets no number. b=1 and a=2 remain, and a, the last to end, becomes
    // the root with parent 0.
    XmlTree tree = loaded("<r><a><b/></a>");
    EXPECT_EQ(tree.rootIndex(), 2);
    EXPECT_EQ(tree.nodes()[0].parent, 2);
    EXPECT_EQ(tree.nodes()[1].parent, 0);
    XmlTree several = loaded("<a/><b/>");
    EXPECT_EQ(several.rootIndex(), 2);
    EXPECT_EQ(several.findIndex("b"), 2);
    // The first element stays in the table but hangs under nothing, so neither a name path nor
    // pathOf can reach it.
    EXPECT_EQ(several.findIndex("a"), -1);
    EXPECT_EQ(several.pathOf(1), "");
}

TEST(XmlTree, CdataSectionsAreNumberedInSourceOrder) {
    XmlTree tree = loaded("<r><a><![CDATA[1]]></a><b><![CDATA[<2>]]></b><c><![CDATA[]]></c></r>");
    EXPECT_EQ(tree.cdataSections(), (std::vector<std::string>{"1", "<2>", ""}));
    ASSERT_EQ(tree.cdataMarker().size(), 6u);
    EXPECT_EQ(tree.cdataMarker()[0], '@');
    for (char c : tree.cdataMarker().substr(1)) {
        EXPECT_TRUE(c >= 'A' && c <= 'Z');
    }
    // The last section has no end and must stay in the bytes, so two replacements are reported.
    // The comma after the first section checks that a placeholder, which itself contains a comma,
    // does not swallow its neighbour.
    std::string bytes = "<x><![CDATA[a]]>,<![CDATA[b]]><![CDATA[c";
    XmlTree other;
    EXPECT_EQ(other.extractCdata(bytes), 2);
    const std::string& marker = other.cdataMarker();
    EXPECT_EQ(bytes, "<x>" + marker + ",1.," + marker + ",2.<![CDATA[c");
    // Blanks around the placeholder are ignored. Sections count from 1, so with two of them the
    // numbers 3 and 0 match none and the text comes back unchanged.
    EXPECT_EQ(other.resolveCdata("  " + marker + ",2. "), "b");
    EXPECT_EQ(other.resolveCdata(marker + ",3."), marker + ",3.");
    EXPECT_EQ(other.resolveCdata(marker + ",0."), marker + ",0.");
    EXPECT_EQ(other.resolveCdata("plain"), "plain");
}

TEST(XmlTree, MakeMarkerAvoidsTheBytes) {
    std::string marker = XmlTree::makeMarker("abc");
    ASSERT_EQ(marker.size(), 6u);
    EXPECT_EQ(marker[0], '@');
    // The second argument is the number of letters after the "@"; the default gives five.
    EXPECT_EQ(XmlTree::makeMarker("abc", 2).size(), 3u);
    // Every candidate without letters is "@" itself, which occurs.
    EXPECT_EQ(XmlTree::makeMarker("a@b", 0), "");
}

TEST(XmlTree, ConvertEncodingReportsTheConversion) {
    std::string bytes = "<?xml encoding=\"utf-8\"?><r>\xE4\xB8\xAD</r>";
    EXPECT_TRUE(XmlTree::convertEncoding(bytes, false));
    // The bytes are changed in place, but the declaration still says utf-8 after the conversion.
    EXPECT_EQ(bytes, "<?xml encoding=\"utf-8\"?><r>" + text::gbk("中") + "</r>");
    std::string unchanged = "<r>\xE4\xB8\xAD</r>";
    EXPECT_FALSE(XmlTree::convertEncoding(unchanged, false));
    EXPECT_EQ(unchanged, "<r>\xE4\xB8\xAD</r>");
    // Without "?>" after the word the declaration names nothing.
    std::string open = "<r encoding=\"utf-8\">\xE4\xB8\xAD</r>";
    EXPECT_FALSE(XmlTree::convertEncoding(open, false));
}

TEST(XmlTree, SplitOutsideQuotesKeepsEmptyParts) {
    // Quotes stay in the parts, and two separators in a row give an empty part. An empty input
    // gives one empty part, not an empty list.
    EXPECT_EQ(XmlTree::splitOutsideQuotes("a \"b c\"  d", ' '),
              (std::vector<std::string>{"a", "\"b c\"", "", "d"}));
    EXPECT_EQ(XmlTree::splitOutsideQuotes("", ' '), (std::vector<std::string>{""}));
    EXPECT_EQ(XmlTree::splitOutsideQuotes("x<y\"<\"<", '<'),
              (std::vector<std::string>{"x", "y\"<\"", ""}));
}

TEST(XmlTree, ClosingTagNameDropsBlanksSlashesAndBrackets) {
    EXPECT_EQ(XmlTree::closingTagName("/a >"), "a");
    // The characters are dropped wherever they stand, so text after the bracket runs into the
    // name. As "atail" matches no open "a", such a document fails to load.
    EXPECT_EQ(XmlTree::closingTagName("/a>tail"), "atail");
    EXPECT_EQ(XmlTree::closingTagName("/a\r\n>\t "), "a");
}

struct TagCase {
    std::string name;
    // What follows a "<" up to the next one, without the "<" itself.
    std::string token;
    bool ok;
    std::string element;
    std::vector<XmlAttribute> attributes;
};

class ParseTagTest : public ::testing::TestWithParam<TagCase> {};

TEST_P(ParseTagTest, ReadsNameAndAttributes) {
    const TagCase& c = GetParam();
    XmlTree tree;
    XmlNode node;
    // The position just past the last ">". These tokens end with that bracket, so it equals the
    // token's length and no text is left over.
    int close = static_cast<int>(c.token.rfind('>')) + 1;
    ASSERT_EQ(tree.parseTag(c.token, static_cast<int>(c.token.size()), close, node, true), c.ok);
    if (c.ok) {
        EXPECT_EQ(node.name, c.element);
        EXPECT_EQ(node.attributes, c.attributes);
    }
}

// Spaces next to "=" are removed first and tabs after them, inside quotes as well, so "p = q"
// becomes "p=q". The tag is then split at spaces alone: a tab stays part of the name, and a
// leading space leaves the name empty. Each chunk needs an "=", quotes are dropped wherever they
// occur in a value, and duplicate names are kept in order.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseTagTest,
    ::testing::Values(
        TagCase{"Plain", "a>", true, "a", {}},
        TagCase{"SpacesAroundEquals", "a x = \"1\" y  =  \"2\">", true, "a", {{"x", "1"}, {"y", "2"}}},
        TagCase{"TabsAroundEquals", "a x\t=\t\"1\">", true, "a", {{"x", "1"}}},
        // The space before the tab is not next to "=" when the spaces are taken.
        TagCase{"BlankOrderMatters", "a x \t=\"1\">", false, "", {}},
        TagCase{"InsideQuotesToo", "a x=\"p = q\">", true, "a", {{"x", "p=q"}}},
        TagCase{"QuotesRemovedEverywhere", "a x=\"p\"q\"\">", true, "a", {{"x", "pq"}}},
        TagCase{"DuplicatesKept", "a x=\"1\" x=\"2\">", true, "a", {{"x", "1"}, {"x", "2"}}},
        TagCase{"TabDoesNotSeparate", "a\tx=\"1\">", true, "a\tx=\"1\"", {}},
        TagCase{"SelfClosing", "a x=\"1\"/>", true, "a", {{"x", "1"}}},
        TagCase{"SelfClosingSpaced", "a />", true, "a", {}},
        TagCase{"LoneSlashDropped", "a / x=\"1\">", true, "a", {{"x", "1"}}},
        TagCase{"NoEquals", "a x>", false, "", {}},
        TagCase{"EmptyName", " x=\"1\">", true, "", {{"x", "1"}}}),
    [](const ::testing::TestParamInfo<TagCase>& info) { return info.param.name; });

TEST(XmlTree, ParseTagTakesTextAfterTheLastBracket) {
    XmlTree tree;
    XmlNode node;
    ASSERT_TRUE(tree.parseTag("a> x ", 5, 2, node, true));
    EXPECT_EQ(node.text, " x ");
    // The last argument decides whether text is taken; with false the text from the call before is
    // cleared, not kept.
    ASSERT_TRUE(tree.parseTag("a> x ", 5, 2, node, false));
    EXPECT_EQ(node.text, "");
    // A bracket position of 9 lies beyond the token's length of 5 and is refused.
    EXPECT_FALSE(tree.parseTag("a> x ", 5, 9, node, true));
}

TEST(XmlTree, CheckIndexAndGetNode) {
    XmlTree tree = loaded("<r><a/><b><c/></b></r>");
    // The results are 0 for the root's real number, the number itself for another live element and
    // -1 for the rest. The alias 0 is not accepted as input here, unlike in getNode.
    EXPECT_EQ(tree.checkIndex(0), -1);
    EXPECT_EQ(tree.checkIndex(4), 0);
    EXPECT_EQ(tree.checkIndex(1), 1);
    EXPECT_EQ(tree.checkIndex(5), -1);
    EXPECT_EQ(tree.checkIndex(-1), -1);
    XmlNode node;
    EXPECT_FALSE(tree.getNode(5, node));
    XmlTree empty;
    EXPECT_FALSE(empty.getNode(0, node));
    EXPECT_EQ(empty.nameOf(0), "");
    EXPECT_EQ(empty.resolveSegment(-1, "r"), -1);
    EXPECT_EQ(empty.resolveSegment(-1, "@1"), -1);
}

TEST(XmlTree, ResolveSegmentStepsFromAPosition) {
    XmlTree tree = loaded("<r><a/><b/></r>");
    // A start of -1 means above the root, where the root is the one candidate: its name or @1
    // finds it, but a, a child, is not found.
    EXPECT_EQ(tree.resolveSegment(-1, "r"), 3);
    EXPECT_EQ(tree.resolveSegment(-1, "a"), -1);
    EXPECT_EQ(tree.resolveSegment(-1, "@1"), 3);
    // Gives the alias 0, whereas findIndex turns the same segment into the root's real number.
    EXPECT_EQ(tree.resolveSegment(-1, "@#0"), 0);
    EXPECT_EQ(tree.resolveSegment(0, "b"), 2);
    EXPECT_EQ(tree.resolveSegment(3, "@1"), 1);
    EXPECT_EQ(tree.resolveSegment(1, "@#2"), 2);
    EXPECT_EQ(tree.resolveSegment(1, "x"), -1);
    // A table number ignores where the step starts, but the start must still be valid.
    EXPECT_EQ(tree.resolveSegment(9, "@#1"), -1);
}

TEST(XmlTree, RemoveNodeReleasesTheSubtreeInPreOrder) {
    XmlTree tree = loaded("<r><a/><b><c/><d><e/></d></b></r>");
    // a=1 c=2 e=3 d=4 b=5 r=6
    EXPECT_EQ(tree.removeNode(0), -1);
    // The root is refused with 0 and a bad index with -1; a successful removal returns the
    // position the element had among its siblings, so b, the second child, gives 2.
    EXPECT_EQ(tree.removeNode(6), 0);
    EXPECT_EQ(tree.removeNode(5), 2);
    EXPECT_EQ(tree.freeIndices(), (Indices{5, 2, 4, 3}));
    EXPECT_EQ(tree.nodes()[5].children, (Indices{1}));
    EXPECT_EQ(tree.removeNode(4), -1);
    EXPECT_EQ(tree.checkIndex(3), -1);
    // Freed slots are still counted, because the other elements keep their numbers.
    EXPECT_EQ(tree.nodeCount(), 6);
    EXPECT_EQ(tree.findIndex("r/b"), -1);
}

TEST(XmlTree, ReleasingTwiceNeverHandsAnIndexOutTwice) {
    XmlTree tree = loaded("<r><a/><b/></r>");
    EXPECT_EQ(tree.releaseSubtree(1), 0);
    EXPECT_EQ(tree.releaseSubtree(1), 0);
    // The second release finds the element already free and adds nothing. If 1 were listed twice,
    // two new elements could get the same slot.
    EXPECT_EQ(tree.freeIndices(), (Indices{1}));
    EXPECT_EQ(tree.addNode(3), 1);
    EXPECT_EQ(tree.addNode(3), 4);
}

TEST(XmlTree, AddNodeReusesTheOldestFreeIndex) {
    XmlTree tree = loaded("<r><a k=\"v\">t<x/></a><b/></r>");
    // x=1 a=2 b=3 r=4
    ASSERT_EQ(tree.removeNode(2), 1);
    EXPECT_EQ(tree.addNode(7), -1);
    // Index 1 is in range but was freed along with its parent, so it cannot take children.
    EXPECT_EQ(tree.addNode(1), -1);
    std::int32_t first = tree.addNode(0);
    EXPECT_EQ(first, 2);
    XmlNode node;
    ASSERT_TRUE(tree.getNode(first, node));
    // The slot held a name, text, an attribute and a child before, and all of it must be gone. The
    // parent reads 0, the alias passed in, not the root's real number 4.
    EXPECT_EQ(node, (XmlNode{"", "", {}, {}, 0, 2}));
    EXPECT_EQ(tree.addNode(3), 1);
    // The free list held 2 and 1, both used up by now, so the table grows to 5.
    EXPECT_EQ(tree.addNode(3), 5);
    XmlNode root;
    ASSERT_TRUE(tree.getNode(0, root));
    EXPECT_EQ(root.children, (Indices{3, 2}));
    EXPECT_EQ(tree.nodes()[2].children, (Indices{1, 5}));
    // Without a parent the call starts over: the old elements are dropped and a single blank root
    // takes number 1.
    EXPECT_EQ(tree.addNode(), 1);
    EXPECT_EQ(tree.nodeCount(), 1);
    EXPECT_EQ(tree.rootIndex(), 1);
}

TEST(XmlTree, SetNodeFieldsReplacesPartsAndMovesAmongSiblings) {
    XmlTree tree = loaded("<r><a/><b/><c/></r>");
    EXPECT_TRUE(tree.setNodeFields(1, std::string("x"), std::string("t"),
                                   std::vector<XmlAttribute>{{"k", "v"}}));
    EXPECT_EQ(tree.nodes()[0], (XmlNode{"x", "t", {{"k", "v"}}, {}, 4, 1}));
    // A missing value leaves its field alone. The last argument is an offset among the siblings,
    // and the two elements change places: moving 1 by 2 turns 1, 2, 3 into 3, 2, 1 and not into 2,
    // 3, 1.
    EXPECT_TRUE(tree.setNodeFields(1, std::nullopt, std::nullopt, std::nullopt, 2));
    EXPECT_EQ(tree.nodes()[3].children, (Indices{3, 2, 1}));
    // Element 1 is last already, so the move does nothing, yet the call still reports success.
    EXPECT_TRUE(tree.setNodeFields(1, std::nullopt, std::nullopt, std::nullopt, 1));
    EXPECT_EQ(tree.nodes()[3].children, (Indices{3, 2, 1}));
    EXPECT_TRUE(tree.setNodeFields(1, std::nullopt, std::nullopt, std::nullopt, -1));
    EXPECT_EQ(tree.nodes()[3].children, (Indices{3, 1, 2}));
    EXPECT_TRUE(tree.setNodeFields(0, std::string("s")));
    EXPECT_EQ(tree.nameOf(0), "s");
    EXPECT_FALSE(tree.setNodeFields(9, std::string("z")));
}

TEST(XmlTree, PathOfCountsPositionsFromTheRoot) {
    XmlTree tree = loaded("<r><a/><b><c/><d/></b></r>");
    EXPECT_EQ(tree.pathOf(tree.rootIndex()), "@1");
    // Each step is the place among the siblings, counted from 1: the root, its second child b, and
    // b's second child d.
    EXPECT_EQ(tree.pathOf(tree.findIndex("r/b/d")), "@1/@2/@2");
    EXPECT_EQ(tree.findIndex(tree.pathOf(tree.findIndex("r/b/c"))), tree.findIndex("r/b/c"));
    // The alias for the root is not resolved here; the real index has to be given.
    EXPECT_EQ(tree.pathOf(0), "");
    EXPECT_EQ(tree.pathOf(99), "");
}

TEST(XmlTree, FindNodeEmptiesTheListsEvenWhenNothingResolves) {
    XmlTree tree = loaded("<r><a k=\"v\"><b/></a></r>");
    XmlNode node;
    ASSERT_TRUE(tree.findNode("r/a", node));
    EXPECT_EQ(node.attributes.size(), 1u);
    EXPECT_EQ(node.children, (Indices{1}));
    // After a failure the name is still that of the earlier element while the lists are empty, so
    // a caller must test the result before using the node.
    EXPECT_FALSE(tree.findNode("r/z", node));
    EXPECT_EQ(node.name, "a");
    EXPECT_TRUE(node.attributes.empty());
    EXPECT_TRUE(node.children.empty());
}

TEST(XmlTree, EditAttributeText) {
    std::vector<XmlAttribute> list{{"a", "1"}, {"b", "2"}, {"a", "3"}};
    std::string text = "c = \"x y\" nochunk";
    // "+" appends the chunks that have an "=" and skips the others. Unlike parseTag, it keeps the
    // quotes in the value.
    XmlTree::editAttributeText(list, '+', text);
    EXPECT_EQ(list, (std::vector<XmlAttribute>{{"a", "1"}, {"b", "2"}, {"a", "3"}, {"c", "\"x y\""}}));
    text = "a=0";
    // "-" compares names alone, so both entries called a go although their values differ from 0.
    XmlTree::editAttributeText(list, '-', text);
    EXPECT_EQ(list, (std::vector<XmlAttribute>{{"b", "2"}, {"c", "\"x y\""}}));
    text = "b=9 d=1";
    // "%" changes names that are present and does not add d, which is not.
    XmlTree::editAttributeText(list, '%', text);
    EXPECT_EQ(list, (std::vector<XmlAttribute>{{"b", "9"}, {"c", "\"x y\""}}));
    // ">" runs the other way and overwrites the text from the list. It adds its own quotes, so the
    // ones already stored in c appear doubled.
    XmlTree::editAttributeText(list, '>', text);
    EXPECT_EQ(text, " b=\"9\" c=\"\"x y\"\"");
    text = "e=5";
    // "<" replaces the whole list with what the text holds, and an unknown operator such as "?"
    // leaves it alone.
    XmlTree::editAttributeText(list, '<', text);
    EXPECT_EQ(list, (std::vector<XmlAttribute>{{"e", "5"}}));
    XmlTree::editAttributeText(list, '?', text);
    EXPECT_EQ(list, (std::vector<XmlAttribute>{{"e", "5"}}));
}

TEST(XmlTree, SerializeWritesEveryElementWithAnEndTag) {
    XmlTree tree = loaded("<r k=\"v\"><a/><b>x &amp; y</b><c><![CDATA[1<2]]></c></r>");
    std::string expected = "<?xml version=\"1.0\" encoding=\"gb2312\"?><r k=\"v\"><a></a>"
                           "<b>x &amp; y</b><c><![CDATA[1<2]]></c></r>";
    EXPECT_EQ(tree.serialize(), expected);
    std::string text = "old";
    // Appends to the string it is given and writes no declaration, so one element can be added to
    // existing output.
    tree.serializeNode(tree.findIndex("r/b"), text);
    EXPECT_EQ(text, "old<b>x &amp; y</b>");
    XmlTree again;
    ASSERT_TRUE(again.load(tree.serialize()));
    EXPECT_EQ(again.serialize(), expected);
    XmlTree empty;
    text = "kept";
    empty.serializeNode(0, text);
    EXPECT_EQ(text, "kept");
    // The root exists now but has no name, so there is still nothing to write.
    empty.addNode();
    EXPECT_EQ(empty.serialize(), "");
}

// With 100000 levels, a call per level could exhaust the stack, so loading, writing, removing and
// destroying must all work with loops.
TEST(XmlTree, DeepNestingIsHandledWithoutRecursion) {
    std::string xml;
    const int depth = 100000;
    for (int i = 0; i < depth; ++i) {
        xml += "<a>";
    }
    for (int i = 0; i < depth; ++i) {
        xml += "</a>";
    }
    XmlTree tree = loaded(xml);
    EXPECT_EQ(tree.nodeCount(), depth);
    // The declaration in front of the elements is 39 bytes long; the rest equals the input, since
    // each element already had an end tag.
    EXPECT_EQ(tree.serialize().size(), xml.size() + 39);
    // The innermost element is number 1 and the root is number 100000. This takes the root's only
    // child, so its position is 1 and everything but the root is freed.
    EXPECT_EQ(tree.removeNode(tree.nodes()[depth - 2].index), 1);
    EXPECT_EQ(tree.freeIndices().size(), static_cast<std::size_t>(depth - 1));
}

}  // namespace
}  // namespace quillet::parsing
