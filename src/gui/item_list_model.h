#pragma once

#include <QAbstractTableModel>

#include <mutex>
#include <vector>

#include "itemlist/item_list.h"

namespace quillet::gui {

// The core's item list as a table for a view. The rows stay in the list: cells are read from it
// when drawn. The list tells its observers under its own lock and on any thread, so changes are
// only queued there and applied here on the user-interface thread, in the order they were made.
class ItemListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ItemListModel(itemlist::ItemList& list, QObject* parent = nullptr);
    ~ItemListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Applies every change reported so far; afterwards the view shows the list as it is. Appends
    // in a row become one insertion; several removals or a replacement become one reset.
    void catchUp();
    // True while catchUp() moves rows, so that selection changes it causes are told apart from
    // the user's.
    bool applyingChanges() const { return applying_; }

signals:
    // catchUp() removed or replaced rows, or the list's selection changed: the views take the
    // list's whole selection again (as a few ranges: a view slows down with every range it holds).
    void selectionStale();

private:
    void queueChange(const itemlist::ItemListChange& change);
    void apply(const itemlist::ItemListChange& change);

    itemlist::ItemList& list_;
    int observerId_ = 0;
    int rows_ = 0;  // the rows the views have been told of
    bool applying_ = false;

    std::mutex pendingMutex_;
    std::vector<itemlist::ItemListChange> pending_;
    bool catchUpQueued_ = false;
};

}  // namespace quillet::gui
