#pragma once

#include <optional>
#include <string_view>

namespace quillet::app {

// The layouts a package is written in: the listing tool's 4.x and 5.x layouts in GBK, and the
// 5.x layout in UTF-16 with tabs, which keeps every character.
inline constexpr int kFormat4 = 4;
inline constexpr int kFormat5 = 5;
inline constexpr int kFormat5Unicode = 6;

// The name options.ini and the command line give a layout: "4", "5" and "5u".
inline std::string_view formatName(int format) {
    return format == kFormat4 ? "4" : format == kFormat5Unicode ? "5u" : "5";
}

inline std::optional<int> formatNamed(std::string_view name) {
    if (name == "4") {
        return kFormat4;
    }
    if (name == "5") {
        return kFormat5;
    }
    if (name == "5u") {
        return kFormat5Unicode;
    }
    return std::nullopt;
}

// Whether the layout's file is GBK, so that a character GBK lacks has to give way.
constexpr bool isGbkFormat(int format) { return format != kFormat5Unicode; }

}  // namespace quillet::app
