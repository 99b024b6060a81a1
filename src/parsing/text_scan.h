#pragma once

#include <cstddef>
#include <string_view>

// Byte-level scanning helpers for the core's text that keep the system's search rule: a match
// never starts inside a double-byte character or a four-byte sequence. Offsets here are
// 0-based; npos means "not found".
namespace quillet::parsing {

constexpr std::size_t npos = std::string_view::npos;

// Space, tab, carriage return and line feed: the whitespace of the XML layer.
constexpr bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// True when the text is empty or holds whitespace bytes only.
bool isAllXmlSpace(std::string_view text);

// Whether `offset` starts a character when the text is walked from its first byte.
bool isCharStart(std::string_view text, std::size_t offset);

// First occurrence of `what` at or after `from` that starts a character.
std::size_t findWhole(std::string_view text, std::string_view what, std::size_t from = 0);

// The same for an ASCII `what`, with letters compared regardless of case.
std::size_t findWholeIgnoreCase(std::string_view text, std::string_view what,
                                std::size_t from = 0);

// Last occurrence of the single-byte character `c` that starts a character.
std::size_t findLastWhole(std::string_view text, char c);

}  // namespace quillet::parsing
