/*
 * Checks hex decoding and encoding, including how decoding treats malformed input.
 */
#include "text/hex_bytes.h"

#include <gtest/gtest.h>

namespace quillet::text {
namespace {

// In "4G" the G counts as 0, giving 0x40. An odd last digit is dropped, so "abc" gives only 0xAB.
TEST(HexBytes, DecodesPairsAndCountsOtherCharactersAsZero) {
    EXPECT_EQ(hexToBytes("4a6B"), "\x4A\x6B");
    EXPECT_EQ(hexToBytes("4G"), "\x40");
    EXPECT_EQ(hexToBytes("abc"), "\xAB");
    EXPECT_EQ(hexToBytes("0"), "");
    EXPECT_EQ(hexToBytes("zz"), std::string(1, '\0'));
    EXPECT_EQ(hexToBytes(""), "");
    EXPECT_EQ(hexToBytes("ff00FF"), std::string("\xFF\x00\xFF", 3));
}

TEST(HexBytes, WritesEveryByteAsTwoDigitsInEitherCase) {
    // The explicit length keeps the leading zero byte, which would otherwise end the string at
    // once.
    const std::string bytes("\x00\x0F\xA5\xFF", 4);
    EXPECT_EQ(bytesToHex(bytes), "000fa5ff");
    EXPECT_EQ(bytesToHex(bytes, true), "000FA5FF");
    EXPECT_EQ(bytesToHex(""), "");
    EXPECT_EQ(hexToBytes(bytesToHex(bytes, true)), bytes);
}

}  // namespace
}  // namespace quillet::text
