#include "gui/program_core.h"

#include "gui/qt_user_interface.h"
#include "itemlist/harvester.h"
#include "package/run_controller.h"
#include "package/unfinished_run.h"

namespace quillet::gui {

ProgramCore::ProgramCore(std::filesystem::path runDirectory, QtUserInterface& ui)
    : runDirectory_(std::move(runDirectory)),
      endpoints_(app::loadEndpoints(runDirectory_)),
      settings_(app::Settings::settingsFilePath(runDirectory_)),
      ui_(ui) {
    runState_.setUserIdentity(endpoints_.identity);
}

ProgramCore::~ProgramCore() { shutDown(); }

void ProgramCore::startControllers() {
    if (shutDown_ || runController_) {
        return;
    }
    runController_ = std::make_unique<package::RunController>(
        package::RunServices{runState_, list_, log_, settings_, credentialPool_, endpoints_, ui_}, runView_);
    // So that the next start finds the run's journal wherever its package went.
    runController_->onRunStarted([directory = runDirectory_](const std::filesystem::path& packagePath) {
        package::UnfinishedRun::remember(directory, packagePath);
    });
    harvester_ = std::make_unique<itemlist::Harvester>(
        itemlist::HarvestServices{list_, log_, runState_, endpoints_});
}

void ProgramCore::shutDown() {
    if (shutDown_) {
        return;
    }
    shutDown_ = true;
    // Workers and crawlers may be waiting for the user-interface thread, which is this one.
    ui_.shutDown();
    for (const std::function<void()>& step : shutDownSteps_) {
        step();
    }
    harvester_.reset();
    runController_.reset();
}

}  // namespace quillet::gui
