#include "net/transfer_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/cancellation.h"
#include "net/page_request.h"
#include "net/service_request.h"
#include "support/loopback_http_server.h"
#include "support/process_resources.h"
#include "support/raw_http_server.h"

namespace quillet::net {
namespace {

using quillet::testing::LoopbackHttpServer;
using quillet::testing::ProcessResources;
using quillet::testing::RawHttpServer;
using Clock = std::chrono::steady_clock;

PageRequest page(const std::string& address, Cancellation cancelled = {}) {
    PageRequest request;
    request.address = address;
    request.timeoutSeconds = 60;
    request.cancelled = std::move(cancelled);
    return request;
}

ServiceRequest service(const std::string& address, Cancellation cancelled = {}) {
    ServiceRequest request;
    request.address = address;
    request.timeoutSeconds = 60;
    request.cancelled = std::move(cancelled);
    return request;
}

// Exchanges of both engines, many of them under way together, start no thread of their own.
TEST(TransferLoopTest, ManyExchangesStartNoThreadsOfTheirOwn) {
    RawHttpServer server(RawHttpServer::Mode::Answer, std::chrono::milliseconds(5));
    // The first exchange starts the loop's thread, which then carries out every later one.
    ASSERT_EQ(requestPage(page(server.url("/first"))), "ok");
    const std::size_t before = ProcessResources::now().threads;
    std::size_t most = before;
    constexpr int kRounds = 10;
    constexpr int kTogether = 10;
    int answered = 0;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<PendingExchange> pending;
        for (int i = 0; i < kTogether; ++i) {
            pending.push_back(i % 2 == 0 ? startPage(page(server.url("/page")))
                                         : startService(service(server.url("/service"))));
        }
        most = std::max(most, ProcessResources::now().threads);
        for (PendingExchange& exchange : pending) {
            answered += exchange.wait() == "ok" ? 1 : 0;
        }
    }
    const std::size_t after = ProcessResources::now().threads;
    std::printf("threads around %d exchanges: %zu before, at most %zu while under way, %zu after\n",
                kRounds * kTogether, before, most, after);
    EXPECT_EQ(answered, kRounds * kTogether);
    EXPECT_LE(most, before + 2);
    EXPECT_LE(after, before);
}

// One signal ends every exchange that carries it, whichever engine runs it and whether or not
// anyone waits for it yet.
TEST(TransferLoopTest, AGivenSignalEndsEveryExchangeCarryingIt) {
    RawHttpServer server(RawHttpServer::Mode::NeverAnswer);
    Cancellation stop;
    std::vector<PendingExchange> pending;
    for (int i = 0; i < 3; ++i) {
        pending.push_back(startPage(page(server.url("/page"), stop)));
        pending.push_back(startService(service(server.url("/service"), stop)));
    }
    ASSERT_TRUE(server.waitForRequests(1, std::chrono::seconds(10)));
    const auto start = Clock::now();
    stop.cancel();
    EXPECT_TRUE(waitForPageExchanges(std::chrono::seconds(30)));
    for (PendingExchange& exchange : pending) {
        EXPECT_TRUE(exchange.ready());
        EXPECT_EQ(exchange.wait(), "");
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30)) << "the exchanges sat out their time-out";
    EXPECT_EQ(runningPageExchanges(), 0u);
}

TEST(TransferLoopTest, AnExchangeCarryingASignalGivenAlreadySendsNothing) {
    RawHttpServer server(RawHttpServer::Mode::Answer);
    Cancellation stop;
    stop.cancel();
    EXPECT_EQ(requestPage(page(server.url("/stopped"), stop)), "");
    EXPECT_EQ(requestService(service(server.url("/stopped"), stop)), "");
    EXPECT_EQ(requestPage(page(server.url("/after"))), "ok");
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /after ", 0), 0u);
}

// "/port" answers with the client's port, so that two answers tell whether they came over one
// connection; "/slow" holds its answer for a second and a half after it arrived.
class GiveUpServer {
public:
    GiveUpServer() {
        server_.http().set_keep_alive_max_count(100);
        server_.http().Get("/port", [](const httplib::Request& request, httplib::Response& response) {
            response.set_content(std::to_string(request.remote_port), "text/plain");
        });
        server_.http().Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                arrived_ = true;
            }
            changed_.notify_all();
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            response.set_content("late", "text/plain");
        });
        server_.start();
    }

    std::string url(const std::string& path) const { return server_.url(path); }

    bool waitForSlow() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return arrived_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool arrived_ = false;
    LoopbackHttpServer server_;
};

struct EndCase {
    const char* name;
    // Starts an exchange of "/slow" and gives it up once the server has it; returns its result.
    std::string (*giveUp)(GiveUpServer& server);
};

class EndedExchange : public ::testing::TestWithParam<EndCase> {};

// However an exchange ends early, it ends at once and the connection it took is closed, never
// kept for a later exchange (which would read the late answer as its own).
TEST_P(EndedExchange, ClosesTheConnectionItTook) {
    closeIdleConnections();
    GiveUpServer server;
    const std::string first = requestPage(page(server.url("/port")));
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(requestPage(page(server.url("/port"))), first) << "the connection is not kept at all";
    EXPECT_EQ(openConnections(), 1u);

    EXPECT_EQ(GetParam().giveUp(server), "");
    ASSERT_TRUE(waitForPageExchanges(std::chrono::seconds(10)));
    EXPECT_EQ(openConnections(), 0u);

    const std::string next = requestPage(page(server.url("/port")));
    EXPECT_FALSE(next.empty());
    EXPECT_NE(next, "late");
    EXPECT_NE(next, first);
}

// Gives the signal once the server has the request.
std::string signalled(GiveUpServer& server, bool viaService) {
    Cancellation stop;
    std::thread giver([&] {
        if (server.waitForSlow()) {
            stop.cancel();
        }
    });
    std::string result = viaService ? requestService(service(server.url("/slow"), stop))
                                    : requestPage(page(server.url("/slow"), stop));
    giver.join();
    return result;
}

std::string dropped(GiveUpServer& server, bool viaService) {
    {
        PendingExchange pending =
            viaService ? startService(service(server.url("/slow"))) : startPage(page(server.url("/slow")));
        if (!server.waitForSlow()) {
            return "never arrived";
        }
    }
    return "";
}

INSTANTIATE_TEST_SUITE_P(
    Ways, EndedExchange,
    ::testing::Values(EndCase{"PageSignalled", [](GiveUpServer& s) { return signalled(s, false); }},
                      EndCase{"ServiceSignalled", [](GiveUpServer& s) { return signalled(s, true); }},
                      EndCase{"PageDropped", [](GiveUpServer& s) { return dropped(s, false); }},
                      EndCase{"ServiceDropped", [](GiveUpServer& s) { return dropped(s, true); }},
                      EndCase{"PageTimedOut",
                              [](GiveUpServer& s) {
                                  PageRequest request = page(s.url("/slow"));
                                  request.timeoutSeconds = 1;
                                  return requestPage(request);
                              }},
                      EndCase{"ServiceStalled",
                              [](GiveUpServer& s) {
                                  ServiceRequest request = service(s.url("/slow"));
                                  request.timeoutSeconds = 1;
                                  return requestService(request);
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

// Kept connections are closed once no exchange runs any more when one was under way at the ask.
TEST(TransferLoopTest, ClosingKeptConnectionsWaitsForTheExchangesUnderWay) {
    closeIdleConnections();
    RawHttpServer kept(RawHttpServer::Mode::KeepAlive, {}, RawHttpServer::kKeptReply);
    RawHttpServer stalled(RawHttpServer::Mode::NeverAnswer);
    ASSERT_EQ(requestPage(page(kept.url("/n"))), "ok");
    Cancellation stop;
    PendingExchange running = startPage(page(stalled.url("/stall"), stop));
    ASSERT_TRUE(stalled.waitForRequests(1, std::chrono::seconds(10)));

    closeIdleConnections();
    EXPECT_EQ(kept.connectionsClosed(), 0);
    stop.cancel();
    EXPECT_EQ(running.wait(), "");
    ASSERT_TRUE(waitForPageExchanges(std::chrono::seconds(10)));
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (kept.connectionsClosed() < kept.connectionsAccepted() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(kept.connectionsClosed(), kept.connectionsAccepted());
    EXPECT_EQ(openConnections(), 0u);
}

struct ResetCase {
    const char* name;
    bool kept;                        // a kept connection from an earlier exchange carries the request
    std::set<std::size_t> resets;     // the server's requests, from 1, answered with a reset
    const char* answer;
    std::size_t requests;             // what the server saw in all
};

void PrintTo(const ResetCase& c, std::ostream* out) { *out << c.name; }

class ResetExchange : public ::testing::TestWithParam<ResetCase> {};

// A request cut off by a reset before any answer is sent once more on a fresh connection, once,
// whether the connection it met was new or kept: what it gives never hangs on which connections
// were open.
TEST_P(ResetExchange, IsSentOnceMoreOnAFreshConnection) {
    const ResetCase& c = GetParam();
    for (bool viaService : {false, true}) {
        SCOPED_TRACE(viaService ? "service" : "page");
        RawHttpServer server(c.kept ? RawHttpServer::Mode::KeepAlive : RawHttpServer::Mode::Answer, {},
                             c.kept ? RawHttpServer::kKeptReply : RawHttpServer::kOkReply);
        auto exchange = [&] {
            return viaService ? requestService(service(server.url("/x"))) : requestPage(page(server.url("/x")));
        };
        std::set<std::size_t> resets;
        if (c.kept) {
            ASSERT_EQ(exchange(), "ok");
            ASSERT_EQ(server.connectionsAccepted(), 1);
            for (std::size_t number : c.resets) {
                resets.insert(number + 1);
            }
        } else {
            resets = c.resets;
        }
        server.resetRequests(resets);
        EXPECT_EQ(exchange(), c.answer);
        EXPECT_EQ(server.requests().size(), c.requests + (c.kept ? 1 : 0));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResetExchange,
    ::testing::Values(ResetCase{"NewConnectionOnce", false, {1}, "ok", 2},
                      ResetCase{"NewConnectionTwice", false, {1, 2}, "", 2},
                      ResetCase{"KeptConnectionOnce", true, {1}, "ok", 2},
                      ResetCase{"KeptConnectionTwice", true, {1, 2}, "", 2}),
    [](const ::testing::TestParamInfo<ResetCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillet::net
