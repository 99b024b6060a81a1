#include "itemlist/harvester.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include <map>
#include <set>
#include <thread>

#include "harvest_harness.h"
#include "net/page_request.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "support/eventually.h"
#include "support/simulator_fixture.h"

namespace quillet::itemlist {
namespace {

using text::gbk;
using sim::CategoryForm;
using sim::Role;

// Copies the catalogue's entries field by field into the order ItemEntry uses: name, price,
// address, id.
std::vector<ItemEntry> entriesOf(const std::vector<sim::ListedEntry>& listed) {
    std::vector<ItemEntry> entries;
    for (const sim::ListedEntry& e : listed) {
        entries.push_back(ItemEntry{e.name, e.price, e.address, e.id});
    }
    return entries;
}

// The numbers of the result pages the crawler asked `host` for: "pageNum=N" in each request.
std::map<int, int> pagesAsked(const std::vector<sim::RequestRecord>& requests, const std::string& host) {
    std::map<int, int> asked;
    for (const sim::RequestRecord& r : requests) {
        // The 8 below is the length of "pageNum=". stoi reads up to the first character that is no
        // digit, so a target ending in "pageNum=12" counts for page 12. Requests without the
        // parameter, such as a shop's first page, are left out.
        std::size_t at = r.target.find("pageNum=");
        if (r.host == host && at != std::string::npos) {
            ++asked[std::stoi(r.target.substr(at + 8))];
        }
    }
    return asked;
}

// Whether the rows hold the first item of the shop's page 1, which a crawl takes from the shop's
// first page instead of asking for it by number.
bool listsPageOne(const std::vector<ItemEntry>& rows, const sim::Catalogue& catalogue, const sim::ShopFacts& shop) {
    // Needs a shop with at least one item, since front() of an empty page is undefined.
    const sim::ListedEntry first = catalogue.listedEntry(*catalogue.listingPage(shop, "", 1).front());
    return std::any_of(rows.begin(), rows.end(), [&](const ItemEntry& row) { return row.itemId == first.id; });
}

// Requests that reached `host`.
int requestsTo(const std::vector<sim::RequestRecord>& requests, const std::string& host) {
    int count = 0;
    for (const sim::RequestRecord& r : requests) {
        count += r.host == host ? 1 : 0;
    }
    return count;
}

// eachOnce(12, 2) holds the eleven pages 2 to 12. With from above pages the map is empty, which is
// right for a shop of one page whose page 1 is its first page.
std::map<int, int> eachOnce(int pages, int from = 1) {
    std::map<int, int> once;
    for (int n = from; n <= pages; ++n) {
        once[n] = 1;
    }
    return once;
}

// A shop whose result pages number exactly `pages`: the first shop's page size does not depend
// on the number of items.
sim::SimulatorOptions shopWithPages(int pages, int latencyMs) {
    sim::CatalogueOptions probe;
    probe.seed = 7;
    probe.shopCount = 4;
    // This catalogue is built just to read the page size of the first shop and is then dropped. A
    // page size of 20, say, gives 12 * 20 = 240 items for 12 pages, so the last page is full.
    const sim::Catalogue catalogue(probe, sim::SimHosts::forPort(1));
    sim::SimulatorOptions options;
    options.catalogue = probe;
    options.catalogue.itemsPerShop = pages * catalogue.shops().front().itemsPerPage;
    options.faults.latencyMs = latencyMs;
    // The delay applies to shop pages alone, so item pages are answered without it.
    options.faults.roles = {Role::ShopPage};
    return options;
}

class HarvesterTest : public quillet::testing::SimulatorTest {
protected:
    void SetUp() override {
        // The base class comes first, because the harness takes its endpoints from the simulator
        // that is set up there.
        SimulatorTest::SetUp();
        harness_ = std::make_unique<HarvestHarness>(endpoints());
    }
    void TearDown() override {
        // The reverse order of SetUp: the crawlers have to end before the simulator they talk to
        // is taken down.
        harness_.reset();
        SimulatorTest::TearDown();
    }

    HarvestHarness& h() { return *harness_; }

    const sim::ItemFacts& itemWhere(const std::function<bool(const sim::ItemFacts&)>& wanted) {
        for (const sim::ItemFacts& item : catalogue().items()) {
            if (wanted(item)) {
                return item;
            }
        }
        // The function has to return a reference, which rules out a fatal assertion. The failure
        // is recorded and the first item stands in, so the test runs on but can't pass.
        ADD_FAILURE() << "no such item in the catalogue";
        return catalogue().items().front();
    }

    // The category of `shop` with the most items.
    const sim::CategoryFacts& biggestCategory(const sim::ShopFacts& shop) {
        // With equal sizes the first category wins, so the choice is the same in each run. The
        // shop needs at least one category, or the end iterator would be dereferenced.
        return *std::max_element(shop.categories.begin(), shop.categories.end(),
                                 [](const auto& a, const auto& b) { return a.items.size() < b.items.size(); });
    }

private:
    std::unique_ptr<HarvestHarness> harness_;
};

TEST_F(HarvesterTest, SingleItemsAreListedWithTitleAddressAndIdInEveryMarkerForm) {
    std::vector<ItemEntry> expected;
    auto addItem = [&](const sim::ItemFacts& item, bool mall) {
        const std::string address = catalogue().itemAddress(item, mall);
        h().add("单品", address);
        expected.push_back(ItemEntry{item.harvestedTitle, "", address, item.id});
    };
    for (auto form : {sim::IdMarkerForm::DoubleQuoted, sim::IdMarkerForm::SingleQuoted,
                      sim::IdMarkerForm::ItemIdInput, sim::IdMarkerForm::JItemIdInput}) {
        addItem(itemWhere([form](const sim::ItemFacts& i) { return i.idMarker == form; }), false);
    }
    for (auto form : {sim::TitleMarkerForm::Spaced, sim::TitleMarkerForm::UpperCase}) {
        addItem(itemWhere([form](const sim::ItemFacts& i) { return i.titleMarker == form; }), true);
    }
    EXPECT_EQ(h().list().rows(), expected);
    EXPECT_TRUE(h().messages().empty());
    EXPECT_FALSE(h().harvester().crawling());
}

// An item already listed is not listed again, whichever address names it; each skip says so.
TEST_F(HarvesterTest, ASingleItemAlreadyListedIsSkippedWithOneLine) {
    const sim::ItemFacts& item = catalogue().items().front();
    const std::string address = catalogue().itemAddress(item);
    h().add("单品", address);
    h().add("单品", address);
    h().add("单品", catalogue().itemAddress(item, true));
    ASSERT_EQ(h().list().rows(), (std::vector<ItemEntry>{ItemEntry{item.harvestedTitle, "", address, item.id}}));
    EXPECT_EQ(h().messages(), std::vector<std::string>(2, gbk("  跳过了 1 个列表中已有的宝贝（宝贝ID重复）！\r\n")));
}

// Adding a shop twice (or a category of it after the shop) lists each item once and ends each
// crawl with one line that counts what it skipped.
TEST_F(HarvesterTest, AShopAddedTwiceListsEveryItemOnce) {
    const sim::ShopFacts& shop = catalogue().shops().front();
    const std::vector<ItemEntry> listing = sortedEntries(entriesOf(catalogue().listing(shop)));
    // On the second crawl each item of the shop is a duplicate, so the expected number is the
    // length of the whole listing.
    const std::string skippedLine = "  跳过了 " + std::to_string(listing.size()) + " 个列表中已有的宝贝（宝贝ID重复）！\r\n";
    h().add("店铺", catalogue().shopAddress(shop));
    EXPECT_EQ(sortedEntries(h().list().rows()), listing);
    EXPECT_EQ(h().count("  跳过了"), 0);

    h().add("店铺", catalogue().shopAddress(shop));
    EXPECT_EQ(sortedEntries(h().list().rows()), listing);
    EXPECT_EQ(h().count("  跳过了"), 1);
    EXPECT_EQ(h().count(skippedLine), 1);
    // The count comes once the crawl has read its last page.
    const std::vector<std::string> messages = h().messages();
    // The search runs from the back, which finds the last line about reading a page.
    const auto lastPage = std::find_if(messages.rbegin(), messages.rend(), [](const std::string& m) {
        return m.find(gbk("正在读取宝贝列表")) != std::string::npos;
    });
    const auto skipLine = std::find(messages.rbegin(), messages.rend(), gbk(skippedLine));
    // Distances count from the end of the log, so the smaller one is the later line. The skip line
    // has to come after the last page was read, or its count might miss rows.
    EXPECT_LT(skipLine - messages.rbegin(), lastPage - messages.rbegin());

    // Each item of the category is listed already through the shop, so this crawl adds nothing and
    // skips as many as the category holds.
    const sim::CategoryFacts& category = biggestCategory(shop);
    h().add("列表", catalogue().categoryAddress(shop, category, CategoryForm::Scid));
    EXPECT_EQ(sortedEntries(h().list().rows()), listing);
    EXPECT_EQ(h().count("  跳过了"), 2);
    EXPECT_EQ(h().count("  跳过了 " + std::to_string(category.items.size()) + " 个"), 1);
}

TEST_F(HarvesterTest, SingleItemWithoutIdOrPageIsReported) {
    // An id the catalogue doesn't know and a host where no page is served end in the same message,
    // so the log doesn't tell a missing item from a failed connection.
    h().add("单品", "http://" + endpoints().itemPageHost + "/item.htm?id=" + catalogue().unknownItemId());
    h().add("单品", "http://127.0.0.1:1/item.htm?id=1");
    EXPECT_EQ(h().list().itemCount(), 0);
    EXPECT_EQ(h().messages(), std::vector<std::string>(2, gbk("  地址输入不正确，未识别到宝贝！\r\n")));
}

// Item mode fetches web pages only: an address of any other scheme, or of none, is refused before
// anything is looked up or fetched, even when it names the simulator's own host and port.
TEST_F(HarvesterTest, SingleItemsAreFetchedOnlyFromHttpAndHttpsAddresses) {
    const sim::ItemFacts& item = catalogue().items().front();
    const std::string web = catalogue().itemAddress(item);
    ASSERT_EQ(web.rfind("http://", 0), 0u);
    const std::string bare = web.substr(7);
    const std::vector<std::string> refused{bare,
                                           "ftp://" + bare,
                                           "file:///etc/passwd",
                                           "gopher://" + bare,
                                           "dict://" + bare,
                                           "javascript:alert(1)",
                                           "httpx://" + bare,
                                           "http:/" + bare,
                                           "http://"};
    for (const std::string& address : refused) {
        SCOPED_TRACE(address);
        simulator().clearRequests();
        const std::size_t before = h().messages().size();
        h().add("单品", address);
        EXPECT_EQ(h().list().itemCount(), 0);
        EXPECT_EQ(h().messages().size(), before + 1);
        EXPECT_EQ(h().messages().back(), gbk("  地址输入不正确，未识别到宝贝！\r\n"));
        EXPECT_TRUE(simulator().requests().empty());
    }
    h().add("单品", "HTTP://" + bare);
    EXPECT_EQ(h().list().itemCount(), 1);
}

// What a seller types or pastes: the addresses in it in order, blanks and line breaks around
// and between them left out; several are each named, and those that give nothing are named last.
TEST_F(HarvesterTest, EveryAddressTypedIsAddedInOrderAndTheUnrecognisedAreNamed) {
    const sim::ItemFacts& a = catalogue().items()[0];
    const sim::ItemFacts& b = catalogue().items()[1];
    const std::string first = catalogue().itemAddress(a);
    const std::string second = catalogue().itemAddress(b);
    const std::string unknown =
        "http://" + endpoints().itemPageHost + "/item.htm?id=" + catalogue().unknownItemId();
    const struct {
        const char* name;
        std::string typed;
        std::vector<std::string> ids;  // of the rows, in order
        std::vector<std::string> lines;  // UTF-8
    } cases[] = {
        {"blanks around", " \t" + first + gbk("　") + " \r\n", {a.id}, {}},
        {"one per line", first + "\r\n" + second + "\n", {a.id, b.id},
         {"  第 1/2 个地址：" + first + "\r\n", "  第 2/2 个地址：" + second + "\r\n"}},
        {"on one line", "  " + second + "   " + first, {b.id, a.id},
         {"  第 1/2 个地址：" + second + "\r\n", "  第 2/2 个地址：" + first + "\r\n"}},
        {"with some that give nothing", first + " cup\n" + unknown + "\n" + second, {a.id, b.id},
         {"  第 1/4 个地址：" + first + "\r\n", "  第 2/4 个地址：cup\r\n", "  地址输入不正确，未识别到宝贝！\r\n",
          "  第 3/4 个地址：" + unknown + "\r\n", "  地址输入不正确，未识别到宝贝！\r\n",
          "  第 4/4 个地址：" + second + "\r\n", "  以下 2 个地址未识别到宝贝：  cup  " + unknown + "\r\n"}},
        {"empty", "", {}, {}},
        {"blank lines only", " \r\n\t\n", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HarvestHarness harness(endpoints());
        harness.addTyped("单品", c.typed);
        std::vector<std::string> ids;
        for (const ItemEntry& row : harness.list().rows()) {
            ids.push_back(row.itemId);
            EXPECT_EQ(row.itemAddress, row.itemId == a.id ? first : second) << "the address without its blanks";
        }
        EXPECT_EQ(ids, c.ids);
        std::vector<std::string> lines;
        for (const std::string& line : c.lines) {
            lines.push_back(gbk(line));
        }
        EXPECT_EQ(harness.messages(), lines);
    }
}

// Two shops pasted at once: the second is crawled after the first, so neither loses pages.
TEST_F(HarvesterTest, ShopsTypedTogetherAreCrawledOneAfterTheOther) {
    const sim::ShopFacts& first = catalogue().shops()[0];
    const sim::ShopFacts& second = catalogue().shops()[1];
    h().addTyped("店铺", catalogue().shopAddress(first) + "\n" + catalogue().shopAddress(second));
    std::vector<ItemEntry> expected = entriesOf(catalogue().listing(first));
    for (const ItemEntry& e : entriesOf(catalogue().listing(second))) {
        expected.push_back(e);
    }
    EXPECT_EQ(sortedEntries(h().list().rows()), sortedEntries(expected));
    EXPECT_EQ(h().count("  宝贝下载完成 【共提取了：  "), 2);
    EXPECT_EQ(h().messages().back(),
              gbk("  宝贝下载完成 【共提取了：  " + std::to_string(expected.size()) + "  个宝贝】\r\n"));
}

TEST_F(HarvesterTest, EmptyAddressesAndOtherModesDoNothing) {
    const std::string address = catalogue().itemAddress(catalogue().items().front());
    // One full-width and two ordinary blanks in GBK: the full-width one counts as blank as well,
    // so the address is empty and is passed over without a message. The two calls after it show
    // that an empty or unknown mode does nothing even with a good address.
    h().add("单品", gbk("　  "));
    h().add("", address);
    h().add("宝贝", address);
    EXPECT_EQ(h().list().itemCount(), 0);
    EXPECT_TRUE(h().messages().empty());
    EXPECT_EQ(simulator().totalRequests(), 0u);
}

TEST_F(HarvesterTest, EveryShopLayoutIsCrawledWholeWithEachPageOnce) {
    std::set<sim::ShopLayout> layouts;
    for (const sim::ShopFacts& shop : catalogue().shops()) {
        SCOPED_TRACE(shop.host);
        layouts.insert(shop.layout);
        HarvestHarness harness(endpoints());
        simulator().clearRequests();
        harness.add("店铺", catalogue().shopAddress(shop));

        EXPECT_EQ(sortedEntries(harness.list().rows()), sortedEntries(entriesOf(catalogue().listing(shop))));
        const std::string pages = std::to_string(shop.pageCount());
        std::vector<std::string> messages = harness.messages();
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[0], gbk("  共搜索到：" + std::to_string(shop.items.size()) + " 个商品\r\n"));
        EXPECT_EQ(messages[1], gbk("  宝贝页码从第 1 页到第  " + pages + "  页下载，总页码数是 " + pages + " 页！\r\n"));
        EXPECT_EQ(harness.count("  线程："), 2 * shop.pageCount());
        // The crawl ends with one line, written by its last thread with the whole count.
        EXPECT_EQ(harness.count("  宝贝下载完成 【共提取了：  "), 1);
        EXPECT_EQ(messages.back(),
                  gbk("  宝贝下载完成 【共提取了：  " + std::to_string(shop.items.size()) + "  个宝贝】\r\n"));
        // A shop's first page is its page 1: read once, then pages 2 on by number.
        EXPECT_EQ(pagesAsked(simulator().requests(), shop.host), eachOnce(shop.pageCount(), 2));
        EXPECT_EQ(requestsTo(simulator().requests(), shop.host), shop.pageCount());

        for (int n = 1; n <= shop.pageCount(); ++n) {
            // Every page is logged once as "N /P", by some thread 1 to 5.
            int found = 0;
            for (const std::string& m : messages) {
                for (int t = 1; t <= Harvester::kCrawlerThreads; ++t) {
                    found += m == gbk("  线程：" + std::to_string(t) + "  正在读取宝贝列表 第：  " +
                                      std::to_string(n) + " /" + pages + " 页\r\n");
                }
            }
            EXPECT_EQ(found, 1) << "page " << n;
        }
    }
    EXPECT_EQ(layouts.size(), 4u);
}

// The first address lacks the slash that has to follow the host, and the other two are item pages.
// All three are turned down before anything is fetched.
TEST_F(HarvesterTest, ShopAddressesThatNameNoShopAreRefused) {
    const sim::ShopFacts& shop = catalogue().shops().front();
    const std::string bad = gbk("  店铺地址输入不正确，未识别到宝贝！\r\n");
    h().add("店铺", "http://" + shop.host);
    h().add("店铺", catalogue().itemAddress(catalogue().items().front()));
    h().add("店铺", catalogue().itemAddress(catalogue().items().front(), true));
    EXPECT_EQ(h().messages(), std::vector<std::string>(3, bad));
    EXPECT_EQ(simulator().totalRequests(), 0u);
}

TEST_F(HarvesterTest, AShopWithoutAFirstPageFindsNothing) {
    h().add("店铺", "http://127.0.0.1:1/");
    // The failed fetch is logged but doesn't end the attempt. The empty page is still read for its
    // count, which leaves a gap where the number would stand, and then the missing page count ends
    // it.
    std::vector<std::string> expected{gbk("  店铺地址输入不正确，未识别到宝贝！\r\n"), gbk("  共搜索到： 个商品\r\n"),
                                      gbk("  该店铺未识别到宝贝！\r\n")};
    EXPECT_EQ(h().messages(), expected);
    EXPECT_EQ(h().list().itemCount(), 0);
}

// wholeAddress tells that the target's identifier is the typed address itself, as for kind 3,
// rather than the category's id.
struct CategoryFormCase {
    CategoryForm form;
    std::int32_t kind;
    bool wholeAddress;
};

class CategoryHarvestTest : public HarvesterTest, public ::testing::WithParamInterface<CategoryFormCase> {};

TEST_P(CategoryHarvestTest, CrawlsEveryPageOfTheCategory) {
    const sim::ShopFacts& shop = catalogue().shops().front();
    const sim::CategoryFacts& category = biggestCategory(shop);
    const std::string address = catalogue().categoryAddress(shop, category, GetParam().form);
    h().add("列表", address);

    EXPECT_EQ(sortedEntries(h().list().rows()), sortedEntries(entriesOf(catalogue().listing(shop, category.id))));
    const CrawlTarget target = h().harvester().job().target();
    EXPECT_EQ(target.listKind, GetParam().kind);
    EXPECT_EQ(target.listId, GetParam().wholeAddress ? address : category.id);
    EXPECT_EQ(target.shopHost, shop.host);
    // The page count follows from the category's own size and not from that of the shop.
    const int pages = shop.pagesFor(category.items.size());
    EXPECT_EQ(target.pageCount, pages);
    EXPECT_EQ(h().count("  共搜索到：" + std::to_string(category.items.size()) + " 个商品"), 1);
    EXPECT_EQ(h().count("  线程："), 2 * pages);

    // The first page is the address itself; each result page follows once.
    std::vector<sim::RequestRecord> requests = simulator().requests();
    // One request more than there are pages: unlike a shop, a category's typed address isn't taken
    // as page 1, so pages 1 to the last are all asked for by number after it.
    ASSERT_EQ(requests.size(), static_cast<std::size_t>(pages + 1));
    EXPECT_EQ("http://" + requests.front().host + requests.front().target, address);
    // The first request is the typed address, checked just above. It is removed so that the loop
    // sees result pages alone.
    requests.erase(requests.begin());
    EXPECT_EQ(pagesAsked(requests, shop.host), eachOnce(pages));
    for (const sim::RequestRecord& r : requests) {
        const std::string start = GetParam().wholeAddress ? address.substr(address.find('/', 7)) + "&pageNum="
                                  : GetParam().kind == 1  ? "/search.htm?&search=y&scid=" + category.id + "&viewType=grid&orderType=_hotsell&pageNum="
                                                          : "/search.htm?&search=y&catId=" + category.id + "&viewType=grid&orderType=_hotsell&pageNum=";
        EXPECT_EQ(r.target.rfind(start, 0), 0u) << r.target;
    }
}

// The form with a category path and the plain catId form both end as kind 2. Once the path form
// also carries a scid, it becomes kind 3 and keeps the whole address.
INSTANTIATE_TEST_SUITE_P(Forms, CategoryHarvestTest,
                         ::testing::Values(CategoryFormCase{CategoryForm::Scid, 1, false},
                                           CategoryFormCase{CategoryForm::CatId, 2, false},
                                           CategoryFormCase{CategoryForm::CategoryPath, 2, false},
                                           CategoryFormCase{CategoryForm::CategoryPathWithScid, 3, true},
                                           CategoryFormCase{CategoryForm::SearchType, 3, true}));

TEST_F(HarvesterTest, CategoryAddressesWithoutIdentifierAreRefused) {
    const sim::ShopFacts& shop = catalogue().shops().front();
    const std::string id = biggestCategory(shop).id;
    // The scid stands right after "?" without "&" before it, so the address gets kind 1 but no
    // identifier. The next one is kind 0. Both are refused alike, and before any request.
    h().add("列表", "http://" + shop.host + "/search.htm?scid=" + id + "&viewType=grid");
    h().add("列表", "http://" + shop.host + "/");
    EXPECT_EQ(h().messages(), std::vector<std::string>(2, gbk("  分类地址输入不正确，未识别到宝贝！\r\n")));
    EXPECT_EQ(simulator().totalRequests(), 0u);
}

TEST_F(HarvesterTest, ACategoryWithoutAFirstPageFindsNothing) {
    h().add("列表", "http://127.0.0.1:1/search.htm?search=y&scid=55&x=1");
    // The first line ends in "1" here, which sets it apart from the otherwise equal line of a shop
    // whose first page is missing.
    std::vector<std::string> expected{gbk("  店铺地址输入不正确，未识别到宝贝！1\r\n"), gbk("  共搜索到： 个商品\r\n"),
                                      gbk("  该分类未识别到宝贝！\r\n")};
    EXPECT_EQ(h().messages(), expected);
}

TEST_F(HarvesterTest, AnUnknownCategoryFindsNothing) {
    const sim::ShopFacts& shop = catalogue().shops().front();
    // The address is well formed, so its first page is fetched, and that is the one request. The
    // page reports 0 items and no crawler starts.
    h().add("列表", "http://" + shop.host + "/search.htm?search=y&scid=1&x=1");
    std::vector<std::string> expected{gbk("  共搜索到：0 个商品\r\n"), gbk("  该分类未识别到宝贝！\r\n")};
    EXPECT_EQ(h().messages(), expected);
    EXPECT_EQ(simulator().totalRequests(), 1u);
}

class TwelvePagesTest : public HarvesterTest {
protected:
    // Twelve pages are more than twice the number of threads, so threads have to come back for
    // further pages, and the 20 ms delay lets their requests overlap.
    sim::SimulatorOptions simulatorOptions() const override { return shopWithPages(12, 20); }
};

TEST_F(TwelvePagesTest, FiveThreadsFetchEveryPageExactlyOnce) {
    const sim::ShopFacts& shop = catalogue().shops().front();
    ASSERT_EQ(shop.pageCount(), 12);
    h().add("店铺", catalogue().shopAddress(shop));
    EXPECT_EQ(pagesAsked(simulator().requests(), shop.host), eachOnce(12, 2));
    EXPECT_EQ(requestsTo(simulator().requests(), shop.host), 12);
    // Two lines for each of the 12 pages, page 1 included although it isn't fetched again.
    EXPECT_EQ(h().count("  线程："), 24);
    for (const std::string& m : h().messages()) {
        if (m.rfind(gbk("  线程："), 0) == 0) {
            // Reads the number right after the prefix and stops at the blanks behind it: "3  正在"
            // gives 3.
            const int thread = static_cast<int>(text::readNumber(m.substr(gbk("  线程：").size())));
            EXPECT_GE(thread, 1);
            EXPECT_LE(thread, Harvester::kCrawlerThreads);
        }
    }
    EXPECT_EQ(sortedEntries(h().list().rows()), sortedEntries(entriesOf(catalogue().listing(shop))));
}

class RunningCrawlTest : public HarvesterTest {
protected:
    // Five threads need about six rounds of 40 ms for 30 pages. That leaves time to act on the
    // crawl while pages are still unclaimed.
    sim::SimulatorOptions simulatorOptions() const override { return shopWithPages(30, 40); }
};

TEST_F(RunningCrawlTest, ANewHarvestRedirectsTheRunningThreads) {
    const sim::ShopFacts& first = catalogue().shops()[0];
    const sim::ShopFacts& second = catalogue().shops()[1];
    h().runState().setCaptureMode(shopMode());
    h().harvester().addAddressToList(catalogue().shopAddress(first));
    h().harvester().addAddressToList(catalogue().shopAddress(second));
    // The second address was taken up while the threads of the first crawl were at work. They
    // carry on with the new target, so one wait is enough for both.
    EXPECT_TRUE(h().harvester().crawling());
    h().harvester().waitForCrawlers();
    EXPECT_FALSE(h().harvester().crawling());

    // The job knows just the last target. What the first one still did has to be worked out from
    // the requests and the rows.
    EXPECT_EQ(h().harvester().job().target(), (CrawlTarget{0, "", second.host, second.pageCount()}));
    const std::vector<sim::RequestRecord> requests = simulator().requests();
    EXPECT_EQ(pagesAsked(requests, second.host), eachOnce(second.pageCount(), 2));
    // The first shop's crawl ends with the pages its threads had taken before the switch. Its
    // page 1 came with its first page, asked for by no number: listed when a thread took it.
    std::map<int, int> firstPages = pagesAsked(requests, first.host);
    EXPECT_EQ(firstPages.count(1), 0u);
    if (listsPageOne(h().list().rows(), catalogue(), first)) {
        firstPages[1] = 1;
    }
    // Fewer pages than the shop has, or the switch came too late and the test would prove nothing.
    EXPECT_LT(firstPages.size(), static_cast<std::size_t>(first.pageCount()));
    // The second shop has to be listed whole, plus the rows of those pages of the first shop that
    // were already claimed. A claimed page is finished for its own target, so its rows are neither
    // lost nor mixed up with the new shop's pages.
    std::vector<ItemEntry> expected = entriesOf(catalogue().listing(second));
    for (const auto& [page, times] : firstPages) {
        EXPECT_EQ(times, 1) << page;
        for (const sim::ItemFacts* item : catalogue().listingPage(first, "", page)) {
            const sim::ListedEntry e = catalogue().listedEntry(*item);
            expected.push_back(ItemEntry{e.name, e.price, e.address, e.id});
        }
    }
    EXPECT_EQ(sortedEntries(h().list().rows()), sortedEntries(expected));
}

// "停止添加" in the middle of a crawl: the rows listed so far stay, and no row and no line of the
// crawl come after it, though pages were on their way.
TEST_F(RunningCrawlTest, StoppingACrawlKeepsItsRowsAndEndsItAtOnce) {
    const sim::ShopFacts& shop = catalogue().shops().front();
    net::Cancellation stop;
    h().runState().setCaptureMode(shopMode());
    ASSERT_TRUE(h().harvester().addAddressToList(catalogue().shopAddress(shop), stop));
    ASSERT_TRUE(quillet::testing::eventually([&] { return h().list().itemCount() > 0; }));
    h().harvester().stopAdding(stop);
    const int listed = h().list().itemCount();
    const std::size_t lines = h().messages().size();
    h().harvester().waitForCrawlers();

    EXPECT_EQ(h().list().itemCount(), listed);
    EXPECT_EQ(h().messages().size(), lines);
    EXPECT_EQ(h().messages().back(), gbk("  已停止添加，列表中现有  " + std::to_string(listed) + "  个宝贝\r\n"));
    EXPECT_EQ(h().count("  宝贝下载完成"), 0);
    EXPECT_LT(pagesAsked(simulator().requests(), shop.host).size(), static_cast<std::size_t>(shop.pageCount()));
    // The harvester takes the next address as before.
    h().add("店铺", catalogue().shopAddress(shop));
    EXPECT_EQ(sortedEntries(h().list().rows()), sortedEntries(entriesOf(catalogue().listing(shop))));
}

TEST_F(RunningCrawlTest, PagesAfterTheModeChangedAreLoggedButNotFetched) {
    const sim::ShopFacts& shop = catalogue().shops().front();
    h().runState().setCaptureMode(shopMode());
    h().harvester().addAddressToList(catalogue().shopAddress(shop));
    // The mode is changed under the running threads, which look at it again for each page they
    // claim.
    h().runState().setCaptureMode(singleItemMode());
    h().harvester().waitForCrawlers();

    // The remaining pages are still claimed and logged with both lines, so the crawl runs to its
    // end instead of hanging.
    EXPECT_EQ(h().count("  线程："), 2 * shop.pageCount());
    std::map<int, int> fetched = pagesAsked(simulator().requests(), shop.host);
    // Page 1 came with the first page: listed when a thread took it before the mode changed.
    if (listsPageOne(h().list().rows(), catalogue(), shop)) {
        fetched[1] = 1;
    }
    // Proves that the change came before the last page was fetched.
    EXPECT_LT(fetched.size(), static_cast<std::size_t>(shop.pageCount()));
    std::size_t items = 0;
    for (const auto& [page, times] : fetched) {
        items += catalogue().listingPage(shop, "", page).size();
    }
    // The expected number is the sum over the pages that were really read. Pages claimed after the
    // change must add no rows.
    EXPECT_EQ(static_cast<std::size_t>(h().list().itemCount()), items);
}

class SlowShopTest : public HarvesterTest {
protected:
    // A delay of a minute keeps each shop page pending for longer than the test should take.
    sim::SimulatorOptions simulatorOptions() const override { return shopWithPages(30, 60000); }
};

TEST_F(SlowShopTest, DestroyingTheHarvesterStopsAndJoinsItsCrawlers) {
    const sim::ShopFacts& shop = catalogue().shops().front();
    h().runState().setCaptureMode(shopMode());
    // The crawl is started directly with a known page count. Typing the address would first fetch
    // the shop's first page on this thread and wait the minute there.
    h().harvester().startCrawl(CrawlTarget{0, "", shop.host, shop.pageCount()});
    EXPECT_TRUE(h().harvester().crawling());
    // Every thread is waiting for a page that takes a minute; none may outlive the harvester.
    h().destroyHarvester();
    // An interrupted page leaves neither rows nor log lines behind. The list and the log belong to
    // the harness and outlive the harvester, so they can still be read here.
    EXPECT_EQ(h().list().itemCount(), 0);
    EXPECT_TRUE(h().messages().empty());
}

// Builds on the plain simulator fixture, because the test needs a harness with a longer timeout
// than the usual endpoints give.
class SlowItemTest : public quillet::testing::SimulatorTest {
protected:
    sim::SimulatorOptions simulatorOptions() const override {
        sim::SimulatorOptions options;
        options.faults.latencyMs = 60000;
        options.faults.roles = {Role::ItemPage};
        return options;
    }
};

TEST_F(SlowItemTest, StopMakesASingleItemFetchOnAnotherThreadGiveUp) {
    app::Endpoints patient = endpoints();
    patient.pageTimeoutSeconds = 300;
    HarvestHarness harness(patient);
    harness.runState().setCaptureMode(singleItemMode());
    std::thread typing([&] { harness.harvester().addAddressToList(catalogue().itemAddress(catalogue().items().front())); });
    harness.harvester().stop();
    typing.join();
    EXPECT_EQ(harness.list().itemCount(), 0);
    // A fetch that was stopped says nothing against the address.
    EXPECT_TRUE(harness.messages().empty());
}

// "停止添加" during a fetch that would take a minute: it gives up at once, lists nothing and
// leaves the harvester ready for the next address.
TEST_F(SlowItemTest, StopAddingEndsASlowSingleItemFetchAtOnce) {
    app::Endpoints patient = endpoints();
    patient.pageTimeoutSeconds = 300;
    HarvestHarness harness(patient);
    harness.runState().setCaptureMode(singleItemMode());
    net::Cancellation stop;
    std::atomic<bool> added{true};
    std::thread typing([&] {
        added = harness.harvester().addAddressToList(catalogue().itemAddress(catalogue().items().front()), stop);
    });
    ASSERT_TRUE(quillet::testing::eventually([] { return net::runningPageExchanges() > 0; }));
    harness.harvester().stopAdding(stop);
    typing.join();
    EXPECT_FALSE(added);
    EXPECT_EQ(harness.list().itemCount(), 0);
    EXPECT_EQ(harness.messages(), std::vector<std::string>{gbk("  已停止添加，列表中现有  0  个宝贝\r\n")});
    EXPECT_FALSE(harness.harvester().addAddressToList("cup", net::Cancellation()));
    EXPECT_EQ(harness.count("  地址输入不正确"), 1);
}

}  // namespace
}  // namespace quillet::itemlist
