#include <QLineEdit>
#include <QPushButton>
#include <QThreadPool>
#include <QtTest>

#include <filesystem>
#include <memory>

#include "gui/capture_desk.h"
#include "gui/control_names.h"
#include "gui/main_window.h"
#include "gui/program_core.h"
#include "gui/qt_user_interface.h"
#include "gui/run_presenter.h"
#include "gui/startup_sequence.h"
#include "gui/summary_window.h"
#include "itemlist/harvester.h"
#include "net/transfer_loop.h"
#include "package/run_controller.h"
#include "support/process_resources.h"
#include "desktop_fixture.h"
#include "support/simulator_home.h"

namespace names = quillet::gui::names;

using quillet::gui::CaptureDesk;
using quillet::gui::MainWindow;
using quillet::testing::ProcessResources;

// The desktop program runs for days: harvest after harvest and run after run in one process
// leave no thread, no file descriptor and no growing memory behind.
class LongLifeTest : public QObject {
    Q_OBJECT

private slots:
    void twentyHarvestsAndRunsLeaveNothingBehind() {
        quillet::sim::SimulatorOptions options;
        options.catalogue.seed = 9;
        options.catalogue.shopCount = 4;
        options.catalogue.itemsPerShop = 8;
        quillet::testing::SimulatedProgram simulated(options);
        QVERIFY2(simulated.ready(), simulated.home.status().reason().c_str());
        quillet::testing::SimulatorHome& home = simulated.home;
        quillet::testing::StartedProgram& program = simulated.program;
        quillet::gui::ProgramCore& core = program.core;
        MainWindow* window = program.window.get();
        CaptureDesk* desk = program.desk;
        const auto& shop = home.catalogue().shops().front();
        const std::filesystem::path package = std::filesystem::path(home.home()) / "pkg.csv";
        QPushButton* generate = window->findChild<QPushButton*>(names::kStartRun);
        QVERIFY(generate != nullptr);

        ProcessResources first;
        for (int round = 1; round <= 20; ++round) {
            program.addAddress(4, home.catalogue().shopAddress(shop));
            QTRY_VERIFY_WITH_TIMEOUT(program.harvestDone(), 30000);
            QVERIFY(core.list().itemCount() > 0);

            QVERIFY(window->setPackagePath(package));
            // Each round after the first replaces the package of the round before.
            if (round > 1) {
                program.ui.queueAnswer(quillet::app::MessageAnswer::Yes);
            }
            QTest::mouseClick(generate, Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(desk->presenter()->summaryWindow() != nullptr, 60000);
            QTRY_VERIFY_WITH_TIMEOUT(generate->isEnabled() && !core.runController()->running(), 30000);
            desk->presenter()->summaryWindow()->close();
            core.list().clear();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
            // Kept-open connections are a bounded cache; what is measured is what the rounds leave.
            QVERIFY(quillet::net::openConnections() <= quillet::net::kMaxCachedConnections);
            quillet::net::closeIdleConnections();
            // The first round settles what stays for the program's life (caches, pools).
            if (round == 1) {
                // Qt's global pool (which scales large pictures, among others) starts threads,
                // each with a wake-up descriptor of its own, as its work comes; they are not the
                // program's, so both measures are taken without them.
                QThreadPool::globalInstance()->waitForDone();
                first = ProcessResources::now();
            }
        }
        QThreadPool::globalInstance()->waitForDone();
        const ProcessResources last = ProcessResources::settledTo(first);
        qInfo("after round 1: %zu threads, %zu descriptors, %zu KB; after round 20: %zu, %zu, %zu KB", first.threads,
              first.descriptors, first.residentKb, last.threads, last.descriptors, last.residentKb);
        // Fewer is fine: an exchange given up in round 1 may still have held its socket then.
        QVERIFY2(last.threads <= first.threads, "threads left behind");
        QVERIFY2(last.descriptors <= first.descriptors, "file descriptors left behind");
        // Nineteen more harvests and runs of eight items may cost some memory to the allocator's
        // habits, never a leak's worth per round. A sanitizer holds freed memory back on purpose
        // (and finds leaks itself), so the bound holds for the plain build.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        QVERIFY2(last.residentKb < first.residentKb + 64 * 1024,
                 qPrintable(QStringLiteral("resident memory grew from %1 KB to %2 KB")
                                .arg(first.residentKb)
                                .arg(last.residentKb)));
#endif

        window->setExitConfirmation([] { return true; });
        window->pressNavigation(7);
        QVERIFY(core.isShutDown());
    }
};

QTEST_MAIN(LongLifeTest)
#include "long_life_test.moc"
