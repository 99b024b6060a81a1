#include "text/address_codec.h"

#include <gtest/gtest.h>

namespace quillet::text {
namespace {

struct AddressCase {
    std::string address;
    std::string host;
    std::string hostWithPort;
    std::string path;
    int port;
};

class AddressCodecTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(AddressCodecTest, SplitsHostPathAndPort) {
    const AddressCase& c = GetParam();
    EXPECT_EQ(addressHost(c.address), c.host);
    EXPECT_EQ(addressHost(c.address, true), c.hostWithPort);
    EXPECT_EQ(addressPath(c.address), c.path);
    EXPECT_EQ(addressPort(c.address), c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressCodecTest,
    ::testing::Values(
        AddressCase{"http://AbC:8080/a/b?x=1", "abc", "abc:8080", "/a/b?x=1", 8080},
        AddressCase{"http://AbC", "abc", "abc", "/", 80},
        AddressCase{"AbC/x", "abc", "abc", "/x", 80},
        AddressCase{"http://item.taobao.com/item.htm?id=1", "item.taobao.com",
                    "item.taobao.com", "/item.htm?id=1", 80},
        AddressCase{"http://shop1.localhost:4242/search.htm?p=2&u=http://x/y", "shop1.localhost",
                    "shop1.localhost:4242", "/search.htm?p=2&u=http://x/y", 4242},
        // A host that also occurs inside "http://" does not steal the path.
        AddressCase{"http://tp/a", "tp", "tp", "/a", 80},
        AddressCase{"", "", "", "/", 80}));

}  // namespace
}  // namespace quillet::text
