/*
 * Decides which delay and fault a request meets. decide() counts the request under its key and
 * hands the count with a copy of the options to decideFor(), which keeps no state: the same seed,
 * options, role, key, attempt and connection flag give the same decision. The random numbers come
 * from hashing those inputs, not from a running generator, so the arrival order of different keys
 * does not matter. The options and the counts are shared between threads and guarded by one mutex.
 */
#include "sim/fault_plan.h"

#include <cmath>

#include <algorithm>

#include "text/gbk_text.h"
#include "sim/sim_random.h"

namespace quillet::sim {
namespace {

// parseRoles() searches this table, so a role left out of it could not be named on its own.
constexpr Role kRoles[] = {Role::ItemPage, Role::ShopPage, Role::Gateway, Role::RelayOne,
                           Role::RelayTwo, Role::Config,   Role::Picture, Role::Other};

// The role stays out of the draw: the tool may ask any of the three item services for the same
// record, and the how-many-th request for it decides, not which service answers.
double draw(std::uint64_t seed, std::string_view key, int attempt, std::string_view purpose) {
    // Each purpose gets its own number for the same request, so the jitter drawn says nothing
    // about the fault drawn.
    std::uint64_t h = SimRandom::mix(seed, key);
    h = SimRandom::mix(h, static_cast<std::uint64_t>(attempt));
    SimRandom random(SimRandom::mix(h, purpose));
    return random.unit();
}

}  // namespace

std::string_view roleName(Role role) {
    switch (role) {
        case Role::ItemPage: return "item";
        case Role::ShopPage: return "shop";
        case Role::Gateway: return "gateway";
        case Role::RelayOne: return "relay1";
        case Role::RelayTwo: return "relay2";
        case Role::Config: return "config";
        case Role::Picture: return "picture";
        case Role::Other: return "other";
    }
    return "other";
}

std::string_view faultName(Fault fault) {
    switch (fault) {
        case Fault::None: return "none";
        case Fault::Error: return "error";
        case Fault::Reset: return "reset";
        case Fault::Stall: return "stall";
        case Fault::Truncate: return "truncate";
        case Fault::EmptyPicture: return "empty-picture";
        case Fault::SlowPicture: return "slow-picture";
        case Fault::Swap: return "swap";
    }
    return "none";
}

// Leaves out the role set and slowPictureMs, which cause nothing unless a delay or a share is set
// as well.
bool FaultOptions::any() const {
    return latencyMs > 0 || jitterMs > 0 || connectLatencyMs > 0 || errorShare > 0 || resetShare > 0 ||
           stallShare > 0 || truncateShare > 0 || emptyPictureShare > 0 || slowPictureShare > 0 ||
           pictureErrorShare > 0 || truncatePictureShare > 0 || swapShare > 0;
}

bool parseRoles(std::string_view text, std::set<Role>& roles) {
    // Collected apart and handed over only at the end, so an unknown name leaves the caller's set
    // untouched. Success replaces that set instead of adding to it.
    std::set<Role> parsed;
    for (const std::string& part : text::splitText(text, ",")) {
        std::string name = text::trimBlanks(part);
        if (name == "relay") {
            parsed.insert(Role::RelayOne);
            parsed.insert(Role::RelayTwo);
            continue;
        }
        auto it = std::find_if(std::begin(kRoles), std::end(kRoles), [&](Role r) { return roleName(r) == name; });
        if (it == std::end(kRoles)) {
            return false;
        }
        parsed.insert(*it);
    }
    roles = std::move(parsed);
    return true;
}

void FaultPlan::setOptions(const FaultOptions& options) {
    std::lock_guard lock(mutex_);
    options_ = options;
}

void FaultPlan::forgetAttempts() {
    std::lock_guard lock(mutex_);
    attempts_.clear();
}

FaultOptions FaultPlan::options() const {
    std::lock_guard lock(mutex_);
    return options_;
}

FaultPlan::Decision FaultPlan::decide(Role role, std::string_view key, bool newConnection) {
    FaultOptions options;
    int attempt = 0;
    {
        std::lock_guard lock(mutex_);
        options = options_;
        auto it = attempts_.find(key);
        if (it == attempts_.end()) {
            it = attempts_.emplace(std::string(key), 0).first;
        }
        // New keys start at 0, so the first request is attempt 1. Counting happens whatever the
        // role, even for one the options spare.
        attempt = ++it->second;
    }
    return decideFor(seed_, options, role, key, attempt, newConnection);
}

FaultPlan::Decision FaultPlan::decideFor(std::uint64_t seed, const FaultOptions& options, Role role,
                                         std::string_view key, int attempt, bool newConnection) {
    Decision decision;
    decision.attempt = attempt;
    // A role outside the set gets no delay and no fault at all, swaps and picture faults included.
    if (!options.roles.contains(role)) {
        return decision;
    }
    if (options.latencyMs > 0 || options.jitterMs > 0) {
        // Maps the draw onto a swing either way. With latency 100, jitter 40 and a draw of 0.25,
        // the swing is -20 and the delay 80 ms, or 80000 microseconds. A jitter larger than the
        // latency could go below zero, hence the clamp.
        double swing = (draw(seed, key, attempt, "jitter") * 2 - 1) * options.jitterMs;
        const auto micros = std::llround((options.latencyMs + swing) * 1000.0);
        decision.delay = std::chrono::microseconds(std::max<long long>(0, micros));
    }
    if (newConnection) {
        decision.delay += std::chrono::milliseconds(options.connectLatencyMs);
    }
    // One draw is held against bands stacked end to end, each test raising the bound by its share.
    // With a reset share of 0.1 and a stall share of 0.2, a draw of 0.25 misses the first band and
    // falls below 0.3, so it stalls. Once the shares add up to 1, later bands are out of reach.
    double u = draw(seed, key, attempt, "fault");
    double bound = options.resetShare;
    if (u < bound) {
        decision.fault = Fault::Reset;
        return decision;
    }
    if (u < (bound += options.stallShare)) {
        decision.fault = Fault::Stall;
        return decision;
    }
    if (u < (bound += options.truncateShare)) {
        decision.fault = Fault::Truncate;
        return decision;
    }
    if (u < (bound += options.errorShare)) {
        decision.fault = Fault::Error;
        return decision;
    }
    const bool itemService = role == Role::Gateway || role == Role::RelayOne || role == Role::RelayTwo;
    // The swap band lies directly above the error band but exists for item services only; for
    // other roles a draw there counts as no fault so far.
    if (itemService && u < bound + options.swapShare) {
        decision.fault = Fault::Swap;
        return decision;
    }
    if (role == Role::Picture) {
        // A second draw, made only for pictures that escaped the faults above, so these shares
        // apply to what is left: with 0.1 lost above, an empty share of 0.5 hits about 0.45 of all
        // pictures.
        double p = draw(seed, key, attempt, "picture");
        double pictureBound = options.emptyPictureShare;
        if (p < pictureBound) {
            decision.fault = Fault::EmptyPicture;
        } else if (p < (pictureBound += options.slowPictureShare)) {
            decision.fault = Fault::SlowPicture;
        } else if (p < (pictureBound += options.pictureErrorShare)) {
            decision.fault = Fault::Error;
        } else if (p < (pictureBound += options.truncatePictureShare)) {
            decision.fault = Fault::Truncate;
        }
    }
    return decision;
}

}  // namespace quillet::sim
