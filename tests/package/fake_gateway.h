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
    // Foreign answers the record of another item (stating that item's ID) every time, ForeignOnce
    // the first time only and then the item's own record, stating its ID.
    enum class Answer { Item, Error, Empty, Hang, Late, Foreign, ForeignOnce };

    FakeGateway() {
        server_.http().Get("/router/rest", [this](const httplib::Request& request, httplib::Response& response) {
            std::string id = request.get_param_value("num_iid");
            std::string key = request.get_param_value("app_key");
            Answer answer = Answer::Item;
            {
                std::unique_lock lock(mutex_);
                calls_.emplace_back(id, key);
                ports_.emplace_back(id, request.remote_port);
                if (auto it = answers_.find(id); it != answers_.end()) {
                    answer = it->second;
                    if (answer == Answer::ForeignOnce) {
                        it->second = Answer::Item;
                        stated_[id] = id;
                        answer = Answer::Foreign;
                    }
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
                case Answer::Item: {
                    std::lock_guard lock(mutex_);
                    auto stated = stated_.find(id);
                    response.set_content(stated == stated_.end() ? itemXml(id) : itemXml(id, stated->second),
                                         "text/xml;charset=UTF-8");
                    break;
                }
                case Answer::Foreign:
                    response.set_content(itemXml(id + "0", id + "0"), "text/xml;charset=UTF-8");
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

    // The record of item `id`; with `statedId`, it names that item ID as "num_iid".
    static std::string itemXml(const std::string& id, const std::string& statedId = {}) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\" ?><item_get_response><item><title>商品 " + id +
               "</title><cid>1</cid><price>" + id + ".50</price><num>3</num>" +
               (statedId.empty() ? "" : "<num_iid>" + statedId + "</num_iid>") + "</item></item_get_response>";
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
    // The client port of each request for item `id`, in order: a new port is a new connection.
    std::vector<int> portsFor(const std::string& id) {
        std::lock_guard lock(mutex_);
        std::vector<int> ports;
        for (const auto& [callId, port] : ports_) {
            if (callId == id) {
                ports.push_back(port);
            }
        }
        return ports;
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
    std::vector<std::pair<std::string, int>> ports_;
    std::map<std::string, std::string> stated_;
};

}  // namespace quillet::testing
