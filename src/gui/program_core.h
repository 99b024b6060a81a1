#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/endpoints.h"
#include "app/operation_log.h"
#include "app/run_state.h"
#include "app/settings.h"
#include "gui/run_view_relay.h"
#include "itemapi/credential_pool.h"
#include "itemlist/item_list.h"

namespace quillet::itemlist {
class Harvester;
}
namespace quillet::package {
class RunController;
}

namespace quillet::gui {

class QtUserInterface;

// The core objects of the desktop program, alive as long as it runs. The run controller and the
// harvester come last and go first: their threads use everything above them, so they are joined
// before the list and the log go.
class ProgramCore {
public:
    ProgramCore(std::filesystem::path runDirectory, QtUserInterface& ui);
    ~ProgramCore();
    ProgramCore(const ProgramCore&) = delete;
    ProgramCore& operator=(const ProgramCore&) = delete;

    const std::filesystem::path& runDirectory() const { return runDirectory_; }
    const app::Endpoints& endpoints() const { return endpoints_; }
    app::Settings& settings() { return settings_; }
    app::RunState& runState() { return runState_; }
    itemlist::ItemList& list() { return list_; }
    app::OperationLog& log() { return log_; }
    // Filled by the start-up before the controllers start; only read afterwards.
    itemapi::CredentialPool& credentialPool() { return credentialPool_; }
    QtUserInterface& ui() { return ui_; }

    // Creates the run controller and the harvester, once the credential pool is loaded. The
    // controller reports to `runView()`, which passes its calls on to the capture page once it
    // is built.
    void startControllers();
    RunViewRelay& runView() { return runView_; }
    // Null before startControllers and after shutDown.
    package::RunController* runController() { return runController_.get(); }
    itemlist::Harvester* harvester() { return harvester_.get(); }

    // Releases every thread waiting for the user-interface thread, then stops and joins the
    // crawlers and the workers, a run or a crawl in progress included. Nothing is saved.
    void shutDown();
    bool isShutDown() const { return shutDown_; }
    // A step of the shut-down that must come after the waits end and before the harvester and
    // the run controller go (a window's own thread that uses them is joined there).
    void beforeShutDown(std::function<void()> step) { shutDownSteps_.push_back(std::move(step)); }

private:
    std::filesystem::path runDirectory_;
    app::Endpoints endpoints_;
    app::Settings settings_;
    app::RunState runState_;
    itemlist::ItemList list_;
    app::OperationLog log_;
    itemapi::CredentialPool credentialPool_;
    QtUserInterface& ui_;
    RunViewRelay runView_;
    std::unique_ptr<package::RunController> runController_;
    std::unique_ptr<itemlist::Harvester> harvester_;
    std::vector<std::function<void()>> shutDownSteps_;
    bool shutDown_ = false;
};

}  // namespace quillet::gui
