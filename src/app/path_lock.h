#pragma once

#include <filesystem>

#include "base/status.h"

namespace quillet::app {

// An exclusive lock on a file path for as long as the object lives, so that two commands on the
// same package or list cannot lose each other's data. Every command agrees on one hidden lock file
// beside the file the path names (its links followed) and holds an advisory lock on it; the
// system drops the lock when the process ends, however it ends.
class PathLock {
public:
    // Takes the lock without waiting: busy() when another holder has it.
    static PathLock take(const std::filesystem::path& path);

    PathLock(PathLock&& other) noexcept;
    PathLock& operator=(PathLock&& other) noexcept;
    PathLock(const PathLock&) = delete;
    PathLock& operator=(const PathLock&) = delete;
    ~PathLock();

    bool held() const { return fd_ >= 0; }
    bool busy() const { return busy_; }
    // Why the lock is not held when it is neither held nor busy.
    const base::Status& status() const { return status_; }

    // The lock file of a path.
    static std::filesystem::path lockFileOf(const std::filesystem::path& path);

private:
    PathLock() = default;
    void release();

    int fd_ = -1;
    bool busy_ = false;
    base::Status status_ = base::Status::success();
    std::filesystem::path lockFile_;
};

}  // namespace quillet::app
