/*
 * Hands the result of one exchange from the engine's side to the caller that waits for it. Both
 * share an ExchangeState, whose mutex guards the flags, the result and the stored functions.
 * finish() fills the result and wakes the waiter, wait() moves it out, and abandon() gives it up
 * and asks the transfer to stop. Stored functions are taken out under the lock but called after it
 * is released, since they may come back into the same object and lock it again.
 */
#include "net/pending_exchange.h"

#include <algorithm>
#include <utility>

namespace quillet::net {

ExchangeState::ExchangeState(std::chrono::steady_clock::time_point deadline, std::function<void()> pump,
                             Cancellation cancellation)
    : deadline_(deadline), pump_(std::move(pump)), cancellation_(std::move(cancellation)) {}

void ExchangeState::attach(std::function<void()> stop) {
    {
        std::lock_guard lock(mutex_);
        stop_ = stop;
    }
    // A signal given already calls `stop` at once.
    std::uint64_t token = cancellation_.listen(std::move(stop));
    // The exchange may finish during listen(), before its token is stored. finish() then had no
    // token to forget, so it is forgotten here.
    bool ended = false;
    {
        std::lock_guard lock(mutex_);
        ended = finished_;
        if (!ended) {
            listening_ = token;
        }
    }
    if (ended) {
        cancellation_.forget(token);
    }
}

void ExchangeState::finish(bool completed, std::string body, std::string cookies, std::string headers) {
    std::uint64_t token = 0;
    std::function<void()> callback;
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        // A success that arrives after the caller has left is dropped: an abandoned exchange never
        // counts as completed.
        completed_ = completed && !abandoned_;
        if (completed_) {
            body_ = std::move(body);
            cookies_ = std::move(cookies);
            headers_ = std::move(headers);
        }
        token = std::exchange(listening_, 0);
        stop_ = nullptr;
        callback = std::move(whenFinished_);
    }
    ended_.notify_all();
    cancellation_.forget(token);
    if (callback) {
        callback();
    }
}

bool ExchangeState::wait(std::string& body, std::string& cookies, std::string& headers) {
    std::unique_lock lock(mutex_);
    auto isFinished = [this] { return finished_; };
    bool cancel = false;
    if (pump_ || cancellation_.polled()) {
        // The events must be processed, and the check asked, on this thread: it wakes for them
        // every slice. A given signal needs no slice: the loop ends the exchange and wakes us.
        constexpr auto slice = std::chrono::milliseconds(10);
        // With 25 ms left and a quick pump, the waits end after about 10, 20 and 25 ms; finish()
        // cuts any of them short.
        while (!ended_.wait_until(lock, std::min(deadline_, std::chrono::steady_clock::now() + slice),
                                  isFinished) &&
               std::chrono::steady_clock::now() < deadline_) {
            lock.unlock();
            if (pump_) {
                pump_();
            }
            cancel = cancellation_.cancelled();
            lock.lock();
            if (cancel) {
                break;
            }
        }
    } else {
        ended_.wait_until(lock, deadline_, isFinished);
    }
    // The flag is read under the lock, so a result that came in right at the deadline is still
    // handed over.
    if (!finished_) {
        lock.unlock();
        abandon();
        return false;
    }
    if (cancel || !completed_) {
        return false;
    }
    // The strings are moved out below, so a second call must fail rather than return what is left
    // of them.
    completed_ = false;
    body = std::move(body_);
    cookies = std::move(cookies_);
    headers = std::move(headers_);
    return true;
}

void ExchangeState::abandon() {
    std::function<void()> stop;
    {
        std::lock_guard lock(mutex_);
        if (finished_ || abandoned_) {
            return;
        }
        abandoned_ = true;
        stop = std::move(stop_);
    }
    if (stop) {
        stop();
    }
}

bool ExchangeState::finished() {
    std::lock_guard lock(mutex_);
    return finished_;
}

void ExchangeState::whenFinished(std::function<void()> callback) {
    {
        // Check and store happen under one lock, so finish() cannot slip in between and leave the
        // callback uncalled.
        std::lock_guard lock(mutex_);
        if (!finished_) {
            whenFinished_ = std::move(callback);
            return;
        }
    }
    callback();
}

PendingExchange::~PendingExchange() {
    if (state_) {
        state_->abandon();
    }
}

PendingExchange& PendingExchange::operator=(PendingExchange&& other) noexcept {
    if (this != &other) {
        if (state_) {
            state_->abandon();
        }
        state_ = std::move(other.state_);
    }
    return *this;
}

std::string PendingExchange::wait(std::string* returnedCookies, std::string* returnedHeaders) {
    if (!state_) {
        return {};
    }
    // Taking the state out makes later calls return empty bytes, and the local pointer keeps it
    // alive until the result is moved.
    std::shared_ptr<ExchangeState> state = std::move(state_);
    std::string body;
    std::string cookies;
    std::string headers;
    if (!state->wait(body, cookies, headers)) {
        return {};
    }
    if (returnedCookies != nullptr) {
        *returnedCookies = std::move(cookies);
    }
    if (returnedHeaders != nullptr) {
        *returnedHeaders = std::move(headers);
    }
    return body;
}

bool PendingExchange::ready() const { return !state_ || state_->finished(); }

void PendingExchange::whenFinished(std::function<void()> callback) {
    if (state_) {
        state_->whenFinished(std::move(callback));
    } else {
        callback();
    }
}

}  // namespace quillet::net
