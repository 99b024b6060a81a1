#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace quillet::testing {

// What the test process holds: its threads, its open file descriptors and its resident memory.
struct ProcessResources {
    std::size_t threads = 0;
    std::size_t descriptors = 0;
    std::size_t residentKb = 0;

    static ProcessResources now() {
        ProcessResources r;
        r.threads = entries("/proc/self/task");
        // The directory listing holds a descriptor of its own while it reads.
        r.descriptors = entries("/proc/self/fd") - 1;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmRSS:", 0) == 0) {
                r.residentKb = std::stoul(line.substr(6));
            }
        }
        return r;
    }

    // The resources once threads and connections that are on their way out have gone: polls
    // until there are no more threads and descriptors than `baseline` holds or `limit` passes.
    static ProcessResources settledTo(const ProcessResources& baseline,
                                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto end = std::chrono::steady_clock::now() + limit;
        ProcessResources r = now();
        while ((r.threads > baseline.threads || r.descriptors > baseline.descriptors) &&
               std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            r = now();
        }
        return r;
    }

private:
    static std::size_t entries(const char* folder) {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
            ++count;
        }
        return count;
    }
};

}  // namespace quillet::testing
