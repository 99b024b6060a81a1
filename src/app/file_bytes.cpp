#include "app/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "text/gbk_codec.h"

namespace quillet::app {
namespace {

net::Status failure(const char* what, const std::filesystem::path& path, const std::string& gbkReason) {
    return net::Status::failure(text::gbk(what) + " " + pathText(path) + text::gbk("：") + gbkReason);
}

net::Status failure(const char* what, const std::filesystem::path& path, int error) {
    return failure(what, path, text::utf8ToGbk(std::strerror(error)));
}

// A name of its own beside the target: short, so that it fits wherever the target's name fits,
// and hidden, so that a crash leaves nothing in the seller's view.
int openTemporary(const std::filesystem::path& target, std::filesystem::path* temporary) {
    static std::atomic<unsigned long> counter{0};
    const std::string prefix = ".quillet-" + std::to_string(::getpid()) + "-";
    for (;;) {
        *temporary = target.parent_path() / (prefix + std::to_string(counter.fetch_add(1)) + ".partial");
        int fd = ::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
}

}  // namespace

std::string pathText(const std::filesystem::path& path) { return text::utf8ToGbk(path.native()); }

std::optional<std::string> exactPathText(const std::filesystem::path& path) {
    std::string gbkText = pathText(path);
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
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, error)) || error) {
            break;
        }
        std::filesystem::path link = std::filesystem::read_symlink(path, error);
        if (error) {
            break;
        }
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

FileRead readFileBytes(const std::filesystem::path& path) {
    FileRead result;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        result.missing = errno == ENOENT;
        result.status = failure("无法打开文件", path, errno);
        return result;
    }
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        result.bytes.append(buffer, n);
    }
    if (std::ferror(file)) {
        result.status = failure("无法读取文件", path, errno);
        result.bytes.clear();
    }
    std::fclose(file);
    return result;
}

net::Status writeFileBytes(const std::filesystem::path& path, std::string_view bytes, bool durable) {
    const std::filesystem::path target = followLinks(path);
    struct stat existing {};
    const bool replacing = ::stat(target.c_str(), &existing) == 0;
    if (replacing && !S_ISREG(existing.st_mode)) {
        return failure("无法写入文件", path, text::gbk("不是普通文件"));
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
    return net::Status::success();
}

}  // namespace quillet::app
