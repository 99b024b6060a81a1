/*
 * Walks the text byte by byte, replaces control characters with printable escapes and copies the
 * other bytes unchanged.
 */
#include "cli/terminal_text.h"

#include <cstdio>

namespace quillet::cli {
namespace {

void appendEscape(std::string& out, const char* format, unsigned value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, format, value);
    out += buffer;
}

}  // namespace

std::string terminalText(std::string_view utf8, bool keepLineBreaks) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // A "\r" without a "\n" after it is escaped even here, since it would send the cursor back
        // over the line.
        if (keepLineBreaks && byte == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
            out += "\r\n";
            ++i;
        } else if (keepLineBreaks && byte == '\n') {
            out += '\n';
        } else if (byte < 0x20 || byte == 0x7F) {
            appendEscape(out, "\\x%02x", byte);
        } else if (byte == 0xC2 && i + 1 < utf8.size() &&
                   static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            appendEscape(out, "\\u%04x", static_cast<unsigned char>(utf8[++i]));
        } else {
            out += utf8[i];
        }
    }
    return out;
}

}  // namespace quillet::cli
