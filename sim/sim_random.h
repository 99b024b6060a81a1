#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::sim {

// The simulator's one source of chance: a small, fast generator whose whole sequence follows
// from its seed, so that a seed always gives the same catalogue and the same faults.
class SimRandom {
public:
    explicit SimRandom(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next();

    // A whole number in [low, high]; `low` when the range is empty.
    int range(int low, int high);

    // A number in [0, 1).
    double unit();

    bool chance(double share) { return unit() < share; }

    template <typename T>
    const T& pick(const std::vector<T>& values) {
        return values[static_cast<std::size_t>(range(0, static_cast<int>(values.size()) - 1))];
    }

    // `count` characters drawn from `alphabet`.
    std::string text(std::string_view alphabet, int count);

    // A value that depends on every part and on nothing else, for decisions that must not depend
    // on the order in which requests arrive.
    static std::uint64_t mix(std::uint64_t a, std::uint64_t b);
    static std::uint64_t mix(std::uint64_t seed, std::string_view text);

private:
    std::uint64_t state_;
};

}  // namespace quillet::sim
