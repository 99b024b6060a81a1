#include "cli/harvest_command.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/file_bytes.h"
#include "itemlist/list_file.h"
#include "support/simulator_fixture.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace quillet::cli {
namespace {

using itemlist::ItemEntry;

class HarvestCommandTest : public quillet::testing::SimulatorTest {
protected:
    // Runs the command with `words` after "quillet harvest" and "--home HOME"; keeps its output.
    int harvest(std::vector<std::string> words) {
        std::vector<std::string> all{"quillet", "harvest", "--home", home()};
        all.insert(all.end(), words.begin(), words.end());
        std::vector<char*> argv;
        for (std::string& word : all) {
            argv.push_back(word.data());
        }
        std::string error;
        auto line = CommandLine::parse(static_cast<int>(argv.size()), argv.data(), 2, {"mode", "list", "home"}, &error);
        if (!line) {
            ADD_FAILURE() << error;
            return -1;
        }
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        int status = runHarvest(*line);
        output_ = ::testing::internal::GetCapturedStdout();
        errors_ = ::testing::internal::GetCapturedStderr();
        return status;
    }

    std::vector<ItemEntry> listed(const std::string& path) {
        itemlist::ListFileRead read = itemlist::readListFile(path);
        EXPECT_TRUE(read.status.ok()) << read.status.reason();
        return read.rows;
    }

    quillet::testing::TempDir dir_;
    std::string output_;
    std::string errors_;
};

TEST_F(HarvestCommandTest, AShopIsAddedAfterTheRowsTheListHad) {
    const std::string list = dir_.file("list.txt");
    const ItemEntry kept{"Kept", "", "http://x/", "1"};
    ASSERT_TRUE(itemlist::writeListFile(list, {kept}).ok());
    const sim::ShopFacts& shop = catalogue().shops().front();

    ASSERT_EQ(harvest({"--mode", "shop", "--list", list, catalogue().shopAddress(shop)}), 0);

    std::vector<ItemEntry> rows = listed(list);
    ASSERT_EQ(rows.size(), shop.items.size() + 1);
    EXPECT_EQ(rows.front(), kept);
    std::vector<std::string> ids;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ids.push_back(rows[i].itemId);
    }
    std::vector<std::string> expected;
    for (const sim::ListedEntry& e : catalogue().listing(shop)) {
        expected.push_back(e.id);
    }
    std::sort(ids.begin(), ids.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ids, expected);
    // The log comes out in UTF-8 without carriage returns.
    EXPECT_NE(output_.find("  共搜索到：" + std::to_string(shop.items.size()) + " 个商品\n"), std::string::npos);
    EXPECT_NE(output_.find("  宝贝下载完成 【共提取了：  " + std::to_string(shop.items.size() + 1) + "  个宝贝】\n"),
              std::string::npos);
    EXPECT_EQ(output_.find('\r'), std::string::npos);
    // Standard error is no terminal here: no progress line is drawn on it.
    EXPECT_EQ(errors_, "");
}

// A shop harvested again finds only listed items: the harvest did its job, nothing is added.
TEST_F(HarvestCommandTest, AShopHarvestedAgainAddsNothingAndSucceeds) {
    const std::string list = dir_.file("list.txt");
    const sim::ShopFacts& shop = catalogue().shops().front();
    ASSERT_EQ(harvest({"--mode", "shop", "--list", list, catalogue().shopAddress(shop)}), 0);
    const std::string before = app::readFileBytes(list).bytes;
    EXPECT_EQ(harvest({"--mode", "shop", "--list", list, catalogue().shopAddress(shop)}), 0) << errors_;
    EXPECT_EQ(app::readFileBytes(list).bytes, before);
    EXPECT_NE(output_.find("跳过了 " + std::to_string(shop.items.size()) + " 个列表中已有的宝贝"), std::string::npos)
        << output_;
}

TEST_F(HarvestCommandTest, AddressesAreHarvestedInTheirOrderIntoANewList) {
    const std::string list = dir_.file("new.txt");
    const sim::ItemFacts& first = catalogue().items()[3];
    const sim::ItemFacts& second = catalogue().items()[1];
    const sim::ShopFacts& shop = catalogue().shops()[1];
    const sim::CategoryFacts& category = shop.categories.front();

    ASSERT_EQ(harvest({"--mode", "item", "--list", list, catalogue().itemAddress(first),
                       catalogue().itemAddress(second)}),
              0);
    ASSERT_EQ(harvest({"--list", list, "--mode", "category",
                       catalogue().categoryAddress(shop, category, sim::CategoryForm::CatId)}),
              0);

    std::vector<ItemEntry> rows = listed(list);
    ASSERT_EQ(rows.size(), 2 + category.items.size());
    EXPECT_EQ(rows[0], (ItemEntry{first.harvestedTitle, "", catalogue().itemAddress(first), first.id}));
    EXPECT_EQ(rows[1], (ItemEntry{second.harvestedTitle, "", catalogue().itemAddress(second), second.id}));
}

class HarvestUnicodeTest : public HarvestCommandTest {
protected:
    sim::SimulatorOptions simulatorOptions() const override {
        sim::SimulatorOptions options;
        options.catalogue.unicodeShare = 0.5;
        return options;
    }
};

// Names with characters GBK lacks, from result pages and item pages alike, reach the list file
// as the pages' bytes.
TEST_F(HarvestUnicodeTest, TheListKeepsEveryCharacterOfTheNames) {
    const std::string list = dir_.file("list.txt");
    const sim::ShopFacts& shop = catalogue().shops().front();
    ASSERT_EQ(harvest({"--mode", "shop", "--list", list, catalogue().shopAddress(shop)}), 0) << errors_;
    std::size_t lackingInShop = 0;
    for (std::size_t position : shop.items) {
        lackingInShop += text::holdsOnlyGbk(catalogue().items()[position].title) ? 0 : 1;
    }
    EXPECT_GT(lackingInShop, 0u);
    std::vector<const sim::ItemFacts*> lacking;
    for (const sim::ItemFacts& item : catalogue().items()) {
        if (item.shop != shop.number && !text::holdsOnlyGbk(item.title)) {
            lacking.push_back(&item);
        }
    }
    ASSERT_FALSE(lacking.empty());
    ASSERT_EQ(harvest({"--mode", "item", "--list", list, catalogue().itemAddress(*lacking.front())}), 0);

    std::vector<ItemEntry> rows = listed(list);
    ASSERT_EQ(rows.size(), shop.items.size() + 1);
    std::vector<ItemEntry> expected;
    for (const sim::ListedEntry& e : catalogue().listing(shop)) {
        expected.push_back({e.name, e.price, e.address, e.id});
    }
    std::vector<ItemEntry> crawled(rows.begin(), rows.end() - 1);
    auto byId = [](const ItemEntry& a, const ItemEntry& b) { return a.itemId < b.itemId; };
    std::sort(crawled.begin(), crawled.end(), byId);
    std::sort(expected.begin(), expected.end(), byId);
    EXPECT_EQ(crawled, expected);
    const sim::ItemFacts& single = *lacking.front();
    EXPECT_EQ(rows.back(), (ItemEntry{single.harvestedTitle, "", catalogue().itemAddress(single), single.id}));
    EXPECT_FALSE(text::holdsOnlyGbk(app::readFileBytes(list).bytes));
}

TEST_F(HarvestCommandTest, BadArgumentsChangeNothing) {
    const std::string list = dir_.file("list.txt");
    const std::string address = catalogue().shopAddress(catalogue().shops().front());
    EXPECT_EQ(harvest({"--mode", "shops", "--list", list, address}), 2);
    EXPECT_EQ(harvest({"--list", list, address}), 2);
    EXPECT_EQ(harvest({"--mode", "shop", address}), 2);
    EXPECT_EQ(harvest({"--mode", "shop", "--list", list}), 2);
    EXPECT_FALSE(std::filesystem::exists(list));
    EXPECT_EQ(simulator().totalRequests(), 0u);
}

TEST_F(HarvestCommandTest, AListThatCannotBeReadOrWrittenFailsBeforeHarvesting) {
    const std::string address = catalogue().shopAddress(catalogue().shops().front());
    EXPECT_EQ(harvest({"--mode", "shop", "--list", dir_.path().string(), address}), 1);
    EXPECT_EQ(harvest({"--mode", "shop", "--list", dir_.file("missing/list.txt"), address}), 1);
    EXPECT_EQ(simulator().totalRequests(), 0u);
}

TEST_F(HarvestCommandTest, AListThatCannotBeReplacedFailsBeforeHarvesting) {
    // A file that can be read but never replaced: nothing can be created beside it.
    const std::string list = "/proc/version";
    ASSERT_TRUE(itemlist::readListFile(list).status.ok());
    EXPECT_EQ(harvest({"--mode", "item", "--list", list, catalogue().itemAddress(catalogue().items().front())}), 1);
    EXPECT_EQ(simulator().totalRequests(), 0u);
}

// Addresses that give nothing: the command fails with a word on standard error and leaves the
// list file as it was (or makes none); one address that gives items is enough to succeed.
TEST_F(HarvestCommandTest, AHarvestThatGivesNothingFailsAndLeavesTheListAlone) {
    const std::string list = dir_.file("list.txt");
    const sim::ItemFacts& item = catalogue().items().front();
    const std::string itemHost = "http://" + endpoints().itemPageHost;
    const std::string unknownItem = itemHost + "/item.htm?id=" + catalogue().unknownItemId();
    struct Case {
        std::vector<std::string> words;
    };
    const std::vector<Case> nothing = {
        {{"--mode", "item", unknownItem}},
        {{"--mode", "shop", itemHost + "/"}},
        {{"--mode", "category", catalogue().shopAddress(catalogue().shops().front())}},
        {{"--mode", "shop", "not an address", itemHost + "/"}},
    };
    for (const Case& c : nothing) {
        std::vector<std::string> words{"--list", list};
        words.insert(words.end(), c.words.begin(), c.words.end());
        EXPECT_EQ(harvest(words), 1) << c.words[1];
        EXPECT_NE(errors_.find("no address gave an item to add"), std::string::npos) << errors_;
        EXPECT_FALSE(std::filesystem::exists(list));
    }

    const ItemEntry kept{"Kept", "", "http://x/", "1"};
    ASSERT_TRUE(itemlist::writeListFile(list, {kept}).ok());
    const std::string before = app::readFileBytes(list).bytes;
    EXPECT_EQ(harvest({"--mode", "item", "--list", list, unknownItem}), 1);
    EXPECT_EQ(app::readFileBytes(list).bytes, before);

    EXPECT_EQ(harvest({"--mode", "item", "--list", list, unknownItem, catalogue().itemAddress(item)}), 0) << errors_;
    EXPECT_EQ(errors_, "");
    EXPECT_EQ(listed(list).size(), 2u);
}

}  // namespace
}  // namespace quillet::cli
