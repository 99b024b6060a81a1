#include <QtTest>

#include <QDesktopServices>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QClipboard>
#include <QTreeWidget>

#include <algorithm>
#include <functional>
#include <map>

#include "gui/control_names.h"
#include "gui/gbk_qstring.h"
#include "gui/run_controls.h"
#include "desktop_fixture.h"
#include "gui/run_presenter.h"
#include "gui/summary_window.h"
#include "package/run_controller.h"

namespace names = quillet::gui::names;

using quillet::app::MessageAnswer;
using quillet::app::MessageButtons;
using quillet::gui::RunPresenter;
using quillet::gui::SummaryWindow;
using quillet::testing::SimulatedProgram;
using quillet::text::gbk;

// Lets MessageAnswer serve as a column type in the stop test's data table. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(MessageAnswer)

namespace {

// The controls a run switches, by name, and whether each is enabled while the run goes on.
const std::map<QString, bool> kDuringRun{
    {names::kStartRun, false},   {names::kPauseRun, true},     {names::kStopRun, true},
    {names::kAddToList, false},  {names::kImportList, false},  {names::kChangePath, false},
    {names::kItemList, false},   {names::kDeleteRows, false},  {names::kClearList, false},
};

// Every switched control in the state of the run (or after it); "导出列表" always enabled.
bool controlsShow(SimulatedProgram& desk, bool running) {
    for (const auto& [name, enabledWhileRunning] : kDuringRun) {
        QWidget* control = desk.program.find(name);
        if (control->isEnabled() != (running == enabledWhileRunning)) {
            qWarning() << name << "is not as it should be" << (running ? "during" : "after") << "a run";
            return false;
        }
    }
    return desk.program.find(names::kExportList)->isEnabled();
}

QString labelText(SummaryWindow* window, const QString& name) {
    auto* label = window->findChild<QLabel*>(name);
    return label != nullptr && !label->isHidden() ? label->text() : QStringLiteral("<hidden>");
}

QString caption(SimulatedProgram& desk, const QString& name) {
    return desk.program.find<QAbstractButton>(name)->text();
}

// The simulator the run tests use, its item services answering after `faults.latencyMs`.
quillet::sim::SimulatorOptions runOptions(const quillet::sim::FaultOptions& faults) {
    quillet::sim::SimulatorOptions options;
    options.catalogue.seed = 12;
    options.faults = faults;
    return options;
}

}  // namespace

// Takes what the desktop would be asked to open, for the schemes a configured address may have.
class UrlRecorder : public QObject {
    Q_OBJECT

public:
    // Routes these schemes to open() while the recorder lives, so a click in the test starts no
    // browser. Qt calls the handler by its name, so open() has to remain a slot taking a QUrl.
    UrlRecorder() {
        for (const QString& scheme : schemes()) {
            QDesktopServices::setUrlHandler(scheme, this, "open");
        }
    }
    // The handlers are registered for the whole process, so each recorder takes its own back
    // before the next data row makes another.
    ~UrlRecorder() override {
        for (const QString& scheme : schemes()) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }

private:
    // The file and javascript schemes are listed so that an attempt to open one is recorded
    // instead of reaching the desktop, which lets the test prove that none was made.
    static QStringList schemes() {
        return {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                QStringLiteral("javascript")};
    }
};

class RunOnScreenTest : public QObject {
    Q_OBJECT

private slots:
    void theButtonsStartIdle() {
        quillet::gui::RunButtons buttons;
        QCOMPARE(buttons.findChild<QPushButton*>(names::kStartRun)->text(), QStringLiteral("生成数据包"));
        QVERIFY(buttons.findChild<QPushButton*>(names::kStartRun)->isEnabled());
        QVERIFY(!buttons.findChild<QPushButton*>(names::kPauseRun)->isEnabled());
        QVERIFY(!buttons.findChild<QPushButton*>(names::kStopRun)->isEnabled());
        QVERIFY(buttons.findChild<QPushButton*>(names::kSummaryTrigger)->isHidden());
    }

    // Paused and resumed at once, the run still ends: the resumed workers were woken. One row has
    // no ID and goes before the run; one ID the services do not know fails.
    void aRunIsPausedResumedAndEndsWithItsSummary() {
        quillet::sim::FaultOptions faults;
        faults.latencyMs = 60;
        SimulatedProgram desk(runOptions(faults));
        QVERIFY(desk.ready());
        quillet::itemlist::ItemList& list = desk.program.core.list();
        quillet::package::RunController& controller = *desk.program.core.runController();
        RunPresenter& presenter = *desk.program.desk->presenter();
        desk.listKnownItems(5);
        list.appendItem(gbk("没有ID"), "1.00", "http://x.localhost/", "");
        list.appendItem(gbk("已下架"), "1.00", "http://x.localhost/", "987654321987");
        presenter.setFailureHelp("http://help.localhost/why");

        desk.program.click(names::kStartRun);
        QVERIFY(controller.running());
        QVERIFY(controlsShow(desk, true));
        desk.program.click(names::kPauseRun);
        QCOMPARE(caption(desk, names::kPauseRun), QStringLiteral("继续"));
        desk.program.click(names::kPauseRun);
        QCOMPARE(caption(desk, names::kPauseRun), QStringLiteral("暂停"));

        QTRY_VERIFY_WITH_TIMEOUT(presenter.summaryWindow() != nullptr, 120000);
        QVERIFY(!controller.running());
        QVERIFY(controlsShow(desk, false));
        SummaryWindow* summary = presenter.summaryWindow();
        QVERIFY(summary->isVisible());
        QVERIFY(!summary->isModal());
        QCOMPARE(summary->windowTitle(), QStringLiteral("复制完成！"));
        QCOMPARE(labelText(summary, names::kSummaryTotal), QStringLiteral("下载总数： 6"));
        QCOMPARE(labelText(summary, names::kSummarySuccess), QStringLiteral("成功下载： 5"));
        QCOMPARE(labelText(summary, names::kSummaryFailure), QStringLiteral("下载失败： 1"));
        QVERIFY(!summary->findChild<QPushButton*>(names::kSummaryWhy)->isHidden());
        QCOMPARE(desk.packageRecords(), 5);
        QCOMPARE(list.itemCount(), 1);
        QCOMPARE(list.rowText(1, 3), std::string("987654321987"));
        QVERIFY(desk.program.logHas("  去除空ID宝贝【实际宝贝数量为6  个宝贝】"));
        QVERIFY(desk.program.logHas(" 文件写成功！"));
        QTRY_COMPARE(desk.program.desk->logView()->toPlainText(),
                     quillet::gui::fromGbk(desk.program.core.log().text()).remove(QLatin1Char('\r')));
    }

    // A seller who double-clicks "生成数据包", or clicks it again while the run works, gets one run:
    // one package of every item once, one summary.
    void startPressedAgainMakesOneRun() {
        quillet::sim::FaultOptions faults;
        faults.latencyMs = 60;
        SimulatedProgram desk(runOptions(faults));
        QVERIFY(desk.ready());
        quillet::package::RunController& controller = *desk.program.core.runController();
        RunPresenter& presenter = *desk.program.desk->presenter();
        desk.listKnownItems(5);

        desk.program.click(names::kStartRun);
        QVERIFY(controller.running());
        desk.program.click(names::kStartRun);
        QTest::mouseDClick(desk.program.find<QAbstractButton>(names::kStartRun), Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(presenter.summaryWindow() != nullptr, 120000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller.running(), 30000);
        QCOMPARE(desk.packageRecords(), 5);
        const std::string log = desk.program.core.log().text();
        const std::string written = gbk(" 文件写成功！");
        QCOMPARE(log.find(written), log.rfind(written));
        QVERIFY(log.find(written) != std::string::npos);
    }

    void theStopQuestionEndsTheRunAsAnswered_data() {
        QTest::addColumn<MessageAnswer>("answer");
        QTest::newRow("是: the partial package") << MessageAnswer::Yes;
        QTest::newRow("否: nothing written") << MessageAnswer::No;
        QTest::newRow("取消: the run goes on") << MessageAnswer::Cancel;
    }

    void theStopQuestionEndsTheRunAsAnswered() {
        QFETCH(MessageAnswer, answer);
        quillet::sim::FaultOptions faults;
        faults.latencyMs = 120;
        SimulatedProgram desk(runOptions(faults));
        QVERIFY(desk.ready());
        quillet::itemlist::ItemList& list = desk.program.core.list();
        quillet::package::RunController& controller = *desk.program.core.runController();
        RunPresenter& presenter = *desk.program.desk->presenter();
        constexpr int kItems = 12;
        desk.listKnownItems(kItems);
        desk.program.click(names::kStartRun);
        QTRY_VERIFY_WITH_TIMEOUT(desk.program.logHas(" 个宝贝 下载完成！"), 60000);

        desk.program.ui.queueAnswer(answer);
        desk.program.click(names::kStopRun);
        const auto shown = desk.program.ui.shownMessages();
        QVERIFY(!shown.empty());
        QCOMPARE(shown.back().title, gbk("是否将已完成的宝贝生成数据包！"));
        QCOMPARE(shown.back().buttons, MessageButtons::YesNoCancel);

        if (answer == MessageAnswer::Cancel) {
            QVERIFY(controller.running());
            QVERIFY(controlsShow(desk, true));
            QTRY_VERIFY_WITH_TIMEOUT(presenter.summaryWindow() != nullptr, 120000);
            QCOMPARE(desk.packageRecords(), kItems);
            QVERIFY(controlsShow(desk, false));
            // Every item copied: nothing to list.
            QVERIFY(presenter.summaryWindow()->findChild<QWidget*>(names::kSummaryProblems)->isHidden());
            return;
        }
        // With 是 the package is written off the window's thread; the run ends once it is.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.running(), 30000);
        QVERIFY(controlsShow(desk, false));
        if (answer == MessageAnswer::No) {
            QVERIFY(presenter.summaryWindow() == nullptr);
            QVERIFY(!std::filesystem::exists(desk.packagePath()));
            QCOMPARE(list.itemCount(), kItems);
            return;
        }
        const int written = desk.packageRecords();
        QVERIFY(written >= 1);
        QVERIFY(written < kItems);
        SummaryWindow* summary = presenter.summaryWindow();
        QVERIFY(summary != nullptr);
        QCOMPARE(labelText(summary, names::kSummaryTotal), QStringLiteral("下载总数： %1").arg(kItems));
        QCOMPARE(labelText(summary, names::kSummarySuccess), QStringLiteral("成功下载： %1").arg(written));
        QCOMPARE(labelText(summary, names::kSummaryFailure), QStringLiteral("下载失败： %1").arg(kItems - written));
        QCOMPARE(list.itemCount(), kItems - written);
        // The items the stop left undone are listed as such, in the list's order.
        auto* listed = summary->findChild<QTreeWidget*>(names::kSummaryProblems);
        QCOMPARE(listed->topLevelItemCount(), kItems - written);
        for (int i = 0; i < listed->topLevelItemCount(); ++i) {
            QCOMPARE(listed->topLevelItem(i)->text(1), quillet::gui::fromGbk(list.rowText(i + 1, 3)));
            QCOMPARE(listed->topLevelItem(i)->text(2), QStringLiteral("生成已停止，未下载完成"));
        }
    }

    // Each state of the run's controls, set from its opposite, shows in every control of the
    // real page at once, whatever order the calls come in.
    void eachRunStateShowsInEveryControl_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("fetching");
        QTest::newRow("idle") << false << false << false;
        QTest::newRow("a fetch") << false << false << true;
        QTest::newRow("a run") << true << false << false;
        QTest::newRow("a paused run") << true << true << false;
        QTest::newRow("a run during a fetch") << true << false << true;
        QTest::newRow("a paused run during a fetch") << true << true << true;
        QTest::newRow("after a paused run") << false << true << false;
    }
    void eachRunStateShowsInEveryControl() {
        QFETCH(bool, running);
        QFETCH(bool, paused);
        QFETCH(bool, fetching);
        SimulatedProgram simulated;
        QVERIFY(simulated.ready());
        quillet::testing::StartedProgram& program = simulated.program;
        quillet::gui::RunControls& controls = *program.desk->runControls();
        const auto set = [&controls](bool run, bool pause, bool fetch) {
            controls.setRunning(run);
            controls.setPauseCaption(gbk(pause ? "继续" : "暂停"));
            controls.setFetching(fetch);
        };
        set(!running, !paused, !fetching);
        controls.setFetching(fetching);
        controls.setPauseCaption(gbk(paused ? "继续" : "暂停"));
        controls.setRunning(running);

        const struct {
            QString name;
            bool enabled;
        } expected[] = {
            {names::kStartRun, !running},
            {names::kPauseRun, running},
            {names::kStopRun, running},
            {names::kAddToList, fetching || !running},
            {names::kImportList, !running},
            {names::kChangePath, !running},
            {names::kItemList, !running},
            {names::kDeleteRows, !running},
            {names::kClearList, !running},
            {names::kExportList, true},
        };
        for (const auto& control : expected) {
            QWidget* widget = program.window->findChild<QWidget*>(control.name);
            QVERIFY2(widget != nullptr, qPrintable(control.name));
            QVERIFY2(widget->isEnabled() == control.enabled, qPrintable(control.name));
        }
        QCOMPARE(program.window->findChild<QAbstractButton*>(names::kPauseRun)->text(),
                 paused ? QStringLiteral("继续") : QStringLiteral("暂停"));
        QCOMPARE(program.window->findChild<QAbstractButton*>(names::kAddToList)->text(),
                 fetching ? QStringLiteral("停止添加") : QStringLiteral("添加到列表"));
    }

    // Within the window put together, each name belongs to one control only, the pop-up menus
    // included; windows of their own (the summary) are left to themselves.
    void noTwoControlsOfTheWindowShareAName() {
        SimulatedProgram simulated;
        QVERIFY(simulated.ready());
        quillet::testing::StartedProgram& program = simulated.program;
        QMap<QString, int> seen;
        const std::function<void(QObject*)> visit = [&](QObject* object) {
            const QString name = object->objectName();
            // Qt's own parts carry plain ASCII names of their own; the design's names are not.
            const bool designName = std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() > 0x7f; });
            if (designName || name == names::kSummaryTrigger) {
                ++seen[name];
            }
            for (QObject* child : object->children()) {
                auto* widget = qobject_cast<QWidget*>(child);
                if (widget == nullptr || !widget->isWindow() || qobject_cast<QMenu*>(widget) != nullptr) {
                    visit(child);
                }
            }
        };
        visit(program.window.get());
        QVERIFY(seen.contains(names::kStartRun));
        QVERIFY(seen.contains(names::kStartPage));
        for (auto it = seen.cbegin(); it != seen.cend(); ++it) {
            QVERIFY2(it.value() == 1, qPrintable(it.key()));
        }
    }

    // The failure-help button is there only when items failed and an address that may be opened
    // is configured: a button that can do nothing is not shown.
    void theSummaryShowsTheFigures_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("success");
        QTest::addColumn<int>("lacking");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("opened");  // empty: the button is not shown
        QTest::newRow("all copied") << 10 << 10 << 0 << "http://help.localhost/" << "";
        QTest::newRow("3 failed, http") << 10 << 7 << 0 << "http://help.localhost/a?b=1" << "http://help.localhost/a?b=1";
        QTest::newRow("https, pictures lacking") << 10 << 7 << 2 << " https://help.localhost/ " << "https://help.localhost/";
        QTest::newRow("a file is not opened") << 4 << 0 << 0 << "file:///etc/passwd" << "";
        QTest::newRow("another scheme is not opened") << 4 << 1 << 0 << "javascript:alert(1)" << "";
        QTest::newRow("nothing configured") << 4 << 1 << 0 << "" << "";
        QTest::newRow("empty run") << 0 << 0 << 0 << "http://help.localhost/" << "";
    }

    void theSummaryShowsTheFigures() {
        QFETCH(int, total);
        QFETCH(int, success);
        QFETCH(int, lacking);
        QFETCH(QString, help);
        QFETCH(QString, opened);
        UrlRecorder recorder;
        QWidget window;
        RunPresenter presenter(&window);
        presenter.setFailureHelp(quillet::gui::toGbk(help));
        quillet::package::RunSummary figures;
        figures.total = total;
        figures.success = success;
        figures.failure = total - success;
        figures.lackingPictures = lacking;
        presenter.openSummary(figures);
        SummaryWindow* summary = presenter.summaryWindow();
        QVERIFY(summary != nullptr);
        QVERIFY(summary->isVisible());
        QCOMPARE(labelText(summary, names::kSummaryHeading), QStringLiteral("复制已经完成："));
        QCOMPARE(labelText(summary, names::kSummaryTotal), QStringLiteral("下载总数： %1").arg(total));
        QCOMPARE(labelText(summary, names::kSummarySuccess), QStringLiteral("成功下载： %1").arg(success));
        QCOMPARE(labelText(summary, names::kSummaryFailure), QStringLiteral("下载失败： %1").arg(total - success));
        QCOMPARE(labelText(summary, names::kSummaryLacking),
                 lacking > 0 ? QStringLiteral("缺少图片： %1").arg(lacking) : QStringLiteral("<hidden>"));
        auto* why = summary->findChild<QPushButton*>(names::kSummaryWhy);
        QCOMPARE(why->text(), QStringLiteral("点击查看为什么会失败！"));
        QCOMPARE(why->isHidden(), opened.isEmpty());
        for (QLabel* label : summary->findChildren<QLabel*>()) {
            QVERIFY2(label->isHidden() || label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
        QVERIFY(why->isHidden() || why->width() >= why->sizeHint().width());
        // Figures alone name no items: no list, nothing to copy.
        QVERIFY(summary->findChild<QWidget*>(names::kSummaryProblems)->isHidden());
        QVERIFY(summary->findChild<QWidget*>(names::kSummaryCopy)->isHidden());
        QVERIFY(summary->findChild<QWidget*>(names::kSummaryOpenFolder)->isHidden());
        if (!why->isHidden()) {
            QTest::mouseClick(why, Qt::LeftButton);
        }
        QCOMPARE(recorder.opened.isEmpty() ? QString() : recorder.opened.front().toString(), opened);
    }

    // Whatever a title or a reason holds shows as the text it is, each item on one row, and is
    // copied so: one line per item, three fields apart by tabs.
    void theListedItemsShowAndCopyAsPlainText() {
        UrlRecorder recorder;
        QWidget window;
        RunPresenter presenter(&window);
        quillet::package::RunSummary figures;
        figures.total = 3;
        figures.success = 1;
        figures.failure = 2;
        figures.packagePath = "/tmp/店/包 1.csv";
        figures.problems = {
            {gbk("<b>粗体</b>&amp;\t两\r\n行"), "11", gbk("下载失败！服务返回：<i>x</i>")},
            {gbk("第二"), "22", gbk("缺少图片：宝贝主图 1/2  重新下载失败！")},
        };
        presenter.openSummary(figures);
        SummaryWindow* summary = presenter.summaryWindow();
        QCOMPARE(labelText(summary, names::kSummaryPackage), QStringLiteral("数据包：/tmp/店/包 1.csv"));
        auto* list = summary->findChild<QTreeWidget*>(names::kSummaryProblems);
        QVERIFY(!list->isHidden());
        QCOMPARE(list->topLevelItemCount(), 2);
        QCOMPARE(list->topLevelItem(0)->text(0), QStringLiteral("<b>粗体</b>&amp; 两  行"));
        QCOMPARE(list->topLevelItem(0)->text(2), QStringLiteral("下载失败！服务返回：<i>x</i>"));
        QCOMPARE(list->topLevelItem(1)->text(1), QStringLiteral("22"));
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(summary->findChild<QPushButton*>(names::kSummaryCopy), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("<b>粗体</b>&amp; 两  行\t11\t下载失败！服务返回：<i>x</i>\n"
                                "第二\t22\t缺少图片：宝贝主图 1/2  重新下载失败！\n"));
        QTest::mouseClick(summary->findChild<QPushButton*>(names::kSummaryOpenFolder), Qt::LeftButton);
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/店"))});
    }

    // A run on the simulator whose pictures never come and two of whose items the services do
    // not know: the summary names the package and lists every item that failed or lacks
    // pictures, in list order, with the reason its log lines gave.
    void theSummaryListsWhatFailedAndWhy() {
        quillet::sim::FaultOptions faults;
        faults.pictureErrorShare = 1.0;
        SimulatedProgram desk(runOptions(faults));
        QVERIFY(desk.ready());
        quillet::itemlist::ItemList& list = desk.program.core.list();
        RunPresenter& presenter = *desk.program.desk->presenter();
        list.appendItem(gbk("已下架"), "1.00", "http://x.localhost/", "987654321987");
        desk.listKnownItems(2);
        list.appendItem(gbk("<b>也没有</b>"), "1.00", "http://x.localhost/", "987654321988");
        const std::vector<quillet::itemlist::ItemEntry> rows = list.rows();

        desk.program.click(names::kStartRun);
        QTRY_VERIFY_WITH_TIMEOUT(presenter.summaryWindow() != nullptr, 120000);
        SummaryWindow* summary = presenter.summaryWindow();
        QCOMPARE(labelText(summary, names::kSummaryFailure), QStringLiteral("下载失败： 2"));
        QCOMPARE(labelText(summary, names::kSummaryLacking), QStringLiteral("缺少图片： 2"));
        QCOMPARE(labelText(summary, names::kSummaryPackage),
                 QStringLiteral("数据包：") + QString::fromStdString(desk.packagePath().native()));
        auto* listed = summary->findChild<QTreeWidget*>(names::kSummaryProblems);
        QVERIFY(!listed->isHidden());
        QCOMPARE(listed->topLevelItemCount(), 4);
        const QString gone = QStringLiteral("下载失败！服务返回：宝贝不存在");
        for (int i = 0; i < 4; ++i) {
            const QTreeWidgetItem* row = listed->topLevelItem(i);
            QCOMPARE(row->text(0), quillet::gui::fromGbk(rows[static_cast<std::size_t>(i)].itemName));
            QCOMPARE(row->text(1), quillet::gui::fromGbk(rows[static_cast<std::size_t>(i)].itemId));
            const bool failed = i == 0 || i == 3;
            if (failed) {
                QCOMPARE(row->text(2), gone);
            } else {
                QVERIFY2(row->text(2).startsWith(QStringLiteral("缺少图片：宝贝主图 1/")) &&
                             row->text(2).contains(QStringLiteral("重新下载失败！")),
                         qPrintable(row->text(2)));
            }
            // The reason is what the log said of the item.
            const QString said = failed ? gone.section(QStringLiteral("！"), 1)
                                        : row->text(2).section(QStringLiteral("："), 1).section(QStringLiteral("！"), 0, 0);
            QVERIFY2(desk.program.logHas(said.toStdString().c_str()), qPrintable(said));
        }
        QTest::mouseClick(summary->findChild<QPushButton*>(names::kSummaryCopy), Qt::LeftButton);
        const QStringList copied = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(copied.size(), 4);
        QCOMPARE(copied[3], QStringLiteral("<b>也没有</b>\t987654321988\t") + gone);
    }
};

QTEST_MAIN(RunOnScreenTest)
#include "run_on_screen_test.moc"
