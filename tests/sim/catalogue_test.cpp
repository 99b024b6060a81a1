#include "sim/catalogue.h"

#include <boost/regex.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "itemapi/item_record_fetch.h"
#include "sim/item_answer.h"
#include "sim/item_page.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"

namespace quillet::sim {
namespace {

using ::testing::Contains;
using ::testing::Each;
using ::testing::Not;

// The port becomes part of the shop hosts and item addresses. The listing test spells out port
// 8080 in an address and so depends on this default.
Catalogue makeCatalogue(std::uint64_t seed, int port = 8080) {
    CatalogueOptions options;
    options.seed = seed;
    return Catalogue(options, SimHosts::forPort(port));
}

// Everything that the pages and answers are made from, as one text.
std::string fingerprint(const Catalogue& catalogue) {
    // The seed tests see a difference only in fields that are added here, so a new generated field
    // has to be appended to be covered by them.
    std::string text;
    for (const ShopFacts& shop : catalogue.shops()) {
        text += shop.host + shop.name + std::to_string(static_cast<int>(shop.layout)) + ":" +
                std::to_string(shop.itemsPerPage) + ";";
        for (const CategoryFacts& category : shop.categories) {
            text += category.id + "(" + std::to_string(category.items.size()) + ")";
        }
    }
    for (const ItemFacts& item : catalogue.items()) {
        text += item.id + item.title + item.price + item.desc + item.wirelessDesc + item.props;
        for (const SkuFacts& sku : item.skus) {
            text += sku.price + sku.quantity + sku.properties;
        }
        for (const PictureFacts& picture : item.mainPictures) {
            text += picture.url + std::to_string(picture.size);
        }
    }
    for (const itemapi::Credential& credential : catalogue.credentials()) {
        text += credential.appKey + credential.appSecret;
    }
    return text;
}

TEST(Catalogue, FollowsFromTheSeedAlone) {
    // The two catalogues are built separately, so anything drawn from a clock, a global counter or
    // an unseeded generator would make them differ. The second check catches a seed that is
    // ignored.
    EXPECT_EQ(fingerprint(makeCatalogue(7)), fingerprint(makeCatalogue(7)));
    EXPECT_NE(fingerprint(makeCatalogue(7)), fingerprint(makeCatalogue(8)));
}

// The parameter is the seed; each TEST_P below runs once for every value in the instantiation.
class CatalogueSeeds : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(CatalogueSeeds, HasEveryLayoutAndShopsOfSeveralPages) {
    Catalogue catalogue = makeCatalogue(GetParam());
    std::set<ShopLayout> layouts;
    // This is the maximum over the shops, so a single shop with five pages is enough.
    int mostPages = 0;
    for (const ShopFacts& shop : catalogue.shops()) {
        layouts.insert(shop.layout);
        mostPages = std::max(mostPages, shop.pageCount());
        EXPECT_GE(shop.categories.size(), 2u);
        // An item left out of the categories makes this sum smaller than the shop's item count,
        // and one listed twice makes it larger.
        std::size_t inCategories = 0;
        for (const CategoryFacts& category : shop.categories) {
            inCategories += category.items.size();
        }
        EXPECT_EQ(inCategories, shop.items.size()) << "every item lies in exactly one category";
    }
    // The layouts are collected over all shops together, so it takes at least four shops to pass.
    EXPECT_EQ(layouts.size(), 4u);
    EXPECT_GE(mostPages, 5) << "five crawler threads should all find work in some shop";
}

TEST_P(CatalogueSeeds, ItemIdsAreUniqueNumbersAndFindable) {
    Catalogue catalogue = makeCatalogue(GetParam());
    std::set<std::string> ids;
    for (const ItemFacts& item : catalogue.items()) {
        // insert() reports false in second when the ID is already in the set, which is how a
        // duplicate shows.
        EXPECT_TRUE(ids.insert(item.id).second) << item.id;
        EXPECT_EQ(item.id.find_first_not_of("0123456789"), std::string::npos);
        // Addresses are compared, not contents: findItem has to hand out the element of items()
        // itself, and an equal copy would fail.
        EXPECT_EQ(catalogue.findItem(item.id), &item);
    }
    EXPECT_EQ(catalogue.findItem(catalogue.unknownItemId()), nullptr);
}

TEST_P(CatalogueSeeds, CredentialsReachAllThreeServices) {
    Catalogue catalogue = makeCatalogue(GetParam());
    // The service is worked out from the credential itself, so a set of three means that each
    // service is reached by at least one credential.
    std::set<itemapi::ItemService> services;
    for (const itemapi::Credential& credential : catalogue.credentials()) {
        EXPECT_EQ(credential.appKey.size(), 8u);
        EXPECT_EQ(credential.appSecret.size(), 32u);
        services.insert(itemapi::itemServiceFor(credential));
    }
    EXPECT_EQ(services.size(), 3u);
}

TEST_P(CatalogueSeeds, PicturesCoverEveryFormatAndBothKindsOfHost) {
    Catalogue catalogue = makeCatalogue(GetParam());
    std::set<PictureFormat> formats;
    // The four flags gather over the whole catalogue and are checked after the loop; no single
    // item has to show every kind.
    bool foreign = false;
    bool capitalsOnly = false;
    bool withQuery = false;
    bool repeated = false;
    for (const ItemFacts& item : catalogue.items()) {
        // A fresh set for each item means that only an address repeated within one item counts,
        // not one shared by two items.
        std::set<std::string> seen;
        for (const DescPictureFacts& described : item.descPictures) {
            formats.insert(described.picture.format);
            const bool taobao = text::findText(described.matchedAddress, "taobao") > 0;
            EXPECT_EQ(taobao, described.picture.marketplaceHost) << described.matchedAddress;
            foreign = foreign || !taobao;
            capitalsOnly = capitalsOnly || text::findText(described.matchedAddress, "TAOBAO") > 0;
            // matchedAddress is the address as it stands in the description markup, where "&" is
            // still written "&amp;"; picture.url holds the plain form.
            withQuery = withQuery || text::findText(described.matchedAddress, "&amp;") > 0;
            // Wireless entries are skipped before the insert, so they neither count as a repeat
            // nor make a later entry look like one.
            repeated = repeated || (described.form != DescPictureForm::Wireless && !seen.insert(described.matchedAddress).second);
        }
        EXPECT_FALSE(item.mainPictures.empty());
        for (const PictureFacts& picture : item.mainPictures) {
            EXPECT_TRUE(picture.marketplaceHost);
            EXPECT_GE(picture.size, 3000u);
        }
    }
    // Comparing with allPictureFormats() rather than a number means that a newly added format must
    // also turn up in the catalogues.
    EXPECT_EQ(formats.size(), allPictureFormats().size());
    EXPECT_TRUE(foreign);
    EXPECT_TRUE(capitalsOnly);
    EXPECT_TRUE(withQuery);
    EXPECT_TRUE(repeated);
}

INSTANTIATE_TEST_SUITE_P(Seeds, CatalogueSeeds, ::testing::Values(1u, 2u, 99u, 20141212u));

TEST(Catalogue, SizesFollowTheOptions) {
    CatalogueOptions options;
    // Items are counted per shop but credentials for the whole catalogue: 2 shops of 7 items give
    // 14 items, while the 12 credentials are not multiplied.
    options.shopCount = 2;
    options.itemsPerShop = 7;
    options.credentialCount = 12;
    Catalogue catalogue(options, SimHosts::forPort(1));
    ASSERT_EQ(catalogue.shops().size(), 2u);
    EXPECT_EQ(catalogue.items().size(), 14u);
    EXPECT_EQ(catalogue.credentials().size(), 12u);
    std::set<std::string> keys;
    for (const itemapi::Credential& credential : catalogue.credentials()) {
        EXPECT_TRUE(keys.insert(credential.appKey).second);
    }
}

TEST(Catalogue, ListingPagesCutTheShopsItemsInOrder) {
    Catalogue catalogue = makeCatalogue(3);
    const ShopFacts& shop = catalogue.shops().front();
    std::vector<ListedEntry> entries = catalogue.listing(shop);
    ASSERT_EQ(entries.size(), shop.items.size());
    // shop.items holds indices into catalogue.items(), not the items themselves.
    EXPECT_EQ(entries.front().id, catalogue.items()[shop.items.front()].id);
    EXPECT_EQ(entries.front().address, "http://item.localhost:8080/item.htm?id=" + entries.front().id);
    // Pages count from 1 and an empty category means the whole shop. The last page holds what the
    // full pages before it leave over: 45 items at 20 a page make 3 pages, the last with 45 - 20 *
    // 2 = 5.
    EXPECT_EQ(catalogue.listingPage(shop, {}, shop.pageCount()).size(),
              shop.items.size() - static_cast<std::size_t>(shop.itemsPerPage) * (shop.pageCount() - 1));
    EXPECT_TRUE(catalogue.listingPage(shop, {}, shop.pageCount() + 1).empty());
    // An unknown category has to give an empty page and must not fall back to the whole shop.
    EXPECT_TRUE(catalogue.listingPage(shop, "no-such-category", 1).empty());
    const CategoryFacts& category = shop.categories.front();
    EXPECT_EQ(catalogue.listing(shop, category.id).size(), category.items.size());
}

TEST(Catalogue, ExpectedRecordsFollowTheMappingOfTheAnswerTexts) {
    Catalogue catalogue = makeCatalogue(5);
    bool sawMark = false;
    bool sawFood = false;
    for (const ItemFacts& item : catalogue.items()) {
        ExpectedRecord four = item.expectedRecord(4);
        ExpectedRecord five = item.expectedRecord(5);
        // The order matters. "&amp;" becomes a space first, and only then are stray "amp;" pieces
        // dropped; the other way round, "A&amp;B" would end as "A&B" instead of "A B".
        std::string title = text::replaceAll(item.title, "&amp;", " ");
        title = text::replaceAll(text::replaceAll(title, "amp;", ""), "&apos;", "'");
        for (const char* mark : {"*", "|", "<", ">", "?"}) {
            title = text::replaceAll(title, mark, " ");
        }
        EXPECT_EQ(four.title, title);
        // At least one title must be changed by the cleaning, or the comparison above would pass
        // without testing any replacement.
        sawMark = sawMark || four.title != item.title;
        // The two record variants code the payer in opposite ways: "seller" is "2" in the record
        // for 4 and "1" in the record for 5.
        EXPECT_EQ(four.freight_payer, item.freightPayer == "seller" ? "2" : "1");
        EXPECT_EQ(five.freight_payer, item.freightPayer == "seller" ? "1" : "2");
        EXPECT_EQ(four.approve_status, item.approveStatus == "onsale" ? "200" : item.approveStatus);
        EXPECT_EQ(four.props, item.props + ";");
        EXPECT_TRUE(four.skus.ends_with(";"));
        // Semicolons expected: one for each SKU, one that closes the list, and those inside the
        // properties. Two SKUs with properties like "a;b" give 2 + 1 + 2 = 5. A semicolon in a
        // price or quantity would upset the count.
        EXPECT_EQ(static_cast<std::size_t>(std::count(four.skus.begin(), four.skus.end(), ';')),
                  item.skus.size() + 1 + [&] {
                      std::size_t inner = 0;
                      for (const SkuFacts& sku : item.skus) {
                          inner += static_cast<std::size_t>(std::count(sku.properties.begin(), sku.properties.end(), ';'));
                      }
                      return inner;
                  }());
        EXPECT_EQ(four.desc.find('\n'), std::string::npos);
        EXPECT_EQ(four.wireless_desc.find("\r\n"), std::string::npos);
        EXPECT_EQ(four.desc.find(','), std::string::npos);
        if (!item.foodSecurity.empty()) {
            sawFood = true;
            // The record holds GBK bytes, so the literal has to be converted before a byte search
            // can find it.
            EXPECT_NE(four.food_security.find(text::gbk("碧根果，食用盐")), std::string::npos);
        } else {
            // An item without food data still lists every key, each with an empty value.
            EXPECT_EQ(four.food_security,
                      "contact:;design_code:;factory:;factory_site:;food_additive:;mix:;period:;plan_storage:;"
                      "prd_license_no:;product_date_end:;product_date_start:;stock_date_end:;stock_date_start:;"
                      "supplier:;");
        }
    }
    EXPECT_TRUE(sawMark);
    EXPECT_TRUE(sawFood);
}

// The addresses the worker's three description passes capture from the cleaned texts, in order.
std::vector<std::string> capturedAddresses(const ExpectedRecord& record) {
    // Each pass pairs a pattern with the text it reads. The order of the passes is part of the
    // result, because callers compare it with descPictures element by element.
    const std::pair<const char*, const std::string*> passes[] = {
        {"<IMG .*?\"http://(.*?)\".*?>", &record.desc},
        // The worker's pattern escapes "<", ">" and "/" the VBScript way, where "\<" is a plain
        // "<"; Perl syntax reads "\<" as a word boundary, so this one is written plainly.
        {"<img>http://(.*?)</img>", &record.wireless_desc},
        {"background=\"\"http://(.*?)\"\"", &record.desc},
    };
    std::vector<std::string> captured;
    for (const auto& [pattern, text] : passes) {
        boost::regex expression(pattern, boost::regex::perl | boost::regex::icase | boost::regex::no_mod_s);
        for (boost::sregex_iterator it(text->begin(), text->end(), expression), end; it != end; ++it) {
            captured.push_back((*it)[1]);
        }
    }
    return captured;
}

TEST(Catalogue, DescriptionPicturesAreWhatTheWorkersPassesFind) {
    Catalogue catalogue = makeCatalogue(11);
    for (const ItemFacts& item : catalogue.items()) {
        std::vector<std::string> expected;
        for (const DescPictureFacts& described : item.descPictures) {
            expected.push_back(described.matchedAddress);
            EXPECT_EQ("http://" + text::replaceAll(described.matchedAddress, "amp;", ""), described.picture.url);
        }
        // Comparing whole vectors also catches a wrong order, a missing repeat and an address that
        // the patterns find but the item does not list.
        EXPECT_EQ(capturedAddresses(item.expectedRecord(5)), expected) << item.id;
    }
}

TEST(Catalogue, HostileFieldsChangeOnlyTheAnswerTextsOfTheirItems) {
    CatalogueOptions options;
    options.seed = 11;
    Catalogue plain(options, SimHosts::forPort(1));
    // Only the share changes between the two catalogues, so items at the same index can be
    // compared one to one.
    options.hostileFieldShare = 0.5;
    Catalogue hostile(options, SimHosts::forPort(1));
    ASSERT_EQ(plain.items().size(), hostile.items().size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < plain.items().size(); ++i) {
        const ItemFacts& a = plain.items()[i];
        const ItemFacts& b = hostile.items()[i];
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.pageTitle, b.pageTitle);
        EXPECT_EQ(a.listedPrice, b.listedPrice);
        EXPECT_EQ(a.mainPictures.size(), b.mainPictures.size());
        // The title tells whether an item was made hostile. If it is unchanged, the other answer
        // fields must be unchanged too.
        if (a.title == b.title) {
            EXPECT_EQ(a.desc, b.desc);
            EXPECT_EQ(a.num, b.num);
            continue;
        }
        ++changed;
        EXPECT_NE(b.desc.find("say \"hi\""), std::string::npos);
        EXPECT_EQ(b.num, "1,000");
        EXPECT_EQ(b.outerId, "AB|*");
        // The pictures are still where the worker's passes find them.
        std::vector<std::string> expected;
        for (const DescPictureFacts& described : b.descPictures) {
            expected.push_back(described.matchedAddress);
        }
        EXPECT_EQ(capturedAddresses(b.expectedRecord(5)), expected) << b.id;
    }
    // A share of 0.5 is met only roughly, so anything strictly between a quarter and three
    // quarters passes: for 40 items, 11 to 29.
    EXPECT_GT(changed, plain.items().size() / 4);
    EXPECT_LT(changed, plain.items().size() * 3 / 4);
    // Port 1 has to be repeated here, since the hosts in the fingerprint contain it.
    EXPECT_EQ(fingerprint(plain), fingerprint(makeCatalogue(11, 1)));
}

TEST(Catalogue, UnicodeCharactersChangeOnlyTheirItems) {
    CatalogueOptions options;
    options.seed = 11;
    Catalogue plain(options, SimHosts::forPort(1));
    options.unicodeShare = 0.3;
    Catalogue unicode(options, SimHosts::forPort(1));
    ASSERT_EQ(plain.items().size(), unicode.items().size());
    std::size_t changed = 0;
    for (std::size_t i = 0; i < plain.items().size(); ++i) {
        const ItemFacts& a = plain.items()[i];
        const ItemFacts& b = unicode.items()[i];
        ASSERT_EQ(a.id, b.id);
        EXPECT_EQ(a.listedPrice, b.listedPrice);
        if (a.title == b.title) {
            // Every byte the simulator serves of the item is as it was.
            EXPECT_EQ(itemAnswer(a), itemAnswer(b)) << a.id;
            EXPECT_EQ(itemPage(plain, a, false), itemPage(unicode, b, false)) << a.id;
            EXPECT_EQ(a.listedName, b.listedName);
            continue;
        }
        ++changed;
        // The pages carry four-byte sequences, the answer UTF-8; the tool's texts keep them whole.
        EXPECT_FALSE(text::holdsOnlyGbk(b.pageTitle)) << b.id;
        EXPECT_NE(itemPage(unicode, b, false).find(b.pageTitle), std::string::npos) << b.id;
        EXPECT_NE(itemAnswer(b).find(text::gbkToUtf8(b.title)), std::string::npos) << b.id;
        const ExpectedRecord record = b.expectedRecord(5);
        for (const std::string* field : {&record.title, &record.desc, &record.wireless_desc, &record.input_str,
                                         &record.location_city, &record.outer_id}) {
            EXPECT_FALSE(text::holdsOnlyGbk(*field)) << b.id << ": " << text::gbkToUtf8(*field);
        }
        std::vector<std::string> expected;
        for (const DescPictureFacts& described : b.descPictures) {
            expected.push_back(described.matchedAddress);
        }
        EXPECT_EQ(capturedAddresses(record), expected) << b.id;
    }
    EXPECT_GT(changed, plain.items().size() / 8);
    EXPECT_LT(changed, plain.items().size() / 2);
}

TEST(Catalogue, GoneItemsExpectTheRecordOfAnErrorAnswer) {
    CatalogueOptions options;
    // With a share of 1 every item is gone, so looking at the first one is enough.
    options.goneShare = 1.0;
    Catalogue catalogue(options, SimHosts::forPort(1));
    ExpectedRecord record = catalogue.items().front().expectedRecord(4);
    EXPECT_EQ(record.title, "");
    EXPECT_EQ(record.freight_payer, "0");
    EXPECT_EQ(record.approve_status, "100");
    EXPECT_EQ(record.has_warranty, "0");
    // List fields keep their closing semicolon even when there is nothing to list.
    EXPECT_EQ(record.props, ";");
    EXPECT_EQ(record.skus, ";");
    EXPECT_EQ(record.property_alias, ";");
}

}  // namespace
}  // namespace quillet::sim
