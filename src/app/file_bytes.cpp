#include "app/file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "text/gbk_codec.h"

namespace quillet::app {
namespace {

net::Status failure(const char* what, std::string_view gbkPath, int error) {
    return net::Status::failure(text::gbk(what) + " " + std::string(gbkPath) + text::gbk("：") +
                                text::utf8ToGbk(std::strerror(error)));
}

}  // namespace

std::filesystem::path nativePath(std::string_view gbkPath) {
    return std::filesystem::path(text::gbkToUtf8(gbkPath));
}

std::string pathText(const std::filesystem::path& path) { return text::utf8ToGbk(path.string()); }

FileRead readFileBytes(std::string_view gbkPath) {
    FileRead result;
    std::string native = nativePath(gbkPath).string();
    std::FILE* file = std::fopen(native.c_str(), "rb");
    if (file == nullptr) {
        result.status = failure("无法打开文件", gbkPath, errno);
        return result;
    }
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        result.bytes.append(buffer, n);
    }
    if (std::ferror(file)) {
        result.status = failure("无法读取文件", gbkPath, errno);
        result.bytes.clear();
    }
    std::fclose(file);
    return result;
}

net::Status writeFileBytes(std::string_view gbkPath, std::string_view bytes, bool durable) {
    std::filesystem::path target = nativePath(gbkPath);
    std::string temp = target.string() + ".partial";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        return failure("无法写入文件", gbkPath, errno);
    }
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return failure("无法写入文件", gbkPath, error);
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    int syncError = !durable || ::fsync(fd) == 0 ? 0 : errno;
    int closeError = ::close(fd) == 0 ? 0 : errno;
    if (syncError != 0 || closeError != 0) {
        int error = syncError != 0 ? syncError : closeError;
        ::unlink(temp.c_str());
        return failure("无法写入文件", gbkPath, error);
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return failure("无法写入文件", gbkPath, error);
    }
    return net::Status::success();
}

}  // namespace quillet::app
