#include "package/listing_csv.h"

#include <initializer_list>

#include "app/output_format.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"

namespace quillet::package {
namespace {

// How a column is written.
enum class Form {
    Plain,    // as it stands, unless the value needs quotes to read back whole
    Quoted,   // always between quotes, its quotes doubled
    Escaped,  // always between quotes; the value already holds its quotes doubled
};

struct Field {
    std::string_view value;
    Form form;
    // What a character GBK lacks becomes in the GBK layouts: the title's "?" is a blank, as its
    // clean-up makes it, and the two HTML descriptions keep the character as a reference.
    text::GbkFallback fallback = text::GbkFallback::Question;
};

// How the records of a layout are joined: GBK with "," or the core's text with tabs (UTF-16 in
// the file).
struct Joining {
    bool gbk;
    char separator;
    std::string_view quotedWhen;  // the bytes that make a plain value quoted
};

Joining joiningOf(int outputFormat) {
    if (app::isGbkFormat(outputFormat)) {
        return {true, ',', ",\"\r\n"};
    }
    return {false, '\t', "\t\"\r\n"};
}

// For values whose quotes are still single: 5" disc becomes 5"" disc. Text that is already doubled
// would be doubled again, which is why the descriptions do not come through here.
void appendDoubled(std::string& line, std::string_view value) {
    for (char c : value) {
        line.push_back(c);
        if (c == '"') {
            line.push_back('"');
        }
    }
}

// The descriptions come doubled from their clean-up; a quote that reached them later on its own
// (an odd run) gets its partner so that it cannot end the field.
void appendEscaped(std::string& line, std::string_view value) {
    // Length of the current row of adjacent quotes. The value a"b becomes a""b, a""b stays as it
    // is, and three quotes in a row become four.
    std::size_t run = 0;
    for (char c : value) {
        if (c == '"') {
            ++run;
        } else {
            // The row of quotes ended just before this character, so a missing partner has to go
            // in before the character is written.
            if (run % 2 == 1) {
                line.push_back('"');
            }
            run = 0;
        }
        line.push_back(c);
    }
    // Quotes at the very end have no following character to settle them in the loop. Left odd, the
    // last one would pair with the closing quote, and the field would run on into the next column.
    if (run % 2 == 1) {
        line.push_back('"');
    }
}

std::string joinFields(const Joining& joining, std::initializer_list<Field> fields) {
    std::string line;
    bool first = true;
    std::string narrowed;
    for (const Field& field : fields) {
        if (!first) {
            line.push_back(joining.separator);
        }
        first = false;
        std::string_view value = field.value;
        if (joining.gbk) {
            narrowed = text::gbkFileText(value, field.fallback);
            value = narrowed;
        }
        if (field.form == Form::Plain && value.find_first_of(joining.quotedWhen) == std::string_view::npos) {
            line.append(value);
            continue;
        }
        line.push_back('"');
        if (field.form == Form::Escaped) {
            appendEscaped(line, value);
        } else {
            appendDoubled(line, value);
        }
        line.push_back('"');
    }
    line.append("\r\n");
    return line;
}

constexpr text::GbkFallback kTitle = text::GbkFallback::Blank;
constexpr text::GbkFallback kHtml = text::GbkFallback::Reference;

std::string format4(const ItemRecord& r, std::string_view mallItemPageHost) {
    using enum Form;
    const std::string alias = r.property_alias + ";";
    const std::string link =
        "http://" + std::string(mallItemPageHost) + "/item.htm?id=" + r.itemId + "&";
    return joinFields(joiningOf(app::kFormat4), {
        {r.title, Quoted, kTitle},   {r.cid, Plain},              {r.seller_cids, Quoted},
        {"0", Plain},                {r.location_state, Quoted},  {r.location_city, Quoted},
        {"1", Quoted},               {r.price, Plain},            {"0", Plain},
        {r.num, Plain},              {r.valid_thru, Plain},       {r.freight_payer, Plain},
        {r.post_fee, Plain},         {r.ems_fee, Plain},          {r.express_fee, Plain},
        {"", Plain},                 {"", Plain},                 {"0", Plain},
        {r.has_warranty, Plain},     {"1", Plain},                {"0", Plain},
        {"1", Plain},                {r.list_time, Quoted},       {"", Plain},
        {r.desc, Escaped, kHtml},    {"", Plain},                 {r.props, Quoted},
        {"", Plain},                 {"", Plain},                 {"0", Plain},
        {"0", Plain},                {r.modified, Quoted},        {r.approve_status, Plain},
        {"", Plain},                 {"0", Plain},                {r.pictures, Quoted},
        {"", Quoted},                {r.skus, Quoted},            {r.input_pids, Quoted},
        {r.input_str, Quoted},       {r.outer_id, Quoted},        {alias, Quoted},
        {"0", Plain},                {r.itemId, Quoted},          {r.itemId, Plain},
        {link, Quoted},
    });
}

std::string format5(const ItemRecord& r, const Joining& joining) {
    using enum Form;
    return joinFields(joining, {
        {r.title, Quoted, kTitle},   {r.cid, Plain},              {r.seller_cids, Quoted},
        {"1", Plain},                {r.location_state, Quoted},  {r.location_city, Quoted},
        {"1", Plain},                {r.price, Plain},            {"0", Plain},
        {r.num, Plain},              {r.valid_thru, Plain},       {r.freight_payer, Plain},
        {r.post_fee, Plain},         {r.ems_fee, Plain},          {r.express_fee, Plain},
        {"0", Plain},                {r.has_warranty, Plain},     {"1", Plain},
        {"0", Plain},                {r.list_time, Quoted},       {r.desc, Escaped, kHtml},
        {r.props, Quoted},           {"0", Plain},                {"0", Plain},
        {r.modified, Quoted},        {r.approve_status, Plain},   {"", Plain},
        {"0", Plain},                {r.pictures, Quoted},        {"", Quoted},
        {r.skus, Quoted},            {r.input_pids, Quoted},      {r.input_str, Quoted},
        {r.outer_id, Quoted},        {r.property_alias, Quoted},  {"0", Plain},
        {r.itemId, Plain},           {"0", Plain},                {"2", Plain},
        {"", Plain},                 {"1", Plain},                {"0", Plain},
        {"0", Plain},                {r.food_security, Plain},    {r.features, Quoted},
        {r.item_size, Plain},        {r.item_weight, Plain},      {r.wireless_desc, Escaped, kHtml},
    });
}

// Converted to GBK on the first call and kept for the rest of the program. The language runs the
// initialisation of a local static once, even when several threads get here together.
const std::string& header4() {
    static const std::string text = text::gbk(
        "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,"
        "运费承担,平邮,EMS,快递,付款方式,支付宝,发票,保修,自动重发,放入仓库,橱窗推荐,开始时间,"
        "心情故事,宝贝描述,宝贝图片,宝贝属性,团购价,最小团购件数,邮费模版ID,会员打折,修改时间,"
        "上传状态,图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,用户输入名-值对,商家编码,"
        "销售属性别名,代充类型,宝贝编号,数字ID,宝贝链接 \r\n");
    return text;
}

// The version line carries 47 commas so that it has 48 fields like the lines below it. A new
// column in format5() therefore needs one more comma here and a name in both name lines.
const std::string& header5() {
    static const std::string text =
        "version 1.00" + std::string(47, ',') + "\r\n" +
        "title,cid,seller_cids,stuff_status,location_state,location_city,item_type,price,"
        "auction_increment,num,valid_thru,freight_payer,post_fee,ems_fee,express_fee,has_invoice,"
        "has_warranty,approve_status,has_showcase,list_time,description,cateProps,postage_id,"
        "has_discount,modified,upload_fail_msg,picture_status,auction_point,picture,video,"
        "skuProps,inputPids,inputValues,outer_id,propAlias,auto_fill,num_id,local_cid,"
        "navigation_type,user_name,syncStatus,is_lighting_consigment,is_xinpin,foodparame,"
        "features,item_size,item_weight,wireless_desc\r\n" +
        text::gbk("宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,"
                 "有效期,运费承担,平邮,EMS,快递,发票,保修,放入仓库,橱窗推荐,开始时间,宝贝描述,"
                 "宝贝属性,邮费模版ID,会员打折,修改时间,上传状态,图片状态,返点比例,新图片,视频,"
                 "销售属性组合,用户输入ID串,用户输入名-值对,商家编码,销售属性别名,代充类型,数字ID,"
                 "本地ID,宝贝分类,账户名称,宝贝状态,闪电发货,新品,食品专项,尺码库,物流体积,物流重量,"
                 "无线详情\r\n");
    return text;
}

// The 5.x header as the Unicode layout writes it: the same lines, tabs between their fields.
const std::string& header5Tabbed() {
    static const std::string text = text::replaceAll(header5(), ",", "\t");
    return text;
}

}  // namespace

std::string formatRecord(const ItemRecord& record, int outputFormat,
                         std::string_view mallItemPageHost) {
    return outputFormat == app::kFormat4 ? format4(record, mallItemPageHost)
                                         : format5(record, joiningOf(outputFormat));
}

std::string composePackage(std::string_view packageText, int outputFormat) {
    if (!app::isGbkFormat(outputFormat)) {
        std::string text = header5Tabbed();
        text.append(packageText);
        return "\xFF\xFE" + text::utf16LeBytes(text);
    }
    std::string text = outputFormat == app::kFormat4 ? header4() : header5();
    text.append(packageText);
    return text;
}

std::string mainPictureReference(std::string_view name, int position, int outputFormat) {
    return std::string(name) + (outputFormat == app::kFormat4 ? ":0:" : ":1:") +
           std::to_string(position - 1) + ":|;";
}

std::string propertyPictureReference(std::string_view name, std::string_view property,
                                     int outputFormat) {
    return std::string(name) + (outputFormat == app::kFormat4 ? ":1:0:" : ":2:0:") +
           std::string(property) + "|;";
}

}  // namespace quillet::package
