#include "app/run_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_dir.h"

namespace quillet::app {
namespace {

namespace fs = std::filesystem;

struct RunDirectoryCase {
    const char* label;
    std::optional<fs::path> chosen;
    bool writable;
    bool installed;
    std::string dataHome;
    std::string userHome;
    fs::path expected;
};

class ChooseRunDirectoryTest : public ::testing::TestWithParam<RunDirectoryCase> {};

TEST_P(ChooseRunDirectoryTest, FollowsTheRule) {
    const RunDirectoryCase& c = GetParam();
    RunDirectoryFacts facts;
    facts.chosen = c.chosen;
    facts.programDirectory = "/opt/tool";
    facts.programDirectoryWritable = c.writable;
    facts.installed = c.installed;
    facts.dataHome = c.dataHome;
    facts.userHome = c.userHome;
    EXPECT_EQ(chooseRunDirectory(facts), c.expected) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ChooseRunDirectoryTest,
    ::testing::Values(
        RunDirectoryCase{"portable copy", std::nullopt, true, false, "", "/home/s", "/opt/tool"},
        RunDirectoryCase{"portable copy, data home set", std::nullopt, true, false, "/data", "/home/s", "/opt/tool"},
        RunDirectoryCase{"read-only folder", std::nullopt, false, false, "", "/home/s",
                         "/home/s/.local/share/PelorinQuillet"},
        RunDirectoryCase{"read-only folder, data home set", std::nullopt, false, false, "/data", "/home/s",
                         "/data/PelorinQuillet"},
        RunDirectoryCase{"installed, writable (root, ~/.local)", std::nullopt, true, true, "", "/root",
                         "/root/.local/share/PelorinQuillet"},
        RunDirectoryCase{"relative data home is ignored", std::nullopt, false, true, "data", "/home/s",
                         "/home/s/.local/share/PelorinQuillet"},
        RunDirectoryCase{"no home at all", std::nullopt, false, true, "", "", ""},
        RunDirectoryCase{"--home wins over a writable folder", fs::path("/w"), true, false, "/data", "/home/s",
                         "/w"},
        RunDirectoryCase{"--home wins over the data home", fs::path("rel/w"), false, true, "/data", "/home/s",
                         "rel/w"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

RunDirectoryFacts installedFacts(const fs::path& dataHome) {
    RunDirectoryFacts facts;
    facts.programDirectory = "/usr/bin";
    facts.installed = true;
    facts.dataHome = dataHome.native();
    facts.userHome = "/nonexistent";
    return facts;
}

TEST(PrepareRunDirectory, MakesTheDataHomeWithItsOptionsFolderForTheUserAlone) {
    testing::TempDir data;
    const PreparedRunDirectory prepared = prepareRunDirectory(installedFacts(data.path() / "deeper"));
    ASSERT_TRUE(prepared.status.ok()) << prepared.status.reason();
    EXPECT_EQ(prepared.path, data.path() / "deeper" / "PelorinQuillet");
    EXPECT_TRUE(fs::is_directory(prepared.path / "options"));
    EXPECT_EQ(fs::status(prepared.path).permissions() & fs::perms::all, fs::perms::owner_all);
    // A second start finds it and keeps what the seller put there.
    std::ofstream(prepared.path / "options" / "options.ini") << "[x]\n";
    fs::permissions(prepared.path, fs::perms::group_read, fs::perm_options::add);
    const PreparedRunDirectory again = prepareRunDirectory(installedFacts(data.path() / "deeper"));
    ASSERT_TRUE(again.status.ok());
    EXPECT_TRUE(fs::exists(again.path / "options" / "options.ini"));
    EXPECT_NE(fs::status(again.path).permissions() & fs::perms::group_read, fs::perms::none);
}

TEST(PrepareRunDirectory, SaysSoWhenTheDataHomeCannotBeMade) {
    testing::TempDir data;
    std::ofstream(data.path() / "PelorinQuillet") << "a file in the way";
    const PreparedRunDirectory prepared = prepareRunDirectory(installedFacts(data.path()));
    EXPECT_FALSE(prepared.status.ok());
    EXPECT_NE(prepared.status.reason().find("PelorinQuillet"), std::string::npos);
}

TEST(PrepareRunDirectory, TakesAChosenOrOwnFolderAsItIs) {
    testing::TempDir data;
    RunDirectoryFacts facts = installedFacts(data.path());
    facts.chosen = data.path() / "chosen";
    PreparedRunDirectory prepared = prepareRunDirectory(facts);
    ASSERT_TRUE(prepared.status.ok());
    EXPECT_EQ(prepared.path, data.path() / "chosen");
    EXPECT_FALSE(fs::exists(data.path() / "chosen"));
    EXPECT_FALSE(fs::exists(data.path() / "PelorinQuillet"));
}

TEST(IsInstalledLayout, NeedsABinFolderWithTheDataFolderBeside) {
    testing::TempDir tree;
    fs::create_directories(tree.path() / "usr" / "bin");
    fs::create_directories(tree.path() / "build" / "bin");
    fs::create_directories(tree.path() / "usr" / "share");
    fs::create_directories(tree.path() / "portable");
    fs::create_directories(tree.path() / "share");
    EXPECT_TRUE(isInstalledLayout(tree.path() / "usr" / "bin"));
    EXPECT_FALSE(isInstalledLayout(tree.path() / "build" / "bin"));
    EXPECT_FALSE(isInstalledLayout(tree.path() / "portable"));
    EXPECT_FALSE(isInstalledLayout(tree.path() / "usr"));
}

}  // namespace
}  // namespace quillet::app
