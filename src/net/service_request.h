#pragma once

#include <cstdint>
#include <string>

#include "net/cancellation.h"
#include "net/pending_exchange.h"

// The service request engine: one HTTP exchange on the transfer loop, each stage of it
// (connecting, sending, waiting for and receiving the answer) limited by the time-out. The
// description pictures and the configuration service go through it.
namespace quillet::net {

inline constexpr std::int32_t kDefaultServiceTimeoutSeconds = 15;

// The inputs of one exchange; everything but the address may stay as it is. Texts are GBK bytes.
struct ServiceRequest {
    std::string address;
    std::string method;   // empty: GET
    std::string body;     // sent when not empty
    std::string cookies;  // value of the Cookie header
    std::string proxy;    // proxy server "host:port"
    std::int32_t timeoutSeconds = 0;  // per stage; 0: kDefaultServiceTimeoutSeconds
    std::string proxyUser;
    std::string proxyPassword;
    std::string referrer;  // value of the "Referrer" header; empty: the address without its fragment
    // Given, it ends the exchange at once with empty bytes.
    Cancellation cancelled;
    // An answer whose status is not 2xx fails the exchange (empty bytes): what a picture request
    // stores must be the picture, never an error page.
    bool failOnErrorStatus = false;
};

// Returns the response body, error pages included (unless `failOnErrorStatus`), or empty bytes when
// the request is refused (a control byte in the address, the method, a header value or a proxy
// text; a port outside 0 to 65535) or nothing could be fetched (no connection, a stage over the
// time-out, a broken transfer, a body over the size limit). The address's fragment is never sent.
// When `returnedCookies` is given, the cookies the response sets are appended to what it holds.
std::string requestService(const ServiceRequest& request, std::string* returnedCookies = nullptr);

// Starts the same exchange and returns at once; its wait() gives what
// requestService would, and wait(&cookies) the cookies the response sets.
PendingExchange startService(ServiceRequest request);

}  // namespace quillet::net
