#pragma once

#include <string>

namespace quillet::itemapi {

// One open-platform credential. The secret signs requests and stays in memory only: nothing
// logs, prints or stores it.
struct Credential {
    std::string appKey;     // 8 characters; its last two choose the service that answers
    std::string appSecret;  // 32 characters
};

}  // namespace quillet::itemapi
