#pragma once

#include <QColor>
#include <QStringView>
#include <QSyntaxHighlighter>

namespace quillet::gui {

// Shows the log lines that tell of a failure in red, so that they stand out among thousands.
// Only lines as they are added are looked at, each once.
class FailureHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    static inline const QColor kFailureColour{0xC0, 0x10, 0x10};

    explicit FailureHighlighter(QTextDocument* document);

    // A line that tells of a failure: it says "失败", and not only as a count of none ("失败：0").
    static bool tellsOfFailure(QStringView line);

protected:
    void highlightBlock(const QString& text) override;
};

}  // namespace quillet::gui
