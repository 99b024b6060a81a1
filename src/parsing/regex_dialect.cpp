/*
 * Rewrites a pattern in one pass from left to right, reading characters and appending their Boost
 * form to an output string. The loop in run() takes one character and hands it on by kind: a
 * backslash, a character inside a set, or one outside. The handlers share the read position, the
 * in-set flag and the output, and may step over further characters themselves. Malformed input is
 * never reported here; it is made literal or passed on, and compiling the result decides. For
 * example, `\d+\.` becomes `[0-9]+\x{2E}`.
 */
#include "parsing/regex_dialect.h"

#include <cwchar>

namespace quillet::parsing {
namespace {

// These are set bodies without brackets, so that the same text can be wrapped in "[...]" or
// spliced into a set that is already open.
constexpr std::wstring_view kSpaceSet = L"\\x{20}\\x{0C}\\x{0A}\\x{0D}\\x{09}\\x{0B}";
constexpr std::wstring_view kWordSet = L"A-Za-z0-9_";
constexpr std::wstring_view kDigitSet = L"0-9";
constexpr std::wstring_view kLineEnds = L"\\x{0A}\\x{0D}\\x{2028}\\x{2029}";

bool isAsciiLetter(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }
bool isAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int hexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return -1;
}

// The character `code` as an escape that Boost reads literally, inside a set or outside.
std::wstring literal(unsigned long code) {
    // Prefix, closing brace and terminator leave room for eleven digits; the largest Unicode code,
    // 10FFFF, needs six.
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"\\x{%lX}", code);
    return buffer;
}

// Reads `digits` hexadecimal digits after position `at`; -1 when they are not all there.
long hexAt(std::wstring_view pattern, std::size_t at, int digits) {
    // The caller's position is not moved, so it can fall back after -1. "41" gives 4 * 16 + 1 =
    // 65.
    long value = 0;
    for (int k = 0; k < digits; ++k) {
        if (at + k >= pattern.size()) {
            return -1;
        }
        int digit = hexValue(pattern[at + k]);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

// Good for one run(): position and output are not reset. It holds a view, so the pattern's
// characters must outlive it.
class Translator {
public:
    Translator(std::wstring_view pattern, bool multiline)
        : pattern_(pattern), multiline_(multiline) {}

    std::wstring run() {
        while (i_ < pattern_.size()) {
            wchar_t c = pattern_[i_++];
            // Tested before the set state, so that the "]" in `[\]]` arrives as an escape and does
            // not close the set.
            if (c == L'\\') {
                escape();
            } else if (inSet_) {
                inSetCharacter(c);
            } else {
                outsideCharacter(c);
            }
        }
        return out_;
    }

private:
    void outsideCharacter(wchar_t c) {
        switch (c) {
            case L'.':
                // Spelled out as a set, so that the meaning does not hang on Boost's flags for the
                // dot.
                out_ += L"[^\\x{0A}]";
                break;
            case L'^':
                // Carriage return and line feed each end a line, so with `multiline` both anchors
                // also match between the two of a CR LF pair.
                out_ += multiline_ ? L"(?:\\A|(?<=[" + std::wstring(kLineEnds) + L"]))" : L"\\A";
                break;
            case L'$':
                // `\z`, not `\Z`: the latter would also accept the place before a final line
                // break.
                out_ += multiline_ ? L"(?=[" + std::wstring(kLineEnds) + L"]|\\z)" : L"\\z";
                break;
            case L'[':
                openSet();
                break;
            default:
                out_ += c;
        }
    }

    void openSet() {
        // `i_` is just past the "[". A "]" in first place closes the set at once here, while Perl
        // syntax would take it as a member, so both empty forms are replaced whole and the set
        // state stays off.
        bool negated = i_ < pattern_.size() && pattern_[i_] == L'^';
        std::size_t after = i_ + (negated ? 1 : 0);
        if (after < pattern_.size() && pattern_[after] == L']') {
            out_ += negated ? L"[\\x{0}-\\x{10FFFF}]" : L"(?!)";
            i_ = after + 1;
            return;
        }
        out_ += negated ? L"[^" : L"[";
        i_ = after;
        inSet_ = true;
    }

    void inSetCharacter(wchar_t c) {
        if (c == L']') {
            inSet_ = false;
            out_ += c;
        } else if (c == L'[') {
            // Boost would read "[:", "[." and "[=" as the start of a named class.
            out_ += literal(c);
        } else {
            out_ += c;
        }
    }

    void escape() {
        // A backslash that ends the pattern stands for itself.
        if (i_ == pattern_.size()) {
            out_ += literal(L'\\');
            return;
        }
        wchar_t c = pattern_[i_++];
        if (!isAsciiLetter(c) && !isAsciiDigit(c)) {
            out_ += literal(static_cast<unsigned long>(c));
            return;
        }
        switch (c) {
            case L'd':
                classEscape(kDigitSet, false);
                return;
            case L'D':
                classEscape(kDigitSet, true);
                return;
            case L'w':
                classEscape(kWordSet, false);
                return;
            case L'W':
                classEscape(kWordSet, true);
                return;
            case L's':
                classEscape(kSpaceSet, false);
                return;
            case L'S':
                classEscape(kSpaceSet, true);
                return;
            case L'b':
                // Written with lookarounds over the ASCII word set, so that a Chinese character
                // next to a letter is a boundary. The first alternative is a word's end, the
                // second its start; inside a set the escape is a backspace.
                out_ += inSet_ ? literal(0x08) : L"(?:(?<=[A-Za-z0-9_])(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])(?=[A-Za-z0-9_]))";
                return;
            case L'B':
                out_ += inSet_ ? literal(L'B') : L"(?:(?<=[A-Za-z0-9_])(?=[A-Za-z0-9_])|(?<![A-Za-z0-9_])(?![A-Za-z0-9_]))";
                return;
            case L'f':
                out_ += literal(0x0C);
                return;
            case L'n':
                out_ += literal(0x0A);
                return;
            case L'r':
                out_ += literal(0x0D);
                return;
            case L't':
                out_ += literal(0x09);
                return;
            case L'v':
                out_ += literal(0x0B);
                return;
            case L'x':
                codeEscape(2, L'x');
                return;
            case L'u':
                codeEscape(4, L'u');
                return;
            case L'c':
                // Modulo 32 maps both cases to the same control code: "J" (74) and "j" (106) give
                // 10. Without a letter, the backslash and the "c" become literals and the next
                // character stays unread.
                if (i_ < pattern_.size() && isAsciiLetter(pattern_[i_])) {
                    out_ += literal(static_cast<unsigned long>(pattern_[i_++]) % 32);
                } else {
                    out_ += literal(L'\\');
                    out_ += literal(L'c');
                }
                return;
            default:
                break;
        }
        if (isAsciiDigit(c)) {
            // A set has no back-references, so a digit there is a character code. Outside, the
            // digit is passed on with its backslash and further digits follow as ordinary
            // characters: `\12` arrives as `\12`.
            if (c == L'0' || inSet_) {
                out_ += literal(static_cast<unsigned long>(c - L'0'));
            } else {
                out_ += L'\\';
                out_ += c;
            }
            return;
        }
        // Not passed on with its backslash, since Perl syntax has its own meaning for letters such
        // as `\A` or `\Q`.
        out_ += literal(static_cast<unsigned long>(c));
    }

    void classEscape(std::wstring_view set, bool negated) {
        if (inSet_) {
            if (negated) {
                // No way to subtract inside a set; the Boost class is the nearest.
                out_ += L'\\';
                // escape() has stepped just past the letter, so `i_ - 1` still points at it; `i_`
                // must not move before this call.
                out_ += pattern_[i_ - 1];
            } else {
                out_ += set;
            }
            return;
        }
        out_ += negated ? L"[^" : L"[";
        out_ += set;
        out_ += L']';
    }

    void codeEscape(int digits, wchar_t letter) {
        // All digits or none: `\x41` becomes `\x{41}`, but in `\x4g` the escape yields a plain "x"
        // and "4g" is read on as ordinary characters.
        long code = hexAt(pattern_, i_, digits);
        if (code < 0) {
            out_ += literal(static_cast<unsigned long>(letter));
            return;
        }
        out_ += literal(static_cast<unsigned long>(code));
        i_ += static_cast<std::size_t>(digits);
    }

    std::wstring_view pattern_;
    bool multiline_;
    std::size_t i_ = 0;
    bool inSet_ = false;
    std::wstring out_;
};

}  // namespace

std::wstring toBoostPattern(std::wstring_view pattern, bool multiline) {
    return Translator(pattern, multiline).run();
}

}  // namespace quillet::parsing
