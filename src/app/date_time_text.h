#pragma once

#include <string>

#include "text/local_clock.h"

namespace quillet::app {

// "2014年12月14日10时5分3秒": the date, then the time down to the last field that is not zero.
std::string dateTimeText(const text::LocalDateTime& time);

}  // namespace quillet::app
