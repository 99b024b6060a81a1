#pragma once

#include <string>
#include <string_view>

// The core's text to and from wide text (one wchar_t per Unicode character, a four-byte sequence
// included), for engines that work on characters. Bytes that are no character become "?".
namespace quillet::parsing {

std::wstring gbkToWide(std::string_view gbkText);
std::string wideToGbk(std::wstring_view wideText);

}  // namespace quillet::parsing
