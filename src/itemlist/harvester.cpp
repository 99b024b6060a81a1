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
    std::string addressNumber = text::gbk("  第 ");
    std::string addressOf = text::gbk(" 个地址：");
    std::string missed = text::gbk("  以下 ");
    std::string missedEnd = text::gbk(" 个地址未识别到宝贝：");
    std::string stopped = text::gbk("  已停止添加，列表中现有  ");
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
    stopping_ = true;
    stop_.cancel();
    std::lock_guard lock(mutex_);
    for (Crawler& crawler : crawlers_) {
        crawler.stop.cancel();
    }
}

void Harvester::stopAdding(const net::Cancellation& stop) {
    std::lock_guard listing(listing_);
    stop.cancel();
    {
        std::lock_guard lock(mutex_);
        for (Crawler& crawler : crawlers_) {
            crawler.stop.cancel();
        }
    }
    log(texts().stopped + std::to_string(services_.list.itemCount()) + texts().items);
}

bool Harvester::logUnlessStopped(const std::string& message, const net::Cancellation& stop) {
    std::lock_guard listing(listing_);
    if (stopped(stop)) {
        return false;
    }
    log(message);
    return true;
}

void Harvester::log(const std::string& message) { services_.log.appendLog(message); }

std::string Harvester::fetchPage(const std::string& address, const net::Cancellation& stop) {
    if (stopped(stop)) {
        return {};
    }
    net::PageRequest request;
    request.address = address;
    request.timeoutSeconds = services_.endpoints.pageTimeoutSeconds;
    request.cancelled = stop;
    return pageText(net::requestPage(std::move(request)));
}

bool Harvester::addAddressToList(std::string_view typed, net::Cancellation stop) {
    // A pasted address often comes with blanks or a line break around it.
    const std::vector<std::string> parts = text::splitAtWhiteSpace(typed);
    if (parts.empty()) {
        return false;
    }
    // Blanks inside are the address's own; everything before the first part and after the last is white.
    const std::size_t begin = typed.find(parts.front());
    const std::string address(typed.substr(begin, typed.rfind(parts.back()) + parts.back().size() - begin));
    // The harvester's own stop reaches the fetches of this harvest too.
    const std::uint64_t link = stop_.listen([stop] { stop.cancel(); });
    bool added = false;
    const std::string mode = services_.runState.captureMode();
    if (mode == singleItemMode()) {
        added = addSingleItem(address, stop);
    } else if (mode == shopMode()) {
        added = harvestShop(address, stop);
    } else if (mode == categoryMode()) {
        added = harvestCategory(address, stop);
    }
    stop_.forget(link);
    return added;
}

void Harvester::addAddressesToList(std::string_view typed, net::Cancellation stop) {
    const std::vector<std::string> addresses = text::splitAtWhiteSpace(typed);
    if (addresses.size() == 1) {
        addAddressToList(addresses.front(), stop);
        return;
    }
    const Texts& t = texts();
    const std::string of = "/" + std::to_string(addresses.size());
    std::string missed;
    int missedCount = 0;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        if (!logUnlessStopped(t.addressNumber + std::to_string(i + 1) + of + t.addressOf + addresses[i] + "\r\n",
                              stop)) {
            return;
        }
        if (!addAddressToList(addresses[i], stop) && !stopped(stop)) {
            missed += "  " + addresses[i];
            ++missedCount;
        }
        // A crawl started while another runs would take over its threads.
        waitForCrawlers();
    }
    if (missedCount > 0) {
        logUnlessStopped(t.missed + std::to_string(missedCount) + t.missedEnd + missed + "\r\n", stop);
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

bool Harvester::addSingleItem(std::string_view address, const net::Cancellation& stop) {
    // Only web pages are fetched: any other scheme would reach files or other services (or a name
    // look-up of whatever precedes its ":").
    if (!isWebAddress(address)) {
        log(texts().itemNotFound);
        return false;
    }
    ItemPageFacts item = readItemPage(fetchPage(std::string(address), stop));
    std::lock_guard listing(listing_);
    // A fetch that was stopped found nothing wrong with the address.
    if (stopped(stop)) {
        return false;
    }
    if (item.itemId.empty()) {
        log(texts().itemNotFound);
        return false;
    }
    std::vector<ItemEntry> row;
    row.push_back(ItemEntry{std::move(item.title), "", std::string(address), std::move(item.itemId)});
    logSkipped(services_.list.appendNew(std::move(row)));
    return true;
}

bool Harvester::harvestShop(std::string_view address, const net::Cancellation& stop) {
    CrawlTarget target;
    target.shopHost = shopHostOf(address);
    if (target.shopHost.empty() || target.shopHost == services_.endpoints.itemPageHost ||
        target.shopHost == services_.endpoints.mallItemPageHost) {
        log(texts().badShopAddress);
        return false;
    }
    std::string page = fetchPage("http://" + target.shopHost + "/search.htm?search=y", stop);
    if (page.empty() && !logUnlessStopped(texts().badShopAddress, stop)) {
        return false;
    }
    return crawlResultPages(std::move(page), std::move(target), texts().shopNotFound, true, stop);
}

bool Harvester::harvestCategory(std::string_view address, const net::Cancellation& stop) {
    CategoryAddress category = recogniseCategory(address);
    if (category.listId.empty()) {
        log(texts().badCategoryAddress);
        return false;
    }
    std::string page = fetchPage(std::string(address), stop);
    if (page.empty() && !logUnlessStopped(texts().emptyCategoryPage, stop)) {
        return false;
    }
    CrawlTarget target;
    target.listKind = category.listKind;
    target.listId = std::move(category.listId);
    target.shopHost = shopHostOf(address);
    // The typed address may sort or start otherwise than the crawl's page 1.
    return crawlResultPages(std::move(page), std::move(target), texts().categoryNotFound, false, stop);
}

bool Harvester::crawlResultPages(std::string firstPage, CrawlTarget target, const std::string& notFound,
                                 bool firstIsPageOne, const net::Cancellation& stop) {
    const ResultPageFacts facts = readResultPage(firstPage);
    std::lock_guard listing(listing_);
    if (stopped(stop)) {
        return false;
    }
    log(texts().countFound + facts.itemCount + texts().countItems);
    if (text::readNumber(facts.pages) == 0) {
        log(notFound);
        return false;
    }
    log(texts().pagesFrom + facts.pages + texts().pagesTotal + facts.pages + texts().pagesEnd);
    target.pageCount = pageCountOf(facts.pages);
    startCrawl(std::move(target), firstIsPageOne ? std::move(firstPage) : std::string(), stop);
    return true;
}

void Harvester::startCrawl(CrawlTarget target, std::string firstPage, net::Cancellation stop) {
    if (stopped(stop)) {
        return;
    }
    joinEnded(false);
    job_.begin(std::move(target), std::move(firstPage));
    std::lock_guard lock(mutex_);
    for (int number = 1; number <= kCrawlerThreads; ++number) {
        Crawler& crawler = crawlers_.emplace_back();
        crawler.stop = stop;
        try {
            crawler.thread = std::thread([this, &crawler, number] {
                try {
                    crawlPages(number, crawler.stop);
                } catch (...) {
                    // A thread that cannot go on leaves its remaining pages to the others.
                }
                crawlerEnded(crawler);
            });
            ++running_;
        } catch (const std::system_error&) {
            crawlers_.pop_back();
        }
    }
}

void Harvester::crawlPages(int threadNumber, const net::Cancellation& stop) {
    const Texts& t = texts();
    const std::string thread = t.thread + std::to_string(threadNumber);
    while (!stopped(stop)) {
        std::optional<ClaimedPage> page = job_.claimPage();
        if (!page) {
            break;
        }
        const std::string address = resultPageAddress(services_.runState.captureMode(), *page);
        const std::string text = address.empty()      ? std::string()
                                 : !page->text.empty() ? std::move(page->text)
                                                       : fetchPage(address, stop);
        std::vector<ItemEntry> rows = readItemGrid(text, services_.endpoints.itemPageHost);
        std::lock_guard listing(listing_);
        if (stopped(stop)) {
            break;
        }
        log(thread + t.reading + std::to_string(page->number) + " /" + std::to_string(page->target.pageCount) +
            t.readingEnd);
        const int skipped = services_.list.appendNew(std::move(rows));
        const std::optional<int> crawlSkipped = job_.pageDone(*page, skipped);
        log(thread + t.readOk + std::to_string(services_.list.itemCount()) + t.items);
        if (crawlSkipped) {
            logSkipped(*crawlSkipped);
        }
    }
}

void Harvester::crawlerEnded(Crawler& crawler) {
    std::lock_guard lock(mutex_);
    crawler.ended = true;
    // The crawl's one closing line, with the count of every thread's pages. Under the lock, so
    // that it comes before anyone who waits for the threads goes on, and never after a stop.
    if (--running_ == 0) {
        if (!stopped(crawler.stop)) {
            log(texts().done + std::to_string(services_.list.itemCount()) + texts().doneEnd);
        }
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
