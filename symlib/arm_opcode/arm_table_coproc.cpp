// Table A: coprocessor, FPA, VFP, XScale and Maverick encodings that carry a
// condition. Filled by the extension decoder; until then only its end row.
#include "arm_opcode/arm_disasm.h"

const Arm_OpcodeRow Arm_CoprocTable[] = {
    {{0}, 0, 0, 0, 0, 0, nullptr},
};
