#pragma once

#include <string>
#include <string_view>

namespace quillet::text {

// Writes every byte for which `mustEncode` holds as "%" and two upper-case hexadecimal digits.
std::string percentEncode(std::string_view text, bool (*mustEncode)(unsigned char byte));

// True for every byte but the unreserved ones of an address (letters, digits, "-", ".", "_", "~"):
// what a value needs so that it reaches the server as one value, unchanged.
bool isReservedByte(unsigned char byte);

}  // namespace quillet::text
