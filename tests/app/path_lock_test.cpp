#include "app/path_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/file_bytes.h"
#include "text/gbk_codec.h"
#include "support/fifo_hang_guard.h"
#include "support/temp_dir.h"

namespace quillet::app {
namespace {

namespace fs = std::filesystem;

TEST(PathLock, ASecondTakerOfTheSameFileIsRefusedUntilTheFirstLetsGo) {
    quillet::testing::TempDir dir;
    fs::create_directories(dir.path() / "dir🙂");
    const fs::path package = dir.path() / "dir🙂" / "pkg.csv";
    fs::create_symlink("dir🙂/pkg.csv", dir.path() / "link.csv");
    {
        PathLock first = PathLock::take(package);
        ASSERT_TRUE(first.held()) << first.status().reason();
        // Every way of naming the file meets the same lock.
        for (const fs::path& other : {package, dir.path() / "dir🙂" / "." / "pkg.csv", dir.path() / "link.csv"}) {
            PathLock second = PathLock::take(other);
            EXPECT_FALSE(second.held()) << other;
            EXPECT_TRUE(second.busy()) << other;
        }
        PathLock elsewhere = PathLock::take(dir.path() / "dir🙂" / "pkg2.csv");
        EXPECT_TRUE(elsewhere.held());
        PathLock moved = std::move(first);
        EXPECT_TRUE(moved.held());
        EXPECT_TRUE(PathLock::take(package).busy());
    }
    EXPECT_TRUE(PathLock::take(package).held());
    // Nothing is left beside the package once the holders are gone.
    EXPECT_TRUE(fs::is_empty(dir.path() / "dir🙂"));
}

TEST(PathLock, AFolderThatTakesNoFileIsAFailureNotABusyLock) {
    quillet::testing::TempDir dir;
    PathLock lock = PathLock::take(dir.path() / "missing" / "pkg.csv");
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.busy());
    EXPECT_FALSE(lock.status().ok());
}

// Whatever stands at the lock file's name that is no regular file is refused at once: the lock
// is neither held nor busy, and the reason names the path to lock and what is wrong.
TEST(PathLock, ALockFileThatIsNoRegularFileIsRefusedAtOnce) {
    quillet::testing::TempDir dir;
    const fs::path package = dir.path() / "pkg.csv";
    const fs::path lockFile = PathLock::lockFileOf(package);
    ASSERT_EQ(::mkfifo(lockFile.c_str(), 0644), 0);
    quillet::testing::FifoHangGuard guard(lockFile);
    PathLock lock = PathLock::take(package);
    EXPECT_FALSE(lock.held());
    EXPECT_FALSE(lock.busy());
    EXPECT_NE(lock.status().reason().find(text::gbk("不是普通文件")), std::string::npos) << lock.status().reason();
    EXPECT_NE(lock.status().reason().find(pathText(package)), std::string::npos);
    EXPECT_TRUE(fs::is_fifo(lockFile));
    fs::remove(lockFile);
    fs::create_directory(lockFile);
    EXPECT_FALSE(PathLock::take(package).held());
    EXPECT_TRUE(fs::is_directory(lockFile));
}

}  // namespace
}  // namespace quillet::app
