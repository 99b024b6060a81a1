#include "cli/stop_signals.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdint>

namespace quillet::cli {

StopSignals::StopSignals(std::function<void()> onStop) : onStop_(std::move(onStop)) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    signalFd_ = ::signalfd(-1, &signals, SFD_CLOEXEC);
    doneFd_ = ::eventfd(0, EFD_CLOEXEC);
    if (signalFd_ < 0 || doneFd_ < 0) {
        // Without them the signals keep their default action: the command ends at once.
        return;
    }
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // The watcher sleeps until a signal or the end comes: a command that is done ends at once
    // instead of waiting out a polling slice.
    watcher_ = std::thread([this] {
        bool stopped = false;
        pollfd waits[2] = {{signalFd_, POLLIN, 0}, {doneFd_, POLLIN, 0}};
        for (;;) {
            if (::poll(waits, 2, -1) < 0) {
                continue;
            }
            if (waits[1].revents != 0) {
                return;
            }
            signalfd_siginfo info{};
            if ((waits[0].revents & POLLIN) != 0 && ::read(signalFd_, &info, sizeof info) == sizeof info &&
                !stopped) {
                stopped = true;
                onStop_();
            }
        }
    });
}

StopSignals::~StopSignals() {
    if (watcher_.joinable()) {
        const std::uint64_t one = 1;
        while (::write(doneFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
        watcher_.join();
    }
    for (int fd : {signalFd_, doneFd_}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

}  // namespace quillet::cli
