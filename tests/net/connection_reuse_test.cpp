#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <atomic>
#include <vector>

#include "net/cookie_store.h"
#include "net/page_request.h"
#include "net/transfer_loop.h"
#include "net/service_request.h"
#include "text/gbk_text.h"
#include "support/loopback_http_server.h"
#include "support/raw_http_server.h"

namespace quillet::net {
namespace {

using quillet::testing::LoopbackHttpServer;
using quillet::testing::RawHttpServer;
using Clock = std::chrono::steady_clock;

// One exchange through either engine, given the server's "http://127.0.0.1:PORT".
using Exchange = std::function<std::string(const std::string& origin)>;

std::string pageFetch(const std::string& address) {
    PageRequest request;
    request.address = address;
    request.timeoutSeconds = 5;
    return requestPage(request);
}

std::string serviceFetch(const std::string& address) {
    ServiceRequest request;
    request.address = address;
    request.timeoutSeconds = 5;
    return requestService(request);
}

std::vector<Exchange> mixedExchanges() {
    auto page = [](std::function<void(PageRequest&)> edit) -> Exchange {
        return [edit](const std::string& origin) {
            PageRequest request;
            request.address = origin + "/p?x=1";
            request.timeoutSeconds = 5;
            edit(request);
            return requestPage(request);
        };
    };
    auto service = [](std::function<void(ServiceRequest&)> edit) -> Exchange {
        return [edit](const std::string& origin) {
            ServiceRequest request;
            request.address = origin + "/s";
            request.timeoutSeconds = 5;
            edit(request);
            return requestService(request);
        };
    };
    return {
        page([](PageRequest& r) {
            r.method = "POST";
            r.body = "a=1&b=2";
            r.extraHeaders = "X-Shop: 1\r\ncontent-type: text/plain\r\n";
            r.cookies = "k=v";
            r.userName = "seller";
            r.password = "secret";
        }),
        page([](PageRequest&) {}),
        service([](ServiceRequest& r) {
            r.cookies = "s=1";
            r.referrer = "http://elsewhere/";
        }),
        service([](ServiceRequest& r) { r.body = "q=2"; }),
        page([](PageRequest& r) { r.cookies = "only=1"; }),
        page([](PageRequest& r) { r.method = "post"; }),
        page([](PageRequest& r) { r.address += "#part"; }),
        service([](ServiceRequest& r) { r.method = "PUT"; }),
        service([](ServiceRequest&) {}),
    };
}

std::string withoutPort(const std::string& bytes, const RawHttpServer& server) {
    return text::replaceAll(bytes, server.hostPort(), "{hp}");
}

// An exchange on a connection kept from an earlier one sends the same bytes as on a connection
// of its own: nothing of the earlier exchange's method, body, headers, cookies or log-in stays.
TEST(ConnectionReuseTest, AKeptConnectionCarriesTheSameBytesAsAFreshOne) {
    clearCookieStore();
    {
        // A stored cookie for 127.0.0.1, whatever the port: the exchanges with the store send it,
        // the others must not.
        LoopbackHttpServer setter;
        setter.http().Get("/set", [](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "stored=1; path=/");
            response.set_content("set", "text/plain");
        });
        setter.start();
        ASSERT_EQ(pageFetch(setter.url("/set")), "set");
    }
    const std::vector<Exchange> exchanges = mixedExchanges();
    std::vector<std::string> fresh;
    for (const Exchange& exchange : exchanges) {
        RawHttpServer own;
        EXPECT_EQ(exchange("http://" + own.hostPort()), "ok");
        ASSERT_EQ(own.requests().size(), 1u);
        fresh.push_back(withoutPort(own.requests()[0], own));
    }

    RawHttpServer kept(RawHttpServer::Mode::KeepAlive, {}, RawHttpServer::kKeptReply);
    for (const Exchange& exchange : exchanges) {
        EXPECT_EQ(exchange("http://" + kept.hostPort()), "ok");
    }
    const std::vector<std::string> sent = kept.requests();
    ASSERT_EQ(sent.size(), fresh.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        EXPECT_EQ(withoutPort(sent[i], kept), fresh[i]) << "exchange " << i;
    }
    // Exchanges with the shared cookie store and those without keep to connections of their own.
    EXPECT_LE(kept.connectionsAccepted(), 2);
    clearCookieStore();
}

TEST(ConnectionReuseTest, ConcurrentExchangesOpenNoMoreConnectionsThanThereAreThreads) {
    RawHttpServer kept(RawHttpServer::Mode::KeepAlive, {}, RawHttpServer::kKeptReply);
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    std::atomic<int> answered{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                PageRequest request;
                request.address = kept.url("/n");
                request.timeoutSeconds = 10;
                answered += requestPage(request) == "ok" ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(answered.load(), kThreads * 10);
    EXPECT_LE(kept.connectionsAccepted(), kThreads);

    closeIdleConnections();
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (kept.connectionsClosed() < kept.connectionsAccepted() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(kept.connectionsClosed(), kept.connectionsAccepted());
    EXPECT_EQ(openConnections(), 0u);
}

// A server that closes the connection after its answer without saying so: the next exchange
// notices and connects anew instead of failing.
TEST(ConnectionReuseTest, AConnectionTheServerClosedIsNotUsedAgain) {
    RawHttpServer closing(RawHttpServer::Mode::Answer, {}, RawHttpServer::kKeptReply);
    for (int i = 0; i < 3; ++i) {
        PageRequest request;
        request.address = closing.url("/again");
        request.timeoutSeconds = 5;
        EXPECT_EQ(requestPage(request), "ok") << i;
    }
    EXPECT_EQ(closing.connectionsAccepted(), 3);
}

struct GiveUpCase {
    const char* name;
    // Starts an exchange of /slow that is given up before its answer comes; returns its result.
    std::string (*giveUp)(const std::string& address);
    // Any exchange, for the answer of /port.
    std::string (*fetch)(const std::string& address);
};

// Asked while an exchange runs: gives up a fifth of a second after the exchange began.
std::function<bool()> cancelSoon() {
    const auto start = Clock::now();
    return [start] { return Clock::now() - start > std::chrono::milliseconds(200); };
}

class GivenUpExchange : public ::testing::TestWithParam<GiveUpCase> {};

// The answer to an exchange given up may still arrive on its connection; were the connection
// used again, the next exchange would read that answer as its own.
TEST_P(GivenUpExchange, LeavesItsConnectionUnused) {
    LoopbackHttpServer server;
    server.http().set_keep_alive_max_count(100);
    server.http().Get("/port", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(std::to_string(request.remote_port), "text/plain");
    });
    server.http().Get("/slow", [](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content("late", "text/plain");
    });
    server.start();
    const GiveUpCase& c = GetParam();

    const std::string first = c.fetch(server.url("/port"));
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(c.fetch(server.url("/port")), first) << "the connection is not kept at all";
    EXPECT_EQ(c.giveUp(server.url("/slow")), "");
    ASSERT_TRUE(waitForPageExchanges(std::chrono::seconds(10)));

    const std::string next = c.fetch(server.url("/port"));
    EXPECT_NE(next, "late");
    EXPECT_FALSE(next.empty());
    EXPECT_NE(next, first);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, GivenUpExchange,
    ::testing::Values(GiveUpCase{"PageTimeOut",
                                 [](const std::string& address) {
                                     PageRequest request;
                                     request.address = address;
                                     request.timeoutSeconds = 1;
                                     return requestPage(request);
                                 },
                                 pageFetch},
                      GiveUpCase{"PageCancelled",
                                 [](const std::string& address) {
                                     PageRequest request;
                                     request.address = address;
                                     request.timeoutSeconds = 5;
                                     request.cancelled = cancelSoon();
                                     return requestPage(request);
                                 },
                                 pageFetch},
                      GiveUpCase{"ServiceCancelled",
                                 [](const std::string& address) {
                                     ServiceRequest request;
                                     request.address = address;
                                     request.timeoutSeconds = 5;
                                     request.cancelled = cancelSoon();
                                     return requestService(request);
                                 },
                                 serviceFetch}),
    [](const auto& info) { return std::string(info.param.name); });

// An exchange that asks for a fresh connection never takes one kept open by an earlier exchange;
// the next ordinary exchange may take the one it opened.
TEST(ConnectionReuseTest, AFreshConnectionIsNeverAKeptOne) {
    RawHttpServer kept(RawHttpServer::Mode::KeepAlive, {}, RawHttpServer::kKeptReply);
    auto fetch = [&kept](bool fresh) {
        PageRequest request;
        request.address = kept.url("/n");
        request.timeoutSeconds = 5;
        request.freshConnection = fresh;
        return requestPage(request);
    };
    EXPECT_EQ(fetch(false), "ok");
    EXPECT_EQ(fetch(false), "ok");
    EXPECT_EQ(kept.connectionsAccepted(), 1);
    EXPECT_EQ(fetch(true), "ok");
    EXPECT_EQ(kept.connectionsAccepted(), 2);
    EXPECT_EQ(fetch(true), "ok");
    EXPECT_EQ(kept.connectionsAccepted(), 3);
    EXPECT_EQ(fetch(false), "ok");
    EXPECT_EQ(kept.connectionsAccepted(), 3);
    closeIdleConnections();
}

}  // namespace
}  // namespace quillet::net
