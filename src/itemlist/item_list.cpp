/*
 * Keeps the rows in one vector and reports each change to the observers before the lock that
 * covered it is released. A public method either takes mutex_ itself or hands over to one that
 * does. The mutex is not recursive, so code that holds it calls only valid(), notify() and
 * deleteRowsLocked(), which take no lock. Entries pass through cleanRow on their way in, so the
 * IDs compared later are cleaned ones. Positions from callers are checked with valid() and lowered
 * by one to index the vector.
 */
#include "itemlist/item_list.h"

#include <algorithm>
#include <unordered_set>

#include "itemlist/duplicate_ids.h"

#include "itemlist/row_cleaning.h"

namespace quillet::itemlist {

// Call with mutex_ held: that is what keeps the messages in the order of the changes when several
// threads write.
void ItemList::notify(ItemListChange::Kind kind, int row) {
    observers_.notify(ItemListChange{kind, row});
}

void ItemList::appendItem(std::string itemName, std::string itemPrice, std::string itemAddress,
                          std::string itemId) {
    appendItem(ItemEntry{std::move(itemName), std::move(itemPrice), std::move(itemAddress),
                         std::move(itemId)});
}

void ItemList::appendItem(ItemEntry entry) {
    std::lock_guard lock(mutex_);
    // The size after the push is the position of the new row: with two rows before, the message
    // carries 3.
    rows_.push_back(Row{cleanRow(std::move(entry)), false});
    notify(ItemListChange::Kind::Appended, static_cast<int>(rows_.size()));
}

int ItemList::appendNew(std::vector<ItemEntry> entries) {
    std::lock_guard lock(mutex_);
    // Built anew from the rows on each call, so deletions and replacements have no second index to
    // keep in step.
    std::unordered_set<std::string> listed;
    for (const Row& r : rows_) {
        listed.insert(itemIdKey(r.entry.itemId));
    }
    int skipped = 0;
    for (ItemEntry& e : entries) {
        // Cleaned before its key is taken, because the keys of the listed rows come from cleaned
        // IDs too.
        ItemEntry clean = cleanRow(std::move(e));
        const std::string key = itemIdKey(clean.itemId);
        // insert() checks and records in one step; `second` is false when the key was there, from
        // a listed row or from an earlier entry of this batch. Two entries with the same new key
        // append one row and return 1.
        if (!key.empty() && !listed.insert(key).second) {
            ++skipped;
            continue;
        }
        rows_.push_back(Row{std::move(clean), false});
        notify(ItemListChange::Kind::Appended, static_cast<int>(rows_.size()));
    }
    return skipped;
}

int ItemList::itemCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(rows_.size());
}

std::string ItemList::rowText(int row, int column) const {
    std::lock_guard lock(mutex_);
    if (!valid(row)) {
        return {};
    }
    const ItemEntry& e = rows_[static_cast<std::size_t>(row - 1)].entry;
    switch (column) {
        case 0:
            return e.itemName;
        case 1:
            return e.itemPrice;
        case 2:
            return e.itemAddress;
        case 3:
            return e.itemId;
        default:
            return {};
    }
}

std::vector<ItemEntry> ItemList::rows() const {
    std::lock_guard lock(mutex_);
    std::vector<ItemEntry> out;
    out.reserve(rows_.size());
    for (const Row& r : rows_) {
        out.push_back(r.entry);
    }
    return out;
}

bool ItemList::deleteRow(int row) {
    std::lock_guard lock(mutex_);
    // An invalid position removes nothing, so the count is 0 and the result false.
    return deleteRowsLocked({row}) == 1;
}

int ItemList::deleteRows(std::vector<int> positions) {
    std::lock_guard lock(mutex_);
    return deleteRowsLocked(std::move(positions));
}

int ItemList::deleteRowsLocked(std::vector<int> positions) {
    // From the bottom up, so that the positions still to go keep their meaning.
    std::sort(positions.begin(), positions.end(), std::greater<>());
    // unique() drops only equal neighbours, so it needs the sort before it. Without it {2, 2}
    // would remove row 2 and then the row that had just moved up into its place.
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    int removed = 0;
    for (int row : positions) {
        if (!valid(row)) {
            continue;
        }
        rows_.erase(rows_.begin() + (row - 1));
        ++removed;
        notify(ItemListChange::Kind::Removed, row);
    }
    return removed;
}

// Observers get one Reset with row 0, not a Removed for each row.
void ItemList::clear() { replaceRows({}); }

void ItemList::replaceRows(std::vector<ItemEntry> entries) {
    std::lock_guard lock(mutex_);
    rows_.clear();
    rows_.reserve(entries.size());
    for (ItemEntry& e : entries) {
        // New rows start unselected, so a replacement also drops the selection.
        rows_.push_back(Row{cleanRow(std::move(e)), false});
    }
    notify(ItemListChange::Kind::Reset, static_cast<int>(rows_.size()));
}

void ItemList::selectRow(int row) { setRowSelected(row, true); }

void ItemList::setRowSelected(int row, bool selected) {
    std::lock_guard lock(mutex_);
    if (!valid(row)) {
        return;
    }
    Row& r = rows_[static_cast<std::size_t>(row - 1)];
    // Setting the state a row already has sends no message.
    if (r.selected != selected) {
        r.selected = selected;
        notify(ItemListChange::Kind::SelectionChanged, row);
    }
}

void ItemList::clearSelection() {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].selected) {
            rows_[i].selected = false;
            notify(ItemListChange::Kind::SelectionChanged, static_cast<int>(i) + 1);
        }
    }
}

bool ItemList::isSelected(int row) const {
    std::lock_guard lock(mutex_);
    return valid(row) && rows_[static_cast<std::size_t>(row - 1)].selected;
}

std::vector<int> ItemList::selectedRows() const {
    std::lock_guard lock(mutex_);
    std::vector<int> out;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].selected) {
            out.push_back(static_cast<int>(i) + 1);
        }
    }
    return out;
}

int ItemList::currentRow() const {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].selected) {
            return static_cast<int>(i) + 1;
        }
    }
    return 0;
}

// Collects the positions itself, because selectedRows() would lock mutex_ a second time. Finding
// and removing under one lock also keeps other threads from shifting the rows in between.
int ItemList::deleteSelected() {
    std::lock_guard lock(mutex_);
    std::vector<int> selected;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].selected) {
            selected.push_back(static_cast<int>(i) + 1);
        }
    }
    return deleteRowsLocked(std::move(selected));
}

int ItemList::addObserver(Observer observer) {
    // The list's own mutex guards the observers too, so none is added or removed halfway through a
    // batch of messages.
    std::lock_guard lock(mutex_);
    return observers_.add(std::move(observer));
}

void ItemList::removeObserver(int id) {
    std::lock_guard lock(mutex_);
    observers_.remove(id);
}

}  // namespace quillet::itemlist
