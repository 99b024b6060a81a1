/*
 * Collects cookies from raw header lines into one text by cutting each line at fixed markers.
 */
#include "net/cookie_harvest.h"

#include "text/gbk_text.h"
#include "text/marker_text.h"

namespace quillet::net {

void appendSetCookies(std::string& cookieText, std::string_view headerBlock) {
    if (text::findText(headerBlock, "Set-Cookie:") == -1) {
        return;
    }
    for (const std::string& line : text::splitText(headerBlock, "\r\n")) {
        // "Set-Cookie: a=1; Path=/" adds "a=1", while "Set-Cookie: a=; Path=/" is passed over.
        if (text::findText(line, "Set-Cookie") == -1 || text::sliceText(line, "=", ";").empty()) {
            continue;
        }
        if (!cookieText.empty()) {
            cookieText += "; ";
        }
        cookieText += text::trimBlanks(text::sliceText(line, "Set-Cookie:", ";"));
    }
}

}  // namespace quillet::net
