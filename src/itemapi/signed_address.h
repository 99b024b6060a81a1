#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/local_clock.h"

// Signed requests to the open platform's REST gateway.
namespace quillet::itemapi {

struct ApiParameter {
    std::string name;
    std::string value;
};

// The gateway's time stamp: "2014-05-04 09:03:07" (every field but the year two digits).
std::string apiTimestampText(const text::LocalDateTime& time);

// The entries in signing order: sorted by name, comparing bytes as unsigned values (so "B" comes
// before "a" and a name before any longer name it begins), then every entry with an empty name
// or value dropped. The sort exchanges entry i with a later entry j whenever i's name is greater,
// which fixes the order of entries that share a name.
std::vector<ApiParameter> signingOrder(std::vector<ApiParameter> entries);

// The MD5 of the secret, every entry's name and value, and the secret again, in upper-case
// hexadecimal. `entries` must already be in signing order.
std::string apiSignature(std::string_view appSecret, const std::vector<ApiParameter>& entries);

// The complete GET address of one call: the gateway (a host, or an address with its scheme),
// "/router/rest?", the caller's parameters with app_key, format ("xml" when empty), sign_method
// ("md5" when empty), v, method, session and timestamp, in signing order as name=value joined
// by "&" with values unencoded, and "&sign=" with the signature. Empty when `appKey` or
// `appSecret` is empty.
std::string buildSignedAddress(std::string_view gateway, std::string_view appKey, std::string_view appSecret,
                               std::string_view sessionKey, std::string_view format, std::string_view signMethod,
                               std::string_view apiMethod, const std::vector<ApiParameter>& parameters,
                               const text::LocalDateTime& time);

// The same, stamped with one reading of the local clock.
std::string buildSignedAddress(std::string_view gateway, std::string_view appKey, std::string_view appSecret,
                               std::string_view sessionKey, std::string_view format, std::string_view signMethod,
                               std::string_view apiMethod, const std::vector<ApiParameter>& parameters);

}  // namespace quillet::itemapi
