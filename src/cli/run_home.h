#pragma once

#include <filesystem>
#include <string>

#include "cli/command_line.h"

namespace quillet::cli {

// The run directory: --home, or the program's own directory.
std::filesystem::path runHome(const CommandLine& line);

// Prints a UTF-8 line to standard error, prefixed with "quillet: ".
void complain(const std::string& utf8);

}  // namespace quillet::cli
