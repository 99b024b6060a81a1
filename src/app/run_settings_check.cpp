#include "app/run_settings_check.h"

#include <cmath>
#include <string>
#include <string_view>

#include "text/gbk_codec.h"
#include "text/gbk_text.h"

namespace quillet::app {
namespace {

// A hundred times the list price is the most a copied price may ask; beyond that a typo, not a
// price, is what the seller made.
constexpr double kMaximumPercent = 10000;

constexpr bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t skipDigits(std::string_view text, std::size_t i) {
    while (i < text.size() && isDigit(text[i])) {
        ++i;
    }
    return i;
}

// The whole text is one decimal number (sign, digits, point, exponent), so the mapping's reading
// of its leading number takes all of it.
bool wholeDecimalNumber(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        ++i;
    }
    std::size_t intEnd = skipDigits(text, i);
    bool digits = intEnd > i;
    i = intEnd;
    if (i < text.size() && text[i] == '.') {
        std::size_t fractionEnd = skipDigits(text, i + 1);
        digits = digits || fractionEnd > i + 1;
        i = fractionEnd;
    }
    if (!digits) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponentEnd = skipDigits(text, i);
        if (exponentEnd == i) {
            return false;
        }
        i = exponentEnd;
    }
    return i == text.size();
}

// Only ASCII digits, at most `maximum`.
bool wholeNumberUpTo(std::string_view text, unsigned long maximum) {
    if (text.empty() || skipDigits(text, 0) != text.size()) {
        return false;
    }
    std::size_t first = text.find_first_not_of('0');
    if (first == std::string_view::npos) {
        return true;
    }
    std::string_view significant = text.substr(first);
    return significant.size() <= std::to_string(maximum).size() &&
           std::stoul(std::string(significant)) <= maximum;
}

bool percentOk(std::string_view box) {
    std::string value = text::trimBlanks(text::fullWidthToAscii(box));
    if (!wholeDecimalNumber(value)) {
        return false;
    }
    double percent = text::readNumber(value);
    return std::isfinite(percent) && percent > 0 && percent <= kMaximumPercent;
}

// An empty box means no rounding.
bool decimalsOk(std::string_view box) {
    std::string value = text::trimBlanks(text::fullWidthToAscii(box));
    return value.empty() || wholeNumberUpTo(value, 6);
}

// The stock goes into the package as typed, so it is checked as typed.
bool stockOk(std::string_view box) { return wholeNumberUpTo(box, 999999999); }

}  // namespace

base::Status checkRunSettings(const LiveSettings& live) {
    std::string reason;
    auto refuse = [&reason](const char* line) {
        if (!reason.empty()) {
            reason += "\r\n";
        }
        reason += text::gbk(line);
    };
    if (live.priceAdjustEnabled && !percentOk(live.pricePercent)) {
        refuse("请修改“价格调整”的百分比：应为大于0、不超过10000的数字！");
    }
    if (live.priceAdjustEnabled && !decimalsOk(live.priceDecimals)) {
        refuse("请修改“保留小数位”：应为空或0到6的整数！");
    }
    if (live.stockOverrideEnabled && !stockOk(live.stockValue)) {
        refuse("请修改“库存统一为”的库存：应为0到999999999的整数！");
    }
    return reason.empty() ? base::Status::success() : base::Status::failure(reason);
}

}  // namespace quillet::app
