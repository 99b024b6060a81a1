#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "net/status.h"

// Whole-file reads and writes for paths held as GBK text, as every text of the core is.
namespace quillet::app {

// The file-system path of a GBK path text.
std::filesystem::path nativePath(std::string_view gbkPath);
// The GBK text of a file-system path.
std::string pathText(const std::filesystem::path& path);

struct FileRead {
    net::Status status = net::Status::success();
    std::string bytes;
};

FileRead readFileBytes(std::string_view gbkPath);

// Replaces the file's contents with `bytes`. The new contents go to a temporary file beside it
// first, so a failed write never leaves a half-written file in place of a good one. `durable`
// also waits until the bytes are on the disk (for files the seller keeps, not for pictures that
// can be fetched again).
net::Status writeFileBytes(std::string_view gbkPath, std::string_view bytes, bool durable = true);

}  // namespace quillet::app
