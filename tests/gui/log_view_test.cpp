#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "app/operation_log.h"
#include "gui/control_names.h"
#include "gui/failure_highlighter.h"
#include "gui/gbk_qstring.h"
#include "gui/log_view.h"
#include "text/gbk_codec.h"

namespace names = quillet::gui::names;

using quillet::app::OperationLog;
using quillet::gui::FailureHighlighter;
using quillet::gui::LogView;
using quillet::text::gbk;

namespace {

quillet::text::LocalDateTime fixedTime() { return {2014, 12, 14, 10, 0, 3, 0}; }

// The log as the box must show it.
QString shown(const OperationLog& log) {
    return quillet::gui::fromGbk(log.text()).remove(QLatin1Char('\r'));
}

// Threads appending `perThread` entries each, until they are done.
class Writers {
public:
    Writers(OperationLog& log, int threads, int perThread) {
        for (int t = 0; t < threads; ++t) {
            threads_.emplace_back([this, &log, t, perThread] {
                for (int i = 0; i < perThread; ++i) {
                    log.appendLog(gbk("  线程：") + std::to_string(t) + " entry " + std::to_string(i) + "\r\n");
                }
                ++done_;
            });
        }
    }
    ~Writers() { join(); }

    bool done() const { return done_.load() == static_cast<int>(threads_.size()); }
    void join() {
        // A writer stuck on the window would be released by its event loop.
        while (!done()) {
            QCoreApplication::processEvents();
        }
        for (auto& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

private:
    std::vector<std::thread> threads_;
    std::atomic<int> done_{0};
};

}  // namespace

class LogViewTest : public QObject {
    Q_OBJECT

private slots:
    void theBoxIsTheReadOnlyRecordWithTheTextSoFar() {
        OperationLog log(fixedTime);
        log.appendLog(gbk("  启动\r\n"));
        LogView view(log);
        QCOMPARE(view.objectName(), names::kLogBox);
        QVERIFY(view.isReadOnly());
        QCOMPARE(view.toPlainText(), QStringLiteral("2014年12月14日10时0分3秒  启动\n"));
    }

    // A line holding characters GBK lacks (a harvested page's four-byte sequences, an item's
    // title) shows them, not their bytes as "?6?4"; the box gives them back to the core whole.
    void charactersGbkLacksShowAsThemselves() {
        OperationLog log(fixedTime);
        const QString characters = QStringLiteral("™ ® © • ・ 〜 ² ½ ⑪ \u00A0 ♥ ✿ 👨‍👩‍👧 ñ ß 한 䶮 𠮷 €");
        log.appendLog(gbk("  标题：") + quillet::gui::toGbk(characters) + "\r\n");
        LogView view(log);
        // toPlainText() would give the no-break space as a space: the document holds it as it is.
        QString raw = view.document()->toRawText();
        raw.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        QCOMPARE(raw, QStringLiteral("2014年12月14日10时0分3秒  标题：") + characters + QStringLiteral("\n"));
        QCOMPARE(quillet::gui::fromGbk("\x81\x36\xBE\x34"), QStringLiteral("™"));
        QCOMPARE(quillet::gui::toGbk(characters), gbk(characters.toStdString()));
    }

    // Workers append while the user-interface thread is busy and reads and writes the log itself
    // without running its event loop: the workers still finish, since the box only queues their
    // entries; once the loop runs, it shows them all in the log's order.
    void entriesFromWorkersNeverWaitForTheWindowAndArriveInOrder() {
        OperationLog log(fixedTime);
        LogView view(log);
        Writers writers(log, 4, 1500);
        std::size_t read = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!writers.done() && std::chrono::steady_clock::now() < limit) {
            read = log.text().size();
            log.appendLog(gbk("  界面\r\n"));
        }
        QVERIFY2(writers.done(), "a worker waited for the busy user-interface thread");
        QVERIFY(read > 0);
        writers.join();
        QTRY_COMPARE(view.toPlainText(), shown(log));
        QVERIFY(log.entryCount() >= 6000u);
    }

    // A box destroyed while workers append hears nothing more, and a new one starts from the text
    // so far without missing or repeating an entry.
    void aBoxGoesAndComesWhileWorkersAppend() {
        OperationLog log(fixedTime);
        auto first = std::make_unique<LogView>(log);
        Writers writers(log, 3, 2000);
        QTRY_VERIFY(!first->toPlainText().isEmpty());
        first.reset();
        LogView second(log);
        writers.join();
        QTRY_COMPARE(second.toPlainText(), shown(log));
    }

    // Failure lines stand out by their colour, whether they were in the log before the box or
    // came after it; a count of no failures is no failure line.
    void failureLinesShowInTheirColour() {
        OperationLog log(fixedTime);
        log.appendLog(gbk("线程：1  第1个宝贝下载失败！服务返回：宝贝不存在\r\n"));
        LogView view(log);
        log.appendLog(gbk("线程：1  开始下载 第：2/3 个宝贝:<b>手册</b>\r\n"));
        log.appendLog(gbk(" 线程：2 第：3/3 个宝贝 下载完成！成功： 3 失败：0 正在写文件...\r\n"));
        log.appendLog(gbk(" 线程：2 第：3/3 个宝贝 下载完成！成功： 2 失败：1 正在写文件...\r\n"));
        log.appendLog(gbk("  第：3/3  个宝贝   宝贝主图 1/2  重新下载失败！http://p.localhost/a.jpg\r\n"));
        QTRY_COMPARE(view.document()->blockCount(), 6);
        const bool expected[] = {true, false, false, true, true};
        for (int i = 0; i < 5; ++i) {
            const QTextBlock block = view.document()->findBlockByNumber(i);
            bool coloured = false;
            for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
                coloured = coloured || (range.start == 0 && range.length == block.length() - 1 &&
                                        range.format.foreground().color() == FailureHighlighter::kFailureColour);
            }
            QVERIFY2(coloured == expected[i], qPrintable(block.text()));
        }
        QCOMPARE(view.document()->findBlockByNumber(1).text(),
                 QStringLiteral("2014年12月14日10时0分3秒线程：1  开始下载 第：2/3 个宝贝:<b>手册</b>"));
    }
};

QTEST_MAIN(LogViewTest)
#include "log_view_test.moc"
