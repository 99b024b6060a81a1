#include "parsing/text_scan.h"

#include <string.h>

#include "text/gbk_text.h"

namespace quillet::parsing {

bool isAllXmlSpace(std::string_view text) {
    for (char c : text) {
        if (!isXmlSpace(c)) {
            return false;
        }
    }
    return true;
}

bool isCharStart(std::string_view text, std::size_t offset) {
    // The byte before a run of lead-range bytes ends a character, so the run starts on a
    // character and its bytes pair up from there: an odd run makes `offset` a trail byte.
    std::size_t run = 0;
    while (run < offset && text::isLeadByte(static_cast<unsigned char>(text[offset - run - 1]))) {
        ++run;
    }
    return run % 2 == 0;
}

std::size_t findWhole(std::string_view text, std::string_view what, std::size_t from) {
    for (std::size_t at = text.find(what, from); at != npos; at = text.find(what, at + 1)) {
        if (isCharStart(text, at)) {
            return at;
        }
    }
    return npos;
}

std::size_t findWholeIgnoreCase(std::string_view text, std::string_view what, std::size_t from) {
    if (what.empty()) {
        return from <= text.size() ? from : npos;
    }
    char first = text::asciiLower(what[0]);
    for (std::size_t at = from; at < text.size() && text.size() - at >= what.size(); ++at) {
        if (text::asciiLower(text[at]) != first) {
            continue;
        }
        std::size_t k = 1;
        while (k < what.size() && text::asciiLower(text[at + k]) == text::asciiLower(what[k])) {
            ++k;
        }
        if (k == what.size() && isCharStart(text, at)) {
            return at;
        }
    }
    return npos;
}

std::size_t findLastWhole(std::string_view text, char c) {
    // memrchr rather than rfind: a tag's text can be tens of kilobytes long.
    std::size_t end = text.size();
    while (end > 0) {
        const void* found = ::memrchr(text.data(), c, end);
        if (found == nullptr) {
            return npos;
        }
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        if (isCharStart(text, at)) {
            return at;
        }
        end = at;
    }
    return npos;
}

}  // namespace quillet::parsing
