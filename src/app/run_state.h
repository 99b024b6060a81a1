#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace quillet::app {

// Proof that the caller holds the package lock of the current run. The lock itself belongs to
// the run's own control record, so that workers of a stopped run lock their run, not the next.
using PackageLockHeld = std::unique_lock<std::mutex>;

// The process-wide record of the current data-package run.
//
// `total` and the package location are fixed while a run is active; the claim, exit and record
// counters change only under the run's package lock, and the package text and the success count
// change together so that every record is counted exactly once.
class RunState {
public:
    // Starts a run of `total` items: counters 0, package text empty. False while a run is active.
    bool beginRun(std::int32_t total);
    // The run ended (normally or by a stop); failureCount = total - successCount.
    void endRun(const PackageLockHeld& held);
    bool runActive() const;

    std::int32_t total() const;

    // Next 1-based position; may pass `total`, which tells the worker that nothing is left.
    std::int32_t claimNext(const PackageLockHeld& held);
    std::int32_t claimedIndex(const PackageLockHeld& held) const;
    void appendRecord(const PackageLockHeld& held, std::string_view record);
    std::string packageText(const PackageLockHeld& held) const;
    std::int32_t successCount(const PackageLockHeld& held) const;
    // The new number of workers that left their loop; exactly one caller sees 5.
    std::int32_t countExit(const PackageLockHeld& held);

    std::int32_t failureCount() const;

    // Package location; refused (false) while a run is active.
    bool setPackagePaths(std::filesystem::path packageDir, std::filesystem::path packageBaseName);
    std::filesystem::path packageDir() const;
    std::filesystem::path packageBaseName() const;

    void setUserIdentity(std::string identity);
    std::string userIdentity() const;
    void setCaptureMode(std::string mode);
    std::string captureMode() const;

private:
    static void requireHeld(const PackageLockHeld& held);

    // Guards the fields below against torn reads between the UI thread and workers; the run's
    // package lock still orders the counters among the workers.
    mutable std::mutex mutex_;
    bool active_ = false;
    std::int32_t total_ = 0;
    std::int32_t claimedIndex_ = 0;
    std::int32_t exitedWorkers_ = 0;
    std::string packageText_;
    std::int32_t successCount_ = 0;
    std::int32_t failureCount_ = 0;
    std::filesystem::path packageDir_;
    std::filesystem::path packageBaseName_;
    std::string userIdentity_;
    std::string captureMode_;
};

}  // namespace quillet::app
