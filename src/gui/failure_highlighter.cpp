#include "gui/failure_highlighter.h"

#include <QTextCharFormat>

namespace quillet::gui {

FailureHighlighter::FailureHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

bool FailureHighlighter::tellsOfFailure(QStringView line) {
    static const QString kFailed = QStringLiteral("失败");
    static const QString kNoneFailed = QStringLiteral("失败：0");
    for (qsizetype at = line.indexOf(kFailed); at >= 0; at = line.indexOf(kFailed, at + kFailed.size())) {
        const qsizetype after = at + kNoneFailed.size();
        const bool none = line.mid(at).startsWith(kNoneFailed) && (after == line.size() || !line[after].isDigit());
        if (!none) {
            return true;
        }
    }
    return false;
}

void FailureHighlighter::highlightBlock(const QString& text) {
    if (tellsOfFailure(text)) {
        QTextCharFormat failure;
        failure.setForeground(kFailureColour);
        setFormat(0, static_cast<int>(text.size()), failure);
    }
}

}  // namespace quillet::gui
