// Formatters of the Advanced SIMD element and structure loads and stores of
// table B: the mnemonic with its count, the condition, the size, the list.
#include "arm_opcode/arm_disasm.h"

void Arm_DisASM::neon_vld4_all32() { NeonLine("vld4", "%i.32\t%B"); }
void Arm_DisASM::neon_vld1_all() { NeonLine("vld1", "%i.%w16.7;2\t%B"); }
void Arm_DisASM::neon_vld2_all() { NeonLine("vld2", "%i.%w16.7;2\t%B"); }
void Arm_DisASM::neon_vld3_all() { NeonLine("vld3", "%i.%w16.7;2\t%B"); }
void Arm_DisASM::neon_vld4_all() { NeonLine("vld4", "%i.%w16.7;2\t%B"); }
void Arm_DisASM::neon_ldst1_multi() { NeonLine("v", "%?21;ld1|st1|%i.%w16.7;3\t%P"); }
void Arm_DisASM::neon_ldst2_multi() { NeonLine("v", "%?21;ld2|st2|%i.%w16.7;2\t%P"); }
void Arm_DisASM::neon_ldst3_multi() { NeonLine("v", "%?21;ld3|st3|%i.%w16.7;2\t%P"); }
void Arm_DisASM::neon_ldst4_multi() { NeonLine("v", "%?21;ld4|st4|%i.%w16.7;2\t%P"); }
void Arm_DisASM::neon_ldst1_lane() { NeonLine("v", "%?21;ld1|st1|%i.%w110.11;2\t%A"); }
void Arm_DisASM::neon_ldst2_lane() { NeonLine("v", "%?21;ld2|st2|%i.%w110.11;2\t%A"); }
void Arm_DisASM::neon_ldst3_lane() { NeonLine("v", "%?21;ld3|st3|%i.%w110.11;2\t%A"); }
void Arm_DisASM::neon_ldst4_lane() { NeonLine("v", "%?21;ld4|st4|%i.%w110.11;2\t%A"); }
