#include "app/package_paths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "text/gbk_codec.h"

namespace quillet::app {
namespace {

struct PathCase {
    std::string path, dir, baseName;
};

class DerivePackagePathsTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(DerivePackagePathsTest, SplitsDirectoryAndBaseName) {
    PackagePaths paths = derivePackagePaths(GetParam().path);
    EXPECT_EQ(paths.packageDir, GetParam().dir);
    EXPECT_EQ(paths.packageBaseName, GetParam().baseName);
}

// The base name ends at the first dot, so "a.b.csv" gives "a", and a name with no dot gives none
// at all. Only dots after the last slash count: the one in "/out.d/data" is part of the folder.
INSTANTIATE_TEST_SUITE_P(
    Table, DerivePackagePathsTest,
    ::testing::Values(PathCase{"/tool/csv1418522400.csv", "/tool/", "csv1418522400"},
                      PathCase{"/out/a.b.csv", "/out/", "a"},
                      PathCase{"/out/.csv", "/out/", ""},
                      PathCase{"/out/data", "/out/", ""},
                      PathCase{"data.csv", "", "data"},
                      PathCase{"/out.d/data", "/out.d/", ""},
                      PathCase{"/", "/", ""},
                      PathCase{"", "", ""},
                      PathCase{text::gbk("/数据/宝贝.csv"), text::gbk("/数据/"), text::gbk("宝贝")}));

TEST(WithPackageExtension, AppendsCsvOnlyWhereThePathHasNoDotAtAll) {
    EXPECT_EQ(withPackageExtension("/out/data"), "/out/data.csv");
    EXPECT_EQ(withPackageExtension("/out/data.txt"), "/out/data.txt");
    EXPECT_EQ(withPackageExtension("/my.folder/data"), "/my.folder/data");
    EXPECT_EQ(withPackageExtension(text::gbk("/数据/宝贝")), text::gbk("/数据/宝贝.csv"));
}

TEST(DefaultPackagePath, NamesTheFileAfterTheSecondsSinceTheBase) {
    text::LocalDateTime at{2014, 12, 14, 10, 0, 0, 0};
    // The date is day 16418 from 1970-01-01, and 10:00 read as UTC+8 is 7200 seconds into it:
    // 16418 * 86400 + 7200 = 1418522400. The folder may come with or without its closing slash,
    // and the root does not get a second one.
    EXPECT_EQ(defaultPackagePath("/tool", at), "/tool/csv1418522400.csv");
    EXPECT_EQ(defaultPackagePath("/tool/", at), "/tool/csv1418522400.csv");
    EXPECT_EQ(defaultPackagePath("/", at), "/csv1418522400.csv");
}

TEST(DefaultPackagePath, AtTheBaseItEndsInCsvZeroAndDerivesACleanBaseName) {
    // Eight in the morning is the zero point of the count, because the clock is read as UTC+8.
    std::string path = defaultPackagePath("/tool", text::LocalDateTime{1970, 1, 1, 8, 0, 0, 0});
    EXPECT_EQ(path, "/tool/csv0.csv");
    EXPECT_EQ(derivePackagePaths(path).packageBaseName, "csv0");
    // This one takes the present time, so only the folder can be compared; its dot must not be
    // taken for the start of an extension.
    EXPECT_EQ(derivePackagePaths(defaultPackagePath("/a.b")).packageDir, "/a.b/");
}

// What stands in a folder (names ending in "/" are folders) and the name a package there gets.
struct FreshCase {
    const char* label;
    std::vector<std::string> present;
    std::string asked;
    std::string fresh;
};

class FreshPackagePathTest : public ::testing::TestWithParam<FreshCase> {};

TEST_P(FreshPackagePathTest, TakesTheFirstNameNothingOfAPackageUses) {
    testing::TempDir dir;
    for (const std::string& name : GetParam().present) {
        // Looks at the last character, so a name in the table must not be empty.
        if (name.back() == '/') {
            std::filesystem::create_directories(dir.path() / name);
        } else {
            // The stream is a temporary and closes at the end of the statement, so the file is
            // complete before the search begins.
            std::ofstream(dir.path() / name) << "x";
        }
    }
    const std::filesystem::path fresh = freshPackagePath(dir.path() / GetParam().asked);
    EXPECT_EQ(fresh, dir.path() / GetParam().fresh);
    // The name handed out must also pass the check that callers can make themselves.
    EXPECT_FALSE(packagePathTaken(fresh));
}

// A name is taken if its file, its folder or its journal exists. The search starts at the number
// the name has and only goes up, so csv100-7 leads to csv100-8. Just a number from 2 up without a
// leading zero is counted on; "a-1" and "a-02" are names like any other and get "-2" added. The
// number goes before the first dot, where the base name ends.
INSTANTIATE_TEST_SUITE_P(
    Table, FreshPackagePathTest,
    ::testing::Values(
        FreshCase{"nothing there", {}, "csv100.csv", "csv100.csv"},
        FreshCase{"the file", {"csv100.csv"}, "csv100.csv", "csv100-2.csv"},
        FreshCase{
            "file and the second", {"csv100.csv", "csv100-2.csv"}, "csv100.csv", "csv100-3.csv"},
        FreshCase{"only the picture folder", {"csv100/"}, "csv100.csv", "csv100-2.csv"},
        FreshCase{"only the journal", {"csv100.csv.journal"}, "csv100.csv", "csv100-2.csv"},
        FreshCase{"the second's folder", {"csv100.csv", "csv100-2/"}, "csv100.csv", "csv100-3.csv"},
        FreshCase{"the second's journal",
                  {"csv100.csv", "csv100-2.csv.journal"},
                  "csv100.csv",
                  "csv100-3.csv"},
        FreshCase{"a set-aside journal is no journal",
                  {"csv100.csv.journal.old"},
                  "csv100.csv",
                  "csv100.csv"},
        FreshCase{"a numbered name counts on", {"csv100-2.csv"}, "csv100-2.csv", "csv100-3.csv"},
        FreshCase{
            "a gap below is not gone back to", {"csv100-7.csv"}, "csv100-7.csv", "csv100-8.csv"},
        FreshCase{"a dash that is no number", {"a-b.csv"}, "a-b.csv", "a-b-2.csv"},
        FreshCase{"a number with a leading zero", {"a-02.csv"}, "a-02.csv", "a-02-2.csv"},
        FreshCase{"one is not a number of ours", {"a-1.csv"}, "a-1.csv", "a-1-2.csv"},
        FreshCase{"the number before the first dot", {"a.b.csv"}, "a.b.csv", "a-2.b.csv"},
        FreshCase{"another package with the same folder", {"a.old.csv", "a/"}, "a.csv", "a-2.csv"},
        FreshCase{"a folder in the file's place", {"data.csv/"}, "data.csv", "data-2.csv"},
        FreshCase{"a longer name is not this one",
                  {"csv1000.csv", "csv10-2x.csv"},
                  "csv10.csv",
                  "csv10.csv"}),
    [](const ::testing::TestParamInfo<FreshCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "the file"
        // becomes "the_file". Two labels must not become equal this way, since the names have to
        // be unique.
        std::string name = info.param.label;
        for (char& c : name) {
            // The cast is needed because isalnum is undefined for negative values, which a plain
            // char can have.
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(FreshPackagePath, ADanglingLinkTakesItsName) {
    testing::TempDir dir;
    // The target does not exist, so a check that follows links would call the name free although
    // the link occupies it.
    std::filesystem::create_symlink(dir.path() / "gone.csv", dir.path() / "p.csv");
    EXPECT_EQ(freshPackagePath(dir.path() / "p.csv"), dir.path() / "p-2.csv");
}

TEST(FreshPackagePath, APathWithoutABaseNameStaysAsItIs) {
    testing::TempDir dir;
    std::ofstream(dir.path() / ".csv") << "x";
    // The name starts with its dot, so the base name is empty and there is nothing to number; the
    // path comes back even though the file exists.
    EXPECT_EQ(freshPackagePath(dir.path() / ".csv"), dir.path() / ".csv");
}

TEST(FreshPackagePath, TheDefaultNameOfAnOccupiedSecondGetsANumber) {
    testing::TempDir dir;
    const text::LocalDateTime at{2014, 12, 14, 10, 0, 0, 0};
    const std::filesystem::path first = defaultPackagePath(dir.path(), at);
    EXPECT_EQ(freshPackagePath(first), first);
    // Only the picture folder is made, without the file, and that is enough to take the name. The
    // same second then gives the same default name, which gets "-2".
    std::filesystem::create_directories(derivePackagePaths(first).packageDir /
                                        derivePackagePaths(first).packageBaseName);
    EXPECT_EQ(freshPackagePath(defaultPackagePath(dir.path(), at)),
              dir.path() / "csv1418522400-2.csv");
}

TEST(PackageBusyMessage, NamesThePackage) {
    EXPECT_EQ(packageBusyMessage("/out/p.csv"),
              text::gbk("数据包 /out/p.csv 正由另一个命令生成，请等它结束后再试！"));
}

}  // namespace
}  // namespace quillet::app
