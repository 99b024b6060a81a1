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
    EXPECT_EQ(e.identity, osLoginName());
    EXPECT_FALSE(e.identity.empty());
    EXPECT_EQ(e.pageTimeoutSeconds, 90);
    EXPECT_EQ(e.serviceTimeoutSeconds, 15);
    EXPECT_EQ(e.startPage, "");
}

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
    EXPECT_EQ(e.mallItemPageHost, "detail.tmall.com");
    EXPECT_EQ(e.relayOneUrl, "http://127.0.0.1:4242/relay1");
    EXPECT_EQ(e.relayTwoUrl, "");
    EXPECT_EQ(e.identity, "seller01");
    EXPECT_EQ(e.pageTimeoutSeconds, 2);
    EXPECT_EQ(e.serviceTimeoutSeconds, 15);
    EXPECT_EQ(e.helpPage, "http://127.0.0.1/help");
}

}  // namespace
}  // namespace quillet::app
