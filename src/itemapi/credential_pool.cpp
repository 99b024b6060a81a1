#include "itemapi/credential_pool.h"

#include <utility>

#include "itemapi/rc4.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "text/hex_bytes.h"
#include "text/percent_encoding.h"
#include "net/service_request.h"

namespace quillet::itemapi {
namespace {

// Blanks and line ends are no hexadecimal digits: left in, each pair of them would become one more
// byte of the deciphered secret (an answer ending in "\r\n" gives a 33-byte one).
std::string_view withoutSurroundingBlanks(std::string_view entry) {
    constexpr std::string_view blanks = " \t\r\n";
    std::size_t first = entry.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return entry.substr(first, entry.find_last_not_of(blanks) - first + 1);
}

}  // namespace

CredentialPool readCredentialAnswer(std::string_view answer, std::string_view userIdentity) {
    CredentialPool pool;
    for (const std::string& entry : text::splitText(answer, ",")) {
        std::string bytes = text::hexToBytes(withoutSurroundingBlanks(entry));
        std::vector<std::string> parts = text::splitText(rc4(userIdentity, bytes), ".");
        if (parts.size() >= 2) {
            pool.add(Credential{std::move(parts[0]), std::move(parts[1])});
        }
    }
    return pool;
}

CredentialPoolLoad loadCredentialPool(std::string_view userIdentity, const app::Endpoints& endpoints,
                                      net::Cancellation cancelled) {
    net::ServiceRequest request;
    // The identity travels encoded so that the service reads back exactly the bytes of the key.
    request.address = endpoints.serviceBaseUrl + "/logo322.php?un=" + text::percentEncode(userIdentity, text::isReservedByte);
    request.timeoutSeconds = endpoints.serviceTimeoutSeconds;
    request.cancelled = std::move(cancelled);
    CredentialPoolLoad load;
    load.pool = readCredentialAnswer(net::requestService(request), userIdentity);
    if (load.pool.empty()) {
        load.status = base::Status::failure(text::gbk("预定信息 加载失败，请重新启动--"));
    }
    return load;
}

}  // namespace quillet::itemapi
