#pragma once

#include <QSvgWidget>
#include <QUrl>

#include <functional>

namespace quillet::gui {

// The animation box `动画框1`: our animated picture; a click opens the configured link in the
// desktop's browser, but only an http or https address.
class AnimationBox : public QSvgWidget {
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QUrl&)>;

    explicit AnimationBox(QWidget* parent = nullptr);

    void setLink(const QUrl& link) { link_ = link; }
    QUrl link() const { return link_; }
    // Tests look at the address instead of starting a browser.
    void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

    static bool isWebAddress(const QUrl& url);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QUrl link_;
    UrlOpener opener_;
};

}  // namespace quillet::gui
