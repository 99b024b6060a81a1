#include "text/gbk_codec.h"

#include <iconv.h>

#include <array>
#include <bitset>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "text/gbk_text.h"
#include "text/utf8_text.h"

namespace quillet::text {
namespace {

enum class Source { Gbk, Utf8 };

constexpr std::string_view kEuroUtf8 = "\xE2\x82\xAC";
constexpr char kEuroGbk = '\x80';

// The conversion modules stay loaded for the life of the process: closing the last descriptor of
// a module unloads it, and a thread ending (its descriptors closed with it) would then unload
// the module while other threads load it again.
// They are closed when the process ends, after its threads.
class KeptModules {
public:
    KeptModules()
        : kept_{iconv_open("UTF-8", "GB18030"), iconv_open("GB18030", "UTF-8"), iconv_open("UTF-8", "CP936"),
                iconv_open("CP936", "UTF-8")} {}
    ~KeptModules() {
        for (iconv_t cd : kept_) {
            if (cd != reinterpret_cast<iconv_t>(-1)) {
                iconv_close(cd);
            }
        }
    }
    KeptModules(const KeptModules&) = delete;
    KeptModules& operator=(const KeptModules&) = delete;

private:
    std::array<iconv_t, 4> kept_;
};

void keepModulesLoaded() { static const KeptModules kept; }

// One pair of descriptors per thread: iconv_t is not safe to share, and opening one per call
// costs more than most conversions.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_((keepModulesLoaded(), iconv_open(to, from))) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            // Without the gconv modules no text can be handled at all; say so and stop.
            std::fprintf(stderr, "iconv cannot convert %s to %s\n", from, to);
            std::abort();
        }
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    void run(std::string_view input, Source source, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::size_t used = out.size();
        out.resize(used + input.size() * (source == Source::Gbk ? 3 : 1) / 2 + 16);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        while (inLeft > 0) {
            char* outPtr = out.data() + used;
            std::size_t outLeft = out.size() - used;
            std::size_t rc = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
            used = out.size() - outLeft;
            if (rc != static_cast<std::size_t>(-1)) {
                break;
            }
            if (errno == E2BIG) {
                out.resize(out.size() * 2 + 16);
                continue;
            }
            // EILSEQ or EINVAL: one unusable character becomes "?". A sequence cut short ends the
            // UTF-8 input; in the core's text it may be a lead byte and a digit before a part
            // of the text converted on its own ("€"), so only its first byte goes and nothing
            // after it is lost.
            std::size_t skip = errno == EINVAL && source == Source::Utf8 ? inLeft : unusableLength(in, inLeft, source);
            if (used == out.size()) {
                out.resize(out.size() * 2 + 16);
            }
            out[used++] = '?';
            in += skip;
            inLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
    }

private:
    // A well-formed UTF-8 sequence that the target lacks is skipped whole; any other bad byte
    // alone, so that an ASCII byte after a broken lead byte survives.
    static std::size_t unusableLength(const char* in, std::size_t left, Source source) {
        if (source == Source::Gbk) {
            return 1;
        }
        auto lead = static_cast<unsigned char>(in[0]);
        std::size_t len = lead >= 0xF0 && lead <= 0xF4   ? 4
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xC2 && lead <= 0xDF ? 2
                                                         : 1;
        if (len > left) {
            return 1;
        }
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(in[k]) & 0xC0) != 0x80) {
                return 1;
            }
        }
        return len;
    }

    iconv_t cd_;
};

Converter& decoder() {
    thread_local Converter converter("UTF-8", "GB18030");
    return converter;
}

Converter& encoder() {
    thread_local Converter converter("GB18030", "UTF-8");
    return converter;
}

// The double-byte codes code page 936 holds; GB18030 holds these and a few more.
bool codePage936Holds(unsigned char lead, unsigned char trail) {
    static const std::unique_ptr<const std::bitset<65536>> held = [] {
        auto codes = std::make_unique<std::bitset<65536>>();
        Converter check("UTF-8", "CP936");
        std::string out;
        for (unsigned a = 0x81; a <= 0xFE; ++a) {
            for (unsigned b = 0x40; b <= 0xFE; ++b) {
                const char pair[2] = {static_cast<char>(a), static_cast<char>(b)};
                out.clear();
                check.run(std::string_view(pair, 2), Source::Gbk, out);
                codes->set(a << 8 | b, out.find('?') == std::string::npos);
            }
        }
        return codes;
    }();
    return held->test(static_cast<std::size_t>(lead) << 8 | trail);
}

// The one code point a character of the core's text stands for; nothing for bytes that are no
// character.
std::optional<char32_t> codePointOf(std::string_view character) {
    std::string utf8 = gbkToUtf8(character);
    std::u32string codes = utf8CodePoints(utf8);
    if (codes.size() != 1 || codes[0] == U'?') {
        return std::nullopt;
    }
    return codes[0];
}

void appendFallback(std::string& out, char32_t code, GbkFallback fallback) {
    // A character GB18030 writes otherwise than code page 936 keeps its place ("€" as A2E3).
    std::string utf8;
    appendUtf8(utf8, code);
    thread_local Converter narrow("CP936", "UTF-8");
    std::string held;
    narrow.run(utf8, Source::Utf8, held);
    if (held != "?") {
        out += held;
        return;
    }
    switch (fallback) {
        case GbkFallback::Question: out += '?'; break;
        case GbkFallback::Blank: out += ' '; break;
        case GbkFallback::Reference: out += "&#" + std::to_string(static_cast<std::uint32_t>(code)) + ";"; break;
    }
}

bool gbkHoldsAt(std::string_view text, std::size_t at, std::size_t length) {
    return length == 1 || (length == 2 && codePage936Holds(static_cast<unsigned char>(text[at]),
                                                           static_cast<unsigned char>(text[at + 1])));
}

}  // namespace

std::string gbkToUtf8(std::string_view gbkText) {
    std::string out;
    if (gbkText.find(kEuroGbk) == std::string_view::npos) {
        decoder().run(gbkText, Source::Gbk, out);
        return out;
    }
    // GB18030 has no 0x80; the core keeps code page 936's "€" there.
    std::size_t from = 0;
    for (std::size_t i = 0; i < gbkText.size();) {
        std::size_t length = charLength(gbkText, i);
        if (length == 1 && gbkText[i] == kEuroGbk) {
            decoder().run(gbkText.substr(from, i - from), Source::Gbk, out);
            out += kEuroUtf8;
            from = i + 1;
        }
        i += length;
    }
    decoder().run(gbkText.substr(from), Source::Gbk, out);
    return out;
}

std::string utf8ToGbk(std::string_view utf8Text) {
    std::string out;
    std::size_t from = 0;
    // "€" takes code page 936's byte, so that every text GBK holds has its GBK bytes.
    for (std::size_t at = utf8Text.find(kEuroUtf8); at != std::string_view::npos;
         at = utf8Text.find(kEuroUtf8, from)) {
        encoder().run(utf8Text.substr(from, at - from), Source::Utf8, out);
        out += kEuroGbk;
        from = at + kEuroUtf8.size();
    }
    encoder().run(utf8Text.substr(from), Source::Utf8, out);
    return out;
}

std::string gbkFileText(std::string_view text, GbkFallback fallback) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = charLength(text, i);
        if (!gbkHoldsAt(text, i, length)) {
            if (std::optional<char32_t> code = codePointOf(text.substr(i, length))) {
                out.append(text.substr(copied, i - copied));
                appendFallback(out, *code, fallback);
                copied = i + length;
            }
        }
        i += length;
    }
    if (copied == 0) {
        return std::string(text);
    }
    out.append(text.substr(copied));
    return out;
}

bool holdsOnlyGbk(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = charLength(text, i);
        if (!gbkHoldsAt(text, i, length) && codePointOf(text.substr(i, length))) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string utf16LeBytes(std::string_view text) {
    std::string out;
    auto unit = [&out](char32_t value) {
        out.push_back(static_cast<char>(value & 0xFF));
        out.push_back(static_cast<char>((value >> 8) & 0xFF));
    };
    for (char32_t code : utf8CodePoints(gbkToUtf8(text))) {
        if (code >= 0x10000) {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            unit(code);
        }
    }
    return out;
}

}  // namespace quillet::text
