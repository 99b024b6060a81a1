#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "cli/command_line.h"

namespace quillet::cli {

// The run directory (app::chooseRunDirectory), the data home created on first use; nothing, after
// a message, when it cannot be made.
std::optional<std::filesystem::path> runHome(const CommandLine& line);

// Prints a UTF-8 line to standard error, prefixed with "quillet: ".
void complain(const std::string& utf8);

}  // namespace quillet::cli
