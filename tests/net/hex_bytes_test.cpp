/*
 * Checks hex decoding in either letter case, with odd-length and non-hex input.
 */
#include "net/hex_bytes.h"

#include <gtest/gtest.h>

namespace quillet::net {
namespace {

TEST(HexBytes, DecodesPairsAndCountsOtherCharactersAsZero) {
    EXPECT_EQ(hexToBytes("4a6B"), "\x4A\x6B");
    EXPECT_EQ(hexToBytes("4G"), "\x40");
    // The unpaired last digit adds no byte.
    EXPECT_EQ(hexToBytes("abc"), "\xAB");
    EXPECT_EQ(hexToBytes("0"), "");
    EXPECT_EQ(hexToBytes("zz"), std::string(1, '\0'));
    EXPECT_EQ(hexToBytes(""), "");
    // The explicit length keeps the bytes after the zero.
    EXPECT_EQ(hexToBytes("ff00FF"), std::string("\xFF\x00\xFF", 3));
}

}  // namespace
}  // namespace quillet::net
