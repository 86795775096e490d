// The ELF reader's side of the build comparison: instruction texts and the
// comment start come from the code analyser of the file's machine.
#include "zp_elf_dwarf.h"
#include "zp_str_id_map.h"

#include <elf.h>

#include <cstring>

bool CZpElfDwarf::CompareDisASM(const char* first, const char* second, bool flag) {
    if (!m_mpu) return CZpObjModuleFormat::CompareDisASM(first, second, flag);
    // Every analyser's rule holds a text equal to itself: most lines of an
    // unchanged function are answered without splitting them into operands.
    if (first && second && std::strcmp(first, second) == 0) return true;
    return m_mpu->CompareOperands(first, second, flag ? 1u : 0u);
}

bool CZpElfDwarf::GetCommentStartInCompareDisASM(const char*& text) {
    text = nullptr;
    const char* start = nullptr;
    if (!m_mpu || !m_nameMap || !m_mpu->GetCommentStart(start) || !start) return false;
    text = m_nameMap->Intern(start);
    return text != nullptr;
}

bool CZpElfDwarf::GetCommentStartInCompareDisASM(const char16_t*& text) {
    text = nullptr;
    const char* start = nullptr;
    if (!m_mpu || !m_nameMap || !m_mpu->GetCommentStart(start) || !start) return false;
    text = m_nameMap->IdToStrW(m_nameMap->GetOrAddId(start));
    return text != nullptr;
}

bool CZpElfDwarf::IsLoadedAddress(uint64_t address) {
    for (const ZpElfSecHdr& h : m_secTbl)
        if ((h.flags & SHF_ALLOC) && h.size != 0 && address >= h.addr && address - h.addr < h.size) return true;
    return false;
}
