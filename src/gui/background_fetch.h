#pragma once

#include <QObject>

#include <functional>
#include <thread>

namespace quillet::gui {

// A fetch off the window's thread, so that the window keeps painting while it waits: one thread
// at a time, and a call back on the window's thread when the fetch has something to show. It
// lives on the window's thread as a member of its owner, which stops what the fetch waits for
// (a cancellation, a stop flag) before it joins.
class BackgroundFetch : public QObject {
    Q_OBJECT

public:
    BackgroundFetch() = default;
    ~BackgroundFetch() override { join(); }

    // Joins the fetch before, then runs `fetch` on a thread of its own; when it returns true,
    // `shown` runs on this object's thread. False (nothing started) when no thread could be
    // made. `fetch` must not let an exception out.
    bool start(std::function<bool()> fetch, std::function<void()> shown);
    // Waits for the thread of the last fetch, if there is one.
    void join();
    bool started() const { return thread_.joinable(); }

private:
    // Called by name, so that nothing but the call itself passes between the threads: `shown_`
    // is set before the thread starts and read on this object's thread only.
    Q_INVOKABLE void deliver();

    std::function<void()> shown_;
    std::thread thread_;
};

}  // namespace quillet::gui
