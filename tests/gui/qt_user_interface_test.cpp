#include <QtTest>

#include <atomic>
#include <thread>

#include "gui/gbk_qstring.h"
#include "gui/qt_user_interface.h"
#include "text/gbk_codec.h"

using quillet::app::MessageAnswer;
using quillet::app::MessageButtons;
using quillet::gui::QtUserInterface;

class QtUserInterfaceTest : public QObject {
    Q_OBJECT

private slots:
    // A worker's task runs on the user-interface thread, and the worker waits for it.
    void aTaskFromAWorkerRunsOnTheUiThread() {
        QtUserInterface ui;
        std::atomic<bool> ranOnUi{false};
        std::atomic<bool> returned{false};
        std::thread worker([&] {
            ui.runOnUiThread([&] { ranOnUi = QThread::currentThread() == qApp->thread(); });
            returned = true;
        });
        QTRY_VERIFY(returned.load());
        worker.join();
        QVERIFY(ranOnUi.load());
    }

    // After a shut-down a waiting worker returns although the loop never ran its task, and the
    // task never runs later.
    void aShutDownReleasesAWaitingWorker() {
        QtUserInterface ui;
        std::atomic<bool> ran{false};
        std::thread worker([&] { ui.runOnUiThread([&] { ran = true; }); });
        // The loop is not entered: the task stays queued while the worker waits.
        QThread::msleep(50);
        ui.shutDown();
        worker.join();
        QCoreApplication::processEvents();
        QVERIFY(!ran.load());
        ui.runOnUiThread([&] { ran = true; });  // on the ui thread itself it still runs
        QVERIFY(ran.load());
    }

    // A shut-down while a worker's task runs (the program closed from inside a box the task
    // shows) lets the worker go on only once its task has ended, as the task uses its data.
    void aRunningTaskEndsBeforeItsCallerGoesOnAfterAShutDown() {
        QtUserInterface ui;
        std::atomic<bool> sawTheTaskEnd{false};
        std::thread worker([&] {
            bool ended = false;
            ui.runOnUiThread([&] {
                ui.shutDown();
                QThread::msleep(100);
                ended = true;
            });
            sawTheTaskEnd = ended;
        });
        QTRY_VERIFY(ui.isShutDown());
        worker.join();
        QVERIFY(sawTheTaskEnd.load());
    }

    void queuedAnswersAreUsedInOrderAndRecorded() {
        QtUserInterface ui;
        ui.setAnswerFromQueueOnly(true);
        ui.queueAnswer(MessageAnswer::No);
        QCOMPARE(ui.showMessage(quillet::text::gbk("提示"), quillet::text::gbk("停止？"),
                                MessageButtons::YesNoCancel),
                 MessageAnswer::No);
        QCOMPARE(ui.showMessage("", "x", MessageButtons::YesNoCancel), MessageAnswer::Cancel);
        QCOMPARE(ui.showMessage("", "y"), MessageAnswer::Ok);
        QCOMPARE(ui.shownMessages().size(), std::size_t{3});
        QCOMPARE(quillet::gui::fromGbk(ui.shownMessages()[0].text), QStringLiteral("停止？"));
        ui.queueFile(std::filesystem::path("/tmp/dir🙂/a.csv"));
        QCOMPARE(ui.chooseFile({}).value().native(), std::string("/tmp/dir🙂/a.csv"));
        QVERIFY(!ui.chooseFile({}).has_value());
    }

    // A box asked for by a worker is shown on the user-interface thread and its answer returned.
    void aWorkersQuestionIsAnsweredThroughTheUiThread() {
        QtUserInterface ui;
        ui.setAnswerFromQueueOnly(true);
        ui.queueAnswer(MessageAnswer::Yes);
        std::atomic<int> answer{-1};
        std::thread worker([&] {
            answer = static_cast<int>(ui.showMessage("", "q", MessageButtons::YesNoCancel));
        });
        QTRY_COMPARE(answer.load(), static_cast<int>(MessageAnswer::Yes));
        worker.join();
    }
};

QTEST_MAIN(QtUserInterfaceTest)
#include "qt_user_interface_test.moc"
