#include "net/pending_exchange.h"

#include <algorithm>
#include <system_error>
#include <thread>

namespace quillet::net {
namespace {

// Counts the exchange threads still running, so that the program can wait for them before it
// ends. Never destroyed: a thread may still count itself out while the process exits.
class ThreadCount {
public:
    void add() {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void remove() {
        std::lock_guard lock(mutex_);
        --count_;
        if (count_ == 0) {
            idle_.notify_all();
        }
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return count_;
    }
    bool waitIdle(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return idle_.wait_for(lock, limit, [this] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t count_ = 0;
};

ThreadCount& threadCount() {
    static ThreadCount* count = new ThreadCount();
    return *count;
}

}  // namespace

bool startExchangeThread(std::function<void()> work) {
    threadCount().add();
    try {
        std::thread([work = std::move(work)] {
            work();
            threadCount().remove();
        }).detach();
    } catch (const std::system_error&) {
        threadCount().remove();
        return false;
    }
    return true;
}

std::size_t runningPageExchanges() { return threadCount().count(); }

bool waitForPageExchanges(std::chrono::milliseconds limit) { return threadCount().waitIdle(limit); }

ExchangeState::ExchangeState(std::chrono::steady_clock::time_point deadline, std::function<void()> pump,
                             std::function<bool()> cancelled)
    : deadline_(deadline), pump_(std::move(pump)), cancelled_(std::move(cancelled)) {}

void ExchangeState::finish(bool completed, std::string body, std::string cookies, std::string headers) {
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
        completed_ = completed && !abandoned_.load();
        if (completed_) {
            body_ = std::move(body);
            cookies_ = std::move(cookies);
            headers_ = std::move(headers);
        }
    }
    ended_.notify_all();
}

bool ExchangeState::wait(std::string& body, std::string& cookies, std::string& headers) {
    std::unique_lock lock(mutex_);
    auto isFinished = [this] { return finished_; };
    bool cancel = false;
    if (pump_ || cancelled_) {
        constexpr auto slice = std::chrono::milliseconds(10);
        while (!ended_.wait_until(lock, std::min(deadline_, std::chrono::steady_clock::now() + slice),
                                  isFinished) &&
               std::chrono::steady_clock::now() < deadline_) {
            lock.unlock();
            if (pump_) {
                pump_();
            }
            cancel = cancelled_ && cancelled_();
            lock.lock();
            if (cancel) {
                break;
            }
        }
    } else {
        ended_.wait_until(lock, deadline_, isFinished);
    }
    if (!finished_) {
        abandoned_ = true;
        return false;
    }
    if (cancel || !completed_) {
        return false;
    }
    completed_ = false;
    body = std::move(body_);
    cookies = std::move(cookies_);
    headers = std::move(headers_);
    return true;
}

void ExchangeState::abandon() {
    std::lock_guard lock(mutex_);
    if (!finished_) {
        abandoned_ = true;
    }
}

bool ExchangeState::finished() {
    std::lock_guard lock(mutex_);
    return finished_;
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

}  // namespace quillet::net
