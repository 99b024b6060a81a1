#include "app/profile_file.h"

#include <filesystem>
#include <system_error>

#include "app/file_bytes.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"

namespace quillet::app {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && text::lowerText(a) == text::lowerText(b);
}

bool isHeader(std::string_view line) {
    line = trimmed(line);
    return !line.empty() && line.front() == '[';
}

// Text after the "]" is ignored, and without a "]" the name runs to the end of the line: "[ SAVE ]
// x" and "[SAVE" both give "SAVE". Only for lines that isHeader() accepts, since substr(1) throws
// on an empty one.
std::string_view headerName(std::string_view line) {
    line = trimmed(line);
    std::size_t close = line.find(']');
    return trimmed(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
}

// A value that reading would change (blanks at its ends dropped, a matching pair of quotes around
// it taken off) is written between quotes, which reading takes off again.
std::string storedValue(std::string_view value) {
    const bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                        value.back() == value.front();
    // For instance, "a" typed with its quotes is stored as ""a"", and reading takes off only the
    // outer pair.
    if (quoted || trimmed(value).size() != value.size()) {
        return "\"" + std::string(value) + "\"";
    }
    return std::string(value);
}

}  // namespace

ProfileFile::ProfileFile(std::string_view bytes) {
    // Declared outside the block below because `bytes` may become a view of it and is read until
    // the loop ends.
    std::string converted;
    // A file saved by an editor as UTF-8 with a signature: read its text as the GBK it stands for.
    if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        converted = text::utf8ToGbk(bytes.substr(kUtf8Bom.size()));
        bytes = converted;
    }
    while (!bytes.empty()) {
        std::size_t feed = bytes.find('\n');
        Line line;
        if (feed == std::string_view::npos) {
            line.text = std::string(bytes);
            bytes = {};
        } else {
            // The test for feed > 0 keeps the index in range on an empty line. With "a=1\r\nb" the
            // first line is "a=1" ending in "\r\n" and the second is "b" with no ending, so
            // bytes() can put the same text together again.
            bool crlf = feed > 0 && bytes[feed - 1] == '\r';
            line.text = std::string(bytes.substr(0, crlf ? feed - 1 : feed));
            line.ending = crlf ? "\r\n" : "\n";
            bytes.remove_prefix(feed + 1);
        }
        lines_.push_back(std::move(line));
    }
}

ProfileFile ProfileFile::load(const std::filesystem::path& path, base::Status* unreadable) {
    FileRead read = readFileBytes(path);
    if (unreadable != nullptr) {
        *unreadable = read.status.ok() || read.missing ? base::Status::success() : read.status;
    }
    return read.status.ok() ? ProfileFile(read.bytes) : ProfileFile();
}

bool ProfileFile::findSection(std::string_view section, Range* range) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (!isHeader(lines_[i].text) || !sameName(headerName(lines_[i].text), section)) {
            continue;
        }
        // For the lines "[A]", "x=1", "" and "[B]", section A gives {0, 3}: the blank line still
        // belongs to A.
        std::size_t end = i + 1;
        while (end < lines_.size() && !isHeader(lines_[end].text)) {
            ++end;
        }
        *range = Range{i, end};
        return true;
    }
    return false;
}

bool ProfileFile::findKey(const Range& range, std::string_view key, std::size_t* line) const {
    // Starts below the header, so that a header such as "[a=b]" is not taken for a key.
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        std::string_view text = lines_[i].text;
        std::size_t equals = text.find('=');
        if (equals != std::string_view::npos && sameName(trimmed(text.substr(0, equals)), key)) {
            *line = i;
            return true;
        }
    }
    return false;
}

std::string ProfileFile::readValue(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
    Range range{};
    std::size_t line = 0;
    if (!findSection(section, &range) || !findKey(range, key, &line)) {
        return std::string(fallback);
    }
    std::string_view text = lines_[line].text;
    // findKey() accepts only lines with a "=", so the find succeeds. The first one splits the
    // line: "a=b=c" gives "b=c".
    std::string_view value = trimmed(text.substr(text.find('=') + 1));
    // A value wrapped in matching quotes loses them, as the profile functions do.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    // Cut after the quotes are off, so they do not count towards the 10239 bytes.
    return std::string(value.substr(0, kValueBufferSize - 1));
}

bool ProfileFile::hasKey(std::string_view section, std::string_view key) const {
    Range range{};
    std::size_t line = 0;
    return findSection(section, &range) && findKey(range, key, &line);
}

void ProfileFile::insertLine(std::size_t at, std::string text) {
    // Without an ending on the line before, bytes() would run the two lines together.
    if (at > 0 && lines_[at - 1].ending.empty()) {
        lines_[at - 1].ending = "\r\n";
    }
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), "\r\n"});
}

void ProfileFile::writeValue(std::string_view section, std::string_view key,
                             std::string_view value) {
    Range range{};
    if (!findSection(section, &range)) {
        insertLine(lines_.size(), "[" + std::string(section) + "]");
        insertLine(lines_.size(), std::string(key) + "=" + storedValue(value));
        return;
    }
    std::size_t line = 0;
    if (findKey(range, key, &line)) {
        std::string_view text = lines_[line].text;
        // Keeps the file's own spelling of the key but not the blanks around "=": writing 7 to
        // "price" over "Price = 5" gives "Price=7".
        std::string name(trimmed(text.substr(0, text.find('='))));
        lines_[line].text = name + "=" + storedValue(value);
        return;
    }
    // After the section's last line that is not blank, so a blank line before the next section
    // stays where it is.
    std::size_t at = range.end;
    // The bound keeps the new key below the header even when the section holds nothing but blank
    // lines.
    while (at > range.header + 1 && trimmed(lines_[at - 1].text).empty()) {
        --at;
    }
    insertLine(at, std::string(key) + "=" + storedValue(value));
}

std::string ProfileFile::bytes() const {
    std::string out;
    for (const Line& line : lines_) {
        out.append(line.text).append(line.ending);
    }
    return out;
}

base::Status ProfileFile::save(const std::filesystem::path& path) const {
    std::error_code error;
    std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, error);
    }
    return writeFileBytes(path, bytes());
}

}  // namespace quillet::app
