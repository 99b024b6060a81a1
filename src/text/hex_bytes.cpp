/*
 * Converts between raw bytes and hexadecimal text; hexToBytes reads either letter case, so it
 * restores whatever bytesToHex wrote.
 */
#include "text/hex_bytes.h"

namespace quillet::text {
namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 0;
}

}  // namespace

std::string hexToBytes(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 2);
    // Comparing i + 1 also handles the empty text, where size() - 1 would wrap.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        // "4f" gives 4 * 16 + 15 = 79.
        bytes.push_back(static_cast<char>(digitValue(text[i]) * 16 + digitValue(text[i + 1])));
    }
    return bytes;
}

std::string bytesToHex(std::string_view bytes, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * bytes.size());
    for (char c : bytes) {
        // Plain char may be signed, and a negative value would index outside the digit table.
        unsigned char byte = static_cast<unsigned char>(c);
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 0x0F]);
    }
    return hex;
}

}  // namespace quillet::text
