#pragma once

#include <string>
#include <string_view>

namespace quillet::net {

// Appends the name=value of every cookie that a raw response header block sets to `cookieText`,
// "; " between two cookies. Only a block that holds "Set-Cookie:" is read; a line counts when it
// holds "Set-Cookie" and its value (between the first "=" and the next ";") is not empty, so a
// cookie without a following ";" contributes nothing.
void appendSetCookies(std::string& cookieText, std::string_view headerBlock);

}  // namespace quillet::net
