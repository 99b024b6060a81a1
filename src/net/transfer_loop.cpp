#include "net/transfer_loop.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "net/cookie_harvest.h"

namespace quillet::net {
namespace {

// How long the loop sleeps when nothing is under way; a new exchange wakes it at once.
constexpr int kIdleWaitMs = 60 * 1000;
// The longest it sleeps while exchanges run; curl wakes it sooner for its own time-outs.
constexpr int kBusyWaitMs = 1000;

// The sockets the loop opened and has not closed, so that the kept connections can be counted.
// Curl closes a few of them without the close callback (a transfer ended while it connects), so
// each is known by its inode as well and counts only while its descriptor still names it.
class OpenSockets {
public:
    void add(curl_socket_t socket) {
        struct stat status {};
        if (::fstat(socket, &status) != 0) {
            return;
        }
        std::lock_guard lock(mutex_);
        try {
            sockets_[socket] = status.st_ino;
        } catch (const std::bad_alloc&) {
            // Only the count suffers.
        }
    }
    void remove(curl_socket_t socket) {
        std::lock_guard lock(mutex_);
        sockets_.erase(socket);
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        for (auto it = sockets_.begin(); it != sockets_.end();) {
            struct stat status {};
            const bool open = ::fstat(it->first, &status) == 0 && S_ISSOCK(status.st_mode) && status.st_ino == it->second;
            it = open ? std::next(it) : sockets_.erase(it);
        }
        return sockets_.size();
    }

private:
    std::mutex mutex_;
    std::map<curl_socket_t, ino_t> sockets_;
};

// Never destroyed, like the loop.
OpenSockets& openSockets() {
    static OpenSockets* sockets = new OpenSockets();
    return *sockets;
}

curl_socket_t openSocket(void*, curlsocktype, curl_sockaddr* address) {
    curl_socket_t socket = ::socket(address->family, address->socktype, address->protocol);
    if (socket != CURL_SOCKET_BAD) {
        openSockets().add(socket);
    }
    return socket;
}

int countRequest(void* transfer, char*, char*, int, int) {
    ++static_cast<Transfer*>(transfer)->requestsSent;
    return CURL_PREREQFUNC_OK;
}

// A connection closed or reset before any answer came: curl sends the request once more on a
// fresh connection by itself when the connection was a kept one, never when it was new.
bool cutOffBeforeAnyAnswer(const Transfer& transfer, CURLcode code) {
    if (code != CURLE_GOT_NOTHING && code != CURLE_RECV_ERROR && code != CURLE_SEND_ERROR) {
        return false;
    }
    long redirects = 0;
    curl_easy_getinfo(transfer.handle.get(), CURLINFO_REDIRECT_COUNT, &redirects);
    return transfer.collector.body.empty() && transfer.collector.headers.empty() && !transfer.collector.tooLarge &&
           transfer.requestsSent == redirects + 1;
}

int closeSocket(void*, curl_socket_t socket) {
    openSockets().remove(socket);
    return ::close(socket);
}

CURLM* newMulti() {
    CURLM* multi = curl_multi_init();
    if (multi != nullptr) {
        // The callers bound how many exchanges run at once (five workers with a few pictures
        // each, a few crawlers); a limit here would only queue exchanges whose time-out already
        // runs. Every exchange speaks HTTP/1.1, one at a time per connection.
        curl_multi_setopt(multi, CURLMOPT_MAX_HOST_CONNECTIONS, 0L);
        curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, 0L);
        curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, static_cast<long>(kMaxCachedConnections));
        curl_multi_setopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
    }
    return multi;
}

}  // namespace

TransferLoop& TransferLoop::instance() {
    static TransferLoop* loop = new TransferLoop();
    return *loop;
}

bool TransferLoop::startThread() {
    if (threadRunning_) {
        return true;
    }
    if (multi_ == nullptr) {
        initCurl();
        multi_ = newMulti();
        if (multi_ == nullptr) {
            return false;
        }
    }
    try {
        // Never joined: a process may end while exchanges are under way.
        std::thread([this] { run(); }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    threadRunning_ = true;
    return true;
}

void TransferLoop::start(std::unique_ptr<Transfer> transfer) {
    std::shared_ptr<ExchangeState> state = transfer->state;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        if (startThread()) {
            try {
                transfer->id = nextId_;
                incoming_.push_back(std::move(transfer));
                id = nextId_++;
                ++unfinished_;
                curl_multi_wakeup(multi_);
            } catch (const std::bad_alloc&) {
                id = 0;
            }
        }
    }
    if (id == 0) {
        state->finish(false, {}, {}, {});
        return;
    }
    state->attach([this, id] { end(id); });
}

void TransferLoop::end(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    try {
        ending_.push_back(id);
    } catch (const std::bad_alloc&) {
        // The transfer then ends at its own time-out.
        return;
    }
    curl_multi_wakeup(multi_);
}

std::size_t TransferLoop::unfinished() {
    std::lock_guard lock(mutex_);
    return unfinished_;
}

bool TransferLoop::waitUntilNoneUnfinished(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [this] { return unfinished_ == 0; });
}

void TransferLoop::closeIdleConnections() {
    std::unique_lock lock(mutex_);
    if (!threadRunning_) {
        return;
    }
    const std::uint64_t round = closeRounds_;
    closeWanted_ = true;
    curl_multi_wakeup(multi_);
    changed_.wait(lock, [&] { return closeRounds_ != round; });
}

void TransferLoop::run() {
    for (;;) {
        try {
            turn();
        } catch (...) {
            // Every step finishes what it took on before it can throw; the next turn goes on.
        }
    }
}

void TransferLoop::turn() {
    std::vector<std::unique_ptr<Transfer>> incoming;
    std::vector<std::uint64_t> ending;
    bool closeWanted = false;
    {
        std::lock_guard lock(mutex_);
        incoming.swap(incoming_);
        ending.swap(ending_);
        closeWanted = closeWanted_;
    }
    // New transfers first: an end may already name one of them.
    for (std::unique_ptr<Transfer>& transfer : incoming) {
        begin(std::move(transfer));
    }
    for (std::uint64_t id : ending) {
        stop(id);
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    collectDone();
    if (closeWanted) {
        // A multi handle closes its kept connections only when it goes, and a transfer cannot move
        // to another one, so it is replaced once nothing runs on it.
        const bool closed = active_.empty() && replaceMulti();
        {
            std::lock_guard lock(mutex_);
            closeWanted_ = !closed;
            ++closeRounds_;
        }
        changed_.notify_all();
    }
    curl_multi_poll(multi_, nullptr, 0, active_.empty() ? kIdleWaitMs : kBusyWaitMs, nullptr);
}

void TransferLoop::begin(std::unique_ptr<Transfer> transfer) {
    Transfer* raw = transfer.get();
    CURL* handle = raw->handle.get();
    curl_easy_setopt(handle, CURLOPT_PRIVATE, raw);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, openSocket);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, closeSocket);
    // Ending an exchange during its name lookup leaves the lookup to finish on its own instead of
    // holding up every other exchange until it does.
    curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, countRequest);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, raw);
    try {
        active_.emplace(raw->id, std::move(transfer));
    } catch (const std::bad_alloc&) {
        finish(std::move(transfer), false);
        return;
    }
    if (curl_multi_add_handle(multi_, handle) != CURLM_OK) {
        auto it = active_.find(raw->id);
        std::unique_ptr<Transfer> refused = std::move(it->second);
        active_.erase(it);
        finish(std::move(refused), false);
    }
}

void TransferLoop::stop(std::uint64_t id) {
    auto it = active_.find(id);
    if (it == active_.end()) {
        return;
    }
    std::unique_ptr<Transfer> transfer = std::move(it->second);
    active_.erase(it);
    // Removed in the middle, the transfer's connection is closed; the answer it may still carry
    // must never reach a later exchange.
    curl_easy_setopt(transfer->handle.get(), CURLOPT_FORBID_REUSE, 1L);
    curl_multi_remove_handle(multi_, transfer->handle.get());
    finish(std::move(transfer), false);
}

void TransferLoop::collectDone() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        CURL* handle = message->easy_handle;
        const CURLcode code = message->data.result;
        Transfer* raw = nullptr;
        curl_easy_getinfo(handle, CURLINFO_PRIVATE, &raw);
        auto it = raw == nullptr ? active_.end() : active_.find(raw->id);
        if (it == active_.end()) {
            curl_multi_remove_handle(multi_, handle);
            continue;
        }
        std::unique_ptr<Transfer> transfer = std::move(it->second);
        active_.erase(it);
        curl_multi_remove_handle(multi_, handle);
        complete(std::move(transfer), code);
    }
}

void TransferLoop::complete(std::unique_ptr<Transfer> transfer, CURLcode code) {
    // Every request cut off before its answer gets exactly one more attempt on a fresh connection,
    // whether or not its connection was a kept one, so that what an exchange gives never hangs on
    // which connections happened to be open.
    if (!transfer->sentAgain && cutOffBeforeAnyAnswer(*transfer, code)) {
        transfer->sentAgain = true;
        transfer->requestsSent = 0;
        curl_easy_setopt(transfer->handle.get(), CURLOPT_FRESH_CONNECT, 1L);
        begin(std::move(transfer));
        return;
    }
    // Curl keeps a connection only after an exchange that went through without an error; a body
    // over the limit is a write error, so its connection is closed too.
    bool completed = code == CURLE_OK && !transfer->collector.tooLarge &&
                     (!transfer->failOnErrorStatus || answeredSuccess(transfer->handle.get()));
    std::string body;
    std::string cookies;
    std::string headers;
    if (completed) {
        try {
            if (transfer->wantHeaders) {
                headers = transfer->collector.headers;
            }
            if (transfer->wantCookies) {
                appendSetCookies(cookies, transfer->collector.headers);
            }
            body = std::move(transfer->collector.body);
        } catch (const std::bad_alloc&) {
            completed = false;
        }
    }
    finish(std::move(transfer), completed, std::move(body), std::move(cookies), std::move(headers));
}

void TransferLoop::finish(std::unique_ptr<Transfer> transfer, bool completed, std::string body,
                          std::string cookies, std::string headers) {
    std::shared_ptr<ExchangeState> state = std::move(transfer->state);
    // The handle goes before the caller hears of the end, so that a connection not kept is closed
    // by then.
    transfer.reset();
    state->finish(completed, std::move(body), std::move(cookies), std::move(headers));
    {
        std::lock_guard lock(mutex_);
        --unfinished_;
    }
    changed_.notify_all();
}

bool TransferLoop::replaceMulti() {
    CURLM* fresh = newMulti();
    if (fresh == nullptr) {
        return false;
    }
    CURLM* old = nullptr;
    {
        std::lock_guard lock(mutex_);
        old = multi_;
        multi_ = fresh;
    }
    curl_multi_cleanup(old);
    return true;
}

void closeIdleConnections() { TransferLoop::instance().closeIdleConnections(); }

std::size_t openConnections() { return openSockets().count(); }

PendingExchange launchTransfer(std::chrono::steady_clock::time_point deadline, std::function<void()> pump,
                               const Cancellation& cancelled, const std::function<bool(Transfer&)>& prepare) {
    initCurl();
    const bool cancelledAlready = !cancelled.polled() && cancelled.cancelled();
    auto transfer = std::make_unique<Transfer>();
    transfer->handle.reset(curl_easy_init());
    transfer->state = std::make_shared<ExchangeState>(deadline, std::move(pump), cancelled);
    std::shared_ptr<ExchangeState> state = transfer->state;
    if (cancelledAlready || !prepare(*transfer)) {
        state->finish(false, {}, {}, {});
    } else {
        TransferLoop::instance().start(std::move(transfer));
    }
    return PendingExchange(state);
}

}  // namespace quillet::net
