// Instruction-field and trace helpers of the AArch64 simulator's files.
#pragma once

#include <cstdint>
#include <cstdio>

#include "mpu_aarch64/mpu_aarch64_cpu.h"

namespace a64sim {

// An encoding the simulator does not run.
[[noreturn]] inline void Refuse() { throw A64_UNSUPPORTED; }
// Bits hi..lo of w.
inline uint32_t Bits(uint32_t w, unsigned hi, unsigned lo) { return (w >> lo) & ((2u << (hi - lo)) - 1); }
inline bool Bit(uint32_t w, unsigned b) { return (w >> b) & 1; }
// The low width bits of v, sign-extended to 64.
inline uint64_t SignExtend(uint64_t v, unsigned width) {
    const uint64_t m = 1ULL << (width - 1);
    v &= (m << 1) - 1;
    return (v ^ m) - m;
}
// All ones in an element of 8 << size bits.
inline uint64_t Mask(uint32_t size) { return size >= 3 ? ~0ULL : (1ULL << (8u << size)) - 1; }
inline bool Trace() { return A64TraceOn(); }
inline void Trace(const char* text) {
    if (A64TraceOn()) std::fputs(text, stdout);
}

}  // namespace a64sim
