#pragma once

#include "cli/command_line.h"

namespace quillet::cli {

// quillet generate --list LIST.txt --out PACKAGE.csv [--format 4|5] [--keep-failed FILE]
//                  [--home DIR]
// Runs the whole data-package run on the list; returns the exit status.
int runGenerate(const CommandLine& line);

}  // namespace quillet::cli
