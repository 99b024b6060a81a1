#pragma once

#include <string>
#include <string_view>

// Conversion between GBK (code page 936) and UTF-8. A character the target cannot hold, or a
// byte sequence that is not valid in the source, becomes "?".
namespace quillet::text {

std::string gbkToUtf8(std::string_view gbkText);
std::string utf8ToGbk(std::string_view utf8Text);

// The GBK form of a UTF-8 literal of the source code: gbk("已经保存！").
inline std::string gbk(std::string_view utf8Text) { return utf8ToGbk(utf8Text); }

}  // namespace quillet::text
