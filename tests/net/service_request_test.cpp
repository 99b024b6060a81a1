/*
 * Checks requestService against local servers: the exact bytes it sends, the cookies it collects
 * and how it gives up. A ServiceRequest goes in, the body comes back as a string, and an optional
 * cookie string is extended in place. A time-out or a cancellation gives an empty string, while an
 * error page counts as an answer and its body is returned.
 */
#include "net/service_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "support/loopback_http_server.h"
#include "support/raw_http_server.h"
#include "support/request_lines.h"

namespace quillet::net {
namespace {

using quillet::testing::kAcceptLine;

using quillet::testing::LoopbackHttpServer;
using quillet::testing::RawHttpServer;

// Sets the address alone; with the method left at its default the request goes out as GET.
ServiceRequest serviceRequest(std::string address) {
    ServiceRequest request;
    request.address = std::move(address);
    return request;
}


TEST(ServiceRequestTest, GetSendsItsOwnHeaderSet) {
    RawHttpServer server;
    std::string address = server.url("/logo322.php?un=seller");
    EXPECT_EQ(requestService(serviceRequest(address)), "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    // The address itself serves as Referrer when none is given, and Content-Type is sent even
    // though this GET has no body. Comparing the whole request also shows that no agent line goes
    // out.
    EXPECT_EQ(server.requests()[0], "GET /logo322.php?un=seller HTTP/1.1\r\nHost: " + server.hostPort() +
                                        "\r\nReferrer: " + address + "\r\n" + kAcceptLine +
                                        "Accept-Language: zh-cn\r\n"
                                        "Content-Type: application/x-www-form-urlencoded\r\n\r\n");
}

TEST(ServiceRequestTest, PostCarriesBodyCookiesAndReferrer) {
    RawHttpServer server;
    ServiceRequest request = serviceRequest(server.url("/svc"));
    request.method = "POST";
    request.body = "k=v";
    request.cookies = "a=1";
    // Takes the place of the request's own address in the Referrer line.
    request.referrer = "http://start.example/";
    EXPECT_EQ(requestService(request), "ok");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0], "POST /svc HTTP/1.1\r\nHost: " + server.hostPort() +
                                        "\r\nReferrer: http://start.example/\r\n" + kAcceptLine +
                                        "Accept-Language: zh-cn\r\n"
                                        "Content-Type: application/x-www-form-urlencoded\r\nCookie: a=1\r\n"
                                        "Content-Length: 3\r\n\r\nk=v");
}

TEST(ServiceRequestTest, HarvestExtendsTheCallersCookies) {
    LoopbackHttpServer server;
    server.http().Get("/set", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Set-Cookie", "b=2; path=/");
        res.set_header("Set-Cookie", "c=3");
        res.set_content("set", "text/plain");
    });
    server.http().Get("/plain", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("plain", "text/plain");
    });
    server.start();

    // A pair is harvested when a semicolon follows it: b=2 is appended to the caller's a=1, giving
    // a=1; b=2, while c=3 ends its line and is left out.
    std::string cookies = "a=1";
    EXPECT_EQ(requestService(serviceRequest(server.url("/set")), &cookies), "set");
    EXPECT_EQ(cookies, "a=1; b=2");
    // Without a Set-Cookie line the string stays as it was, neither cleared nor given b=2 a second
    // time.
    EXPECT_EQ(requestService(serviceRequest(server.url("/plain")), &cookies), "plain");
    EXPECT_EQ(cookies, "a=1; b=2");
}

TEST(ServiceRequestTest, ReturnsTheBodyOfAnErrorPage) {
    LoopbackHttpServer server;
    server.http().Get("/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("not here", "text/plain");
    });
    server.start();
    EXPECT_EQ(requestService(serviceRequest(server.url("/gone"))), "not here");
}

TEST(ServiceRequestTest, GivesUpWhenTheAnswerStalls) {
    RawHttpServer server(RawHttpServer::Mode::NeverAnswer);
    ServiceRequest request = serviceRequest(server.url("/"));
    request.timeoutSeconds = 1;
    std::string cookies = "a=1";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(requestService(request, &cookies), "");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    // Giving up must not cost the caller the cookies collected so far.
    EXPECT_EQ(cookies, "a=1");
}

TEST(ServiceRequestTest, ACancelledExchangeEndsBeforeTheTimeout) {
    RawHttpServer server(RawHttpServer::Mode::NeverAnswer);
    ServiceRequest request = serviceRequest(server.url("/"));
    request.timeoutSeconds = 60;
    auto start = std::chrono::steady_clock::now();
    request.cancelled = [start] {
        return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100);
    };
    EXPECT_EQ(requestService(request), "");
    // Half of the 60-second time-out, so an exchange that merely timed out cannot pass.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace quillet::net
