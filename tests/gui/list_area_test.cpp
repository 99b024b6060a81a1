#include <QtTest>

#include <QAction>
#include <QClipboard>
#include <QDesktopServices>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <thread>

#include "app/file_bytes.h"
#include "app/operation_log.h"
#include "gui/control_names.h"
#include "gui/gbk_qstring.h"
#include "gui/list_area.h"
#include "gui/qt_user_interface.h"
#include "itemlist/item_list.h"
#include "support/temp_dir.h"
#include "support/zip_entries.h"
#include "text/gbk_codec.h"

namespace names = quillet::gui::names;

using quillet::gui::fromGbk;
using quillet::gui::ListArea;
using quillet::gui::QtUserInterface;
using quillet::itemlist::ItemEntry;
using quillet::itemlist::ItemList;
using quillet::text::gbk;

// Stands in for the desktop's browser and file opener.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    // Kept in the order of the calls; tests compare the whole list, so an address opened twice
    // fails them too.
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this through the meta-object by the name given to setUrlHandler, so
    // it has to stay a slot named open that takes one QUrl.
    void open(const QUrl& url) { urls << url; }
};

// A user who takes a while over the save dialog: meanwhile the first row goes and a row comes.
class SlowChooser : public QtUserInterface {
public:
    // Holds a reference to the list and does not own it, so the list must outlive the chooser.
    explicit SlowChooser(ItemList& list) : list_(list) {}
    // Changes the list before it takes the queued answer. An export that copied its rows before
    // asking would write the deleted first row and miss the new one: a list with IDs 1 and 2 holds
    // 2 and 33 by the time the path comes back.
    std::optional<std::filesystem::path> chooseFile(const quillet::app::FileDialog& dialog) override {
        list_.deleteRow(1);
        list_.appendItem(gbk("晚到"), "3.5", "http://late.example/3", "33");
        return QtUserInterface::chooseFile(dialog);
    }

private:
    ItemList& list_;
};

// A list area over a list of its own, with dialogs answered from the queue.
struct Area {
    using MakeSeam = std::function<std::unique_ptr<QtUserInterface>(ItemList&)>;

    // makeSeam receives the list that is already filled, which lets a test supply a user interface
    // that acts on the rows; an empty function gives the plain QtUserInterface.
    explicit Area(std::vector<ItemEntry> rows = {}, const MakeSeam& makeSeam = {}) {
        list.replaceRows(std::move(rows));
        ui = makeSeam ? makeSeam(list) : std::make_unique<QtUserInterface>();
        // From here dialogs take queued answers, so no modal window can stop the test. It has to
        // come before the first click.
        ui->setAnswerFromQueueOnly(true);
        area = std::make_unique<ListArea>(list, *ui, log, dir.path());
        // The view needs a size and a shown window to lay out its rows, whose rectangles click()
        // relies on. The geometry test also depends on this size.
        area->resize(687, 248);
        area->show();
    }

    QTreeView* view() const { return area->findChild<QTreeView*>(names::kItemList); }
    QPushButton* button(const QString& name) const { return area->findChild<QPushButton*>(name); }
    QAction* entry(const QString& text) const { return area->findChild<QAction*>(text); }
    QString count() const { return area->findChild<QLabel*>(names::kItemCount)->text(); }

    // Clicks row `row` (from 1) of the view, holding `modifiers`.
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) const {
        // click(2) takes model index 1. visualRect answers in viewport coordinates, which is why
        // the click goes to the viewport and not to the view. The row has to be scrolled into
        // sight, so tests click in short lists.
        QTreeView* v = view();
        const QRect rect = v->visualRect(v->model()->index(row - 1, 0));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    // The item IDs in list order. They differ within a test's rows, so they tell which rows are
    // left even where the names are equal.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const ItemEntry& e : list.rows()) {
            out.push_back(e.itemId);
        }
        return out;
    }

    // Members are destroyed in reverse order: the area goes first, then the user interface, the
    // log and the list it was built with, and the directory last. Keep this order when adding a
    // member.
    quillet::testing::TempDir dir;
    ItemList list;
    quillet::app::OperationLog log;
    std::unique_ptr<QtUserInterface> ui;
    std::unique_ptr<ListArea> area;
};

// The parameters are not in the order of ItemEntry's fields: here the ID is second and the price
// last, there the price is second and the ID last. Name and a given address go through gbk(),
// while price and ID are stored as passed. Without an address one is made from the ID, so ID 2
// gets an address ending in /2.
ItemEntry row(const std::string& name, const std::string& id, const std::string& address = "",
              const std::string& price = "") {
    return ItemEntry{gbk(name), price, address.empty() ? "http://item.example/" + id : gbk(address), id};
}

class ListAreaTest : public QObject {
    Q_OBJECT

private slots:
    void controlsCarryTheirNamesAndTexts() {
        Area a({row("甲", "1"), row("乙", "2")});
        QVERIFY(a.view() != nullptr);
        QCOMPARE(a.area->objectName(), names::kListArea);
        QCOMPARE(a.area->findChild<QLabel*>(names::kItemCountCaption)->text(), QStringLiteral("宝贝数："));
        QCOMPARE(a.count(), QStringLiteral("2"));
        const QList<std::pair<QString, const char*>> buttons{{names::kDeleteRows, "删除"},
                                                             {names::kClearList, "清空"},
                                                             {names::kImportList, "导入列表"},
                                                             {names::kExportList, "导出列表"}};
        for (const auto& [name, text] : buttons) {
            QVERIFY2(a.button(name) != nullptr, qPrintable(name));
            QCOMPARE(a.button(name)->text(), QString::fromUtf8(text));
        }
        QAbstractItemModel* model = a.view()->model();
        const QStringList headers{QStringLiteral("名称"), QStringLiteral("价格"), QStringLiteral("宝贝地址"),
                                  QStringLiteral("ID")};
        for (int column = 0; column < headers.size(); ++column) {
            QCOMPARE(model->headerData(column, Qt::Horizontal).toString(), headers[column]);
            // No header is cut off.
            QVERIFY(a.view()->columnWidth(column) >= a.view()->header()->sectionSizeHint(column));
        }
        QCOMPARE(model->data(model->index(1, 0)).toString(), QStringLiteral("乙"));
        QCOMPARE(model->data(model->index(1, 3)).toString(), QStringLiteral("2"));
        QCOMPARE(a.view()->selectionMode(), QAbstractItemView::ExtendedSelection);

        QMenu* menu = a.area->findChild<QMenu*>(names::kListMenu);
        QVERIFY(menu != nullptr);
        QStringList entries;
        for (QAction* action : menu->actions()) {
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        QCOMPARE(entries, (QStringList{QStringLiteral("导出宝贝列表"), QStringLiteral("用IE打开宝贝链接"),
                                       QStringLiteral("用EXCEL打开宝贝列表"), QStringLiteral("-"),
                                       QStringLiteral("复制宝贝地址"), QStringLiteral("复制宝贝名称"),
                                       QStringLiteral("删除选中宝贝"), QStringLiteral("-")}));

        // A right click on the list pops the menu up.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                a.view()->viewport()->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(a.view()->viewport(), &event);
        QTRY_VERIFY(menu->isVisible());
        menu->close();
    }

    // Rows appended by other threads reach the view; the list never waits for the window while
    // it tells of them (the appending thread ends before the window handles any event).
    void rowsFromOtherThreadsAppearInOrder() {
        Area a({row("先", "1")});
        std::thread crawler([&] {
            // Starts at 2 because one row is already there: 199 appended rows make 200, and the
            // last ID is 200 as well.
            for (int i = 2; i <= 200; ++i) {
                a.list.appendItem(row("后", std::to_string(i)));
            }
        });
        crawler.join();
        // QTRY_COMPARE runs the event loop until the values match or its time is up. A plain
        // QCOMPARE here would read the label before the changes were handled.
        QTRY_COMPARE(a.count(), QStringLiteral("200"));
        QAbstractItemModel* model = a.view()->model();
        QCOMPARE(model->rowCount(), 200);
        // Checks both ends: model row 199 is the last row appended, and model row 0 is still the
        // one from before the thread.
        QCOMPARE(model->data(model->index(199, 3)).toString(), QStringLiteral("200"));
        QCOMPARE(model->data(model->index(0, 0)).toString(), QStringLiteral("先"));
    }

    // Names repeat, so only positions tell the rows apart; both ways of deleting remove exactly
    // the rows the user selected.
    void deletingRemovesExactlyTheSelectedRows() {
        for (const QString& control : {names::kDeleteRows, QStringLiteral("删除选中宝贝")}) {
            Area a({row("同名", "1"), row("同名", "2"), row("别的", "3"), row("同名", "4"), row("同名", "5")});
            a.click(2);
            a.click(4, Qt::ControlModifier);
            a.click(5, Qt::ControlModifier);
            a.click(5, Qt::ControlModifier);  // and unselected again
            QCOMPARE(a.list.selectedRows(), (std::vector<int>{2, 4}));
            if (QPushButton* button = a.button(control)) {
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                a.entry(control)->trigger();
            }
            QCOMPARE(a.ids(), (std::vector<std::string>{"1", "3", "5"}));
            QCOMPARE(a.count(), QStringLiteral("3"));
            QCOMPARE(a.view()->model()->rowCount(), 3);
            QVERIFY(a.view()->selectionModel()->selectedRows().isEmpty());

            // With nothing selected, nothing goes.
            QTest::mouseClick(a.button(names::kDeleteRows), Qt::LeftButton);
            QCOMPARE(a.ids(), (std::vector<std::string>{"1", "3", "5"}));
        }
    }

    // A row the core selects (as a run does) is highlighted, and deleting then takes that row.
    void rowsSelectedByTheCoreAreShownSelected() {
        Area a({row("一", "1"), row("二", "2"), row("三", "3")});
        std::thread worker([&] { a.list.selectRow(3); });
        worker.join();
        QTRY_VERIFY(a.view()->selectionModel()->isRowSelected(2, {}));
        QVERIFY(!a.view()->selectionModel()->isRowSelected(0, {}));
        a.click(1, Qt::ControlModifier);
        QCOMPARE(a.list.selectedRows(), (std::vector<int>{1, 3}));
        QTest::mouseClick(a.button(names::kDeleteRows), Qt::LeftButton);
        QCOMPARE(a.ids(), (std::vector<std::string>{"2"}));
    }

    // When the core removes a selected row (a run's end removes the copied rows), the rows
    // below keep their selection in the core and on screen.
    void aRowRemovedByTheCoreLeavesTheOtherSelectionsAlone() {
        Area a({row("一", "1"), row("二", "2"), row("三", "3"), row("四", "4")});
        a.click(2);
        a.click(3, Qt::ControlModifier);
        std::thread run([&] { a.list.deleteRow(2); });
        run.join();
        QTRY_COMPARE(a.count(), QStringLiteral("3"));
        QCOMPARE(a.list.selectedRows(), (std::vector<int>{2}));
        QCOMPARE(a.view()->selectionModel()->selectedRows().size(), 1);
        QVERIFY(a.view()->selectionModel()->isRowSelected(1, {}));
        QTest::mouseClick(a.button(names::kDeleteRows), Qt::LeftButton);
        QCOMPARE(a.ids(), (std::vector<std::string>{"1", "4"}));
    }

    // Deleting thousands of selected rows reaches the view as one reset, not a removal per row,
    // and the rows left keep their selection on screen.
    void aLargeDeleteIsOneReset() {
        std::vector<ItemEntry> rows;
        for (int i = 1; i <= 20000; ++i) {
            rows.push_back(row("宝贝", std::to_string(i)));
        }
        Area a(std::move(rows));
        for (int r = 1; r <= 20000; ++r) {
            a.list.setRowSelected(r, r != 7 && r != 19999);
        }
        a.list.setRowSelected(19999, false);
        QTRY_COMPARE(a.view()->selectionModel()->selectedRows().size(), 19998);
        QAbstractItemModel* model = a.view()->model();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
        QTest::mouseClick(a.button(names::kDeleteRows), Qt::LeftButton);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(removals.count(), 0);
        QCOMPARE(a.count(), QStringLiteral("2"));
        QCOMPARE(a.ids(), (std::vector<std::string>{"7", "19999"}));
        QCOMPARE(model->data(model->index(1, 3)).toString(), QStringLiteral("19999"));

        // Several single removals coming together are one reset as well.
        a.list.appendItem(row("再", "3"));
        a.list.selectRow(3);
        std::thread run([&] {
            a.list.deleteRow(1);
            a.list.deleteRow(1);
        });
        run.join();
        QTRY_COMPARE(a.count(), QStringLiteral("1"));
        QCOMPARE(resets.count(), 2);
        QCOMPARE(removals.count(), 0);
        QVERIFY(a.view()->selectionModel()->isRowSelected(0, {}));
    }

    // Price, address and ID are as wide as their texts and the name takes the rest, so that
    // every column is in sight at the window's width.
    void columnsFitTheirTextsAndTheNameTakesTheRest() {
        Area a({row("名字", "1"), row("另一个名字", "520000000001", "http://item.example/item.htm?id=520000000001", "1234.56")});
        QVERIFY(QTest::qWaitForWindowExposed(a.area.get()));
        QTreeView* view = a.view();
        QHeaderView* header = view->header();
        const QFontMetrics metrics(view->font());
        QTRY_VERIFY(header->sectionSize(3) > metrics.horizontalAdvance(QStringLiteral("520000000001")));
        QVERIFY(header->sectionSize(1) > metrics.horizontalAdvance(QStringLiteral("1234.56")));
        QVERIFY(header->sectionSize(1) >= header->sectionSizeHint(1));
        QVERIFY(header->sectionSize(0) > header->sectionSize(3));
        QCOMPARE(header->length(), view->viewport()->width());
        QVERIFY(header->sectionSize(2) <= view->viewport()->width() / 3 + 1);

        // A longer ID arriving widens its column again.
        const int before = header->sectionSize(3);
        a.list.appendItem(row("长", "52000000000000000001"));
        QTRY_VERIFY(header->sectionSize(3) > before);
        QCOMPARE(header->length(), view->viewport()->width());
    }

    void clearingAsksFirstAndNoKeepsTheList() {
        Area a({row("一", "1"), row("二", "2")});
        a.ui->queueAnswer(quillet::app::MessageAnswer::No);
        QTest::mouseClick(a.button(names::kClearList), Qt::LeftButton);
        QCOMPARE(a.ids(), (std::vector<std::string>{"1", "2"}));
        QCOMPARE(a.count(), QStringLiteral("2"));
        QCOMPARE(a.ui->shownMessages().size(), std::size_t{1});
        QCOMPARE(a.ui->shownMessages()[0].buttons, quillet::app::MessageButtons::YesNo);
        QVERIFY(fromGbk(a.ui->shownMessages()[0].text).contains(QStringLiteral("清空")));
        QVERIFY(!fromGbk(a.ui->shownMessages()[0].text).contains(QStringLiteral("店铺采集仍在进行")));

        // While a harvest still adds rows, the question says so.
        a.area->setCrawlingProbe([] { return true; });
        a.ui->queueAnswer(quillet::app::MessageAnswer::No);
        QTest::mouseClick(a.button(names::kClearList), Qt::LeftButton);
        QCOMPARE(a.list.itemCount(), 2);
        QVERIFY(fromGbk(a.ui->shownMessages().back().text).contains(QStringLiteral("店铺采集仍在进行")));

        a.ui->queueAnswer(quillet::app::MessageAnswer::Yes);
        QTest::mouseClick(a.button(names::kClearList), Qt::LeftButton);
        QCOMPARE(a.list.itemCount(), 0);
        QCOMPARE(a.count(), QStringLiteral("0"));
        QCOMPARE(a.view()->model()->rowCount(), 0);
    }

    void importReplacesTheRowsAndCancelKeepsThem() {
        Area a({row("旧", "1")});
        const std::string file = a.dir.file("列表.txt");
        QVERIFY(quillet::app::writeFileBytes(file, gbk("新甲||11||1.5||http://a/11\r\n坏行\r\n新乙||12||||http://a/12\r\n")).ok());

        a.ui->queueFile(std::nullopt);
        QTest::mouseClick(a.button(names::kImportList), Qt::LeftButton);
        QCOMPARE(a.ids(), (std::vector<std::string>{"1"}));
        QVERIFY(a.ui->shownMessages().empty());

        // The list holds a row: the import asks before it replaces it.
        a.ui->queueFile(std::filesystem::path(file));
        a.ui->queueAnswer(quillet::app::MessageAnswer::No);
        QTest::mouseClick(a.button(names::kImportList), Qt::LeftButton);
        QCOMPARE(a.ids(), (std::vector<std::string>{"1"}));
        QCOMPARE(a.ui->shownMessages().size(), std::size_t{1});
        QCOMPARE(a.ui->shownMessages()[0].buttons, quillet::app::MessageButtons::YesNo);

        a.ui->queueFile(std::filesystem::path(file));
        a.ui->queueAnswer(quillet::app::MessageAnswer::Yes);
        QTest::mouseClick(a.button(names::kImportList), Qt::LeftButton);
        QCOMPARE(a.ids(), (std::vector<std::string>{"11", "12"}));
        QCOMPARE(a.count(), QStringLiteral("2"));
        QCOMPARE(a.view()->model()->data(a.view()->model()->index(0, 1)).toString(), QStringLiteral("1.5"));
        QCOMPARE(a.ui->shownFileDialogs().back().save, false);
        QCOMPARE(a.ui->shownMessages().size(), std::size_t{3});
        QCOMPARE(fromGbk(a.ui->shownMessages()[2].title), QStringLiteral("温馨提示："));
        QCOMPARE(fromGbk(a.ui->shownMessages()[2].text), QStringLiteral("已经成功导入宝贝列表！"));
    }

    void exportWritesTheRowsAsTheyAreWhenTheFileIsChosen() {
        for (const QString& control : {names::kExportList, QStringLiteral("导出宝贝列表")}) {
            std::vector<ItemEntry> rows{row("早", "1"), row("留", "2", "http://item.example/2", "9.9")};
            Area b(rows, [](ItemList& list) { return std::make_unique<SlowChooser>(list); });
            const std::string file = b.dir.file("导出.txt");
            b.ui->queueFile(std::filesystem::path(file));
            if (QPushButton* button = b.button(control)) {
                QTest::mouseClick(button, Qt::LeftButton);
            } else {
                b.entry(control)->trigger();
            }
            QCOMPARE(QString::fromStdString(quillet::app::readFileBytes(file).bytes),
                     QString::fromStdString(gbk("留||2||9.9||http://item.example/2\r\n晚到||33||3.5||http://late.example/3\r\n")));
            QCOMPARE(b.ui->shownFileDialogs().size(), std::size_t{1});
            QVERIFY(b.ui->shownFileDialogs()[0].save);
            QCOMPARE(fromGbk(b.ui->shownMessages().back().text), QStringLiteral("宝贝列表已经成功导出！"));
            QCOMPARE(b.count(), QStringLiteral("2"));
        }
    }

    void exportingAnEmptyListAsksNothing() {
        Area a;
        QTest::mouseClick(a.button(names::kExportList), Qt::LeftButton);
        QVERIFY(a.ui->shownFileDialogs().empty());
        QVERIFY(a.ui->shownMessages().empty());
    }

    void copyingPutsTheFirstSelectedRowsFieldOnTheClipboard() {
        Area a({row("第一", "1"), row("第二", "2", "http://item.example/二"), row("第三", "3")});
        QClipboard* clipboard = QGuiApplication::clipboard();
        // Old text is put there first, so the check below shows that copying without a selection
        // empties the clipboard rather than leaving it alone.
        clipboard->setText(QStringLiteral("旧的"));
        a.entry("复制宝贝名称")->trigger();
        QCOMPARE(clipboard->text(), QString());

        // Row 3 is clicked before row 2, yet row 2 is copied: the first selected row is the one
        // nearest the top, not the one clicked first.
        a.click(3);
        a.click(2, Qt::ControlModifier);
        a.entry("复制宝贝名称")->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("第二"));
        a.entry("复制宝贝地址")->trigger();
        QCOMPARE(clipboard->text(), QStringLiteral("http://item.example/二"));
    }

    // Two rows are less plain than the rest. The upper-case scheme must pass, since schemes ignore
    // case, and the address with three slashes has a permitted scheme but an empty host and must
    // be refused.
    void theBrowserOpensOnlyWebAddresses_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << "http://item.example/item.htm?id=1" << true;
        QTest::newRow("https, upper case") << "HTTPS://item.example/a" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("plain path") << "/home/seller/list.txt" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("ftp") << "ftp://item.example/x" << false;
        QTest::newRow("no host") << "http:///etc/passwd" << false;
    }

    void theBrowserOpensOnlyWebAddresses() {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        OpenedUrls urls;
        // The refused schemes get a handler too. If the area did try to open such an address, the
        // attempt would be recorded in urls instead of going to the desktop.
        const QStringList schemes{"http", "https", "file", "ftp", "javascript"};
        for (const QString& scheme : schemes) {
            QDesktopServices::setUrlHandler(scheme, &urls, "open");
        }
        Area a({row("宝贝", "1", address.toStdString())});
        a.click(1);
        a.entry("用IE打开宝贝链接")->trigger();
        // Done before the checks, because a failing check returns from the function at once and
        // would leave handlers registered for an object that is gone.
        for (const QString& scheme : schemes) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
        if (opened) {
            // Compared as QUrl, which turns the scheme to lower case when parsing, so the
            // upper-case row needs no expected value of its own.
            QCOMPARE(urls.urls, QList<QUrl>{QUrl(address)});
            QVERIFY(a.ui->shownMessages().empty());
        } else {
            QVERIFY(urls.urls.isEmpty());
            QCOMPARE(a.ui->shownMessages().size(), std::size_t{1});
            QCOMPARE(fromGbk(a.ui->shownMessages()[0].title), QStringLiteral("提示"));
        }
    }

    // The row exists but is not clicked. A missing selection is passed over in silence, while a
    // refused address is answered with a message.
    void theBrowserOpensNothingWithoutASelectedRow() {
        OpenedUrls urls;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &urls, "open");
        Area a({row("宝贝", "1")});
        a.entry("用IE打开宝贝链接")->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QVERIFY(urls.urls.isEmpty());
        QVERIFY(a.ui->shownMessages().empty());
    }

    // The workbook holds the header and name, price and address of each row as text cells (a
    // name that looks like a formula or a price with leading zeros stays as written); the ID is
    // not in it. Then the desktop is asked to open it.
    void theSpreadsheetViewWritesAWorkbookOfTextCellsAndOpensIt() {
        OpenedUrls urls;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
        // The second row covers what the first does not: it has no price, which gives a blank
        // cell, and its name holds characters that must be escaped in XML.
        Area a({row("=1+1", "777001", "http://item.example/1", "0012"), row("毛衣 <红&黑>", "777002")});
        a.entry("用EXCEL打开宝贝列表")->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        const std::filesystem::path file = a.dir.path() / "temp.xlsx";
        QCOMPARE(a.area->workbookPath(), file);
        QCOMPARE(urls.urls, QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        QVERIFY(a.ui->shownMessages().empty());

        // A workbook is a zip archive of XML parts; the map goes from the name of a part to its
        // content.
        const std::map<std::string, std::string> zip =
            quillet::testing::zipEntries(quillet::app::readFileBytes(file.string()).bytes);
        QVERIFY(zip.count("xl/worksheets/sheet1.xml") == 1);
        QVERIFY(zip.count("xl/worksheets/sheet2.xml") == 0);
        const QString strings = QString::fromStdString(zip.at("xl/sharedStrings.xml"));
        // Each text is searched for as a whole element, so 0012 shortened to 12 or a longer text
        // containing it would not match.
        for (const char* text : {"宝贝名称", "宝贝价格", "宝贝地址", "=1+1", "0012", "http://item.example/1",
                                 "毛衣 &lt;红&amp;黑&gt;", "http://item.example/777002"}) {
            QVERIFY2(strings.contains(QStringLiteral("<t>") + QString::fromUtf8(text) + QStringLiteral("</t>")), text);
        }
        // The first row was given an address without its ID, so finding 777001 would mean that an
        // ID column was written. 777002 cannot serve for this, as it is part of the address that
        // row() made.
        QVERIFY(!strings.contains(QStringLiteral("777001<")));
        const QString sheet = QString::fromStdString(zip.at("xl/worksheets/sheet1.xml"));
        // Three columns in three rows, each a shared text with the text format (the empty price
        // a blank cell with it), none a formula.
        QCOMPARE(sheet.count(QStringLiteral("<c ")), 9);
        QCOMPARE(sheet.count(QStringLiteral(" s=\"1\"")), 9);
        // One less than the nine cells, because the blank one refers to no shared text. It is B3:
        // prices are in column B, and the second item is on sheet row 3 below the header.
        QCOMPARE(sheet.count(QStringLiteral(" t=\"s\"")), 8);
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"B3\" s=\"1\"/>")));
        QVERIFY(!sheet.contains(QStringLiteral("<f>")));
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"C3\" s=\"1\" t=\"s\">")));
        // Style 1 is the built-in text format "@".
        QVERIFY(QString::fromStdString(zip.at("xl/styles.xml"))
                    .contains(QStringLiteral("<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
                                             "borderId=\"0\" xfId=\"0\"/><xf numFmtId=\"49\" ")));
    }

    void aWorkbookThatCannotBeWrittenIsReported() {
        OpenedUrls urls;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
        Area a({row("宝贝", "1")});
        std::filesystem::create_directory(a.dir.path() / "temp.xlsx");  // in the way of the file
        a.entry("用EXCEL打开宝贝列表")->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // A failed save has to end the action: the desktop is not asked to open anything, and one
        // message tells the user.
        QVERIFY(urls.urls.isEmpty());
        QCOMPARE(a.ui->shownMessages().size(), std::size_t{1});
        QVERIFY(fromGbk(a.ui->shownMessages()[0].text).startsWith(QStringLiteral("宝贝列表无法在表格中打开！")));
    }

    // The run buttons sit in the right column under the list buttons, none of them cut off.
    void runButtonsGoUnderTheListButtons() {
        Area a;
        auto* runButtons = new QWidget;
        auto* layout = new QVBoxLayout(runButtons);
        layout->setContentsMargins(0, 0, 0, 0);
        const std::pair<QString, QString> buttons[] = {{names::kStartRun, QStringLiteral("生成数据包")},
                                                       {names::kPauseRun, QStringLiteral("暂停")},
                                                       {names::kStopRun, QStringLiteral("停止")}};
        for (const auto& [name, caption] : buttons) {
            auto* button = new QPushButton(caption, runButtons);
            button->setObjectName(name);
            layout->addWidget(button);
        }
        a.area->addRunButtons(runButtons);
        QVERIFY(QTest::qWaitForWindowExposed(a.area.get()));
        QCOMPARE(runButtons->parentWidget(), a.area.get());
        const QRect exportButton = a.button(names::kExportList)->geometry();
        const QRect view = a.view()->geometry();
        for (const auto& [name, caption] : buttons) {
            auto* button = a.area->findChild<QPushButton*>(name);
            const QRect place(button->mapTo(a.area.get(), QPoint(0, 0)), button->size());
            QVERIFY(place.top() >= exportButton.bottom());
            QVERIFY(place.left() > view.right());
            QVERIFY(a.area->rect().contains(place));
            QVERIFY(button->width() >= button->sizeHint().width());
        }
    }
};

// Provides the QApplication that widgets need and runs the slots. The include after it brings in
// the meta-object code for the Q_OBJECT classes defined in this source file.
QTEST_MAIN(ListAreaTest)
#include "list_area_test.moc"
