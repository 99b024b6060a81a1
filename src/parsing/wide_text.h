#pragma once

#include <string>
#include <string_view>

// GBK text to and from wide text (one wchar_t per Unicode character), for engines that work on
// characters. Bytes that are not GBK, and characters without a GBK form, become "?".
namespace quillet::parsing {

std::wstring gbkToWide(std::string_view gbkText);
std::string wideToGbk(std::wstring_view wideText);

}  // namespace quillet::parsing
