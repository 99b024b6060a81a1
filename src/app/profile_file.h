#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/status.h"

namespace quillet::app {

// An initialisation file handled the way the Windows profile-string functions handle one:
// "[section]" lines and "key=value" lines in GBK, section and key names matched without regard to
// ASCII case, blanks around names and values dropped, the first matching section and key winning.
// A written value replaces the old one in place; a new key goes to the end of its section and a
// new section to the end of the file. Every other line is kept as it was.
class ProfileFile {
public:
    // The value buffer of the profile functions: a value is cut to this size less one byte.
    static constexpr std::size_t kValueBufferSize = 10240;

    ProfileFile() = default;
    explicit ProfileFile(std::string_view bytes);

    // A missing file reads as an empty one. So does a file that exists but cannot be read;
    // `unreadable` then tells why, so that it is never replaced by what was not read.
    static ProfileFile load(const std::filesystem::path& path, base::Status* unreadable = nullptr);

    // The value, or `fallback` when the section or the key is missing.
    std::string readValue(std::string_view section, std::string_view key,
                          std::string_view fallback = {}) const;
    bool hasKey(std::string_view section, std::string_view key) const;

    // An empty value is written as "key=". A value with blanks at its ends or a matching pair of
    // quotes around it is written between quotes, so that it reads back as it was.
    void writeValue(std::string_view section, std::string_view key, std::string_view value);

    std::string bytes() const;
    // Writes the file, creating its folder when it is missing.
    base::Status save(const std::filesystem::path& path) const;

private:
    struct Line {
        std::string text;
        std::string ending;  // "\r\n", "\n" or "" for a last line without one
    };
    struct Range {
        std::size_t header;  // index of the "[section]" line
        std::size_t end;     // one past the section's last line
    };

    bool findSection(std::string_view section, Range* range) const;
    bool findKey(const Range& range, std::string_view key, std::size_t* line) const;
    void insertLine(std::size_t at, std::string text);

    std::vector<Line> lines_;
};

}  // namespace quillet::app
