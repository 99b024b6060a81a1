/*
 * Builds the HTML of a simulated shop's pages as plain strings. A result page is appended top to
 * bottom: head, item count, pager, sort bar, item grid, lower pager and foot, with the shop's
 * layout choosing which of four writers renders each item. Literal Chinese text passes through
 * text::gbk because the pages declare GBK, while names and prices from the catalogue are inserted
 * byte for byte and so must already be in that encoding. The only state kept between calls is the
 * filler block, built once.
 */
#include "sim/shop_page.h"

#include "text/gbk_codec.h"

namespace quillet::sim {
namespace {

// The navigation, style and script blocks around a real result page: tens of kilobytes that a
// reader of the page has to skip.
const std::string& pageBulk() {
    // The block is built on the first call and shared afterwards. Initialisation of a
    // function-local static is thread-safe, which matters because pages are made on several server
    // threads.
    static const std::string bulk = [] {
        std::string text = "<script type=\"text/javascript\">\r\n";
        // The size ends the loop, not the index, so the last module may carry the text somewhat
        // past 24576 bytes.
        for (int i = 0; text.size() < 24 * 1024; ++i) {
            text += "KISSY.add('shop/mods/m" + std::to_string(i) +
                    "', function (S, DOM, Event) { var cfg = { spm: 'a1z10.3-c.w4002', index: " + std::to_string(i) +
                    ", lazy: true }; return S.mix(cfg, { render: function () { DOM.addClass('#m" + std::to_string(i) +
                    "', 'ready'); } }); }, { requires: ['dom', 'event'] });\r\n";
        }
        return text + "</script>\r\n";
    }();
    return bulk;
}

// Leaves the body element open, so each caller has to close body and html itself. The heading must
// already be GBK.
std::string head(const ShopFacts& shop, std::string_view heading) {
    return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"gbk\" />\r\n<title>" + shop.name + "-" +
           std::string(heading) + "</title>\r\n" + pageBulk() +
           "</head>\r\n<body>\r\n<div id=\"hd\"><h1 class=\"shop-name\"><a href=\"/\">" +
           shop.name + "</a></h1></div>\r\n";
}

// The item needs at least one main picture, since front() on an empty list is undefined; the other
// three item writers rely on the same.
void plainItem(std::string& page, const Catalogue& catalogue, const ItemFacts& item) {
    // The shop number goes into an extra parameter after the id: shop 3 gives "&_u=3t2".
    const std::string href = "http://" + catalogue.hosts().itemPageHost + "/item.htm?id=" + item.id + "&_u=" +
                             std::to_string(item.shop) + "t2";
    page += "<div class=\"item\">\r\n<div class=\"pic\"><a target=\"_blank\" href=\"" + href + "\"><img src=\"" +
            item.mainPictures.front().url + "_160x160.jpg\" /></a></div>\r\n";
    // The name stands between a line break and padding inside the link, so a reader has to trim
    // it.
    page += "<div class=\"desc\"><a target=\"_blank\" href=\"" + href + "\" class=\"permalink\" style=\"\">\n" +
            item.listedName + "\n            </a></div>\r\n";
    page += "<div class=\"price\"><s>&yen;</s><strong>" + item.listedPrice + "</strong>\n</div>\r\n</div>\r\n";
}

// Here the name appears twice, as the picture's alt text and as the link text, and the currency
// sign has a span of its own beside the price.
void wangpuItem(std::string& page, const Catalogue& catalogue, const ItemFacts& item) {
    const std::string href = "http://" + catalogue.hosts().itemPageHost + "/item.htm?id=" + item.id;
    page += "<dl class=\"item\">\r\n<dt class=\"photo\"><a href=\"" + href + "\" target=\"_blank\"><img alt=\"" +
            item.listedName + "\" src=\"" + item.mainPictures.front().url + "_240x240.jpg\" /></a></dt>\r\n";
    page += "<dd class=\"detail\"><a class=\"item-name\" href=\"" + href + "\" target=\"_blank\">" + item.listedName +
            "</a>\r\n<div class=\"attribute\"><div class=\"cprice-area\"><span class=\"symbol\">&yen;</span>"
            "<span class=\"c-price\">" +
            item.listedPrice + "</span></div></div></dd>\r\n</dl>\r\n";
}

// Unlike the other layouts, the currency follows the number as a GBK word inside the same element,
// so a reader has to cut it off the price.
void streetItem(std::string& page, const Catalogue& catalogue, const ItemFacts& item) {
    const std::string href = "http://" + catalogue.hosts().itemPageHost + "/item.htm?id=" + item.id;
    page += "<li class=\"item\">\r\n<div class=\"img\"><a title=\"" + item.listedName + "\"  href=\"" + href +
            "\" target=\"_blank\"><img src=\"" + item.mainPictures.front().url + "_120x120.jpg\" /></a></div>\r\n";
    page += "<div class=\"info\"><p class=\"name\">" + item.listedName + "</p><p class=\"price\"><strong>" +
            item.listedPrice + text::gbk(" 元") + "</strong></p></div>\r\n</li>\r\n";
}

// The link has no scheme, only a leading "//", so the reader must supply one, and it leads to the
// mall host instead of the ordinary item host.
void mallItem(std::string& page, const Catalogue& catalogue, const ItemFacts& item) {
    // The id must have at least six characters: with fewer, the unsigned subtraction wraps and
    // substr throws. An id of 520012345678 gives "&rn=345678".
    const std::string href = "//" + catalogue.hosts().mallItemPageHost + "/item.htm?id=" + item.id +
                             "&rn=" + item.id.substr(item.id.size() - 6) + "&abbucket=" + std::to_string(item.shop);
    page += "<div class=\"product\" data-id=\"" + item.id + "\">\r\n<div class=\"productImg-wrap\"><a href=\"" + href +
            "\" class=\"productImg\" target=\"_blank\"><img src=\"" + item.mainPictures.front().url +
            "_220x220.jpg\" /></a></div>\r\n";
    page += "<p class=\"productTitle\"><a class=\"item-name\" data-spm=\"d4918089\" href=\"" + href +
            "\" target=\"_blank\">" + item.listedName + "</a></p>\r\n";
    page += "<p class=\"productPrice\"><em title=\"" + item.listedPrice + "\"><b>&yen;</b><span class=\"c-price\">" +
            item.listedPrice + "</span></em></p>\r\n</div>\r\n";
}

}  // namespace

// The count and the pager come from the size of the whole shop or of one category, while the grid
// comes from listingPage() with the same category and page. Both must go by the same page size, or
// the pager would not fit the items.
std::string shopResultPage(const Catalogue& catalogue, const ShopFacts& shop, std::string_view categoryId, int page) {
    std::size_t total = shop.items.size();
    if (!categoryId.empty()) {
        const CategoryFacts* category = shop.findCategory(categoryId);
        // An unknown category counts as zero items instead of failing, so a complete page is still
        // written.
        total = category == nullptr ? 0 : category->items.size();
    }
    const int pages = shop.pagesFor(total);
    // The page number is not clamped: asking for page 9 of 5 writes "9/5".
    const std::string pager = std::to_string(page) + "/" + std::to_string(pages);
    const bool infoPager = shop.layout == ShopLayout::Plain || shop.layout == ShopLayout::Street;

    std::string text = head(shop, text::gbk("淘宝网"));
    // The two filler blocks take a little over 48 KiB, which leaves nearly 24 KiB for the grid
    // before the string has to grow again.
    text.reserve(72 * 1024);
    text += "<div id=\"bd\">\r\n<div class=\"search-result\">" + text::gbk("共搜索到<span>") + std::to_string(total) +
            text::gbk("</span>个符合条件的商品。") + "</div>\r\n";
    if (infoPager) {
        text += "<div class=\"pagination-mini\"><span class=\"page-info\">" + pager + "</span></div>\r\n";
    } else {
        text += "<div class=\"ui-page-s\"><b class=\"ui-page-s-len\">" + pager + "</b></div>\r\n";
    }
    text += "<div class=\"filter\">" + text::gbk("排序：") + "<a href=\"?orderType=hotsell_desc\">" +
            text::gbk("销量") + "</a> <a href=\"?orderType=price_asc\">" + text::gbk("价格") + "</a></div>\r\n";
    text += "<div class=\"item-list\">\r\n";
    // The pointers are dereferenced unchecked, so listingPage() must not return null entries.
    for (const ItemFacts* item : catalogue.listingPage(shop, categoryId, page)) {
        switch (shop.layout) {
            case ShopLayout::Plain: plainItem(text, catalogue, *item); break;
            case ShopLayout::Wangpu: wangpuItem(text, catalogue, *item); break;
            case ShopLayout::Street: streetItem(text, catalogue, *item); break;
            case ShopLayout::Mall: mallItem(text, catalogue, *item); break;
        }
    }
    text += "</div>\r\n<div class=\"pagination\">";
    // The links depend on the page asked for: page 1 of 1 gets neither, and page 9 of 5 gets only
    // a previous link, to page 8.
    if (page > 1) {
        text += "<a class=\"prev\" href=\"?pageNum=" + std::to_string(page - 1) + "\">" + text::gbk("上一页") + "</a>";
    }
    if (page < pages) {
        text += "<a class=\"next\" href=\"?pageNum=" + std::to_string(page + 1) + "\">" + text::gbk("下一页") + "</a>";
    }
    text += "<span class=\"page-skip\">" + text::gbk("共") + std::to_string(pages) + text::gbk("页，到第") +
            "<input type=\"text\" name=\"pageNum\" value=\"" + std::to_string(page) + "\" />" + text::gbk("页") +
            "<button type=\"submit\">" + text::gbk("确定") + "</button></span></div>\r\n";
    // The filler is repeated after the content, so what a reader wants lies between two large
    // blocks.
    text += "</div>\r\n<div id=\"ft\">" + shop.name + "</div>\r\n" + pageBulk() + "</body>\r\n</html>\r\n";
    return text;
}

// The link to all items comes first, then the categories in their stored order, each addressed in
// the Scid form.
std::string shopHomePage(const Catalogue& catalogue, const ShopFacts& shop) {
    std::string text = head(shop, text::gbk("首页-淘宝网"));
    text += "<ul class=\"cats\">\r\n<li><a href=\"http://" + shop.host + "/search.htm?search=y\">" +
            text::gbk("所有宝贝") + "</a></li>\r\n";
    for (const CategoryFacts& category : shop.categories) {
        text += "<li><a href=\"" + catalogue.categoryAddress(shop, category, CategoryForm::Scid) + "\">" +
                category.name + "</a></li>\r\n";
    }
    return text + "</ul>\r\n</body>\r\n</html>\r\n";
}

std::string notFoundPage() {
    return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"gbk\" />\r\n<title>" + text::gbk("页面不存在") +
           "</title>\r\n</head>\r\n<body>\r\n<p>" + text::gbk("抱歉，您要访问的页面不存在。") +
           "</p>\r\n</body>\r\n</html>\r\n";
}

}  // namespace quillet::sim
