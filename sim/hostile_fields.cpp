#include "sim/hostile_fields.h"

#include "text/gbk_codec.h"

namespace quillet::sim {

void makeFieldsHostile(ItemFacts& item, SimRandom& random) {
    const std::string tail = random.chance(0.5) ? "\r\n" : "\n";
    const std::string mark = "|*|";

    // The title clean-up keeps quotes and commas.
    item.title += " 17\" TV, \"new\"";
    item.cleanTitle += " 17\" TV, \"new\"";

    // Raw quotes in the answer text, one beside a quote written "&quot;"; quotes of both kinds
    // come out doubled once.
    std::string raw = "&lt;p class=\"raw\"&gt;say \"hi\", \"&quot;\"|*|&lt;/p&gt;";
    std::string clean = "<p class=\"\"raw\"\">say \"\"hi\"\"" + text::gbk("，") + " \"\"\"\"\"\"|*|</p>";
    item.desc += raw + tail;
    item.cleanDesc += clean + (tail == "\n" ? "" : "\r");
    item.wirelessDesc += raw + tail;
    item.cleanWirelessDesc += clean + (tail == "\n" ? "\n" : "");
    if (random.chance(0.5)) {
        item.desc = "<![CDATA[" + item.desc + "]]>";
    }

    // Fields written without quotes when their values need none.
    item.cid += ",1";
    item.price = "\"" + item.price + "\"";
    item.num = "1,000";
    item.validThru += "\r\n1";
    item.freightPayer = "\"" + item.freightPayer + "\"";
    item.postFee += ",5";
    item.emsFee = "\"" + item.emsFee;
    item.expressFee += "\n";
    item.approveStatus = "on,sale";
    item.itemSize = "bulk:0,1\"";
    item.itemWeight = "1\r2";
    bool mixed = false;
    for (auto& [name, value] : item.foodSecurity) {
        if (name == "mix") {
            value += "a\"b" + tail + "c";
            mixed = true;
        }
    }
    if (!mixed) {
        item.foodSecurity.emplace_back("mix", "a\"b" + tail + "c");
    }

    // Quoted fields.
    item.sellerCids += "\"9\",";
    item.locationState += "\"";
    item.locationCity = mark + item.locationCity;
    item.listTime += "\"";
    item.modified = mark + item.modified + tail;
    item.props += ";1:\"a,b\"";
    item.features += "a\"b,c";
    item.inputPids += ",1\"";
    item.inputStr += "\"x\",|*|";
    item.outerId = "AB|*";
    item.propertyAlias += "x\"|*|";
    for (SkuFacts& sku : item.skus) {
        sku.outerId += "S\",1|*";
        sku.quantity = "1,000";
    }
}

}  // namespace quillet::sim
