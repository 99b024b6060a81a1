/*
 * Reads the system clock once and derives the calendar fields and the milliseconds from that one
 * instant, so they cannot straddle a second boundary.
 */
#include "text/local_clock.h"

#include <chrono>
#include <ctime>

namespace quillet::text {

LocalDateTime readLocalClock() {
    using namespace std::chrono;
    auto now = system_clock::now();
    auto sinceEpoch = now.time_since_epoch();
    std::time_t seconds = static_cast<std::time_t>(duration_cast<std::chrono::seconds>(sinceEpoch).count());
    std::tm parts{};
    // Fills the caller's own struct, whereas localtime shares a static one.
    localtime_r(&seconds, &parts);
    LocalDateTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    t.millisecond = static_cast<int>(duration_cast<milliseconds>(sinceEpoch).count() % 1000);
    return t;
}

}  // namespace quillet::text
