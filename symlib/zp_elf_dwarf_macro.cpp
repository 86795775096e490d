// The ELF reader's macro operations: its sections, units and line tables
// under the DWARF macro reader. The map belongs to the caller.
#include <limits>
#include <string>
#include <string_view>

#include "zp_dwarf_macro.h"
#include "zp_elf_dwarf.h"

namespace {

class ElfMacroDwarf final : public ZpMacroDwarf {
public:
    explicit ElfMacroDwarf(CZpElfDwarf& elf) : m_elf(elf) {}
    bool IsBigEndian() const override { return m_elf.IsBigEndian(); }
    bool FindUnitOfMacroOffset(uint64_t macroOffset, uint64_t& lineOffset, std::string& compDir) override {
        return m_elf.FindUnitOfMacroOffset(macroOffset, lineOffset, compDir);
    }
    bool GetLineFileEntry(uint64_t lineOffset, uint64_t fileNo, std::string& name, std::string& dir) override {
        constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
        if (lineOffset >= kMax || fileNo > kMax) return false;
        return m_elf.get_line_file_entry_name(static_cast<uint32_t>(lineOffset), static_cast<uint32_t>(fileNo), name,
                                              dir);
    }
    const char* StrAt(uint64_t offset) override { return m_elf.dwarf_str_at(offset); }
    int PathCompareMode() const override { return static_cast<int>(m_elf.PathCaseMode()); }

private:
    CZpElfDwarf& m_elf;
};

// The whole section through window 0, whose base is the file's start.
bool ReadWholeSection(CZpElfDwarf& elf, const ZpElfSecHdr& section, std::string& out) {
    if (section.size > std::numeric_limits<uint32_t>::max()) return false;
    if (section.offset > elf.m_file->FileSize() || section.size > elf.m_file->FileSize() - section.offset)
        return false;
    out.assign(static_cast<size_t>(section.size), '\0');
    return out.empty() || elf.m_file->Read(static_cast<uint32_t>(section.size), out.data(), section.offset, 0);
}

}  // namespace

bool CZpElfDwarf::FindUnitOfMacroOffset(uint64_t macroOffset, uint64_t& lineOffset, std::string& compDir) {
    if (!m_cuPositions) return false;
    for (int i = 0; i < m_cuPositions->count(); ++i) {
        ZpCompUnitInf* unit = nullptr;
        if (!m_cuPositions->GetAt(i, unit) || !unit || unit->macroKind == 0) continue;
        if (unit->macroOffset != macroOffset) continue;
        lineOffset = unit->stmtList;
        compDir = unit->compDir ? unit->compDir : "";
        return true;
    }
    return false;
}

bool CZpElfDwarf::MakeMacroInfo(ZpMacroMap& map) {
    const ZpElfSecHdr* macro = FindSectionHeaderByName(".debug_macro");
    const ZpElfSecHdr* macinfo = macro ? nullptr : FindSectionHeaderByName(".debug_macinfo");
    if (!macro && !macinfo) return false;
    if (!m_file) return false;
    // The program closes the file after its analysis; the sections are read again.
    if (!m_file->IsOpen() && m_file->Open(m_path) != 0) return false;
    std::string bytes;
    // A section that lies outside the file is read as an empty one.
    if (!ReadWholeSection(*this, macro ? *macro : *macinfo, bytes)) bytes.clear();
    const std::string_view view(bytes);
    ElfMacroDwarf dwarf(*this);
    return ZpMakeMacroInfo(macro ? &view : nullptr, macinfo ? &view : nullptr, dwarf, map);
}

bool CZpElfDwarf::GetMacroInfo(const std::string& key, uint64_t line, const std::string& name,
                               const ZpMacroMap& map, ZpMacro& out) {
    return ZpGetMacroInfo(map, key, line, name, out);
}

bool CZpElfDwarf::WriteMacroInfo(const ZpMacroMap& map, const std::string& key, const std::string& path) {
    return ZpWriteMacroInfo(map, key, path);
}
