#include "gui/splitter_memory.h"

#include <QStringList>

#include "app/profile_file.h"

namespace quillet::gui {
namespace {

constexpr char kSection[] = "WINDOW";
// Moves closer together than this are written once.
constexpr int kWriteDelayMs = 400;

}  // namespace

SplitterMemory::SplitterMemory(QSplitter& splitter, std::filesystem::path runDirectory, QString key)
    : splitter_(&splitter), file_(filePath(runDirectory)), key_(std::move(key)) {
    pending_.setSingleShot(true);
    pending_.setInterval(kWriteDelayMs);
    connect(&pending_, &QTimer::timeout, this, &SplitterMemory::flush);
    connect(&splitter, &QSplitter::splitterMoved, this, [this] { pending_.start(); });
    restore();
}

SplitterMemory::~SplitterMemory() { flush(); }

std::filesystem::path SplitterMemory::filePath(const std::filesystem::path& runDirectory) {
    return runDirectory / "options" / "window.ini";
}

void SplitterMemory::restore() {
    const std::string stored = app::ProfileFile::load(file_).readValue(kSection, key_.toStdString());
    const QStringList parts = QString::fromStdString(stored).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.size() != splitter_->count()) {
        return;
    }
    QList<int> sizes;
    for (const QString& part : parts) {
        bool number = false;
        const int size = part.trimmed().toInt(&number);
        if (!number || size < 0) {
            return;
        }
        sizes << size;
    }
    splitter_->setSizes(sizes);
}

void SplitterMemory::flush() {
    if (!pending_.isActive() || splitter_ == nullptr) {
        return;
    }
    pending_.stop();
    QStringList parts;
    for (int size : splitter_->sizes()) {
        parts << QString::number(size);
    }
    base::Status unreadable = base::Status::success();
    app::ProfileFile file = app::ProfileFile::load(file_, &unreadable);
    if (!unreadable.ok()) {
        return;
    }
    file.writeValue(kSection, key_.toStdString(), parts.join(QLatin1Char(',')).toStdString());
    // A file that cannot be written only costs the sizes.
    (void)file.save(file_);
}

}  // namespace quillet::gui
