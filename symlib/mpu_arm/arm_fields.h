// Instruction-field helpers of the ARM simulator and analyser files.
#pragma once

#include <cstdint>

namespace armfields {

// Bits hi..lo of w.
inline uint32_t Bits(uint32_t w, int hi, int lo) { return (w >> lo) & ((hi - lo == 31) ? 0xFFFFFFFFu : ((1u << (hi - lo + 1)) - 1)); }
inline uint32_t Bit(uint32_t w, int n) { return (w >> n) & 1; }
inline uint32_t Ror(uint32_t v, uint32_t r) {
    r &= 31;
    return r == 0 ? v : (v >> r) | (v << (32 - r));
}
// The first halfword of a 32-bit Thumb instruction.
inline bool IsThumb32Prefix(uint16_t h) { return (h >> 11) >= 0x1D; }

}  // namespace armfields
