#include "app/run_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "app/file_bytes.h"
#include "text/gbk_codec.h"

namespace quillet::app {
namespace {

constexpr const char* kHomeName = "PelorinQuillet";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

std::string accountHome() {
    std::string home = environment("HOME");
    if (!home.empty()) {
        return home;
    }
    const passwd* account = ::getpwuid(::getuid());
    return account != nullptr && account->pw_dir != nullptr ? std::string(account->pw_dir) : std::string();
}

}  // namespace

bool isInstalledLayout(const std::filesystem::path& folder) {
    std::error_code error;
    const std::filesystem::path installed(QUILLET_INSTALLED_BIN_NAME);
    return folder.filename() == installed &&
           std::filesystem::is_directory(folder / QUILLET_BIN_TO_DATA, error);
}

std::filesystem::path programDirectory() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::filesystem::current_path(error);
    }
    return exe.parent_path();
}

std::filesystem::path chooseRunDirectory(const RunDirectoryFacts& facts) {
    if (facts.chosen) {
        return *facts.chosen;
    }
    if (facts.programDirectoryWritable && !facts.installed) {
        return facts.programDirectory;
    }
    // A relative data home is to be ignored: it would move with the working directory.
    const std::filesystem::path dataHome(facts.dataHome);
    if (dataHome.is_absolute()) {
        return dataHome / kHomeName;
    }
    if (facts.userHome.empty()) {
        return {};
    }
    return std::filesystem::path(facts.userHome) / ".local" / "share" / kHomeName;
}

RunDirectoryFacts runDirectoryFacts(std::optional<std::filesystem::path> chosen) {
    RunDirectoryFacts facts;
    facts.chosen = std::move(chosen);
    facts.programDirectory = programDirectory();
    facts.programDirectoryWritable = ::access(facts.programDirectory.c_str(), W_OK) == 0;
    facts.installed = isInstalledLayout(facts.programDirectory);
    facts.dataHome = environment("XDG_DATA_HOME");
    facts.userHome = accountHome();
    return facts;
}

PreparedRunDirectory prepareRunDirectory(const RunDirectoryFacts& facts) {
    PreparedRunDirectory prepared;
    prepared.path = chooseRunDirectory(facts);
    if (prepared.path.empty()) {
        prepared.status = base::Status::failure(text::gbk("找不到用户的主目录，请用 --home 指定运行目录"));
        return prepared;
    }
    if (facts.chosen || prepared.path == facts.programDirectory) {
        return prepared;
    }
    std::error_code error;
    const bool existed = std::filesystem::exists(prepared.path, error);
    std::filesystem::create_directories(prepared.path / "options", error);
    if (!error && !existed) {
        std::filesystem::permissions(prepared.path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace, error);
    }
    if (error || !std::filesystem::is_directory(prepared.path / "options")) {
        prepared.status = base::Status::failure(text::gbk("无法创建运行目录：") + pathText(prepared.path));
    }
    return prepared;
}

}  // namespace quillet::app
