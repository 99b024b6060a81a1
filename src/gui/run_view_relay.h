#pragma once

#include <string_view>

#include "package/run_view.h"

namespace quillet::gui {

// The run controller's view while the window's controls may not exist yet: it passes every call
// on to the view set last, and drops calls while none is set. On the user-interface thread only.
class RunViewRelay : public package::RunView {
public:
    void setTarget(package::RunView* target) { target_ = target; }
    package::RunView* target() const { return target_; }

    void setRunning(bool running) override;
    void setPauseCaption(std::string_view caption) override;
    void openSummary(const package::RunSummary& summary) override;

private:
    package::RunView* target_ = nullptr;
};

}  // namespace quillet::gui
