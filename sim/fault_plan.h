#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace quillet::sim {

// The services the simulator plays; each request is served by one of them.
enum class Role { ItemPage, ShopPage, Gateway, RelayOne, RelayTwo, Config, Picture, Other };

// Names for the command line and the log: item, shop, gateway, relay1, relay2, config, picture,
// other.
std::string_view roleName(Role role);

// What a request suffers instead of (or on top of) its proper answer.
enum class Fault {
    None,
    Error,         // an error answer of the role: error_response, an error page, a 404 picture
    Reset,         // the connection is reset before any answer
    Stall,         // no answer at all until the client gives up or the simulator stops
    Truncate,      // the answer's body stops half-way and the connection closes
    EmptyPicture,  // a picture answered with no bytes
    SlowPicture,   // a picture sent in small pieces over `slowPictureMs`
    Swap,          // an item service answers with the record of another item
};

std::string_view faultName(Fault fault);

struct FaultOptions {
    int latencyMs = 0;  // added to every answer of the roles below
    int jitterMs = 0;   // the latency varies by up to this much either way
    // Added to the first answer on each new connection of the roles below: what the handshakes
    // of a connection cost on a real network.
    int connectLatencyMs = 0;
    double errorShare = 0.0;
    double resetShare = 0.0;
    double stallShare = 0.0;
    double truncateShare = 0.0;
    double emptyPictureShare = 0.0;
    double slowPictureShare = 0.0;
    // Faults of pictures only, on top of the shares above: an error answer (404) and an answer
    // cut off half-way, so that a run can meet broken pictures without broken item answers.
    double pictureErrorShare = 0.0;
    double truncatePictureShare = 0.0;
    // Item service requests answered with another item's record, as a mixed-up connection or
    // cache would, on top of the shares above.
    double swapShare = 0.0;
    int slowPictureMs = 2000;
    // The roles that latency, errors, resets, stalls and truncation hit: every role but the
    // configuration service, unless named (a tool without credentials cannot start at all).
    std::set<Role> roles{Role::ItemPage, Role::ShopPage, Role::Gateway, Role::RelayOne,
                         Role::RelayTwo, Role::Picture,  Role::Other};

    bool any() const;
};

// Reads a comma-separated list of role names ("relay" stands for both relays); false on an
// unknown name.
bool parseRoles(std::string_view text, std::set<Role>& roles);

// Decides the fault of every request from the seed, the request's key (what it asks for) and how
// often that key was asked before, so that a run meets the same faults in the same places
// whatever the order in which its requests arrive.
class FaultPlan {
public:
    struct Decision {
        Fault fault = Fault::None;
        std::chrono::microseconds delay{0};  // exact: a jitter of a fraction of a millisecond stays
        int attempt = 1;  // the how-many-th request for this key
    };

    explicit FaultPlan(std::uint64_t seed) : seed_(seed) {}

    void setOptions(const FaultOptions& options);
    FaultOptions options() const;
    // Later requests count their attempts from the first again, as if none had come.
    void forgetAttempts();

    // Counts the request and decides; `newConnection` tells that it is the first on its
    // connection.
    Decision decide(Role role, std::string_view key, bool newConnection = false);

    // The decision for the `attempt`-th request for `key`, without counting.
    static Decision decideFor(std::uint64_t seed, const FaultOptions& options, Role role, std::string_view key,
                              int attempt, bool newConnection = false);

private:
    std::uint64_t seed_;
    mutable std::mutex mutex_;
    FaultOptions options_;
    std::map<std::string, int, std::less<>> attempts_;
};

}  // namespace quillet::sim
