#include "gui/run_view_relay.h"

namespace quillet::gui {

void RunViewRelay::setRunning(bool running) {
    if (target_ != nullptr) {
        target_->setRunning(running);
    }
}

void RunViewRelay::setPauseCaption(std::string_view caption) {
    if (target_ != nullptr) {
        target_->setPauseCaption(caption);
    }
}

void RunViewRelay::openSummary(const package::RunSummary& summary) {
    if (target_ != nullptr) {
        target_->openSummary(summary);
    }
}

}  // namespace quillet::gui
