// Lengths of 64-bit mode x86 instructions from their bytes, so that a
// function's instructions can be counted without running the dumper.
#pragma once

#include <cstddef>
#include <cstdint>

namespace X86_64 {

// Bytes of the instruction at `code` (1..15), or 0 when the bytes are no
// instruction this decoder is sure of (undefined opcodes, XOP, 3DNow!,
// opcode maps past 0F3A, fewer bytes than the instruction needs): a
// caller then counts from the dumper's listing instead.
size_t InstructionLength(const uint8_t* code, size_t available);

}  // namespace X86_64
