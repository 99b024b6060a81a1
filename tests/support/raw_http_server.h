#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillet::testing {

// A loopback server that records the exact bytes of every request it receives and answers with a
// fixed reply, after a delay, or never (the connection then stays open until destruction).
// Connections are served one after the other, except in KeepAlive mode, where each connection
// has a thread of its own and is answered request after request until the client closes it.
class RawHttpServer {
public:
    enum class Mode { Answer, NeverAnswer, KeepAlive };

    // The reply for KeepAlive mode: it leaves the connection open.
    static constexpr const char* kKeptReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

    static constexpr const char* kOkReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

    // Answers `reply` after `delay`, or never.
    explicit RawHttpServer(Mode mode = Mode::Answer, std::chrono::milliseconds delay = {},
                           std::string reply = kOkReply)
        : neverAnswer_(mode == Mode::NeverAnswer),
          keepAlive_(mode == Mode::KeepAlive),
          delay_(delay),
          reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            std::abort();
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~RawHttpServer() {
        stop_ = true;
        thread_.join();
        for (std::thread& connection : connections_) {
            connection.join();
        }
        ::close(listener_);
    }
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }

    // The requests received so far, each as it arrived (head and body).
    std::vector<std::string> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

    // Waits until `count` requests arrived or `limit` passed.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, limit, [&] { return requests_.size() >= count; });
    }

    // Connections accepted and finished (answered, closed by the peer or dropped at the end).
    int connectionsClosed() const { return closed_.load(); }

    // Connections accepted so far.
    int connectionsAccepted() const { return accepted_.load(); }

    // The requests, counted from 1 in the order they came, that get a reset instead of an answer.
    void resetRequests(std::set<std::size_t> numbers) {
        std::lock_guard lock(mutex_);
        resets_ = std::move(numbers);
    }

private:
    static constexpr int kSliceMs = 20;

    bool readable(int fd, int milliseconds) {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, milliseconds) > 0;
    }

    // Whether `data` holds a whole request: the head, and as many body bytes as it announces.
    static bool complete(const std::string& data) {
        std::size_t headEnd = data.find("\r\n\r\n");
        if (headEnd == std::string::npos) {
            return false;
        }
        std::string head = data.substr(0, headEnd);
        for (char& c : head) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        std::size_t at = head.find("\r\ncontent-length:");
        std::size_t body = 0;
        if (at != std::string::npos) {
            body = std::strtoul(head.c_str() + at + 17, nullptr, 10);
        }
        return data.size() >= headEnd + 4 + body;
    }

    // Reads one request; stops early when the peer goes quiet for a while (a TLS greeting, say).
    std::string readRequest(int fd) {
        std::string data;
        int quietMs = 0;
        while (!stop_ && !complete(data) && quietMs < 500) {
            if (!readable(fd, kSliceMs)) {
                quietMs += data.empty() ? 0 : kSliceMs;
                continue;
            }
            char buffer[4096];
            ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
                break;
            }
            data.append(buffer, static_cast<std::size_t>(got));
            quietMs = 0;
        }
        return data;
    }

    void pause(std::chrono::milliseconds span) {
        auto until = std::chrono::steady_clock::now() + span;
        while (!stop_ && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kSliceMs));
        }
    }

    void serve() {
        while (!stop_) {
            if (!readable(listener_, kSliceMs)) {
                continue;
            }
            int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0) {
                continue;
            }
            ++accepted_;
            if (keepAlive_) {
                connections_.emplace_back([this, fd] { serveKept(fd); });
                continue;
            }
            if (record(readRequest(fd))) {
                reset(fd);
                continue;
            }
            if (neverAnswer_) {
                while (!stop_) {
                    pause(std::chrono::milliseconds(kSliceMs));
                }
            } else {
                pause(delay_);
                ::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            }
            ::close(fd);
            ++closed_;
        }
    }

    // Keeps the request; true when it is to be reset.
    bool record(std::string request) {
        bool resetIt = false;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(std::move(request));
            resetIt = resets_.contains(requests_.size());
        }
        arrived_.notify_all();
        return resetIt;
    }

    void reset(int fd) {
        linger abrupt{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
        ::close(fd);
        ++closed_;
    }

    void serveKept(int fd) {
        for (std::string request = readRequest(fd); !request.empty(); request = readRequest(fd)) {
            if (record(std::move(request))) {
                reset(fd);
                return;
            }
            pause(delay_);
            ::send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
        ++closed_;
    }

    bool neverAnswer_;
    bool keepAlive_;
    std::chrono::milliseconds delay_;
    std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> closed_{0};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> requests_;
    std::set<std::size_t> resets_;
    std::thread thread_;
    std::vector<std::thread> connections_;
};

}  // namespace quillet::testing
