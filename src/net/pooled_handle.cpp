#include "net/pooled_handle.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "net/curl_transfer.h"

namespace quillet::net {
namespace {

using Clock = std::chrono::steady_clock;

// Five item workers reach about four servers each; a harvest adds five per shop.
constexpr std::size_t kMaxIdlePerKey = 8;
constexpr std::size_t kMaxIdle = kMaxIdleConnectionHandles;
// Servers close idle connections long before this, and curl would not reuse one that old.
constexpr auto kMaxIdleTime = std::chrono::seconds(90);

// The idle handles, oldest first. Never destroyed: abandoned page exchanges may still give
// handles back on their own threads while the process ends.
class HandlePool {
public:
    CURL* take(const std::string& key) {
        {
            std::lock_guard lock(mutex_);
            // The most recently used handle is the one whose connection is most likely still open.
            for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
                if (it->key == key) {
                    CURL* handle = it->handle;
                    idle_.erase(std::next(it).base());
                    return handle;
                }
            }
        }
        initCurl();
        return curl_easy_init();
    }

    void giveBack(std::string key, CURL* handle) {
        // The options of the last exchange point at texts that are gone by now. The reset would
        // drop the list of cookie files without freeing it; emptying it first frees it (the
        // shared store keeps its cookies).
        curl_easy_setopt(handle, CURLOPT_COOKIEFILE, nullptr);
        curl_easy_reset(handle);
        std::vector<CURL*> surplus;
        {
            std::lock_guard lock(mutex_);
            const auto now = Clock::now();
            std::size_t sameKey = 0;
            for (auto it = idle_.begin(); it != idle_.end();) {
                if (now - it->since > kMaxIdleTime) {
                    surplus.push_back(it->handle);
                    it = idle_.erase(it);
                    continue;
                }
                sameKey += it->key == key ? 1 : 0;
                ++it;
            }
            if (sameKey >= kMaxIdlePerKey) {
                for (auto it = idle_.begin(); it != idle_.end(); ++it) {
                    if (it->key == key) {
                        surplus.push_back(it->handle);
                        idle_.erase(it);
                        break;
                    }
                }
            }
            if (idle_.size() >= kMaxIdle) {
                surplus.push_back(idle_.front().handle);
                idle_.pop_front();
            }
            idle_.push_back({std::move(key), handle, now});
        }
        closeAll(surplus);
    }

    void clear() {
        std::vector<CURL*> all;
        {
            std::lock_guard lock(mutex_);
            for (const Entry& entry : idle_) {
                all.push_back(entry.handle);
            }
            idle_.clear();
        }
        closeAll(all);
    }

    std::size_t size() {
        std::lock_guard lock(mutex_);
        return idle_.size();
    }

private:
    struct Entry {
        std::string key;
        CURL* handle;
        Clock::time_point since;
    };

    // Closing may wait on the network, so it happens outside the lock.
    static void closeAll(const std::vector<CURL*>& handles) {
        for (CURL* handle : handles) {
            curl_easy_cleanup(handle);
        }
    }

    std::mutex mutex_;
    std::deque<Entry> idle_;
};

HandlePool& pool() {
    static HandlePool* instance = new HandlePool();
    return *instance;
}

// "scheme://host:port" of a transfer address, and whether the handle carries the cookie store.
std::string poolKey(const std::string& url, bool withCookieStore) {
    std::size_t hostStart = url.find("://");
    hostStart = hostStart == std::string::npos ? 0 : hostStart + 3;
    return url.substr(0, url.find('/', hostStart)) + (withCookieStore ? " cookies" : " plain");
}

}  // namespace

PooledHandle::PooledHandle(const std::string& url, bool withCookieStore)
    : key_(poolKey(url, withCookieStore)), handle_(pool().take(key_)) {}

PooledHandle::~PooledHandle() {
    if (handle_ == nullptr) {
        return;
    }
    if (keep_) {
        pool().giveBack(std::move(key_), handle_);
    } else {
        curl_easy_cleanup(handle_);
    }
}

void closeIdleConnections() { pool().clear(); }

std::size_t idleConnectionHandles() { return pool().size(); }

}  // namespace quillet::net
