// Loads arbitrary bytes as an answer, runs the worker's kind of queries on the result and checks
// the table's own invariants. The first byte's two low bits also pick the load options, so that
// plain XML seeds ("<" is 0x3C) load with both off.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "parsing/xml_document.h"

namespace {

using quillet::parsing::XmlDocument;
using quillet::parsing::XmlTree;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkTable(const XmlTree& tree) {
    const auto& nodes = tree.nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const auto& node = nodes[i];
        require(node.index == static_cast<std::int32_t>(i) + 1);
        for (std::int32_t child : node.children) {
            require(child >= 1 && child < node.index);
            require(nodes[static_cast<std::size_t>(child) - 1].parent == node.index);
        }
        std::string path = tree.pathOf(node.index);
        if (!path.empty()) {
            require(tree.findIndex(path) == node.index);
        }
    }
    require(tree.rootIndex() == static_cast<std::int32_t>(nodes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    unsigned options = size > 0 ? data[0] : 0;
    XmlDocument document;
    bool loaded = document.load(text, (options & 1) != 0, (options & 2) != 0);
    XmlTree tree = document.getTree();
    if (!loaded) {
        require(tree.nodes().empty() && tree.cdataSections().empty() && tree.rootIndex() == 0);
        require(document.getText("@1") == "" && document.childCount("@1") == 0);
        return 0;
    }
    checkTable(tree);

    std::string root = document.rootName();
    (void)document.getText("@1/msg");
    (void)document.getText(root + "/item/title");
    std::int32_t count = document.childCount("@1");
    for (std::int32_t i = 1; i <= count + 1 && i <= 64; ++i) {
        std::string child = "@1/@" + std::to_string(i);
        (void)document.getText(child);
        (void)document.childCount(child);
        (void)document.getText(child + "/url");
    }
    for (std::int32_t i = 0; i <= tree.nodeCount() && i <= 64; ++i) {
        (void)document.getText("@#" + std::to_string(i));
    }

    // The editing side: serialise, change and serialise again.
    std::string bytes = document.toBytes();
    XmlDocument copy = document;
    if (copy.addChild("@1", "n", "<x>") && count > 0) {
        require(copy.remove("@1/@1"));
        require(copy.childCount("@1") == count);
    }
    (void)copy.toBytes();
    XmlDocument again;
    (void)again.load(bytes);
    return 0;
}
