// Table E: Thumb-32 instructions. Filled by the Thumb-2 formatters; until
// then the catch-all row (the A32 undefined formatter) and the end row.
#include "arm_opcode/arm_disasm.h"

const Arm_OpcodeRow Arm_Thumb32Table[] = {
    {{0}, ARM_F_V6T2, 0, 0, 0x00000000, 0x00000000, &Arm_DisASM::a32_undefined},
    {{0}, 0, 0, 0, 0, 0, nullptr},
};
