/*
 * Checks the conversions between UTF-8 and UTF-16 in both directions. Neither reports an error:
 * malformed input turns into U+FFFD and conversion goes on behind it.
 */
#include <gtest/gtest.h>

#include <string>

#include "zp_utf.h"

namespace {

// The number of replacements matters. A valid start that breaks off gives one (E3 81), but E0 80
// AF gives three, because 80 may not follow E0 and each byte then fails alone.
TEST(ZpUtf, Utf8ToUtf16NeverFails) {
    const struct {
        std::string in;
        std::u16string out;
    } cases[] = {
        {"abc", u"abc"},
        {"あ", u"あ"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},      // surrogate pair
        {"\xFF", u"\uFFFD"},
        {"\xFE", u"\uFFFD"},
        {"\x80", u"\uFFFD"},                       // lone continuation
        {"\xC0\xAF", u"\uFFFD\uFFFD"},             // overlong lead byte
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},   // overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},   // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xE3\x81", u"\uFFFD"},                   // truncated: one replacement
        {"\xE3\x81x", u"\uFFFDx"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(ZpUtf8ToUtf16(c.in), c.out) << c.in;
}

// In the last case the first D800 has no partner and is replaced, while the second pairs with DC00
// into U+10000.
TEST(ZpUtf, Utf16ToUtf8) {
    const struct {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"abc", "abc"},
        {u"ノードのID", "ノードのID"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD800)), "\xEF\xBF\xBD"},
        {std::u16string(1, char16_t(0xDC00)) + u"a", "\xEF\xBF\xBD" "a"},
        {std::u16string{char16_t(0xD800), char16_t(0xD800), char16_t(0xDC00)}, "\xEF\xBF\xBD\xF0\x90\x80\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(ZpUtf16ToUtf8(c.in), c.out);
}

}  // namespace
