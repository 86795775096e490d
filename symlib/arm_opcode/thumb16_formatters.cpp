// Thumb 16-bit formatters of table D: mnemonic, condition or "s", a tab,
// operands joined by ", ".
#include "arm_opcode/arm_disasm.h"

// Two low registers (bits 0-2, 3-5); flags: "s" outside an IT block.
void Arm_DisASM::T16TwoLow(const char* mnemonic, bool flags) {
    Mnemonic(mnemonic);
    if (flags)
        pThumbSOrCond();
    else
        pThumbCond();
    Add("\t");
    pRegBits(0, 2);
    Add(", ");
    pRegBits(3, 5);
}

// ---- hints and system

#define T16_HINT(member, text)  \
    void Arm_DisASM::member() { \
        Mnemonic(text);         \
        pThumbCond();           \
    }
T16_HINT(t16_sevl, "sevl")
T16_HINT(t16_nop, "nop")
T16_HINT(t16_yield, "yield")
T16_HINT(t16_wfe, "wfe")
T16_HINT(t16_wfi, "wfi")
T16_HINT(t16_sev, "sev")
#undef T16_HINT

void Arm_DisASM::t16_hlt() {
    Mnemonic("hlt\t");
    pImmHex4(0, 5);
}

void Arm_DisASM::t16_setpan() {
    Mnemonic("setpan\t#");
    pImmBits(3, 3);
}

void Arm_DisASM::t16_hint() {
    Mnemonic("nop");
    pThumbCond();
    Add("\t{");
    pImmBits(4, 7);
    Add("}");
}

void Arm_DisASM::t16_cbnz() {
    Mnemonic("cbnz\t");
    pRegBits(0, 2);
    Add(", ");
    pThumbCbzTarget();
    pWarnUnpredInIT();
}

void Arm_DisASM::t16_cbz() {
    Mnemonic("cbz\t");
    pRegBits(0, 2);
    Add(", ");
    pThumbCbzTarget();
    pWarnUnpredInIT();
}

void Arm_DisASM::t16_it() {
    Mnemonic("it");
    pThumbITSuffix();
    pWarnUnpredInIT();
}

void Arm_DisASM::t16_cpsie() {
    Mnemonic("cpsie\t");
    pCharIfBit(2, 'a');
    pCharIfBit(1, 'i');
    pCharIfBit(0, 'f');
    pWarnUnpredInIT();
}

void Arm_DisASM::t16_cpsid() {
    Mnemonic("cpsid\t");
    pCharIfBit(2, 'a');
    pCharIfBit(1, 'i');
    pCharIfBit(0, 'f');
    pWarnUnpredInIT();
}

void Arm_DisASM::t16_setend() {
    Mnemonic("setend\t");
    pCharByBit(3, 'b', 'l');
    Add("e");
    pWarnUnpredInIT();
}

void Arm_DisASM::t16_bkpt() {
    Mnemonic("bkpt\t");
    pImmHex4(0, 7);
}

void Arm_DisASM::t16_svc() {
    Mnemonic("svc");
    pThumbCond();
    Add("\t");
    pImmBits(0, 7);
}

void Arm_DisASM::t16_udf() {
    Mnemonic("udf");
    pThumbCond();
    Add("\t#");
    pImmBits(0, 7);
}

void Arm_DisASM::t16_undefined() {
    Mnemonic("\t\t; <UNDEFINED> instruction: ");
    m_commentOpen = true;
    Printf("0x%04x", static_cast<unsigned>(m_insn & 0xFFFF));
}

void Arm_DisASM::t16_nopMov() {
    Mnemonic("nop");
    pThumbCond();
    Add("\t\t\t; (mov r8, r8)");
    m_commentOpen = true;
}

// ---- two low registers

void Arm_DisASM::t16_movLow() { T16TwoLow("mov", false); }
void Arm_DisASM::t16_rev() { T16TwoLow("rev", false); }
void Arm_DisASM::t16_rev16() { T16TwoLow("rev16", false); }
void Arm_DisASM::t16_revsh() { T16TwoLow("revsh", false); }
void Arm_DisASM::t16_sxth() { T16TwoLow("sxth", false); }
void Arm_DisASM::t16_sxtb() { T16TwoLow("sxtb", false); }
void Arm_DisASM::t16_uxth() { T16TwoLow("uxth", false); }
void Arm_DisASM::t16_uxtb() { T16TwoLow("uxtb", false); }
void Arm_DisASM::t16_and() { T16TwoLow("and", true); }
void Arm_DisASM::t16_eor() { T16TwoLow("eor", true); }
void Arm_DisASM::t16_lslReg() { T16TwoLow("lsl", true); }
void Arm_DisASM::t16_lsrReg() { T16TwoLow("lsr", true); }
void Arm_DisASM::t16_asrReg() { T16TwoLow("asr", true); }
void Arm_DisASM::t16_adc() { T16TwoLow("adc", true); }
void Arm_DisASM::t16_sbc() { T16TwoLow("sbc", true); }
void Arm_DisASM::t16_ror() { T16TwoLow("ror", true); }
void Arm_DisASM::t16_tst() { T16TwoLow("tst", false); }
void Arm_DisASM::t16_neg() { T16TwoLow("neg", true); }
void Arm_DisASM::t16_cmpLow() { T16TwoLow("cmp", false); }
void Arm_DisASM::t16_cmn() { T16TwoLow("cmn", false); }
void Arm_DisASM::t16_orr() { T16TwoLow("orr", true); }
void Arm_DisASM::t16_mul() { T16TwoLow("mul", true); }
void Arm_DisASM::t16_bic() { T16TwoLow("bic", true); }
void Arm_DisASM::t16_mvn() { T16TwoLow("mvn", true); }
void Arm_DisASM::t16_movs() { T16TwoLow("mov", true); }

// ---- SP, high registers, branches by register

void Arm_DisASM::t16_addSp() {
    Mnemonic("add");
    pThumbCond();
    Add("\tsp, #");
    pImmTimes4(0, 6);
}

void Arm_DisASM::t16_subSp() {
    Mnemonic("sub");
    pThumbCond();
    Add("\tsp, #");
    pImmTimes4(0, 6);
}

void Arm_DisASM::t16_blx() {
    Mnemonic("blx");
    pThumbCond();
    Add("\t");
    pRegBits(3, 6);
    pWarnBranchInIT();
}

void Arm_DisASM::t16_bx() {
    Mnemonic("bx");
    pThumbCond();
    Add("\t");
    pThumbRegRm4();
    pWarnBranchInIT();
}

#define T16_HIGH(member, text)  \
    void Arm_DisASM::member() { \
        Mnemonic(text);         \
        pThumbCond();           \
        Add("\t");              \
        pThumbRegHi();          \
        Add(", ");              \
        pThumbRegRm4();         \
    }
T16_HIGH(t16_addHi, "add")
T16_HIGH(t16_cmpHi, "cmp")
T16_HIGH(t16_movHi, "mov")
#undef T16_HIGH

void Arm_DisASM::t16_push() {
    Mnemonic("push");
    pThumbCond();
    Add("\t");
    pThumbRegListLR();
}

void Arm_DisASM::t16_pop() {
    Mnemonic("pop");
    pThumbCond();
    Add("\t");
    pThumbRegListPC();
}

// ---- three low registers and 3-bit immediates

#define T16_THREE(member, text) \
    void Arm_DisASM::member() { \
        Mnemonic(text);         \
        pThumbSOrCond();        \
        Add("\t");              \
        pRegBits(0, 2);         \
        Add(", ");              \
        pRegBits(3, 5);         \
        Add(", ");              \
        pRegBits(6, 8);         \
    }
T16_THREE(t16_addReg, "add")
T16_THREE(t16_subReg, "sub")
#undef T16_THREE

void Arm_DisASM::t16_addImm3() {
    T16TwoLow("add", true);
    Add(", #");
    pImmBits(6, 8);
}

void Arm_DisASM::t16_subImm3() {
    T16TwoLow("sub", true);
    Add(", #");
    pImmBits(6, 8);
}

// ---- register-offset loads and stores

#define T16_LDST_REG(member, text, suffix) \
    void Arm_DisASM::member() {            \
        Mnemonic(text);                    \
        suffix;                            \
        pThumbCond();                      \
        Add("\t");                         \
        pRegBits(0, 2);                    \
        Add(", [");                        \
        pRegBits(3, 5);                    \
        Add(", ");                         \
        pRegBits(6, 8);                    \
        Add("]");                          \
    }
T16_LDST_REG(t16_strhReg, "strh", (void)0)
T16_LDST_REG(t16_ldrhReg, "ldrh", (void)0)
T16_LDST_REG(t16_ldrsReg, "ldrs", pCharByBit(11, 'h', 'b'))
T16_LDST_REG(t16_strReg, "str", pCharIfBit(10, 'b'))
T16_LDST_REG(t16_ldrReg, "ldr", pCharIfBit(10, 'b'))
#undef T16_LDST_REG

// ---- shifts by immediate, 8-bit immediates

void Arm_DisASM::t16_lslImm() {
    T16TwoLow("lsl", true);
    Add(", #");
    pImmBits(6, 10);
}

void Arm_DisASM::t16_lsrImm() {
    T16TwoLow("lsr", true);
    Add(", ");
    pThumbShiftImm();
}

void Arm_DisASM::t16_asrImm() {
    T16TwoLow("asr", true);
    Add(", ");
    pThumbShiftImm();
}

#define T16_IMM8(member, text, suffix) \
    void Arm_DisASM::member() {        \
        Mnemonic(text);                \
        suffix();                      \
        Add("\t");                     \
        pRegBits(8, 10);               \
        Add(", #");                    \
        pImmBits(0, 7);                \
    }
T16_IMM8(t16_movImm, "mov", pThumbSOrCond)
T16_IMM8(t16_cmpImm, "cmp", pThumbCond)
T16_IMM8(t16_addImm8, "add", pThumbSOrCond)
T16_IMM8(t16_subImm8, "sub", pThumbSOrCond)
#undef T16_IMM8

// ---- PC- and SP-relative forms, immediate offsets

void Arm_DisASM::t16_ldrLit() {
    Mnemonic("ldr");
    pThumbCond();
    Add("\t");
    pRegBits(8, 10);
    Add(", [pc, #");
    pImmTimes4(0, 7);
    Add("]\t; (");
    m_commentOpen = true;
    pThumbPCRelAddr(0, 7);
    Add(")");
}

void Arm_DisASM::t16_adr() {
    Mnemonic("add");
    pThumbCond();
    Add("\t");
    pRegBits(8, 10);
    Add(", pc, #");
    pImmTimes4(0, 7);
    Add("\t; (adr ");
    m_commentOpen = true;
    pRegBits(8, 10);
    Add(", ");
    pThumbPCRelAddr(0, 7);
    Add(")");
}

void Arm_DisASM::t16_addSpImm() {
    Mnemonic("add");
    pThumbCond();
    Add("\t");
    pRegBits(8, 10);
    Add(", sp, #");
    pImmTimes4(0, 7);
}

#define T16_LDST_IMM(member, text, scale) \
    void Arm_DisASM::member() {           \
        Mnemonic(text);                   \
        pThumbCond();                     \
        Add("\t");                        \
        pRegBits(0, 2);                   \
        Add(", [");                       \
        pRegBits(3, 5);                   \
        Add(", #");                       \
        scale(6, 10);                     \
        Add("]");                         \
    }
T16_LDST_IMM(t16_strImm, "str", pImmTimes4)
T16_LDST_IMM(t16_ldrImm, "ldr", pImmTimes4)
T16_LDST_IMM(t16_strbImm, "strb", pImmBits)
T16_LDST_IMM(t16_ldrbImm, "ldrb", pImmBits)
T16_LDST_IMM(t16_strhImm, "strh", pImmTimes2)
T16_LDST_IMM(t16_ldrhImm, "ldrh", pImmTimes2)
#undef T16_LDST_IMM

#define T16_LDST_SP(member, text) \
    void Arm_DisASM::member() {   \
        Mnemonic(text);           \
        pThumbCond();             \
        Add("\t");                \
        pRegBits(8, 10);          \
        Add(", [sp, #");          \
        pImmTimes4(0, 7);         \
        Add("]");                 \
    }
T16_LDST_SP(t16_strSp, "str")
T16_LDST_SP(t16_ldrSp, "ldr")
#undef T16_LDST_SP

void Arm_DisASM::t16_stmia() {
    Mnemonic("stmia");
    pThumbCond();
    Add("\t");
    pRegBits(8, 10);
    Add("!, ");
    pThumbRegList8();
}

void Arm_DisASM::t16_ldmia() {
    Mnemonic("ldmia");
    pThumbCond();
    Add("\t");
    pRegBits(8, 10);
    pThumbLdmWriteBack();
    Add(", ");
    pThumbRegList8();
}

// ---- branches

void Arm_DisASM::t16_bcond() {
    Mnemonic("b");
    pThumbCondField(8, 11);
    Add(".n\t");
    pThumbBranchTarget(0, 7);
    pWarnUnpredInIT();
}

void Arm_DisASM::t16_b() {
    Mnemonic("b");
    pThumbCond();
    Add(".n\t");
    pThumbBranchTarget(0, 10);
    pWarnBranchInIT();
}
