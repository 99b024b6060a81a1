#pragma once

#include <string>

namespace quillet::itemlist {

// One row of the item list; the columns are numbered 0 to 3 in this order.
struct ItemEntry {
    std::string itemName;
    std::string itemPrice;
    std::string itemAddress;
    std::string itemId;

    bool operator==(const ItemEntry&) const = default;
};

}  // namespace quillet::itemlist
