#include "text/gbk_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace quillet::text {
namespace {

enum class Source { Gbk, Utf8 };

// One pair of descriptors per thread: iconv_t is not safe to share, and opening one per call
// costs more than most conversions.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            // Without the gconv modules no text can be handled at all; say so and stop.
            std::fprintf(stderr, "iconv cannot convert %s to %s\n", from, to);
            std::abort();
        }
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    std::string run(std::string_view input, Source source) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.resize(input.size() * (source == Source::Gbk ? 3 : 1) / 2 + 16);
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        std::size_t used = 0;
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
            // EILSEQ or EINVAL: one unusable character becomes "?".
            std::size_t skip = errno == EINVAL ? inLeft : unusableLength(in, inLeft, source);
            if (used == out.size()) {
                out.resize(out.size() * 2 + 16);
            }
            out[used++] = '?';
            in += skip;
            inLeft -= skip;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        out.resize(used);
        return out;
    }

private:
    // A well-formed UTF-8 sequence that GBK lacks is skipped whole; any other bad byte alone,
    // so that an ASCII byte after a broken lead byte survives.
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

}  // namespace

std::string gbkToUtf8(std::string_view gbkText) {
    thread_local Converter converter("UTF-8", "CP936");
    return converter.run(gbkText, Source::Gbk);
}

std::string utf8ToGbk(std::string_view utf8Text) {
    thread_local Converter converter("CP936", "UTF-8");
    return converter.run(utf8Text, Source::Utf8);
}

}  // namespace quillet::text
