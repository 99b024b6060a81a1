/*
 * Builds a gateway address whose last parameter is a signature over the others. The caller's
 * parameters and the fixed ones are merged into one list, which signingOrder sorts and strips of
 * empty entries. That same list then feeds both the query text and apiSignature, so the two cannot
 * disagree on order or content.
 */
#include "itemapi/signed_address.h"

#include <cstdio>
#include <utility>

#include "text/gbk_text.h"
#include "text/md5_hex.h"

namespace quillet::itemapi {

// Month to second are padded to two digits, so month 3 is written "03"; the year is written as it
// is.
std::string apiTimestampText(const text::LocalDateTime& time) {
    char text[64];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", time.year, time.month, time.day, time.hour,
                  time.minute, time.second);
    return text;
}

// Sorts by name in byte order and leaves entries with equal names side by side. For an item call
// the result is app_key, fields, format, method, num_iid, sign_method, timestamp, v.
std::vector<ApiParameter> signingOrder(std::vector<ApiParameter> entries) {
    // std::string_view compares through char_traits<char>, which orders bytes as unsigned char.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        for (std::size_t j = i + 1; j < entries.size(); ++j) {
            if (std::string_view(entries[i].name).compare(entries[j].name) > 0) {
                std::swap(entries[i], entries[j]);
            }
        }
    }
    // Entries without a value go here, before address or signature is made, so that both leave
    // them out.
    std::erase_if(entries, [](const ApiParameter& e) { return e.name.empty() || e.value.empty(); });
    return entries;
}

// Expects entries already in signing order, as it does not sort. Secret "k" with a=1 and b=2 gives
// the text "ka1b2k", whose MD5 is returned in upper case.
std::string apiSignature(std::string_view appSecret, const std::vector<ApiParameter>& entries) {
    std::string signText(appSecret);
    for (const ApiParameter& entry : entries) {
        signText += entry.name;
        signText += entry.value;
    }
    signText += appSecret;
    return text::upperText(text::md5Hex(signText));
}

std::string buildSignedAddress(std::string_view gateway, std::string_view appKey, std::string_view appSecret,
                               std::string_view sessionKey, std::string_view format, std::string_view signMethod,
                               std::string_view apiMethod, const std::vector<ApiParameter>& parameters,
                               const text::LocalDateTime& time) {
    // The empty result tells the caller that no signed call can be made.
    if (appKey.empty() || appSecret.empty()) {
        return {};
    }
    std::vector<ApiParameter> entries = parameters;
    entries.push_back({"app_key", std::string(appKey)});
    entries.push_back({"format", format.empty() ? "xml" : std::string(format)});
    entries.push_back({"sign_method", signMethod.empty() ? "md5" : std::string(signMethod)});
    entries.push_back({"v", "2.0"});
    entries.push_back({"method", std::string(apiMethod)});
    entries.push_back({"session", std::string(sessionKey)});
    entries.push_back({"timestamp", apiTimestampText(time)});
    entries = signingOrder(std::move(entries));

    std::string address(gateway);
    bool hasScheme = text::findText(address, "http://", 1, true) == 1 || text::findText(address, "https://", 1, true) == 1;
    if (!hasScheme) {
        address = "http://" + address;
    }
    address += "/router/rest?";
    // Each pair ends in "&", so "sign=" can follow directly. The signature is not part of the list
    // it covers.
    for (const ApiParameter& entry : entries) {
        address += entry.name + "=" + entry.value + "&";
    }
    return address + "sign=" + apiSignature(appSecret, entries);
}

// Reads the clock at the call; the overload with a given time yields the same address for the same
// input.
std::string buildSignedAddress(std::string_view gateway, std::string_view appKey, std::string_view appSecret,
                               std::string_view sessionKey, std::string_view format, std::string_view signMethod,
                               std::string_view apiMethod, const std::vector<ApiParameter>& parameters) {
    return buildSignedAddress(gateway, appKey, appSecret, sessionKey, format, signMethod, apiMethod, parameters,
                              text::readLocalClock());
}

}  // namespace quillet::itemapi
