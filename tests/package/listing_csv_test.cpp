#include "package/listing_csv.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "text/gbk_codec.h"

namespace quillet::package {
namespace {

using text::gbk;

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
    EXPECT_EQ(formatRecord(titleOnlyRecord(), 5, "detail.tmall.com"),
              "|*|T|*|,,|*||*|,1,|*||*|,|*||*|,1,,0,,,0,,,,0,0,1,0,|*||*|,|*||*|,|*|;|*|,0,0,"
              "|*||*|,100,,0,|*||*|,|*||*|,|*|;|*|,|*||*|,|*||*|,|*||*|,|*|;|*|,0,7,0,2,,1,0,0," +
                  kFoodLabels + ",|*||*|,,,|*||*|\r\n");
}

TEST(ListingCsv, TitleOnlyRecordInTheFourLayout) {
    EXPECT_EQ(formatRecord(titleOnlyRecord(), 4, "detail.tmall.com"),
              "|*|T|*|,,|*||*|,0,|*||*|,|*||*|,|*|1|*|,,0,,,0,,,,,,0,0,1,0,1,|*||*|,,|*||*|,,"
              "|*|;|*|,,,0,0,|*||*|,100,,0,|*||*|,|*||*|,|*|;|*|,|*||*|,|*||*|,|*||*|,|*|;;|*|,0,"
              "|*|7|*|,7,|*|http://detail.tmall.com/item.htm?id=7&|*|\r\n");
}

TEST(ListingCsv, RecordsHaveTheirLayoutsColumnCount) {
    ItemRecord r = titleOnlyRecord();
    for (int format : {4, 5}) {
        std::string line = formatRecord(r, format, "h");
        std::string plain = composePackage(line, format);
        std::string last = plain.substr(plain.rfind("\r\n", plain.size() - 3) + 2);
        EXPECT_EQ(std::count(last.begin(), last.end(), ','), format == 4 ? 45 : 47);
    }
}

TEST(ListingCsv, QuotesInsideQuotedFieldsAreDoubledExceptInTheDescriptions) {
    ItemRecord r = titleOnlyRecord();
    r.title = "TV 17\" screen";
    r.desc = "say \"\"hi\"\"";
    r.wireless_desc = "w\"\"";
    std::string file = composePackage(formatRecord(r, 5, "h"), 5);
    EXPECT_NE(file.find("\r\n\"TV 17\"\" screen\","), std::string::npos);
    EXPECT_NE(file.find(",\"say \"\"hi\"\"\","), std::string::npos);
    EXPECT_NE(file.find(",\"w\"\"\"\r\n"), std::string::npos);
}

TEST(ListingCsv, AMarkerInsideItemTextBecomesAQuote) {
    ItemRecord r = titleOnlyRecord();
    r.title = "a|*|b";
    std::string file = composePackage(formatRecord(r, 4, "h"), 4);
    EXPECT_NE(file.find("\r\n\"a\"b\","), std::string::npos);
}

TEST(ListingCsv, APackageWithoutRecordsIsItsHeader) {
    std::string four = composePackage("", 4);
    EXPECT_EQ(std::count(four.begin(), four.end(), '\n'), 1);
    EXPECT_EQ(four.substr(four.size() - 3), " \r\n");
    EXPECT_EQ(four.substr(0, 8), gbk("宝贝名称"));
    std::string five = composePackage("", 5);
    EXPECT_EQ(std::count(five.begin(), five.end(), '\n'), 3);
    EXPECT_EQ(five.substr(0, five.find("\r\n")), "version 1.00" + std::string(47, ','));
    EXPECT_NE(five.find("\r\ntitle,cid,seller_cids,"), std::string::npos);
    EXPECT_NE(five.find(gbk(",物流重量,无线详情\r\n")), std::string::npos);
}

TEST(ListingCsv, RecordsFollowTheHeaderInTheirOrder) {
    std::string text = "|*|b|*|\r\n|*|a|*|\r\n";
    EXPECT_EQ(composePackage(text, 5), composePackage("", 5) + "\"b\"\r\n\"a\"\r\n");
}

TEST(ListingCsv, PictureReferences) {
    EXPECT_EQ(mainPictureReference("A", 1, 5) + mainPictureReference("B", 2, 5) +
                  propertyPictureReference("C", "1627207:28320", 5),
              "A:1:0:|;B:1:1:|;C:2:0:1627207:28320|;");
    EXPECT_EQ(mainPictureReference("A", 3, 4) + propertyPictureReference("C", "1:2", 4),
              "A:0:2:|;C:1:0:1:2|;");
}

}  // namespace
}  // namespace quillet::package
