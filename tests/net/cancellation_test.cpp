#include "net/cancellation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace quillet::net {
namespace {

TEST(CancellationTest, CopiesShareOneSignalAndEachListenerRunsOnce) {
    Cancellation signal;
    const Cancellation copy = signal;
    int heard = 0;
    const std::uint64_t kept = copy.listen([&heard] { ++heard; });
    const std::uint64_t dropped = signal.listen([&heard] { heard += 100; });
    EXPECT_NE(kept, 0u);
    signal.forget(dropped);
    EXPECT_FALSE(copy.cancelled());
    copy.cancel();
    signal.cancel();
    EXPECT_TRUE(signal.cancelled());
    EXPECT_EQ(heard, 1);
    EXPECT_FALSE(signal.polled());

    // A listener that comes after the signal runs at once and is not kept.
    EXPECT_EQ(signal.listen([&heard] { ++heard; }), 0u);
    EXPECT_EQ(heard, 2);
}

TEST(CancellationTest, ACheckIsAskedAndNeverCalledBack) {
    std::atomic<bool> stop{false};
    Cancellation check = [&stop] { return stop.load(); };
    EXPECT_TRUE(check.polled());
    bool heard = false;
    EXPECT_EQ(check.listen([&heard] { heard = true; }), 0u);
    EXPECT_FALSE(check.cancelled());
    stop = true;
    EXPECT_TRUE(check.cancelled());
    EXPECT_FALSE(heard);

    // An empty check never cancels; it can still be given like a signal.
    Cancellation empty = std::function<bool()>();
    EXPECT_FALSE(empty.cancelled());
    empty.cancel();
    EXPECT_TRUE(empty.cancelled());
}

}  // namespace
}  // namespace quillet::net
