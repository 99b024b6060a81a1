#pragma once

#include <string>
#include <string_view>

// Unicode code points to and from UTF-8.
namespace quillet::text {

// The code points of UTF-8 text as the codecs write it (well formed); a sequence cut short at the
// end gives what its bytes hold.
std::u32string utf8CodePoints(std::string_view utf8);

// Appends the UTF-8 form of `code`; "?" for a value beyond Unicode.
void appendUtf8(std::string& out, char32_t code);

}  // namespace quillet::text
