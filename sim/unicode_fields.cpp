#include "sim/unicode_fields.h"

#include <string>
#include <vector>

#include "text/gbk_codec.h"

namespace quillet::sim {
namespace {

const std::vector<std::string>& characters() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> texts;
        for (const char* utf8 : {"™", "®", "©", "•", "・", "〜", "²", "½", "⑪", "\u00A0", "♥", "✿",
                                 "👨‍👩‍👧", "ñ", "ß", "한", "䶮", "𠮷"}) {
            texts.push_back(text::gbk(utf8));
        }
        return texts;
    }();
    return list;
}

// One to three of the characters.
std::string some(SimRandom& random) {
    std::string text;
    for (int n = random.range(1, 3); n > 0; --n) {
        text += random.pick(characters());
    }
    return text;
}

}  // namespace

void addUnicodeCharacters(ItemFacts& item, SimRandom& random) {
    const std::string title = some(random);
    item.title = title + item.title;
    item.cleanTitle = title + item.cleanTitle;
    item.listedName = title + item.listedName;
    item.pageTitle = title + item.pageTitle;
    item.harvestedName = title + item.harvestedName;
    item.harvestedTitle = title + item.harvestedTitle;

    const std::string desc = some(random);
    item.desc = desc + item.desc;
    item.cleanDesc = desc + item.cleanDesc;
    const std::string wireless = some(random);
    item.wirelessDesc = wireless + item.wirelessDesc;
    item.cleanWirelessDesc = wireless + item.cleanWirelessDesc;

    // Property names: the aliases, the seller's own name-value pairs and the combinations' names.
    if (!item.propertyAlias.empty()) {
        item.propertyAlias += some(random);
    }
    if (item.inputStr.empty()) {
        item.inputPids = "20000,13021751";
        item.inputStr = text::gbk("自有品牌,");
    }
    item.inputStr += some(random);
    for (SkuFacts& sku : item.skus) {
        if (!sku.propertiesName.empty()) {
            sku.propertiesName += some(random);
        }
    }

    item.locationCity += some(random);
    item.outerId = some(random) + item.outerId;
    for (auto& [name, value] : item.foodSecurity) {
        if (name == "supplier") {
            value += some(random);
        }
    }
}

}  // namespace quillet::sim
