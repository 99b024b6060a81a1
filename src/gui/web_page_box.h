#pragma once

#include <QTextBrowser>
#include <QUrl>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "gui/background_fetch.h"
#include "net/cancellation.h"

namespace quillet::gui {

// A page box of the start and help pages. It shows the bundled page, and fetches a configured
// http or https page off the window's thread to show instead; a page that cannot be fetched
// leaves the bundled one. Links open in the desktop's browser, web addresses only.
class WebPageBox : public QTextBrowser {
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QUrl&)>;

    WebPageBox(const QString& name, const QUrl& bundledPage, QWidget* parent = nullptr);
    ~WebPageBox() override;

    // `configured`: the address from the settings of the pages (GBK), empty for the bundled page.
    void showConfigured(const std::string& configured, int timeoutSeconds);
    // Ends a fetch in progress and waits for its thread.
    void stopFetching();

    void setUrlOpener(UrlOpener opener) { opener_ = std::move(opener); }

    // The page's text as HTML: UTF-8 when the bytes are valid UTF-8, GBK otherwise.
    static QString decodePage(const std::string& bytes);

    // Only the bundled pages' own pictures are loaded: a fetched page names no file to read.
    QVariant loadResource(int type, const QUrl& name) override;

signals:
    // A fetched page replaced the bundled one.
    void fetchedPageShown();
    // The configured page could not be had; the bundled one stays.
    void fetchFailed();

private:
    // On the window's thread: shows the page the fetch left, or tells that there is none.
    void takeFetched();

    QUrl bundledPage_;
    UrlOpener opener_;
    std::atomic<bool> stopping_{false};
    net::Cancellation fetchStop_;  // given with stopping_, for the fetch under way
    std::mutex fetchedMutex_;
    std::string fetched_;
    BackgroundFetch fetcher_;
};

}  // namespace quillet::gui
