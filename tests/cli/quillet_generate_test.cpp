#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <map>
#include <set>
#include <thread>

#include "app/file_bytes.h"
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
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("是否将已完成的宝贝生成数据包！"), std::string::npos);
    int written = checkRecords(out, 5);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 40);
    EXPECT_NE(outcome.out.find("成功下载： " + std::to_string(written) + "\n"), std::string::npos);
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
                      BadCase{{"generate", "--list", "LIST", "--out", "x.csv", "--format", "6"}, 2, "4 or 5"},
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
