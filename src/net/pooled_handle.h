#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

// Easy handles kept open between exchanges, so that the connections they hold serve later
// exchanges to the same server: a new connection costs round trips (and for https a key
// exchange) before the first byte moves. Any thread may lease a handle; only the leasing thread
// uses it until it is given back.
namespace quillet::net {

// One exchange's handle, taken from the process's pool when there is an idle one for the same
// start address and kind of exchange, otherwise new. Its options are at their defaults.
class PooledHandle {
public:
    // `url` is the address the exchange starts at (as transferAddress gives it); a handle that
    // carries the shared cookie store never serves an exchange that must not, and the other way
    // round.
    PooledHandle(const std::string& url, bool withCookieStore);
    // Closes the handle's connections unless keepConnections() was called.
    ~PooledHandle();
    PooledHandle(const PooledHandle&) = delete;
    PooledHandle& operator=(const PooledHandle&) = delete;

    CURL* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

    // The exchange ended with its whole answer read: the handle goes back to the pool with its
    // connections. An exchange that failed, broke off or was given up never calls this, so a
    // connection that may still carry the rest of an old answer is never used again.
    void keepConnections() { keep_ = true; }

private:
    std::string key_;
    CURL* handle_ = nullptr;
    bool keep_ = false;
};

// The most handles the pool keeps waiting at once.
inline constexpr std::size_t kMaxIdleConnectionHandles = 48;

// Closes every connection that no exchange is using.
void closeIdleConnections();

// Handles waiting in the pool with their connections.
std::size_t idleConnectionHandles();

}  // namespace quillet::net
