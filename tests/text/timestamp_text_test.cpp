#include "text/timestamp_text.h"

#include <gtest/gtest.h>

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
    std::time_t before = std::time(nullptr);
    long long stamp = std::stoll(timestampText(true));
    std::time_t after = std::time(nullptr);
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
