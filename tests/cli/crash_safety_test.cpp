#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "app/file_bytes.h"
#include "itemlist/list_file.h"
#include "support/quillet_process.h"
#include "support/sim_package_check.h"
#include "support/simulator_fixture.h"
#include "support/temp_dir.h"

namespace quillet::cli {
namespace {

using quillet::testing::QuilletProcess;

// The rows of a list file, in an order of their own, to compare lists filled by parallel crawlers.
std::vector<std::string> sortedRows(const std::string& bytes) {
    std::vector<std::string> rows;
    for (const itemlist::ItemEntry& row : itemlist::parseListFile(bytes)) {
        rows.push_back(row.itemName + "||" + row.itemId + "||" + row.itemPrice + "||" + row.itemAddress);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The item IDs of a package's records, sorted; the package must read back whole.
std::vector<std::string> packageIds(const std::string& bytes, int format) {
    std::vector<std::string> ids;
    for (const auto& record : quillet::testing::packageRecords(bytes, format)) {
        ids.push_back(record[static_cast<std::size_t>(quillet::testing::packageColumns(format).numericId)]);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// `quillet generate` and `quillet harvest` killed with SIGKILL at random moments: the files they
// replace are each either the old file or the new one, never a mixture or a part, and the next
// command works as if nothing had happened.
class CrashSafetyTest : public quillet::testing::SimulatorTest {
protected:
    sim::SimulatorOptions simulatorOptions() const override {
        sim::SimulatorOptions options;
        options.catalogue.seed = 31;
        options.catalogue.shopCount = 4;
        options.catalogue.itemsPerShop = 30;
        options.catalogue.goneShare = 0.15;
        // Long enough that the kills fall all over a run.
        options.faults.latencyMs = 10;
        return options;
    }

    // Runs the command to its end; returns how long it took.
    std::chrono::milliseconds runWhole(const std::vector<std::string>& args) {
        const auto start = std::chrono::steady_clock::now();
        QuilletProcess process(args);
        quillet::testing::Outcome outcome = process.finish();
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    // Starts the command and kills it after a random part of `whole`.
    void runKilled(const std::vector<std::string>& args, std::chrono::milliseconds whole) {
        std::uniform_int_distribution<long> moment(0, whole.count());
        QuilletProcess process(args);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random_)));
        process.killNow();
        process.finish();
    }

    static void put(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(app::writeFileBytes(path, bytes).ok());
    }
    static std::string bytesOf(const std::string& path) { return app::readFileBytes(path).bytes; }

    quillet::testing::TempDir work_;
    std::mt19937 random_{20240607};
};

TEST_F(CrashSafetyTest, AKilledGenerateLeavesTheOldOrTheNewListAndPackage) {
    std::vector<itemlist::ItemEntry> rows;
    for (const auto& item : catalogue().items()) {
        if (rows.size() < 40) {
            rows.push_back({item.pageTitle, "", catalogue().itemAddress(item), item.id});
        }
    }
    const std::string list = work_.file("list.txt");
    const std::string failed = work_.file("failed.txt");
    const std::string package = work_.file("package.csv");
    const std::string oldList = itemlist::formatListFile(rows) + "\r\n";
    put(list, oldList);
    // An earlier package and list of failed items of the same items, as the seller keeps them.
    put(failed, oldList);
    // A killed run leaves its journal; each run here starts afresh (the journal set aside), so
    // that every kill meets a run at work.
    const std::vector<std::string> args = {"generate", "--list", list, "--out", package, "--format", "5",
                                           "--keep-failed", failed, "--fresh", "--home", home()};
    const std::chrono::milliseconds whole = runWhole(args);
    const std::string oldPackage = bytesOf(package);
    const std::string newFailed = bytesOf(failed);
    ASSERT_NE(newFailed, oldList) << "no item failed, so the failed items would not change";
    const std::vector<std::string> newIds = packageIds(oldPackage, 5);
    ASSERT_FALSE(newIds.empty());

    int oldSeen = 0;
    int newSeen = 0;
    for (int kill = 0; kill < 12; ++kill) {
        put(failed, oldList);
        put(package, oldPackage);
        runKilled(args, whole);
        EXPECT_EQ(bytesOf(list), oldList) << "kill " << kill << ": the list the run read changed";
        const std::string failedNow = bytesOf(failed);
        EXPECT_TRUE(failedNow == oldList || failedNow == newFailed)
            << "kill " << kill << ": a mixed list\n" << failedNow;
        const std::string packageNow = bytesOf(package);
        if (packageNow != oldPackage) {
            EXPECT_EQ(packageIds(packageNow, 5), newIds) << "kill " << kill << ": a mixed package";
            ++newSeen;
        } else {
            ++oldSeen;
        }
    }
    EXPECT_GT(oldSeen, 0);

    // The next run works as if nothing had happened.
    put(failed, oldList);
    runWhole(args);
    EXPECT_EQ(bytesOf(failed), newFailed);
    EXPECT_EQ(packageIds(bytesOf(package), 5), newIds);
}

TEST_F(CrashSafetyTest, AKilledHarvestLeavesTheOldOrTheNewList) {
    const std::string list = work_.file("list.txt");
    const std::string oldList = "earlier row||1||2.00||http://earlier.example/item.htm?id=1\r\n";
    const std::vector<std::string> args = {"harvest", "--mode", "shop", "--list", list, "--home", home(),
                                           catalogue().shopAddress(catalogue().shops()[1])};
    put(list, oldList);
    const std::chrono::milliseconds whole = runWhole(args);
    const std::vector<std::string> newRows = sortedRows(bytesOf(list));
    ASSERT_GT(newRows.size(), 20u);

    for (int kill = 0; kill < 12; ++kill) {
        put(list, oldList);
        runKilled(args, whole);
        const std::string now = bytesOf(list);
        EXPECT_TRUE(now == oldList || sortedRows(now) == newRows) << "kill " << kill << ": a mixed list\n" << now;
    }
    put(list, oldList);
    runWhole(args);
    EXPECT_EQ(sortedRows(bytesOf(list)), newRows);
}

}  // namespace
}  // namespace quillet::cli
