#include "net/page_request.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "net/cookie_store.h"
#include "net/curl_transfer.h"
#include "net/pending_exchange.h"
#include "net/transfer.h"
#include "net/transfer_loop.h"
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

// Sets the transfer up for the exchange; false when the request must not be sent.
bool prepare(const PageRequest& request, Transfer& transfer) {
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
    CURL* curl = transfer.handle.get();
    if (curl == nullptr || !prepareTransfer(curl, *url, transfer.collector)) {
        return false;
    }

    HeaderList& headers = transfer.headers;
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
        transfer.postFields = request.body;
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(transfer.postFields.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, transfer.postFields.data());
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

    // The loop ends the transfer by itself once the caller can no longer be waiting.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutOf(request).count()));
    transfer.failOnErrorStatus = request.failOnErrorStatus;
    transfer.wantHeaders = request.wantHeaders;
    transfer.wantCookies = request.wantCookies;
    return true;
}

}  // namespace

PendingExchange startPage(PageRequest request) {
    const auto deadline = std::chrono::steady_clock::now() + timeoutOf(request);
    std::function<void()> pump = std::move(request.pumpMessages);
    return launchTransfer(deadline, std::move(pump), request.cancelled,
                          [&request](Transfer& transfer) { return prepare(request, transfer); });
}

std::string requestPage(PageRequest request, std::string* returnedCookies, std::string* returnedHeaders) {
    request.wantCookies = request.wantCookies || returnedCookies != nullptr;
    request.wantHeaders = request.wantHeaders || returnedHeaders != nullptr;
    return startPage(std::move(request)).wait(returnedCookies, returnedHeaders);
}

std::size_t runningPageExchanges() { return TransferLoop::instance().unfinished(); }

bool waitForPageExchanges(std::chrono::milliseconds limit) {
    return TransferLoop::instance().waitUntilNoneUnfinished(limit);
}

}  // namespace quillet::net
