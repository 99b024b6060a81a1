#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/xml_node.h"

namespace quillet::parsing {

// The flat element table behind an XmlDocument. Elements are numbered from 1 in the order in
// which they end, so children come before their parent and the root has the highest index.
// Index 0 stands for the root wherever an operation says so. Removed elements keep their
// records until addNode reuses them.
//
// The loader is deliberately not a conforming XML parser: it tokenises at "<", takes tags apart
// at spaces outside double quotes, keeps CDATA sections aside behind a random marker and never
// decodes entities, so that answer texts come back exactly as the service wrote them.
class XmlTree {
public:
    const std::vector<XmlNode>& nodes() const { return nodes_; }
    const std::vector<std::string>& cdataSections() const { return cdataSections_; }
    const std::string& cdataMarker() const { return cdataMarker_; }
    std::int32_t rootIndex() const { return rootIndex_; }
    const std::vector<std::int32_t>& freeIndices() const { return freeIndices_; }

    // The whole tree as text: a gb2312 declaration and the root, nothing escaped; the empty
    // text when the root has no name.
    std::string serialize() const;
    // Index 0: replaces `text` by the declaration and the root (unchanged when the root has no
    // name). Any other live index: appends that element and its subtree to `text`.
    void serializeNode(std::int32_t index, std::string& text) const;

    // Clears, then converts the encoding, sets the CDATA sections aside and builds the table.
    // Text ends at its first zero byte. A failed load leaves the tree cleared.
    bool load(std::string_view text, bool assumeUtf8 = false, bool respectQuotes = false);
    void clear();

    // -1 when the index is not live (0 never is), 0 for the root, 1 for any other element.
    int checkIndex(std::int32_t index) const;
    bool getNode(std::int32_t index, XmlNode& node) const;
    // -1 when not live, 0 for the root (nothing removed); otherwise detaches the element from
    // its parent and returns releaseSubtree(index).
    std::int32_t removeNode(std::int32_t index);
    // Marks the element and its subtree free (pre-order); returns its number of children.
    std::int32_t releaseSubtree(std::int32_t index);
    // Replaces each part given; `moveBy` swaps the element with the sibling that many places
    // later (earlier when negative) when that place exists. False when the index is not live.
    bool setNodeFields(std::int32_t index, const std::optional<std::string>& name,
                       const std::optional<std::string>& text = std::nullopt,
                       const std::optional<std::vector<XmlAttribute>>& attributes = std::nullopt,
                       std::optional<int> moveBy = std::nullopt);
    // Clears the tree and creates an empty root with index 1.
    std::int32_t addNode();
    // Appends an empty last child, reusing the oldest free index; -1 when `parent` is not live.
    std::int32_t addNode(std::int32_t parent);

    // Index the path resolves to, -1 when none.
    std::int32_t findIndex(std::string_view path) const;
    // "@1" for the root, "@1/@i/@j..." below it; "" when not live or not reachable.
    std::string pathOf(std::int32_t index) const;
    // Empties the out record's attributes and children, then copies the element found.
    bool findNode(std::string_view path, XmlNode& node) const;
    // One step of a path from `position` (-1 above the root, 0 the root): "@#N" any element by
    // index, "@N" the N-th child, otherwise the first child with that name. -1 when none.
    std::int32_t resolveSegment(std::int32_t position, std::string_view segment) const;
    std::string nameOf(std::int32_t index) const;

    // Attribute text edits: '+' appends the parsed pairs, '-' removes attributes named among
    // them, '%' gives those the parsed value, '<' replaces the list, '>' writes the list into
    // `text`. Pairs are name=value chunks separated by spaces outside double quotes.
    static void editAttributeText(std::vector<XmlAttribute>& attributes, char op,
                                  std::string& text);

    // Replaces every CDATA section by the marker, ",", its number and "."; returns how many
    // sections were set aside.
    int extractCdata(std::string& bytes);
    // Builds the table from bytes whose CDATA sections are already set aside.
    bool parse(std::string_view bytes, bool respectQuotes);
    // Parts between the separator bytes that lie outside double quotes, empty parts kept.
    static std::vector<std::string> splitOutsideQuotes(std::string_view bytes, char separator);
    // The token with every whitespace, "/" and ">" byte removed.
    static std::string closingTagName(std::string_view token);
    // Reads one tag: `length` bytes of `token` whose last ">" is at 1-based `lastClose`.
    bool parseTag(std::string_view token, int length, int lastClose, XmlNode& node,
                  bool withText) const;
    // "@" and `letterCount` random capital letters that occur nowhere in the bytes; "" when
    // 100 candidates all occur.
    static std::string makeMarker(std::string_view bytes, int letterCount = 5);
    // The CDATA section a marker in the bytes names, or the bytes themselves.
    std::string resolveCdata(std::string_view bytes) const;
    // Converts UTF-8 to GBK when the declaration says utf-8, or when `assumeUtf8` is set and it
    // does not say gb2312. Returns whether the bytes were converted.
    static bool convertEncoding(std::string& bytes, bool assumeUtf8);
    // Records in the table, removed ones included.
    std::int32_t nodeCount() const { return static_cast<std::int32_t>(nodes_.size()); }

    // The live element a path resolves to, without copying it; nullptr when none. Valid until
    // the tree changes.
    const XmlNode* resolve(std::string_view path) const;

private:
    int extractCdataInto(std::string_view bytes, std::string& out);
    const XmlNode* live(std::int32_t index) const;
    XmlNode* live(std::int32_t index);
    bool isFree(std::int32_t index) const;
    bool parseTagInto(std::string_view tag, std::string_view text, bool withText,
                      XmlNode& node) const;
    bool handleToken(std::string_view token, std::vector<XmlNode>& open, std::int32_t& counter);
    std::string_view resolvedView(std::string_view bytes) const;
    void writeElement(std::int32_t index, std::string& text) const;

    std::vector<XmlNode> nodes_;
    std::vector<std::string> cdataSections_;
    std::string cdataMarker_;
    std::int32_t rootIndex_ = 0;
    std::vector<std::int32_t> freeIndices_;
};

}  // namespace quillet::parsing
