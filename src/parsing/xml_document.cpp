/*
 * Reads and edits an XML tree through paths. Readers resolve the path to a node and copy out what
 * was asked for. Changes to a node's name, text or attributes go through editNode(), which alters
 * a copy of the node and writes the fields back, while adding and removing nodes works on tree
 * indices directly. An index below 1 counts as "not found". Attribute names are compared exactly,
 * and where a name occurs twice the first one is used.
 */
#include "parsing/xml_document.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "text/gbk_codec.h"
#include "parsing/text_scan.h"

namespace quillet::parsing {

bool XmlDocument::createRoot(std::string_view name) {
    // The empty test must come first, since the others read name[0]. Beyond the first character
    // the name is taken as given.
    if (name.empty() || isXmlSpace(name[0]) || name[0] == '@' || name[0] == '<') {
        return false;
    }
    std::int32_t root = tree_.addNode();
    tree_.setNodeFields(root, std::string(name));
    return true;
}

bool XmlDocument::load(std::string_view text, bool assumeUtf8, bool respectQuotes) {
    return tree_.load(text, assumeUtf8, respectQuotes);
}

bool XmlDocument::saveToFile(std::string_view fileName) const {
    // Serialized before the file is opened, because opening truncates what was there.
    std::string bytes = tree_.serialize();
    std::ofstream file(std::filesystem::path(text::gbkToUtf8(fileName)),
                       std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the state is tested: buffered bytes may reach the disk only now, so a write
    // error can show up this late. A file that did not open gives false as well.
    file.close();
    return static_cast<bool>(file);
}

void XmlDocument::clear() { tree_.clear(); }

bool XmlDocument::readRootName(std::string& name) const {
    XmlNode root;
    // `name` is written only on success, which is why rootName() gives "" when there is no root.
    if (!tree_.getNode(0, root)) {
        return false;
    }
    name = root.name;
    return true;
}

std::string XmlDocument::rootName(bool* ok) const {
    std::string name;
    bool found = readRootName(name);
    if (ok != nullptr) {
        *ok = found;
    }
    return name;
}

bool XmlDocument::readChildCount(std::string_view path, std::int32_t& count) const {
    const XmlNode* node = tree_.resolve(path);
    if (node == nullptr) {
        return false;
    }
    count = static_cast<std::int32_t>(node->children.size());
    return true;
}

// 0 can mean a node without children or a path that leads nowhere; `ok`, which may be null, tells
// them apart.
std::int32_t XmlDocument::childCount(std::string_view path, bool* ok) const {
    std::int32_t count = 0;
    bool found = readChildCount(path, count);
    if (ok != nullptr) {
        *ok = found;
    }
    return count;
}

bool XmlDocument::childNames(std::string_view path, std::vector<std::string>& names) const {
    const XmlNode* node = tree_.resolve(path);
    if (node == nullptr) {
        return false;
    }
    // Cleared only once the path is resolved, so a failed call leaves the caller's list as it was.
    // childNames() and attributeNames() share this rule.
    names.clear();
    for (std::int32_t child : node->children) {
        names.push_back(tree_.nameOf(child));
    }
    return true;
}

std::string XmlDocument::getText(std::string_view path) const {
    const XmlNode* node = tree_.resolve(path);
    // A missing node and a node without text look the same to the caller.
    return node == nullptr ? std::string() : node->text;
}

bool XmlDocument::attributeNames(std::string_view path, std::vector<std::string>& names) const {
    const XmlNode* node = tree_.resolve(path);
    if (node == nullptr) {
        return false;
    }
    names.clear();
    for (const XmlAttribute& attribute : node->attributes) {
        names.push_back(attribute.name);
    }
    return true;
}

std::int32_t XmlDocument::attributeCount(std::string_view path, bool* ok) const {
    const XmlNode* node = tree_.resolve(path);
    if (ok != nullptr) {
        *ok = node != nullptr;
    }
    return node == nullptr ? 0 : static_cast<std::int32_t>(node->attributes.size());
}

bool XmlDocument::getAttribute(std::string_view path, std::string_view name,
                               std::string& value) const {
    const XmlNode* node = tree_.resolve(path);
    if (node == nullptr) {
        return false;
    }
    // `value` keeps its old content when the attribute is not found.
    for (const XmlAttribute& attribute : node->attributes) {
        if (attribute.name == name) {
            value = attribute.value;
            return true;
        }
    }
    return false;
}

// The common way to change a node. `edit` works on a copy, and when it returns false nothing is
// written back. Name, text and attributes are the fields returned to the tree, so a change `edit`
// made to the copy's children would be lost.
bool XmlDocument::editNode(std::string_view path, const std::function<bool(XmlNode&)>& edit) {
    std::int32_t index = tree_.findIndex(path);
    XmlNode node;
    if (index < 1 || !tree_.getNode(index, node) || !edit(node)) {
        return false;
    }
    return tree_.setNodeFields(index, std::move(node.name), std::move(node.text),
                               std::move(node.attributes));
}

// Hands `edit` the list as well as the iterator, so that it can erase the entry and not just alter
// it. A missing attribute makes the inner function return false, which leaves the tree untouched.
bool XmlDocument::editFirstAttribute(std::string_view path, std::string_view name,
                                     const std::function<void(std::vector<XmlAttribute>&,
                                                              std::vector<XmlAttribute>::iterator)>& edit) {
    return editNode(path, [&](XmlNode& node) {
        auto it = std::find_if(node.attributes.begin(), node.attributes.end(),
                               [&](const XmlAttribute& attribute) { return attribute.name == name; });
        if (it == node.attributes.end()) {
            return false;
        }
        edit(node.attributes, it);
        return true;
    });
}

bool XmlDocument::addChild(std::string_view path, std::string_view name, std::string_view text) {
    std::int32_t parent = tree_.findIndex(path);
    if (parent < 1) {
        return false;
    }
    // The node has to exist before its fields can be set, since they are addressed by its index.
    std::int32_t child = tree_.addNode(parent);
    return tree_.setNodeFields(child, std::string(name), std::string(text));
}

bool XmlDocument::addAttribute(std::string_view path, std::string_view name,
                               std::string_view value) {
    return editNode(path, [&](XmlNode& node) {
        // Appended without looking for the name. After adding "a" twice, getAttribute(),
        // setAttribute(), renameAttribute() and removeAttribute() all act on the first one.
        node.attributes.push_back(XmlAttribute{std::string(name), std::string(value)});
        return true;
    });
}

bool XmlDocument::remove(std::string_view path) {
    std::int32_t index = tree_.findIndex(path);
    // The root cannot be removed by path; clear() is the call that empties the tree.
    if (index < 1 || index == tree_.rootIndex()) {
        return false;
    }
    // A negative result is the failure sign; 0 counts as success.
    return tree_.removeNode(index) >= 0;
}

bool XmlDocument::removeAttribute(std::string_view path, std::string_view name) {
    // Takes out one entry, so a second attribute of the same name becomes the one found next.
    return editFirstAttribute(path, name, [](auto& attributes, auto it) { attributes.erase(it); });
}

bool XmlDocument::setName(std::string_view path, std::string_view name) {
    return editNode(path, [&](XmlNode& node) {
        node.name = name;
        return true;
    });
}

bool XmlDocument::setText(std::string_view path, std::string_view text) {
    return editNode(path, [&](XmlNode& node) {
        node.text = text;
        return true;
    });
}

bool XmlDocument::renameAttribute(std::string_view path, std::string_view name,
                                  std::string_view newName) {
    // Renamed in place, so the attribute keeps its position among the others.
    return editFirstAttribute(path, name, [&](auto&, auto it) { it->name = newName; });
}

bool XmlDocument::setAttribute(std::string_view path, std::string_view name,
                               std::string_view value) {
    // Changes an existing attribute and gives false when there is none; creating one is left to
    // addAttribute().
    return editFirstAttribute(path, name, [&](auto&, auto it) { it->value = value; });
}

}  // namespace quillet::parsing
