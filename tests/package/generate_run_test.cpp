#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "app/file_bytes.h"
#include "app/operation_log.h"
#include "app/run_state.h"
#include "app/settings.h"
#include "itemapi/credential_pool.h"
#include "itemlist/item_list.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "text/marker_text.h"
#include "package/run_controller.h"
#include "support/sim_package_check.h"
#include "support/fake_user_interface.h"
#include "support/simulator_fixture.h"
#include "support/temp_dir.h"

namespace quillet::package {
namespace {

using text::gbk;

class SerialUi : public quillet::testing::FakeUserInterface, public RunView {
public:
    void runOnUiThread(const std::function<void()>& task) override {
        std::lock_guard lock(uiMutex_);
        task();
    }
    void setRunning(bool running) override {
        {
            std::lock_guard lock(mutex_);
            running_ = running;
            ++changes_;
        }
        changed_.notify_all();
    }
    void setPauseCaption(std::string_view) override {}
    void openSummary(const RunSummary& summary) override {
        std::lock_guard lock(mutex_);
        summary_ = summary;
    }
    bool waitIdle() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(120), [this] { return changes_ > 0 && !running_; });
    }
    RunSummary summary() {
        std::lock_guard lock(mutex_);
        return summary_;
    }

private:
    std::recursive_mutex uiMutex_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool running_ = false;
    int changes_ = 0;
    RunSummary summary_;
};

// Runs the whole package generation against the simulator, as the desktop program and the
// command line do.
class GenerateRunTest : public quillet::testing::SimulatorTest {
protected:
    sim::SimulatorOptions simulatorOptions() const override {
        sim::SimulatorOptions options;
        options.catalogue.seed = 7;
        options.catalogue.credentialCount = credentialCount_;
        return options;
    }

    // The first `count` items the item services know.
    std::vector<const sim::ItemFacts*> knownItems(std::size_t count) const {
        std::vector<const sim::ItemFacts*> items;
        for (const auto& item : catalogue().items()) {
            if (!item.gone && items.size() < count) {
                items.push_back(&item);
            }
        }
        return items;
    }

    // Runs the given items with the settings as edited; returns the package text.
    std::string generate(const std::vector<const sim::ItemFacts*>& items, int format,
                         const std::function<void(app::SettingsPageState&)>& edit = {},
                         std::size_t poolSize = 0) {
        app::Settings settings(app::Settings::settingsFilePath(home()));
        settings.loadSettings();
        if (edit) {
            settings.editPage(edit);
            settings.saveSettings(ui_);
        }
        settings.commitOutputFormat(format);
        itemapi::CredentialPoolLoad load = itemapi::loadCredentialPool(endpoints().identity, endpoints());
        EXPECT_TRUE(load.status.ok()) << text::gbkToUtf8(load.status.reason());
        itemapi::CredentialPool pool;
        for (std::size_t i = 0; i < load.pool.size() && (poolSize == 0 || i < poolSize); ++i) {
            pool.add(load.pool.at(i));
        }
        for (const sim::ItemFacts* item : items) {
            list_.appendItem(item->pageTitle, "", catalogue().itemAddress(*item), item->id);
        }
        {
            RunController controller(RunServices{state_, list_, log_, settings, pool, endpoints(), ui_}, ui_);
            ui_.runOnUiThread([&] { controller.startRun(packagePath()); });
            EXPECT_TRUE(ui_.waitIdle());
        }
        return app::readFileBytes(packagePath()).bytes;
    }

    std::string packagePath() const { return app::pathText(output_.path() / "csv1418522400.csv"); }
    std::filesystem::path pictureFolder() const { return output_.path() / "csv1418522400"; }

    // The records of a package, keyed by item ID (the numeric ID column).
    std::map<std::string, std::vector<std::string>> records(const std::string& package, int format) {
        std::map<std::string, std::vector<std::string>> byId;
        for (auto& record : quillet::testing::packageRecords(package, format)) {
            if (record.size() == (format == 4 ? 46u : 48u)) {
                std::string id = record[static_cast<std::size_t>(quillet::testing::packageColumns(format).numericId)];
                byId[id] = std::move(record);
            }
        }
        return byId;
    }

    // The description-picture mode of the settings in the home directory.
    int descPictureMode() const {
        app::Settings settings(app::Settings::settingsFilePath(home()));
        settings.loadSettings();
        return settings.descPictureMode();
    }

    int credentialCount_ = 4;
    quillet::testing::TempDir output_;
    app::RunState state_;
    itemlist::ItemList list_;
    app::OperationLog log_;
    SerialUi ui_;
};

class GenerateFormatTest : public GenerateRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(GenerateFormatTest, FiftyItemsMatchTheMarketplaceFieldByField) {
    const int format = GetParam();
    auto items = knownItems(50);
    ASSERT_EQ(items.size(), 50u);
    std::string package = generate(items, format);
    auto byId = records(package, format);
    ASSERT_EQ(byId.size(), 50u);
    EXPECT_EQ(ui_.summary().success, 50);
    EXPECT_EQ(list_.itemCount(), 0);
    const int mode = descPictureMode();
    EXPECT_EQ(mode, 1);
    std::set<std::string> pictureNames;
    for (const sim::ItemFacts* item : items) {
        const auto& fields = byId[item->id];
        quillet::testing::expectItemRecord(fields, *item, format, endpoints().mallItemPageHost,
                                           pictureFolder(), mode);
        const std::string& refs = fields[static_cast<std::size_t>(quillet::testing::packageColumns(format).pictures)];
        for (std::size_t at = 0, end = 0; at < refs.size() && end != std::string::npos; at = end + 2) {
            pictureNames.insert(refs.substr(at, 32));
            end = refs.find("|;", at);
        }
    }
    EXPECT_GE(pictureNames.size(), 50u);
}

INSTANTIATE_TEST_SUITE_P(Formats, GenerateFormatTest, ::testing::Values(4, 5));

// Every item's answer holds raw quotes (beside "&quot;" too), commas, line breaks and "|*|" in
// fields of every kind; the package still reads back whole, every field as meant.
class HostileFieldsRunTest : public GenerateFormatTest {
protected:
    sim::SimulatorOptions simulatorOptions() const override {
        sim::SimulatorOptions options = GenerateFormatTest::simulatorOptions();
        options.catalogue.hostileFieldShare = 1.0;
        return options;
    }
};

TEST_P(HostileFieldsRunTest, EveryFieldReadsBackAsMeant) {
    const int format = GetParam();
    auto items = knownItems(20);
    std::string package = generate(items, format, [](app::SettingsPageState& page) {
        page.replacements[0] = {" TV,", " \"TV\","};
    });
    auto byId = records(package, format);
    ASSERT_EQ(byId.size(), 20u);
    for (const sim::ItemFacts* item : items) {
        sim::ItemFacts replaced = *item;
        replaced.cleanTitle = text::replaceAll(replaced.cleanTitle, " TV,", " \"TV\",");
        quillet::testing::expectItemRecord(byId[item->id], replaced, format, endpoints().mallItemPageHost,
                                           pictureFolder(), descPictureMode());
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostileFieldsRunTest, ::testing::Values(4, 5));

TEST_F(GenerateRunTest, EveryRouteOfAMixedPoolIsUsed) {
    auto items = knownItems(12);
    generate(items, 5);
    EXPECT_EQ(ui_.summary().success, 12);
    EXPECT_GT(simulator().requestCount(sim::Role::Gateway), 0u);
    EXPECT_GT(simulator().requestCount(sim::Role::RelayOne), 0u);
    EXPECT_GT(simulator().requestCount(sim::Role::RelayTwo), 0u);
}

TEST_F(GenerateRunTest, APoolOfOneGoesToItsOwnServiceOnly) {
    auto items = knownItems(6);
    generate(items, 5, {}, 1);
    EXPECT_EQ(ui_.summary().success, 6);
    std::uint64_t relays = simulator().requestCount(sim::Role::RelayOne) + simulator().requestCount(sim::Role::RelayTwo);
    std::uint64_t gateway = simulator().requestCount(sim::Role::Gateway);
    EXPECT_TRUE((relays == 0) != (gateway == 0));
    EXPECT_EQ(relays + gateway, 6u);
}

TEST_F(GenerateRunTest, ErrorAnswersAreRetriedAndItemsGivenUpStayListed) {
    sim::FaultOptions faults;
    faults.errorShare = 0.5;
    faults.roles = {sim::Role::Gateway, sim::Role::RelayOne, sim::Role::RelayTwo};
    simulator().setFaults(faults);
    auto items = knownItems(20);
    generate(items, 5);
    RunSummary summary = ui_.summary();
    EXPECT_EQ(summary.total, 20);
    EXPECT_EQ(summary.success + summary.failure, 20);
    EXPECT_EQ(list_.itemCount(), summary.failure);
    std::string log = log_.text();
    EXPECT_NE(log.find(gbk("个宝贝下载失败！正在重试！")), std::string::npos);
    // At most n + 1 = 5 fetches of one item.
    std::map<std::string, int> fetches;
    for (const auto& request : simulator().requests()) {
        if (request.role == sim::Role::Gateway || request.role == sim::Role::RelayOne ||
            request.role == sim::Role::RelayTwo) {
            std::string id = request.role == sim::Role::Gateway
                                 ? text::textBetween(request.target + "&", "num_iid=", "&")
                                 : text::textBetween(request.body, "_id=", "&");
            ++fetches[id];
        }
    }
    for (const auto& [id, count] : fetches) {
        EXPECT_LE(count, 5) << id;
    }
}

TEST_F(GenerateRunTest, TaobaoOnlyLeavesForeignDescriptionPicturesAlone) {
    auto items = knownItems(30);
    std::string package = generate(items, 5, [](app::SettingsPageState& page) {
        page.downloadDescPictures = true;
        page.taobaoOnly = true;
        page.failurePolicyEntry = 0;
    });
    auto byId = records(package, 5);
    int foreign = 0;
    int own = 0;
    for (const sim::ItemFacts* item : items) {
        const auto& fields = byId[item->id];
        for (const auto& picture : item->descPictures) {
            const std::string& text = picture.form == sim::DescPictureForm::Wireless ? fields[47] : fields[20];
            bool kept = text::findText(text, "http://" + picture.matchedAddress, 1, true) != -1;
            EXPECT_EQ(kept, !picture.picture.marketplaceHost) << item->id;
            (picture.picture.marketplaceHost ? own : foreign)++;
        }
        quillet::testing::expectItemRecord(fields, *item, 5, endpoints().mallItemPageHost, pictureFolder(), 2);
    }
    EXPECT_GT(foreign, 0);
    EXPECT_GT(own, 0);
    EXPECT_NE(log_.text().find(gbk("非淘宝空间图片 已跳过")), std::string::npos);
}

TEST_F(GenerateRunTest, WithoutDescriptionPicturesTheAddressesStay) {
    auto items = knownItems(10);
    std::string package = generate(items, 5, [](app::SettingsPageState& page) {
        page.downloadDescPictures = false;
        page.failurePolicyEntry = 1;
    });
    auto byId = records(package, 5);
    for (const sim::ItemFacts* item : items) {
        quillet::testing::expectItemRecord(byId[item->id], *item, 5, endpoints().mallItemPageHost,
                                           pictureFolder(), 0);
    }
}

}  // namespace
}  // namespace quillet::package
