#pragma once

#include <filesystem>
#include <optional>

#include "package/run_journal.h"

namespace quillet::app {
class Settings;
class UserInterface;
}  // namespace quillet::app
namespace quillet::itemlist {
class ItemList;
}

namespace quillet::package {

class RunController;

// A run the program or the machine did not let finish, found again when the program starts: the
// journals in the run directory and the journal of the package the last run wrote to.
class UnfinishedRun {
public:
    // options/last-package in the run directory: the path of the package the last run wrote to.
    static std::filesystem::path lastPackageFile(const std::filesystem::path& runDirectory);
    static void remember(const std::filesystem::path& runDirectory, const std::filesystem::path& packagePath);

    struct Found {
        std::filesystem::path package;
        JournalContents journal;
    };
    // The most recent journal that can be taken up, if any, with its package path.
    static std::optional<Found> latest(const std::filesystem::path& runDirectory);

    // Asks once whether to go on with the latest unfinished run. Yes puts its list back, asks
    // which settings to use when they changed since, and has the controller take the journal up
    // without asking again; the package path to show is returned then.
    static std::optional<std::filesystem::path> offer(const std::filesystem::path& runDirectory,
                                                      itemlist::ItemList& list, app::Settings& settings,
                                                      RunController& controller, app::UserInterface& ui);
};

}  // namespace quillet::package
