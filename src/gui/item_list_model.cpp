#include "gui/item_list_model.h"

#include <QMetaObject>

#include <algorithm>
#include <array>

#include "gui/gbk_qstring.h"

namespace quillet::gui {
namespace {

constexpr int kColumns = 4;

// In the order of the column numbers given to rowText(): 0 is the name, 2 the address.
const std::array<QString, kColumns>& headers() {
    static const std::array<QString, kColumns> names{QStringLiteral("名称"), QStringLiteral("价格"),
                                                     QStringLiteral("宝贝地址"), QStringLiteral("ID")};
    return names;
}

}  // namespace

ItemListModel::ItemListModel(itemlist::ItemList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
    // The observer comes first, so that no row falls between the count and the first report; an
    // append reported before the count was taken is recognised by its position and not repeated.
    observerId_ = list_.addObserver([this](const itemlist::ItemListChange& change) { queueChange(change); });
    rows_ = list_.itemCount();
}

ItemListModel::~ItemListModel() { list_.removeObserver(observerId_); }

void ItemListModel::queueChange(const itemlist::ItemListChange& change) {
    std::lock_guard lock(pendingMutex_);
    pending_.push_back(change);
    // One posted call serves all changes that gather before it runs. catchUp() clears the flag
    // under the same lock as the swap, so a later change posts anew.
    if (!catchUpQueued_) {
        catchUpQueued_ = true;
        QMetaObject::invokeMethod(this, &ItemListModel::catchUp, Qt::QueuedConnection);
    }
}

void ItemListModel::catchUp() {
    std::vector<itemlist::ItemListChange> changes;
    {
        std::lock_guard lock(pendingMutex_);
        changes.swap(pending_);
        catchUpQueued_ = false;
    }
    using Kind = itemlist::ItemListChange::Kind;
    // Several removals, or any replacement, are told to the views as one reset: a view handles
    // each removal by itself, which takes seconds for thousands of rows.
    int removals = 0;
    bool reset = false;
    bool selection = false;
    int finalRows = rows_;
    for (const itemlist::ItemListChange& change : changes) {
        switch (change.kind) {
            case Kind::Appended: finalRows = std::max(finalRows, change.row); break;
            case Kind::Removed:
                ++removals;
                finalRows -= change.row >= 1 && change.row <= finalRows ? 1 : 0;
                break;
            case Kind::Reset:
                reset = true;
                finalRows = change.row;
                break;
            case Kind::SelectionChanged: selection = true; break;
        }
    }
    applying_ = true;
    if (reset || removals > 1) {
        beginResetModel();
        rows_ = finalRows;
        endResetModel();
    } else {
        for (std::size_t i = 0; i < changes.size(); ++i) {
            // A run of appends is one insertion.
            if (changes[i].kind == Kind::Appended) {
                while (i + 1 < changes.size() && changes[i + 1].kind == Kind::Appended) {
                    ++i;
                }
            }
            apply(changes[i]);
        }
    }
    applying_ = false;
    if (reset || removals > 0 || selection) {
        emit selectionStale();
    }
}

void ItemListModel::apply(const itemlist::ItemListChange& change) {
    using Kind = itemlist::ItemListChange::Kind;
    switch (change.kind) {
        case Kind::Appended:
            if (change.row > rows_) {
                beginInsertRows({}, rows_, change.row - 1);
                rows_ = change.row;
                endInsertRows();
            }
            break;
        case Kind::Removed:
            if (change.row >= 1 && change.row <= rows_) {
                beginRemoveRows({}, change.row - 1, change.row - 1);
                --rows_;
                endRemoveRows();
            }
            break;
        case Kind::Reset:
            beginResetModel();
            rows_ = change.row;
            endResetModel();
            break;
        case Kind::SelectionChanged:
            break;
    }
}

// A valid parent is a cell, and cells have no children in a table.
int ItemListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ItemListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns; }

QVariant ItemListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) {
        return {};
    }
    return fromGbk(list_.rowText(index.row() + 1, index.column()));
}

QVariant ItemListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumns) {
        return {};
    }
    return headers()[static_cast<std::size_t>(section)];
}

}  // namespace quillet::gui
