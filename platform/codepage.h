// Text conversions. Inside the programs 8-bit texts are UTF-8; the Japanese
// encodings go through iconv. Bytes that are not valid in the source become
// U+FFFD in a Unicode target and "?" in an 8-bit one; characters the target
// cannot hold become "?". Conversions never throw for bad input.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class Encoding { Utf8, Utf16, Cp932, EucJp, Iso2022Jp };

// `bytes` in `from` to the same text in `to`. UTF-16 as bytes is little-endian.
std::string ConvertText(std::string_view bytes, Encoding from, Encoding to);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// From and to UTF-8, the usual cases.
std::string ToUtf8(std::string_view bytes, Encoding from);
std::string FromUtf8(std::string_view utf8, Encoding to);

}  // namespace platform

namespace platform {

// How much `bytes` looks like UTF-8: each byte of a well-formed 2- or 3-byte
// sequence adds 1, each byte of an ill-formed, overlong or 4-byte sequence
// subtracts 1, ASCII counts nothing; a sequence cut off by the end stops the
// walk. Above 0 means "treat as UTF-8".
int ScoreUtf8(const void* bytes, size_t length);

}  // namespace platform
