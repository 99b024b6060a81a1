#pragma once

#include <string>
#include <string_view>

namespace quillet::cli {

// UTF-8 text as the terminal gets it: every control character (C0, DEL, C1) is shown as a
// visible escape, "\x1b" for an ESC or "\u009b" for a C1 control, so that no remote text can
// drive the terminal. With `keepLineBreaks`, "\r\n" and "\n" stay as they are.
std::string terminalText(std::string_view utf8, bool keepLineBreaks);

}  // namespace quillet::cli
