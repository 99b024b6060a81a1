#include "app/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "text/gbk_codec.h"

namespace quillet::app {
namespace {

constexpr const char* kNotRegular = "不是普通文件";

base::Status failure(const char* what, const std::filesystem::path& path, const std::string& gbkReason) {
    return base::Status::failure(text::gbk(what) + " " + pathText(path) + text::gbk("：") + gbkReason);
}

base::Status failure(const char* what, const std::filesystem::path& path, int error) {
    return failure(what, path, text::utf8ToGbk(std::strerror(error)));
}

// A name of its own beside the target: short, so that it fits wherever the target's name fits,
// and hidden, so that a crash leaves nothing in the seller's view.
int openTemporary(const std::filesystem::path& target, std::filesystem::path* temporary) {
    // The process id keeps programs apart and the atomic counter keeps threads of one program
    // apart.
    static std::atomic<unsigned long> counter{0};
    const std::string prefix = ".quillet-" + std::to_string(::getpid()) + "-";
    for (;;) {
        *temporary = target.parent_path() / (prefix + std::to_string(counter.fetch_add(1)) + ".partial");
        int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // O_EXCL refuses a name already taken, perhaps left by an earlier process with the same
        // id, and the loop then tries the next number. Other errors return with errno still set
        // for the caller.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
}

}  // namespace

std::string pathText(const std::filesystem::path& path) { return text::utf8ToGbk(path.native()); }

std::optional<std::string> exactPathText(const std::filesystem::path& path) {
    std::string gbkText = pathText(path);
    // The text is converted back and compared: a character that became "?" does not return as
    // itself, so the result is nullopt.
    if (text::gbkToUtf8(gbkText) != path.native()) {
        return std::nullopt;
    }
    return gbkText;
}

std::filesystem::path fileNameOf(std::string_view gbkText) {
    return std::filesystem::path(text::gbkToUtf8(gbkText));
}

std::filesystem::path followLinks(std::filesystem::path path) {
    // As many hops as the system itself follows before it gives up.
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        // A path that is no link, does not exist or cannot be examined ends the walk, and the path
        // reached so far is the answer.
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)) || error) {
            break;
        }
        std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) {
            break;
        }
        // A relative link counts from the folder that holds it: /a/b pointing to c leads to /a/c.
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

OpenedFile openRegularFile(const std::filesystem::path& path, int flags, unsigned mode) {
    OpenedFile opened;
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) {
        const int error = errno;
        opened.missing = error == ENOENT;
        // A FIFO without a reader refuses a non-blocking open for writing: say what it is.
        struct stat named {};
        const bool special = error == ENXIO && ::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode);
        opened.status = special ? failure("无法打开文件", path, text::gbk(kNotRegular))
                                : failure("无法打开文件", path, error);
        return opened;
    }
    struct stat found {};
    // The descriptor is examined rather than the path, so the file checked is the file opened even
    // if the name is replaced in between.
    if (::fstat(fd, &found) != 0) {
        const int error = errno;
        ::close(fd);
        opened.status = failure("无法打开文件", path, error);
        return opened;
    }
    if (!S_ISREG(found.st_mode)) {
        ::close(fd);
        opened.status = failure("无法打开文件", path, text::gbk(kNotRegular));
        return opened;
    }
    // Regular files never block; the flag would only surprise whoever uses the descriptor later.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Set only after the checks pass, so each failure return above leaves -1; from here the caller
    // must close it.
    opened.fd = fd;
    return opened;
}

base::Status regularFileOrNothing(const std::filesystem::path& path) {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        // Nothing there, or a link to nothing yet: a write makes the file.
        return errno == ENOENT ? base::Status::success() : failure("无法使用文件", path, errno);
    }
    return S_ISREG(named.st_mode) ? base::Status::success() : failure("无法使用文件", path, text::gbk(kNotRegular));
}

bool namesSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    struct stat first {};
    struct stat second {};
    const bool firstExists = ::stat(a.c_str(), &first) == 0;
    const bool secondExists = ::stat(b.c_str(), &second) == 0;
    // If just one of the two can be examined they count as different; the comparison by place
    // below is for when neither can.
    if (firstExists || secondExists) {
        return firstExists && secondExists && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    // Folders are made absolute and canonical, even where their last parts do not exist yet. With
    // /w as current folder and no links, out/a.txt and /w/out/./a.txt both become /w/out/a.txt.
    auto place = [](const std::filesystem::path& path) {
        const std::filesystem::path target = followLinks(path);
        std::error_code error;
        std::filesystem::path folder = std::filesystem::absolute(target, error).parent_path();
        std::filesystem::path canonical = std::filesystem::weakly_canonical(folder, error);
        return (error ? folder.lexically_normal() : canonical) / target.filename();
    };
    return place(a) == place(b);
}

FileRead readFileBytes(const std::filesystem::path& path) {
    FileRead result;
    OpenedFile opened = openRegularFile(path, O_RDONLY);
    if (opened.fd < 0) {
        result.missing = opened.missing;
        result.status = opened.status;
        return result;
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(opened.fd, buffer, sizeof buffer);
        // A signal can interrupt a read before it delivers anything; that is no failure, so the
        // read is repeated.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result.status = failure("无法读取文件", path, errno);
            // Drops what was read so far, so a failed read never hands over part of a file as its
            // contents.
            result.bytes.clear();
            break;
        }
        if (n == 0) {
            break;
        }
        result.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(opened.fd);
    return result;
}

base::Status writeFileBytes(const std::filesystem::path& path, std::string_view bytes, bool durable) {
    const std::filesystem::path target = followLinks(path);
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode)) {
        return failure("无法写入文件", path, text::gbk(kNotRegular));
    }
    std::filesystem::path temporary;
    int fd = openTemporary(target, &temporary);
    if (fd < 0) {
        return failure("无法写入文件", path, errno);
    }
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return failure("无法写入文件", path, error);
    };
    if (replacing && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        return abandon(errno);
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return abandon(errno);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    if (durable && ::fsync(fd) != 0) {
        return abandon(errno);
    }
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return failure("无法写入文件", path, error);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temporary.c_str());
        return failure("无法写入文件", path, error);
    }
    return base::Status::success();
}

}  // namespace quillet::app
