/*
 * Mixes the key into a permutation of 0 to 255, then draws one key byte from it for each data
 * byte, swapping as it goes.
 */
#include "itemapi/rc4.h"

#include <array>
#include <numeric>
#include <utility>

namespace quillet::itemapi {

std::string rc4(std::string_view key, std::string_view data) {
    // With no key bytes, the remainder by key.size() below would divide by zero.
    if (key.empty()) {
        return {};
    }
    std::array<unsigned char, 256> state{};
    std::iota(state.begin(), state.end(), 0);
    unsigned j = 0;
    for (unsigned i = 0; i < state.size(); ++i) {
        // The mask keeps j a valid index: 250 + 10 + 4 is 264 and becomes 8.
        j = (j + state[i] + static_cast<unsigned char>(key[i % key.size()])) & 0xFF;
        std::swap(state[i], state[j]);
    }
    std::string result(data);
    unsigned i = 0;
    j = 0;
    for (char& byte : result) {
        i = (i + 1) & 0xFF;
        j = (j + state[i]) & 0xFF;
        std::swap(state[i], state[j]);
        byte = static_cast<char>(static_cast<unsigned char>(byte) ^ state[(state[i] + state[j]) & 0xFF]);
    }
    return result;
}

}  // namespace quillet::itemapi
