#pragma once

#include <string>
#include <string_view>
#include <vector>

// Operations on the core's byte text: GB18030, which holds every GBK character in its GBK bytes
// and every other character as a four-byte sequence. Positions are 1-based byte positions, -1
// means "not found". Searches walk the text character by character, so a match never starts
// inside a double-byte character or a four-byte sequence; ignoring case folds ASCII letters only.
namespace quillet::text {

// True for a byte that opens a double-byte character or a four-byte sequence.
constexpr bool isLeadByte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// The second and the fourth byte of a four-byte sequence.
constexpr bool isSequenceDigit(unsigned char byte) { return byte >= 0x30 && byte <= 0x39; }

// Length in bytes of the character that starts at byte offset `offset` (0-based) of `text`:
// 4 for a whole four-byte sequence (lead, digit, lead, digit), 2 for a lead byte and any byte
// after it, 1 otherwise.
inline std::size_t charLength(std::string_view text, std::size_t offset) {
    if (!isLeadByte(static_cast<unsigned char>(text[offset])) || offset + 1 >= text.size()) {
        return 1;
    }
    if (offset + 3 < text.size() && isSequenceDigit(static_cast<unsigned char>(text[offset + 1])) &&
        isLeadByte(static_cast<unsigned char>(text[offset + 2])) &&
        isSequenceDigit(static_cast<unsigned char>(text[offset + 3]))) {
        return 4;
    }
    return 2;
}

constexpr char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }
constexpr char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// ASCII letters of single-byte characters change case; longer characters stay as they are.
std::string lowerText(std::string_view text);
std::string upperText(std::string_view text);

// First position at or after `start` where `what` begins, or -1. An empty `what` is found at
// `start` when that lies inside a non-empty text.
int findText(std::string_view text, std::string_view what, int start = 1, bool ignoreCase = false);

// Last position where `what` begins, or -1.
int findLastText(std::string_view text, std::string_view what, bool ignoreCase = false);

// Every occurrence of `what` replaced by `with`, scanning left to right without rescanning the
// replacement. An empty `what` leaves the text unchanged.
std::string replaceAll(std::string_view text, std::string_view what, std::string_view with,
                       bool ignoreCase = false);

// Splits at every `separator`: empty parts between two separators are kept, one trailing empty
// part is dropped, the empty text gives no parts. An empty separator gives the whole text.
std::vector<std::string> splitText(std::string_view text, std::string_view separator);

// `length` bytes from position `start`; empty for a length of 0 or less or a start outside the
// text. The part is cut at the end of the text.
std::string midText(std::string_view text, int start, int length);

// Removes ASCII spaces and the full-width space (A1 A1) from both ends.
std::string trimBlanks(std::string_view text);

// The parts of the text between white space: ASCII spaces, tabs, line breaks (CR, LF, VT, FF)
// and the full-width space; no part is empty, the blank text gives none.
std::vector<std::string> splitAtWhiteSpace(std::string_view text);

// The text with every control byte (below 0x20, and 0x7F) as a blank: a remote text fit for one
// log line, whose line breaks would end it and whose escapes could reach a terminal.
std::string oneLineText(std::string_view text);

// Full-width forms of ASCII characters (A3 A1..A3 FE) and the full-width space become ASCII.
std::string fullWidthToAscii(std::string_view text);

// The leading decimal number of the text after full-width forms became ASCII, as atof reads
// it (blanks, sign, digits, point, exponent); 0 when there is none.
double readNumber(std::string_view text);

// A number written with at most 13 significant digits, as "%.13g" writes it.
std::string numberText(double value);

// The same 13 significant digits, always as plain decimal digits (no exponent), for the texts a
// listing tool reads as prices; "0" for a value that is not finite.
std::string plainNumberText(double value);

}  // namespace quillet::text
