#pragma once

#include <functional>
#include <thread>

namespace quillet::cli {

// Turns Ctrl-C (SIGINT) and SIGTERM into a call on a thread of its own, so that the command can
// stop its run the way the stop button does. Construct it before any other thread starts: the
// signals are blocked for every thread created afterwards.
class StopSignals {
public:
    explicit StopSignals(std::function<void()> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    std::function<void()> onStop_;
    int signalFd_ = -1;
    int doneFd_ = -1;
    std::thread watcher_;
};

}  // namespace quillet::cli
