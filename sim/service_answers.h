#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "itemapi/signed_address.h"
#include "sim/catalogue.h"

// The answers of the item services and of the configuration service, with the checks each
// service makes on what it receives.
namespace quillet::sim {

// The gateway's answer to one call, given the call's decoded query parameters: the item answer,
// or an error answer for an unknown or misrouted app key, a wrong signature, a stale or
// malformed time stamp, another method, format or version, a missing or unknown item.
std::string gatewayAnswer(const Catalogue& catalogue, const std::vector<itemapi::ApiParameter>& parameters);

// A relay's answer to the form fields `_id` and `m`. Relay 1 serves the credentials whose app
// key ends in "99", relay 2 those ending in "88": `m` must be the lower-case MD5 of the ID
// followed by the secret of one of them.
std::string relayAnswer(const Catalogue& catalogue, int relay, std::string_view itemId, std::string_view m);

// The record of the item listed after `itemId` (the first item after the last), as a mixed-up
// answer would bring it in place of the item asked for; an error answer for an unknown item.
std::string neighbourAnswer(const Catalogue& catalogue, std::string_view itemId);

// The configuration service's answer for a user: for the identity it knows, the credentials in
// pool order, each the hexadecimal RC4 cipher text of "key.secret" under the identity (upper
// and lower case hex by turns), with an empty entry, an entry without a "." and a trailing
// comma the tool must skip; for anybody else nothing.
std::string configurationAnswer(const Catalogue& catalogue, std::string_view identity);

}  // namespace quillet::sim
