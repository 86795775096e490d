// RX analyser: the RX dumper's listing and relation stream, with calls and
// accesses attributed to the innermost inlined subroutine holding them.
#pragma once

#include <vector>

#include "mpu_dumper/mpu_v800.h"

class Mpu_RX : public MpuDumperFamily {
public:
    explicit Mpu_RX(MpuReader* reader);
    ~Mpu_RX() override;

    bool IsMappingSymbol(const Elf64_Sym& symbol, const char* name, int32_t& kind) override;
    bool CompareOperands(const char* first, const char* second, uint32_t flag) override;
    bool CompareOperands2(const std::string& text, std::string& out, uint32_t flag) override;
    bool MakeDisAssembleData(const std::u16string& objectPath) override;
    const char* Demangle(const char* name) override;
    void Analysis() override;

private:
    // The source node of an instruction; consumes the range list from its front.
    uint64_t SourceOf(uint64_t address);

    // One CALI row, then the CAII rows nested under it; empty outside Analysis.
    std::vector<std::vector<Zp_CallInf>> m_inlineRanges;
    size_t m_inlineFront = 0;
};

void RegisterMpu_RX();
