#pragma once

#include <QObject>
#include <QPointer>
#include <QSplitter>
#include <QString>
#include <QTimer>

#include <filesystem>

namespace quillet::gui {

// Keeps a splitter's sizes across starts in a small file of its own under the run directory's
// options (`options/window.ini`, [WINDOW]), so that options.ini keeps its fixed format. Sizes
// stored are applied at once; a move is written shortly after the seller lets go, and at the
// latest when the memory goes, which must be before the splitter does.
class SplitterMemory : public QObject {
    Q_OBJECT

public:
    SplitterMemory(QSplitter& splitter, std::filesystem::path runDirectory, QString key);
    ~SplitterMemory() override;

    static std::filesystem::path filePath(const std::filesystem::path& runDirectory);

    // Writes the sizes now when a move has not been written yet.
    void flush();

private:
    void restore();

    QPointer<QSplitter> splitter_;
    std::filesystem::path file_;
    QString key_;
    QTimer pending_;
};

}  // namespace quillet::gui
