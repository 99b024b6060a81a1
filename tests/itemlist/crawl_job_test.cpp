/*
 * Checks the two halves of a crawl's bookkeeping: resultPageAddress, which turns a claimed page
 * and a capture mode into the address to fetch, and CrawlJob, which hands out page numbers to
 * threads. A job is given a target by begin, gives out its pages through claimPage, and gets each
 * one back through pageDone. The claimed page carries its own copy of the target, so it stays
 * usable after another begin. No network is involved, and one test claims from eight threads at
 * once.
 */
#include "itemlist/crawl_job.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "text/gbk_codec.h"

namespace quillet::itemlist {
namespace {

// The host and the page count 9 are the same for each page built here. The count shows up in no
// expected address, so an address depends on the page's number and not on how many there are.
ClaimedPage pageOf(std::int32_t kind, std::string id, std::int32_t number = 3) {
    return ClaimedPage{number, CrawlTarget{kind, std::move(id), "shop.localhost:81", 9}, 0, {}};
}

// Kind 1 with identifier 55 gives the same address as kind 0 without one: in shop mode the
// target's category fields are ignored.
TEST(CrawlJob, ShopModeAsksForTheShopSearchWhateverTheKind) {
    EXPECT_EQ(resultPageAddress(shopMode(), pageOf(0, "")), "http://shop.localhost:81/search.htm?&pageNum=3");
    EXPECT_EQ(resultPageAddress(shopMode(), pageOf(1, "55")), "http://shop.localhost:81/search.htm?&pageNum=3");
}

// Kinds 1 and 2 differ in the parameter name, scid against catId, and both use the target's host.
// Kind 3 extends its own address, so the host shop.localhost:81 doesn't appear.
TEST(CrawlJob, CategoryModeBuildsTheAddressOfItsKind) {
    EXPECT_EQ(resultPageAddress(categoryMode(), pageOf(1, "55")),
              "http://shop.localhost:81/search.htm?&search=y&scid=55&viewType=grid&orderType=_hotsell&pageNum=3");
    EXPECT_EQ(resultPageAddress(categoryMode(), pageOf(2, "77", 12)),
              "http://shop.localhost:81/search.htm?&search=y&catId=77&viewType=grid&orderType=_hotsell&pageNum=12");
    EXPECT_EQ(resultPageAddress(categoryMode(), pageOf(3, "http://s/category-1.htm?scid=1")),
              "http://s/category-1.htm?scid=1&pageNum=3#anchor");
}

// Everything from the first "#" on is cut, so "1##" becomes "1". A page number added behind a
// fragment would belong to the fragment, which HTTP clients don't send to the server.
TEST(CrawlJob, AListAddressLosesItsFragmentBeforeThePageNumber) {
    EXPECT_EQ(resultPageAddress(categoryMode(), pageOf(3, "http://s/list.htm?searcy_type=item#J_list")),
              "http://s/list.htm?searcy_type=item&pageNum=3#anchor");
    EXPECT_EQ(resultPageAddress(categoryMode(), pageOf(3, "http://s/list.htm?categoryp=1##")),
              "http://s/list.htm?categoryp=1&pageNum=3#anchor");
}

// An empty address means there is nothing to fetch. Category mode with kind 0 gets one too, since
// no rule exists for that kind.
TEST(CrawlJob, NoAddressOutsideTheCrawlModes) {
    EXPECT_EQ(resultPageAddress(singleItemMode(), pageOf(1, "55")), "");
    EXPECT_EQ(resultPageAddress("", pageOf(0, "")), "");
    EXPECT_EQ(resultPageAddress(categoryMode(), pageOf(0, "")), "");
}

TEST(CrawlJob, ModesAreTheirGbkTexts) {
    EXPECT_EQ(singleItemMode(), text::gbk("单品"));
    EXPECT_EQ(categoryMode(), text::gbk("列表"));
    EXPECT_EQ(shopMode(), text::gbk("店铺"));
}

// Before the first begin there is no page to claim. A claim that fails leaves the counter alone:
// after two pages and one refused claim, pagesClaimed is still 2.
TEST(CrawlJob, PagesAreClaimedInOrderUntilNoneIsLeft) {
    CrawlJob job;
    EXPECT_FALSE(job.claimPage());
    job.begin(CrawlTarget{1, "55", "h", 2});
    EXPECT_FALSE(job.allPagesClaimed());
    auto first = job.claimPage();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->number, 1);
    EXPECT_EQ(first->target, (CrawlTarget{1, "55", "h", 2}));
    EXPECT_EQ(job.claimPage()->number, 2);
    EXPECT_TRUE(job.allPagesClaimed());
    EXPECT_FALSE(job.claimPage());
    EXPECT_EQ(job.pagesClaimed(), 2);

    // A new target starts its pages from the first again.
    job.begin(CrawlTarget{0, "", "g", 1});
    EXPECT_EQ(job.pagesClaimed(), 0);
    auto next = job.claimPage();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->number, 1);
    EXPECT_EQ(next->target.shopHost, "g");
}

// The text passed to begin travels with page 1, and page 2 gets an empty text, which tells the
// crawler to fetch.
TEST(CrawlJob, AFirstPageReadAlreadyComesWithPageOneOfItsTargetOnly) {
    CrawlJob job;
    job.begin(CrawlTarget{0, "", "h", 2}, "page one");
    EXPECT_EQ(job.claimPage()->text, "page one");
    EXPECT_EQ(job.claimPage()->text, "");

    // A target replaced before its page 1 was taken leaves its text behind.
    job.begin(CrawlTarget{0, "", "g", 3}, "old");
    job.begin(CrawlTarget{0, "", "f", 3});
    EXPECT_EQ(job.claimPage()->text, "");
}

TEST(CrawlJob, ConcurrentClaimsTakeEveryPageExactlyOnce) {
    constexpr int kPages = 20000;
    CrawlJob job;
    job.begin(CrawlTarget{0, "", "h", kPages});
    // Each thread writes to its own vector, so claimPage is the one thing they share. The vectors
    // are read after the joins.
    std::vector<std::vector<int>> taken(8);
    std::vector<std::thread> threads;
    for (auto& mine : taken) {
        threads.emplace_back([&job, &mine] {
            while (auto page = job.claimPage()) {
                mine.push_back(page->number);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Pages count from 1, so one more slot is needed and slot 0 stays unused.
    std::vector<int> seen(kPages + 1, 0);
    for (const auto& mine : taken) {
        for (int number : mine) {
            ++seen[static_cast<std::size_t>(number)];
        }
    }
    for (int number = 1; number <= kPages; ++number) {
        ASSERT_EQ(seen[static_cast<std::size_t>(number)], 1) << number;
    }
}

// The rows a crawl skipped are counted once, when its last page is done; pages of a target that
// was replaced still count towards the next report.
TEST(CrawlJob, SkippedRowsAreReportedOnceWhenTheLastPageIsDone) {
    CrawlJob job;
    job.begin(CrawlTarget{0, "", "h", 2});
    // Claimed before the second begin, so this page still belongs to the replaced target.
    const ClaimedPage stale = *job.claimPage();
    job.begin(CrawlTarget{0, "", "g", 3});
    std::vector<ClaimedPage> pages;
    while (auto page = job.claimPage()) {
        pages.push_back(*page);
    }
    ASSERT_EQ(pages.size(), 3u);
    // Pages may finish out of order, and page 3 being done first doesn't end the crawl. The report
    // comes with the third page of the current target: 4 + 1 + 0 + 2 = 7. The stale page adds its
    // one skipped row to the sum but not to pagesDone, which ends at 3.
    EXPECT_EQ(job.pageDone(pages[2], 4), std::nullopt);
    EXPECT_EQ(job.pageDone(stale, 1), std::nullopt);
    EXPECT_EQ(job.pageDone(pages[0], 0), std::nullopt);
    EXPECT_EQ(job.pageDone(pages[1], 2), std::optional<int>(7));
    EXPECT_EQ(job.progress().pagesDone, 3);

    job.begin(CrawlTarget{0, "", "g", 1});
    // The sum starts again from zero after a report, so the 7 isn't counted twice. A crawl that
    // skipped nothing reports 0, which differs from nullopt, the answer while pages are still
    // open.
    EXPECT_EQ(job.pageDone(*job.claimPage()), std::optional<int>(0));
}

}  // namespace
}  // namespace quillet::itemlist
