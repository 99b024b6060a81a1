#include "itemlist/item_list.h"

#include <unordered_set>

#include "itemlist/duplicate_ids.h"

#include "itemlist/row_cleaning.h"

namespace quillet::itemlist {

void ItemList::notify(ItemListChange::Kind kind, int row) {
    if (kind != ItemListChange::Kind::SelectionChanged) {
        ++revision_;
    }
    observers_.notify(ItemListChange{kind, row});
}

std::uint64_t ItemList::revision() const {
    std::lock_guard lock(mutex_);
    return revision_;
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
    std::vector<bool> going(rows_.size(), false);
    int removed = 0;
    int only = 0;
    for (int row : positions) {
        if (valid(row) && !going[static_cast<std::size_t>(row - 1)]) {
            going[static_cast<std::size_t>(row - 1)] = true;
            ++removed;
            only = row;
        }
    }
    if (removed == 0) {
        return 0;
    }
    // One pass however many go, so that taking thousands of rows costs no more than moving the
    // rest once.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (!going[i]) {
            if (kept != i) {
                rows_[kept] = std::move(rows_[i]);
            }
            ++kept;
        }
    }
    rows_.resize(kept);
    if (removed == 1) {
        notify(ItemListChange::Kind::Removed, only);
    } else {
        notify(ItemListChange::Kind::Reset, static_cast<int>(rows_.size()));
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
