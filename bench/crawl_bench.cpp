// How fast five crawler threads work through the result pages of a shop when every page takes a
// set latency to answer. A whole-shop harvest of 40 pages runs against the simulator several
// times; the crawl is timed from the moment the page count is logged (the crawl starts right
// after) to the end of the last crawler thread. The bound is what five threads each fetching one
// page at a time can do at best: n requests answered in the timed span take ceil(n / 5) times
// their mean delay as the simulator really served it. Then the same for a shop of 200 pages with a cost on
// every new connection, as handshakes bring on a real network, every round starting without open
// connections. Ends with "reuse: R", the median ratio with connection costs, and "crawl: R", the
// median ratio without, alone on the last line.

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "app/operation_log.h"
#include "app/run_state.h"
#include "itemlist/crawl_job.h"
#include "itemlist/harvester.h"
#include "itemlist/item_list.h"
#include "net/transfer_loop.h"
#include "text/gbk_codec.h"
#include "sim/simulator.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPages = 40;
constexpr int kCostlyPages = 200;
constexpr int kLatencyMs = 20;
constexpr int kConnectLatencyMs = 60;
constexpr int kRounds = 7;

// The median of several harvests of a whole shop of `pages` pages, in requests per second over the
// bound; below zero when a harvest went wrong.
double medianRatio(int pages, int connectLatencyMs) {
    using namespace quillet;

    sim::CatalogueOptions catalogue;
    catalogue.seed = 1;
    catalogue.shopCount = 4;
    // The first shop's page size does not depend on the number of items, so a probe tells how
    // many items give exactly `pages` pages.
    const int perPage = sim::Catalogue(catalogue, sim::SimHosts::forPort(1)).shops().front().itemsPerPage;
    catalogue.itemsPerShop = pages * perPage;

    sim::SimulatorOptions options;
    options.catalogue = catalogue;
    options.faults.latencyMs = kLatencyMs;
    options.faults.jitterMs = 0;
    options.faults.connectLatencyMs = connectLatencyMs;
    options.faults.roles = {sim::Role::ShopPage};
    options.recordRequests = false;
    sim::Simulator simulator(options);
    if (base::Status started = simulator.start(); !started) {
        std::fprintf(stderr, "crawl bench: %s\n", started.reason().c_str());
        return -1;
    }
    const sim::ShopFacts& shop = simulator.catalogue().shops().front();
    if (shop.pageCount() != pages) {
        std::fprintf(stderr, "crawl bench: the shop has %d pages, not %d\n", shop.pageCount(), pages);
        return -1;
    }
    const std::string pagesLine = text::gbk("  宝贝页码从第");

    std::vector<double> ratios;
    for (int round = 0; round <= kRounds; ++round) {
        // With a connection cost, every harvest pays for its connections as a first one would.
        if (connectLatencyMs > 0) {
            net::closeIdleConnections();
        }
        const std::uint64_t connectionsBefore = simulator.totalConnections();
        itemlist::ItemList list;
        app::OperationLog log;
        app::RunState runState;
        runState.setCaptureMode(itemlist::shopMode());
        std::mutex mutex;
        Clock::time_point crawlStart;
        double servedBefore = 0;
        std::uint64_t answersBefore = 0;
        std::uint64_t connectionsAtStart = 0;
        log.addObserver([&](const std::string& entry) {
            if (entry.find(pagesLine) != std::string::npos) {
                std::lock_guard lock(mutex);
                crawlStart = Clock::now();
                servedBefore = simulator.servedDelaySeconds();
                answersBefore = simulator.delayedAnswers();
                connectionsAtStart = simulator.totalConnections();
            }
        });
        itemlist::Harvester harvester(itemlist::HarvestServices{list, log, runState, simulator.endpoints()});
        harvester.addAddressToList(simulator.catalogue().shopAddress(shop));
        harvester.waitForCrawlers();
        const Clock::time_point end = Clock::now();

        if (list.itemCount() != static_cast<int>(shop.items.size())) {
            std::fprintf(stderr, "crawl bench: %d items harvested, %zu listed\n", list.itemCount(), shop.items.size());
            return -1;
        }
        std::lock_guard lock(mutex);
        const double seconds = std::chrono::duration<double>(end - crawlStart).count();
        const auto timed = static_cast<double>(simulator.delayedAnswers() - answersBefore);
        // The bound leaves out what new connections cost: reuse is what the ratio then shows.
        const auto opened = static_cast<double>(simulator.totalConnections() - connectionsAtStart);
        const double latency =
            (simulator.servedDelaySeconds() - servedBefore - opened * connectLatencyMs / 1000.0) / timed;
        // Five threads each fetching one page at a time need at least ceil(n / 5) answers' time for
        // n requests: the bound in requests per second.
        const double rounds = std::ceil(timed / itemlist::Harvester::kCrawlerThreads);
        const double bound = timed / (rounds * latency);
        // The first round warms up the connections' and the patterns' first use.
        if (round > 0) {
            ratios.push_back(timed / seconds / bound);
            std::printf("round %d: %.0f requests for %d pages in %.1f ms, %.1f requests/s, served latency %.3f ms, "
                        "bound %.1f, ratio %.3f, %llu connections opened\n",
                        round, timed, pages, seconds * 1000, timed / seconds, latency * 1000, bound,
                        timed / seconds / bound,
                        static_cast<unsigned long long>(simulator.totalConnections() - connectionsBefore));
        }
    }
    std::sort(ratios.begin(), ratios.end());
    const double ratio = ratios[ratios.size() / 2];
    std::printf("latency %d ms, %d ms per new connection, %d threads, %d pages of %d items\n", kLatencyMs,
                connectLatencyMs, itemlist::Harvester::kCrawlerThreads, pages, perPage);
    std::printf("median ratio to the bound ceil(n / 5) x served latency: %.3f\n", ratio);
    return ratio;
}

}  // namespace

int main() {
    const double plain = medianRatio(kPages, 0);
    const double costly = medianRatio(kCostlyPages, kConnectLatencyMs);
    if (plain < 0 || costly < 0) {
        return 1;
    }
    std::printf("reuse: %.3f\n", costly);
    std::printf("crawl: %.3f\n", plain);
    return 0;
}
