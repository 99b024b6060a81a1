/*
 * Blocks two signals in the constructing thread and lets a watcher thread collect them, so that
 * the callback runs as ordinary code and not inside a signal handler.
 */
#include "cli/stop_signals.h"

#include <csignal>
#include <ctime>

namespace quillet::cli {

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop)) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    watcher_ = std::thread([this, signals] {
        const timespec slice{0, 100 * 1000 * 1000};
        bool stopped = false;
        while (!done_.load()) {
            // Each wait ends after 100 ms at the latest, so the loop gets to check `done_`;
            // signals after the first are swallowed.
            if (sigtimedwait(&signals, nullptr, &slice) > 0 && !stopped) {
                stopped = true;
                onStop_();
            }
        }
    });
}

StopSignals::~StopSignals() {
    done_ = true;
    watcher_.join();
}

}  // namespace quillet::cli
