#include "gui/animation_box.h"

#include <QDesktopServices>
#include <QMouseEvent>

#include "gui/bundled_assets.h"
#include "gui/control_names.h"

namespace quillet::gui {

AnimationBox::AnimationBox(QWidget* parent) : QSvgWidget(parent) {
    registerBundledAssets();
    setObjectName(names::kAnimation);
    load(QStringLiteral(":/animation.svg"));
    setFixedSize(90, 22);
    setCursor(Qt::PointingHandCursor);
    opener_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

bool AnimationBox::isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    // An unset link has no host, so a click before setLink opens nothing.
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void AnimationBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isWebAddress(link_) && opener_) {
        opener_(link_);
    }
    QSvgWidget::mousePressEvent(event);
}

}  // namespace quillet::gui
