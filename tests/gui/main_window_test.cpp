#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBrowser>
#include <QtTest>

#include "app/profile_file.h"
#include "app/settings.h"
#include "gui/animation_box.h"
#include "gui/banner_strip.h"
#include "gui/control_names.h"
#include "gui/exit_confirm_window.h"
#include "gui/tray_icon.h"
#include "gui/gbk_qstring.h"
#include "desktop_fixture.h"
#include "text/gbk_codec.h"

namespace names = quillet::gui::names;

using quillet::gui::fromGbk;
using quillet::testing::ShellHarness;

namespace {

// The three hints belong to navigation buttons 2, 3 and 4 and are compared in full with the hint
// label.
const QString kSingleHint = QStringLiteral("【单个模式】 就是指定采集一个点宝贝 输入该宝贝地址即可进行采集 可以添加多个");
const QString kListHint = QStringLiteral("【列表模式】 就是仅仅采集某个店铺的一个分类 输入分类的网页地址即可进行采集");
const QString kShopHint = QStringLiteral("【店铺模式】 就是采集整个店铺的所有宝贝 只需输入店铺的首页地址即可进行采集");
// Matches none of the prompts, so it stands for text the user typed: a press that keeps the mode
// must leave it alone, and one that changes the mode replaces it.
const QString kTyped = QStringLiteral("https://shop.example/category-7.htm");

// Delivers the event directly instead of moving the focus. The handler runs before this returns,
// and it does not matter whether the window is active, which a real change of focus would depend
// on.
void loseFocus(QWidget* widget) {
    QFocusEvent event(QEvent::FocusOut);
    QApplication::sendEvent(widget, &event);
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void theWindowHasItsControls() {
        ShellHarness shell;
        QCOMPARE(shell.window->windowTitle(), QStringLiteral("PelorinQuillet V3.22"));
        auto* pages = shell.find<QStackedWidget>(names::kPages);
        QCOMPARE(pages->count(), 4);
        const QStringList pageNames{names::kStartPage, names::kCapturePage, names::kSettingsPage,
                                    names::kHelpPage};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pages->widget(i)->objectName(), pageNames[i]);
        }
        QCOMPARE(pages->currentIndex(), 0);
        QCOMPARE(shell.window->statusBar()->objectName(), names::kStatusBar);
        QVERIFY(shell.window->statusBar()->currentMessage().isEmpty());
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(shell.find<QSlider>(names::numbered(names::kColourSlider, i))->isHidden());
        }
        QCOMPARE(shell.find<QPlainTextEdit>(names::kStartText)->toPlainText(),
                 QStringLiteral(
                     "1、PelorinQuillet能批量复制淘宝上任何宝贝，让广大店主快速开店，每秒钟复制1-5个宝贝，快速稳定，让您把更多的时间放在如何发展店铺上。\n\n"
                     "2、淘宝宝贝复制，完全傻瓜操作，使用极其简便：地址栏中输入被下载宝贝或店铺或分类的地址，点击“添加到列表”，再点击“生成数据包”便可下载完整宝贝信息。具体使用帮助请点软件右边链接或点软件上方菜单中的帮助。\n\n"
                     "3、使用协议：一旦使用本软件产品，即表示同意接受协议，包括：复制下来的宝贝仅能用于研究学习之用，不得存在侵权行为，需遵守淘宝网相关规定等，具体使用协议见使用帮助。"));
        QVERIFY(shell.find<QPlainTextEdit>(names::kStartText)->isReadOnly());
        QVERIFY(!shell.find<QTextBrowser>(names::kStartPageBox)->toPlainText().isEmpty());
        QVERIFY(!shell.find<QTextBrowser>(names::kHelpPageBox)->toPlainText().isEmpty());
        QCOMPARE(shell.find<QLabel>(names::kAddressLabel)->text(), QStringLiteral("商品地址："));
        QCOMPARE(shell.window->addressBox()->text(), QStringLiteral("请输入宝贝地址"));
        QVERIFY(shell.find<QLineEdit>(names::kPackagePathBox)->isReadOnly());
        auto* tabs = shell.find<QTabWidget>(names::kLogTabs);
        QCOMPARE(tabs->count(), 1);
        QCOMPARE(tabs->tabText(0), QStringLiteral("操作记录"));
        QCOMPARE(tabs->widget(0), shell.window->logSlot());
        // The list area put into the slot carries the name; the slot has none of its own.
        QVERIFY(shell.window->listAreaSlot()->objectName().isEmpty());
        QVERIFY(shell.window->listAreaSlot()->layout() != nullptr);
        QVERIFY(shell.window->logSlot()->layout() != nullptr);
        QCOMPARE(shell.window->addToListButton()->text(), QStringLiteral("添加到列表"));
        QCOMPARE(shell.window->changePathButton()->text(), QStringLiteral("更改"));
    }

    // The contact line and the animation's link come from the endpoints file, and a click opens
    // only a web address.
    void theStartPageTakesItsConfiguredTexts_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opened");
        QTest::newRow("http") << QStringLiteral("http://example.com/news") << true;
        QTest::newRow("https") << QStringLiteral("https://example.com/") << true;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("path") << QStringLiteral("/usr/bin/xterm") << false;
        QTest::newRow("other scheme") << QStringLiteral("javascript:alert(1)") << false;
    }
    void theStartPageTakesItsConfiguredTexts() {
        QFETCH(QString, link);
        QFETCH(bool, opened);
        quillet::testing::TempDir home;
        quillet::app::ProfileFile endpoints;
        endpoints.writeValue("PAGES", "ContactLine", quillet::text::utf8ToGbk("联系我们：小铺掌柜"));
        endpoints.writeValue("PAGES", "AnimationLink", link.toStdString());
        QVERIFY(endpoints.save(quillet::app::endpointsFilePath(home.path())).ok());
        ShellHarness shell(home.path());
        QCOMPARE(shell.find<QLineEdit>(names::kContactLine)->text(), QStringLiteral("联系我们：小铺掌柜"));
        QList<QUrl> openedUrls;
        shell.window->animationBox()->setUrlOpener([&](const QUrl& url) { openedUrls << url; });
        QTest::mouseClick(shell.find<quillet::gui::AnimationBox>(names::kAnimation), Qt::LeftButton);
        QCOMPARE(openedUrls.size(), opened ? 1 : 0);
        if (opened) {
            QCOMPARE(openedUrls[0], QUrl(link));
        }
    }

    // Where the seller left the bar between the list and the log is where the next start puts
    // it; the seller's settings file is not touched for it.
    void theLogsHeightIsKeptAcrossStarts() {
        quillet::testing::TempDir home;
        QList<int> moved;
        {
            ShellHarness shell(home.path());
            shell.window->resize(700, 620);
            shell.pressNavigation(2);
            shell.window->show();
            auto* splitter = shell.find<QSplitter>(names::kListLogSplitter);
            QCOMPARE(splitter->count(), 2);
            QCOMPARE(splitter->widget(1), shell.find<QTabWidget>(names::kLogTabs));
            QVERIFY(splitter->isAncestorOf(shell.window->logSlot()));
            const int total = splitter->sizes()[0] + splitter->sizes()[1];
            QVERIFY(total > 200);
            // The seller drags the log up to two thirds of the height.
            splitter->setSizes({total / 3, total - total / 3});
            moved = splitter->sizes();
            emit splitter->splitterMoved(moved[0], 1);
        }
        QVERIFY(!std::filesystem::exists(quillet::app::Settings::settingsFilePath(home.path())));
        ShellHarness again(home.path());
        again.window->resize(700, 620);
        again.pressNavigation(2);
        again.window->show();
        QCOMPARE(again.find<QSplitter>(names::kListLogSplitter)->sizes(), moved);
    }

    // Each button after the list mode with a typed address: what it changes and what it keeps.
    void navigationButtons_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("banner");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mode");
        QTest::newRow("1 开始页面") << 1 << names::kStartPage << QStringLiteral(":/banners/start.svg") << QString()
                                << QStringLiteral("列表地址：") << kTyped << QStringLiteral("列表");
        QTest::newRow("2 单个采集") << 2 << names::kCapturePage << QStringLiteral(":/banners/single.svg") << kSingleHint
                                << QStringLiteral("宝贝地址：") << QStringLiteral("请输入宝贝地址") << QStringLiteral("单品");
        QTest::newRow("3 列表采集 again") << 3 << names::kCapturePage << QStringLiteral(":/banners/list.svg") << kListHint
                                      << QStringLiteral("列表地址：") << kTyped << QStringLiteral("列表");
        QTest::newRow("4 店铺采集") << 4 << names::kCapturePage << QStringLiteral(":/banners/shop.svg") << kShopHint
                                << QStringLiteral("店铺地址：") << QStringLiteral("请输入店铺地址") << QStringLiteral("店铺");
        QTest::newRow("5 下载配置") << 5 << names::kSettingsPage << QStringLiteral(":/banners/settings.svg")
                                << QStringLiteral("可以对采集的一些信息进行设置") << QStringLiteral("列表地址：") << kTyped
                                << QStringLiteral("列表");
        QTest::newRow("6 使用帮助") << 6 << names::kHelpPage << QStringLiteral(":/banners/help.svg") << QString()
                                << QStringLiteral("列表地址：") << kTyped << QStringLiteral("列表");
        QTest::newRow("7 退出系统 declined") << 7 << names::kCapturePage << QStringLiteral(":/banners/list.svg")
                                        << kListHint << QStringLiteral("列表地址：") << kTyped << QStringLiteral("列表");
    }
    void navigationButtons() {
        QFETCH(int, button);
        QFETCH(QString, page);
        QFETCH(QString, banner);
        QFETCH(QString, hint);
        QFETCH(QString, label);
        QFETCH(QString, address);
        QFETCH(QString, mode);
        ShellHarness shell;
        int exitAsked = 0;
        shell.window->setExitConfirmation([&] {
            ++exitAsked;
            return false;
        });
        shell.pressNavigation(3);
        QCOMPARE(shell.window->addressBox()->text(), QStringLiteral("请输入列表地址"));
        shell.window->addressBox()->setText(kTyped);

        shell.pressNavigation(button);
        auto* pages = shell.find<QStackedWidget>(names::kPages);
        QCOMPARE(pages->currentWidget()->objectName(), page);
        QCOMPARE(shell.find<quillet::gui::BannerStrip>(names::kBanner)->picture(), banner);
        QCOMPARE(shell.find<QLabel>(names::kBannerHint)->text(), hint);
        QCOMPARE(shell.find<QLabel>(names::kAddressLabel)->text(), label);
        QCOMPARE(shell.window->addressBox()->text(), address);
        QCOMPARE(fromGbk(shell.core.runState().captureMode()), mode);
        QCOMPARE(exitAsked, button == 7 ? 1 : 0);
        QVERIFY(!shell.core.isShutDown());
    }

    void theNavigationButtonsCarryTheirCaptions() {
        ShellHarness shell;
        const QStringList captions{QStringLiteral("开始页面"), QStringLiteral("单个采集"), QStringLiteral("列表采集"),
                                   QStringLiteral("店铺采集"), QStringLiteral("下载配置"), QStringLiteral("使用帮助"),
                                   QStringLiteral("退出系统")};
        for (int i = 0; i < 7; ++i) {
            auto* button = shell.find<QToolButton>(names::numbered(names::kNavigationButton, i + 1));
            QCOMPARE(button->text(), captions[i]);
            QVERIFY(!button->icon().isNull());
        }
    }

    // A click clears any mode's prompt, whatever the current mode; other text stays.
    void aClickClearsAnyPrompt_data() {
        // The last row has one blank after the prompt. The match has to be exact, so that text
        // counts as typed and stays.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        QTest::newRow("single prompt") << QStringLiteral("请输入宝贝地址") << QString();
        QTest::newRow("list prompt") << QStringLiteral("请输入列表地址") << QString();
        QTest::newRow("shop prompt") << QStringLiteral("请输入店铺地址") << QString();
        QTest::newRow("typed") << kTyped << kTyped;
        QTest::newRow("prompt with a blank") << QStringLiteral("请输入宝贝地址 ") << QStringLiteral("请输入宝贝地址 ");
    }
    void aClickClearsAnyPrompt() {
        QFETCH(QString, text);
        QFETCH(QString, after);
        ShellHarness shell;
        // Button 4 selects the shop mode, so the item and list prompts in the table belong to
        // other modes and must be cleared all the same.
        shell.pressNavigation(4);
        shell.window->addressBox()->setText(text);
        QTest::mouseClick(shell.window->addressBox(), Qt::LeftButton);
        QCOMPARE(shell.window->addressBox()->text(), after);
    }

    // Leaving the box empty brings back the current mode's prompt; blanks are kept; without a
    // mode nothing is written.
    void leavingTheBoxEmptyShowsThePrompt_data() {
        // Button 0 stands for no press at all: there is no mode then, and so no prompt to bring
        // back.
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("after");
        QTest::newRow("单品 empty") << 2 << QString() << QStringLiteral("请输入宝贝地址");
        QTest::newRow("列表 empty") << 3 << QString() << QStringLiteral("请输入列表地址");
        QTest::newRow("店铺 empty") << 4 << QString() << QStringLiteral("请输入店铺地址");
        QTest::newRow("blanks") << 2 << QStringLiteral("  ") << QStringLiteral("  ");
        QTest::newRow("typed") << 3 << kTyped << kTyped;
        QTest::newRow("no mode yet") << 0 << QString() << QString();
    }
    void leavingTheBoxEmptyShowsThePrompt() {
        QFETCH(int, button);
        QFETCH(QString, text);
        QFETCH(QString, after);
        ShellHarness shell;
        if (button != 0) {
            shell.pressNavigation(button);
        }
        shell.window->addressBox()->setText(text);
        // The prompt returns when the box loses the focus, not when it becomes empty, so setting
        // the text alone is not enough.
        loseFocus(shell.window->addressBox());
        QCOMPARE(shell.window->addressBox()->text(), after);
    }

    void changeChoosesThePackagePath_data() {
        // An empty box value marks a path that is refused and sets nothing. The base name ends at
        // the first dot of the file name, so a.b.csv gives a, while the path itself keeps the full
        // name.
        QTest::addColumn<QString>("chosen");  // under the home directory
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("baseName");
        QTest::addColumn<bool>("refused");
        QTest::newRow("no dot: .csv appended") << QStringLiteral("out/data") << QStringLiteral("out/data.csv")
                                               << QStringLiteral("data") << false;
        // Differs from the row before by a dot in the folder name. That is enough for the path to
        // be refused rather than completed with .csv.
        QTest::newRow("dot in a folder only") << QStringLiteral("my.folder/data") << QString() << QString() << true;
        QTest::newRow("two dots") << QStringLiteral("out/a.b.csv") << QStringLiteral("out/a.b.csv")
                                  << QStringLiteral("a") << false;
        // Nothing stands before the first dot, so there would be no base name for the package.
        QTest::newRow("dot first") << QStringLiteral("out/.csv") << QString() << QString() << true;
        QTest::newRow("wide characters") << QStringLiteral("数据🙂/包") << QStringLiteral("数据🙂/包.csv")
                                         << QStringLiteral("包") << false;
    }
    void changeChoosesThePackagePath() {
        QFETCH(QString, chosen);
        QFETCH(QString, box);
        QFETCH(QString, baseName);
        QFETCH(bool, refused);
        ShellHarness shell;
        const std::filesystem::path base = shell.home.path();
        shell.ui.queueFile(base / chosen.toStdString());
        QTest::mouseClick(shell.window->changePathButton(), Qt::LeftButton);

        const auto dialogs = shell.ui.shownFileDialogs();
        // This holds for the refused rows as well: a bad name is reported, and the dialog does not
        // come up a second time.
        QCOMPARE(dialogs.size(), std::size_t{1});
        QCOMPARE(fromGbk(dialogs[0].filter), QStringLiteral("逗号分隔符文件(*.csv)|*.csv"));
        QCOMPARE(dialogs[0].defaultExtension, std::string(".csv"));
        QVERIFY(dialogs[0].save);

        // The shell is new and has no earlier path to fall back on, so a refusal leaves the path
        // empty.
        const std::filesystem::path expected = box.isEmpty() ? std::filesystem::path() : base / box.toStdString();
        // Native strings have to agree byte for byte. Comparing paths goes element by element and
        // would let a doubled separator pass.
        QCOMPARE(shell.window->packagePath().native(), expected.native());
        QCOMPARE(QString::fromStdString(shell.core.runState().packageBaseName().native()), baseName);
        const auto messages = shell.ui.shownMessages();
        QCOMPARE(messages.size(), std::size_t{refused ? 1u : 0u});
        if (refused) {
            QCOMPARE(fromGbk(messages[0].title), QStringLiteral("提示"));
            QCOMPARE(fromGbk(messages[0].text), QStringLiteral("请检查文件名是否正确！"));
        } else {
            // Appending an empty element adds a trailing separator, so the core's directory must
            // end in one: out/data.csv gives out/ and not out.
            QCOMPARE(shell.core.runState().packageDir(), expected.parent_path() / "");
        }
    }

    void cancellingChangeKeepsThePath() {
        ShellHarness shell;
        // Sets a path without a dialog, so that the cancelled one has something it could wrongly
        // overwrite.
        QVERIFY(shell.window->setPackagePath(shell.home.path() / "first.csv"));
        // A cancelled dialog must leave both the window's path and the core's base name as they
        // were. It is no error, so no message follows, unlike a refused name.
        shell.ui.queueFile(std::nullopt);
        QTest::mouseClick(shell.window->changePathButton(), Qt::LeftButton);
        QCOMPARE(shell.window->packagePath(), shell.home.path() / "first.csv");
        QCOMPARE(shell.core.runState().packageBaseName(), std::filesystem::path("first"));
        QVERIFY(shell.ui.shownMessages().empty());
    }

    void theExitWindowsButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("确 定") << names::kExitConfirm << int(QDialog::Accepted);
        QTest::newRow("取 消") << names::kExitCancel << int(QDialog::Rejected);
    }
    void theExitWindowsButtons() {
        QFETCH(QString, button);
        QFETCH(int, result);
        quillet::gui::ExitConfirmWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("退出程序？"));
        QVERIFY(window.isModal());
        QVERIFY(window.findChild<QLabel*>() != nullptr);
        QCOMPARE(window.findChild<QLabel*>()->text(), QStringLiteral("你是否确定退出程序！"));
        window.show();
        QTest::mouseClick(window.findChild<QPushButton*>(button), Qt::LeftButton);
        QCOMPARE(window.result(), result);
        QVERIFY(!window.isVisible());
    }

    // Button 7 through the real exit window: "取 消" keeps everything, "确 定" shuts the core
    // down and quits with 0.
    void button7AsksTheExitWindow() {
        ShellHarness shell;
        shell.core.startControllers();
        QSignalSpy exited(shell.window.get(), &quillet::gui::MainWindow::exitConfirmed);
        quillet::testing::answerNextDialog(names::kExitCancel);
        shell.pressNavigation(7);
        QCOMPARE(exited.count(), 0);
        QVERIFY(!shell.core.isShutDown());
        QVERIFY(shell.core.runController() != nullptr);

        quillet::testing::answerNextDialog(names::kExitConfirm);
        shell.pressNavigation(7);
        QCOMPARE(exited.count(), 1);
        QVERIFY(shell.core.isShutDown());
        QVERIFY(shell.core.runController() == nullptr);
        QVERIFY(shell.core.harvester() == nullptr);
        QVERIFY(shell.ui.isShutDown());
    }

    // Without a notification area the close box asks to exit instead of hiding the only window;
    // with one it hides the window.
    void theCloseBox_data() {
        QTest::addColumn<bool>("tray");
        QTest::newRow("no tray") << false;
        QTest::newRow("tray") << true;
    }
    void theCloseBox() {
        QFETCH(bool, tray);
        ShellHarness shell;
        // Replaces the query for a notification area, so both cases run whatever desktop the test
        // is on.
        shell.window->setTrayAvailability([tray] { return tray; });
        int exitAsked = 0;
        shell.window->setExitConfirmation([&] {
            ++exitAsked;
            return false;
        });
        shell.window->show();
        // The window must really be on screen first; otherwise finding it hidden after the close
        // would say nothing.
        QVERIFY(QTest::qWaitForWindowExposed(shell.window.get()));
        shell.window->close();
        // With a tray the close asks nothing and hides the window. Without one it asks once, and
        // since the answer is no, the window stays.
        QCOMPARE(exitAsked, tray ? 0 : 1);
        QCOMPARE(shell.window->isVisible(), !tray);
        // Neither case ends the program: hiding is no exit, and the other exit was declined.
        QVERIFY(!shell.core.isShutDown());
    }

    // The tray icon's tip is the caption, its menu's "退出程序" asks the exit window.
    void theTrayMenuAsksTheExitWindow() {
        ShellHarness shell;
        shell.window->installTrayIcon();
        int exitAsked = 0;
        shell.window->setExitConfirmation([&] {
            ++exitAsked;
            return false;
        });
        QMenu* menu = shell.window->trayIcon()->menu();
        QCOMPARE(menu->title(), QStringLiteral("系统菜单"));
        QCOMPARE(shell.window->trayIcon()->icon()->toolTip(), QStringLiteral("PelorinQuillet V3.22"));
        QAction* exit = menu->findChild<QAction*>(names::kTrayExit);
        QVERIFY(exit != nullptr);
        QCOMPARE(exit->text(), QStringLiteral("退出程序"));
        exit->trigger();
        QCOMPARE(exitAsked, 1);
    }
};

// Creates the QApplication that the widgets and the events sent by hand need, then runs the slots
// in the order they are declared.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
