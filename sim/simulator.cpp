#include "sim/simulator.h"

#include <httplib.h>

#include <csignal>

#include "app/profile_file.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "sim/connection_control.h"
#include "sim/connection_queue.h"
#include "sim/item_answer.h"
#include "sim/item_page.h"
#include "sim/service_answers.h"
#include "sim/sim_random.h"
#include "sim/shop_page.h"

namespace quillet::sim {
namespace {

// Once the list holds this many entries record() keeps no more, but the counters go on.
constexpr std::size_t kMaxRecords = 200000;
constexpr const char* kPageType = "text/html; charset=GBK";
constexpr const char* kXmlType = "text/xml;charset=UTF-8";
constexpr std::string_view kRelayOnePath = "/item_get";
constexpr std::string_view kRelayTwoPath = "/office/outUserDelegate/outService4getItem.run";

// Without a colon find() returns npos and substr() takes the whole text.
std::string hostWithoutPort(std::string_view host) {
    return std::string(host.substr(0, host.find(':')));
}

// The leading decimal digits of a parameter ("3#anchor" gives 3), or `fallback`.
int leadingNumber(const std::string& text, int fallback) {
    // Nine digits at most keep the number within an int, so std::stoi cannot throw: "12345678901"
    // gives 123456789. A leading minus is no digit, so "-2" gives the fallback.
    std::size_t digits = 0;
    while (digits < text.size() && digits < 9 && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    return digits == 0 ? fallback : std::stoi(text.substr(0, digits));
}

std::string pictureContentType(PictureFormat format) {
    switch (format) {
        case PictureFormat::Jpeg: return "image/jpeg";
        case PictureFormat::Png: return "image/png";
        case PictureFormat::Gif89:
        case PictureFormat::Gif87: return "image/gif";
        case PictureFormat::Bmp: return "image/bmp";
        case PictureFormat::Webp: return "image/webp";
        case PictureFormat::Svg: return "image/svg+xml";
        default: return "application/octet-stream";
    }
}

// The error answer of item and shop pages, sent with status 503.
std::string busyPage() {
    return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"gbk\" />\r\n<title>" +
           text::gbk("访问受限") + "</title>\r\n</head>\r\n<body>\r\n<p>" +
           text::gbk("亲，小二正忙，滑动一下马上回来。") + "</p>\r\n</body>\r\n</html>\r\n";
}

// Compares by name, so the order of parameters does not matter: a stored "a=1&b=2" accepts
// "b=2&a=1". The count at the end refuses a request with a further parameter. A picture stored
// without a query accepts any.
bool pictureQueryMatches(const PictureFacts& picture, const httplib::Request& request) {
    if (picture.query.empty()) {
        return true;
    }
    std::size_t expected = 0;
    for (const std::string& pair : text::splitText(picture.query, "&")) {
        std::size_t equals = pair.find('=');
        if (request.get_param_value(pair.substr(0, equals)) != pair.substr(equals + 1)) {
            return false;
        }
        ++expected;
    }
    return request.params.size() == expected;
}

}  // namespace

// What answer() hands back to handle(). The defaults describe a successful GBK page, and an empty
// cookie means that no Set-Cookie header is sent.
struct Simulator::Answer {
    int status = 200;
    std::string body;
    std::string contentType = kPageType;
    std::string cookie;
};

// The plan's seed is the catalogue seed mixed with a fixed word, so faults follow from the same
// number without sharing the catalogue's sequence.
Simulator::Simulator(SimulatorOptions options)
    : options_(std::move(options)), faultPlan_(SimRandom::mix(options_.catalogue.seed, "faults")) {
    faultPlan_.setOptions(options_.faults);
}

// Destroying a std::thread that is still joinable would end the process, so the listener has to be
// joined first.
Simulator::~Simulator() {
    stop();
}

base::Status Simulator::start() {
    if (server_) {
        return base::Status::failure("the simulator is already running");
    }
    // A client that gives up while an answer is being written must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    auto server = std::make_unique<httplib::Server>();
    const int threads = std::max(4, options_.threads);
    server->new_task_queue = [this, threads] {
        return new ConnectionQueue(static_cast<std::size_t>(threads), connectionsAccepted_);
    };
    // A connection serves request after request and waits a while for the next, as a real web
    // server's does.
    server->set_keep_alive_timeout(5);
    server->set_keep_alive_max_count(1000);
    // Head and body go out in separate writes; on a kept connection, holding back the body until
    // the head is acknowledged would add the client's delayed acknowledgement to every answer.
    server->set_tcp_nodelay(true);
    server->set_read_timeout(5);
    server->set_write_timeout(10);
    server->set_payload_max_length(1024 * 1024);
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { handle(request, response); };
    server->Get(".*", handler);
    server->Post(".*", handler);

    if (options_.port > 0) {
        if (!server->bind_to_port("127.0.0.1", options_.port)) {
            return base::Status::failure("cannot listen on 127.0.0.1:" + std::to_string(options_.port));
        }
        port_ = options_.port;
    } else {
        port_ = server->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) {
            return base::Status::failure("cannot listen on 127.0.0.1");
        }
    }
    catalogue_ = Catalogue(options_.catalogue, SimHosts::forPort(port_));
    {
        std::lock_guard lock(stopMutex_);
        stopping_ = false;
    }
    server_ = std::move(server);
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return base::Status::success();
}

// The order matters: first the handlers waiting in pauseUntil() are released, then the server
// stops, then kept connections are closed, and only then is the listener joined. The server object
// goes last because the listener uses it until it ends. A second call returns at once.
void Simulator::stop() {
    if (!server_) {
        return;
    }
    {
        // Changing the flag under the lock keeps a handler that has just tested it, but is not yet
        // asleep, from missing the notification.
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    server_->stop();
    // Threads that wait on an idle connection for its next request would otherwise wait out the
    // keep-alive time.
    closeServedConnections(port_);
    if (listener_.joinable()) {
        listener_.join();
    }
    server_.reset();
}

bool Simulator::running() const {
    return server_ && server_->is_running();
}

// The hosts carry the port chosen in start(), so this is useful only after it.
app::Endpoints Simulator::endpoints() const {
    const SimHosts& h = hosts();
    app::Endpoints e;
    e.itemPageHost = h.itemPageHost;
    e.mallItemPageHost = h.mallItemPageHost;
    e.openPlatformGateway = h.gatewayHost;
    e.relayOneUrl = h.relayOneUrl;
    e.relayTwoUrl = h.relayTwoUrl;
    e.serviceBaseUrl = h.serviceBaseUrl;
    e.identity = catalogue_.identity();
    return e;
}

base::Status Simulator::writeEndpoints(const std::filesystem::path& home) const {
    const std::filesystem::path path = app::endpointsFilePath(home);
    app::ProfileFile file = app::ProfileFile::load(path);
    const app::Endpoints e = endpoints();
    file.writeValue("ENDPOINTS", "ItemPageHost", e.itemPageHost);
    file.writeValue("ENDPOINTS", "MallItemPageHost", e.mallItemPageHost);
    file.writeValue("ENDPOINTS", "OpenPlatformGateway", e.openPlatformGateway);
    file.writeValue("ENDPOINTS", "RelayOneUrl", e.relayOneUrl);
    file.writeValue("ENDPOINTS", "RelayTwoUrl", e.relayTwoUrl);
    file.writeValue("ENDPOINTS", "ServiceBaseUrl", e.serviceBaseUrl);
    file.writeValue("USER", "Identity", e.identity);
    return file.save(path);
}

// May be called while the server runs: handle() asks the plan anew for each request.
void Simulator::setFaults(const FaultOptions& faults) {
    faultPlan_.setOptions(faults);
}

void Simulator::forgetAttempts() { faultPlan_.forgetAttempts(); }

FaultOptions Simulator::faults() const {
    return faultPlan_.options();
}

std::uint64_t Simulator::requestCount(Role role) const {
    return counts_[static_cast<std::size_t>(role)].load();
}

// The sum is kept in whole nanoseconds and covers only answers that had a delay and were not
// reset, stalled or cut short by stop(). Divided by delayedAnswers() it gives the mean.
double Simulator::servedDelaySeconds() const { return static_cast<double>(servedDelayNanos_.load()) / 1e9; }

std::uint64_t Simulator::delayedAnswers() const { return delayedAnswers_.load(); }

// The counters are read one after another, so while requests arrive the total need not match any
// single moment.
std::uint64_t Simulator::totalRequests() const {
    std::uint64_t total = 0;
    for (const auto& count : counts_) {
        total += count.load();
    }
    return total;
}

std::uint64_t Simulator::connectionCount(Role role) const {
    return connectionCounts_[static_cast<std::size_t>(role)].load();
}

std::uint64_t Simulator::totalConnections() const {
    std::uint64_t total = 0;
    for (const auto& count : connectionCounts_) {
        total += count.load();
    }
    return total;
}

// Returns a copy made under the lock, so the caller can go through it while new requests are being
// recorded.
std::vector<RequestRecord> Simulator::requests() const {
    std::lock_guard lock(recordMutex_);
    return records_;
}

// Empties the list only; the request and connection counters keep their values.
void Simulator::clearRequests() {
    std::lock_guard lock(recordMutex_);
    records_.clear();
}

void Simulator::record(RequestRecord entry) {
    // Counted before the option is tested, so the counters work with recording switched off too.
    counts_[static_cast<std::size_t>(entry.role)]++;
    if (!options_.recordRequests) {
        return;
    }
    std::lock_guard lock(recordMutex_);
    if (records_.size() < kMaxRecords) {
        records_.push_back(std::move(entry));
    }
}

// True when the time has passed, false as soon as stop() has begun; callers then give up the
// answer.
bool Simulator::pause(std::chrono::steady_clock::duration span) {
    return pauseUntil(std::chrono::steady_clock::now() + span);
}

bool Simulator::pauseUntil(std::chrono::steady_clock::time_point until) {
    std::unique_lock lock(stopMutex_);
    // The predicate sends a spurious wake-up back to waiting. For a moment already past this
    // returns at once, but still reports false if stop() has begun.
    return !stopSignal_.wait_until(lock, until, [this] { return stopping_; });
}

// Holds the connection, and the thread serving it, without an answer. Every 20 ms it looks whether
// the client has gone, and it ends on that or on stop().
void Simulator::stall(const httplib::Request& request) {
    const int socket = findConnectionSocket(port_, request.remote_port);
    while (pause(std::chrono::milliseconds(20))) {
        if (peerClosed(socket)) {
            break;
        }
    }
    resetConnection(socket);
}

void Simulator::handle(const httplib::Request& request, httplib::Response& response) {
    // Host names do not depend on case, so the header is lowered before it is compared.
    const std::string host = text::lowerText(request.get_header_value("Host"));
    const std::string bareHost = hostWithoutPort(host);
    const SimHosts& hosts = catalogue_.hosts();

    Role role = Role::Other;
    // The key tells the fault plan which thing is being asked for. By default it is the host and
    // the full target; item services use the item's id, so the gateway and both relays share
    // "record:42" for item 42.
    std::string key = bareHost + request.target;
    // Service paths are tested before the host, so they are answered under any Host header.
    if (request.path == "/router/rest") {
        role = Role::Gateway;
        key = "record:" + request.get_param_value("num_iid");
    } else if (request.path == kRelayOnePath || request.path == kRelayTwoPath) {
        role = request.path == kRelayOnePath ? Role::RelayOne : Role::RelayTwo;
        key = "record:" + request.get_param_value("_id");
    } else if (request.path == "/logo322.php") {
        role = Role::Config;
        key = "config";
    } else if (bareHost == hostWithoutPort(hosts.itemPageHost) || bareHost == hostWithoutPort(hosts.mallItemPageHost)) {
        role = Role::ItemPage;
    } else if (catalogue_.findShop(bareHost) != nullptr) {
        role = Role::ShopPage;
    } else if (bareHost == hostWithoutPort(hosts.pictureHost) || bareHost == hostWithoutPort(hosts.foreignPictureHost)) {
        role = Role::Picture;
        // The query is left out, so requests for one picture share a key whatever their
        // parameters.
        key = bareHost + request.path;
    }

    ServedConnection* connection = ConnectionQueue::current();
    // The old count is tested before it goes up, so this holds for the first request on a
    // connection only. Without a connection object the request is not treated as new.
    const bool newConnection = connection != nullptr && connection->requests++ == 0;
    if (newConnection) {
        // A kept connection counts once, for the role of its first request, even if later requests
        // have other roles.
        connectionCounts_[static_cast<std::size_t>(role)]++;
    }
    const FaultPlan::Decision decision = faultPlan_.decide(role, key, newConnection);
    // The final zero is the status. It is filled in once an answer exists, so it stays 0 for a
    // request that was reset or stalled.
    RequestRecord entry{role,
                        request.method,
                        host,
                        request.target,
                        request.body,
                        decision.fault,
                        decision.attempt,
                        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(decision.delay).count()),
                        connection != nullptr ? connection->number : 0,
                        0};
    // The latency is the time from the request's arrival to its answer, so the work of making
    // the answer is part of it rather than added on top.
    const auto arrived = std::chrono::steady_clock::now();
    const auto answerDue = arrived + decision.delay;
    // These two need no content, so they wait out the delay here and skip answer().
    const bool early = decision.fault == Fault::Reset || decision.fault == Fault::Stall;
    // A request is recorded before the client can see what became of it.
    if (early && decision.delay.count() > 0 && !pauseUntil(answerDue)) {
        record(std::move(entry));
        resetConnection(findConnectionSocket(port_, request.remote_port));
        return;
    }
    if (decision.fault == Fault::Reset) {
        record(std::move(entry));
        resetConnection(findConnectionSocket(port_, request.remote_port));
        return;
    }
    if (decision.fault == Fault::Stall) {
        record(entry);
        stall(request);
        return;
    }

    Answer a = answer(role, decision.fault, request, bareHost);
    // Waits only for what is left: with a delay of 90 ms and 10 ms spent on the content, 80 ms
    // remain. If the content took longer than the delay, this does not wait at all.
    if (!pauseUntil(answerDue)) {
        record(std::move(entry));
        resetConnection(findConnectionSocket(port_, request.remote_port));
        return;
    }
    // The time really spent is added, not the planned delay, so late wake-ups are included.
    if (decision.delay.count() > 0) {
        servedDelayNanos_ += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                 std::chrono::steady_clock::now() - arrived)
                                 .count();
        delayedAnswers_++;
    }
    response.status = a.status;
    entry.status = a.status;
    if (!a.cookie.empty()) {
        response.set_header("Set-Cookie", a.cookie);
    }
    // Only a successful answer is emptied; a 404 keeps its page.
    if (decision.fault == Fault::EmptyPicture && a.status == 200) {
        a.body.clear();
    }
    // A body of one byte or none cannot be cut in half, so it is sent whole by the last branch.
    if (decision.fault == Fault::Truncate && a.body.size() > 1) {
        // httplib calls the provider after handle() has returned, when the local answer is gone,
        // so the body is kept alive by shared ownership.
        auto body = std::make_shared<std::string>(std::move(a.body));
        response.set_content_provider(body->size(), a.contentType,
                                      [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          // The full size is announced but only half is written:
                                          // of 1001 bytes the client gets 500. Returning false
                                          // then makes httplib give up the answer.
                                          std::size_t half = body->size() / 2;
                                          if (offset < half) {
                                              sink.write(body->data() + offset, half - offset);
                                          }
                                          return false;
                                      });
    } else if (decision.fault == Fault::SlowPicture && a.body.size() > 1) {
        auto body = std::make_shared<std::string>(std::move(a.body));
        const int pieces = 20;
        // Rounded up so that twenty pieces always suffice: 1001 bytes make pieces of 51, the last
        // one of 32. A very small body needs fewer pieces and so takes less than the full time: 30
        // bytes go out in 15 pieces of 2.
        const std::size_t piece = (body->size() + pieces - 1) / pieces;
        // The wait comes before each piece: 2000 ms gives 100 ms. Below 20 ms the division yields
        // no wait.
        const auto wait = std::chrono::milliseconds(faultPlan_.options().slowPictureMs / pieces);
        response.set_content_provider(body->size(), a.contentType,
                                      [this, body, piece, wait](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                          // Ends the transfer early when stop() is called, so a
                                          // slow picture does not hold up the shutdown.
                                          if (!pause(wait)) {
                                              return false;
                                          }
                                          return sink.write(body->data() + offset,
                                                            std::min(piece, body->size() - offset));
                                      });
    } else {
        response.set_content(std::move(a.body), a.contentType);
    }
    record(std::move(entry));
}

// Makes the content for a role. Only the Error and Swap faults are dealt with here; those that
// concern delivery are left to handle().
Simulator::Answer Simulator::answer(Role role, Fault fault, const httplib::Request& request, std::string_view host) {
    const bool error = fault == Fault::Error;
    Answer a;
    switch (role) {
        case Role::ItemPage: {
            if (error) {
                a.status = 503;
                a.body = busyPage();
                break;
            }
            // Any other path on an item host gives no item and so the page for a missing one.
            const ItemFacts* item = request.path == "/item.htm" ? catalogue_.findItem(request.get_param_value("id"))
                                                                 : nullptr;
            if (item == nullptr) {
                a.status = 404;
                a.body = missingItemPage();
                break;
            }
            // Both item hosts find the same items; the last argument tells itemPage() whether the
            // mall host was asked.
            a.body = itemPage(catalogue_, *item, host == hostWithoutPort(catalogue_.hosts().mallItemPageHost));
            a.cookie = "cna=" + item->id.substr(0, 8) + "; Path=/";
            break;
        }
        case Role::ShopPage: {
            if (error) {
                a.status = 503;
                a.body = busyPage();
                break;
            }
            // Dereferenced without a test because handle() assigns this role only after findShop()
            // has found the same host.
            const ShopFacts& shop = *catalogue_.findShop(host);
            const int page = leadingNumber(request.get_param_value("pageNum"), 1);
            if (request.path == "/search.htm") {
                std::string category = request.get_param_value("scid");
                // scid is preferred, and catId counts only when scid is missing or empty. With
                // both empty the whole shop is listed.
                if (category.empty()) {
                    category = request.get_param_value("catId");
                }
                a.body = shopResultPage(catalogue_, shop, category, page);
            } else if (request.path.starts_with("/category-") && request.path.ends_with(".htm")) {
                // The prefix has 10 characters and the suffix 4, hence 14: "/category-123.htm" has
                // 17, so 3 are taken from position 10 and give "123".
                std::string category = request.path.substr(10, request.path.size() - 14);
                // An empty category would list the whole shop, so a dash is passed to make
                // shopResultPage() look for a category instead.
                a.body = shopResultPage(catalogue_, shop, category.empty() ? "-" : category, page);
            } else if (request.path == "/" || request.path == "/index.htm") {
                a.body = shopHomePage(catalogue_, shop);
            } else {
                a.status = 404;
                a.body = notFoundPage();
            }
            a.cookie = "t=" + std::to_string(shop.number) + "a1b2; Path=/";
            break;
        }
        case Role::Gateway:
        case Role::RelayOne:
        case Role::RelayTwo:
            a.contentType = kXmlType;
            if (error) {
                // The status stays 200, so a client learns of the failure only from the XML.
                a.body = errorAnswer(7, "App Call Limited", "accesscontrol.limited-by-app-access-count",
                                     "This ban will last for 1 more seconds");
            } else if (role == Role::Gateway) {
                std::vector<itemapi::ApiParameter> parameters;
                // httplib keeps the parameters in a multimap, so they arrive sorted by name, and a
                // repeated name is passed on each time.
                for (const auto& [name, value] : request.params) {
                    parameters.push_back({name, value});
                }
                a.body = gatewayAnswer(catalogue_, parameters);
            } else if (request.method != "POST") {
                a.status = 405;
                a.body = errorAnswer(21, "Invalid request method");
            } else {
                a.body = relayAnswer(catalogue_, role == Role::RelayOne ? 1 : 2, request.get_param_value("_id"),
                                     request.get_param_value("m"));
            }
            // Only an answer that holds a record is swapped; one without this element is sent as
            // it is.
            if (fault == Fault::Swap && text::findText(a.body, "<item_get_response>") != -1) {
                a.body = neighbourAnswer(catalogue_, role == Role::Gateway ? request.get_param_value("num_iid")
                                                                           : request.get_param_value("_id"));
            }
            break;
        case Role::Config:
            if (error) {
                a.status = 500;
                a.body = "error";
            } else {
                a.body = configurationAnswer(catalogue_, request.get_param_value("un"));
            }
            break;
        case Role::Picture: {
            // The query is not part of the lookup; pictureQueryMatches() checks it afterwards.
            const PictureFacts* picture = catalogue_.findPicture(std::string(host) + request.path);
            // An injected error looks just like an unknown picture: the same 404 and the same
            // page.
            if (error || picture == nullptr || !pictureQueryMatches(*picture, request)) {
                a.status = 404;
                a.body = notFoundPage();
                break;
            }
            a.contentType = pictureContentType(picture->format);
            // The bytes are made anew for each request from the format, size and seed, so no
            // picture data has to be stored here.
            a.body = makePictureBytes(picture->format, picture->size, picture->seed);
            break;
        }
        case Role::Other:
            a.status = 404;
            a.body = notFoundPage();
            break;
    }
    return a;
}

}  // namespace quillet::sim
