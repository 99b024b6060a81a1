#pragma once

#include <QObject>

#include <functional>
#include <thread>

namespace quillet::gui {

// A fetch off the window's thread, so that the window keeps painting while it waits: one thread
// at a time, and a call back on the window's thread when the fetch has something to show. The
// owner stops what the fetch waits for (a cancellation, a stop flag) before it joins.
class BackgroundFetch {
public:
    // `receiver` lives on the window's thread and owns this object, so that the fetch is joined
    // before the receiver goes.
    explicit BackgroundFetch(QObject* receiver) : receiver_(receiver) {}
    ~BackgroundFetch() { join(); }
    BackgroundFetch(const BackgroundFetch&) = delete;
    BackgroundFetch& operator=(const BackgroundFetch&) = delete;

    // Joins the fetch before, then runs `fetch` on a thread of its own; when it returns true,
    // `shown` is queued to the receiver's thread. False (nothing started) when no thread could
    // be made. `fetch` must not let an exception out.
    bool start(std::function<bool()> fetch, std::function<void()> shown);
    // Waits for the thread of the last fetch, if there is one.
    void join();
    bool started() const { return thread_.joinable(); }

private:
    QObject* receiver_;
    std::thread thread_;
};

}  // namespace quillet::gui
