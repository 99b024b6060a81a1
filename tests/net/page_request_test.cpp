/*
 * Runs requestPage against servers on the local machine and checks the bytes it sends, the body it
 * returns and what it writes through the optional cookie and header pointers. Raw servers record
 * requests or hold back their answer, while the server with handlers plays out redirects, cookies,
 * login and an oversized body. The failures tried here give an empty string, and where the
 * pointers are checked after one, their targets are unchanged. Two things outlive a call: the
 * cookie store, which the HTTP fixture clears before each test, and the count of running
 * exchanges, for which some tests wait after giving up.
 */
#include "net/page_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "net/cookie_store.h"
#include "net/curl_transfer.h"
#include "text/gbk_text.h"
#include "support/loopback_http_server.h"
#include "support/raw_http_server.h"
#include "support/request_lines.h"

namespace quillet::net {
namespace {

using quillet::testing::kAgentLine;
using quillet::testing::kAcceptLine;

using ::testing::HasSubstr;
using ::testing::Not;
using quillet::testing::LoopbackHttpServer;
using quillet::testing::RawHttpServer;
using Clock = std::chrono::steady_clock;

// Fields not set here keep their defaults, and an empty method goes out as GET. The time-out keeps
// a test from hanging when no answer comes.
PageRequest pageRequest(std::string address, std::int32_t timeoutSeconds = 5) {
    PageRequest request;
    request.address = std::move(address);
    request.timeoutSeconds = timeoutSeconds;
    return request;
}


// One table row: what the caller sets and the full request that must arrive. The name becomes part
// of the test's name, so it may hold only letters, digits and underscores and must differ from row
// to row.
struct RequestBytesCase {
    std::string name;
    std::string path;
    std::string method;
    std::string body;
    // These lines go out after the agent line and ahead of the remaining defaults. An Accept,
    // Content-Type or Referer given here replaces the default, even in lower case; a
    // Content-Length is dropped and counted afresh from the body.
    std::string extraHeaders;
    // Goes into the Cookie line untouched, leading blank included, which is why the
    // ExplicitCookies row expects two blanks after the colon.
    std::string cookies;
    // The expected bytes; {hp} stands for 127.0.0.1:PORT and {url} for the requested address.
    std::string expected;
};

class PageRequestBytesTest : public ::testing::TestWithParam<RequestBytesCase> {};

// Compares the request as one string, so a header that moves, changes case or is added fails the
// test just like a missing one.
TEST_P(PageRequestBytesTest, SendsExactlyTheComposedRequest) {
    const RequestBytesCase& c = GetParam();
    RawHttpServer server;
    PageRequest request = pageRequest(server.url(c.path));
    request.method = c.method;
    request.body = c.body;
    request.extraHeaders = c.extraHeaders;
    request.cookies = c.cookies;

    EXPECT_EQ(requestPage(request), "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    std::string expected = text::replaceAll(c.expected, "{hp}", server.hostPort());
    // Uses the address before escaping: in BlanksTravelPercentEncoded the request line carries %20
    // while Referer keeps the plain blanks.
    expected = text::replaceAll(expected, "{url}", request.address);
    EXPECT_EQ(server.requests()[0], expected);
}

// Content-Length must equal the bytes of the body: 7 for a=1&b=2, and 3 for k=v although that
// caller claims 99. The body of 1,100,000 bytes is large enough for libcurl to add an Expect:
// 100-continue header by itself, so that row shows the header is kept out. In
// UnterminatedCallerLineIsEnded the missing line end is added; without it X-Shop: 1 would run into
// the Accept line.
INSTANTIATE_TEST_SUITE_P(
    Table, PageRequestBytesTest,
    ::testing::Values(
        RequestBytesCase{"Get", "/a/b?x=1", "", "", "", "",
                         std::string("GET /a/b?x=1 HTTP/1.1\r\nHost: {hp}\r\n") + kAgentLine + kAcceptLine +
                             "Referer: {url}\r\nAccept-Language: zh-cn\r\n\r\n"},
        RequestBytesCase{"Post", "/form", "POST", "a=1&b=2", "", "",
                         std::string("POST /form HTTP/1.1\r\nHost: {hp}\r\n") + kAgentLine + kAcceptLine +
                             "Referer: {url}\r\nAccept-Language: zh-cn\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 7\r\n\r\n"
                             "a=1&b=2"},
        RequestBytesCase{"LargePostWithoutExpect", "/form", "POST", std::string(1100000, 'x'), "", "",
                         std::string("POST /form HTTP/1.1\r\nHost: {hp}\r\n") + kAgentLine + kAcceptLine +
                             "Referer: {url}\r\nAccept-Language: zh-cn\r\n"
                             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 1100000\r\n\r\n" +
                             std::string(1100000, 'x')},
        RequestBytesCase{"PostWithEmptyBody", "/form", "POST", "", "", "",
                         std::string("POST /form HTTP/1.1\r\nHost: {hp}\r\n") + kAgentLine + kAcceptLine +
                             "Referer: {url}\r\nAccept-Language: zh-cn\r\n\r\n"},
        RequestBytesCase{"CallerAcceptSuppressesTheDefault", "/", "", "", "accept: text/html\r\n", "",
                         std::string("GET / HTTP/1.1\r\nHost: {hp}\r\n") + kAgentLine +
                             "accept: text/html\r\nReferer: {url}\r\nAccept-Language: zh-cn\r\n\r\n"},
        RequestBytesCase{"UnterminatedCallerLineIsEnded", "/", "", "", "X-Shop: 1", "",
                         std::string("GET / HTTP/1.1\r\nHost: {hp}\r\n") + kAgentLine + "X-Shop: 1\r\n" +
                             kAcceptLine + "Referer: {url}\r\nAccept-Language: zh-cn\r\n\r\n"},
        RequestBytesCase{"LowerCasePostKeepsItsMethodAndTheTrueLength", "/x", "post", "k=v",
                         "content-type: text/plain\r\nContent-Length: 99\r\nReferer: http://elsewhere/\r\n", "",
                         std::string("post /x HTTP/1.1\r\nHost: {hp}\r\n") + kAgentLine +
                             "content-type: text/plain\r\nReferer: http://elsewhere/\r\n" + kAcceptLine +
                             "Accept-Language: zh-cn\r\nContent-Length: 3\r\n\r\nk=v"},
        RequestBytesCase{"BlanksTravelPercentEncoded", "/router/rest?t=2014-05-04 09:00:01&f=a,b ", "", "", "", "",
                         std::string("GET /router/rest?t=2014-05-04%2009:00:01&f=a,b%20 HTTP/1.1\r\nHost: {hp}\r\n") +
                             kAgentLine + kAcceptLine + "Referer: {url}\r\nAccept-Language: zh-cn\r\n\r\n"},
        RequestBytesCase{"ExplicitCookies", "/c", "GET", "", "", " a=1; b=2",
                         std::string("GET /c HTTP/1.1\r\nHost: {hp}\r\n") + kAgentLine +
                             "Cookie:  a=1; b=2\r\n" + kAcceptLine +
                             "Referer: {url}\r\nAccept-Language: zh-cn\r\n\r\n"}),
    [](const auto& info) { return info.param.name; });

TEST(TransferAddressTest, LowerCasesTheHostAndNamesThePort) {
    EXPECT_EQ(transferAddress("http://AbC:8080"), "http://abc:8080/");
    EXPECT_EQ(transferAddress("http://AbC/x?a=1#b"), "http://abc:80/x?a=1");
    EXPECT_EQ(transferAddress("HTTPS://Shop.Example/p q"), "https://shop.example:443/p%20q");
    // Bytes above 0x7F are escaped one by one as they stand, with no conversion to UTF-8 first, so
    // B1 A6 gives %B1%A6.
    EXPECT_EQ(transferAddress("https://shop.example:8443/\xB1\xA6"), "https://shop.example:8443/%B1%A6");
}

// The refusal comes before anything is sent and looks to the caller like a failed transfer: an
// empty result and untouched cookies.
TEST(PageRequestTest, RefusesMethodsOtherThanGetAndPost) {
    RawHttpServer server;
    PageRequest request = pageRequest(server.url("/"));
    request.method = "PUT";
    request.body = "x";
    std::string cookies = "unchanged";
    EXPECT_EQ(requestPage(request, &cookies), "");
    EXPECT_EQ(cookies, "unchanged");
    EXPECT_FALSE(server.waitForRequests(1, std::chrono::milliseconds(300)));
}

TEST(PageRequestTest, FailsWithEmptyBytesWhenNothingListens) {
    int port = 0;
    {
        // Lives only inside this block: it supplies a port number and is then destroyed, so that
        // the attempt below finds no listener there.
        RawHttpServer gone;
        port = gone.port();
    }
    std::string headers = "unchanged";
    PageRequest request = pageRequest("http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(requestPage(request, nullptr, &headers), "");
    EXPECT_EQ(headers, "unchanged");
}

struct StalledCase {
    std::string name;
    RawHttpServer::Mode mode;
    std::chrono::milliseconds delay;
    std::string reply;
};

class PageRequestTimeoutTest : public ::testing::TestWithParam<StalledCase> {};

// The caller is free again at the time-out; the worker finishes on its own afterwards, whether
// the answer never comes or comes after the caller left.
TEST_P(PageRequestTimeoutTest, ReleasesTheCallerAtTheTimeout) {
    RawHttpServer server(GetParam().mode, GetParam().delay, GetParam().reply);
    PageRequest request = pageRequest(server.url("/slow"), 1);
    std::string cookies = "unchanged";
    std::string headers = "unchanged";

    auto start = Clock::now();
    EXPECT_EQ(requestPage(request, &cookies, &headers), "");
    auto waited = Clock::now() - start;

    // Allows 50 milliseconds under the nominal second for timer rounding; the upper bound is loose
    // so that a busy machine does not fail the test.
    EXPECT_GE(waited, std::chrono::milliseconds(950));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_EQ(cookies, "unchanged");
    EXPECT_EQ(headers, "unchanged");
    EXPECT_TRUE(server.waitForRequests(1, std::chrono::seconds(5)));
    // Has to come before the count is read, because the exchange may still be winding down when
    // requestPage returns.
    EXPECT_TRUE(waitForPageExchanges(std::chrono::seconds(10)));
    EXPECT_EQ(runningPageExchanges(), 0u);
}

// In AnswersLater the reply is held for 1300 milliseconds, 300 past the caller's time-out, so the
// exchange meets an answer nobody waits for. Its late=1 must not show up in the caller's cookies.
INSTANTIATE_TEST_SUITE_P(
    Servers, PageRequestTimeoutTest,
    ::testing::Values(StalledCase{"NeverAnswers", RawHttpServer::Mode::NeverAnswer, {}, ""},
                      StalledCase{"AnswersLater", RawHttpServer::Mode::Answer, std::chrono::milliseconds(1300),
                                  "HTTP/1.1 200 OK\r\nSet-Cookie: late=1; path=/\r\n"
                                  "Content-Length: 4\r\n\r\nlate"}),
    [](const auto& info) { return info.param.name; });

// The 200 millisecond delay makes the caller wait, which gives the callback time to run before the
// body arrives.
TEST(PageRequestTest, PumpsWhileWaitingAndStillDelivers) {
    RawHttpServer server(RawHttpServer::Mode::Answer, std::chrono::milliseconds(200));
    std::atomic<int> pumped{0};
    PageRequest request = pageRequest(server.url("/"));
    request.pumpMessages = [&] { ++pumped; };
    EXPECT_EQ(requestPage(request), "ok");
    EXPECT_GT(pumped.load(), 0);
}

TEST(PageRequestTest, PumpingWaitEndsAtTheTimeoutToo) {
    RawHttpServer server(RawHttpServer::Mode::NeverAnswer);
    PageRequest request = pageRequest(server.url("/"), 1);
    request.pumpMessages = [] {};
    auto start = Clock::now();
    EXPECT_EQ(requestPage(request), "");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    // Lets the abandoned exchange finish, so that it is not counted in a later test that expects
    // zero.
    EXPECT_TRUE(waitForPageExchanges(std::chrono::seconds(10)));
}

// A cancelled wait ends at once, long before the time-out, and leaves no worker behind.
TEST(PageRequestTest, ACancelledWaitEndsBeforeTheTimeout) {
    RawHttpServer server(RawHttpServer::Mode::NeverAnswer);
    PageRequest request = pageRequest(server.url("/"), 60);
    auto start = Clock::now();
    // Asked repeatedly during the wait, it turns true once 100 milliseconds have passed.
    request.cancelled = [start] { return Clock::now() - start > std::chrono::milliseconds(100); };
    EXPECT_EQ(requestPage(request), "");
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(waitForPageExchanges(std::chrono::seconds(30)));
}

class PageRequestHttpTest : public ::testing::Test {
protected:
    // Requests share one store, so cookies left by one test could otherwise go out with the
    // requests of the next.
    void SetUp() override { clearCookieStore(); }

    std::string get(const std::string& address, std::string* cookies = nullptr, std::string* headers = nullptr) {
        return requestPage(pageRequest(address), cookies, headers);
    }

    // "/set/NAME" sets the cookie NAME=1; "/echo" answers with the Cookie header it received.
    void serveCookieSetterAndEcho() {
        // The path matters: a cookie set at /set/kept without it would default to the path /set
        // and would not be sent to /echo.
        server.http().Get(R"(/set/(\w+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Set-Cookie", req.matches[1].str() + "=1; path=/");
            res.set_content("set", "text/plain");
        });
        server.http().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        // Starts the server as well, so a test using this helper must add any further handlers
        // beforehand.
        server.start();
    }

    LoopbackHttpServer server;
};

TEST_F(PageRequestHttpTest, ReturnsTheBodyOfAnErrorPage) {
    server.http().Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("no such page", "text/html");
    });
    server.start();
    EXPECT_EQ(get(server.url("/missing")), "no such page");
}

TEST_F(PageRequestHttpTest, FollowsRedirectsAndTurnsARedirectedPostIntoAGet) {
    std::string arrivedWith;
    server.http().Get("/old", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
    // set_redirect answers 302 unless told otherwise, a status after which libcurl by default
    // repeats a POST as a GET.
    server.http().Post("/form", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/new"); });
    server.http().Get("/new", [&](const httplib::Request& req, httplib::Response& res) {
        arrivedWith = req.method;
        res.set_content("arrived", "text/plain");
    });
    server.start();

    std::string headers;
    EXPECT_EQ(get(server.url("/old"), nullptr, &headers), "arrived");
    EXPECT_THAT(headers, ::testing::StartsWith("HTTP/1.1 200"));
    PageRequest post = pageRequest(server.url("/form"));
    post.method = "POST";
    post.body = "a=1";
    // Drops the GET noted by the first half, which would otherwise satisfy the last check by
    // itself.
    arrivedWith.clear();
    EXPECT_EQ(requestPage(post), "arrived");
    EXPECT_EQ(arrivedWith, "GET");
}

TEST_F(PageRequestHttpTest, FollowsARedirectFromHttpToHttps) {
    // Records the bytes it receives but never completes a TLS handshake, so the request ends empty
    // at its two-second time-out. What counts is the first record that arrived.
    RawHttpServer secure(RawHttpServer::Mode::NeverAnswer);
    std::string target = "https://127.0.0.1:" + std::to_string(secure.port()) + "/item";
    server.http().Get("/item", [&](const httplib::Request&, httplib::Response& res) { res.set_redirect(target); });
    server.start();

    EXPECT_EQ(requestPage(pageRequest(server.url("/item"), 2)), "");
    ASSERT_TRUE(secure.waitForRequests(1, std::chrono::seconds(5)));
    // The first byte of a TLS handshake record: the client speaks TLS to the new address.
    ASSERT_FALSE(secure.requests()[0].empty());
    EXPECT_EQ(secure.requests()[0][0], '\x16');
    EXPECT_TRUE(waitForPageExchanges(std::chrono::seconds(10)));
}

TEST_F(PageRequestHttpTest, HarvestsCookiesThatEndInASemicolonAndTheWholeHeaderBlock) {
    std::string longValue(5000, 'v');
    server.http().Get("/set", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("X-Long", longValue);
        // Repeated set_header calls add lines instead of replacing them, so the response carries
        // three Set-Cookie headers. The harvest takes the pairs followed by a semicolon: a=1 and
        // c=3 are joined, while b=2, which ends its line, is left out.
        res.set_header("Set-Cookie", "a=1; path=/");
        res.set_header("Set-Cookie", "b=2");
        res.set_header("Set-Cookie", "c=3; HttpOnly");
        res.set_content("set", "text/plain");
    });
    server.http().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("plain", "text/plain");
    });
    server.start();

    std::string cookies = "old";
    std::string headers;
    EXPECT_EQ(get(server.url("/set"), &cookies, &headers), "set");
    EXPECT_EQ(cookies, "a=1; c=3");
    EXPECT_THAT(headers, ::testing::StartsWith("HTTP/1.1 200"));
    EXPECT_THAT(headers, HasSubstr("X-Long: " + longValue + "\r\n"));
    EXPECT_THAT(headers, HasSubstr("Set-Cookie: c=3; HttpOnly\r\n"));

    // Set again so that the empty result proves an overwrite: a response without cookies clears
    // the string, whereas a failed request leaves it alone.
    cookies = "old";
    EXPECT_EQ(get(server.url("/plain"), &cookies), "plain");
    EXPECT_EQ(cookies, "");
}

TEST_F(PageRequestHttpTest, StoresReturnedCookiesAndSendsThemBackToTheSameHost) {
    server.http().Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "a=1; path=/");
        // Has no path, so the default one applies; for /set that is /, and the cookie still goes
        // to /echo.
        res.set_header("Set-Cookie", "b=2");
        res.set_content("set", "text/plain");
    });
    server.http().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.get_header_value("Cookie"), "text/plain");
    });
    server.start();

    get(server.url("/set", "shop-a.localhost"));
    std::string sent = get(server.url("/echo", "shop-a.localhost"));
    EXPECT_THAT(sent, HasSubstr("a=1"));
    EXPECT_THAT(sent, HasSubstr("b=2"));
    // Same server under another host name: the cookies stay with the host that set them.
    EXPECT_EQ(get(server.url("/echo", "shop-b.localhost")), "");
}

TEST_F(PageRequestHttpTest, ExplicitCookiesKeepTheStoreOutUnlessAskedToStore) {
    serveCookieSetterAndEcho();
    const std::string host = "shop-c.localhost";
    get(server.url("/set/kept", host));

    PageRequest own = pageRequest(server.url("/echo", host));
    own.cookies = "x=9";
    // An exact match: kept=1 is in the store but is not added to a request that brings its own
    // cookies.
    EXPECT_EQ(requestPage(own), "x=9");
    // A response to a request with its own cookies leaves the store as it was...
    own.address = server.url("/set/lost", host);
    requestPage(own);
    EXPECT_EQ(get(server.url("/echo", host)), "kept=1");

    // ...unless the request asks to store them; then it also carries the stored ones.
    own.storeCookies = true;
    own.address = server.url("/set/stored", host);
    requestPage(own);
    own.address = server.url("/echo", host);
    std::string sent = requestPage(own);
    EXPECT_THAT(sent, HasSubstr("kept=1"));
    EXPECT_THAT(sent, HasSubstr("stored=1"));
    EXPECT_THAT(sent, HasSubstr("x=9"));
    EXPECT_THAT(sent, Not(HasSubstr("lost=1")));
}

TEST_F(PageRequestHttpTest, ConcurrentExchangesShareOneStore) {
    serveCookieSetterAndEcho();
    const std::string host = "shared.localhost";
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        // The index is copied because the loop changes it while the threads run. The rest is
        // captured by reference, which holds because the threads are joined before those variables
        // go away.
        threads.emplace_back([&, i] {
            for (int round = 0; round < 5; ++round) {
                requestPage(pageRequest(server.url("/set/t" + std::to_string(i) + "r" + std::to_string(round), host)));
                requestPage(pageRequest(server.url("/echo", host)));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::string sent = get(server.url("/echo", host));
    for (int i = 0; i < 8; ++i) {
        // Looks for the cookie of each thread's last round, for example t3r4=1 for thread 3; an
        // update lost between threads would leave one out.
        EXPECT_THAT(sent, HasSubstr("t" + std::to_string(i) + "r4=1"));
    }
}

TEST_F(PageRequestHttpTest, LogsInWhenTheServerAsks) {
    server.http().Get("/private", [](const httplib::Request& req, httplib::Response& res) {
        // Answers 401 with a Basic challenge until the expected credentials arrive, so the body is
        // reached only after a login.
        if (req.get_header_value("Authorization") != "Basic c2VsbGVyOnBhc3Mgd29yZA==") {
            res.status = 401;
            res.set_header("WWW-Authenticate", "Basic realm=\"shop\"");
            return;
        }
        res.set_content("welcome", "text/plain");
    });
    server.start();
    PageRequest request = pageRequest(server.url("/private"));
    request.userName = "seller";
    request.password = "pass word";
    EXPECT_EQ(requestPage(request), "welcome");
}

TEST_F(PageRequestHttpTest, CutsOffABodyOverTheLimitAndFails) {
    // One byte over the limit is the smallest size that has to fail.
    const std::size_t size = kMaxResponseBodyBytes + 1;
    server.http().Get("/huge", [size](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(size, "application/octet-stream",
                                 [size](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     static const std::string chunk(1 << 20, 'x');
                                     // Full pieces are 1,048,576 bytes; the last is cut to what
                                     // remains, so no more than the announced size is written.
                                     std::size_t length = std::min(chunk.size(), size - offset);
                                     return sink.write(chunk.data(), length);
                                 });
    });
    server.start();
    // The part received before the cut is not handed out: the result is empty, not a shortened
    // body.
    EXPECT_EQ(requestPage(pageRequest(server.url("/huge"), 20)), "");
}

TEST(PageRequestProxyTest, GoesThroughTheNamedProxy) {
    // Plays the proxy. The host shop.example needs no server of its own, because a plain HTTP
    // request through a proxy goes to the proxy with the whole address on its request line.
    RawHttpServer proxy;
    PageRequest request = pageRequest("http://shop.example/p?q=1");
    request.proxy = " " + proxy.hostPort() + " ";
    EXPECT_EQ(requestPage(request), "ok");
    ASSERT_EQ(proxy.requests().size(), 1u);
    // Two partial checks skip the stretch between host and path, where a port may be written.
    EXPECT_THAT(proxy.requests()[0], ::testing::StartsWith("GET http://shop.example"));
    EXPECT_THAT(proxy.requests()[0], HasSubstr("/p?q=1 HTTP/1.1\r\nHost: shop.example"));
}

}  // namespace
}  // namespace quillet::net
