#pragma once

#include <cstdint>
#include <string>

#include "text/local_clock.h"

namespace quillet::text {

// Seconds from the local wall-clock time 1970-01-01 08:00:00 to `time`: the wall clock read as
// UTC+8, so it equals Unix time on a machine in that zone.
std::int64_t secondsSinceBase(const LocalDateTime& time);

// That count in decimal, or with milliseconds (count x 1000 + the millisecond field).
std::string timestampText(const LocalDateTime& time, bool inSeconds = false);

// The same for one fresh reading of the local clock.
std::string timestampText(bool inSeconds = false);

}  // namespace quillet::text
