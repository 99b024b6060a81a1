#pragma once

#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/transfer_loop.h"

namespace quillet::testing {

// An HTTP server on 127.0.0.1 at a free port, run on a thread of its own until destruction.
// Register the handlers on `http()`, then call `start()`.
class LoopbackHttpServer {
public:
    LoopbackHttpServer() = default;
    ~LoopbackHttpServer() {
        if (thread_.joinable()) {
            // A serving thread waits on a kept-alive connection until the client closes it.
            net::closeIdleConnections();
            server_.stop();
            thread_.join();
        }
    }
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    httplib::Server& http() { return server_; }

    void start() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    int port() const { return port_; }

    // "http://127.0.0.1:PORT" followed by `path`, or the same with another host name (names
    // under "localhost" reach loopback too).
    std::string url(const std::string& path, const std::string& host = "127.0.0.1") const {
        return "http://" + host + ":" + std::to_string(port_) + path;
    }

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace quillet::testing
