#include "net/cookie_harvest.h"

#include "net/gbk_text.h"
#include "net/marker_text.h"

namespace quillet::net {

void appendSetCookies(std::string& cookieText, std::string_view headerBlock) {
    if (findText(headerBlock, "Set-Cookie:") == -1) {
        return;
    }
    for (const std::string& line : splitText(headerBlock, "\r\n")) {
        if (findText(line, "Set-Cookie") == -1 || sliceText(line, "=", ";").empty()) {
            continue;
        }
        if (!cookieText.empty()) {
            cookieText += "; ";
        }
        cookieText += trimBlanks(sliceText(line, "Set-Cookie:", ";"));
    }
}

}  // namespace quillet::net
