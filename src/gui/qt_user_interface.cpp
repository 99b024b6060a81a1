#include "gui/qt_user_interface.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QMetaObject>
#include <QStringList>
#include <QThread>

#include <memory>

#include "gui/gbk_qstring.h"

namespace quillet::gui {
namespace {

// "名称(*.csv)|*.csv|..." as the core writes filters, in Qt's "名称(*.csv);;..." form. A name
// that already shows its pattern in brackets is taken as it is, so the pattern is shown once.
QString qtFilter(const std::string& filter) {
    QStringList parts = fromGbk(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString pattern = QLatin1Char('(') + parts[i + 1] + QLatin1Char(')');
        entries << (parts[i].trimmed().endsWith(pattern) ? parts[i] : parts[i] + QLatin1Char(' ') + pattern);
    }
    return entries.join(QStringLiteral(";;"));
}

// The answer when nobody chose one. YesNo also yields Cancel, so its callers must expect an answer
// that has no button of its own.
app::MessageAnswer defaultAnswer(app::MessageButtons buttons) {
    return buttons == app::MessageButtons::Ok ? app::MessageAnswer::Ok : app::MessageAnswer::Cancel;
}

// Shows the box; the answer is known by the button pressed, so that the captions can be our own.
app::MessageAnswer answerOf(QMessageBox& box, const QAbstractButton* yes, const QAbstractButton* no,
                            app::MessageAnswer otherwise) {
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    // The null test matters for a box with only an OK button: yes is null there, and a box closed
    // without a click would otherwise count as Yes.
    if (clicked != nullptr && clicked == yes) {
        return app::MessageAnswer::Yes;
    }
    if (clicked != nullptr && clicked == no) {
        return app::MessageAnswer::No;
    }
    return otherwise;
}

}  // namespace

QtUserInterface::QtUserInterface(QObject* parent) : QObject(parent) {}

QtUserInterface::~QtUserInterface() { shutDown(); }

void QtUserInterface::setDialogParent(QWidget* parent) { dialogParent_ = parent; }

// May return without having run the task, when a shut-down came first; callers therefore preset
// the result they want in that case.
void QtUserInterface::runOnUiThread(const std::function<void()>& task) {
    // On the object's own thread the task runs directly, as waiting for an event that this same
    // thread must process would never end.
    if (QThread::currentThread() == thread()) {
        task();
        return;
    }
    // Shared by the queue entry and the waiting caller, so the flags stay valid for whichever of
    // the two lets go last.
    auto state = std::make_shared<TaskState>();
    {
        std::lock_guard lock(mutex_);
        if (shutDown_) {
            return;
        }
        tasks_.push_back(QueuedTask{task, state});
    }
    // One event is posted for each task and each event takes at most one, so tasks run in the
    // order they were queued.
    QMetaObject::invokeMethod(this, "runQueuedTask", Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    // A started task is waited for even after a shut-down, because it may still write to the
    // caller's variables. One that has not started is never run, so its caller can leave.
    taskDone_.wait(lock, [&] { return state->done || (shutDown_ && !state->started); });
}

void QtUserInterface::runQueuedTask() {
    QueuedTask next;
    {
        std::lock_guard lock(mutex_);
        // The task may refer to its caller's locals: after a shut-down its caller no longer
        // waits, so it must not run any more. Both this and shutDown() run on this object's
        // thread.
        if (tasks_.empty() || shutDown_) {
            return;
        }
        next = std::move(tasks_.front());
        tasks_.pop_front();
        // Set before the lock is released: from here on the caller has to stay until done is set.
        next.state->started = true;
    }
    // An exception must not reach Qt's event loop, and done must still be set or the caller would
    // wait forever. The caller is not told and keeps its preset result.
    try {
        next.task();
    } catch (...) {
        qWarning("a task of another thread failed on the user-interface thread");
    }
    {
        std::lock_guard lock(mutex_);
        next.state->done = true;
    }
    // All callers share one condition variable, so each is woken to test its own state; waking a
    // single one could pick the wrong caller.
    taskDone_.notify_all();
}

void QtUserInterface::shutDown() {
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
        // The dropped tasks stay unstarted, which together with the flag ends their callers'
        // waits.
        tasks_.clear();
    }
    taskDone_.notify_all();
}

bool QtUserInterface::isShutDown() const {
    std::lock_guard lock(mutex_);
    return shutDown_;
}

void QtUserInterface::setAnswerFromQueueOnly(bool fromQueueOnly) {
    std::lock_guard lock(mutex_);
    fromQueueOnly_ = fromQueueOnly;
}

// Answers are used first in, first out, one for each message or choice, even when real dialogs are
// allowed.
void QtUserInterface::queueAnswer(app::MessageAnswer answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

// An empty entry plays a cancelled dialog and is used up like a file.
void QtUserInterface::queueFile(std::optional<std::filesystem::path> file) {
    std::lock_guard lock(mutex_);
    files_.push_back(std::move(file));
}

std::vector<QtUserInterface::ShownMessage> QtUserInterface::shownMessages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

std::vector<app::FileDialog> QtUserInterface::shownFileDialogs() const {
    std::lock_guard lock(mutex_);
    return fileDialogs_;
}

app::MessageAnswer QtUserInterface::showMessage(std::string_view title, std::string_view text,
                                                app::MessageButtons buttons, app::MessageIcon icon) {
    if (QThread::currentThread() != thread()) {
        // This value stands if the task is dropped or throws. Capturing by reference works because
        // runOnUiThread() does not return while the task can still run.
        app::MessageAnswer answer = defaultAnswer(buttons);
        runOnUiThread([&] { answer = showMessage(title, text, buttons, icon); });
        return answer;
    }
    if (std::optional<app::MessageAnswer> answered = answerInAdvance(title, text, buttons)) {
        return *answered;
    }
    QMessageBox box(dialogParent_);
    prepareBox(box, title, text, icon);
    QAbstractButton* yes = nullptr;
    QAbstractButton* no = nullptr;
    if (buttons == app::MessageButtons::YesNoCancel) {
        yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
        box.setEscapeButton(box.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
    } else if (buttons == app::MessageButtons::YesNo) {
        yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
        // No escape button is set here; Qt then takes the only button with the No role, so Esc
        // answers No.
        no = box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    } else {
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
    }
    return answerOf(box, yes, no, defaultAnswer(buttons));
}

app::MessageAnswer QtUserInterface::askChoice(std::string_view title, std::string_view text,
                                              const app::ChoiceButtons& buttons) {
    if (QThread::currentThread() != thread()) {
        app::MessageAnswer answer = app::MessageAnswer::Cancel;
        runOnUiThread([&] { answer = askChoice(title, text, buttons); });
        return answer;
    }
    if (std::optional<app::MessageAnswer> answered =
            answerInAdvance(title, text, app::MessageButtons::YesNoCancel)) {
        return *answered;
    }
    QMessageBox box(dialogParent_);
    prepareBox(box, title, text, app::MessageIcon::Question);
    QPushButton* yes = box.addButton(fromGbk(buttons.yes), QMessageBox::YesRole);
    QPushButton* no = box.addButton(fromGbk(buttons.no), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(fromGbk(buttons.cancel), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
    // The preferred button is the one Enter presses; any preference other than Yes or No selects
    // cancel.
    box.setDefaultButton(buttons.preferred == app::MessageAnswer::Yes  ? yes
                         : buttons.preferred == app::MessageAnswer::No ? no
                                                                       : cancel);
    return answerOf(box, yes, no, app::MessageAnswer::Cancel);
}

std::optional<app::MessageAnswer> QtUserInterface::answerInAdvance(std::string_view title,
                                                                   std::string_view text,
                                                                   app::MessageButtons buttons) {
    std::optional<app::MessageAnswer> queued;
    bool fromQueueOnly = false;
    {
        std::lock_guard lock(mutex_);
        // Every message is recorded, including those that go on to a real box.
        messages_.push_back(ShownMessage{std::string(title), std::string(text), buttons});
        if (!answers_.empty()) {
            queued = answers_.front();
            answers_.pop_front();
        }
        // A shut-down works like the queue-only setting: no box may open any more, though an
        // answer already queued still wins.
        fromQueueOnly = fromQueueOnly_ || shutDown_;
    }
    // Emitted without the lock, so a directly connected slot can call shownMessages() or
    // queueAnswer() without a deadlock. An answer queued by such a slot serves the next message,
    // as this one has already read the queue.
    emit messageShown();
    if (!queued && fromQueueOnly) {
        queued = defaultAnswer(buttons);
    }
    return queued;
}

void QtUserInterface::prepareBox(QMessageBox& box, std::string_view title, std::string_view text,
                                 app::MessageIcon icon) {
    box.setWindowTitle(title.empty() ? QStringLiteral("信息：") : fromGbk(title));
    box.setText(fromGbk(text));
    box.setIcon(icon == app::MessageIcon::Question      ? QMessageBox::Question
                : icon == app::MessageIcon::Information ? QMessageBox::Information
                                                        : QMessageBox::NoIcon);
}

std::optional<std::filesystem::path> QtUserInterface::chooseFile(const app::FileDialog& dialog) {
    if (QThread::currentThread() != thread()) {
        std::optional<std::filesystem::path> chosen;
        runOnUiThread([&] { chosen = chooseFile(dialog); });
        return chosen;
    }
    bool fromQueueOnly = false;
    {
        std::lock_guard lock(mutex_);
        fileDialogs_.push_back(dialog);
        if (!files_.empty()) {
            std::optional<std::filesystem::path> file = files_.front();
            files_.pop_front();
            return file;
        }
        fromQueueOnly = fromQueueOnly_ || shutDown_;
    }
    if (fromQueueOnly) {
        return std::nullopt;
    }
    QFileDialog box(dialogParent_);
    box.setAcceptMode(dialog.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    box.setFileMode(dialog.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    box.setNameFilter(qtFilter(dialog.filter));
    QString suffix = fromGbk(dialog.defaultExtension);
    if (suffix.startsWith(QLatin1Char('.'))) {
        suffix.remove(0, 1);
    }
    box.setDefaultSuffix(suffix);
    if (!dialogDirectory_.empty()) {
        box.setDirectory(QFile::decodeName(QByteArray::fromStdString(dialogDirectory_.native())));
    }
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // The path as the file system names it: UTF-8 bytes on Linux, never GBK.
    return std::filesystem::path(box.selectedFiles().front().toStdString());
}

}  // namespace quillet::gui
