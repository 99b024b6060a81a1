#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/cancellation.h"
#include "net/curl_transfer.h"
#include "net/pending_exchange.h"

namespace quillet::net {

// One exchange as the transfer loop carries it out: the easy handle with its options set, what
// those options point at, and what the answer must give. It never moves once made, so the handle
// may point into it.
struct Transfer {
    CurlHandle handle;
    HeaderList headers;
    ResponseCollector collector;
    std::string postFields;  // curl reads the request body from here
    // An answer whose status is not 2xx completes nothing.
    bool failOnErrorStatus = false;
    // Whether the caller gets the raw header block of the answer, and the cookies it sets.
    bool wantHeaders = false;
    bool wantCookies = false;
    std::shared_ptr<ExchangeState> state;
    std::uint64_t id = 0;  // given by the loop
    // Requests sent on a connection so far, redirects included; the loop's own second attempt
    // after a reset counts afresh.
    int requestsSent = 0;
    bool sentAgain = false;  // the loop's second attempt is under way or done
};

}  // namespace quillet::net
