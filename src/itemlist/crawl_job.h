#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillet::itemlist {

// What a shop or category crawl reads: the kind of list, its identifier, the shop and the number
// of result pages.
struct CrawlTarget {
    // 0 whole shop; 1 a category by "scid"; 2 a category by "catId" or "category-"; 3 a list
    // address used as it stands.
    std::int32_t listKind = 0;
    // The category identifier (kinds 1 and 2) or the whole list address (kind 3); empty for 0.
    std::string listId;
    std::string shopHost;
    std::int32_t pageCount = 0;

    bool operator==(const CrawlTarget&) const = default;
};

// One result page taken by a crawler thread, with the job as it stood when it was taken.
struct ClaimedPage {
    std::int32_t number = 0;  // from 1
    CrawlTarget target;
    std::uint64_t generation = 0;  // which begin() of the job it belongs to
    std::string text;  // the page as the harvest read it already; empty: it is to be fetched
};

// How far the current crawl has come.
struct CrawlProgress {
    bool crawling = false;  // crawler threads are running
    std::int32_t pagesDone = 0;
    std::int32_t pageCount = 0;
};

// The one running crawl that every crawler thread works on. A new harvest replaces the target
// and starts the page counter again, which redirects the threads still running to its pages.
// Pages are handed out one at a time, each exactly once.
class CrawlJob {
public:
    // A new target; no page of it is taken yet. `firstPage` is its first result page when the
    // harvest read it already, handed out with page 1 so that no one reads it twice.
    void begin(CrawlTarget target, std::string firstPage = {});
    // The next page, or nothing when every page has been taken.
    std::optional<ClaimedPage> claimPage();
    // True once the last page of the current target has been taken.
    bool allPagesClaimed() const;
    // A claimed page has been read; pages of a target that was replaced since do not count.
    // `skipped` rows of the page were not listed because their items already were. Once the last
    // page of the current target is done, returns the rows skipped since the last such report
    // (pages of replaced targets included), so that a crawl ends with one count of them.
    std::optional<int> pageDone(const ClaimedPage& page, int skipped = 0);
    // The pages done and the page count of the current target (`crawling` is left false).
    CrawlProgress progress() const;

    CrawlTarget target() const;
    std::int32_t pagesClaimed() const;

private:
    mutable std::mutex mutex_;
    CrawlTarget target_;
    std::string firstPage_;
    std::int32_t pagesClaimed_ = 0;
    std::int32_t pagesDone_ = 0;
    std::uint64_t generation_ = 0;
    int skippedUnreported_ = 0;
};

// The capture modes, GBK: "单品", "列表" and "店铺".
const std::string& singleItemMode();
const std::string& categoryMode();
const std::string& shopMode();

// The address of a claimed result page in the given capture mode; empty when the mode is no
// crawl mode any more or the list kind has no page address in it. A list address (kind 3) loses
// its fragment before the page number is added.
std::string resultPageAddress(std::string_view captureMode, const ClaimedPage& page);

// "正在读取宝贝列表 3/12 页" (GBK), for the progress displays.
std::string crawlProgressLine(const CrawlProgress& progress);

}  // namespace quillet::itemlist
