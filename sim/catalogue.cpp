#include "sim/catalogue.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "sim/description_maker.h"
#include "sim/hostile_fields.h"
#include "sim/unicode_fields.h"
#include "sim/sim_random.h"

namespace quillet::sim {
namespace {

constexpr std::string_view kDigits = "0123456789";
constexpr std::string_view kNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::vector<std::string> gbkList(std::initializer_list<const char*> utf8) {
    std::vector<std::string> list;
    for (const char* text : utf8) {
        list.push_back(text::gbk(text));
    }
    return list;
}

// What a shop sells decides its words, its sales properties and whether its items carry food
// safety data.
struct Theme {
    // Copied to each item of the shop as its cid.
    std::string cid;
    std::vector<std::string> words;
    // Colours and sizes only permit such properties; the number is drawn per item and may be zero.
    bool colours;
    bool sizes;
    bool food;
};

// The constructor goes through this list by shop number and starts over at the end, so five shops
// cover every theme and a sixth sells what the first does.
const std::vector<Theme>& themes() {
    static const std::vector<Theme> list{
        {"50010850", gbkList({"连衣裙", "修身", "韩版", "雪纺", "长袖", "女装", "秋冬", "新款"}), true, true, false},
        {"50012906", gbkList({"坚果", "礼盒", "碧根果", "原味", "零食", "特产", "散装", "包邮"}), false, false, true},
        {"50012010", gbkList({"真皮", "手提包", "单肩包", "女包", "斜挎", "大容量", "通勤", "牛皮"}), true, false, false},
        {"50013189", gbkList({"儿童", "卫衣", "纯棉", "男童", "加厚", "套装", "春秋", "童装"}), false, true, false},
        {"50002766", gbkList({"保温杯", "不锈钢", "便携", "水杯", "大容量", "办公", "礼品", "定制"}), true, false, false},
    };
    return list;
}

struct Choice {
    std::string id;
    std::string name;
};

// Items take their colours from the front of the list, so the count drawn in the constructor must
// not exceed its length. The list is static because items under construction keep pointers to its
// entries.
const std::vector<Choice>& colourChoices() {
    static const std::vector<Choice> list{{"28341", text::gbk("黑色")}, {"28320", text::gbk("白色")},
                                          {"28326", text::gbk("红色")}, {"28338", text::gbk("蓝色")},
                                          {"28332", text::gbk("浅灰色")}, {"3232483", text::gbk("军绿色")}};
    return list;
}

// Taken from the front and pointed to in the same way as the colours.
const std::vector<Choice>& sizeChoices() {
    static const std::vector<Choice> list{
        {"28314", "S"}, {"28315", "M"}, {"28316", "L"}, {"28317", "XL"}, {"6145171", "2XL"}};
    return list;
}

// One piece of a title: how the answer, the cleaned record and the HTML pages write it, and how
// a harvest lists what the pages write.
struct TitlePart {
    std::string answer;
    std::string clean;
    std::string html;
    std::string listed;
};

const std::vector<TitlePart>& titleMarks() {
    static const std::vector<TitlePart> list{{"&amp;", " ", "&amp;", "&"}, {"|", " ", "|", "|"},
                                             {"*", " ", "*", "*"},         {"?", " ", "?", "?"},
                                             {"&apos;", "'", "'", "'"}};
    return list;
}

std::string money(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The day stops at 28, so the date is valid in whatever month is passed.
std::string dateTime(SimRandom& random, int month) {
    char text[32];
    std::snprintf(text, sizeof text, "2014-%02d-%02d %02d:%02d:%02d", month, random.range(1, 28), random.range(0, 23),
                  random.range(0, 59), random.range(0, 59));
    return text;
}

// Picks formats so that the first pictures made show every format once and the rest follow
// what the marketplace mostly serves.
class FormatPicker {
public:
    // Only description pictures go through the cycle, and while it lasts they take no number from
    // the random stream. The position is kept for the whole catalogue, not per item.
    PictureFormat next(SimRandom& random, bool description) {
        const auto& all = allPictureFormats();
        if (description && cycled_ < all.size()) {
            return all[cycled_++];
        }
        int draw = random.range(0, 99);
        if (draw < 70) {
            return PictureFormat::Jpeg;
        }
        if (draw < 84) {
            return PictureFormat::Png;
        }
        // Of the draws 84 to 91 four are even and four odd, so each GIF version gets 4 in 100.
        if (draw < 92) {
            return draw % 2 == 0 ? PictureFormat::Gif89 : PictureFormat::Gif87;
        }
        // The last 8 in 100 are open to any format in descriptions only; elsewhere they go to
        // JPEG, which makes 78 in 100 there.
        if (!description) {
            return PictureFormat::Jpeg;
        }
        return all[static_cast<std::size_t>(random.range(0, static_cast<int>(all.size()) - 1))];
    }

private:
    std::size_t cycled_ = 0;
};

// A host without a colon comes back whole, since find then gives npos: "shop1.localhost:8080" and
// "shop1.localhost" both yield "shop1.localhost".
std::string withoutPort(std::string_view host) {
    return std::string(host.substr(0, host.find(':')));
}

}  // namespace

// All hosts share the one port and differ only by name. Members ending in Host are bare
// "name:port" texts for the caller to build on, while those ending in Url carry the scheme, and
// serviceBaseUrl has no slash at its end.
SimHosts SimHosts::forPort(int port) {
    std::string suffix = ":" + std::to_string(port);
    SimHosts hosts;
    hosts.port = port;
    hosts.itemPageHost = "item.localhost" + suffix;
    hosts.mallItemPageHost = "detail.localhost" + suffix;
    hosts.gatewayHost = "gw.localhost" + suffix;
    hosts.relayOneUrl = "http://relay1.localhost" + suffix + "/item_get";
    hosts.relayTwoUrl = "http://relay2.localhost" + suffix + "/office/outUserDelegate/outService4getItem.run";
    hosts.serviceBaseUrl = "http://conf.localhost" + suffix;
    hosts.pictureHost = "img.taobao.localhost" + suffix;
    hosts.foreignPictureHost = "img.picstore.localhost" + suffix;
    return hosts;
}

std::string SimHosts::shopHost(int shopNumber) const {
    return "shop" + std::to_string(shopNumber) + ".localhost:" + std::to_string(port);
}

// Returns a pointer into the shop's own category list, valid while that list is unchanged, or null
// for an unknown ID.
const CategoryFacts* ShopFacts::findCategory(std::string_view id) const {
    for (const CategoryFacts& category : categories) {
        if (category.id == id) {
            return &category;
        }
    }
    return nullptr;
}

// Works out the record from the facts alone. A gone item keeps just its ID: every other fact is
// read as empty and then meets the same defaults as a fact that is missing, so props becomes ";",
// freight_payer "0", approve_status "100" and has_warranty "0".
ExpectedRecord ItemFacts::expectedRecord(int outputFormat) const {
    ExpectedRecord r;
    r.itemId = id;
    const bool answered = !gone;
    auto value = [answered](const std::string& text) { return answered ? text : std::string(); };
    r.title = value(cleanTitle);
    r.cid = value(cid);
    r.seller_cids = value(sellerCids);
    r.location_state = value(locationState);
    r.location_city = value(locationCity);
    r.price = value(price);
    r.num = value(num);
    r.features = value(features);
    r.item_size = value(itemSize);
    r.item_weight = value(itemWeight);
    std::string food;
    // All fourteen names are written in this order whether the item has them or not. An item with
    // only a period of 180 gives "contact:;design_code:;" and so on, with "period:180;" in its
    // place.
    for (const char* name : {"contact", "design_code", "factory", "factory_site", "food_additive", "mix", "period",
                             "plan_storage", "prd_license_no", "product_date_end", "product_date_start",
                             "stock_date_end", "stock_date_start", "supplier"}) {
        std::string text;
        for (const auto& [childName, childText] : foodSecurity) {
            if (answered && childName == name) {
                text = childText;
            }
        }
        food += (food.empty() ? "" : ";") + std::string(name) + ":" + text;
    }
    // Commas inside the values, as in the list of ingredients, become full-width ones. The second
    // byte of a GBK character is 0x40 or above, so a comma byte is never half of a character.
    r.food_security = text::replaceAll(food + ";", ",", text::gbk("，"));
    r.valid_thru = value(validThru);
    std::string payer = value(freightPayer);
    // The two layouts number the payer the opposite way round: the seller is "2" in format 4 and
    // "1" otherwise. Any other text passes through unchanged.
    if (payer == "seller") {
        r.freight_payer = outputFormat == 4 ? "2" : "1";
    } else if (payer == "buyer") {
        r.freight_payer = outputFormat == 4 ? "1" : "2";
    } else {
        r.freight_payer = payer.empty() ? "0" : payer;
    }
    r.ems_fee = value(emsFee);
    r.express_fee = value(expressFee);
    r.post_fee = value(postFee);
    r.list_time = value(listTime);
    r.props = value(props) + ";";
    r.modified = value(modified);
    std::string status = value(approveStatus);
    // Only the empty status and "onsale" are translated; "instock" stays as it is.
    r.approve_status = status.empty() ? "100" : status == "onsale" ? "200" : status;
    r.has_warranty = value(hasWarranty) == "true" ? "1" : "0";
    if (answered) {
        for (const SkuFacts& sku : skus) {
            r.skus += sku.price + ":" + sku.quantity + ":" + sku.outerId + ":" + sku.properties + ";";
        }
    }
    // This closing semicolon comes on top of the one after each SKU, so no SKUs give ";" and a
    // single one gives "12.50:3:SKU12345:1627207:28341;;".
    r.skus += ";";
    r.input_pids = value(inputPids);
    r.input_str = value(inputStr);
    r.outer_id = value(outerId);
    r.property_alias = value(propertyAlias) + ";";
    r.desc = value(cleanDesc);
    r.wireless_desc = value(cleanWirelessDesc);
    return r;
}

Catalogue::Catalogue(const CatalogueOptions& options, const SimHosts& hosts) : hosts_(hosts) {
    SimRandom random(SimRandom::mix(options.seed, "catalogue"));
    identity_ = options.identity.empty() ? text::gbk("小铺掌柜") : options.identity;
    makeCredentials(SimRandom::mix(options.seed, "credentials"), std::max(1, options.credentialCount));

    const int shopCount = options.shopCount > 0 ? options.shopCount : random.range(4, 6);
    std::vector<ShopLayout> layouts{ShopLayout::Plain, ShopLayout::Wangpu, ShopLayout::Street, ShopLayout::Mall};
    for (std::size_t i = layouts.size(); i > 1; --i) {
        std::swap(layouts[i - 1], layouts[static_cast<std::size_t>(random.range(0, static_cast<int>(i) - 1))]);
    }
    const std::vector<std::string> shopNames =
        gbkList({"阿丽时尚女装店", "老张坚果铺", "城南皮具工作室", "小太阳童装", "居家好物馆", "江南丝绸坊",
                 "山里人家特产", "潮流前线"});
    const std::vector<std::string> categoryNames =
        gbkList({"新品上架", "热销推荐", "秋冬专区", "特价清仓", "店长推荐", "礼品专区"});
    const std::vector<std::pair<std::string, std::string>> places{
        {text::gbk("浙江"), text::gbk("杭州")}, {text::gbk("广东"), text::gbk("广州")},
        {text::gbk("上海"), text::gbk("上海")}, {text::gbk("江苏"), text::gbk("苏州")},
        {text::gbk("福建"), text::gbk("泉州")}, {text::gbk("北京"), text::gbk("北京")}};

    std::set<std::string> usedIds;
    auto freshId = [&](char first, int length) {
        std::string id;
        do {
            id = std::string(1, first) + random.text(kDigits, length - 1);
        } while (!usedIds.insert(id).second);
        return id;
    };
    FormatPicker formats;
    int pictureCounter = 0;

    for (int s = 1; s <= shopCount; ++s) {
        ShopFacts shop;
        shop.number = s;
        shop.host = hosts_.shopHost(s);
        shop.layout = s <= 4 ? layouts[static_cast<std::size_t>(s - 1)] : static_cast<ShopLayout>(random.range(1, 4));
        shop.name = shopNames[static_cast<std::size_t>(s - 1) % shopNames.size()];
        // The first shop is a large one, so that a crawl of it keeps five threads busy.
        shop.itemsPerPage = s == 1 ? random.range(8, 12) : random.range(8, 20);
        const Theme& theme = themes()[static_cast<std::size_t>(s - 1) % themes().size()];
        const bool mall = shop.layout == ShopLayout::Mall;
        const std::string sellerNumber = random.text(kDigits, 9);
        const int categoryCount = random.range(2, 4);
        for (int c = 0; c < categoryCount; ++c) {
            CategoryFacts category;
            category.id = freshId('7', 9);
            category.name = categoryNames[static_cast<std::size_t>(c) % categoryNames.size()];
            shop.categories.push_back(std::move(category));
        }
        const std::pair<std::string, std::string>& place = random.pick(places);

        auto newPicture = [&](bool marketplace, bool mainPicture, PictureFormat format) {
            PictureFacts picture;
            picture.format = format;
            picture.seed = SimRandom::mix(options.seed, static_cast<std::uint64_t>(++pictureCounter));
            picture.size = typicalPictureSize(format, random.next());
            picture.marketplaceHost = marketplace;
            std::string name = random.text(kNameCharacters, 20) + std::to_string(pictureCounter);
            std::string ext(pictureExtension(format));
            std::string path;
            std::string host = marketplace ? hosts_.pictureHost : hosts_.foreignPictureHost;
            if (mainPicture) {
                path = "/bao/uploaded/i" + std::to_string(random.range(1, 4)) + "/TB1" + name + "_!!0-item_pic." + ext;
            } else if (marketplace) {
                path = "/imgextra/i" + std::to_string(random.range(1, 4)) + "/" + sellerNumber + "/TB2" + name + "_!!" +
                       sellerNumber + "." + ext;
            } else {
                // Some foreign addresses hold the marketplace's name in capitals only.
                path = (random.chance(0.2) ? "/TAOBAO/" : "/u/" + sellerNumber + "/") + name + "." + ext;
                if (random.chance(0.5)) {
                    picture.query = "w=750&h=" + std::to_string(random.range(300, 1200));
                }
            }
            picture.url = "http://" + host + path + (picture.query.empty() ? "" : "?" + picture.query);
            picture.hostPath = withoutPort(host) + path;
            picture.type = expectedPictureType(format, makePictureBytes(format, 16, picture.seed));
            return picture;
        };

        const int itemCount = options.itemsPerShop > 0 ? options.itemsPerShop
                              : s == 1                 ? random.range(60, 90)
                                                       : random.range(24, 90);
        for (int n = 0; n < itemCount; ++n) {
            ItemFacts item;
            item.id = freshId(mall ? '4' : '5', 12);
            item.shop = s;
            std::size_t categoryPosition = static_cast<std::size_t>(random.range(0, categoryCount - 1));
            item.categoryId = shop.categories[categoryPosition].id;
            item.gone = random.chance(options.goneShare);
            item.idMarker = static_cast<IdMarkerForm>(random.range(0, 3));
            int titleDraw = random.range(0, 9);
            item.titleMarker = titleDraw < 7 ? TitleMarkerForm::Plain
                               : titleDraw < 9 ? TitleMarkerForm::Spaced
                                               : TitleMarkerForm::UpperCase;

            std::string htmlTitle;
            std::string answerTitle;
            std::string cleanTitle;
            std::string listedTitle;
            auto addPart = [&](const TitlePart& part) {
                answerTitle += part.answer;
                cleanTitle += part.clean;
                htmlTitle += part.html;
                listedTitle += part.listed;
            };
            if (random.chance(0.3)) {
                std::string year = "2014" + text::gbk("新款");
                addPart({year, year, year, year});
            }
            int words = random.range(3, 5);
            for (int w = 0; w < words; ++w) {
                const std::string& word = random.pick(theme.words);
                addPart({word, word, word, word});
                if (w == 1 && random.chance(0.35)) {
                    addPart(random.pick(titleMarks()));
                }
            }
            std::string model = random.text("ABCDEFGHJKLMNPQRSTUVWXYZ", 1) + random.text(kDigits, 3);
            addPart({model, model, model, model});
            item.title = answerTitle;
            item.cleanTitle = cleanTitle;
            item.listedName = htmlTitle;
            const std::string titleEnd = mall ? text::gbk("-tmall.com天猫") : text::gbk("-淘宝网");
            item.pageTitle = htmlTitle + titleEnd;
            item.harvestedName = listedTitle;
            item.harvestedTitle = listedTitle + titleEnd;

            double basePrice = random.range(990, 89900) / 100.0;
            item.price = money(basePrice);
            item.listedPrice = item.price;
            item.cid = theme.cid;
            item.sellerCids = "," + item.categoryId + ",";
            item.locationState = place.first;
            item.locationCity = place.second;
            item.num = std::to_string(random.range(1, 999));
            if (mall) {
                item.features = "mall_fp:1;sell_promise:1";
            } else if (random.chance(0.3)) {
                item.features = "qualitylevel:1";
            }
            if (random.chance(0.3)) {
                item.itemWeight = money(random.range(10, 500) / 100.0);
                item.itemSize = "bulk:" + money(random.range(1, 90) / 1000.0);
            }
            item.validThru = random.chance(0.5) ? "7" : "14";
            bool sellerPays = random.chance(0.6);
            item.freightPayer = sellerPays ? "seller" : "buyer";
            item.postFee = sellerPays ? "0.00" : money(random.range(5, 15));
            item.expressFee = sellerPays ? "0.00" : money(random.range(8, 20));
            item.emsFee = sellerPays ? "0.00" : money(random.range(15, 30));
            item.listTime = dateTime(random, 11);
            item.delistTime = dateTime(random, 12);
            item.modified = dateTime(random, 11);
            item.approveStatus = random.chance(0.9) ? "onsale" : "instock";
            item.hasWarranty = random.chance(0.5) ? "true" : "false";
            item.hasDiscount = random.chance(0.5) ? "true" : "false";
            item.hasInvoice = mall ? "true" : "false";
            item.hasShowcase = random.chance(0.3) ? "true" : "false";
            item.outerId = random.chance(0.7) ? "HZ-" + random.text(kDigits, 6) : "";
            std::string brand = random.text(kDigits, 7);
            item.props = "20000:" + brand;
            if (random.chance(0.4)) {
                item.inputPids = "20000,13021751";
                item.inputStr = text::gbk("自有品牌,") + model;
            }

            std::vector<const Choice*> colours;
            std::vector<const Choice*> sizes;
            if (theme.colours) {
                int count = random.range(0, 4);
                for (int i = 0; i < count; ++i) {
                    colours.push_back(&colourChoices()[static_cast<std::size_t>(i)]);
                }
            }
            if (theme.sizes) {
                int count = random.range(0, 3);
                for (int i = 0; i < count; ++i) {
                    sizes.push_back(&sizeChoices()[static_cast<std::size_t>(i)]);
                }
            }
            for (const Choice* colour : colours) {
                item.props += ";1627207:" + colour->id;
            }
            for (const Choice* size : sizes) {
                item.props += ";20509:" + size->id;
            }
            if (!colours.empty() && random.chance(0.4)) {
                for (const Choice* colour : colours) {
                    item.propertyAlias += (item.propertyAlias.empty() ? "" : ";") + std::string("1627207:") +
                                          colour->id + ":" + text::gbk("经典") + colour->name;
                }
            }
            auto addSku = [&](const Choice* colour, const Choice* size) {
                SkuFacts sku;
                sku.skuId = random.text(kDigits, 11);
                sku.price = random.chance(0.7) ? item.price : money(basePrice + random.range(1, 30));
                sku.quantity = std::to_string(random.range(0, 300));
                sku.outerId = random.chance(0.5) ? "SKU" + random.text(kDigits, 5) : "";
                if (colour != nullptr) {
                    sku.properties = "1627207:" + colour->id;
                    sku.propertiesName = sku.properties + ":" + text::gbk("颜色分类") + ":" + colour->name;
                }
                if (size != nullptr) {
                    std::string part = "20509:" + size->id;
                    sku.properties += (sku.properties.empty() ? "" : ";") + part;
                    sku.propertiesName +=
                        (sku.propertiesName.empty() ? "" : ";") + part + ":" + text::gbk("尺码") + ":" + size->name;
                }
                item.skus.push_back(std::move(sku));
            };
            if (!colours.empty() && !sizes.empty()) {
                for (const Choice* colour : colours) {
                    for (const Choice* size : sizes) {
                        addSku(colour, size);
                    }
                }
            } else {
                for (const Choice* colour : colours) {
                    addSku(colour, nullptr);
                }
                for (const Choice* size : sizes) {
                    addSku(nullptr, size);
                }
            }

            if (theme.food) {
                std::string day = dateTime(random, 10).substr(0, 10);
                item.foodSecurity = {
                    {"contact", "0571-" + random.text(kDigits, 8)},
                    {"design_code", "GB/T " + random.text(kDigits, 5)},
                    {"factory", text::gbk("杭州临安山核桃食品有限公司")},
                    {"factory_site", text::gbk("浙江省杭州市临安区青山湖街道")},
                    {"food_additive", text::gbk("无")},
                    {"mix", text::gbk("碧根果,食用盐,白砂糖")},
                    {"period", "180"},
                    {"plan_storage", text::gbk("阴凉干燥处")},
                    {"prd_license_no", "QS3301 1801 " + random.text(kDigits, 4)},
                    {"product_date_end", day},
                    {"product_date_start", day},
                    {"stock_date_end", day},
                    {"stock_date_start", day},
                    {"supplier", text::gbk("临安山货行")},
                };
            }

            int mainCount = random.range(1, 5);
            for (int i = 0; i < mainCount; ++i) {
                item.mainPictures.push_back(newPicture(true, true, formats.next(random, false)));
            }
            if (random.chance(0.6)) {
                for (const Choice* colour : colours) {
                    PropertyPictureFacts property;
                    property.picture = newPicture(true, false, formats.next(random, false));
                    property.properties = "1627207:" + colour->id;
                    item.propertyPictures.push_back(std::move(property));
                }
            }
            makeDescriptions(item, random, [&](bool marketplace) {
                return newPicture(marketplace, false, formats.next(random, true));
            });
            if (options.unicodeShare > 0.0) {
                // A stream of its own as well, before the hostile texts wrap the descriptions.
                SimRandom unicode(SimRandom::mix(options.seed, "unicode:" + item.id));
                if (unicode.chance(options.unicodeShare)) {
                    addUnicodeCharacters(item, unicode);
                }
            }
            if (options.hostileFieldShare > 0.0) {
                // A stream of its own, so that the rest of the catalogue stays as it is.
                SimRandom hostile(SimRandom::mix(options.seed, "hostile:" + item.id));
                if (hostile.chance(options.hostileFieldShare)) {
                    makeFieldsHostile(item, hostile);
                }
            }

            itemIndex_.emplace(item.id, items_.size());
            shop.items.push_back(items_.size());
            shop.categories[categoryPosition].items.push_back(items_.size());
            items_.push_back(std::move(item));
        }
        shopIndex_.emplace(withoutPort(shop.host), shops_.size());
        shops_.push_back(std::move(shop));
    }

    for (const ItemFacts& item : items_) {
        for (const PictureFacts& picture : item.mainPictures) {
            pictureIndex_.emplace(picture.hostPath, &picture);
        }
        for (const PropertyPictureFacts& property : item.propertyPictures) {
            pictureIndex_.emplace(property.picture.hostPath, &property.picture);
        }
        for (const DescPictureFacts& described : item.descPictures) {
            pictureIndex_.emplace(described.picture.hostPath, &described.picture);
        }
    }
}

// Makes keys of eight digits, a 2, five drawn ones and a two-digit ending, each with a secret of
// 32 hexadecimal digits. The first ten keys take the listed endings in order, so a single
// credential always ends in 98.
void Catalogue::makeCredentials(std::uint64_t seed, int count) {
    SimRandom random(seed);
    const std::vector<std::string> endings{"98", "99", "88", "89", "12", "35", "47", "56", "03", "71"};
    for (int i = 0; i < count; ++i) {
        std::string ending = endings[static_cast<std::size_t>(i) % endings.size()];
        if (static_cast<std::size_t>(i) >= endings.size()) {
            // Stays within 10 to 86 and so always has two digits: i = 10 gives 20, and i = 77
            // starts again at 10.
            ending = std::to_string(10 + i % 77);
        }
        itemapi::Credential credential;
        credential.appKey = "2" + random.text(kDigits, 5) + ending;
        credential.appSecret = random.text("0123456789abcdef", 32);
        credentials_.push_back(std::move(credential));
    }
}

// Finds gone items as well, so a caller has to look at the gone flag itself. The pointer leads
// into the catalogue's own list, and an unknown ID gives null.
const ItemFacts* Catalogue::findItem(std::string_view id) const {
    auto it = itemIndex_.find(std::string(id));
    return it == itemIndex_.end() ? nullptr : &items_[it->second];
}

// The host has to come without its port; "shop1.localhost:8080" finds nothing.
const ShopFacts* Catalogue::findShop(std::string_view hostWithoutPort) const {
    auto it = shopIndex_.find(std::string(hostWithoutPort));
    return it == shopIndex_.end() ? nullptr : &shops_[it->second];
}

// Expects host and path joined, with neither port nor query, and in the exact case of the address.
const PictureFacts* Catalogue::findPicture(std::string_view hostPath) const {
    auto it = pictureIndex_.find(std::string(hostPath));
    return it == pictureIndex_.end() ? nullptr : it->second;
}

std::vector<const PictureFacts*> Catalogue::pictures() const {
    std::vector<const PictureFacts*> list;
    list.reserve(pictureIndex_.size());
    for (const auto& [key, picture] : pictureIndex_) {
        list.push_back(picture);
    }
    // Sorting by address makes the result independent of the order in which the index holds its
    // entries.
    std::sort(list.begin(), list.end(), [](const PictureFacts* a, const PictureFacts* b) { return a->url < b->url; });
    return list;
}

// Gives one page of the whole shop, or of one category if an ID is passed. Pages count from 1. An
// unknown category, a page below 1 and a page past the end all give an empty list. Gone items are
// listed like the others.
std::vector<const ItemFacts*> Catalogue::listingPage(const ShopFacts& shop, std::string_view categoryId,
                                                     int page) const {
    const std::vector<std::size_t>* positions = &shop.items;
    if (!categoryId.empty()) {
        const CategoryFacts* category = shop.findCategory(categoryId);
        if (category == nullptr) {
            return {};
        }
        positions = &category->items;
    }
    std::vector<const ItemFacts*> result;
    // Has to come before the subtraction below, where page 0 would turn into a huge unsigned
    // number.
    if (page < 1) {
        return result;
    }
    // With 8 items a page, page 2 covers the positions 8 to 15.
    std::size_t first = static_cast<std::size_t>(page - 1) * static_cast<std::size_t>(shop.itemsPerPage);
    for (std::size_t i = first; i < positions->size() && i < first + static_cast<std::size_t>(shop.itemsPerPage); ++i) {
        result.push_back(&items_[(*positions)[i]]);
    }
    return result;
}

ListedEntry Catalogue::listedEntry(const ItemFacts& item) const {
    return ListedEntry{item.harvestedName, item.listedPrice, "http://" + hosts_.itemPageHost + "/item.htm?id=" + item.id,
                       item.id};
}

// Collects the pages in order until listingPage returns an empty one: 20 items at 8 a page come as
// 8, 8 and 4, and the fourth page ends the loop. An unknown category ends it at once with no
// entries.
std::vector<ListedEntry> Catalogue::listing(const ShopFacts& shop, std::string_view categoryId) const {
    std::vector<ListedEntry> entries;
    for (int page = 1;; ++page) {
        std::vector<const ItemFacts*> items = listingPage(shop, categoryId, page);
        if (items.empty()) {
            return entries;
        }
        for (const ItemFacts* item : items) {
            entries.push_back(listedEntry(*item));
        }
    }
}

std::string Catalogue::itemAddress(const ItemFacts& item, bool mallHost) const {
    return "http://" + (mallHost ? hosts_.mallItemPageHost : hosts_.itemPageHost) + "/item.htm?id=" + item.id;
}

std::string Catalogue::shopAddress(const ShopFacts& shop) const {
    return "http://" + shop.host + "/";
}

// Every form names the same category ID but in another place: as scid or catId in the query, in
// the path, or in both path and query.
std::string Catalogue::categoryAddress(const ShopFacts& shop, const CategoryFacts& category, CategoryForm form) const {
    const std::string base = "http://" + shop.host;
    switch (form) {
        case CategoryForm::Scid: return base + "/search.htm?search=y&scid=" + category.id + "&viewType=grid";
        case CategoryForm::CatId: return base + "/search.htm?search=y&catId=" + category.id + "&viewType=grid";
        case CategoryForm::CategoryPath: return base + "/category-" + category.id + ".htm";
        case CategoryForm::CategoryPathWithScid:
            return base + "/category-" + category.id + ".htm?search=y&scid=" + category.id;
        case CategoryForm::SearchType:
            return base + "/search.htm?search=y&searcy_type=item&s_from=newHeader&scid=" + category.id +
                   "&orderType=defaultSort";
    }
    // Reached only by a form value outside the five cases; it gives the shop's front page.
    return base + "/";
}

}  // namespace quillet::sim
