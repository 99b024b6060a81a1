#include <boost/regex.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "text/marker_text.h"
#include "net/page_request.h"
#include "support/simulator_fixture.h"

namespace quillet::sim {
namespace {

using quillet::testing::fetchPage;
using quillet::testing::SimulatorTest;

// What the tool's single-item harvest reads from an item page.
struct ItemPageReading {
    std::string id;
    std::string title;
};

// Tries the ID markers in order and keeps the first value that is not blank. If none fits, the ID
// stays empty, which is how a page without an item is recognised.
ItemPageReading readItemPage(const std::string& page) {
    ItemPageReading reading;
    const std::pair<const char*, const char*> markers[] = {
        {"itemId:\"", "\","}, {"itemId:'", "',"}, {"item_id\" value=\"", "\"/>"}, {"J_itemId\" value='", "'/>"}};
    for (const auto& [left, right] : markers) {
        std::string id = text::textBetween(page, left, right);
        // Trimming serves only the test for blanks; the ID is stored as found, so stray spaces
        // around it would show up in a comparison.
        if (!text::trimBlanks(id).empty()) {
            reading.id = id;
            break;
        }
    }
    reading.title = text::textBetween(page, "<title>", "</title>");
    // The second form has a blank inside the tag, which the first marker cannot match. An empty
    // title also leads here.
    if (reading.title.empty()) {
        reading.title = text::textBetween(page, "<title >", "</title>");
    }
    return reading;
}

// What the shop crawler makes of one result page: the first layout whose item pattern matches
// the item grid, and the entries it appends.
struct CrawledPage {
    int layout = 0;
    std::vector<ListedEntry> entries;
};

// The matches hold iterators into the text, so the text must stay alive and unchanged while they
// are used. Boost lets a dot match a line break by default, so ".*?" can run over several lines.
std::vector<boost::smatch> allMatches(const std::string& text, const std::string& pattern) {
    boost::regex expression(pattern, boost::regex::perl | boost::regex::icase);
    std::vector<boost::smatch> matches;
    for (boost::sregex_iterator it(text.begin(), text.end(), expression), end; it != end; ++it) {
        matches.push_back(*it);
    }
    return matches;
}

// Takes the page by value because it is cut down to the item grid before matching. Layout 0 with
// no entries means that no pattern matched.
CrawledPage crawlPage(std::string page, const std::string& itemPageHost) {
    // Each row holds the item pattern and the price pattern of one layout, and the order of the
    // capture groups differs between rows. Row 2 must be tried before row 4: on a page of layout 2
    // the looser fourth pattern could start at one link and run on to the "href" of the next.
    const std::string patterns[4][2] = {
        {"<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>",
         "&yen;</s><strong>(.*?)</strong>\n"},
        {"<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
         "<span class=\"c-price\">(.*?)</span>"},
        {"<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">", "<strong>(.*?)" + text::gbk(" 元") + "</strong>"},
        {"<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>",
         "<span class=\"c-price\">(.*?)</span>"},
    };
    // Positions count from 1, with 0 for not found, hence the subtraction before substr. The cut
    // starts at the marker itself, and without the marker the page is kept from its beginning.
    int sortAt = text::findText(page, text::gbk("排序"));
    if (sortAt > 0) {
        page = page.substr(static_cast<std::size_t>(sortAt - 1));
    }
    // Searched for after the first cut, so an occurrence above the sort bar does not count. A
    // position of 101 keeps the first 100 bytes. Without this marker the page becomes empty and
    // nothing is crawled.
    int jumpAt = text::findText(page, text::gbk("到第"));
    page = jumpAt > 0 ? page.substr(0, static_cast<std::size_t>(jumpAt - 1)) : std::string();

    CrawledPage crawled;
    for (int layout = 1; layout <= 4; ++layout) {
        std::vector<boost::smatch> items = allMatches(page, patterns[layout - 1][0]);
        if (items.empty()) {
            continue;
        }
        // Prices are matched on their own and paired with items by position, so the grid has to
        // list both in the same order.
        std::vector<boost::smatch> prices = allMatches(page, patterns[layout - 1][1]);
        crawled.layout = layout;
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::string id;
            std::string name;
            switch (layout) {
                case 1:
                    // This layout captures the whole link, so the ID is cut out of it and needs an
                    // "&" behind it: "item.htm?id=123&x=1" gives 123.
                    id = text::textBetween(items[i][1].str(), "id=", "&");
                    name = items[i][2];
                    break;
                case 2:
                    id = items[i][1];
                    name = items[i][2];
                    break;
                case 3:
                    id = items[i][2];
                    name = items[i][1];
                    break;
                default: {
                    std::string group = items[i][1];
                    // The ID ends at the first "&", so "123&x=1" gives 123. A capture without "&"
                    // gives an empty ID and the item is passed over below.
                    id = group.find('&') == std::string::npos ? "" : group.substr(0, group.find('&'));
                    name = items[i][2];
                }
            }
            // Skipping leaves the index i counting, so later items still meet their own prices.
            if (id.empty()) {
                continue;
            }
            // The address is rebuilt from the ID instead of taken from the link, and an item
            // beyond the last price gets an empty price.
            crawled.entries.push_back(ListedEntry{name, i < prices.size() ? prices[i][1].str() : std::string(),
                                                  "http://" + itemPageHost + "/item.htm?id=" + id, id});
        }
        break;
    }
    return crawled;
}

// Returns what follows the last slash of the pager. For "1/7" the slash is at position 2 counted
// from 1, so substr(2) gives "7". Without a pager or a slash the result is empty.
std::string pagerTotal(const std::string& page) {
    std::string pager = text::textBetween(page, "<span class=\"page-info\">", "</span>");
    if (pager.empty()) {
        pager = text::textBetween(page, "<b class=\"ui-page-s-len\">", "</b>");
    }
    int slash = text::findLastText(pager, "/");
    return slash > 0 ? pager.substr(static_cast<std::size_t>(slash)) : std::string();
}

std::string itemCount(const std::string& page) {
    return text::trimBlanks(
        text::textBetween(page, text::gbk("共搜索到<span>"), text::gbk("</span>个符合条件的商品。")));
}

// Compares sizes first so that the indexing below stays in range, then stops at the first entry
// that differs. The report counts entries from 1 and turns the name into UTF-8 to make it
// readable.
MATCHER_P(SameEntries, expected, "") {
    if (arg.size() != expected.size()) {
        *result_listener << "has " << arg.size() << " entries instead of " << expected.size();
        return false;
    }
    for (std::size_t i = 0; i < arg.size(); ++i) {
        if (arg[i].name != expected[i].name || arg[i].price != expected[i].price ||
            arg[i].address != expected[i].address || arg[i].id != expected[i].id) {
            *result_listener << "differs at entry " << i + 1 << ": " << text::gbkToUtf8(arg[i].name) << " "
                             << arg[i].price << " " << arg[i].id;
            return false;
        }
    }
    return true;
}

std::vector<ListedEntry> expectedPage(const Catalogue& catalogue, const ShopFacts& shop, std::string_view category,
                                      int page) {
    std::vector<ListedEntry> entries;
    // The names as the page writes them: this crawl reads them raw.
    for (const ItemFacts* item : catalogue.listingPage(shop, category, page)) {
        entries.push_back(catalogue.listedEntry(*item));
        entries.back().name = item->listedName;
    }
    return entries;
}

class ItemPages : public SimulatorTest, public ::testing::WithParamInterface<IdMarkerForm> {};

TEST_P(ItemPages, StateTheItemIdInTheirFormAndTheTitle) {
    int seen = 0;
    for (const ItemFacts& item : catalogue().items()) {
        // Takes the first three items with the form under test and passes over the rest.
        if (item.idMarker != GetParam() || seen == 3) {
            continue;
        }
        ++seen;
        // Each item is fetched at both of its addresses, and both pages must state the same ID and
        // title.
        for (bool mall : {false, true}) {
            ItemPageReading reading = readItemPage(fetchPage(catalogue().itemAddress(item, mall)));
            EXPECT_EQ(reading.id, item.id);
            EXPECT_EQ(reading.title, item.pageTitle) << text::gbkToUtf8(reading.title);
        }
    }
    // Fails when the catalogue has fewer than three items of this form, so the loop cannot pass by
    // finding nothing to check.
    EXPECT_EQ(seen, 3);
}

INSTANTIATE_TEST_SUITE_P(Forms, ItemPages,
                         ::testing::Values(IdMarkerForm::DoubleQuoted, IdMarkerForm::SingleQuoted,
                                           IdMarkerForm::ItemIdInput, IdMarkerForm::JItemIdInput));

TEST_F(SimulatorTest, TitleTagsComeInEveryFormTheHarvestReads) {
    std::set<TitleMarkerForm> forms;
    for (const ItemFacts& item : catalogue().items()) {
        // The insertion succeeds only the first time a form turns up, so one page is fetched per
        // form. The set's size afterwards tells whether all three occurred.
        if (forms.insert(item.titleMarker).second) {
            std::string page = fetchPage(catalogue().itemAddress(item));
            EXPECT_EQ(readItemPage(page).title, item.pageTitle);
        }
    }
    EXPECT_EQ(forms.size(), 3u);
}

TEST_F(SimulatorTest, AnUnknownItemPageHasATitleButNoItemId) {
    std::string page = fetchPage("http://" + endpoints().itemPageHost + "/item.htm?id=" + catalogue().unknownItemId());
    ItemPageReading reading = readItemPage(page);
    EXPECT_EQ(reading.id, "");
    // The page must still have a title, so an empty ID here does not come from an empty response.
    EXPECT_FALSE(reading.title.empty());
}

class ShopPages : public SimulatorTest, public ::testing::WithParamInterface<ShopLayout> {
protected:
    // Gives the first shop with the layout under test, and throws if there is none so that the
    // test fails instead of running on another shop.
    const ShopFacts& shop() {
        for (const ShopFacts& s : catalogue().shops()) {
            if (s.layout == GetParam()) {
                return s;
            }
        }
        throw std::logic_error("no shop of that layout");
    }
};

TEST_P(ShopPages, EveryResultPageYieldsItsItemsToTheCrawlersPatterns) {
    const ShopFacts& s = shop();
    std::string first = fetchPage("http://" + s.host + "/search.htm?search=y");
    EXPECT_EQ(itemCount(first), std::to_string(s.items.size()));
    // The page total bounds the loop below, so the test stops here if the pager disagrees with the
    // catalogue.
    ASSERT_EQ(pagerTotal(first), std::to_string(s.pageCount()));
    for (int n = 1; n <= s.pageCount(); ++n) {
        CrawledPage crawled = crawlPage(fetchPage("http://" + s.host + "/search.htm?&pageNum=" + std::to_string(n)),
                                        endpoints().itemPageHost);
        // The cast ties the values of ShopLayout to the crawler's layout numbers 1 to 4;
        // reordering that enum would break this check.
        EXPECT_EQ(crawled.layout, static_cast<int>(s.layout)) << "page " << n;
        EXPECT_THAT(crawled.entries, SameEntries(expectedPage(catalogue(), s, {}, n))) << "page " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShopPages,
                         ::testing::Values(ShopLayout::Plain, ShopLayout::Wangpu, ShopLayout::Street,
                                           ShopLayout::Mall));

struct CategoryCase {
    CategoryForm form;
    // The marker pair that gives the category's ID from the typed address, or none for an
    // address that the tool takes as a whole.
    const char* left;
    const char* right;
};

class CategoryPages : public SimulatorTest, public ::testing::WithParamInterface<CategoryCase> {};

TEST_P(CategoryPages, TheTypedAddressAndTheNumberedPagesShowTheCategory) {
    const CategoryCase& c = GetParam();
    // Each shop is tried with its first category, so every address form is checked against every
    // shop in the catalogue.
    for (const ShopFacts& shop : catalogue().shops()) {
        const CategoryFacts& category = shop.categories.front();
        const std::string typed = catalogue().categoryAddress(shop, category, c.form);
        std::string pageBase;
        // With markers, the ID is cut from the typed address and a fresh search address is built
        // around it. Otherwise the page number is appended to the typed address, which must
        // already contain a query for "&pageNum=" to join.
        if (c.left != nullptr) {
            ASSERT_EQ(text::trimBlanks(text::textBetween(typed, c.left, c.right)), category.id) << typed;
            // An ID taken from a category path is sent as "catId" too; only the Scid form uses
            // "scid".
            const char* name = c.form == CategoryForm::Scid ? "scid" : "catId";
            pageBase = "http://" + shop.host + "/search.htm?&search=y&" + name + "=" + category.id +
                       "&viewType=grid&orderType=_hotsell&pageNum=";
        } else {
            pageBase = typed + "&pageNum=";
        }
        std::string first = fetchPage(typed);
        EXPECT_EQ(itemCount(first), std::to_string(category.items.size()));
        const int pages = shop.pagesFor(category.items.size());
        ASSERT_EQ(pagerTotal(first), std::to_string(pages));
        for (int n = 1; n <= pages; ++n) {
            // Addresses taken as a whole also get a fragment after the page number, and the page
            // must come back the same despite it.
            std::string address = pageBase + std::to_string(n) + (c.left == nullptr ? "#anchor" : "");
            CrawledPage crawled = crawlPage(fetchPage(address), endpoints().itemPageHost);
            EXPECT_THAT(crawled.entries, SameEntries(expectedPage(catalogue(), shop, category.id, n))) << address;
        }
    }
}

// The ID is what lies between the two markers: "category-55.htm" gives 55 with "category-" and
// ".". The first two forms need a further parameter after the ID, because their closing marker is
// "&".
INSTANTIATE_TEST_SUITE_P(Forms, CategoryPages,
                         ::testing::Values(CategoryCase{CategoryForm::Scid, "&scid=", "&"},
                                           CategoryCase{CategoryForm::CatId, "&catId=", "&"},
                                           CategoryCase{CategoryForm::CategoryPath, "category-", "."},
                                           CategoryCase{CategoryForm::CategoryPathWithScid, nullptr, nullptr},
                                           CategoryCase{CategoryForm::SearchType, nullptr, nullptr}));

TEST_F(SimulatorTest, AnUnknownCategoryFindsNothing) {
    const ShopFacts& shop = catalogue().shops().front();
    std::string page = fetchPage("http://" + shop.host + "/search.htm?search=y&scid=123&viewType=grid");
    // The count must be stated as 0, since a page that lacked the phrase would give an empty
    // string instead.
    EXPECT_EQ(itemCount(page), "0");
    EXPECT_EQ(text::readNumber(pagerTotal(page)), 0);
    EXPECT_TRUE(crawlPage(page, endpoints().itemPageHost).entries.empty());
}

TEST_F(SimulatorTest, AShopHomePageLinksItsCategories) {
    const ShopFacts& shop = catalogue().shops().back();
    std::string page = fetchPage(catalogue().shopAddress(shop));
    for (const CategoryFacts& category : shop.categories) {
        // The search compares bytes, so the page and the catalogue's names must be in the same
        // encoding.
        EXPECT_NE(page.find(category.name), std::string::npos);
    }
}

}  // namespace
}  // namespace quillet::sim
