#include <QtTest>

#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>

#include <map>

#include "gui/gbk_qstring.h"
#include "gui/summary_window.h"
#include "run_desk.h"

using quillet::app::MessageAnswer;
using quillet::app::MessageButtons;
using quillet::gui::RunPresenter;
using quillet::gui::SummaryWindow;
using quillet::testing::RunDesk;
using quillet::text::gbk;

Q_DECLARE_METATYPE(MessageAnswer)

namespace {

// The controls a run switches, by name, and whether each is enabled while the run goes on.
const std::map<QString, bool> kDuringRun{
    {QStringLiteral("生成数据包"), false}, {QStringLiteral("暂停"), true},
    {QStringLiteral("停止"), true},        {QStringLiteral("添加到列表"), false},
    {QStringLiteral("导入列表"), false},   {QStringLiteral("更改"), false},
    {QStringLiteral("超级列表框1"), false}, {QStringLiteral("删除"), false},
    {QStringLiteral("清空"), false},
};

// Every switched control in the state of the run (or after it); "导出列表" always enabled.
bool controlsShow(RunDesk& desk, bool running) {
    for (const auto& [name, enabledWhileRunning] : kDuringRun) {
        QWidget* control = desk.named(name);
        if (control == nullptr || control->isEnabled() != (running == enabledWhileRunning)) {
            qWarning() << name << "is not as it should be" << (running ? "during" : "after") << "a run";
            return false;
        }
    }
    return desk.named(QStringLiteral("按钮8"))->isEnabled();
}

QString labelText(SummaryWindow* window, const char* name) {
    auto* label = window->findChild<QLabel*>(QString::fromUtf8(name));
    return label != nullptr && !label->isHidden() ? label->text() : QStringLiteral("<hidden>");
}

QString caption(RunDesk& desk, const char* name) {
    return desk.named<QAbstractButton>(QString::fromUtf8(name))->text();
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
        QCOMPARE(buttons.findChild<QPushButton*>(QStringLiteral("生成数据包"))->text(), QStringLiteral("生成数据包"));
        QVERIFY(buttons.findChild<QPushButton*>(QStringLiteral("生成数据包"))->isEnabled());
        QVERIFY(!buttons.findChild<QPushButton*>(QStringLiteral("暂停"))->isEnabled());
        QVERIFY(!buttons.findChild<QPushButton*>(QStringLiteral("停止"))->isEnabled());
        QVERIFY(buttons.findChild<QPushButton*>(QStringLiteral("pms"))->isHidden());
    }

    // Paused and resumed at once, the run still ends: the resumed workers were woken. One row has
    // no ID and goes before the run; one ID the services do not know fails.
    void aRunIsPausedResumedAndEndsWithItsSummary() {
        quillet::sim::FaultOptions faults;
        faults.latencyMs = 60;
        RunDesk desk(faults);
        QVERIFY(desk.ready());
        desk.listKnownItems(5);
        desk.list().appendItem(gbk("没有ID"), "1.00", "http://x.localhost/", "");
        desk.list().appendItem(gbk("已下架"), "1.00", "http://x.localhost/", "987654321987");
        desk.presenter().setFailureHelp("http://help.localhost/why");

        desk.click(QStringLiteral("生成数据包"));
        QVERIFY(desk.controller().running());
        QVERIFY(controlsShow(desk, true));
        desk.click(QStringLiteral("暂停"));
        QCOMPARE(caption(desk, "暂停"), QStringLiteral("继续"));
        desk.click(QStringLiteral("暂停"));
        QCOMPARE(caption(desk, "暂停"), QStringLiteral("暂停"));

        QTRY_VERIFY_WITH_TIMEOUT(desk.presenter().summaryWindow() != nullptr, 120000);
        QVERIFY(!desk.controller().running());
        QVERIFY(controlsShow(desk, false));
        SummaryWindow* summary = desk.presenter().summaryWindow();
        QVERIFY(summary->isVisible());
        QVERIFY(!summary->isModal());
        QCOMPARE(summary->windowTitle(), QStringLiteral("复制完成！"));
        QCOMPARE(labelText(summary, "透明标签4"), QStringLiteral("下载总数： 6"));
        QCOMPARE(labelText(summary, "透明标签2"), QStringLiteral("成功下载： 5"));
        QCOMPARE(labelText(summary, "透明标签3"), QStringLiteral("下载失败： 1"));
        QVERIFY(!summary->findChild<QPushButton*>(QStringLiteral("按钮1"))->isHidden());
        QCOMPARE(desk.packageRecords(), 5);
        QCOMPARE(desk.list().itemCount(), 1);
        QCOMPARE(desk.list().rowText(1, 3), std::string("987654321987"));
        QVERIFY(desk.logHas("  去除空ID宝贝【实际宝贝数量为6  个宝贝】"));
        QVERIFY(desk.logHas(" 文件写成功！"));
        QTRY_COMPARE(desk.logView().toPlainText(),
                     quillet::gui::fromGbk(desk.log().text()).remove(QLatin1Char('\r')));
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
        RunDesk desk(faults);
        QVERIFY(desk.ready());
        constexpr int kItems = 12;
        desk.listKnownItems(kItems);
        desk.click(QStringLiteral("生成数据包"));
        QTRY_VERIFY_WITH_TIMEOUT(desk.logHas(" 个宝贝 下载完成！"), 60000);

        desk.ui().queueAnswer(answer);
        desk.click(QStringLiteral("停止"));
        const auto shown = desk.ui().shownMessages();
        QVERIFY(!shown.empty());
        QCOMPARE(shown.back().title, gbk("是否将已完成的宝贝生成数据包！"));
        QCOMPARE(shown.back().buttons, MessageButtons::YesNoCancel);

        if (answer == MessageAnswer::Cancel) {
            QVERIFY(desk.controller().running());
            QVERIFY(controlsShow(desk, true));
            QTRY_VERIFY_WITH_TIMEOUT(desk.presenter().summaryWindow() != nullptr, 120000);
            QCOMPARE(desk.packageRecords(), kItems);
            QVERIFY(controlsShow(desk, false));
            return;
        }
        // With 是 the package is written off the window's thread; the run ends once it is.
        QTRY_VERIFY_WITH_TIMEOUT(!desk.controller().running(), 30000);
        QVERIFY(controlsShow(desk, false));
        if (answer == MessageAnswer::No) {
            QVERIFY(desk.presenter().summaryWindow() == nullptr);
            QVERIFY(!std::filesystem::exists(desk.packagePath()));
            QCOMPARE(desk.list().itemCount(), kItems);
            return;
        }
        const int written = desk.packageRecords();
        QVERIFY(written >= 1);
        QVERIFY(written < kItems);
        SummaryWindow* summary = desk.presenter().summaryWindow();
        QVERIFY(summary != nullptr);
        QCOMPARE(labelText(summary, "透明标签4"), QStringLiteral("下载总数： %1").arg(kItems));
        QCOMPARE(labelText(summary, "透明标签2"), QStringLiteral("成功下载： %1").arg(written));
        QCOMPARE(labelText(summary, "透明标签3"), QStringLiteral("下载失败： %1").arg(kItems - written));
        QCOMPARE(desk.list().itemCount(), kItems - written);
    }

    // The presenter switches what the window has, by caption or by design name, and skips the
    // rest.
    void thePresenterSwitchesTheControlsItFinds() {
        QWidget window;
        auto* remove = new QPushButton(QStringLiteral("删除"), &window);
        remove->setObjectName(QStringLiteral("按钮6"));
        auto* pause = new QPushButton(QStringLiteral("暂停"), &window);
        pause->setObjectName(QStringLiteral("暂停按钮"));
        pause->setEnabled(false);
        RunPresenter presenter(&window);
        presenter.setRunning(true);
        QVERIFY(!remove->isEnabled());
        QVERIFY(pause->isEnabled());
        presenter.setPauseCaption(gbk("继续"));
        QCOMPARE(pause->text(), QStringLiteral("继续"));
        presenter.setRunning(false);
        QVERIFY(remove->isEnabled());
        QVERIFY(!pause->isEnabled());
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
        QCOMPARE(labelText(summary, "透明标签1"), QStringLiteral("复制已经完成："));
        QCOMPARE(labelText(summary, "透明标签4"), QStringLiteral("下载总数： %1").arg(total));
        QCOMPARE(labelText(summary, "透明标签2"), QStringLiteral("成功下载： %1").arg(success));
        QCOMPARE(labelText(summary, "透明标签3"), QStringLiteral("下载失败： %1").arg(total - success));
        QCOMPARE(labelText(summary, "透明标签5"),
                 lacking > 0 ? QStringLiteral("缺少图片： %1").arg(lacking) : QStringLiteral("<hidden>"));
        auto* why = summary->findChild<QPushButton*>(QStringLiteral("按钮1"));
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
