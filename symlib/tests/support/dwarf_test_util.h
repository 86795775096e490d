// Readers of written or committed files for the DWARF tests.
#pragma once

#include <memory>
#include <string>

#include "../temp_dir.h"
#include "../zp_elf_test_util.h"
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

// An ELF with the three DWARF sections (and optional others).
inline std::string DwarfElf(bool is64, bool be, const std::string& abbrev, const std::string& info,
                            const std::string& line = std::string(1, '\0'), uint16_t machine = 62,
                            const std::vector<std::pair<std::string, std::string>>& more = {}) {
    dw::Elf e(is64, be, machine);
    e.Text(0x1000, 0x100);
    e.Add(".debug_abbrev", abbrev).Add(".debug_info", info).Add(".debug_line", line);
    for (const auto& [n, d] : more) e.Add(n, d);
    return e.Build();
}
