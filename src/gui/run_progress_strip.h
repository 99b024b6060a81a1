#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

#include "itemlist/crawl_job.h"
#include "package/run_progress.h"

class QLabel;
class QProgressBar;

namespace quillet::gui {

// The progress of a run (items done of the total, failures, items per minute, time left or
// "已暂停") or of a shop or category crawl (pages read of the total) on the "采集" page: a bar and
// one line of figures. A finished run stays on show until the list changes; with nothing to show
// no bar is drawn. It reads the core's counters on a timer of the user-interface thread, at most
// four times a second; nothing is pushed to it per item or per log line.
class RunProgressStrip : public QWidget {
    Q_OBJECT

public:
    struct Reading {
        package::RunProgressFigures run;
        itemlist::CrawlProgress crawl;
        std::uint64_t listRevision = 0;  // of the item list now
    };
    using Sampler = std::function<Reading()>;

    static constexpr int kIntervalMs = 250;

    explicit RunProgressStrip(Sampler sampler, QWidget* parent = nullptr);

    // Reads the counters once and shows them; the timer calls it.
    void refresh();

    QProgressBar* bar() const { return bar_; }
    QLabel* figures() const { return figures_; }
    const QTimer& timer() const { return timer_; }

signals:
    // The one-line figures of the work in progress, empty once nothing runs (for the tray tip).
    void activeLineChanged(const QString& line);

private:
    Sampler sampler_;
    QTimer timer_;
    QProgressBar* bar_;
    QLabel* figures_;
    QString shownActive_;
};

}  // namespace quillet::gui
