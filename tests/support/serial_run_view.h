#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "package/run_view.h"
#include "support/fake_user_interface.h"
#include "text/gbk_codec.h"

namespace quillet::testing {

// A user interface whose "user-interface thread" is whichever thread calls, one at a time, and
// that remembers the run's state, the pause caption and every summary.
class SerialRunView : public FakeUserInterface, public package::RunView {
public:
    void runOnUiThread(const std::function<void()>& task) override {
        std::lock_guard lock(uiMutex_);
        task();
    }
    app::MessageAnswer showMessage(std::string_view title, std::string_view text,
                                   app::MessageButtons buttons, app::MessageIcon icon) override {
        if (buttons == app::MessageButtons::YesNoCancel && whileAsking) {
            whileAsking();
        }
        return FakeUserInterface::showMessage(title, text, buttons, icon);
    }
    void setRunning(bool running) override {
        {
            std::lock_guard lock(mutex_);
            running_ = running;
            ++changes_;
        }
        changed_.notify_all();
    }
    void setPauseCaption(std::string_view caption) override {
        std::lock_guard lock(mutex_);
        caption_ = text::gbkToUtf8(caption);
    }
    void openSummary(const package::RunSummary& summary) override {
        std::lock_guard lock(mutex_);
        summaries_.push_back(summary);
    }
    // Waits until a run has started and ended.
    bool waitIdle(std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return changes_ > 0 && !running_; });
    }
    // The summary last opened; all zero before the first.
    package::RunSummary summary() {
        std::lock_guard lock(mutex_);
        return summaries_.empty() ? package::RunSummary{} : summaries_.back();
    }
    std::vector<package::RunSummary> summaries() {
        std::lock_guard lock(mutex_);
        return summaries_;
    }
    // The pause button's caption last set (UTF-8).
    std::string caption() {
        std::lock_guard lock(mutex_);
        return caption_;
    }

    std::function<void()> whileAsking;  // runs while a question is open, before its answer

private:
    std::recursive_mutex uiMutex_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;
    int changes_ = 0;
    std::string caption_;
    std::vector<package::RunSummary> summaries_;
};

}  // namespace quillet::testing
