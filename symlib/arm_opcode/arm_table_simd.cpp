// Table B: the unconditional space (Advanced SIMD, crypto, their loads and
// stores). Filled by the extension decoder; until then only its end row.
#include "arm_opcode/arm_disasm.h"

const Arm_OpcodeRow Arm_SimdTable[] = {
    {{0}, 0, 0, 0, 0, 0, nullptr},
};
