#include <QtTest>

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>

#include "gui/control_names.h"
#include "gui/run_progress_strip.h"
#include "gui/summary_window.h"

namespace names = quillet::gui::names;

using quillet::gui::RunProgressStrip;
using quillet::gui::SummaryWindow;

class RunProgressStripTest : public QObject {
    Q_OBJECT

private slots:
    void showsTheRunOrTheCrawlAndTellsTheTrayOfChangesOnly() {
        RunProgressStrip::Reading reading;
        int reads = 0;
        RunProgressStrip strip([&] {
            ++reads;
            return reading;
        });
        QCOMPARE(strip.objectName(), names::kRunProgress);
        QCOMPARE(strip.bar()->objectName(), names::kRunProgressBar);
        QVERIFY(strip.timer().isActive());
        QVERIFY(strip.timer().interval() >= 250);  // at most four readings a second
        QSignalSpy tip(&strip, &RunProgressStrip::activeLineChanged);
        // Idle: no empty box, only blank space.
        strip.refresh();
        QVERIFY(strip.bar()->isHidden());
        QCOMPARE(strip.figures()->text(), QString());

        reading.crawl = {true, 3, 12};
        strip.refresh();
        QVERIFY(!strip.bar()->isHidden());
        QCOMPARE(strip.bar()->maximum(), 12);
        QCOMPARE(strip.bar()->value(), 3);
        QCOMPARE(strip.figures()->text(), QStringLiteral("正在读取宝贝列表 3/12 页"));
        QCOMPARE(tip.count(), 1);

        // A run shows before a crawl.
        reading.run.started = reading.run.running = true;
        reading.run.total = 60;
        reading.run.done = 20;
        reading.run.failed = 2;
        reading.run.itemsPerMinute = 30;
        reading.run.secondsLeft = 80;
        strip.refresh();
        strip.refresh();
        QCOMPARE(strip.bar()->maximum(), 60);
        QCOMPARE(strip.bar()->value(), 20);
        const QString line = QStringLiteral("已完成 20/60 个宝贝  失败 2  每分钟 30 个  剩余约 1分20秒");
        QCOMPARE(strip.figures()->text(), line);
        QCOMPARE(tip.count(), 2);
        QCOMPARE(tip.last().at(0).toString(), line);

        // Once it ended the run keeps its final figures on the page; the tray tip goes back.
        reading.crawl.crawling = false;
        reading.run.running = false;
        reading.run.done = 60;
        strip.refresh();
        QCOMPARE(strip.bar()->value(), 60);
        QCOMPARE(strip.figures()->text(), QStringLiteral("已完成 60/60 个宝贝  失败 2  每分钟 30 个"));
        QCOMPARE(tip.count(), 3);
        QCOMPARE(tip.last().at(0).toString(), QString());

        const int before = reads;
        QTRY_VERIFY_WITH_TIMEOUT(reads > before, 2000);
    }

    // While paused the strip says so instead of a time left; a finished run's figures stay until
    // the list is changed after the run left it, and then the strip is blank again.
    void pausedRunsSaySoAndAChangedListClearsTheLastRun() {
        RunProgressStrip::Reading reading;
        RunProgressStrip strip([&] { return reading; });
        QSignalSpy tip(&strip, &RunProgressStrip::activeLineChanged);
        reading.run.started = reading.run.running = reading.run.paused = true;
        reading.run.total = 10;
        reading.run.done = 4;
        reading.run.secondsLeft = 30;
        strip.refresh();
        QCOMPARE(strip.figures()->text(), QStringLiteral("已完成 4/10 个宝贝  失败 0  已暂停"));
        QCOMPARE(tip.last().at(0).toString(), QStringLiteral("已完成 4/10 个宝贝  失败 0  已暂停"));

        // Ended; while it still removes its copied rows the list's revision moves on.
        reading.run.running = reading.run.paused = false;
        reading.listRevision = 40;
        strip.refresh();
        QCOMPARE(strip.figures()->text(), QStringLiteral("已完成 4/10 个宝贝  失败 0"));
        reading.listRevision = 41;
        reading.run.listRevisionAtEnd = 41;
        strip.refresh();
        QCOMPARE(strip.figures()->text(), QStringLiteral("已完成 4/10 个宝贝  失败 0"));
        QVERIFY(!strip.bar()->isHidden());

        reading.listRevision = 42;
        strip.refresh();
        QCOMPARE(strip.figures()->text(), QString());
        QVERIFY(strip.bar()->isHidden());

        // The next run shows again.
        reading.run = {};
        reading.run.started = reading.run.running = true;
        reading.run.total = 3;
        strip.refresh();
        QCOMPARE(strip.figures()->text(), QStringLiteral("已完成 0/3 个宝贝  失败 0  剩余约 --"));
        QVERIFY(!strip.bar()->isHidden());
    }

    void theSummarySaysHowManyItemsCameFromTheJournal() {
        quillet::package::RunSummary summary;
        summary.total = 10;
        summary.success = 9;
        summary.failure = 1;
        SummaryWindow plain(summary, QString());
        QVERIFY(plain.findChild<QLabel*>(names::kSummaryResumed)->isHidden());
        summary.resumed = 4;
        SummaryWindow resumed(summary, QString());
        auto* label = resumed.findChild<QLabel*>(names::kSummaryResumed);
        QVERIFY(!label->isHidden());
        QCOMPARE(label->text(), QStringLiteral("续传宝贝： 4"));
    }
};

QTEST_MAIN(RunProgressStripTest)
#include "run_progress_strip_test.moc"
