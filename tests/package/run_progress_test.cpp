#include <gtest/gtest.h>

#include "package/run_progress.h"
#include "text/gbk_codec.h"

namespace quillet::package {
namespace {

using namespace std::chrono_literals;

class RunProgressTest : public ::testing::Test {
protected:
    // The counter asks this clock through the lambda, which captures the fixture; moving now_
    // forward is all it takes to let time pass.
    std::chrono::steady_clock::time_point now_{};
    RunProgress progress_{[this] { return now_; }};
};

TEST_F(RunProgressTest, NothingIsKnownBeforeTheFirstItem) {
    EXPECT_FALSE(progress_.figures().started);
    progress_.begin(10, 0);
    // Five seconds without a finished item give no rate, so the time left is -1 for unknown, not
    // 0.
    now_ += 5s;
    RunProgressFigures f = progress_.figures();
    EXPECT_TRUE(f.running);
    EXPECT_EQ(f.done, 0);
    EXPECT_EQ(f.secondsLeft, -1);
    EXPECT_EQ(f.itemsPerMinute, 0);
}

TEST_F(RunProgressTest, TheRateOfTheItemsDoneGivesTheTimeLeft) {
    progress_.begin(12, 0);
    for (int i = 0; i < 4; ++i) {
        now_ += 3s;
        // The third item fails, yet it counts as done and towards the rate, since it took its time
        // too: 4 items in 12 s are 20 a minute.
        progress_.itemFinished(i != 2);
    }
    RunProgressFigures f = progress_.figures();
    EXPECT_EQ(f.done, 4);
    EXPECT_EQ(f.failed, 1);
    EXPECT_DOUBLE_EQ(f.itemsPerMinute, 20);
    EXPECT_DOUBLE_EQ(f.secondsLeft, 24);  // 8 items at 3 s each
    // The wait for the next item counts too: the estimate does not stand still in a stall.
    now_ += 4s;
    // Four items in 16 s are 0.25 a second, so the 8 remaining now need 32 s instead of 24.
    EXPECT_DOUBLE_EQ(progress_.figures().secondsLeft, 8 / (4.0 / 16));
}

TEST_F(RunProgressTest, PausesAndJournalledItemsDoNotCountTowardsTheRate) {
    progress_.begin(10, 4);
    EXPECT_EQ(progress_.figures().done, 4);
    now_ += 2s;
    progress_.itemFinished(true);
    progress_.pause();
    now_ += 100s;
    RunProgressFigures paused = progress_.figures();
    EXPECT_DOUBLE_EQ(paused.secondsLeft, 10);  // 5 items at 2 s each
    EXPECT_TRUE(paused.paused);
    EXPECT_EQ(text::gbkToUtf8(progressLine(paused)), "已完成 5/10 个宝贝（续传 4）  失败 0  每分钟 30 个  已暂停");
    progress_.resume();
    EXPECT_FALSE(progress_.figures().paused);
    now_ += 2s;
    progress_.itemFinished(true);
    RunProgressFigures f = progress_.figures();
    EXPECT_EQ(f.done, 6);
    EXPECT_EQ(f.resumed, 4);
    EXPECT_DOUBLE_EQ(f.itemsPerMinute, 30);
    EXPECT_DOUBLE_EQ(f.secondsLeft, 8);
}

TEST_F(RunProgressTest, AnEndedRunKeepsItsFiguresAndCountsNoMore) {
    progress_.begin(3, 0);
    now_ += 6s;
    progress_.itemFinished(true);
    progress_.end();
    now_ += 60s;
    // Reported after the end, so it is dropped: done stays 1, and the rate stays at one item in 6
    // s.
    progress_.itemFinished(true);
    RunProgressFigures f = progress_.figures();
    EXPECT_FALSE(f.running);
    EXPECT_EQ(f.done, 1);
    EXPECT_DOUBLE_EQ(f.itemsPerMinute, 10);
    // An ended run shows no time left, and the part about resumed items is missing because there
    // were none.
    EXPECT_EQ(text::gbkToUtf8(progressLine(f)), "已完成 1/3 个宝贝  失败 0  每分钟 10 个");
}

TEST(ProgressTextTest, OneLineWithEveryFigure) {
    RunProgressFigures f;
    f.started = f.running = true;
    f.total = 60;
    f.done = 32;
    f.resumed = 20;
    f.failed = 1;
    f.itemsPerMinute = 4.25;
    f.secondsLeft = 80;
    EXPECT_EQ(text::gbkToUtf8(progressLine(f)),
              "已完成 32/60 个宝贝（续传 20）  失败 1  每分钟 4.2 个  剩余约 1分20秒");
    // An unknown time shows as "--" while the run is going, but a rate of zero is left out
    // altogether.
    f.secondsLeft = -1;
    f.itemsPerMinute = 0;
    EXPECT_EQ(text::gbkToUtf8(progressLine(f)), "已完成 32/60 个宝贝（续传 20）  失败 1  剩余约 --");
}

TEST(ProgressTextTest, Durations) {
    // Fractions are rounded, negative values become zero, and from one hour on the seconds are
    // dropped: 7385 is 2 h, 3 min and 5 s, shown without the 5.
    const std::pair<double, const char*> cases[] = {
        {0, "0秒"}, {44.6, "45秒"}, {60, "1分0秒"}, {3599, "59分59秒"}, {3600, "1时0分"}, {7385, "2时3分"}, {-3, "0秒"}};
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(text::gbkToUtf8(durationText(seconds)), text) << seconds;
    }
}

}  // namespace
}  // namespace quillet::package
