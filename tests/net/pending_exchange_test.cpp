/*
 * Checks that exchanges begun with startPage and startService run side by side, and that a
 * PendingExchange either hands out its result or ends its transfer. The test server holds requests
 * on purpose: /meet until enough of them have arrived, /hold until it is released. An overlap, or
 * an end without an answer, therefore shows in the results and does not hang on lucky timing.
 */
#include "net/pending_exchange.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "net/page_request.h"
#include "net/service_request.h"
#include "support/loopback_http_server.h"

namespace quillet::net {
namespace {

using quillet::testing::LoopbackHttpServer;

// Holds every request to "/meet" until `expected` of them are in, so that the answers say whether
// the exchanges were under way at the same time; "/hold" answers only once released.
class MeetingServer {
public:
    explicit MeetingServer(int expected) : expected_(expected) {
        server_.http().Get("/meet", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            ++arrived_;
            changed_.notify_all();
            // Waiting releases the mutex, so later requests can enter and count themselves. With
            // expected_ at 4, three handlers sleep and the fourth wakes them. The 20 seconds stay
            // below the clients' 30-second time-out, so an exchange left by itself gets the answer
            // "alone" and not an empty result.
            bool met = changed_.wait_for(lock, std::chrono::seconds(20), [this] { return arrived_ >= expected_; });
            response.set_content(met ? "together" : "alone", "text/plain");
        });
        server_.http().Get("/hold", [this](const httplib::Request&, httplib::Response& response) {
            std::unique_lock lock(mutex_);
            // Longer than the clients' 30-second time-out and the tests' 20-second waits, so the
            // answer cannot come first.
            changed_.wait_for(lock, std::chrono::seconds(60), [this] { return released_; });
            response.set_content("late", "text/plain");
        });
        server_.start();
    }
    ~MeetingServer() { release(); }

    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    std::string url(const std::string& path) const { return server_.url(path); }

private:
    LoopbackHttpServer server_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int expected_;
    int arrived_ = 0;
    bool released_ = false;
};

PageRequest page(const std::string& address) {
    PageRequest request;
    request.address = address;
    request.timeoutSeconds = 30;
    return request;
}

ServiceRequest service(const std::string& address) {
    ServiceRequest request;
    request.address = address;
    request.timeoutSeconds = 30;
    return request;
}

TEST(PendingExchangeTest, ExchangesStartedTogetherAreUnderWayTogether) {
    MeetingServer server(4);
    std::vector<PendingExchange> pending;
    pending.push_back(startPage(page(server.url("/meet"))));
    pending.push_back(startService(service(server.url("/meet"))));
    pending.push_back(startPage(page(server.url("/meet"))));
    pending.push_back(startService(service(server.url("/meet"))));
    // Taken in the reverse order of their start: each waits only for its own answer.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        EXPECT_EQ(it->wait(), "together");
        EXPECT_TRUE(it->ready());
        EXPECT_EQ(it->wait(), "") << "a result is handed out once";
    }
}

TEST(PendingExchangeTest, AnExchangeDroppedUnwaitedEndsItsTransfer) {
    MeetingServer server(1);
    {
        PendingExchange dropped = startPage(page(server.url("/hold")));
        PendingExchange droppedService = startService(service(server.url("/hold")));
        // The server withholds the answer, so the exchange cannot be finished yet. Leaving the
        // block then destroys both objects without a wait.
        EXPECT_FALSE(dropped.ready());
    }
    // The server still holds both answers: only the abandonment can have ended the transfers.
    EXPECT_TRUE(waitForPageExchanges(std::chrono::seconds(20)));
    EXPECT_EQ(runningPageExchanges(), 0u);
}

TEST(PendingExchangeTest, ACancelledWaitGivesNothingAndEndsTheTransfer) {
    MeetingServer server(1);
    for (bool viaService : {false, true}) {
        SCOPED_TRACE(viaService ? "service" : "page");
        std::atomic<int> asked{0};
        // False for the first three calls and true from the fourth, so the exchange ends only if
        // the predicate is asked again and again.
        auto cancelled = [&asked] { return ++asked > 3; };
        PendingExchange pending;
        if (viaService) {
            ServiceRequest request = service(server.url("/hold"));
            request.cancelled = cancelled;
            pending = startService(std::move(request));
        } else {
            PageRequest request = page(server.url("/hold"));
            request.cancelled = cancelled;
            pending = startPage(std::move(request));
        }
        EXPECT_EQ(pending.wait(), "");
        // The predicate refers to asked, which is destroyed at the end of each round, so the
        // transfer has to be over by then.
        EXPECT_TRUE(waitForPageExchanges(std::chrono::seconds(20)));
    }
}

// With nothing started there is nothing to wait for, so wait() returns instead of blocking.
TEST(PendingExchangeTest, AnEmptyPendingExchangeGivesNothing) {
    PendingExchange none;
    EXPECT_TRUE(none.ready());
    EXPECT_EQ(none.wait(), "");
}

}  // namespace
}  // namespace quillet::net
