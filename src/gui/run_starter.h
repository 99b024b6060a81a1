#pragma once

#include <filesystem>
#include <optional>

#include "app/path_lock.h"

namespace quillet::gui {

class MainWindow;
class ProgramCore;

// What "生成数据包" does before the run controller starts a run, and what is left to do once the
// run is closed. A run holds the package's exclusive lock, the same one `quillet generate` takes,
// from its start until it is closed, so that no other command or window writes the same package.
// An existing package is never replaced without asking: replace, save under a fresh name, or
// cancel. After a run the save path proposes a fresh name, so that the next run on the rest of
// the list does not replace this one's package.
class RunStarter {
public:
    RunStarter(ProgramCore& core, MainWindow& window);

    // "生成数据包".
    void start();
    // The controller gave the controls back: the run is closed.
    void runClosed();

    bool holdsPackageLock() const { return lock_.has_value(); }

private:
    // The package's lock, or nothing when another holds it or it cannot be taken (the user told).
    std::optional<app::PathLock> takeLock(const std::filesystem::path& path);
    // Whether a run on `path` would replace a package that is there already. A journal of an
    // unfinished run on it brings its own question instead: its run was allowed to replace it.
    static bool wouldReplace(const std::filesystem::path& path);

    ProgramCore& core_;
    MainWindow& window_;
    std::optional<app::PathLock> lock_;
    std::filesystem::path runPath_;  // the package of the run holding the lock
};

}  // namespace quillet::gui
