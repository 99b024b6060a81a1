#include <gtest/gtest.h>

#include <fstream>

#include "app/file_bytes.h"
#include "package/run_journal.h"
#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace quillet::package {
namespace {

using Kind = JournalContents::Kind;

class RunJournalTest : public ::testing::Test {
protected:
    std::filesystem::path journal() const { return RunJournal::pathFor(folder_.path() / "货品 包.csv"); }

    // Creates the journal of `identity` with `entries`, appended one by one.
    void write(const std::vector<JournalEntry>& entries, std::string_view identity = "id1", int total = 5) {
        RunJournal::Opened opened = RunJournal::create(journal(), identity, total, {});
        ASSERT_TRUE(opened.status.ok()) << opened.status.reason();
        for (const JournalEntry& entry : entries) {
            ASSERT_TRUE(opened.journal->append(entry).ok());
        }
    }
    std::string bytes() const { return app::readFileBytes(journal()).bytes; }
    void setBytes(const std::string& text) const { ASSERT_TRUE(app::writeFileBytes(journal(), text).ok()); }

    quillet::testing::TempDir folder_;
    // Texts a shop could put into a record: line breaks, escapes, spaces, controls, GBK, "%".
    const std::vector<JournalEntry> entries_{
        {2, "101", false, text::gbk("|*|标题 A|*|,1,\"x\"\r\n")},
        {5, "1 0%2", true, std::string("a\nb\rc\x1b[2J\x7f%0A %% \t") + std::string(1, '\0') + "\r\n"},
        {1, "", false, "x\r\n"},
    };
};

TEST_F(RunJournalTest, TheJournalLiesBesideThePackage) {
    EXPECT_EQ(journal(), folder_.path() / "货品 包.csv.journal");
}

TEST_F(RunJournalTest, EntriesReadBackExactlyWhateverTheyHold) {
    write(entries_);
    const std::string text = bytes();
    // One line per entry and the header; nothing of a record splits a line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    EXPECT_EQ(text.find_first_of(std::string("\r\x1b\x7f\t", 4) + std::string(1, '\0')), std::string::npos);
    JournalContents read = RunJournal::read(journal(), "id1", 5);
    EXPECT_EQ(read.kind, Kind::ThisRun);
    EXPECT_EQ(read.entries, entries_);
    EXPECT_EQ(read.ignoredLines, 0);
}

TEST_F(RunJournalTest, ATornLastLineIsLeftOut) {
    write(entries_);
    const std::string whole = bytes();
    for (std::size_t cut : {std::size_t{1}, std::size_t{20}, std::size_t{40}}) {
        setBytes(whole.substr(0, whole.size() - cut));
        JournalContents read = RunJournal::read(journal(), "id1", 5);
        EXPECT_EQ(read.kind, Kind::ThisRun);
        EXPECT_EQ(read.entries, std::vector<JournalEntry>(entries_.begin(), entries_.begin() + 2)) << cut;
        EXPECT_EQ(read.ignoredLines, 1);
    }
}

TEST_F(RunJournalTest, ADamagedLineIsLeftOutAndTheRestKept) {
    write(entries_);
    std::string text = bytes();
    std::size_t second = text.find('\n', text.find('\n') + 1) + 1;
    text[second + 40] ^= 0x01;
    setBytes(text);
    JournalContents read = RunJournal::read(journal(), "id1", 5);
    EXPECT_EQ(read.entries, (std::vector<JournalEntry>{entries_[0], entries_[2]}));
    EXPECT_EQ(read.ignoredLines, 1);
}

TEST_F(RunJournalTest, RowsOutsideTheRunAndRepeatedRowsAreNotTaken) {
    write({entries_[0], {9, "9", false, "r\r\n"}, {2, "other", false, "again\r\n"}});
    JournalContents read = RunJournal::read(journal(), "id1", 5);
    EXPECT_EQ(read.entries, std::vector<JournalEntry>{entries_[0]});
}

TEST_F(RunJournalTest, AJournalOfAnotherRunIsRecognised) {
    EXPECT_EQ(RunJournal::read(journal(), "id1", 5).kind, Kind::None);
    write(entries_);
    JournalContents other = RunJournal::read(journal(), "id2", 5);
    EXPECT_EQ(other.kind, Kind::OtherRun);
    EXPECT_TRUE(other.entries.empty());
    EXPECT_EQ(RunJournal::read(journal(), "id1", 6).kind, Kind::OtherRun);
    for (const std::string& garbage : {std::string(), std::string("journal 1 id1 5\n"), std::string("\n\n")}) {
        setBytes(garbage);
        EXPECT_EQ(RunJournal::read(journal(), "id1", 5).kind, Kind::OtherRun) << garbage;
    }
}

TEST_F(RunJournalTest, TheIdentityTellsListsLayoutsAndSettingsApartButNotTheOrder) {
    app::LiveSettings live;
    const std::string base = RunJournal::runIdentity({"1", "2"}, 5, 1, 1, live);
    EXPECT_EQ(base.size(), 32u);
    EXPECT_EQ(base, RunJournal::runIdentity({"1", "2"}, 5, 1, 1, live));
    EXPECT_EQ(base, RunJournal::runIdentity({"2", "1"}, 5, 1, 1, live));
    EXPECT_NE(base, RunJournal::runIdentity({"1", "2", "2"}, 5, 1, 1, live));
    EXPECT_NE(base, RunJournal::runIdentity({"12"}, 5, 1, 1, live));
    EXPECT_NE(base, RunJournal::runIdentity({"1", "2"}, 4, 1, 1, live));
    EXPECT_NE(base, RunJournal::runIdentity({"1", "2"}, 5, 0, 1, live));
    app::LiveSettings priced = live;
    priced.priceAdjustEnabled = true;
    EXPECT_NE(base, RunJournal::runIdentity({"1", "2"}, 5, 1, 1, priced));
    app::LiveSettings replaced = live;
    replaced.replacements[1].findText = "a";
    EXPECT_NE(base, RunJournal::runIdentity({"1", "2"}, 5, 1, 1, replaced));
}

TEST_F(RunJournalTest, ANewJournalCarriesTheTakenEntriesWithoutTheTornLine) {
    write(entries_);
    std::string text = bytes();
    setBytes(text.substr(0, text.size() - 5));
    JournalContents read = RunJournal::read(journal(), "id1", 5);
    RunJournal::Opened opened = RunJournal::create(journal(), "id1", 5, read.entries);
    ASSERT_TRUE(opened.status.ok());
    ASSERT_TRUE(opened.journal->append(entries_[2]).ok());
    JournalContents again = RunJournal::read(journal(), "id1", 5);
    EXPECT_EQ(again.entries, entries_);
    EXPECT_EQ(again.ignoredLines, 0);
}

TEST_F(RunJournalTest, SettingAsideRenamesUnderAFreeName) {
    std::string error;
    for (const char* expected : {".old", ".old-2", ".old-3"}) {
        write({entries_[0]});
        std::optional<std::filesystem::path> aside = RunJournal::setAside(journal(), &error);
        ASSERT_TRUE(aside) << error;
        EXPECT_EQ(*aside, std::filesystem::path(journal().native() + expected));
        EXPECT_FALSE(std::filesystem::exists(journal()));
        EXPECT_EQ(RunJournal::read(*aside, "id1", 5).entries.size(), 1u);
    }
}

}  // namespace
}  // namespace quillet::package
