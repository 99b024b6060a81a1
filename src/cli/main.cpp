#include <cstdio>
#include <set>
#include <string>

#include "cli/command_line.h"
#include "cli/generate_command.h"
#include "cli/harvest_command.h"
#include "cli/run_home.h"

namespace {

int usage() {
    std::fputs(
        "usage:\n"
        "  quillet harvest --mode item|category|shop --list LIST.txt [--home DIR] ADDRESS...\n"
        "  quillet generate --list LIST.txt --out PACKAGE.csv [--format 4|5|5u] [--keep-failed FILE]"
        " [--resume|--fresh] [--home DIR]\n",
        stderr);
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
        usage();
        return 0;
    }
    quillet::cli::complain("unknown command \"" + command + "\"");
    return usage();
}
