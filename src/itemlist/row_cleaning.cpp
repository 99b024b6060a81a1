/*
 * Rewrites the fields of a row so that they can be joined with "||" on one line and split again at
 * the same places.
 */
#include "itemlist/row_cleaning.h"

#include <string>

#include "text/gbk_text.h"

namespace quillet::itemlist {
namespace {

void cleanField(std::string& field, bool separatorFollows) {
    for (char& c : field) {
        if (c == '\r' || c == '\n' || c == '\0' || c == '\x1A') {
            c = ' ';
        }
    }
    // One pass can leave a new pair: "||||" becomes "||", and only the next pass makes it "|".
    while (text::findText(field, "||") != -1) {
        field = text::replaceAll(field, "||", "|");
    }
    if (!separatorFollows || field.empty()) {
        return;
    }
    std::size_t last = 0;
    // Steps by whole characters from the front, because the second byte of a GBK character may
    // equal "|" and must not be taken for one.
    for (std::size_t i = 0; i < field.size(); i += text::charLength(field, i)) {
        last = i;
    }
    bool unfinished = text::isLeadByte(static_cast<unsigned char>(field[last])) && last + 1 == field.size();
    if (unfinished || field.compare(last, std::string::npos, "|") == 0) {
        field[last] = ' ';
    }
}

}  // namespace

ItemEntry cleanRow(ItemEntry entry) {
    cleanField(entry.itemName, true);
    cleanField(entry.itemId, true);
    cleanField(entry.itemPrice, true);
    cleanField(entry.itemAddress, false);
    return entry;
}

}  // namespace quillet::itemlist
