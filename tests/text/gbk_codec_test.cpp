/*
 * Checks the conversion between UTF-8 and GBK in both directions: known byte values, input that
 * cannot be converted, a long text and concurrent use.
 */
#include "text/gbk_codec.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quillet::text {
namespace {

TEST(GbkCodec, ConvertsBothWays) {
    // The literal is split because a hex escape takes in every hex digit after it, so "\xC4abc"
    // would be read as one escape.
    EXPECT_EQ(utf8ToGbk("中文abc"), "\xD6\xD0\xCE\xC4" "abc");
    EXPECT_EQ(gbkToUtf8("\xD6\xD0\xCE\xC4" "abc"), "中文abc");
    EXPECT_EQ(utf8ToGbk("€"), "\x80");
    EXPECT_EQ(utf8ToGbk("　"), "\xA1\xA1");
    EXPECT_EQ(gbkToUtf8(""), "");
}

TEST(GbkCodec, UnusableCharactersBecomeQuestionMarks) {
    EXPECT_EQ(utf8ToGbk("a😀b"), "a?b");
    EXPECT_EQ(utf8ToGbk("a\xFF" "b"), "a?b");
    // A character cut off after two of its three bytes gives one question mark, not one per byte.
    EXPECT_EQ(utf8ToGbk("a\xE4\xB8"), "a?");
    // A lead byte before a line feed: the line feed survives.
    EXPECT_EQ(gbkToUtf8("\xB0\nx"), "?\nx");
    EXPECT_EQ(gbkToUtf8("x\xB0"), "x?");
    EXPECT_EQ(gbkToUtf8("\xFF" "a"), "?a");
}

TEST(GbkCodec, LongTextsRoundTrip) {
    std::string utf8;
    for (int i = 0; i < 100000; ++i) {
        utf8 += "商品标题 item ";
    }
    std::string gbkText = utf8ToGbk(utf8);
    // Each Chinese character takes three bytes in UTF-8 and two in GBK, so one repetition shrinks
    // from 18 bytes to 14.
    EXPECT_LT(gbkText.size(), utf8.size());
    EXPECT_EQ(gbkToUtf8(gbkText), utf8);
}

TEST(GbkCodec, ThreadsConvertIndependently) {
    std::vector<std::thread> threads;
    // The elements are int because vector<bool> packs its bits, and threads writing neighbouring
    // ones would race. Each thread writes its own slot, which is read only after the joins.
    std::vector<int> ok(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t, &ok] {
            std::string text = "线程" + std::to_string(t);
            bool same = true;
            for (int i = 0; i < 2000; ++i) {
                same = same && gbkToUtf8(utf8ToGbk(text)) == text;
            }
            ok[t] = same ? 1 : 0;
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(ok, std::vector<int>(8, 1));
}

}  // namespace
}  // namespace quillet::text
