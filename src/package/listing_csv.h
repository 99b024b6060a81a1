#pragma once

#include <string>
#include <string_view>

#include "package/item_record.h"

// The import format of the marketplace's listing tool: the 4.x layout (46 columns, one header
// line) and the 5.x layout (48 columns, three header lines) in GBK with ",", and the 5.x layout in
// UTF-16 with tabs (app::kFormat5Unicode); "\r\n" line ends.
namespace quillet::package {

// One record as the package text holds it, ending in "\r\n". It reads back as exactly 46 or 48
// fields holding the record's values: a field is quoted when its layout says so or its value
// holds the separator, a quote or a line break, and quotes inside quoted fields are doubled (the
// descriptions hold theirs doubled already). In the GBK layouts a character GBK lacks becomes
// "?" (a blank in the title, a numeric character reference in the descriptions); the Unicode
// layout's record keeps every character, in the core's text. `mallItemPageHost` goes into the
// item link of the 4.x layout.
std::string formatRecord(const ItemRecord& record, int outputFormat,
                         std::string_view mallItemPageHost);

// The file: the header of the layout followed by the records; for the Unicode layout the whole
// text in UTF-16LE after a byte-order mark.
std::string composePackage(std::string_view packageText, int outputFormat);

// A picture reference of the `pictures` field: main picture number `position` (from 1), or a
// property picture with its property text.
std::string mainPictureReference(std::string_view name, int position, int outputFormat);
std::string propertyPictureReference(std::string_view name, std::string_view property,
                                     int outputFormat);

}  // namespace quillet::package
