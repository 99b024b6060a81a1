/*
 * Cuts text from between two markers: the left marker is found first, and the right one is then
 * sought only in what follows it. Positions from findText count from 1, with -1 for a missing
 * marker, so each cut takes 1 off.
 */
#include "text/marker_text.h"

#include "text/gbk_codec.h"
#include "text/gbk_text.h"

namespace quillet::text {

std::string sliceText(std::string_view text, std::string_view left, std::string_view right) {
    if (right.empty()) {
        if (left.empty()) {
            return std::string(text);
        }
        int at = findText(text, left);
        return at == -1 ? std::string() : std::string(text.substr(at - 1 + left.size()));
    }
    if (left.empty()) {
        int at = findText(text, right);
        return at == -1 ? std::string() : std::string(text.substr(0, at - 1));
    }
    int leftAt = findText(text, left);
    if (leftAt == -1) {
        return {};
    }
    // In "a[b]c" the marker "[" is found at 2, so the rest starts at index 2 - 1 + 1 = 2 and is
    // "b]c"; there "]" is found at 2, which leaves one character, "b".
    std::string_view rest = text.substr(leftAt - 1 + left.size());
    int rightAt = findText(rest, right);
    return rightAt == -1 ? std::string() : std::string(rest.substr(0, rightAt - 1));
}

std::string textBetween(std::string_view text, std::string_view left, std::string_view right,
                        bool caseSensitive) {
    // Converted to GBK once, on the first call.
    static const std::string quoteWord = gbk("#引号");
    std::string leftMarker = replaceAll(left, quoteWord, "\"");
    std::string rightMarker = replaceAll(right, quoteWord, "\"");
    int leftAt = findText(text, leftMarker, 1, !caseSensitive);
    if (leftAt == -1) {
        return {};
    }
    std::string_view rest = text.substr(leftAt - 1 + leftMarker.size());
    int rightAt = findText(rest, rightMarker, 1, !caseSensitive);
    return rightAt == -1 ? std::string() : std::string(rest.substr(0, rightAt - 1));
}

}  // namespace quillet::text
