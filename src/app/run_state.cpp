/*
 * Keeps the counters, text and location of one run behind two locks. The caller takes the run's
 * package lock first and passes it as proof; the methods then take mutex_ for a short access and
 * call nothing that locks again, so the order is fixed. setPackagePaths() has to come before
 * beginRun(); claimNext() and appendRecord() follow for the items, and after endRun() the text and
 * counts stay readable until the next beginRun().
 */
#include "app/run_state.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace quillet::app {

void RunState::requireHeld(const PackageLockHeld& held) {
    // owns_lock() shows that a mutex is held, not which one; the caller must pass the lock of the
    // current run.
    if (!held.owns_lock()) {
        // A counter changed without the package lock would lose claims or records.
        std::fputs("RunState: package lock not held\n", stderr);
        std::abort();
    }
}

bool RunState::beginRun(std::int32_t total) {
    std::lock_guard lock(mutex_);
    if (active_) {
        return false;
    }
    active_ = true;
    total_ = total < 0 ? 0 : total;
    claimedIndex_ = 0;
    exitedWorkers_ = 0;
    packageText_.clear();
    successCount_ = 0;
    failureCount_ = 0;
    return true;
}

void RunState::endRun(const PackageLockHeld& held) {
    requireHeld(held);
    std::lock_guard lock(mutex_);
    active_ = false;
    // Items that were never claimed count as failures too: a run of 10 stopped after 7 records
    // gives 3.
    failureCount_ = total_ - successCount_;
}

bool RunState::runActive() const {
    std::lock_guard lock(mutex_);
    return active_;
}

std::int32_t RunState::total() const {
    std::lock_guard lock(mutex_);
    return total_;
}

std::int32_t RunState::claimNext(const PackageLockHeld& held) {
    requireHeld(held);
    std::lock_guard lock(mutex_);
    // Counting up before returning makes the first claim 1. With a total of 2, the third call
    // returns 3, past the last item.
    return ++claimedIndex_;
}

std::int32_t RunState::claimedIndex(const PackageLockHeld& held) const {
    requireHeld(held);
    std::lock_guard lock(mutex_);
    return claimedIndex_;
}

void RunState::appendRecord(const PackageLockHeld& held, std::string_view record) {
    requireHeld(held);
    std::lock_guard lock(mutex_);
    assert(successCount_ < claimedIndex_);
    // The text goes first: if the append throws, the record is not counted either.
    packageText_.append(record);
    ++successCount_;
}

std::string RunState::packageText(const PackageLockHeld& held) const {
    requireHeld(held);
    std::lock_guard lock(mutex_);
    return packageText_;
}

std::int32_t RunState::successCount(const PackageLockHeld& held) const {
    requireHeld(held);
    std::lock_guard lock(mutex_);
    return successCount_;
}

std::int32_t RunState::countExit(const PackageLockHeld& held) {
    requireHeld(held);
    std::lock_guard lock(mutex_);
    return ++exitedWorkers_;
}

std::int32_t RunState::failureCount() const {
    std::lock_guard lock(mutex_);
    return failureCount_;
}

bool RunState::setPackagePaths(std::filesystem::path packageDir, std::filesystem::path packageBaseName) {
    std::lock_guard lock(mutex_);
    if (active_) {
        return false;
    }
    packageDir_ = std::move(packageDir);
    packageBaseName_ = std::move(packageBaseName);
    return true;
}

std::filesystem::path RunState::packageDir() const {
    std::lock_guard lock(mutex_);
    return packageDir_;
}

std::filesystem::path RunState::packageBaseName() const {
    std::lock_guard lock(mutex_);
    return packageBaseName_;
}

// Accepted during a run as well, unlike the package paths.
void RunState::setUserIdentity(std::string identity) {
    std::lock_guard lock(mutex_);
    userIdentity_ = std::move(identity);
}

std::string RunState::userIdentity() const {
    std::lock_guard lock(mutex_);
    return userIdentity_;
}

void RunState::setCaptureMode(std::string mode) {
    std::lock_guard lock(mutex_);
    captureMode_ = std::move(mode);
}

std::string RunState::captureMode() const {
    std::lock_guard lock(mutex_);
    return captureMode_;
}

}  // namespace quillet::app
