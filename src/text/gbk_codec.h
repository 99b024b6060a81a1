#pragma once

#include <string>
#include <string_view>

// The core's text is GB18030: every character GBK (code page 936) holds keeps its GBK bytes, the
// byte 0x80 stands for "€" as in code page 936, and every other character is a four-byte sequence
// (or one of the few double-byte codes GB18030 adds), so nothing is lost inside. These convert it
// to and from UTF-8 and into the files of other encodings. A byte sequence that is not valid in
// the source becomes "?".
namespace quillet::text {

std::string gbkToUtf8(std::string_view gbkText);
std::string utf8ToGbk(std::string_view utf8Text);

// The core's form of a UTF-8 literal of the source code: gbk("已经保存！").
inline std::string gbk(std::string_view utf8Text) { return utf8ToGbk(utf8Text); }

// What a character GBK cannot hold becomes in a GBK file, once for each of its code points.
enum class GbkFallback {
    Question,   // "?"
    Blank,      // " "
    Reference,  // a decimal numeric character reference of HTML: "&#8482;", "&#134071;"
};

// The text as a GBK file holds it: every character GBK holds keeps its bytes, and so do bytes
// that are no character at all (they pass as they came); any other character becomes its
// fallback.
std::string gbkFileText(std::string_view text, GbkFallback fallback);

// True when gbkFileText leaves the text as it is.
bool holdsOnlyGbk(std::string_view text);

// The text in UTF-16, little-endian, without a byte-order mark.
std::string utf16LeBytes(std::string_view text);

}  // namespace quillet::text
