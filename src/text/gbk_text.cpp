#include "text/gbk_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quillet::text {
namespace {

// Which bytes of `what` may fold: those that stand alone as a single-byte character.
std::vector<bool> foldableBytes(std::string_view what) {
    std::vector<bool> mask(what.size(), false);
    for (std::size_t i = 0; i < what.size();) {
        std::size_t len = charLength(what, i);
        if (len == 1) {
            // The second byte of a double-byte character can have the value of an ASCII letter, as
            // in 81 41. Its mask stays false, so a search ignoring case does not take 81 61 for
            // the same character.
            mask[i] = true;
        }
        i += len;
    }
    return mask;
}

// Keeps a view of the pattern, not a copy, so the pattern's bytes must outlive the matcher. The
// fold mask is built once per search instead of at each offset.
class Matcher {
public:
    Matcher(std::string_view what, bool ignoreCase) : what_(what), ignoreCase_(ignoreCase) {
        if (ignoreCase_) {
            foldable_ = foldableBytes(what_);
        }
    }

    // Needs offset <= text.size(), because the unsigned subtraction would wrap otherwise; the loop
    // condition in findFrom ensures it.
    bool matchesAt(std::string_view text, std::size_t offset) const {
        if (text.size() - offset < what_.size()) {
            return false;
        }
        if (!ignoreCase_) {
            return std::memcmp(text.data() + offset, what_.data(), what_.size()) == 0;
        }
        for (std::size_t j = 0; j < what_.size(); ++j) {
            char a = text[offset + j];
            char b = what_[j];
            if (a != b && !(foldable_[j] && asciiLower(a) == asciiLower(b))) {
                return false;
            }
        }
        return true;
    }

    std::size_t size() const { return what_.size(); }

private:
    std::string_view what_;
    bool ignoreCase_;
    std::vector<bool> foldable_;
};

// 0-based offset of the first character boundary at or after byte offset `from`.
std::size_t boundaryAtOrAfter(std::string_view text, std::size_t from) {
    // Walks from the very start because a byte alone does not tell whether it opens or ends a
    // character. For the bytes A1 A1 41 and `from` 1 the result is 2.
    std::size_t i = 0;
    while (i < from && i < text.size()) {
        i += charLength(text, i);
    }
    return i;
}

// `offset` has to be a character boundary, since the walk goes on from there by whole characters.
// An empty pattern matches at `offset` itself but not at the end of the text, which is what ends
// the loop in findLastText.
int findFrom(std::string_view text, const Matcher& matcher, std::size_t offset) {
    if (matcher.size() == 0) {
        return offset < text.size() ? static_cast<int>(offset) + 1 : -1;
    }
    for (std::size_t i = offset; i + matcher.size() <= text.size(); i += charLength(text, i)) {
        if (matcher.matchesAt(text, i)) {
            return static_cast<int>(i) + 1;
        }
    }
    return -1;
}

bool isAsciiBlankAt(std::string_view text, std::size_t i) { return text[i] == ' '; }

bool isWideBlankAt(std::string_view text, std::size_t i) {
    return i + 1 < text.size() && static_cast<unsigned char>(text[i]) == 0xA1 &&
           static_cast<unsigned char>(text[i + 1]) == 0xA1;
}

// Applies `map` to every single-byte character; longer characters stay as they are.
std::string mapSingleBytes(std::string_view text, char (*map)(char)) {
    std::string out(text);
    for (std::size_t i = 0; i < out.size();) {
        std::size_t len = charLength(out, i);
        // Mapping a second byte that looks like a letter would turn the character into a different
        // one.
        if (len == 1) {
            out[i] = map(out[i]);
        }
        i += len;
    }
    return out;
}

}  // namespace

std::string lowerText(std::string_view text) { return mapSingleBytes(text, asciiLower); }

std::string upperText(std::string_view text) { return mapSingleBytes(text, asciiUpper); }

int findText(std::string_view text, std::string_view what, int start, bool ignoreCase) {
    // An empty text ends here for any start, even when `what` is empty too.
    if (start < 1 || static_cast<std::size_t>(start) > text.size()) {
        return -1;
    }
    Matcher matcher(what, ignoreCase);
    return findFrom(text, matcher, boundaryAtOrAfter(text, static_cast<std::size_t>(start - 1)));
}

int findLastText(std::string_view text, std::string_view what, bool ignoreCase) {
    Matcher matcher(what, ignoreCase);
    int last = -1;
    for (int pos = findFrom(text, matcher, 0); pos != -1;) {
        last = pos;
        std::size_t next = static_cast<std::size_t>(pos - 1);
        // Steps on by one character, not by the pattern's length, so overlapping matches count:
        // "aa" in "aaa" is found at 1, then at 2, and 2 is returned.
        next += charLength(text, next);
        pos = findFrom(text, matcher, next);
    }
    return last;
}

std::string replaceAll(std::string_view text, std::string_view what, std::string_view with,
                       bool ignoreCase) {
    if (what.empty()) {
        return std::string(text);
    }
    Matcher matcher(what, ignoreCase);
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (int pos = findFrom(text, matcher, 0); pos != -1;) {
        std::size_t at = static_cast<std::size_t>(pos - 1);
        out.append(text.substr(copied, at - copied));
        out.append(with);
        // Both the copying and the next search resume behind the match in the source text, so a
        // `with` that contains `what` cannot cause an endless loop.
        copied = at + what.size();
        pos = findFrom(text, matcher, copied);
    }
    out.append(text.substr(copied));
    return out;
}

std::vector<std::string> splitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    if (text.empty()) {
        return parts;
    }
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    Matcher matcher(separator, false);
    std::size_t from = 0;
    for (int pos = findFrom(text, matcher, 0); pos != -1;) {
        std::size_t at = static_cast<std::size_t>(pos - 1);
        parts.emplace_back(text.substr(from, at - from));
        from = at + separator.size();
        pos = findFrom(text, matcher, from);
    }
    // "a,,b," gives "a", "" and "b": after the last separator `from` equals the size, 5, and no
    // further part is added.
    if (from < text.size()) {
        parts.emplace_back(text.substr(from));
    }
    return parts;
}

std::string midText(std::string_view text, int start, int length) {
    // Rejecting a start behind the text also keeps substr from throwing; a length that runs past
    // the end is cut by substr itself.
    if (length <= 0 || start < 1 || static_cast<std::size_t>(start) > text.size()) {
        return {};
    }
    return std::string(text.substr(static_cast<std::size_t>(start - 1),
                                   static_cast<std::size_t>(length)));
}

std::string oneLineText(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = ' ';
        }
    }
    return line;
}

std::string trimBlanks(std::string_view text) {
    // The front can be tested byte by byte, because everything skipped so far was a complete blank
    // and `begin` therefore stays on a character boundary.
    std::size_t begin = 0;
    while (begin < text.size()) {
        if (isAsciiBlankAt(text, begin)) {
            begin += 1;
        } else if (isWideBlankAt(text, begin)) {
            begin += 2;
        } else {
            break;
        }
    }
    // The end of the last character that is not a blank, found by walking whole characters so
    // that the trail byte of one character and the next byte never pass for a full-width space.
    std::size_t end = begin;
    for (std::size_t i = begin; i < text.size();) {
        std::size_t len = charLength(text, i);
        bool blank = (len == 1 && isAsciiBlankAt(text, i)) || (len == 2 && isWideBlankAt(text, i));
        i += len;
        if (!blank) {
            end = i;
        }
    }
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> splitAtWhiteSpace(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    // Whole characters, so that a trail byte and the next byte never pass for a full-width space.
    for (std::size_t i = 0; i <= text.size();) {
        const std::size_t len = i < text.size() ? charLength(text, i) : 1;
        const bool white = i == text.size() || (len == 2 && isWideBlankAt(text, i)) ||
                           (len == 1 && std::string_view(" \t\r\n\v\f").find(text[i]) != std::string_view::npos);
        if (white) {
            if (i > from) {
                parts.emplace_back(text.substr(from, i - from));
            }
            from = i + len;
        }
        i += len;
    }
    return parts;
}

std::string fullWidthToAscii(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = charLength(text, i);
        auto lead = static_cast<unsigned char>(text[i]);
        if (len == 2) {
            auto trail = static_cast<unsigned char>(text[i + 1]);
            if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
                out.push_back(static_cast<char>(trail - 0x80));
            } else if (lead == 0xA1 && trail == 0xA1) {
                out.push_back(' ');
            } else {
                out.append(text.substr(i, 2));
            }
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

double readNumber(std::string_view input) {
    std::string text = fullWidthToAscii(input);
    std::size_t i = 0;
    auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    while (i < text.size() && isSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    // The sign is taken here because from_chars does not accept a leading "+".
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t begin = i;
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the point are counted together, so ".5" and "5." are numbers, while
    // "-" and "." give 0.
    if (digits == 0) {
        return 0.0;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-')) {
            ++e;
        }
        // The exponent belongs to the number only when a digit follows; "2e" and "2e+" leave `i`
        // before the "e" and read as 2.
        if (e < text.size() && isDigit(text[e])) {
            while (e < text.size() && isDigit(text[e])) {
                ++e;
            }
            i = e;
        }
    }
    double value = 0.0;
    auto [end, ec] = std::from_chars(text.data() + begin, text.data() + i, value);
    (void)end;
    if (ec == std::errc::result_out_of_range) {
        // atof gives 0 on underflow and HUGE_VAL on overflow; from_chars leaves the value alone.
        std::size_t ePos = text.find_first_of("eE", begin);
        bool negativeExponent = ePos < i && text[ePos + 1] == '-';
        value = negativeExponent ? 0.0 : HUGE_VAL;
    }
    return negative ? -value : value;
}

std::string numberText(double value) {
    char buffer[64];
    // Unlike printf, to_chars ignores the locale, so the point is always ".". Large and tiny
    // values get an exponent: 1e20 becomes "1e+20".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value,
                                   std::chars_format::general, 13);
    if (ec != std::errc()) {
        return "0";
    }
    return std::string(buffer, end);
}

std::string plainNumberText(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    // d.dddddddddddde±x: the 13 significant digits and where the point goes.
    char buffer[64];
    // Twelve places after the point make 13 digits in all. 1234.5 becomes "1.234500000000e+03",
    // which is split below into the digits 1234500000000 and the exponent 3.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 12);
    if (ec != std::errc()) {
        return "0";
    }
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    bool negative = text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    std::size_t e = text.find('e');
    std::string digits;
    for (char c : text.substr(0, e)) {
        if (c != '.') {
            digits.push_back(c);
        }
    }
    int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
    std::string whole;
    std::string fraction;
    if (exponent < 0) {
        whole = "0";
        // 0.00125 has exponent -3, so two zeros go before its digits: "00" and "125...".
        fraction = std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (static_cast<std::size_t>(exponent) + 1 >= digits.size()) {
        // The digits end before the point does, so zeros fill the gap: 1e15 needs 16 places and
        // gets 16 - 13 = 3 zeros.
        whole = digits + std::string(static_cast<std::size_t>(exponent) + 1 - digits.size(), '0');
    } else {
        // With exponent 3 the first four digits are the whole part: 1234.5 splits into "1234" and
        // "500000000".
        whole = digits.substr(0, static_cast<std::size_t>(exponent) + 1);
        fraction = digits.substr(static_cast<std::size_t>(exponent) + 1);
    }
    // Only the fraction loses its trailing zeros; those of the whole part carry value.
    while (!fraction.empty() && fraction.back() == '0') {
        fraction.pop_back();
    }
    std::string result = whole + (fraction.empty() ? "" : "." + fraction);
    // Negative zero, which readNumber returns for "-0", would otherwise come out as "-0".
    bool zero = result.find_first_not_of("0.") == std::string::npos;
    return zero ? "0" : negative ? "-" + result : result;
}

}  // namespace quillet::text
