#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "app/observer_list.h"
#include "itemlist/item_entry.h"

namespace quillet::itemlist {

// What changed in the list. Rows are 1-based positions as they were when the change was made.
struct ItemListChange {
    enum class Kind {
        Appended,          // one row added at `row`, the new bottom
        Removed,           // the row at `row` removed; the rows below moved up
        Reset,             // rows replaced (cleared, imported) or several removed at once; `row`
                           // is the new count
        SelectionChanged,  // the selection of `row` changed
    };
    Kind kind;
    int row;
};

// The list of harvested items that the next run copies. Every operation is atomic: a row is
// added whole and a read returns a whole cell, from any thread. Positions are counted from 1.
// Rows are stored cleaned (cleanRow), so that a list file keeps one line per row.
class ItemList {
public:
    // Told of every change in the order the changes were made, on the thread that made it,
    // while the list is locked: observers must be quick and must not call back into the list.
    using Observer = app::ObserverList<ItemListChange>::Observer;

    void appendItem(std::string itemName, std::string itemPrice, std::string itemAddress,
                    std::string itemId);
    void appendItem(ItemEntry entry);
    // Appends the rows whose item ID is not listed yet, in order, and returns how many were
    // skipped. The check and the appends are one step, so rows of the same item from several
    // threads end up listed once. Rows without an item ID are always appended.
    int appendNew(std::vector<ItemEntry> entries);

    int itemCount() const;
    // Counts the changes of the rows (not of the selection): equal revisions, equal rows.
    std::uint64_t revision() const;
    // The cell of column 0..3 of a row; empty outside the list.
    std::string rowText(int row, int column) const;
    std::vector<ItemEntry> rows() const;

    bool deleteRow(int row);
    // Removes every listed row; the others keep their order. Returns how many went. Observers
    // hear Removed for one row and Reset for more.
    int deleteRows(std::vector<int> positions);
    void clear();
    void replaceRows(std::vector<ItemEntry> rows);

    // Adds a row to the selection, leaving the other selected rows selected.
    void selectRow(int row);
    void setRowSelected(int row, bool selected);
    void clearSelection();
    bool isSelected(int row) const;
    std::vector<int> selectedRows() const;
    // The first selected row from the top, 0 when none is selected.
    int currentRow() const;
    // Removes the selected rows. Returns how many went.
    int deleteSelected();

    int addObserver(Observer observer);
    void removeObserver(int id);

private:
    struct Row {
        ItemEntry entry;
        bool selected = false;
    };

    bool valid(int row) const { return row >= 1 && row <= static_cast<int>(rows_.size()); }
    void notify(ItemListChange::Kind kind, int row);
    int deleteRowsLocked(std::vector<int> positions);

    mutable std::mutex mutex_;
    std::vector<Row> rows_;
    std::uint64_t revision_ = 0;
    app::ObserverList<ItemListChange> observers_;
};

}  // namespace quillet::itemlist
