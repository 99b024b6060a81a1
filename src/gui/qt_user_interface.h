#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/user_interface.h"

class QMessageBox;

namespace quillet::gui {

// The desktop's side of the seam between the core and the window. Calls from other threads are
// queued to the user-interface thread. Message boxes and file dialogs are real unless answers
// were queued in advance (the tests do that, so that no modal box ever blocks them).
class QtUserInterface : public QObject, public app::UserInterface {
    Q_OBJECT

public:
    struct ShownMessage {
        std::string title;  // GBK, as the core gave it
        std::string text;
        app::MessageButtons buttons;
    };

    explicit QtUserInterface(QObject* parent = nullptr);
    ~QtUserInterface() override;

    // Must be called on the user-interface thread, like every widget call.
    void setDialogParent(QWidget* parent);

    void runOnUiThread(const std::function<void()>& task) override;
    app::MessageAnswer showMessage(std::string_view title, std::string_view text,
                                   app::MessageButtons buttons = app::MessageButtons::Ok,
                                   app::MessageIcon icon = app::MessageIcon::None) override;
    app::MessageAnswer askChoice(std::string_view title, std::string_view text,
                                 const app::ChoiceButtons& buttons) override;
    std::optional<std::filesystem::path> chooseFile(const app::FileDialog& dialog) override;

    // From now on nothing waits for the user-interface thread any more: tasks not yet run are
    // dropped and their callers return at once. The program calls this before it joins worker
    // threads, which may be waiting in runOnUiThread. A task already running (a box it shows)
    // still ends before its caller goes on, since it uses the caller's data: the program joins
    // its workers after its event loop has returned, never from inside a box's loop.
    void shutDown();
    bool isShutDown() const;

    // Tests: no real box or dialog is ever shown; queued answers are used, and without one a box
    // is answered Ok (Cancel when it asks a question) and a file dialog is cancelled.
    void setAnswerFromQueueOnly(bool fromQueueOnly);
    // Answers for the next message boxes and file dialogs (nullopt: the dialog is cancelled).
    void queueAnswer(app::MessageAnswer answer);
    void queueFile(std::optional<std::filesystem::path> file);
    std::vector<ShownMessage> shownMessages() const;
    std::vector<app::FileDialog> shownFileDialogs() const;

signals:
    // A box was shown (or answered from the queue); tests wait for it.
    void messageShown();

private slots:
    // Runs the oldest queued task. Called by name once per task, so that a task and its caller's
    // data pass between the threads under our own lock only.
    void runQueuedTask();

private:
    // Records a box about to be shown (a choice as YesNoCancel); its queued answer, or the
    // default one when only queued answers are given, or nothing when a real box is to ask.
    std::optional<app::MessageAnswer> answerInAdvance(std::string_view title, std::string_view text,
                                                      app::MessageButtons buttons);
    static void prepareBox(QMessageBox& box, std::string_view title, std::string_view text,
                           app::MessageIcon icon);

    struct TaskState {
        bool started = false;
        bool done = false;
    };
    struct QueuedTask {
        std::function<void()> task;
        std::shared_ptr<TaskState> state;
    };

    mutable std::mutex mutex_;
    std::condition_variable taskDone_;
    std::deque<QueuedTask> tasks_;
    bool shutDown_ = false;
    std::deque<app::MessageAnswer> answers_;
    std::deque<std::optional<std::filesystem::path>> files_;
    bool fromQueueOnly_ = false;
    std::vector<ShownMessage> messages_;
    std::vector<app::FileDialog> fileDialogs_;
    QPointer<QWidget> dialogParent_;
};

}  // namespace quillet::gui
