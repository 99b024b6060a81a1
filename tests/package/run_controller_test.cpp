#include "package/run_controller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <set>
#include <system_error>

#include "app/file_bytes.h"
#include "app/operation_log.h"
#include "app/run_state.h"
#include "app/settings.h"
#include "fake_gateway.h"
#include "itemlist/item_list.h"
#include "package/listing_csv.h"
#include "package_fixture.h"
#include "support/csv_reader.h"
#include "support/eventually.h"
#include "support/serial_run_view.h"
#include "text/gbk_codec.h"

namespace quillet::package {
namespace {

using text::gbk;
using quillet::testing::FakeGateway;

class RunControllerTest : public ::testing::Test, protected quillet::testing::PackageFixture {
protected:
    RunControllerTest() {
        pool_ = FakeGateway::pool(2);
        controller_ = std::make_unique<RunController>(services(ui_), view_);
    }
    ~RunControllerTest() override { controller_.reset(); }

    // A controller whose worker threads are created only for the workers listed.
    void startOnlyWorkers(std::set<int> workers) {
        controller_.reset();
        auto next = std::make_shared<int>(0);
        controller_ = std::make_unique<RunController>(
            services(ui_), view_,
            [workers, next](std::function<void()> task) {
                if (workers.count(++*next) == 0) {
                    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
                }
                return std::thread(std::move(task));
            });
    }

    void addItems(int from, int to) {
        for (int i = from; i <= to; ++i) {
            list_.appendItem(gbk("宝贝") + std::to_string(i), "", "http://x/" + std::to_string(i),
                             std::to_string(i));
        }
    }
    std::filesystem::path packagePath() const { return folder_.path() / "csv1.csv"; }
    void onUi(const std::function<void()>& task) { ui_.runOnUiThread(task); }
    void start() { onUi([&] { controller_->startRun(packagePath()); }); }
    std::string package() { return app::readFileBytes(packagePath()).bytes; }
    static int records(const std::string& package) {
        int lines = 0;
        for (char c : package) {
            lines += c == '\n' ? 1 : 0;
        }
        return lines - 3;  // the 5.x header has three lines
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& row : list_.rows()) {
            out.push_back(row.itemId);
        }
        return out;
    }
    bool logHas(const std::string& utf8) { return log_.text().find(gbk(utf8)) != std::string::npos; }
    bool waitForLog(const std::string& utf8) {
        return quillet::testing::eventually([&] { return logHas(utf8); });
    }
    // The titles of the package's records, in file order.
    std::vector<std::string> recordTitles() {
        std::vector<std::string> titles;
        quillet::testing::CsvText csv = quillet::testing::readCsv(package());
        EXPECT_TRUE(csv.ok()) << csv.error;
        const auto& records = csv.records;
        for (std::size_t r = 3; r < records.size(); ++r) {
            titles.push_back(text::gbkToUtf8(records[r].at(0)));
        }
        return titles;
    }
    // Waits until `count` items have logged their item-done line.
    bool waitForItemsDone(int count) {
        const std::string done = gbk(" 个宝贝 下载完成！\r\n");
        return quillet::testing::eventually([&] {
            const std::string text = log_.text();
            int finished = 0;
            for (std::size_t at = text.find(done); at != std::string::npos; at = text.find(done, at + 1)) {
                ++finished;
            }
            return finished >= count;
        });
    }

    quillet::testing::SerialRunView ui_;
    quillet::testing::SerialRunView& view_ = ui_;
    std::unique_ptr<RunController> controller_;
};

TEST_F(RunControllerTest, ARunOfTenWithThreeFailuresKeepsTheFailedRows) {
    addItems(1, 10);
    for (const char* id : {"2", "5", "9"}) {
        gateway_.answer(id, FakeGateway::Answer::Error);
    }
    list_.selectRow(5);
    start();
    ASSERT_TRUE(view_.waitIdle());
    ASSERT_EQ(view_.summaries().size(), 1u);
    RunSummary summary = view_.summaries()[0];
    EXPECT_EQ(summary.total, 10);
    EXPECT_EQ(summary.success, 7);
    EXPECT_EQ(summary.failure, 3);
    EXPECT_EQ(records(package()), 7);
    EXPECT_EQ(ids(), (std::vector<std::string>{"2", "5", "9"}));
    EXPECT_TRUE(list_.isSelected(2));  // row 5 of before, selected by the user
    EXPECT_TRUE(logHas("  去除空ID宝贝【实际宝贝数量为10  个宝贝】\r\n"));
    EXPECT_TRUE(logHas(" 个宝贝 下载完成！成功： 7 失败：3 正在写文件...\r\n"));
    EXPECT_TRUE(logHas(" 文件写成功！\r\n"));
    EXPECT_FALSE(controller_->running());
    // The figures know the list as the run left it, so that a change afterwards is seen.
    EXPECT_EQ(controller_->progress().listRevisionAtEnd, static_cast<std::int64_t>(list_.revision()));
    list_.appendItem("x", "", "http://x/11", "11");
    EXPECT_NE(controller_->progress().listRevisionAtEnd, static_cast<std::int64_t>(list_.revision()));
}

TEST_F(RunControllerTest, RowsWithoutIdAreRemovedAndAnAllEmptyListWritesTheHeader) {
    list_.appendItem("a", "", "", "");
    list_.appendItem("b", "", "", "");
    list_.appendItem("c", "", "", "");
    start();
    ASSERT_TRUE(view_.waitIdle());
    EXPECT_EQ(list_.itemCount(), 0);
    EXPECT_TRUE(logHas("  去除空ID宝贝【实际宝贝数量为0  个宝贝】\r\n"));
    // With no items left the run still goes through and writes a package that is nothing but the
    // header of format 5.
    EXPECT_EQ(package(), composePackage("", 5));
    ASSERT_EQ(view_.summaries().size(), 1u);
    EXPECT_EQ(view_.summaries()[0].total, 0);
    EXPECT_EQ(view_.summaries()[0].failure, 0);
}

TEST_F(RunControllerTest, RefusalsLeaveTheListAlone) {
    // An empty list is turned down silently, so the two messages counted below come from the next
    // two calls alone.
    onUi([&] { controller_->startRun(packagePath()); });
    EXPECT_TRUE(ui_.messages.empty());
    addItems(1, 1001);
    // The list is over the limit here as well, yet the expected message is about the file name:
    // the path is checked before the number of rows.
    onUi([&] { controller_->startRun(""); });
    onUi([&] { controller_->startRun(packagePath()); });
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[0].text, gbk("请检查保存的文件名是否正确！"));
    EXPECT_EQ(ui_.messages[1].text, gbk("每次采集数量不超过1000个，如超过，请按帮助拆分为几次分别采集！"));
    EXPECT_EQ(ui_.messages[1].title, gbk("提示"));
    EXPECT_EQ(list_.itemCount(), 1001);
    EXPECT_FALSE(controller_->running());
    // 1000 rows is the largest number accepted; 1001 was refused above.
    list_.deleteRow(1001);
    // Hanging answers keep the run open, so running() can be checked without racing against its
    // end.
    for (int i = 1; i <= 1000; ++i) {
        gateway_.answer(std::to_string(i), FakeGateway::Answer::Hang);
    }
    start();
    EXPECT_TRUE(controller_->running());
    ui_.answers.push_back(app::MessageAnswer::No);
    onUi([&] { controller_->stopRun(); });
    EXPECT_FALSE(controller_->running());
}

// A package path whose picture folder would be the package's folder itself, or that names
// something other than a file, never starts a run.
TEST_F(RunControllerTest, APathThatCannotHoldAPackageIsRefused) {
    addItems(1, 2);
    std::filesystem::create_directories(folder_.path() / "taken.csv");
    // The run must refuse a pipe without opening it for writing, since that would block with no
    // reader at the other end.
    ASSERT_EQ(::mkfifo((folder_.path() / "pipe.csv").c_str(), 0644), 0);
    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    // Two messages are expected: one for a name without a stem and a .csv ending, the other for a
    // well-formed name already taken by something that is not a file. The dot in "dir.d" belongs
    // to the folder and does not count as an ending.
    const std::vector<Case> cases = {
        {folder_.path() / "pkg", "请检查文件名是否正确！"},
        {folder_.path() / ".csv", "请检查文件名是否正确！"},
        {folder_.path() / "dir.d" / "pkg", "请检查文件名是否正确！"},
        {folder_.path() / "taken.csv", "请检查保存的文件名是否正确！"},
        {folder_.path() / "pipe.csv", "请检查保存的文件名是否正确！"},
        {"/dev/null", "请检查文件名是否正确！"},
    };
    for (const Case& c : cases) {
        // Cleared so that the count of one below belongs to this case alone.
        ui_.messages.clear();
        onUi([&] { controller_->startRun(c.path); });
        ASSERT_EQ(ui_.messages.size(), 1u) << c.path;
        // rfind with position 0 tests for a prefix, so further text may follow the expected
        // message.
        EXPECT_EQ(ui_.messages[0].text.rfind(gbk(c.message), 0), 0u) << c.path;
        EXPECT_FALSE(controller_->running()) << c.path;
    }
    EXPECT_EQ(list_.itemCount(), 2);
    // The refusal comes before rows without an ID are removed, so the log has no line about that
    // step.
    EXPECT_FALSE(log_.text().find(gbk("去除空ID宝贝")) != std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(folder_.path() / "taken.csv"));
    EXPECT_TRUE(std::filesystem::is_fifo(folder_.path() / "pipe.csv"));
    // Only the two entries made above are there: no picture folder and no package was created.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), std::filesystem::directory_iterator()), 2);
}

TEST_F(RunControllerTest, StopYesWritesWhatIsDone) {
    addItems(1, 10);
    for (int i = 5; i <= 10; ++i) {
        gateway_.answer(std::to_string(i), FakeGateway::Answer::Hang);
    }
    start();
    // Items 1 to 4 answer at once; the workers that took the others wait for answers.
    ASSERT_TRUE(waitForItemsDone(4));
    ui_.answers.push_back(app::MessageAnswer::Yes);
    onUi([&] { controller_->stopRun(); });
    ASSERT_TRUE(view_.waitIdle());
    EXPECT_EQ(ui_.messages.back().title, gbk("是否将已完成的宝贝生成数据包！"));
    EXPECT_EQ(ui_.messages.back().buttons, app::MessageButtons::YesNoCancel);
    EXPECT_EQ(records(package()), 4);
    ASSERT_EQ(view_.summaries().size(), 1u);
    EXPECT_EQ(view_.summaries()[0].total, 10);
    EXPECT_EQ(view_.summaries()[0].success, 4);
    // The 6 failures are the total less the 4 successes. They include items still waiting for an
    // answer as well as any that no worker had taken yet.
    EXPECT_EQ(view_.summaries()[0].failure, 6);
    EXPECT_EQ(list_.itemCount(), 6);
}

// A thread starter whose threads after the first five (the workers) wait for a gate to open.
struct GatedWriter {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int started = 0;

    RunController::ThreadStarter starter() {
        return [this](std::function<void()> task) {
            const bool gated = ++started > RunController::kWorkers;
            return std::thread([this, gated, task = std::move(task)] {
                if (gated) {
                    std::unique_lock lock(mutex);
                    opened.wait(lock, [this] { return open; });
                }
                task();
            });
        };
    }
    void openGate() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// The stop handler hands the writing to a thread of its own and returns; the run goes on until
// the package is written, and a controller that goes meanwhile still writes it whole.
TEST_F(RunControllerTest, StopYesWritesThePackageOffTheUserInterfaceThread) {
    int itemsDone = 0;  // the log keeps the lines of both rounds
    for (bool closeMeanwhile : {false, true}) {
        SCOPED_TRACE(closeMeanwhile ? "closed while writing" : "left open");
        std::filesystem::remove(packagePath());
        list_.clear();
        GatedWriter gate;
        controller_.reset();
        controller_ = std::make_unique<RunController>(
            RunServices{state_, list_, log_, settings_, pool_, gateway_.endpoints(), ui_}, view_, gate.starter());
        addItems(1, 10);
        for (int i = 5; i <= 10; ++i) {
            gateway_.answer(std::to_string(i), FakeGateway::Answer::Hang);
        }
        start();
        itemsDone += 4;
        ASSERT_TRUE(waitForItemsDone(itemsDone));
        ui_.answers.push_back(app::MessageAnswer::Yes);
        onUi([&] { controller_->stopRun(); });
        EXPECT_EQ(gate.started, RunController::kWorkers + 1);
        EXPECT_FALSE(std::filesystem::exists(packagePath()));
        EXPECT_TRUE(controller_->running());
        EXPECT_EQ(list_.itemCount(), 10);
        // Meanwhile there is nothing left to stop: no second question.
        const std::size_t asked = ui_.messages.size();
        onUi([&] { controller_->stopRun(); });
        EXPECT_EQ(ui_.messages.size(), asked);
        if (closeMeanwhile) {
            std::thread opener([&gate] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                gate.openGate();
            });
            controller_.reset();
            opener.join();
            EXPECT_EQ(records(package()), 4);
        } else {
            gate.openGate();
            ASSERT_TRUE(view_.waitIdle());
            EXPECT_FALSE(controller_->running());
            EXPECT_EQ(records(package()), 4);
            EXPECT_EQ(list_.itemCount(), 6);
        }
    }
}

TEST_F(RunControllerTest, StopNoWritesNothingAndCancelGoesOn) {
    addItems(1, 6);
    // One hanging item keeps the run open through both questions.
    gateway_.answer("6", FakeGateway::Answer::Hang);
    start();
    ASSERT_TRUE(waitForItemsDone(5));
    ui_.answers.push_back(app::MessageAnswer::Cancel);
    onUi([&] { controller_->stopRun(); });
    EXPECT_TRUE(controller_->running());
    ui_.answers.push_back(app::MessageAnswer::No);
    onUi([&] { controller_->stopRun(); });
    ASSERT_TRUE(view_.waitIdle());
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "csv1.csv"));
    // Five items were finished, but their rows stay too, because no package was written for them.
    EXPECT_EQ(list_.itemCount(), 6);
    EXPECT_TRUE(view_.summaries().empty());
}

TEST_F(RunControllerTest, PausedWorkersLeaveWithoutWritingWhenStopped) {
    addItems(1, 10);
    for (int i = 3; i <= 10; ++i) {
        gateway_.answer(std::to_string(i), FakeGateway::Answer::Hang);
    }
    start();
    ASSERT_TRUE(waitForItemsDone(2));
    onUi([&] { controller_->togglePause(); });
    EXPECT_EQ(view_.caption(), "继续");
    gateway_.releaseHanging();  // answers come while paused; nothing may be appended from them
    // Something that must not happen cannot be waited for, so the workers get some time in which a
    // wrong append would show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ui_.answers.push_back(app::MessageAnswer::Yes);
    onUi([&] { controller_->stopRun(); });
    ASSERT_TRUE(view_.waitIdle());
    EXPECT_EQ(records(package()), 2);
    EXPECT_EQ(view_.summaries().at(0).success, 2);
}

TEST_F(RunControllerTest, AStopAfterTheEndDoesNothing) {
    addItems(1, 3);
    start();
    ASSERT_TRUE(view_.waitIdle());
    std::string written = package();
    // If the stop did ask its question, this reply would let it write again, and the checks below
    // would notice.
    ui_.answers.push_back(app::MessageAnswer::Yes);
    onUi([&] { controller_->stopRun(); });
    EXPECT_EQ(view_.summaries().size(), 1u);
    EXPECT_EQ(package(), written);
    EXPECT_EQ(list_.itemCount(), 0);
}

TEST_F(RunControllerTest, AnUnwritablePackageIsReportedAndTheRowsStay) {
    addItems(1, 3);
    // Keeps the run open until the folder is in place. Made before the start, the folder would
    // have the path refused at once.
    gateway_.answer("3", FakeGateway::Answer::Hang);
    std::filesystem::path path = folder_.path() / "out.csv";
    onUi([&] { controller_->startRun(path); });
    ASSERT_TRUE(waitForItemsDone(2));
    // Something that is not a file takes the package's place while the run goes on.
    std::filesystem::create_directories(path);
    gateway_.releaseHanging();
    ASSERT_TRUE(view_.waitIdle());
    // The two items that succeeded keep their rows as well, since their records did not reach a
    // file.
    EXPECT_EQ(list_.itemCount(), 3);
    EXPECT_TRUE(logHas(" 文件写入失败！"));
    EXPECT_FALSE(logHas(" 文件写成功！"));
    ASSERT_FALSE(ui_.messages.empty());
    EXPECT_NE(ui_.messages.back().text.find(gbk("数据包文件写入失败")), std::string::npos);
}

// The workers of a stopped run still wait for answers while the next run goes through; they
// never count, append or remove anything of it.
TEST_F(RunControllerTest, WorkersOfAStoppedRunNeverTouchTheNextOne) {
    // Five items for five workers, so each of them can be held by the first run when it is
    // stopped.
    addItems(1, 5);
    for (int i = 1; i <= 5; ++i) {
        gateway_.answer(std::to_string(i), FakeGateway::Answer::Hang);
    }
    start();
    ui_.answers.push_back(app::MessageAnswer::No);
    onUi([&] { controller_->stopRun(); });
    ASSERT_TRUE(view_.waitIdle());
    list_.clear();
    addItems(11, 13);
    start();
    // The old answers arrive after the second run has started. If they were counted, the total,
    // the successes or the records below would be off.
    gateway_.releaseHanging();
    ASSERT_TRUE(view_.waitIdle());
    // The first run was stopped with No and left no summary, so this one belongs to the second
    // run.
    ASSERT_EQ(view_.summaries().size(), 1u);
    EXPECT_EQ(view_.summaries()[0].total, 3);
    EXPECT_EQ(view_.summaries()[0].success, 3);
    EXPECT_EQ(records(package()), 3);
    EXPECT_EQ(list_.itemCount(), 0);
}

TEST_F(RunControllerTest, ResumeWakesThePausedWorkers) {
    addItems(1, 6);
    for (int i = 3; i <= 6; ++i) {
        gateway_.answer(std::to_string(i), FakeGateway::Answer::Hang);
    }
    start();
    ASSERT_TRUE(waitForItemsDone(2));
    onUi([&] { controller_->togglePause(); });
    // The caption names what the button will do next: continue while paused, pause while running.
    EXPECT_EQ(view_.caption(), "继续");
    gateway_.releaseHanging();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(logHas("开始获取 第：3/6"));  // the answer came, the worker waits
    onUi([&] { controller_->togglePause(); });
    EXPECT_EQ(view_.caption(), "暂停");
    ASSERT_TRUE(view_.waitIdle());
    ASSERT_EQ(view_.summaries().size(), 1u);
    EXPECT_EQ(view_.summaries()[0].total, 6);
    EXPECT_EQ(view_.summaries()[0].success, 2);  // the answers let go while paused were empty
    EXPECT_TRUE(logHas("开始获取 第：3/6"));
    // Items 3 to 6 failed and keep their rows; 6 less the 2 successes leaves 4.
    EXPECT_EQ(list_.itemCount(), 4);
}

// The last worker ends the run while the stop question is still open; answering it then
// changes nothing.
TEST_F(RunControllerTest, AStopQuestionOpenWhenTheRunEndsDoesNothing) {
    addItems(1, 3);
    gateway_.answer("3", FakeGateway::Answer::Hang);
    start();
    ASSERT_TRUE(waitForItemsDone(2));
    bool ended = false;
    // Runs inside stopRun with the interface lock held by this thread. The wait can succeed only
    // if the last worker writes the file and its log line without needing a task under that lock.
    ui_.whileAsking = [&] {
        gateway_.releaseHanging();
        ended = waitForLog(" 文件写成功！\r\n");
    };
    ui_.answers.push_back(app::MessageAnswer::Yes);
    onUi([&] { controller_->stopRun(); });
    EXPECT_TRUE(ended);
    ASSERT_TRUE(view_.waitIdle());
    ASSERT_EQ(view_.summaries().size(), 1u);
    EXPECT_EQ(view_.summaries()[0].total, 3);
    EXPECT_EQ(view_.summaries()[0].success, 2);
    EXPECT_EQ(view_.summaries()[0].failure, 1);
    std::vector<std::string> titles = recordTitles();
    std::sort(titles.begin(), titles.end());  // items 1 and 2 run side by side
    EXPECT_EQ(titles, (std::vector<std::string>{"商品 1", "商品 2"}));
    EXPECT_EQ(ids(), std::vector<std::string>{"3"});
    EXPECT_EQ(ui_.messages.back().title, gbk("是否将已完成的宝贝生成数据包！"));
    EXPECT_FALSE(controller_->running());
}

TEST_F(RunControllerTest, ItemsFinishingOutOfOrderKeepThatOrder) {
    addItems(1, 3);
    // Unlike a hanging answer, which comes back empty when released, a late one still delivers the
    // item, so item 1 ends up as a record after item 2.
    gateway_.answer("1", FakeGateway::Answer::Late);
    gateway_.answer("3", FakeGateway::Answer::Error);
    std::vector<int> selected;
    list_.addObserver([&selected](const itemlist::ItemListChange& change) {
        if (change.kind == itemlist::ItemListChange::Kind::SelectionChanged) {
            selected.push_back(change.row);
        }
    });
    start();
    // The two finished items are 2, which succeeded, and 3, which failed; item 1 is still held
    // back.
    ASSERT_TRUE(waitForItemsDone(2));
    gateway_.releaseHanging();
    ASSERT_TRUE(view_.waitIdle());
    EXPECT_EQ(recordTitles(), (std::vector<std::string>{"商品 2", "商品 1"}));
    EXPECT_EQ(selected, (std::vector<int>{2, 1}));  // each row is selected as its record goes in
    EXPECT_EQ(ids(), std::vector<std::string>{"3"});
}

// The finish line names the worker that ended the run and the last item that worker took.
TEST_F(RunControllerTest, TheFinishLineNamesTheLastWorkerAndItsLastItem) {
    addItems(1, 3);
    gateway_.answer("3", FakeGateway::Answer::Hang);
    start();
    ASSERT_TRUE(waitForItemsDone(2));
    gateway_.releaseHanging();
    ASSERT_TRUE(view_.waitIdle());
    const std::string log = text::gbkToUtf8(log_.text());
    std::smatch finish;
    ASSERT_TRUE(std::regex_search(log, finish,
                                  std::regex(" 线程：([1-5]) 第：([0-3])/3 个宝贝 下载完成！成功： 2 失败：1 正在写文件")));
    const std::string worker = finish[1];
    const std::string last = finish[2];
    // The item of that worker's last start line.
    std::string lastStarted = "0";
    std::regex start("线程：" + worker + "  开始下载 第：([0-9]+)/3");
    // Each match overwrites the one before, so the last start line of that worker remains.
    for (auto it = std::sregex_iterator(log.begin(), log.end(), start); it != std::sregex_iterator(); ++it) {
        lastStarted = (*it)[1];
    }
    EXPECT_EQ(last, lastStarted);
    EXPECT_EQ(last, "3");  // only the worker that waited for item 3 can have left last
}

TEST_F(RunControllerTest, WorkersWhoseThreadsCannotStartLeaveTheItemsToTheOthers) {
    startOnlyWorkers({3});
    addItems(1, 3);
    gateway_.answer("3", FakeGateway::Answer::Hang);  // worker 3 is still busy when the others leave
    start();
    ASSERT_TRUE(waitForItemsDone(2));
    gateway_.releaseHanging();
    ASSERT_TRUE(view_.waitIdle());
    // Worker 3 handles all three items alone, so both the worker and the item number in this line
    // are fixed.
    EXPECT_TRUE(logHas(" 线程：3 第：3/3 个宝贝 下载完成！成功： 2 失败：1 正在写文件...\r\n"));
    ASSERT_EQ(view_.summaries().size(), 1u);
    EXPECT_EQ(view_.summaries()[0].success, 2);
    EXPECT_EQ(ids(), std::vector<std::string>{"3"});
    EXPECT_FALSE(controller_->running());
}

TEST_F(RunControllerTest, ARunWithoutAnyWorkerThreadEndsAtOnce) {
    startOnlyWorkers({});
    addItems(1, 3);
    start();
    ASSERT_TRUE(view_.waitIdle());
    // Worker 5 is the last one that fails to start, so it ends the run; it took no item, hence
    // 0/3. All three items count as failed.
    EXPECT_TRUE(logHas(" 线程：5 第：0/3 个宝贝 下载完成！成功： 0 失败：3 正在写文件...\r\n"));
    ASSERT_EQ(view_.summaries().size(), 1u);
    EXPECT_EQ(view_.summaries()[0].failure, 3);
    EXPECT_EQ(package(), composePackage("", 5));
    EXPECT_EQ(list_.itemCount(), 3);
    EXPECT_FALSE(controller_->running());
    // The controller is idle again: the next run starts with its workers.
    startOnlyWorkers({1, 2, 3, 4, 5});
    // The rebuilt controller gets the same state_, list_ and settings_, so this run also depends
    // on the first one having left them ready for a new start.
    start();
    ASSERT_TRUE(view_.waitIdle());
    EXPECT_EQ(list_.itemCount(), 0);
}

TEST_F(RunControllerTest, WrongNumbersInTheSettingsRefuseTheRun) {
    addItems(1, 2);
    list_.appendItem("no id", "", "", "");
    // Both values are wrong on purpose, a negative percentage and a number with a separator. One
    // message has to name both settings.
    settings_.editPage([](app::SettingsPageState& page) {
        page.priceAdjustEnabled = true;
        page.pricePercent = "-50";
        page.stockOverrideEnabled = true;
        page.stockValue = "1,000";
    });
    start();
    EXPECT_FALSE(controller_->running());
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].title, gbk("提示"));
    EXPECT_NE(ui_.messages[0].text.find(gbk("价格调整")), std::string::npos);
    EXPECT_NE(ui_.messages[0].text.find(gbk("库存统一为")), std::string::npos);
    EXPECT_EQ(list_.itemCount(), 3);  // not even the row without an ID went
    EXPECT_TRUE(log_.text().empty());
    EXPECT_TRUE(gateway_.calls().empty());
    // "csv1" is the picture folder that goes with csv1.csv; a refused run must not create it.
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "csv1"));

    settings_.editPage([](app::SettingsPageState& page) {
        page.pricePercent = "110";
        page.stockValue = "7";
    });
    start();
    ASSERT_TRUE(view_.waitIdle());
    // The same controller accepts the corrected values. The row without an ID is dropped, which
    // leaves two items.
    EXPECT_EQ(view_.summaries().at(0).success, 2);
}

// The header and every record keep the format the run started with.
TEST_F(RunControllerTest, TheFormatIsFixedWhenTheRunStarts) {
    addItems(1, 3);
    gateway_.answer("3", FakeGateway::Answer::Hang);
    ASSERT_EQ(settings_.outputFormat(), 5);
    start();
    ASSERT_TRUE(waitForItemsDone(2));
    // Changed while item 3 is still open, so the header and the records are put to the test after
    // the setting has moved to 4.
    settings_.commitOutputFormat(4);
    gateway_.releaseHanging();
    ASSERT_TRUE(view_.waitIdle());
    std::string written = package();
    EXPECT_EQ(written.rfind(composePackage("", 5), 0), 0u);
    quillet::testing::CsvText csv = quillet::testing::readCsv(written);
    ASSERT_TRUE(csv.ok()) << csv.error;
    const auto& records = csv.records;
    // Three header lines and the records of items 1 and 2; item 3 came back empty and has none.
    ASSERT_EQ(records.size(), 5u);
    for (std::size_t r = 3; r < records.size(); ++r) {
        // records[2] is the last header line, so each record must have as many fields as the
        // header has columns.
        EXPECT_EQ(records[r].size(), records[2].size()) << r;
    }
}

}  // namespace
}  // namespace quillet::package
