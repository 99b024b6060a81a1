/*
 * Hashes a text with OpenSSL's MD5 and gives the digest as lower-case hex, whole or only its
 * middle half.
 */
#include "net/md5_hex.h"

#include <openssl/evp.h>

namespace quillet::net {

std::string md5Hex(std::string_view text, bool shortForm) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(digits[digest[i] >> 4]);
        hex.push_back(digits[digest[i] & 0x0F]);
    }
    // MD5 gives 16 bytes, so 32 digits; the short form keeps digits 8 to 23.
    return shortForm ? hex.substr(8, 16) : hex;
}

}  // namespace quillet::net
