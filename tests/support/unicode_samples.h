#pragma once

#include <string>
#include <vector>

#include "text/gbk_codec.h"

namespace quillet::testing {

// Characters GBK lacks that sellers' titles and descriptions carry. In the core's text each is a
// four-byte sequence, but 䶮, one of the double-byte codes GB18030 adds to GBK; the emoji is a
// family joined by two zero-width joiners, five code points.
struct UnicodeSample {
    const char* name;  // for test names: letters and digits only
    const char* utf8;
    std::u32string codes;
};

inline const std::vector<UnicodeSample>& unicodeSamples() {
    static const std::vector<UnicodeSample> samples{
        {"TradeMark", "™", U"\u2122"},
        {"Registered", "®", U"\u00AE"},
        {"Copyright", "©", U"\u00A9"},
        {"Bullet", "•", U"\u2022"},
        {"KatakanaMiddleDot", "・", U"\u30FB"},
        {"WaveDash", "〜", U"\u301C"},
        {"SuperscriptTwo", "²", U"\u00B2"},
        {"OneHalf", "½", U"\u00BD"},
        {"CircledEleven", "⑪", U"\u246A"},
        {"NoBreakSpace", "\u00A0", U"\u00A0"},
        {"Heart", "♥", U"\u2665"},
        {"Florette", "✿", U"\u273F"},
        {"FamilyEmoji", "👨‍👩‍👧", U"\U0001F468\u200D\U0001F469\u200D\U0001F467"},
        {"NTilde", "ñ", U"\u00F1"},
        {"SharpS", "ß", U"\u00DF"},
        {"HangulSyllable", "한", U"\uD55C"},
        {"RareHan", "䶮", U"\u4DAE"},
        {"HanBeyondBmp", "𠮷", U"\U00020BB7"},
    };
    return samples;
}

// The numeric character references an HTML text in GBK holds for the code points.
inline std::string numericReferences(const std::u32string& codes) {
    std::string text;
    for (char32_t code : codes) {
        text += "&#" + std::to_string(static_cast<unsigned long>(code)) + ";";
    }
    return text;
}

// All the samples in a row, in the core's text.
inline std::string allUnicodeSamples() {
    std::string text;
    for (const UnicodeSample& sample : unicodeSamples()) {
        text += text::gbk(sample.utf8);
    }
    return text;
}

}  // namespace quillet::testing
