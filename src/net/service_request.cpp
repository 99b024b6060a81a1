#include "net/service_request.h"

#include <chrono>
#include <memory>
#include <optional>

#include "net/cookie_harvest.h"
#include "net/curl_transfer.h"
#include "net/pending_exchange.h"
#include "net/pooled_handle.h"
#include "text/address_codec.h"

namespace quillet::net {
namespace {

constexpr const char* kAccept =
    "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

bool addHeaders(HeaderList& headers, const ServiceRequest& request) {
    const std::string referrer =
        request.referrer.empty() ? std::string(text::addressWithoutFragment(request.address)) : request.referrer;
    bool ok = headers.add("Referrer: " + referrer) && headers.add(std::string("Accept: ") + kAccept) &&
              headers.add("Accept-Language: zh-cn") &&
              headers.add("Content-Type: application/x-www-form-urlencoded");
    if (ok && !request.cookies.empty()) {
        ok = headers.add("Cookie: " + request.cookies);
    }
    return ok && headers.add("Expect:");
}

int abortWhenCancelled(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& cancelled = *static_cast<const std::function<bool()>*>(context);
    return cancelled() ? 1 : 0;
}

// The exchange on the calling thread; `stop`, when given, is asked while it runs.
std::string carryOut(const ServiceRequest& request, const std::function<bool()>& stop,
                     std::string* returnedCookies) {
    // The method goes on the request line and the proxy texts into its header lines.
    std::optional<std::string> url = transferAddress(request.address);
    if (!url || holdsControlByte({request.method, request.proxy, request.proxyUser, request.proxyPassword})) {
        return {};
    }
    PooledHandle handle(*url, false);
    if (!handle) {
        return {};
    }
    CURL* curl = handle.get();
    ResponseCollector collector;
    HeaderList headers;
    if (!prepareTransfer(curl, *url, collector) || !addHeaders(headers, request)) {
        return {};
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());

    std::string method = request.method.empty() ? "GET" : request.method;
    if (!request.body.empty()) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    }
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
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, seconds);

    if (stop) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenCancelled);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stop);
    }

    if (curl_easy_perform(curl) != CURLE_OK || collector.tooLarge) {
        return {};
    }
    handle.keepConnections();
    if (request.failOnErrorStatus && !answeredSuccess(curl)) {
        return {};
    }
    if (returnedCookies != nullptr) {
        appendSetCookies(*returnedCookies, collector.headers);
    }
    return std::move(collector.body);
}

}  // namespace

std::string requestService(const ServiceRequest& request, std::string* returnedCookies) {
    return carryOut(request, request.cancelled, returnedCookies);
}

PendingExchange startService(ServiceRequest request) {
    // Each stage has its own limit, so the whole exchange has none worth a deadline.
    auto state = std::make_shared<ExchangeState>(std::chrono::steady_clock::now() + std::chrono::hours(24 * 365),
                                                 nullptr, request.cancelled);
    bool started = startExchangeThread([state, request = std::move(request)] {
        std::string cookies;
        std::string body;
        bool completed = false;
        try {
            std::function<bool()> stop = [&] {
                return state->abandoned() || (request.cancelled && request.cancelled());
            };
            body = carryOut(request, stop, &cookies);
            completed = true;
        } catch (const std::exception&) {
            completed = false;
        }
        state->finish(completed, std::move(body), std::move(cookies), {});
    });
    if (!started) {
        state->finish(false, {}, {}, {});
    }
    return PendingExchange(state);
}

}  // namespace quillet::net
