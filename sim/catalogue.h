#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "itemapi/credential.h"
#include "sim/catalogue_types.h"

namespace quillet::sim {

struct CatalogueOptions {
    std::uint64_t seed = 1;
    int shopCount = 0;     // 0: four to six shops, by the seed; at least four, one per layout
    int itemsPerShop = 0;  // 0: by the seed, 24 to 90 per shop
    // Credentials the configuration service hands out: the first three end in "98", "99" and
    // "88" (the gateway and both relays); further ones go to the gateway.
    int credentialCount = 4;
    // Share of listed items the item services answer as missing (an item taken off the market).
    double goneShare = 0.0;
    // Share of items whose answer texts hold raw quotes, commas, line breaks and "|*|".
    double hostileFieldShare = 0.0;
    // Share of items whose titles, property names and descriptions hold characters GBK lacks.
    double unicodeShare = 0.0;
    // The user the configuration service knows, GBK; empty: "小铺掌柜".
    std::string identity;
};

// The whole simulated marketplace, made from the options alone: the same options and port give
// the same catalogue, byte for byte.
class Catalogue {
public:
    Catalogue() = default;
    Catalogue(const CatalogueOptions& options, const SimHosts& hosts);
    // The picture index points into the items, so a catalogue moves but is never copied.
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;
    Catalogue(Catalogue&&) = default;
    Catalogue& operator=(Catalogue&&) = default;

    const SimHosts& hosts() const { return hosts_; }
    const std::string& identity() const { return identity_; }
    const std::vector<itemapi::Credential>& credentials() const { return credentials_; }
    const std::vector<ShopFacts>& shops() const { return shops_; }
    const std::vector<ItemFacts>& items() const { return items_; }

    // nullptr when unknown.
    const ItemFacts* findItem(std::string_view id) const;
    const ShopFacts* findShop(std::string_view hostWithoutPort) const;
    const PictureFacts* findPicture(std::string_view hostPath) const;
    // Every picture of every item.
    std::vector<const PictureFacts*> pictures() const;

    // The items a result page shows: page `page` (from 1) of the whole shop, or of one category
    // when `categoryId` is not empty. Empty outside the pages.
    std::vector<const ItemFacts*> listingPage(const ShopFacts& shop, std::string_view categoryId, int page) const;
    // The entries a crawl of every page appends, in page order.
    std::vector<ListedEntry> listing(const ShopFacts& shop, std::string_view categoryId = {}) const;
    ListedEntry listedEntry(const ItemFacts& item) const;

    // Addresses a user types.
    std::string itemAddress(const ItemFacts& item, bool mallHost = false) const;
    std::string shopAddress(const ShopFacts& shop) const;  // "http://" + host + "/"
    std::string categoryAddress(const ShopFacts& shop, const CategoryFacts& category, CategoryForm form) const;

    // An item ID no shop lists and no service knows.
    std::string unknownItemId() const { return "1000000000001"; }

private:
    void makeCredentials(std::uint64_t seed, int count);

    SimHosts hosts_;
    std::string identity_;
    std::vector<itemapi::Credential> credentials_;
    std::vector<ShopFacts> shops_;
    std::vector<ItemFacts> items_;
    std::unordered_map<std::string, std::size_t> itemIndex_;
    std::unordered_map<std::string, std::size_t> shopIndex_;
    std::unordered_map<std::string, const PictureFacts*> pictureIndex_;
};

}  // namespace quillet::sim
