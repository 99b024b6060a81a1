/*
 * Checks the RC4 cipher against published vectors and against itself. Each case enciphers a text,
 * compares a stretch of the output with the expected bytes, and enciphers the output again to get
 * the text back.
 */
#include "itemapi/rc4.h"

#include <gtest/gtest.h>

#include "text/hex_bytes.h"

namespace quillet::itemapi {
namespace {

struct Rc4Case {
    std::string name;
    std::string key;        // bytes
    std::string plainText;  // bytes
    std::size_t offset;     // where the expected bytes begin in the output
    std::string expectedHex;
};

class Rc4Test : public ::testing::TestWithParam<Rc4Case> {};

TEST_P(Rc4Test, MatchesPublishedVectors) {
    const Rc4Case& c = GetParam();
    std::string out = rc4(c.key, c.plainText);
    // Must hold before substr below, which throws if the offset lies past the end.
    ASSERT_EQ(out.size(), c.plainText.size());
    std::string expected = text::hexToBytes(c.expectedHex);
    EXPECT_EQ(out.substr(c.offset, expected.size()), expected);
    // RC4 combines the text with a key stream by XOR, so the same call also deciphers. This covers
    // the whole output, not just the compared stretch.
    EXPECT_EQ(rc4(c.key, out), c.plainText);
}

// Zero bytes leave the key stream itself as output. At offset 240 the 16 expected bytes reach
// exactly to the end of the 256.
INSTANTIATE_TEST_SUITE_P(
    Vectors, Rc4Test,
    ::testing::Values(
        // RFC 6229: key streams (enciphered zero bytes) of a 40-bit and a 128-bit key.
        Rc4Case{"Rfc6229Key40At0", text::hexToBytes("0102030405"), std::string(256, '\0'), 0,
                "b2396305f03dc027ccc3524a0a1118a86982944f18fc82d589c403a47a0d0919"},
        Rc4Case{"Rfc6229Key40At240", text::hexToBytes("0102030405"), std::string(256, '\0'), 240,
                "28cb1132c96ce286421dcaadb8b69eae"},
        Rc4Case{"Rfc6229Key128At0", text::hexToBytes("0102030405060708090a0b0c0d0e0f10"), std::string(32, '\0'), 0,
                "9ac7cc9a609d1ef7b2932899cde41b975248c4959014126a6e8a84f11d1a9e1c"},
        // The classic text examples.
        Rc4Case{"KeyPlaintext", "Key", "Plaintext", 0, "BBF316E8D940AF0AD3"},
        Rc4Case{"WikiPedia", "Wiki", "pedia", 0, "1021BF0420"},
        Rc4Case{"SecretAttackAtDawn", "Secret", "Attack at dawn", 0, "459448701A190F4FA514250A38D4"}),
    [](const auto& info) { return info.param.name; });

// The key setup repeats the key's bytes, so an empty key has nothing to offer it.
TEST(Rc4EdgeTest, EmptyKeyOrDataGivesEmptyResult) {
    EXPECT_EQ(rc4("", "data"), "");
    EXPECT_EQ(rc4("key", ""), "");
}

}  // namespace
}  // namespace quillet::itemapi
