#include "package/listing_csv.h"

#include <initializer_list>

#include "text/gbk_codec.h"
#include "text/gbk_text.h"

namespace quillet::package {
namespace {

// One column of a record: its value and whether it stands between quote markers.
struct Field {
    std::string_view value;
    bool quoted;
    // Quote characters in the value are doubled so they cannot end the field early; the
    // descriptions come doubled from their clean-up already.
    bool doubleQuotes = true;
};

std::string joinFields(std::initializer_list<Field> fields) {
    std::string line;
    bool first = true;
    for (const Field& field : fields) {
        if (!first) {
            line.push_back(',');
        }
        first = false;
        if (!field.quoted) {
            line.append(field.value);
            continue;
        }
        line.append(kQuoteMarker);
        if (field.doubleQuotes && field.value.find('"') != std::string_view::npos) {
            line.append(text::replaceAll(field.value, "\"", "\"\""));
        } else {
            line.append(field.value);
        }
        line.append(kQuoteMarker);
    }
    line.append("\r\n");
    return line;
}

std::string format4(const ItemRecord& r, std::string_view mallItemPageHost) {
    const std::string alias = r.property_alias + ";";
    const std::string link =
        "http://" + std::string(mallItemPageHost) + "/item.htm?id=" + r.itemId + "&";
    return joinFields({
        {r.title, true},          {r.cid, false},           {r.seller_cids, true},
        {"0", false},             {r.location_state, true}, {r.location_city, true},
        {"1", true},              {r.price, false},         {"0", false},
        {r.num, false},           {r.valid_thru, false},    {r.freight_payer, false},
        {r.post_fee, false},      {r.ems_fee, false},       {r.express_fee, false},
        {"", false},              {"", false},              {"0", false},
        {r.has_warranty, false},  {"1", false},             {"0", false},
        {"1", false},             {r.list_time, true},      {"", false},
        {r.desc, true, false},    {"", false},              {r.props, true},
        {"", false},              {"", false},              {"0", false},
        {"0", false},             {r.modified, true},       {r.approve_status, false},
        {"", false},              {"0", false},             {r.pictures, true},
        {"", true},               {r.skus, true},           {r.input_pids, true},
        {r.input_str, true},      {r.outer_id, true},       {alias, true},
        {"0", false},             {r.itemId, true},         {r.itemId, false},
        {link, true},
    });
}

std::string format5(const ItemRecord& r) {
    return joinFields({
        {r.title, true},          {r.cid, false},            {r.seller_cids, true},
        {"1", false},             {r.location_state, true},  {r.location_city, true},
        {"1", false},             {r.price, false},          {"0", false},
        {r.num, false},           {r.valid_thru, false},     {r.freight_payer, false},
        {r.post_fee, false},      {r.ems_fee, false},        {r.express_fee, false},
        {"0", false},             {r.has_warranty, false},   {"1", false},
        {"0", false},             {r.list_time, true},       {r.desc, true, false},
        {r.props, true},          {"0", false},              {"0", false},
        {r.modified, true},       {r.approve_status, false}, {"", false},
        {"0", false},             {r.pictures, true},        {"", true},
        {r.skus, true},           {r.input_pids, true},      {r.input_str, true},
        {r.outer_id, true},       {r.property_alias, true},  {"0", false},
        {r.itemId, false},        {"0", false},              {"2", false},
        {"", false},              {"1", false},              {"0", false},
        {"0", false},             {r.food_security, false},  {r.features, true},
        {r.item_size, false},     {r.item_weight, false},    {r.wireless_desc, true, false},
    });
}

const std::string& header4() {
    static const std::string text = text::gbk(
        "宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,有效期,"
        "运费承担,平邮,EMS,快递,付款方式,支付宝,发票,保修,自动重发,放入仓库,橱窗推荐,开始时间,"
        "心情故事,宝贝描述,宝贝图片,宝贝属性,团购价,最小团购件数,邮费模版ID,会员打折,修改时间,"
        "上传状态,图片状态,返点比例,新图片,视频,销售属性组合,用户输入ID串,用户输入名-值对,商家编码,"
        "销售属性别名,代充类型,宝贝编号,数字ID,宝贝链接 \r\n");
    return text;
}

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

}  // namespace

std::string formatRecord(const ItemRecord& record, int outputFormat,
                         std::string_view mallItemPageHost) {
    return outputFormat == 4 ? format4(record, mallItemPageHost) : format5(record);
}

std::string composePackage(std::string_view packageText, int outputFormat) {
    std::string text = outputFormat == 4 ? header4() : header5();
    text.reserve(text.size() + packageText.size());
    // Byte for byte, as the records were built: the markers were placed between whole fields.
    std::size_t from = 0;
    for (std::size_t at = packageText.find(kQuoteMarker); at != std::string_view::npos;
         at = packageText.find(kQuoteMarker, from)) {
        text.append(packageText.substr(from, at - from)).push_back('"');
        from = at + kQuoteMarker.size();
    }
    text.append(packageText.substr(from));
    return text;
}

std::string mainPictureReference(std::string_view name, int position, int outputFormat) {
    return std::string(name) + (outputFormat == 4 ? ":0:" : ":1:") + std::to_string(position - 1) +
           ":|;";
}

std::string propertyPictureReference(std::string_view name, std::string_view property,
                                     int outputFormat) {
    return std::string(name) + (outputFormat == 4 ? ":1:0:" : ":2:0:") + std::string(property) +
           "|;";
}

}  // namespace quillet::package
