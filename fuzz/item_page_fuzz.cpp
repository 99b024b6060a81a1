// A single item's page from arbitrary bytes: its ID and title are either both found, the ID as a
// text that stands in the page and the title cleaned (no control byte), neither blank, or neither is.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "itemlist/address_recognition.h"
#include "text/gbk_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet::itemlist;
    const std::string page = pageText(std::string(reinterpret_cast<const char*>(data), size));
    const ItemPageFacts item = readItemPage(page);
    const bool found = !item.itemId.empty();
    bool sound = found == !item.title.empty();
    if (found) {
        sound = sound && !quillet::text::trimBlanks(item.itemId).empty() &&
                !quillet::text::trimBlanks(item.title).empty() && page.find(item.itemId) != std::string::npos &&
                std::none_of(item.title.begin(), item.title.end(), [](char c) {
                    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
                });
    }
    if (!sound) {
        std::abort();
    }
    return 0;
}
