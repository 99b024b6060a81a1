#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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
#include "net/transfer_loop.h"
#include "package/run_controller.h"
#include "support/package_fields.h"
#include "support/process_resources.h"
#include "support/serial_run_view.h"
#include "support/sim_package_check.h"
#include "support/simulator_home.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace quillet::package {
namespace {

using quillet::testing::ProcessResources;

// The size of the run and how often its faults come. QUILLET_SOAK=1 (./run soak) runs 1000 items
// with every fault twice as often.
struct FaultRunScale {
    int shops = 4;
    int itemsPerShop = 75;
    double faults = 1.0;
};

FaultRunScale faultRunScale() {
    const char* soak = std::getenv("QUILLET_SOAK");
    if (soak != nullptr && std::string(soak) == "1") {
        return FaultRunScale{10, 100, 2.0};
    }
    return {};
}

// A whole package generation against a simulator that answers item services with errors,
// resets and stalls, and pictures with error pages, no bytes or half their bytes.
class FaultRunTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        const FaultRunScale scale = faultRunScale();
        sim::SimulatorOptions options;
        options.catalogue.seed = 23;
        options.catalogue.shopCount = scale.shops;
        options.catalogue.itemsPerShop = scale.itemsPerShop;
        options.catalogue.goneShare = 0.02;
        // A stalled answer holds a serving thread until the client gives up.
        options.threads = 128;
        sim::FaultOptions& f = options.faults;
        f.errorShare = 0.10 * scale.faults;
        f.resetShare = 0.05 * scale.faults;
        f.stallShare = 0.02 * scale.faults;
        f.pictureErrorShare = 0.03 * scale.faults;
        f.truncatePictureShare = 0.03 * scale.faults;
        f.emptyPictureShare = 0.03 * scale.faults;
        // Stalls end with the client's time-out, so it is short.
        home_ = std::make_unique<quillet::testing::SimulatorHome>(options, 1);
        ASSERT_TRUE(home_->status()) << home_->status().reason();
    }

    const sim::Catalogue& catalogue() const { return home_->catalogue(); }
    std::filesystem::path packagePath() const { return output_.path() / "csv1418522400.csv"; }
    std::filesystem::path pictureFolder() const { return output_.path() / "csv1418522400"; }

    std::unique_ptr<quillet::testing::SimulatorHome> home_;
    quillet::testing::TempDir output_;
};

TEST_P(FaultRunTest, EveryItemEndsOnceEitherInThePackageOrInTheList) {
    const int format = GetParam();
    const app::Endpoints& endpoints = home_->endpoints();
    const std::vector<sim::ItemFacts>& items = catalogue().items();
    const int total = static_cast<int>(items.size());

    app::RunState state;
    itemlist::ItemList list;
    app::OperationLog log;
    quillet::testing::SerialRunView ui;
    app::Settings settings(app::Settings::settingsFilePath(home_->home()));
    settings.loadSettings();
    settings.commitOutputFormat(format);
    // The start-up's one request is not what this run is about: a fault or a loaded machine may
    // cost it an answer, so it is asked again as a seller would start the program again.
    itemapi::CredentialPoolLoad load;
    for (int attempt = 0; attempt < 3 && (attempt == 0 || !load.status.ok()); ++attempt) {
        load = itemapi::loadCredentialPool(endpoints.identity, endpoints);
    }
    ASSERT_TRUE(load.status.ok()) << text::gbkToUtf8(load.status.reason());
    for (const sim::ItemFacts& item : items) {
        list.appendItem(item.pageTitle, "", catalogue().itemAddress(item), item.id);
    }

    // Connections kept open between exchanges are a bounded cache, not something a run leaves
    // behind: they are counted apart.
    net::closeIdleConnections();
    const ProcessResources before = ProcessResources::now();
    {
        RunController controller(RunServices{state, list, log, settings, load.pool, endpoints, ui}, ui);
        ui.runOnUiThread([&] { controller.startRun(packagePath()); });
        ASSERT_TRUE(ui.waitIdle(std::chrono::seconds(600)));
    }
    EXPECT_LE(net::openConnections(), net::kMaxCachedConnections);
    net::closeIdleConnections();
    const ProcessResources after = ProcessResources::settledTo(before);
    EXPECT_LE(after.threads, before.threads) << "threads left behind by the run";
    EXPECT_LE(after.descriptors, before.descriptors) << "file descriptors left behind by the run";

    const RunSummary summary = ui.summary();
    EXPECT_EQ(summary.total, total);
    EXPECT_EQ(summary.success + summary.failure, total);
    EXPECT_GT(summary.failure, 0) << "the faults did not reach the run";
    EXPECT_GT(summary.success, total / 2);

    // Every record whole, every successful item exactly once.
    const std::string package = app::readFileBytes(packagePath()).bytes;
    const auto records = quillet::testing::packageRecords(package, format);
    ASSERT_EQ(static_cast<int>(records.size()), summary.success);
    const quillet::testing::PackageColumns columns = quillet::testing::packageColumns(format);
    std::map<std::string, const sim::ItemFacts*> byId;
    for (const sim::ItemFacts& item : items) {
        byId[item.id] = &item;
    }
    std::set<std::string> done;
    const std::string logText = text::gbkToUtf8(log.text());
    int lacking = 0;
    int lostPictures = 0;
    for (const auto& fields : records) {
        ASSERT_EQ(fields.size(), format == 4 ? 46u : 48u);
        const std::string& id = fields[static_cast<std::size_t>(columns.numericId)];
        ASSERT_TRUE(byId.contains(id)) << "a record of no listed item: " << id;
        EXPECT_TRUE(done.insert(id).second) << "item " << id << " is in the package twice";
        const sim::ItemFacts& item = *byId[id];
        EXPECT_FALSE(item.gone) << id;
        const std::vector<std::string> want =
            quillet::testing::expectedPackageFields(item.expectedRecord(format), format, endpoints.mallItemPageHost);
        for (std::size_t i = 0; i < want.size(); ++i) {
            const int column = static_cast<int>(i);
            if (column != columns.pictures && column != columns.desc && column != columns.wireless) {
                EXPECT_EQ(fields[i], want[i]) << id << " column " << i + 1;
            }
        }

        // Each main and property picture is stored whole, or stored empty and named as lost.
        std::vector<const sim::PictureFacts*> pictures;
        for (const auto& picture : item.mainPictures) {
            pictures.push_back(&picture);
        }
        for (const auto& property : item.propertyPictures) {
            pictures.push_back(&property.picture);
        }
        const std::string& refs = fields[static_cast<std::size_t>(columns.pictures)];
        std::size_t at = 0;
        bool lacks = false;
        for (const sim::PictureFacts* picture : pictures) {
            ASSERT_LT(at + 32, refs.size() + 1) << id << ": " << refs;
            const std::filesystem::path file = pictureFolder() / (refs.substr(at, 32) + ".tbi");
            std::error_code error;
            const auto size = std::filesystem::file_size(file, error);
            ASSERT_FALSE(error) << file;
            if (size != picture->size) {
                EXPECT_EQ(size, 0u) << "a picture stored in part: " << picture->url;
                EXPECT_NE(logText.find("重新下载失败！" + picture->url), std::string::npos)
                    << "a lost picture not reported: " << picture->url;
                lacks = true;
                ++lostPictures;
            }
            at = refs.find("|;", at);
            ASSERT_NE(at, std::string::npos) << id << ": " << refs;
            at += 2;
        }
        lacking += lacks ? 1 : 0;
    }
    EXPECT_GT(lostPictures, 0) << "no picture fault reached the run";
    EXPECT_EQ(summary.lackingPictures, lacking);

    // The failed rows stay listed, each once, and only they.
    std::multiset<std::string> left;
    for (const itemlist::ItemEntry& row : list.rows()) {
        left.insert(row.itemId);
    }
    std::multiset<std::string> failed;
    for (const sim::ItemFacts& item : items) {
        if (!done.contains(item.id)) {
            failed.insert(item.id);
        }
    }
    EXPECT_EQ(left, failed);
    EXPECT_EQ(list.itemCount(), summary.failure);
}

INSTANTIATE_TEST_SUITE_P(Formats, FaultRunTest, ::testing::Values(4, 5));

}  // namespace
}  // namespace quillet::package
