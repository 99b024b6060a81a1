/*
 * Checks how loadEndpoints turns the settings file under a home folder into an Endpoints value.
 * Each test has a temporary home of its own, writes the file, where it needs one, to the path
 * endpointsFilePath gives, and then loads it. The cases are a missing file, numbers in and out of
 * range, and a file that sets only some of the values.
 */
#include "app/endpoints.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/file_bytes.h"
#include "support/temp_dir.h"

namespace quillet::app {
namespace {

TEST(Endpoints, AMissingFileGivesTheDefaults) {
    quillet::testing::TempDir home;
    Endpoints e = loadEndpoints(home.path().string());
    EXPECT_EQ(e.itemPageHost, "item.taobao.com");
    EXPECT_EQ(e.mallItemPageHost, "detail.tmall.com");
    EXPECT_EQ(e.openPlatformGateway, "gw.api.taobao.com");
    EXPECT_EQ(e.relayOneUrl, "");
    EXPECT_EQ(e.serviceBaseUrl, "");
    // The identity falls back to the login name. The check after this one is needed because two
    // empty names would also be equal.
    EXPECT_EQ(e.identity, osLoginName());
    EXPECT_FALSE(e.identity.empty());
    EXPECT_EQ(e.pageTimeoutSeconds, 90);
    EXPECT_EQ(e.serviceTimeoutSeconds, 15);
    EXPECT_EQ(e.picturesPerItem, 4);
    EXPECT_EQ(e.startPage, "");
}

struct CountCase {
    const char* value;
    int picturesPerItem;
};

class PicturesPerItemTest : public ::testing::TestWithParam<CountCase> {};

// A number is kept within 1 to 16; a text that is no number leaves the default.
TEST_P(PicturesPerItemTest, IsReadWithinItsRange) {
    quillet::testing::TempDir home;
    // The folder has to exist before the file can be written into it.
    std::filesystem::create_directories(home.path() / "options");
    ASSERT_TRUE(writeFileBytes(endpointsFilePath(home.path().string()),
                               std::string("[NETWORK]\r\nPicturesPerItem=") + GetParam().value + "\r\n")
                    .ok());
    EXPECT_EQ(loadEndpoints(home.path().string()).picturesPerItem, GetParam().picturesPerItem);
}

// Blanks around a number do not matter, 17 and 100000 come down to 16, 0 and -3 go up to 1, and
// 2.7 loses its fraction. The empty value, "abc" and "x5" hold no number at the start, so they
// give the default of 4 and not the lower bound.
INSTANTIATE_TEST_SUITE_P(Values, PicturesPerItemTest,
                         ::testing::Values(CountCase{"1", 1}, CountCase{"8", 8}, CountCase{" 16 ", 16},
                                           CountCase{"17", 16}, CountCase{"100000", 16}, CountCase{"0", 1},
                                           CountCase{"-3", 1}, CountCase{"2.7", 2}, CountCase{"", 4},
                                           CountCase{"abc", 4}, CountCase{"x5", 4}));

TEST(Endpoints, ReadsTheFileAndDefaultsWhatItLacks) {
    quillet::testing::TempDir home;
    std::filesystem::create_directories(home.path() / "options");
    ASSERT_TRUE(writeFileBytes(endpointsFilePath(home.path().string()),
                               "[ENDPOINTS]\r\n"
                               "ItemPageHost=item.localhost:4242\r\n"
                               "MallItemPageHost=\r\n"
                               "RelayOneUrl=http://127.0.0.1:4242/relay1\r\n"
                               "[user]\r\n"
                               "identity=seller01\r\n"
                               "[NETWORK]\r\n"
                               "PageTimeoutSeconds=2\r\n"
                               "ServiceTimeoutSeconds=abc\r\n"
                               "[PAGES]\r\n"
                               "HelpPage=http://127.0.0.1/help\r\n")
                    .ok());
    Endpoints e = loadEndpoints(home.path().string());
    EXPECT_EQ(e.itemPageHost, "item.localhost:4242");
    // The key is in the file but its value is empty, which counts the same as a key left out.
    EXPECT_EQ(e.mallItemPageHost, "detail.tmall.com");
    EXPECT_EQ(e.relayOneUrl, "http://127.0.0.1:4242/relay1");
    EXPECT_EQ(e.relayTwoUrl, "");
    EXPECT_EQ(e.identity, "seller01");
    EXPECT_EQ(e.pageTimeoutSeconds, 2);
    // "abc" is no number, so this timeout keeps its default although the one beside it was read.
    EXPECT_EQ(e.serviceTimeoutSeconds, 15);
    EXPECT_EQ(e.helpPage, "http://127.0.0.1/help");
}

}  // namespace
}  // namespace quillet::app
