#include <QtTest>

#include <QDesktopServices>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>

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
    UrlRecorder() {
        for (const QString& scheme : schemes()) {
            QDesktopServices::setUrlHandler(scheme, this, "open");
        }
    }
    ~UrlRecorder() override {
        for (const QString& scheme : schemes()) {
            QDesktopServices::unsetUrlHandler(scheme);
        }
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }

private:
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

    void theSummaryShowsTheFigures_data() {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("success");
        QTest::addColumn<int>("lacking");
        QTest::addColumn<QString>("help");
        QTest::addColumn<QString>("opened");  // empty: the button opens nothing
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
        QCOMPARE(why->isHidden(), total == success);
        for (QLabel* label : summary->findChildren<QLabel*>()) {
            QVERIFY2(label->isHidden() || label->width() >= label->sizeHint().width(), qPrintable(label->text()));
        }
        QVERIFY(why->isHidden() || why->width() >= why->sizeHint().width());
        if (lacking > 0) {
            summary->grab().save(QStringLiteral("/tmp/g3.png"));
        }
        if (!why->isHidden()) {
            QTest::mouseClick(why, Qt::LeftButton);
        }
        QCOMPARE(recorder.opened.isEmpty() ? QString() : recorder.opened.front().toString(), opened);
    }
};

QTEST_MAIN(RunOnScreenTest)
#include "run_on_screen_test.moc"
