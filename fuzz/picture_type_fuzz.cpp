// The picture type becomes the extension of a file the run writes: whatever the bytes, it must
// be a plain name part that cannot leave the picture folder or hide the file (no bytes at all are
// never stored, so their type may start with its dot).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "package/picture_type.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string type = quillet::package::pictureType(bytes);
    if (type.empty() || type.size() > 32 || (size > 0 && type.front() == '.') ||
        type.find_first_not_of("0123456789ABCDEFabcdefghijklmnopqrstuvwxyzGHIJKLMNOPQRSTUVWXYZ.") !=
            std::string::npos ||
        type.find("..") != std::string::npos) {
        std::abort();
    }
    if (quillet::package::pictureType(bytes) != type) {
        std::abort();
    }
    return 0;
}
