#include "itemlist/list_commands.h"

#include <gtest/gtest.h>

#include "app/file_bytes.h"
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
    EXPECT_EQ(app::readFileBytes(dir.file("out.txt")).bytes, gbk("宝贝||7||||http://x\r\n"));
}

// The user interface of a user who takes a while over the save dialog: rows come and go meanwhile.
class SlowChooser : public FakeUserInterface {
public:
    explicit SlowChooser(ItemList& list) : list_(list) {}
    std::optional<std::filesystem::path> chooseFile(const app::FileDialog& dialog) override {
        list_.deleteRow(1);
        list_.appendItem("late", "9.5", "http://late", "3");
        return FakeUserInterface::chooseFile(dialog);
    }

private:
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
    ui.files.push_back(std::nullopt);
    ui.files.push_back(std::nullopt);
    exportList(list, ui);
    importList(list, ui);
    EXPECT_EQ(list.itemCount(), 1);
    EXPECT_TRUE(ui.messages.empty());
}

TEST(ListCommands, ImportReplacesTheListAndSaysSo) {
    TempDir dir;
    ASSERT_TRUE(app::writeFileBytes(dir.file("in.txt"), "n||9||p||a\r\nbad line\r\n").ok());
    ItemList list;
    list.appendItem("old", "", "x", "1");
    FakeUserInterface ui;
    ui.files.push_back(dir.file("in.txt"));
    importList(list, ui);
    ASSERT_EQ(list.itemCount(), 1);
    EXPECT_EQ(list.rowText(1, 3), "9");
    EXPECT_FALSE(ui.dialogs[0].save);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].title, gbk("温馨提示："));
    EXPECT_EQ(ui.messages[0].text, gbk("已经成功导入宝贝列表！"));
}

TEST(ListCommands, ImportOfAFileWithoutValidLinesEmptiesTheList) {
    TempDir dir;
    ASSERT_TRUE(app::writeFileBytes(dir.file("in.txt"), "nothing here\r\n").ok());
    ItemList list;
    list.appendItem("old", "", "x", "1");
    FakeUserInterface ui;
    ui.files.push_back(dir.file("in.txt"));
    importList(list, ui);
    EXPECT_EQ(list.itemCount(), 0);
}

TEST(ListCommands, AnUnreadableImportKeepsTheListAndIsReported) {
    TempDir dir;
    ItemList list;
    list.appendItem("old", "", "x", "1");
    FakeUserInterface ui;
    ui.files.push_back(dir.file("gone.txt"));
    importList(list, ui);
    EXPECT_EQ(list.itemCount(), 1);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].text.find(gbk("导入失败")), std::string::npos);
}

}  // namespace
}  // namespace quillet::itemlist
