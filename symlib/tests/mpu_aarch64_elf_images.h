// The ELF reader with the section images the AArch64 listing needs: the
// reader's own image loading is not built yet, so the allocated sections'
// bytes are read here from the file. Used by the listing tests and the
// listing benchmark.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mpu_aarch64.h"
#include "mpu_memory.h"
#include "zp_elf_dwarf.h"
#include "zp_str_id_map.h"

class A64ElfImages : public CZpElfDwarf {
public:
    explicit A64ElfImages(const std::string& path) : CZpElfDwarf(path) {
        std::ifstream in(path, std::ios::binary);
        m_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    int CountLoadableSections(int32_t* total, int32_t* executable, int32_t* writable) override {
        *total = *executable = *writable = 0;
        for (const ZpElfSecHdr& h : m_secTbl) {
            if (!Loadable(h)) continue;
            ++*total;
            if (h.flags & 4) ++*executable;
            if (h.flags & 1) ++*writable;
        }
        return *total == 0 || *executable == 0 ? -2121 : 0;
    }

    int LoadSectionImages(MpuMemRegion* regions, int32_t count) override {
        int32_t filled = 0;
        for (size_t i = 0; i < m_secTbl.size() && filled < count; ++i) {
            const ZpElfSecHdr& h = m_secTbl[i];
            if (!Loadable(h)) continue;
            MpuMemRegion& r = regions[filled++];
            r.secIndex = static_cast<int32_t>(i);
            r.flags = (h.flags & 1 ? 1u : 0u) | (h.flags & 2 ? 2u : 0u) | (h.flags & 4 ? 4u : 0u);
            r.address = h.addr;
            r.size = static_cast<uint32_t>(h.size);
            r.image = (h.type == 8 || h.offset + h.size > m_bytes.size()) ? nullptr : m_bytes.data() + h.offset;
            if (i < m_secSubTbl.size()) {
                r.labels = m_secSubTbl[i].labels.get();
                r.mappingSyms = m_secSubTbl[i].mapping.get();
            }
        }
        return filled == count ? 0 : -2121;
    }

private:
    static bool Loadable(const ZpElfSecHdr& h) { return (h.flags & 2) && h.size != 0; }
    std::vector<uint8_t> m_bytes;
};

// The reader's names for the decoder's branch and literal annotations.
class A64ElfNames : public A64SymbolSource {
public:
    explicit A64ElfNames(CZpElfDwarf* reader) : m_reader(reader) {}
    const char* GetNSymName(const uint64_t* address, int32_t* offset, int mode) override {
        uint32_t o = 0;
        const char* name = m_reader->GetNSymName(*address, o, mode);
        *offset = static_cast<int32_t>(o);
        return name;
    }

private:
    CZpElfDwarf* m_reader;
};

// A file opened through the reader with the AArch64 analyser attached, its
// symbols and mapping symbols read and its memory image built.
struct A64OpenedElf {
    CZpStrIdMap types{kZpTypeIdBase}, names{kZpNameIdBase}, attrs{kZpAttrIdBase}, paths{kZpPathIdBase};
    std::unique_ptr<A64ElfImages> reader;
    std::unique_ptr<A64ElfNames> symbols;
    class Mpu_AArch64Images : public Mpu_AArch64 {
    public:
        using Mpu_AArch64::Mpu_AArch64;
        MpuMemory* Mem() { return m_pMemory.get(); }
    };
    Mpu_AArch64* mpu = nullptr;

    explicit A64OpenedElf(const std::string& path) {
        reader = std::make_unique<A64ElfImages>(path);
        reader->SetStrIdMaps(&types, &names, &attrs, &paths);
        reader->PreAnalysis();
        auto owned = std::make_unique<Mpu_AArch64Images>(reader.get());
        mpu = owned.get();
        reader->m_mpu = std::move(owned);  // the mapping symbols are read through it
        reader->MakeSecSymNode();
        reader->ReadSymtabSection();
        reader->MakeAddrSymIdBiMap();
        symbols = std::make_unique<A64ElfNames>(reader.get());
        mpu->SetSymbolSource(symbols.get());
        mpu->SetMemory();
    }
    // The executable regions, for the section listing.
    const std::vector<MpuMemRegion*>& CodeRegions() { return static_cast<Mpu_AArch64Images*>(mpu)->Mem()->m_execRegions; }
};
