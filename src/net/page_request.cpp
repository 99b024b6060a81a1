#include "net/page_request.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "net/cookie_harvest.h"
#include "net/cookie_store.h"
#include "net/curl_transfer.h"
#include "net/pending_exchange.h"
#include "net/pooled_handle.h"
#include "text/address_codec.h"
#include "text/gbk_text.h"

namespace quillet::net {
namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr std::string_view kAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && text::findText(a, b, 1, true) == 1;
}

bool containsIgnoringCase(std::string_view text, std::string_view what) {
    return text::findText(text, what, 1, true) != -1;
}

std::string withoutSpaces(std::string_view text) { return text::replaceAll(text, " ", ""); }

std::chrono::milliseconds timeoutOf(const PageRequest& request) {
    std::int32_t seconds = request.timeoutSeconds > 0 ? request.timeoutSeconds : kDefaultPageTimeoutSeconds;
    return std::chrono::seconds(seconds);
}

// The request header text: the caller's lines, then Accept, Referer and Accept-Language where the
// text does not name them yet, then for a POST with a body its content lines. A Content-Length
// line of the caller gives way to the true length so that the request carries only one.
std::string composeHeaderText(const PageRequest& request, bool post) {
    std::string text = request.extraHeaders;
    if (!text.empty() && !text.ends_with("\r\n")) {
        text += "\r\n";
    }
    if (post && !request.body.empty()) {
        std::string kept;
        for (const std::string& line : text::splitText(text, "\r\n")) {
            if (text::findText(line, "Content-Length:", 1, true) != 1) {
                kept += line + "\r\n";
            }
        }
        text = std::move(kept);
    }
    if (!containsIgnoringCase(text, "Accept: ")) {
        text += kAcceptLine;
    }
    if (!containsIgnoringCase(text, "Referer: ")) {
        text += "Referer: " + std::string(text::addressWithoutFragment(request.address)) + "\r\n";
    }
    if (!containsIgnoringCase(text, "Accept-Language: ")) {
        text += "Accept-Language: zh-cn\r\n";
    }
    if (post && !request.body.empty()) {
        if (!containsIgnoringCase(text, "Content-Type: ")) {
            text += "Content-Type: application/x-www-form-urlencoded\r\n";
        }
        text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    }
    return text;
}

int abortWhenAbandoned(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const ExchangeState*>(context)->abandoned() ? 1 : 0;
}

struct PageResult {
    std::string body;
    std::string cookies;
    std::string headers;
};

// The worker's side of the exchange; fills `result` and tells whether the exchange completed.
bool carryOut(const PageRequest& request, const ExchangeState& state, PageResult& result) {
    bool post = equalsIgnoringCase(request.method, "POST");
    if (!request.method.empty() && !post && !equalsIgnoringCase(request.method, "GET")) {
        return false;
    }
    // The cookies, the log-in texts and the proxy reach the request outside the header list.
    std::optional<std::string> url = transferAddress(request.address);
    if (!url || holdsControlByte({request.cookies, request.proxy, request.userName, request.password})) {
        return false;
    }
    std::string cookies = text::trimBlanks(request.cookies);
    const bool withCookieStore = cookies.empty() || request.storeCookies;
    PooledHandle handle(*url, withCookieStore);
    if (!handle) {
        return false;
    }
    CURL* curl = handle.get();
    ResponseCollector collector;
    if (!prepareTransfer(curl, *url, collector)) {
        return false;
    }

    HeaderList headers;
    bool listed = headers.addText(composeHeaderText(request, post));
    // curl adds some headers of its own unless the list names them; the request carries only
    // what the text above says (a header named but left empty stays out).
    for (const char* name : {"Accept", "Expect", "Content-Type", "Content-Length"}) {
        if (listed && !headers.has(name)) {
            listed = headers.add(std::string(name) + ":");
        }
    }
    if (!listed) {
        return false;
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, kAgent);
    if (request.freshConnection) {
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
    }

    if (post) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    if (!request.method.empty() && request.method != "GET" && request.method != "POST") {
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }

    if (withCookieStore) {
        if (!attachCookieStore(curl)) {
            return false;
        }
    }
    if (!cookies.empty()) {
        curl_easy_setopt(curl, CURLOPT_COOKIE, request.cookies.c_str());
    }

    std::string proxy = withoutSpaces(request.proxy);
    if (!proxy.empty() && url->starts_with("http://")) {
        proxy = "http://" + proxy;
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    }
    std::string userName = withoutSpaces(request.userName).empty() ? "" : request.userName;
    std::string password = withoutSpaces(request.password).empty() ? "" : request.password;
    if (!userName.empty() || !password.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERNAME, userName.c_str());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_ANY);
    }

    // The worker gives up by itself once the caller can no longer be waiting, and sooner when
    // the caller abandons the exchange.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutOf(request).count()));
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, abortWhenAbandoned);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);

    if (curl_easy_perform(curl) != CURLE_OK || collector.tooLarge) {
        return false;
    }
    if (!state.abandoned()) {
        handle.keepConnections();
    }
    if (request.failOnErrorStatus && !answeredSuccess(curl)) {
        return false;
    }
    if (request.wantHeaders) {
        result.headers = collector.headers;
    }
    if (request.wantCookies) {
        appendSetCookies(result.cookies, collector.headers);
    }
    result.body = std::move(collector.body);
    return true;
}

}  // namespace

PendingExchange startPage(PageRequest request) {
    initCurl();
    auto deadline = std::chrono::steady_clock::now() + timeoutOf(request);
    auto state = std::make_shared<ExchangeState>(deadline, std::move(request.pumpMessages),
                                                 std::move(request.cancelled));
    request.pumpMessages = nullptr;
    request.cancelled = nullptr;
    bool started = startExchangeThread([state, request = std::move(request)] {
        PageResult result;
        bool completed = false;
        try {
            completed = !state->abandoned() && carryOut(request, *state, result);
        } catch (const std::exception&) {
            completed = false;
        }
        state->finish(completed, std::move(result.body), std::move(result.cookies), std::move(result.headers));
    });
    if (!started) {
        state->finish(false, {}, {}, {});
    }
    return PendingExchange(state);
}

std::string requestPage(PageRequest request, std::string* returnedCookies, std::string* returnedHeaders) {
    request.wantCookies = request.wantCookies || returnedCookies != nullptr;
    request.wantHeaders = request.wantHeaders || returnedHeaders != nullptr;
    return startPage(std::move(request)).wait(returnedCookies, returnedHeaders);
}

}  // namespace quillet::net
