#pragma once

#include "cli/command_line.h"

namespace quillet::cli {

// quillet harvest --mode item|category|shop --list LIST.txt [--home DIR] ADDRESS...
// Adds what each address yields to the list file, one address after the other, each crawl
// waited for; returns the exit status (1, the list file left as it was, when no address gave an
// item to add).
int runHarvest(const CommandLine& line);

}  // namespace quillet::cli
