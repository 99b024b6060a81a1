/*
 * Runs each connection's task on a pool thread with a record on that thread's stack, which
 * current() reaches through a thread-local pointer set just before the task and cleared once it
 * returns.
 */
#include "sim/connection_queue.h"

#include <utility>

namespace quillet::sim {
namespace {

thread_local ServedConnection* servedConnection = nullptr;

}  // namespace

ConnectionQueue::ConnectionQueue(std::size_t threads, std::atomic<std::uint64_t>& accepted)
    : pool_(threads), accepted_(accepted) {}

void ConnectionQueue::enqueue(std::function<void()> task) {
    // Counted before the pool gets the task, so numbers follow the enqueue calls, not the order in
    // which threads start.
    const std::uint64_t number = ++accepted_;
    pool_.enqueue([task = std::move(task), number] {
        ServedConnection connection{number, 0};
        servedConnection = &connection;
        task();
        servedConnection = nullptr;
    });
}

void ConnectionQueue::shutdown() { pool_.shutdown(); }

ServedConnection* ConnectionQueue::current() { return servedConnection; }

}  // namespace quillet::sim
