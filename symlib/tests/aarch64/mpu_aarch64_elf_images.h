// An AArch64 file opened through the ELF reader with the AArch64 analyser
// attached, for the listing and analysis tests and benchmarks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "mpu_aarch64/mpu_aarch64.h"
#include "mpu_memory.h"
#include "zp_elf_dwarf.h"
#include "zp_str_id_map.h"

// A file opened through the reader with the AArch64 analyser attached, its
// symbols and mapping symbols read and its memory image built from the
// reader's own section images.
struct A64OpenedElf {
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
    std::unique_ptr<CZpElfDwarf> reader;
    class Mpu_AArch64Images : public Mpu_AArch64 {
    public:
        using Mpu_AArch64::Mpu_AArch64;
        MpuMemory* Mem() { return m_pMemory.get(); }
    };
    Mpu_AArch64* mpu = nullptr;

    explicit A64OpenedElf(const std::string& path) {
        reader = std::make_unique<CZpElfDwarf>(path);
        reader->SetStrIdMaps(&types, &names, &attrs, &paths);
        reader->PreAnalysis();
        auto owned = std::make_unique<Mpu_AArch64Images>(reader.get());
        mpu = owned.get();
        reader->m_mpu = std::move(owned);  // the mapping symbols are read through it
        reader->MakeSecSymNode();
        reader->ReadSymtabSection();
        reader->MakeAddrSymIdBiMap();
        mpu->SetMemory();
    }
    // The executable regions, for the section listing.
    const std::vector<MpuMemRegion*>& CodeRegions() { return static_cast<Mpu_AArch64Images*>(mpu)->Mem()->m_execRegions; }
};
