// The decoder's number and string formatting without the C library's stream
// set-up, which cost more than the decoding itself.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

// vsnprintf(buf, size, format, ap) for the formats the operand printers use:
// d, i, u, x, X and s with the flags 0 and -, a width, a precision and the
// length l or ll. False for any other format, with ap partly read: the
// caller formats a copy of it with vsnprintf. length is the text's length,
// cut at size - 1 as vsnprintf cuts it.
bool FormatOperand(char* buf, size_t size, const char* format, va_list ap, size_t& length);

// Exactly `digits` lowercase hex digits of the value's low bits, then a NUL
// (snprintf's "%0*x" of a value that fits).
void HexDigits(char* out, uint32_t value, int digits);
