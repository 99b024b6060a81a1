#pragma once

#include <string>
#include <string_view>

#include "package/item_record.h"

// The import format of the marketplace's listing tool: the 4.x layout (46 columns, one header
// line) and the 5.x layout (48 columns, three header lines), GBK, "\r\n" line ends.
namespace quillet::package {

// One record as the file holds it, ending in "\r\n". It reads back as exactly 46 or 48 fields
// holding the record's values: a field is quoted when its layout says so or its value holds a
// ",", a quote or a line break, and quotes inside quoted fields are doubled (the descriptions
// hold theirs doubled already). `mallItemPageHost` goes into the item link of the 4.x layout.
std::string formatRecord(const ItemRecord& record, int outputFormat,
                         std::string_view mallItemPageHost);

// The header of the layout followed by the records.
std::string composePackage(std::string_view packageText, int outputFormat);

// A picture reference of the `pictures` field: main picture number `position` (from 1), or a
// property picture with its property text.
std::string mainPictureReference(std::string_view name, int position, int outputFormat);
std::string propertyPictureReference(std::string_view name, std::string_view property,
                                     int outputFormat);

}  // namespace quillet::package
