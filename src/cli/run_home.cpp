#include "cli/run_home.h"

#include <cstdio>

#include "app/run_directory.h"
#include "text/gbk_codec.h"

namespace quillet::cli {

std::optional<std::filesystem::path> runHome(const CommandLine& line) {
    std::optional<std::filesystem::path> chosen;
    if (auto home = line.option("home")) {
        chosen = std::filesystem::path(*home);
    }
    app::PreparedRunDirectory home = app::prepareRunDirectory(app::runDirectoryFacts(chosen));
    if (!home.status.ok()) {
        complain(text::gbkToUtf8(home.status.reason()));
        return std::nullopt;
    }
    return home.path;
}

void complain(const std::string& utf8) { std::fprintf(stderr, "quillet: %s\n", utf8.c_str()); }

}  // namespace quillet::cli
