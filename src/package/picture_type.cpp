/*
 * Turns the first bytes of a picture, ten at most, into upper-case hexadecimal and returns the
 * type of the first signature that text begins with.
 */
#include "package/picture_type.h"

#include <array>
#include <utility>

namespace quillet::package {

std::string pictureType(std::string_view bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string head;
    for (std::size_t i = 0; i < bytes.size() && i < 10; ++i) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        head.push_back(digits[byte >> 4]);
        head.push_back(digits[byte & 0x0F]);
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 15> signatures = {{
        {"FFD8", "jpg"},
        {"0000020000", "tga"},
        {"0000100000", "tga"},
        {"474946383961", "gif"},
        {"474946383761", "gif"},
        {"89504E47", "png"},
        {"424D", "bmp"},
        {"0A", "pcx"},
        {"4D4D", "tiff"},
        {"4949", "tiff"},
        {"0000010001002020", "ico"},
        {"00001001002020", "ico"},
        {"0000020001002020", "cur"},
        {"464F524D", "iff"},
        {"52494646", "ani"},
    }};
    for (const auto& [signature, type] : signatures) {
        // compare() takes no more than `head` holds, so input shorter than a signature cannot
        // match it.
        if (head.compare(0, signature.size(), signature) == 0) {
            return std::string(type);
        }
    }
    // Ten digits are five bytes: 3C 68 74 6D 6C gives "3C68746D6C.JPG", and empty input gives
    // ".JPG".
    return head.substr(0, 10) + ".JPG";
}

}  // namespace quillet::package
