#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "app/endpoints.h"
#include "itemlist/crawl_job.h"
#include "net/cancellation.h"

namespace quillet::app {
class OperationLog;
class RunState;
}  // namespace quillet::app

namespace quillet::itemlist {

class ItemList;

// The program-wide objects a harvest works with. They outlive the harvester, which joins its
// crawler threads before it goes.
struct HarvestServices {
    ItemList& list;
    app::OperationLog& log;
    const app::RunState& runState;  // the capture mode
    app::Endpoints endpoints;       // item page hosts and the page time-out
};

// The button "添加到列表" and the shop crawler behind it. A single item is read at once; a shop
// or a category is handed to five crawler threads that fill the list in the background. A crawl
// ends with one "宝贝下载完成" line, written when its last thread ends.
//
// A harvest started while crawler threads still run points them all at the new pages, the old
// threads included. Callers that need the result wait for the threads (waitForCrawlers); the
// window does not. The harvester owns every thread it started: finished ones are joined at the
// next harvest, and at destruction the running ones give up their page waits and are joined.
class Harvester {
public:
    static constexpr int kCrawlerThreads = 5;

    explicit Harvester(HarvestServices services);
    ~Harvester();
    Harvester(const Harvester&) = delete;
    Harvester& operator=(const Harvester&) = delete;

    // One address (blanks around it do not count), read in the current capture mode; reports
    // what it finds to the operation log. Returns once a single item is listed or a crawl has
    // started: true then, false when the address named nothing to add or `stop` was given. The
    // crawl's threads carry `stop`.
    bool addAddressToList(std::string_view address, net::Cancellation stop = {});

    // What was typed or pasted into the address box: every address in it (one per line, or
    // separated by blanks) in order. Several are each named in the log before their own lines,
    // and each crawl ends before the next address is read; a last line names those that gave
    // nothing. Ends early when `stop` is given.
    void addAddressesToList(std::string_view typed, net::Cancellation stop = {});

    // "停止添加": gives `stop` (the signal of the harvest under way) and stops every crawler
    // thread. Page waits give up at once; no row and no line of theirs comes after this returns,
    // the rows listed so far stay. Logs one line with the count of listed items.
    void stopAdding(const net::Cancellation& stop);

    // Points the crawl at `target` (page counter back to 0) and starts five crawler threads,
    // numbered 1 to 5, unless `stop` was given. `firstPage`: page 1 as read already (see
    // CrawlJob::begin).
    void startCrawl(CrawlTarget target, std::string firstPage = {}, net::Cancellation stop = {});

    // Page waits give up and crawler threads leave; nothing fetches any more. For a program that
    // is closing while a harvest runs on a thread of its own; the destructor does it too.
    void stop();

    // Blocks until every crawler thread started so far has ended.
    void waitForCrawlers();
    // True while any crawler thread runs.
    bool crawling() const;
    // Rows found by every add so far that were not added because the list held their item.
    int rowsSkipped() const { return rowsSkipped_.load(); }
    // Pages read of the current crawl; safe from any thread.
    CrawlProgress crawlProgress() const;

    const CrawlJob& job() const { return job_; }

private:
    struct Crawler {
        std::thread thread;
        net::Cancellation stop;
        bool ended = false;
    };

    bool addSingleItem(std::string_view address, const net::Cancellation& stop);
    bool harvestShop(std::string_view address, const net::Cancellation& stop);
    bool harvestCategory(std::string_view address, const net::Cancellation& stop);
    // Logs what the first result page says and starts the crawl when it names a page count.
    // `firstIsPageOne`: the first page read is the crawl's page 1 as well (a whole shop, whose
    // first page and page 1 list the same items in the same order), so it is not read again.
    bool crawlResultPages(std::string firstPage, CrawlTarget target, const std::string& notFound,
                          bool firstIsPageOne, const net::Cancellation& stop);
    void crawlPages(int threadNumber, const net::Cancellation& stop);
    void crawlerEnded(Crawler& crawler);
    // The body of a page, empty when it could not be fetched, `stop` was given or the harvester
    // is going.
    std::string fetchPage(const std::string& address, const net::Cancellation& stop);
    bool stopped(const net::Cancellation& stop) const { return stopping_ || stop.cancelled(); }
    void log(const std::string& message);
    // Logs `message` unless `stop` was given; false then.
    bool logUnlessStopped(const std::string& message, const net::Cancellation& stop);
    // One line naming the rows of an add that were skipped as already listed; none for 0.
    void logSkipped(int skipped);
    void joinEnded(bool all);

    HarvestServices services_;
    CrawlJob job_;
    std::atomic<bool> stopping_{false};
    net::Cancellation stop_;  // given with stopping_, for the page requests under way
    std::atomic<int> rowsSkipped_{0};
    // Held while a harvest lists rows or logs a page, and while stopAdding gives its signals, so
    // that nothing of a stopped harvest is listed after the stop.
    std::mutex listing_;

    mutable std::mutex mutex_;
    std::condition_variable allEnded_;
    std::list<Crawler> crawlers_;  // a thread finds its own entry by address, so it never moves
    int running_ = 0;
};

}  // namespace quillet::itemlist
