/*
 * Covers the user commands that export, import and clear the item list, with a fake user interface
 * in place of real dialogs. A test queues the chosen paths in files and the replies in answers,
 * runs the command, then looks at the recorded dialogs and messages, the list and the file on
 * disk. An exported line holds name, ID, price and address, joined by "||" and ended by CR LF.
 * Import and clear must ask before they discard rows, and a refusal, a cancelled dialog or a
 * failed read leaves the list as it was.
 */
#include "itemlist/list_commands.h"

#include <gtest/gtest.h>

#include "app/date_time_text.h"
#include "app/file_bytes.h"
#include "app/operation_log.h"
#include "text/gbk_codec.h"
#include "support/fake_user_interface.h"
#include "support/temp_dir.h"

namespace quillet::itemlist {
namespace {

using text::gbk;
using quillet::testing::FakeUserInterface;
using quillet::testing::TempDir;

TEST(ListCommands, ExportOfAnEmptyListDoesNothing) {
    ItemList list;
    FakeUserInterface ui;
    exportList(list, ui);
    // The command must stop before the file dialog; no path is queued for it here.
    EXPECT_TRUE(ui.dialogs.empty());
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ListCommands, ExportWritesTheFileAndSaysSo) {
    TempDir dir;
    ItemList list;
    list.appendItem(gbk("宝贝"), "", "http://x", "7");
    FakeUserInterface ui;
    ui.files.push_back(dir.file("out.txt"));
    exportList(list, ui);
    ASSERT_EQ(ui.dialogs.size(), 1u);
    EXPECT_TRUE(ui.dialogs[0].save);
    EXPECT_EQ(ui.dialogs[0].filter, gbk("宝贝列表文件(*.txt)|*.txt"));
    EXPECT_EQ(ui.dialogs[0].defaultExtension, ".txt");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, gbk("信息："));
    EXPECT_EQ(ui.messages[0].text, gbk("宝贝列表已经成功导出！"));
    // The order in the file differs from the arguments of appendItem(): the ID comes second and
    // the price third. The empty price keeps its place, which gives four bars in a row.
    EXPECT_EQ(app::readFileBytes(dir.file("out.txt")).bytes, gbk("宝贝||7||||http://x\r\n"));
}

// The user interface of a user who takes a while over the save dialog: rows come and go meanwhile.
class SlowChooser : public FakeUserInterface {
public:
    explicit SlowChooser(ItemList& list) : list_(list) {}
    std::optional<std::filesystem::path> chooseFile(const app::FileDialog& dialog) override {
        // The list changes before the path is returned. A command that copied the rows before
        // opening the dialog would write the deleted row and miss the late one.
        list_.deleteRow(1);
        list_.appendItem("late", "9.5", "http://late", "3");
        return FakeUserInterface::chooseFile(dialog);
    }

private:
    // Only a reference, so the list must outlive this object; the test declares the list first.
    ItemList& list_;
};

TEST(ListCommands, ExportWritesTheRowsAsTheyAreWhenTheFileIsChosen) {
    TempDir dir;
    ItemList list;
    list.appendItem("early", "", "http://early", "1");
    list.appendItem("kept", "", "http://kept", "2");
    SlowChooser ui(list);
    ui.files.push_back(dir.file("out.txt"));
    exportList(list, ui);
    EXPECT_EQ(app::readFileBytes(dir.file("out.txt")).bytes,
              "kept||2||||http://kept\r\nlate||3||9.5||http://late\r\n");
}

TEST(ListCommands, AFailedExportIsReportedNotPraised) {
    TempDir dir;
    ItemList list;
    list.appendItem("a", "", "b", "1");
    FakeUserInterface ui;
    // The folder is never created, so the path is chosen normally and the failure comes at
    // writing.
    ui.files.push_back(dir.file("missing-folder/out.txt"));
    exportList(list, ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text.find(gbk("成功")), std::string::npos);
    EXPECT_NE(ui.messages[0].text.find(gbk("导出失败")), std::string::npos);
}

TEST(ListCommands, CancelledDialogsChangeNothing) {
    ItemList list;
    list.appendItem("a", "", "b", "1");
    FakeUserInterface ui;
    app::OperationLog log;
    // An empty path stands for a cancelled dialog; one is queued for the export and one for the
    // import.
    ui.files.push_back(std::nullopt);
    ui.files.push_back(std::nullopt);
    exportList(list, ui);
    importList(list, ui, log);
    EXPECT_EQ(list.itemCount(), 1);
    EXPECT_TRUE(ui.messages.empty());
}

// The lines of the log without their date-time text.
std::vector<std::string> logMessages(const app::OperationLog& log, const std::string& stamp) {
    // Only the length of the stamp is used, so each log line must start with a text of that
    // length. The line ending stays in the result, and text after the last CR LF is dropped.
    std::vector<std::string> out;
    const std::string text = log.text();
    // With the stamp "SS" and the text "SSab\r\n", the end is found at 4, four characters are
    // taken from position 2, giving "ab\r\n", and the search goes on at 6.
    for (std::size_t from = 0, at; (at = text.find("\r\n", from)) != std::string::npos; from = at + 2) {
        out.push_back(text.substr(from + stamp.size(), at + 2 - from - stamp.size()));
    }
    return out;
}

// Holds a list, a fake user interface and a log for one test. The clock of the log is fixed at
// kNow, so logged() can work out the stamp that the log put before its messages.
class ImportTest : public ::testing::Test {
protected:
    static constexpr text::LocalDateTime kNow{2014, 12, 14, 10, 5, 3, 0};

    void import(const std::string& bytes) {
        // A failed assertion returns from this helper only, not from the test that called it. Each
        // call overwrites the same file, so one test can import several times.
        ASSERT_TRUE(app::writeFileBytes(dir_.file("in.txt"), bytes).ok());
        ui_.files.push_back(dir_.file("in.txt"));
        importList(list_, ui_, log_);
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const ItemEntry& row : list_.rows()) {
            out.push_back(row.itemId);
        }
        return out;
    }
    std::vector<std::string> logged() const { return logMessages(log_, app::dateTimeText(kNow)); }

    TempDir dir_;
    ItemList list_;
    FakeUserInterface ui_;
    app::OperationLog log_{[] { return kNow; }};
};

TEST_F(ImportTest, IntoAnEmptyListTakesTheRowsWithoutAsking) {
    import("n||9||p||a\r\nbad line\r\n");
    // The line without separators is passed over in silence: the good row is taken, and neither
    // the message nor the log mentions the other.
    EXPECT_EQ(ids(), std::vector<std::string>{"9"});
    EXPECT_FALSE(ui_.dialogs[0].save);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].title, gbk("温馨提示："));
    EXPECT_EQ(ui_.messages[0].text, gbk("已经成功导入宝贝列表！"));
    EXPECT_TRUE(logged().empty());
}

// A list that has rows is replaced only when the user says yes; anything else keeps it.
TEST_F(ImportTest, AsksBeforeItReplacesAListWithRows) {
    list_.appendItem("old", "", "x", "1");
    list_.appendItem("older", "", "x", "2");
    // Cancel must count as a refusal, just like No. Each pass queues one answer for the one
    // question it expects.
    for (app::MessageAnswer answer : {app::MessageAnswer::No, app::MessageAnswer::Cancel}) {
        ui_.answers.push_back(answer);
        import("n||9||p||a\r\n");
        EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2"}));
    }
    ASSERT_EQ(ui_.messages.size(), 2u);
    EXPECT_EQ(ui_.messages[0].buttons, app::MessageButtons::YesNo);
    EXPECT_EQ(ui_.messages[0].text, gbk("导入的列表将替换当前列表中的 2 个宝贝，是否继续？"));

    ui_.answers.push_back(app::MessageAnswer::Yes);
    import("n||9||p||a\r\n");
    EXPECT_EQ(ids(), std::vector<std::string>{"9"});
    // Two refused questions, the accepted question and the success notice make four, so the notice
    // has index 3.
    ASSERT_EQ(ui_.messages.size(), 4u);
    EXPECT_EQ(ui_.messages[3].text, gbk("已经成功导入宝贝列表！"));
}

// A file that holds no row is no list: whatever it is, the list stays and the user is told so.
TEST_F(ImportTest, AFileWithoutRowsChangesNothingAndSaysSo) {
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end. The last line has three separators like a proper row, yet must not be taken for one.
    const std::string binary("\x89PNG\r\n\x1A\n\0\0\0\rIHDR||a||b||c\r\n", 27);
    // Besides the empty file, the plain text and the binary data, the last case has a line with
    // only three fields and one whose four fields are all empty.
    for (const std::string& bytes : {std::string(), std::string("nothing here\r\n"), binary,
                                     std::string("a||b||c\r\n||||||\r\n")}) {
        // The list has a row in each pass, yet the only message expected is a plain notice. The
        // file must therefore be found empty before the question about replacing is asked.
        list_.replaceRows({ItemEntry{"old", "", "x", "1"}});
        // The fake collects messages across passes, so they are cleared for the count of one to
        // hold.
        ui_.messages.clear();
        import(bytes);
        EXPECT_EQ(ids(), std::vector<std::string>{"1"});
        ASSERT_EQ(ui_.messages.size(), 1u);
        EXPECT_EQ(ui_.messages[0].buttons, app::MessageButtons::Ok);
        EXPECT_EQ(ui_.messages[0].text, gbk("文件中没有可以导入的宝贝，宝贝列表没有改变！"));
    }
}

// Rows of the same item stay as the file has them (the run fetches each item once); the log
// counts them in one line.
TEST_F(ImportTest, KeepsRepeatedRowsAndCountsThem) {
    import("a||1||||x\r\nb||2||||x\r\nc||1||||x\r\nd||||||x\r\ne||||||x\r\nf|| 2||||x\r\ng||1||||x\r\n");
    // The three repeats are the third row, the last row, and " 2", which matches 2 apart from the
    // blank. The two rows without an ID are not counted as repeats, and the list keeps " 2" with
    // its blank.
    EXPECT_EQ(ids(), (std::vector<std::string>{"1", "2", "1", "", "", " 2", "1"}));
    EXPECT_EQ(logged(), std::vector<std::string>{
                            gbk("  导入的列表中有 3 个宝贝的ID与前面的宝贝重复，生成数据包时每个宝贝只下载一次！\r\n")});
}

TEST_F(ImportTest, AnUnreadableFileKeepsTheListAndIsReported) {
    list_.appendItem("old", "", "x", "1");
    ui_.files.push_back(dir_.file("gone.txt"));
    importList(list_, ui_, log_);
    EXPECT_EQ(list_.itemCount(), 1);
    // One message in total means that the read fails before any question about replacing the row.
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_NE(ui_.messages[0].text.find(gbk("导入失败")), std::string::npos);
}

// One row of the table below: the reply, whether a harvest is running, and how many of the two
// rows must remain. The name becomes part of the test's name.
struct ClearCase {
    const char* name;
    app::MessageAnswer answer;
    bool crawling;
    int left;
};

class ClearTest : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearTest, AsksFirstAndOnlyYesClears) {
    const ClearCase& c = GetParam();
    ItemList list;
    list.appendItem("a", "", "x", "1");
    list.appendItem("b", "", "x", "2");
    FakeUserInterface ui;
    ui.answers.push_back(c.answer);
    clearList(list, ui, c.crawling);
    EXPECT_EQ(list.itemCount(), c.left);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].buttons, app::MessageButtons::YesNo);
    // Searching backwards from position 0 can match only at the start, so this checks how the
    // question begins and leaves room for the harvest notice behind it.
    EXPECT_EQ(ui.messages[0].text.rfind(gbk("确定要清空列表中的 2 个宝贝吗？"), 0), 0u);
    // A harvest that goes on filling the list is named in the question.
    EXPECT_EQ(ui.messages[0].text.find(gbk("店铺采集仍在进行")) != std::string::npos, c.crawling);
}

// A running harvest changes the wording, not the outcome: Yes leaves 0 rows and No leaves 2 either
// way. GoogleTest accepts only letters, digits and underscores in the case names.
INSTANTIATE_TEST_SUITE_P(Answers, ClearTest,
                         ::testing::Values(ClearCase{"Yes", app::MessageAnswer::Yes, false, 0},
                                           ClearCase{"No", app::MessageAnswer::No, false, 2},
                                           ClearCase{"Cancel", app::MessageAnswer::Cancel, false, 2},
                                           ClearCase{"YesWhileCrawling", app::MessageAnswer::Yes, true, 0},
                                           ClearCase{"NoWhileCrawling", app::MessageAnswer::No, true, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ListCommands, ClearingAnEmptyListAsksNothing) {
    ItemList list;
    FakeUserInterface ui;
    // Even with a harvest running, an empty list leaves nothing to confirm.
    clearList(list, ui, true);
    EXPECT_TRUE(ui.messages.empty());
}

}  // namespace
}  // namespace quillet::itemlist
