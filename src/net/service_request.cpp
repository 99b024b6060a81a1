/*
 * Carries out one service call on the transfer loop, with its own header lines, method, proxy and
 * stage limits. requestService() starts the exchange through startService() and blocks on its
 * wait(). prepare() does the setup: it checks the texts that go outside the header list, applies
 * the settings common to both engines, then adds the rest, and gives false as soon as a text is
 * refused. Cookies go out as a plain header line from the request, and those of the answer are
 * read from its header block.
 */
#include "net/service_request.h"

#include <chrono>
#include <memory>
#include <optional>

#include "net/cookie_harvest.h"
#include "net/curl_transfer.h"
#include "net/pending_exchange.h"
#include "net/transfer.h"
#include "net/transfer_loop.h"
#include "text/address_codec.h"

namespace quillet::net {
namespace {

constexpr const char* kAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

bool addHeaders(HeaderList& headers, const ServiceRequest& request) {
    const std::string referrer =
        request.referrer.empty() ? std::string(text::addressWithoutFragment(request.address)) : request.referrer;
    // Each add() refuses a line with a control byte, so the referrer and the cookies are checked
    // here, not in prepare(); the first refusal skips the rest.
    bool ok = headers.add("Referrer: " + referrer) && headers.add(std::string("Accept: ") + kAccept) &&
              headers.add("Accept-Language: zh-cn") &&
              headers.add("Content-Type: application/x-www-form-urlencoded");
    if (ok && !request.cookies.empty()) {
        ok = headers.add("Cookie: " + request.cookies);
    }
    return ok && headers.add("Expect:");
}

// Sets the transfer up for the exchange; false when the request must not be sent.
bool prepare(const ServiceRequest& request, Transfer& transfer) {
    // The method goes on the request line and the proxy texts into its header lines.
    std::optional<std::string> url = transferAddress(request.address);
    if (!url || holdsControlByte({request.method, request.proxy, request.proxyUser, request.proxyPassword})) {
        return false;
    }
    CURL* curl = transfer.handle.get();
    if (curl == nullptr || !prepareTransfer(curl, *url, transfer.collector) ||
        !addHeaders(transfer.headers, request)) {
        return false;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, transfer.headers.get());

    std::string method = request.method.empty() ? "GET" : request.method;
    if (!request.body.empty()) {
        // curl keeps only a pointer to the post data, so the bytes must live in the transfer. The
        // explicit size lets a body hold null bytes.
        transfer.postFields = request.body;
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.postFields.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, transfer.postFields.data());
    }
    // curl sends GET by itself, or POST once a body is set; any other method must be named. "PUT"
    // is named either way, "POST" only without a body, and an empty method with a body goes out as
    // GET.
    if (method != (request.body.empty() ? "GET" : "POST")) {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    if (!request.proxy.empty()) {
        curl_easy_setopt(curl, CURLOPT_PROXY, request.proxy.c_str());
        if (!request.proxyUser.empty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
        }
    }

    // One limit for every stage: connecting (name resolution included), and any stretch in which
    // the request or the answer stops moving.
    long seconds = request.timeoutSeconds > 0 ? request.timeoutSeconds : kDefaultServiceTimeoutSeconds;
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, seconds);
    // With a limit of 30 seconds, a transfer fails after 30 seconds below 1 byte per second, while
    // a slow one that keeps moving may run far longer.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);

    transfer.failOnErrorStatus = request.failOnErrorStatus;
    // requestService() takes the cookies from this header block.
    transfer.wantHeaders = true;
    transfer.wantCookies = true;
    return true;
}

}  // namespace

PendingExchange startService(ServiceRequest request) {
    // Each stage has its own limit, so the whole exchange has none worth a deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::hours(24 * 365);
    return launchTransfer(deadline, nullptr, request.cancelled,
                          [&request](Transfer& transfer) { return prepare(request, transfer); });
}

std::string requestService(const ServiceRequest& request, std::string* returnedCookies) {
    std::string headers;
    // After a failed exchange the headers stay empty, so there are no cookies to append.
    std::string body = startService(request).wait(nullptr, &headers);
    if (returnedCookies != nullptr) {
        appendSetCookies(*returnedCookies, headers);
    }
    return body;
}

}  // namespace quillet::net
