/*
 * Checks how raw bytes are recognised as one of several text encodings, how the per-encoding
 * scores behave and how text converts to UTF-8 and back. Detection and scoring read heap copies
 * cut to the exact input length, so a read past the end is caught in a sanitizer build. The first
 * tests work on bare byte tables, the last ones on single sequences and on whole strings converted
 * both ways.
 */
#include "controls/charcode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A heap copy of exactly n bytes, so that a read of byte n shows under ASan.
std::unique_ptr<unsigned char[]> Exact(const Bytes& b) {
    // Empty input still gets one zeroed byte, so the pointer is real while the length passed on
    // stays 0.
    auto p = std::make_unique<unsigned char[]>(b.size() ? b.size() : 1);
    for (size_t i = 0; i < b.size(); ++i) p[i] = b[i];
    return p;
}

// The temporary copy lives until the full expression ends, so it outlasts the call that reads it.
int Detect(const Bytes& b) { return DetectCharCode(Exact(b).get(), int(b.size())); }

// Context decides as well as the bytes: 82 A0 alone gives 0, but with 0x22 in front it gives 1. A
// lone 0x1B is enough for 2.
TEST(CharCode, DetectTable) {
    struct Row {
        Bytes bytes;
        int code;
    } rows[] = {
        {{}, 0},
        {{'a', 'b', 'c'}, 0},
        {{0x82, 0xA0}, 0},
        {{0x22, 0x82, 0xA0}, 1},
        {{0xE3, 0x81, 0x82}, 4},
        {{0x1B, 0x24, 0x42, 0x24, 0x22, 0x1B, 0x28, 0x42}, 2},
        {{'a', 0x1B, 'b'}, 2},
        {{0x1B}, 2},
        {{0x8E, 0xB1, 0x8E, 0xB2, 0x8E, 0xB3}, 3},
        {{0xB1, 0xB2, 0xB3}, 1},
        {{0xC3, 0xA9}, 3},
        {{0xF0, 0x9F, 0x98, 0x80}, 1},
    };
    for (const Row& r : rows) EXPECT_EQ(Detect(r.bytes), r.code) << r.bytes.size();
    const unsigned char a[] = "abc";
    // A count of zero or less gives 0 although the buffer holds text.
    EXPECT_EQ(DetectCharCode(a, 0), 0);
    EXPECT_EQ(DetectCharCode(a, -3), 0);
}

TEST(CharCode, ScoresOfTheUtf8Example) {
    const Bytes b = {0xE3, 0x81, 0x82};
    auto p = Exact(b);
    EXPECT_EQ(ScoreShiftJis(p.get(), 3), 1);
    EXPECT_EQ(ScoreJis(p.get(), 3), -3);
    EXPECT_EQ(ScoreEucJp(p.get(), 3), -3);
}

TEST(CharCode, ScoreUtf8Table) {
    struct Row {
        Bytes bytes;
        int score;
    } rows[] = {
        {{0xC0, 0x80}, -2}, {{0xE0, 0x80, 0x80}, -3}, {{0xED, 0xA0, 0x80}, -3}, {{0xC3, 0xA9}, 2},
        {{0x80}, -1},       {{0xFF}, -1},             {{0xE3, 0x80, 0xC1}, 3},  {{0xF0, 0x9F, 0x98, 0x80}, -4},
        {{0xE3, 0x81}, -2}, {{}, 0},
    };
    for (const Row& r : rows) {
        // Starting from 99 proves that the score is assigned and not added to, even for the empty
        // row, which must give 0.
        int score = 99;
        ScoreUtf8(Exact(r.bytes).get(), int(r.bytes.size()), score);
        EXPECT_EQ(score, r.score) << r.bytes.size();
    }
}

TEST(CharCode, SmallHelpers) {
    const unsigned char bomLe[] = {0xFF, 0xFE, 0x41}, bom8[] = {0xEF, 0xBB, 0xBF, 0x41}, be[] = {0xFE, 0xFF};
    EXPECT_EQ(BomLength(bomLe, 3), 2);
    EXPECT_EQ(BomLength(bom8, 4), 3);
    EXPECT_EQ(BomLength(be, 2), 0);
    const unsigned char a[] = {0xE3, 0x81, 0x82};
    // The sequence needs three bytes, so with only two available the lead byte counts for nothing.
    EXPECT_EQ(Utf8LeadLength(a, 2), 0);
    EXPECT_EQ(Utf8LeadLength(a, 3), 3);
    unsigned char out[2] = {0, 0};
    EXPECT_EQ(Utf8SequenceToUtf16(a, 3, out), 2);
    // The low byte comes first: 0x42 | 0x30 << 8 is 0x3042.
    EXPECT_EQ(out[0] | (out[1] << 8), 0x3042);
    EXPECT_EQ(Utf8SequenceToUtf16(a, 4, out), 0);
}

TEST(CharCode, JapaneseCodesRoundTrip) {
    const std::string hiragana = "あいうえお";
    const struct {
        int code;
        std::string expectedStart;
    } rows[] = {
        {ZEP_CHARCODE_SJIS, "\x82\xa0"}, {ZEP_CHARCODE_ANSI, "\x82\xa0"}, {ZEP_CHARCODE_EUCJP, "\xa4\xa2"},
        {ZEP_CHARCODE_JIS, "\x1b\x24\x42"},
    };
    for (const auto& r : rows) {
        const std::string encoded = Utf8ToCharCode(hiragana, r.code);
        // Only the start of the encoded text is compared; the round trip below covers the rest.
        EXPECT_EQ(encoded.substr(0, r.expectedStart.size()), r.expectedStart) << r.code;
        EXPECT_EQ(CharCodeToUtf8(encoded, r.code), hiragana) << r.code;
    }
    EXPECT_EQ(SJIStoUTF8(Utf8ToCharCode(hiragana, ZEP_CHARCODE_SJIS)), hiragana);
    std::u16string wide;
    // The returned count is 6 for five characters, one more than the length of the resulting
    // string.
    EXPECT_EQ(ConvCharCodeToSJIS(hiragana, wide, 65001), 6);
    EXPECT_EQ(wide, u"あいうえお");
    EXPECT_EQ(ConvCharCodeToSJIS(Utf8ToCharCode(hiragana, ZEP_CHARCODE_ANSI), wide, 0), 6);
    EXPECT_EQ(wide, u"あいうえお");
}

}  // namespace
