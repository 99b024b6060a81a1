#include "itemlist/page_title.h"

#include "text/html_entities.h"

namespace quillet::itemlist {

std::string titleFromPage(std::string_view html) {
    std::string out;
    for (char c : text::decodeHtmlEntities(html)) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            out += ' ';
        } else if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        }
    }
    return out;
}

}  // namespace quillet::itemlist
