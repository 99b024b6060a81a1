#include "text/html_entities.h"

#include <array>
#include <cstdint>
#include <utility>

#include "text/gbk_codec.h"
#include "text/utf8_text.h"

namespace quillet::text {
namespace {

// The named references of item titles and shop pages, with their code points.
constexpr std::array<std::pair<std::string_view, char32_t>, 39> kNamed{{
    {"amp", U'&'},      {"lt", U'<'},        {"gt", U'>'},       {"quot", U'"'},     {"apos", U'\''},
    {"nbsp", U' '},     {"ensp", U' '},      {"emsp", U' '},     {"thinsp", U' '},   {"yen", U'\u00A5'},
    {"copy", U'\u00A9'}, {"reg", U'\u00AE'},  {"trade", U'\u2122'}, {"deg", U'\u00B0'}, {"plusmn", U'\u00B1'},
    {"times", U'\u00D7'}, {"divide", U'\u00F7'}, {"middot", U'\u00B7'}, {"sect", U'\u00A7'}, {"para", U'\u00B6'},
    {"hellip", U'\u2026'}, {"mdash", U'\u2014'}, {"ndash", U'\u2013'}, {"lsquo", U'\u2018'}, {"rsquo", U'\u2019'},
    {"ldquo", U'\u201C'}, {"rdquo", U'\u201D'}, {"bull", U'\u2022'}, {"laquo", U'\u00AB'}, {"raquo", U'\u00BB'},
    {"permil", U'\u2030'}, {"larr", U'\u2190'}, {"rarr", U'\u2192'}, {"uarr", U'\u2191'}, {"darr", U'\u2193'},
    {"star", U'\u2606'}, {"cent", U'\u00A2'}, {"pound", U'\u00A3'}, {"euro", U'\u20AC'},
}};

// Longer numbers are no character: reading stops before they could overflow.
constexpr std::size_t kMaxDigits = 8;

bool isDigit(char c, bool hex) {
    return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

bool isNameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string gbkOf(char32_t cp) {
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
        return "?";
    }
    if (cp == 0xA0) {
        cp = U' ';
    }
    if (cp < 0x80) {
        return std::string(1, static_cast<char>(cp));
    }
    std::string utf8;
    appendUtf8(utf8, cp);
    return utf8ToGbk(utf8);
}

// The reference that starts at `text[at]` (an "&"): its length and its GBK text, or a length of
// 0 when none starts there.
std::pair<std::size_t, std::string> referenceAt(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;
    if (i < text.size() && text[i] == '#') {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        i += hex ? 1 : 0;
        const std::size_t digitsFrom = i;
        std::uint32_t value = 0;
        std::size_t significant = 0;
        while (i < text.size() && isDigit(text[i], hex)) {
            const char c = text[i];
            const std::uint32_t digit = c <= '9' ? static_cast<std::uint32_t>(c - '0')
                                                 : static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
            significant += value != 0 || digit != 0 ? 1 : 0;
            value = significant <= kMaxDigits ? value * (hex ? 16 : 10) + digit : 0x110000;
            ++i;
        }
        if (i == digitsFrom || i >= text.size() || text[i] != ';') {
            return {0, {}};
        }
        return {i + 1 - at, gbkOf(value)};
    }
    const std::size_t nameFrom = i;
    while (i < text.size() && isNameChar(text[i]) && i - nameFrom <= 8) {
        ++i;
    }
    if (i >= text.size() || text[i] != ';') {
        return {0, {}};
    }
    const std::string_view name = text.substr(nameFrom, i - nameFrom);
    for (const auto& [known, cp] : kNamed) {
        if (known == name) {
            return {i + 1 - at, gbkOf(cp)};
        }
    }
    return {0, {}};
}

}  // namespace

std::string decodeHtmlEntities(std::string_view gbkText) {
    std::string out;
    out.reserve(gbkText.size());
    std::size_t i = 0;
    // "&" (0x26) is never the second byte of a GBK character, so every "&" found opens a
    // character of its own.
    while (i < gbkText.size()) {
        const std::size_t amp = gbkText.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(gbkText.substr(i));
            break;
        }
        out.append(gbkText.substr(i, amp - i));
        auto [length, decoded] = referenceAt(gbkText, amp);
        if (length == 0) {
            out += '&';
            i = amp + 1;
        } else {
            out += decoded;
            i = amp + length;
        }
    }
    return out;
}

}  // namespace quillet::text
