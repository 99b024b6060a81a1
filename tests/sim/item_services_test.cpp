/*
 * Exercises the simulated item services from the caller's side, holding their answers against the
 * facts in the simulator's catalogue. Records are fetched through the gateway and two relays,
 * parsed by Answer and compared field by field by expectAnswerOf, while tables of broken calls
 * check the message given for each mistake. The last tests load the credential pool from the
 * configuration service and use it to reach each route. A credential decides the route through
 * itemServiceFor, so credentialFor is how a test picks a service. The fixture supplies the
 * catalogue, the endpoints and the request counters that show which route was really used.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "itemapi/credential_pool.h"
#include "itemapi/item_record_fetch.h"
#include "itemapi/signed_address.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "text/md5_hex.h"
#include "net/page_request.h"
#include "support/simulator_fixture.h"

namespace quillet::sim {
namespace {

using quillet::testing::fetchPage;
using quillet::testing::SimulatorHome;
using quillet::testing::SimulatorTest;

// An item answer read the way the tool's XML document reads it: texts as written, entities kept,
// converted to GBK.
class Answer {
public:
    // The XML declaration must match byte for byte, or parsing is skipped and the document stays
    // empty. Minimal parsing leaves entities unexpanded, so "&amp;amp;" in the source is not
    // reduced and "&lt;" still reads as "&lt;". The buffer is copied by load_buffer, so a
    // temporary string may be passed in.
    explicit Answer(const std::string& xml) {
        loaded_ = xml.starts_with("<?xml version=\"1.0\" encoding=\"utf-8\" ?>") &&
                  document_.load_buffer(xml.data(), xml.size(), pugi::parse_minimal, pugi::encoding_utf8);
    }
    bool loaded() const { return loaded_; }
    // A path that leads nowhere gives a null node, which pugixml lets callers read as having empty
    // text and no children.
    pugi::xml_node node(const std::string& path) const { return document_.first_element_by_path(path.c_str()); }
    // The result is the same empty string for a missing element and for an empty one; use
    // childCount or loaded where the difference matters.
    std::string text(const std::string& path) const { return text::utf8ToGbk(node(path).child_value()); }
    // Counts element children only, so text between the tags does not disturb the number. A
    // missing parent counts as 0.
    std::size_t childCount(const std::string& path) const {
        std::size_t count = 0;
        for (pugi::xml_node child = node(path).first_child(); child; child = child.next_sibling()) {
            count += child.type() == pugi::node_element ? 1 : 0;
        }
        return count;
    }
    // The message an error answer carries: the root's "msg" child.
    std::string message() const { return document_.document_element().child_value("msg"); }

private:
    pugi::xml_document document_;
    bool loaded_ = false;
};

// Returns the first credential that maps to the service, as a reference that must not outlive the
// catalogue's list.
const itemapi::Credential& credentialFor(const Catalogue& catalogue, itemapi::ItemService service) {
    for (const itemapi::Credential& credential : catalogue.credentials()) {
        if (itemapi::itemServiceFor(credential) == service) {
            return credential;
        }
    }
    // There is no credential to refer to here, and GoogleTest reports the exception as a failure
    // of the running test.
    throw std::logic_error("no credential for that service");
}

// Fields read through text() are compared in GBK, the others as the UTF-8 bytes of the answer,
// which agree with GBK only for plain ASCII. The ASSERT lines return from this helper alone, so
// the calling test carries on after such a failure, and the helper has to return void.
void expectAnswerOf(const ItemFacts& item, const Answer& a) {
    const std::string at = "item_get_response/item/";
    EXPECT_EQ(a.text(at + "title"), item.title);
    EXPECT_EQ(a.text(at + "price"), item.price);
    EXPECT_EQ(a.text(at + "num"), item.num);
    EXPECT_EQ(a.text(at + "cid"), item.cid);
    EXPECT_EQ(a.text(at + "seller_cids"), item.sellerCids);
    EXPECT_EQ(a.text(at + "location/state"), item.locationState);
    EXPECT_EQ(a.text(at + "location/city"), item.locationCity);
    EXPECT_EQ(a.text(at + "freight_payer"), item.freightPayer);
    EXPECT_EQ(a.text(at + "approve_status"), item.approveStatus);
    EXPECT_EQ(a.text(at + "props"), item.props);
    EXPECT_EQ(a.text(at + "input_str"), item.inputStr);
    EXPECT_EQ(a.text(at + "property_alias"), item.propertyAlias);
    EXPECT_EQ(a.text(at + "desc"), item.desc);
    EXPECT_EQ(a.text(at + "wireless_desc"), item.wirelessDesc);
    // The sizes must agree before the loop, because item.skus[k] is read without a bounds check.
    ASSERT_EQ(a.childCount(at + "skus"), item.skus.size());
    std::size_t k = 0;
    for (pugi::xml_node sku : a.node(at + "skus").children("sku")) {
        EXPECT_EQ(sku.child_value("price"), item.skus[k].price);
        EXPECT_EQ(sku.child_value("quantity"), item.skus[k].quantity);
        EXPECT_EQ(sku.child_value("outer_id"), item.skus[k].outerId);
        // The index moves on in the last comparison of the pass; a field added after this line
        // would be compared with the next SKU.
        EXPECT_EQ(sku.child_value("properties"), item.skus[k++].properties);
    }
    ASSERT_EQ(a.childCount(at + "item_imgs"), item.mainPictures.size());
    std::size_t i = 0;
    for (pugi::xml_node image : a.node(at + "item_imgs").children("item_img")) {
        EXPECT_EQ(image.child_value("url"), item.mainPictures[i++].url);
    }
    ASSERT_EQ(a.childCount(at + "prop_imgs"), item.propertyPictures.size());
    // The index is shared with the loop over the main pictures and has to start again from 0.
    i = 0;
    for (pugi::xml_node image : a.node(at + "prop_imgs").children("prop_img")) {
        EXPECT_EQ(image.child_value("url"), item.propertyPictures[i].picture.url);
        EXPECT_EQ(image.child_value("properties"), item.propertyPictures[i++].properties);
    }
    // An item without food security data may leave the element out or send it empty, since both
    // count as 0. An item with such data must have all 14 children.
    EXPECT_EQ(a.childCount(at + "food_security"), item.foodSecurity.empty() ? 0u : 14u);
}

// Each test of this suite runs once for every route, with the service as its parameter.
class ItemServices : public SimulatorTest, public ::testing::WithParamInterface<itemapi::ItemService> {};

TEST_P(ItemServices, AnswerWithTheItemsRecord) {
    const itemapi::Credential& credential = credentialFor(catalogue(), GetParam());
    // Samples items 0, 17, 34 and so on, up to the end of the catalogue.
    for (std::size_t n = 0; n < catalogue().items().size(); n += 17) {
        const ItemFacts& item = catalogue().items()[n];
        Answer answer(itemapi::fetchItemRecord(item.id, credential, endpoints()));
        ASSERT_TRUE(answer.loaded()) << item.id;
        // An error answer is well-formed XML too, so a successful load alone does not show that a
        // record came back.
        EXPECT_EQ(answer.message(), "");
        expectAnswerOf(item, answer);
    }
    // Services and request counters use separate enums. Whatever is neither Gateway nor RelayOne
    // falls through to RelayTwo, so a further service would need its own branch here.
    const Role role = GetParam() == itemapi::ItemService::Gateway   ? Role::Gateway
                      : GetParam() == itemapi::ItemService::RelayOne ? Role::RelayOne
                                                                     : Role::RelayTwo;
    // Equal numbers mean that no request went to any other role while the records were fetched.
    EXPECT_EQ(simulator().requestCount(role), simulator().totalRequests());
}

TEST_P(ItemServices, AnswerAnUnknownOrGoneItemWithAnErrorMessage) {
    const itemapi::Credential& credential = credentialFor(catalogue(), GetParam());
    Answer answer(itemapi::fetchItemRecord(catalogue().unknownItemId(), credential, endpoints()));
    ASSERT_TRUE(answer.loaded());
    // The wording is left open because this runs against all three services; only the presence of
    // a message and the absence of a title are fixed.
    EXPECT_NE(answer.message(), "");
    EXPECT_EQ(answer.text("item_get_response/item/title"), "");
}

INSTANTIATE_TEST_SUITE_P(Routes, ItemServices,
                         ::testing::Values(itemapi::ItemService::Gateway, itemapi::ItemService::RelayOne,
                                           itemapi::ItemService::RelayTwo));

TEST_F(SimulatorTest, AllThreeServicesGiveTheSameAnswer) {
    const ItemFacts& item = catalogue().items()[3];
    std::string gateway =
        itemapi::fetchItemRecord(item.id, credentialFor(catalogue(), itemapi::ItemService::Gateway), endpoints());
    // Without this check, three empty answers would count as equal.
    EXPECT_FALSE(gateway.empty());
    // The comparison covers the whole answer as a string, so element order and white space must
    // agree as well as the values.
    EXPECT_EQ(itemapi::fetchItemRecord(item.id, credentialFor(catalogue(), itemapi::ItemService::RelayOne), endpoints()),
              gateway);
    EXPECT_EQ(itemapi::fetchItemRecord(item.id, credentialFor(catalogue(), itemapi::ItemService::RelayTwo), endpoints()),
              gateway);
}

// One faulty gateway call and the exact message it must get. The address maker is a plain function
// pointer, so the lambdas in the table cannot capture anything.
struct GatewayCase {
    const char* name;
    // Makes the call address from the gateway host, a good credential and an item ID.
    std::string (*address)(const std::string& gateway, const itemapi::Credential& good, const itemapi::Credential& relay,
                           const std::string& id);
    const char* message;
};

// Key and secret are separate arguments so that a case can pair ones that do not belong together.
// No time is passed, which leaves the timestamp to the default of buildSignedAddress.
std::string signedCall(const std::string& gateway, const std::string& key, const std::string& secret,
                       const std::string& id, const std::string& method = "taobao.item.get") {
    return itemapi::buildSignedAddress(gateway, key, secret, "", "xml", "md5", method,
                                       {{"fields", std::string(itemapi::kItemFields)}, {"num_iid", id}});
}

// The expected messages also fix which fault is reported when a call has more than one. UnknownKey
// is signed with a secret that is not that key's, yet the answer must complain of the key, not of
// the signature.
const GatewayCase kGatewayCases[] = {
    {"WrongSecret",
     [](const std::string& g, const itemapi::Credential& good, const itemapi::Credential&, const std::string& id) {
         return signedCall(g, good.appKey, "0123456789abcdef0123456789abcdef", id);
     },
     "Invalid signature"},
    {"ChangedAfterSigning",
     [](const std::string& g, const itemapi::Credential& good, const itemapi::Credential&, const std::string& id) {
         std::string address = signedCall(g, good.appKey, good.appSecret, id);
         // The last digit of the ID becomes 7 after signing, so "num_iid=12345" turns into
         // "num_iid=12347" under the old signature. The item used must therefore have an ID that
         // does not end in 7, or the address would stay valid.
         return text::replaceAll(address, "num_iid=" + id, "num_iid=" + id.substr(0, id.size() - 1) + "7");
     },
     "Invalid signature"},
    {"NoSignature",
     [](const std::string& g, const itemapi::Credential& good, const itemapi::Credential&, const std::string& id) {
         std::string address = signedCall(g, good.appKey, good.appSecret, id);
         // Drops the signature and whatever follows it, so the case relies on no other needed
         // parameter coming after "sign".
         return address.substr(0, address.find("&sign="));
     },
     "Missing signature"},
    {"UnknownKey",
     [](const std::string& g, const itemapi::Credential& good, const itemapi::Credential&, const std::string& id) {
         return signedCall(g, "12345678", good.appSecret, id);
     },
     "Invalid app Key"},
    {"RelayKey",
     [](const std::string& g, const itemapi::Credential&, const itemapi::Credential& relay, const std::string& id) {
         // Key and secret belong together here, so the refusal has to come from the gateway not
         // accepting a relay's key.
         return signedCall(g, relay.appKey, relay.appSecret, id);
     },
     "Invalid app Key"},
    {"StaleTimestamp",
     [](const std::string& g, const itemapi::Credential& good, const itemapi::Credential&, const std::string& id) {
         // Only the date is set; the other members keep their defaults. The address is signed with
         // this time, so the signature fits and the age is what is wrong. The call also leaves out
         // "fields", and the timestamp must still be the fault reported.
         text::LocalDateTime old;
         old.year = 2014;
         old.month = 5;
         old.day = 4;
         return itemapi::buildSignedAddress(g, good.appKey, good.appSecret, "", "xml", "md5", "taobao.item.get",
                                            {{"num_iid", id}}, old);
     },
     "Invalid timestamp"},
    {"OtherMethod",
     [](const std::string& g, const itemapi::Credential& good, const itemapi::Credential&, const std::string& id) {
         // The other method name is part of what gets signed, so the signature is right and the
         // method itself must be refused.
         return signedCall(g, good.appKey, good.appSecret, id, "taobao.items.onsale.get");
     },
     "Invalid method"},
    {"NoItem",
     [](const std::string& g, const itemapi::Credential& good, const itemapi::Credential&, const std::string&) {
         // The call is signed without any item parameters, so the missing ID is not mistaken for a
         // change after signing.
         return itemapi::buildSignedAddress(g, good.appKey, good.appSecret, "", "xml", "md5", "taobao.item.get", {});
     },
     "Missing required arguments:num_iid"},
};

class GatewayChecks : public SimulatorTest, public ::testing::WithParamInterface<GatewayCase> {};

TEST_P(GatewayChecks, RejectACallThatIsNotSignedRight) {
    const std::string address =
        GetParam().address(endpoints().openPlatformGateway, credentialFor(catalogue(), itemapi::ItemService::Gateway),
                           credentialFor(catalogue(), itemapi::ItemService::RelayOne), catalogue().items()[0].id);
    // The address is fetched directly, because fetchItemRecord takes just an ID and a credential
    // and leaves no way to send a damaged call.
    Answer answer(fetchPage(address));
    ASSERT_TRUE(answer.loaded()) << address;
    EXPECT_EQ(answer.message(), GetParam().message);
    EXPECT_EQ(answer.childCount("item_get_response/item"), 0u);
}

// GoogleTest builds the test names from these, so every name in the table must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Calls, GatewayChecks, ::testing::ValuesIn(kGatewayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One faulty relay request. The body maker gets the credential of the relay under test as "own"
// and that of the second relay as "other".
struct RelayCase {
    const char* name;
    std::string (*body)(const std::string& id, const itemapi::Credential& own, const itemapi::Credential& other);
};

const RelayCase kRelayCases[] = {
    {"WrongM", [](const std::string& id, const itemapi::Credential&, const itemapi::Credential&) {
         return itemapi::relayFormBody(id, "ffffffffffffffffffffffffffffffff");
     }},
    {"UpperCaseM", [](const std::string& id, const itemapi::Credential& own, const itemapi::Credential&) {
         // The digest is taken over the ID followed by the relay's own secret and differs only in
         // letter case, so the relay has to compare it case-sensitively.
         return "_id=" + id + "&m=" + text::upperText(text::md5Hex(id + own.appSecret));
     }},
    {"OtherRelaysSecret", [](const std::string& id, const itemapi::Credential&, const itemapi::Credential& other) {
         // Shows that the two relays do not accept each other's secret.
         return itemapi::relayFormBody(id, other.appSecret);
     }},
    {"MForAnotherItem", [](const std::string& id, const itemapi::Credential& own, const itemapi::Credential&) {
         // The digest covers a different ID from the one sent: for ID 520 it is taken over 1520
         // and the secret, while "_id" still says 520.
         return "_id=" + id + "&m=" + text::md5Hex("1" + id + own.appSecret);
     }},
    {"NoM", [](const std::string& id, const itemapi::Credential&, const itemapi::Credential&) {
         // A relay gives a missing digest the same message as a wrong one, unlike the gateway,
         // which has a separate message for a missing signature.
         return "_id=" + id;
     }},
};

class RelayChecks : public SimulatorTest, public ::testing::WithParamInterface<std::tuple<int, RelayCase>> {};

TEST_P(RelayChecks, RejectAWrongM) {
    const int relay = std::get<0>(GetParam());
    const itemapi::Credential& one = credentialFor(catalogue(), itemapi::ItemService::RelayOne);
    const itemapi::Credential& two = credentialFor(catalogue(), itemapi::ItemService::RelayTwo);
    const std::string id = catalogue().items()[1].id;
    // The credentials swap places with the relay number, so the same table serves both relays.
    const std::string body = std::get<1>(GetParam()).body(id, relay == 1 ? one : two, relay == 1 ? two : one);
    Answer answer(fetchPage(relay == 1 ? endpoints().relayOneUrl : endpoints().relayTwoUrl, "POST", body));
    ASSERT_TRUE(answer.loaded());
    EXPECT_EQ(answer.message(), "Invalid signature");
    // The right body to the same relay is answered.
    Answer good(fetchPage(relay == 1 ? endpoints().relayOneUrl : endpoints().relayTwoUrl, "POST",
                      itemapi::relayFormBody(id, (relay == 1 ? one : two).appSecret)));
    EXPECT_EQ(good.message(), "");
    EXPECT_EQ(good.text("item_get_response/item/title"), catalogue().items()[1].title);
}

// Combines 2 relays with 5 bodies into 10 tests, with names such as Relay1WrongM.
INSTANTIATE_TEST_SUITE_P(Bodies, RelayChecks, ::testing::Combine(::testing::Values(1, 2), ::testing::ValuesIn(kRelayCases)),
                         [](const auto& info) {
                             return "Relay" + std::to_string(std::get<0>(info.param)) + std::get<1>(info.param).name;
                         });

TEST_F(SimulatorTest, RelaysTakeNoGet) {
    // The parameters travel in the address and no body is sent. The relay must still answer with
    // readable XML that carries an error message.
    Answer answer(fetchPage(endpoints().relayOneUrl + "?_id=1&m=2"));
    ASSERT_TRUE(answer.loaded());
    EXPECT_NE(answer.message(), "");
}

TEST_F(SimulatorTest, TheConfigurationAnswerDecryptsIntoThePoolOfCredentials) {
    itemapi::CredentialPoolLoad load = itemapi::loadCredentialPool(endpoints().identity, endpoints());
    ASSERT_TRUE(load.status);
    const auto& expected = catalogue().credentials();
    // Sizes are asserted first because the loop reads both lists by the same index; the pool must
    // keep the catalogue's order.
    ASSERT_EQ(load.pool.size(), expected.size());
    // A set drops repeats, so a size of 3 at the end means that the credentials reach every route
    // between them.
    std::set<itemapi::ItemService> services;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(load.pool.at(i).appKey, expected[i].appKey);
        EXPECT_EQ(load.pool.at(i).appSecret, expected[i].appSecret);
        services.insert(itemapi::itemServiceFor(load.pool.at(i)));
    }
    EXPECT_EQ(services.size(), 3u) << "keys ending in 99, 88 and others";
    // The identity is held in GBK and has to be converted before it can be compared with this
    // literal.
    EXPECT_EQ(text::gbkToUtf8(endpoints().identity), "小铺掌柜");
}

TEST_F(SimulatorTest, TheConfigurationServiceKnowsNobodyElse) {
    itemapi::CredentialPoolLoad load = itemapi::loadCredentialPool(text::gbk("别人"), endpoints());
    EXPECT_FALSE(load.status);
    EXPECT_TRUE(load.pool.empty());
}

// Builds its own simulator instead of using the fixture, since the number of credentials and the
// identity must be set before it starts.
TEST(SimulatorCredentials, APoolOfThreeUsesEveryRoute) {
    SimulatorOptions options;
    options.catalogue.credentialCount = 3;
    options.catalogue.identity = "seller-3";
    SimulatorHome home(options);
    ASSERT_TRUE(home.status());
    // The identity must be the one given in the options; being ASCII, it needs no conversion to
    // GBK.
    itemapi::CredentialPoolLoad load = itemapi::loadCredentialPool("seller-3", home.endpoints());
    ASSERT_EQ(load.pool.size(), 3u);
    const ItemFacts& item = home.catalogue().items().back();
    for (std::size_t i = 0; i < 3; ++i) {
        Answer answer(itemapi::fetchItemRecord(item.id, load.pool.at(i), home.endpoints()));
        EXPECT_EQ(answer.text("item_get_response/item/title"), item.title) << load.pool.at(i).appKey;
    }
    // Three fetches with one request on each route mean that each credential led to a different
    // service. The request that loaded the pool is not counted under these roles.
    EXPECT_EQ(home.simulator().requestCount(Role::Gateway), 1u);
    EXPECT_EQ(home.simulator().requestCount(Role::RelayOne), 1u);
    EXPECT_EQ(home.simulator().requestCount(Role::RelayTwo), 1u);
}

}  // namespace
}  // namespace quillet::sim
