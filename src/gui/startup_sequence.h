#pragma once

#include <functional>
#include <memory>

namespace quillet::gui {

class MainWindow;
class ProgramCore;
class SplashWindow;

// What happens between the launch and the first sight of the main window: the splash window,
// the credential pool, the save path, the settings, the notification icon, the trim timer and
// the processor affinity.
class StartupSequence {
public:
    // Called with the built, still hidden window once the controllers run: the place where the
    // list area and the run panel are put in.
    using FitOut = std::function<void(MainWindow&)>;

    explicit StartupSequence(ProgramCore& core);
    ~StartupSequence();

    // The shown main window, or null when the credential pool stayed empty: the user was told
    // and the program is to end with exit code 0.
    std::unique_ptr<MainWindow> run(const FitOut& fitOut = {});

    // The splash window while the sequence runs; tests look at it from the message seam.
    SplashWindow* splash() const { return splash_.get(); }

private:
    // Asks whether to go on with a run that did not finish, and makes it ready to start again.
    void offerUnfinishedRun(MainWindow& window);

    ProgramCore& core_;
    std::unique_ptr<SplashWindow> splash_;
};

}  // namespace quillet::gui
