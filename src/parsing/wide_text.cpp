#include "parsing/wide_text.h"

#include "text/gbk_codec.h"
#include "text/utf8_text.h"

namespace quillet::parsing {

static_assert(sizeof(wchar_t) == 4, "wide text holds one Unicode character per wchar_t");

std::wstring gbkToWide(std::string_view gbkText) {
    const std::u32string codes = text::utf8CodePoints(text::gbkToUtf8(gbkText));
    return std::wstring(codes.begin(), codes.end());
}

std::string wideToGbk(std::wstring_view wideText) {
    std::string utf8;
    utf8.reserve(wideText.size());
    for (wchar_t c : wideText) {
        text::appendUtf8(utf8, static_cast<char32_t>(c));
    }
    return text::utf8ToGbk(utf8);
}

}  // namespace quillet::parsing
