#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The records of the element table behind an XmlDocument. Texts are GBK bytes, never decoded.
namespace quillet::parsing {

struct XmlAttribute {
    std::string name;
    // Double-quote characters already removed; entities kept as written.
    std::string value;

    bool operator==(const XmlAttribute&) const = default;
};

struct XmlNode {
    // As written in the tag, compared case-sensitively.
    std::string name;
    // Character data after the start tag up to the next "<"; "" when it was whitespace only.
    std::string text;
    std::vector<XmlAttribute> attributes;
    // Element indices in document order.
    std::vector<std::int32_t> children;
    // 0 for the root, and for an element whose parent never ended.
    std::int32_t parent = 0;
    std::int32_t index = 0;

    bool operator==(const XmlNode&) const = default;
};

}  // namespace quillet::parsing
