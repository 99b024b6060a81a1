#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "net/status.h"

namespace quillet::app {

// An initialisation file read the way the Windows profile-string functions read one: "[section]"
// lines and "key=value" lines, section and key names matched without regard to ASCII case,
// blanks around names and values dropped, the first matching section and key winning.
class ProfileFile {
public:
    // The value buffer of the profile functions: a value is cut to this size less one byte.
    static constexpr std::size_t kValueBufferSize = 10240;

    ProfileFile() = default;
    explicit ProfileFile(std::string bytes) : bytes_(std::move(bytes)) {}

    // A missing file reads as an empty one; `exists` tells which it was.
    static ProfileFile load(std::string_view gbkPath, bool* exists = nullptr);

    // The value, or `fallback` when the section or the key is missing.
    std::string readValue(std::string_view section, std::string_view key,
                          std::string_view fallback = {}) const;
    bool hasKey(std::string_view section, std::string_view key) const;

    const std::string& bytes() const { return bytes_; }

private:
    bool find(std::string_view section, std::string_view key, std::string* value) const;

    std::string bytes_;
};

}  // namespace quillet::app
