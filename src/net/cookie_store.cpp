#include "net/cookie_store.h"

#include <array>
#include <mutex>

#include "net/curl_transfer.h"

namespace quillet::net {
namespace {

// A curl share handle that carries cookies, with one lock per kind of shared data. It is created
// once and never destroyed: abandoned page exchanges may still be running on their own threads
// while the process ends.
class CookieShare {
public:
    CookieShare() {
        initCurl();
        share_ = curl_share_init();
        if (share_ != nullptr) {
            curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock);
            curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock);
            curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
            curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        }
    }

    CURLSH* handle() const { return share_; }

private:
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<CookieShare*>(self)->mutexFor(data).lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<CookieShare*>(self)->mutexFor(data).unlock();
    }
    std::mutex& mutexFor(curl_lock_data data) {
        auto index = static_cast<std::size_t>(data);
        return mutexes_[index < mutexes_.size() ? index : 0];
    }

    CURLSH* share_ = nullptr;
    std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes_;
};

CookieShare& cookieShare() {
    static CookieShare* share = new CookieShare();
    return *share;
}

}  // namespace

bool attachCookieStore(CURL* handle) {
    CURLSH* share = cookieShare().handle();
    return share != nullptr && curl_easy_setopt(handle, CURLOPT_SHARE, share) == CURLE_OK &&
           curl_easy_setopt(handle, CURLOPT_COOKIEFILE, "") == CURLE_OK;
}

void clearCookieStore() {
    initCurl();
    CurlHandle handle(curl_easy_init());
    if (handle && attachCookieStore(handle.get())) {
        curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, "ALL");
    }
}

}  // namespace quillet::net
