#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Splitting a plain HTTP address into host, path and port.
namespace quillet::text {

// The host after "http://" (or from the start) up to the first "/", lower-cased; cut before
// its ":" unless `keepPort`.
std::string addressHost(std::string_view address, bool keepPort = false);

// Everything from the first "/" after the host, query included; "/" when there is none.
std::string addressPath(std::string_view address);

// What addressPort gives for a port that is no number from 0 to 65535; no valid port equals it.
inline constexpr std::int32_t kInvalidPort = -1;

// The port after the host's ":", else 80; kInvalidPort when the number there lies outside 0 to
// 65535 ("h:4294967376", "h:1e999", "h:-1").
std::int32_t addressPort(std::string_view address);

// The address up to its first "#": a fragment only concerns the reader of a page and is never sent.
std::string_view addressWithoutFragment(std::string_view address);

}  // namespace quillet::text
