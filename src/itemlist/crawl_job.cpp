/*
 * Hands out the result pages of one crawl to several threads and builds the address of each.
 * begin() sets the target, claimPage() gives out numbers from 1 to the page count, and pageDone()
 * counts the pages that come back. The generation number ties a claimed page to its target, so
 * late results of a replaced crawl are recognised. One mutex guards all of the job's state.
 */
#include "itemlist/crawl_job.h"

#include <utility>

#include "text/address_codec.h"
#include "text/gbk_codec.h"

namespace quillet::itemlist {

void CrawlJob::begin(CrawlTarget target, std::string firstPage) {
    std::lock_guard lock(mutex_);
    target_ = std::move(target);
    firstPage_ = std::move(firstPage);
    pagesClaimed_ = 0;
    pagesDone_ = 0;
    // skippedUnreported_ is deliberately not reset with the counters: rows skipped under the old
    // target still go into the next report.
    ++generation_;
}

std::optional<ClaimedPage> CrawlJob::claimPage() {
    std::lock_guard lock(mutex_);
    if (pagesClaimed_ >= target_.pageCount) {
        return std::nullopt;
    }
    ++pagesClaimed_;
    ClaimedPage page{pagesClaimed_, target_, generation_, {}};
    if (pagesClaimed_ == 1) {
        // The stored page goes to whoever claims page 1; clear() follows because a moved-from
        // string has no specified content.
        page.text = std::move(firstPage_);
        firstPage_.clear();
    }
    return page;
}

std::optional<int> CrawlJob::pageDone(const ClaimedPage& page, int skipped) {
    std::lock_guard lock(mutex_);
    // Added before the generation check, so that a page of a replaced target still contributes its
    // skipped rows.
    skippedUnreported_ += skipped;
    if (page.generation != generation_) {
        return std::nullopt;
    }
    // Equality holds for one call per target: with 3 pages, the third gets the total and resets it
    // to 0.
    if (++pagesDone_ != target_.pageCount) {
        return std::nullopt;
    }
    return std::exchange(skippedUnreported_, 0);
}

CrawlProgress CrawlJob::progress() const {
    std::lock_guard lock(mutex_);
    return CrawlProgress{false, pagesDone_, target_.pageCount};
}

bool CrawlJob::allPagesClaimed() const {
    std::lock_guard lock(mutex_);
    return pagesClaimed_ == target_.pageCount;
}

CrawlTarget CrawlJob::target() const {
    std::lock_guard lock(mutex_);
    return target_;
}

std::int32_t CrawlJob::pagesClaimed() const {
    std::lock_guard lock(mutex_);
    return pagesClaimed_;
}

std::string crawlProgressLine(const CrawlProgress& progress) {
    return text::gbk("正在读取宝贝列表 ") + std::to_string(progress.pagesDone) + "/" +
           std::to_string(progress.pageCount) + text::gbk(" 页");
}

const std::string& singleItemMode() {
    static const std::string mode = text::gbk("单品");
    return mode;
}

const std::string& categoryMode() {
    static const std::string mode = text::gbk("列表");
    return mode;
}

const std::string& shopMode() {
    static const std::string mode = text::gbk("店铺");
    return mode;
}

std::string resultPageAddress(std::string_view captureMode, const ClaimedPage& page) {
    const CrawlTarget& t = page.target;
    const std::string n = std::to_string(page.number);
    // The mode is the one passed in now, while the target dates from the claim. A whole-shop
    // target (kind 0) met in category mode therefore ends in the default case with no address.
    if (captureMode == shopMode()) {
        return "http://" + t.shopHost + "/search.htm?&pageNum=" + n;
    }
    if (captureMode != categoryMode()) {
        return {};
    }
    switch (t.listKind) {
        case 1:
            return "http://" + t.shopHost + "/search.htm?&search=y&scid=" + t.listId +
                   "&viewType=grid&orderType=_hotsell&pageNum=" + n;
        case 2:
            return "http://" + t.shopHost + "/search.htm?&search=y&catId=" + t.listId +
                   "&viewType=grid&orderType=_hotsell&pageNum=" + n;
        // The page number must land in the query: after a fragment of the typed address it would
        // never reach the server.
        case 3: return std::string(text::addressWithoutFragment(t.listId)) + "&pageNum=" + n + "#anchor";
        default: return {};
    }
}

}  // namespace quillet::itemlist
