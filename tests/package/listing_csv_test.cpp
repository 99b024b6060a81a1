#include "package/listing_csv.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/output_format.h"
#include "support/csv_reader.h"
#include "support/package_fields.h"
#include "support/unicode_samples.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"

namespace quillet::package {
namespace {

using text::gbk;

// Used for both the record and the expected line. It holds no comma or quote, so layout 5 writes
// it bare; layout 4 has no column for it.
const std::string kFoodLabels =
    "contact:;design_code:;factory:;factory_site:;food_additive:;mix:;period:;plan_storage:;"
    "prd_license_no:;product_date_end:;product_date_start:;stock_date_end:;stock_date_start:;"
    "supplier:;";

// What the mapping makes of an answer that holds only the title "T", for item 7.
ItemRecord titleOnlyRecord() {
    ItemRecord r;
    r.itemId = "7";
    r.title = "T";
    r.food_security = kFoodLabels;
    r.freight_payer = "0";
    r.props = ";";
    r.approve_status = "100";
    r.has_warranty = "0";
    r.skus = ";";
    r.property_alias = ";";
    return r;
}

TEST(ListingCsv, TitleOnlyRecordInTheFiveLayout) {
    // An empty text column comes out as "", while an empty cid, price or num leaves nothing
    // between its commas. Which columns are quoted even when empty is part of the layout.
    EXPECT_EQ(formatRecord(titleOnlyRecord(), 5, "detail.tmall.com"),
              "\"T\",,\"\",1,\"\",\"\",1,,0,,,0,,,,0,0,1,0,\"\",\"\",\";\",0,0,"
              "\"\",100,,0,\"\",\"\",\";\",\"\",\"\",\"\",\";\",0,7,0,2,,1,0,0," +
                  kFoodLabels + ",\"\",,,\"\"\r\n");
}

TEST(ListingCsv, TitleOnlyRecordInTheFourLayout) {
    // Differs from layout 5 in more than its columns: the fourth value is 0 instead of 1, the item
    // type is quoted, the property alias ";" is written as ";;", and the line ends with a link
    // built from the host argument and item id 7.
    EXPECT_EQ(formatRecord(titleOnlyRecord(), 4, "detail.tmall.com"),
              "\"T\",,\"\",0,\"\",\"\",\"1\",,0,,,0,,,,,,0,0,1,0,1,\"\",,\"\",,"
              "\";\",,,0,0,\"\",100,,0,\"\",\"\",\";\",\"\",\"\",\"\",\";;\",0,"
              "\"7\",7,\"http://detail.tmall.com/item.htm?id=7&\"\r\n");
}

TEST(ListingCsv, BothHeadersAreWholeLinesAsTheListingToolReadsThem) {
    EXPECT_EQ(composePackage("", 4),
              gbk("宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,宝贝数量,"
                  "有效期,运费承担,平邮,EMS,快递,付款方式,支付宝,发票,保修,自动重发,放入仓库,"
                  "橱窗推荐,开始时间,心情故事,宝贝描述,宝贝图片,宝贝属性,团购价,最小团购件数,"
                  "邮费模版ID,会员打折,修改时间,上传状态,图片状态,返点比例,新图片,视频,销售属性组合,"
                  "用户输入ID串,用户输入名-值对,商家编码,销售属性别名,代充类型,宝贝编号,数字ID,"
                  "宝贝链接 \r\n"));
    // Layout 5 has three header lines. The version line carries 47 commas so that it too splits
    // into 48 fields, which the loop below requires of it.
    EXPECT_EQ(composePackage("", 5),
              "version 1.00,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\r\n"
              "title,cid,seller_cids,stuff_status,location_state,location_city,item_type,price,"
              "auction_increment,num,valid_thru,freight_payer,post_fee,ems_fee,express_fee,"
              "has_invoice,has_warranty,approve_status,has_showcase,list_time,description,"
              "cateProps,postage_id,has_discount,modified,upload_fail_msg,picture_status,"
              "auction_point,picture,video,skuProps,inputPids,inputValues,outer_id,propAlias,"
              "auto_fill,num_id,local_cid,navigation_type,user_name,syncStatus,"
              "is_lighting_consigment,is_xinpin,foodparame,features,item_size,item_weight,"
              "wireless_desc\r\n" +
                  gbk("宝贝名称,宝贝类目,店铺类目,新旧程度,省,城市,出售方式,宝贝价格,加价幅度,"
                      "宝贝数量,有效期,运费承担,平邮,EMS,快递,发票,保修,放入仓库,橱窗推荐,开始时间,"
                      "宝贝描述,宝贝属性,邮费模版ID,会员打折,修改时间,上传状态,图片状态,返点比例,"
                      "新图片,视频,销售属性组合,用户输入ID串,用户输入名-值对,商家编码,销售属性别名,"
                      "代充类型,数字ID,本地ID,宝贝分类,账户名称,宝贝状态,闪电发货,新品,食品专项,"
                      "尺码库,物流体积,物流重量,无线详情\r\n"));
    for (int format : {4, 5}) {
        quillet::testing::CsvText read = quillet::testing::readCsv(composePackage("", format));
        ASSERT_TRUE(read.ok()) << read.error;
        for (const auto& line : read.records) {
            EXPECT_EQ(line.size(), format == 4 ? 46u : 48u);
        }
    }
}

TEST(ListingCsv, TheUnicodeHeaderIsTheFiveHeaderInUtf16WithTabs) {
    const std::string file = composePackage("", app::kFormat5Unicode);
    ASSERT_EQ(file.substr(0, 2), "\xFF\xFE");
    EXPECT_EQ(file.substr(2, 26), std::string("v\0e\0r\0s\0i\0o\0n\0 \0" "1\0.\0" "0\0" "0\0\t\0", 26));
    quillet::testing::CsvText unicode = quillet::testing::readUnicodeCsv(file);
    quillet::testing::CsvText five = quillet::testing::readCsv(composePackage("", 5));
    ASSERT_TRUE(unicode.ok()) << unicode.error;
    EXPECT_EQ(unicode.records, five.records);
}

// A record whose every text field holds `value` (the descriptions in their doubled form).
ItemRecord filledRecord(const std::string& value) {
    ItemRecord r;
    // Pointers to the record's own members let one loop fill them. A text field left off this list
    // would keep its default, and the hostile values would not be tried in it.
    for (std::string* field :
         {&r.itemId, &r.title, &r.cid, &r.seller_cids, &r.location_state, &r.location_city,
          &r.price, &r.num, &r.features, &r.item_size, &r.item_weight, &r.food_security,
          &r.valid_thru, &r.freight_payer, &r.ems_fee, &r.express_fee, &r.post_fee, &r.list_time,
          &r.props, &r.modified, &r.approve_status, &r.has_warranty, &r.skus, &r.input_pids,
          &r.input_str, &r.outer_id, &r.property_alias, &r.pictures}) {
        *field = value;
    }
    r.desc = text::replaceAll(value, "\"", "\"\"");
    r.wireless_desc = r.desc;
    return r;
}

// A file of the layout read back strictly, whichever encoding and separator it has.
quillet::testing::CsvText readPackage(const std::string& file, int format) {
    return format == app::kFormat5Unicode ? quillet::testing::readUnicodeCsv(file)
                                          : quillet::testing::readCsv(file);
}

// The layout whose fields a format's records hold: the Unicode layout is the 5.x one.
int fieldsOf(int format) { return format == app::kFormat4 ? 4 : 5; }

class HostileFieldTest : public ::testing::TestWithParam<std::string> {};

TEST_P(HostileFieldTest, EveryFieldReadsBackAsItsValue) {
    for (int format : {app::kFormat4, app::kFormat5, app::kFormat5Unicode}) {
        ItemRecord r = filledRecord(GetParam());
        std::string text = formatRecord(r, format, "h") + formatRecord(titleOnlyRecord(), format, "h");
        quillet::testing::CsvText read = readPackage(composePackage(text, format), format);
        ASSERT_TRUE(read.ok()) << read.error << " in format " << format;
        std::size_t header = format == 4 ? 1 : 3;
        ASSERT_EQ(read.records.size(), header + 2);
        EXPECT_EQ(read.records[header], quillet::testing::expectedPackageFields(r, fieldsOf(format), "h"));
        EXPECT_EQ(read.records[header + 1],
                  quillet::testing::expectedPackageFields(titleOnlyRecord(), fieldsOf(format), "h"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, HostileFieldTest,
    ::testing::Values("1,000", "a\"b", "\"", "\"\"", "17\" screen, \"new\"", "AB|*", "|*|",
                      "|*|x|*|", "line\r\nbreak", "lone\nfeed", "lone\rreturn", "\r\n", ",",
                      "\",\"", "a\"\"\"b", "\"\r\n\",", "a\tb", "\t", "\t\"\t", gbk("€价格")));

TEST(ListingCsv, TheUnicodeLayoutKeepsEveryCharacterInEveryField) {
    const std::string value = "x" + quillet::testing::allUnicodeSamples() + gbk("，价") + "\t\"";
    ItemRecord r = filledRecord(value);
    quillet::testing::CsvText read =
        readPackage(composePackage(formatRecord(r, app::kFormat5Unicode, "h"), app::kFormat5Unicode),
                    app::kFormat5Unicode);
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.records.size(), 4u);
    EXPECT_EQ(read.records[3], quillet::testing::expectedPackageFields(r, 5, "h"));
}

TEST(ListingCsv, TheGbkLayoutsGiveWayCharacterByCharacter) {
    std::string samples;
    std::u32string codes;
    for (const quillet::testing::UnicodeSample& sample : quillet::testing::unicodeSamples()) {
        samples += gbk(sample.utf8);
        codes += sample.codes;
    }
    const std::string value = gbk("价") + samples + "1";
    ItemRecord r = filledRecord(value);
    for (int format : {app::kFormat4, app::kFormat5}) {
        quillet::testing::CsvText read = readPackage(composePackage(formatRecord(r, format, "h"), format), format);
        ASSERT_TRUE(read.ok()) << read.error;
        const std::vector<std::string>& fields = read.records.back();
        const quillet::testing::PackageColumns columns = quillet::testing::packageColumns(format);
        EXPECT_EQ(fields[0], gbk("价") + std::string(codes.size(), ' ') + "1") << format;
        EXPECT_EQ(fields[static_cast<std::size_t>(columns.desc)],
                  gbk("价") + quillet::testing::numericReferences(codes) + "1")
            << format;
        if (columns.wireless >= 0) {
            EXPECT_EQ(fields[static_cast<std::size_t>(columns.wireless)], fields[static_cast<std::size_t>(columns.desc)]);
        }
        EXPECT_EQ(fields[1], gbk("价") + std::string(codes.size(), '?') + "1") << format;
        EXPECT_EQ(fields[static_cast<std::size_t>(columns.pictures)], fields[1]) << format;
    }
}

TEST(ListingCsv, TheUnicodeLayoutQuotesWhereTheFiveLayoutDoes) {
    // Values without commas: the records differ in their separators alone.
    ItemRecord r = titleOnlyRecord();
    r.cid = "50010850";
    r.price = "21.89";
    r.desc = "say \"\"hi\"\"";
    EXPECT_EQ(formatRecord(r, app::kFormat5Unicode, "h"), text::replaceAll(formatRecord(r, 5, "h"), ",", "\t"));
    // A comma needs no quotes there, a tab does.
    r.cid = "1,2";
    r.price = "1\t2";
    const std::string line = formatRecord(r, app::kFormat5Unicode, "h");
    EXPECT_EQ(line.rfind("\"T\"\t1,2\t\"\"\t1\t\"\"\t\"\"\t1\t\"1\t2\"\t", 0), 0u) << line;
}

TEST(ListingCsv, ValuesThatNeedNoQuotesKeepTheirBytes) {
    ItemRecord r = titleOnlyRecord();
    r.cid = "50010850";
    r.price = "21.89";
    r.num = "100";
    // The full-width comma is two bytes in GBK, neither of them the ASCII comma, so the field must
    // stay unquoted.
    r.food_security = gbk("contact:0571，1;");
    std::string line = formatRecord(r, 5, "h");
    EXPECT_EQ(line.rfind("\"T\",50010850,\"\",1,\"\",\"\",1,21.89,0,100,", 0), 0u);
    EXPECT_NE(line.find(gbk(",contact:0571，1;,")), std::string::npos);
}

TEST(ListingCsv, ADescriptionQuoteThatCameOnItsOwnStillReadsBack) {
    // Doubled quotes stay as they are; a lone one (a path with a quote put in after the
    // clean-up) is doubled.
    ItemRecord r = titleOnlyRecord();
    r.desc = "say \"\"hi\"\" to /a\"b/c.jpg";
    r.wireless_desc = "\"";
    std::string file = composePackage(formatRecord(r, 5, "h"), 5);
    EXPECT_NE(file.find(",\"say \"\"hi\"\" to /a\"\"b/c.jpg\","), std::string::npos);
    quillet::testing::CsvText read = quillet::testing::readCsv(file);
    ASSERT_TRUE(read.ok()) << read.error;
    ASSERT_EQ(read.records.size(), 4u);
    // Record 3 is the first after the three header lines; counting from 0, column 20 is
    // description and column 47 is wireless_desc, the last.
    EXPECT_EQ(read.records[3][20], "say \"hi\" to /a\"b/c.jpg");
    EXPECT_EQ(read.records[3][47], "\"");
}

TEST(ListingCsv, RecordsFollowTheHeaderInTheirOrder) {
    std::string b = formatRecord(filledRecord("b"), 5, "h");
    std::string a = formatRecord(filledRecord("a"), 5, "h");
    EXPECT_EQ(composePackage(b + a, 5), composePackage("", 5) + b + a);
}

TEST(ListingCsv, PictureReferences) {
    // The index is passed from 1 and written from 0: picture 2 gives "B:1:1:|;". The number before
    // it is 1 for main and 2 for property pictures in layout 5, and one less in layout 4.
    EXPECT_EQ(mainPictureReference("A", 1, 5) + mainPictureReference("B", 2, 5) +
                  propertyPictureReference("C", "1627207:28320", 5),
              "A:1:0:|;B:1:1:|;C:2:0:1627207:28320|;");
    EXPECT_EQ(mainPictureReference("A", 3, 4) + propertyPictureReference("C", "1:2", 4),
              "A:0:2:|;C:1:0:1:2|;");
}

}  // namespace
}  // namespace quillet::package
