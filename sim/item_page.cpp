/*
 * Builds the marketplace's HTML pages as one string of GBK bytes. Literal Chinese texts go through
 * text::gbk, while catalogue texts are pasted in unchanged, so they must be GBK already. An item
 * page is written from top to bottom: the item's marker settings choose how the title tag is spelt
 * and where the ID stands, and the rest is the same frame for each item. The page for an unknown
 * item needs no catalogue and carries no ID.
 */
#include "sim/item_page.h"

#include "text/gbk_codec.h"

namespace quillet::sim {
namespace {

// Plain leaves the switch and shares the final return, so a value outside the enum also gets the
// ordinary tag. The other two forms are equally valid HTML but escape a search for the literal
// text "<title>".
std::string titleTag(const ItemFacts& item) {
    switch (item.titleMarker) {
        case TitleMarkerForm::Spaced: return "<title >" + item.pageTitle + "</title>";
        case TitleMarkerForm::UpperCase: return "<TITLE>" + item.pageTitle + "</TITLE>";
        case TitleMarkerForm::Plain: break;
    }
    return "<title>" + item.pageTitle + "</title>";
}

}  // namespace

std::string itemPage(const Catalogue& catalogue, const ItemFacts& item, bool mallHost) {
    // Shop numbers count from 1 and the vector from 0, so shop 1 is at index 0. The number must
    // lie between 1 and shops().size(), as operator[] checks nothing.
    const ShopFacts& shop = catalogue.shops()[static_cast<std::size_t>(item.shop - 1)];
    std::string page;
    // The filler notes take 600 x 69 = 41,400 bytes, so 49,152 leave more than 7,000 for the rest
    // before the string has to grow.
    page.reserve(48 * 1024);
    page += "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"gbk\" />\r\n";
    page += titleTag(item) + "\r\n";
    page += "<meta name=\"keywords\" content=\"" + item.listedName + "\" />\r\n";
    page += "<link rel=\"stylesheet\" href=\"http://" + catalogue.hosts().pictureHost + "/tfscom/detail.css\" />\r\n";
    page += "<script>\r\nvar g_config = {\r\n  appId: 1,\r\n  shopId:\"" + std::to_string(100000 + shop.number) +
            "\",\r\n";
    switch (item.idMarker) {
        case IdMarkerForm::DoubleQuoted: page += "  itemId:\"" + item.id + "\",\r\n"; break;
        case IdMarkerForm::SingleQuoted: page += "  itemId:'" + item.id + "',\r\n"; break;
        // A page that states its ID in a form field leaves the script's ID empty.
        case IdMarkerForm::ItemIdInput: page += "  itemId:\"\",\r\n"; break;
        // Here the script has no itemId line at all; the ID appears in the form's J_itemId field
        // below.
        case IdMarkerForm::JItemIdInput: break;
    }
    page += "  sellerNick:\"" + shop.name + "\",\r\n  isMall:" + (mallHost ? "true" : "false") + "\r\n};\r\n</script>\r\n";
    page += "</head>\r\n<body class=\"" + std::string(mallHost ? "tm-detail" : "tb-detail") + "\">\r\n";
    page += "<div id=\"header\"><a href=\"http://" + shop.host + "/\">" + shop.name + "</a></div>\r\n";
    page += "<div id=\"detail\">\r\n<h3 class=\"tb-main-title\">" + item.listedName + "</h3>\r\n";
    page += "<form id=\"J_FrmBid\" action=\"/buy.htm\" method=\"post\">\r\n";
    if (item.idMarker == IdMarkerForm::ItemIdInput) {
        page += "<input type=\"hidden\" name=\"item_id\" value=\"" + item.id + "\"/>\r\n";
    }
    if (item.idMarker == IdMarkerForm::JItemIdInput) {
        page += "<input type=\"hidden\" id=\"J_itemId\" value='" + item.id + "'/>\r\n";
    }
    page += "<input type=\"hidden\" name=\"quantity\" value=\"1\"/>\r\n</form>\r\n";
    page += "<ul class=\"tb-meta\">\r\n<li><span>" + text::gbk("价格") + "</span><em>&yen;</em><strong>" + item.price +
            "</strong></li>\r\n";
    page += "<li><span>" + text::gbk("所在地") + "</span>" + item.locationState + " " + item.locationCity +
            "</li>\r\n</ul>\r\n";
    page += "<ul class=\"tb-skin\">\r\n";
    for (const SkuFacts& sku : item.skus) {
        page += "<li data-value=\"" + sku.properties + "\"><a href=\"#\"><span>" + sku.propertiesName +
                "</span></a></li>\r\n";
    }
    page += "</ul>\r\n<ul id=\"J_UlThumb\">\r\n";
    for (const PictureFacts& picture : item.mainPictures) {
        // The size suffix follows the whole address, so "a.png" becomes "a.png_50x50.jpg"; cutting
        // it off gives the full picture's address.
        page += "<li><a href=\"#\"><img src=\"" + picture.url + "_50x50.jpg\" /></a></li>\r\n";
    }
    page += "</ul>\r\n</div>\r\n";
    // Product pages are long; the rest stands for the description frame and the page's scripts.
    page += "<div id=\"description\" class=\"J_DetailSection\">\r\n";
    // Built on the first call and then shared by later ones; C++ runs the initialiser once even
    // when several threads arrive together.
    static const std::string notes = [] {
        std::string text;
        const std::string note = "<p class=\"tb-note\">" + text::gbk("温馨提示：本店宝贝均为实物拍摄，请放心购买。") + "</p>\r\n";
        for (int i = 0; i < 600; ++i) {
            text += note;
        }
        return text;
    }();
    page += notes;
    page += "</div>\r\n<div id=\"footer\">&copy; 2014</div>\r\n</body>\r\n</html>\r\n";
    return page;
}

std::string missingItemPage() {
    return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"gbk\" />\r\n<title>" +
           text::gbk("淘宝网 - 淘！我喜欢") + "</title>\r\n</head>\r\n<body>\r\n<div class=\"error-notice\">" +
           text::gbk("很抱歉，您查看的宝贝不存在，可能已下架或者被转移。") + "</div>\r\n</body>\r\n</html>\r\n";
}

}  // namespace quillet::sim
