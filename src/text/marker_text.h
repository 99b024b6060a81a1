#pragma once

#include <string>
#include <string_view>

// Taking the text that stands between two markers.
namespace quillet::text {

// Case-sensitive, first occurrences: with an empty right marker the text after the left one,
// with an empty left marker the text before the right one, otherwise the text between them.
// Empty when a non-empty marker is missing; both markers empty give the whole text.
std::string sliceText(std::string_view text, std::string_view left, std::string_view right);

// The text between the left marker and the next right marker after it, ignoring ASCII case
// unless `caseSensitive`. "#引号" in a marker stands for a double-quote character.
std::string textBetween(std::string_view text, std::string_view left, std::string_view right,
                        bool caseSensitive = false);

}  // namespace quillet::text
