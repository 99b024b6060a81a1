#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "net/cancellation.h"

// An exchange started and not yet collected, so that a caller can have several under way at once
// and take their answers in the order it needs them.
namespace quillet::net {

// What the transfer loop carrying out one exchange and the waiting caller share; whichever lets go
// last frees it. The loop fills the result once through finish().
class ExchangeState {
public:
    // The caller waits at most until `deadline`. `pump`, when given, runs on the waiting thread over
    // and over (a user-interface thread processes its events there); `cancellation` ends the
    // exchange with empty bytes.
    ExchangeState(std::chrono::steady_clock::time_point deadline, std::function<void()> pump,
                  Cancellation cancellation);

    // Set once by the engine before the caller has the exchange: what ends its transfer at once
    // (it is called on abandonment and when the cancellation is given, never with a lock held).
    void attach(std::function<void()> stop);

    // Called once by the engine; `completed` false leaves the result empty.
    void finish(bool completed, std::string body, std::string cookies, std::string headers);

    // Waits until finish(), the deadline or a cancel; true when the exchange completed, with its
    // result moved into the arguments. A wait that ends early abandons the exchange.
    bool wait(std::string& body, std::string& cookies, std::string& headers);

    // The caller left without the result: the transfer ends at once and its connection is not kept.
    void abandon();

    bool finished();

    // Calls `callback` once the exchange has finished: at once when it has, otherwise on the
    // transfer loop's thread, with no lock held, so it must be quick and must not wait. Replaces
    // any callback given before.
    void whenFinished(std::function<void()> callback);

private:
    const std::chrono::steady_clock::time_point deadline_;
    const std::function<void()> pump_;
    const Cancellation cancellation_;

    std::mutex mutex_;
    std::condition_variable ended_;
    std::function<void()> stop_;
    std::function<void()> whenFinished_;
    std::uint64_t listening_ = 0;  // the cancellation's token while the exchange runs
    bool abandoned_ = false;
    bool finished_ = false;
    bool completed_ = false;
    std::string body_;
    std::string cookies_;
    std::string headers_;
};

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

    // See ExchangeState::whenFinished; on an empty PendingExchange, calls it at once.
    void whenFinished(std::function<void()> callback);

private:
    std::shared_ptr<ExchangeState> state_;
};

}  // namespace quillet::net
