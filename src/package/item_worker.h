#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/endpoints.h"

namespace quillet::app {
class OperationLog;
class RunState;
class Settings;
class UserInterface;
}  // namespace quillet::app
namespace quillet::itemapi {
class CredentialPool;
}
namespace quillet::itemlist {
class ItemList;
}

namespace quillet::package {

class RunControl;
class RunJournal;
class RunProgress;

// The program-wide objects a run works with. They outlive every worker: whoever owns the workers
// joins them before these go.
struct RunServices {
    app::RunState& runState;
    itemlist::ItemList& list;
    app::OperationLog& log;
    app::Settings& settings;
    const itemapi::CredentialPool& pool;
    app::Endpoints endpoints;
    app::UserInterface& ui;
};

// What one worker of one run needs besides the services.
struct WorkerRun {
    std::shared_ptr<RunControl> control;
    std::filesystem::path pictureFolder;  // absolute, without a trailing "/"
    // Called by the worker whose exit makes five: its number and the last item it worked on.
    std::function<void(int worker, int lastItem)> finish;
    int outputFormat = 5;  // app/output_format.h, fixed when the run starts
    std::shared_ptr<RunProgress> progress;
    // Where each appended record also goes; null when the run has no journal.
    std::shared_ptr<RunJournal> journal;
    // Rows (1-based index) whose records came from the journal: claimed without being fetched.
    std::shared_ptr<const std::vector<bool>> journalled;
};

// One item worker: claims items until none is left or the run is stopped, fetches, maps,
// downloads the pictures and appends the record. Returns when it has left its loop and, if it was
// the last, has ended the run.
void runWorker(int worker, const RunServices& services, const WorkerRun& run);

}  // namespace quillet::package
