/*
 * Checks how the service's answer, a comma-separated list of hex texts enciphered with RC4,
 * becomes a pool of app keys and secrets. Most tests hand a fixed answer straight to
 * readCredentialAnswer; the last two go through loadCredentialPool and a loopback server, which
 * adds the request and the status. The identity serves twice there, as the query value sent and as
 * the key that deciphers the answer.
 */
#include "itemapi/credential_pool.h"

#include <gtest/gtest.h>

#include "itemapi/rc4.h"
#include "text/gbk_codec.h"
#include "support/loopback_http_server.h"

namespace quillet::itemapi {
namespace {

using quillet::testing::LoopbackHttpServer;

// Entries enciphered under the identity "seller01" apart from this code (a separate RC4 in
// Python): "12345699.0123456789abcdef0123456789abcdef", "23456788.fedcba9876543210fedcba9876543210",
// "noseparator" and "34567890.00112233445566778899aabbccddeeff.extra".
const std::string kFirst = "3b4b9d04dbf55d3e6dd12cac86845035b50ec2f5593009080ead75de6b8aa155505afc6d1dbcea5e6b";
const std::string kSecond = "384a9a05d8f45c3f6d8778fad6d2043aba01cda10f605f5c58fb21883bdcf55a5f55f3394becbc0a3d";
// RC4 keeps the length, so the 11 letters give 22 hex digits. The text deciphers properly but has
// no '.' to part key from secret.
const std::string kNoSeparator = "6416dd559ea21666378e6f";
const std::string kThreeParts =
    "394d9b06d9fb5d376dd12daf84825730b102cfa10e655b5a5fa57cd561dff5010501a6681bbaeb5d6b534a8c0ba3ed";

// Joins the app keys with single blanks in pool order, so one string comparison checks number,
// order and content. An empty pool gives an empty string.
std::string keysOf(const CredentialPool& pool) {
    std::string keys;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        keys += (keys.empty() ? "" : " ") + pool.at(i).appKey;
    }
    return keys;
}

struct AnswerCase {
    // Becomes part of the test's name, so it may hold only letters and digits and must be unique
    // in the list.
    std::string name;
    std::string answer;
    std::string keys;
};

class CredentialAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(CredentialAnswerTest, ReadsTheUsableEntriesInOrder) {
    EXPECT_EQ(keysOf(readCredentialAnswer(GetParam().answer, "seller01")), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CredentialAnswerTest,
    ::testing::Values(AnswerCase{"TrailingComma", kFirst + "," + kSecond + ",", "12345699 23456788"},
                      AnswerCase{"EmptyEntryBetween", kFirst + ",," + kSecond, "12345699 23456788"},
                      AnswerCase{"EntryWithoutSeparatorSkipped", kNoSeparator + "," + kSecond, "23456788"},
                      AnswerCase{"FurtherPartsIgnored", kThreeParts, "34567890"},
                      AnswerCase{"UpperCaseHex", "3B4B9D04DBF55D3E6DD12CAC86845035B50EC2F5593009080EAD75DE6B8AA155505AFC6D1DBCEA5E6B",
                                 "12345699"},
                      AnswerCase{"Empty", "", ""}, AnswerCase{"OnlyCommas", ",,,", ""}),
    [](const auto& info) { return info.param.name; });

// Runs apart from the cases above, which GoogleTest lists under the prefix "Answers/".
TEST(CredentialAnswerTest, SplitsKeyAndSecret) {
    CredentialPool pool = readCredentialAnswer(kFirst + "," + kThreeParts, "seller01");
    ASSERT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool.at(0).appSecret, "0123456789abcdef0123456789abcdef");
    // The secret ends at the second '.', so ".extra" is not part of it.
    EXPECT_EQ(pool.at(1).appSecret, "00112233445566778899aabbccddeeff");
}

class CredentialAnswerBlanksTest : public ::testing::TestWithParam<std::string> {};

// A secret one byte too long fails every signature made with it, so the secrets are compared
// whole.
TEST_P(CredentialAnswerBlanksTest, BlanksAndLineEndsAroundEntriesAreNoPartOfThem) {
    CredentialPool pool = readCredentialAnswer(GetParam(), "seller01");
    // Stops here on a wrong count, so that at() is not reached with an index the pool lacks.
    ASSERT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool.at(0).appKey, "12345699");
    EXPECT_EQ(pool.at(0).appSecret, "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(pool.at(1).appKey, "23456788");
    EXPECT_EQ(pool.at(1).appSecret, "fedcba9876543210fedcba9876543210");
}

// The blanks stand before and after entries as well as at the end. In the case ending in ",\r\n"
// the last comma is followed by a line end alone, which must not count as a third entry.
INSTANTIATE_TEST_SUITE_P(Answers, CredentialAnswerBlanksTest,
                         ::testing::Values(kFirst + "," + kSecond + "\r\n", kFirst + "," + kSecond + "\n",
                                           kFirst + "," + kSecond + "\r", kFirst + "," + kSecond + ",\r\n",
                                           " " + kFirst + " ,\t" + kSecond + "\t \r\n",
                                           "\r\n" + kFirst + "\r\n,\r\n" + kSecond + "\r\n\r\n"));

// Another key deciphers the same bytes to different ones, which yield no usable entry, so the pool
// stays empty.
TEST(CredentialAnswerTest, AnotherIdentityReadsNothingUsable) {
    EXPECT_TRUE(readCredentialAnswer(kFirst + "," + kSecond, "someone").empty());
}

std::string toHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        // The cast matters for bytes from 0x80 up: where char is signed they are negative and
        // would index before the table. Byte 0xB1 gives 11 and 1, hence "b1".
        hex += digits[static_cast<unsigned char>(c) >> 4];
        hex += digits[static_cast<unsigned char>(c) & 0x0F];
    }
    return hex;
}

TEST(LoadCredentialPoolTest, AsksTheServiceWithTheIdentityAndReadsItsAnswer) {
    LoopbackHttpServer server;
    // The blank and the '&' must be escaped in the query; a bare '&' would end the value at "sel
    // ler".
    const std::string identity = "sel ler&1";
    std::string askedFor;
    server.http().Get("/cfg/logo322.php", [&](const httplib::Request& req, httplib::Response& res) {
        askedFor = req.get_param_value("un");
        // Each entry is enciphered on its own, starting again at the beginning of the key stream,
        // and the commas stay in the clear.
        res.set_content(toHex(rc4(identity, "12345699.0123456789abcdef0123456789abcdef")) + "," +
                            toHex(rc4(identity, "23456788.fedcba9876543210fedcba9876543210")) + ",",
                        "text/plain");
    });
    server.start();
    app::Endpoints endpoints;
    // The base address has a path of its own, to which the script's name is appended: "/cfg"
    // becomes "/cfg/logo322.php".
    endpoints.serviceBaseUrl = server.url("/cfg");
    endpoints.serviceTimeoutSeconds = 2;

    CredentialPoolLoad load = loadCredentialPool(identity, endpoints);
    EXPECT_TRUE(load.status.ok());
    EXPECT_EQ(askedFor, identity);
    EXPECT_EQ(keysOf(load.pool), "12345699 23456788");
}

TEST(LoadCredentialPoolTest, FailsWithTheStartUpMessageWhenNothingIsUsable) {
    LoopbackHttpServer server;
    server.http().Get("/logo322.php", [](const httplib::Request&, httplib::Response& res) {
        // The request itself succeeds. The load fails only because the one entry has no separator.
        res.set_content(kNoSeparator + ",", "text/plain");
    });
    server.start();
    app::Endpoints endpoints;
    endpoints.serviceBaseUrl = server.url("");
    endpoints.serviceTimeoutSeconds = 2;

    CredentialPoolLoad load = loadCredentialPool("seller01", endpoints);
    EXPECT_TRUE(load.pool.empty());
    EXPECT_FALSE(load.status.ok());
    // The reason is held as GBK bytes, so the expected text is converted before comparing.
    EXPECT_EQ(load.status.reason(), text::gbk("预定信息 加载失败，请重新启动--"));
}

}  // namespace
}  // namespace quillet::itemapi
