// Feeds arbitrary bytes to the ELF reader from construction through the
// address map, the DWARF units, entries and line tables and a few queries:
// it must raise its error codes or answer, never read outside the file or
// allocate beyond its size.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <boost/exception/exception.hpp>

#include "mpu.h"
#include "zp_elf_dwarf.h"

namespace {

const std::string& ElfPath() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/elf_fuzzXXXXXX";
        const char* dir = mkdtemp(tmpl);
        if (!dir) std::abort();
        return std::string(dir) + "/in.elf";
    }();
    return path;
}

// The ARM and AArch64 address forms and mapping symbols, nothing else.
class FuzzMpu : public Mpu {
public:
    explicit FuzzMpu(MpuReader* r) : Mpu(r) {}
    uint64_t AdjustAddr(uint64_t a) override {
        if (m_machine == 40) return (a & 0xFFFFFFFFull) & ~1ull;
        if (m_machine == 183) return a & ~3ull;
        return a;
    }
    bool IsMappingSymbol(const Elf64_Sym&, const char* name, int32_t& kind) override {
        if (!name || name[0] != '$' || !name[1] || (name[2] && name[2] != '.')) return false;
        kind = name[1];
        return true;
    }
    bool MakeDisAssembleData(const std::u16string&) override { return true; }
};

// The unit scan, every entry of every unit, the line tables of every
// source and a few line queries.
void WalkDwarf(CZpElfDwarf& r) {
    r.CheckDwarfSections(0);
    die_info die;
    for (const auto& u : r.m_units) {
        uint32_t off = u->dieOffset;
        while (off < u->End()) {
            const uint32_t next = r.read_full_die(die, off);
            if (next <= off) break;
            off = next;
        }
    }
    if (!r.m_srcpMap) return;
    for (const auto& [id, s] : r.m_srcpMap->ById()) {
        r.MakeSourceLines(s.get());
        ZpLineInf row;
        if (s->ownLines && !s->ownLines->IsEmpty()) {
            r.FindLineOfAddress(s.get(), (*s->ownLines)[0].address, row, true);
            uint64_t address = 0, second = 0;
            r.FindAddressOfLine(s.get(), (*s->ownLines)[0].line, address, second);
        }
        uint32_t first = 0, last = 0;
        r.GetLineRangeOfSource(s.get(), first, last);
        const char* path = nullptr;
        if (const std::string* p = r.m_srcpMap->PathOf(s.get())) r.GetDSrcNameFromFileName(p->c_str(), path, true);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        for (auto& [machine, entry] : ZpMpuFactoryTable())
            entry.make = [](CZpElfDwarf* r) { return std::unique_ptr<Mpu>(new FuzzMpu(r)); };
        return true;
    }();
    (void)registered;
    std::FILE* f = std::fopen(ElfPath().c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    CZpStrIdMap types(kZpTypeIdBase), names(kZpNameIdBase), attrs(kZpAttrIdBase), paths(kZpPathIdBase);
    try {
        CZpElfDwarf r(ElfPath());
        r.SetStrIdMaps(&types, &names, &attrs, &paths);
        r.PreAnalysis();
        r.MakeMpuClass();
        r.MakeSecSymNode();
        r.ReadSymtabSection();
        r.MakeAddrSymIdBiMap();
        r.SetPreferDebugInfo(false);
        for (const auto& n : r.m_search.Nodes()) {
            r.GetSymNodeIdByAddr(n.address + 1, 2);
            uint32_t off = 0;
            r.GetNSymName(n.address + n.size / 2, off, 1);
        }
        ZpNodeList* list = nullptr;
        r.GetNFunctions(list, true);
        r.GetNVeneerFunctions(list);
        ZpElfSecHdr h;
        for (int code = 0; code <= 6; ++code) r.FindSectionHeaderByKind(code, h);
        WalkDwarf(r);
    } catch (const boost::exception&) {
    }
    return 0;
}
