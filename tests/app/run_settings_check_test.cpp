#include "app/run_settings_check.h"

#include <gtest/gtest.h>

#include "text/gbk_codec.h"

namespace quillet::app {
namespace {

using text::gbk;

// One row of the table, in UTF-8. nullptr switches an override off, while "" means it is on and
// its box is empty.
struct Case {
    const char* percent;   // nullptr: price adjustment off
    const char* decimals;
    const char* stock;     // nullptr: stock override off
    bool percentRefused;
    bool decimalsRefused;
    bool stockRefused;
};

class RunSettingsCheckTest : public ::testing::TestWithParam<Case> {};

TEST_P(RunSettingsCheckTest, NamesEveryBoxToCorrect) {
    const Case& c = GetParam();
    LiveSettings live;
    live.priceAdjustEnabled = c.percent != nullptr;
    live.pricePercent = c.percent != nullptr ? gbk(c.percent) : "abc";
    live.priceDecimals = gbk(c.decimals);
    live.stockOverrideEnabled = c.stock != nullptr;
    live.stockValue = c.stock != nullptr ? gbk(c.stock) : "1,000";

    base::Status checked = checkRunSettings(live);
    EXPECT_EQ(checked.ok(), !c.percentRefused && !c.decimalsRefused && !c.stockRefused);
    const std::string& reason = checked.reason();
    EXPECT_EQ(reason.find(gbk("“价格调整”的百分比")) != std::string::npos, c.percentRefused);
    EXPECT_EQ(reason.find(gbk("“保留小数位”")) != std::string::npos, c.decimalsRefused);
    EXPECT_EQ(reason.find(gbk("“库存统一为”")) != std::string::npos, c.stockRefused);
}

// The limits are tested from both sides: 10000 passes and 10000.01 fails, 6 decimals pass and 7
// fail, 999999999 in stock passes and 1000000000 fails. The percentage may have spaces around it
// or full-width digits, but the stock takes neither, so "１１０" passes as a percentage and "１００"
// fails as a stock. Blank decimals are accepted. 1e309 is beyond a double's range, and 1e-400 is
// too small for one, so it comes out as 0.
INSTANTIATE_TEST_SUITE_P(
    Boxes, RunSettingsCheckTest,
    ::testing::Values(
        // Both overrides off: nothing is read, whatever the boxes hold.
        Case{nullptr, "x", nullptr, false, false, false},
        // Numbers a seller types.
        Case{"110", "2", "100", false, false, false},
        Case{"100", "", "0", false, false, false},
        Case{" 99.5 ", "0", "999999999", false, false, false},
        Case{"１１０", "６", "007", false, false, false},
        Case{"1e2", "  ", "5", false, false, false},
        Case{".5", "+", nullptr, false, true, false},
        // Percentages that price every item at 0, below 0 or at infinity.
        Case{"abc", "", nullptr, true, false, false},
        Case{"nan", "", nullptr, true, false, false},
        Case{"inf", "", nullptr, true, false, false},
        Case{"-50", "", nullptr, true, false, false},
        Case{"0", "", nullptr, true, false, false},
        Case{"", "", nullptr, true, false, false},
        Case{"1e309", "", nullptr, true, false, false},
        Case{"1e308", "", nullptr, true, false, false},
        Case{"1e20", "", nullptr, true, false, false},
        Case{"10000.01", "", nullptr, true, false, false},
        Case{"10000", "", nullptr, false, false, false},
        Case{"1e-400", "", nullptr, true, false, false},
        Case{"110%", "", nullptr, true, false, false},
        Case{"1e", "", nullptr, true, false, false},
        Case{"11\t0", "", nullptr, true, false, false},
        // Decimals beyond 6 or not whole.
        Case{"100", "7", nullptr, false, true, false},
        Case{"100", "2.5", nullptr, false, true, false},
        Case{"100", "-1", nullptr, false, true, false},
        Case{"100", "abc", nullptr, false, true, false},
        Case{"100", "99999999999999999999", nullptr, false, true, false},
        // Stocks that would go into the package as typed.
        Case{nullptr, "", "1,000", false, false, true},
        Case{nullptr, "", "99999999999999999999", false, false, true},
        Case{nullptr, "", "1000000000", false, false, true},
        Case{nullptr, "", "", false, false, true},
        Case{nullptr, "", " 100", false, false, true},
        Case{nullptr, "", "-1", false, false, true},
        Case{nullptr, "", "１００", false, false, true},
        Case{nullptr, "", "10\r\n", false, false, true},
        // Every wrong box at once.
        Case{"-50", "9", "1,000", true, true, true}));

TEST(RunSettingsCheck, ReasonsStandOneALine) {
    LiveSettings live;
    live.priceAdjustEnabled = true;
    live.pricePercent = "abc";
    live.priceDecimals = "";
    live.stockOverrideEnabled = true;
    live.stockValue = "x";
    // Two complaints, not three, because empty decimals are allowed. The price comes before the
    // stock, with \r\n between them and none at the end.
    EXPECT_EQ(checkRunSettings(live).reason(),
              gbk("请修改“价格调整”的百分比：应为大于0、不超过10000的数字！\r\n"
                  "请修改“库存统一为”的库存：应为0到999999999的整数！"));
}

}  // namespace
}  // namespace quillet::app
