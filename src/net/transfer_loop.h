#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <curl/curl.h>

#include "net/transfer.h"

// The one thread that carries out every exchange of the process, both engines', on one libcurl
// multi handle: it waits for the sockets of all its transfers at once and is woken for new
// transfers and for ends. Connections stay in the multi handle's cache between exchanges; one is
// kept only after an exchange that read its whole answer (curl closes it after any failure, and
// an exchange ended early is removed in the middle, which closes it).
namespace quillet::net {

// The most connections kept open for later exchanges. Five item workers, each fetching up to eight
// pictures at once from one picture host, hold 40 connections there, and the record services and
// the description picture hosts a few more.
inline constexpr std::size_t kMaxCachedConnections = 64;

// What both engines do to start an exchange: a fresh transfer whose options `prepare` sets,
// handed to the loop. A signal given already, or options that cannot be set, finish it at once
// with nothing. The caller waits at most until `deadline`, pumping `pump` if given.
PendingExchange launchTransfer(std::chrono::steady_clock::time_point deadline, std::function<void()> pump,
                               const Cancellation& cancelled, const std::function<bool(Transfer&)>& prepare);

class TransferLoop {
public:
    // Started on first use; never destroyed, so that a process may end with exchanges under way.
    static TransferLoop& instance();

    // Hands the transfer over; from here on only the loop's thread uses its handle, and the loop
    // finishes its state, at once with nothing when the loop cannot run.
    void start(std::unique_ptr<Transfer> transfer);

    // Ends the transfer at once, with nothing, and closes its connection; nothing when it has
    // ended already. Any thread; never throws.
    void end(std::uint64_t id);

    // Exchanges handed over and not yet ended.
    std::size_t unfinished();
    bool waitUntilNoneUnfinished(std::chrono::milliseconds limit);

    // Closes every kept connection: at once when no exchange is under way, otherwise once none is.
    void closeIdleConnections();

private:
    TransferLoop() = default;

    // With `mutex_` held.
    bool startThread();
    void run();
    void turn();
    void begin(std::unique_ptr<Transfer> transfer);
    void stop(std::uint64_t id);
    void collectDone();
    void complete(std::unique_ptr<Transfer> transfer, CURLcode code);
    void finish(std::unique_ptr<Transfer> transfer, bool completed, std::string body = {},
                std::string cookies = {}, std::string headers = {});
    bool replaceMulti();

    std::mutex mutex_;
    std::condition_variable changed_;
    // Replaced only by the loop's thread, under the lock; other threads use it only under the lock.
    CURLM* multi_ = nullptr;
    bool threadRunning_ = false;
    std::uint64_t nextId_ = 1;
    std::vector<std::unique_ptr<Transfer>> incoming_;
    std::vector<std::uint64_t> ending_;
    bool closeWanted_ = false;
    std::uint64_t closeRounds_ = 0;
    std::size_t unfinished_ = 0;

    // The loop's thread only.
    std::map<std::uint64_t, std::unique_ptr<Transfer>> active_;
};

// Closes every connection kept open for later exchanges (see TransferLoop::closeIdleConnections).
void closeIdleConnections();

// Connections the loop holds open, kept or in use.
std::size_t openConnections();

}  // namespace quillet::net
