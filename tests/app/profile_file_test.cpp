#include "app/profile_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quillet::app {
namespace {

TEST(ProfileFile, ReadsValuesLikeTheProfileFunctions) {
    ProfileFile file(
        "[DL_PIC]\r\n"
        "download=\xD5\xE6\r\n"
        "  Fall = 3  \r\n"
        "quoted=\"a b\"\r\n"
        "empty=\r\n"
        "[pr_info]\r\n"
        "price=120\r\n"
        "[DL_PIC]\r\n"
        "late=1\r\n");
    EXPECT_EQ(file.readValue("DL_PIC", "download"), "\xD5\xE6");
    EXPECT_EQ(file.readValue("dl_pic", "FALL"), "3");
    EXPECT_EQ(file.readValue("DL_PIC", "quoted"), "a b");
    EXPECT_EQ(file.readValue("DL_PIC", "empty", "x"), "");
    EXPECT_TRUE(file.hasKey("DL_PIC", "empty"));
    EXPECT_EQ(file.readValue("PR_INFO", "price"), "120");
    EXPECT_EQ(file.readValue("PR_INFO", "missing", "fallback"), "fallback");
    EXPECT_EQ(file.readValue("NOPE", "price", "fallback"), "fallback");
    // Only the first section of a name is read.
    EXPECT_FALSE(file.hasKey("DL_PIC", "late"));
}

TEST(ProfileFile, CutsValuesToTheBufferSize) {
    ProfileFile file("[S]\nk=" + std::string(20000, 'v') + "\n");
    EXPECT_EQ(file.readValue("S", "k").size(), ProfileFile::kValueBufferSize - 1);
}

TEST(ProfileFile, AMissingFileReadsAsEmpty) {
    quillet::testing::TempDir dir;
    bool exists = true;
    ProfileFile file = ProfileFile::load(dir.file("none.ini"), &exists);
    EXPECT_FALSE(exists);
    EXPECT_EQ(file.readValue("S", "k", "d"), "d");
}

}  // namespace
}  // namespace quillet::app
