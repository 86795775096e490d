// AArch64 code analyser: the part that lists the program (disassembly lines
// per function, data items between them) and answers the listing queries.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mpu.h"
#include "mpu_aarch64/mpu_aarch64_disasm.h"
#include "mpu_dumper/mpu_generic.h"

// The simulator (mpu_aarch64_sim.h) stays out of this header: its register
// cell clashes with the reader's, and readers include this one.
class A64Sim;
class CZpElfDwarf;
struct A64SimDeleter {
    void operator()(A64Sim* sim) const;
};

// A reader that chooses how symbols other than functions are walked offers
// this beside MpuReader; without it every symbol is taken, sized up to the
// next one when it has no size.
class A64SymbolFilter {
public:
    virtual ~A64SymbolFilter() = default;
    virtual bool SymbolMode() const = 0;
    virtual bool PassesNodeFilter(uint64_t id) const = 0;
};

class Mpu_AArch64 : public Mpu {
public:
    explicit Mpu_AArch64(MpuReader* reader);
    ~Mpu_AArch64() override;

    uint64_t AdjustAddr(uint64_t a) override { return a & ~3ULL; }
    // "$x" / "$x.*" code (1), "$d" / "$d.*" data (2).
    bool IsMappingSymbol(const Elf64_Sym& symbol, const char* name, int32_t& kind) override;
    uint32_t SetOption(uint32_t stackSize) override;
    void SetMemory() override;

    void GetProgramAddressRange(uint64_t& first, uint64_t& last) override;
    bool GetPrevAddr(const Zp_Addr& address, uint64_t& previous) override;
    void DisAssemble(Zp_Addr& address, int32_t count, ZpArray<Zp_Dasm>& out, bool flag) override;
    ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& function) override;
    ZpArray<Zp_Dasm>* DisAssembleForFuncBody(const ZpSymNode& function) override;
    // The non-empty lines the function's listing holds, without listing them.
    bool CountFuncAsmLines(const ZpSymNode& function, int64_t& count) override;
    // During the analysis a section is only noted: its lines are made at the
    // first read of the listing.
    int32_t DisAssembleInSec(MpuMemRegion* section) override;
    void Analysis() override;

    // Names for the target annotation. An analyser of the ELF reader takes
    // the reader's own; another owner hands one in (may be null).
    void SetSymbolSource(A64SymbolSource* names);

    // Analysis: every function of a section walked word by word on the simulator.
    int32_t AnalysisInSec(MpuMemRegion* section) override;
    int32_t StackDepth() override;
    // A fresh CPU state and an unsorted listing.
    virtual void SetUp();
    using Mpu::AnalyzeFunction;
    int32_t AnalyzeFunction(const ZpSymNode& function) override;
    virtual int32_t AnalyzeFunction(const ZpMappingSymList* ranges, const ZpSymNode& function);
    virtual uint32_t Step(uint64_t address, const uint8_t* bytes);
    void InitRegisters(uint64_t start);
    void RecordStep(uint32_t result, const ZpSymNode& function, uint64_t address);
    void RecordGuessedAccess(const ZpSymNode& function, uint64_t address);

    A64Sim& Sim() { return *m_sim; }
    int32_t MaxDepth() const { return m_maxDepth; }
    bool IsSorted() const { return m_sorted; }

    uint64_t StackBottom() const { return m_stackBottom; }
    uint64_t StartSP() const { return m_startSP; }
    // A copy of the listing's lines, in the order they are kept.
    std::vector<Zp_Dasm> Listing() {
        ListPending();
        std::vector<Zp_Dasm> lines;
        for (size_t i = 0; i < m_listing.size(); ++i) lines.push_back(m_listing[i]);
        return lines;
    }

private:
    // Lines of one function into the listing, and copies into result when given.
    void ListFunction(const ZpSymNode& node, ZpArray<Zp_Dasm>* result);
    // One function's items as the listing takes them: begin(sized node),
    // data(address, value, bytes), code(address, word bytes).
    template <class Begin, class Data, class Code>
    void WalkFunction(const ZpSymNode& node, Begin begin, Data data, Code code);
    // The nodes a section's listing lists, each with the size it is listed with.
    template <class Body>
    int32_t ForEachListedNode(MpuMemRegion* section, Body body);
    void WalkCountedLines(const std::vector<MpuMemRegion*>& sections);
    void SortListing();
    // Lists the sections the analysis noted, in the order it noted them.
    void ListPending();
    int32_t ListSection(MpuMemRegion* section);
    // A new CPU state reset for address 0, with the immediate table filled.
    void MakeCpuState();
    // Hands the memory image to the simulator once SetMemory has built it.
    void SetSimMemory();
    size_t LowerBound(uint64_t address);

    // Follows which registers hold SP plus or minus something across one
    // word; a write of SP from anything else switches to another stack,
    // which adds nothing to the frame: SP goes back to the function's start.
    void FollowStackBased(uint32_t word);

    std::unique_ptr<A64Sim, A64SimDeleter> m_sim;
    int32_t m_maxDepth = 0;
    uint32_t m_stackBased = 0;  // general registers (bit n for Xn) worked out from SP
    DasmListing m_listing;  // texts in shared blocks: no heap block per line
    bool m_sorted = false;
    std::vector<MpuMemRegion*> m_unlisted;
    bool m_listLater = false;
    A64SymbolSource* m_names = nullptr;
    std::unique_ptr<A64SymbolSource> m_ownNames;
    uint64_t m_stackBottom = 0;
    uint64_t m_startSP = 0;
    // Range lists made for sections that had none, kept as long as the images.
    std::map<const MpuMemRegion*, std::unique_ptr<ZpMappingSymList>> m_madeRanges;
    // The sections still to be listed, walked for their counted lines: the
    // addresses marked, those listed again beside them (sorted), with the
    // last address of any line.
    MpuLineMarks m_counted;
    std::vector<uint64_t> m_countedAgain;
    uint64_t m_countedLast = 0;
    bool m_countedAny = false;
    bool m_countWalked = false;
};

// The ELF reader's symbol names for the decoder's branch and literal
// annotations: a call is labelled with its callee as the Thumb listing is.
class A64ElfNames : public A64SymbolSource {
public:
    explicit A64ElfNames(CZpElfDwarf* reader) : m_reader(reader) {}
    const char* GetNSymName(const uint64_t* address, int32_t* offset, int mode) override;

private:
    // A call into a shared library goes to its PLT entry, which no symbol
    // names: "memcpy@plt", as objdump has it, from the entry's relocation.
    void ReadPltNames();

    CZpElfDwarf* m_reader;
    std::once_flag m_pltRead;
    std::map<uint64_t, std::string> m_plt;
};

// Puts the analyser into the ELF reader's table for machine 183.
void RegisterMpu_AArch64();
