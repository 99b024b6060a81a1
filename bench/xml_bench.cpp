// Loads a realistic item answer of about 100 KB and runs the item worker's queries on it, then
// parses the same bytes with pugixml and converts them to GBK with iconv. Prints both times and
// ends with "xml: R", R = our time / the reference time, both measured in this run.
#include <iconv.h>

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "parsing/xml_document.h"

namespace {

using quillet::parsing::XmlDocument;
using Clock = std::chrono::steady_clock;

// main checks the loaded document against kSkus and kPictures, so both sides follow when these
// change.
constexpr int kSkus = 30;
constexpr int kPictures = 10;
// These two set most of the answer's size: a description line takes about 139 bytes, so 420 make
// some 58 KB, and 200 wireless entries of about 142 bytes add 28 KB.
constexpr int kDescriptionPictures = 420;
constexpr int kWirelessPictures = 200;

// The text goes in as it is, without escaping. That lets calls be nested to build a tree, but
// plain text with markup characters has to come escaped or wrapped in CDATA.
std::string element(const std::string& name, const std::string& text) {
    return "<" + name + ">" + text + "</" + name + ">";
}

// Gives a different address for each n, all of the same length for the numbers used here: 5 leads
// to folder i2 and the number 100185. The callers use separate ranges (from 0, 500, 1001 and
// 2001), so no address occurs twice in the answer.
std::string pictureAddress(int n) {
    return "https://img.alicdn.com/imgextra/i" + std::to_string(n % 4 + 1) + "/1928374650/"
           "TB2Xq" + std::to_string(100000 + n * 37) + "Fx_!!1928374650.jpg";
}

// UTF-8 text as the service sends it.
std::string makeAnswer() {
    std::string item;
    item += element("approve_status", "onsale");
    item += element("cid", "50010850");
    // CDATA keeps the tags as text and lets &nbsp; stand, which is not one of XML's predefined
    // entities.
    item += element("desc", "<![CDATA[" + [] {
        std::string desc = "<p><span style=\"font-size:18px;\">\xE5\x85\xA8\xE6\xA3\x89\xE5\xA5"
                           "\xB3\xE8\xA3\x85\xE8\xBF\x9E\xE8\xA1\xA3\xE8\xA3\x99</span></p>\n";
        for (int n = 0; n < kDescriptionPictures; ++n) {
            desc += "<p><img src=\"" + pictureAddress(n) + "\" align=\"absmiddle\" /> "
                    "\xE6\xAC\xBE\xE5\xBC\x8F\xE7\xBB\x86\xE8\x8A\x82 " + std::to_string(n) +
                    "&nbsp;</p>\n";
        }
        return desc;
    }() + "]]>");
    item += element("detail_url", "http://item.taobao.com/item.htm?id=40012345678");
    item += element("ems_fee", "20.00");
    item += element("express_fee", "10.00");
    item += element("features", "mall_v:1;sku_v:1");
    std::string food;
    for (const char* name :
         {"contact", "design_code", "factory", "factory_site", "food_additive", "mix", "period",
          "plan_storage", "prd_license_no", "product_date_end", "product_date_start",
          "stock_date_end", "stock_date_start", "supplier"}) {
        // These fields are present but empty; the queries still have to find each one.
        food += element(name, "");
    }
    item += element("food_security", food);
    item += element("freight_payer", "buyer");
    item += element("has_warranty", "true");
    item += element("input_pids", "20000");
    item += element("input_str", "Other");
    std::string images;
    for (int n = 1; n <= kPictures; ++n) {
        images += element("item_img", element("id", std::to_string(900000 + n)) +
                                          element("position", std::to_string(n - 1)) +
                                          element("url", pictureAddress(1000 + n)));
    }
    item += element("item_imgs", images);
    item += element("item_size", "bulk:0.001000");
    item += element("item_weight", "0.5");
    item += element("list_time", "2014-12-10 20:15:32");
    item += element("location", element("city", "\xE6\x9D\xAD\xE5\xB7\x9E") +
                                    element("state", "\xE6\xB5\x99\xE6\xB1\x9F"));
    item += element("modified", "2014-12-14 09:01:07");
    item += element("num", "1234");
    item += element("outer_id", "QD-2014-88");
    item += element("post_fee", "8.00");
    item += element("price", "159.00");
    std::string propertyImages;
    for (int n = 1; n <= kPictures; ++n) {
        propertyImages += element("prop_img",
                                  element("id", std::to_string(800000 + n)) +
                                      element("position", std::to_string(n)) +
                                      element("properties", "1627207:" + std::to_string(28320 + n)) +
                                      element("url", pictureAddress(2000 + n)));
    }
    item += element("prop_imgs", propertyImages);
    item += element("property_alias", "1627207:28320:\xE7\x99\xBD\xE8\x89\xB2;1627207:28341:"
                                      "\xE9\xBB\x91\xE8\x89\xB2");
    std::string props;
    for (int n = 0; n < 40; ++n) {
        // Makes 40 pairs, from 20000:3000000 to 20039:3000273, in one long text field.
        props += std::to_string(20000 + n) + ":" + std::to_string(3000000 + n * 7) + ";";
    }
    item += element("props", props);
    item += element("seller_cids", ",1023456789,1023456790,");
    std::string skus;
    for (int n = 1; n <= kSkus; ++n) {
        // The remainder picks one of ten values and the quotient the second property, so no two
        // combinations are alike: n = 29 gives 28329 with 28316, n = 30 gives 28320 with 28317.
        std::string properties = "1627207:" + std::to_string(28320 + n % 10) + ";20509:" +
                                 std::to_string(28314 + n / 10);
        // The sku ids lie beyond the range of 32 bits, hence the long long in their sum.
        skus += element(
            "sku", element("created", "2014-12-10 20:15:32") +
                       element("modified", "2014-12-14 09:01:07") +
                       element("outer_id", "QD-88-" + std::to_string(n)) +
                       element("price", std::to_string(150 + n) + ".00") +
                       element("properties", properties) +
                       element("properties_name",
                               properties + ":\xE9\xA2\x9C\xE8\x89\xB2\xE5\x88\x86\xE7\xB1\xBB") +
                       element("quantity", std::to_string(10 + n)) +
                       element("sku_id", std::to_string(50000000000LL + n)));
    }
    item += element("skus", skus);
    // The escaped ampersand makes the parser decode an entity inside a short field.
    item += element("title", "2014\xE5\x86\xAC\xE8\xA3\x85\xE6\x96\xB0\xE6\xAC\xBE &amp; "
                             "\xE5\x85\xA8\xE6\xA3\x89\xE8\xBF\x9E\xE8\xA1\xA3\xE8\xA3\x99");
    item += element("valid_thru", "7");
    // Here the markup is escaped instead of wrapped in CDATA, so the parser has much decoding to
    // do: eight entities per picture and four for the outer tags, 1604 in all.
    item += element("wireless_desc", [] {
        std::string text = "&lt;wapDesc&gt;";
        for (int n = 0; n < kWirelessPictures; ++n) {
            text += "&lt;img&gt;" + pictureAddress(500 + n) + "&lt;/img&gt;\r\n&lt;txt&gt;"
                    "\xE5\xB0\xBA\xE7\xA0\x81\xE8\xAF\xB4\xE6\x98\x8E " + std::to_string(n) +
                    "&lt;/txt&gt;\r\n";
        }
        return text + "&lt;/wapDesc&gt;";
    }());
    return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>" +
           element("item_get_response", element("item", item));
}

// The fields read once per answer, 40 paths from the root element down. makeAnswer writes an
// element for each of them, so a path added here needs its element there too, or the bench times a
// failed lookup.
const char* const kFieldPaths[] = {
    "item_get_response/item/title", "item_get_response/item/cid",
    "item_get_response/item/seller_cids", "item_get_response/item/location/state",
    "item_get_response/item/location/city", "item_get_response/item/price",
    "item_get_response/item/num", "item_get_response/item/features",
    "item_get_response/item/item_size", "item_get_response/item/item_weight",
    "item_get_response/item/food_security/contact",
    "item_get_response/item/food_security/design_code",
    "item_get_response/item/food_security/factory",
    "item_get_response/item/food_security/factory_site",
    "item_get_response/item/food_security/food_additive",
    "item_get_response/item/food_security/mix", "item_get_response/item/food_security/period",
    "item_get_response/item/food_security/plan_storage",
    "item_get_response/item/food_security/prd_license_no",
    "item_get_response/item/food_security/product_date_end",
    "item_get_response/item/food_security/product_date_start",
    "item_get_response/item/food_security/stock_date_end",
    "item_get_response/item/food_security/stock_date_start",
    "item_get_response/item/food_security/supplier", "item_get_response/item/valid_thru",
    "item_get_response/item/freight_payer", "item_get_response/item/ems_fee",
    "item_get_response/item/express_fee", "item_get_response/item/post_fee",
    "item_get_response/item/list_time", "item_get_response/item/props",
    "item_get_response/item/modified", "item_get_response/item/approve_status",
    "item_get_response/item/has_warranty", "item_get_response/item/input_pids",
    "item_get_response/item/input_str", "item_get_response/item/outer_id",
    "item_get_response/item/property_alias", "item_get_response/item/desc",
    "item_get_response/item/wireless_desc"};

// The worker's reads of one answer; returns the bytes read so that nothing is optimised away.
std::size_t runQueries(const XmlDocument& document) {
    // makeAnswer writes no msg element, so this one query looks for something the answer does not
    // have.
    std::size_t total = document.getText("@1/msg").size();
    for (const char* path : kFieldPaths) {
        total += document.getText(path).size();
    }
    std::int32_t skus = document.childCount("item_get_response/item/skus");
    // Children are numbered from 1 in these paths, so the loop runs from the count down to 1
    // inclusive. With 30 combinations it makes 120 text queries, the largest share of the 191 in
    // this function.
    for (std::int32_t k = skus; k >= 1; --k) {
        std::string prefix = "item_get_response/item/skus/@" + std::to_string(k);
        total += document.getText(prefix + "/price").size();
        total += document.getText(prefix + "/quantity").size();
        total += document.getText(prefix + "/outer_id").size();
        total += document.getText(prefix + "/properties").size();
    }
    std::int32_t images = document.childCount("item_get_response/item/item_imgs");
    for (std::int32_t i = 1; i <= images; ++i) {
        total += document.getText("item_get_response/item/item_imgs/@" + std::to_string(i) +
                                  "/url").size();
    }
    std::int32_t propertyImages = document.childCount("item_get_response/item/prop_imgs");
    for (std::int32_t i = 1; i <= propertyImages; ++i) {
        std::string prefix = "item_get_response/item/prop_imgs/@" + std::to_string(i);
        total += document.getText(prefix + "/url").size();
        total += document.getText(prefix + "/properties").size();
    }
    // Adding the counts makes the result depend on the childCount calls too.
    return total + static_cast<std::size_t>(skus + images + propertyImages);
}

// Holds one conversion descriptor and one output buffer for the whole bench, so that the timed
// part is the conversion and not the setting up. The object owns the descriptor and must not be
// copied, since each copy would close it again.
class Iconv {
public:
    Iconv() : cd_(iconv_open("CP936", "UTF-8")) {
        // iconv_open reports failure with the value -1, not null. Without the converter there is
        // no reference time, so the bench ends here.
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            std::fprintf(stderr, "xml bench: iconv cannot convert UTF-8 to CP936\n");
            std::exit(1);
        }
    }
    ~Iconv() { iconv_close(cd_); }

    std::size_t convert(const std::string& input) {
        // A call without input puts the descriptor back into its initial state, so nothing carries
        // over from the previous conversion.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // CP936 needs no more bytes per character than UTF-8, two instead of three for a common
        // Chinese character, so the input's size is enough room. Converting the same answer again
        // leaves the size unchanged and allocates nothing.
        out_.resize(input.size() + 16);
        // iconv takes a pointer to non-const characters for its input but does not write to them.
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char* out = out_.data();
        std::size_t outLeft = out_.size();
        iconv(cd_, &in, &inLeft, &out, &outLeft);
        // iconv lowers outLeft by what it wrote: a buffer of 116 bytes with 20 left over means 96
        // bytes of output.
        return out_.size() - outLeft;
    }

private:
    iconv_t cd_;
    std::string out_;
};

double microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Takes its values by copy, so sorting leaves the caller's order alone. The list must not be
// empty; the 15 rounds give index 7, the true middle.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const std::string answer = makeAnswer();
    XmlDocument document;
    // Checked once before the timing, because a document that failed to load would make the
    // queries look fast. load comes first, so the other tests only run on a loaded document.
    if (!document.load(answer) || document.childCount("item_get_response/item/skus") != kSkus ||
        document.childCount("item_get_response/item/item_imgs") != kPictures ||
        document.getText("item_get_response/item/desc").find("<img") == std::string::npos) {
        std::fprintf(stderr, "xml bench: the answer did not load as expected\n");
        return 1;
    }
    Iconv iconv;
    // Gathers a result from the queries and from both reference steps and is printed at the end,
    // so the compiler cannot drop that work.
    std::size_t sink = 0;

    // Rounds alternate between the two sides so that drift of the shared machine hits both.
    constexpr int kRounds = 15;
    // Each round's sample is the mean of 40 repeats, which evens out single short timings; the
    // median over the rounds then leaves out disturbed ones. In all each side handles the answer
    // 600 times.
    constexpr int kRepeats = 40;
    std::vector<double> loadTimes, queryTimes, parseTimes, iconvTimes;
    for (int round = 0; round < kRounds; ++round) {
        Clock::duration load{}, query{}, parse{}, convert{};
        for (int r = 0; r < kRepeats; ++r) {
            // The five time points share their borders: t0 to t1 is our load, t1 to t2 our
            // queries, t2 to t3 the parse and t3 to t4 the conversion. Work put between two of
            // them is charged to that part.
            auto t0 = Clock::now();
            document.load(answer);
            auto t1 = Clock::now();
            sink += runQueries(document);
            auto t2 = Clock::now();
            // Made anew in every repeat, with its construction inside the parse time. It is
            // destroyed at the end of the loop body, after t4, so freeing the tree is not counted,
            // while our document is loaded again and again into the same object.
            pugi::xml_document reference;
            // load_buffer parses a copy of its own and leaves answer unchanged for the next
            // repeat. The default options include decoding entities and reading CDATA, and naming
            // the encoding spares pugixml the detection.
            pugi::xml_parse_result parsed =
                reference.load_buffer(answer.data(), answer.size(), pugi::parse_default,
                                      pugi::encoding_utf8);
            auto t3 = Clock::now();
            // Converts the whole answer with its markup, not just the field texts, so the
            // reference covers every byte once.
            sink += iconv.convert(answer) + (parsed ? 1 : 0);
            auto t4 = Clock::now();
            load += t1 - t0;
            query += t2 - t1;
            parse += t3 - t2;
            convert += t4 - t3;
        }
        loadTimes.push_back(microseconds(load) / kRepeats);
        queryTimes.push_back(microseconds(query) / kRepeats);
        parseTimes.push_back(microseconds(parse) / kRepeats);
        iconvTimes.push_back(microseconds(convert) / kRepeats);
    }
    // The medians are taken for each part and then added, so the parts printed below add up to the
    // total apart from rounding, and a slow round in one part does not affect the other.
    double ours = median(loadTimes) + median(queryTimes);
    double reference = median(parseTimes) + median(iconvTimes);
    std::printf("answer: %zu bytes, %d combinations, %d pictures, %d description pictures\n",
                answer.size(), kSkus, kPictures, kDescriptionPictures);
    std::printf("ours: %.1f us (load %.1f + queries %.1f)\n", ours, median(loadTimes),
                median(queryTimes));
    std::printf("pugixml + iconv: %.1f us (parse %.1f + iconv %.1f)\n", reference,
                median(parseTimes), median(iconvTimes));
    std::printf("(checksum %zu)\n", sink);
    // A figure below 1 means our side was faster: 300 us against 400 us prints 0.75.
    std::printf("xml: %.2f\n", ours / reference);
    return 0;
}
