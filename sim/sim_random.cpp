/*
 * Derives numbers, fractions and texts from one 64-bit state. Each draw advances it, so adding or
 * reordering calls changes what later ones return; the static mix() functions use a temporary
 * generator instead.
 */
#include "sim/sim_random.h"

namespace quillet::sim {

std::uint64_t SimRandom::next() {
    // splitmix64: every seed, zero included, gives a well-spread sequence.
    state_ += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int SimRandom::range(int low, int high) {
    if (high <= low) {
        return low;
    }
    // The added one makes the upper end reachable: range(3, 5) has a span of 3.
    auto span = static_cast<std::uint64_t>(high - low) + 1;
    return low + static_cast<int>(next() % span);
}

double SimRandom::unit() {
    // Keeps the top 53 bits, as many as a double holds exactly, so the result cannot round up to
    // 1.
    return static_cast<double>(next() >> 11) * 0x1.0p-53;
}

std::string SimRandom::text(std::string_view alphabet, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        // The alphabet must not be empty, or this divides by zero.
        result.push_back(alphabet[next() % alphabet.size()]);
    }
    return result;
}

std::uint64_t SimRandom::mix(std::uint64_t a, std::uint64_t b) {
    SimRandom random(a ^ (b * 0xD6E8FEB86659FD93ull));
    return random.next();
}

std::uint64_t SimRandom::mix(std::uint64_t seed, std::string_view text) {
    // FNV-1a over the bytes, then mixed with the seed.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    for (char c : text) {
        // The cast stops bytes above 127 from being sign-extended into the upper bits.
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    return mix(seed, hash);
}

}  // namespace quillet::sim
