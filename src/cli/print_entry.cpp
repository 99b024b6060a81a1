/*
 * Strips an entry's line end, turns the rest from GBK into escaped UTF-8 and writes it out in one
 * flushed call.
 */
#include "cli/print_entry.h"

#include <cstdio>

#include "cli/terminal_text.h"
#include "text/gbk_codec.h"

namespace quillet::cli {

void printEntry(const std::string& entry) {
    std::string_view body = entry;
    std::string_view lineEnd;
    // The longer end is tried first: with "\n" first, "a\r\n" would keep its "\r" and show an
    // escape.
    for (std::string_view end : {std::string_view("\r\n"), std::string_view("\n")}) {
        if (body.ends_with(end)) {
            body.remove_suffix(end.size());
            lineEnd = "\n";
            break;
        }
    }
    std::string out = terminalText(text::gbkToUtf8(body), false);
    out += lineEnd;
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

}  // namespace quillet::cli
