#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/endpoints.h"
#include "base/status.h"
#include "sim/catalogue.h"
#include "sim/fault_plan.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace quillet::sim {

struct SimulatorOptions {
    CatalogueOptions catalogue;
    FaultOptions faults;
    int port = 0;  // 0: a free port
    // Threads that serve connections; a stalled or slow answer holds one for its whole time.
    int threads = 64;
    bool recordRequests = true;
};

// One request as the simulator saw and treated it.
struct RequestRecord {
    Role role = Role::Other;
    std::string method;
    std::string host;    // the Host header, lower case, port included
    std::string target;  // path and query as received
    std::string body;
    Fault fault = Fault::None;
    int attempt = 1;  // the how-many-th request for the same thing
    int delayMs = 0;  // the latency it was given
    std::uint64_t connection = 0;  // the number of the connection it came on, from 1
    int status = 0;   // the status answered (0 for a reset or a stall)
};

// The marketplace on loopback: item pages, shops, pictures, the open-platform gateway, both
// relays and the configuration service on one port of 127.0.0.1, told apart by Host header and
// path. Everything it serves follows from its options.
class Simulator {
public:
    explicit Simulator(SimulatorOptions options = {});
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Binds the port, builds the catalogue for it and serves on threads of its own.
    base::Status start();
    // Wakes stalled requests and waits for every serving thread. Also done by the destructor.
    void stop();
    bool running() const;

    int port() const { return port_; }
    const Catalogue& catalogue() const { return catalogue_; }
    const SimHosts& hosts() const { return catalogue_.hosts(); }

    // Endpoint settings that point every service at this simulator, with the identity the
    // configuration service knows; the time-outs stay at their defaults.
    app::Endpoints endpoints() const;
    // Writes those endpoints into HOME/options/endpoints.ini, keeping every other line a file
    // there already has.
    base::Status writeEndpoints(const std::filesystem::path& home) const;

    // Faults can change while the simulator runs; requests that arrive afterwards see the new
    // ones.
    void setFaults(const FaultOptions& faults);
    FaultOptions faults() const;
    // Requests that arrive afterwards meet the faults a fresh simulator would give them, so that
    // a second run of the same requests meets those of the first.
    void forgetAttempts();

    std::uint64_t requestCount(Role role) const;
    std::uint64_t totalRequests() const;
    // Connections that carried a request, by the role of their first request.
    std::uint64_t connectionCount(Role role) const;
    std::uint64_t totalConnections() const;
    // The delays really served: from each delayed request's arrival to its answer, summed over
    // the requests answered so far, and their number. A bench's bound comes from these rather
    // than from the latency it asked for.
    double servedDelaySeconds() const;
    std::uint64_t delayedAnswers() const;
    std::vector<RequestRecord> requests() const;
    void clearRequests();

private:
    struct Answer;

    void handle(const httplib::Request& request, httplib::Response& response);
    Answer answer(Role role, Fault fault, const httplib::Request& request, std::string_view host);
    void record(RequestRecord entry);
    // Sleeps, waking early when the simulator stops; false when it stopped.
    bool pause(std::chrono::steady_clock::duration span);
    bool pauseUntil(std::chrono::steady_clock::time_point until);
    void stall(const httplib::Request& request);

    SimulatorOptions options_;
    Catalogue catalogue_;
    FaultPlan faultPlan_;
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    int port_ = 0;

    std::mutex stopMutex_;
    std::condition_variable stopSignal_;
    bool stopping_ = false;

    std::array<std::atomic<std::uint64_t>, 8> counts_{};
    std::array<std::atomic<std::uint64_t>, 8> connectionCounts_{};
    std::atomic<std::uint64_t> connectionsAccepted_{0};
    std::atomic<std::int64_t> servedDelayNanos_{0};
    std::atomic<std::uint64_t> delayedAnswers_{0};
    mutable std::mutex recordMutex_;
    std::vector<RequestRecord> records_;
};

}  // namespace quillet::sim
