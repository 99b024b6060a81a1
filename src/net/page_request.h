#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "net/cancellation.h"
#include "net/pending_exchange.h"

// The page request engine: one HTTP exchange on the transfer loop, which the caller waits for at
// most the time-out (or collects later, see startPage). Pages, pictures and the item record
// services go through it.
namespace quillet::net {

inline constexpr std::int32_t kDefaultPageTimeoutSeconds = 90;

// The inputs of one exchange; everything but the address may stay as it is. Texts are GBK bytes.
struct PageRequest {
    std::string address;  // "http://..." or "https://..."
    std::string method;   // empty: GET; only GET and POST (any case) are carried out
    std::string body;     // sent with POST only
    std::string cookies;  // "name=value; name=value", sent as the Cookie header
    bool wantCookies = false;
    std::string proxy;  // HTTP proxy "host:port" for http addresses
    std::int32_t timeoutSeconds = 0;  // 0: kDefaultPageTimeoutSeconds
    // Called over and over on the waiting thread until the exchange ends or the time-out passes
    // (a user-interface thread processes its pending events there).
    std::function<void()> pumpMessages;
    // Given, it ends the exchange at once with empty bytes (a stopped run does not sit out the
    // time-out of an answer it will never use).
    Cancellation cancelled;
    std::string extraHeaders;  // further header lines, each ending "\r\n"
    std::string userName;      // handed to the server when it asks for a log-in
    std::string password;
    bool wantHeaders = false;
    // Puts the cookies the response sets into the shared store even when `cookies` is given.
    bool storeCookies = false;
    // An answer whose status is not 2xx fails the exchange (empty bytes): what a picture request
    // stores must be the picture, never an error page.
    bool failOnErrorStatus = false;
    // The exchange goes over a connection of its own, never one kept open from an earlier
    // exchange: for a retry after an answer that may have been another exchange's.
    bool freshConnection = false;
};

// Carries out the exchange and returns the response body, error pages included (unless
// `failOnErrorStatus`); empty bytes when the method is not GET or POST, the request is refused (a
// control byte in the address, a cookie, a log-in text, the proxy or a header line; a port outside
// 0 to 65535), the exchange failed (no connection, a broken transfer, a body over the size limit)
// or the time-out passed. The address's fragment is sent neither on the request line nor in the
// Referer. `returnedCookies` ("name=value; ...", the cookies the last response sets) and
// `returnedHeaders` (its raw header block, lines ending "\r\n") are written only when given and the
// exchange completed; giving one asks for it, as do `wantCookies` and `wantHeaders`.
std::string requestPage(PageRequest request, std::string* returnedCookies = nullptr,
                        std::string* returnedHeaders = nullptr);

// Starts the same exchange and returns at once; its wait() gives what requestPage would, with
// `wantCookies` and `wantHeaders` saying whether it asks for the cookies and the header block.
PendingExchange startPage(PageRequest request);

// Exchanges of either engine not yet ended, abandoned ones included.
std::size_t runningPageExchanges();

// Waits until every exchange has ended or `limit` passes; true when none runs.
bool waitForPageExchanges(std::chrono::milliseconds limit);

}  // namespace quillet::net
