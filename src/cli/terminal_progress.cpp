/*
 * Keeps one status line current by rewriting it in place from a worker thread. The worker calls
 * the sample function under `mutex_`, draws the result and sleeps on `wake_` until 250 ms pass or
 * the destructor sets `stopping_`. A thread that prints goes through aboveLine, which takes the
 * same lock, wipes the line, prints and redraws `last_`. Drawing and erasing happen with that lock
 * held, which keeps `drawn_` true to the screen.
 */
#include "cli/terminal_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "cli/terminal_text.h"
#include "text/gbk_codec.h"

namespace quillet::cli {

TerminalProgress::TerminalProgress(int fd) : fd_(fd) {
    active_ = ::isatty(fd_) == 1;
    if (!active_) {
        return;
    }
    sharesTerminal_ = ::isatty(1) == 1;
    thread_ = std::thread([this] {
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            // Read under the lock, so that setSample can take the function away for good.
            draw(sample_ ? sample_() : std::string());
            wake_.wait_for(lock, std::chrono::milliseconds(250), [this] { return stopping_; });
        }
    });
}

TerminalProgress::~TerminalProgress() {
    if (!active_) {
        return;
    }
    {
        // Released before the join, because the worker needs the lock to leave its wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    std::lock_guard lock(mutex_);
    erase();
}

void TerminalProgress::setSample(Sample sample) {
    // The sample runs with this non-recursive lock held, so it must not call setSample or
    // aboveLine itself.
    std::lock_guard lock(mutex_);
    sample_ = std::move(sample);
    if (!sample_) {
        erase();
    }
}

void TerminalProgress::aboveLine(const std::function<void()>& print) {
    if (!active_ || !sharesTerminal_) {
        print();
        return;
    }
    std::lock_guard lock(mutex_);
    const bool wasDrawn = drawn_;
    erase();
    print();
    if (wasDrawn && !stopping_) {
        draw(last_);
    }
}

std::string TerminalProgress::fitted(const std::string& utf8, int columns) {
    std::size_t at = 0;
    int used = 0;
    while (at < utf8.size()) {
        auto lead = static_cast<unsigned char>(utf8[at]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        int width = lead < 0x80 ? 1 : 2;
        // Stops before a character that would cross the limit or is cut short: with 5 columns,
        // three two-column characters become two, using 4.
        if (used + width > columns || at + length > utf8.size()) {
            break;
        }
        used += width;
        at += length;
    }
    return utf8.substr(0, at);
}

void TerminalProgress::draw(const std::string& gbkLine) {
    last_ = gbkLine;
    if (gbkLine.empty()) {
        erase();
        return;
    }
    // One column is left free, so that the cursor never wraps onto a line of its own.
    std::string shown = fitted(terminalText(text::gbkToUtf8(gbkLine), false), columns() - 1);
    // Clearing to the right comes after the text and removes the tail of a longer previous line.
    writeAll("\r" + shown + "\x1b[K");
    drawn_ = true;
}

void TerminalProgress::erase() {
    if (drawn_) {
        writeAll("\r\x1b[K");
        drawn_ = false;
    }
}

void TerminalProgress::writeAll(const std::string& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        // A signal interrupted the write before any byte went out, so it is repeated; other
        // failures drop the rest.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        written += static_cast<std::size_t>(n);
    }
}

int TerminalProgress::columns() const {
    winsize size{};
    if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20) {
        return size.ws_col;
    }
    return 80;
}

}  // namespace quillet::cli
