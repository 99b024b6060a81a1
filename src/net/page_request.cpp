#include "net/page_request.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "net/cookie_harvest.h"
#include "net/cookie_store.h"
#include "net/curl_transfer.h"
#include "net/pooled_handle.h"
#include "text/address_codec.h"
#include "text/gbk_text.h"

namespace quillet::net {
namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";
constexpr std::string_view kAcceptLine =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*\r\n";

// The record the waiting caller and the worker share; whichever lets go last frees it. The curl
// handle never leaves the worker, so only the worker opens and closes it.
struct PageExchange {
    explicit PageExchange(PageRequest r) : request(std::move(r)) {}

    const PageRequest request;
    std::atomic<bool> abandoned{false};

    std::mutex mutex;
    std::condition_variable ended;
    bool finished = false;   // the worker is done with the exchange, delivered or not
    bool completed = false;  // the fields below hold the result
    std::string headerText;
    std::string cookieText;
    std::string bodyBytes;
};

// Counts the worker threads still running, so that the program can wait for them before it ends.
// Never destroyed: a worker may still count itself out while the process exits.
class WorkerCount {
public:
    void add() {
        std::lock_guard lock(mutex_);
        ++count_;
    }
    void remove() {
        std::lock_guard lock(mutex_);
        --count_;
        if (count_ == 0) {
            idle_.notify_all();
        }
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return count_;
    }
    bool waitIdle(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return idle_.wait_for(lock, limit, [this] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable idle_;
    std::size_t count_ = 0;
};

WorkerCount& workerCount() {
    static WorkerCount* count = new WorkerCount();
    return *count;
}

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
    return static_cast<PageExchange*>(context)->abandoned.load() ? 1 : 0;
}

// The worker's side of the exchange; fills `headerText`, `cookieText` and `bodyBytes` of a
// completed one and tells whether it completed.
bool carryOut(PageExchange& exchange) {
    const PageRequest& request = exchange.request;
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
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);

    if (curl_easy_perform(curl) != CURLE_OK || collector.tooLarge) {
        return false;
    }
    if (!exchange.abandoned.load()) {
        handle.keepConnections();
    }
    if (request.failOnErrorStatus && !answeredSuccess(curl)) {
        return false;
    }
    std::lock_guard lock(exchange.mutex);
    if (request.wantHeaders) {
        exchange.headerText = collector.headers;
    }
    if (request.wantCookies) {
        appendSetCookies(exchange.cookieText, collector.headers);
    }
    exchange.bodyBytes = std::move(collector.body);
    return true;
}

void runWorker(std::shared_ptr<PageExchange> exchange) {
    bool completed = false;
    try {
        completed = !exchange->abandoned.load() && carryOut(*exchange);
    } catch (const std::exception&) {
        completed = false;
    }
    {
        std::lock_guard lock(exchange->mutex);
        exchange->completed = completed && !exchange->abandoned.load();
        exchange->finished = true;
    }
    exchange->ended.notify_all();
    exchange.reset();
    workerCount().remove();
}

// Marks the exchange abandoned when the caller leaves without its result, whichever way it leaves.
class AbandonUnlessFinished {
public:
    explicit AbandonUnlessFinished(PageExchange& exchange) : exchange_(exchange) {}
    ~AbandonUnlessFinished() {
        std::lock_guard lock(exchange_.mutex);
        if (!exchange_.finished) {
            exchange_.abandoned = true;
        }
    }
    AbandonUnlessFinished(const AbandonUnlessFinished&) = delete;
    AbandonUnlessFinished& operator=(const AbandonUnlessFinished&) = delete;

private:
    PageExchange& exchange_;
};

}  // namespace

std::string requestPage(PageRequest request, std::string* returnedCookies, std::string* returnedHeaders) {
    initCurl();
    request.wantCookies = request.wantCookies || returnedCookies != nullptr;
    request.wantHeaders = request.wantHeaders || returnedHeaders != nullptr;
    auto deadline = std::chrono::steady_clock::now() + timeoutOf(request);
    std::function<void()> pump = std::move(request.pumpMessages);
    request.pumpMessages = nullptr;
    std::function<bool()> cancelled = std::move(request.cancelled);
    request.cancelled = nullptr;

    auto exchange = std::make_shared<PageExchange>(std::move(request));
    workerCount().add();
    try {
        std::thread(runWorker, exchange).detach();
    } catch (const std::system_error&) {
        workerCount().remove();
        return {};
    }

    AbandonUnlessFinished abandonOnLeave(*exchange);
    std::unique_lock lock(exchange->mutex);
    auto isFinished = [&] { return exchange->finished; };
    if (pump || cancelled) {
        constexpr auto slice = std::chrono::milliseconds(10);
        while (!exchange->ended.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + slice),
                                           isFinished) &&
               std::chrono::steady_clock::now() < deadline) {
            lock.unlock();
            if (pump) {
                pump();
            }
            bool cancel = cancelled && cancelled();
            lock.lock();
            if (cancel) {
                return {};
            }
        }
    } else {
        exchange->ended.wait_until(lock, deadline, isFinished);
    }
    if (!exchange->finished || !exchange->completed) {
        return {};
    }
    if (returnedCookies != nullptr) {
        *returnedCookies = std::move(exchange->cookieText);
    }
    if (returnedHeaders != nullptr) {
        *returnedHeaders = std::move(exchange->headerText);
    }
    return std::move(exchange->bodyBytes);
}

std::size_t runningPageExchanges() { return workerCount().count(); }

bool waitForPageExchanges(std::chrono::milliseconds limit) { return workerCount().waitIdle(limit); }

}  // namespace quillet::net
