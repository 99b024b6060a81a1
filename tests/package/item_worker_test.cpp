#include "package/item_worker.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/file_bytes.h"
#include "app/operation_log.h"
#include "app/run_state.h"
#include "app/settings.h"
#include "fake_gateway.h"
#include "itemlist/item_list.h"
#include "text/gbk_codec.h"
#include "package/run_control.h"
#include "package_fixture.h"
#include "support/fake_user_interface.h"
#include "support/temp_dir.h"

namespace quillet::package {
namespace {

using quillet::testing::FakeGateway;

// One worker alone on the calling thread: it claims every item itself, in order.
class ItemWorkerTest : public ::testing::Test, protected quillet::testing::PackageFixture {
protected:
    ItemWorkerTest() : PackageFixture([] { return text::LocalDateTime{2014, 12, 14, 10, 0, 0, 0}; }) {}

    void run(int items, int poolSize) {
        for (int i = 1; i <= items; ++i) {
            list_.appendItem(text::gbk("宝贝") + std::to_string(i), "", "", std::to_string(i));
        }
        pool_ = FakeGateway::pool(poolSize);
        ASSERT_TRUE(state_.beginRun(items));
        WorkerRun workerRun;
        workerRun.control = control_;
        workerRun.pictureFolder = folder_.path();
        workerRun.finish = [this](int, int) { ++finished_; };
        workerRun.outputFormat = settings_.outputFormat();
        RunServices given = services(ui_);
        given.endpoints.contactLine = contactLine_;
        runWorker(1, given, workerRun);
    }

    // Why row `row` failed or lacks pictures, as UTF-8; empty when nothing was said.
    std::string problem(int row) {
        app::PackageLockHeld held(control_->packageLock);
        auto found = control_->problems.find(row);
        return found == control_->problems.end() ? std::string() : text::gbkToUtf8(found->second);
    }

    // Converts the GBK log to UTF-8 so that plain literals can be compared with it. A line counts
    // once its "\r\n" is there; text after the last one is not returned.
    std::vector<std::string> lines() const {
        std::string text = text::gbkToUtf8(log_.text());
        std::vector<std::string> out;
        std::string prefix = "2014年12月14日10时";
        for (std::size_t from = 0, at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
            std::string line = text.substr(from, at - from);
            EXPECT_EQ(line.rfind(prefix, 0), 0u);
            out.push_back(line.substr(prefix.size()));
        }
        return out;
    }

    // Takes packageLock itself, so the tests call it before they construct a PackageLockHeld of
    // their own.
    int successCount() {
        app::PackageLockHeld held(control_->packageLock);
        return state_.successCount(held);
    }

    quillet::testing::FakeUserInterface ui_;
    std::string contactLine_;  // the start page's contact line (GBK)
    std::shared_ptr<RunControl> control_ = std::make_shared<RunControl>();
    int finished_ = 0;
};

// A complete item logs ten lines: its start, two each for basic data, description, main pictures
// and property pictures, and its end. The uneven spaces are part of the expected text. doneRows
// and the list's selection both use the row number counted from 1.
TEST_F(ItemWorkerTest, LogsEveryStepOfAnItemAndAppendsItsRecord) {
    run(1, 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "线程：1  开始下载 第：1/1 个宝贝:宝贝1",
                           "线程：1  开始获取 第：1/1 个宝贝   基本信息！",
                           "线程：1  获取成功 第：1/1 个宝贝   基本信息！",
                           "线程：1  开始获取 第：1/1  个宝贝   描述信息！",
                           "线程：1  成功获取 第：1/1  个宝贝   描述信息！",
                           "  开始下载 第：1/1  个宝贝   宝贝主图数据！",
                           "  下载完毕 第：1/1  个宝贝   宝贝主图数据！",
                           "  开始下载 第：1/1  个宝贝   销售属性图片数据！",
                           "  下载完毕 第：1/1  个宝贝   销售属性图片数据！",
                           " 线程：1 第：1/1 个宝贝 下载完成！"}));
    EXPECT_EQ(successCount(), 1);
    EXPECT_EQ(control_->doneRows, std::vector<int>{1});
    EXPECT_TRUE(list_.isSelected(1));
    app::PackageLockHeld held(control_->packageLock);
    EXPECT_EQ(state_.packageText(held).rfind("\"" + text::gbk("商品 1") + "\",1,", 0), 0u);
    // Alone, this worker's exit is the first, not the fifth.
    EXPECT_EQ(finished_, 0);
}

// With three credentials the fourth item wraps round to the first.
TEST_F(ItemWorkerTest, EachItemTakesTheNextCredential) {
    run(4, 3);
    EXPECT_EQ(gateway_.keysFor("1"), std::vector<std::string>{"key00001"});
    EXPECT_EQ(gateway_.keysFor("2"), std::vector<std::string>{"key00002"});
    EXPECT_EQ(gateway_.keysFor("3"), std::vector<std::string>{"key00003"});
    EXPECT_EQ(gateway_.keysFor("4"), std::vector<std::string>{"key00001"});
}

// Item 1 fails on the first two keys and succeeds on the third, so item 2 goes on from there and
// wraps to key00001. Each failed fetch logs one retry line, and the give-up line must not appear.
TEST_F(ItemWorkerTest, RetriesGoToTheNextCredentialsAndTheNextItemGoesOnFromThere) {
    gateway_.errorFor("1", "key00001");
    gateway_.errorFor("1", "key00002");
    run(2, 3);
    EXPECT_EQ(gateway_.keysFor("1"), (std::vector<std::string>{"key00001", "key00002", "key00003"}));
    EXPECT_EQ(gateway_.keysFor("2"), std::vector<std::string>{"key00001"});
    EXPECT_EQ(successCount(), 2);
    std::vector<std::string> all = lines();
    EXPECT_EQ(std::count(all.begin(), all.end(), "线程：1  第1个宝贝下载失败！正在重试！"), 2);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& l) { return l.find("请联系") != std::string::npos; }), 0);
}

struct GiveUpCase {
    const char* contact;  // the start page's contact line
    const char* giveUp;   // the line the item gets
};

class GiveUpTest : public ItemWorkerTest, public ::testing::WithParamInterface<GiveUpCase> {};

// The give-up line sends the seller to the contact line only when there is one; otherwise it says
// what the service answered. Either way the item's reason is the service's word.
TEST_P(GiveUpTest, WithOneCredentialAnErrorIsFetchedTwiceThenGivenUp) {
    contactLine_ = GetParam().contact;
    gateway_.answer("1", FakeGateway::Answer::Error);
    run(1, 1);
    EXPECT_EQ(gateway_.keysFor("1").size(), 2u);
    std::vector<std::string> all = lines();
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[1], "线程：1  第1个宝贝下载失败！正在重试！");
    EXPECT_EQ(all[2], GetParam().giveUp);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& l) { return l.find("下载失败") != std::string::npos; }), 2);
    EXPECT_EQ(successCount(), 0);
    EXPECT_TRUE(control_->doneRows.empty());
    EXPECT_FALSE(list_.isSelected(1));
    EXPECT_EQ(problem(1), "下载失败！服务返回：App Call Limited");
}

INSTANTIATE_TEST_SUITE_P(
    ContactLines, GiveUpTest,
    ::testing::Values(GiveUpCase{"QQ 12345", "线程：1  第1个宝贝下载失败！####################请联系工具开始页下方的在线客服！"},
                      GiveUpCase{"", "线程：1  第1个宝贝下载失败！服务返回：App Call Limited"},
                      GiveUpCase{"  ", "线程：1  第1个宝贝下载失败！服务返回：App Call Limited"}));

// Three credentials allow four fetches, the last again with key00001. Going on from there would
// give item 2 key00002; a give-up resets the position instead.
TEST_F(ItemWorkerTest, AfterAGiveUpTheNextItemStartsAtTheFirstCredential) {
    gateway_.answer("1", FakeGateway::Answer::Error);
    run(2, 3);
    EXPECT_EQ(gateway_.keysFor("1"), (std::vector<std::string>{"key00001", "key00002", "key00003", "key00001"}));
    EXPECT_EQ(gateway_.keysFor("2"), std::vector<std::string>{"key00001"});
}

TEST_F(ItemWorkerTest, AnEmptyAnswerIsNotRetriedAndMakesNoRecord) {
    gateway_.answer("1", FakeGateway::Answer::Empty);
    run(1, 2);
    EXPECT_EQ(gateway_.keysFor("1").size(), 1u);
    const std::vector<std::string> all = lines();
    ASSERT_EQ(all.size(), 11u);
    // Said before the item's done line, so the log never leaves the failure unsaid.
    EXPECT_EQ(all[9], "线程：1  第1个宝贝下载失败！没有收到宝贝数据（网络无应答或超时）");
    EXPECT_EQ(successCount(), 0);
    EXPECT_EQ(problem(1), "没有收到宝贝数据（网络无应答或超时）");
}

// The stop is requested with packageLock held, and the inner block releases it before run()
// executes the worker on this same thread. The worker has to notice the stop before it claims an
// item, hence the claimed index of 0.
TEST_F(ItemWorkerTest, AStoppedRunIsLeftWithoutAnotherLineOrCount) {
    {
        std::lock_guard lock(control_->packageLock);
        control_->requestStop();
    }
    run(3, 1);
    EXPECT_TRUE(lines().empty());
    EXPECT_TRUE(gateway_.calls().empty());
    app::PackageLockHeld held(control_->packageLock);
    EXPECT_EQ(state_.claimedIndex(held), 0);
}

// An answer that states another item's ID is no record of the item asked for: it is fetched once
// more over a connection no earlier request used, and a second such answer fails the item.
TEST_F(ItemWorkerTest, ARecordOfAnotherItemIsFetchedAgainOnANewConnectionThenFails) {
    gateway_.answer("2", FakeGateway::Answer::ForeignOnce);
    gateway_.answer("3", FakeGateway::Answer::Foreign);
    run(3, 1);

    const std::vector<int> first = gateway_.portsFor("1");
    const std::vector<int> second = gateway_.portsFor("2");
    const std::vector<int> third = gateway_.portsFor("3");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 2u);
    ASSERT_EQ(third.size(), 2u);
    EXPECT_NE(second[1], first[0]);
    EXPECT_NE(second[1], second[0]);
    EXPECT_NE(third[1], third[0]);
    EXPECT_NE(third[1], second[1]);

    EXPECT_EQ(successCount(), 2);
    EXPECT_EQ(control_->doneRows, (std::vector<int>{1, 2}));
    EXPECT_EQ(problem(1), "");
    EXPECT_EQ(problem(2), "");
    EXPECT_EQ(problem(3), "返回的数据仍不是该宝贝的（宝贝ID不符），下载失败！");
    app::PackageLockHeld held(control_->packageLock);
    const std::string package = state_.packageText(held);
    EXPECT_NE(package.find(text::gbk("商品 2")), std::string::npos);
    EXPECT_EQ(package.find(text::gbk("商品 20")), std::string::npos);
    EXPECT_EQ(package.find(text::gbk("商品 30")), std::string::npos);
    const std::vector<std::string> all = lines();
    EXPECT_EQ(std::count(all.begin(), all.end(), "线程：1  第2个宝贝返回了其他宝贝的数据（宝贝ID不符）！正在重试！"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "线程：1  第3个宝贝返回了其他宝贝的数据（宝贝ID不符）！正在重试！"), 1);
    EXPECT_EQ(std::count(all.begin(), all.end(), "线程：1  第3个宝贝返回的数据仍不是该宝贝的（宝贝ID不符），下载失败！"), 1);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const std::string& l) { return l.find("第2个宝贝返回的数据仍") != std::string::npos; }), 0);
}

}  // namespace
}  // namespace quillet::package
