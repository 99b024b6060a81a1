#include "gui/banner_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

#include "gui/bundled_assets.h"
#include "gui/control_names.h"

namespace quillet::gui {

BannerStrip::BannerStrip(QWidget* parent) : QWidget(parent), hint_(new QLabel(this)) {
    registerBundledAssets();
    setObjectName(names::kBanner);
    setMinimumHeight(38);
    hint_->setObjectName(names::kBannerHint);
    hint_->setAttribute(Qt::WA_TranslucentBackground);
    hint_->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    // The picture's motif sits at the left; the hint starts right of it.
    layout->setContentsMargins(160, 4, 8, 4);
    layout->addWidget(hint_, 1);
}

void BannerStrip::setPicture(const QString& picture) {
    picture_ = picture;
    // Only schedules a repaint; paintEvent reads the new picture later.
    update();
}

void BannerStrip::setHint(const QString& hint) { hint_->setText(hint); }

QString BannerStrip::hint() const { return hint_->text(); }

void BannerStrip::paintEvent(QPaintEvent*) {
    if (picture_.isEmpty()) {
        return;
    }
    QPainter painter(this);
    // The SVG is parsed on each paint and scaled to the current size, so there is no cached image
    // to refresh after a resize or setPicture.
    QSvgRenderer renderer(picture_);
    renderer.render(&painter, rect());
}

}  // namespace quillet::gui
