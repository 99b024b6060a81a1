#include "cli/terminal_text.h"

#include <gtest/gtest.h>

namespace quillet::cli {
namespace {

struct Case {
    std::string in;
    bool keepLineBreaks;
    std::string out;
};

class TerminalTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(TerminalTextTest, ShowsControlsAsEscapes) {
    EXPECT_EQ(terminalText(GetParam().in, GetParam().keepLineBreaks), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TerminalTextTest,
    ::testing::Values(
        // Normal texts keep every byte.
        Case{"线程：1  开始下载 第：1/3 个宝贝:商品 1 €\\", false, "线程：1  开始下载 第：1/3 个宝贝:商品 1 €\\"},
        Case{"", false, ""},
        // A title that would clear the screen, ring, erase the line or move the cursor.
        Case{"a\x1b[2Jb\x07", false, "a\\x1b[2Jb\\x07"},
        Case{"x\ry\nz\r\n", false, "x\\x0dy\\x0az\\x0d\\x0a"},
        Case{std::string("n\0l\x7f\t", 5), false, "n\\x00l\\x7f\\x09"},
        // C1 controls, as UTF-8: CSI and NEL.
        Case{"\xc2\x9b" "31m\xc2\x85", false, "\\u009b31m\\u0085"},
        // Letters next to the C1 range stay.
        Case{"\xc2\xa0\xc3\x80", false, "\xc2\xa0\xc3\x80"},
        // Messages keep their own line breaks, never a lone CR or an ESC.
        Case{"a\r\n\r\nb\nc", true, "a\r\n\r\nb\nc"},
        Case{"a\rb\x1b", true, "a\\x0db\\x1b"}));

}  // namespace
}  // namespace quillet::cli
