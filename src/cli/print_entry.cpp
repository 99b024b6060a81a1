#include "cli/print_entry.h"

#include <cstdio>

#include "text/gbk_codec.h"

namespace quillet::cli {

void printEntry(const std::string& entry) {
    std::string text = text::gbkToUtf8(entry);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        out.push_back(text[i]);
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

}  // namespace quillet::cli
