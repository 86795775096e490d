// The core registers an ARM or Thumb instruction writes, from its encoding
// alone: after a step, those the simulator did not set hold no value.
#pragma once

#include <cstdint>

// Bit n for register n; SP and PC (13, 15) are never named, the analysis
// keeps its own account of them.
uint32_t ArmWrittenRegs(uint32_t word);
// h2 is read only for a 32-bit instruction (h1 its first halfword).
uint32_t ThumbWrittenRegs(uint16_t h1, uint16_t h2);

// Callee-saved registers (r4-r11) a load-multiple from SP with write-back
// (POP, LDMIA SP!) restores. The simulated stack holds no value, and the
// code after such an epilogue is reached by a branch from the body, where
// they hold what they held before it: they keep that value.
uint32_t ArmRestoredRegs(uint32_t word);
uint32_t ThumbRestoredRegs(uint16_t h1, uint16_t h2);
