#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "package/item_record.h"
#include "sim/picture_maker.h"

// What the simulated marketplace holds: shops, their categories and items, and the pictures of
// the items. Texts are GBK like every text of the tool; answer texts are kept exactly as the
// item answer writes them (entities included), before its conversion to UTF-8.
namespace quillet::sim {

// The four ways a shop lays out its result pages; the numbers are the order in which the shop
// crawler tries them.
enum class ShopLayout { Plain = 1, Wangpu = 2, Street = 3, Mall = 4 };

// How an item page states its item ID.
enum class IdMarkerForm {
    DoubleQuoted,  // itemId:"N",
    SingleQuoted,  // itemId:'N',
    ItemIdInput,   // name="item_id" value="N"/>
    JItemIdInput,  // id="J_itemId" value='N'/>
};

// How an item page writes its title tag.
enum class TitleMarkerForm { Plain, Spaced, UpperCase };

// The address forms of one category that a user can type.
enum class CategoryForm {
    Scid,                  // search.htm?search=y&scid=ID&...
    CatId,                 // search.htm?search=y&catId=ID&...
    CategoryPath,          // category-ID.htm
    CategoryPathWithScid,  // category-ID.htm?search=y&scid=ID (taken as a whole list address)
    SearchType,            // search.htm?...&searcy_type=item&scid=ID... (a whole list address)
};

// Where a description picture stands.
enum class DescPictureForm {
    ImgTag,      // <img ... src="http://..."> in the description
    Background,  // background="http://..." in the description
    Wireless,    // <img>http://...</img> in the wireless description
};

// The host names (with the port) of every role of one running simulator.
struct SimHosts {
    int port = 0;
    std::string itemPageHost;      // item.localhost:PORT
    std::string mallItemPageHost;  // detail.localhost:PORT
    std::string gatewayHost;       // gw.localhost:PORT
    std::string relayOneUrl;
    std::string relayTwoUrl;
    std::string serviceBaseUrl;
    std::string pictureHost;         // the marketplace's picture host; its name holds "taobao"
    std::string foreignPictureHost;  // a picture host of somebody else; its name does not

    static SimHosts forPort(int port);
    std::string shopHost(int shopNumber) const;  // shopK.localhost:PORT
};

struct PictureFacts {
    std::string url;  // the address to request: "http://" + host + path (+ "?" + query)
    std::string hostPath;  // host without port followed by the path: the key of the picture
    std::string query;     // "" or the query the server insists on, "w=750&h=1000"
    PictureFormat format = PictureFormat::Jpeg;
    std::size_t size = 0;
    std::uint64_t seed = 0;
    std::string type;             // the picture type the tool gives its bytes
    bool marketplaceHost = true;  // on the marketplace's picture host
};

struct PropertyPictureFacts {
    PictureFacts picture;
    std::string properties;  // "1627207:28341"
};

struct DescPictureFacts {
    PictureFacts picture;
    DescPictureForm form = DescPictureForm::ImgTag;
    // The text after "http://" as it stands in the cleaned description: an "&" of the address
    // is written "&amp;" there and must lose its "amp;" before the request.
    std::string matchedAddress;
};

struct SkuFacts {
    std::string skuId;
    std::string price;
    std::string quantity;
    std::string outerId;
    std::string properties;      // "1627207:28341;20509:28314"
    std::string propertiesName;  // "1627207:28341:颜色分类:黑色;..."
};

// What the tool's field mapping makes of an item's answer with the price adjustment and the
// stock override off, for one output format: the package record, its descriptions cleaned but
// their pictures not yet rewritten, and no picture references.
using ExpectedRecord = package::ItemRecord;

struct ItemFacts {
    std::string id;
    int shop = 0;  // shop number, from 1
    std::string categoryId;
    bool gone = false;  // still listed by its shop, but the item services no longer know it

    // The item page.
    IdMarkerForm idMarker = IdMarkerForm::DoubleQuoted;
    TitleMarkerForm titleMarker = TitleMarkerForm::Plain;
    std::string pageTitle;  // the text between the title tags
    std::string harvestedTitle;  // what the list shows of it

    // The shop's result pages.
    std::string listedName;
    std::string harvestedName;  // what the list shows of the listed name
    std::string listedPrice;

    // The element texts of the item answer, as its text holds them; an element with an empty
    // text is left out of the answer.
    std::string title;
    std::string cid;
    std::string sellerCids;
    std::string locationState;
    std::string locationCity;
    std::string price;
    std::string num;
    std::string features;
    std::string itemSize;
    std::string itemWeight;
    std::string validThru;
    std::string freightPayer;
    std::string emsFee;
    std::string expressFee;
    std::string postFee;
    std::string listTime;
    std::string delistTime;
    std::string modified;
    std::string props;
    std::string approveStatus;
    std::string hasWarranty;
    std::string hasDiscount;
    std::string hasInvoice;
    std::string hasShowcase;
    std::string inputPids;
    std::string inputStr;
    std::string outerId;
    std::string propertyAlias;
    std::string desc;
    std::string wirelessDesc;
    std::vector<std::pair<std::string, std::string>> foodSecurity;  // empty: no such element
    std::vector<SkuFacts> skus;
    std::vector<PictureFacts> mainPictures;
    std::vector<PropertyPictureFacts> propertyPictures;
    // In the order the tool meets them: the description's picture tags, its wireless
    // description's pictures, then the description's backgrounds.
    std::vector<DescPictureFacts> descPictures;

    // The cleaned texts, built beside the answer texts.
    std::string cleanTitle;
    std::string cleanDesc;
    std::string cleanWirelessDesc;

    ExpectedRecord expectedRecord(int outputFormat) const;
};

struct CategoryFacts {
    std::string id;
    std::string name;
    std::vector<std::size_t> items;  // positions in the catalogue's item list, in listing order
};

struct ShopFacts {
    int number = 0;  // from 1
    std::string host;
    std::string name;
    ShopLayout layout = ShopLayout::Plain;
    int itemsPerPage = 20;
    std::vector<std::size_t> items;  // positions in the catalogue's item list, in listing order
    std::vector<CategoryFacts> categories;

    int pageCount() const { return pagesFor(items.size()); }
    int pagesFor(std::size_t itemCount) const {
        return static_cast<int>((itemCount + static_cast<std::size_t>(itemsPerPage) - 1) /
                                static_cast<std::size_t>(itemsPerPage));
    }
    const CategoryFacts* findCategory(std::string_view id) const;
};

// One entry the shop crawler appends for a listed item.
struct ListedEntry {
    std::string name;  // as the list shows it
    std::string price;
    std::string address;  // "http://" + item page host + "/item.htm?id=" + ID
    std::string id;
};

}  // namespace quillet::sim
