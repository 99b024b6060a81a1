#pragma once

#include <QPlainTextEdit>

#include <mutex>
#include <string>

namespace quillet::app {
class OperationLog;
}

namespace quillet::gui {

// The operation record box "编辑框2": shows the log and follows it. Entries arrive on whatever
// thread appended them; they are only queued there and written into the box on the
// user-interface thread, a batch at a time, so that no appending thread ever waits for the window.
// Lines that tell of a failure show in red.
class LogView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit LogView(app::OperationLog& log, QWidget* parent = nullptr);
    ~LogView() override;
    LogView(const LogView&) = delete;
    LogView& operator=(const LogView&) = delete;

private slots:
    // Called by name, so that the hand-over goes through our own lock only.
    void showPending();

private:
    void queueEntry(const std::string& entry);
    void appendText(const std::string& gbkText);

    app::OperationLog& log_;
    int observer_ = 0;
    std::mutex mutex_;
    std::string pending_;  // GBK entries not yet shown
    bool flushQueued_ = false;
};

}  // namespace quillet::gui
