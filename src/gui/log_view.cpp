#include "gui/log_view.h"

#include <QMetaObject>
#include <QScrollBar>
#include <QTextCursor>

#include "app/operation_log.h"
#include "gui/control_names.h"
#include "gui/failure_highlighter.h"
#include "gui/gbk_qstring.h"

namespace quillet::gui {
namespace {

// Enough for many runs of 1000 items; the oldest lines go first beyond it.
constexpr int kMaxLines = 200000;

}  // namespace

LogView::LogView(app::OperationLog& log, QWidget* parent) : QPlainTextEdit(parent), log_(log) {
    setObjectName(names::kLogBox);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setMaximumBlockCount(kMaxLines);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    new FailureHighlighter(document());
    std::string textSoFar;
    observer_ = log_.addObserver([this](const std::string& entry) { queueEntry(entry); }, &textSoFar);
    appendText(textSoFar);
}

LogView::~LogView() { log_.removeObserver(observer_); }

void LogView::queueEntry(const std::string& entry) {
    {
        std::lock_guard lock(mutex_);
        pending_.append(entry);
        if (flushQueued_) {
            return;
        }
        flushQueued_ = true;
    }
    // Dropped by Qt when the view is gone before the loop gets to it.
    QMetaObject::invokeMethod(this, "showPending", Qt::QueuedConnection);
}

void LogView::showPending() {
    std::string entries;
    {
        std::lock_guard lock(mutex_);
        entries.swap(pending_);
        flushQueued_ = false;
    }
    appendText(entries);
}

void LogView::appendText(const std::string& gbkText) {
    if (gbkText.empty()) {
        return;
    }
    QString shown = fromGbk(gbkText);
    shown.remove(QLatin1Char('\r'));
    // Whatever the caret and the scroll position were, the new entries go to the end and stay in
    // sight, as a record box does.
    QTextCursor end(document());
    end.movePosition(QTextCursor::End);
    end.insertText(shown);
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace quillet::gui
