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
    // A byte that is neither a lead byte nor a digit ends the character it belongs to (a single
    // byte, or the second of two), so the run of such bytes before `offset` starts on a character.
    // Without digits its bytes pair up from there and an odd run makes `offset` a second byte;
    // with digits, four-byte sequences may stand in it and only a walk tells.
    std::size_t run = 0;
    bool digits = false;
    while (run < offset) {
        const auto byte = static_cast<unsigned char>(text[offset - run - 1]);
        if (text::isSequenceDigit(byte)) {
            digits = true;
        } else if (!text::isLeadByte(byte)) {
            break;
        }
        ++run;
    }
    if (!digits) {
        return run % 2 == 0;
    }
    std::size_t at = offset - run;
    while (at < offset) {
        at += text::charLength(text, at);
    }
    return at == offset;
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
