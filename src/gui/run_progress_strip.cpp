#include "gui/run_progress_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

#include "gui/control_names.h"
#include "gui/gbk_qstring.h"

namespace quillet::gui {

RunProgressStrip::RunProgressStrip(Sampler sampler, QWidget* parent)
    : QWidget(parent), sampler_(std::move(sampler)), bar_(new QProgressBar(this)), figures_(new QLabel(this)) {
    setObjectName(names::kRunProgress);
    bar_->setObjectName(names::kRunProgressBar);
    figures_->setObjectName(names::kRunProgressText);
    bar_->setRange(0, 1);
    bar_->setValue(0);
    bar_->setTextVisible(false);
    // Idle, the strip is blank, not an empty box; its place is kept so the page does not jump.
    QSizePolicy kept = bar_->sizePolicy();
    kept.setRetainSizeWhenHidden(true);
    bar_->setSizePolicy(kept);
    bar_->hide();
    figures_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(bar_, 1);
    layout->addWidget(figures_, 3);
    timer_.setInterval(kIntervalMs);
    connect(&timer_, &QTimer::timeout, this, &RunProgressStrip::refresh);
    timer_.start();
}

void RunProgressStrip::refresh() {
    const Reading reading = sampler_ ? sampler_() : Reading{};
    int value = 0;
    int maximum = 1;
    QString text;
    const bool runLeftAsIs = reading.run.listRevisionAtEnd < 0 ||
                             static_cast<std::uint64_t>(reading.run.listRevisionAtEnd) == reading.listRevision;
    if (reading.run.running || (!reading.crawl.crawling && reading.run.started && runLeftAsIs)) {
        // A finished run stays on show with its final figures until other work begins or the
        // list changes.
        value = reading.run.done;
        maximum = reading.run.total;
        text = fromGbk(package::progressLine(reading.run));
    } else if (reading.crawl.crawling) {
        value = reading.crawl.pagesDone;
        maximum = reading.crawl.pageCount;
        text = fromGbk(itemlist::crawlProgressLine(reading.crawl));
    }
    maximum = maximum > 0 ? maximum : 1;
    if (bar_->maximum() != maximum) {
        bar_->setMaximum(maximum);
    }
    if (bar_->value() != value) {
        bar_->setValue(value);
    }
    if (figures_->text() != text) {
        figures_->setText(text);
        // Before any work the bar shows no "0%" of nothing.
        bar_->setTextVisible(!text.isEmpty());
        bar_->setVisible(!text.isEmpty());
    }
    // The tray tip shows the same line, but only while the work goes on.
    const QString active = reading.run.running || reading.crawl.crawling ? text : QString();
    if (active != shownActive_) {
        shownActive_ = active;
        emit activeLineChanged(active);
    }
}

}  // namespace quillet::gui
