/*
 * Checks the text dateTimeText makes of a reading, as GBK bytes, against a table of times whose
 * expected texts are written in UTF-8.
 */
#include "app/date_time_text.h"

#include <gtest/gtest.h>

#include "text/gbk_codec.h"

namespace quillet::app {
namespace {

struct DateTimeCase {
    text::LocalDateTime time;
    std::string text;  // UTF-8
};

class DateTimeTextTest : public ::testing::TestWithParam<DateTimeCase> {};

TEST_P(DateTimeTextTest, ShowsTheTimeDownToItsLastNonZeroField) {
    EXPECT_EQ(dateTimeText(GetParam().time), text::gbk(GetParam().text));
}

// Trailing zero fields are left out, but a zero before a later non-zero field is written, as in
// "10时0分3秒". The last row shows that 500 milliseconds leave no trace.
INSTANTIATE_TEST_SUITE_P(
    FiveForms, DateTimeTextTest,
    ::testing::Values(DateTimeCase{{2014, 12, 14, 10, 5, 3, 0}, "2014年12月14日10时5分3秒"},
                      DateTimeCase{{2014, 12, 14, 10, 5, 0, 0}, "2014年12月14日10时5分"},
                      DateTimeCase{{2014, 12, 14, 10, 0, 3, 0}, "2014年12月14日10时0分3秒"},
                      DateTimeCase{{2014, 12, 14, 10, 0, 0, 0}, "2014年12月14日10时"},
                      DateTimeCase{{2014, 12, 14, 0, 0, 0, 0}, "2014年12月14日"},
                      DateTimeCase{{2026, 1, 2, 0, 0, 9, 500}, "2026年1月2日0时0分9秒"}));

}  // namespace
}  // namespace quillet::app
