// Table D: Thumb 16-bit instructions. Filled by the Thumb formatters; until
// then the catch-all row and the end row.
#include "arm_opcode/arm_disasm.h"

const Arm_OpcodeRow16 Arm_Thumb16Table[] = {
    {{0}, ARM_F_V4T, 0, 0, 0x0000, 0x0000, &Arm_DisASM::a32_undefined},
    {{0}, 0, 0, 0, 0, 0, nullptr},
};
