// A single item's page from arbitrary bytes: its ID and title are either both found, as texts that
// are not blank and stand in the page, or neither is.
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
                page.find(item.title) != std::string::npos;
    }
    if (!sound) {
        std::abort();
    }
    return 0;
}
