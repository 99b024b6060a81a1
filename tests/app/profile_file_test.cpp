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
    // A key that is present but blank gives "", not the default "x"; the default is for a missing
    // key or section.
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
    base::Status unreadable = base::Status::failure("not asked");
    ProfileFile file = ProfileFile::load(dir.file("none.ini"), &unreadable);
    EXPECT_TRUE(unreadable.ok());
    EXPECT_EQ(file.readValue("S", "k", "d"), "d");
}

}  // namespace
}  // namespace quillet::app

namespace quillet::app {
namespace {

TEST(ProfileFileWrite, ANewFileGetsSectionsInTheOrderOfFirstUse) {
    ProfileFile file;
    file.writeValue("A", "x", "1");
    file.writeValue("B", "y", "");
    // "a" finds the section opened as "A", so z lands before [B] and the first spelling of the
    // header stays.
    file.writeValue("a", "z", "3");
    EXPECT_EQ(file.bytes(), "[A]\r\nx=1\r\nz=3\r\n[B]\r\ny=\r\n");
}

TEST(ProfileFileWrite, ChangesInPlaceAndKeepsEverythingElse) {
    ProfileFile file(
        "; comment\n"
        "[One]\n"
        "Key = old\n"
        "other=1\n"
        "\n"
        "[Two]\r\n"
        "k=v");
    // The rewritten line keeps the file's spelling "Key" and its bare \n but loses the spaces
    // around "=". Added lines end in \r\n.
    file.writeValue("ONE", "key", "new");
    file.writeValue("one", "added", "a");
    // "k=v" ends the file without a line end, so one must be added first, or the result would be
    // "k=vk2=w".
    file.writeValue("two", "k2", "w");
    file.writeValue("Three", "t", "3");
    EXPECT_EQ(file.bytes(),
              "; comment\n"
              "[One]\n"
              "Key=new\n"
              "other=1\n"
              "added=a\r\n"
              "\n"
              "[Two]\r\n"
              "k=v\r\n"
              "k2=w\r\n"
              "[Three]\r\n"
              "t=3\r\n");
    EXPECT_EQ(ProfileFile(file.bytes()).readValue("one", "KEY"), "new");
}

TEST(ProfileFileWrite, SaveCreatesTheMissingFolder) {
    quillet::testing::TempDir dir;
    ProfileFile file;
    file.writeValue("S", "k", "v");
    std::string path = dir.file("options/options.ini");
    ASSERT_TRUE(file.save(path).ok());
    EXPECT_EQ(ProfileFile::load(path).readValue("S", "k"), "v");
}

TEST(ProfileFile, AUtf8SignedFileIsReadAsTheGbkItHolds) {
    ProfileFile file("\xEF\xBB\xBF[DL_PIC]\r\ndownload=真\r\n");
    EXPECT_EQ(file.readValue("DL_PIC", "download"), "\xD5\xE6");
}

}  // namespace
}  // namespace quillet::app
