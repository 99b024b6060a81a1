#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

#include <atomic>
#include <thread>

#include "gui/gbk_qstring.h"
#include "gui/qt_translations.h"
#include "gui/qt_user_interface.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

using quillet::app::MessageAnswer;
using quillet::app::MessageButtons;
using quillet::gui::QtUserInterface;

class QtUserInterfaceTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(quillet::gui::installQtTranslations(*qApp)); }

    // Qt's own buttons and questions are Chinese, as the rest of the program.
    void standardButtonsAndDialogsAreChinese() {
        QDialogButtonBox buttons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok | QDialogButtonBox::Save);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(buttons.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
        const char* replace = "%1 already exists.\nDo you want to replace it?";
        QVERIFY(QCoreApplication::translate("QFileDialog", replace) != QLatin1String(replace));
    }

    // The file dialog the seam shows names each filter's pattern once, and its buttons are
    // Chinese.
    void theFileDialogShowsEachPatternOnceInChinese() {
        QtUserInterface ui;
        QStringList filters;
        QString cancelText;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            filters = dialog->nameFilters();
            if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
                cancelText = box->button(QDialogButtonBox::Cancel)->text();
            }
            dialog->reject();
        });
        quillet::app::FileDialog list{true, quillet::text::gbk("宝贝列表文件(*.txt)|*.txt|其他|*.csv"), ".txt"};
        QVERIFY(!ui.chooseFile(list).has_value());
        QCOMPARE(filters, (QStringList{QStringLiteral("宝贝列表文件(*.txt)"), QStringLiteral("其他 (*.csv)")}));
        QCOMPARE(cancelText, QStringLiteral("取消"));
    }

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

    // A real box for a choice: its own captions, Enter gives the preferred answer, Escape and
    // the close box cancel.
    void aChoiceBoxCarriesItsCaptionsAndItsPreferredAnswer_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("expected");
        QTest::newRow("Enter") << 0 << static_cast<int>(MessageAnswer::No);
        QTest::newRow("Escape") << 1 << static_cast<int>(MessageAnswer::Cancel);
        QTest::newRow("the first button") << 2 << static_cast<int>(MessageAnswer::Yes);
        QTest::newRow("closed") << 3 << static_cast<int>(MessageAnswer::Cancel);
    }
    void aChoiceBoxCarriesItsCaptionsAndItsPreferredAnswer() {
        QFETCH(int, action);
        QFETCH(int, expected);
        QtUserInterface ui;
        QStringList captions;
        QString preferred;
        std::function<void()> answer = [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                QTimer::singleShot(10, answer);
                return;
            }
            for (QAbstractButton* button : box->buttons()) {
                captions << button->text();
            }
            preferred = box->defaultButton() != nullptr ? box->defaultButton()->text() : QString();
            if (action == 0) {
                QTest::keyClick(box, Qt::Key_Return);
            } else if (action == 1) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else if (action == 2) {
                QTest::mouseClick(box->buttons().value(captions.indexOf(QStringLiteral("替换"))),
                                  Qt::LeftButton);
            } else {
                box->close();
            }
        };
        QTimer::singleShot(0, answer);
        const quillet::app::ChoiceButtons buttons{quillet::text::gbk("替换"),
                                                  quillet::text::gbk("另存为新文件"),
                                                  quillet::text::gbk("取消"), MessageAnswer::No};
        QCOMPARE(static_cast<int>(ui.askChoice(quillet::text::gbk("提示"),
                                               quillet::text::gbk("数据包已存在：x"), buttons)),
                 expected);
        captions.sort();
        QStringList wanted{QStringLiteral("替换"), QStringLiteral("另存为新文件"),
                           QStringLiteral("取消")};
        wanted.sort();
        QCOMPARE(captions, wanted);
        QCOMPARE(preferred, QStringLiteral("另存为新文件"));
        QCOMPARE(ui.shownMessages().back().buttons, MessageButtons::YesNoCancel);
    }

    // Whatever the working directory (the menu starts a program in the user's home), a file
    // dialog opens in the run directory.
    void aFileDialogOpensInTheRunDirectory() {
        quillet::testing::TempDir home;
        QVERIFY(QDir::currentPath() != QString::fromStdString(home.path().native()));
        QtUserInterface ui;
        ui.setDialogDirectory(home.path());
        QString opened;
        std::function<void()> look = [&] {
            auto* box = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (box == nullptr) {
                QTimer::singleShot(10, look);
                return;
            }
            opened = box->directory().absolutePath();
            box->reject();
        };
        QTimer::singleShot(0, look);
        const quillet::app::FileDialog dialog{true, quillet::text::gbk("宝贝列表文件(*.txt)|*.txt"), ".txt"};
        QVERIFY(!ui.chooseFile(dialog));
        QCOMPARE(opened, QString::fromStdString(home.path().native()));
    }
};

QTEST_MAIN(QtUserInterfaceTest)
#include "qt_user_interface_test.moc"
