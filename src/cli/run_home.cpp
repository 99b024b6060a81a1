/*
 * Picks the directory a command works in and gives its error lines one common form.
 */
#include "cli/run_home.h"

#include <cstdio>

#include "app/run_directory.h"

namespace quillet::cli {

std::filesystem::path runHome(const CommandLine& line) {
    if (auto home = line.option("home")) {
        return *home;
    }
    return app::programDirectory();
}

void complain(const std::string& utf8) { std::fprintf(stderr, "quillet: %s\n", utf8.c_str()); }

}  // namespace quillet::cli
