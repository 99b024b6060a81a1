#pragma once

#include <string_view>

#include "app/settings_page.h"
#include "package/item_record.h"

namespace quillet::parsing {
class XmlDocument;
}

// Turning an item answer into an ItemRecord: reading the paths under "item_get_response/item/",
// cleaning the texts, the listing tool's codes, and the seller's price, stock and replacement
// settings.
namespace quillet::package {

// The settings an item is mapped with, read at the moment of mapping.
struct MappingSettings {
    app::LiveSettings live;
    int outputFormat = 5;
};

// Every field but the descriptions and the pictures.
void mapBasicFields(const parsing::XmlDocument& answer, std::string_view itemId,
                    ItemRecord& record, const MappingSettings& settings);

// `desc`, then `wireless_desc`.
void mapDescriptions(const parsing::XmlDocument& answer, ItemRecord& record,
                     const MappingSettings& settings);

// The clean-ups and codes, each on its own.
std::string cleanTitle(std::string_view title);
std::string cleanDescription(std::string_view desc);
std::string cleanWirelessDescription(std::string_view wirelessDesc);
std::string freightPayerCode(std::string_view text, int outputFormat);
std::string approveStatusCode(std::string_view text);
std::string warrantyCode(std::string_view text);
std::string categoryProperties(std::string_view props);

// number(price) x number(percent) / 100, rounded to `decimals` places when that box holds a
// number, written with 13 significant digits.
std::string adjustedPrice(std::string_view price, std::string_view percent,
                          std::string_view decimals);

}  // namespace quillet::package
