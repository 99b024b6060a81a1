#include "app/file_bytes.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "text/gbk_codec.h"
#include "support/temp_dir.h"

namespace quillet::app {
namespace {

TEST(FileBytes, WritesReplaceTheWholeFileAndLeaveNothingBeside) {
    quillet::testing::TempDir dir;
    std::string path = pathText(dir.path() / "宝贝.txt");
    ASSERT_TRUE(writeFileBytes(path, std::string("first\0long text", 15)).ok());
    ASSERT_TRUE(writeFileBytes(path, "\xB1\xA6").ok());
    FileRead read = readFileBytes(path);
    ASSERT_TRUE(read.status.ok());
    EXPECT_EQ(read.bytes, "\xB1\xA6");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "宝贝.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(FileBytes, FailuresNameThePath) {
    quillet::testing::TempDir dir;
    std::string missing = pathText(dir.path() / "no-such-folder" / "list.txt");
    net::Status written = writeFileBytes(missing, "x");
    EXPECT_FALSE(written.ok());
    EXPECT_NE(written.reason().find(missing), std::string::npos);
    FileRead read = readFileBytes(missing);
    EXPECT_FALSE(read.status.ok());
    EXPECT_NE(read.status.reason().find(missing), std::string::npos);
    EXPECT_FALSE(readFileBytes(pathText(dir.path())).status.ok());
}

}  // namespace
}  // namespace quillet::app
