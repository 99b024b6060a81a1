#include "app/path_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "app/file_bytes.h"
#include "text/gbk_codec.h"
#include "text/md5_hex.h"

namespace quillet::app {

std::filesystem::path PathLock::lockFileOf(const std::filesystem::path& path) {
    const std::filesystem::path target = followLinks(path);
    // A hash keeps the name short whatever the file's name is.
    return target.parent_path() / (".quillet-" + text::md5Hex(target.filename().native(), true) + ".lock");
}

PathLock PathLock::take(const std::filesystem::path& path) {
    PathLock lock;
    lock.lockFile_ = lockFileOf(path);
    for (;;) {
        // Something else put at the lock file's name (a FIFO, a device) is refused, never waited on.
        OpenedFile opened = openRegularFile(lock.lockFile_, O_RDONLY | O_CREAT | O_NOFOLLOW);
        if (opened.fd < 0) {
            lock.status_ = base::Status::failure(text::gbk("无法锁定文件 ") + pathText(path) + text::gbk("：") +
                                                opened.status.reason());
            return lock;
        }
        const int fd = opened.fd;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            int error = errno;
            ::close(fd);
            lock.busy_ = error == EWOULDBLOCK;
            lock.status_ = base::Status::failure(text::gbk("无法锁定文件 ") + pathText(path) + text::gbk("：") +
                                                text::utf8ToGbk(std::strerror(error)));
            return lock;
        }
        // A holder removes the lock file before it lets go; a lock on a removed file locks nothing.
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) == 0 && ::stat(lock.lockFile_.c_str(), &named) == 0 &&
            locked.st_dev == named.st_dev && locked.st_ino == named.st_ino) {
            lock.fd_ = fd;
            return lock;
        }
        ::close(fd);
    }
}

PathLock::PathLock(PathLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), busy_(other.busy_), status_(std::move(other.status_)),
      lockFile_(std::move(other.lockFile_)) {}

PathLock& PathLock::operator=(PathLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
        busy_ = other.busy_;
        status_ = std::move(other.status_);
        lockFile_ = std::move(other.lockFile_);
    }
    return *this;
}

PathLock::~PathLock() { release(); }

void PathLock::release() {
    if (fd_ >= 0) {
        ::unlink(lockFile_.c_str());
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace quillet::app
