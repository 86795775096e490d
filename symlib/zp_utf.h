// UTF-8 <-> UTF-16 conversions that never fail: invalid input becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

// Each maximal ill-formed UTF-8 subsequence gives one U+FFFD.
std::u16string ZpUtf8ToUtf16(std::string_view text);
// Unpaired surrogates give U+FFFD.
std::string ZpUtf16ToUtf8(std::u16string_view text);
