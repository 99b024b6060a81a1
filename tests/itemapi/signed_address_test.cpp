#include "itemapi/signed_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "text/gbk_codec.h"

namespace quillet::itemapi {
namespace {

constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";

text::LocalDateTime mayFourth() {
    text::LocalDateTime t;
    t.year = 2014;
    t.month = 5;
    t.day = 4;
    t.hour = 9;
    t.minute = 0;
    t.second = 1;
    return t;
}

TEST(SignedAddressTest, TimestampPadsEveryFieldButTheYear) {
    EXPECT_EQ(apiTimestampText(mayFourth()), "2014-05-04 09:00:01");
    text::LocalDateTime t{987, 12, 31, 23, 59, 58, 999};
    EXPECT_EQ(apiTimestampText(t), "987-12-31 23:59:58");
}

// The expected signature was computed apart from this code, with Python's hashlib over the sign
// text written out by hand in the order below.
TEST(SignedAddressTest, SignsAndOrdersAnIndependentlyComputedExample) {
    std::vector<ApiParameter> parameters{{"num_iid", "42"},   {"fields", "title,price "}, {"B", "x"},
                                         {"", "nameless"},   {"empty", ""},             {"num", "7"},
                                         {"\xB1\xA6", "y"}};
    std::string address = buildSignedAddress("gw.example:8080", "12345678", kSecret, "", "", "",
                                             "taobao.item.get", parameters, mayFourth());
    EXPECT_EQ(address,
              "http://gw.example:8080/router/rest?B=x&app_key=12345678&fields=title,price &format=xml"
              "&method=taobao.item.get&num=7&num_iid=42&sign_method=md5&timestamp=2014-05-04 09:00:01&v=2.0"
              "&\xB1\xA6=y&sign=35A967452B0CFCE9FEF8BFF1EC1D286B");
}

TEST(SignedAddressTest, KeepsAGatewayThatNamesItsScheme) {
    std::string address =
        buildSignedAddress("https://gw.example", "12345678", kSecret, "sess", "json", "hmac", "m", {}, mayFourth());
    EXPECT_THAT(address, ::testing::StartsWith("https://gw.example/router/rest?app_key=12345678&format=json&method=m"
                                               "&session=sess&sign_method=hmac&timestamp="));
}

TEST(SignedAddressTest, EmptyKeyOrSecretGivesNoAddress) {
    EXPECT_EQ(buildSignedAddress("gw", "", kSecret, "", "xml", "md5", "m", {{"a", "1"}}), "");
    EXPECT_EQ(buildSignedAddress("gw", "12345678", "", "", "xml", "md5", "m", {{"a", "1"}}), "");
}

TEST(SigningOrderTest, ExchangesOnlyOnGreaterNamesAndDropsEmptyEntries) {
    // The exchange sort leaves entries of one name in the order its exchanges give: here the two
    // "b" entries come out swapped.
    std::vector<ApiParameter> sorted = signingOrder({{"b", "1"}, {"b", "2"}, {"a", "3"}, {"c", ""}});
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(sorted[0].value + sorted[1].value + sorted[2].value, "321");
}

}  // namespace
}  // namespace quillet::itemapi
