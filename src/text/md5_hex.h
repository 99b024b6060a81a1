#pragma once

#include <string>
#include <string_view>

namespace quillet::text {

// MD5 of the text's bytes as 32 lower-case hexadecimal digits, or with `shortForm` the 16 in
// the middle (characters 9 to 24).
std::string md5Hex(std::string_view text, bool shortForm = false);

}  // namespace quillet::text
