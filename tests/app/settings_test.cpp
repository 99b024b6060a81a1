#include "app/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "app/file_bytes.h"
#include "app/output_format.h"
#include "text/gbk_codec.h"
#include "support/fake_user_interface.h"
#include "support/temp_dir.h"
#include "support/unicode_samples.h"

namespace quillet::app {
namespace {

using text::gbk;
using quillet::testing::FakeUserInterface;
using quillet::testing::TempDir;

// Gives each test a fresh home folder. The options folder inside it does not exist until
// writeFile, a save or the test itself makes it.
class SettingsTest : public ::testing::Test {
protected:
    std::string path() const { return Settings::settingsFilePath(home_.path().string()); }
    void writeFile(std::string_view bytes) {
        std::filesystem::create_directories(home_.path() / "options");
        ASSERT_TRUE(writeFileBytes(path(), bytes).ok());
    }
    std::string fileText() const { return readFileBytes(path()).bytes; }

    TempDir home_;
    FakeUserInterface ui_;
};

TEST_F(SettingsTest, AMissingFileGivesTheDefaults) {
    Settings settings(path());
    settings.loadSettings();
    SettingsPageState page = settings.page();
    EXPECT_TRUE(page.downloadDescPictures);
    EXPECT_FALSE(page.taobaoOnly);
    EXPECT_FALSE(page.priceAdjustEnabled);
    EXPECT_FALSE(page.stockOverrideEnabled);
    EXPECT_EQ(page.pricePercent, "");
    EXPECT_EQ(page.priceDecimals, "");
    EXPECT_EQ(page.stockValue, "");
    EXPECT_EQ(page.failurePolicyEntry, 2);
    EXPECT_FALSE(page.format4Selected);
    EXPECT_TRUE(page.format5Selected);
    // The policy is the selector's zero-based entry plus one: entry 2 gives 3, and no selection
    // (-1) gives 0.
    EXPECT_EQ(settings.pictureFailurePolicy(), 3);
    EXPECT_EQ(settings.outputFormat(), 5);
    // The mode joins two check boxes: 0 when downloading is off, 1 when it is on, 2 when it is on
    // with taobaoOnly.
    EXPECT_EQ(settings.descPictureMode(), 1);
}

TEST_F(SettingsTest, ANewFileHoldsEveryKeyInItsSection) {
    Settings settings(path());
    settings.loadSettings();
    settings.editPage([](SettingsPageState& p) {
        p.taobaoOnly = true;
        p.priceAdjustEnabled = true;
        p.pricePercent = "110";
        p.priceDecimals = "2";
        p.stockValue = "50";
        p.failurePolicyEntry = 1;
        p.replacements[0] = {"QQ", gbk("客服")};
        p.replacements[1] = {"a", "b"};
        p.replacements[2] = {"c", ""};
        p.format4Selected = true;
        p.format5Selected = false;
    });
    settings.saveSettings(ui_);
    // The whole file is compared, so the order of keys counts as well as their values. num=50 is
    // stored although the stock override is off, so a value typed earlier is not lost. The blank
    // third replacement shows where each one goes: "b" of the second pair is under to3, and to2 is
    // empty. Loading has to cross the two in the same way, or saved files would come back with
    // their replacements swapped.
    EXPECT_EQ(fileText(), gbk("[DL_PIC]\r\ndownload=真\r\ntaobao_only=真\r\nfall=2\r\n"
                              "[PR_INFO]\r\np_type=真\r\nn_type=假\r\nprice=110\r\nprice_num=2\r\n"
                              "num=50\r\n"
                              "[REPLACE]\r\n1=QQ\r\n2=a\r\n3=c\r\nto1=客服\r\nto3=b\r\nto2=\r\n"
                              "[SAVE]\r\ntype=4\r\n"));
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].title, gbk("提示"));
    EXPECT_EQ(ui_.messages[0].text, gbk("已经保存！"));
    EXPECT_EQ(settings.descPictureMode(), 2);
    EXPECT_EQ(settings.pictureFailurePolicy(), 2);
    EXPECT_EQ(settings.outputFormat(), 4);
}

TEST_F(SettingsTest, ASavedFileRestoresEveryControl) {
    Settings saved(path());
    saved.loadSettings();
    saved.editPage([](SettingsPageState& p) {
        p.downloadDescPictures = true;
        p.taobaoOnly = false;
        p.priceAdjustEnabled = true;
        // Full-width digits must come back as typed; saving does not turn them into plain ones.
        p.pricePercent = gbk("１２０");
        p.priceDecimals = "1";
        p.stockOverrideEnabled = true;
        p.stockValue = "7";
        p.failurePolicyEntry = 0;
        // All six texts differ, so a mix-up between any two fields breaks the page comparison
        // below.
        p.replacements = {ReplacementPair{"1a", "1b"}, ReplacementPair{"2a", "2b"},
                          ReplacementPair{"3a", "3b"}};
        p.format4Selected = false;
        p.format5Selected = true;
    });
    saved.saveSettings(ui_);

    Settings loaded(path());
    loaded.loadSettings();
    EXPECT_EQ(loaded.page(), saved.page());
    EXPECT_EQ(loaded.pictureFailurePolicy(), 1);
    EXPECT_EQ(loaded.outputFormat(), 5);
    EXPECT_EQ(loaded.descPictureMode(), 1);
    // The second pair's replacement is kept under to3, the third's under to2.
    EXPECT_NE(fileText().find("to3=2b"), std::string::npos);
    EXPECT_NE(fileText().find("to2=3b"), std::string::npos);
}

TEST_F(SettingsTest, TaobaoOnlyWithoutDownloadShowsCheckedButDisabled) {
    writeFile(gbk("[DL_PIC]\r\ndownload=假\r\ntaobao_only=真\r\n"));
    Settings settings(path());
    settings.loadSettings();
    EXPECT_TRUE(settings.page().taobaoOnly);
    EXPECT_FALSE(settings.page().taobaoOnlyEnabled);
    // The mark for taobaoOnly is kept on the page, but with downloading off it has no effect on
    // the mode.
    EXPECT_EQ(settings.descPictureMode(), 0);
}

TEST_F(SettingsTest, AnUnknownFallLeavesTheSelectorAndSavingStoresOnlyTheCheckBoxes) {
    // The values known for fall are 1 to 3, so 7 selects nothing.
    writeFile("[DL_PIC]\r\nfall=7\r\n[SAVE]\r\ntype=4\r\n");
    Settings settings(path());
    settings.loadSettings();
    EXPECT_EQ(settings.page().failurePolicyEntry, -1);
    EXPECT_EQ(settings.pictureFailurePolicy(), 0);
    settings.editPage([](SettingsPageState& p) {
        p.priceAdjustEnabled = true;
        p.pricePercent = "150";
    });
    settings.saveSettings(ui_);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].title, gbk("信息："));
    EXPECT_EQ(ui_.messages[0].text, gbk("请设置图片下载失败处理方式"));
    // Saving stops at the missing selection: the check boxes are already written, but price=150 is
    // not, and the old fall=7 and type=4 stay. Keys new to a section go at its end, and the new
    // [PR_INFO] section goes at the end of the file.
    EXPECT_EQ(fileText(), gbk("[DL_PIC]\r\nfall=7\r\ndownload=真\r\ntaobao_only=假\r\n"
                              "[SAVE]\r\ntype=4\r\n"
                              "[PR_INFO]\r\np_type=真\r\nn_type=假\r\n"));
    EXPECT_EQ(settings.pictureFailurePolicy(), 0);
}

TEST_F(SettingsTest, TheFormatIsCommittedOnlyBySaving) {
    Settings settings(path());
    settings.loadSettings();
    settings.editPage([](SettingsPageState& p) {
        p.format4Selected = true;
        p.format5Selected = false;
    });
    EXPECT_TRUE(settings.live().format4Selected);
    // live() already shows format 4, while the committed format is still the default 5.
    EXPECT_EQ(settings.outputFormat(), 5);
    settings.saveSettings(ui_);
    EXPECT_EQ(settings.outputFormat(), 4);
}

TEST_F(SettingsTest, TheUnicodeLayoutIsStoredUnderANameOfItsOwn) {
    Settings settings(path());
    settings.loadSettings();
    settings.editPage([](SettingsPageState& p) {
        p.format5Selected = false;
        p.format5UnicodeSelected = true;
    });
    EXPECT_EQ(settings.outputFormat(), kFormat5);
    settings.saveSettings(ui_);
    EXPECT_EQ(settings.outputFormat(), kFormat5Unicode);
    EXPECT_NE(fileText().find("[SAVE]\r\ntype=5u\r\n"), std::string::npos);

    Settings loaded(path());
    loaded.loadSettings();
    EXPECT_EQ(loaded.outputFormat(), kFormat5Unicode);
    EXPECT_FALSE(loaded.page().format4Selected);
    EXPECT_FALSE(loaded.page().format5Selected);
    EXPECT_TRUE(loaded.page().format5UnicodeSelected);

    // Whatever else a file holds is the 5.x layout in GBK, as before.
    for (const char* type : {"5", "5U", " 5u1", "6", "u", ""}) {
        writeFile(std::string("[SAVE]\r\ntype=") + type + "\r\n");
        Settings other(path());
        other.loadSettings();
        EXPECT_EQ(other.outputFormat(), kFormat5) << type;
        EXPECT_TRUE(other.page().format5Selected) << type;
        EXPECT_FALSE(other.page().format5UnicodeSelected) << type;
    }

    RunSettings earlier = loaded.runSettings();
    Settings restored(path());
    restored.loadSettings();
    earlier.outputFormat = kFormat4;
    restored.restore(earlier);
    EXPECT_TRUE(restored.page().format4Selected);
    EXPECT_FALSE(restored.page().format5UnicodeSelected);
    earlier.outputFormat = kFormat5Unicode;
    restored.restore(earlier);
    EXPECT_TRUE(restored.page().format5UnicodeSelected);
    EXPECT_FALSE(restored.page().format4Selected || restored.page().format5Selected);
}

TEST_F(SettingsTest, TextsKeepEveryCharacterThroughTheFile) {
    const std::string samples = quillet::testing::allUnicodeSamples();
    Settings saved(path());
    saved.loadSettings();
    saved.editPage([&samples](SettingsPageState& p) {
        p.replacements[0] = {gbk("客服") + samples, samples + "QQ"};
        p.stockValue = gbk("𠮷");
    });
    saved.saveSettings(ui_);
    // GBK's characters keep their GBK bytes; the rest are their four-byte sequences.
    EXPECT_NE(fileText().find(gbk("[REPLACE]\r\n1=客服") + samples + "\r\n"), std::string::npos);
    EXPECT_NE(fileText().find("num=\x95\x34\xB2\x35\r\n"), std::string::npos);
    Settings loaded(path());
    loaded.loadSettings();
    EXPECT_EQ(loaded.page(), saved.page());

    // A file an editor saved as UTF-8 with a signature reads the same.
    writeFile("\xEF\xBB\xBF[REPLACE]\n1=™𠮷\n");
    Settings fromUtf8(path());
    fromUtf8.loadSettings();
    EXPECT_EQ(fromUtf8.page().replacements[0].findText, gbk("™𠮷"));
}

TEST_F(SettingsTest, OddFilesAreReadWithoutHarm) {
    std::string longValue(30000, 'x');
    // One file with several oddities: a UTF-8 signature, section and key names in other letter
    // case, mixed line ends, an unknown key, an overlong value and a type that is neither 4 nor 5.
    writeFile("\xEF\xBB\xBF[dl_pic]\nDownload = 假\nunknown=1\r\n[PR_INFO]\r\np_type=真\n"
              "price=" + longValue + "\n[REPLACE]\n1=替换\n[SAVE]\ntype=9\n");
    Settings settings(path());
    settings.loadSettings();
    SettingsPageState page = settings.page();
    EXPECT_FALSE(page.downloadDescPictures);
    EXPECT_TRUE(page.priceAdjustEnabled);
    // The 30000 bytes are cut to 10239 instead of the value being dropped.
    EXPECT_EQ(page.pricePercent.size(), 10239u);
    // The file holds UTF-8 because of its signature, yet the page gets the text in GBK.
    EXPECT_EQ(page.replacements[0].findText, gbk("替换"));
    // type=9 is no known format, so the default stays.
    EXPECT_EQ(settings.outputFormat(), 5);
}

TEST_F(SettingsTest, SavingCreatesTheOptionsFolder) {
    Settings settings(path());
    settings.loadSettings();
    settings.saveSettings(ui_);
    EXPECT_TRUE(std::filesystem::exists(path()));
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, gbk("已经保存！"));
}

TEST_F(SettingsTest, AFailedSaveIsReportedInsteadOfTheSuccessMessage) {
    // A file where the options folder should be: the folder cannot be made.
    ASSERT_TRUE(writeFileBytes((home_.path() / "options").string(), "not a folder").ok());
    Settings settings(path());
    settings.loadSettings();
    settings.saveSettings(ui_);
    ASSERT_EQ(ui_.messages.size(), 1u);
    // Both checks are needed: the failure must be reported, and the success text must not appear
    // with it.
    EXPECT_EQ(ui_.messages[0].text.find(gbk("已经保存！")), std::string::npos);
    EXPECT_NE(ui_.messages[0].text.find(gbk("配置保存失败")), std::string::npos);
}

// A home folder that GBK cannot hold: the file goes there, not to a folder named after its GBK
// text ("h?").
TEST(SettingsHome, AFolderGbkCannotHoldKeepsTheSettings) {
    TempDir dir;
    const std::filesystem::path home = dir.path() / "h데🙂";
    FakeUserInterface ui;
    // The path is passed as a filesystem path, not as text, since these characters would be lost
    // on the way through GBK.
    Settings settings(Settings::settingsFilePath(home));
    settings.loadSettings();
    settings.editPage([](SettingsPageState& p) { p.pricePercent = "120"; });
    settings.saveSettings(ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, gbk("已经保存！"));
    EXPECT_TRUE(std::filesystem::is_regular_file(home / "options" / "options.ini"));
    // Exactly one entry in the parent folder shows that no second folder with a mangled name was
    // made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
    Settings again(Settings::settingsFilePath(home));
    again.loadSettings();
    EXPECT_EQ(again.page().pricePercent, "120");
}

TEST_F(SettingsTest, AFileThatCannotBeReadIsNeverReplaced) {
    std::filesystem::create_directories(home_.path() / "options");
    // Links that lead round in a circle: the file is there but no read reaches it.
    std::filesystem::create_symlink("loop.ini", path());
    std::filesystem::create_symlink("options.ini", home_.path() / "options" / "loop.ini");
    Settings settings(path());
    settings.loadSettings();
    settings.editPage([](SettingsPageState& p) { p.pricePercent = "120"; });
    settings.saveSettings(ui_);
    ASSERT_EQ(ui_.messages.size(), 1u);
    // The message must open with the headline and, by the size check below, go on with a reason
    // after the line break.
    EXPECT_EQ(ui_.messages[0].text.rfind(gbk("配置保存失败！\r\n"), 0), 0u);
    EXPECT_GT(ui_.messages[0].text.size(), gbk("配置保存失败！\r\n").size());
    // symlink_status looks at the link itself; status would try to follow the circle and fail.
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(path())));
    EXPECT_EQ(std::filesystem::read_symlink(path()), "loop.ini");
}

TEST_F(SettingsTest, SavingKeepsTheFilesModeAndLink) {
    std::filesystem::create_directories(home_.path() / "kept");
    const std::filesystem::path target = home_.path() / "kept" / "mine.ini";
    ASSERT_TRUE(writeFileBytes(target, "; mine\r\n[SAVE]\r\ntype=4\r\n").ok());
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::filesystem::create_directories(home_.path() / "options");
    // The target is relative to the options folder that holds the link, hence the leading "..".
    std::filesystem::create_symlink("../kept/mine.ini", path());
    Settings settings(path());
    settings.loadSettings();
    // The save has to write through the link: replacing the link with a plain file would leave
    // mine.ini stale and lose its permissions.
    settings.saveSettings(ui_);
    ASSERT_EQ(ui_.messages.size(), 1u);
    EXPECT_EQ(ui_.messages[0].text, gbk("已经保存！"));
    EXPECT_EQ(std::filesystem::read_symlink(path()), "../kept/mine.ini");
    // Read and write for the owner alone, as set above; a file created anew with default
    // permissions could be open to others.
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    std::string saved = readFileBytes(target).bytes;
    // The old bytes must still lead the file, comment included. type=4 was loaded into the page,
    // so saving writes the same value, and the new sections follow it.
    EXPECT_EQ(saved.rfind("; mine\r\n[SAVE]\r\ntype=4\r\n", 0), 0u);
    EXPECT_NE(saved.find("[DL_PIC]"), std::string::npos);
}

// Workers read the live values while the page is edited: each read is one whole state.
TEST_F(SettingsTest, LiveReadsSeeWholeEdits) {
    Settings settings(path());
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            LiveSettings live = settings.live();
            // Both fields start out equal and each edit sets them to the same number in one
            // callback. A read in the middle of an edit would show, say, 5 beside 4.
            ASSERT_EQ(live.pricePercent, live.stockValue);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        settings.editPage([i](SettingsPageState& p) {
            p.pricePercent = std::to_string(i);
            p.stockValue = std::to_string(i);
        });
    }
    // Must come before join, as the reader loops until it sees the flag.
    done = true;
    reader.join();
}

}  // namespace
}  // namespace quillet::app
