#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <string_view>

#include "package/run_view.h"

class QAbstractButton;
class QMenu;

namespace quillet::gui {

class HarvestAction;
class RunPresenter;

// The controls of the "采集" page that a run or a fetch of "添加到列表" takes from the user.
// Any of them may be missing (null); a missing one is skipped.
struct RunControlWidgets {
    QAbstractButton* start = nullptr;       // "生成数据包"
    QAbstractButton* pause = nullptr;       // "暂停" / "继续"
    QAbstractButton* stop = nullptr;        // "停止"
    QAbstractButton* addToList = nullptr;   // "添加到列表"
    QAbstractButton* importList = nullptr;  // "导入列表"
    QAbstractButton* changePath = nullptr;  // "更改"
    QWidget* listView = nullptr;
    QAbstractButton* deleteRows = nullptr;  // "删除"
    QAbstractButton* clearList = nullptr;   // "清空"
    QMenu* listMenu = nullptr;              // closed when a run starts
};

// The one owner of the run's control state: whether a run is on, whether it is paused and
// whether the work of "添加到列表" (its fetches and crawls) is going on, which makes that button
// "停止添加". Every change goes through `showState`, which sets
// every control from those three, so no order of calls can leave a control wrong. The run
// controller's view in the desktop program; every call comes on the user-interface thread.
class RunControls : public QObject, public package::RunView {
    Q_OBJECT

public:
    // `summary` opens the summary window; it must outlive this object.
    RunControls(const RunControlWidgets& widgets, RunPresenter& summary, QObject* parent = nullptr);

    // Turns "添加到列表" into "停止添加" while `action` works.
    void follow(HarvestAction& action);
    // Called each time the controller gives the controls back.
    void onRunClosed(std::function<void()> closed) { runClosed_ = std::move(closed); }

    void setFetching(bool fetching);

    void setRunning(bool running) override;
    void setPauseCaption(std::string_view caption) override;
    void openSummary(const package::RunSummary& summary) override;

    bool running() const { return running_; }
    bool fetching() const { return fetching_; }
    bool paused() const { return paused_; }

private:
    void showState();

    QPointer<QAbstractButton> start_;
    QPointer<QAbstractButton> pause_;
    QPointer<QAbstractButton> stop_;
    QPointer<QAbstractButton> addToList_;
    QPointer<QAbstractButton> importList_;
    QPointer<QAbstractButton> changePath_;
    QPointer<QWidget> listView_;
    QPointer<QAbstractButton> deleteRows_;
    QPointer<QAbstractButton> clearList_;
    QPointer<QMenu> listMenu_;
    RunPresenter& summary_;
    std::function<void()> runClosed_;
    bool running_ = false;
    bool fetching_ = false;
    bool paused_ = false;
};

}  // namespace quillet::gui
