#include "app/file_bytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <thread>
#include <utility>
#include <vector>

#include "text/gbk_codec.h"
#include "support/fifo_hang_guard.h"
#include "support/temp_dir.h"

namespace quillet::app {
namespace {

namespace fs = std::filesystem;

// Counts one level only, and the iterator leaves out "." and "..", so an empty folder gives 0.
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
    // The length is passed because the text holds a zero byte: 5 + 1 + 9 = 15 bytes, where a plain
    // literal would stop after "first". The next write is shorter, so any tail left from this one
    // would show.
    ASSERT_TRUE(writeFileBytes(path, std::string("first\0long text", 15)).ok());
    ASSERT_TRUE(writeFileBytes(path, "\xB1\xA6").ok());
    FileRead read = readFileBytes(path);
    ASSERT_TRUE(read.status.ok()) << read.status.reason();
    EXPECT_EQ(read.bytes, "\xB1\xA6");
    // A temporary file left behind would make this 2. The count after it does the same for the
    // parent, where a folder name changed on the way to GBK would show up as a second folder.
    EXPECT_EQ(entries(folder), 1u);
    EXPECT_EQ(entries(dir.path()), 1u);
}

// GBK has no place for the emoji or the Korean syllable. "a?b" holds a real question mark, the
// sign pathText also puts for a character it cannot write.
INSTANTIATE_TEST_SUITE_P(Names, FileBytesNames,
                         ::testing::Values("plain", "数据", "dir🙂", "h데", "a?b"));

TEST(FileBytes, FailuresNameThePath) {
    quillet::testing::TempDir dir;
    fs::path missing = dir.path() / "no-such-folder" / "list.txt";
    base::Status written = writeFileBytes(missing, "x");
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
    // These bits are 0640, which differs from the 0644 a new file commonly gets, so a replacement
    // that started afresh with default bits would be noticed.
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
    // The link's target is relative and counts from the link's own folder, not from the working
    // directory, so the write has to resolve it from there.
    fs::create_symlink("real/options.ini", link);
    ASSERT_TRUE(writeFileBytes(link, "new").ok());
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_EQ(fs::read_symlink(link), "real/options.ini");
    EXPECT_EQ(readFileBytes(target).bytes, "new");
    // Nothing temporary may stay beside the target either, which is in another folder than the
    // link.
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
    base::Status written = writeFileBytes(fifo, "x");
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
    // Four writers, "a" to "d", write 50 times each. Every content is 100000 copies of one letter,
    // so a mixture shows as a second letter and a cut write as another size.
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
    // This has to stop the test on failure, since the next line reads the first byte, which an
    // empty result does not have.
    ASSERT_EQ(bytes.size(), 100000u);
    EXPECT_EQ(bytes, std::string(100000, bytes[0]));
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(FileBytes, AFifoOrADeviceIsRefusedWithoutWaitingForAnotherProgram) {
    quillet::testing::TempDir dir;
    const fs::path fifo = dir.path() / "list.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // Opening a FIFO to read blocks until a writer comes, so a wrong implementation would hang the
    // test instead of failing it.
    quillet::testing::FifoHangGuard guard(fifo);
    // The device complements the FIFO: opening it does not block and reading it succeeds with no
    // bytes, so only a check of the file type can refuse it.
    for (const fs::path& path : {fifo, fs::path("/dev/null")}) {
        FileRead read = readFileBytes(path);
        EXPECT_FALSE(read.status.ok()) << path;
        EXPECT_FALSE(read.missing) << path;
        EXPECT_NE(read.status.reason().find(text::gbk("不是普通文件")), std::string::npos) << path;
        EXPECT_NE(read.status.reason().find(pathText(path)), std::string::npos) << path;
        // Reading, appending and creating are tried in turn, since the refusal must not depend on
        // the way the file is opened.
        for (int flags : {O_RDONLY, O_WRONLY | O_APPEND, O_RDWR | O_CREAT}) {
            OpenedFile opened = openRegularFile(path, flags);
            EXPECT_EQ(opened.fd, -1) << path << " " << flags;
            EXPECT_NE(opened.status.reason().find(text::gbk("不是普通文件")), std::string::npos)
                << path << " " << flags;
        }
        EXPECT_FALSE(regularFileOrNothing(path).ok()) << path;
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(FileBytes, ARegularFileOpensAsAskedAndMissingOneSaysSo) {
    quillet::testing::TempDir dir;
    const fs::path path = dir.path() / "pkg.csv.journal";
    // Nothing stands at the path yet, and that passes; the check turns away only what exists and
    // is not a regular file.
    EXPECT_TRUE(regularFileOrNothing(path).ok());
    // Without O_CREAT the open cannot make the file, so it has to report it missing.
    OpenedFile missing = openRegularFile(path, O_WRONLY | O_APPEND);
    EXPECT_TRUE(missing.missing);
    EXPECT_FALSE(missing.status.ok());
    ASSERT_TRUE(writeFileBytes(path, "head\n").ok());
    EXPECT_TRUE(regularFileOrNothing(path).ok());
    OpenedFile opened = openRegularFile(path, O_WRONLY | O_APPEND);
    ASSERT_GE(opened.fd, 0) << opened.status.reason();
    // A write that blocks never comes back as EAGAIN: the descriptor is an ordinary one again.
    EXPECT_EQ(::fcntl(opened.fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(::write(opened.fd, "line\n", 5), 5);
    ::close(opened.fd);
    // The new bytes stand after "head" and not over it, which shows that O_APPEND reached the open
    // call.
    EXPECT_EQ(readFileBytes(path).bytes, "head\nline\n");
}

// One row of the table: the paths are made by a function because links and copies can be set up
// only once the test's folder exists.
struct SameFileCase {
    const char* name;
    // Makes two paths in `dir` (the process works in `dir`) and says whether they name one file.
    std::function<std::pair<fs::path, fs::path>(const fs::path& dir)> make;
    bool same;
};

// GoogleTest finds this function by the argument's type and shows the case name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const SameFileCase& c, std::ostream* out) { *out << c.name; }

class NamesSameFileTest : public ::testing::TestWithParam<SameFileCase> {};

TEST_P(NamesSameFileTest, ComparesFilesNotSpellings) {
    quillet::testing::TempDir dir;
    fs::create_directories(dir.path() / "sub");
    ASSERT_TRUE(writeFileBytes(dir.path() / "a.csv", "a").ok());
    ASSERT_TRUE(writeFileBytes(dir.path() / "b.csv", "b").ok());
    const fs::path before = fs::current_path();
    // Relative paths in the table count from here. The working directory belongs to the whole
    // process, so it is put back at the end, before the temporary folder goes away.
    fs::current_path(dir.path());
    auto [first, second] = GetParam().make(dir.path());
    EXPECT_EQ(namesSameFile(first, second), GetParam().same) << first << " " << second;
    // The answer must not depend on the order, which matters most when only one of the two files
    // exists.
    EXPECT_EQ(namesSameFile(second, first), GetParam().same) << second << " " << first;
    fs::current_path(before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamesSameFileTest,
    ::testing::Values(
        SameFileCase{"OnePath", [](const fs::path&) { return std::pair<fs::path, fs::path>{"a.csv", "a.csv"}; }, true},
        SameFileCase{"DotSlash", [](const fs::path&) { return std::pair<fs::path, fs::path>{"./a.csv", "a.csv"}; },
                     true},
        SameFileCase{"AbsoluteAndRelative",
                     [](const fs::path& d) { return std::pair<fs::path, fs::path>{d / "a.csv", "sub/../a.csv"}; }, true},
        SameFileCase{"SymbolicLink",
                     [](const fs::path& d) {
                         // The target counts from "sub", where the link stands, so it leads up to
                         // the a.csv beside that folder.
                         fs::create_symlink("../a.csv", d / "sub" / "link.csv");
                         return std::pair<fs::path, fs::path>{"sub/link.csv", "a.csv"};
                     },
                     true},
        SameFileCase{"HardLink",
                     [](const fs::path& d) {
                         // Both names are equal entries for one file and neither is a link to
                         // follow, so resolving the paths would still give two spellings; the
                         // files themselves have to be compared.
                         fs::create_hard_link(d / "a.csv", d / "sub" / "hard.csv");
                         return std::pair<fs::path, fs::path>{"sub/hard.csv", "a.csv"};
                     },
                     true},
        SameFileCase{"NotMadeYetThroughALinkedFolder",
                     [](const fs::path& d) {
                         // new.csv does not exist, so there is no file to compare: the folders
                         // must be resolved and the last name compared.
                         fs::create_directory_symlink("sub", d / "folder");
                         return std::pair<fs::path, fs::path>{"folder/new.csv", "./sub/new.csv"};
                     },
                     true},
        SameFileCase{"ALinkToAFileNotMadeYet",
                     [](const fs::path& d) {
                         // The link exists but its target does not, so the link has to be followed
                         // by its text to reach the name the file would get.
                         fs::create_symlink("sub/new.csv", d / "dangling.csv");
                         return std::pair<fs::path, fs::path>{"dangling.csv", d / "sub" / "new.csv"};
                     },
                     true},
        SameFileCase{"TwoFiles", [](const fs::path&) { return std::pair<fs::path, fs::path>{"a.csv", "b.csv"}; },
                     false},
        SameFileCase{"ACopy",
                     [](const fs::path& d) {
                         // Same name and same content, yet a file of its own: a write to one would
                         // not change the other.
                         fs::copy_file(d / "a.csv", d / "sub" / "a.csv");
                         return std::pair<fs::path, fs::path>{"sub/a.csv", "a.csv"};
                     },
                     false},
        SameFileCase{"AFileAndOneNotMadeYet",
                     [](const fs::path&) { return std::pair<fs::path, fs::path>{"a.csv", "new.csv"}; }, false},
        SameFileCase{"TwoNotMadeYet",
                     [](const fs::path&) { return std::pair<fs::path, fs::path>{"new.csv", "sub/new.csv"}; }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PathText, IsExactWhenTheTextNamesTheFile) {
    EXPECT_EQ(exactPathText("/home/数据/a.csv"), text::gbk("/home/数据/a.csv"));
    EXPECT_EQ(pathText("/home/dir🙂/a.csv"), text::gbk("/home/dir🙂/a.csv"));
    EXPECT_EQ(exactPathText("/home/dir🙂/a.csv"), text::gbk("/home/dir🙂/a.csv"));
    EXPECT_EQ(exactPathText("/home/h데"), text::gbk("/home/h데"));
    EXPECT_EQ(exactPathText("/home/a?b"), "/home/a?b");
    // Bytes that are no UTF-8 have no text that names them.
    EXPECT_EQ(pathText("/home/a\xFF"), "/home/a?");
    EXPECT_EQ(exactPathText("/home/a\xFF"), std::nullopt);
}

}  // namespace
}  // namespace quillet::app
