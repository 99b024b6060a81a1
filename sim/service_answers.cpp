/*
 * Answers calls as the item gateway, the two relays and the configuration service would. The
 * gateway and the relays first check that the caller knows a credential's secret, then share
 * itemOrError for the item itself, so both report missing, malformed and unknown IDs alike.
 * Failures come back as error answers in the text, not as exceptions or codes. Nothing is kept
 * between calls: each answer depends on the arguments and, for the gateway's time stamp, the local
 * clock.
 */
#include "sim/service_answers.h"

#include <cstdlib>
#include <regex>

#include "itemapi/item_record_fetch.h"
#include "itemapi/rc4.h"
#include "text/gbk_codec.h"
#include "text/hex_bytes.h"
#include "text/local_clock.h"
#include "text/md5_hex.h"
#include "text/timestamp_text.h"
#include "sim/item_answer.h"

namespace quillet::sim {
namespace {

// A call's time stamp may differ from the gateway's clock by this much.
constexpr std::int64_t kTimestampToleranceSeconds = 600;

// Returns the first match. An absent parameter and an empty one look the same to callers, who
// treat both as missing.
std::string parameter(const std::vector<itemapi::ApiParameter>& parameters, std::string_view name) {
    for (const itemapi::ApiParameter& p : parameters) {
        if (p.name == name) {
            return p.value;
        }
    }
    return {};
}

bool timestampFresh(const std::string& text) {
    static const std::regex form(R"((\d{4})-(\d{2})-(\d{2}) (\d{2}):(\d{2}):(\d{2}))");
    std::smatch m;
    if (!std::regex_match(text, m, form)) {
        return false;
    }
    text::LocalDateTime stamp;
    stamp.year = std::atoi(m[1].str().c_str());
    stamp.month = std::atoi(m[2].str().c_str());
    stamp.day = std::atoi(m[3].str().c_str());
    stamp.hour = std::atoi(m[4].str().c_str());
    stamp.minute = std::atoi(m[5].str().c_str());
    stamp.second = std::atoi(m[6].str().c_str());
    // Both times are local clock readings, so caller and simulator must share a time zone. The
    // limits count as fresh: at 12:00:00, stamps from 11:50:00 to 12:10:00 pass.
    std::int64_t difference = text::secondsSinceBase(stamp) - text::secondsSinceBase(text::readLocalClock());
    return difference <= kTimestampToleranceSeconds && difference >= -kTimestampToleranceSeconds;
}

// Digits only, so signs and spaces are refused, as is an empty text.
bool isNumber(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string itemOrError(const Catalogue& catalogue, std::string_view itemId) {
    if (itemId.empty()) {
        return errorAnswer(40, "Missing required arguments:num_iid");
    }
    if (!isNumber(itemId)) {
        return errorAnswer(41, "Invalid arguments:num_iid");
    }
    const ItemFacts* item = catalogue.findItem(itemId);
    // A delisted item stays in the catalogue but is answered like one that never existed.
    if (item == nullptr || item->gone) {
        return errorAnswer(15, "Remote service error", "isv.item-not-exist:invalid-numIid",
                           text::gbk("宝贝不存在"));
    }
    return itemAnswer(*item);
}

}  // namespace

// The checks run in a fixed order and the first failure decides the answer: a call with a wrong
// signature and a stale time stamp gets 25, not 31. Tests that aim at a later error need a call
// that passes the earlier checks.
std::string gatewayAnswer(const Catalogue& catalogue, const std::vector<itemapi::ApiParameter>& parameters) {
    const std::string appKey = parameter(parameters, "app_key");
    const itemapi::Credential* credential = nullptr;
    for (const itemapi::Credential& c : catalogue.credentials()) {
        // A key that belongs to a relay does not count here, so it gets the same answer as an
        // unknown key.
        if (c.appKey == appKey && itemapi::itemServiceFor(c) == itemapi::ItemService::Gateway) {
            credential = &c;
        }
    }
    if (credential == nullptr) {
        return errorAnswer(29, "Invalid app Key", "isv.appkey-not-exists");
    }
    const std::string sign = parameter(parameters, "sign");
    if (sign.empty()) {
        return errorAnswer(26, "Missing signature");
    }
    std::vector<itemapi::ApiParameter> signedPart;
    for (const itemapi::ApiParameter& p : parameters) {
        // The signature cannot cover itself, so `sign` is left out; each other parameter received
        // is included, even one the gateway does not otherwise use.
        if (p.name != "sign") {
            signedPart.push_back(p);
        }
    }
    if (itemapi::apiSignature(credential->appSecret, itemapi::signingOrder(std::move(signedPart))) != sign) {
        return errorAnswer(25, "Invalid signature");
    }
    if (!timestampFresh(parameter(parameters, "timestamp"))) {
        return errorAnswer(31, "Invalid timestamp");
    }
    if (parameter(parameters, "method") != "taobao.item.get") {
        return errorAnswer(22, "Invalid method");
    }
    if (parameter(parameters, "format") != "xml") {
        return errorAnswer(23, "Invalid format");
    }
    if (parameter(parameters, "v") != "2.0" || parameter(parameters, "sign_method") != "md5") {
        return errorAnswer(24, "Invalid version or sign method");
    }
    return itemOrError(catalogue, parameter(parameters, "num_iid"));
}

std::string neighbourAnswer(const Catalogue& catalogue, std::string_view itemId) {
    const std::vector<ItemFacts>& items = catalogue.items();
    const ItemFacts* asked = catalogue.findItem(itemId);
    if (asked != nullptr) {
        // The pointer difference is the item's index, which holds only while findItem returns a
        // pointer into this same vector.
        const std::size_t at = static_cast<std::size_t>(asked - items.data());
        // Starts one past the item and wraps round: with 3 items and index 2, step 1 looks at (2 +
        // 1) % 3 = 0. Delisted items are passed over, and when none is left the error below is
        // returned.
        for (std::size_t step = 1; step < items.size(); ++step) {
            const ItemFacts& other = items[(at + step) % items.size()];
            if (!other.gone && other.id != asked->id) {
                return itemAnswer(other);
            }
        }
    }
    return errorAnswer(15, "Remote service error", "isv.item-not-exist:invalid-numIid", text::gbk("宝贝不存在"));
}

std::string relayAnswer(const Catalogue& catalogue, int relay, std::string_view itemId, std::string_view m) {
    const itemapi::ItemService service = relay == 1 ? itemapi::ItemService::RelayOne : itemapi::ItemService::RelayTwo;
    bool known = false;
    for (const itemapi::Credential& c : catalogue.credentials()) {
        // The digest does not say whose secret was used, so each credential of this relay is
        // tried. It is checked before the ID, so an empty ID with a matching digest gets the
        // missing-argument error instead.
        if (itemapi::itemServiceFor(c) == service && text::md5Hex(std::string(itemId) + c.appSecret) == m) {
            known = true;
        }
    }
    if (!known) {
        return errorAnswer(25, "Invalid signature");
    }
    return itemOrError(catalogue, itemId);
}

std::string configurationAnswer(const Catalogue& catalogue, std::string_view identity) {
    if (identity != catalogue.identity()) {
        return {};
    }
    std::string answer;
    bool upper = true;
    bool first = true;
    for (const itemapi::Credential& c : catalogue.credentials()) {
        // The flag flips after each credential: the first is in upper case, the stale entry and
        // the second credential in lower case, the third in upper case again.
        answer += text::bytesToHex(itemapi::rc4(identity, c.appKey + "." + c.appSecret), upper) + ",";
        upper = !upper;
        // Runs once, after the first credential, and the extra comma makes the empty entry: two
        // credentials give "K1,,stale,K2,".
        if (first) {
            // The service's list has holes and stale entries; the tool skips them.
            answer += "," + text::bytesToHex(itemapi::rc4(identity, "expired-entry"), upper) + ",";
            first = false;
        }
    }
    return answer;
}

}  // namespace quillet::sim
