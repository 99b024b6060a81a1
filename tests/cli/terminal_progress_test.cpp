/*
 * Runs TerminalProgress against a pseudo-terminal and against a pipe, and checks the cutting of a
 * line to a width on its own. In the terminal case the progress draws on the slave end while the
 * test collects the bytes from the master end, so the exact control sequences can be compared.
 */
#include "cli/terminal_progress.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "text/gbk_codec.h"

namespace quillet::cli {
namespace {

// Everything the other end has written so far.
std::string drain(int fd) {
    std::string out;
    char buffer[4096];
    pollfd wanted{fd, POLLIN, 0};
    // The zero timeout makes poll return at once when nothing is waiting, so the read never blocks
    // on a terminal that is still open.
    while (::poll(&wanted, 1, 0) > 0 && (wanted.revents & POLLIN) != 0) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

TEST(TerminalProgressTest, DrawsOnATerminalAndErasesItsLineAtTheEnd) {
    int master = -1;
    int slave = -1;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 24;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, &size), 0);
    std::string shown;
    {
        TerminalProgress progress(slave);
        EXPECT_TRUE(progress.active());
        std::atomic<int> samples{0};
        progress.setSample([&samples] {
            ++samples;
            return text::gbk("已完成 3/9 个宝贝");
        });
        // Waits at most 400 × 5 ms, about two seconds, for a second call of the sample: one call
        // alone would not show that drawing repeats.
        for (int wait = 0; wait < 400 && samples < 2; ++wait) {
            ::usleep(5000);
        }
        EXPECT_GE(samples.load(), 2);
        progress.setSample({});
        shown = drain(master);
        samples = 0;
        ::usleep(300000);
        EXPECT_EQ(samples.load(), 0);
    }
    // The progress is destroyed by now and the slave end is still open, so this picks up what the
    // destructor wrote.
    shown += drain(master);
    EXPECT_EQ(shown.rfind("\r已完成 3/9 个宝贝\x1b[K", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\x1b[K");
    ::close(master);
    ::close(slave);
}

TEST(TerminalProgressTest, WritesNothingWhereThereIsNoTerminal) {
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    {
        TerminalProgress progress(pipeEnds[1]);
        EXPECT_FALSE(progress.active());
        progress.setSample([] { return std::string("x"); });
        bool printed = false;
        progress.aboveLine([&printed] { printed = true; });
        EXPECT_TRUE(printed);
        ::usleep(300000);
    }
    ::close(pipeEnds[1]);
    char byte = 0;
    // A read gives 0 only when the write end is closed and no byte is left, so this proves that
    // nothing was written.
    EXPECT_EQ(::read(pipeEnds[0], &byte, 1), 0);
    ::close(pipeEnds[0]);
}

TEST(TerminalProgressTest, ALineIsCutToTheColumnsOfTheTerminal) {
    // A Chinese character takes two columns: "已完成" fills 6, the space makes 7 and the "3" makes 8.
    // At 5 columns the third character would need a sixth, so only "已完" stays.
    const std::pair<int, const char*> cases[] = {{20, "已完成 3/9 ab"}, {8, "已完成 3"}, {7, "已完成 "}, {6, "已完成"}, {5, "已完"}, {1, ""}};
    for (const auto& [columns, fitted] : cases) {
        EXPECT_EQ(TerminalProgress::fitted("已完成 3/9 ab", columns), fitted) << columns;
    }
}

}  // namespace
}  // namespace quillet::cli
