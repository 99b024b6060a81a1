#include "app/profile_file.h"

#include "app/file_bytes.h"
#include "net/gbk_text.h"

namespace quillet::app {
namespace {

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
    return a.size() == b.size() && net::lowerText(a) == net::lowerText(b);
}

}  // namespace

ProfileFile ProfileFile::load(std::string_view gbkPath, bool* exists) {
    FileRead read = readFileBytes(gbkPath);
    if (exists != nullptr) {
        *exists = read.status.ok();
    }
    return ProfileFile(read.status.ok() ? std::move(read.bytes) : std::string());
}

bool ProfileFile::find(std::string_view section, std::string_view key, std::string* value) const {
    std::string_view rest = bytes_;
    bool inSection = false;
    bool sectionSeen = false;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = trimmed(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty() && line.front() == '[') {
            if (inSection) {
                // Only the first section of that name is read.
                return false;
            }
            std::size_t close = line.find(']');
            std::string_view name = trimmed(line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
            inSection = !sectionSeen && sameName(name, section);
            sectionSeen = sectionSeen || inSection;
            continue;
        }
        if (!inSection) {
            continue;
        }
        std::size_t equals = line.find('=');
        if (equals == std::string_view::npos || !sameName(trimmed(line.substr(0, equals)), key)) {
            continue;
        }
        std::string_view found = trimmed(line.substr(equals + 1));
        // A value wrapped in matching quotes loses them, as the profile functions do.
        if (found.size() >= 2 && (found.front() == '"' || found.front() == '\'') &&
            found.back() == found.front()) {
            found = found.substr(1, found.size() - 2);
        }
        if (found.size() > kValueBufferSize - 1) {
            found = found.substr(0, kValueBufferSize - 1);
        }
        if (value != nullptr) {
            *value = std::string(found);
        }
        return true;
    }
    return false;
}

std::string ProfileFile::readValue(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
    std::string value;
    return find(section, key, &value) ? value : std::string(fallback);
}

bool ProfileFile::hasKey(std::string_view section, std::string_view key) const {
    return find(section, key, nullptr);
}

}  // namespace quillet::app
