// An address and a result page from arbitrary bytes (the address is the text before the first
// line feed): the category and shop the address names, what the first result page says, the
// address of a page to crawl, and the items of the page's grid in the four layouts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "itemlist/address_recognition.h"
#include "itemlist/crawl_job.h"
#include "itemlist/item_grid.h"
#include "text/gbk_text.h"

namespace {

// Names the broken expectation's line before the fuzzer reports the input.
void require(bool condition, int line) {
    if (!condition) {
        std::fprintf(stderr, "expectation of line %d failed\n", line);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quillet::itemlist;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t feed = bytes.find('\n');
    std::string_view address = bytes.substr(0, feed);
    std::string page = pageText(std::string(feed == std::string_view::npos ? std::string_view() : bytes.substr(feed + 1)));
    require(page.find('\0') == std::string::npos, __LINE__);

    CategoryAddress category = recogniseCategory(address);
    require(category.listKind >= 0 && category.listKind <= 3, __LINE__);
    require(category.listKind != 0 || category.listId.empty(), __LINE__);
    require(category.listKind != 3 || category.listId == quillet::text::trimBlanks(address), __LINE__);
    const std::string host = shopHostOf(address);

    ResultPageFacts facts = readResultPage(page);
    CrawlTarget target{category.listKind, category.listId, host, pageCountOf(facts.pages)};
    CrawlJob job;
    job.begin(target);
    if (std::optional<ClaimedPage> claimed = job.claimPage()) {
        require(target.pageCount >= 1 && claimed->number == 1, __LINE__);
        for (const std::string& mode : {categoryMode(), shopMode(), singleItemMode()}) {
            (void)resultPageAddress(mode, *claimed);
        }
    } else {
        require(target.pageCount <= 0, __LINE__);
    }

    const std::string grid = cutToItemGrid(page);
    require(grid.size() <= page.size(), __LINE__);
    const std::string itemHost = "item.example";
    for (const ItemEntry& entry : readItemGrid(page, itemHost)) {
        require(!entry.itemId.empty(), __LINE__);
        require(entry.itemAddress == "http://" + itemHost + "/item.htm?id=" + entry.itemId, __LINE__);
    }
    return 0;
}
