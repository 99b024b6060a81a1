#pragma once

#include <QObject>
#include <QPointer>

#include <memory>
#include <string_view>

#include "gui/list_area.h"
#include "gui/log_view.h"
#include "gui/run_buttons.h"
#include "gui/run_progress_strip.h"
#include "package/run_view.h"

namespace quillet::gui {

class HarvestAction;
class MainWindow;
class ProgramCore;
class RunPresenter;
class RunStarter;

// The working parts of the "采集" page put into the main window: the list area with the run
// buttons, the operation log box and "添加到列表", and the view the run controller reports to,
// which passes the run's state on to each of them. Built once the core's controllers exist.
class CaptureDesk : public QObject, public package::RunView {
    Q_OBJECT

public:
    CaptureDesk(ProgramCore& core, MainWindow& window);
    ~CaptureDesk() override;

    ListArea* listArea() const { return listArea_; }
    RunButtons* runButtons() const { return runButtons_; }
    LogView* logView() const { return logView_; }
    HarvestAction* harvestAction() const { return harvestAction_.get(); }
    RunPresenter* presenter() const { return presenter_.get(); }
    RunProgressStrip* progressStrip() const { return progressStrip_; }
    RunStarter* runStarter() const { return runStarter_.get(); }

    void setRunning(bool running) override;
    void setPauseCaption(std::string_view caption) override;
    void openSummary(const package::RunSummary& summary) override;

private:
    QPointer<ListArea> listArea_;
    QPointer<RunButtons> runButtons_;
    QPointer<LogView> logView_;
    QPointer<RunProgressStrip> progressStrip_;
    std::unique_ptr<RunPresenter> presenter_;
    std::unique_ptr<HarvestAction> harvestAction_;
    std::unique_ptr<RunStarter> runStarter_;
};

}  // namespace quillet::gui
