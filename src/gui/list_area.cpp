#include "gui/list_area.h"

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

#include "app/operation_log.h"
#include "app/user_interface.h"
#include "gui/control_names.h"
#include "gui/gbk_qstring.h"
#include "gui/item_list_model.h"
#include "gui/list_workbook.h"
#include "itemlist/item_list.h"
#include "itemlist/list_commands.h"
#include "text/gbk_codec.h"

namespace quillet::gui {
namespace {

constexpr int kButtonWidth = 72;
constexpr int kButtonHeight = 24;
// Rows measured when a column is sized to its contents: those on screen and this many more, so
// that a list of any length is measured in the same short time.
constexpr int kMeasuredRows = 100;
// The address is the longest text and the least read: it takes at most this share of the view.
constexpr int kAddressShareOfView = 3;

// Only web addresses go to the browser: a list file may bring paths or other schemes that would
// make the desktop open or run something else.
bool isWebAddress(const QUrl& url) {
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
           !url.host().isEmpty();
}

// Read from the ranges, not cell by cell: a selection may span thousands of rows.
QSet<int> rowsOf(const QItemSelection& selection) {
    QSet<int> rows;
    for (const QItemSelectionRange& range : selection) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            rows.insert(row);
        }
    }
    return rows;
}

}  // namespace

ListArea::ListArea(itemlist::ItemList& list, app::UserInterface& ui, app::OperationLog& log,
                   std::filesystem::path runDirectory, QWidget* parent)
    : QWidget(parent), list_(list), ui_(ui), log_(log), runDirectory_(std::move(runDirectory)) {
    setObjectName(names::kListArea);

    model_ = new ItemListModel(list_, this);
    view_ = new QTreeView(this);
    view_->setObjectName(names::kItemList);
    view_->setModel(model_);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->header()->setStretchLastSection(false);
    view_->header()->setResizeContentsPrecision(kMeasuredRows);
    view_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view_->setMinimumWidth(420);
    view_->viewport()->installEventFilter(this);
    fitColumnsTimer_.setSingleShot(true);
    fitColumnsTimer_.setInterval(kFitColumnsDelayMs);
    connect(&fitColumnsTimer_, &QTimer::timeout, this, &ListArea::fitColumns);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);

    auto* column = new QVBoxLayout;
    auto* countRow = new QHBoxLayout;
    auto* countCaption = new QLabel(QStringLiteral("宝贝数："), this);
    countCaption->setObjectName(names::kItemCountCaption);
    countLabel_ = new QLabel(QStringLiteral("0"), this);
    countLabel_->setObjectName(names::kItemCount);
    countRow->addWidget(countCaption);
    countRow->addWidget(countLabel_, 1);
    column->addLayout(countRow);
    buttonColumn_ = column;
    deleteButton_ = addButton(names::kDeleteRows, QStringLiteral("删除"), &ListArea::deleteSelected);
    clearButton_ = addButton(names::kClearList, QStringLiteral("清空"), &ListArea::clearList);
    importButton_ = addButton(names::kImportList, QStringLiteral("导入列表"), &ListArea::importList);
    addButton(names::kExportList, QStringLiteral("导出列表"), &ListArea::exportList);
    column->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_, 1);
    layout->addLayout(column);

    menu_ = new QMenu(QStringLiteral("列表菜单"), this);
    menu_->setObjectName(names::kListMenu);
    addMenuEntry(QStringLiteral("导出宝贝列表"), &ListArea::exportList);
    addMenuEntry(QStringLiteral("用IE打开宝贝链接"), &ListArea::openItemInBrowser);
    addMenuEntry(QStringLiteral("用EXCEL打开宝贝列表"), &ListArea::openListInSpreadsheet);
    menu_->addSeparator();
    addMenuEntry(QStringLiteral("复制宝贝地址"), &ListArea::copyItemAddress);
    addMenuEntry(QStringLiteral("复制宝贝名称"), &ListArea::copyItemName);
    addMenuEntry(QStringLiteral("删除选中宝贝"), &ListArea::deleteSelected);
    menu_->addSeparator();
    connect(view_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(view_->viewport()->mapToGlobal(at)); });

    connect(model_, &QAbstractItemModel::rowsInserted, this, &ListArea::showItemCount);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ListArea::showItemCount);
    connect(model_, &QAbstractItemModel::modelReset, this, &ListArea::showItemCount);
    connect(model_, &QAbstractItemModel::rowsInserted, this, &ListArea::scheduleFitColumns);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &ListArea::scheduleFitColumns);
    connect(model_, &QAbstractItemModel::modelReset, this, &ListArea::scheduleFitColumns);
    // A view keeps its selection through removals in its own way; the list's is the one that
    // counts.
    connect(model_, &ItemListModel::selectionStale, this, &ListArea::mirrorListSelection);
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ListArea::viewSelectionChanged);

    showItemCount();
    mirrorListSelection();
    fitColumns();
}

ListArea::~ListArea() = default;

bool ListArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_->viewport() && event->type() == QEvent::Resize) {
        scheduleFitColumns();
    }
    return QWidget::eventFilter(watched, event);
}

void ListArea::scheduleFitColumns() {
    if (!fitColumnsTimer_.isActive()) {
        fitColumnsTimer_.start();
    }
}

void ListArea::fitColumns() {
    QHeaderView* header = view_->header();
    // The tree's own measure (rows on screen and kMeasuredRows more), public through its base.
    const QAbstractItemView* measured = view_;
    const int view = view_->viewport()->width();
    for (int column = 1; column < model_->columnCount(); ++column) {
        int wanted = std::max(header->sectionSizeHint(column), measured->sizeHintForColumn(column));
        if (column == 2) {
            wanted = std::min(wanted, std::max(header->sectionSizeHint(column), view / kAddressShareOfView));
        }
        if (header->sectionSize(column) != wanted) {
            header->resizeSection(column, wanted);
        }
    }
}

QPushButton* ListArea::addButton(const QString& objectName, const QString& text, void (ListArea::*action)()) {
    auto* button = new QPushButton(text, this);
    button->setObjectName(objectName);
    button->setMinimumSize(kButtonWidth, kButtonHeight);
    connect(button, &QPushButton::clicked, this, [this, action] { guarded([this, action] { (this->*action)(); }); });
    buttonColumn_->addWidget(button);
    return button;
}

QAction* ListArea::addMenuEntry(const QString& text, void (ListArea::*action)()) {
    QAction* entry = menu_->addAction(text);
    entry->setObjectName(text);
    connect(entry, &QAction::triggered, this, [this, action] { guarded([this, action] { (this->*action)(); }); });
    return entry;
}

void ListArea::addRunButtons(QWidget* runButtons) {
    runButtons->setParent(this);
    // Under the list buttons, with the stretch kept at the bottom.
    buttonColumn_->insertWidget(buttonColumn_->count() - 1, runButtons);
}

std::filesystem::path ListArea::workbookPath() const { return runDirectory_ / "temp.xlsx"; }

// The model catches up after a failure too, so rows that an operation added before it threw are
// shown.
void ListArea::guarded(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const std::exception& error) {
        log_.appendLog(text::utf8ToGbk(std::string("  操作失败：") + error.what() + "\r\n"));
    } catch (...) {
        log_.appendLog(text::utf8ToGbk("  操作失败！\r\n"));
    }
    // Whatever the operation changed is on screen before the next event.
    model_->catchUp();
}

// Counts the model's rows rather than the list's, so the label agrees with the table even while
// changes are still queued.
void ListArea::showItemCount() { countLabel_->setText(QString::number(model_->rowCount())); }

void ListArea::viewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // Rows moved by a list change are not the user's doing, and rows the list selected itself are
    // already selected there.
    if (model_->applyingChanges() || mirroringList_) {
        return;
    }
    // Qt reports only the difference. Moving the highlight from model row 2 to 5 gives deselected
    // {2} and selected {5}, so the list gets row 3 off and row 6 on.
    for (int row : rowsOf(deselected)) {
        list_.setRowSelected(row + 1, false);
    }
    for (int row : rowsOf(selected)) {
        list_.setRowSelected(row + 1, true);
    }
}

void ListArea::mirrorListSelection() {
    QItemSelection wanted;
    QSet<int> wantedRows;
    const int lastColumn = model_->columnCount() - 1;
    const std::vector<int> selected = list_.selectedRows();
    // Consecutive rows as one range: a selection of thousands of rows is then a few ranges.
    for (std::size_t i = 0; i < selected.size();) {
        std::size_t end = i;
        while (end + 1 < selected.size() && selected[end + 1] == selected[end] + 1) {
            ++end;
        }
        const int first = selected[i];
        const int last = std::min(selected[end], model_->rowCount());
        if (first <= last) {
            wanted.select(model_->index(first - 1, 0), model_->index(last - 1, lastColumn));
            for (int row = first; row <= last; ++row) {
                wantedRows.insert(row - 1);
            }
        }
        i = end + 1;
    }
    QItemSelectionModel* selection = view_->selectionModel();
    if (rowsOf(selection->selection()) == wantedRows) {
        return;
    }
    mirroringList_ = true;
    selection->select(wanted, QItemSelectionModel::ClearAndSelect);
    mirroringList_ = false;
}

void ListArea::deleteSelected() { list_.deleteSelected(); }

// The probe is optional, and calling an empty std::function throws; unset, it counts as no harvest
// running.
void ListArea::clearList() { itemlist::clearList(list_, ui_, crawling_ && crawling_()); }

void ListArea::importList() { itemlist::importList(list_, ui_, log_); }

void ListArea::exportList() { itemlist::exportList(list_, ui_); }

void ListArea::copyItemAddress() {
    QGuiApplication::clipboard()->setText(fromGbk(list_.rowText(list_.currentRow(), 2)));
}

void ListArea::copyItemName() {
    QGuiApplication::clipboard()->setText(fromGbk(list_.rowText(list_.currentRow(), 0)));
}

void ListArea::openItemInBrowser() {
    const int row = list_.currentRow();
    // List rows start at 1, so 0 means there is no current row.
    if (row == 0) {
        return;
    }
    const QUrl address(fromGbk(list_.rowText(row, 2)).trimmed());
    if (!isWebAddress(address)) {
        ui_.showMessage(text::gbk("提示"), text::gbk("只能在浏览器中打开以 http:// 或 https:// 开头的宝贝地址！"));
        return;
    }
    QDesktopServices::openUrl(address);
}

void ListArea::openListInSpreadsheet() {
    const std::filesystem::path file = workbookPath();
    const base::Status written = writeListWorkbook(file, list_.rows());
    if (!written.ok()) {
        ui_.showMessage(text::gbk("提示"), text::gbk("宝贝列表无法在表格中打开！\r\n") + written.reason());
        return;
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFile::decodeName(file.c_str())))) {
        log_.appendLog(text::gbk("  没有找到打开表格文件的程序：temp.xlsx\r\n"));
    }
}

}  // namespace quillet::gui
