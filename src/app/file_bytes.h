#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/status.h"

// Whole-file reads and writes. Paths stay file-system paths (UTF-8 on Linux) all the way to the
// open call; they become the core's text only where they are written into a text.
namespace quillet::app {

// The text of a path, for a log line, a message or the package; bytes that are no UTF-8 become
// "?".
std::string pathText(const std::filesystem::path& path);
// The text of a path when it names the file (its bytes are UTF-8); whether a GBK file can hold
// it is text::holdsOnlyGbk's to tell.
std::optional<std::string> exactPathText(const std::filesystem::path& path);
// The file-system name of a GBK text, such as a folder named after an item title. Not for paths
// the user gave: those are never GBK.
std::filesystem::path fileNameOf(std::string_view gbkText);

struct FileRead {
    base::Status status = base::Status::success();
    bool missing = false;  // the file does not exist, as opposed to one that cannot be read
    std::string bytes;
};

// Reads a regular file whole; anything else (a FIFO, a device, a folder) is refused at once.
FileRead readFileBytes(const std::filesystem::path& path);

struct OpenedFile {
    int fd = -1;  // owned by the caller; -1 on failure
    base::Status status = base::Status::success();
    bool missing = false;  // the file does not exist
};

// Opens `path` with `flags` (O_RDONLY, O_WRONLY | O_APPEND, O_CREAT, O_NOFOLLOW, ...) without ever
// waiting: a FIFO or a device would block the open or the first read until some other program
// shows up, so anything that is not a regular file is refused with a reason naming the path. The
// descriptor is closed on exec.
OpenedFile openRegularFile(const std::filesystem::path& path, int flags, unsigned mode = 0644);

// Success when nothing is at `path` or a regular file is (links followed); otherwise a failure
// naming the path, for a file a command will write or read later and must refuse now.
base::Status regularFileOrNothing(const std::filesystem::path& path);

// Replaces the file's contents with `bytes`. The new contents go to a temporary file of their own
// beside it first, so a failed write never leaves a half-written file in place of a good one and
// two writers never share one. A replaced file keeps its permission bits; a symbolic link keeps
// pointing where it did and its target is replaced. Anything that exists but is not a regular
// file is refused. `durable` also waits until the bytes are on the disk (for files the seller
// keeps, not for pictures that can be fetched again).
base::Status writeFileBytes(const std::filesystem::path& path, std::string_view bytes,
                           bool durable = true);

// Whether two paths name one file however they are spelt: relative or absolute, through "." and
// "..", a symbolic link or a hard link. Files that exist are compared by device and inode; a
// file not made yet by the folder it would be made in (its links followed) and its name.
bool namesSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The path with symbolic links of its last component followed, also a link whose target does
// not exist yet: the file a write replaces.
std::filesystem::path followLinks(std::filesystem::path path);

}  // namespace quillet::app
