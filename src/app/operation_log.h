#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "app/observer_list.h"
#include "text/local_clock.h"

namespace quillet::app {

// The operation record: one entry per appendLog call, each the date-time text of the moment it
// was made followed by the writer's message. Any thread may append; entries never interleave and
// keep the order of the calls.
class OperationLog {
public:
    using Clock = std::function<text::LocalDateTime()>;
    // Told of each new entry, in order, on the appending thread, outside the lock of the text:
    // reading the log never waits for an observer. Appends wait for the observers of earlier
    // entries, so an observer must be quick, must not append to the log itself and must never wait
    // for a thread that may be appending (a window queues the entry to its own thread instead).
    using Observer = ObserverList<std::string>::Observer;

    static constexpr std::size_t kDefaultCapacity = 16u << 20;

    explicit OperationLog(Clock clock = text::readLocalClock,
                          std::size_t capacity = kDefaultCapacity);

    void appendLog(std::string_view message);

    // Everything still held; when the text outgrows the capacity the oldest entries go first.
    std::string text() const;
    std::size_t entryCount() const;

    // With `textSoFar`, also the text held at the moment the observer joins, so that a new
    // observer neither misses an entry nor hears one twice.
    int addObserver(Observer observer, std::string* textSoFar = nullptr);
    void removeObserver(int id);

private:
    void dropOldest();

    Clock clock_;
    std::size_t capacity_;
    std::mutex notifyMutex_;  // keeps the observers told in the order of the entries
    mutable std::mutex mutex_;
    std::string text_;
    std::deque<std::size_t> entrySizes_;
    ObserverList<std::string> observers_;  // guarded by notifyMutex_
};

}  // namespace quillet::app
