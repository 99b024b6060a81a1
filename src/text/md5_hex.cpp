/*
 * Hashes text with one OpenSSL call and writes the digest as hexadecimal digits.
 */
#include "text/md5_hex.h"

#include <openssl/evp.h>

#include "text/hex_bytes.h"

namespace quillet::text {

std::string md5Hex(std::string_view text, bool shortForm) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex = bytesToHex(std::string_view(reinterpret_cast<const char*>(digest), length));
    // Drops the first and the last eight of the 32 digits.
    return shortForm ? hex.substr(8, 16) : hex;
}

}  // namespace quillet::text
