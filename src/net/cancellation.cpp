/*
 * Carries a stop signal in a State that all copies share. cancel() and listen() look at `given`
 * under the same mutex, so a listener is either stored in time for cancel() to run it or finds the
 * signal given and runs at once.
 */
#include "net/cancellation.h"

#include <atomic>
#include <map>
#include <mutex>
#include <utility>

namespace quillet::net {

struct Cancellation::State {
    std::function<bool()> check;
    // Atomic, so that cancelled() can read it without the mutex.
    std::atomic<bool> given{false};
    std::mutex mutex;
    // Starts at 1, which leaves 0 free to mean that nothing was kept.
    std::uint64_t nextToken = 1;
    std::map<std::uint64_t, std::function<void()>> listeners;
};

Cancellation::Cancellation() : state_(std::make_shared<State>()) {}

Cancellation::Cancellation(std::function<bool()> check, Polled) : state_(std::make_shared<State>()) {
    state_->check = std::move(check);
}

void Cancellation::cancel() const {
    std::map<std::uint64_t, std::function<void()>> listeners;
    {
        std::lock_guard lock(state_->mutex);
        // exchange() returns the earlier value, so a second cancel() leaves here.
        if (state_->given.exchange(true)) {
            return;
        }
        listeners.swap(state_->listeners);
    }
    // Outside the lock: a listener may take locks of its own, and forget() may come meanwhile.
    for (auto& [token, listener] : listeners) {
        listener();
    }
}

bool Cancellation::cancelled() const { return state_->given.load() || (state_->check && state_->check()); }

bool Cancellation::polled() const { return static_cast<bool>(state_->check); }

std::uint64_t Cancellation::listen(std::function<void()> listener) const {
    if (polled()) {
        return 0;
    }
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->given.load()) {
            std::uint64_t token = state_->nextToken++;
            state_->listeners.emplace(token, std::move(listener));
            return token;
        }
    }
    listener();
    return 0;
}

void Cancellation::forget(std::uint64_t token) const {
    if (token == 0) {
        return;
    }
    std::lock_guard lock(state_->mutex);
    // Once cancel() has taken the listeners this erases nothing and does not wait for one that is
    // still running.
    state_->listeners.erase(token);
}

}  // namespace quillet::net
