#pragma once

#include <filesystem>

namespace quillet::app {

// The directory of the running program file; the run directory unless --home names another.
std::filesystem::path programDirectory();

}  // namespace quillet::app
