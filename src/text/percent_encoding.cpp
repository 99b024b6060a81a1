/*
 * Percent-encodes text byte by byte, with the choice of bytes left to a function the caller
 * passes, such as isReservedByte.
 */
#include "text/percent_encoding.h"

namespace quillet::text {

std::string percentEncode(std::string_view text, bool (*mustEncode)(unsigned char byte)) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (char c : text) {
        // A plain char may be signed: without the cast a byte such as 0xE5 could turn negative and
        // index outside the digits instead of giving "%E5".
        auto byte = static_cast<unsigned char>(c);
        if (mustEncode(byte)) {
            encoded.push_back('%');
            encoded.push_back(digits[byte >> 4]);
            encoded.push_back(digits[byte & 0x0F]);
        } else {
            encoded.push_back(c);
        }
    }
    return encoded;
}

bool isReservedByte(unsigned char byte) {
    bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
    return !unreserved;
}

}  // namespace quillet::text
