#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/endpoints.h"
#include "itemapi/credential_pool.h"
#include "support/loopback_http_server.h"

namespace quillet::testing {

// An open-platform gateway for run tests: answers taobao.item.get by item ID, as told per item,
// and records which item was asked with which app key, in order.
class FakeGateway {
public:
    // Hang waits for releaseHanging() and then answers nothing; Late waits and then answers the item.
    enum class Answer { Item, Error, Empty, Hang, Late };

    FakeGateway() {
        server_.http().Get("/router/rest", [this](const httplib::Request& request, httplib::Response& response) {
            std::string id = request.get_param_value("num_iid");
            std::string key = request.get_param_value("app_key");
            Answer answer = Answer::Item;
            {
                std::unique_lock lock(mutex_);
                calls_.emplace_back(id, key);
                if (auto it = answers_.find(id); it != answers_.end()) {
                    answer = it->second;
                }
                if (errorKeys_.count({id, key}) != 0) {
                    answer = Answer::Error;
                }
                if (answer == Answer::Hang || answer == Answer::Late) {
                    released_.wait(lock, [this] { return release_; });
                    answer = answer == Answer::Late ? Answer::Item : Answer::Empty;
                }
            }
            switch (answer) {
                case Answer::Item:
                    response.set_content(itemXml(id), "text/xml;charset=UTF-8");
                    break;
                case Answer::Error:
                    response.set_content(
                        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><error_response><code>7</code>"
                        "<msg>App Call Limited</msg></error_response>",
                        "text/xml;charset=UTF-8");
                    break;
                default:
                    response.set_content("", "text/xml");
            }
        });
        server_.start();
    }
    ~FakeGateway() { releaseHanging(); }

    static std::string itemXml(const std::string& id) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item><title>商品 " + id +
               "</title><cid>1</cid><price>" + id + ".50</price><num>3</num></item></item_get_response>";
    }

    void answer(const std::string& id, Answer answer) {
        std::lock_guard lock(mutex_);
        answers_[id] = answer;
    }
    void errorFor(const std::string& id, const std::string& key) {
        std::lock_guard lock(mutex_);
        errorKeys_.insert({id, key});
    }
    void releaseHanging() {
        {
            std::lock_guard lock(mutex_);
            release_ = true;
        }
        released_.notify_all();
    }
    std::vector<std::pair<std::string, std::string>> calls() {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<std::string> keysFor(const std::string& id) {
        std::vector<std::string> keys;
        for (const auto& [callId, key] : calls()) {
            if (callId == id) {
                keys.push_back(key);
            }
        }
        return keys;
    }

    app::Endpoints endpoints() const {
        app::Endpoints e;
        e.openPlatformGateway = "127.0.0.1:" + std::to_string(server_.port());
        e.pageTimeoutSeconds = 20;
        e.serviceTimeoutSeconds = 5;
        e.mallItemPageHost = "detail.tmall.localhost";
        return e;
    }

    // Gateway keys (none ends in "99" or "88").
    static itemapi::CredentialPool pool(int size) {
        itemapi::CredentialPool pool;
        for (int i = 1; i <= size; ++i) {
            pool.add(itemapi::Credential{"key0000" + std::to_string(i), std::string(32, 's')});
        }
        return pool;
    }

private:
    LoopbackHttpServer server_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool release_ = false;
    std::map<std::string, Answer> answers_;
    std::set<std::pair<std::string, std::string>> errorKeys_;
    std::vector<std::pair<std::string, std::string>> calls_;
};

}  // namespace quillet::testing
