#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/endpoints.h"
#include "base/status.h"
#include "itemapi/credential.h"
#include "net/cancellation.h"

namespace quillet::itemapi {

// The credentials the configuration service gave, in its order. Filled once at start-up and only
// read afterwards, so the item workers share it without a lock.
class CredentialPool {
public:
    void add(Credential credential) { entries_.push_back(std::move(credential)); }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const Credential& at(std::size_t index) const { return entries_.at(index); }

private:
    std::vector<Credential> entries_;
};

// Reads the configuration service's answer: comma-separated entries (a trailing empty part after
// the last comma is no entry), each hexadecimal text of bytes enciphered with RC4 under the user
// identity, deciphering to "appKey.appSecret"; an entry that does not give two parts around a "."
// is skipped. Blanks, tabs and line ends around an entry are not part of it.
CredentialPool readCredentialAnswer(std::string_view answer, std::string_view userIdentity);

struct CredentialPoolLoad {
    CredentialPool pool;
    // Failure when the pool stayed empty, with the message the start-up shows before it ends.
    base::Status status = base::Status::success();
};

// Asks the configuration service (`serviceBaseUrl` + "/logo322.php?un=" + the identity) through
// the service request engine and reads its answer. `cancelled`, once given, ends the exchange at
// once with an empty pool.
CredentialPoolLoad loadCredentialPool(std::string_view userIdentity, const app::Endpoints& endpoints,
                                      net::Cancellation cancelled = {});

}  // namespace quillet::itemapi
