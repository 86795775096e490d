// Table C, the A32 core instructions. Special cases stand before the general
// patterns; the last row takes every word.
#include "arm_opcode/arm_disasm.h"

// Decodes A32 words by lookup: a pattern row joins a feature bit and a value/mask pair to the
// Arm_DisASM method that prints the instruction. A row fits when the word ANDed with the mask
// equals the value, and since the first fit wins, row order is part of the decoding. ROW puts the
// feature bit in coreLow and leaves coreHigh and coproc at zero. The atomic use counter is built
// in place from {0} and stays writable in the const table because it is mutable, so decoders on
// different threads share both the patterns and the counts.
#define ROW(features, value, mask, formatter) {{0}, (features), 0, 0, (value), (mask), &Arm_DisASM::formatter}
// The null formatter is what ends the table. The zero value and mask do not, since the catch-all
// row just before has them too and must still be found. Arm_TableRows counts up to the first null
// formatter, so a null in the middle would hide the rows below it, and without this row the count
// would run past the array. With its three feature words at zero the end row also answers true to
// IsMarker, which a ROW entry does not, because its feature bit is nonzero.
#define END {{0}, 0, 0, 0, 0, 0, nullptr}

namespace {
// Each name is a single bit and does not include older levels: V6 is 0x1000 and leaves V5, which
// is 0x80, clear. A feature set of 0x1001 therefore shares a bit with the V1 and V6 rows but not
// with a V4 row. Where an encoding exists at two levels it has a row for each: 0xf57ff059 fits the
// V8 a32_dmb row, since ANDing with 0xfffffff3 gives 0xf57ff051, and it also fits the wider V7 row
// below, so printing it does not hang on the V8 bit. The unnamed namespace keeps these short names
// private to this file.
constexpr uint32_t V1 = ARM_F_V1, V2 = ARM_F_V2, V3 = ARM_F_V3, V3M = ARM_F_V3M, V4 = ARM_F_V4, V4T = ARM_F_V4T,
                   V5 = ARM_F_V5, V5E = ARM_F_V5E, V5J = ARM_F_V5J, V6 = ARM_F_V6, V6K = ARM_F_V6K,
                   V6T2 = ARM_F_V6T2, V7 = ARM_F_V7, MP = ARM_F_MP, SEC = ARM_F_SEC, VIRT = ARM_F_VIRT,
                   ADIV = ARM_F_ADIV, V8 = ARM_F_V8, CRC = ARM_F_CRC, PAN = ARM_F_PAN;
}  // namespace

// Keep narrow patterns above wide ones. 0xe92d4000 ANDed with 0x0fffffff is 0x092d4000, one of
// sixteen single-register rows, and goes to a32_stmfd; 0xe92d4010 has two list bits and falls
// through to a32_push. Sixteen rows are needed because one mask cannot test for exactly one set
// bit. The a32_mrs row must precede a32_tst, whose mask 0x0fe00010 ignores bit 20 and would also
// take 0xe10f0000. A leading mask digit of 0 leaves the condition bits untested. The trailing
// numbers are row indexes with the macros counted as expanded: 293 plus 16 gives 309.
const Arm_OpcodeRow Arm_A32Table[] = {
    // exact encodings, multiply and swap
    ROW(V1, 0xe1a00000, 0xffffffff, a32_nop),  // 0
    ROW(V4T, 0xe7f000f0, 0xfff000f0, a32_udf),
    ROW(V4T, 0x012fff10, 0x0ffffff0, a32_bx),
    ROW(V2, 0x00000090, 0x0fe000f0, a32_mul),
    ROW(V2, 0x00200090, 0x0fe000f0, a32_mla),
    ROW(V3, 0x01000090, 0x0fb00ff0, a32_swp),  // 5
    ROW(V3M, 0x00800090, 0x0fa000f0, a32_mull),
    ROW(V3M, 0x00a00090, 0x0fa000f0, a32_mlal),
    // load-acquire / store-release, CRC32
    ROW(V8, 0x0320f005, 0x0fffffff, a32_sevl),
    ROW(V8, 0xe1000070, 0xfff000f0, a32_hlt),
    ROW(V8, 0x01800e90, 0x0ff00ff0, a32_stlex),  // 10
    ROW(V8, 0x01900e9f, 0x0ff00fff, a32_ldaex),
    ROW(V8, 0x01a00e90, 0x0ff00ff0, a32_stlexd),
    ROW(V8, 0x01b00e9f, 0x0ff00fff, a32_ldaexd),
    ROW(V8, 0x01c00e90, 0x0ff00ff0, a32_stlexb),
    ROW(V8, 0x01d00e9f, 0x0ff00fff, a32_ldaexb),  // 15
    ROW(V8, 0x01e00e90, 0x0ff00ff0, a32_stlexh),
    ROW(V8, 0x01f00e9f, 0x0ff00fff, a32_ldaexh),
    ROW(V8, 0x0180fc90, 0x0ff0fff0, a32_stl),
    ROW(V8, 0x01900c9f, 0x0ff00fff, a32_lda),
    ROW(V8, 0x01c0fc90, 0x0ff0fff0, a32_stlb),  // 20
    ROW(V8, 0x01d00c9f, 0x0ff00fff, a32_ldab),
    ROW(V8, 0x01e0fc90, 0x0ff0fff0, a32_stlh),
    ROW(V8, 0x01f00c9f, 0x0ff00fff, a32_ldah),
    ROW(CRC, 0xe1000040, 0xfff00ff0, a32_crc32b),
    ROW(CRC, 0xe1200040, 0xfff00ff0, a32_crc32h),  // 25
    ROW(CRC, 0xe1400040, 0xfff00ff0, a32_crc32w),
    ROW(CRC, 0xe1000240, 0xfff00ff0, a32_crc32cb),
    ROW(CRC, 0xe1200240, 0xfff00ff0, a32_crc32ch),
    ROW(CRC, 0xe1400240, 0xfff00ff0, a32_crc32cw),
    // ARMv7 and ARMv8 system instructions and barriers
    ROW(PAN, 0xf1100000, 0xfffffdff, a32_setpan),  // 30
    ROW(VIRT, 0x0160006e, 0x0fffffff, a32_eret),
    ROW(VIRT, 0x01400070, 0x0ff000f0, a32_hvc),
    ROW(ADIV, 0x0710f010, 0x0ff0f0f0, a32_sdiv),
    ROW(ADIV, 0x0730f010, 0x0ff0f0f0, a32_udiv),
    ROW(MP, 0xf410f000, 0xfc70f000, a32_pldw),  // 35
    ROW(V7, 0xf450f000, 0xfd70f000, a32_pli),
    ROW(V7, 0x0320f0f0, 0x0ffffff0, a32_dbg),
    ROW(V8, 0xf57ff051, 0xfffffff3, a32_dmb),
    ROW(V8, 0xf57ff041, 0xfffffff3, a32_dsb),
    ROW(V7, 0xf57ff050, 0xfffffff0, a32_dmb),  // 40
    ROW(V7, 0xf57ff040, 0xfffffff0, a32_dsb),
    ROW(V7, 0xf57ff060, 0xfffffff0, a32_isb),
    ROW(V6K, 0x0320f000, 0x0fffffff, a32_nopHint),
    ROW(V6T2, 0x07c0001f, 0x0fe0007f, a32_bfc),
    ROW(V6T2, 0x07c00010, 0x0fe00070, a32_bfi),  // 45
    ROW(V6T2, 0x00600090, 0x0ff000f0, a32_mls),
    ROW(V6T2, 0x002000b0, 0x0f3000f0, a32_strht),
    ROW(V6T2, 0x00300090, 0x0f3000f0, a32_undefined),
    ROW(V6T2, 0x00300090, 0x0f300090, a32_ldrT3),
    ROW(V6T2, 0x03000000, 0x0ff00000, a32_movw),  // 50
    ROW(V6T2, 0x03400000, 0x0ff00000, a32_movt),
    ROW(V6T2, 0x06ff0f30, 0x0fff0ff0, a32_rbit),
    ROW(V6T2, 0x07a00050, 0x0fa00070, a32_bfx),
    ROW(SEC, 0x01600070, 0x0ff000f0, a32_smc),
    ROW(V6K, 0xf57ff01f, 0xffffffff, a32_clrex),  // 55
    ROW(V6K, 0x01d00f9f, 0x0ff00fff, a32_ldrexb),
    ROW(V6K, 0x01b00f9f, 0x0ff00fff, a32_ldrexd),
    ROW(V6K, 0x01f00f9f, 0x0ff00fff, a32_ldrexh),
    ROW(V6K, 0x01c00f90, 0x0ff00ff0, a32_strexb),
    ROW(V6K, 0x01a00f90, 0x0ff00ff0, a32_strexd),  // 60
    ROW(V6K, 0x01e00f90, 0x0ff00ff0, a32_strexh),
    ROW(V6K, 0x0320f001, 0x0fffffff, a32_yield),
    ROW(V6K, 0x0320f002, 0x0fffffff, a32_wfe),
    ROW(V6K, 0x0320f003, 0x0fffffff, a32_wfi),
    ROW(V6K, 0x0320f004, 0x0fffffff, a32_sev),  // 65
    ROW(V6K, 0x0320f000, 0x0fffff00, a32_nop),
    // ARMv6 media
    ROW(V6, 0xf1080000, 0xfffffe3f, a32_cpsie),
    ROW(V6, 0xf10a0000, 0xfffffe20, a32_cpsieMode),
    ROW(V6, 0xf10c0000, 0xfffffe3f, a32_cpsid),
    ROW(V6, 0xf10e0000, 0xfffffe20, a32_cpsidMode),  // 70
    ROW(V6, 0xf1000000, 0xfff1fe20, a32_cps),
    ROW(V6, 0x06800010, 0x0ff00ff0, a32_pkhbt),
    ROW(V6, 0x06800010, 0x0ff00070, a32_pkhbtLsl),
    ROW(V6, 0x06800050, 0x0ff00ff0, a32_pkhtb),
    ROW(V6, 0x06800050, 0x0ff00070, a32_pkhtbAsr),  // 75
    ROW(V6, 0x01900f9f, 0x0ff00fff, a32_ldrex),
    ROW(V6, 0x06200f10, 0x0ff00ff0, a32_qadd16),
    ROW(V6, 0x06200f90, 0x0ff00ff0, a32_qadd8),
    ROW(V6, 0x06200f30, 0x0ff00ff0, a32_qasx),
    ROW(V6, 0x06200f70, 0x0ff00ff0, a32_qsub16),  // 80
    ROW(V6, 0x06200ff0, 0x0ff00ff0, a32_qsub8),
    ROW(V6, 0x06200f50, 0x0ff00ff0, a32_qsax),
    ROW(V6, 0x06100f10, 0x0ff00ff0, a32_sadd16),
    ROW(V6, 0x06100f90, 0x0ff00ff0, a32_sadd8),
    ROW(V6, 0x06100f30, 0x0ff00ff0, a32_sasx),  // 85
    ROW(V6, 0x06300f10, 0x0ff00ff0, a32_shadd16),
    ROW(V6, 0x06300f90, 0x0ff00ff0, a32_shadd8),
    ROW(V6, 0x06300f30, 0x0ff00ff0, a32_shasx),
    ROW(V6, 0x06300f70, 0x0ff00ff0, a32_shsub16),
    ROW(V6, 0x06300ff0, 0x0ff00ff0, a32_shsub8),  // 90
    ROW(V6, 0x06300f50, 0x0ff00ff0, a32_shsax),
    ROW(V6, 0x06100f70, 0x0ff00ff0, a32_ssub16),
    ROW(V6, 0x06100ff0, 0x0ff00ff0, a32_ssub8),
    ROW(V6, 0x06100f50, 0x0ff00ff0, a32_ssax),
    ROW(V6, 0x06500f10, 0x0ff00ff0, a32_uadd16),  // 95
    ROW(V6, 0x06500f90, 0x0ff00ff0, a32_uadd8),
    ROW(V6, 0x06500f30, 0x0ff00ff0, a32_uasx),
    ROW(V6, 0x06700f10, 0x0ff00ff0, a32_uhadd16),
    ROW(V6, 0x06700f90, 0x0ff00ff0, a32_uhadd8),
    ROW(V6, 0x06700f30, 0x0ff00ff0, a32_uhasx),  // 100
    ROW(V6, 0x06700f70, 0x0ff00ff0, a32_uhsub16),
    ROW(V6, 0x06700ff0, 0x0ff00ff0, a32_uhsub8),
    ROW(V6, 0x06700f50, 0x0ff00ff0, a32_uhsax),
    ROW(V6, 0x06600f10, 0x0ff00ff0, a32_uqadd16),
    ROW(V6, 0x06600f90, 0x0ff00ff0, a32_uqadd8),  // 105
    ROW(V6, 0x06600f30, 0x0ff00ff0, a32_uqasx),
    ROW(V6, 0x06600f70, 0x0ff00ff0, a32_uqsub16),
    ROW(V6, 0x06600ff0, 0x0ff00ff0, a32_uqsub8),
    ROW(V6, 0x06600f50, 0x0ff00ff0, a32_uqsax),
    ROW(V6, 0x06500f70, 0x0ff00ff0, a32_usub16),  // 110
    ROW(V6, 0x06500ff0, 0x0ff00ff0, a32_usub8),
    ROW(V6, 0x06500f50, 0x0ff00ff0, a32_usax),
    ROW(V6, 0x06bf0f30, 0x0fff0ff0, a32_rev),
    ROW(V6, 0x06bf0fb0, 0x0fff0ff0, a32_rev16),
    ROW(V6, 0x06ff0fb0, 0x0fff0ff0, a32_revsh),  // 115
    ROW(V6, 0xf8100a00, 0xfe50ffff, a32_rfe),
#define EXTEND4(base, mask, formatter)                                                      \
    ROW(V6, (base), (mask), formatter), ROW(V6, (base) + 0x400, (mask), formatter),          \
        ROW(V6, (base) + 0x800, (mask), formatter), ROW(V6, (base) + 0xc00, (mask), formatter)
    EXTEND4(0x06bf0070, 0x0fff0ff0, a32_sxth),  // 117
    EXTEND4(0x068f0070, 0x0fff0ff0, a32_sxtb16),
    EXTEND4(0x06af0070, 0x0fff0ff0, a32_sxtb),
    EXTEND4(0x06ff0070, 0x0fff0ff0, a32_uxth),
    EXTEND4(0x06cf0070, 0x0fff0ff0, a32_uxtb16),
    EXTEND4(0x06ef0070, 0x0fff0ff0, a32_uxtb),
    EXTEND4(0x06b00070, 0x0ff00ff0, a32_sxtah),  // 141
    EXTEND4(0x06800070, 0x0ff00ff0, a32_sxtab16),
    EXTEND4(0x06a00070, 0x0ff00ff0, a32_sxtab),
    EXTEND4(0x06f00070, 0x0ff00ff0, a32_uxtah),
    EXTEND4(0x06c00070, 0x0ff00ff0, a32_uxtab16),
    EXTEND4(0x06e00070, 0x0ff00ff0, a32_uxtab),
#undef EXTEND4
    ROW(V6, 0x06800fb0, 0x0ff00ff0, a32_sel),  // 165
    ROW(V6, 0xf1010000, 0xfffffc00, a32_setend),
    ROW(V6, 0x0700f010, 0x0ff0f0d0, a32_smuad),
    ROW(V6, 0x0700f050, 0x0ff0f0d0, a32_smusd),
    ROW(V6, 0x07000010, 0x0ff000d0, a32_smlad),
    ROW(V6, 0x07400010, 0x0ff000d0, a32_smlald),  // 170
    ROW(V6, 0x07000050, 0x0ff000d0, a32_smlsd),
    ROW(V6, 0x07400050, 0x0ff000d0, a32_smlsld),
    ROW(V6, 0x0750f010, 0x0ff0f0d0, a32_smmul),
    ROW(V6, 0x07500010, 0x0ff000d0, a32_smmla),
    ROW(V6, 0x075000d0, 0x0ff000d0, a32_smmls),  // 175
    ROW(V6, 0xf84d0500, 0xfe5fffe0, a32_srs),
    ROW(V6, 0x06a00010, 0x0fe00ff0, a32_ssat),
    ROW(V6, 0x06a00010, 0x0fe00070, a32_ssatLsl),
    ROW(V6, 0x06a00050, 0x0fe00070, a32_ssatAsr),
    ROW(V6, 0x06a00f30, 0x0ff00ff0, a32_ssat16),  // 180
    ROW(V6, 0x01800f90, 0x0ff00ff0, a32_strex),
    ROW(V6, 0x00400090, 0x0ff000f0, a32_umaal),
    ROW(V6, 0x0780f010, 0x0ff0f0f0, a32_usad8),
    ROW(V6, 0x07800010, 0x0ff000f0, a32_usada8),
    ROW(V6, 0x06e00010, 0x0fe00ff0, a32_usat),  // 185
    ROW(V6, 0x06e00010, 0x0fe00070, a32_usatLsl),
    ROW(V6, 0x06e00050, 0x0fe00070, a32_usatAsr),
    ROW(V6, 0x06e00f30, 0x0ff00ff0, a32_usat16),
    // ARMv5 additions and the DSP multiplies
    ROW(V5J, 0x012fff20, 0x0ffffff0, a32_bxj),
    ROW(V5, 0xe1200070, 0xfff000f0, a32_bkpt),  // 190
    ROW(V5, 0xfa000000, 0xfe000000, a32_blxImm),
    ROW(V5, 0x012fff30, 0x0ffffff0, a32_blxReg),
    ROW(V5, 0x016f0f10, 0x0fff0ff0, a32_clz),
    ROW(V5E, 0x000000d0, 0x0e1000f0, a32_ldrd),
    ROW(V5E, 0x000000f0, 0x0e1000f0, a32_strd),  // 195
    ROW(V5E, 0xf450f000, 0xfc70f000, a32_pld),
    ROW(V5E, 0x01000080, 0x0ff000f0, a32_smlabb),
    ROW(V5E, 0x010000a0, 0x0ff000f0, a32_smlatb),
    ROW(V5E, 0x010000c0, 0x0ff000f0, a32_smlabt),
    ROW(V5E, 0x010000e0, 0x0ff000f0, a32_smlatt),  // 200
    ROW(V5E, 0x01200080, 0x0ff000f0, a32_smlawb),
    ROW(V5E, 0x012000c0, 0x0ff000f0, a32_smlawt),
    ROW(V5E, 0x01400080, 0x0ff000f0, a32_smlalbb),
    ROW(V5E, 0x014000a0, 0x0ff000f0, a32_smlaltb),
    ROW(V5E, 0x014000c0, 0x0ff000f0, a32_smlalbt),  // 205
    ROW(V5E, 0x014000e0, 0x0ff000f0, a32_smlaltt),
    ROW(V5E, 0x01600080, 0x0ff0f0f0, a32_smulbb),
    ROW(V5E, 0x016000a0, 0x0ff0f0f0, a32_smultb),
    ROW(V5E, 0x016000c0, 0x0ff0f0f0, a32_smulbt),
    ROW(V5E, 0x016000e0, 0x0ff0f0f0, a32_smultt),  // 210
    ROW(V5E, 0x012000a0, 0x0ff0f0f0, a32_smulwb),
    ROW(V5E, 0x012000e0, 0x0ff0f0f0, a32_smulwt),
    ROW(V5E, 0x01000050, 0x0ff00ff0, a32_qadd),
    ROW(V5E, 0x01400050, 0x0ff00ff0, a32_qdadd),
    ROW(V5E, 0x01200050, 0x0ff00ff0, a32_qsub),  // 215
    ROW(V5E, 0x01600050, 0x0ff00ff0, a32_qdsub),
    // loads and stores
    ROW(V1, 0x052d0004, 0x0fff0fff, a32_pushOne),
    ROW(V1, 0x04400000, 0x0e500000, a32_strb),
    ROW(V1, 0x04000000, 0x0e500000, a32_str),
    ROW(V1, 0x06400000, 0x0e500ff0, a32_strb),  // 220
    ROW(V1, 0x06000000, 0x0e500ff0, a32_str),
    ROW(V1, 0x04400000, 0x0c500010, a32_strb),
    ROW(V1, 0x04000000, 0x0c500010, a32_str),
    ROW(V1, 0x04400000, 0x0e500000, a32_strbPlain),
    ROW(V1, 0x06400000, 0x0e500010, a32_strbPlain),  // 225
    ROW(V4, 0x004000b0, 0x0e5000f0, a32_strh),
    ROW(V4, 0x000000b0, 0x0e500ff0, a32_strh),
    ROW(V4, 0x00500090, 0x0e5000f0, a32_undefined),
    ROW(V4, 0x00500090, 0x0e500090, a32_ldrH),
    ROW(V4, 0x00100090, 0x0e500ff0, a32_undefined),  // 230
    ROW(V4, 0x00100090, 0x0e500f90, a32_ldrH),
    // data processing: immediate, register, register-shifted register
    ROW(V1, 0x02000000, 0x0fe00000, a32_and),
    ROW(V1, 0x00000000, 0x0fe00010, a32_andC),
    ROW(V1, 0x00000010, 0x0fe00090, a32_andC),
    ROW(V1, 0x02200000, 0x0fe00000, a32_eor),  // 235
    ROW(V1, 0x00200000, 0x0fe00010, a32_eor),
    ROW(V1, 0x00200010, 0x0fe00090, a32_eorC),
    ROW(V1, 0x02400000, 0x0fe00000, a32_sub),
    ROW(V1, 0x00400000, 0x0fe00010, a32_sub),
    ROW(V1, 0x00400010, 0x0fe00090, a32_subC),  // 240
    ROW(V1, 0x02600000, 0x0fe00000, a32_rsb),
    ROW(V1, 0x00600000, 0x0fe00010, a32_rsb),
    ROW(V1, 0x00600010, 0x0fe00090, a32_rsbC),
    ROW(V1, 0x02800000, 0x0fe00000, a32_add),
    ROW(V1, 0x00800000, 0x0fe00010, a32_add),  // 245
    ROW(V1, 0x00800010, 0x0fe00090, a32_addC),
    ROW(V1, 0x02a00000, 0x0fe00000, a32_adc),
    ROW(V1, 0x00a00000, 0x0fe00010, a32_adc),
    ROW(V1, 0x00a00010, 0x0fe00090, a32_adcC),
    ROW(V1, 0x02c00000, 0x0fe00000, a32_sbc),  // 250
    ROW(V1, 0x00c00000, 0x0fe00010, a32_sbc),
    ROW(V1, 0x00c00010, 0x0fe00090, a32_sbcC),
    ROW(V1, 0x02e00000, 0x0fe00000, a32_rsc),
    ROW(V1, 0x00e00000, 0x0fe00010, a32_rsc),
    ROW(V1, 0x00e00010, 0x0fe00090, a32_rscC),  // 255
    ROW(V3, 0x0120f200, 0x0fb0f200, a32_msrBanked),
    ROW(V3, 0x0120f000, 0x0db0f000, a32_msr),
    ROW(V3, 0x01000000, 0x0fb00cff, a32_mrs),
    ROW(V1, 0x03000000, 0x0fe00000, a32_tst),
    ROW(V1, 0x01000000, 0x0fe00010, a32_tst),  // 260
    ROW(V1, 0x01000010, 0x0fe00090, a32_tst),
    ROW(V1, 0x03300000, 0x0ff00000, a32_teq),
    ROW(V1, 0x01300000, 0x0ff00010, a32_teq),
    ROW(V1, 0x01300010, 0x0ff00010, a32_teq),
    ROW(V1, 0x0130f000, 0x0ff0f010, a32_bx),  // 265
    ROW(V1, 0x03400000, 0x0fe00000, a32_cmp),
    ROW(V1, 0x01400000, 0x0fe00010, a32_cmp),
    ROW(V1, 0x01400010, 0x0fe00090, a32_cmpC),
    ROW(V1, 0x03600000, 0x0fe00000, a32_cmn),
    ROW(V1, 0x01600000, 0x0fe00010, a32_cmn),  // 270
    ROW(V1, 0x01600010, 0x0fe00090, a32_cmnC),
    ROW(V1, 0x03800000, 0x0fe00000, a32_orr),
    ROW(V1, 0x01800000, 0x0fe00010, a32_orr),
    ROW(V1, 0x01800010, 0x0fe00090, a32_orrC),
    ROW(V1, 0x03a00000, 0x0fef0000, a32_movImm),  // 275
    ROW(V1, 0x01a00000, 0x0def0ff0, a32_movReg),
    ROW(V1, 0x01a00000, 0x0def0060, a32_lsl),
    ROW(V1, 0x01a00020, 0x0def0060, a32_lsr),
    ROW(V1, 0x01a00040, 0x0def0060, a32_asr),
    ROW(V1, 0x01a00060, 0x0def0ff0, a32_rrx),  // 280
    ROW(V1, 0x01a00060, 0x0def0060, a32_ror),
    ROW(V1, 0x03c00000, 0x0fe00000, a32_bic),
    ROW(V1, 0x01c00000, 0x0fe00010, a32_bic),
    ROW(V1, 0x01c00010, 0x0fe00090, a32_bicC),
    ROW(V1, 0x03e00000, 0x0fe00000, a32_mvn),  // 285
    ROW(V1, 0x01e00000, 0x0fe00010, a32_mvn),
    ROW(V1, 0x01e00010, 0x0fe00090, a32_mvnC),
    ROW(V1, 0x06000010, 0x0e000010, a32_undefined),
    ROW(V1, 0x049d0004, 0x0fff0fff, a32_popOne),
    ROW(V1, 0x04500000, 0x0c500000, a32_ldrb),  // 290
    ROW(V1, 0x04300000, 0x0d700000, a32_ldrt),
    ROW(V1, 0x04100000, 0x0c500000, a32_ldr),
    // load and store multiple
#define ONE_REG_16(base, formatter)                                                              \
    ROW(V1, (base) | 0x0001, 0x0fffffff, formatter), ROW(V1, (base) | 0x0002, 0x0fffffff, formatter), \
        ROW(V1, (base) | 0x0004, 0x0fffffff, formatter), ROW(V1, (base) | 0x0008, 0x0fffffff, formatter), \
        ROW(V1, (base) | 0x0010, 0x0fffffff, formatter), ROW(V1, (base) | 0x0020, 0x0fffffff, formatter), \
        ROW(V1, (base) | 0x0040, 0x0fffffff, formatter), ROW(V1, (base) | 0x0080, 0x0fffffff, formatter), \
        ROW(V1, (base) | 0x0100, 0x0fffffff, formatter), ROW(V1, (base) | 0x0200, 0x0fffffff, formatter), \
        ROW(V1, (base) | 0x0400, 0x0fffffff, formatter), ROW(V1, (base) | 0x0800, 0x0fffffff, formatter), \
        ROW(V1, (base) | 0x1000, 0x0fffffff, formatter), ROW(V1, (base) | 0x2000, 0x0fffffff, formatter), \
        ROW(V1, (base) | 0x4000, 0x0fffffff, formatter), ROW(V1, (base) | 0x8000, 0x0fffffff, formatter)
    ONE_REG_16(0x092d0000, a32_stmfd),  // 293
    ROW(V1, 0x092d0000, 0x0fff0000, a32_push),  // 309
    ROW(V1, 0x08800000, 0x0ff00000, a32_stm),
    ROW(V1, 0x08000000, 0x0e100000, a32_stmMode),
    ONE_REG_16(0x08bd0000, a32_ldmfd),  // 312
    ROW(V1, 0x08bd0000, 0x0fff0000, a32_pop),  // 328
    ROW(V1, 0x08900000, 0x0f900000, a32_ldm),
    ROW(V1, 0x08100000, 0x0e100000, a32_ldmMode),  // 330
#undef ONE_REG_16
    ROW(V1, 0x0a000000, 0x0e000000, a32_b),
    ROW(V1, 0x0f000000, 0x0f000000, a32_svc),
    ROW(V6K, 0x03200000, 0x0fff00ff, a32_unpredictable),
    ROW(V1, 0x00000000, 0x00000000, a32_undefined),  // 334
    END,
};

#undef END
#undef ROW
