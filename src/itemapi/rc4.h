#pragma once

#include <string>
#include <string_view>

namespace quillet::itemapi {

// The RC4 stream cipher (ARC4): a fresh 256-byte state scheduled with the key bytes repeated,
// its key stream from the first byte on, combined with the data by exclusive or. Enciphering and
// deciphering are the same. An empty key gives the empty result, since it schedules nothing.
std::string rc4(std::string_view key, std::string_view data);

}  // namespace quillet::itemapi
