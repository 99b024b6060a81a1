/*
 * Checks the faults and delays that the simulator puts into its answers. The table-driven test
 * sends the same request twice, first without faults and then with one configured, and compares
 * the two answers and the simulator's own request log. Further tests on the running simulator
 * cover delays and the counting of connections. The FaultPlan tests need no simulator: they ask
 * the plan directly and check that a decision follows from seed, role, key and attempt, and that
 * the shares come out as set.
 */
#include "sim/fault_plan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "itemapi/item_record_fetch.h"
#include "sim/item_answer.h"
#include "text/marker_text.h"
#include "net/page_request.h"
#include "net/transfer_loop.h"
#include "text/percent_encoding.h"
#include "net/service_request.h"
#include "support/simulator_fixture.h"

namespace quillet::sim {
namespace {

using quillet::testing::SimulatorTest;

// One row of the table. The name becomes part of the test's name, so it must be unique and consist
// of letters and digits. configure is a plain function pointer, so its lambdas cannot capture
// anything; it changes a default FaultOptions.
struct FaultCase {
    const char* name;
    void (*configure)(FaultOptions& options);
    Role role;
    Fault fault;
    // What the client receives, checked against what the role would answer without the fault.
    // OtherRecord: the record of another item of the catalogue, stating that item's ID.
    enum class Outcome { Nothing, ErrorAnswer, Intact, OtherRecord } outcome;
};

// Most rows set a share of 1, which makes the fault certain on the first attempt and on a repeat,
// so the outcome does not depend on the seed.
const FaultCase kFaultCases[] = {
    {"ErrorFromTheGateway", [](FaultOptions& o) { o.errorShare = 1; }, Role::Gateway, Fault::Error,
     FaultCase::Outcome::ErrorAnswer},
    {"ErrorFromARelay", [](FaultOptions& o) { o.errorShare = 1; }, Role::RelayOne, Fault::Error,
     FaultCase::Outcome::ErrorAnswer},
    {"ErrorForAnItemPage", [](FaultOptions& o) { o.errorShare = 1; }, Role::ItemPage, Fault::Error,
     FaultCase::Outcome::ErrorAnswer},
    {"ErrorForAShopPage", [](FaultOptions& o) { o.errorShare = 1; }, Role::ShopPage, Fault::Error,
     FaultCase::Outcome::ErrorAnswer},
    {"ErrorForAPicture", [](FaultOptions& o) { o.errorShare = 1; }, Role::Picture, Fault::Error,
     FaultCase::Outcome::ErrorAnswer},
    {"ResetOfAnItemPage", [](FaultOptions& o) { o.resetShare = 1; }, Role::ItemPage, Fault::Reset,
     FaultCase::Outcome::Nothing},
    {"ResetOfTheGateway", [](FaultOptions& o) { o.resetShare = 1; }, Role::Gateway, Fault::Reset,
     FaultCase::Outcome::Nothing},
    {"StallOfAShopPage", [](FaultOptions& o) { o.stallShare = 1; }, Role::ShopPage, Fault::Stall,
     FaultCase::Outcome::Nothing},
    {"StallOfARelay", [](FaultOptions& o) { o.stallShare = 1; }, Role::RelayTwo, Fault::Stall,
     FaultCase::Outcome::Nothing},
    {"TruncatedItemAnswer", [](FaultOptions& o) { o.truncateShare = 1; }, Role::Gateway, Fault::Truncate,
     FaultCase::Outcome::Nothing},
    {"TruncatedPicture", [](FaultOptions& o) { o.truncateShare = 1; }, Role::Picture, Fault::Truncate,
     FaultCase::Outcome::Nothing},
    {"EmptyPicture", [](FaultOptions& o) { o.emptyPictureShare = 1; }, Role::Picture, Fault::EmptyPicture,
     FaultCase::Outcome::Nothing},
    {"PictureOnlyError", [](FaultOptions& o) { o.pictureErrorShare = 1; }, Role::Picture, Fault::Error,
     FaultCase::Outcome::ErrorAnswer},
    {"PictureOnlyTruncation", [](FaultOptions& o) { o.truncatePictureShare = 1; }, Role::Picture, Fault::Truncate,
     FaultCase::Outcome::Nothing},
    {"PictureOnlyFaultsLeaveItemAnswersAlone",
     [](FaultOptions& o) {
         // Together the two shares cover every picture request, yet an item answer from the
         // gateway must come through untouched.
         o.pictureErrorShare = 0.5;
         o.truncatePictureShare = 0.5;
     },
     Role::Gateway, Fault::None, FaultCase::Outcome::Intact},
    {"SlowPicture",
     [](FaultOptions& o) {
         o.slowPictureShare = 1;
         // The delay of 300 ms lies well below the 2 second timeout of the request, so the picture
         // arrives late but whole.
         o.slowPictureMs = 300;
     },
     Role::Picture, Fault::SlowPicture, FaultCase::Outcome::Intact},
    {"ErrorsOfTheConfigurationServiceWhenNamed",
     [](FaultOptions& o) {
         o.errorShare = 1;
         // The configuration service has to be named here, because the default roles leave it out,
         // as the last row shows.
         o.roles = {Role::Config};
     },
     Role::Config, Fault::Error, FaultCase::Outcome::ErrorAnswer},
    {"NoFaultForARoleNotNamed",
     [](FaultOptions& o) {
         // The reset is certain for the gateway alone, so an item page must still arrive intact.
         o.resetShare = 1;
         o.roles = {Role::Gateway};
     },
     Role::ItemPage, Fault::None, FaultCase::Outcome::Intact},
    {"SwappedRecordFromTheGateway", [](FaultOptions& o) { o.swapShare = 1; }, Role::Gateway, Fault::Swap,
     FaultCase::Outcome::OtherRecord},
    {"SwappedRecordFromARelay", [](FaultOptions& o) { o.swapShare = 1; }, Role::RelayTwo, Fault::Swap,
     FaultCase::Outcome::OtherRecord},
    {"NoSwapOfAnItemPage", [](FaultOptions& o) { o.swapShare = 1; }, Role::ItemPage, Fault::None,
     FaultCase::Outcome::Intact},
    {"NoFaultForTheConfigurationServiceByDefault", [](FaultOptions& o) { o.resetShare = 1; }, Role::Config,
     Fault::None, FaultCase::Outcome::Intact},
};

// The fixture already derives from the GoogleTest base class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second copy of that base.
class Faults : public SimulatorTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    // One request of the role through the client the tool uses for it.
    std::string request(Role role) {
        // The test's OtherRecord branch looks up index 2 again to know which ID was asked for, so
        // the two places have to change together.
        const ItemFacts& item = catalogue().items()[2];
        net::PageRequest page;
        // Every path through this method uses a timeout of 2 seconds, so that a stalled answer
        // does not hold up the test for long.
        page.timeoutSeconds = 2;
        switch (role) {
            case Role::Gateway:
            case Role::RelayOne:
            case Role::RelayTwo:
                // A credential decides which service is asked, so the first one that leads to the
                // wanted role is used.
                for (const itemapi::Credential& credential : catalogue().credentials()) {
                    const itemapi::ItemService service = itemapi::itemServiceFor(credential);
                    if ((role == Role::Gateway && service == itemapi::ItemService::Gateway) ||
                        (role == Role::RelayOne && service == itemapi::ItemService::RelayOne) ||
                        (role == Role::RelayTwo && service == itemapi::ItemService::RelayTwo)) {
                        // The timeout is shortened on a copy, which leaves the fixture's endpoints
                        // as they are.
                        app::Endpoints quick = endpoints();
                        quick.pageTimeoutSeconds = 2;
                        return itemapi::fetchItemRecord(item.id, credential, quick);
                    }
                }
                // Reached only if no credential leads to the role. An empty text could pass for
                // the outcome Nothing, but no request would have been logged, and the test's check
                // of the record count would fail.
                return {};
            case Role::ItemPage: page.address = catalogue().itemAddress(item); break;
            case Role::ShopPage: page.address = "http://" + catalogue().shops()[0].host + "/search.htm?search=y"; break;
            // Pictures and the configuration service go through requestService and return from
            // their case, while item and shop pages only set the address and share the call after
            // the switch.
            case Role::Picture: {
                net::ServiceRequest service;
                service.address = item.mainPictures.front().url;
                service.timeoutSeconds = 2;
                return net::requestService(service);
            }
            case Role::Config: {
                net::ServiceRequest service;
                service.address = endpoints().serviceBaseUrl + "/logo322.php?un=" +
                                  text::percentEncode(endpoints().identity, text::isReservedByte);
                return net::requestService(service);
            }
            case Role::Other: break;
        }
        return net::requestPage(page);
    }
};

TEST_P(Faults, ReachTheClientAsTheyShould) {
    const FaultCase& c = GetParam();
    // The proper answer has to be fetched before setFaults, as it is the yardstick for everything
    // below.
    const std::string proper = request(c.role);
    FaultOptions options;
    c.configure(options);
    simulator().setFaults(options);
    // Without this, the log would still hold the undisturbed request and the count below would be
    // off by one.
    simulator().clearRequests();
    // The client sends a request cut off before any answer once more on a fresh connection, so a
    // reset is met twice; every other fault once.
    net::closeIdleConnections();
    const std::string faulty = request(c.role);

    std::vector<RequestRecord> records = simulator().requests();
    // An assertion rather than an expectation, because records[0] is read further down.
    ASSERT_EQ(records.size(), c.fault == Fault::Reset ? 2u : 1u);
    for (const RequestRecord& record : records) {
        EXPECT_EQ(record.role, c.role);
        EXPECT_EQ(record.fault, c.fault);
    }
    switch (c.outcome) {
        case FaultCase::Outcome::Nothing: EXPECT_EQ(faulty, ""); break;
        case FaultCase::Outcome::Intact: EXPECT_EQ(faulty, proper); break;
        case FaultCase::Outcome::OtherRecord: {
            const std::string asked = catalogue().items()[2].id;
            // First makes sure that the undisturbed answer states the ID asked for, so that a
            // different ID below can only come from the fault.
            EXPECT_EQ(text::textBetween(proper, "<num_iid>", "</num_iid>"), asked);
            const std::string stated = text::textBetween(faulty, "<num_iid>", "</num_iid>");
            EXPECT_NE(stated, asked);
            const ItemFacts* other = catalogue().findItem(stated);
            // Has to stop the test here, since the next line dereferences the pointer.
            ASSERT_NE(other, nullptr) << faulty;
            // The whole text must be the other item's answer; putting a foreign ID into the right
            // record would not pass.
            EXPECT_EQ(faulty, itemAnswer(*other));
            break;
        }
        case FaultCase::Outcome::ErrorAnswer:
            EXPECT_FALSE(faulty.empty());
            // An error answer has a body, which sets it apart from the outcome Nothing, but not
            // the body that belongs to the request.
            EXPECT_NE(faulty, proper);
            if (c.role == Role::Gateway || c.role == Role::RelayOne) {
                EXPECT_EQ(text::textBetween(faulty, "<msg>", "</msg>"), "App Call Limited");
            }
            if (c.role == Role::Picture) {
                // The tool tells a picture from an error page by this status.
                EXPECT_EQ(records[0].status, 404);
            }
            break;
    }
}

// The generator names each test after its row, so a failure shows "SlowPicture" rather than an
// index.
INSTANTIATE_TEST_SUITE_P(Kinds, Faults, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, LatencyVariesWithinTheJitter) {
    FaultOptions options;
    // The jitter goes both ways: 40 - 30 = 10 and 40 + 30 = 70 are the bounds checked below.
    options.latencyMs = 40;
    options.jitterMs = 30;
    simulator().setFaults(options);
    std::set<int> delays;
    for (int i = 0; i < 6; ++i) {
        net::PageRequest page;
        page.address = catalogue().itemAddress(catalogue().items()[static_cast<std::size_t>(i)]);
        EXPECT_FALSE(net::requestPage(page).empty());
    }
    for (const RequestRecord& record : simulator().requests()) {
        EXPECT_GE(record.delayMs, 10);
        EXPECT_LE(record.delayMs, 70);
        delays.insert(record.delayMs);
    }
    // Six different items are asked for, and at least two of them must get different delays; a
    // jitter that is never applied would leave just one value in the set.
    EXPECT_GT(delays.size(), 1u);
}

// A bench's bound rests on the delay served, so no answer may come sooner than its delay, and a
// jitter keeps its fractions of a millisecond.
TEST_F(SimulatorTest, EveryDelayIsServedWhole) {
    FaultOptions options;
    options.latencyMs = 20;
    simulator().setFaults(options);
    for (int i = 0; i < 5; ++i) {
        net::PageRequest page;
        page.address = catalogue().itemAddress(catalogue().items()[static_cast<std::size_t>(i)]);
        EXPECT_FALSE(net::requestPage(page).empty());
    }
    ASSERT_EQ(simulator().delayedAnswers(), 5u);
    // The served delays are added up: five answers of at least 20 ms each make 0.1 seconds or
    // more.
    EXPECT_GE(simulator().servedDelaySeconds(), 5 * 0.020);

    options.jitterMs = 30;
    int fractional = 0;
    for (int i = 0; i < 20; ++i) {
        // decideFor takes the options as an argument, so the jitter set above is used without
        // touching the running simulator.
        auto delay = FaultPlan::decideFor(7, options, Role::Picture, "key" + std::to_string(i), 1).delay;
        // The delay counts microseconds: 23417 leaves 417 and is fractional, while 23000 leaves 0.
        // A jitter rounded to whole milliseconds would keep the count at 0.
        fractional += delay.count() % 1000 != 0 ? 1 : 0;
    }
    EXPECT_GT(fractional, 10);
}

// Only the first answer on a connection pays for the connection, and only for the roles the
// faults hit; every connection is counted under the role of its first request.
TEST_F(SimulatorTest, ConnectionsAreCountedAndTheFirstAnswerOnEachIsDelayed) {
    FaultOptions options;
    options.connectLatencyMs = 150;
    simulator().setFaults(options);
    // Drops connections left over from earlier requests, so that the first request below has to
    // open one and pay for it.
    net::closeIdleConnections();
    for (int i = 0; i < 3; ++i) {
        net::PageRequest page;
        page.address = catalogue().itemAddress(catalogue().items()[static_cast<std::size_t>(i)]);
        EXPECT_FALSE(net::requestPage(page).empty());
    }
    // This request goes out after the three pages and needs a connection of its own.
    net::ServiceRequest config;
    config.address = endpoints().serviceBaseUrl + "/logo322.php?un=" +
                     text::percentEncode(endpoints().identity, text::isReservedByte);
    EXPECT_FALSE(net::requestService(config).empty());

    const std::vector<RequestRecord> records = simulator().requests();
    ASSERT_EQ(records.size(), 4u);
    // No latency is set, so the delay consists of the connection's share alone: 150 ms for the
    // request that opens it and 0 for the two that reuse it.
    EXPECT_EQ(records[0].delayMs, 150);
    EXPECT_EQ(records[1].delayMs, 0);
    EXPECT_EQ(records[2].delayMs, 0);
    EXPECT_EQ(records[1].connection, records[0].connection);
    EXPECT_EQ(records[2].connection, records[0].connection);
    EXPECT_EQ(records[3].role, Role::Config);
    EXPECT_NE(records[3].connection, records[0].connection);
    EXPECT_EQ(records[3].delayMs, 0) << "the configuration service is no fault role by default";
    EXPECT_EQ(simulator().connectionCount(Role::ItemPage), 1u);
    EXPECT_EQ(simulator().connectionCount(Role::Config), 1u);
    EXPECT_EQ(simulator().totalConnections(), 2u);
}

TEST(FaultPlan, DecidesTheSameWhateverTheOrderOfRequests) {
    FaultOptions options;
    options.errorShare = 0.3;
    options.resetShare = 0.2;
    options.latencyMs = 100;
    options.jitterMs = 100;
    FaultPlan first(42);
    FaultPlan second(42);
    first.setOptions(options);
    second.setOptions(options);
    std::map<std::pair<std::string, int>, std::pair<Fault, long>> seen;
    // Key "a" comes three times, "b" twice and "c" once. The second list holds the same keys in
    // another order, so both plans meet the same six pairs of key and attempt.
    for (const char* key : {"a", "b", "a", "c", "b", "a"}) {
        FaultPlan::Decision d = first.decide(Role::Gateway, key);
        seen[{key, d.attempt}] = {d.fault, static_cast<long>(d.delay.count())};
    }
    for (const char* key : {"c", "a", "a", "a", "b", "b"}) {
        FaultPlan::Decision d = second.decide(Role::Gateway, key);
        // at() throws for a pair that the first plan did not produce, so attempts numbered across
        // keys instead of per key would fail here too.
        EXPECT_EQ(seen.at({key, d.attempt}), std::make_pair(d.fault, static_cast<long>(d.delay.count())))
            << key << " " << d.attempt;
    }
    FaultPlan other(43);
    other.setOptions(options);
    int differences = 0;
    for (int i = 0; i < 50; ++i) {
        std::string key = "item" + std::to_string(i);
        // The comparison adds 1 for each key whose delay differs between the two seeds; more than
        // half of the 50 must differ.
        differences += FaultPlan::decideFor(42, options, Role::Gateway, key, 1).delay !=
                       FaultPlan::decideFor(43, options, Role::Gateway, key, 1).delay;
    }
    EXPECT_GT(differences, 25);
}

TEST(FaultPlan, SharesHoldOverManyRequests) {
    FaultOptions options;
    options.errorShare = 0.3;
    options.stallShare = 0.1;
    options.emptyPictureShare = 0.2;
    std::map<Fault, int> counts;
    for (int i = 0; i < 4000; ++i) {
        // The loop covers 1000 keys with 4 attempts each: i = 2345 asks for "p345" at attempt 3.
        // The seed is fixed, so the counts are the same on every run.
        counts[FaultPlan::decideFor(7, options, Role::Picture, "p" + std::to_string(i % 1000), 1 + i / 1000).fault]++;
    }
    EXPECT_NEAR(counts[Fault::Error], 1200, 150);
    EXPECT_NEAR(counts[Fault::Stall], 400, 90);
    // Empty pictures are drawn only from requests that no general fault has hit: 1 - 0.3 - 0.1 =
    // 0.6 of them remain, so about 480 are expected rather than 800.
    EXPECT_NEAR(counts[Fault::EmptyPicture], 0.2 * 0.6 * 4000, 110);
    EXPECT_EQ(counts[Fault::Reset], 0);
}

TEST(FaultPlan, ReadsRoleLists) {
    std::set<Role> roles;
    // The one word "relay" stands for both relays, which is why three names give four roles; the
    // space after a comma is ignored.
    EXPECT_TRUE(parseRoles("gateway, relay,picture", roles));
    EXPECT_EQ(roles, (std::set<Role>{Role::Gateway, Role::RelayOne, Role::RelayTwo, Role::Picture}));
    // The first name in this list is valid, so the set may be replaced only after the whole list
    // has been read.
    EXPECT_FALSE(parseRoles("gateway,everything", roles));
    EXPECT_EQ(roles.size(), 4u) << "a bad list leaves the roles as they were";
}

}  // namespace
}  // namespace quillet::sim
