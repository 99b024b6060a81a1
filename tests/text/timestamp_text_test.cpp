#include "text/timestamp_text.h"

#include <gtest/gtest.h>

#include <chrono>

#include <cstdlib>
#include <ctime>
#include <string>

namespace quillet::text {
namespace {

TEST(TimestampText, CountsFromTheUtcPlusEightBase) {
    EXPECT_EQ(timestampText(LocalDateTime{1970, 1, 1, 8, 0, 0, 0}, true), "0");
    EXPECT_EQ(timestampText(LocalDateTime{2014, 12, 14, 10, 0, 0, 0}, true), "1418522400");
    EXPECT_EQ(timestampText(LocalDateTime{2014, 12, 14, 10, 0, 0, 7}, false), "1418522400007");
    EXPECT_EQ(timestampText(LocalDateTime{2014, 12, 14, 10, 0, 0, 123}, false), "1418522400123");
    EXPECT_EQ(timestampText(LocalDateTime{2024, 2, 29, 23, 59, 59, 999}, true), "1709222399");
    EXPECT_EQ(timestampText(LocalDateTime{1970, 1, 1, 0, 0, 0, 0}, true), "-28800");
}

// On a machine whose clock is set to UTC+8 the seconds form is the Unix time.
TEST(TimestampText, EqualsUnixTimeInUtcPlusEight) {
    const char* old = std::getenv("TZ");
    std::string saved = old != nullptr ? old : "";
    ::setenv("TZ", "CST-8", 1);
    ::tzset();
    // The same clock as the one read: time() may run a tick behind it across a second boundary.
    auto seconds = [] {
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    };
    long long before = seconds();
    long long stamp = std::stoll(timestampText(true));
    long long after = seconds();
    if (old != nullptr) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
}

TEST(TimestampText, MillisecondFormExtendsTheSecondsForm) {
    LocalDateTime now = readLocalClock();
    std::string seconds = timestampText(now, true);
    std::string millis = timestampText(now, false);
    EXPECT_EQ(std::stoll(millis), std::stoll(seconds) * 1000 + now.millisecond);
}

}  // namespace
}  // namespace quillet::text
