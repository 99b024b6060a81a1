#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <filesystem>
#include <string>

#include "gui/desktop_program.h"
#include "gui/home_claim.h"
#include "gui/main_window.h"
#include "gui/qt_user_interface.h"
#include "desktop_fixture.h"
#include "support/simulator_home.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

using quillet::gui::HomeClaim;
namespace fs = std::filesystem;

// One desktop program per home: a later one on the same home ends, and the first one's window
// comes forward.
class HomeClaimTest : public QObject {
    Q_OBJECT

  private slots:
    void aSecondProgramOnTheHomeEndsAndTheFirstComesForward() {
        quillet::testing::SimulatorHome home;
        QVERIFY(home.status().ok());
        HomeClaim first(home.home());
        QVERIFY(first.claimed());
        quillet::testing::StartedProgram program(home.home());
        QVERIFY(program.started());
        first.setWindow(program.window.get());
        // Hidden on purpose: the window being visible later then proves that the request brought
        // it back.
        program.window->hide();
        QSignalSpy asked(&first, &HomeClaim::showRequested);

        // The same home by another spelling: through a link to it.
        quillet::testing::TempDir elsewhere;
        // The claim has to come from the directory itself and not from the text of its path, or
        // the link would count as a free home.
        const fs::path link = elsewhere.path() / "home-link";
        fs::create_directory_symlink(home.home(), link);
        quillet::gui::QtUserInterface secondUi;
        secondUi.setAnswerFromQueueOnly(true);
        const int code = quillet::gui::runDesktopProgram(
            {QStringLiteral("pelorinquillet"), QStringLiteral("--home"),
             QString::fromStdString(link.native())},
            secondUi);
        QCOMPARE(code, 0);
        const auto messages = secondUi.shownMessages();
        QCOMPARE(messages.size(), std::size_t{1});
        // Compares only the beginning of the message, so more text may follow it.
        QVERIFY(messages[0].text.rfind(
                    quillet::text::gbk("PelorinQuillet 已经在运行，已切换到它的窗口。"), 0) == 0);

        // The request reaches the first claim through events, so it may not have been handled when
        // the second program returns.
        QTRY_COMPARE(asked.count(), 1);
        QVERIFY(program.window->isVisible());
        QVERIFY(!program.core.isShutDown());
        QVERIFY(first.claimed());
        // The first program goes on working.
        program.window->pressNavigation(3);
        QCOMPARE(program.core.runState().captureMode(), quillet::text::gbk("列表"));
    }

    void otherHomesAreNotRefused() {
        quillet::testing::TempDir one;
        quillet::testing::TempDir two;
        HomeClaim first(one.path());
        HomeClaim second(two.path());
        QVERIFY(first.claimed());
        QVERIFY(second.claimed());
        QVERIFY(HomeClaim::serverName(one.path()) != HomeClaim::serverName(two.path()));
    }

    void theHomeIsFreeOnceTheFirstEnds() {
        quillet::testing::TempDir home;
        {
            HomeClaim first(home.path());
            QVERIFY(first.claimed());
            // This second claim is a temporary that is refused and destroyed within the statement,
            // while the first still holds the home. The claim after the block shows that the home
            // is free again.
            QVERIFY(!HomeClaim(home.path()).claimed());
        }
        HomeClaim next(home.path());
        QVERIFY(next.claimed());
    }

    // A program that died left its socket behind: the next one listens all the same.
    void aSocketLeftBehindIsTakenOver() {
        quillet::testing::TempDir home;
        const QString name = HomeClaim::serverName(home.path());
        QFile left(name.startsWith(QLatin1Char('/')) ? name : QDir::tempPath() + QLatin1Char('/') + name);
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.close();
        HomeClaim first(home.path());
        QVERIFY(first.claimed());
        QSignalSpy asked(&first, &HomeClaim::showRequested);
        HomeClaim second(home.path());
        QVERIFY(!second.claimed());
        QVERIFY(second.askFirstToShow());
        QTRY_COMPARE(asked.count(), 1);
    }
};

QTEST_MAIN(HomeClaimTest)
#include "home_claim_test.moc"
