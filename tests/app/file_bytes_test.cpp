#include "app/file_bytes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "text/gbk_codec.h"
#include "support/temp_dir.h"

namespace quillet::app {
namespace {

namespace fs = std::filesystem;

std::size_t entries(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Folder names GBK can hold and names it cannot: the file must land under the name given.
class FileBytesNames : public ::testing::TestWithParam<const char*> {};

TEST_P(FileBytesNames, WritesReplaceTheWholeFileUnderTheNameGivenAndLeaveNothingBeside) {
    quillet::testing::TempDir dir;
    fs::path folder = dir.path() / GetParam();
    fs::create_directories(folder);
    fs::path path = folder / "宝贝.txt";
    ASSERT_TRUE(writeFileBytes(path, std::string("first\0long text", 15)).ok());
    ASSERT_TRUE(writeFileBytes(path, "\xB1\xA6").ok());
    FileRead read = readFileBytes(path);
    ASSERT_TRUE(read.status.ok()) << read.status.reason();
    EXPECT_EQ(read.bytes, "\xB1\xA6");
    EXPECT_EQ(entries(folder), 1u);
    EXPECT_EQ(entries(dir.path()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Names, FileBytesNames,
                         ::testing::Values("plain", "数据", "dir🙂", "h데", "a?b"));

TEST(FileBytes, FailuresNameThePath) {
    quillet::testing::TempDir dir;
    fs::path missing = dir.path() / "no-such-folder" / "list.txt";
    net::Status written = writeFileBytes(missing, "x");
    EXPECT_FALSE(written.ok());
    EXPECT_NE(written.reason().find(pathText(missing)), std::string::npos);
    FileRead read = readFileBytes(missing);
    EXPECT_FALSE(read.status.ok());
    EXPECT_TRUE(read.missing);
    EXPECT_NE(read.status.reason().find(pathText(missing)), std::string::npos);
    FileRead folder = readFileBytes(dir.path());
    EXPECT_FALSE(folder.status.ok());
    EXPECT_FALSE(folder.missing);
}

TEST(FileBytes, AReplacedFileKeepsItsPermissionBits) {
    quillet::testing::TempDir dir;
    fs::path path = dir.path() / "options.ini";
    ASSERT_TRUE(writeFileBytes(path, "old").ok());
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(writeFileBytes(path, "new").ok());
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(readFileBytes(path).bytes, "new");
}

TEST(FileBytes, ALinkKeepsPointingWhereItDidAndItsTargetIsReplaced) {
    quillet::testing::TempDir dir;
    fs::create_directories(dir.path() / "real");
    fs::path target = dir.path() / "real" / "options.ini";
    fs::path link = dir.path() / "options.ini";
    ASSERT_TRUE(writeFileBytes(target, "old").ok());
    fs::create_symlink("real/options.ini", link);
    ASSERT_TRUE(writeFileBytes(link, "new").ok());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), "real/options.ini");
    EXPECT_EQ(readFileBytes(target).bytes, "new");
    EXPECT_EQ(entries(dir.path() / "real"), 1u);
}

TEST(FileBytes, WhatIsNotARegularFileIsNeverReplaced) {
    quillet::testing::TempDir dir;
    fs::path folder = dir.path() / "pkg.csv";
    fs::create_directories(folder);
    EXPECT_FALSE(writeFileBytes(folder, "x").ok());
    EXPECT_TRUE(fs::is_directory(folder));
    fs::path fifo = dir.path() / "fifo.csv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    net::Status written = writeFileBytes(fifo, "x");
    EXPECT_FALSE(written.ok());
    EXPECT_NE(written.reason().find(text::gbk("不是普通文件")), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(entries(dir.path()), 2u);
}

// Writers of one file at once each write a whole file of their own: what stays is one of them.
TEST(FileBytes, WritersAtOnceNeverMixTheirBytes) {
    quillet::testing::TempDir dir;
    fs::path path = dir.path() / "pkg.csv";
    std::vector<std::thread> writers;
    for (char c = 'a'; c < 'e'; ++c) {
        writers.emplace_back([&path, c] {
            for (int i = 0; i < 50; ++i) {
                ASSERT_TRUE(writeFileBytes(path, std::string(100000, c), false).ok());
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    std::string bytes = readFileBytes(path).bytes;
    ASSERT_EQ(bytes.size(), 100000u);
    EXPECT_EQ(bytes, std::string(100000, bytes[0]));
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(PathText, IsExactOnlyWhenGbkHoldsEveryCharacter) {
    EXPECT_EQ(exactPathText("/home/数据/a.csv"), text::gbk("/home/数据/a.csv"));
    EXPECT_EQ(pathText("/home/dir🙂/a.csv"), "/home/dir?/a.csv");
    EXPECT_EQ(exactPathText("/home/dir🙂/a.csv"), std::nullopt);
    EXPECT_EQ(exactPathText("/home/h데"), std::nullopt);
    EXPECT_EQ(exactPathText("/home/a?b"), "/home/a?b");
}

}  // namespace
}  // namespace quillet::app
