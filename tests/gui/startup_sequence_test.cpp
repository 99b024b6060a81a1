#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <sched.h>

#include <chrono>
#include <optional>

#include "app/run_state.h"
#include "gui/control_names.h"
#include "gui/desktop_program.h"
#include "gui/gbk_qstring.h"
#include "gui/capture_desk.h"
#include "gui/main_window.h"
#include "gui/program_core.h"
#include "gui/qt_user_interface.h"
#include "gui/splash_window.h"
#include "gui/startup_sequence.h"
#include "itemlist/harvester.h"
#include "itemlist/item_list.h"
#include "package/run_controller.h"
#include "support/simulator_home.h"

namespace names = quillet::gui::names;

using quillet::gui::fromGbk;
using quillet::gui::MainWindow;
using quillet::gui::QtUserInterface;

namespace {

// The other options keep their defaults, so the rows of a test differ only in the number of
// credentials.
quillet::sim::SimulatorOptions withCredentials(int count) {
    quillet::sim::SimulatorOptions options;
    options.catalogue.credentialCount = count;
    return options;
}

// Returns null until a main window is visible; one that exists but is hidden does not count.
MainWindow* shownMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget); window != nullptr && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

struct SeenMessage {
    QString title;
    QString text;
    bool windowShown;
};

// Records every box with whether the main window was on screen when it came.
QList<SeenMessage>* recordMessages(QtUserInterface& ui) {
    // The list lives exactly as long as `ui`, whose destroyed signal frees it. Callers must not
    // delete it or use it after `ui` is gone.
    auto* seen = new QList<SeenMessage>;
    QObject::connect(&ui, &QtUserInterface::messageShown, &ui, [&ui, seen] {
        // Relies on the message being in the list before the signal is sent, so that back() is the
        // box that has just come.
        const auto message = ui.shownMessages().back();
        seen->append({fromGbk(message.title), fromGbk(message.text), shownMainWindow() != nullptr});
    });
    QObject::connect(&ui, &QObject::destroyed, [seen] { delete seen; });
    return seen;
}

}  // namespace

class StartupSequenceTest : public QObject {
    Q_OBJECT

private slots:
    // No credentials: the box, exit code 0, and the main window never shows.
    void anEmptyPoolEndsTheProgram_data() {
        QTest::addColumn<bool>("reset");
        QTest::newRow("error answer") << false;
        QTest::newRow("connection reset") << true;
    }
    void anEmptyPoolEndsTheProgram() {
        QFETCH(bool, reset);
        quillet::sim::SimulatorOptions options;
        // Only requests of the Config role fail, and a share of 1.0 makes all of them fail. The
        // conditional below selects the field itself, so the row decides which of the two shares
        // is set.
        options.faults.roles = {quillet::sim::Role::Config};
        (reset ? options.faults.resetShare : options.faults.errorShare) = 1.0;
        quillet::testing::SimulatorHome home(options);
        QVERIFY2(home.status().ok(), home.status().reason().c_str());
        QtUserInterface ui;
        ui.setAnswerFromQueueOnly(true);
        QList<SeenMessage>* seen = recordMessages(ui);
        // Stays empty when no splash window is found as the box comes; value_or() then gives an
        // empty text and the comparison fails.
        std::optional<QString> splashStatus;
        QObject::connect(&ui, &QtUserInterface::messageShown, &ui, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* splash = qobject_cast<quillet::gui::SplashWindow*>(widget)) {
                    splashStatus = splash->status();
                }
            }
        });
        bool windowEverShown = false;
        QTimer watch;
        // With an interval of 0 the timer fires whenever the event loop is idle. The |= keeps the
        // result once it is true, so a window that was shown and closed again still counts.
        QObject::connect(&watch, &QTimer::timeout, [&] { windowEverShown |= shownMainWindow() != nullptr; });
        watch.start(0);

        const int code = quillet::gui::runDesktopProgram(
            {QStringLiteral("pelorinquillet"), QStringLiteral("--home"), QString::fromStdString(home.home())}, ui);
        QCOMPARE(code, 0);
        QCOMPARE(seen->size(), 1);
        QCOMPARE(seen->at(0).title, QStringLiteral("提示"));
        QCOMPARE(seen->at(0).text, QStringLiteral("预定信息 加载失败，请重新启动--"));
        QCOMPARE(splashStatus.value_or(QString()), QStringLiteral("预定信息 加载失败，请重新启动--"));
        QVERIFY(!windowEverShown);
        QVERIFY(!seen->at(0).windowShown);
        // Not even a hidden main window may be left over.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            QVERIFY(qobject_cast<MainWindow*>(widget) == nullptr);
        }
    }

    // Exactly three credentials bring the notice, after the window is shown; "确 定" then ends
    // the program with 0.
    void theNoticeComesWithExactlyThreeCredentials_data() {
        QTest::addColumn<int>("credentials");
        QTest::addColumn<bool>("notice");
        QTest::newRow("1") << 1 << false;
        QTest::newRow("2") << 2 << false;
        QTest::newRow("3") << 3 << true;
        QTest::newRow("4") << 4 << false;
    }
    void theNoticeComesWithExactlyThreeCredentials() {
        QFETCH(int, credentials);
        QFETCH(bool, notice);
        quillet::testing::SimulatorHome home(withCredentials(credentials));
        QVERIFY2(home.status().ok(), home.status().reason().c_str());
        QtUserInterface ui;
        ui.setAnswerFromQueueOnly(true);
        QList<SeenMessage>* seen = recordMessages(ui);
        bool shownOnStartPage = false;
        bool trimming = false;
        int processors = 0;
        QString savePath;
        // Once the window is up (start-up processes events before that), confirm the exit.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            MainWindow* window = shownMainWindow();
            if (window == nullptr) {
                return;
            }
            poll.stop();
            shownOnStartPage = window->findChild<QWidget*>(names::kStartPage)->isVisible();
            savePath = QString::fromStdString(window->packagePath().native());
            trimming = window->trimTimerActive();
            cpu_set_t allowed;
            CPU_ZERO(&allowed);
            processors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : -1;
            window->setExitConfirmation([] { return true; });
            window->pressNavigation(7);
        });
        poll.start(10);
        const int code = quillet::gui::runDesktopProgram(
            {QStringLiteral("pelorinquillet"), QStringLiteral("--home"), QString::fromStdString(home.home())}, ui);
        QCOMPARE(code, 0);
        QVERIFY(shownOnStartPage);
        QVERIFY(trimming);
        QCOMPARE(processors, 1);
        // The proposed package path: the run directory, "csv" and the digits of a time stamp.
        const QString prefix = QString::fromStdString(home.home()) + QStringLiteral("/csv");
        QVERIFY2(savePath.startsWith(prefix) && savePath.endsWith(QStringLiteral(".csv")), qPrintable(savePath));
        bool digits = false;
        savePath.mid(prefix.size(), savePath.size() - prefix.size() - 4).toLongLong(&digits);
        QVERIFY(digits);
        QCOMPARE(seen->size(), notice ? 1 : 0);
        if (notice) {
            QCOMPARE(seen->at(0).title, QStringLiteral("提示"));
            QCOMPARE(seen->at(0).text, QStringLiteral("工具开始页右侧有新信息！请注意查看！"));
            QVERIFY(seen->at(0).windowShown);
        }
    }

    // "确 定" while a run and a shop crawl are waiting on slow answers: every thread of the core
    // is joined within 2 s.
    void confirmingTheExitEndsRunsAndCrawlsQuickly_data() {
        QTest::addColumn<bool>("run");
        QTest::addColumn<bool>("crawl");
        QTest::newRow("run") << true << false;
        QTest::newRow("crawl") << false << true;
        QTest::newRow("run and crawl") << true << true;
    }
    void confirmingTheExitEndsRunsAndCrawlsQuickly() {
        QFETCH(bool, run);
        QFETCH(bool, crawl);
        quillet::sim::SimulatorOptions options;
        options.catalogue.seed = 7;
        options.catalogue.shopCount = 1;
        options.catalogue.itemsPerShop = 60;
        options.faults.latencyMs = 400;
        quillet::testing::SimulatorHome home(options);
        QVERIFY2(home.status().ok(), home.status().reason().c_str());

        QtUserInterface ui;
        ui.setAnswerFromQueueOnly(true);
        quillet::gui::ProgramCore core(home.home(), ui);
        quillet::gui::StartupSequence startup(core);
        std::unique_ptr<MainWindow> window =
            startup.run([&core](MainWindow& shown) { new quillet::gui::CaptureDesk(core, shown); });
        QVERIFY(window != nullptr);
        const auto& catalogue = home.catalogue();
        const auto& shop = catalogue.shops().front();

        if (run) {
            for (const auto& entry : catalogue.listing(shop)) {
                core.list().appendItem(entry.name, entry.price, entry.address, entry.id);
            }
            core.runController()->startRun(std::filesystem::path(home.home()) / "package.csv");
            QVERIFY(core.runController()->running());
            QVERIFY(!window->addToListButton()->isEnabled());
        }
        if (crawl) {
            window->pressNavigation(4);
            core.harvester()->addAddressToList(catalogue.shopAddress(shop));
            QVERIFY(core.harvester()->crawling());
        }
        // Let the workers and crawlers get into their requests and their calls to this thread.
        QTest::qWait(300);

        window->setExitConfirmation([] { return true; });
        QElapsedTimer clock;
        clock.start();
        window->pressNavigation(7);
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(elapsed < 2000, qPrintable(QString::number(elapsed)));
        QVERIFY(core.isShutDown());
        QVERIFY(core.runController() == nullptr && core.harvester() == nullptr);
    }
};

QTEST_MAIN(StartupSequenceTest)
#include "startup_sequence_test.moc"
