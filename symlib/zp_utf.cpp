/*
 * Passes both conversions straight on to the platform's code page functions.
 */
#include "zp_utf.h"

#include "platform/codepage.h"

std::u16string ZpUtf8ToUtf16(std::string_view text) { return platform::Utf8ToUtf16(text); }

std::string ZpUtf16ToUtf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }
