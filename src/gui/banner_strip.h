#pragma once

#include <QString>
#include <QWidget>

class QLabel;

namespace quillet::gui {

// The banner strip `画板8`: a picture drawn across its width with the hint label `透明标签14`
// on it.
class BannerStrip : public QWidget {
    Q_OBJECT

public:
    explicit BannerStrip(QWidget* parent = nullptr);

    // A resource path of an SVG picture.
    void setPicture(const QString& picture);
    QString picture() const { return picture_; }
    void setHint(const QString& hint);
    QString hint() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString picture_;
    QLabel* hint_;
};

}  // namespace quillet::gui
