#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "net/page_request.h"
#include "net/service_request.h"
#include "text/gbk_text.h"
#include "support/raw_http_server.h"
#include "support/request_lines.h"

// Addresses and header texts that try to smuggle something into a request. A refused request is
// a failed exchange (empty bytes) of which nothing reaches the server: a well-formed request sent
// after it is the first and only one the server sees.
namespace quillet::net {
namespace {

using quillet::testing::kAgentLine;
using quillet::testing::kAcceptLine;

using namespace std::string_literals;
using quillet::testing::RawHttpServer;


enum class Engine { Page, Service };

std::string fetch(Engine engine, const std::string& address) {
    if (engine == Engine::Page) {
        PageRequest request;
        request.address = address;
        request.timeoutSeconds = 5;
        return requestPage(request);
    }
    ServiceRequest request;
    request.address = address;
    request.timeoutSeconds = 5;
    return requestService(request);
}

// The whole GET request each engine sends for a request target and the address its Referer
// (page engine) or Referrer (service engine) line names.
std::string expectedGet(Engine engine, const std::string& hostPort, const std::string& target,
                        const std::string& referer) {
    std::string head = "GET " + target + " HTTP/1.1\r\nHost: " + hostPort + "\r\n";
    if (engine == Engine::Page) {
        return head + kAgentLine + kAcceptLine + "Referer: " + referer + "\r\nAccept-Language: zh-cn\r\n\r\n";
    }
    return head + "Referrer: " + referer + "\r\n" + kAcceptLine +
           "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\n";
}

// Sends a plain request after the one under test and returns every request the server got; the
// server takes connections in order, so whatever the first one sent has arrived by then.
std::vector<std::string> requestsUpToProbe(Engine engine, RawHttpServer& server) {
    EXPECT_EQ(fetch(engine, server.url("/probe")), "ok");
    return server.requests();
}

void expectOnlyTheProbe(const std::vector<std::string>& requests) {
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("GET /probe HTTP/1.1\r\n")) << requests[0];
}

struct AddressCase {
    std::string name;
    // {hp} stands for 127.0.0.1:PORT, {port} for PORT, and {wrap16} and {wrap32} for PORT plus 2^16
    // and 2^32, ports that reach the server only when the number wraps round, and {9M} for nine
    // million letters (made when the test runs: every test process builds the whole table).
    std::string address;
    // The request target the server receives; empty when the address is refused.
    std::string target;
    // The address named in the Referer or Referrer line.
    std::string referer;
};

void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.name; }
void PrintTo(Engine engine, std::ostream* out) { *out << (engine == Engine::Page ? "page engine" : "service engine"); }

std::string fillIn(std::string text, int port) {
    const std::int64_t p = port;
    text = text::replaceAll(text, "{hp}", "127.0.0.1:" + std::to_string(p));
    text = text::replaceAll(text, "{wrap16}", std::to_string(p + 65536));
    text = text::replaceAll(text, "{wrap32}", std::to_string(p + 4294967296LL));
    text = text::replaceAll(text, "{port}", std::to_string(p));
    if (text.find("{9M}") != std::string::npos) {
        text = text::replaceAll(text, "{9M}", std::string(9000000, 'a'));
    }
    return text;
}

class HostileAddressTest : public ::testing::TestWithParam<std::tuple<Engine, AddressCase>> {};

TEST_P(HostileAddressTest, IsRefusedOrSentWithoutWhatItSmuggles) {
    const auto& [engine, c] = GetParam();
    RawHttpServer server;
    const std::string address = fillIn(c.address, server.port());

    std::string body = fetch(engine, address);
    std::vector<std::string> requests = requestsUpToProbe(engine, server);
    if (c.target.empty()) {
        EXPECT_EQ(body, "");
        expectOnlyTheProbe(requests);
        return;
    }
    EXPECT_EQ(body, "ok");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], expectedGet(engine, server.hostPort(), c.target, fillIn(c.referer, server.port())));
}

const std::string kLongPath = "/" + std::string(100000, 'a');

INSTANTIATE_TEST_SUITE_P(
    Table, HostileAddressTest,
    ::testing::Combine(
        ::testing::Values(Engine::Page, Engine::Service),
        ::testing::Values(
            AddressCase{"CrLfBeginsAHeaderLine", "http://{hp}/a\r\nX-Injected: 1", "", ""},
            AddressCase{"LineFeedAlone", "http://{hp}/a\nX-Injected: 1", "", ""},
            AddressCase{"CarriageReturnAlone", "http://{hp}/a\rX-Injected: 1", "", ""},
            AddressCase{"ZeroByte", "http://{hp}/a\0b"s, "", ""},
            AddressCase{"Tab", "http://{hp}/a\tb", "", ""},
            AddressCase{"Escape", "http://{hp}/\x1b[2J", "", ""},
            AddressCase{"Delete", "http://{hp}/a\x7f", "", ""},
            AddressCase{"ControlBytesAfterTheHost", "http://{hp}\r\nX-Injected: 1/", "", ""},
            AddressCase{"ControlBytesInTheFragment", "http://{hp}/a#\r\nX-Injected: 1", "", ""},
            AddressCase{"PortWrappingIn16Bits", "http://127.0.0.1:{wrap16}/x", "", ""},
            AddressCase{"PortWrappingIn32Bits", "http://127.0.0.1:{wrap32}/x", "", ""},
            AddressCase{"PortBeyondEveryNumber", "http://127.0.0.1:1e999/x", "", ""},
            AddressCase{"NegativePort", "http://127.0.0.1:-{port}/x", "", ""},
            AddressCase{"FragmentIsNotSent", "http://{hp}/list.htm?searcy_type=item&pageNum=2#anchor",
                        "/list.htm?searcy_type=item&pageNum=2", "http://{hp}/list.htm?searcy_type=item&pageNum=2"},
            AddressCase{"FragmentRightAfterTheHost", "http://{hp}#top/x", "/", "http://{hp}"},
            AddressCase{"LongAddressArrivesWhole", "http://{hp}" + kLongPath, kLongPath, "http://{hp}" + kLongPath},
            AddressCase{"AddressTooLongToTransfer", "http://{hp}/{9M}", "", ""})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Engine::Page ? "Page" : "Service") + "_" +
               std::get<1>(info.param).name;
    });

struct HeaderTextCase {
    std::string name;
    Engine engine;
    // Sends a request to the server whose address is fine and one of whose header texts is not.
    std::function<std::string(const RawHttpServer&)> send;
};

void PrintTo(const HeaderTextCase& c, std::ostream* out) { *out << c.name; }

class HostileHeaderTextTest : public ::testing::TestWithParam<HeaderTextCase> {};

TEST_P(HostileHeaderTextTest, RefusesTheRequest) {
    RawHttpServer server;
    EXPECT_EQ(GetParam().send(server), "");
    expectOnlyTheProbe(requestsUpToProbe(GetParam().engine, server));
}

PageRequest pageTo(const RawHttpServer& server) {
    PageRequest request;
    request.address = server.url("/p");
    request.timeoutSeconds = 5;
    return request;
}

ServiceRequest serviceTo(const RawHttpServer& server) {
    ServiceRequest request;
    request.address = server.url("/s");
    request.timeoutSeconds = 5;
    return request;
}

// A header text with a byte that could end its line, in each place a header text comes from:
// CRLF and each half of it alone, and a zero byte, which would cut the text short.
struct SmugglingByte {
    const char* name;
    std::string bytes;
};

const std::vector<SmugglingByte> kLineEnds = {
    {"CrLf", "\r\n"}, {"LoneCr", "\r"}, {"LoneLf", "\n"}, {"Zero", "\0"s}, {"Escape", "\x1b"}};

struct HeaderPlace {
    const char* name;
    Engine engine;
    std::function<std::string(const RawHttpServer&, const std::string& text)> send;
    // The extra header text is a list of "\r\n"-ended lines: CRLF between two lines is its own.
    bool takesCrLf = false;
};

std::vector<HeaderTextCase> smugglingCases() {
    const std::vector<HeaderPlace> places = {
        {"PageExtraHeader", Engine::Page,
         [](const RawHttpServer& s, const std::string& text) {
             PageRequest r = pageTo(s);
             r.extraHeaders = "X-Shop: 1" + text + "X-Injected: 1\r\n";
             return requestPage(r);
         },
         true},
        {"PageCookies", Engine::Page,
         [](const RawHttpServer& s, const std::string& text) {
             PageRequest r = pageTo(s);
             r.cookies = "a=1" + text + "X-Injected: 1";
             return requestPage(r);
         }},
        {"PageUserName", Engine::Page,
         [](const RawHttpServer& s, const std::string& text) {
             PageRequest r = pageTo(s);
             r.userName = "seller" + text + "X-Injected: 1";
             r.password = "x";
             return requestPage(r);
         }},
        {"PageProxy", Engine::Page,
         [](const RawHttpServer& s, const std::string& text) {
             PageRequest r = pageTo(s);
             r.proxy = s.hostPort() + text + "X-Injected: 1";
             return requestPage(r);
         }},
        {"ServiceCookies", Engine::Service,
         [](const RawHttpServer& s, const std::string& text) {
             ServiceRequest r = serviceTo(s);
             r.cookies = "a=1" + text + "X-Injected: 1";
             return requestService(r);
         }},
        {"ServiceReferrer", Engine::Service,
         [](const RawHttpServer& s, const std::string& text) {
             ServiceRequest r = serviceTo(s);
             r.referrer = "http://start.example/" + text + "X-Injected: 1";
             return requestService(r);
         }},
        {"ServiceMethod", Engine::Service,
         [](const RawHttpServer& s, const std::string& text) {
             ServiceRequest r = serviceTo(s);
             r.method = "GET /s HTTP/1.1" + text + "X-Injected: 1" + text + "X-Rest:";
             return requestService(r);
         }},
        {"ServiceProxyUser", Engine::Service,
         [](const RawHttpServer& s, const std::string& text) {
             ServiceRequest r = serviceTo(s);
             r.proxy = s.hostPort();
             r.proxyUser = "u" + text + "X-Injected: 1";
             return requestService(r);
         }},
    };
    std::vector<HeaderTextCase> cases;
    for (const HeaderPlace& place : places) {
        for (const SmugglingByte& byte : kLineEnds) {
            if (place.takesCrLf && byte.bytes == "\r\n") {
                continue;
            }
            cases.push_back({std::string(place.name) + "_" + byte.name, place.engine,
                             [send = place.send, text = byte.bytes](const RawHttpServer& s) { return send(s, text); }});
        }
    }
    cases.push_back({"PageExtraHeader_ControlByteInAValue", Engine::Page, [](const RawHttpServer& s) {
                         PageRequest r = pageTo(s);
                         r.extraHeaders = "X-Shop: \x01\r\n";
                         return requestPage(r);
                     }});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, HostileHeaderTextTest, ::testing::ValuesIn(smugglingCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quillet::net
