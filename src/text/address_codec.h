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

// The port after the host's ":", else 80.
std::int32_t addressPort(std::string_view address);

}  // namespace quillet::text
