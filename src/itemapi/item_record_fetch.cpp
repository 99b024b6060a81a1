/*
 * Gets one item's record with a single request whose form depends on the credential. The end of
 * the app key picks the service: the gateway takes a signed address, a relay takes a posted form
 * body. Both ways end in the same page request, so time-out, cancellation and connection choice
 * are set once for either.
 */
#include "itemapi/item_record_fetch.h"

#include "itemapi/signed_address.h"
#include "text/md5_hex.h"
#include "net/page_request.h"

namespace quillet::itemapi {

ItemService itemServiceFor(const Credential& credential) {
    std::string_view key = credential.appKey;
    // A key shorter than two characters matches neither ending and falls to the gateway.
    if (key.ends_with("99")) {
        return ItemService::RelayOne;
    }
    if (key.ends_with("88")) {
        return ItemService::RelayTwo;
    }
    return ItemService::Gateway;
}

std::string relayFormBody(std::string_view itemId, std::string_view appSecret) {
    // For item "12" and secret "ab" the hash is taken over "12ab"; the secret itself is not in the
    // body.
    std::string signText(itemId);
    signText += appSecret;
    return "_id=" + std::string(itemId) + "&m=" + text::md5Hex(signText);
}

std::string itemCallAddress(std::string_view itemId, const Credential& credential, const app::Endpoints& endpoints) {
    std::vector<ApiParameter> parameters{{"fields", std::string(kItemFields)}, {"num_iid", std::string(itemId)}};
    // The empty session argument becomes an entry that signingOrder drops, so neither address nor
    // signature carries it.
    return buildSignedAddress(endpoints.openPlatformGateway, credential.appKey, credential.appSecret, "", "xml", "md5",
                              "taobao.item.get", parameters);
}

std::string fetchItemRecord(std::string_view itemId, const Credential& credential, const app::Endpoints& endpoints,
                            net::Cancellation cancelled, bool freshConnection) {
    net::PageRequest request;
    request.timeoutSeconds = endpoints.pageTimeoutSeconds;
    request.freshConnection = freshConnection;
    request.cancelled = std::move(cancelled);
    ItemService service = itemServiceFor(credential);
    if (service == ItemService::Gateway) {
        request.address = itemCallAddress(itemId, credential, endpoints);
        // The address is empty when the app key or secret is, and then no request is made.
        if (request.address.empty()) {
            return {};
        }
    } else {
        request.address = service == ItemService::RelayOne ? endpoints.relayOneUrl : endpoints.relayTwoUrl;
        request.method = "POST";
        request.body = relayFormBody(itemId, credential.appSecret);
    }
    return net::requestPage(std::move(request));
}

}  // namespace quillet::itemapi
