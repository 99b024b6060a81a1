/*
 * Checks the bookkeeping of a run shared by parallel workers. beginRun sets the total, workers
 * then claim positions, append records and count their exits under the package lock, and endRun
 * settles the failures. Those calls take a PackageLockHeld to show that the caller has the lock.
 * While a run is active, neither a second run nor a new package location is accepted.
 */
#include "app/run_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace quillet::app {
namespace {

TEST(RunState, BeginRunResetsTheCountersAndRefusesWhileActive) {
    RunState state;
    std::mutex packageLock;
    ASSERT_TRUE(state.beginRun(3));
    {
        PackageLockHeld held(packageLock);
        EXPECT_EQ(state.claimNext(held), 1);
        state.appendRecord(held, "r1\r\n");
    }
    EXPECT_FALSE(state.beginRun(9));
    // The refused beginRun(9) must not have touched the total of the run at work.
    EXPECT_EQ(state.total(), 3);
    {
        PackageLockHeld held(packageLock);
        state.endRun(held);
    }
    // Failures are the total less the records: 3 - 1 = 2, although just one position was claimed.
    // Positions nobody reached count as failed too.
    EXPECT_EQ(state.failureCount(), 2);
    ASSERT_TRUE(state.beginRun(5));
    PackageLockHeld held(packageLock);
    EXPECT_EQ(state.claimedIndex(held), 0);
    EXPECT_EQ(state.successCount(held), 0);
    EXPECT_EQ(state.packageText(held), "");
    EXPECT_EQ(state.failureCount(), 0);
}

TEST(RunState, PackageLocationIsFixedDuringARun) {
    RunState state;
    EXPECT_TRUE(state.setPackagePaths("/out/", "csv1"));
    ASSERT_TRUE(state.beginRun(1));
    EXPECT_FALSE(state.setPackagePaths("/elsewhere/", "csv2"));
    EXPECT_EQ(state.packageDir(), "/out/");
    EXPECT_EQ(state.packageBaseName(), "csv1");
}

// Five workers claim, append and leave as the item worker does: every position is claimed once,
// every record is counted once, and exactly one worker sees the fifth exit.
TEST(RunState, WorkersClaimEachPositionOnceAndOneSeesTheLastExit) {
    RunState state;
    std::mutex packageLock;
    constexpr int total = 2000;
    ASSERT_TRUE(state.beginRun(total));
    // Sized before the threads start, and each worker writes to its own inner list, so these need
    // no lock.
    std::vector<std::vector<int>> claimed(5);
    std::atomic<int> sawFive{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 5; ++w) {
        workers.emplace_back([&, w] {
            for (;;) {
                int position = 0;
                {
                    PackageLockHeld held(packageLock);
                    position = state.claimNext(held);
                }
                // claimNext goes on counting past the total, so a position of 2001 or more tells
                // the worker that nothing is left.
                if (position > total) {
                    break;
                }
                claimed[w].push_back(position);
                // Even positions stand for successes and odd ones for failures, giving 1000 of
                // each. The lock is let go between claim and append, so other workers can come in
                // between.
                if (position % 2 == 0) {
                    PackageLockHeld held(packageLock);
                    state.appendRecord(held, std::to_string(position) + "\n");
                }
            }
            // Still held while the exit is counted, so no two workers get the same number.
            PackageLockHeld held(packageLock);
            if (state.countExit(held) == 5) {
                sawFive.fetch_add(1);
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    std::vector<int> all;
    for (const auto& list : claimed) {
        all.insert(all.end(), list.begin(), list.end());
    }
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(total));
    for (int i = 0; i < total; ++i) {
        ASSERT_EQ(all[static_cast<std::size_t>(i)], i + 1);
    }
    EXPECT_EQ(sawFive.load(), 1);
    PackageLockHeld held(packageLock);
    EXPECT_EQ(state.successCount(held), total / 2);
    std::string text = state.packageText(held);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), total / 2);
    state.endRun(held);
    EXPECT_EQ(state.failureCount(), total / 2);
}

TEST(RunStateDeathTest, CountersRefuseACallerWithoutThePackageLock) {
    RunState state;
    std::mutex packageLock;
    ASSERT_TRUE(state.beginRun(1));
    // Names the mutex without locking it: having the object is not enough, as ownership is checked
    // when the call is made.
    PackageLockHeld notHeld(packageLock, std::defer_lock);
    EXPECT_DEATH(state.claimNext(notHeld), "package lock not held");
}

}  // namespace
}  // namespace quillet::app
