// Helpers of the operand printers and formatters.
#pragma once

#include <cstdint>

namespace armfmt {

inline uint32_t Bit(uint32_t w, int n) { return (w >> n) & 1u; }
// The decimal number at p of a formatter's template, and the '.' or ';' after it.
inline int ReadNumber(const char*& p) {
    int v = 0;
    while (*p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0');
    if (*p == '.' || *p == ';') ++p;
    return v;
}

}  // namespace armfmt
