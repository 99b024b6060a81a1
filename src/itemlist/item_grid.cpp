#include "itemlist/item_grid.h"

#include <boost/regex.hpp>

#include <array>
#include <locale>

#include "itemlist/page_title.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "text/marker_text.h"

namespace quillet::itemlist {
namespace {

enum class IdRule {
    BetweenIdAndAmpersand,  // the text between "id=" and "&" in group 1; the name is group 2
    WholeGroupOne,          // group 1; the name is group 2
    WholeGroupTwo,          // group 2; the name is group 1
    GroupOneToAmpersand,    // group 1 up to its first "&", which must be there; the name is group 2
};

struct PageLayout {
    boost::regex items;
    boost::regex prices;
    IdRule rule;
};

boost::regex compile(const std::string& pattern) {
    boost::regex regex;
    // Letter case folds ASCII only, whatever locale the program runs in: the text is GBK bytes.
    regex.imbue(std::locale::classic());
    regex.assign(pattern, boost::regex::perl | boost::regex::icase);
    return regex;
}

// The shops' four ways of writing a result page, in the order they are tried. The patterns hold
// real line feeds where the page has them.
const std::array<PageLayout, 4>& layouts() {
    static const std::array<PageLayout, 4> all{
        PageLayout{compile("<a target=\"_blank\" href=\"(.*?)\" class=\"permalink\" style=\"\">\n(.*?)\n\\s*</a>"),
                   compile("&yen;</s><strong>(.*?)</strong>\n"), IdRule::BetweenIdAndAmpersand},
        PageLayout{compile("<a class=\"item-name\" href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>"),
                   compile("<span class=\"c-price\">(.*?)</span>"), IdRule::WholeGroupOne},
        PageLayout{compile("<a title=\"(.*?)\"  href=\".*?id=(.*?)\" target=\"_blank\">"),
                   compile("<strong>(.*?) " + text::gbk("元") + "</strong>"), IdRule::WholeGroupTwo},
        PageLayout{compile("<a class=\"item-name\" .*? href=\".*?id=(.*?)\" target=\"_blank\">(.*?)</a>"),
                   compile("<span class=\"c-price\">(.*?)</span>"), IdRule::GroupOneToAmpersand},
    };
    return all;
}

// Every non-overlapping match from left to right. A pattern too costly for the text finds
// nothing rather than ending the crawl.
std::vector<boost::smatch> allMatches(const std::string& text, const boost::regex& regex) {
    std::vector<boost::smatch> matches;
    try {
        for (boost::sregex_iterator it(text.begin(), text.end(), regex), end; it != end; ++it) {
            matches.push_back(*it);
        }
    } catch (const std::runtime_error&) {
        matches.clear();
    }
    return matches;
}

}  // namespace

std::string cutToItemGrid(std::string_view pageText) {
    static const std::string sortBar = text::gbk("排序");
    static const std::string pageJump = text::gbk("到第");
    int sort = text::findText(pageText, sortBar);
    std::string_view grid = sort == -1 ? pageText : pageText.substr(static_cast<std::size_t>(sort - 1));
    int jump = text::findText(grid, pageJump);
    if (jump == -1) {
        return {};
    }
    return std::string(grid.substr(0, static_cast<std::size_t>(jump - 1)));
}

std::vector<ItemEntry> readItemGrid(std::string_view pageText, std::string_view itemPageHost) {
    const std::string grid = cutToItemGrid(pageText);
    std::vector<ItemEntry> entries;
    if (grid.empty()) {
        return entries;
    }
    for (const PageLayout& layout : layouts()) {
        std::vector<boost::smatch> items = allMatches(grid, layout.items);
        if (items.empty()) {
            continue;
        }
        std::vector<boost::smatch> prices = allMatches(grid, layout.prices);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const boost::smatch& item = items[i];
            std::string id;
            std::string name = item.str(2);
            switch (layout.rule) {
                case IdRule::BetweenIdAndAmpersand: id = text::textBetween(item.str(1), "id=", "&"); break;
                case IdRule::WholeGroupOne: id = item.str(1); break;
                case IdRule::WholeGroupTwo:
                    id = item.str(2);
                    name = item.str(1);
                    break;
                case IdRule::GroupOneToAmpersand: id = text::textBetween(item.str(1), "", "&"); break;
            }
            if (id.empty()) {
                continue;
            }
            std::string price = i < prices.size() ? prices[i].str(1) : std::string();
            std::string address = "http://" + std::string(itemPageHost) + "/item.htm?id=" + id;
            entries.push_back(ItemEntry{titleFromPage(name), std::move(price), std::move(address), std::move(id)});
        }
        break;
    }
    return entries;
}

}  // namespace quillet::itemlist
