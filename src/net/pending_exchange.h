#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// An exchange started and not yet collected, so that a caller can have several under way at once
// and take their answers in the order it needs them.
namespace quillet::net {

// What the engine carrying out one exchange and the waiting caller share; whichever lets go last
// frees it. The engine fills the result once through finish().
class ExchangeState {
public:
    // The caller waits at most until `deadline`; `pump` runs on the waiting thread over and over
    // (a user-interface thread processes its events there) and `cancelled`, asked as often, ends
    // the wait with empty bytes. Either may be empty.
    ExchangeState(std::chrono::steady_clock::time_point deadline, std::function<void()> pump,
                  std::function<bool()> cancelled);

    // The caller left without the result: the engine may end the transfer at once and must not
    // keep its connection.
    bool abandoned() const { return abandoned_.load(); }

    // Called once by the engine; `completed` false leaves the result empty.
    void finish(bool completed, std::string body, std::string cookies, std::string headers);

    // Waits until finish(), the deadline or the cancel check; true when the exchange completed,
    // with its result moved into the arguments. A wait that ends early abandons the exchange.
    bool wait(std::string& body, std::string& cookies, std::string& headers);

    // Marks the exchange abandoned unless it has finished.
    void abandon();

    bool finished();

private:
    const std::chrono::steady_clock::time_point deadline_;
    const std::function<void()> pump_;
    const std::function<bool()> cancelled_;
    std::atomic<bool> abandoned_{false};

    std::mutex mutex_;
    std::condition_variable ended_;
    bool finished_ = false;
    bool completed_ = false;
    std::string body_;
    std::string cookies_;
    std::string headers_;
};

// Runs one exchange's `work` on a thread of its own, counted until it ends (see
// runningPageExchanges); false when no thread could start. `work` must not throw.
bool startExchangeThread(std::function<void()> work);

// The caller's side of a started exchange. Dropped before wait(), it abandons the exchange.
class PendingExchange {
public:
    PendingExchange() = default;
    explicit PendingExchange(std::shared_ptr<ExchangeState> state) : state_(std::move(state)) {}
    ~PendingExchange();
    PendingExchange(PendingExchange&&) noexcept = default;
    PendingExchange& operator=(PendingExchange&& other) noexcept;
    PendingExchange(const PendingExchange&) = delete;
    PendingExchange& operator=(const PendingExchange&) = delete;

    // The body, as the blocking call of the same engine gives it (empty bytes on any failure, the
    // time-out or a cancel). Once only; later calls, and an empty PendingExchange, give empty
    // bytes.
    std::string wait(std::string* returnedCookies = nullptr, std::string* returnedHeaders = nullptr);

    // Whether the engine is done with the exchange, so that wait() would not block.
    bool ready() const;

private:
    std::shared_ptr<ExchangeState> state_;
};

}  // namespace quillet::net
