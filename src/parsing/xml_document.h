#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "parsing/xml_tree.h"

namespace quillet::parsing {

// An XML answer read into an element table and queried by slash-separated paths:
// "item_get_response/item/title", "item_get_response/item/skus/@3/price" (the third child),
// "@1/msg" (the root by position), "@#5" (the element with table index 5). Path-based
// operations that return bool return whether the path resolved; a change applies only then.
// A failed load leaves the document empty, so every later query yields "" or 0.
class XmlDocument {
public:
    // False for an empty name or one that starts with whitespace, "@" or "<"; otherwise the
    // document becomes a single root element with that name.
    bool createRoot(std::string_view name);
    bool load(std::string_view text, bool assumeUtf8 = false, bool respectQuotes = false);
    // Writes serialize() to the file (GBK path), replacing it.
    bool saveToFile(std::string_view fileName) const;
    void clear();

    bool readRootName(std::string& name) const;
    bool readChildCount(std::string_view path, std::int32_t& count) const;
    bool childNames(std::string_view path, std::vector<std::string>& names) const;
    // The element's text, entities undecoded; "" when the path does not resolve.
    std::string getText(std::string_view path) const;
    bool attributeNames(std::string_view path, std::vector<std::string>& names) const;
    // The value of the first attribute with that name; false also when there is none.
    bool getAttribute(std::string_view path, std::string_view name, std::string& value) const;

    bool addChild(std::string_view path, std::string_view name, std::string_view text);
    bool addAttribute(std::string_view path, std::string_view name, std::string_view value);
    // Removes the element and its subtree; false for the root, which cannot be removed.
    bool remove(std::string_view path);
    bool removeAttribute(std::string_view path, std::string_view name);
    bool setName(std::string_view path, std::string_view name);
    bool setText(std::string_view path, std::string_view text);
    bool renameAttribute(std::string_view path, std::string_view name, std::string_view newName);
    bool setAttribute(std::string_view path, std::string_view name, std::string_view value);

    std::string rootName(bool* ok = nullptr) const;
    // Number of child elements; 0 when the path does not resolve.
    std::int32_t childCount(std::string_view path, bool* ok = nullptr) const;
    std::int32_t attributeCount(std::string_view path, bool* ok = nullptr) const;
    std::string toBytes() const { return tree_.serialize(); }
    XmlTree getTree() const { return tree_; }
    void setTree(const XmlTree& tree) { tree_ = tree; }

private:
    // Applies `edit` to a copy of the element and stores it back when `edit` returns true.
    bool editNode(std::string_view path, const std::function<bool(XmlNode&)>& edit);
    bool editFirstAttribute(std::string_view path, std::string_view name,
                            const std::function<void(std::vector<XmlAttribute>&,
                                                     std::vector<XmlAttribute>::iterator)>& edit);

    XmlTree tree_;
};

}  // namespace quillet::parsing
