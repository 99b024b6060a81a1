#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace quillet::package {

// How far a run has come, read as one whole from any thread.
struct RunProgressFigures {
    bool started = false;  // false before the first run
    bool running = false;
    std::int32_t total = 0;
    std::int32_t done = 0;     // items finished, with or without a record; journalled ones included
    std::int32_t failed = 0;   // finished items that produced no record
    std::int32_t resumed = 0;  // items taken from the journal of an unfinished run
    bool paused = false;
    double itemsPerMinute = 0;  // items fetched by this run per minute of running (pauses left out)
    double secondsLeft = -1;    // -1 while nothing says yet
    // The revision of the item list once the ended run left it as it stays (its copied rows
    // gone); -1 before. A list of another revision is no longer the run's.
    std::int64_t listRevisionAtEnd = -1;
};

// The counters of one run. The workers count each finished item once; the window and the
// terminal read the figures on a timer, so nothing is done per log line.
class RunProgress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Empty: the steady clock.
    explicit RunProgress(Clock clock = {});

    // A run of `total` items of which `resumed` came from the journal.
    void begin(std::int32_t total, std::int32_t resumed);
    void itemFinished(bool producedRecord);
    // Time spent paused does not count towards the rate.
    void pause();
    void resume();
    void end();
    // The run has done with the list, which is now at `revision`.
    void leftList(std::uint64_t revision);

    RunProgressFigures figures() const;

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    double runningSeconds(TimePoint now) const;

    Clock clock_;
    mutable std::mutex mutex_;
    RunProgressFigures figures_;
    TimePoint startedAt_{};
    TimePoint pausedAt_{};
    TimePoint endedAt_{};
    std::chrono::steady_clock::duration pausedFor_{};
    bool paused_ = false;
    std::int32_t fetched_ = 0;
};

// The figures in one line of GBK text, for the window, the tray tip and the terminal:
// "已完成 12/60 个宝贝  失败 1  每分钟 35 个  剩余约 1分20秒"; while paused "已暂停" stands
// instead of the time left.
std::string progressLine(const RunProgressFigures& figures);

// "1时5分", "3分20秒", "45秒" (GBK).
std::string durationText(double seconds);

}  // namespace quillet::package
