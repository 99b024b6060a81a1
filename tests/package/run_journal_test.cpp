#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/file_bytes.h"
#include "app/output_format.h"
#include "package/picture_steps.h"
#include "package/run_journal.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"

namespace quillet::package {
namespace {

using Kind = JournalContents::Kind;

// Fills the settings with values that the changes listed further down all differ from. Only the
// first replacement pair is set, so putting "x" into the second or third pair is a change as well.
// The space and the "%" in the pair must survive the journal's own separators.
app::RunSettings someSettings() {
    app::RunSettings settings;
    settings.outputFormat = 5;
    settings.descPictureMode = 1;
    settings.pictureFailurePolicy = 3;
    settings.live.priceAdjustEnabled = true;
    settings.live.pricePercent = "110";
    settings.live.priceDecimals = "2";
    settings.live.stockOverrideEnabled = true;
    settings.live.stockValue = "100";
    settings.live.replacements[0] = {text::gbk("旧 店"), text::gbk("新店%")};
    return settings;
}

class RunJournalTest : public ::testing::Test {
protected:
    // Built from the package's path, whose name holds a space and characters outside ASCII, so the
    // tests also cover such names on disk.
    std::filesystem::path journal() const { return RunJournal::pathFor(folder_.path() / "货品 包.csv"); }

    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const itemlist::ItemEntry& row : run_.rows) {
            out.push_back(row.itemId);
        }
        return out;
    }

    // Creates the journal of `run_` with `entries`, appended one by one.
    void write(const std::vector<JournalEntry>& entries) {
        // Passes no entries to carry over, so the file starts with the run alone. The ASSERT
        // macros return from this helper, not from the calling test, which goes on and then fails
        // at its own checks.
        RunJournal::Opened opened = RunJournal::create(journal(), run_, {});
        ASSERT_TRUE(opened.status.ok()) << opened.status.reason();
        for (const JournalEntry& entry : entries) {
            ASSERT_TRUE(opened.journal->append(entry).ok());
        }
    }
    // Reads with the run's own ids and settings, the case in which the journal should be
    // recognised. Tests of a mismatch call RunJournal::read themselves with altered arguments.
    JournalContents read() const { return RunJournal::read(journal(), ids(), run_.settings); }
    std::string bytes() const { return app::readFileBytes(journal()).bytes; }
    void setBytes(const std::string& text) const { ASSERT_TRUE(app::writeFileBytes(journal(), text).ok()); }

    quillet::testing::TempDir folder_;
    // Rows are counted from 1 in the entries: entry 2 carries the id "1 0%2" of the second row,
    // entry 5 the id "105" of the fifth. The texts hold a line break, spaces, "%", "|*|" and
    // commas, as well as empty fields, so a format that split on any of these unescaped would not
    // read back equal.
    JournalRun run_{"/old place/货品 包",
                    {{text::gbk("标题\r\n一"), "12.5", "http://item.localhost/item.htm?id=101", "101"},
                     {"b", "1", "a", "1 0%2"},
                     {"c|*|,", "", "", "103"},
                     {"d", "", "", "104"},
                     {"e", "", "", "105"}},
                    someSettings()};
    // Texts a shop could put into a record: line breaks, escapes, spaces, controls, GBK, "%".
    const std::vector<JournalEntry> entries_{
        {2, "1 0%2", false, text::gbk("|*|标题 A|*|,1,\"x\"\r\n"), {{"a b/c.jpg", 10}, {"x%1\n.tbi", 0}}},
        {5, "105", true, std::string("a\nb\rc\x1b[2J\x7f%0A %% \t") + std::string(1, '\0') + "\r\n", {}},
        {1, "101", false, "x\r\n", {{"p.tbi", 3}}},
    };
};

TEST_F(RunJournalTest, TheJournalLiesBesideThePackage) {
    EXPECT_EQ(journal(), folder_.path() / "货品 包.csv.journal");
}

TEST_F(RunJournalTest, TheRunAndItsEntriesReadBackExactlyWhateverTheyHold) {
    // The entries go in as rows 2, 5 and 1, and the comparison below expects that order, so
    // reading must not sort them by row. The "%0A" inside the second record is plain text and must
    // come back as three characters, not as a line feed.
    write(entries_);
    const std::string text = bytes();
    // One line per entry, per row, the header, the folder and the settings; nothing splits a line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 + 5 + 3);
    // The zero byte is added as a string of its own because a string built from a plain literal
    // ends at the first zero. Together with the count of line feeds this shows that control
    // characters are stored escaped.
    EXPECT_EQ(text.find_first_of(std::string("\r\x1b\x7f\t", 4) + std::string(1, '\0')), std::string::npos);
    JournalContents contents = read();
    EXPECT_EQ(contents.kind, Kind::ThisRun);
    EXPECT_EQ(contents.run, run_);
    EXPECT_EQ(contents.entries, entries_);
    EXPECT_EQ(contents.ignoredLines, 0);
}

TEST_F(RunJournalTest, ATornLastLineIsLeftOut) {
    write(entries_);
    const std::string whole = bytes();
    // Cutting one byte removes just the final line feed, and even then the third entry is dropped:
    // a line counts as written once its line feed is there. Cuts of 20 and 40 bytes end inside the
    // same line, so the first two entries remain and one line is ignored each time.
    for (std::size_t cut : {std::size_t{1}, std::size_t{20}, std::size_t{40}}) {
        setBytes(whole.substr(0, whole.size() - cut));
        JournalContents contents = read();
        EXPECT_EQ(contents.kind, Kind::ThisRun);
        EXPECT_EQ(contents.entries, std::vector<JournalEntry>(entries_.begin(), entries_.begin() + 2)) << cut;
        EXPECT_EQ(contents.ignoredLines, 1);
    }
}

TEST_F(RunJournalTest, ADamagedEntryIsLeftOutAndTheRestKept) {
    write(entries_);
    std::string text = bytes();
    std::size_t item = text.find(" item 5 ");
    ASSERT_NE(item, std::string::npos);
    // Flips the lowest bit of one byte within the entry of row 5. The line keeps its length and
    // its line feed, so the reader can still find the entry of row 1 after it. Damage in the
    // middle therefore costs one entry, not the rest of the file.
    text[item + 20] ^= 0x01;
    setBytes(text);
    JournalContents contents = read();
    EXPECT_EQ(contents.entries, (std::vector<JournalEntry>{entries_[0], entries_[2]}));
    EXPECT_EQ(contents.ignoredLines, 1);
}

TEST_F(RunJournalTest, RowsOutsideTheRunAndRepeatedRowsAreNotTaken) {
    // The run has five rows, so row 9 falls outside it. The third entry names row 2 again, with an
    // id that is not that row's, and must not replace the first one.
    write({entries_[0], {9, "9", false, "r\r\n", {}}, {2, "other", false, "again\r\n", {}}});
    EXPECT_EQ(read().entries, std::vector<JournalEntry>{entries_[0]});
}

TEST_F(RunJournalTest, AJournalOfAnotherListOrAnUnreadableOneIsAnotherRun) {
    // No file exists yet, which gives None. Once a file is there, even one that cannot be
    // understood gives OtherRun, so a caller can tell "nothing to resume" from "something in the
    // way".
    EXPECT_EQ(read().kind, Kind::None);
    write(entries_);
    std::vector<std::string> others = ids();
    // One changed id is enough to make another run, and so is a sixth id after the five. In the
    // first case the entries are withheld as well, so they cannot be applied to the wrong rows.
    others.back() = "999";
    JournalContents other = RunJournal::read(journal(), others, run_.settings);
    EXPECT_EQ(other.kind, Kind::OtherRun);
    EXPECT_TRUE(other.entries.empty());
    others = ids();
    others.push_back("106");
    EXPECT_EQ(RunJournal::read(journal(), others, run_.settings).kind, Kind::OtherRun);
    // The same items in another order are the same run.
    std::vector<std::string> reordered = ids();
    std::reverse(reordered.begin(), reordered.end());
    EXPECT_EQ(RunJournal::read(journal(), reordered, run_.settings).kind, Kind::ThisRun);

    const std::string whole = bytes();
    // Finds line borders by their line feeds: the search backwards from " settings " gives the
    // start of that line, the search forwards its end. Joining the text before and after then
    // removes exactly this one line and leaves the others whole.
    const std::size_t secondLine = whole.find('\n') + 1;
    const std::size_t settingsLine = whole.find(" settings ");
    const std::size_t settingsStart = whole.rfind('\n', settingsLine) + 1;
    const std::size_t settingsEnd = whole.find('\n', settingsLine) + 1;
    // Covers an empty file, a header with nothing usable after it, blank lines, a header alone,
    // and a journal complete but for its settings.
    for (const std::string& damaged :
         {std::string(), std::string("journal 2 x 5\n"), std::string("\n\n"),
          // A journal of the earlier kind, without its run's list and settings.
          whole.substr(0, secondLine),
          whole.substr(0, settingsStart) + whole.substr(settingsEnd)}) {
        setBytes(damaged);
        EXPECT_EQ(read().kind, Kind::OtherRun) << damaged;
    }
}

// Every setting that shapes a record tells the journal's records from those the run would make.
TEST_F(RunJournalTest, EverySettingThatShapesARecordMakesOtherSettings) {
    using Change = std::function<void(app::RunSettings&)>;
    // A setting that starts to influence records needs a row here. Without it, a journal that
    // ignored the setting would pass, and a resumed package could mix records made in two ways.
    const std::vector<std::pair<const char*, Change>> changes{
        {"layout", [](app::RunSettings& s) { s.outputFormat = 4; }},
        {"description pictures", [](app::RunSettings& s) { s.descPictureMode = 2; }},
        {"failure policy", [](app::RunSettings& s) { s.pictureFailurePolicy = 2; }},
        {"price switch", [](app::RunSettings& s) { s.live.priceAdjustEnabled = false; }},
        {"percentage", [](app::RunSettings& s) { s.live.pricePercent = "120"; }},
        {"decimals", [](app::RunSettings& s) { s.live.priceDecimals = "1"; }},
        {"stock switch", [](app::RunSettings& s) { s.live.stockOverrideEnabled = false; }},
        {"stock", [](app::RunSettings& s) { s.live.stockValue = "99"; }},
        {"4.x chosen", [](app::RunSettings& s) { s.live.format4Selected = true; }},
        {"find 1", [](app::RunSettings& s) { s.live.replacements[0].findText = "x"; }},
        {"replace 1", [](app::RunSettings& s) { s.live.replacements[0].replaceText = "x"; }},
        {"find 2", [](app::RunSettings& s) { s.live.replacements[1].findText = "x"; }},
        {"replace 2", [](app::RunSettings& s) { s.live.replacements[1].replaceText = "x"; }},
        {"find 3", [](app::RunSettings& s) { s.live.replacements[2].findText = "x"; }},
        {"replace 3", [](app::RunSettings& s) { s.live.replacements[2].replaceText = "x"; }},
    };
    write(entries_);
    ASSERT_EQ(read().kind, Kind::ThisRun);
    for (const auto& [what, change] : changes) {
        // Starts from the run's settings every time, so exactly one field differs and a failure
        // names the field that the comparison overlooks.
        app::RunSettings now = run_.settings;
        change(now);
        // The kind differs from OtherRun in what comes with it: entries and settings are still
        // returned, since the items are the same and the run can go on as it began.
        JournalContents contents = RunJournal::read(journal(), ids(), now);
        EXPECT_EQ(contents.kind, Kind::OtherSettings) << what;
        // What the journal holds is still there, to go on with its own settings.
        EXPECT_EQ(contents.run.settings, run_.settings) << what;
        EXPECT_EQ(contents.entries, entries_) << what;
    }
}

TEST_F(RunJournalTest, SettingsSavedDuringTheRunAreTheOnesThatHold) {
    RunJournal::Opened opened = RunJournal::create(journal(), run_, {});
    ASSERT_TRUE(opened.status.ok());
    ASSERT_TRUE(opened.journal->append(entries_[0]).ok());
    app::RunSettings saved = run_.settings;
    saved.live.pricePercent = "130";
    // Settings may be appended between entries, and the last ones written are those that count.
    // After the percentage goes from 110 to 130, reading with 130 gives ThisRun and reading with
    // 110 gives OtherSettings, while the entries on both sides of the change are kept.
    ASSERT_TRUE(opened.journal->appendSettings(saved).ok());
    ASSERT_TRUE(opened.journal->append(entries_[1]).ok());
    // The journal is still open at this point, so append and appendSettings must have brought
    // their lines to the file before they returned.
    JournalContents contents = RunJournal::read(journal(), ids(), saved);
    EXPECT_EQ(contents.kind, Kind::ThisRun);
    EXPECT_EQ(contents.entries, (std::vector<JournalEntry>{entries_[0], entries_[1]}));
    EXPECT_EQ(RunJournal::read(journal(), ids(), run_.settings).kind, Kind::OtherSettings);
}

TEST_F(RunJournalTest, ANewJournalCarriesTheTakenEntriesWithoutTheTornLine) {
    write(entries_);
    std::string text = bytes();
    // Takes five bytes off the third entry, so two entries are left to carry over.
    setBytes(text.substr(0, text.size() - 5));
    JournalContents contents = read();
    // Creates the new journal over the old file from what could be read. Appending to the torn
    // file instead would join the next entry to the broken line and lose both. That no line is
    // ignored afterwards shows the remains are gone.
    RunJournal::Opened opened = RunJournal::create(journal(), run_, contents.entries);
    ASSERT_TRUE(opened.status.ok());
    ASSERT_TRUE(opened.journal->append(entries_[2]).ok());
    JournalContents again = read();
    EXPECT_EQ(again.entries, entries_);
    EXPECT_EQ(again.ignoredLines, 0);
}

TEST_F(RunJournalTest, SettingAsideRenamesUnderAFreeName) {
    std::string error;
    // Each turn writes a fresh journal and moves it away. The files of earlier turns stay, so
    // ".old" is free once, and then the numbers start at 2. A journal set aside never overwrites
    // another.
    for (const char* expected : {".old", ".old-2", ".old-3"}) {
        write({entries_[0]});
        std::optional<std::filesystem::path> aside = RunJournal::setAside(journal(), &error);
        ASSERT_TRUE(aside) << error;
        EXPECT_EQ(*aside, std::filesystem::path(journal().native() + expected));
        EXPECT_FALSE(std::filesystem::exists(journal()));
        // The renamed file is read by inspect, which needs neither the list of ids nor the
        // settings.
        EXPECT_EQ(RunJournal::inspect(*aside).entries.size(), 1u);
    }
}

class TakeUpTest : public ::testing::Test {
protected:
    // Puts both pictures where the package is now: a.jpg with five bytes and an empty p.tbi, the
    // sizes that the entry records. The quotes in the folder name matter because a record doubles
    // quotes.
    void SetUp() override {
        std::filesystem::create_directories(present_ / "desc \"q\"");
        ASSERT_TRUE(app::writeFileBytes(present_ / "desc \"q\"" / "a.jpg", "12345").ok());
        ASSERT_TRUE(app::writeFileBytes(present_ / "p.tbi", "").ok());
    }

    // A record referring to its description picture in both forms, as the picture steps write them.
    std::string recordFor(const std::filesystem::path& folder, int format = app::kFormat5) const {
        const std::filesystem::path picture = folder.native() + "/desc \"q\"/a.jpg";
        return "\"<img src=\"\"" + localFileUrl(picture) + "\"\">\",\"" +
               text::replaceAll(localFileReference(picture, format), "\"", "\"\"") + "\",p:1:0:|;\r\n";
    }

    JournalEntry entry(const std::filesystem::path& folder, int format = app::kFormat5) const {
        return JournalEntry{1, "101", false, recordFor(folder, format), {{"desc \"q\"/a.jpg", 5}, {"p.tbi", 0}}};
    }

    // Must stay above present_, which is built from its path; members are initialised in the order
    // of their declaration.
    quillet::testing::TempDir folder_;
    const std::filesystem::path present_ = folder_.path() / "moved here" / "包";
    const std::filesystem::path recorded_ = "/gone/elsewhere/包";
};

TEST_F(TakeUpTest, ReferencesFollowThePackageToItsPresentFolder) {
    JournalEntry moved = entry(recorded_);
    ASSERT_TRUE(RunJournal::takeUp(moved, recorded_, present_, app::kFormat5));
    EXPECT_EQ(moved.record, recordFor(present_));
    EXPECT_EQ(moved.record.find("/gone/"), std::string::npos);

    JournalEntry stayed = entry(present_);
    ASSERT_TRUE(RunJournal::takeUp(stayed, present_, present_, app::kFormat5));
    EXPECT_EQ(stayed.record, recordFor(present_));
}

TEST_F(TakeUpTest, ReferencesTakeTheFormsOfTheirLayout) {
    // Moved into a folder whose name GBK cannot hold: the GBK package refers to it by URL only,
    // the Unicode package by its path as well.
    const std::filesystem::path present = folder_.path() / "™ moved" / "包";
    std::filesystem::create_directories(present / "desc \"q\"");
    ASSERT_TRUE(app::writeFileBytes(present / "desc \"q\"" / "a.jpg", "12345").ok());
    ASSERT_TRUE(app::writeFileBytes(present / "p.tbi", "").ok());
    for (int format : {app::kFormat5, app::kFormat5Unicode}) {
        JournalEntry moved = entry(recorded_, format);
        ASSERT_TRUE(RunJournal::takeUp(moved, recorded_, present, format)) << format;
        EXPECT_EQ(moved.record, recordFor(present, format)) << format;
        EXPECT_EQ(moved.record.find("/gone/"), std::string::npos) << format;
    }
    EXPECT_NE(recordFor(present, app::kFormat5Unicode).find(text::gbk("™ moved/")), std::string::npos);
    EXPECT_EQ(recordFor(present, app::kFormat5).find(text::gbk("™")), std::string::npos);
}

TEST_F(TakeUpTest, AMissingOrChangedPictureMeansFetchingAgain) {
    using Spoil = std::function<void(const std::filesystem::path&)>;
    const std::vector<std::pair<const char*, Spoil>> spoils{
        {"description picture gone", [](const std::filesystem::path& p) { std::filesystem::remove(p / "desc \"q\"" / "a.jpg"); }},
        {"main picture gone", [](const std::filesystem::path& p) { std::filesystem::remove(p / "p.tbi"); }},
        {"picture cut short",
         [](const std::filesystem::path& p) { ASSERT_TRUE(app::writeFileBytes(p / "desc \"q\"" / "a.jpg", "12").ok()); }},
        {"picture grown", [](const std::filesystem::path& p) { ASSERT_TRUE(app::writeFileBytes(p / "p.tbi", "x").ok()); }},
        {"folder in its place",
         [](const std::filesystem::path& p) {
             std::filesystem::remove(p / "p.tbi");
             std::filesystem::create_directory(p / "p.tbi");
         }},
    };
    for (const auto& [what, spoil] : spoils) {
        SetUp();
        std::filesystem::remove_all(present_ / "p.tbi");
        ASSERT_TRUE(app::writeFileBytes(present_ / "p.tbi", "").ok());
        spoil(present_);
        JournalEntry moved = entry(recorded_);
        EXPECT_FALSE(RunJournal::takeUp(moved, recorded_, present_, app::kFormat5)) << what;
    }
    // A name that leaves the folder is never looked at.
    for (const char* name : {"../outside.tbi", "/etc/hostname", "a/../../b"}) {
        JournalEntry hostile{1, "101", false, "x\r\n", {{name, 0}}};
        EXPECT_FALSE(RunJournal::takeUp(hostile, present_, present_, app::kFormat5)) << name;
    }
}

}  // namespace
}  // namespace quillet::package
