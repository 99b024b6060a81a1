#include "text/gbk_codec.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/unicode_samples.h"

namespace quillet::text {
namespace {

TEST(GbkCodec, ConvertsBothWays) {
    EXPECT_EQ(utf8ToGbk("中文abc"), "\xD6\xD0\xCE\xC4" "abc");
    EXPECT_EQ(gbkToUtf8("\xD6\xD0\xCE\xC4" "abc"), "中文abc");
    EXPECT_EQ(utf8ToGbk("€"), "\x80");
    EXPECT_EQ(utf8ToGbk("a😀b"), "a\x94\x39\xFC\x36" "b");
    EXPECT_EQ(utf8ToGbk("　"), "\xA1\xA1");
    EXPECT_EQ(gbkToUtf8(""), "");
}

TEST(GbkCodec, BrokenBytesBecomeQuestionMarks) {
    EXPECT_EQ(utf8ToGbk("a\xFF" "b"), "a?b");
    EXPECT_EQ(utf8ToGbk("a\xE4\xB8"), "a?");
    EXPECT_EQ(utf8ToGbk("\xE4\xB8€"), "?\x80");
    // A lead byte before a line feed: the line feed survives.
    EXPECT_EQ(gbkToUtf8("\xB0\nx"), "?\nx");
    EXPECT_EQ(gbkToUtf8("x\xB0"), "x?");
    EXPECT_EQ(gbkToUtf8("\xFF" "a"), "?a");
    // A lead byte and a digit that open no four-byte sequence.
    EXPECT_EQ(gbkToUtf8("\x81\x36" "ab"), "?6ab");
    EXPECT_EQ(gbkToUtf8("\x81\x36\xBE"), "?6?");
    EXPECT_EQ(gbkToUtf8("\x9F\x38\"\x80"), "?8\"€");
    EXPECT_EQ(gbkToUtf8("\x9F\x38\t\x80" "a"), "?8\t€a");
}

class UnicodeSampleTest : public ::testing::TestWithParam<testing::UnicodeSample> {};

TEST_P(UnicodeSampleTest, KeepsTheCharacterInside) {
    const testing::UnicodeSample& sample = GetParam();
    const std::string inside = utf8ToGbk(sample.utf8);
    EXPECT_EQ(inside.find('?'), std::string::npos);
    EXPECT_EQ(gbkToUtf8(inside), sample.utf8);
    EXPECT_EQ(gbkToUtf8(gbk("价") + inside + "\x80"), std::string("价") + sample.utf8 + "€");
    EXPECT_FALSE(holdsOnlyGbk(inside));
}

TEST_P(UnicodeSampleTest, BecomesItsFallbackInGbkFiles) {
    const testing::UnicodeSample& sample = GetParam();
    const std::string inside = gbk("标题") + utf8ToGbk(sample.utf8) + "x";
    const std::size_t count = sample.codes.size();
    EXPECT_EQ(gbkFileText(inside, GbkFallback::Question), gbk("标题") + std::string(count, '?') + "x");
    EXPECT_EQ(gbkFileText(inside, GbkFallback::Blank), gbk("标题") + std::string(count, ' ') + "x");
    EXPECT_EQ(gbkFileText(inside, GbkFallback::Reference),
              gbk("标题") + testing::numericReferences(sample.codes) + "x");
}

TEST_P(UnicodeSampleTest, WritesUtf16LittleEndian) {
    const testing::UnicodeSample& sample = GetParam();
    std::u16string units = u"a";
    for (char32_t code : sample.codes) {
        if (code >= 0x10000) {
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    std::string expected;
    for (char16_t unit : units) {
        expected.push_back(static_cast<char>(unit & 0xFF));
        expected.push_back(static_cast<char>(unit >> 8));
    }
    EXPECT_EQ(utf16LeBytes("a" + utf8ToGbk(sample.utf8)), expected);
}

INSTANTIATE_TEST_SUITE_P(Samples, UnicodeSampleTest, ::testing::ValuesIn(testing::unicodeSamples()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GbkCodec, EuroKeepsCodePage936sByte) {
    EXPECT_EQ(utf8ToGbk("€5"), "\x80" "5");
    EXPECT_EQ(gbkToUtf8("\x80" "5"), "€5");
    // GB18030's own "€" reads as the same character and goes into a GBK file as 0x80.
    EXPECT_EQ(gbkToUtf8("\xA2\xE3"), "€");
    EXPECT_EQ(gbkFileText("\xA2\xE3", GbkFallback::Reference), "\x80");
    // 0x80 as the second byte of a character is no "€".
    EXPECT_EQ(gbkToUtf8("\x81\x80"), "亐");
    EXPECT_EQ(utf16LeBytes("\x80"), std::string("\xAC\x20", 2));
}

TEST(GbkCodec, GbkFilesKeepGbkTextAndStrayBytesAsTheyAre) {
    const std::string gbkText = gbk("中文，“引号”…—　€") + "abc\x81\x80";
    EXPECT_TRUE(holdsOnlyGbk(gbkText));
    EXPECT_EQ(gbkFileText(gbkText, GbkFallback::Reference), gbkText);
    for (const std::string& stray : {std::string("\xFF"), std::string("a\xB0"), std::string("\xB0\n"),
                                     std::string("\x81\x36") + "ab", std::string("\x81\x7F")}) {
        EXPECT_TRUE(holdsOnlyGbk(stray));
        EXPECT_EQ(gbkFileText(stray, GbkFallback::Question), stray);
    }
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
