// The core registers an ARM or Thumb instruction writes, from its encoding
// alone: after a step, those the simulator did not set hold no value.
#pragma once

#include <cstdint>

// Bit n for register n; SP and PC (13, 15) are never named, the analysis
// keeps its own account of them.
uint32_t ArmWrittenRegs(uint32_t word);
// h2 is read only for a 32-bit instruction (h1 its first halfword).
uint32_t ThumbWrittenRegs(uint16_t h1, uint16_t h2);
