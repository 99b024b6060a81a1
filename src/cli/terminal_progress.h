#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quillet::cli {

// A one-line progress display on standard error, redrawn four times a second, drawn only when
// standard error is a terminal: piped or redirected, it writes nothing at all, so that a log
// captured from a command holds the log alone. When standard output is the same terminal, each
// log line is printed with the progress line out of its way (aboveLine).
class TerminalProgress {
public:
    // The line to show (GBK), read on the display's own thread; empty shows nothing.
    using Sample = std::function<std::string()>;

    explicit TerminalProgress(int fd = 2);
    // Erases the line and stops drawing.
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    bool active() const { return active_; }

    // What to show from now on; an empty function shows nothing. Once this returns, the display
    // no longer calls the function it replaced.
    void setSample(Sample sample);

    // Runs `print` (which writes a log line to standard output) so that the line it writes does
    // not land inside the progress line.
    void aboveLine(const std::function<void()>& print);

    // `utf8` cut to at most `columns` terminal columns (a character outside ASCII takes two).
    static std::string fitted(const std::string& utf8, int columns);

private:
    void draw(const std::string& gbkLine);
    void erase();
    void writeAll(const std::string& bytes);
    int columns() const;

    Sample sample_;
    int fd_;
    bool active_ = false;
    bool sharesTerminal_ = false;  // standard output goes to a terminal too
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool drawn_ = false;
    std::string last_;
    std::thread thread_;
};

}  // namespace quillet::cli
