#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace quillet::sim {

// The connection a serving thread is working on.
struct ServedConnection {
    std::uint64_t number = 0;  // from 1, in the order the connections were accepted
    int requests = 0;          // requests answered or begun on it so far
};

// The serving threads of the simulator. The server hands each accepted connection over as one
// task, which keeps its thread until the connection closes; the queue numbers the connections,
// so that a handler can tell the first request on a connection from later ones.
class ConnectionQueue : public httplib::TaskQueue {
public:
    ConnectionQueue(std::size_t threads, std::atomic<std::uint64_t>& accepted);

    void enqueue(std::function<void()> task) override;
    void shutdown() override;

    // The connection the calling thread serves; nothing on any other thread.
    static ServedConnection* current();

private:
    httplib::ThreadPool pool_;
    std::atomic<std::uint64_t>& accepted_;
};

}  // namespace quillet::sim
