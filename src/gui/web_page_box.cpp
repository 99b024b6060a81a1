#include "gui/web_page_box.h"

#include <QDesktopServices>
#include <QStringDecoder>

#include "gui/animation_box.h"
#include "gui/bundled_assets.h"
#include "gui/gbk_qstring.h"
#include "net/page_request.h"

namespace quillet::gui {

WebPageBox::WebPageBox(const QString& name, const QUrl& bundledPage, QWidget* parent)
    : QTextBrowser(parent), bundledPage_(bundledPage) {
    registerBundledAssets();
    setObjectName(name);
    setOpenLinks(false);
    opener_ = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (AnimationBox::isWebAddress(url) && opener_) {
            opener_(url);
        }
    });
    setSource(bundledPage_);
}

WebPageBox::~WebPageBox() { stopFetching(); }

void WebPageBox::showConfigured(const std::string& configured, int timeoutSeconds) {
    stopFetching();
    setSource(bundledPage_);
    const QUrl address(fromGbk(configured));
    if (configured.empty() || !AnimationBox::isWebAddress(address)) {
        return;
    }
    stopping_ = false;
    net::PageRequest request;
    request.address = configured;
    request.timeoutSeconds = timeoutSeconds;
    request.failOnErrorStatus = true;
    fetchStop_ = net::Cancellation();
    request.cancelled = fetchStop_;
    // A box whose thread cannot be made keeps the bundled page.
    fetcher_.start(
        [this, request = std::move(request)]() mutable {
            std::string bytes = net::requestPage(std::move(request));
            if (stopping_) {
                return false;
            }
            // Handed over under the lock, so the window's thread takes the page only from here.
            // Delivered only while the box lives: the box joins this thread first.
            std::lock_guard lock(fetchedMutex_);
            fetched_ = std::move(bytes);
            return true;
        },
        [this] { takeFetched(); });
}

void WebPageBox::stopFetching() {
    stopping_ = true;
    fetchStop_.cancel();
    fetcher_.join();
}

QString WebPageBox::decodePage(const std::string& bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // The decoder works only when its result is converted to a QString, so the error state means
    // something only after that.
    if (!utf8.hasError()) {
        return text;
    }
    return fromGbk(bytes);
}

void WebPageBox::takeFetched() {
    std::string bytes;
    {
        std::lock_guard lock(fetchedMutex_);
        bytes.swap(fetched_);
    }
    // Empty bytes are the only sign of a failed request; the bundled page is left untouched.
    if (bytes.empty()) {
        emit fetchFailed();
        return;
    }
    setHtml(decodePage(bytes));
    emit fetchedPageShown();
}

QVariant WebPageBox::loadResource(int type, const QUrl& name) {
    // Relative names resolve against the bundled page.
    if (!name.scheme().isEmpty() && name.scheme() != QLatin1String("qrc")) {
        return {};
    }
    return QTextBrowser::loadResource(type, name);
}

}  // namespace quillet::gui
