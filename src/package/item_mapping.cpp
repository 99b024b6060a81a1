/*
 * Turns the XML answer for one item into the fields of an ItemRecord, in two passes that can run
 * separately: mapBasicFields for everything but the descriptions, mapDescriptions for the two
 * description texts. Both read the answer by path, pass the raw text through small cleaning or
 * code-mapping functions, and apply the seller's live settings last. Nothing is kept between calls
 * except a few GBK constants converted on first use. The order of the text replacements is part of
 * the result, since each works on what the one before it left.
 */
#include "package/item_mapping.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "parsing/xml_document.h"

namespace quillet::package {
namespace {

constexpr std::string_view kItem = "item_get_response/item/";

// Paths are given relative to the item element. The function may share its name with the namespace
// because a name before "::" is looked up only among namespaces and types.
std::string text(const parsing::XmlDocument& answer, std::string_view path) {
    return answer.getText(std::string(kItem) + std::string(path));
}

// Pairs run one after another over the whole value, so a later pair also changes what an earlier
// one brought in; reordering a caller's list can change its result.
std::string replaceEach(std::string value,
                        std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
    for (const auto& [what, with] : pairs) {
        value = text::replaceAll(value, what, with);
    }
    return value;
}

std::string doubledQuotes(std::string_view value) {
    return text::replaceAll(value, "\"", "\"\"");
}

// The seller's pairs on a text; in a description, which holds every quote doubled, the pairs'
// quotes are doubled too, so that they find and bring in whole quotes.
std::string applyReplacements(std::string value, const std::array<app::ReplacementPair, 3>& pairs,
                              bool quotesDoubled = false) {
    // The pairs are chained: with "a" to "b" followed by "b" to "c", an "a" ends as "c". A pair
    // without a find text is skipped, whatever its replacement holds.
    for (const app::ReplacementPair& pair : pairs) {
        if (pair.findText.empty()) {
            continue;
        }
        value = quotesDoubled ? text::replaceAll(value, doubledQuotes(pair.findText),
                                                 doubledQuotes(pair.replaceText))
                              : text::replaceAll(value, pair.findText, pair.replaceText);
    }
    return value;
}

// The first nine steps shared by both descriptions. A quote that stands as itself in the answer
// (raw text or CDATA) is doubled first, like those written "&quot;", so that every quote of a
// cleaned description is doubled exactly once.
std::string cleanDescriptionEntities(std::string_view desc) {
    static const std::string fullWidthComma = text::gbk("，");
    static const std::string leftQuote = text::gbk("“");
    static const std::string rightQuote = text::gbk("”");
    static const std::string ellipsis = text::gbk("…");
    static const std::string dash = text::gbk("—");
    // The doubling has to come before "&quot;" is replaced: the other way round, the two quotes
    // that "&quot;" becomes would be doubled again to four. The entities starting with "&amp;"
    // were escaped twice in the answer, so they are matched in that longer form.
    return replaceEach(doubledQuotes(desc), {{"&quot;", "\"\""},
                                            {",", fullWidthComma},
                                            {"&lt;", "<"},
                                            {"&gt;", ">"},
                                            {"&amp;nbsp;", " "},
                                            {"&amp;ldquo;", leftQuote},
                                            {"&amp;rdquo;", rightQuote},
                                            {"&amp;hellip;", ellipsis},
                                            {"&amp;mdash;", dash}});
}

// The number of decimal places the box asks for, when it holds a number.
std::optional<int> decimalPlaces(std::string_view box) {
    std::string value = text::trimBlanks(text::fullWidthToAscii(box));
    // One leading plus sign is allowed, but the next character must be a digit. So "+2" gives 2,
    // while an empty box, "-1" or "abc" gives no value and the price stays unrounded.
    std::size_t digit = !value.empty() && value[0] == '+' ? 1 : 0;
    if (digit >= value.size() || value[digit] < '0' || value[digit] > '9') {
        return std::nullopt;
    }
    // Capped while still a double, because converting a huge number straight to int would be
    // undefined; "99" gives 12.
    double places = text::readNumber(value);
    return static_cast<int>(std::min(places, 12.0));
}

// Rounds the decimal text of a number half away from zero to `places` decimals.
std::string roundedText(double value, int places) {
    // Works on the decimal digits instead of multiplying the double, so a 5 in the text rounds up
    // even where the binary value lies slightly below it.
    std::string text = text::plainNumberText(value);
    bool negative = text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    std::size_t point = digits.find('.');
    // Already short enough: the text goes back as it is, without zeros added, so 12.3 at two
    // places stays "12.3".
    if (point == std::string::npos || digits.size() - point - 1 <= static_cast<std::size_t>(places)) {
        return text;
    }
    // Only the first dropped digit decides. The kept digits are then joined without the point so
    // that a carry can run across it: 9.96 at one place keeps "99", which becomes "00" and then
    // "100".
    bool up = digits[point + 1 + static_cast<std::size_t>(places)] >= '5';
    std::string kept = digits.substr(0, point) + digits.substr(point + 1, static_cast<std::size_t>(places));
    if (up) {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') {
            kept[--i] = '0';
        }
        if (i == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i - 1];
        }
    }
    // Counted from the right, because the carry may have added a digit in front: "100" at one
    // place splits into "10" and "0", and the trailing zero is dropped, giving "10".
    std::size_t intDigits = kept.size() - static_cast<std::size_t>(places);
    std::string whole = kept.substr(0, intDigits);
    std::string fraction = kept.substr(intDigits);
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    std::string result = whole + (fraction.empty() ? "" : "." + fraction);
    // Keeps a small negative number from ending as "-0": -0.04 at one place gives "0".
    bool zero = result.find_first_not_of("0.") == std::string::npos;
    return negative && !zero ? "-" + result : zero ? "0" : result;
}

std::string foodSecurityText(const parsing::XmlDocument& answer) {
    static constexpr std::array<const char*, 14> keys = {
        "contact",        "design_code",      "factory",          "factory_site",
        "food_additive",  "mix",              "period",           "plan_storage",
        "prd_license_no", "product_date_end", "product_date_start", "stock_date_end",
        "stock_date_start", "supplier"};
    std::string composite;
    // Each key is written even when its value is empty, as "mix:;", so the text has the same keys
    // in the same order for every item.
    for (const char* key : keys) {
        composite.append(key).append(":");
        composite.append(text(answer, std::string("food_security/") + key));
        composite.append(";");
    }
    static const std::string fullWidthComma = text::gbk("，");
    // Runs over the finished text, so commas inside the values are replaced too.
    return text::replaceAll(composite, ",", fullWidthComma);
}

std::string skuText(const parsing::XmlDocument& answer, const app::LiveSettings& live) {
    std::int32_t count = answer.childCount(std::string(kItem) + "skus");
    std::string combinations;
    // Child positions start at 1. Walking backwards and putting each entry in front leaves the
    // SKUs in the order of the answer.
    for (std::int32_t k = count; k >= 1; --k) {
        std::string prefix = "skus/@" + std::to_string(k);
        std::string price = text(answer, prefix + "/price");
        if (live.priceAdjustEnabled) {
            price = adjustedPrice(price, live.pricePercent, live.priceDecimals);
        }
        std::string quantity = live.stockOverrideEnabled ? live.stockValue
                                                         : text(answer, prefix + "/quantity");
        // One entry reads price:quantity:outer_id:properties; as in "19:5:A1:20000:30;", so the
        // properties may hold colons of their own.
        std::string entry = price + ":" + quantity + ":" + text(answer, prefix + "/outer_id") +
                            ":" + text(answer, prefix + "/properties") + ";";
        combinations = text::trimBlanks(entry + combinations);
    }
    // Added on top of the semicolon that ends each entry: a list with SKUs ends in ";;", and an
    // item without any gives ";".
    return combinations + ";";
}

}  // namespace

std::string cleanTitle(std::string_view title) {
    // "&amp;" must go before the bare "amp;", which would otherwise cut it down to a lone "&".
    // "A&amp;B" becomes "A B", and in "&amp;amp;" the second step removes the remainder.
    return replaceEach(std::string(title), {{"&amp;", " "},
                                            {"amp;", ""},
                                            {"&apos;", "'"},
                                            {"*", " "},
                                            {"|", " "},
                                            {"<", " "},
                                            {">", " "},
                                            {"?", " "}});
}

std::string cleanDescription(std::string_view desc) {
    // Removes every line feed, whereas the wireless text below loses only the pair "\r\n" and
    // keeps a line feed standing alone.
    return text::replaceAll(cleanDescriptionEntities(desc), "\n", "");
}

std::string cleanWirelessDescription(std::string_view wirelessDesc) {
    return text::replaceAll(cleanDescriptionEntities(wirelessDesc), "\r\n", "");
}

// Output format 4 swaps the two codes: "seller" is 2 there and 1 elsewhere, "buyer" the reverse.
// An empty value gives "0"; other values pass through unchanged.
std::string freightPayerCode(std::string_view value, int outputFormat) {
    if (value == "seller") {
        return outputFormat == 4 ? "2" : "1";
    }
    if (value == "buyer") {
        return outputFormat == 4 ? "1" : "2";
    }
    return value.empty() ? "0" : std::string(value);
}

// Only an empty value and "onsale" are translated; another status reaches the record as its
// original word.
std::string approveStatusCode(std::string_view value) {
    if (value.empty()) {
        return "100";
    }
    return value == "onsale" ? "200" : std::string(value);
}

std::string warrantyCode(std::string_view value) { return value == "true" ? "1" : "0"; }

std::string categoryProperties(std::string_view props) {
    return text::findLastText(props, ";") == 1 ? std::string(props) : std::string(props) + ";";
}

// The percentage is of the full price, so 100 leaves it as it is: 20 at 95 gives 19. When the
// decimals box holds no number, the product is written unrounded.
std::string adjustedPrice(std::string_view price, std::string_view percent,
                          std::string_view decimals) {
    double value = text::readNumber(price) * text::readNumber(percent) / 100;
    std::optional<int> places = decimalPlaces(decimals);
    return places ? roundedText(value, *places) : text::plainNumberText(value);
}

void mapBasicFields(const parsing::XmlDocument& answer, std::string_view itemId,
                    ItemRecord& r, const MappingSettings& settings) {
    const app::LiveSettings& live = settings.live;
    r.itemId = std::string(itemId);
    // The pairs see the cleaned title, so a find text holding "*" no longer matches the answer's
    // own, while a "*" brought in by a replacement stays.
    r.title = applyReplacements(cleanTitle(text(answer, "title")), live.replacements);
    r.cid = text(answer, "cid");
    r.seller_cids = text(answer, "seller_cids");
    r.location_state = text(answer, "location/state");
    r.location_city = text(answer, "location/city");
    r.price = text(answer, "price");
    // The same override is applied to each SKU's quantity in skuText; the two must agree, or the
    // item and its SKUs would show different stock.
    r.num = live.stockOverrideEnabled ? live.stockValue : text(answer, "num");
    r.features = text(answer, "features");
    r.item_size = text(answer, "item_size");
    r.item_weight = text(answer, "item_weight");
    r.food_security = foodSecurityText(answer);
    r.valid_thru = text(answer, "valid_thru");
    r.freight_payer = freightPayerCode(text(answer, "freight_payer"), settings.outputFormat);
    r.ems_fee = text(answer, "ems_fee");
    r.express_fee = text(answer, "express_fee");
    r.post_fee = text(answer, "post_fee");
    r.list_time = text(answer, "list_time");
    r.props = categoryProperties(text(answer, "props"));
    r.modified = text(answer, "modified");
    r.approve_status = approveStatusCode(text(answer, "approve_status"));
    r.has_warranty = warrantyCode(text(answer, "has_warranty"));
    r.skus = skuText(answer, live);
    r.input_pids = text(answer, "input_pids");
    r.input_str = text(answer, "input_str");
    r.outer_id = text(answer, "outer_id");
    r.property_alias = text(answer, "property_alias") + ";";
    if (live.priceAdjustEnabled) {
        // Changes only the item's own price; skuText has already adjusted the SKU prices from the
        // answer with the same percentage and decimals.
        r.price = adjustedPrice(r.price, live.pricePercent, live.priceDecimals);
    }
}

void mapDescriptions(const parsing::XmlDocument& answer, ItemRecord& r,
                     const MappingSettings& settings) {
    // Replacements follow the cleaning here as well, so a find text must use the full-width comma
    // to match one from the answer, and a plain comma in a replacement is kept.
    r.desc = applyReplacements(cleanDescription(text(answer, "desc")), settings.live.replacements,
                               true);
    r.wireless_desc = applyReplacements(cleanWirelessDescription(text(answer, "wireless_desc")),
                                        settings.live.replacements, true);
}

}  // namespace quillet::package
