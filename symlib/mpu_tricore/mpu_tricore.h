// Code analyser for TriCore object files (ELF machine 44). The dumper's
// listing gives only instruction texts: calls, data accesses and stack
// depths come from simulating the listed lines with known register values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mpu_dumper/mpu_generic.h"
#include "mpu_tricore/mpu_tricore_sim.h"

// The instruction text with its values and symbols masked; false when no
// operand changed.
bool TriCoreMaskInsnText(std::string& text);

class Mpu_TriCore : public Mpu_Generic {
public:
    explicit Mpu_TriCore(MpuReader* reader);
    ~Mpu_TriCore() override;

    void MakeFilteredCallInf() override;
    void GetProgramAddressRange(uint64_t& first, uint64_t& last) override;
    bool GetPrevAddr(const Zp_Addr& address, uint64_t& previous) override;
    void DisAssemble(Zp_Addr& address, int32_t count, ZpArray<Zp_Dasm>& out, bool flag) override;
    ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& function) override;
    // The lines are kept apart from the base's listing: DisAssembleForFunc lists them.
    bool FuncAsmTexts(const ZpSymNode&, std::vector<std::string_view>&) override { return false; }
    bool CompareOperands(const char* first, const char* second, uint32_t flag) override;
    bool CompareOperands2(const std::string& text, std::string& out, uint32_t flag) override;
    bool GetCommentStart(const char*& text) override;
    bool MakeDisAssembleData(const std::u16string& objectPath) override;
    void Analysis() override;
    void ParseListingLine(const std::string& line) override;

    // The node an instruction belongs to: the innermost inlined instance
    // around it, else the symbol holding it. Addresses must not decrease.
    uint64_t FindSourceNode(uint64_t address);

    const std::vector<TriCoreFuncInf>& Labels() const { return m_labels; }
    const std::vector<TriCoreDasm>& TcLines() const { return m_tcLines; }
    TriCoreSimulator& Simulator() { return *m_sim; }

protected:
    // Sorts the labels and rebuilds the lines in label order.
    void LoadListing();
    // Index of the label holding the address, -1 when it lies before the first.
    int64_t LabelIndexFor(uint64_t address) const;

    TriCoreObjectSource* m_source = nullptr;
    std::unique_ptr<TriCoreObjectSource> m_ownSource;
    std::vector<TriCoreFuncInf> m_labels;
    std::vector<TriCoreDasm> m_tcLines;
    std::unique_ptr<TriCoreSimulator> m_sim;
    std::vector<std::vector<Zp_CallInf>> m_inlineGroups;
    size_t m_groupFront = 0;
};

void RegisterMpu_TriCore();
