/*
 * Checks that the operation log keeps entries whole and in order while several threads append,
 * observers listen and others read. The clock is passed in, so the date text before a message is
 * known and can be compared. Observers collect what they hear, and the tests hold that against the
 * log's own text. The size limit and the joining and leaving of observers are checked too.
 */
#include "app/operation_log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include "app/date_time_text.h"
#include "text/gbk_codec.h"

namespace quillet::app {
namespace {

// The seconds are not zero, so the date text goes down to seconds: "2014年12月14日10时0分3秒".
text::LocalDateTime fixedTime() { return text::LocalDateTime{2014, 12, 14, 10, 0, 3, 0}; }

// Splits at each line end and drops it: "a\r\nb\r\n" gives "a" and "b", with the start moving from
// 0 to 3 to 6. Six is also the size, which is what the check after the loop asks for; "a\r\nb"
// would stop at 3 and fail.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
        out.push_back(text.substr(from, at - from));
        from = at + 2;
    }
    EXPECT_EQ(from, text.size()) << "text ends inside an entry";
    return out;
}

TEST(OperationLog, EntryIsTheDateTimeTextFollowedByTheMessage) {
    OperationLog log(fixedTime);
    log.appendLog(text::gbk("  文件写成功！\r\n"));
    EXPECT_EQ(log.text(), text::gbk("2014年12月14日10时0分3秒  文件写成功！\r\n"));
}

// Many threads append at once: every entry arrives whole, each thread's entries keep their
// order, and observers see exactly the entries of the text in the same order.
TEST(OperationLog, ConcurrentEntriesNeverInterleave) {
    OperationLog log(fixedTime);
    std::vector<std::string> observed;
    // The vector has no lock of its own: the test relies on the log calling observers one at a
    // time, in the order of the entries.
    log.addObserver([&observed](const std::string& entry) { observed.push_back(entry); });
    constexpr int threads = 8;
    constexpr int perThread = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&log, t] {
            for (int i = 0; i < perThread; ++i) {
                // The run of 0 to 49 letters gives entries of different lengths, and the number
                // lets the check below find a lost or torn message.
                log.appendLog("  thread " + std::to_string(t) + " entry " + std::to_string(i) +
                              " " + std::string(static_cast<std::size_t>(i % 50), 'x') + "\r\n");
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    std::string prefix = dateTimeText(fixedTime());
    std::regex shape("  thread (\\d+) entry (\\d+) (x*)");
    std::map<int, int> next;
    std::vector<std::string> all = lines(log.text());
    ASSERT_EQ(all.size(), static_cast<std::size_t>(threads * perThread));
    for (const std::string& line : all) {
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the line begins with the date text.
        ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
        std::string message = line.substr(prefix.size());
        std::smatch m;
        ASSERT_TRUE(std::regex_match(message, m, shape)) << line;
        int t = std::stoi(m[1]);
        int i = std::stoi(m[2]);
        // The map starts every thread at 0, so each thread's entries must come as 0, 1, 2 and so
        // on, whatever stands between them.
        EXPECT_EQ(i, next[t]++);
        EXPECT_EQ(m[3].length(), i % 50);
    }
    std::string joined;
    for (const std::string& entry : observed) {
        joined += entry;
    }
    EXPECT_EQ(joined, log.text());
}

TEST(OperationLog, RemovedObserversHearNothingMore) {
    OperationLog log(fixedTime);
    int heard = 0;
    int id = log.addObserver([&heard](const std::string&) { ++heard; });
    log.appendLog("a\r\n");
    log.removeObserver(id);
    log.appendLog("b\r\n");
    EXPECT_EQ(heard, 1);
    // The second entry is still logged; only the observer no longer hears of it.
    EXPECT_EQ(log.entryCount(), 2u);
}

TEST(OperationLog, AFullLogDropsItsOldestWholeEntries) {
    // At midnight the date text is 14 bytes in GBK, so an entry such as "  entry 99" with its line
    // end takes 26. A hundred of them far exceed the limit of 400, which holds 15.
    OperationLog log([] { return text::LocalDateTime{2014, 12, 14, 0, 0, 0, 0}; }, 400);
    for (int i = 0; i < 100; ++i) {
        log.appendLog("  entry " + std::to_string(i) + "\r\n");
    }
    std::string text = log.text();
    EXPECT_LE(text.size(), 400u);
    std::vector<std::string> kept = lines(text);
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(kept.back().find("entry 99"), std::string::npos);
    // The first kept line matters here: had the log been cut at a byte count, it would start in
    // the middle of an entry.
    for (const std::string& line : kept) {
        EXPECT_EQ(line.rfind(dateTimeText({2014, 12, 14, 0, 0, 0, 0}), 0), 0u) << line;
    }
}

// An observer that is slow to return (a window busy elsewhere) holds up later appends but never
// a reader of the log.
TEST(OperationLog, ReadingTheLogNeverWaitsForAnObserver) {
    OperationLog log(fixedTime);
    std::mutex gate;
    std::atomic<bool> inObserver{false};
    log.addObserver([&](const std::string&) {
        inObserver = true;
        std::lock_guard wait(gate);
    });
    // The gate is taken before the writer starts, so the observer is sure to get stuck in it.
    std::unique_lock held(gate);
    std::thread writer([&log] { log.appendLog("  held\r\n"); });
    while (!inObserver) {
        std::this_thread::yield();
    }
    // The writer is now inside the observer. If the log kept its text locked during that call,
    // this line would never return.
    EXPECT_EQ(log.entryCount(), 1u);
    EXPECT_NE(log.text().find("  held"), std::string::npos);
    // Must come before the join, as the writer cannot finish while the gate is held.
    held.unlock();
    writer.join();
}

// An observer that joins while others append gets the text so far and then exactly the entries
// after it: together they are the whole log, nothing missed and nothing twice.
TEST(OperationLog, AJoiningObserverGetsTheTextSoFarAndEveryLaterEntry) {
    OperationLog log(fixedTime);
    std::atomic<bool> go{true};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&log, &go, t] {
            // Each writer appends at least 200 entries and goes on until the observer has joined,
            // so the joining falls among running appends.
            for (int i = 0; go || i < 200; ++i) {
                log.appendLog("  thread " + std::to_string(t) + " entry " + std::to_string(i) + "\r\n");
            }
        });
    }
    while (log.entryCount() < 100) {
        std::this_thread::yield();
    }
    std::mutex mutex;
    std::string seen;
    // The second argument receives the text so far. It is the same string the observer adds to, so
    // an entry missed or repeated at the joint would make it differ from the log.
    log.addObserver(
        [&](const std::string& entry) {
            std::lock_guard lock(mutex);
            seen += entry;
        },
        &seen);
    go = false;
    for (auto& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(seen, log.text());
}

}  // namespace
}  // namespace quillet::app
