#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/file_bytes.h"
#include "support/temp_dir.h"

// Test programs that include this define QUILLET_PROGRAM as the path of the quillet program.
namespace quillet::testing {

struct Outcome {
    int status = -1;
    bool overran = false;  // still running at the bound and killed
    std::string out;
    std::string err;
};

// The quillet program running with `args`, its output captured.
class QuilletProcess {
public:
    explicit QuilletProcess(const std::vector<std::string>& args)
        : outPath_(capture_.file("out")), errPath_(capture_.file("err")) {
        // Everything the child needs is made before the fork: the simulator's threads may hold
        // the allocator's locks at that moment, so the child may only call what takes none.
        std::string program = QUILLET_PROGRAM;
        std::vector<std::string> copies = args;
        std::vector<char*> argv;
        argv.push_back(program.data());
        for (std::string& arg : copies) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            int out = open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int err = open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(out, 1);
            dup2(err, 2);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
    }

    // Waits until standard output holds `text` `times` times; false when the program ended first
    // or it never came.
    bool waitForOutput(const std::string& text, int times = 1) {
        for (int wait = 0; wait < 12000; ++wait) {
            std::string out = app::readFileBytes(outPath_).bytes;
            int found = 0;
            for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) {
                ++found;
            }
            if (found >= times) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    pid_t pid() const { return pid_; }
    void interrupt() { kill(pid_, SIGINT); }
    void killNow() { kill(pid_, SIGKILL); }

    // Waits until the program ends; one still running after `bound` is killed and marked overrun,
    // so that a program that hangs fails its test instead of holding it.
    Outcome finish(std::chrono::seconds bound = std::chrono::seconds(600)) {
        int status = 0;
        bool overran = true;
        for (auto end = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < end;) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                overran = false;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (overran) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        Outcome outcome;
        outcome.overran = overran;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = app::readFileBytes(outPath_).bytes;
        outcome.err = app::readFileBytes(errPath_).bytes;
        return outcome;
    }

private:
    quillet::testing::TempDir capture_;
    std::string outPath_;
    std::string errPath_;
    pid_t pid_ = -1;
};

}  // namespace quillet::testing
