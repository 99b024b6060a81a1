#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "app/user_interface.h"
#include "package/run_view.h"

namespace quillet::cli {

// The command line's user interface: messages go to standard error in UTF-8, questions get the
// answer the command chose beforehand, and "the user-interface thread" is whichever thread holds
// the interface's lock, so that its tasks still run one at a time.
class TerminalInterface : public app::UserInterface, public package::RunView {
public:
    void runOnUiThread(const std::function<void()>& task) override;
    app::MessageAnswer showMessage(std::string_view title, std::string_view text,
                                   app::MessageButtons buttons, app::MessageIcon icon) override;
    // The command line asks no such question: it does what its options say.
    app::MessageAnswer askChoice(std::string_view title, std::string_view text,
                                 const app::ChoiceButtons& buttons) override;
    std::optional<std::filesystem::path> chooseFile(const app::FileDialog& dialog) override;

    void setRunning(bool running) override;
    void setPauseCaption(std::string_view caption) override;
    void openSummary(const package::RunSummary& summary) override;

    // The answer to "发现上次未完成的数据包，是否继续？": Yes goes on with the journal, No sets it
    // aside, Cancel (the default) starts no run.
    void setResumeAnswer(app::MessageAnswer answer);
    // Whether the question was asked and answered Cancel.
    bool resumeRefused();

    // Waits until a run that was started has given the controls back.
    void waitUntilIdle();
    std::optional<package::RunSummary> summary();

private:
    std::recursive_mutex uiMutex_;
    std::mutex stateMutex_;
    std::condition_variable idle_;
    bool running_ = false;
    std::optional<package::RunSummary> summary_;
    app::MessageAnswer resumeAnswer_ = app::MessageAnswer::Cancel;
    bool resumeRefused_ = false;
};

}  // namespace quillet::cli
