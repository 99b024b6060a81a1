#pragma once

#include <chrono>
#include <thread>

namespace quillet::testing {

// Waits until `condition` holds, looking every few milliseconds without running an event loop
// (tests with a Qt event loop use QTRY_* instead); false when it still does not hold after
// `limit`.
template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace quillet::testing
