/*
 * Counts the rows whose trimmed item ID has already occurred further up, by keeping a set of the
 * keys seen so far.
 */
#include "itemlist/duplicate_ids.h"

#include <unordered_set>

#include "text/gbk_text.h"

namespace quillet::itemlist {

std::string itemIdKey(std::string_view itemId) { return text::trimBlanks(itemId); }

int countRepeatedIds(const std::vector<ItemEntry>& rows) {
    std::unordered_set<std::string> seen;
    int repeated = 0;
    for (const ItemEntry& row : rows) {
        const std::string key = itemIdKey(row.itemId);
        // IDs "7", " 7" and "7" give 2; blank IDs never enter the set.
        if (!key.empty() && !seen.insert(key).second) {
            ++repeated;
        }
    }
    return repeated;
}

}  // namespace quillet::itemlist
