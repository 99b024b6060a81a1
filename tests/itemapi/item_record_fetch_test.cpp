/*
 * Checks which of three services an item record is fetched from, depending on the app key, and
 * what exactly is sent there. A single loopback server plays all three. Its handlers verify the
 * request and return either the record of their route or a text saying what was wrong, so a bad
 * request appears in the test's own comparison of the answer. Two further tests cover a missing
 * secret and a service that cannot be reached.
 */
#include "itemapi/item_record_fetch.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "text/gbk_text.h"
#include "text/md5_hex.h"
#include "support/loopback_http_server.h"

namespace quillet::itemapi {
namespace {

using quillet::testing::LoopbackHttpServer;

constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";
// The MD5 of "42" followed by kSecret, computed apart from this code with Python's hashlib.
constexpr const char* kRelayBody = "_id=42&m=292ae9927844af8e84ab9d89bf029753";

struct RouteCase {
    std::string name;
    std::string appKey;
    std::string answer;
};

// One loopback server plays the two relays and the gateway; each checks what it receives and
// answers with its own record, or with an error text that the test then sees.
class ItemRecordFetchTest : public ::testing::TestWithParam<RouteCase> {
protected:
    void SetUp() override {
        // Builds a handler for one relay. The inner lambda copies the answer, because the argument
        // is a temporary that is gone by the time a request comes in.
        auto relay = [](const std::string& answer) {
            return [answer](const httplib::Request& req, httplib::Response& res) {
                // Both are compared whole, so an extra form field or a charset added to the
                // content type would be reported as a bad request.
                bool ok = req.body == kRelayBody &&
                          req.get_header_value("Content-Type") == "application/x-www-form-urlencoded";
                res.set_content(ok ? answer : "bad relay request: " + req.body, "text/xml");
            };
        };
        server.http().Post("/item_get", relay("<relay-one/>"));
        server.http().Post("/office/outUserDelegate/outService4getItem.run", relay("<relay-two/>"));
        server.http().Get("/router/rest", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(checkGatewayCall(req), "text/xml");
        });
        server.start();
        // The gateway is given as host and port without a scheme, while the relays get full
        // addresses.
        endpoints.openPlatformGateway = "127.0.0.1:" + std::to_string(server.port());
        endpoints.relayOneUrl = server.url("/item_get");
        endpoints.relayTwoUrl = server.url("/office/outUserDelegate/outService4getItem.run");
        endpoints.pageTimeoutSeconds = 5;
    }

    // Checks the order of names, then the escaping, then the values and last the signature, and
    // returns the first complaint.
    static std::string checkGatewayCall(const httplib::Request& req) {
        const std::string key = req.get_param_value("app_key");
        const std::string stamp = req.get_param_value("timestamp");
        // The query names, in the order they travel.
        std::string names;
        // Reads the raw request target, since the parsed parameters do not keep the order in which
        // they were sent.
        for (const std::string& pair : text::splitText(req.target.substr(req.target.find('?') + 1), "&")) {
            names += pair.substr(0, pair.find('=')) + " ";
        }
        // The names are in alphabetical order with the signature appended last. The blank at the
        // end comes from the loop, which adds one after each name.
        if (names != "app_key fields format method num_iid sign_method timestamp v sign ") {
            return "bad names: " + names;
        }
        // Decoding would hide how a blank was sent, so the raw target is searched. The field list
        // itself ends in a blank, hence the "%20" just before '&'. The first 10 characters of the
        // stamp are the date.
        if (req.target.find("fields=prop_img.url,") == std::string::npos ||
            req.target.find("wireless_desc%20&") == std::string::npos ||
            req.target.find("&timestamp=" + stamp.substr(0, 10) + "%20") == std::string::npos) {
            return "blanks not carried as %20: " + req.target;
        }
        if (req.get_param_value("fields") != std::string(kItemFields) || req.get_param_value("num_iid") != "42" ||
            req.get_param_value("method") != "taobao.item.get" || req.get_param_value("format") != "xml" ||
            req.get_param_value("sign_method") != "md5" || req.get_param_value("v") != "2.0" ||
            !std::regex_match(stamp, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) {
            return "bad values: " + req.target;
        }
        // Names and values follow each other without '=' or '&', with the secret at both ends, as
        // in "num_iid42". The values are the decoded ones, so the signature covers real blanks and
        // not "%20".
        std::string signText = std::string(kSecret) + "app_key" + key + "fields" + std::string(kItemFields) +
                               "formatxmlmethodtaobao.item.getnum_iid42sign_methodmd5timestamp" + stamp + "v2.0" +
                               kSecret;
        // The signature travels as upper-case hex, hence the conversion before comparing.
        if (req.get_param_value("sign") != text::upperText(text::md5Hex(signText))) {
            return "bad signature: " + req.get_param_value("sign");
        }
        return "<item_get_response/>";
    }

    LoopbackHttpServer server;
    app::Endpoints endpoints;
};

TEST_P(ItemRecordFetchTest, TheAppKeyChoosesTheService) {
    Credential credential{GetParam().appKey, kSecret};
    EXPECT_EQ(fetchItemRecord("42", credential, endpoints), GetParam().answer);
}

// The keys differ only in their last two digits: 99 goes to the first relay and 88 to the second.
// 98 and 89 share a digit with each of them and still go to the gateway, so both digits count.
INSTANTIATE_TEST_SUITE_P(Routes, ItemRecordFetchTest,
                         ::testing::Values(RouteCase{"RelayOne", "12345699", "<relay-one/>"},
                                           RouteCase{"RelayTwo", "12345688", "<relay-two/>"},
                                           RouteCase{"GatewayFor98", "12345698", "<item_get_response/>"},
                                           RouteCase{"GatewayFor89", "12345689", "<item_get_response/>"}),
                         [](const auto& info) { return info.param.name; });

// Without a secret no signature can be made, so the address is already empty and the fetch returns
// nothing.
TEST(ItemRecordFetchEdgeTest, GatewayCredentialWithoutSecretFetchesNothing) {
    app::Endpoints endpoints;
    endpoints.openPlatformGateway = "127.0.0.1:1";
    EXPECT_EQ(itemCallAddress("42", Credential{"12345678", ""}, endpoints), "");
    EXPECT_EQ(fetchItemRecord("42", Credential{"12345678", ""}, endpoints), "");
}

// Port 1 stands for a service that does not answer. The failure comes back as an empty record, not
// as an exception, and the time limit keeps the test short.
TEST(ItemRecordFetchEdgeTest, UnreachableRelayGivesEmptyBytes) {
    app::Endpoints endpoints;
    endpoints.relayOneUrl = "http://127.0.0.1:1/item_get";
    endpoints.pageTimeoutSeconds = 2;
    EXPECT_EQ(fetchItemRecord("42", Credential{"12345699", kSecret}, endpoints), "");
}

}  // namespace
}  // namespace quillet::itemapi
