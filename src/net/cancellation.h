#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>

namespace quillet::net {

// A stop signal for exchanges: cancel() gives it, and every exchange that carries it ends at once,
// its transfer stopped and its connection closed, with empty bytes. Copies share one signal, so a
// run or a harvest hands copies to its requests and gives the signal once.
//
// A check function may stand in for the signal where no one gives one (a condition of time, say).
// Nothing announces such a check, so the thread waiting for the exchange asks it over and over.
class Cancellation {
public:
    // A signal of its own, not given yet.
    Cancellation();

    // A check asked while waiting; an empty check never cancels.
    template <typename Check>
        requires(std::is_invocable_r_v<bool, Check&> && !std::is_same_v<std::decay_t<Check>, Cancellation>)
    Cancellation(Check check) : Cancellation(std::function<bool()>(std::move(check)), Polled{}) {}

    // Gives the signal; the listeners run on this thread, after which none is kept.
    void cancel() const;

    // Whether the signal was given or the check says so.
    bool cancelled() const;

    // Whether this is a check, which only asking tells, rather than a signal that announces itself.
    bool polled() const;

    // Runs `listener` once when the signal is given: at once, on this thread, when it was given
    // already; never for a check. The listener must not throw. Returns what forget() takes, 0 when
    // nothing was kept.
    std::uint64_t listen(std::function<void()> listener) const;

    // Drops a listener that has not run yet.
    void forget(std::uint64_t token) const;

private:
    struct Polled {};
    struct State;
    Cancellation(std::function<bool()> check, Polled);

    std::shared_ptr<State> state_;
};

}  // namespace quillet::net
