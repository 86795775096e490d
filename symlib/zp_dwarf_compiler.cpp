// Which compiler produced the DWARF, and the language of each unit.
#include <cstring>

#include "logging/log.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"

namespace {

// Turns producer strings into vendor flags plus one numeric compiler code, and gives units a
// language number. AddProducer builds one joined text, and IdentifyCompilerFromProducers runs
// substring tests over it, so a match from a single unit sets a flag for the whole file.
// IdentifyCompilerFromFirstUnit fills most of the same flags from one unit, and
// DetectTriCoreCompiler falls back on section names when the code is still 0. UnitLanguage chooses
// its method by m_tasking, so its answer depends on detection having run first.
bool Has(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// The order decides when several flags are set. gnuX64 must come before gnu, because it is set
// only together with gnu: an x86-64 GNU file gives 2, and with the two swapped it would give 3. 0
// means nothing matched, which DetectTriCoreCompiler takes as leave to look at section names.
uint16_t CodeOf(bool armcc, bool ghs, bool gnuX64, bool gnu, bool iar, bool renesas, bool tasking) {
    if (armcc) return 1;
    if (ghs) return 4;
    if (gnuX64) return 2;
    if (gnu) return 3;
    if (iar) return 5;
    if (renesas) return 6;
    if (tasking) return 7;
    return 0;
}

}  // namespace

bool CZpElfDwarf::IsArmccProducer(std::string_view t) {
    return Has(t, "ADS") || Has(t, "RVCT") || Has(t, "ARM C/C++ Compiler,") ||
           (Has(t, "ARM Compiler 5") && Has(t, "armcc"));
}
bool CZpElfDwarf::IsGhsProducer(std::string_view t) { return Has(t, "GHS "); }
bool CZpElfDwarf::IsGnuProducer(std::string_view t) { return Has(t, "GNU "); }
bool CZpElfDwarf::IsIarProducer(std::string_view t) { return Has(t, "IAR ") || Has(t, "ICCARM"); }
// The IAR exclusion looks at the whole text passed in, so with a joined text one IAR unit switches
// off the "Renesas " test; "Hitachi SHC" still matches.
bool CZpElfDwarf::IsRenesasProducer(std::string_view t) {
    return (Has(t, "Renesas ") && !Has(t, "IAR ")) || Has(t, "Hitachi SHC");
}
// True is the default: an empty or unknown producer text ends at the last line and gives true.
// "GNU" is tested without the trailing blank that IsGnuProducer wants, and the GNU and IAR tests
// win over armcc in a mixed text.
bool CZpElfDwarf::IgnoresInlineAttribute(std::string_view t) {
    if (Has(t, "GNU") || Has(t, "IAR ") || Has(t, "ICCARM")) return false;
    if (IsArmccProducer(t)) return true;
    return !Has(t, "ARM Compiler 6.");
}

void CZpElfDwarf::AddProducer(const char* producer) {
    if (!producer || !*producer) return;
    std::string_view text(producer);
    // Options are cut off, so units built with different switches share one entry: "GNU C 4.9.3
    // -mthumb -g" becomes "GNU C 4.9.3".
    const size_t cut = text.find(" -");
    if (cut != std::string_view::npos) text = text.substr(0, cut);
    // A substring test, not a comparison of whole entries: a text contained in what is already
    // joined adds nothing. A text left empty by the cut is found at 0 and ends here too.
    if (m_producerText.find(text) != std::string::npos) return;
    if (!m_producerText.empty()) m_producerText += ';';
    m_producerText += text;
    m_programInf.COMPILER = m_producerText;
}

void CZpElfDwarf::AddCompileDirectory(const char* dir) {
    if (!dir || !*dir) return;
    for (const auto& [id, text] : m_compDirs)
        if (text == dir) return;
    // The id stays 0 when there is no name map; the directory is recorded all the same.
    uint64_t id = 0;
    if (m_nameMap) m_nameMap->FindIdOut(dir, id);
    m_compDirs.emplace_back(id, dir);
    if (!m_compDirText.empty()) m_compDirText += ';';
    m_compDirText += dir;
    m_programInf.COMP_DIR = m_compDirText;
}

void CZpElfDwarf::IdentifyCompilerFromProducers(int skipSourceInfo) {
    const std::string_view t = m_producerText;
    m_armcc = IsArmccProducer(t);
    m_iar = IsIarProducer(t);
    m_ghs = IsGhsProducer(t);
    m_renesas = IsRenesasProducer(t);
    m_ignoreInline = IgnoresInlineAttribute(t);
    m_gnu = IsGnuProducer(t);
    // Needs m_gnu from the line before and must be set before CodeOf is called.
    m_gnuX64 = m_gnu && m_hdr.machine == kZpEmX86_64;
    m_tasking = Has(t, "TASKING");
    m_compilerCode = CodeOf(m_armcc, m_ghs, m_gnuX64, m_gnu, m_iar, m_renesas, m_tasking);
    m_armMachine = m_hdr.machine == kZpEmArm || m_hdr.machine == kZpEmAArch64;
    if (!m_tasking) return;
    m_demangleFlags |= 0x10000;
    // Merging appends to fileIds, so a second pass would add the same ids again; m_importsMerged
    // keeps it to one.
    if (skipSourceInfo || m_importsMerged) return;
    m_importsMerged = true;
    // A unit importing another lends itself the imported unit's files; one
    // hop only (the lists as the scan made them), so an import cycle cannot
    // grow the lists without end.
    std::vector<std::pair<ZpCompUnitInf*, ZpCompUnitInf*>> merges;
    die_info die;
    for (const auto& unit : m_units) {
        if (unit->dieOffset >= unit->End()) continue;
        read_full_die(die, unit->dieOffset);
        if (!die.has_children || die.next_offset >= unit->End()) continue;
        // Reads the first child over the unit's own entry in die. An import counts only when it is
        // that first child.
        read_full_die(die, die.next_offset);
        if (die.tag != kDwTagImportedUnit) continue;
        const attribute* imp = dwarf_attr(die, kDwAtImport);
        if (!imp) continue;
        ZpCompUnitInf* other = FindUnitOfOffset(static_cast<uint32_t>(imp->value));
        if (other && other != unit.get()) merges.emplace_back(unit.get(), other);
    }
    // Copies are taken before any list grows. With A {1} and B {2} importing each other, the
    // result is A {1,2} and B {2,1}; reading the live lists would give B {2,1,2}.
    std::vector<std::vector<uint64_t>> lists;
    for (auto& [to, from] : merges) lists.push_back(from->fileIds);
    for (size_t i = 0; i < merges.size(); ++i)
        merges[i].first->fileIds.insert(merges[i].first->fileIds.end(), lists[i].begin(), lists[i].end());
}

void CZpElfDwarf::IdentifyCompilerFromFirstUnit() {
    if (!m_infoData) return;
    // The first unit of versions 2-4: version-5 units are stepped over.
    uint64_t offset = 0;
    ZpDwarfCursor entry;
    while (true) {
        if (offset >= m_infoSize || m_infoSize - offset < 12) return;
        uint32_t uo = static_cast<uint32_t>(offset);
        entry = read_cu_header(uo, 6);
        if (!m_cuIsV5) break;
        // The length does not count its own 4-byte field: a unit at 0 with length 0x50 is followed
        // by one at 0x54.
        const uint64_t next = uint64_t{uo} + m_cuLength + 4;
        // Each round must move forward, or the loop would not end.
        if (next <= offset) return;
        offset = next;
    }
    ZpCompUnitInf unit;
    unit.offset = m_cuOffset;
    unit.length = m_cuLength;
    unit.version = m_cuVersion;
    unit.abbrevOffset = m_cuAbbrevOffset;
    unit.addrSize = m_cuAddrSize;
    {
        // The first code 0 sets nothing; a cut code is the entry read's error.
        ZpDwarfCursor code = entry;
        // Decodes from a copy, so entry still stands before the abbreviation code when
        // read_comp_unit_die_abbrev gets it.
        if (read_uleb128(code) == 0 && code.ok()) return;
    }
    read_comp_unit_die_abbrev(unit, entry);
    if (unit.producer) {
        AddProducer(unit.producer);
        const std::string_view t = m_producerText;
        m_armcc = IsArmccProducer(t);
        m_ghs = IsGhsProducer(t);
        m_gnu = IsGnuProducer(t);
        m_gnuX64 = m_gnu && m_hdr.machine == kZpEmX86_64;
        m_iar = IsIarProducer(t);
        m_renesas = IsRenesasProducer(t);
        m_tasking = Has(t, "TASKING");
    }
    m_compilerCode = CodeOf(m_armcc, m_ghs, m_gnuX64, m_gnu, m_iar, m_renesas, m_tasking);
}

// The first-unit pass must come first: m_gnu opens the version section search, and a nonzero code
// ends the method before section names are tried.
void CZpElfDwarf::DetectTriCoreCompiler() {
    if (m_programInf.DebugInf) IdentifyCompilerFromFirstUnit();
    if (m_hdr.machine != kZpEmTriCore) return;
    std::string name;
    if (m_gnu) {
        for (const ZpElfSecHdr& h : m_secTbl) {
            if (GetSectionNameText(h.name, name) != 0 || name.rfind(".version_info", 0) != 0 || h.size <= 256)
                continue;
            char text[257] = {};
            constexpr int32_t kWinDirect = 10;
            m_file->SetWindow(256, static_cast<int64_t>(h.offset), 256, kWinDirect);
            if (m_file->Read(256, text, 0, kWinDirect)) {
                // The explicit length of 256 lets the search run past NUL bytes inside the
                // section.
                const std::string_view t(text, 256);
                if (t.find("GNU C (HighTec") != std::string_view::npos) m_hightec = true;
            }
            // Only the first section that passes the name and size test is looked at, even when
            // its read fails.
            break;
        }
    }
    if (m_compilerCode != 0) return;
    bool tasking = false;
    // ".note" counts only as the last section of the table; a name starting with ".text..c" counts
    // anywhere.
    if (!m_secTbl.empty() && GetSectionNameText(m_secTbl.back().name, name) == 0 && name == ".note") tasking = true;
    for (size_t i = 0; !tasking && i < m_secTbl.size(); ++i)
        if (GetSectionNameText(m_secTbl[i].name, name) == 0 && name.rfind(".text..c", 0) == 0) tasking = true;
    if (tasking) {
        m_tasking = true;
        m_compilerCode = 7;
    }
}

// Maps DWARF language codes: C89, C and C99 give 2, C++ gives 3, the MIPS assembler code and -1
// give 1, and other codes give 0.
int CZpElfDwarf::LanguageOfUnit(const ZpCompUnitInf& unit) {
    switch (unit.language) {
        case 0x1: case 0x2: case 0xc: return 2;
        case 0x4: return 3;
        case 0x8001: case -1: return 1;
        default: return 0;
    }
}

namespace {
// Takes what follows the last dot, case kept: "a.b.cpp" gives "cpp". A null name or one without a
// dot gives an empty view. The view points into name.
std::string_view ExtensionOf(const char* name) {
    if (!name) return {};
    std::string_view n(name);
    const size_t dot = n.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : n.substr(dot + 1);
}
bool IsCppExtension(std::string_view e) { return e == "cpp" || e == "cc" || e == "cxx"; }
}  // namespace

// The unit's own C or C++ extension wins; otherwise the first child's import may decide. "x.src"
// alone gives 1, importing "main.cpp" gives 3, and importing "main.c" gives 2, since ext is then
// "c". An unknown unit or extension counts as 2.
int CZpElfDwarf::LanguageFromUnitName(uint32_t dieOffset) {
    ZpCompUnitInf* unit = FindUnitOfOffset(dieOffset);
    if (!unit) return 2;
    std::string_view ext = ExtensionOf(unit->name);
    if (ext == "c") return 2;
    if (IsCppExtension(ext)) return 3;
    if (unit->dieOffset < unit->End()) {
        die_info die;
        read_full_die(die, unit->dieOffset);
        if (die.has_children && die.next_offset < unit->End()) {
            read_full_die(die, die.next_offset);
            const attribute* imp = die.tag == kDwTagImportedUnit ? dwarf_attr(die, kDwAtImport) : nullptr;
            ZpCompUnitInf* other = imp ? FindUnitOfOffset(static_cast<uint32_t>(imp->value)) : nullptr;
            if (other) {
                std::string_view e2 = ExtensionOf(other->name);
                if (IsCppExtension(e2)) return 3;
                ext = e2;
            }
        }
    }
    if (ext == "src" || ext == "asm") return 1;
    return 2;
}

int CZpElfDwarf::UnitLanguage(const ZpCompUnitInf& unit) {
    return m_tasking ? LanguageFromUnitName(unit.dieOffset) : LanguageOfUnit(unit);
}
