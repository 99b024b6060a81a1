#pragma once

#include <QTimer>
#include <QWidget>

#include <filesystem>
#include <functional>

namespace quillet::app {
class OperationLog;
class UserInterface;
}  // namespace quillet::app

namespace quillet::itemlist {
class ItemList;
}

class QAction;
class QItemSelection;
class QLabel;
class QMenu;
class QPushButton;
class QTreeView;
class QVBoxLayout;

namespace quillet::gui {

class ItemListModel;

// The list area `图片框1` of the harvest page: the item list `超级列表框1`, the count label, the
// list buttons and the menu "列表菜单". The view shows the core's list and mirrors its selection
// both ways, so that what is highlighted is what the core deletes, copies and opens.
class ListArea : public QWidget {
    Q_OBJECT

public:
    ListArea(itemlist::ItemList& list, app::UserInterface& ui, app::OperationLog& log,
             std::filesystem::path runDirectory, QWidget* parent = nullptr);
    ~ListArea() override;

    // Puts the run buttons into the right column, under the list buttons.
    void addRunButtons(QWidget* runButtons);

    // The controls a run takes from the user (`RunControls` switches them); "导出列表" stays usable.
    QTreeView* view() const { return view_; }
    QPushButton* deleteButton() const { return deleteButton_; }
    QPushButton* clearButton() const { return clearButton_; }
    QPushButton* importButton() const { return importButton_; }
    QMenu* menu() const { return menu_; }

    // Tells whether a shop or category harvest is still adding rows, for the question of "清空".
    void setCrawlingProbe(std::function<bool()> crawling) { crawling_ = std::move(crawling); }

    // Where the spreadsheet view writes its workbook.
    std::filesystem::path workbookPath() const;

    // How long after a change of the rows or of the view's width the columns are fitted again.
    static constexpr int kFitColumnsDelayMs = 100;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void deleteSelected();
    void clearList();
    void importList();
    void exportList();
    void copyItemAddress();
    void copyItemName();
    void openItemInBrowser();
    void openListInSpreadsheet();

    QPushButton* addButton(const QString& objectName, const QString& text, void (ListArea::*action)());
    QAction* addMenuEntry(const QString& text, void (ListArea::*action)());
    // Runs a user operation; whatever it throws ends as a log line, never in the event loop.
    void guarded(const std::function<void()>& operation);
    void showItemCount();
    void viewSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    // Selects on screen exactly the rows the list has selected.
    void mirrorListSelection();
    // Price, address and ID as wide as their texts (the address at most a third of the view);
    // the name takes the rest.
    void fitColumns();
    void scheduleFitColumns();

    itemlist::ItemList& list_;
    app::UserInterface& ui_;
    app::OperationLog& log_;
    std::filesystem::path runDirectory_;
    std::function<bool()> crawling_;

    ItemListModel* model_ = nullptr;
    QTreeView* view_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* importButton_ = nullptr;
    QVBoxLayout* buttonColumn_ = nullptr;
    QMenu* menu_ = nullptr;
    QTimer fitColumnsTimer_;
    bool mirroringList_ = false;
};

}  // namespace quillet::gui
