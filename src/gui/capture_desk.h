#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "gui/list_area.h"
#include "gui/log_view.h"
#include "gui/run_buttons.h"
#include "gui/run_progress_strip.h"

namespace quillet::gui {

class HarvestAction;
class MainWindow;
class ProgramCore;
class RunControls;
class RunPresenter;
class RunStarter;

// The working parts of the "采集" page put into the main window: the list area with the run
// buttons, the operation log box and "添加到列表", and the `RunControls` that the run controller
// reports to (through the core's relay) and that alone switches the page's controls. Built once
// the core's controllers exist.
class CaptureDesk : public QObject {
    Q_OBJECT

public:
    CaptureDesk(ProgramCore& core, MainWindow& window);
    ~CaptureDesk() override;

    ListArea* listArea() const { return listArea_; }
    RunButtons* runButtons() const { return runButtons_; }
    LogView* logView() const { return logView_; }
    HarvestAction* harvestAction() const { return harvestAction_.get(); }
    RunPresenter* presenter() const { return presenter_.get(); }
    RunControls* runControls() const { return controls_.get(); }
    RunProgressStrip* progressStrip() const { return progressStrip_; }
    RunStarter* runStarter() const { return runStarter_.get(); }

private:
    ProgramCore& core_;
    QPointer<ListArea> listArea_;
    QPointer<RunButtons> runButtons_;
    QPointer<LogView> logView_;
    QPointer<RunProgressStrip> progressStrip_;
    std::unique_ptr<RunPresenter> presenter_;
    std::unique_ptr<RunControls> controls_;
    std::unique_ptr<HarvestAction> harvestAction_;
    std::unique_ptr<RunStarter> runStarter_;
};

}  // namespace quillet::gui
