/*
 * Checks MD5 digests written as lower-case hex, in the full form of 32 characters and the short
 * form of 16, against published and fixed values.
 */
#include "text/md5_hex.h"

#include <gtest/gtest.h>

#include "text/gbk_codec.h"

namespace quillet::text {
namespace {

struct Md5Case {
    std::string text, digest;
};

class Md5HexTest : public ::testing::TestWithParam<Md5Case> {};

// The test suite of RFC 1321, appendix A.5.
TEST_P(Md5HexTest, MatchesTheReferenceDigests) {
    EXPECT_EQ(md5Hex(GetParam().text), GetParam().digest);
    // The short form is characters 9 to 24 of the full digest, so the table needs no second
    // column.
    EXPECT_EQ(md5Hex(GetParam().text, true), GetParam().digest.substr(8, 16));
}

INSTANTIATE_TEST_SUITE_P(
    Rfc1321, Md5HexTest,
    ::testing::Values(
        Md5Case{"", "d41d8cd98f00b204e9800998ecf8427e"},
        Md5Case{"a", "0cc175b9c0f1b6a831c399e269772661"},
        Md5Case{"abc", "900150983cd24fb0d6963f7d28e17f72"},
        Md5Case{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        Md5Case{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        Md5Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                "d174ab98d277d9f5a5611c2c9f419d9f"},
        Md5Case{"1234567890123456789012345678901234567890123456789012345678901234567890123456"
                "7890",
                "57edf4a22be3c955ac49da2e2107b67a"}));

// The full digest is 900150983cd24fb0d6963f7d28e17f72; eight characters are cut from each end.
TEST(Md5Hex, ShortFormIsTheMiddleHalf) { EXPECT_EQ(md5Hex("abc", true), "3cd24fb0d6963f7d"); }

TEST(Md5Hex, HashesTheGbkBytesOfChineseText) {
    // The digest covers the bytes as passed in, so the same characters in UTF-8 would give another
    // value.
    EXPECT_EQ(md5Hex(gbk("中文")), "bcce109775e8e1972e9f5fcda3e12895");
}

TEST(Md5Hex, HashesBytesPastAZeroByte) {
    // The length 3 keeps the zero byte and the "b". A hash that stopped at the zero would equal
    // that of "a".
    EXPECT_NE(md5Hex(std::string("a\0b", 3)), md5Hex("a"));
}

}  // namespace
}  // namespace quillet::text
