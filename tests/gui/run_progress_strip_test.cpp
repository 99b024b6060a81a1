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

        reading.crawl = {true, 3, 12};
        strip.refresh();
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
