/*
 * Pins the conversions between UTF-8, UTF-16 and three Japanese encodings to byte strings written
 * out by hand. Tables of cases cover valid text in both directions, text around ASCII runs, and
 * damaged or unmappable input with its substitutes; the last test feeds random bytes and checks
 * only properties that need no expected text. The tests share two constants and no changing state,
 * so they can run in any order.
 */
#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <random>

using namespace platform;

namespace {
const std::string kNihongo = "日本語";
const std::string kFffd = "\xEF\xBF\xBD";
}  // namespace

TEST(Codepage, NihongoRoundTripsInEveryEncoding) {
    // UTF-16 here is little-endian with no byte order mark: U+65E5 is E5 65. The ISO-2022-JP text
    // must end with ESC ( B, which returns to ASCII.
    const std::pair<Encoding, std::string> cases[] = {
        {Encoding::Utf8, kNihongo},
        {Encoding::Utf16, std::string("\xE5\x65\x2C\x67\x9E\x8A", 6)},
        {Encoding::Cp932, "\x93\xFA\x96\x7B\x8C\xEA"},
        {Encoding::EucJp, "\xC6\xFC\xCB\xDC\xB8\xEC"},
        {Encoding::Iso2022Jp, "\x1B$BF|K\\8l\x1B(B"},
    };
    for (const auto& [enc, bytes] : cases) {
        SCOPED_TRACE(static_cast<int>(enc));
        EXPECT_EQ(FromUtf8(kNihongo, enc), bytes);
        EXPECT_EQ(ToUtf8(bytes, enc), kNihongo);
        // Also runs with other equal to enc, so all 25 pairs are checked and converting valid text
        // to its own encoding must not alter it.
        for (const auto& [other, otherBytes] : cases) EXPECT_EQ(ConvertText(bytes, enc, other), otherBytes);
    }
    EXPECT_EQ(Utf8ToUtf16(kNihongo), u"日本語");
    EXPECT_EQ(Utf16ToUtf8(u"日本語"), kNihongo);
    EXPECT_EQ(Utf8ToUtf16("a😀"), u"a😀");  // a pair of surrogates
    // Bytes 5C and 7E must stay backslash and tilde, not become the yen sign and overline of JIS X
    // 0201.
    EXPECT_EQ(FromUtf8("a\\~", Encoding::Cp932), "a\\~");
}

// The widening takes a shortcut over leading ASCII: what follows it must decode
// exactly as the whole text would.
TEST(Codepage, Utf8ToUtf16AroundAsciiRuns) {
    // The literal is split after \xFF because a hex escape would swallow the letters "cd" as
    // further digits.
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"main", u"main"},
        {"geo::Rect::area() const", u"geo::Rect::area() const"},
        {"f\xC3\xA9", u"f\u00E9"},
        {"ab\xFF" "cd", u"ab\uFFFDcd"},
        {"ab\xE6\x97", u"ab\uFFFD"},
        {"\xE6\x97\xA5x", u"\u65E5x"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& [bytes, want] : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(Utf8ToUtf16(bytes), want);
        // Damaged bytes cannot come back from UTF-16, so the way back is compared with the UTF-8
        // after substitution, not with the input.
        EXPECT_EQ(Utf16ToUtf8(want), ToUtf8(bytes, Encoding::Utf8));
    }
}

TEST(Codepage, InvalidBytesGetTheSubstitute) {
    struct Case {
        std::string bytes;
        Encoding from;
        Encoding to;
        std::string want;
    };
    // A sequence cut short counts as one bad part (E6 97), but bytes that cannot begin or continue
    // a character count singly: ED A0 80, a surrogate, gives three.
    const Case cases[] = {
        // into Unicode: U+FFFD per bad part
        {"a\x81 b", Encoding::Cp932, Encoding::Utf8, "a" + kFffd + " b"},
        {"\x93\xFA\x93", Encoding::Cp932, Encoding::Utf8, "日" + kFffd},
        {"\xFF", Encoding::Cp932, Encoding::Utf8, kFffd},
        {"\xC6\xFC\xC6", Encoding::EucJp, Encoding::Utf8, "日" + kFffd},
        {"\x1B$BF", Encoding::Iso2022Jp, Encoding::Utf8, kFffd},
        {"a\x80z", Encoding::Iso2022Jp, Encoding::Utf8, "a" + kFffd + "z"},
        {"\xC0\xAF", Encoding::Utf8, Encoding::Utf8, kFffd + kFffd},
        {"\xE6\x97", Encoding::Utf8, Encoding::Utf8, kFffd},
        {"\xED\xA0\x80", Encoding::Utf8, Encoding::Utf8, kFffd + kFffd + kFffd},
        {"\xF4\x90\x80\x80", Encoding::Utf8, Encoding::Utf8, kFffd + kFffd + kFffd + kFffd},
        {"\xE6\x97z", Encoding::Utf8, Encoding::Utf16, std::string("\xFD\xFFz\0", 4)},
        {std::string("\x00\xD8", 2), Encoding::Utf16, Encoding::Utf8, kFffd},
        {"a", Encoding::Utf16, Encoding::Utf8, kFffd},
        // into 8-bit encodings: "?" for bad input and for what the target cannot hold
        {"a\xFF" "b", Encoding::Utf8, Encoding::Cp932, "a?b"},
        {"😀", Encoding::Utf8, Encoding::Cp932, "?"},
        {"x😀y", Encoding::Utf8, Encoding::EucJp, "x?y"},
        {"日😀本", Encoding::Utf8, Encoding::Iso2022Jp, "\x1B$BF|\x1B(B?\x1B$BK\\\x1B(B"},
        {"\x81 ", Encoding::Cp932, Encoding::EucJp, "? "},
    };
    for (const Case& c : cases) EXPECT_EQ(ConvertText(c.bytes, c.from, c.to), c.want) << c.bytes;
}

// Random bytes end, and give valid UTF-8 that decodes to itself.
TEST(Codepage, GarbageAlwaysEnds) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(932);
    std::string junk(1 << 16, '\0');
    for (char& c : junk) c = static_cast<char>(rng());
    for (Encoding e : {Encoding::Utf8, Encoding::Utf16, Encoding::Cp932, Encoding::EucJp, Encoding::Iso2022Jp}) {
        std::string u = ToUtf8(junk, e);
        EXPECT_FALSE(u.empty());
        // A bad part left in u would be substituted here and change the text.
        EXPECT_EQ(ToUtf8(u, Encoding::Utf8), u);
        for (Encoding to : {Encoding::Cp932, Encoding::EucJp, Encoding::Iso2022Jp}) FromUtf8(u, to);
    }
}
