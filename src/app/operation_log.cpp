#include "app/operation_log.h"

#include "app/date_time_text.h"

namespace quillet::app {

OperationLog::OperationLog(Clock clock, std::size_t capacity)
    : clock_(std::move(clock)), capacity_(capacity) {}

void OperationLog::appendLog(std::string_view message) {
    std::lock_guard order(notifyMutex_);
    std::string entry;
    {
        std::lock_guard lock(mutex_);
        // The clock is read under the lock so that the dates of the entries never run backwards.
        entry = dateTimeText(clock_());
        entry.append(message);
        text_.append(entry);
        entrySizes_.push_back(entry.size());
        if (text_.size() > capacity_) {
            dropOldest();
        }
    }
    observers_.notify(entry);
}

void OperationLog::dropOldest() {
    // Drop down to three quarters at once so a full log does not move its text on every entry.
    std::size_t target = capacity_ / 4 * 3;
    std::size_t drop = 0;
    while (!entrySizes_.empty() && text_.size() - drop > target) {
        drop += entrySizes_.front();
        entrySizes_.pop_front();
    }
    text_.erase(0, drop);
}

std::string OperationLog::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

std::size_t OperationLog::entryCount() const {
    std::lock_guard lock(mutex_);
    return entrySizes_.size();
}

int OperationLog::addObserver(Observer observer, std::string* textSoFar) {
    std::lock_guard order(notifyMutex_);
    if (textSoFar != nullptr) {
        *textSoFar = text();
    }
    return observers_.add(std::move(observer));
}

void OperationLog::removeObserver(int id) {
    std::lock_guard order(notifyMutex_);
    observers_.remove(id);
}

}  // namespace quillet::app
