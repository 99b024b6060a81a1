#include "app/package_paths.h"

#include <gtest/gtest.h>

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

TEST(DefaultPackagePath, NamesTheFileAfterTheSecondsSinceTheBase) {
    text::LocalDateTime at{2014, 12, 14, 10, 0, 0, 0};
    EXPECT_EQ(defaultPackagePath("/tool", at), "/tool/csv1418522400.csv");
    EXPECT_EQ(defaultPackagePath("/tool/", at), "/tool/csv1418522400.csv");
    EXPECT_EQ(defaultPackagePath("/", at), "/csv1418522400.csv");
}

TEST(DefaultPackagePath, AtTheBaseItEndsInCsvZeroAndDerivesACleanBaseName) {
    std::string path = defaultPackagePath("/tool", text::LocalDateTime{1970, 1, 1, 8, 0, 0, 0});
    EXPECT_EQ(path, "/tool/csv0.csv");
    EXPECT_EQ(derivePackagePaths(path).packageBaseName, "csv0");
    EXPECT_EQ(derivePackagePaths(defaultPackagePath("/a.b")).packageDir, "/a.b/");
}

}  // namespace
}  // namespace quillet::app
