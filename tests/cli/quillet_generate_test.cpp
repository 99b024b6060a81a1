#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <chrono>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <thread>

#include "app/file_bytes.h"
#include "app/output_format.h"
#include "app/path_lock.h"
#include "app/settings.h"
#include "itemlist/list_file.h"
#include "package/run_journal.h"
#include "text/gbk_codec.h"
#include "text/percent_encoding.h"
#include "support/csv_reader.h"
#include "support/quillet_process.h"
#include "support/package_fields.h"
#include "support/sim_package_check.h"
#include "support/simulator_fixture.h"
#include "support/temp_dir.h"

namespace quillet::cli {
namespace {

using quillet::testing::Outcome;
using quillet::testing::QuilletProcess;

// Runs the quillet program; with `interruptAfterItems`, it gets SIGINT once its log shows that
// many items done.
Outcome runQuillet(const std::vector<std::string>& args, int interruptAfterItems = 0) {
    QuilletProcess process(args);
    if (interruptAfterItems > 0) {
        process.waitForOutput(" 个宝贝 下载完成！\n", interruptAfterItems);
        process.interrupt();
    }
    return process.finish();
}

class QuilletGenerateTest : public quillet::testing::SimulatorTest {
protected:
    sim::SimulatorOptions simulatorOptions() const override {
        sim::SimulatorOptions options;
        options.catalogue.seed = 11;
        return options;
    }

    std::string writeList(std::size_t count) {
        std::vector<itemlist::ItemEntry> rows;
        for (const auto& item : catalogue().items()) {
            if (!item.gone && rows.size() < count) {
                rows.push_back({item.pageTitle, "", catalogue().itemAddress(item), item.id});
            }
        }
        std::string path = work_.file("list.txt");
        EXPECT_TRUE(itemlist::writeListFile(path, rows).ok());
        return path;
    }
    // Checks every field of every record of the package at `path` against the items the
    // simulator knows; returns the number of records.
    int checkRecords(const std::string& path, int format) {
        auto records = quillet::testing::packageRecords(app::readFileBytes(path).bytes, format);
        std::filesystem::path pictures = std::filesystem::path(path).replace_extension();
        app::Settings settings(app::Settings::settingsFilePath(home()));
        settings.loadSettings();
        std::set<std::string> seen;
        for (const auto& fields : records) {
            std::string id = fields[static_cast<std::size_t>(quillet::testing::packageColumns(format).numericId)];
            const sim::ItemFacts* item = catalogue().findItem(id);
            if (item == nullptr) {
                ADD_FAILURE() << "a record of no listed item: " << id;
                continue;
            }
            EXPECT_TRUE(seen.insert(id).second) << id << " twice";
            quillet::testing::expectItemRecord(fields, *item, format, endpoints().mallItemPageHost, pictures,
                                               settings.descPictureMode());
        }
        return static_cast<int>(records.size());
    }

    quillet::testing::TempDir work_;
};

TEST_F(QuilletGenerateTest, WritesThePackageAndEndsWithTheSummary) {
    std::string list = writeList(8);
    std::string out = work_.file("pkg.csv");
    Outcome outcome = runQuillet({"generate", "--list", list, "--out", out, "--format", "4", "--home", home()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("线程：1  开始下载 第："), std::string::npos);
    EXPECT_NE(outcome.out.find(" 文件写成功！\n"), std::string::npos);
    EXPECT_EQ(outcome.out.substr(outcome.out.rfind("下载总数")), "下载总数： 8\n成功下载： 8\n下载失败： 0\n");
    EXPECT_EQ(checkRecords(out, 4), 8);
    EXPECT_TRUE(std::filesystem::is_directory(work_.path() / "pkg"));
}

TEST_F(QuilletGenerateTest, KeepsTheFailedRowsWhenAsked) {
    std::vector<itemlist::ItemEntry> rows = {{"gone", "", "http://gone", catalogue().unknownItemId()}};
    std::string list = work_.file("list.txt");
    ASSERT_TRUE(itemlist::writeListFile(list, rows).ok());
    std::string kept = work_.file("failed.txt");
    Outcome outcome = runQuillet({"generate", "--list", list, "--out", work_.file("p.csv"), "--keep-failed", kept,
                                  "--home", home()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.substr(outcome.out.rfind("下载总数")), "下载总数： 1\n成功下载： 0\n下载失败： 1\n");
    EXPECT_EQ(itemlist::readListFile(kept).rows, rows);
}

TEST_F(QuilletGenerateTest, CtrlCWritesThePartialPackage) {
    sim::FaultOptions faults;
    faults.latencyMs = 150;
    simulator().setFaults(faults);
    std::string list = writeList(40);
    std::string out = work_.file("pkg.csv");
    Outcome outcome = runQuillet({"generate", "--list", list, "--out", out, "--home", home()}, 3);
    ASSERT_EQ(outcome.status, 130) << outcome.err;
    EXPECT_NE(outcome.err.find("是否将已完成的宝贝生成数据包！"), std::string::npos);
    int written = checkRecords(out, 5);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 40);
    EXPECT_NE(outcome.out.find("成功下载： " + std::to_string(written) + "\n"), std::string::npos);
}

// The threads of process `pid` seen by sampling its task folder until `done` is set.
std::set<std::string> threadsSeen(pid_t pid, const std::atomic<bool>& done) {
    std::set<std::string> seen;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    while (!done) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(tasks, error), end; !error && it != end; it.increment(error)) {
            seen.insert(it->path().filename().string());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return seen;
}

// Every exchange of a run, pages, services and pictures alike, is carried by threads the run
// starts once: a hundred items and hundreds of requests see no more threads than the workers
// and a handful of the program's own.
TEST_F(QuilletGenerateTest, AHundredItemsAreFetchedByAFixedSetOfThreads) {
    sim::FaultOptions faults;
    faults.latencyMs = 20;
    simulator().setFaults(faults);
    std::string list = writeList(100);
    QuilletProcess process({"generate", "--list", list, "--out", work_.file("pkg.csv"), "--home", home()});
    std::atomic<bool> done{false};
    std::set<std::string> seen;
    std::thread sampler([&] { seen = threadsSeen(process.pid(), done); });
    Outcome outcome = process.finish();
    done = true;
    sampler.join();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("成功下载： 100\n"), std::string::npos) << outcome.out;
    const std::size_t requests = simulator().requests().size();
    std::printf("%zu requests by %zu threads\n", requests, seen.size());
    EXPECT_GT(requests, 500u);
    EXPECT_LE(seen.size(), 12u) << "threads come and go with the exchanges";
}

std::uint64_t itemRecordRequests(const sim::Simulator& simulator) {
    return simulator.requestCount(sim::Role::Gateway) + simulator.requestCount(sim::Role::RelayOne) +
           simulator.requestCount(sim::Role::RelayTwo);
}

// The records of a package by item ID, without the fields that name pictures and their folder.
std::map<std::string, std::vector<std::string>> recordsWithoutPictures(const std::string& path) {
    const auto columns = quillet::testing::packageColumns(5);
    std::map<std::string, std::vector<std::string>> byId;
    for (auto fields : quillet::testing::packageRecords(app::readFileBytes(path).bytes, 5)) {
        for (int column : {columns.pictures, columns.desc, columns.wireless}) {
            fields[static_cast<std::size_t>(column)].clear();
        }
        byId[fields[static_cast<std::size_t>(columns.numericId)]] = fields;
    }
    return byId;
}

TEST_F(QuilletGenerateTest, AKilledRunIsResumedFetchingOnlyTheMissingItems) {
    sim::FaultOptions faults;
    faults.latencyMs = 60;
    simulator().setFaults(faults);
    std::string list = writeList(20);
    std::string whole = work_.file("whole.csv");
    ASSERT_EQ(runQuillet({"generate", "--list", list, "--out", whole, "--home", home()}).status, 0);

    std::string out = work_.file("pkg.csv");
    const std::filesystem::path journal = package::RunJournal::pathFor(out);
    {
        QuilletProcess killed({"generate", "--list", list, "--out", out, "--home", home()});
        ASSERT_TRUE(killed.waitForOutput(" 个宝贝 下载完成！\n", 6));
        killed.killNow();
        killed.finish();
    }
    EXPECT_FALSE(std::filesystem::exists(out));
    ASSERT_TRUE(std::filesystem::exists(journal));

    // Without --resume the command says what it found and what to do, and touches nothing.
    Outcome refused = runQuillet({"generate", "--list", list, "--out", out, "--home", home()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(journal.string()), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--resume"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--fresh"), std::string::npos) << refused.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_TRUE(std::filesystem::exists(journal));

    // Requests the killed command left behind are counted when the simulator answers them.
    std::uint64_t before = itemRecordRequests(simulator());
    for (std::uint64_t seen = ~before; seen != before; before = itemRecordRequests(simulator())) {
        seen = before;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    Outcome resumed = runQuillet({"generate", "--list", list, "--out", out, "--resume", "--home", home()});
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    const std::string taken = "  从上次未完成的数据包中取回 ";
    std::size_t at = resumed.out.find(taken);
    ASSERT_NE(at, std::string::npos) << resumed.out;
    const int journalled = std::stoi(resumed.out.substr(at + taken.size()));
    EXPECT_GE(journalled, 6);
    EXPECT_LT(journalled, 20);
    EXPECT_EQ(itemRecordRequests(simulator()) - before, static_cast<std::uint64_t>(20 - journalled));
    EXPECT_EQ(resumed.out.substr(resumed.out.rfind("下载总数")), "下载总数： 20\n成功下载： 20\n下载失败： 0\n");
    EXPECT_EQ(checkRecords(out, 5), 20);
    EXPECT_EQ(recordsWithoutPictures(out), recordsWithoutPictures(whole));
    EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST_F(QuilletGenerateTest, FreshSetsTheJournalAsideAndFetchesEverything) {
    std::string list = writeList(3);
    std::string out = work_.file("pkg.csv");
    const std::filesystem::path journal = package::RunJournal::pathFor(out);
    ASSERT_TRUE(app::writeFileBytes(journal, "left by a run that died\n").ok());
    EXPECT_EQ(runQuillet({"generate", "--list", list, "--out", out, "--resume", "--fresh", "--home", home()}).status, 2);
    Outcome fresh = runQuillet({"generate", "--list", list, "--out", out, "--fresh", "--home", home()});
    ASSERT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(checkRecords(out, 5), 3);
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_EQ(app::readFileBytes(journal.native() + ".old").bytes, "left by a run that died\n");
}

TEST_F(QuilletGenerateTest, NoProgressReachesAStandardErrorThatIsNoTerminal) {
    sim::FaultOptions faults;
    faults.latencyMs = 50;
    simulator().setFaults(faults);
    Outcome outcome =
        runQuillet({"generate", "--list", writeList(15), "--out", work_.file("pkg.csv"), "--home", home()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.out.find('\r'), std::string::npos);
    EXPECT_EQ(outcome.out.find("已完成 "), std::string::npos);
}

class QuilletHostileFieldsTest : public QuilletGenerateTest {
protected:
    sim::SimulatorOptions simulatorOptions() const override {
        sim::SimulatorOptions options = QuilletGenerateTest::simulatorOptions();
        options.catalogue.hostileFieldShare = 0.5;
        return options;
    }
};

TEST_F(QuilletHostileFieldsTest, QuotesCommasAndLineBreaksInTheAnswersReadBackAsMeant) {
    std::string list = writeList(12);
    int hostile = 0;
    for (const itemlist::ItemEntry& row : itemlist::readListFile(list).rows) {
        hostile += catalogue().findItem(row.itemId)->outerId == "AB|*" ? 1 : 0;
    }
    EXPECT_GT(hostile, 0);
    EXPECT_LT(hostile, 12);
    for (int format : {4, 5}) {
        std::string out = work_.file("pkg" + std::to_string(format) + ".csv");
        Outcome outcome = runQuillet({"generate", "--list", list, "--out", out, "--format", std::to_string(format),
                                      "--home", home()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(checkRecords(out, format), 12);
    }
}

class QuilletUnicodeTest : public QuilletGenerateTest {
protected:
    sim::SimulatorOptions simulatorOptions() const override {
        sim::SimulatorOptions options = QuilletGenerateTest::simulatorOptions();
        options.catalogue.unicodeShare = 0.3;
        return options;
    }
};

// Every character the simulator served is in every field of the Unicode package; the GBK
// packages are what they always were for the other items and give way character by character
// for these, the descriptions with numeric character references.
TEST_F(QuilletUnicodeTest, TheUnicodePackageKeepsEveryCharacterAndTheGbkOnesGiveWay) {
    std::string list = writeList(16);
    std::set<std::string> unicode;
    for (const itemlist::ItemEntry& row : itemlist::readListFile(list).rows) {
        const sim::ItemFacts* item = catalogue().findItem(row.itemId);
        // The list file keeps the page's four-byte sequences.
        EXPECT_EQ(row.itemName, item->pageTitle);
        if (!text::holdsOnlyGbk(item->title)) {
            unicode.insert(item->id);
        }
    }
    EXPECT_GT(unicode.size(), 0u);
    EXPECT_LT(unicode.size(), 16u);
    for (const char* format : {"4", "5", "5u"}) {
        const int layout = *app::formatNamed(format);
        std::string out = work_.file(std::string("pkg") + format + ".csv");
        Outcome outcome = runQuillet({"generate", "--list", list, "--out", out, "--format", format, "--home", home()});
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(checkRecords(out, layout), 16) << format;
        const std::string bytes = app::readFileBytes(out).bytes;
        const quillet::testing::PackageColumns columns = quillet::testing::packageColumns(layout);
        for (const auto& fields : quillet::testing::packageRecords(bytes, layout)) {
            const std::string& id = fields[static_cast<std::size_t>(columns.numericId)];
            const std::string& desc = fields[static_cast<std::size_t>(columns.desc)];
            if (!unicode.contains(id)) {
                continue;
            }
            const sim::ItemFacts& item = *catalogue().findItem(id);
            if (layout == app::kFormat5Unicode) {
                EXPECT_EQ(fields[0], item.cleanTitle);
                EXPECT_FALSE(text::holdsOnlyGbk(desc)) << id;
                EXPECT_EQ(desc.find("&#"), std::string::npos) << id;
            } else {
                EXPECT_TRUE(text::holdsOnlyGbk(bytes));
                EXPECT_EQ(desc.rfind("&#", 0), 0u) << desc.substr(0, 40);
            }
        }
    }
}

TEST_F(QuilletGenerateTest, WrongSettingNumbersRefuseTheRun) {
    app::ProfileFile file;
    file.writeValue("PR_INFO", "p_type", text::gbk("真"));
    file.writeValue("PR_INFO", "price", "nan");
    file.writeValue("PR_INFO", "price_num", "2");
    ASSERT_TRUE(file.save(app::Settings::settingsFilePath(home())).ok());
    std::string out = work_.file("pkg.csv");
    Outcome outcome = runQuillet({"generate", "--list", writeList(2), "--out", out, "--home", home()});
    EXPECT_NE(outcome.status, 0);
    EXPECT_NE(outcome.err.find("请修改“价格调整”的百分比"), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(work_.path() / "pkg"));
}

TEST_F(QuilletGenerateTest, ControlCharactersOfTitlesReachTheTerminalAsEscapes) {
    std::vector<itemlist::ItemEntry> rows;
    for (const auto& item : catalogue().items()) {
        if (!item.gone && rows.empty()) {
            rows.push_back({"evil\x1b]0;owned\x07\x1b[2J", "", catalogue().itemAddress(item), item.id});
        }
    }
    std::string list = work_.file("list.txt");
    ASSERT_TRUE(itemlist::writeListFile(list, rows).ok());
    Outcome outcome = runQuillet({"generate", "--list", list, "--out", work_.file("pkg.csv"), "--home", home()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.out.find(" 个宝贝:evil\\x1b]0;owned\\x07\\x1b[2J"), std::string::npos) << outcome.out;
    for (char c : outcome.out) {
        EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
    }
}

// Waits until some command holds the lock of `path`.
bool waitForLock(const std::filesystem::path& path) {
    for (int wait = 0; wait < 12000; ++wait) {
        if (std::filesystem::exists(app::PathLock::lockFileOf(path))) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(QuilletGenerateTest, ASecondCommandOnTheSamePackageRefusesAndTheFirstKeepsItsRecords) {
    sim::FaultOptions faults;
    faults.latencyMs = 100;
    simulator().setFaults(faults);
    std::string list = writeList(10);
    std::string out = work_.file("pkg.csv");
    QuilletProcess first({"generate", "--list", list, "--out", out, "--home", home()});
    ASSERT_TRUE(waitForLock(out));
    std::string otherList = work_.file("other.txt");
    ASSERT_TRUE(itemlist::writeListFile(otherList, {{"x", "", catalogue().itemAddress(catalogue().items().back()),
                                                     catalogue().items().back().id}}).ok());
    Outcome second = runQuillet({"generate", "--list", otherList, "--out", work_.file("./pkg.csv"), "--home", home()});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("正由另一个命令生成"), std::string::npos) << second.err;
    EXPECT_EQ(second.out, "");
    Outcome outcome = first.finish();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(checkRecords(out, 5), 10);
    EXPECT_NE(outcome.out.find(" 文件写成功！\n"), std::string::npos);
    // Once the first is done the package is free again, and nothing of the lock stays behind.
    Outcome third = runQuillet({"generate", "--list", otherList, "--out", out, "--home", home()});
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(checkRecords(out, 5), 1);
    EXPECT_FALSE(std::filesystem::exists(app::PathLock::lockFileOf(out)));
}

TEST_F(QuilletGenerateTest, ASecondHarvestOnTheSameListRefusesAndTheFirstKeepsItsItems) {
    sim::FaultOptions faults;
    faults.latencyMs = 300;
    simulator().setFaults(faults);
    std::string list = work_.file("list.txt");
    std::vector<std::string> args{"harvest", "--mode", "item", "--list", list, "--home", home()};
    std::vector<std::string> ids;
    for (const auto& item : catalogue().items()) {
        if (!item.gone && ids.size() < 6) {
            args.push_back(catalogue().itemAddress(item));
            ids.push_back(item.id);
        }
    }
    QuilletProcess first(args);
    ASSERT_TRUE(waitForLock(list));
    Outcome second = runQuillet({"harvest", "--mode", "item", "--list", list, "--home", home(),
                                 catalogue().itemAddress(catalogue().items().back())});
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("正由另一个命令使用"), std::string::npos) << second.err;
    Outcome outcome = first.finish();
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    std::vector<std::string> listed;
    for (const auto& row : itemlist::readListFile(list).rows) {
        listed.push_back(row.itemId);
    }
    EXPECT_EQ(listed, ids);
}

// Folders whose names GBK cannot hold, for the run directory, the list, the package and its
// pictures: every file lands under the name given and every description reference leads to it.
TEST_F(QuilletGenerateTest, FolderNamesGbkCannotHoldWork) {
    const std::filesystem::path home = work_.path() / "h데";
    const std::filesystem::path dir = work_.path() / "dir🙂";
    std::filesystem::create_directories(home / "options");
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(std::filesystem::path(this->home()) / "options" / "endpoints.ini",
                               home / "options" / "endpoints.ini");
    std::vector<itemlist::ItemEntry> rows;
    for (const auto& item : catalogue().items()) {
        if (!item.gone && !item.descPictures.empty() && rows.size() < 4) {
            rows.push_back({item.pageTitle, "", catalogue().itemAddress(item), item.id});
        }
    }
    ASSERT_EQ(rows.size(), 4u);
    rows.push_back({"gone", "", "http://gone", catalogue().unknownItemId()});
    ASSERT_TRUE(itemlist::writeListFile(dir / "list.txt", rows).ok());
    const std::filesystem::path out = dir / "pkg.csv";
    Outcome outcome = runQuillet({"generate", "--list", (dir / "list.txt").string(), "--out", out.string(),
                                  "--keep-failed", (dir / "failed.txt").string(), "--home", home.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(checkRecords(out.string(), 5), 4);
    EXPECT_EQ(itemlist::readListFile(dir / "failed.txt").rows.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(work_.path() / "dir?"));
    EXPECT_FALSE(std::filesystem::exists(work_.path() / "h?"));
    std::size_t tbi = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "pkg")) {
        tbi += entry.path().extension() == ".tbi" ? 1 : 0;
    }
    EXPECT_GT(tbi, 0u);

    const std::string package = app::readFileBytes(out).bytes;
    EXPECT_EQ(package.find("dir?"), std::string::npos);
    const std::string folderUrl = "file://" + text::percentEncode((dir / "pkg").native(), [](unsigned char b) {
        return !(std::isalnum(b) || b == '-' || b == '.' || b == '_' || b == '~' || b == '/');
    });
    EXPECT_NE(folderUrl.find("dir%F0%9F%99%82/pkg"), std::string::npos);
    std::size_t references = 0;
    for (std::size_t at = package.find(folderUrl); at != std::string::npos; at = package.find(folderUrl, at + 1)) {
        std::size_t end = package.find_first_not_of(
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/%", at + 7);
        std::string encoded = package.substr(at + 7, end - at - 7);
        std::string decoded;
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            if (encoded[i] == '%') {
                decoded.push_back(static_cast<char>(std::stoi(encoded.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                decoded.push_back(encoded[i]);
            }
        }
        EXPECT_TRUE(std::filesystem::is_regular_file(decoded)) << decoded;
        ++references;
    }
    EXPECT_GT(references, 0u);
}

struct BadCase {
    std::vector<std::string> args;
    int status;
    std::string message;
};

class QuilletBadInputTest : public QuilletGenerateTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(QuilletBadInputTest, SaysWhatIsWrong) {
    std::vector<std::string> args = GetParam().args;
    for (std::string& arg : args) {
        if (arg == "HOME") {
            arg = home();
        } else if (arg == "LIST") {
            arg = writeList(2);
        } else if (arg == "NO_DOT") {
            arg = work_.file("pkg");
        } else if (arg == "UNDER_A_FILE") {
            // A folder that cannot exist, whoever runs the test: its parent is a file.
            arg = writeList(2) + "/pkg/x.csv";
        }
    }
    Outcome outcome = runQuillet(args);
    EXPECT_EQ(outcome.status, GetParam().status);
    EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QuilletBadInputTest,
    ::testing::Values(BadCase{{"generate", "--list", "LIST"}, 2, "usage"},
                      BadCase{{"generate", "--list", "LIST", "--out", "x.csv", "--format", "6"}, 2, "4, 5 or 5u"},
                      BadCase{{"generate", "--bogus", "1"}, 2, "unknown option --bogus"},
                      BadCase{{"frobnicate"}, 2, "unknown command"},
                      BadCase{{"generate", "--list", "/no/such/list.txt", "--out", "x.csv", "--home", "HOME"}, 1,
                              "cannot read the item list"},
                      BadCase{{"generate", "--list", "LIST", "--out", "UNDER_A_FILE", "--home", "HOME"}, 1,
                              "could not be written"},
                      BadCase{{"generate", "--list", "LIST", "--out", "LIST", "--home", "HOME"}, 2,
                              "数据包不能写到宝贝列表"},
                      BadCase{{"generate", "--list", "LIST", "--out", "NO_DOT", "--home", "HOME"}, 1,
                              "请检查文件名是否正确！"}));

// Everything under `folder`: each file's bytes, each link's target, each folder's name.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = std::filesystem::relative(entry.path(), folder).string();
        if (entry.is_symlink()) {
            contents[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            contents[name] = app::readFileBytes(entry.path()).bytes;
        } else {
            contents[name] = entry.is_directory() ? "folder" : "other";
        }
    }
    return contents;
}

// The files of one generate command, in a folder of their own.
struct RunFiles {
    std::filesystem::path dir;
    std::filesystem::path list;
    std::filesystem::path out;
};

// A spelling of `path` relative to the folder the command starts in, beginning "./".
std::string dotSpelling(const std::filesystem::path& path) {
    return "./" + std::filesystem::relative(path, std::filesystem::current_path()).string();
}

struct KeepFailedCase {
    const char* name;
    // The --keep-failed path; may make links or remove files first.
    std::function<std::string(const RunFiles&)> keep;
};

void PrintTo(const KeepFailedCase& c, std::ostream* out) { *out << c.name; }

class QuilletKeepFailedTest : public QuilletGenerateTest, public ::testing::WithParamInterface<KeepFailedCase> {};

// Whatever way --keep-failed names a file the run reads or writes, the command refuses before it
// touches anything: the package, the list and the journal keep their bytes, no lock file, folder
// or temporary file appears, and no request is made.
TEST_P(QuilletKeepFailedTest, NamingAFileOfTheRunIsRefusedBeforeAnythingChanges) {
    RunFiles files{work_.path(), writeList(3), work_.path() / "pkg.csv"};
    std::filesystem::create_directories(files.dir / "sub");
    ASSERT_TRUE(app::writeFileBytes(files.out, "the package of yesterday\n").ok());
    ASSERT_TRUE(app::writeFileBytes(package::RunJournal::pathFor(files.out), "left by a run that died\n").ok());
    const std::string keep = GetParam().keep(files);
    const std::map<std::string, std::string> before = folderContents(files.dir);

    Outcome outcome = QuilletProcess({"generate", "--list", files.list.string(), "--out", files.out.string(),
                                      "--keep-failed", keep, "--resume", "--home", home()})
                          .finish(std::chrono::seconds(120));
    EXPECT_FALSE(outcome.overran);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("--keep-failed " + keep + " names the same file as"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(folderContents(files.dir), before);
    EXPECT_EQ(simulator().totalRequests(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuilletKeepFailedTest,
    ::testing::Values(
        KeepFailedCase{"ThePackage", [](const RunFiles& f) { return f.out.string(); }},
        KeepFailedCase{"ThePackageSpeltFromHere", [](const RunFiles& f) { return dotSpelling(f.out); }},
        KeepFailedCase{"ThePackageThroughAnotherFolder",
                       [](const RunFiles& f) { return (f.dir / "sub" / ".." / "." / "pkg.csv").string(); }},
        KeepFailedCase{"ALinkToThePackage",
                       [](const RunFiles& f) {
                           std::filesystem::create_symlink("../pkg.csv", f.dir / "sub" / "link.csv");
                           return (f.dir / "sub" / "link.csv").string();
                       }},
        KeepFailedCase{"AHardLinkOfThePackage",
                       [](const RunFiles& f) {
                           std::filesystem::create_hard_link(f.out, f.dir / "sub" / "hard.csv");
                           return (f.dir / "sub" / "hard.csv").string();
                       }},
        KeepFailedCase{"APackageNotMadeYet",
                       [](const RunFiles& f) {
                           std::filesystem::remove(f.out);
                           return dotSpelling(f.out);
                       }},
        KeepFailedCase{"TheList", [](const RunFiles& f) { return dotSpelling(f.list); }},
        KeepFailedCase{"AHardLinkOfTheList",
                       [](const RunFiles& f) {
                           std::filesystem::create_hard_link(f.list, f.dir / "sub" / "list.txt");
                           return (f.dir / "sub" / "list.txt").string();
                       }},
        KeepFailedCase{"TheJournal",
                       [](const RunFiles& f) { return (f.dir / "." / "pkg.csv.journal").string(); }},
        KeepFailedCase{"TheJournalNotMadeYet",
                       [](const RunFiles& f) {
                           std::filesystem::remove(package::RunJournal::pathFor(f.out));
                           return (f.dir / "sub" / ".." / "pkg.csv.journal").string();
                       }},
        KeepFailedCase{"ThePackageLockFile",
                       [](const RunFiles& f) { return app::PathLock::lockFileOf(f.out).string(); }},
        KeepFailedCase{"ALinkToTheListLockFile",
                       [](const RunFiles& f) {
                           std::filesystem::create_symlink(app::PathLock::lockFileOf(f.list), f.dir / "lock.txt");
                           return (f.dir / "lock.txt").string();
                       }}),
    [](const auto& info) { return std::string(info.param.name); });

struct FifoCase {
    const char* name;
    // Where the FIFO goes.
    std::function<std::filesystem::path(const RunFiles&)> at;
    // What standard error names.
    std::string message;
};

void PrintTo(const FifoCase& c, std::ostream* out) { *out << c.name; }

class QuilletFifoTest : public QuilletGenerateTest, public ::testing::WithParamInterface<FifoCase> {};

// A FIFO at a name the command reads or writes would hold it until some other program opened
// the FIFO: the command refuses at once, before any request, and leaves the FIFO where it was.
TEST_P(QuilletFifoTest, IsRefusedAtOnce) {
    RunFiles files{work_.path(), writeList(3), work_.path() / "pkg.csv"};
    const std::filesystem::path fifo = GetParam().at(files);
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);

    Outcome outcome = QuilletProcess({"generate", "--list", files.list.string(), "--out", files.out.string(),
                                      "--keep-failed", (files.dir / "failed.txt").string(), "--home", home()})
                          .finish(std::chrono::seconds(120));
    EXPECT_FALSE(outcome.overran) << "the command waited on the FIFO";
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find(GetParam().message), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("不是普通文件"), std::string::npos) << outcome.err;
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_FALSE(std::filesystem::exists(files.dir / "pkg"));
    EXPECT_FALSE(std::filesystem::exists(files.dir / "failed.txt") && fifo != files.dir / "failed.txt");
    EXPECT_EQ(simulator().totalRequests(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuilletFifoTest,
    ::testing::Values(
        FifoCase{"AtTheJournal", [](const RunFiles& f) { return package::RunJournal::pathFor(f.out); },
                 "the package's journal"},
        FifoCase{"AtTheLockFile", [](const RunFiles& f) { return app::PathLock::lockFileOf(f.out); },
                 "could not be written"},
        FifoCase{"AtThePackage", [](const RunFiles& f) { return f.out; }, "could not be written"},
        FifoCase{"AtTheList", [](const RunFiles& f) { return f.list; }, "cannot read the item list"},
        FifoCase{"AtTheFailedList", [](const RunFiles& f) { return f.dir / "failed.txt"; },
                 "cannot write the failed items"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuilletGenerateTest, ResumeWithoutAJournalSaysSoAndMakesTheWholePackage) {
    std::string list = writeList(3);
    std::string out = work_.file("pkg.csv");
    Outcome outcome = runQuillet({"generate", "--list", list, "--out", out, "--resume", "--home", home()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("--resume: there is no unfinished package record " +
                               package::RunJournal::pathFor(out).string()),
              std::string::npos)
        << outcome.err;
    EXPECT_EQ(checkRecords(out, 5), 3);
}

// A loopback port that takes connections but never reads or answers them.
class SilentPort {
public:
    SilentPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no loopback port";
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { ::close(fd_); }
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return port_; }
    // Waits until a connection is waiting to be taken; false when none came.
    bool waitForCaller() const {
        pollfd waiting{fd_, POLLIN, 0};
        return ::poll(&waiting, 1, 60000) == 1;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Ctrl-C while the command waits for its credentials ends it then, with nothing written, rather
// than when the configuration service gives up.
TEST_F(QuilletGenerateTest, CtrlCBeforeTheRunEndsTheCommandAtOnce) {
    SilentPort silent;
    quillet::testing::TempDir slowHome;
    app::ProfileFile file = app::ProfileFile::load(app::endpointsFilePath(home()));
    file.writeValue("ENDPOINTS", "ServiceBaseUrl", "http://127.0.0.1:" + std::to_string(silent.port()));
    file.writeValue("NETWORK", "ServiceTimeoutSeconds", "600");
    ASSERT_TRUE(file.save(app::endpointsFilePath(slowHome.path().string())).ok());
    std::string list = writeList(3);
    const std::filesystem::path out = work_.path() / "pkg.csv";

    QuilletProcess process({"generate", "--list", list, "--out", out.string(), "--home", slowHome.path().string()});
    ASSERT_TRUE(silent.waitForCaller());
    process.interrupt();
    Outcome outcome = process.finish(std::chrono::seconds(120));
    EXPECT_FALSE(outcome.overran) << "Ctrl-C did not end the credential fetch";
    EXPECT_EQ(outcome.status, 130);
    EXPECT_NE(outcome.err.find("interrupted before the run began"), std::string::npos) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(work_.path() / "pkg"));
    EXPECT_FALSE(std::filesystem::exists(app::PathLock::lockFileOf(out)));
}

TEST(QuilletWithoutCredentials, RefusesToRun) {
    quillet::testing::TempDir home;
    app::ProfileFile file;
    file.writeValue("ENDPOINTS", "ServiceBaseUrl", "http://127.0.0.1:1");
    file.writeValue("NETWORK", "ServiceTimeoutSeconds", "2");
    ASSERT_TRUE(file.save(app::endpointsFilePath(home.path().string())).ok());
    std::string list = home.file("list.txt");
    ASSERT_TRUE(itemlist::writeListFile(list, {{"a", "", "b", "1"}}).ok());
    Outcome outcome = runQuillet({"generate", "--list", list, "--out", home.file("x.csv"), "--home", home.path().string()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.err.find("no credentials"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace quillet::cli
