#include <QtTest>

#include <chrono>
#include <thread>

#include "desktop_fixture.h"
#include "gui/control_names.h"
#include "package/run_controller.h"
#include "support/eventually.h"

namespace names = quillet::gui::names;

using quillet::app::MessageButtons;
using quillet::app::MessageIcon;
using quillet::testing::SimulatedProgram;
using quillet::text::gbk;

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
        quillet::sim::SimulatorOptions options;
        options.catalogue.seed = 12;
        options.faults = faults;
        SimulatedProgram desk(options);
        QVERIFY(desk.ready());
        quillet::gui::ProgramCore& core = desk.program.core;
        quillet::testing::CountingUserInterface& ui = desk.program.ui;

        if (run) {
            desk.listKnownItems(40);
            desk.program.click(names::kStartRun);
            QVERIFY(core.runController()->running());
            QTRY_VERIFY_WITH_TIMEOUT(desk.program.logHas(" 个宝贝 下载完成！"), 60000);
        }
        if (crawl) {
            const auto& shop = desk.home.catalogue().shops().front();
            core.runState().setCaptureMode(gbk("店铺"));
            core.harvester()->addAddressToList(desk.home.catalogue().shopAddress(shop));
            QVERIFY(core.harvester()->crawling());
        }
        std::thread boxWaiter;
        if (box) {
            boxWaiter = std::thread([&ui] {
                ui.showMessage(gbk("提示"), gbk("图片下载失败"), MessageButtons::YesNoCancel, MessageIcon::Question);
            });
        }
        // The loop no longer runs, so workers that reach the window now stay waiting for it.
        if (run || box) {
            QVERIFY(quillet::testing::eventually([&ui] { return ui.waiting() >= 1; }, std::chrono::seconds(60)));
        }

        // What "确 定" of the exit window does to the work in progress: nothing waits for the
        // window any more, then the run's workers and the crawlers are stopped and joined.
        const auto start = std::chrono::steady_clock::now();
        core.shutDown();
        if (boxWaiter.joinable()) {
            boxWaiter.join();
        }
        const auto took = std::chrono::steady_clock::now() - start;
        QVERIFY2(took < std::chrono::seconds(2),
                 qPrintable(QStringLiteral("closing took %1 ms")
                                .arg(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())));
        QCOMPARE(ui.waiting(), 0);
    }
};

QTEST_MAIN(ShutDownTest)
#include "shut_down_test.moc"
