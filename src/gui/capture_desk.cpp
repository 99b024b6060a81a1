#include "gui/capture_desk.h"

#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

#include "gui/harvest_action.h"
#include "gui/list_area.h"
#include "gui/log_view.h"
#include "gui/main_window.h"
#include "gui/program_core.h"
#include "gui/qt_user_interface.h"
#include "gui/run_buttons.h"
#include "gui/run_controls.h"
#include "gui/run_presenter.h"
#include "gui/run_progress_strip.h"
#include "gui/run_starter.h"
#include "gui/tray_icon.h"
#include "itemlist/harvester.h"
#include "package/run_controller.h"

namespace quillet::gui {

CaptureDesk::CaptureDesk(ProgramCore& core, MainWindow& window) : QObject(&window), core_(core) {
    listArea_ = new ListArea(core.list(), core.ui(), core.log(), core.runDirectory());
    window.listAreaSlot()->layout()->addWidget(listArea_);
    runButtons_ = new RunButtons;
    listArea_->addRunButtons(runButtons_);
    progressStrip_ = new RunProgressStrip([&core] {
        RunProgressStrip::Reading reading;
        if (core.runController() != nullptr) {
            reading.run = core.runController()->progress();
        }
        if (core.harvester() != nullptr) {
            reading.crawl = core.harvester()->crawlProgress();
        }
        reading.listRevision = core.list().revision();
        return reading;
    });
    window.logSlot()->layout()->addWidget(progressStrip_);
    connect(progressStrip_, &RunProgressStrip::activeLineChanged, this, [shown = &window](const QString& line) {
        if (shown->trayIcon() != nullptr) {
            shown->trayIcon()->showProgress(line);
        }
    });
    logView_ = new LogView(core.log());
    window.logSlot()->layout()->addWidget(logView_);

    presenter_ = std::make_unique<RunPresenter>(&window);
    presenter_->setFailureHelp(core.endpoints().failureHelp);
    RunControlWidgets widgets;
    widgets.start = runButtons_->startButton();
    widgets.pause = runButtons_->pauseButton();
    widgets.stop = runButtons_->stopButton();
    widgets.addToList = window.addToListButton();
    widgets.importList = listArea_->importButton();
    widgets.changePath = window.changePathButton();
    widgets.listView = listArea_->view();
    widgets.deleteRows = listArea_->deleteButton();
    widgets.clearList = listArea_->clearButton();
    widgets.listMenu = listArea_->menu();
    controls_ = std::make_unique<RunControls>(widgets, *presenter_);
    if (core.runController() != nullptr) {
        runStarter_ = std::make_unique<RunStarter>(core, window);
        controls_->onRunClosed([starter = runStarter_.get()] { starter->runClosed(); });
        runButtons_->attachStart(*core.runController(),
                                 [starter = runStarter_.get()] { starter->start(); });
    }
    if (core.harvester() != nullptr) {
        listArea_->setCrawlingProbe([&core] { return core.harvester() != nullptr && core.harvester()->crawling(); });
        harvestAction_ =
            std::make_unique<HarvestAction>(*core.harvester(), window.addressBox(), window.addToListButton());
        controls_->follow(*harvestAction_);
        // A fetch in progress uses the harvester: it is stopped and joined before the harvester goes.
        core.beforeShutDown([desk = QPointer<CaptureDesk>(this)] {
            if (desk != nullptr) {
                desk->harvestAction_.reset();
            }
        });
    }
    core.runView().setTarget(controls_.get());
}

CaptureDesk::~CaptureDesk() {
    if (core_.runView().target() == controls_.get()) {
        core_.runView().setTarget(nullptr);
    }
}

}  // namespace quillet::gui
