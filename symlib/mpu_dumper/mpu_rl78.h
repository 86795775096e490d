// RL78 analyser: the RH850 dumper's listing and relation stream, analysed in
// one pass that closes each function at its stack-size record.
#pragma once

#include "mpu_dumper/mpu_v800.h"

class Mpu_RL78 : public MpuDumperFamily {
public:
    explicit Mpu_RL78(MpuReader* reader);
    ~Mpu_RL78() override;

    bool IsMappingSymbol(const Elf64_Sym& symbol, const char* name, int32_t& kind) override;
    bool CompareOperands(const char* first, const char* second, uint32_t flag) override;
    bool CompareOperands2(const std::string& text, std::string& out, uint32_t flag) override;
    bool MakeDisAssembleData(const std::u16string& objectPath) override;
    void Analysis() override;
};

void RegisterMpu_RL78();
