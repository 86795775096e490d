// Code analyser for SuperH object files (ELF machine 42), SH-2A included.
// It runs no dumper: it decodes every halfword of the executable sections
// itself and simulates each function for its calls, data and stack depth,
// when the lines or the calls are first asked for.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mpu_dumper/mpu_generic.h"
#include "mpu_sh/mpu_sh_sim.h"
#include "mpu_sh/mpu_sh_tables.h"

class CZpObjModuleFormat;
struct ShCodeMap;
struct ShVerdicts;

struct ShElfSymbol {
    std::string name;
    uint8_t info = 0;
    uint64_t value = 0;
};

// Everything the SH analyser asks of its reader beyond MpuReader. The ELF
// reader is wrapped into one; a test reader may implement it itself.
class ShProgramSource : public ShObjectFile {
public:
    // Symbol-table order; false at the end.
    virtual bool GetNextElfSymbol(uint64_t& cursor, ShElfSymbol& out) = 0;
    virtual int32_t GetStackSizeFromLocList(uint64_t id) = 0;
    virtual void MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) = 0;
    // Called when every function's inlined rows are made: what was read for them may go.
    virtual void InlinedCallInfDone() {}
    // Section nodes, the function array, names and the TBR maps; may be null.
    virtual CZpObjModuleFormat* Module() = 0;
};

class Mpu_SH : public Mpu_Generic {
public:
    explicit Mpu_SH(MpuReader* reader);
    ~Mpu_SH() override;

    void GetProgramAddressRange(uint64_t& first, uint64_t& last) override;
    bool GetPrevAddr(const Zp_Addr& address, uint64_t& previous) override;
    void DisAssemble(Zp_Addr& address, int32_t count, ZpArray<Zp_Dasm>& out, bool flag) override;
    ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& function) override;
    bool CompareOperands(const char* first, const char* second, uint32_t flag) override;
    bool CompareOperands2(const std::string& text, std::string& out, uint32_t flag) override;
    bool GetCommentStart(const char*& text) override;
    bool MakeDisAssembleData(const std::u16string& objectPath) override;
    bool CountFuncAsmLines(const ZpSymNode& function, int64_t& count) override;
    // The lines are the SH analyser's own, not a dumper's: DisAssembleForFunc lists them.
    bool FuncAsmTexts(const ZpSymNode&, std::vector<std::string_view>&) override { return false; }
    const char* Demangle(const char* name) override;
    void Analysis() override;
    // Unless the run lists code anyway or may soon (lines kept), the lines go:
    // a later listing walks and simulates again (a tenth of a second on a 4
    // MiB program).
    void OpenAnalysisDone() override;

    void CollectTbrTables();
    bool HasTbrTables();
    uint64_t FindSourceNode(uint64_t address);
    void AddRelation(uint32_t kind, uint64_t from, uint64_t target);
    bool ShIsLongInsnPrefix(uint16_t half) const;

    // Made on first need, also through a const analyser.
    const std::vector<ShFuncInf>& Functions() const {
        const_cast<Mpu_SH*>(this)->EnsureLines();
        return m_funcs;
    }
    const ShLines& Lines() const {
        const_cast<Mpu_SH*>(this)->EnsureLines();
        return m_shLines;
    }
    ShSimulator& Simulator() {
        EnsureLines();
        return *m_sim;
    }
    bool LinesPending() const { return m_linesPending; }
    // The count's walk is split in two from this many bytes of code (0:
    // never); gives the number before.
    static uint64_t SetCountSplitBytesForTest(uint64_t bytes);

private:
    // Index of the first line at or after the address.
    size_t FirstLineAt(uint64_t address) const { return m_shLines.LowerBound(address); }
    Zp_Dasm ListedLine(size_t i) const;
    // Makes the lines and simulates every function, once, when first needed.
    void EnsureLines();
    // Walks the code as the lines are made: each halfword (or SH-2A long
    // instruction) in address order, symbols starting functions, the
    // simulator's scan finding the literal pools. Keeps the lines, or marks
    // the addresses of those with an instruction text in `marks`.
    void WalkCode(ShSimulator& sim, MpuLineMarks* marks);
    // The symbols and code sections a walk meets; the simulator's memory
    // gives the copies to RAM.
    ShCodeMap MapCode(ShSimulator& sim);
    // The walk of the halfwords at addresses [from, to) of the code; each
    // symbol met adds its address and the simulator's data log's length to
    // `begun`. The count's verdicts by halfword value may be kept from one
    // walk to the next in `verdicts`.
    void WalkCode(const ShCodeMap& map, ShSimulator& sim, MpuLineMarks* marks, uint64_t from, uint64_t to,
                  std::vector<std::pair<uint32_t, size_t>>* begun = nullptr, ShVerdicts* verdicts = nullptr);
    // The count's walk into m_counted, in two halves at once where it pays.
    void CountCode();
    // The lines, relations and simulation go; the next need makes them again.
    void DropLines();
    // The instruction counts taken from the lines while they hold their code.
    void MarkCountedLines();

    std::unique_ptr<ShProgramSource> m_ownSource;
    ShProgramSource* m_source = nullptr;
    // Per analyser, so that two files of different byte order decode at once.
    bool m_bigEndian = false;
    std::vector<ShFuncInf> m_funcs;
    ShLines m_shLines{m_funcs, m_bigEndian};
    std::unique_ptr<ShSimulator> m_sim;
    bool m_linesPending = false;
    bool m_countWalked = false;
    MpuLineMarks m_counted{1};
    // Each inlined call's rows in the call records: [first, end), a CALI row
    // and its CAII rows, by the CALI's start; met by a cursor as the
    // addresses go up.
    std::vector<std::pair<uint32_t, uint32_t>> m_inlineGroups;
    size_t m_nextGroup = 0;
    std::string m_demangled;
};

// Splits an instruction text into mnemonic and operands ("1a4 <main+0x24>"
// stays one operand).
std::vector<std::string> ShSplitInsnText(const std::string& text);
// Masks immediates, displacements and symbolic targets; false when the text
// has no operand or nothing to mask (then it is unchanged).
bool ShNormalizeInsnText(std::string& text);

// Enters the analyser for machine 42 in the reader's analyser table.
void RegisterMpu_SH();
