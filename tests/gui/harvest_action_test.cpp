#include <QtTest>

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "app/operation_log.h"
#include "app/run_state.h"
#include "gui/control_names.h"
#include "gui/gbk_qstring.h"
#include "gui/harvest_action.h"
#include "gui/list_area.h"
#include "gui/qt_user_interface.h"
#include "gui/run_controls.h"
#include "gui/run_presenter.h"
#include "itemlist/crawl_job.h"
#include "itemlist/harvester.h"
#include "itemlist/item_list.h"
#include "net/page_request.h"
#include "support/simulator_fixture.h"
#include "text/gbk_codec.h"

namespace names = quillet::gui::names;

using quillet::gui::HarvestAction;
using quillet::itemlist::ItemEntry;
using quillet::text::gbk;

namespace {

// Selects the address to type and the results to expect. Item and UnknownItem run in the same
// capture mode and differ only in whether the catalogue has the id.
enum class Target { Item, Category, Shop, UnknownItem };

// Every page answer of the simulator takes a while, so that a fetch outlasts many turns of the
// event loop.
quillet::sim::SimulatorOptions slowPages(int latencyMs) {
    quillet::sim::SimulatorOptions options;
    options.catalogue.seed = 3;
    options.catalogue.shopCount = 4;
    options.faults.latencyMs = latencyMs;
    // Only these two kinds of page are delayed; they are the ones an added address makes the
    // harvester fetch.
    options.faults.roles = {quillet::sim::Role::ItemPage, quillet::sim::Role::ShopPage};
    return options;
}

// Turns the catalogue's listing into list rows, sorted by item id. Crawler threads may add rows in
// another order, so the test sorts the actual rows the same way before comparing.
std::vector<ItemEntry> entriesOf(const std::vector<quillet::sim::ListedEntry>& listed) {
    std::vector<ItemEntry> entries;
    for (const quillet::sim::ListedEntry& e : listed) {
        entries.push_back(ItemEntry{e.name, e.price, e.address, e.id});
    }
    std::sort(entries.begin(), entries.end(),
              [](const ItemEntry& a, const ItemEntry& b) { return a.itemId < b.itemId; });
    return entries;
}

// The address row and the list area of the window, over the program's harvester.
struct Window {
    Window(quillet::testing::SimulatorHome& home, int pageTimeoutSeconds = 5) {
        quillet::app::Endpoints endpoints = home.endpoints();
        endpoints.pageTimeoutSeconds = pageTimeoutSeconds;
        harvester = std::make_unique<quillet::itemlist::Harvester>(
            quillet::itemlist::HarvestServices{list, log, runState, endpoints});
        ui.setAnswerFromQueueOnly(true);
        auto* layout = new QVBoxLayout(&widget);
        addressBox = new QLineEdit(&widget);
        addressBox->setObjectName(names::kAddressBox);
        addButton = new QPushButton(QStringLiteral("添加到列表"), &widget);
        addButton->setObjectName(names::kAddToList);
        listArea = new quillet::gui::ListArea(list, ui, log, home.home(), &widget);
        layout->addWidget(addressBox);
        layout->addWidget(addButton);
        layout->addWidget(listArea);
        action = std::make_unique<HarvestAction>(*harvester, addressBox, addButton);
        quillet::gui::RunControlWidgets held;
        held.addToList = addButton;
        controls = std::make_unique<quillet::gui::RunControls>(held, summary);
        controls->follow(*action);
        widget.show();
    }
    ~Window() {
        controls.reset();
        action.reset();
        harvester.reset();
    }

    QString count() const { return listArea->findChild<QLabel*>(names::kItemCount)->text(); }
    std::string logText() const { return quillet::gui::fromGbk(log.text()).toStdString(); }

    quillet::itemlist::ItemList list;
    quillet::app::OperationLog log;
    quillet::app::RunState runState;
    quillet::gui::QtUserInterface ui;
    std::unique_ptr<quillet::itemlist::Harvester> harvester;
    QWidget widget;
    QLineEdit* addressBox = nullptr;
    QPushButton* addButton = nullptr;
    quillet::gui::ListArea* listArea = nullptr;
    std::unique_ptr<HarvestAction> action;
    quillet::gui::RunPresenter summary{&widget};
    std::unique_ptr<quillet::gui::RunControls> controls;
};

}  // namespace

// Lets QVariant carry the enum, which addColumn and QFETCH need for the "target" column.
Q_DECLARE_METATYPE(Target)

class HarvestActionTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // One simulator with 300 ms per page serves all tests here except the one that needs a far
        // slower answer.
        home_ = std::make_unique<quillet::testing::SimulatorHome>(slowPages(300));
        QVERIFY2(home_->status().ok(), home_->status().reason().c_str());
    }
    void cleanupTestCase() { home_.reset(); }

    // Qt Test calls this before the slot of the same name without "_data" and then runs that slot
    // once for each row.
    void addingFetchesOffTheWindowThreadInEveryMode_data() {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<Target>("target");
        QTest::newRow("单品") << QStringLiteral("单品") << Target::Item;
        QTest::newRow("列表") << QStringLiteral("列表") << Target::Category;
        QTest::newRow("店铺") << QStringLiteral("店铺") << Target::Shop;
        QTest::newRow("单品, unknown item") << QStringLiteral("单品") << Target::UnknownItem;
    }

    // While the page is fetched the window goes on handling events with the button disabled;
    // afterwards the button is back and the list holds what the address yields.
    void addingFetchesOffTheWindowThreadInEveryMode() {
        QFETCH(QString, mode);
        QFETCH(Target, target);
        const quillet::sim::Catalogue& catalogue = home_->catalogue();
        const quillet::sim::ShopFacts& shop = catalogue.shops().front();
        const quillet::sim::CategoryFacts& category =
            *std::max_element(shop.categories.begin(), shop.categories.end(),
                              [](const auto& a, const auto& b) { return a.items.size() < b.items.size(); });
        const quillet::sim::ItemFacts& item = catalogue.items().front();
        std::string address;
        std::vector<ItemEntry> expected;
        switch (target) {
            case Target::Item:
                address = catalogue.itemAddress(item);
                break;
            case Target::Category:
                address = catalogue.categoryAddress(shop, category, quillet::sim::CategoryForm::Scid);
                expected = entriesOf(catalogue.listing(shop, category.id));
                break;
            case Target::Shop:
                address = catalogue.shopAddress(shop);
                expected = entriesOf(catalogue.listing(shop));
                break;
            case Target::UnknownItem:
                address = "http://" + home_->endpoints().itemPageHost + "/item.htm?id=" + catalogue.unknownItemId();
                break;
        }

        Window w(*home_);
        w.runState.setCaptureMode(quillet::gui::toGbk(mode));
        QTest::keyClicks(w.addressBox, QString::fromStdString(address));

        int ticksWhileBusy = 0;
        bool addingWhileBusy = false;
        QTimer ticker;
        ticker.setInterval(0);
        connect(&ticker, &QTimer::timeout, [&] {
            if (w.action->busy()) {
                ++ticksWhileBusy;
                addingWhileBusy = addingWhileBusy || w.addButton->text() != QStringLiteral("停止添加");
                w.widget.repaint();
            }
        });
        ticker.start();
        QSignalSpy finished(w.action.get(), &HarvestAction::fetchFinished);

        QTest::mouseClick(w.addButton, Qt::LeftButton);
        QCOMPARE(w.addButton->text(), QStringLiteral("停止添加"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        ticker.stop();
        QVERIFY(ticksWhileBusy > 0);
        QVERIFY(!addingWhileBusy);
        QVERIFY(w.addButton->isEnabled());
        QCOMPARE(w.addButton->text(), QStringLiteral("添加到列表"));
        QVERIFY(!w.action->busy());

        // The work includes the crawl of a shop or a category: it is over by now.
        QVERIFY(!w.harvester->crawling());
        const std::string log = w.logText();
        switch (target) {
            case Target::Item: {
                QTRY_COMPARE(w.count(), QStringLiteral("1"));
                const ItemEntry entry = w.list.rows().front();
                QCOMPARE(entry.itemId, item.id);
                QCOMPARE(entry.itemAddress, address);
                QCOMPARE(entry.itemPrice, std::string());
                QVERIFY(!entry.itemName.empty());
                QCOMPARE(log, std::string());
                break;
            }
            case Target::Category:
            case Target::Shop: {
                QTRY_COMPARE(w.count(), QString::number(expected.size()));
                std::vector<ItemEntry> rows = w.list.rows();
                std::sort(rows.begin(), rows.end(),
                          [](const ItemEntry& a, const ItemEntry& b) { return a.itemId < b.itemId; });
                QVERIFY(rows == expected);
                const std::string found = "  共搜索到：" + std::to_string(expected.size()) + " 个商品\r\n";
                QVERIFY2(log.find(found) != std::string::npos, log.c_str());
                const std::string pages = std::to_string(shop.pagesFor(expected.size()));
                QVERIFY2(log.find("  宝贝页码从第 1 页到第  " + pages + "  页下载，总页码数是 " + pages + " 页！\r\n") !=
                             std::string::npos,
                         log.c_str());
                // One closing line, the last, with the whole count.
                const std::string done = "  宝贝下载完成 【共提取了：  ";
                QCOMPARE(log.find(done), log.rfind(done));
                QVERIFY2(log.ends_with(done + std::to_string(expected.size()) + "  个宝贝】\r\n"), log.c_str());
                break;
            }
            case Target::UnknownItem:
                QCOMPARE(w.list.itemCount(), 0);
                QCOMPARE(w.count(), QStringLiteral("0"));
                QVERIFY2(log.find("  地址输入不正确，未识别到宝贝！\r\n") != std::string::npos, log.c_str());
                break;
        }
    }

    // A run holds "添加到列表"; work started before it can still be stopped meanwhile.
    void theButtonIsHeldByARunButStopsTheWorkUnderWay() {
        Window w(*home_);
        w.runState.setCaptureMode(quillet::itemlist::singleItemMode());
        w.addressBox->setText(QString::fromStdString(home_->catalogue().itemAddress(home_->catalogue().items().front())));
        QSignalSpy finished(w.action.get(), &HarvestAction::fetchFinished);
        QTest::mouseClick(w.addButton, Qt::LeftButton);
        w.controls->setRunning(true);
        QVERIFY(w.addButton->isEnabled());
        QCOMPARE(w.addButton->text(), QStringLiteral("停止添加"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QCOMPARE(w.addButton->text(), QStringLiteral("添加到列表"));
        QVERIFY(!w.addButton->isEnabled());
        QCOMPARE(w.list.itemCount(), 1);
        w.controls->setRunning(false);
        QVERIFY(w.addButton->isEnabled());
    }

    // Enter in the address box adds as the button does; several addresses pasted at once are each
    // added, in order.
    void enterAddsEveryAddressPasted() {
        Window w(*home_);
        w.runState.setCaptureMode(quillet::itemlist::singleItemMode());
        const quillet::sim::Catalogue& catalogue = home_->catalogue();
        const std::string first = catalogue.itemAddress(catalogue.items()[0]);
        const std::string second = catalogue.itemAddress(catalogue.items()[1]);
        QApplication::clipboard()->setText(QString::fromStdString(" " + first + "\r\n" + second + "\n"));
        w.addressBox->setFocus();
        w.addressBox->paste();
        QSignalSpy finished(w.action.get(), &HarvestAction::fetchFinished);
        QTest::keyClick(w.addressBox, Qt::Key_Return);
        QVERIFY(w.action->busy());
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QCOMPARE(w.list.itemCount(), 2);
        QCOMPARE(w.list.rowText(1, 2), first);
        QCOMPARE(w.list.rowText(2, 2), second);
        const std::string log = w.logText();
        QVERIFY2(log.find("  第 1/2 个地址：" + first) < log.find("  第 2/2 个地址：" + second), log.c_str());
        // A run holds the button, and Enter with it.
        w.controls->setRunning(true);
        QTest::keyClick(w.addressBox, Qt::Key_Return);
        QVERIFY(!w.action->busy());
    }

    // "停止添加" during a fetch that would take a minute ends it at once; nothing is listed.
    void stoppingASlowFetchEndsItAtOnce() {
        quillet::testing::SimulatorHome slow(slowPages(60000));
        QVERIFY2(slow.status().ok(), slow.status().reason().c_str());
        Window w(slow, 300);
        w.runState.setCaptureMode(quillet::itemlist::singleItemMode());
        w.addressBox->setText(QString::fromStdString(slow.catalogue().itemAddress(slow.catalogue().items().front())));
        QSignalSpy finished(w.action.get(), &HarvestAction::fetchFinished);
        QTest::mouseClick(w.addButton, Qt::LeftButton);
        QCOMPARE(w.addButton->text(), QStringLiteral("停止添加"));
        QVERIFY(w.addButton->isEnabled());
        QTRY_VERIFY(quillet::net::runningPageExchanges() > 0);
        QTest::mouseClick(w.addButton, Qt::LeftButton);
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(w.addButton->text(), QStringLiteral("添加到列表"));
        QCOMPARE(w.list.itemCount(), 0);
        QVERIFY2(w.logText().find("地址输入不正确") == std::string::npos, w.logText().c_str());
        QVERIFY2(w.logText().find("  已停止添加，列表中现有  0  个宝贝\r\n") != std::string::npos, w.logText().c_str());
    }

    // "停止添加" during a shop crawl: the rows listed stay, and none arrives after it.
    void stoppingACrawlKeepsItsRowsAndListsNoMore() {
        quillet::sim::SimulatorOptions options = slowPages(200);
        options.catalogue.itemsPerShop = 400;
        quillet::testing::SimulatorHome big(options);
        QVERIFY2(big.status().ok(), big.status().reason().c_str());
        Window w(big);
        w.runState.setCaptureMode(quillet::itemlist::shopMode());
        const quillet::sim::ShopFacts& shop = big.catalogue().shops().front();
        QVERIFY(shop.pageCount() > 2 * quillet::itemlist::Harvester::kCrawlerThreads);
        w.addressBox->setText(QString::fromStdString(big.catalogue().shopAddress(shop)));
        QSignalSpy finished(w.action.get(), &HarvestAction::fetchFinished);
        QTest::mouseClick(w.addButton, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.list.itemCount() > 0, 30000);
        QVERIFY(w.harvester->crawling());
        QCOMPARE(w.addButton->text(), QStringLiteral("停止添加"));
        QTest::mouseClick(w.addButton, Qt::LeftButton);
        const int listed = w.list.itemCount();
        QTRY_COMPARE(finished.size(), 1);
        // Every crawler thread has ended: whatever it would have listed is in by now.
        QVERIFY(!w.harvester->crawling());
        QCOMPARE(w.list.itemCount(), listed);
        QTRY_COMPARE(w.count(), QString::number(listed));
        QCOMPARE(w.addButton->text(), QStringLiteral("添加到列表"));
        const std::string log = w.logText();
        QVERIFY2(log.ends_with("  已停止添加，列表中现有  " + std::to_string(listed) + "  个宝贝\r\n"), log.c_str());
        QVERIFY2(log.find("宝贝下载完成") == std::string::npos, log.c_str());
    }

    // Closing the window in the middle of a fetch that would take a minute does not wait for it:
    // the fetch gives up and lists nothing.
    void destroyingTheActionDuringAFetchStopsIt() {
        quillet::testing::SimulatorHome slow(slowPages(60000));
        QVERIFY2(slow.status().ok(), slow.status().reason().c_str());
        // The page timeout of 300 seconds is longer than the 60 seconds the answer takes, so a
        // timeout cannot be what ends the fetch early.
        Window w(slow, 300);
        w.runState.setCaptureMode(quillet::itemlist::singleItemMode());
        w.addressBox->setText(QString::fromStdString(slow.catalogue().itemAddress(slow.catalogue().items().front())));
        QTest::mouseClick(w.addButton, Qt::LeftButton);
        QVERIFY(w.action->busy());
        // Only the action is destroyed here; the list lives on in the window and can still be
        // read. The window's destructor later resets an empty pointer, which does nothing.
        w.action.reset();
        QCOMPARE(w.list.itemCount(), 0);
    }

private:
    std::unique_ptr<quillet::testing::SimulatorHome> home_;
};

QTEST_MAIN(HarvestActionTest)
#include "harvest_action_test.moc"
