#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::app {

enum class MessageButtons { Ok, YesNo, YesNoCancel };
enum class MessageIcon { None, Information, Question };
enum class MessageAnswer { Ok, Yes, No, Cancel };

// The captions of a question's three answers (GBK) and the answer Enter gives. Closing the box
// answers Cancel.
struct ChoiceButtons {
    std::string yes;
    std::string no;
    std::string cancel;
    MessageAnswer preferred = MessageAnswer::Yes;
};

struct FileDialog {
    bool save = false;             // a save dialog may name a file that does not exist yet
    std::string filter;            // "宝贝列表文件(*.txt)|*.txt"
    std::string defaultExtension;  // ".txt"
};

// What the core needs from whoever shows it: the desktop window, the command line or a test.
// Texts are GBK; the implementation converts them for display.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Runs `task` on the user-interface thread and returns once it has run.
    virtual void runOnUiThread(const std::function<void()>& task) = 0;

    // A message box; blocks until answered. An empty title shows as "信息：".
    virtual MessageAnswer showMessage(std::string_view title, std::string_view text,
                                      MessageButtons buttons = MessageButtons::Ok,
                                      MessageIcon icon = MessageIcon::None) = 0;

    // A question whose three answers carry captions of their own; blocks until answered.
    virtual MessageAnswer askChoice(std::string_view title, std::string_view text,
                                    const ChoiceButtons& buttons) = 0;

    // The chosen file, or nothing when the dialog was cancelled.
    virtual std::optional<std::filesystem::path> chooseFile(const FileDialog& dialog) = 0;
};

}  // namespace quillet::app
