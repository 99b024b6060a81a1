/*
 * Holds workers at their pause point until they may go on or must stop, and hands out the settings
 * under a mutex of their own.
 */
#include "package/run_control.h"

namespace quillet::package {

void RunControl::pause() {
    std::lock_guard lock(pauseMutex_);
    paused_ = true;
}

void RunControl::resume() {
    {
        // Changed under the mutex, so a worker between testing the condition and falling asleep
        // cannot miss the wake-up.
        std::lock_guard lock(pauseMutex_);
        paused_ = false;
    }
    wake_.notify_all();
}

bool RunControl::paused() const {
    std::lock_guard lock(pauseMutex_);
    return paused_;
}

RunControl::Checkpoint RunControl::checkpoint() {
    std::unique_lock lock(pauseMutex_);
    wake_.wait(lock, [this] { return !paused_ || stopRequested_.load(); });
    return stopRequested_.load() ? Checkpoint::Stop : Checkpoint::Go;
}

app::RunSettings RunControl::settings() const {
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

void RunControl::setSettings(const app::RunSettings& settings) {
    std::lock_guard lock(settingsMutex_);
    settings_ = settings;
}

}  // namespace quillet::package
