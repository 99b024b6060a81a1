/*
 * Checks how an address is taken apart into host, path and port, and how its fragment is removed
 * before sending. Each of the two parameterised tests runs over a table that pairs an address with
 * the results expected from it. The tables fix the defaults too: a missing path becomes "/" and a
 * missing port becomes 80.
 */
#include "text/address_codec.h"

#include <gtest/gtest.h>

namespace quillet::text {
namespace {

struct AddressCase {
    std::string address;
    std::string host;
    // Holds the port as written in the address, even one that is out of range, and no port when
    // the address names none.
    std::string hostWithPort;
    std::string path;
    int port;
};

class AddressCodecTest : public ::testing::TestWithParam<AddressCase> {};

// All four results come from the same address, so a case also shows that the parts agree on where
// the host ends.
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
        AddressCase{"", "", "", "/", 80},
        AddressCase{"http://h:65535/", "h", "h:65535", "/", 65535},
        AddressCase{"http://h:0/", "h", "h:0", "/", 0},
        // Ports no connection can have; 4294967376 would wrap round to 80 in 32 bits.
        AddressCase{"http://h:65536/", "h", "h:65536", "/", kInvalidPort},
        AddressCase{"http://h:4294967376/x", "h", "h:4294967376", "/x", kInvalidPort},
        AddressCase{"h:1e999", "h", "h:1e999", "/", kInvalidPort},
        AddressCase{"http://h:-1/", "h", "h:-1", "/", kInvalidPort}));

struct FragmentCase {
    std::string address;
    std::string sent;
};

class AddressFragmentTest : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(AddressFragmentTest, CutsTheAddressBeforeItsFirstHash) {
    EXPECT_EQ(addressWithoutFragment(GetParam().address), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressFragmentTest,
    ::testing::Values(FragmentCase{"http://s/list.htm?a=1&pageNum=2#anchor", "http://s/list.htm?a=1&pageNum=2"},
                      FragmentCase{"http://s/x?a=1", "http://s/x?a=1"},
                      FragmentCase{"http://s#top/x#y", "http://s"},
                      FragmentCase{"http://s/\xB1\xA6#", "http://s/\xB1\xA6"},
                      FragmentCase{"#only", ""}));

}  // namespace
}  // namespace quillet::text
