/*
 * Plays the user in tests: the test fills answers and files beforehand, the code under test calls
 * the overrides, and the test then reads messages and dialogs to see what was asked. A dialog call
 * records its request before it takes an answer from the front of the queue. The queues and
 * records have no lock, so calls from several threads must be serialised by the callers or a
 * subclass.
 */
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/user_interface.h"

namespace quillet::testing {

// Answers dialogs from queued answers and records every message box it was asked to show.
class FakeUserInterface : public app::UserInterface {
public:
    struct Message {
        std::string title;
        std::string text;
        app::MessageButtons buttons;
    };

    void runOnUiThread(const std::function<void()>& task) override { task(); }

    app::MessageAnswer showMessage(std::string_view title, std::string_view text,
                                   app::MessageButtons buttons, app::MessageIcon) override {
        messages.push_back(Message{std::string(title), std::string(text), buttons});
        // Without a queued answer a box gets Ok if its buttons are Ok alone, else Cancel, so an
        // unexpected question isn't confirmed.
        if (answers.empty()) {
            return buttons == app::MessageButtons::Ok ? app::MessageAnswer::Ok
                                                      : app::MessageAnswer::Cancel;
        }
        app::MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // Recorded with the messages (buttons YesNoCancel) and answered from the same queue.
    app::MessageAnswer askChoice(std::string_view title, std::string_view text,
                                 const app::ChoiceButtons&) override {
        return showMessage(title, text, app::MessageButtons::YesNoCancel,
                           app::MessageIcon::Question);
    }

    std::optional<std::filesystem::path> chooseFile(const app::FileDialog& dialog) override {
        dialogs.push_back(dialog);
        // An empty queue reads as a cancelled dialog, just as a queued nullopt does; dialogs grows
        // either way.
        if (files.empty()) {
            return std::nullopt;
        }
        std::optional<std::filesystem::path> file = files.front();
        files.pop_front();
        return file;
    }

    std::deque<app::MessageAnswer> answers;
    std::deque<std::optional<std::filesystem::path>> files;  // nullopt: the user cancels
    std::vector<Message> messages;
    std::vector<app::FileDialog> dialogs;
};

}  // namespace quillet::testing
