#include <QtTest>

#include <chrono>
#include <thread>

#include "gui/control_names.h"
#include "run_desk.h"

namespace names = quillet::gui::names;

using quillet::app::MessageButtons;
using quillet::app::MessageIcon;
using quillet::testing::RunDesk;
using quillet::text::gbk;

namespace {

// Waits for `condition` without running the event loop, as a user-interface thread busy with
// something else would; false when it did not come true within the limit.
template <typename Condition>
bool waitWithoutEvents(Condition condition) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

class ShutDownTest : public QObject {
    Q_OBJECT

private slots:
    void closingDuringWorkEndsWithinTwoSeconds_data() {
        QTest::addColumn<bool>("run");
        QTest::addColumn<bool>("crawl");
        QTest::addColumn<bool>("box");  // a worker waits for the answer to a message box
        QTest::newRow("a run") << true << false << false;
        QTest::newRow("a crawl") << false << true << false;
        QTest::newRow("a run and a crawl") << true << true << false;
        QTest::newRow("a run, a crawl and a box") << true << true << true;
    }

    // The program is closed while workers are mid-item on a slow network, some of them waiting
    // for the user-interface thread, and crawlers wait for pages: everything ends at once.
    void closingDuringWorkEndsWithinTwoSeconds() {
        QFETCH(bool, run);
        QFETCH(bool, crawl);
        QFETCH(bool, box);
        quillet::sim::FaultOptions faults;
        faults.latencyMs = 400;
        faults.jitterMs = 100;
        RunDesk desk(faults);
        QVERIFY(desk.ready());

        if (run) {
            desk.listKnownItems(40);
            desk.click(names::kStartRun);
            QVERIFY(desk.controller().running());
            QTRY_VERIFY_WITH_TIMEOUT(desk.logHas(" 个宝贝 下载完成！"), 60000);
        }
        if (crawl) {
            const auto& shop = desk.home().catalogue().shops().front();
            desk.runState().setCaptureMode(gbk("店铺"));
            desk.harvester().addAddressToList(desk.home().catalogue().shopAddress(shop));
            QVERIFY(desk.harvester().crawling());
        }
        std::thread boxWaiter;
        if (box) {
            boxWaiter = std::thread([&desk] {
                desk.workerUi().showMessage(gbk("提示"), gbk("图片下载失败"), MessageButtons::YesNoCancel,
                                            MessageIcon::Question);
            });
        }
        // The loop no longer runs, so workers that reach the window now stay waiting for it.
        if (run || box) {
            QVERIFY(waitWithoutEvents([&desk] { return desk.workerUi().waiting() >= 1; }));
        }

        const auto start = std::chrono::steady_clock::now();
        desk.closeProgram();
        if (boxWaiter.joinable()) {
            boxWaiter.join();
        }
        const auto took = std::chrono::steady_clock::now() - start;
        QVERIFY2(took < std::chrono::seconds(2),
                 qPrintable(QStringLiteral("closing took %1 ms")
                                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())));
        QCOMPARE(desk.workerUi().waiting(), 0);
    }
};

QTEST_MAIN(ShutDownTest)
#include "shut_down_test.moc"
