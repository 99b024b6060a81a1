/*
 * Converts between GBK and wide text by way of UTF-8: the codec handles GBK to and from UTF-8, and
 * the helpers here turn UTF-8 into one wchar_t per character and back.
 */
#include "parsing/wide_text.h"

#include "text/gbk_codec.h"

namespace quillet::parsing {
namespace {

static_assert(sizeof(wchar_t) == 4, "wide text holds one Unicode character per wchar_t");

// The UTF-8 here comes from the GBK codec and is therefore well formed.
std::wstring utf8ToWide(std::string_view utf8) {
    std::wstring wide;
    // The byte count is an upper bound for the characters, so the string does not grow in the
    // loop.
    wide.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length and the top bits, and each following byte adds six more.
        // E4 B8 AD has length 3: 4, then 138, then 4E2D (hex).
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1Fu
                        : length == 3 ? lead & 0x0Fu
                                      : lead & 0x07u;
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        }
        wide.push_back(static_cast<wchar_t>(code));
        i += length;
    }
    return wide;
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x110000) {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        // Codes past 10FFFF have no UTF-8 form. A negative wchar_t ends here too, as the cast
        // makes it a large unsigned value.
        out.push_back('?');
    }
}

}  // namespace

std::wstring gbkToWide(std::string_view gbkText) { return utf8ToWide(text::gbkToUtf8(gbkText)); }

std::string wideToGbk(std::wstring_view wideText) {
    std::string utf8;
    utf8.reserve(wideText.size());
    for (wchar_t c : wideText) {
        appendUtf8(utf8, static_cast<char32_t>(c));
    }
    return text::utf8ToGbk(utf8);
}

}  // namespace quillet::parsing
