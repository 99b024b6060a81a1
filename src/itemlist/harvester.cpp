/*
 * Turns a typed address into list rows: a single item is read on the caller's thread, a shop or
 * category by background threads. For a crawl, the first page is fetched to learn the page count
 * and job_ receives the target. Each thread then repeats the same round: claim a page, fetch and
 * parse it, append its rows, report it done. mutex_ guards crawlers_ and running_, while job_ has
 * a lock of its own. Setting stopping_ and cancelling stop_ ends both the loops and the requests
 * under way.
 */
#include "itemlist/harvester.h"

#include <system_error>
#include <utility>

#include "app/operation_log.h"
#include "app/run_state.h"
#include "itemlist/address_recognition.h"
#include "itemlist/item_grid.h"
#include "itemlist/item_list.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "text/marker_text.h"
#include "net/page_request.h"

namespace quillet::itemlist {
namespace {

// The messages of the harvest, GBK.
struct Texts {
    std::string itemNotFound = text::gbk("  地址输入不正确，未识别到宝贝！\r\n");
    std::string badShopAddress = text::gbk("  店铺地址输入不正确，未识别到宝贝！\r\n");
    std::string shopNotFound = text::gbk("  该店铺未识别到宝贝！\r\n");
    std::string badCategoryAddress = text::gbk("  分类地址输入不正确，未识别到宝贝！\r\n");
    std::string emptyCategoryPage = text::gbk("  店铺地址输入不正确，未识别到宝贝！1\r\n");
    std::string categoryNotFound = text::gbk("  该分类未识别到宝贝！\r\n");
    std::string countFound = text::gbk("  共搜索到：");
    std::string countItems = text::gbk(" 个商品\r\n");
    std::string pagesFrom = text::gbk("  宝贝页码从第 1 页到第  ");
    std::string pagesTotal = text::gbk("  页下载，总页码数是 ");
    std::string pagesEnd = text::gbk(" 页！\r\n");
    std::string thread = text::gbk("  线程：");
    std::string reading = text::gbk("  正在读取宝贝列表 第：  ");
    std::string readingEnd = text::gbk(" 页\r\n");
    std::string readOk = text::gbk("  读取成功，成功提取了：  ");
    std::string items = text::gbk("  个宝贝\r\n");
    std::string done = text::gbk("  宝贝下载完成 【共提取了：  ");
    std::string doneEnd = text::gbk("  个宝贝】\r\n");
    std::string skipped = text::gbk("  跳过了 ");
    std::string skippedEnd = text::gbk(" 个列表中已有的宝贝（宝贝ID重复）！\r\n");
};

// Built on first use and only read afterwards, so the crawler threads can share it without a lock.
const Texts& texts() {
    static const Texts t;
    return t;
}

}  // namespace

Harvester::Harvester(HarvestServices services) : services_(std::move(services)) {}

Harvester::~Harvester() {
    // Must precede the join, which would otherwise wait for the threads to work through all
    // remaining pages.
    stop();
    joinEnded(true);
}

void Harvester::stop() {
    // Set before the cancel: a thread whose request gives up then finds stopping_ true and leaves,
    // instead of counting the empty text as a page read.
    stopping_ = true;
    stop_.cancel();
}

void Harvester::log(const std::string& message) { services_.log.appendLog(message); }

std::string Harvester::fetchPage(const std::string& address) {
    if (stopping_) {
        return {};
    }
    net::PageRequest request;
    request.address = address;
    request.timeoutSeconds = services_.endpoints.pageTimeoutSeconds;
    request.cancelled = stop_;
    return pageText(net::requestPage(std::move(request)));
}

void Harvester::addAddressToList(std::string_view address) {
    // A blank address is ignored without a log line, and so is a capture mode that matches none of
    // the three.
    if (text::trimBlanks(address).empty()) {
        return;
    }
    const std::string mode = services_.runState.captureMode();
    if (mode == singleItemMode()) {
        addSingleItem(address);
    } else if (mode == shopMode()) {
        harvestShop(address);
    } else if (mode == categoryMode()) {
        harvestCategory(address);
    }
}

void Harvester::logSkipped(int skipped) {
    if (skipped > 0) {
        // The running total behind rowsSkipped() grows here only, for single items and crawls
        // alike.
        rowsSkipped_ += skipped;
        log(texts().skipped + std::to_string(skipped) + texts().skippedEnd);
    }
}

void Harvester::addSingleItem(std::string_view address) {
    // Only web pages are fetched: any other scheme would reach files or other services (or a name
    // look-up of whatever precedes its ":").
    if (!isWebAddress(address)) {
        log(texts().itemNotFound);
        return;
    }
    ItemPageFacts item = readItemPage(fetchPage(std::string(address)));
    // Testing the ID is enough, since readItemPage leaves both fields empty when either is
    // missing.
    if (item.itemId.empty()) {
        log(texts().itemNotFound);
        return;
    }
    std::vector<ItemEntry> row;
    // The row keeps the address as typed and has no price, because the item page is read for ID
    // and title only.
    row.push_back(ItemEntry{std::move(item.title), "", std::string(address), std::move(item.itemId)});
    logSkipped(services_.list.appendNew(std::move(row)));
}

void Harvester::harvestShop(std::string_view address) {
    CrawlTarget target;
    target.shopHost = shopHostOf(address);
    // A host that serves item pages is no shop, so an item address entered in shop mode stops here
    // before anything is fetched.
    if (target.shopHost.empty() || target.shopHost == services_.endpoints.itemPageHost ||
        target.shopHost == services_.endpoints.mallItemPageHost) {
        log(texts().badShopAddress);
        return;
    }
    std::string page = fetchPage("http://" + target.shopHost + "/search.htm?search=y");
    if (page.empty()) {
        // No return here: the empty page still goes on to crawlResultPages, which logs its own
        // lines about it.
        log(texts().badShopAddress);
    }
    crawlResultPages(std::move(page), std::move(target), texts().shopNotFound, true);
}

void Harvester::harvestCategory(std::string_view address) {
    CategoryAddress category = recogniseCategory(address);
    if (category.listId.empty()) {
        log(texts().badCategoryAddress);
        return;
    }
    std::string page = fetchPage(std::string(address));
    if (page.empty()) {
        log(texts().emptyCategoryPage);
    }
    CrawlTarget target;
    target.listKind = category.listKind;
    target.listId = std::move(category.listId);
    target.shopHost = shopHostOf(address);
    // The typed address may sort or start otherwise than the crawl's page 1.
    crawlResultPages(std::move(page), std::move(target), texts().categoryNotFound, false);
}

void Harvester::crawlResultPages(std::string firstPage, CrawlTarget target, const std::string& notFound,
                                 bool firstIsPageOne) {
    const ResultPageFacts facts = readResultPage(firstPage);
    log(texts().countFound + facts.itemCount + texts().countItems);
    // A page count of zero ends the harvest before startCrawl, so a crawl already running keeps
    // its target.
    if (text::readNumber(facts.pages) == 0) {
        log(notFound);
        return;
    }
    log(texts().pagesFrom + facts.pages + texts().pagesTotal + facts.pages + texts().pagesEnd);
    target.pageCount = pageCountOf(facts.pages);
    // An empty text makes the thread that claims page 1 fetch it anew.
    startCrawl(std::move(target), firstIsPageOne ? std::move(firstPage) : std::string());
}

void Harvester::startCrawl(CrawlTarget target, std::string firstPage) {
    // Joins only threads that have already ended, so it does not wait for a running crawl. It must
    // come before the lock below, because joinEnded takes mutex_ itself.
    joinEnded(false);
    job_.begin(std::move(target), std::move(firstPage));
    // Held over the whole loop: a new thread that finishes at once blocks in crawlerEnded until
    // its handle is stored and running_ has been raised for it.
    std::lock_guard lock(mutex_);
    for (int number = 1; number <= kCrawlerThreads; ++number) {
        // The thread keeps a reference to this entry, which std::list leaves valid while others
        // are added, removed or spliced.
        Crawler& crawler = crawlers_.emplace_back();
        try {
            crawler.thread = std::thread([this, &crawler, number] {
                try {
                    crawlPages(number);
                } catch (...) {
                    // A thread that cannot go on leaves its remaining pages to the others.
                }
                crawlerEnded(crawler);
            });
            ++running_;
        } catch (const std::system_error&) {
            // Without a thread the entry could not be joined later, so it goes; the threads that
            // did start share the pages.
            crawlers_.pop_back();
        }
    }
}

void Harvester::crawlPages(int threadNumber) {
    const Texts& t = texts();
    const std::string thread = t.thread + std::to_string(threadNumber);
    while (!stopping_) {
        std::optional<ClaimedPage> page = job_.claimPage();
        if (!page) {
            break;
        }
        const std::string address = resultPageAddress(services_.runState.captureMode(), *page);
        // An empty address or a failed fetch gives an empty text. It yields no rows, but the page
        // is still reported done, so the crawl's count can reach its end.
        const std::string text = address.empty()      ? std::string()
                                 : !page->text.empty() ? std::move(page->text)
                                                       : fetchPage(address);
        // Checked again because the fetch may have been cut short by stop(); such a page is
        // neither logged nor counted.
        if (stopping_) {
            break;
        }
        log(thread + t.reading + std::to_string(page->number) + " /" + std::to_string(page->target.pageCount) +
            t.readingEnd);
        const int skipped = services_.list.appendNew(readItemGrid(text, services_.endpoints.itemPageHost));
        // Rows are appended before the page is reported, so when the last page is done the rows of
        // the crawl's other pages are in the list too.
        const std::optional<int> crawlSkipped = job_.pageDone(*page, skipped);
        const std::string count = std::to_string(services_.list.itemCount());
        log(thread + t.readOk + count + t.items);
        if (job_.allPagesClaimed()) {
            log(t.done + count + t.doneEnd);
        }
        // Only the call that completes the current target gets a value, which gives one line per
        // crawl instead of one per page.
        if (crawlSkipped) {
            logSkipped(*crawlSkipped);
        }
    }
}

void Harvester::crawlerEnded(Crawler& crawler) {
    std::lock_guard lock(mutex_);
    crawler.ended = true;
    // With five threads running, the fifth to arrive brings the count to 0 and wakes
    // waitForCrawlers.
    if (--running_ == 0) {
        allEnded_.notify_all();
    }
}

void Harvester::joinEnded(bool all) {
    std::list<Crawler> leaving;
    {
        std::lock_guard lock(mutex_);
        for (auto it = crawlers_.begin(); it != crawlers_.end();) {
            // Taken before the splice, after which `it` belongs to `leaving` and would step
            // through that list instead.
            auto next = std::next(it);
            if (all || it->ended) {
                leaving.splice(leaving.end(), crawlers_, it);
            }
            it = next;
        }
    }
    // Joined without the lock, since a thread still running needs mutex_ in crawlerEnded. Its
    // entry lives on in `leaving` until the join is over.
    for (Crawler& crawler : leaving) {
        crawler.thread.join();
    }
}

void Harvester::waitForCrawlers() {
    {
        std::unique_lock lock(mutex_);
        allEnded_.wait(lock, [this] { return running_ == 0; });
    }
    // Runs after the lock's scope has closed, because joinEnded locks the same non-recursive
    // mutex.
    joinEnded(false);
}

bool Harvester::crawling() const {
    std::lock_guard lock(mutex_);
    return running_ > 0;
}

CrawlProgress Harvester::crawlProgress() const {
    // The counts and the running flag are read under two different locks, so they may stem from
    // slightly different moments.
    CrawlProgress progress = job_.progress();
    progress.crawling = crawling();
    return progress;
}

}  // namespace quillet::itemlist
