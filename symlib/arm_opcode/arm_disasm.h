// ARM and Thumb instruction decoder: one A32, Thumb-16 or Thumb-32 word into
// one disassembly line. The driver picks a row of the dispatch tables, the
// row's formatter writes the text through the operand printers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "arm_opcode/arm_tables.h"
#include "arm_opcode/regs32.h"
#include "mpu.h"

// The symbol look-up behind the address printer, implemented over the
// program's reader (tests put a fake in its place).
class Arm_SymbolLookup {
public:
    virtual ~Arm_SymbolLookup() = default;
    // nearest false: a symbol at exactly address; true: the nearest one at or
    // below it. offset = address - the symbol's address.
    virtual bool GetNSymName(uint64_t address, bool nearest, std::string& name, uint64_t& offset) = 0;
};

struct Arm_RegInfo {
    uint64_t address;
    int32_t word;
};

class Arm_DisASM {
public:
    Arm_DisASM(Arm_SymbolLookup* reader, uint32_t mach, bool bigEndian, Regs32* regs);
    Arm_DisASM(const Arm_DisASM&) = delete;
    Arm_DisASM& operator=(const Arm_DisASM&) = delete;
    virtual ~Arm_DisASM();

    void SetCode(const ZpSymNode* function, const char* name);
    void SetRegisterNameStyle(int32_t style);
    // Result 0, -2154, -2155 or -2156; the line is filled in every case.
    int32_t DecodeLine(Zp_Dasm& line, uint32_t word, int32_t arm, uint64_t& nextAddress);
    void FormatData(Zp_Dasm& line, uint32_t value, int32_t size);
    int32_t SearchCondTable(uint32_t word, bool thumb);
    int32_t SearchUncondTable(uint32_t word, bool thumb);
    void ResetInsn(uint32_t word, uint32_t address);

    // Replaces the five tables (tests of the driver's search rules).
    void SetTables(const Arm_TableSet& tables) { m_tables = &tables; }

    // ---- bit fields and registers
    void get_value_of_bitfield(int lo, int hi, uint32_t& width, uint32_t& value);
    void pRegName(int lo, int hi);
    int pRegNameNum(int lo, int hi);
    void pRegNameDst(int lo, int hi);
    void pRegNameSrc(int lo, int hi);
    void pRegNamePair(int lo, int hi);
    void pReg(int lo, int hi);
    int pRegPCUnpred(int lo, int hi);
    void pRegUnpredSame(int lo, int hi);
    void pArmRegList();

    // ---- conditions and IT blocks
    void pArmCond();
    void pCond();
    void pCondUnpred();
    void pCondInIT();
    void pCondInITUnpred();
    void pThumbCond();
    void pThumbSOrCond();
    void pCondField(int lo, int hi);
    void pThumbCondField(int lo, int hi);
    void pThumbITSuffix();
    void pWarnUnpredInIT();
    void pWarnBranchInIT();

    // ---- characters and plain immediates
    void pCharIfAllOnes(int lo, int hi, char c);
    void pCharIfZero(int lo, int hi, char c);
    void pBitfieldDec(int lo, int hi);
    void pImmDec(int lo, int hi);
    void pBitfieldDecPlus1(int lo, int hi);
    void pShiftRightImm(int lo, int hi);
    void pBitfieldExtDec(int lo, int hi, int x);
    void pBitfieldHex(int lo, int hi);
    void pHex8(int lo, int hi);
    void pHexDigit(int lo, int hi);
    void pArmImm16();

    // ---- A32 operand 2, shifts, suffixes, addressing
    void pArmShifterOperand();
    void pArmRegShift(uint32_t word, bool withName);
    void pArmShiftAlias();
    void pArmPSuffix();
    void pArmTSuffix();
    void pArmBfiRange();
    int32_t pArmAddrMode2Of(uint32_t word);
    void pArmAddrMode2();
    void pArmPldAddr();
    void pArmAddrMode3(int check = 0);
    void pArmAddrMode3T();

    // ---- addresses
    void pAddress(uint64_t address, int mode);
    void pArmBranchTarget();
    void pArmBlxTarget();

    // ---- status registers, barriers, MOVW/MOVT
    void pArmMsrPsr();
    void pArmMrsBanked();
    void pArmBarrierOption();
    void pArmMovImm16(int reg, bool movt);
    void pMovImm16(int reg, bool movt);
    bool pMovtSymbolComment(uint32_t value, int reg);
    static const char* BankedRegName(uint32_t key);
    static const char* BarrierOptionName(uint32_t option);
    static const char* MProfileSysRegName(uint32_t sysm);

    // ---- floating point, coprocessor, Advanced SIMD
    void pFPAPrecision();
    void pFPALdStPrecision();
    void pFPARounding();
    void pFPARegCount();
    void pFPAOperand(int lo, int hi);
    void pCOP_y(int code);
    void pCOP_z(int code);
    void pVfpDRegList();
    void pVfpDRegNum(int lo, int hi, int x);
    void pVfpQReg(int lo, int hi, int x);
    void pCOP_bE_(int lo1, int hi1, int lo2, int hi2);
    void pCOP_bk_(int x, int lo, int hi);
    void pVselCond(int lo, int hi);
    void pCopAddress();
    void pSignedImm8();
    void pNeonDReg(int lo, int hi, int x);
    void pNeonQReg(int lo, int hi, int x);
    void pNeonDQReg(int lo, int hi, int x);
    void pNeonScalar();
    void pNeonDRegRange();
    void pNeonSize8(int lo, int hi, char code);
    void pNeonSize16(int lo, int hi, char code);
    void pNeonSize32(int lo, int hi, char code);
    void pNeonModImm();
    void pNeonLdStMulti();
    void pNeonLdStLane();
    void pNeonLdStAllLanes();

    // ---- formatters
#define X(name) void name();
#include "arm_opcode/a32_formatters.inc"
#undef X
    // Members of the Thumb and of the coprocessor/VFP/SIMD formatters and
    // their printers, declared in files of their own.
#if __has_include("arm_opcode/arm_thumb_members.inc")
#include "arm_opcode/arm_thumb_members.inc"
#endif
#if __has_include("arm_opcode/arm_ext_members.inc")
#include "arm_opcode/arm_ext_members.inc"
#endif

    // ---- decoder state (read and written by formatters and printers)
    Arm_SymbolLookup* m_reader;
    const ZpSymNode* m_funcNode = nullptr;
    const char* m_funcName = nullptr;
    uint32_t m_mach;
    uint32_t m_allowedFeatures[3];
    bool m_bigEndian;
    const char* const* m_regNames;
    const char* const* m_dataDirectives;
    Regs32* m_regs;
    std::unique_ptr<Arm_RegInfo[]> m_regInfo;
    ZpArray<Zp_Dasm> m_notes;
    uint32_t m_insn = 0;
    uint32_t m_insnAdr = 0;
    int32_t m_insnSize = 4;
    int32_t m_pcUnit = 4;  // the PC reads as address + 2 * unit
    bool m_thumb = false;
    int32_t m_itState = 0;
    int32_t m_nextItState = 0;
    int32_t m_thumbBytes = 0;
    int32_t m_cond = 16;
    uint32_t m_lastImm = 0;
    std::string m_text;
    bool m_commentOpen = false;
    bool m_condNV = false;
    bool m_unpredictable = false;  // the instruction is unpredictable where it stands

private:
    uint32_t Field(int lo, int hi);
    void Dec(uint32_t v);
    void SDec(int32_t v);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void RegAt(uint32_t n);
    void Mnemonic(const char* text) { m_text = text; }
    void Add(const char* text) { m_text += text; }
    template <class V>
    const Arm_OpcodeRowT<V>* Match(const Arm_OpcodeRowT<V>* row, uint32_t word);

    // Shared formatter bodies.
    void ThreeRegs(const char* mnemonic);
    void DataProc(const char* mnemonic);
    void Compare(const char* mnemonic);
    void SmulXY(const char* mnemonic);
    void SmlaXY(const char* mnemonic);
    void SmlalXY(const char* mnemonic);
    void QArith(const char* mnemonic);
    void Extend(const char* mnemonic, bool threeRegs);
    void ExclusiveStore(const char* mnemonic);
    void StoreRelease(const char* mnemonic);
    void LoadAcquire(const char* mnemonic);
    void Crc(const char* mnemonic);
    void Hint(const char* mnemonic);
    void Barrier(const char* mnemonic);
    void Cpsi(const char* mnemonic, bool mode);
    void Saturate(const char* mnemonic, bool plusOne, int hi, const char* shift);
    void FpaUnary(const char* mnemonic);
    void ShiftAlias(const char* mnemonic);
    void LoadStoreMultiple(const char* mnemonic, bool mode);
    void SingleStack(bool pop);
    void Undefined();

    const Arm_TableSet* m_tables;
};
