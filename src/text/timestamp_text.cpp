/*
 * Turns a wall-clock reading into a count of seconds or milliseconds by pure calendar arithmetic,
 * so the time zone set on the machine plays no part.
 */
#include "text/timestamp_text.h"

namespace quillet::text {
namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, which puts the leap day at the end: January 2014 belongs to
    // year 2013.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // December 14 gives (153 * 9 + 2) / 5 + 14 - 1 = 288 days since March 1.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::int64_t secondsSinceBase(const LocalDateTime& t) {
    std::int64_t days = daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day));
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second - 8 * 3600;
}

std::string timestampText(const LocalDateTime& time, bool inSeconds) {
    std::int64_t seconds = secondsSinceBase(time);
    return std::to_string(inSeconds ? seconds : seconds * 1000 + time.millisecond);
}

std::string timestampText(bool inSeconds) { return timestampText(readLocalClock(), inSeconds); }

}  // namespace quillet::text
