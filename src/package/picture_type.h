#pragma once

#include <string>
#include <string_view>

namespace quillet::package {

// The file type of picture bytes by their first bytes ("jpg", "png", ...); for bytes of no known
// type, the first ten bytes in hexadecimal followed by ".JPG".
std::string pictureType(std::string_view bytes);

}  // namespace quillet::package
