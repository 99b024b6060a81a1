/*
 * Runs a whole package against a simulated service that sometimes answers with another item's
 * record, then compares three accounts of the run: the records in the package, the requests the
 * simulator saw, and what is left in the list and the log. The request history tells which items
 * were swapped once or twice, and from that follows which must be in the package and which must
 * have failed. The checks are read after the controller is gone, so nothing is still changing.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/file_bytes.h"
#include "app/operation_log.h"
#include "app/run_state.h"
#include "app/settings.h"
#include "itemapi/credential_pool.h"
#include "itemlist/item_list.h"
#include "package/run_controller.h"
#include "support/package_fields.h"
#include "support/serial_run_view.h"
#include "support/sim_package_check.h"
#include "support/simulator_home.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"
#include "text/marker_text.h"

namespace quillet::package {
namespace {

// A run against item services that answer some requests with the record of another item: no
// record of the package may be another item's, an item swapped once is fetched again over a new
// connection, and one swapped twice fails and stays listed.
TEST(SwappedRecordRunTest, EveryRecordIsTheItemOfItsRowOrTheItemFails) {
    constexpr int kFormat = 5;
    sim::SimulatorOptions options;
    options.catalogue.seed = 41;
    options.catalogue.shopCount = 2;
    options.catalogue.itemsPerShop = 40;
    // Items that are gone would fail for a reason of their own, and the failures could no longer
    // be equated with the items swapped twice.
    options.catalogue.goneShare = 0;
    options.faults.swapShare = 0.4;
    quillet::testing::SimulatorHome home(options);
    ASSERT_TRUE(home.status()) << home.status().reason();
    const sim::Catalogue& catalogue = home.catalogue();
    const app::Endpoints& endpoints = home.endpoints();
    quillet::testing::TempDir output;
    const std::filesystem::path packagePath = output.path() / "csv1418522400.csv";

    app::RunState state;
    itemlist::ItemList list;
    app::OperationLog log;
    quillet::testing::SerialRunView ui;
    app::Settings settings(app::Settings::settingsFilePath(home.home()));
    settings.loadSettings();
    settings.commitOutputFormat(kFormat);
    itemapi::CredentialPoolLoad load = itemapi::loadCredentialPool(endpoints.identity, endpoints);
    ASSERT_TRUE(load.status.ok()) << text::gbkToUtf8(load.status.reason());
    // Holds pointers into the simulator's catalogue, not copies, so the catalogue must stay alive
    // and unchanged until the comparisons are over.
    std::map<std::string, const sim::ItemFacts*> byId;
    for (const sim::ItemFacts& item : catalogue.items()) {
        list.appendItem(item.pageTitle, "", catalogue.itemAddress(item), item.id);
        byId[item.id] = &item;
    }
    // Taken before the run because finished items leave the list; afterwards it holds just the
    // failed ones.
    const int total = list.itemCount();
    {
        // The controller refers to the state, list, log and settings declared above, which
        // therefore outlive it. The inner block ends its life before the results are examined.
        RunController controller(RunServices{state, list, log, settings, load.pool, endpoints, ui}, ui);
        // The run is started on the view's UI thread, and the test's own thread then waits until
        // it is idle, for at most 300 seconds.
        ui.runOnUiThread([&] { controller.startRun(packagePath); });
        ASSERT_TRUE(ui.waitIdle(std::chrono::seconds(300)));
    }
    const RunSummary summary = ui.summary();
    EXPECT_EQ(summary.success + summary.failure, total);

    // Every record holds its own item's fields, each item once.
    const auto records = quillet::testing::packageRecords(app::readFileBytes(packagePath).bytes, kFormat);
    ASSERT_EQ(static_cast<int>(records.size()), summary.success);
    const quillet::testing::PackageColumns columns = quillet::testing::packageColumns(kFormat);
    std::set<std::string> done;
    for (const auto& fields : records) {
        // The id is read from the record itself and the expected fields are looked up by it. A
        // swapped record would thus match its own id, but it would also show up as a duplicate or
        // as an item that should have failed.
        const std::string& id = fields[static_cast<std::size_t>(columns.numericId)];
        ASSERT_TRUE(byId.contains(id)) << id;
        EXPECT_TRUE(done.insert(id).second) << "item " << id << " is in the package twice";
        const std::vector<std::string> want = quillet::testing::expectedPackageFields(
            byId[id]->expectedRecord(kFormat), kFormat, endpoints.mallItemPageHost);
        for (std::size_t i = 0; i < want.size(); ++i) {
            const int column = static_cast<int>(i);
            // The three columns with pictures and descriptions are left out of the comparison.
            // Every other one must be equal, and the message counts columns from 1.
            if (column != columns.pictures && column != columns.desc && column != columns.wireless) {
                EXPECT_EQ(fields[i], want[i]) << id << " column " << i + 1;
            }
        }
    }

    // What the item services did to each item: its requests in order, and whether each came on
    // a connection that no earlier request used.
    struct Asked {
        sim::Fault fault;
        bool newConnection;
    };
    std::map<std::string, std::vector<Asked>> askedFor;
    std::set<std::uint64_t> connectionsSeen;
    for (const sim::RequestRecord& r : home.simulator().requests()) {
        // Noted before the roles are filtered. If other requests were skipped first, a connection
        // already used by one of them would pass for new when an item request came over it.
        const bool fresh = connectionsSeen.insert(r.connection).second;
        if (r.role != sim::Role::Gateway && r.role != sim::Role::RelayOne && r.role != sim::Role::RelayTwo) {
            continue;
        }
        // The gateway gets the id in the request's address, the relays in its body. The added "&"
        // gives the search an end even when the id is the last parameter.
        const std::string id = r.role == sim::Role::Gateway
                                   ? text::textBetween(r.target + "&", "num_iid=", "&")
                                   : text::textBetween(r.body + "&", "_id=", "&");
        askedFor[id].push_back(Asked{r.fault, fresh});
    }
    int rightOnRetry = 0;
    int failedTwice = 0;
    for (const auto& [id, asked] : askedFor) {
        SCOPED_TRACE(id);
        ASSERT_FALSE(asked.empty());
        // A right first answer must settle the item: one request, and its record is in the
        // package.
        if (asked[0].fault != sim::Fault::Swap) {
            EXPECT_EQ(asked.size(), 1u);
            EXPECT_TRUE(done.contains(id));
            continue;
        }
        ASSERT_EQ(asked.size(), 2u) << "a swapped answer is fetched once more, and only once";
        EXPECT_TRUE(asked[1].newConnection) << "the second request reused a kept connection";
        // The second answer decides. Swapped again, the item is out of the package; otherwise its
        // record is in. There is no third attempt in either case.
        if (asked[1].fault == sim::Fault::Swap) {
            EXPECT_FALSE(done.contains(id));
            ++failedTwice;
        } else {
            EXPECT_TRUE(done.contains(id));
            ++rightOnRetry;
        }
    }
    EXPECT_EQ(static_cast<int>(askedFor.size()), total);
    // Without these two checks the test could pass with no swap at all. If a changed seed, share
    // or number of items makes one of them fail, the simulated faults no longer reach both
    // outcomes.
    EXPECT_GT(rightOnRetry, 0) << "no swapped item was fetched again";
    EXPECT_GT(failedTwice, 0) << "no item was swapped twice";
    EXPECT_EQ(summary.failure, failedTwice);

    // The failed items stay listed, and the log says why.
    std::set<std::string> left;
    for (const itemlist::ItemEntry& row : list.rows()) {
        left.insert(row.itemId);
    }
    // As many items are left as were swapped twice, and none of them is in the package, so no item
    // is both delivered and still listed.
    EXPECT_EQ(static_cast<int>(left.size()), failedTwice);
    for (const std::string& id : left) {
        EXPECT_FALSE(done.contains(id));
    }
    const std::string logText = text::gbkToUtf8(log.text());
    std::size_t failLines = 0;
    // Searches on from one byte past the start of each hit, so every occurrence is counted once.
    // The total equals the items that failed for good, which means that a swap repaired by the
    // second request must not log this message.
    for (std::size_t at = 0; (at = logText.find("（宝贝ID不符），下载失败！", at)) != std::string::npos; ++at) {
        ++failLines;
    }
    EXPECT_EQ(static_cast<int>(failLines), failedTwice);
}

}  // namespace
}  // namespace quillet::package
