#include <QSignalSpy>
#include <QTextBrowser>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/endpoints.h"
#include "app/profile_file.h"
#include "gui/control_names.h"
#include "gui/web_page_box.h"
#include "desktop_fixture.h"
#include "support/loopback_http_server.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace names = quillet::gui::names;

using quillet::gui::WebPageBox;
using quillet::testing::LoopbackHttpServer;

namespace {

const QUrl kBundled(QStringLiteral("qrc:/pages/help.html"));

// Pages in UTF-8 and in GBK, one that is not found, one that answers late and one that asks for
// a local file as its picture.
class PageServer {
public:
    // The routes are registered before start(), so no request can meet a server that lacks them.
    PageServer() {
        server_.http().Get("/utf8", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<p>店铺新闻 UTF-8</p>", "text/html; charset=utf-8");
        });
        server_.http().Get("/gbk", [](const httplib::Request&, httplib::Response& response) {
            // Unlike /utf8, this answer names no charset in its header, so the box has to find out
            // the encoding by other means.
            response.set_content(quillet::text::utf8ToGbk("<p>店铺新闻 GBK</p>"), "text/html");
        });
        server_.http().Get("/picture", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<p>picture</p><img src=\"file:///dev/zero\"><a href=\"file:///etc/passwd\">x</a>",
                                 "text/html");
        });
        // Holds the answer back until released_ is set, which lets a test act while a fetch is
        // surely unfinished.
        server_.http().Get("/late", [this](const httplib::Request&, httplib::Response& response) {
            while (!released_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            response.set_content("<p>late</p>", "text/html");
        });
        server_.start();
    }
    // A destructor's body runs before the members are destroyed, so a /late handler still waiting
    // is told to finish before server_ goes.
    ~PageServer() { released_ = true; }

    std::string url(const char* path) const { return server_.url(path); }
    void release() { released_ = true; }

private:
    LoopbackHttpServer server_;
    // Written by the test's thread and read by the server's handler, hence atomic.
    std::atomic<bool> released_{false};
};

}  // namespace

class WebPageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void aConfiguredWebPageReplacesTheBundledOne_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("utf-8") << QStringLiteral("/utf8") << QStringLiteral("店铺新闻 UTF-8");
        QTest::newRow("gbk") << QStringLiteral("/gbk") << QStringLiteral("店铺新闻 GBK");
    }
    void aConfiguredWebPageReplacesTheBundledOne() {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        PageServer server;
        WebPageBox box(names::kHelpPageBox, kBundled);
        QSignalSpy fetched(&box, &WebPageBox::fetchedPageShown);
        box.showConfigured(server.url(path.toUtf8().constData()), 5);
        QCOMPARE(box.source(), kBundled);
        QTRY_COMPARE(fetched.count(), 1);
        QVERIFY2(box.toPlainText().contains(shown), qPrintable(box.toPlainText()));
    }

    // Nothing but an http or https address is fetched; a page that cannot be had leaves the
    // bundled one.
    void otherAddressesKeepTheBundledPage_data() {
        QTest::addColumn<QString>("configured");
        QTest::newRow("empty") << QString();
        QTest::newRow("a local file") << QStringLiteral("file:///etc/passwd");
        QTest::newRow("a path") << QStringLiteral("/etc/passwd");
        QTest::newRow("another scheme") << QStringLiteral("ftp://127.0.0.1/page");
        QTest::newRow("not found") << QStringLiteral("/missing");
    }
    void otherAddressesKeepTheBundledPage() {
        QFETCH(QString, configured);
        PageServer server;
        const std::string address =
            configured.startsWith(QLatin1Char('/')) && configured != QStringLiteral("/etc/passwd")
                ? server.url(configured.toUtf8().constData())
                : configured.toStdString();
        WebPageBox box(names::kHelpPageBox, kBundled);
        const QString bundledText = box.toPlainText();
        QSignalSpy fetched(&box, &WebPageBox::fetchedPageShown);
        QSignalSpy failed(&box, &WebPageBox::fetchFailed);
        box.showConfigured(address, 5);
        if (configured == QStringLiteral("/missing")) {
            QTRY_COMPARE(failed.count(), 1);
        }
        box.stopFetching();
        QCoreApplication::processEvents();
        QCOMPARE(fetched.count(), 0);
        QCOMPARE(box.source(), kBundled);
        QCOMPARE(box.toPlainText(), bundledText);
        QVERIFY(bundledText.contains(QStringLiteral("帮助")));
    }

    // A fetched page's picture names no local file that is read, and its links open only when
    // they are web addresses.
    void aFetchedPageReadsNoLocalFileAndOpensOnlyWebLinks() {
        PageServer server;
        WebPageBox box(names::kStartPageBox, kBundled);
        QList<QUrl> opened;
        box.setUrlOpener([&](const QUrl& url) { opened << url; });
        QSignalSpy fetched(&box, &WebPageBox::fetchedPageShown);
        box.showConfigured(server.url("/picture"), 5);
        QTRY_COMPARE(fetched.count(), 1);
        QVERIFY(!box.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///dev/zero"))).isValid());
        QVERIFY(box.loadResource(QTextDocument::ImageResource, QUrl(QStringLiteral("qrc:/splash.svg"))).isValid());
        emit box.anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
        emit box.anchorClicked(QUrl(QStringLiteral("https://example.com/news")));
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://example.com/news"))});
    }

    // A box that goes while its page is still on the way ends the fetch and never gets the page.
    void aBoxClosedDuringTheFetchEndsIt() {
        PageServer server;
        auto box = std::make_unique<WebPageBox>(names::kStartPageBox, kBundled);
        box->showConfigured(server.url("/late"), 30);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QElapsedTimer clock;
        clock.start();
        box.reset();
        QVERIFY(clock.elapsed() < 5000);
        server.release();
        QCoreApplication::processEvents();
    }

    // The main window's boxes take the addresses of the settings of the pages.
    void theWindowShowsTheConfiguredPages() {
        PageServer server;
        quillet::testing::TempDir home;
        quillet::app::ProfileFile endpoints;
        endpoints.writeValue("PAGES", "StartPage", server.url("/utf8"));
        QVERIFY(endpoints.save(quillet::app::endpointsFilePath(home.path())).ok());
        quillet::testing::ShellHarness shell(home.path());
        auto* start = shell.find<QTextBrowser>(names::kStartPageBox);
        auto* help = shell.find<QTextBrowser>(names::kHelpPageBox);
        QTRY_VERIFY(start->toPlainText().contains(QStringLiteral("店铺新闻 UTF-8")));
        QCOMPARE(help->source(), QUrl(QStringLiteral("qrc:/pages/help.html")));
    }
};

QTEST_MAIN(WebPageBoxTest)
#include "web_page_box_test.moc"
