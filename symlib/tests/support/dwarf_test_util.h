// Readers of written or committed files for the DWARF tests.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "temp_dir.h"
#include "zp_elf_test_util.h"
#include "dwarf_writer.h"
#include "zp_error.h"

// A reader opened on bytes written to a private file.
struct WrittenElf {
    TempDir dir;
    std::unique_ptr<ElfUnderTest> elf;
    explicit WrittenElf(const std::string& bytes, const std::string& name = "w.elf") {
        WriteAll(dir / name, bytes);
        elf = std::make_unique<ElfUnderTest>(dir / name);
    }
    CZpElfDwarf* operator->() { return elf->r.get(); }
    CZpElfDwarf& r() { return *elf->r; }
};

// The error code of what f throws; 0 when it returns.
template <class F>
int CodeOf(F&& f) {
    try {
        f();
    } catch (const ZEPSymLibException& e) {
        return ZpErrorCode(e);
    }
    return 0;
}

// An ELF with the three DWARF sections (and optional others). The scan
// stops at fewer than 33 bytes, so 32 zero bytes after the units let a small
// unit be read.
inline std::string DwarfElf(bool is64, bool be, const std::string& abbrev, const std::string& info,
                            const std::string& line = std::string(1, '\0'), uint16_t machine = 62,
                            const std::vector<std::pair<std::string, std::string>>& more = {}) {
    dw::Elf e(is64, be, machine);
    e.Text(0x1000, 0x100);
    e.Add(".debug_abbrev", abbrev).Add(".debug_info", info + std::string(32, '\0')).Add(".debug_line", line);
    for (const auto& [n, d] : more) e.Add(n, d);
    return e.Build();
}

// A unit whose entry has the given attributes; payload writes their values
// (and any children) after the entry's code.
struct UnitSpec {
    uint16_t version = 4;
    uint8_t addrSize = 8;
    std::vector<dw::Abbrev> abbrevs;
    std::function<void(dw::Bytes&)> payload;
};

inline std::string UnitBytes(const UnitSpec& s, bool be, uint32_t abbrevOffset = 0) {
    dw::Unit u(be, s.version, abbrevOffset, s.addrSize);
    if (s.payload) s.payload(u.body);
    return u.Finish();
}

// Scans a written file; the error code, 0 on success.
inline int Scan(WrittenElf& w) {
    return CodeOf([&] {
        w->PreAnalysis();
        w->CheckDwarfSections(0);
    });
}

// Every DWARF step a damaged file can reach: the unit scan, every entry of
// every unit, the line tables of every source and a few line queries.
inline void WalkAllDwarf(CZpElfDwarf& r) {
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
        if (s->ownLines && !s->ownLines->IsEmpty()) r.FindLineOfAddress(s.get(), (*s->ownLines)[0].address, row, true);
        uint32_t first = 0, last = 0;
        r.GetLineRangeOfSource(s.get(), first, last);
        const char* path = nullptr;
        if (const std::string* p = r.m_srcpMap->PathOf(s.get())) r.GetDSrcNameFromFileName(p->c_str(), path, true);
    }
}

// readelf --debug-dump=loc: list offset -> largest DW_OP_breg offset.
inline std::map<uint64_t, int64_t> ReadelfLargestBreg(const std::string& path) {
    std::map<uint64_t, int64_t> out;
    uint64_t list = ~0ull;
    for (const std::string& l : Lines(Readelf("--debug-dump=loc", path))) {
        std::istringstream in(l);
        std::string offset;
        if (!(in >> offset) || offset.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
        if (list == ~0ull) list = std::strtoull(offset.c_str(), nullptr, 16);
        if (l.find("<End of list>") != std::string::npos) {
            list = ~0ull;
            continue;
        }
        const size_t at = l.find("(DW_OP_breg");
        if (at == std::string::npos) continue;
        const int64_t v = std::strtoll(l.c_str() + l.find("): ", at) + 3, nullptr, 10);
        auto [it, added] = out.emplace(list, v);
        if (!added) it->second = std::max(it->second, v);
    }
    return out;
}
