#pragma once

#include "cli/command_line.h"

namespace quillet::cli {

// quillet generate --list LIST.txt --out PACKAGE.csv [--format 4|5|5u] [--keep-failed FILE]
//                  [--resume|--fresh] [--home DIR]
// Runs the whole data-package run on the list; returns the exit status: 0 done (failed items
// included), 1 stopped by a failure, 2 wrong arguments, 130 ended by Ctrl-C.
int runGenerate(const CommandLine& line);

}  // namespace quillet::cli
