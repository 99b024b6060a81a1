#include "gui/run_controls.h"

#include <QAbstractButton>
#include <QMenu>

#include "gui/harvest_action.h"
#include "gui/run_presenter.h"
#include "text/gbk_codec.h"

namespace quillet::gui {
namespace {

template <typename Widget>
void enable(const QPointer<Widget>& widget, bool enabled) {
    if (widget != nullptr) {
        widget->setEnabled(enabled);
    }
}

}  // namespace

RunControls::RunControls(const RunControlWidgets& widgets, RunPresenter& summary, QObject* parent)
    : QObject(parent),
      start_(widgets.start),
      pause_(widgets.pause),
      stop_(widgets.stop),
      addToList_(widgets.addToList),
      importList_(widgets.importList),
      changePath_(widgets.changePath),
      listView_(widgets.listView),
      deleteRows_(widgets.deleteRows),
      clearList_(widgets.clearList),
      listMenu_(widgets.listMenu),
      summary_(summary) {
    showState();
}

void RunControls::follow(HarvestAction& action) {
    connect(&action, &HarvestAction::fetchStarted, this, [this] { setFetching(true); });
    connect(&action, &HarvestAction::fetchFinished, this, [this] { setFetching(false); });
}

void RunControls::setFetching(bool fetching) {
    fetching_ = fetching;
    showState();
}

void RunControls::setRunning(bool running) {
    running_ = running;
    showState();
    if (running && listMenu_ != nullptr) {
        listMenu_->close();
    }
    if (!running && runClosed_) {
        runClosed_();
    }
}

void RunControls::setPauseCaption(std::string_view caption) {
    paused_ = caption == text::gbk("继续");
    showState();
}

void RunControls::openSummary(const package::RunSummary& summary) { summary_.openSummary(summary); }

void RunControls::showState() {
    enable(start_, !running_);
    enable(pause_, running_);
    enable(stop_, running_);
    // While it works, "添加到列表" is its stop, and stopping is never held back.
    enable(addToList_, fetching_ || !running_);
    if (addToList_ != nullptr) {
        addToList_->setText(fetching_ ? QStringLiteral("停止添加") : QStringLiteral("添加到列表"));
    }
    enable(importList_, !running_);
    enable(changePath_, !running_);
    enable(listView_, !running_);
    enable(deleteRows_, !running_);
    enable(clearList_, !running_);
    if (pause_ != nullptr) {
        pause_->setText(paused_ ? QStringLiteral("继续") : QStringLiteral("暂停"));
    }
}

}  // namespace quillet::gui
