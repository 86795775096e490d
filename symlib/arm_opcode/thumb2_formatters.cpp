// Thumb-32 formatters of table E: mnemonic, variant letters, "s", the IT
// condition, ".w" where the form has it, a tab, operands joined by ", ".
#include "arm_opcode/arm_disasm.h"

// ---- shared bodies

// Rd, Rn, Rm (bits 8-11, 16-19, 0-3).
void Arm_DisASM::T32ThreeRegs() {
    Add("\t");
    pRegField(8, 11);
    Add(", ");
    pRegField(16, 19);
    Add(", ");
    pRegField(0, 3);
}

void Arm_DisASM::T32FourRegs() {
    T32ThreeRegs();
    Add(", ");
    pRegField(12, 15);
}

// RdLo, RdHi, Rn, Rm.
void Arm_DisASM::T32LongRegs() {
    Add("\t");
    pRegField(12, 15);
    Add(", ");
    pRegField(8, 11);
    Add(", ");
    pRegField(16, 19);
    Add(", ");
    pRegField(0, 3);
}

void Arm_DisASM::T32Extend(bool accumulate) {
    Add("\t");
    pRegField(8, 11);
    Add(", ");
    if (accumulate) {
        pRegField(16, 19);
        Add(", ");
    }
    pRegField(0, 3);
    pRorRotation();
}

void Arm_DisASM::T32ShiftedOp(const char* mnemonic, bool wide) {
    Mnemonic(mnemonic);
    pCharIfAllOnes(20, 20, 's');
    pThumbCond();
    Add(wide ? ".w\t" : "\t");
    pRegField(8, 11);
    Add(", ");
    pRegField(16, 19);
    Add(", ");
    pShiftedReg();
}

void Arm_DisASM::T32ModImmOp(const char* mnemonic, bool wide) {
    Mnemonic(mnemonic);
    pCharIfAllOnes(20, 20, 's');
    pThumbCond();
    Add(wide ? ".w\t" : "\t");
    pRegField(8, 11);
    Add(", ");
    pRegField(16, 19);
    Add(", ");
    pThumbModImm();
}

void Arm_DisASM::T32CompareReg(const char* mnemonic, bool wide) {
    Mnemonic(mnemonic);
    pThumbCond();
    Add(wide ? ".w\t" : "\t");
    pRegField(16, 19);
    Add(", ");
    pShiftedReg();
}

void Arm_DisASM::T32CompareImm(const char* mnemonic, bool wide) {
    Mnemonic(mnemonic);
    pThumbCond();
    Add(wide ? ".w\t" : "\t");
    pRegField(16, 19);
    Add(", ");
    pThumbModImm();
}

// The transfer register rt (bits rt..rt+3) and the base in brackets.
void Arm_DisASM::T32RegBase(const char* mnemonic, int rt) {
    Mnemonic(mnemonic);
    pThumbCond();
    Add("\t");
    pRegField(rt, rt + 3);
    Add(", [");
    pRegField(16, 19);
    Add("]");
}

// Status register (bits status..status+3), Rt, then the base.
void Arm_DisASM::T32ExclusiveStore(const char* mnemonic, int status) {
    Mnemonic(mnemonic);
    pThumbCond();
    Add("\t");
    pRegField(status, status + 3);
    Add(", ");
    pRegField(12, 15);
    Add(", [");
    pRegField(16, 19);
    Add("]");
}

void Arm_DisASM::T32Preload(const char* mnemonic) {
    Mnemonic(mnemonic);
    pThumbCond();
    Add("\t");
    pThumbAddrMode();
}

void Arm_DisASM::T32Cps(const char* mnemonic, bool mode) {
    Mnemonic(mnemonic);
    Add("\t");
    pCharIfAllOnes(7, 7, 'a');
    pCharIfAllOnes(6, 6, 'i');
    pCharIfAllOnes(5, 5, 'f');
    if (mode) {
        Add(", #");
        pBitfieldDec(0, 4);
    }
    pWarnUnpredInIT();
}

void Arm_DisASM::T32Multiple(const char* mnemonic, bool wide) {
    Mnemonic(mnemonic);
    pThumbCond();
    Add(wide ? ".w\t" : "\t");
    pRegField(16, 19);
    pCharIfAllOnes(21, 21, '!');
    Add(", ");
    pRegList16();
}

// Doubleword transfers: form 0 no offset, 1 offset (pre-indexed), 2 post-indexed.
void Arm_DisASM::T32Dual(const char* mnemonic, int form) {
    Mnemonic(mnemonic);
    pThumbCond();
    Add("\t");
    pRegField(12, 15);
    Add(", ");
    pRegField(8, 11);
    Add(", [");
    pRegField(16, 19);
    if (form == 0) {
        Add("]");
        return;
    }
    Add(form == 1 ? ", #" : "], #");
    pCharIfZero(23, 23, '-');
    pImmTimes4Dec(0, 7);
    if (form == 1) {
        Add("]");
        pCharIfAllOnes(21, 21, '!');
    }
    pThumbLitComment();
}

// ---- security state, hints, barriers

void Arm_DisASM::t32_tt() {
    Mnemonic("tt\t");
    pRegField(8, 11);
    Add(", ");
    pRegField(16, 19);
}

void Arm_DisASM::t32_ttt() {
    Mnemonic("ttt\t");
    pRegField(8, 11);
    Add(", ");
    pRegField(16, 19);
}

void Arm_DisASM::t32_esb() { Mnemonic("esb"); }

void Arm_DisASM::t32_dcps() {
    Mnemonic("dcps");
    pBitfieldDec(0, 1);
}

#define T32_HINT_W(member, text) \
    void Arm_DisASM::member() {  \
        Mnemonic(text);          \
        pThumbCond();            \
        Add(".w");               \
    }
T32_HINT_W(t32_sevl, "sevl")
T32_HINT_W(t32_nop, "nop")
T32_HINT_W(t32_yield, "yield")
T32_HINT_W(t32_wfe, "wfe")
T32_HINT_W(t32_wfi, "wfi")
T32_HINT_W(t32_sev, "sev")
#undef T32_HINT_W

void Arm_DisASM::t32_hint() {
    Mnemonic("nop");
    pThumbCond();
    Add(".w\t{");
    pBitfieldDec(0, 7);
    Add("}");
}

void Arm_DisASM::t32_dbg() {
    Mnemonic("dbg");
    pThumbCond();
    Add("\t#");
    pBitfieldDec(0, 3);
}

#define T32_BARRIER(member, text) \
    void Arm_DisASM::member() {   \
        Mnemonic(text);           \
        pThumbCond();             \
        Add("\t");                \
        pBarrierOption();         \
    }
T32_BARRIER(t32_dmb, "dmb")
T32_BARRIER(t32_dsb, "dsb")
T32_BARRIER(t32_isb, "isb")
#undef T32_BARRIER

void Arm_DisASM::t32_clrex() {
    Mnemonic("clrex");
    pThumbCond();
}

void Arm_DisASM::t32_hvc() {
    Mnemonic("hvc");
    pThumbCond();
    Add("\t");
    pImm16Dec();
}

void Arm_DisASM::t32_smc() {
    Mnemonic("smc");
    pThumbCond();
    Add("\t");
    pSmcImm();
}

void Arm_DisASM::t32_udf() {
    Mnemonic("udf");
    pThumbCond();
    Add(".w\t");
    pImm16Dec();
}

void Arm_DisASM::t32_cpsie() { T32Cps("cpsie.w", false); }
void Arm_DisASM::t32_cpsid() { T32Cps("cpsid.w", false); }
void Arm_DisASM::t32_cpsieMode() { T32Cps("cpsie", true); }
void Arm_DisASM::t32_cpsidMode() { T32Cps("cpsid", true); }

void Arm_DisASM::t32_cps() {
    Mnemonic("cps\t #");
    pBitfieldDec(0, 4);
    pWarnUnpredInIT();
}

// ---- exception returns, state saves, special registers

void Arm_DisASM::t32_bxj() {
    Mnemonic("bxj");
    pThumbCond();
    Add("\t");
    pRegField(16, 19);
    pWarnBranchInIT();
}

#define T32_RFE(member, text)        \
    void Arm_DisASM::member() {      \
        Mnemonic(text);              \
        pThumbCond();                \
        Add("\t");                   \
        pRegField(16, 19);           \
        pCharIfAllOnes(21, 21, '!'); \
    }
T32_RFE(t32_rfedb, "rfedb")
T32_RFE(t32_rfeia, "rfeia")
#undef T32_RFE

#define T32_SRS(member, text)        \
    void Arm_DisASM::member() {      \
        Mnemonic(text);              \
        pThumbCond();                \
        Add("\t");                   \
        pRegField(16, 19);           \
        pCharIfAllOnes(21, 21, '!'); \
        Add(", #");                  \
        pBitfieldDec(0, 4);          \
    }
T32_SRS(t32_srsdb, "srsdb")
T32_SRS(t32_srsia, "srsia")
#undef T32_SRS

void Arm_DisASM::t32_subsPcLr() {
    Mnemonic("subs");
    pThumbCond();
    Add("\tpc, lr, #");
    pBitfieldDec(0, 7);
}

void Arm_DisASM::t32_mrs() {
    Mnemonic("mrs");
    pThumbCond();
    Add("\t");
    pRegField(8, 11);
    Add(", ");
    pMrsSpecReg();
}

void Arm_DisASM::t32_msr() {
    Mnemonic("msr");
    pThumbCond();
    Add("\t");
    pMsrSpecReg();
    Add(", ");
    pRegField(16, 19);
}

// ---- branches

void Arm_DisASM::t32_tbb() {
    Mnemonic("tbb");
    pThumbCond();
    Add("\t[");
    pRegField(16, 19);
    Add(", ");
    pRegField(0, 3);
    Add("]");
    pWarnBranchInIT();
}

void Arm_DisASM::t32_tbh() {
    Mnemonic("tbh");
    pThumbCond();
    Add("\t[");
    pRegField(16, 19);
    Add(", ");
    pRegField(0, 3);
    Add(", lsl #1]");
    pWarnBranchInIT();
}

void Arm_DisASM::t32_bccE() { Mnemonic("undefined (bcc, cond=0xE)"); }
void Arm_DisASM::t32_bccF() { Mnemonic("undefined (bcc, cond=0xF)"); }

void Arm_DisASM::t32_bcond() {
    Mnemonic("b");
    pCondField(22, 25);
    Add(".w\t");
    pThumbBcondTarget();
    pWarnUnpredInIT();
}

void Arm_DisASM::t32_b() {
    Mnemonic("b");
    pThumbCond();
    Add(".w\t");
    pThumbBLTarget();
    pWarnBranchInIT();
}

void Arm_DisASM::t32_blx() {
    Mnemonic("blx");
    pThumbCond();
    Add("\t");
    pThumbBLTarget();
    pWarnBranchInIT();
}

void Arm_DisASM::t32_bl() {
    Mnemonic("bl");
    pThumbCond();
    Add("\t");
    pThumbBLTarget();
    pWarnBranchInIT();
}

// ---- load-acquire, store-release, exclusives

void Arm_DisASM::t32_stlb() { T32RegBase("stlb", 12); }
void Arm_DisASM::t32_stlh() { T32RegBase("stlh", 12); }
void Arm_DisASM::t32_stl() { T32RegBase("stl", 12); }
void Arm_DisASM::t32_ldab() { T32RegBase("ldab", 12); }
void Arm_DisASM::t32_ldah() { T32RegBase("ldah", 12); }
void Arm_DisASM::t32_lda() { T32RegBase("lda", 12); }
void Arm_DisASM::t32_ldaexb() { T32RegBase("ldaexb", 12); }
void Arm_DisASM::t32_ldaexh() { T32RegBase("ldaexh", 12); }
void Arm_DisASM::t32_ldaex() { T32RegBase("ldaex", 12); }
void Arm_DisASM::t32_ldrex() { T32RegBase("ldrex", 12); }
void Arm_DisASM::t32_ldrexbh() { T32RegBase(Field(4, 4) ? "ldrexh" : "ldrexb", 12); }
void Arm_DisASM::t32_stlexb() { T32ExclusiveStore("stlexb", 0); }
void Arm_DisASM::t32_stlexh() { T32ExclusiveStore("stlexh", 0); }
void Arm_DisASM::t32_stlex() { T32ExclusiveStore("stlex", 0); }
void Arm_DisASM::t32_strex() { T32ExclusiveStore("strex", 8); }
void Arm_DisASM::t32_strexbh() { T32ExclusiveStore(Field(4, 4) ? "strexh" : "strexb", 0); }

#define T32_PAIR(member, text, status) \
    void Arm_DisASM::member() {        \
        Mnemonic(text);                \
        pThumbCond();                  \
        Add("\t");                     \
        if (status) {                  \
            pRegField(0, 3);           \
            Add(", ");                 \
        }                              \
        pRegField(12, 15);             \
        Add(", ");                     \
        pRegField(8, 11);              \
        Add(", [");                    \
        pRegField(16, 19);             \
        Add("]");                      \
    }
T32_PAIR(t32_stlexd, "stlexd", true)
T32_PAIR(t32_ldaexd, "ldaexd", false)
T32_PAIR(t32_ldrexd, "ldrexd", false)
T32_PAIR(t32_strexd, "strexd", true)
#undef T32_PAIR

void Arm_DisASM::t32_ldrexImm() {
    Mnemonic("ldrex");
    pThumbCond();
    Add("\t");
    pRegField(12, 15);
    Add(", [");
    pRegField(16, 19);
    Add(", #");
    pImmTimes4Dec(0, 7);
    Add("]");
}

void Arm_DisASM::t32_strexImm() {
    Mnemonic("strex");
    pThumbCond();
    Add("\t");
    pRegField(8, 11);
    Add(", ");
    pRegField(12, 15);
    Add(", [");
    pRegField(16, 19);
    Add(", #");
    pImmTimes4Dec(0, 7);
    Add("]");
}

// ---- single loads and stores, preloads

void Arm_DisASM::t32_pli() { T32Preload("pli"); }
void Arm_DisASM::t32_pldw() { T32Preload("pldw"); }
void Arm_DisASM::t32_pld() { T32Preload("pld"); }

#define T32_LDST(member, text, suffix)  \
    void Arm_DisASM::member() {         \
        Mnemonic(text);                 \
        pLdStSizeSuffix();              \
        Add(suffix);                    \
        pThumbCond();                   \
        Add(*(suffix) ? "\t" : ".w\t"); \
        pRegField(12, 15);              \
        Add(", ");                      \
        pThumbAddrMode();               \
    }
T32_LDST(t32_strt, "str", "t")
T32_LDST(t32_ldrt, "ldr", "t")
T32_LDST(t32_str, "str", "")
T32_LDST(t32_ldr, "ldr", "")
#undef T32_LDST

// ---- load and store multiple, doublewords

void Arm_DisASM::t32_stmia() { T32Multiple("stmia", true); }
void Arm_DisASM::t32_ldmia() { T32Multiple("ldmia", true); }
void Arm_DisASM::t32_stmdb() { T32Multiple("stmdb", false); }
void Arm_DisASM::t32_ldmdb() { T32Multiple("ldmdb", false); }
void Arm_DisASM::t32_strd() { T32Dual("strd", 0); }
void Arm_DisASM::t32_ldrd() { T32Dual("ldrd", 0); }
void Arm_DisASM::t32_strdImm() { T32Dual("strd", 1); }
void Arm_DisASM::t32_ldrdImm() { T32Dual("ldrd", 1); }
void Arm_DisASM::t32_strdPost() { T32Dual("strd", 2); }
void Arm_DisASM::t32_ldrdPost() { T32Dual("ldrd", 2); }

// ---- three registers: CRC32 (no condition), parallel, saturating, misc

#define T32_CRC(member, text)   \
    void Arm_DisASM::member() { \
        Mnemonic(text);         \
        T32ThreeRegs();         \
    }
T32_CRC(t32_crc32b, "crc32b")
T32_CRC(t32_crc32h, "crc32h")
T32_CRC(t32_crc32w, "crc32w")
T32_CRC(t32_crc32cb, "crc32cb")
T32_CRC(t32_crc32ch, "crc32ch")
T32_CRC(t32_crc32cw, "crc32cw")
#undef T32_CRC

// mnemonic {cond} suffix, then Rd, Rn, Rm.
#define T32_THREE(member, text, suffix) \
    void Arm_DisASM::member() {         \
        Mnemonic(text);                 \
        pThumbCond();                   \
        Add(suffix);                    \
        T32ThreeRegs();                 \
    }
T32_THREE(t32_sadd8, "sadd8", "")
T32_THREE(t32_qadd8, "qadd8", "")
T32_THREE(t32_shadd8, "shadd8", "")
T32_THREE(t32_uadd8, "uadd8", "")
T32_THREE(t32_uqadd8, "uqadd8", "")
T32_THREE(t32_uhadd8, "uhadd8", "")
T32_THREE(t32_sadd16, "sadd16", "")
T32_THREE(t32_qadd16, "qadd16", "")
T32_THREE(t32_shadd16, "shadd16", "")
T32_THREE(t32_uadd16, "uadd16", "")
T32_THREE(t32_uqadd16, "uqadd16", "")
T32_THREE(t32_uhadd16, "uhadd16", "")
T32_THREE(t32_sasx, "sasx", "")
T32_THREE(t32_qasx, "qasx", "")
T32_THREE(t32_shasx, "shasx", "")
T32_THREE(t32_uasx, "uasx", "")
T32_THREE(t32_uqasx, "uqasx", "")
T32_THREE(t32_uhasx, "uhasx", "")
T32_THREE(t32_ssub8, "ssub8", "")
T32_THREE(t32_qsub8, "qsub8", "")
T32_THREE(t32_shsub8, "shsub8", "")
T32_THREE(t32_usub8, "usub8", "")
T32_THREE(t32_uqsub8, "uqsub8", "")
T32_THREE(t32_uhsub8, "uhsub8", "")
T32_THREE(t32_ssub16, "ssub16", "")
T32_THREE(t32_qsub16, "qsub16", "")
T32_THREE(t32_shsub16, "shsub16", "")
T32_THREE(t32_usub16, "usub16", "")
T32_THREE(t32_uqsub16, "uqsub16", "")
T32_THREE(t32_uhsub16, "uhsub16", "")
T32_THREE(t32_ssax, "ssax", "")
T32_THREE(t32_qsax, "qsax", "")
T32_THREE(t32_shsax, "shsax", "")
T32_THREE(t32_usax, "usax", "")
T32_THREE(t32_uqsax, "uqsax", "")
T32_THREE(t32_uhsax, "uhsax", "")
T32_THREE(t32_sel, "sel", "")
T32_THREE(t32_sdiv, "sdiv", "")
T32_THREE(t32_udiv, "udiv", "")
T32_THREE(t32_mul, "mul", ".w")
T32_THREE(t32_usad8, "usad8", "")
#undef T32_THREE

// Whole-word saturating forms print Rd, Rm, Rn.
#define T32_QARITH(member, text) \
    void Arm_DisASM::member() {  \
        Mnemonic(text);          \
        pThumbCond();            \
        Add("\t");               \
        pRegField(8, 11);        \
        Add(", ");               \
        pRegField(0, 3);         \
        Add(", ");               \
        pRegField(16, 19);       \
    }
T32_QARITH(t32_qadd, "qadd")
T32_QARITH(t32_qdadd, "qdadd")
T32_QARITH(t32_qsub, "qsub")
T32_QARITH(t32_qdsub, "qdsub")
#undef T32_QARITH

// Rd, Rn (bits 8-11, 16-19).
#define T32_TWO(member, text, suffix) \
    void Arm_DisASM::member() {       \
        Mnemonic(text);               \
        pThumbCond();                 \
        Add(suffix "\t");             \
        pRegField(8, 11);             \
        Add(", ");                    \
        pRegField(16, 19);            \
    }
T32_TWO(t32_rev, "rev", ".w")
T32_TWO(t32_rev16, "rev16", ".w")
T32_TWO(t32_rbit, "rbit", "")
T32_TWO(t32_revsh, "revsh", ".w")
T32_TWO(t32_clz, "clz", "")
#undef T32_TWO

#define T32_SHIFT(member, text)      \
    void Arm_DisASM::member() {      \
        Mnemonic(text);              \
        pCharIfAllOnes(20, 20, 's'); \
        pThumbCond();                \
        Add(".w");                   \
        T32ThreeRegs();              \
    }
T32_SHIFT(t32_lsl, "lsl")
T32_SHIFT(t32_lsr, "lsr")
T32_SHIFT(t32_asr, "asr")
T32_SHIFT(t32_ror, "ror")
#undef T32_SHIFT

// ---- extensions

#define T32_EXT(member, text, suffix, acc) \
    void Arm_DisASM::member() {            \
        Mnemonic(text);                    \
        pThumbCond();                      \
        Add(suffix);                       \
        T32Extend(acc);                    \
    }
T32_EXT(t32_sxth, "sxth", ".w", false)
T32_EXT(t32_uxth, "uxth", ".w", false)
T32_EXT(t32_sxtb16, "sxtb16", "", false)
T32_EXT(t32_uxtb16, "uxtb16", "", false)
T32_EXT(t32_sxtb, "sxtb", ".w", false)
T32_EXT(t32_uxtb, "uxtb", ".w", false)
T32_EXT(t32_sxtah, "sxtah", "", true)
T32_EXT(t32_uxtah, "uxtah", "", true)
T32_EXT(t32_sxtab16, "sxtab16", "", true)
T32_EXT(t32_uxtab16, "uxtab16", "", true)
T32_EXT(t32_sxtab, "sxtab", "", true)
T32_EXT(t32_uxtab, "uxtab", "", true)
#undef T32_EXT

// ---- multiplies

#define T32_MUL(member, text, letters, body) \
    void Arm_DisASM::member() {              \
        Mnemonic(text);                      \
        letters;                             \
        pThumbCond();                        \
        body();                              \
    }
#define T32_XY               \
    pCharByBit(5, 't', 'b'); \
    pCharByBit(4, 't', 'b')
T32_MUL(t32_smuad, "smuad", pCharIfAllOnes(4, 4, 'x'), T32ThreeRegs)
T32_MUL(t32_smulw, "smulw", pCharByBit(4, 't', 'b'), T32ThreeRegs)
T32_MUL(t32_smusd, "smusd", pCharIfAllOnes(4, 4, 'x'), T32ThreeRegs)
T32_MUL(t32_smmul, "smmul", pCharIfAllOnes(4, 4, 'r'), T32ThreeRegs)
T32_MUL(t32_smul, "smul", T32_XY, T32ThreeRegs)
T32_MUL(t32_mla, "mla", (void)0, T32FourRegs)
T32_MUL(t32_mls, "mls", (void)0, T32FourRegs)
T32_MUL(t32_usada8, "usada8", (void)0, T32FourRegs)
T32_MUL(t32_smlad, "smlad", pCharIfAllOnes(4, 4, 'x'), T32FourRegs)
T32_MUL(t32_smlaw, "smlaw", pCharByBit(4, 't', 'b'), T32FourRegs)
T32_MUL(t32_smlsd, "smlsd", pCharIfAllOnes(4, 4, 'x'), T32FourRegs)
T32_MUL(t32_smmla, "smmla", pCharIfAllOnes(4, 4, 'r'), T32FourRegs)
T32_MUL(t32_smmls, "smmls", pCharIfAllOnes(4, 4, 'r'), T32FourRegs)
T32_MUL(t32_smla, "smla", T32_XY, T32FourRegs)
T32_MUL(t32_smull, "smull", (void)0, T32LongRegs)
T32_MUL(t32_umull, "umull", (void)0, T32LongRegs)
T32_MUL(t32_smlal, "smlal", (void)0, T32LongRegs)
T32_MUL(t32_umlal, "umlal", (void)0, T32LongRegs)
T32_MUL(t32_umaal, "umaal", (void)0, T32LongRegs)
T32_MUL(t32_smlald, "smlald", pCharIfAllOnes(4, 4, 'x'), T32LongRegs)
T32_MUL(t32_smlsld, "smlsld", pCharIfAllOnes(4, 4, 'x'), T32LongRegs)
T32_MUL(t32_smlalxy, "smlal", T32_XY, T32LongRegs)
#undef T32_XY
#undef T32_MUL

// ---- saturate, bit fields, pack

void Arm_DisASM::t32_ssat16() {
    Mnemonic("ssat16");
    pThumbCond();
    Add("\t");
    pRegField(8, 11);
    Add(", #");
    pBitfieldDecPlus1(0, 4);
    Add(", ");
    pRegField(16, 19);
}

void Arm_DisASM::t32_usat16() {
    Mnemonic("usat16");
    pThumbCond();
    Add("\t");
    pRegField(8, 11);
    Add(", #");
    pBitfieldDec(0, 4);
    Add(", ");
    pRegField(16, 19);
}

void Arm_DisASM::t32_ssat() {
    Mnemonic("ssat");
    pThumbCond();
    Add("\t");
    pRegField(8, 11);
    Add(", #");
    pBitfieldDecPlus1(0, 4);
    Add(", ");
    pRegField(16, 19);
    pSatShift();
}

void Arm_DisASM::t32_usat() {
    Mnemonic("usat");
    pThumbCond();
    Add("\t");
    pRegField(8, 11);
    Add(", #");
    pBitfieldDec(0, 4);
    Add(", ");
    pRegField(16, 19);
    pSatShift();
}

void Arm_DisASM::t32_bfc() {
    Mnemonic("bfc");
    pThumbCond();
    Add("\t");
    pRegField(8, 11);
    Add(", ");
    pBfiRange();
}

#define T32_BITFIELD(member, text, range) \
    void Arm_DisASM::member() {           \
        Mnemonic(text);                   \
        pThumbCond();                     \
        Add("\t");                        \
        pRegField(8, 11);                 \
        Add(", ");                        \
        pRegField(16, 19);                \
        Add(", ");                        \
        range();                          \
    }
T32_BITFIELD(t32_sbfx, "sbfx", pBfxRange)
T32_BITFIELD(t32_ubfx, "ubfx", pBfxRange)
T32_BITFIELD(t32_bfi, "bfi", pBfiRange)
T32_BITFIELD(t32_pkhbt, "pkhbt", pShiftedReg)
T32_BITFIELD(t32_pkhtb, "pkhtb", pShiftedReg)
T32_BITFIELD(t32_addw, "addw", pThumbImm12)
T32_BITFIELD(t32_subw, "subw", pThumbImm12)
#undef T32_BITFIELD

void Arm_DisASM::t32_movw() {
    Mnemonic("movw");
    pThumbCond();
    Add("\t");
    const int r = pRegField(8, 11);
    Add(", ");
    pMovImm16(r, false);
    m_regInfo[r].address = m_insnAdr;
}

void Arm_DisASM::t32_movt() {
    Mnemonic("movt");
    pThumbCond();
    Add("\t");
    const int r = pRegField(8, 11);
    Add(", ");
    pMovImm16(r, true);
}

// ---- data processing: compares and moves first, then the general forms

void Arm_DisASM::t32_tstReg() { T32CompareReg("tst", true); }
void Arm_DisASM::t32_teqReg() { T32CompareReg("teq", false); }
void Arm_DisASM::t32_cmnReg() { T32CompareReg("cmn", true); }
void Arm_DisASM::t32_cmpReg() { T32CompareReg("cmp", true); }
void Arm_DisASM::t32_tstImm() { T32CompareImm("tst", true); }
void Arm_DisASM::t32_teqImm() { T32CompareImm("teq", false); }
void Arm_DisASM::t32_cmnImm() { T32CompareImm("cmn", true); }
void Arm_DisASM::t32_cmpImm() { T32CompareImm("cmp", true); }

#define T32_MOVE(member, text, operand) \
    void Arm_DisASM::member() {         \
        Mnemonic(text);                 \
        pCharIfAllOnes(20, 20, 's');    \
        pThumbCond();                   \
        Add(".w\t");                    \
        pRegField(8, 11);               \
        Add(", ");                      \
        operand();                      \
    }
T32_MOVE(t32_movReg, "mov", pShiftedReg)
T32_MOVE(t32_mvnReg, "mvn", pShiftedReg)
T32_MOVE(t32_movImm, "mov", pThumbModImm)
T32_MOVE(t32_mvnImm, "mvn", pThumbModImm)
#undef T32_MOVE

void Arm_DisASM::t32_andReg() { T32ShiftedOp("and", true); }
void Arm_DisASM::t32_bicReg() { T32ShiftedOp("bic", true); }
void Arm_DisASM::t32_orrReg() { T32ShiftedOp("orr", true); }
void Arm_DisASM::t32_ornReg() { T32ShiftedOp("orn", false); }
void Arm_DisASM::t32_eorReg() { T32ShiftedOp("eor", true); }
void Arm_DisASM::t32_addReg() { T32ShiftedOp("add", true); }
void Arm_DisASM::t32_adcReg() { T32ShiftedOp("adc", true); }
void Arm_DisASM::t32_sbcReg() { T32ShiftedOp("sbc", true); }
void Arm_DisASM::t32_subReg() { T32ShiftedOp("sub", true); }
void Arm_DisASM::t32_rsbReg() { T32ShiftedOp("rsb", false); }
void Arm_DisASM::t32_andImm() { T32ModImmOp("and", true); }
void Arm_DisASM::t32_bicImm() { T32ModImmOp("bic", true); }
void Arm_DisASM::t32_orrImm() { T32ModImmOp("orr", true); }
void Arm_DisASM::t32_ornImm() { T32ModImmOp("orn", false); }
void Arm_DisASM::t32_eorImm() { T32ModImmOp("eor", true); }
void Arm_DisASM::t32_addImm() { T32ModImmOp("add", true); }
void Arm_DisASM::t32_adcImm() { T32ModImmOp("adc", true); }
void Arm_DisASM::t32_sbcImm() { T32ModImmOp("sbc", true); }
void Arm_DisASM::t32_subImm() { T32ModImmOp("sub", true); }
void Arm_DisASM::t32_rsbImm() { T32ModImmOp("rsb", false); }
