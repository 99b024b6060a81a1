#pragma once

#include <string>

namespace quillet::app {

// The directory of the running program file, as GBK text without a trailing separator; the
// run directory unless --home names another.
std::string programDirectory();

}  // namespace quillet::app
