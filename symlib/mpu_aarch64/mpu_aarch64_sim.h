// AArch64 instruction simulator: runs one word at a time on A64CpuState over
// the program memory image and answers through the step fields.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "mpu_aarch64/mpu_aarch64_cpu.h"
#include "mpu_unknown_bytes.h"

class MpuMemory;
class A64SymbolSource;

// Logical immediates indexed by N:immr:imms, 0 for a reserved encoding.
extern uint64_t g_a64BitmaskImm[8192];
void InitA64BitmaskImmTable();

// The 8-bit floating-point immediate expanded (only its low 8 bits are used).
float ExpandFPImm32(uint32_t imm8);
double ExpandFPImm64(uint32_t imm8);
// Maximum and minimum that ignore a single NaN; two NaNs give the first.
float MaxNumFloat(float a, float b);
float MinNumFloat(float a, float b);
double MaxNumDouble(double a, double b);
double MinNumDouble(double a, double b);

// The general registers X0-X30 that the word may write (bit n for Xn). SP
// and the zero register are never named; vector registers are not tracked.
uint32_t A64WrittenGeneralRegs(uint32_t word);
// Callee-saved registers X19-X29 for a load from the stack (LDR, LDP with SP
// as the base): the simulated stack holds no value, and the code after an
// epilogue is reached by a branch from the body, where they hold what they
// held before it, so they keep that value.
uint32_t A64RestoredGeneralRegs(uint32_t word);

class A64Sim {
public:
    // memory may be null (every access then fails); names only feed the call trace.
    explicit A64Sim(MpuMemory* memory = nullptr, A64SymbolSource* names = nullptr);

    void SetMemory(MpuMemory* memory) { m_memory = memory; }
    void SetSymbolSource(A64SymbolSource* names) { m_names = names; }
    // Every byte is as the image holds it again (a new analysis).
    void ForgetMemory() { m_unknownBytes.Clear(); }
    // The bytes hold no value until a known store (a store at an unknown
    // index into the variable they make up).
    void ForgetBytes(uint64_t address, uint64_t size) {
        m_unknownBytes.Add(address, size);
    }

    // One instruction at address; bytes are its four bytes (little-endian).
    uint32_t Step(uint64_t address, const uint8_t* bytes);
    // The analyser clears these before every step.
    void ClearStepFields() {
        stepResult = 0;
        refValue = 0;
        memAccessKind = 0;
        memAccessAddr = 0;
        memAccessGuessed = false;
    }

    uint32_t ConditionHolds(uint32_t cond) const;
    void SetFlagsAdd64(uint64_t a, uint64_t b);
    void SetFlagsSub32(uint32_t a, uint32_t b);
    void SetFlagsSub64(uint64_t a, uint64_t b);

    uint32_t curInsn = 0;
    A64CpuState cpu;
    uint32_t stepResult = 0;
    uint64_t refValue = 0;
    uint32_t memAccessKind = 0;
    uint64_t memAccessAddr = 0;
    // The access went to a known base with an index without a value: the
    // address is the base, an access of the variable it lies in, if any.
    bool memAccessGuessed = false;
    uint32_t callDepth = 0;

    // Handlers; public so that a test can drive one group directly.
    void de_Instruction(uint64_t address);
    void de_Pseudo();
    void de_SimpleFP();
    void de_AdvSIMD();

    // Scalar floating point.
    void de_SimpleFPCondSelect();
    void de_SimpleFPMoveImm();
    void de_SimpleFPCompare();
    void de_SimpleFPCondCompare();
    void SetFcmpFlagsDouble(double a, double b);
    void SetFcmpFlagsFloat(float a, float b);
    void de_SimpleFPDataProc1();
    void de_SimpleFPDataProc2();
    void de_SimpleFPDataProc3();
    void do_FMAXNM();
    void do_FMINNM();
    void do_FRINT();
    void de_FPIntConvert();
    void do_fcvtzu();

    // Scalar Advanced SIMD.
    void de_ScalarSIMD();
    void do_scalar_FCM();
    void do_scalar_MOV();

    // Vector group: dispatch, element moves, permutations, immediates.
    void do_vec_op1();
    void do_vec_DUP_scalar_into_vector();
    void do_vec_DUP_vector_into_vector();
    void do_vec_INS();
    void do_vec_ins_2();
    void do_vec_SMOV_into_scalar();
    void do_vec_UMOV_into_scalar();
    void do_vec_MOV_element();
    void do_vec_EXT();
    void do_vec_TBL();
    void do_vec_TRN();
    void do_vec_UZP();
    void do_vec_ZIP();
    void do_vec_REV64();
    void do_vec_MOV_immediate();
    void do_vec_MVNI();

    // Vector floating point and compares.
    void do_vec_fadd();
    void do_vec_FMUL();
    void do_vec_FDIV();
    void do_vec_FMLA();
    void do_FMLA_by_element();
    void do_vec_FADDP();
    void do_vec_Fminmax();
    void do_vec_FminmaxNMP();
    void do_vec_fminmaxV();
    void do_vec_compare();

    // Vector integer arithmetic, shifts and widening.
    void do_vec_add();
    void do_vec_SUB();
    void do_vec_mul();
    void do_vec_MLA();
    void do_vec_MLS();
    void do_vec_ABS();
    void do_vec_neg();
    void do_vec_max();
    void do_vec_min();
    void do_vec_CLZ();
    void do_vec_bit();
    void do_vec_MUL_by_element();
    void do_vec_mls_indexed();
    void do_vec_ADDP();
    void do_vec_ADDV();
    void do_vec_maxv();
    void do_vec_SHL();
    void do_vec_SSHR_USHR();
    void do_vec_SSHL();
    void do_vec_USHL();
    void do_vec_xtl();
    void do_vec_sub_long();
    void do_vec_mull();

    void de_BranchExcSys();
    void de_UncondBranch();
    void de_CompareBranch();
    void de_TestBranch();
    void de_BranchReg();
    void de_ExceptionGen();
    void de_System();
    void do_mrs();
    void de_MSRImmediate();

    void de_DataProcImm();
    void de_AddSubImm();
    void de_LogicalImm();
    void de_MoveWide();
    void de_Bitfield();
    void de_Extract();

    void de_LoadStore();
    void de_LoadStoreExclusive();
    void de_LoadStoreStructures();
    void de_LoadLiteral();
    void de_LoadStorePairFP();
    void de_LoadStoreUnsignedOffset();
    void de_LoadStoreUnscaled();
    void de_LoadStoreWriteBack();
    void de_LoadStoreRegOffset();
    void ldrsb_wb(int64_t offset, int mode);
    void fldrq_wb(int64_t offset, int mode);
    void fldrd_wb(int64_t offset, int mode);
    void stp32(int64_t imm7, int mode);
    void ldp32(int64_t imm7, int mode);
    void ldpsw(int64_t imm7, int mode);
    void stp64(int64_t imm7, int mode);
    void ldp64(int64_t imm7, int mode);
    void fstps(int64_t imm7, int mode);
    void fldps(int64_t imm7, int mode);
    void fstpd(int64_t imm7, int mode);
    void fldpd(int64_t imm7, int mode);
    void fstpq(int64_t imm7, int mode);
    void fldpq(int64_t imm7, int mode);
    void ld1_multiple(uint64_t address, uint32_t count);
    void st1_multiple(uint64_t address, uint32_t count);
    void st1_one(uint64_t address);
    void ld_single(uint64_t address);
    void st_single(uint64_t address);
    void ld_replicate(uint64_t address);

    uint64_t ReadMem8(uint64_t address);
    uint64_t ReadMem16(uint64_t address);
    uint64_t ReadMem32(uint64_t address);
    uint64_t ReadMem64(uint64_t address);
    void WriteMem8(uint64_t address, uint64_t value);
    void WriteMem16(uint64_t address, uint64_t value);
    void WriteMem32(uint64_t address, uint64_t value);
    void WriteMem64(uint64_t address, uint64_t value);

    void de_DataProcReg();
    void de_AddSubShifted();
    void de_AddSubExtended();
    void de_AddSubCarry();
    void de_LogicalShifted();
    void CondCompare();
    void de_CondSelect();
    void de_DataProc1Source();
    void de_DataProc2Source();
    void de_DataProc3Source();
    uint32_t ReadExtendedReg32(uint32_t n, uint32_t option);
    uint64_t ReadExtendedReg64(uint32_t n, uint32_t option);
    void smulh();
    static uint32_t rev32(uint32_t v);
    static uint32_t CountLeadingSignBits32(uint32_t v);
    static uint32_t CountLeadingSignBits64(uint64_t v);

private:
    // Refusal without an exception, for the common causes (a register that
    // holds no value, an address outside the image): the step ends at once
    // and Step gives 0, as after a thrown refusal. Most words refuse, and
    // unwinding costs far more than the word itself.
    bool Known(uint32_t n, bool spAllowed) {
        n &= 31;
        return (n == 31 && !spAllowed) || cpu.Regs().HasValue(static_cast<int32_t>(n));
    }
    bool KnownAll(uint32_t a, uint32_t b, uint32_t c) { return Known(a, false) && Known(b, false) && Known(c, false); }
    void SoftRefuse() { m_refused = true; }
    // de_Instruction's work; a refusal may end it without an exception.
    void Execute(uint64_t address);
    // ReadMem8/16/32/64 without the exception: false changes nothing.
    bool TryReadMem(uint32_t bytes, uint64_t address, uint64_t& value);
    // WriteMem8/16/32/64 without the exception: false changes nothing.
    bool TryWriteMem(uint32_t bytes, uint64_t address, uint64_t value);
    // A store of a register without a value to a data image: the write is
    // reported and the bytes hold no value until a known store; false (and
    // nothing changed) outside the data images.
    bool StoreUnknown(uint32_t bytes, uint64_t address);
    MpuUnknownBytes<uint64_t> m_unknownBytes;
    bool m_refused = false;
    // After a refused word: what it would have written holds no value, so
    // that no earlier value (a function address before a load the
    // simulator could not make) outlives it.
    void ForgetWritten();
    // Reference report: the destination as written (zero register reads 0).
    void Report(uint32_t rd, bool spAllowed, uint32_t result);
    void CallTrace();
    void SetFlagsAdd32(uint32_t a, uint32_t b);
    void AccessFailed() const;
    void StorePairGeneral(int64_t imm7, int mode, uint32_t scale);
    void LoadPairGeneral(int64_t imm7, int mode, uint32_t scale, bool signedWord);
    void PairFP(int64_t imm7, int mode, uint32_t scale, bool load);
    void LoadQ(uint64_t address, uint32_t rt, bool halves);
    void StoreQ(uint64_t address, uint32_t rt);
    void TransferFP(uint32_t index, uint64_t address, uint32_t rt, bool quadHalves);
    void TransferGeneral(uint32_t index, uint64_t address, uint32_t rt, int mode);
    void ElemLoad(uint32_t reg, uint32_t lane, uint32_t esize, uint64_t address);
    void ElemStore(uint32_t reg, uint32_t lane, uint32_t esize, uint64_t address);

    void MinMaxNum(bool max);
    // Lane i of V[n] with 8 << size bits, and its writers: the unsigned
    // (b h w v) and the signed (B H W V) trace families.
    uint64_t Lane(uint32_t n, uint32_t size, uint32_t i) const;
    void SetLaneU(uint32_t n, uint32_t size, uint32_t i, uint64_t v);
    void SetLaneS(uint32_t n, uint32_t size, uint32_t i, uint64_t v);
    void SetLane(bool signedFamily, uint32_t n, uint32_t size, uint32_t i, uint64_t v);
    void WriteBuffer(uint32_t rd, const uint8_t bytes[16], bool q);

    MpuMemory* m_memory;
    A64SymbolSource* m_names;
};
