#pragma once

#include <string>
#include <string_view>

namespace quillet::text {

// Each pair of characters gives one byte, the first the high half. Characters that are not
// hexadecimal digits count as 0; an odd last character is ignored.
std::string hexToBytes(std::string_view text);

// Two hexadecimal digits per byte, the high half first, in lower or upper case.
std::string bytesToHex(std::string_view bytes, bool upperCase = false);

}  // namespace quillet::text
