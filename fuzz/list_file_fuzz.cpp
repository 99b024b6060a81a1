// Reads arbitrary bytes as a list file, and writes rows made of arbitrary texts and reads them
// back: whatever a row holds, it stays one line of four fields.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "itemlist/list_file.h"
#include "itemlist/row_cleaning.h"
#include "text/gbk_text.h"

namespace {

using quillet::itemlist::ItemEntry;

// Names the broken expectation's line before the fuzzer reports the input.
void require(bool condition, int line) {
    if (!condition) {
        std::fprintf(stderr, "expectation of line %d failed\n", line);
        std::abort();
    }
}

// Rows of four texts cut from the input at 0xFF bytes.
std::vector<ItemEntry> rowsOf(std::string_view data) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        std::size_t cut = data.find('\xFF', at);
        parts.emplace_back(data.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at));
        if (cut == std::string_view::npos) {
            break;
        }
        at = cut + 1;
    }
    parts.resize((parts.size() + 3) / 4 * 4);
    std::vector<ItemEntry> rows;
    for (std::size_t i = 0; i < parts.size(); i += 4) {
        rows.push_back(ItemEntry{parts[i], parts[i + 1], parts[i + 2], parts[i + 3]});
    }
    return rows;
}

void requireSameRows(std::vector<ItemEntry> written, const std::vector<ItemEntry>& read) {
    // A line whose address is empty reads as three parts, so it is no row.
    std::erase_if(written, [](const ItemEntry& row) { return row.itemAddress.empty(); });
    require(read.size() == written.size(), __LINE__);
    using quillet::text::trimBlanks;
    for (std::size_t i = 0; i < read.size(); ++i) {
        const ItemEntry& a = written[i];
        const ItemEntry& b = read[i];
        // The file text loses the blanks at its very start.
        require(i == 0 ? trimBlanks(a.itemName) == trimBlanks(b.itemName) : a.itemName == b.itemName, __LINE__);
        require(a.itemAddress == b.itemAddress && a.itemId == b.itemId && a.itemPrice == b.itemPrice, __LINE__);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    using namespace quillet::itemlist;

    std::vector<ItemEntry> parsed = parseListFile(bytes);
    for (const ItemEntry& row : parsed) {
        require(row.itemName.find('\n') == std::string::npos && row.itemAddress.find('\n') == std::string::npos, __LINE__);
    }
    std::vector<ItemEntry> cleaned;
    for (const ItemEntry& row : parsed) {
        cleaned.push_back(cleanRow(row));
    }
    requireSameRows(cleaned, parseListFile(formatListFile(cleaned)));

    std::vector<ItemEntry> rows;
    for (ItemEntry& row : rowsOf(bytes)) {
        ItemEntry clean = cleanRow(row);
        require(cleanRow(clean) == clean, __LINE__);
        rows.push_back(std::move(clean));
    }
    requireSameRows(rows, parseListFile(formatListFile(rows)));
    return 0;
}
