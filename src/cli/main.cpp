#include <cstdio>
#include <set>
#include <string>

#include "cli/command_line.h"
#include "cli/generate_command.h"
#include "cli/harvest_command.h"
#include "cli/run_home.h"
#include "quillet_version.h"

namespace {

constexpr const char* kUsage =
    "usage:\n"
    "  quillet harvest --mode item|category|shop --list LIST.txt [--home DIR] ADDRESS...\n"
    "  quillet generate --list LIST.txt --out PACKAGE.csv [--format 4|5|5u] [--keep-failed FILE]"
    " [--resume|--fresh] [--home DIR]\n"
    "  quillet --help | --version\n";

int usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using quillet::cli::CommandLine;
    if (argc < 2) {
        return usage();
    }
    std::string command = argv[1];
    std::string error;
    if (command == "generate") {
        auto line = CommandLine::parse(argc, argv, 2, {"list", "out", "format", "keep-failed", "home"}, &error,
                                       {"resume", "fresh"});
        if (!line) {
            quillet::cli::complain(error);
            return 2;
        }
        return quillet::cli::runGenerate(*line);
    }
    if (command == "harvest") {
        auto line = CommandLine::parse(argc, argv, 2, {"mode", "list", "home"}, &error);
        if (!line) {
            quillet::cli::complain(error);
            return 2;
        }
        return quillet::cli::runHarvest(*line);
    }
    if (command == "help" || command == "--help" || command == "-h") {
        std::fputs(kUsage, stdout);
        std::fputs("Without --home the run directory is the program's folder when it can be written and is\n"
                   "no installed copy, otherwise $XDG_DATA_HOME/PelorinQuillet (~/.local/share/PelorinQuillet).\n",
                   stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("quillet %s\n", quillet::kVersion);
        return 0;
    }
    quillet::cli::complain("unknown command \"" + command + "\"");
    return usage();
}
