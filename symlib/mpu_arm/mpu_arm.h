// ARM code analyser (machine 40): the instruction simulator half. Every A32,
// Thumb and Thumb-2 instruction of a function is run once, in address order,
// on a register file whose registers are either known or unknown, over the
// program's memory image; what it did is left in a result code and a few
// fields that the analysis turns into records.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "arm_opcode/arm_disasm.h"
#include "arm_opcode/regs32.h"
#include "mpu.h"
#include "mpu_arm/arm_code_range.h"
#include "mpu_unknown_bytes.h"
#include "mpu_dumper/mpu_generic.h"

class MpuDwarfSource;
class MpuInlineSource;

// What the ARM analyser asks of the reader beyond MpuReader. The ELF reader
// is adapted to it; tests implement it on their fake reader.
class ArmProgramSource {
public:
    virtual ~ArmProgramSource() = default;
    // The ELF header's flags word (0x00800000: BE-8, instructions little-endian).
    virtual uint32_t GetElfFlags() const = 0;
    // The producer texts name the ARM or the IAR compiler.
    virtual bool IsArmOrIarCompiler() const = 0;
    // False when the debugging information stands in for the label symbols.
    virtual bool IsAnalyzable() = 0;
    virtual bool IsVeneer(uint64_t id) const = 0;
    // A code label no DWARF function covers: analysed as a function of its own.
    virtual bool IsCodeWithoutDwarf(uint64_t) const { return false; }
    // nearest false: a symbol at exactly the address; true: the one holding it.
    virtual bool GetSymbolName(uint64_t address, bool nearest, std::string& name, uint64_t& offset) = 0;
    virtual std::string GetNodeName(const ZpSymNode& node) = 0;
};

// Where the per-line listing trace goes (the debugger output elsewhere);
// written only while bit 0x800 of G_trace is set. Null: the log.
extern void (*g_MpuArmDebugOutput)(const char* text);

// Value of every 12-bit A32 data-processing immediate.
extern const std::array<uint32_t, 4096> g_RotImm;
// Bytes moved by one half (8 registers) of a load/store-multiple list.
extern const std::array<uint8_t, 256> g_RegListBytes;
// Register bank of each mode value (6: the dummy bank).
extern const std::array<uint8_t, 32> g_ModeToBank;

class Mpu_ARM : public Mpu {
public:
    explicit Mpu_ARM(MpuReader* reader);
    ~Mpu_ARM() override;

    // ---- analysis and listing
    uint64_t AdjustAddr(uint64_t address) override;
    bool IsMappingSymbol(const Elf64_Sym& symbol, const char* name, int32_t& kind) override;
    void GetProgramAddressRange(uint64_t& first, uint64_t& last) override;
    bool GetPrevAddr(const Zp_Addr& address, uint64_t& previous) override;
    void DisAssemble(Zp_Addr& address, int32_t count, ZpArray<Zp_Dasm>& out, bool flag) override;
    ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& function) override;
    ZpArray<Zp_Dasm>* DisAssembleForFuncBody(const ZpSymNode& function) override;
    bool FuncAsmTexts(const ZpSymNode& function, std::vector<std::string_view>& texts) override;
    bool DecodeFuncAsmTexts(const ZpSymNode& function, std::string& own, std::vector<std::string_view>& texts) override;
    // Until the listing is made, from the addresses it would list, found by
    // the instructions' lengths alone (no simulation, no texts).
    bool CountFuncAsmLines(const ZpSymNode& function, int64_t& count) override;
    int32_t DisAssembleInSec(MpuMemRegion* section) override;
    void SetListingThreads(int threads) override { m_listingThreads = threads; }
    void SetRegisterNameStyle(int32_t style) override;
    // next is {-1, ~0} when the current region is the last one.
    bool FindMappingRegion(const ZpMappingSymList* list, uint64_t address, CodeMapInf& current, CodeMapInf& next,
                           bool& started) override;
    int32_t AnalysisInSec(MpuMemRegion* section) override;
    // Every analysis starts from the file's data: the simulator's stores of
    // an earlier one are undone first. The sections are listed when the
    // listing is first read: the calls are asked for far more often.
    void Analysis() override;
    instKind decode(uint64_t address, const uint8_t* code, int32_t state) override;
    int32_t StackDepth() override;

    virtual Arm_DisASM* SetUp();
    virtual void ApplyNote(Zp_Dasm& line, const Zp_Dasm& note);
    virtual void ApplyNotes(ZpArray<Zp_Dasm>& lines, ZpArray<Zp_Dasm>& notes);
    virtual int32_t GetPrecedingThumbHalfwords(MpuMemRegion* section, uint64_t address, uint16_t* halfwords,
                                               int32_t* states);
    virtual int32_t AnalysisInFunc(const ZpMappingSymList* list, const ZpSymNode& function);

    // One A32 word; also runs the A32 words the Thumb forms are translated to.
    instKind ExecuteARM(uint32_t address, uint32_t word);
    // One Thumb or Thumb-2 instruction; size is the number of code bytes
    // left in the image from code on.
    instKind ExecuteThumb(uint32_t& address, const uint8_t* code, uint32_t size);
    void ResetSimState();

    // Program status and banks.
    uint32_t GetCpsr() const;
    uint32_t GetSpsr(uint32_t mode) const;
    void CpsrWritten();
    uint32_t SwitchBank(uint32_t oldMode, uint32_t newMode);
    void WritePcRestoreCpsr(uint32_t value);

    // Shared routines.
    void SetResult(int32_t n, uint32_t value);
    void SetNZ(uint32_t value);
    void SetCarryAdd(uint32_t a, uint32_t b, uint32_t r);
    static uint32_t OverflowAdd(uint32_t a, uint32_t b, uint32_t r);
    void SetCarrySub(uint32_t a, uint32_t b, uint32_t r);
    static uint32_t OverflowSub(uint32_t a, uint32_t b, uint32_t r);
    void WritePc(uint32_t value);
    void WritePcExchange(uint32_t value);
    void WritePcFromLoad(uint32_t value);
    int WriteWordRecorded(uint32_t address, uint32_t value, int type);
    bool ConditionPassed(uint32_t cond) const;

    // Operands.
    uint32_t ShiftedOperand(uint32_t word);
    uint32_t ShiftedOperandCarry(uint32_t word);
    static uint32_t ExpandThumbImm(uint32_t imm12);

    // Multiplies.
    bool MultiplyLong(uint32_t word, bool isSigned, bool setFlags);
    void MultiplyAccumulateLong(uint32_t word, bool isSigned, bool setFlags);

    // Loads and stores.
    int LoadWord(uint32_t word, uint32_t address);
    int LoadByte(uint32_t word, uint32_t address, bool isSigned);
    int LoadHalf(uint32_t word, uint32_t address, bool isSigned);
    int StoreWord(uint32_t word, uint32_t address);
    int StoreByte(uint32_t word, uint32_t address);
    int StoreHalf(uint32_t word, uint32_t address);
    void LoadDouble(uint32_t word);
    void StoreDouble(uint32_t word);
    void LoadMultiple(uint32_t word, uint32_t start, uint32_t writeBack);
    void LoadMultipleUser(uint32_t word, uint32_t start, uint32_t writeBack);
    void StoreMultiple(uint32_t word, uint32_t start, uint32_t writeBack);
    void StoreMultipleUser(uint32_t word, uint32_t start, uint32_t writeBack);
    uint32_t HalfwordOffset(uint32_t word) const;
    uint32_t ScaledRegOffset(uint32_t word) const;

    // Coprocessors and VFP.
    void CopDataProc(uint32_t word);
    void CopLoad(uint32_t word, uint32_t address);
    void CopStore(uint32_t word, uint32_t address);
    void CopWrite(uint32_t word, uint32_t value);
    void ExecuteVfpMove(uint32_t word);
    void ExecuteVfpLoadStore(uint32_t word, uint32_t base);

    // ARMv6 media, Thumb additions and Thumb-2.
    instKind ExecuteMediaV6(uint32_t word);
    instKind ExecuteThumbV6(uint16_t h1, uint16_t h2, uint32_t address, uint32_t& a32, int32_t& status);
    instKind ExecuteThumb32(uint16_t h1, uint16_t h2, uint32_t address, uint32_t& a32, int32_t& status);

    // Fields the analysis reads after each step.
    std::unique_ptr<Regs32> m_regs;        // r0-r15
    std::unique_ptr<Regs32> m_bankedRegs;  // 7 banks of 16; register i of bank b in b * 16 + i
    uint32_t m_refAdr = 0;
    int32_t m_refKind = 0;
    uint32_t m_memAdr = 0;
    int32_t m_memAccess = 0;
    // An access whose address has no value but whose base has (a table and
    // an index without a value): 15 load, 16 store of m_guessBytes at
    // m_guessAdr, the base with the offset of the instruction.
    // A load of bytes without a value is one too: the read is recorded, the
    // register gets no value.
    mutable uint32_t m_guessAdr = 0;
    mutable int32_t m_guessAccess = 0;
    // A store of a register without a value: true (the bytes hold no value
    // until a known store) inside the data images, false elsewhere.
    bool StoreUnknown(uint32_t address, uint32_t bytes);
    int32_t m_pcLoaded = 0;
    int32_t m_lrLoaded = 0;
    int32_t m_savedSp = -1;  // written by the analysis only
    uint32_t m_insnSize = 4;
    bool m_isVeneer = false;

    // Simulator state.
    uint32_t m_uCpsr = 0;  // status bits not kept in the fields below (GE among them)
    std::array<uint32_t, 6> m_uSpsr{};
    uint32_t m_nFlagN = 0, m_nFlagZ = 0, m_nFlagC = 0, m_nFlagV = 0;
    uint32_t m_nIntMask = 0;
    uint32_t m_nFlagQ = 0;
    uint32_t m_nThumb = 0;
    uint32_t m_nBank = 0;
    uint32_t m_nMode = 0;
    std::array<uint32_t, 64> m_uVfpRegs{};
    uint32_t m_uFpscr = 0;
    uint32_t m_bModeWidthChanged = 0;
    uint32_t m_nItCond = 14, m_nItMask = 0, m_bItActive = 0;
    bool m_bBigEndian = false;
    // 1: status writes keep all mode bits; 0 would fold every status write
    // into a 26-bit mode and rewrite r15 with the flags.
    uint32_t m_bProg32 = 1;
    uint32_t m_bArchV5 = 1, m_bArchV5E = 1, m_bArchV6 = 1, m_bXScale = 0;

    // Listing state.
    bool m_linesSorted = false;
    DasmListing m_lines;  // texts in shared blocks: no heap block per line
    // Addresses already listed, a bit per byte.
    MpuLineMarks m_listed;
    // The addresses the listing would list, a bit per byte in pages of 64 KiB,
    // walked once by a count made before the listing.
    MpuLineMarks m_counted;
    bool m_countWalked = false;
    // The sections the analysis left to be listed on first use.
    std::vector<MpuMemRegion*> m_unlisted;
    bool m_listLater = false;
    int m_listingThreads = 1;
    std::unique_ptr<Arm_SymbolLookup> m_symbols;
    std::unique_ptr<Arm_DisASM> m_decoder;

protected:
    // The bodies decoded on two threads, kept in their order as one after
    // the other would keep them (a failure too).
    void ListBodiesInTwo(const std::vector<ZpSymNode>& bodies);
    ZpArray<Zp_Dasm>* ListBody(const ZpSymNode& function);

private:
    // Construction steps of the analysis half: reader interfaces, decoder,
    // instruction byte order.
    void InitAnalysis();
    void SortLines();
    // The label bodies of the section that the listing lists, each as a node
    // sized to the next label; body(node) for each. DisAssembleInSec's codes.
    template <class Body>
    int32_t ForEachListedBody(MpuMemRegion* section, Body body);
    // The items of one function body in address order, as the listing walks
    // them: begin(node) with the node adjusted and sized, then
    // item(address, state, word, bytes) for each item: state 2 data (word its
    // value), 0 Thumb, 1 A32 (word the code read, bytes its length); an
    // instruction's item returns the address after it.
    template <class Begin, class Item>
    void WalkFuncBody(const ZpSymNode& function, Begin begin, Item item);
    void WalkCountedLines();
    // SeekCodeRange's first seek of a walk, by halves in a list in address
    // order (a walk from the first range costs the ranges before the body).
    // Lists the sections the analysis left, in its order.
    void ListPending();
    int32_t ListSection(MpuMemRegion* section);
    // One body's lines, decoded without touching the listing: safe on any
    // thread while nothing else changes the analyser.
    std::unique_ptr<ZpArray<Zp_Dasm>> DecodeBody(const ZpSymNode& function);
    // The same into lines[0, count), count returned: the lines of bodies
    // decoded into it before lend their texts' room (no heap block a line).
    size_t DecodeBodyInto(const ZpSymNode& function, std::vector<Zp_Dasm>& lines);
    void ApplyNotes(Zp_Dasm* lines, size_t count, ZpArray<Zp_Dasm>& notes);
    // Adds a decoded body's lines the listing does not hold yet.
    void KeepListed(const ZpArray<Zp_Dasm>& lines);
    void KeepListed(const Zp_Dasm* lines, size_t count);
    // The same of a listing's lines.
    void KeepListed(DasmListing&& lines);
    void TraceListed(uint64_t address);
    // Lines from the first at or after the address; m_lines.size() if none.
    size_t FirstLineAtOrAfter(uint64_t address);
    // One instruction's records (calls, branches, data accesses).
    void RecordStep(instKind kind, const ZpSymNode& function, uint32_t cur, int32_t spBefore, bool spKnownBefore);
    void AddRelation(uint32_t kind, uint32_t from, const ZpSymNode& function, uint64_t to, uint64_t targetId);
    void RestoreSavedSp(int32_t spBefore, bool spKnownBefore);
    void RecordGuessedAccess(const ZpSymNode& function, uint32_t cur);
    void ForgetUnwritten(uint32_t written);
    // SP of this function's own stack, marked as worked out from SP.
    void SetStackSp(uint32_t value);
    // The instruction at code is an unconditional BX (register) in this state.
    bool LeavesThroughBx(const uint8_t* code, int32_t state) const;
    int32_t DecideStackSize(const ZpSymNode& function);
    [[noreturn]] void Throw(int code, const char* signature, int line);

    ArmProgramSource* m_source = nullptr;
    std::unique_ptr<ArmProgramSource> m_ownSource;
    MpuDwarfSource* m_dwarf = nullptr;
    MpuInlineSource* m_inline = nullptr;
    CodeRangeCursor m_findCursor;  // FindMappingRegion's walk

    instKind DataProcessing(uint32_t address, uint32_t word, bool immediate);
    void SingleTransfer(uint32_t word);
    void HalfwordTransfer(uint32_t word);
    void BlockTransfer(uint32_t word);
    instKind Dsp(uint32_t word);
    void Multiply32(uint32_t word);
    instKind Coprocessor(uint32_t word);
    void RestoreStatusFromSpsr();
    uint32_t ShiftValue(uint32_t word, bool variantA, uint32_t& carry);
    instKind ThumbDirect(uint16_t h1, uint16_t h2, uint32_t address, uint32_t& a32, int32_t& status);
    void AdvanceIt();

    // Memory of the image; a missing image fails every access.
    int Read8(uint32_t address, uint8_t& v) const;
    int Read16(uint32_t address, uint16_t& v) const;
    int Read32(uint32_t address, uint32_t& v) const;
    int Write8(uint32_t address, uint8_t v);
    int Write16(uint32_t address, uint16_t v);
    int Write32(uint32_t address, uint32_t v);

    uint32_t R(int32_t n) const { return m_regs->Value(n); }
    // The known value of rn, or the base of a table address rn holds.
    bool BaseOf(int32_t rn, uint32_t& base) const;
    void GuessAccess(uint32_t address, bool load) {
        m_guessAdr = address;
        m_guessAccess = load ? 15 : 16;
    }
    // A 12-bit offset form whose base register has no value: a guessed
    // access when it holds a table address; 12 (not simulated) either way.
    instKind GuessImm12(int32_t rn, uint32_t imm12, bool load) {
        uint32_t base = 0;
        if (rn != 15 && m_regs->Base(rn, base)) GuessAccess(base + imm12, load);
        return 12;
    }
    // Bytes of the data images stored from registers without a value; a
    // load of any of them fails.
    MpuUnknownBytes<uint32_t> m_unknownBytes;
    bool HoldsUnknown(uint32_t address, uint32_t bytes) const;
    bool Known(int32_t n) const { return m_regs->IsKnown(n) != 0; }
};
