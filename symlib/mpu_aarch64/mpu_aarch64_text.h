// Text helpers of the disassemblers: the bounded name copy shared with the
// ARM decoder and the decoder's own small formatted print.
#pragma once

#include <cstdarg>
#include <cstddef>

// Copies src into dst; a source of dstLen - 2 characters or more is cut to
// dstLen - 2 characters followed by ".." with no terminator, and dstLen is
// returned (the caller continues writing there). Otherwise returns strlen.
int CopyTextTruncated(char* dst, int dstLen, const char* src);

// The decoder's subset of formatted print (%s %d %u %x %o %b with flags
// "-+ #0", width or "*", precision, "l"/"h"), into at most cap bytes
// including the terminator. Integers are 32-bit; "l" arguments are read as
// long and cut to 32 bits. Returns the number of characters written.
int FormatTextV(char* buf, size_t cap, const char* format, va_list args);
int FormatText(char* buf, size_t cap, const char* format, ...);
