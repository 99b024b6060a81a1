/*
 * Runs the harvester against a small HTTP server on loopback whose pages each test writes itself,
 * which allows markup a regular shop wouldn't send. A test sets the pages, types an address
 * through the harness, and waits until the crawlers have ended. It then compares the rows, the log
 * messages and the page numbers the server was asked for. The page texts and the request counts
 * are shared with the server's threads and guarded by one mutex.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

#include "harvest_harness.h"
#include "itemlist/harvester.h"
#include "itemlist/list_file.h"
#include "text/gbk_codec.h"
#include "support/loopback_http_server.h"

namespace quillet::itemlist {
namespace {

using text::gbk;

// One shop on loopback whose pages the test writes: the item page, the first result page and the
// result pages by number.
class LoopbackShopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The handler runs on the server's own threads, so it takes the lock before touching the
        // pages or the counts.
        auto serve = [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            std::string body;
            if (request.path == "/item.htm") {
                body = itemPage_;
            } else if (request.has_param("pageNum")) {
                // Requests without a page number aren't counted, so the fetch of a first page
                // leaves this map empty.
                ++pagesAsked_[request.get_param_value("pageNum")];
                body = resultPage_;
            } else {
                // As on a shop, the first page lists the items of page 1.
                body = firstPage_ + resultPage_;
            }
            response.set_content(body, "text/html; charset=GBK");
        };
        // The pattern matches every path, and the handler is registered before the server starts
        // to answer.
        server_.http().Get(".*", serve);
        server_.start();
        app::Endpoints endpoints;
        endpoints.pageTimeoutSeconds = 5;
        harness_ = std::make_unique<HarvestHarness>(endpoints);
    }
    // The harness goes before the server, so its crawlers have ended by the time the server is
    // destroyed.
    void TearDown() override { harness_.reset(); }

    void setPages(std::string first, std::string result) {
        std::lock_guard lock(mutex_);
        firstPage_ = std::move(first);
        resultPage_ = std::move(result);
    }
    void setItemPage(std::string page) {
        std::lock_guard lock(mutex_);
        itemPage_ = std::move(page);
    }
    std::map<std::string, int> pagesAsked() {
        std::lock_guard lock(mutex_);
        return pagesAsked_;
    }

    std::string shopAddress() const { return server_.url("/"); }
    std::string shopUrl(const std::string& path) const { return server_.url(path); }
    std::string host() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    HarvestHarness& h() { return *harness_; }

    // The announced count is 5 whatever the pages list. The crawl logs it as read and doesn't
    // compare it with the rows it finds.
    static std::string firstPage(const std::string& pager) {
        return gbk("<p>共搜索到<span>5</span>个符合条件的商品。</p>") + pager;
    }
    // A result page in the second layout with two items, cut markers included unless left out.
    static std::string twoItems(bool pageJump = true) {
        // The items stand between "排序" and "到第". Their links are relative, yet they are listed
        // with the host item.taobao.com, so the address is built from the id and not from the
        // server that sent the page.
        return gbk("排序") +
               "<a class=\"item-name\" href=\"/item.htm?id=11\" target=\"_blank\">One</a>"
               "<span class=\"c-price\">1.00</span>"
               "<a class=\"item-name\" href=\"/item.htm?id=12\" target=\"_blank\">Two</a>"
               "<span class=\"c-price\">2.00</span>" +
               (pageJump ? gbk("到第") : std::string());
    }

private:
    quillet::testing::LoopbackHttpServer server_;
    std::mutex mutex_;
    std::string itemPage_;
    std::string firstPage_;
    std::string resultPage_;
    std::map<std::string, int> pagesAsked_;
    std::unique_ptr<HarvestHarness> harness_;
};

TEST_F(LoopbackShopTest, OnePageIsFetchedByOneThreadAndTheOthersEndSilently) {
    setPages(firstPage("<span class=\"page-info\">1/1</span>"), twoItems());
    // This row was there before the crawl and has an id that neither crawled item shares. It makes
    // the whole list 3 rows long while the crawl adds 2.
    h().list().appendItem("Kept", "", "http://x/", "1");
    h().add("店铺", shopAddress());

    // The five lines are the item count, the page range, two lines from the thread that got the
    // page, and the closing line. The threads that found no page to claim add nothing.
    ASSERT_EQ(h().messages().size(), 5u);
    EXPECT_EQ(h().messages()[0], gbk("  共搜索到：5 个商品\r\n"));
    EXPECT_EQ(h().messages()[1], gbk("  宝贝页码从第 1 页到第  1  页下载，总页码数是 1 页！\r\n"));
    EXPECT_EQ(h().count("  线程："), 2);
    // The counts for 1 to 5 add up to the total, so no line carries another thread number. Which
    // thread wins the page is left open.
    EXPECT_EQ(h().count("  线程：") , h().count("  线程：1") + h().count("  线程：2") + h().count("  线程：3") +
                                         h().count("  线程：4") + h().count("  线程：5"));
    // The thread counts the whole list, the rows that were there before included.
    const std::string thread = h().messages()[2].substr(0, gbk("  线程：1").size());
    // The number is taken from the log itself, and the next check then proves that the same thread
    // wrote both lines.
    EXPECT_EQ(h().messages()[2], thread + gbk("  正在读取宝贝列表 第：  1 /1 页\r\n"));
    EXPECT_EQ(h().messages()[3], thread + gbk("  读取成功，成功提取了：  3  个宝贝\r\n"));
    EXPECT_EQ(h().messages()[4], gbk("  宝贝下载完成 【共提取了：  3  个宝贝】\r\n"));
    EXPECT_TRUE(pagesAsked().empty()) << "the first page is page 1";

    std::vector<ItemEntry> expected{{"Kept", "", "http://x/", "1"},
                                    {"One", "1.00", "http://item.taobao.com/item.htm?id=11", "11"},
                                    {"Two", "2.00", "http://item.taobao.com/item.htm?id=12", "12"}};
    EXPECT_EQ(h().list().rows(), expected);
    EXPECT_EQ(h().harvester().job().target(), (CrawlTarget{0, "", host(), 1}));
}

TEST_F(LoopbackShopTest, TheSecondPagerFormIsReadWhenTheFirstIsMissing) {
    setPages(firstPage("<b class=\"ui-page-s-len\">1/2</b>"), twoItems());
    h().add("店铺", shopAddress());
    EXPECT_EQ(h().messages()[1], gbk("  宝贝页码从第 1 页到第  2  页下载，总页码数是 2 页！\r\n"));
    // Page 1 came with the shop's first page, so page 2 is the one asked for by number.
    EXPECT_EQ(pagesAsked(), (std::map<std::string, int>{{"2", 1}}));
    // Both pages show the same two items: they are listed once.
    EXPECT_EQ(h().list().itemCount(), 2);
    EXPECT_EQ(h().count("  跳过了"), 1);
    EXPECT_EQ(h().count("  跳过了 2 个列表中已有的宝贝（宝贝ID重复）！\r\n"), 1);
}

// The server reads the page number only from the query; a fragment of the typed list address
// must not swallow it.
TEST_F(LoopbackShopTest, AListAddressWithAFragmentAsksForEveryPageByNumber) {
    setPages(firstPage("<span class=\"page-info\">1/2</span>"), twoItems());
    h().add("列表", shopUrl("/list.htm?searcy_type=item&q=cup#J_list"));
    // The address holds "searcy_type", which makes it kind 3. In category mode the typed address
    // isn't taken as page 1, so page 1 is asked for by number as well.
    EXPECT_EQ(h().harvester().job().target().listKind, 3);
    EXPECT_EQ(pagesAsked(), (std::map<std::string, int>{{"1", 1}, {"2", 1}}));
    // Both pages show the same two items: they are listed once.
    EXPECT_EQ(h().list().itemCount(), 2);
    EXPECT_EQ(h().count("  跳过了"), 1);
    EXPECT_EQ(h().count("  跳过了 2 个列表中已有的宝贝（宝贝ID重复）！\r\n"), 1);
}

TEST_F(LoopbackShopTest, APagerWithoutSlashFindsNothing) {
    // Three ways to end with no pages: no slash in the pager, a page count of 0, and no pager at
    // all. The item count is still logged before the crawl is given up.
    for (const char* pager : {"<span class=\"page-info\">12</span>", "<span class=\"page-info\">1/0</span>", ""}) {
        SCOPED_TRACE(pager);
        // A fresh harness for each pager keeps the messages of one round out of the next.
        HarvestHarness harness{app::Endpoints{}};
        setPages(firstPage(pager), twoItems());
        harness.add("店铺", shopAddress());
        std::vector<std::string> expected{gbk("  共搜索到：5 个商品\r\n"), gbk("  该店铺未识别到宝贝！\r\n")};
        EXPECT_EQ(harness.messages(), expected);
    }
    EXPECT_TRUE(pagesAsked().empty());
}

// Without "到第" the end of the item area can't be found, and nothing is listed although both items
// are on the page. The page still counts as read and gets its two thread lines.
TEST_F(LoopbackShopTest, APageWithoutThePageJumpAddsNothingButIsLogged) {
    setPages(firstPage("<span class=\"page-info\">1/1</span>"), twoItems(false));
    h().add("店铺", shopAddress());
    EXPECT_EQ(h().list().itemCount(), 0);
    EXPECT_EQ(h().count("  线程："), 2);
    EXPECT_EQ(h().messages().back(), gbk("  宝贝下载完成 【共提取了：  0  个宝贝】\r\n"));
}

TEST_F(LoopbackShopTest, SingleItemTakesIdAndTitleAsFound) {
    // The first id marker holds just a blank, so the reader goes on to the next form, the J_itemId
    // input. The title and the id keep their surrounding blanks, unlike the counts of a result
    // page.
    setItemPage("<TITLE> Cup </Title>var c = {itemId:\" \", x:1}; <input id=\"J_itemId\" value=' 67a8 '/>");
    const std::string address = shopUrl("/item.htm?id=5");
    h().add("单品", address);
    std::vector<ItemEntry> expected{{" Cup ", "", address, " 67a8 "}};
    EXPECT_EQ(h().list().rows(), expected);
    EXPECT_TRUE(h().messages().empty());
}

TEST_F(LoopbackShopTest, SingleItemWithoutTitleIsReported) {
    // The first page has no title, the second a blank one, and the third a title but no id. Either
    // part missing refuses the item. The page after the loop shows that a blank inside the title
    // tag and single quotes around the id are accepted.
    for (const char* page : {"itemId:\"12345\",", "<title> </title>itemId:\"12345\",", "<title >T</title>"}) {
        setItemPage(page);
        h().add("单品", shopUrl("/item.htm?id=5"));
    }
    setItemPage("<title >Spaced</title>itemId:'9',");
    h().add("单品", shopUrl("/item.htm?id=9"));
    EXPECT_EQ(h().messages(), std::vector<std::string>(3, gbk("  地址输入不正确，未识别到宝贝！\r\n")));
    std::vector<ItemEntry> expected{{"Spaced", "", shopUrl("/item.htm?id=9"), "9"}};
    EXPECT_EQ(h().list().rows(), expected);
}

// A page whose title is no valid GBK text is still listed: its broken bytes become "?", its line
// breaks blanks and its control bytes go, so that the row exports as one line of four fields.
TEST_F(LoopbackShopTest, AnItemWithABrokenTitleIsListedCleaned) {
    // Traced through: FF and 81 become "?" each, since the carriage return can't complete a pair.
    // The line break becomes two blanks, "||" shrinks to "|", the escape byte goes but its "[31m"
    // stays, and the closing 81 has no second byte and becomes "?".
    setItemPage("<title>" + gbk("新款") + "\xFF\x81\r\nrow2||x\x1B[31m\x81</title>itemId:\"77\",");
    const std::string address = shopUrl("/item.htm?id=77");
    h().add("单品", address);
    const std::vector<ItemEntry> rows = h().list().rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].itemName, gbk("新款") + "??  row2|x[31m?");
    EXPECT_EQ(rows[0].itemId, "77");
    EXPECT_TRUE(h().messages().empty());
    // Writing the row out and reading it back must give the same four fields, which a line break
    // or "||" left in the title would upset.
    EXPECT_EQ(parseListFile(formatListFile(rows)), rows);
}

}  // namespace
}  // namespace quillet::itemlist
