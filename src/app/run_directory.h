#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/status.h"

namespace quillet::app {

// The directory of the running program file.
std::filesystem::path programDirectory();

// True when `folder` is the programs' folder of an installed tree: named as the install's bin
// folder, with the install's data folder beside it (bin and ../share).
bool isInstalledLayout(const std::filesystem::path& folder);

// What the run directory is chosen from, gathered from the process so that the rule can be
// tried on any combination.
struct RunDirectoryFacts {
    std::optional<std::filesystem::path> chosen;  // --home DIR
    std::filesystem::path programDirectory;
    bool programDirectoryWritable = false;
    // The program lies in an installed tree (a bin folder with its data folder beside it): its
    // folder is then no place for a seller's files, even where it can be written (root, or an
    // install into ~/.local).
    bool installed = false;
    std::string dataHome;  // $XDG_DATA_HOME, possibly empty
    std::string userHome;  // $HOME, or the account's home when that is unset
};

// --home DIR wins; then the program's own folder when it can hold the seller's files (a portable
// copy, a build tree); otherwise PelorinQuillet in the user's data home ($XDG_DATA_HOME when it is
// an absolute path, else ~/.local/share). Empty when no home is known at all.
std::filesystem::path chooseRunDirectory(const RunDirectoryFacts& facts);

// The facts of this process, with `chosen` from the command line.
RunDirectoryFacts runDirectoryFacts(std::optional<std::filesystem::path> chosen);

struct PreparedRunDirectory {
    base::Status status = base::Status::success();
    std::filesystem::path path;
};

// The run directory of this process. The data home is created on first use with its options/
// folder (the new folder readable by the user alone); a --home folder or the program's folder is
// taken as it is.
PreparedRunDirectory prepareRunDirectory(const RunDirectoryFacts& facts);

}  // namespace quillet::app
