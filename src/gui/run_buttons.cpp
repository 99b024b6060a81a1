#include "gui/run_buttons.h"

#include <QVBoxLayout>
#include <QPushButton>
#include <QtGlobal>

#include "gui/control_names.h"
#include "package/run_controller.h"

namespace quillet::gui {
namespace {

QPushButton* namedButton(const QString& name, const QString& caption, QWidget* parent) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    return button;
}

// A click handler must not let an exception into Qt's event loop.
// Its text is not printed: it may carry a path or a remote text.
template <typename Action>
void guarded(const char* what, Action action) {
    try {
        action();
    } catch (...) {
        qWarning("could not %s", what);
    }
}

}  // namespace

RunButtons::RunButtons(QWidget* parent)
    : QWidget(parent),
      start_(namedButton(names::kStartRun, QStringLiteral("生成数据包"), this)),
      pause_(namedButton(names::kPauseRun, QStringLiteral("暂停"), this)),
      stop_(namedButton(names::kStopRun, QStringLiteral("停止"), this)),
      pms_(new QPushButton(this)) {
    pms_->setObjectName(names::kSummaryTrigger);
    pms_->setVisible(false);
    pause_->setEnabled(false);
    stop_->setEnabled(false);
    // One column under the list buttons, as the list area lays its buttons out.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(start_);
    layout->addWidget(pause_);
    layout->addWidget(stop_);
    layout->addWidget(pms_);
}

void RunButtons::attach(package::RunController& controller,
                        std::function<std::filesystem::path()> packagePath) {
    package::RunController* target = &controller;
    attachStart(controller, [target, packagePath = std::move(packagePath)] {
        target->startRun(packagePath ? packagePath() : std::filesystem::path());
    });
}

void RunButtons::attachStart(package::RunController& controller, std::function<void()> start) {
    package::RunController* target = &controller;
    connect(start_, &QPushButton::clicked, this,
            [start = std::move(start)] { guarded("start a run", [&] { start(); }); });
    connect(pause_, &QPushButton::clicked, this,
            [target] { guarded("pause the run", [&] { target->togglePause(); }); });
    connect(stop_, &QPushButton::clicked, this,
            [target] { guarded("stop the run", [&] { target->stopRun(); }); });
}

}  // namespace quillet::gui
