/*
 * Writes an item, or an error, as the XML text of a service answer. The tags and values are
 * gathered in GBK by an AnswerWriter, and the finished text is converted to UTF-8 in one go behind
 * an ASCII declaration. Values take one of two ways in: element() copies text that is already
 * escaped, escaped() escapes it first. Picking the wrong one either breaks the XML or escapes the
 * text twice.
 */
#include "sim/item_answer.h"

#include <utility>
#include <vector>

#include "text/gbk_codec.h"

namespace quillet::sim {
namespace {

// Builds the GBK text of the answer; the whole text is converted to UTF-8 at the end.
class AnswerWriter {
public:
    // Nothing checks the nesting: each open() needs its close() with the same name, and names are
    // written unescaped.
    void open(std::string_view name) {
        text_ += '<';
        text_ += name;
        text_ += '>';
    }
    void close(std::string_view name) {
        text_ += "</";
        text_ += name;
        text_ += '>';
    }
    // `text` is already in the answer's escaped form.
    void element(std::string_view name, std::string_view text) {
        // An empty value leaves the whole element out, so a reader sees a missing tag, not an
        // empty one. escaped() ends here too and follows the same rule.
        if (text.empty()) {
            return;
        }
        open(name);
        text_ += text;
        close(name);
    }
    // Plain text that still needs escaping.
    void escaped(std::string_view name, std::string_view text) {
        std::string value;
        // Quotes pass unchanged, as XML allows in element text. The ampersand is escaped without
        // looking at what follows, so "&lt;" would come out as "&amp;lt;".
        for (char c : text) {
            switch (c) {
                case '&': value += "&amp;"; break;
                case '<': value += "&lt;"; break;
                case '>': value += "&gt;"; break;
                default: value += c;
            }
        }
        element(name, value);
    }
    std::string& text() { return text_; }

private:
    std::string text_;
};

// A picture list ("item_imgs" of "item_img", "prop_imgs" of "prop_img"), positions from 0.
void writePictures(AnswerWriter& w, std::string_view list, std::string_view entry,
                   const std::vector<std::pair<const PictureFacts*, std::string>>& pictures) {
    if (pictures.empty()) {
        return;
    }
    w.open(list);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        w.open(entry);
        // The added 1 keeps the id from being 0: a seed of 250000000 gives 50000001, and a seed of
        // 100000000 gives 1.
        w.element("id", std::to_string(pictures[i].first->seed % 100000000 + 1));
        w.element("position", std::to_string(i));
        // Main pictures come with an empty string here, so their entries have no properties
        // element.
        w.escaped("properties", pictures[i].second);
        w.escaped("url", pictures[i].first->url);
        w.close(entry);
    }
    w.close(list);
}

}  // namespace

std::string itemAnswer(const ItemFacts& item) {
    AnswerWriter w;
    w.open("item_get_response");
    w.open("item");
    w.element("approve_status", item.approveStatus);
    w.element("cid", item.cid);
    w.element("delist_time", item.delistTime);
    // Goes in as it stands because makeDescriptions() has already written its markup as entities;
    // the wireless description below is treated alike.
    w.element("desc", item.desc);
    w.element("ems_fee", item.emsFee);
    w.element("express_fee", item.expressFee);
    w.escaped("features", item.features);
    // The group is left out when it has no entries. Each entry's name becomes a tag, so it has to
    // be a valid XML name.
    if (!item.foodSecurity.empty()) {
        w.open("food_security");
        for (const auto& [name, text] : item.foodSecurity) {
            w.escaped(name, text);
        }
        w.close("food_security");
    }
    w.element("freight_payer", item.freightPayer);
    w.element("has_discount", item.hasDiscount);
    w.element("has_invoice", item.hasInvoice);
    w.element("has_showcase", item.hasShowcase);
    w.element("has_warranty", item.hasWarranty);
    w.escaped("input_pids", item.inputPids);
    w.escaped("input_str", item.inputStr);
    std::vector<std::pair<const PictureFacts*, std::string>> mainPictures;
    // Bound by reference because the address is kept: a copy would be gone after its turn of the
    // loop, leaving writePictures() with a dangling pointer.
    for (const PictureFacts& picture : item.mainPictures) {
        mainPictures.emplace_back(&picture, std::string());
    }
    writePictures(w, "item_imgs", "item_img", mainPictures);
    w.escaped("item_size", item.itemSize);
    w.escaped("item_weight", item.itemWeight);
    w.element("list_time", item.listTime);
    // Opened without a test, unlike food_security and skus, so the location element is present
    // even when city and state are both empty.
    w.open("location");
    w.escaped("city", item.locationCity);
    w.escaped("state", item.locationState);
    w.close("location");
    w.element("modified", item.modified);
    w.element("num", item.num);
    w.element("num_iid", item.id);
    w.escaped("outer_id", item.outerId);
    w.element("post_fee", item.postFee);
    w.element("postage_id", "0");
    w.element("price", item.price);
    // Brought into the same pair form as the main pictures, this time with the property text that
    // ties each picture to its property.
    std::vector<std::pair<const PictureFacts*, std::string>> propertyPictures;
    for (const PropertyPictureFacts& property : item.propertyPictures) {
        propertyPictures.emplace_back(&property.picture, property.properties);
    }
    writePictures(w, "prop_imgs", "prop_img", propertyPictures);
    w.escaped("property_alias", item.propertyAlias);
    w.escaped("props", item.props);
    w.escaped("seller_cids", item.sellerCids);
    // Variants keep the order of the item's list, and an item without any has no skus element.
    if (!item.skus.empty()) {
        w.open("skus");
        for (const SkuFacts& sku : item.skus) {
            w.open("sku");
            w.escaped("outer_id", sku.outerId);
            w.element("price", sku.price);
            w.escaped("properties", sku.properties);
            w.escaped("properties_name", sku.propertiesName);
            w.element("quantity", sku.quantity);
            w.element("sku_id", sku.skuId);
            w.close("sku");
        }
        w.close("skus");
    }
    // Not escaped here, so the title must already hold entities for any ampersand or angle
    // bracket.
    w.element("title", item.title);
    w.element("valid_thru", item.validThru);
    w.element("wireless_desc", item.wirelessDesc);
    w.close("item");
    w.close("item_get_response");
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>" + text::gbkToUtf8(w.text());
}

// The three texts are plain GBK, escaped here and converted with the rest. An empty sub code or
// sub message drops its element, while the code is written even when it is 0.
std::string errorAnswer(int code, std::string_view message, std::string_view subCode, std::string_view subMessage) {
    AnswerWriter w;
    w.open("error_response");
    w.element("code", std::to_string(code));
    w.escaped("msg", message);
    w.escaped("sub_code", subCode);
    w.escaped("sub_msg", subMessage);
    w.close("error_response");
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>" + text::gbkToUtf8(w.text());
}

}  // namespace quillet::sim
