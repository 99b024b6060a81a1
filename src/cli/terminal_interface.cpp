#include "cli/terminal_interface.h"

#include <cstdio>

#include "cli/terminal_text.h"
#include "text/gbk_codec.h"

namespace quillet::cli {

void TerminalInterface::runOnUiThread(const std::function<void()>& task) {
    std::lock_guard lock(uiMutex_);
    task();
}

app::MessageAnswer TerminalInterface::showMessage(std::string_view title, std::string_view text,
                                                  app::MessageButtons buttons, app::MessageIcon) {
    static const std::string journalQuestion = text::gbk("发现上次未完成的数据包");
    if (buttons != app::MessageButtons::Ok && text.substr(0, journalQuestion.size()) == journalQuestion) {
        // The journal's questions: the command line chose the answer (--resume goes on with the
        // journal, its own settings included).
        std::lock_guard lock(stateMutex_);
        resumeRefused_ = resumeAnswer_ == app::MessageAnswer::Cancel;
        return resumeAnswer_;
    }
    std::string line =
        terminalText(text::gbkToUtf8(title.empty() ? text::gbk("信息：") : std::string(title)), true);
    line += " ";
    line += terminalText(text::gbkToUtf8(text), true);
    std::fprintf(stderr, "%s\n", line.c_str());
    // The one question a command meets is the stop question, asked when it was interrupted: the
    // answer is to write what is done.
    return buttons == app::MessageButtons::Ok ? app::MessageAnswer::Ok : app::MessageAnswer::Yes;
}

app::MessageAnswer TerminalInterface::askChoice(std::string_view title, std::string_view text,
                                                const app::ChoiceButtons&) {
    // Said, and declined: nothing is done that the command's options did not ask for.
    showMessage(title, text, app::MessageButtons::Ok, app::MessageIcon::None);
    return app::MessageAnswer::Cancel;
}

std::optional<std::filesystem::path> TerminalInterface::chooseFile(const app::FileDialog&) {
    return std::nullopt;
}

void TerminalInterface::setRunning(bool running) {
    {
        std::lock_guard lock(stateMutex_);
        running_ = running;
    }
    idle_.notify_all();
}

void TerminalInterface::setPauseCaption(std::string_view) {}

void TerminalInterface::openSummary(const package::RunSummary& summary) {
    std::lock_guard lock(stateMutex_);
    summary_ = summary;
}

void TerminalInterface::setResumeAnswer(app::MessageAnswer answer) {
    std::lock_guard lock(stateMutex_);
    resumeAnswer_ = answer;
}

bool TerminalInterface::resumeRefused() {
    std::lock_guard lock(stateMutex_);
    return resumeRefused_;
}

void TerminalInterface::waitUntilIdle() {
    std::unique_lock lock(stateMutex_);
    idle_.wait(lock, [this] { return !running_; });
}

std::optional<package::RunSummary> TerminalInterface::summary() {
    std::lock_guard lock(stateMutex_);
    return summary_;
}

}  // namespace quillet::cli
