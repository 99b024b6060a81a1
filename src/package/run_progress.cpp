#include "package/run_progress.h"

#include <cmath>
#include <cstdio>

#include "text/gbk_codec.h"

namespace quillet::package {

RunProgress::RunProgress(Clock clock) : clock_(std::move(clock)) {
    if (!clock_) {
        clock_ = [] { return std::chrono::steady_clock::now(); };
    }
}

// Resumed items count as done but not as fetched: with 10 of 60 resumed, `done` starts at 10 and
// `fetched_` at 0, so the rate measures only this run's own work.
void RunProgress::begin(std::int32_t total, std::int32_t resumed) {
    const TimePoint now = clock_();
    std::lock_guard lock(mutex_);
    figures_ = RunProgressFigures{};
    figures_.started = true;
    figures_.running = true;
    figures_.total = total;
    figures_.resumed = resumed;
    figures_.done = resumed;
    startedAt_ = now;
    pausedFor_ = {};
    paused_ = false;
    fetched_ = 0;
}

void RunProgress::itemFinished(bool producedRecord) {
    std::lock_guard lock(mutex_);
    if (!figures_.running) {
        return;
    }
    ++figures_.done;
    ++fetched_;
    figures_.failed += producedRecord ? 0 : 1;
}

void RunProgress::pause() {
    const TimePoint now = clock_();
    std::lock_guard lock(mutex_);
    // A second pause keeps the first `pausedAt_`; moving it would count the time between the two
    // as running.
    if (figures_.running && !paused_) {
        paused_ = true;
        pausedAt_ = now;
    }
}

void RunProgress::resume() {
    const TimePoint now = clock_();
    std::lock_guard lock(mutex_);
    if (paused_) {
        paused_ = false;
        pausedFor_ += now - pausedAt_;
    }
}

void RunProgress::end() {
    const TimePoint now = clock_();
    std::lock_guard lock(mutex_);
    if (!figures_.running) {
        return;
    }
    endedAt_ = now;
    figures_.running = false;
}

void RunProgress::leftList(std::uint64_t revision) {
    std::lock_guard lock(mutex_);
    figures_.listRevisionAtEnd = static_cast<std::int64_t>(revision);
}

// The caller holds `mutex_`. An open pause is not in `pausedFor_` yet, so the clock stops at
// `pausedAt_` instead. Started at 0 s and paused from 20 s to 50 s, a run read at 80 s gives 50.
double RunProgress::runningSeconds(TimePoint now) const {
    TimePoint until = figures_.running ? now : endedAt_;
    if (paused_) {
        until = pausedAt_;
    }
    return std::chrono::duration<double>(until - startedAt_ - pausedFor_).count();
}

RunProgressFigures RunProgress::figures() const {
    const TimePoint now = clock_();
    std::lock_guard lock(mutex_);
    RunProgressFigures figures = figures_;
    if (!figures.started) {
        return figures;
    }
    figures.paused = figures.running && paused_;
    const double seconds = runningSeconds(now);
    // Items per second so far; the time since the last finished item counts too, so that the
    // estimate grows while the run stalls instead of standing still.
    if (fetched_ > 0 && seconds > 0) {
        const double perSecond = fetched_ / seconds;
        figures.itemsPerMinute = perSecond * 60;
        if (figures.running) {
            figures.secondsLeft = (figures.total - figures.done) / perSecond;
        }
    }
    if (figures.running && figures.done >= figures.total) {
        figures.secondsLeft = 0;
    }
    return figures;
}

std::string durationText(double seconds) {
    // Rounding comes before the split into units, so 59.6 becomes 60 and reads as one minute and 0
    // seconds, not as 60 seconds.
    const long whole = seconds < 0 ? 0 : std::lround(seconds);
    const long hours = whole / 3600;
    const long minutes = whole / 60 % 60;
    if (hours > 0) {
        return std::to_string(hours) + text::gbk("时") + std::to_string(minutes) + text::gbk("分");
    }
    if (minutes > 0) {
        return std::to_string(minutes) + text::gbk("分") + std::to_string(whole % 60) + text::gbk("秒");
    }
    return std::to_string(whole) + text::gbk("秒");
}

std::string progressLine(const RunProgressFigures& f) {
    std::string line = text::gbk("已完成 ") + std::to_string(f.done) + "/" + std::to_string(f.total) +
                       text::gbk(" 个宝贝");
    if (f.resumed > 0) {
        line += text::gbk("（续传 ") + std::to_string(f.resumed) + text::gbk("）");
    }
    line += text::gbk("  失败 ") + std::to_string(f.failed);
    if (f.itemsPerMinute > 0) {
        char rate[32];
        std::snprintf(rate, sizeof rate, f.itemsPerMinute < 10 ? "%.1f" : "%.0f", f.itemsPerMinute);
        line += text::gbk("  每分钟 ") + rate + text::gbk(" 个");
    }
    if (f.running && f.paused) {
        line += text::gbk("  已暂停");
    } else if (f.running) {
        line += text::gbk("  剩余约 ") + (f.secondsLeft < 0 ? std::string("--") : durationText(f.secondsLeft));
    }
    return line;
}

}  // namespace quillet::package
