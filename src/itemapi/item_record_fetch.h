#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/endpoints.h"
#include "itemapi/credential.h"
#include "net/cancellation.h"

// Fetching one item's XML record from the open-platform gateway or one of the two relays.
namespace quillet::itemapi {

// The fields the item call asks for, exactly as sent (with its repeated names and last blank).
inline constexpr std::string_view kItemFields =
    "prop_img.url,prop_img.properties,item_img.url,desc,title,cid,price,num,post_fee,input_str,input_pids,"
    "seller_cids,props,input_pids,input_str,property_alias,sku,outer_id,approve_status,has_discount,"
    "has_invoice,has_warranty,has_showcase,valid_thru,list_time,modified,delist_time,postage_id,location,"
    "freight_payer,post_fee,express_fee,ems_fee,has_warranty,item_weight,item_size,features,food_security,"
    "wireless_desc ";

enum class ItemService { RelayOne, RelayTwo, Gateway };

// An app key ending in "99" is served by the first relay, one ending in "88" by the second, every
// other by the gateway.
ItemService itemServiceFor(const Credential& credential);

// The relays' form body: "_id=" + item ID + "&m=" + the lower-case MD5 of the item ID followed by
// the app secret.
std::string relayFormBody(std::string_view itemId, std::string_view appSecret);

// The gateway address of `taobao.item.get` for the item, signed with the credential.
std::string itemCallAddress(std::string_view itemId, const Credential& credential, const app::Endpoints& endpoints);

// The answer of the service the credential chooses (a POST of the form body to a relay, or a GET
// of the signed gateway address) through the page request engine with the configured page
// time-out; empty bytes when nothing came back.
// `cancelled`, once given, ends the exchange early with empty bytes. With `freshConnection` the
// request goes over a new connection, never one kept open from an earlier exchange.
std::string fetchItemRecord(std::string_view itemId, const Credential& credential, const app::Endpoints& endpoints,
                            net::Cancellation cancelled = {}, bool freshConnection = false);

}  // namespace quillet::itemapi
