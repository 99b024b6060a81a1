#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app/settings_page.h"
#include "net/cancellation.h"

namespace quillet::package {

// The synchronisation record of one run, shared by the controller and the run's five workers
// and never reused by a later run. `packageLock` guards `doneRows`, `lackingPictures`, `problems`,
// `ended` and the counters of the run state; `stopRequested` is set under it too.
class RunControl {
public:
    enum class Checkpoint { Go, Stop };

    std::mutex packageLock;
    std::vector<int> doneRows;  // list rows whose item produced a record, in appending order
    int lackingPictures = 0;    // of those, the items with a main or property picture missing
    // Why the item of a list row produced no record, or lacks pictures (GBK).
    std::map<int, std::string> problems;
    bool ended = false;         // the run was ended, by the last worker or by a stop

    bool stopRequested() const { return stopRequested_.load(); }
    // Sets the stop flag and ends the run's exchanges under way; the caller holds `packageLock`.
    // Paused workers are woken by resume().
    void requestStop() {
        stopRequested_ = true;
        stop_.cancel();
    }
    // Given by requestStop(): the run's requests carry it.
    const net::Cancellation& stopSignal() const { return stop_; }

    void pause();
    // Clears the pause and wakes every waiting worker.
    void resume();
    bool paused() const;

    // A worker's pause point: waits while paused and not stopped, then says whether to go on.
    Checkpoint checkpoint();

    // The settings the run's records are made with: those checked when it started, replaced
    // when the seller saves checked values during it. A worker takes them once per item.
    app::RunSettings settings() const;
    void setSettings(const app::RunSettings& settings);

private:
    std::atomic<bool> stopRequested_{false};
    net::Cancellation stop_;
    mutable std::mutex pauseMutex_;
    std::condition_variable wake_;
    bool paused_ = false;
    mutable std::mutex settingsMutex_;
    app::RunSettings settings_;
};

}  // namespace quillet::package
