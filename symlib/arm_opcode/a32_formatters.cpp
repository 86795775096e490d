// A32 core formatters: mnemonic, suffixes, a tab, operands joined by ", ".
#include "arm_opcode/arm_disasm.h"

// ---- shared bodies

void Arm_DisASM::ThreeRegs(const char* mnemonic) {
    Mnemonic(mnemonic);
    pArmCond();
    Add("\t");
    pRegPCUnpred(12, 15);
    Add(", ");
    pRegPCUnpred(16, 19);
    Add(", ");
    pRegPCUnpred(0, 3);
}

void Arm_DisASM::DataProc(const char* mnemonic) {
    Mnemonic(mnemonic);
    pCharIfAllOnes(20, 20, 's');
    pArmCond();
    Add("\t");
    pReg(12, 15);
    Add(", ");
    pReg(16, 19);
    Add(", ");
    pArmShifterOperand();
}

void Arm_DisASM::Compare(const char* mnemonic) {
    Mnemonic(mnemonic);
    pArmPSuffix();
    pArmCond();
    Add("\t");
    pReg(16, 19);
    Add(", ");
    pArmShifterOperand();
}

void Arm_DisASM::SmulXY(const char* mnemonic) {
    Mnemonic(mnemonic);
    pArmCond();
    Add("\t");
    pRegPCUnpred(16, 19);
    Add(", ");
    pRegPCUnpred(0, 3);
    Add(", ");
    pRegPCUnpred(8, 11);
}

void Arm_DisASM::SmlaXY(const char* mnemonic) {
    SmulXY(mnemonic);
    Add(", ");
    pRegPCUnpred(12, 15);
}

void Arm_DisASM::SmlalXY(const char* mnemonic) {
    Mnemonic(mnemonic);
    pArmCond();
    Add("\t");
    pRegUnpredSame(12, 15);
    Add(", ");
    pRegUnpredSame(16, 19);
    Add(", ");
    pRegPCUnpred(0, 3);
    Add(", ");
    pRegPCUnpred(8, 11);
}

void Arm_DisASM::QArith(const char* mnemonic) {
    Mnemonic(mnemonic);
    pArmCond();
    Add("\t");
    pRegPCUnpred(12, 15);
    Add(", ");
    pRegPCUnpred(0, 3);
    Add(", ");
    pRegPCUnpred(16, 19);
}

void Arm_DisASM::Extend(const char* mnemonic, bool threeRegs) {
    Mnemonic(mnemonic);
    pArmCond();
    Add("\t");
    pRegName(12, 15);
    Add(", ");
    // The rows without a source register (field 15) stand first.
    if (threeRegs && Field(16, 19) != 15) {
        pRegName(16, 19);
        Add(", ");
    }
    pRegName(0, 3);
    static const char* const kRotation[4] = {"", ", ror #8", ", ror #16", ", ror #24"};
    Add(kRotation[Field(10, 11)]);
}

void Arm_DisASM::ExclusiveStore(const char* mnemonic) {
    Mnemonic(mnemonic);
    pArmCond();
    Add("\t");
    pRegName(12, 15);
    Add(", ");
    pRegName(0, 3);
    Add(", [");
    pRegName(16, 19);
    Add("]");
}

void Arm_DisASM::StoreRelease(const char* mnemonic) {
    Mnemonic(mnemonic);
    pArmCond();
    Add("\t");
    pRegName(0, 3);
    Add(", [");
    pRegName(16, 19);
    Add("]");
}

void Arm_DisASM::LoadAcquire(const char* mnemonic) {
    Mnemonic(mnemonic);
    pArmCond();
    Add("\t");
    pReg(12, 15);
    Add(", [");
    pRegPCUnpred(16, 19);
    Add("]");
}

void Arm_DisASM::Crc(const char* mnemonic) {
    Mnemonic(mnemonic);
    Add("\t");
    pRegPCUnpred(12, 15);
    Add(", ");
    pRegPCUnpred(16, 19);
    Add(", ");
    pRegPCUnpred(0, 3);
}

void Arm_DisASM::Hint(const char* mnemonic) {
    Mnemonic(mnemonic);
    pArmCond();
}

void Arm_DisASM::Barrier(const char* mnemonic) {
    Mnemonic(mnemonic);
    Add("\t");
    pArmBarrierOption();
}

void Arm_DisASM::Cpsi(const char* mnemonic, bool mode) {
    Mnemonic(mnemonic);
    Add("\t");
    pCharIfAllOnes(8, 8, 'a');
    pCharIfAllOnes(7, 7, 'i');
    pCharIfAllOnes(6, 6, 'f');
    if (mode) {
        Add(",#");
        pBitfieldDec(0, 4);
    }
}

void Arm_DisASM::Saturate(const char* mnemonic, bool plusOne, int hi, const char* shift) {
    Mnemonic(mnemonic);
    pArmCond();
    Add("\t");
    pRegName(12, 15);
    Add(", #");
    if (plusOne)
        pBitfieldDecPlus1(16, hi);
    else
        pBitfieldDec(16, hi);
    Add(", ");
    pRegName(0, 3);
    if (shift) {
        Add(shift);
        pBitfieldDec(7, 11);
    }
}

void Arm_DisASM::FpaUnary(const char* mnemonic) {
    Mnemonic(mnemonic);
    pCond();
    pFPAPrecision();
    pFPARounding();
    Add("\t");
    pFPAOperand(12, 14);
    Add(", ");
    pFPAOperand(0, 3);
}

void Arm_DisASM::ShiftAlias(const char* mnemonic) {
    Mnemonic(mnemonic);
    pCharIfAllOnes(20, 20, 's');
    pArmCond();
    Add("\t");
    pRegPCUnpred(12, 15);
    Add(", ");
    pArmShiftAlias();
}

void Arm_DisASM::LoadStoreMultiple(const char* mnemonic, bool mode) {
    Mnemonic(mnemonic);
    if (mode) {
        Add(Field(23, 23) ? "i" : "d");
        Add(Field(24, 24) ? "b" : "a");
    }
    pArmCond();
    Add("\t");
    pRegPCUnpred(16, 19);
    pCharIfAllOnes(21, 21, '!');
    Add(", ");
    pArmRegList();
    pCharIfAllOnes(22, 22, '^');
}

void Arm_DisASM::SingleStack(bool pop) {
    Mnemonic(pop ? "pop" : "push");
    pArmCond();
    Add("\t {");
    pReg(12, 15);
    Add(pop ? "}\t\t; (ldr" : "}\t\t; (str");
    m_commentOpen = true;
    pArmCond();
    Add(pop ? " " : "\t ");
    pReg(12, 15);
    Add(", ");
    pArmAddrMode2();
    Add(")");
}

void Arm_DisASM::Undefined() {
    Mnemonic("\t\t; <UNDEFINED> instruction: ");
    m_commentOpen = true;
    pHex8(0, 31);
}

// ---- exact encodings, multiply and swap

void Arm_DisASM::a32_marker() {}
void Arm_DisASM::a32_nop() { Mnemonic("nop"); }

void Arm_DisASM::a32_udf() {
    Mnemonic("udf\t#");
    pArmImm16();
}

void Arm_DisASM::a32_bx() {
    Mnemonic("bx");
    pArmCond();
    Add("\t");
    pReg(0, 3);
}

void Arm_DisASM::a32_mul() {
    Mnemonic("mul");
    pCharIfAllOnes(20, 20, 's');
    pArmCond();
    Add("\t");
    pRegPCUnpred(16, 19);
    Add(", ");
    pRegPCUnpred(0, 3);
    Add(", ");
    pRegPCUnpred(8, 11);
}

void Arm_DisASM::a32_mla() {
    a32_mul();
    m_text.replace(0, 3, "mla");
    Add(", ");
    pRegPCUnpred(12, 15);
}

void Arm_DisASM::a32_swp() {
    Mnemonic("swp");
    pCharIfAllOnes(22, 22, 'b');
    pArmCond();
    Add("\t");
    pRegName(12, 15);
    Add(", ");
    pRegName(0, 3);
    Add(", [");
    pRegName(16, 19);
    Add("]");
}

void Arm_DisASM::a32_mull() {
    std::string head = Field(22, 22) ? "smull" : "umull";
    if (Field(20, 20)) head += 's';
    SmlalXY(head.c_str());
}

void Arm_DisASM::a32_mlal() {
    std::string head = Field(22, 22) ? "smlal" : "umlal";
    if (Field(20, 20)) head += 's';
    SmlalXY(head.c_str());
}

// ---- hints, load-acquire / store-release, CRC, system

void Arm_DisASM::a32_sevl() { Mnemonic("sevl"); }

void Arm_DisASM::a32_hlt() {
    Mnemonic("hlt\t0x");
    pHexDigit(16, 19);
    pHexDigit(12, 15);
    pHexDigit(8, 11);
    pHexDigit(0, 3);
}

void Arm_DisASM::a32_stlex() { ExclusiveStore("stlex"); }
void Arm_DisASM::a32_stlexb() { ExclusiveStore("stlexb"); }
void Arm_DisASM::a32_stlexh() { ExclusiveStore("stlexh"); }

void Arm_DisASM::a32_stlexd() {
    Mnemonic("stlexd");
    pArmCond();
    Add("\t");
    pRegName(12, 15);
    Add(", ");
    pRegName(0, 3);
    Add(", ");
    pRegNamePair(0, 3);
    Add(", [");
    pRegName(16, 19);
    Add("]");
}

void Arm_DisASM::a32_ldaex() { LoadAcquire("ldaex"); }
void Arm_DisASM::a32_ldaexb() { LoadAcquire("ldaexb"); }
void Arm_DisASM::a32_ldaexh() { LoadAcquire("ldaexh"); }
void Arm_DisASM::a32_lda() { LoadAcquire("lda"); }
void Arm_DisASM::a32_ldab() { LoadAcquire("ldab"); }
void Arm_DisASM::a32_ldah() { LoadAcquire("ldah"); }

void Arm_DisASM::a32_ldaexd() {
    Mnemonic("ldaexd");
    pArmCond();
    Add("\t");
    pReg(12, 15);
    Add(", ");
    pRegNamePair(12, 15);
    Add(", [");
    pRegPCUnpred(16, 19);
    Add("]");
}

void Arm_DisASM::a32_stl() { StoreRelease("stl"); }
void Arm_DisASM::a32_stlb() { StoreRelease("stlb"); }
void Arm_DisASM::a32_stlh() { StoreRelease("stlh"); }

void Arm_DisASM::a32_crc32b() { Crc("crc32b"); }
void Arm_DisASM::a32_crc32h() { Crc("crc32h"); }
void Arm_DisASM::a32_crc32w() { Crc("crc32w"); }
void Arm_DisASM::a32_crc32cb() { Crc("crc32cb"); }
void Arm_DisASM::a32_crc32ch() { Crc("crc32ch"); }
void Arm_DisASM::a32_crc32cw() { Crc("crc32cw"); }

void Arm_DisASM::a32_setpan() {
    Mnemonic("setpan\t#");
    pBitfieldDec(9, 9);
}

void Arm_DisASM::a32_eret() { Hint("eret"); }

void Arm_DisASM::a32_hvc() {
    Hint("hvc");
    Add("\t");
    pArmImm16();
}

void Arm_DisASM::a32_smc() {
    Hint("smc");
    Add("\t");
    pArmImm16();
}

void Arm_DisASM::a32_sdiv() {
    Mnemonic("sdiv");
    pArmCond();
    Add("\t");
    pReg(16, 19);
    Add(", ");
    pReg(0, 3);
    Add(", ");
    pReg(8, 11);
}

void Arm_DisASM::a32_udiv() {
    a32_sdiv();
    m_text[0] = 'u';
}

void Arm_DisASM::a32_pldw() {
    Mnemonic("pldw\t");
    pArmAddrMode2();
}

void Arm_DisASM::a32_pli() {
    Mnemonic("pli\t");
    pArmPldAddr();
}

void Arm_DisASM::a32_pld() {
    Mnemonic("pld\t");
    pArmAddrMode2();
}

void Arm_DisASM::a32_dbg() {
    Hint("dbg");
    Add("\t#");
    pBitfieldDec(0, 3);
}

void Arm_DisASM::a32_dmb() { Barrier("dmb"); }
void Arm_DisASM::a32_dsb() { Barrier("dsb"); }
void Arm_DisASM::a32_isb() { Barrier("isb"); }

void Arm_DisASM::a32_nopHint() {
    Hint("nop");
    Add("\t{");
    pBitfieldDec(0, 7);
    Add("}");
}

void Arm_DisASM::a32_yield() { Hint("yield"); }
void Arm_DisASM::a32_wfe() { Hint("wfe"); }
void Arm_DisASM::a32_wfi() { Hint("wfi"); }
void Arm_DisASM::a32_sev() { Hint("sev"); }
void Arm_DisASM::a32_clrex() { Mnemonic("clrex"); }

void Arm_DisASM::a32_cpsie() { Cpsi("cpsie", false); }
void Arm_DisASM::a32_cpsieMode() { Cpsi("cpsie", true); }
void Arm_DisASM::a32_cpsid() { Cpsi("cpsid", false); }
void Arm_DisASM::a32_cpsidMode() { Cpsi("cpsid", true); }

void Arm_DisASM::a32_cps() {
    Mnemonic("cps\t#");
    pBitfieldDec(0, 4);
}

void Arm_DisASM::a32_setend() {
    Mnemonic("setend\t");
    Add(Field(9, 9) ? "b" : "l");
    Add("e");
}

void Arm_DisASM::a32_rfe() {
    Mnemonic("rfe");
    Add(Field(23, 23) ? "i" : "d");
    Add(Field(24, 24) ? "b" : "a");
    Add("\t");
    pReg(16, 19);
    pCharIfAllOnes(21, 21, '!');
}

void Arm_DisASM::a32_srs() {
    a32_rfe();
    m_text.replace(0, 3, "srs");
    Add(", #");
    pBitfieldDec(0, 4);
}

void Arm_DisASM::a32_bkpt() {
    Mnemonic("bkpt\t0x");
    pHexDigit(16, 19);
    pHexDigit(12, 15);
    pHexDigit(8, 11);
    pHexDigit(0, 3);
}

void Arm_DisASM::a32_svc() {
    Hint("svc");
    Add("\t");
    pHex8(0, 23);
}

void Arm_DisASM::a32_unpredictable() {
    Mnemonic("\t; <UNPREDICTABLE>");
    m_commentOpen = true;
}

void Arm_DisASM::a32_undefined() { Undefined(); }

// ---- bit fields, MOVW / MOVT, bit and byte reversal

void Arm_DisASM::a32_bfc() {
    Mnemonic("bfc");
    pArmCond();
    Add("\t");
    pRegPCUnpred(12, 15);
    Add(", ");
    pArmBfiRange();
}

void Arm_DisASM::a32_bfi() {
    Mnemonic("bfi");
    pArmCond();
    Add("\t");
    pRegPCUnpred(12, 15);
    Add(", ");
    pReg(0, 3);
    Add(", ");
    pArmBfiRange();
}

void Arm_DisASM::a32_bfx() {
    Mnemonic(Field(22, 22) ? "u" : "s");
    Add("bfx");
    pArmCond();
    Add("\t");
    pReg(12, 15);
    Add(", ");
    pReg(0, 3);
    Add(", #");
    pBitfieldDec(7, 11);
    Add(", #");
    pBitfieldDecPlus1(16, 20);
}

void Arm_DisASM::a32_mls() {
    SmlaXY("mls");
}

void Arm_DisASM::a32_movw() {
    Mnemonic("movw");
    pArmCond();
    Add("\t");
    const int r = pRegPCUnpred(12, 15);
    Add(", ");
    pArmMovImm16(r, false);
    m_regInfo[r].address = m_insnAdr;
}

void Arm_DisASM::a32_movt() {
    Mnemonic("movt");
    pArmCond();
    Add("\t");
    const int r = pRegPCUnpred(12, 15);
    Add(", ");
    pArmMovImm16(r, true);
}

#define ARM_TWO_REGS(member, text)  \
    void Arm_DisASM::member() {     \
        Mnemonic(text);             \
        pArmCond();                 \
        Add("\t");                  \
        pRegPCUnpred(12, 15);       \
        Add(", ");                  \
        pRegPCUnpred(0, 3);         \
    }
ARM_TWO_REGS(a32_rbit, "rbit")
ARM_TWO_REGS(a32_rev, "rev")
ARM_TWO_REGS(a32_rev16, "rev16")
ARM_TWO_REGS(a32_revsh, "revsh")
ARM_TWO_REGS(a32_clz, "clz")
#undef ARM_TWO_REGS

// ---- exclusive loads and stores

void Arm_DisASM::a32_ldrex() {
    Mnemonic("ldrex");
    pArmCond();
    Add("\tr");
    pBitfieldDec(12, 15);
    Add(", [");
    pRegPCUnpred(16, 19);
    Add("]");
}

void Arm_DisASM::a32_ldrexb() { LoadAcquire("ldrexb"); }
void Arm_DisASM::a32_ldrexd() { LoadAcquire("ldrexd"); }
void Arm_DisASM::a32_ldrexh() { LoadAcquire("ldrexh"); }
void Arm_DisASM::a32_strexb() { ExclusiveStore("strexb"); }
void Arm_DisASM::a32_strexd() { ExclusiveStore("strexd"); }
void Arm_DisASM::a32_strexh() { ExclusiveStore("strexh"); }
void Arm_DisASM::a32_strex() { ExclusiveStore("strex"); }

// ---- packing, parallel arithmetic, extends

void Arm_DisASM::a32_pkhbt() { ThreeRegs("pkhbt"); }

void Arm_DisASM::a32_pkhbtLsl() {
    ThreeRegs("pkhbt");
    Add(", lsl #");
    pBitfieldDec(7, 11);
}

void Arm_DisASM::a32_pkhtb() {
    ThreeRegs("pkhtb");
    Add(", asr #32");
}

void Arm_DisASM::a32_pkhtbAsr() {
    ThreeRegs("pkhtb");
    Add(", asr #");
    pBitfieldDec(7, 11);
}

#define ARM_PARALLEL(name) \
    void Arm_DisASM::a32_##name() { ThreeRegs(#name); }
ARM_PARALLEL(qadd16) ARM_PARALLEL(qadd8) ARM_PARALLEL(qasx) ARM_PARALLEL(qsub16) ARM_PARALLEL(qsub8)
ARM_PARALLEL(qsax) ARM_PARALLEL(sadd16) ARM_PARALLEL(sadd8) ARM_PARALLEL(sasx) ARM_PARALLEL(shadd16)
ARM_PARALLEL(shadd8) ARM_PARALLEL(shasx) ARM_PARALLEL(shsub16) ARM_PARALLEL(shsub8) ARM_PARALLEL(shsax)
ARM_PARALLEL(ssub16) ARM_PARALLEL(ssub8) ARM_PARALLEL(ssax) ARM_PARALLEL(uadd16) ARM_PARALLEL(uadd8)
ARM_PARALLEL(uasx) ARM_PARALLEL(uhadd16) ARM_PARALLEL(uhadd8) ARM_PARALLEL(uhasx) ARM_PARALLEL(uhsub16)
ARM_PARALLEL(uhsub8) ARM_PARALLEL(uhsax) ARM_PARALLEL(uqadd16) ARM_PARALLEL(uqadd8) ARM_PARALLEL(uqasx)
ARM_PARALLEL(uqsub16) ARM_PARALLEL(uqsub8) ARM_PARALLEL(uqsax) ARM_PARALLEL(usub16) ARM_PARALLEL(usub8)
ARM_PARALLEL(usax) ARM_PARALLEL(sel)
#undef ARM_PARALLEL

void Arm_DisASM::a32_sxth() { Extend("sxth", false); }
void Arm_DisASM::a32_sxtb16() { Extend("sxtb16", false); }
void Arm_DisASM::a32_sxtb() { Extend("sxtb", false); }
void Arm_DisASM::a32_uxth() { Extend("uxth", false); }
void Arm_DisASM::a32_uxtb16() { Extend("uxtb16", false); }
void Arm_DisASM::a32_uxtb() { Extend("uxtb", false); }
void Arm_DisASM::a32_sxtah() { Extend("sxtah", true); }
void Arm_DisASM::a32_sxtab16() { Extend("sxtab16", true); }
void Arm_DisASM::a32_sxtab() { Extend("sxtab", true); }
void Arm_DisASM::a32_uxtah() { Extend("uxtah", true); }
void Arm_DisASM::a32_uxtab16() { Extend("uxtab16", true); }
void Arm_DisASM::a32_uxtab() { Extend("uxtab", true); }

// ---- signed multiplies, saturation, sums of differences

namespace {
const char* WithX(bool x, const char* plain, const char* withX) { return x ? withX : plain; }
}  // namespace

void Arm_DisASM::a32_smuad() { SmulXY(WithX(Field(5, 5), "smuad", "smuadx")); }
void Arm_DisASM::a32_smusd() { SmulXY(WithX(Field(5, 5), "smusd", "smusdx")); }
void Arm_DisASM::a32_smlad() { SmlaXY(WithX(Field(5, 5), "smlad", "smladx")); }
void Arm_DisASM::a32_smlsd() { SmlaXY(WithX(Field(5, 5), "smlsd", "smlsdx")); }
void Arm_DisASM::a32_smlald() { SmlalXY(WithX(Field(5, 5), "smlald", "smlaldx")); }
void Arm_DisASM::a32_smlsld() { SmlalXY(WithX(Field(5, 5), "smlsld", "smlsldx")); }
void Arm_DisASM::a32_smmul() { SmulXY(WithX(Field(5, 5), "smmul", "smmulr")); }
void Arm_DisASM::a32_smmla() { SmlaXY(WithX(Field(5, 5), "smmla", "smmlar")); }
void Arm_DisASM::a32_smmls() { SmlaXY(WithX(Field(5, 5), "smmls", "smmlsr")); }

void Arm_DisASM::a32_smlabb() { SmlaXY("smlabb"); }
void Arm_DisASM::a32_smlatb() { SmlaXY("smlatb"); }
void Arm_DisASM::a32_smlabt() { SmlaXY("smlabt"); }
void Arm_DisASM::a32_smlatt() { SmlaXY("smlatt"); }
void Arm_DisASM::a32_smlawb() { SmlaXY("smlawb"); }
void Arm_DisASM::a32_smlawt() { SmlaXY("smlawt"); }
void Arm_DisASM::a32_smlalbb() { SmlalXY("smlalbb"); }
void Arm_DisASM::a32_smlaltb() { SmlalXY("smlaltb"); }
void Arm_DisASM::a32_smlalbt() { SmlalXY("smlalbt"); }
void Arm_DisASM::a32_smlaltt() { SmlalXY("smlaltt"); }
void Arm_DisASM::a32_smulbb() { SmulXY("smulbb"); }
void Arm_DisASM::a32_smultb() { SmulXY("smultb"); }
void Arm_DisASM::a32_smulbt() { SmulXY("smulbt"); }
void Arm_DisASM::a32_smultt() { SmulXY("smultt"); }
void Arm_DisASM::a32_smulwb() { SmulXY("smulwb"); }
void Arm_DisASM::a32_smulwt() { SmulXY("smulwt"); }

void Arm_DisASM::a32_qadd() { QArith("qadd"); }
void Arm_DisASM::a32_qdadd() { QArith("qdadd"); }
void Arm_DisASM::a32_qsub() { QArith("qsub"); }
void Arm_DisASM::a32_qdsub() { QArith("qdsub"); }

void Arm_DisASM::a32_ssat() { Saturate("ssat", true, 20, nullptr); }
void Arm_DisASM::a32_ssatLsl() { Saturate("ssat", true, 20, ", lsl #"); }
void Arm_DisASM::a32_ssatAsr() { Saturate("ssat", true, 20, ", asr #"); }
void Arm_DisASM::a32_ssat16() { Saturate("ssat16", true, 19, nullptr); }
void Arm_DisASM::a32_usat() { Saturate("usat", false, 20, nullptr); }
void Arm_DisASM::a32_usatLsl() { Saturate("usat", false, 20, ",lsl #"); }
void Arm_DisASM::a32_usatAsr() { Saturate("usat", false, 20, ",asr #"); }
void Arm_DisASM::a32_usat16() { Saturate("usat16", false, 20, nullptr); }

void Arm_DisASM::a32_umaal() {
    Mnemonic("umaal");
    pArmCond();
    Add("\t");
    pRegName(12, 15);
    Add(", ");
    pRegName(16, 19);
    Add(", ");
    pRegName(0, 3);
    Add(", ");
    pRegName(8, 11);
}

void Arm_DisASM::a32_usad8() { SmulXY("usad8"); }
void Arm_DisASM::a32_usada8() { SmlaXY("usada8"); }

// ---- branches

void Arm_DisASM::a32_bxj() {
    Mnemonic("bxj");
    pArmCond();
    Add("\t");
    pRegPCUnpred(0, 3);
}

void Arm_DisASM::a32_blxImm() {
    Mnemonic("blx\t");
    pArmBlxTarget();
}

void Arm_DisASM::a32_blxReg() {
    Mnemonic("blx");
    pArmCond();
    Add("\t");
    pRegPCUnpred(0, 3);
}

void Arm_DisASM::a32_b() {
    Mnemonic("b");
    pCharIfAllOnes(24, 24, 'l');
    pArmCond();
    Add("\t");
    pArmBranchTarget();
}

// ---- loads and stores

void Arm_DisASM::a32_strht() {
    Mnemonic("strht");
    pArmCond();
    Add("\t");
    pRegName(12, 15);
    Add(", ");
    pArmAddrMode3T();
}

void Arm_DisASM::a32_ldrT3() {
    Mnemonic("ldr");
    pCharIfAllOnes(6, 6, 's');
    Add(Field(5, 5) ? "ht" : "bt");
    pArmCond();
    Add("\t");
    pRegPCUnpred(12, 15);
    Add(", ");
    pArmAddrMode3T();
}

void Arm_DisASM::a32_ldrH() {
    Mnemonic("ldr");
    pCharIfAllOnes(6, 6, 's');
    Add(Field(5, 5) ? "h" : "b");
    pArmCond();
    Add("\t");
    pRegPCUnpred(12, 15);
    Add(", ");
    pArmAddrMode3(0);
}

void Arm_DisASM::a32_ldrd() {
    Mnemonic("ldrd");
    pArmCond();
    Add("\t");
    pReg(12, 15);
    Add(", ");
    pArmAddrMode3(0);
}

void Arm_DisASM::a32_strd() {
    Mnemonic("strd");
    pArmCond();
    Add("\t");
    pRegName(12, 15);
    Add(", ");
    pArmAddrMode3(0);
}

void Arm_DisASM::a32_strh() {
    Mnemonic("strh");
    pArmCond();
    Add("\t");
    pRegName(12, 15);
    Add(", ");
    pArmAddrMode3(0);
}

void Arm_DisASM::a32_strb() {
    Mnemonic("strb");
    pArmTSuffix();
    pArmCond();
    Add("\t");
    pRegName(12, 15);
    Add(", ");
    pArmAddrMode2();
}

void Arm_DisASM::a32_str() {
    Mnemonic("str");
    pArmTSuffix();
    pArmCond();
    Add("\t");
    pRegName(12, 15);
    Add(", ");
    pArmAddrMode2();
}

void Arm_DisASM::a32_strbPlain() {
    Mnemonic("strb");
    pArmCond();
    Add("\t");
    pRegName(12, 15);
    Add(", ");
    pArmAddrMode2();
}

void Arm_DisASM::a32_ldrb() {
    Mnemonic("ldrb");
    pArmTSuffix();
    pArmCond();
    Add("\t");
    pRegPCUnpred(12, 15);
    Add(", ");
    pArmAddrMode2();
}

void Arm_DisASM::a32_ldrt() {
    Mnemonic("ldrt");
    pArmCond();
    Add("\t");
    pRegPCUnpred(12, 15);
    Add(", ");
    pArmAddrMode2();
}

void Arm_DisASM::a32_ldr() {
    Mnemonic("ldr");
    pArmCond();
    Add("\t");
    pReg(12, 15);
    Add(", ");
    pArmAddrMode2();
}

void Arm_DisASM::a32_pushOne() { SingleStack(false); }
void Arm_DisASM::a32_popOne() { SingleStack(true); }

// ---- data processing; the checking and plain members print the same text

#define ARM_DATA_PROC(name)                                   \
    void Arm_DisASM::a32_##name##C() { DataProc(#name); }     \
    void Arm_DisASM::a32_##name() { DataProc(#name); }
ARM_DATA_PROC(and) ARM_DATA_PROC(eor) ARM_DATA_PROC(sub) ARM_DATA_PROC(rsb) ARM_DATA_PROC(add)
ARM_DATA_PROC(adc) ARM_DATA_PROC(sbc) ARM_DATA_PROC(rsc) ARM_DATA_PROC(orr) ARM_DATA_PROC(bic)
#undef ARM_DATA_PROC

void Arm_DisASM::a32_mvnC() {
    Mnemonic("mvn");
    pCharIfAllOnes(20, 20, 's');
    pArmCond();
    Add("\t");
    pRegPCUnpred(12, 15);
    Add(", ");
    pArmShifterOperand();
}

void Arm_DisASM::a32_mvn() { a32_mvnC(); }
void Arm_DisASM::a32_tst() { Compare("tst"); }
void Arm_DisASM::a32_teq() { Compare("teq"); }
void Arm_DisASM::a32_cmpC() { Compare("cmp"); }
void Arm_DisASM::a32_cmp() { Compare("cmp"); }
void Arm_DisASM::a32_cmnC() { Compare("cmn"); }
void Arm_DisASM::a32_cmn() { Compare("cmn"); }

void Arm_DisASM::a32_movImm() {
    Mnemonic("mov");
    pCharIfAllOnes(20, 20, 's');
    pArmCond();
    Add("\t");
    pReg(12, 15);
    Add(", ");
    pArmShifterOperand();
}

void Arm_DisASM::a32_movReg() {
    Mnemonic("mov");
    pCharIfAllOnes(20, 20, 's');
    pArmCond();
    Add("\t");
    pReg(12, 15);
    Add(", ");
    pReg(0, 3);
}

void Arm_DisASM::a32_rrx() {
    a32_movReg();
    m_text.replace(0, 3, "rrx");
}

void Arm_DisASM::a32_lsl() { ShiftAlias("lsl"); }
void Arm_DisASM::a32_lsr() { ShiftAlias("lsr"); }
void Arm_DisASM::a32_asr() { ShiftAlias("asr"); }
void Arm_DisASM::a32_ror() { ShiftAlias("ror"); }

// ---- status registers

void Arm_DisASM::a32_mrs() {
    Mnemonic("mrs");
    pArmCond();
    Add("\t");
    pRegPCUnpred(12, 15);
    Add(", ");
    pArmMrsBanked();
}

void Arm_DisASM::a32_msrBanked() {
    Mnemonic("msr");
    pArmCond();
    Add("\t");
    pArmMsrPsr();
    Add(", ");
    pReg(0, 3);
}

void Arm_DisASM::a32_msr() {
    Mnemonic("msr");
    pArmCond();
    Add("\t");
    pArmMsrPsr();
    Add(", ");
    pArmShifterOperand();
}

// ---- load and store multiple

void Arm_DisASM::a32_stmfd() {
    Mnemonic("stmfd");
    pArmCond();
    Add("\t");
    pRegName(16, 19);
    Add("!, ");
    pArmRegList();
}

void Arm_DisASM::a32_ldmfd() {
    a32_stmfd();
    m_text.replace(0, 5, "ldmfd");
}

void Arm_DisASM::a32_push() {
    Mnemonic("push");
    pArmCond();
    Add("\t");
    pArmRegList();
}

void Arm_DisASM::a32_pop() {
    Mnemonic("pop");
    pArmCond();
    Add("\t");
    pArmRegList();
}

void Arm_DisASM::a32_stm() { LoadStoreMultiple("stm", false); }
void Arm_DisASM::a32_stmMode() { LoadStoreMultiple("stm", true); }
void Arm_DisASM::a32_ldm() { LoadStoreMultiple("ldm", false); }
void Arm_DisASM::a32_ldmMode() { LoadStoreMultiple("ldm", true); }

// ---- FPA members reached through the coprocessor table

void Arm_DisASM::fpa_abs() { FpaUnary("abs"); }
void Arm_DisASM::fpa_acs() { FpaUnary("acs"); }
