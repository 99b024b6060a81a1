#include "gui/splash_window.h"

#include <QLabel>
#include <QProgressBar>
#include <QSvgWidget>
#include <QVBoxLayout>

#include "gui/bundled_assets.h"
#include "gui/control_names.h"

namespace quillet::gui {

SplashWindow::SplashWindow(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      status_(new QLabel(this)),
      progress_(new QProgressBar(this)) {
    registerBundledAssets();
    setObjectName(QStringLiteral("SplashWindow"));
    auto* picture = new QSvgWidget(QStringLiteral(":/splash.svg"), this);
    picture->setFixedSize(460, 280);
    status_->setObjectName(names::kSplashStatus);
    status_->setAlignment(Qt::AlignCenter);
    progress_->setObjectName(names::kSplashProgress);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->addWidget(picture);
    layout->addWidget(status_);
    auto* bar = new QVBoxLayout;
    bar->setContentsMargins(16, 0, 16, 0);
    bar->addWidget(progress_);
    layout->addLayout(bar);
    setFixedWidth(460);
}

void SplashWindow::setStatus(const QString& status) { status_->setText(status); }

QString SplashWindow::status() const { return status_->text(); }

// QProgressBar ignores values outside 0 to 100, so 120 leaves the bar where it was.
void SplashWindow::setProgress(int percent) { progress_->setValue(percent); }

int SplashWindow::progress() const { return progress_->value(); }

}  // namespace quillet::gui
