#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>

#include "package/run_view.h"
#include "support/fake_user_interface.h"

namespace quillet::testing {

// A user interface whose "user-interface thread" is whichever thread calls, one at a time, and
// that remembers the run's state and summary.
class SerialRunView : public FakeUserInterface, public package::RunView {
public:
    void runOnUiThread(const std::function<void()>& task) override {
        std::lock_guard lock(uiMutex_);
        task();
    }
    void setRunning(bool running) override {
        {
            std::lock_guard lock(mutex_);
            running_ = running;
            ++changes_;
        }
        changed_.notify_all();
    }
    void setPauseCaption(std::string_view) override {}
    void openSummary(const package::RunSummary& summary) override {
        std::lock_guard lock(mutex_);
        summary_ = summary;
    }
    // Waits until a run has started and ended.
    bool waitIdle(std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return changes_ > 0 && !running_; });
    }
    package::RunSummary summary() {
        std::lock_guard lock(mutex_);
        return summary_;
    }

private:
    std::recursive_mutex uiMutex_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;
    int changes_ = 0;
    package::RunSummary summary_;
};

}  // namespace quillet::testing
