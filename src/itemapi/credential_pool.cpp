#include "itemapi/credential_pool.h"

#include "itemapi/rc4.h"
#include "text/gbk_codec.h"
#include "text/gbk_text.h"
#include "text/hex_bytes.h"
#include "text/percent_encoding.h"
#include "net/service_request.h"

namespace quillet::itemapi {

CredentialPool readCredentialAnswer(std::string_view answer, std::string_view userIdentity) {
    CredentialPool pool;
    for (const std::string& entry : text::splitText(answer, ",")) {
        std::vector<std::string> parts = text::splitText(rc4(userIdentity, text::hexToBytes(entry)), ".");
        if (parts.size() >= 2) {
            pool.add(Credential{std::move(parts[0]), std::move(parts[1])});
        }
    }
    return pool;
}

CredentialPoolLoad loadCredentialPool(std::string_view userIdentity, const app::Endpoints& endpoints) {
    net::ServiceRequest request;
    // The identity travels encoded so that the service reads back exactly the bytes of the key.
    request.address = endpoints.serviceBaseUrl + "/logo322.php?un=" + text::percentEncode(userIdentity, text::isReservedByte);
    request.timeoutSeconds = endpoints.serviceTimeoutSeconds;
    CredentialPoolLoad load;
    load.pool = readCredentialAnswer(net::requestService(request), userIdentity);
    if (load.pool.empty()) {
        load.status = net::Status::failure(text::gbk("预定信息 加载失败，请重新启动--"));
    }
    return load;
}

}  // namespace quillet::itemapi
