/*
 * Opens an ELF image, reads its headers, sections and symbols, and answers address, name, function
 * and listing queries from them together with the DWARF function records. The constructor opens
 * the file, PreAnalysis locates the sections, ReadSymtabSection turns symbols into label nodes,
 * and MakeAddrSymIdBiMap merges functions, variables and labels into one map with a single owner
 * per address, plus a search array for containing lookups. The queries read that map, so they find
 * nothing before it is built. Disassembly goes to the analyser in m_mpu, which MakeMpuClass makes
 * from the factory table by the header's machine number. Most structural failures leave as raised
 * error codes, while the symbol and section walks end with a nonzero return.
 */
#include "zp_elf_dwarf.h"
#include "mpu_analysis_lock.h"
#include "zp_dwarf_die_util.h"
#include "zp_name_maps.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "logging/log.h"
#include "platform/archive.h"
#include "zp_error.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "zp_utf.h"

using platform::ByteCursor;

namespace {

// Each reader works in a numbered window of the buffered file. NextElfSymbol moves through kWinSym
// while the names it hands out point into kWinStr, so these two must not share a number, or
// loading one would replace the bytes the other still points at.
constexpr int32_t kWinHdr = 0, kWinShstr = 1, kWinSym = 2, kWinStr = 3;
constexpr uint32_t kPtLoad = 1;
// Serves as the cap for ends that would wrap past 64 bits, and as the start value when
// LoadableSpan looks for the lowest address.
constexpr uint64_t kMaxAddress = ~uint64_t{0};
// How far a section's image may reach outside the loadable segments when they
// span less than this.
constexpr uint64_t kSpanSlack = 16u << 20;

using zpdw::StartsWith;

}  // namespace

// The table is a function-local static, built on the first call, so it can be used whatever the
// order of static initialisation. It is returned by mutable reference, which lets a caller change
// a machine's entry. An entry without a make function still gives its name and program kind, but
// MakeMpuClass raises -2102 for it.
std::map<uint32_t, ZpMpuEntry>& ZpMpuFactoryTable() {
    static std::map<uint32_t, ZpMpuEntry> table = {
        {kZpEmX86, {"x86", 7}},        {kZpEmV800, {"RH850", 2}},         {kZpEmArm, {"ARM", 1, true}},
        {kZpEmSh, {"SH", 5}},          {kZpEmTriCore, {"TriCore", 6}},    {kZpEmX86_64, {"x86-64", 7}},
        {kZpEmRx, {"RX", 4, true}},    {kZpEmAArch64, {"AArch64", 1, true}}, {kZpEmRl78, {"RL78", 3}},
    };
    return table;
}

// Gives null for a machine number without an entry, which the callers test. The pointer goes into
// a std::map node, so adding other machines does not move it; only erasing its own entry would end
// it.
const ZpMpuEntry* ZpMpuMachine(uint32_t machine) {
    const auto& table = ZpMpuFactoryTable();
    auto it = table.find(machine);
    return it == table.end() ? nullptr : &it->second;
}

const char* ZpMpuMachineName(uint32_t machine) {
    const ZpMpuEntry* entry = ZpMpuMachine(machine);
    return entry ? entry->name : nullptr;
}

// The factory returns a bare new object that nothing here keeps, so whoever calls it takes
// ownership. A path that cannot be opened leaves the constructor as a raised -2999, not as a null
// pointer.
void ZpRegisterElfReader() {
    ZpReaders().elf = [](const std::string& path) -> CZpObjModuleFormat* { return new CZpElfDwarf(path); };
}

// One switch for the whole process, off at the start. Unless it is set, PreAnalysis turns away
// files of ELF type 1, the relocatable objects, with -2134.
bool& ZpAllowRelocatable() {
    static bool allow = false;
    return allow;
}

// ---- construction and set-up ----

CZpElfDwarf::CZpElfDwarf(const std::string& path) : CZpObjModuleFormat(ZpUtf8ToUtf16(path)), m_path(path) {
    // Every map exists from construction on, so code that fetches the symbol or label nodes gets a
    // map, if an empty one, before anything is read.
    for (auto& m : m_nodeMaps) m = std::make_unique<ZpNodeMap>();
    // The path is opened as its bytes: no length limit, no code-page copy.
    auto file = std::make_unique<CZpBufferedFile>(25);
    // The file is still held by the local pointer here. A raise therefore frees it, although the
    // destructor does not run for a half-built object, and m_file is set only for a file that did
    // open.
    if (file->Open(path) != 0) ZP_SYM_RAISE(-2999);
    m_file = std::move(file);
}

CZpElfDwarf::~CZpElfDwarf() {
    // The analyser goes first: it may still hold pointers into the reader.
    m_mpu.reset();
}

void CZpElfDwarf::SetStrIdMaps(CZpStrIdMap* types, CZpStrIdMap* names, CZpStrIdMap* attrs, CZpStrIdMap* paths) {
    CZpObjModuleFormat::SetStrIdMaps(types, names, attrs, paths);
}

// Both options arrive before any analyser exists; keep them for MakeMpuClass.
void CZpElfDwarf::SetMpuParam(int32_t value) {
    m_mpuParam = value;
    // The flag tells an option given as 0 from one that was never given; MakeMpuClass passes on
    // only the given ones. With an analyser already made, the value also reaches it at once.
    m_hasMpuParam = true;
    if (m_mpu) m_mpu->SetRegisterNameStyle(value);
}

void CZpElfDwarf::SetMpuOption(int32_t value) {
    m_mpuOption = value;
    m_hasMpuOption = true;
    if (m_mpu) m_mpu->SetOption(static_cast<uint32_t>(value));
}

void CZpElfDwarf::CloseFile() {
    if (m_file) m_file->CloseFile();
}

// The order matters. The header comes first because its class and byte order decide how every
// later field is read, and OpenDwarfSections comes after ReadSectionHeaders because that call
// gathers the section locations. Any failure of ReadElfHeader, a failed read included, is raised
// as -2101.
void CZpElfDwarf::PreAnalysis() {
    if (!m_file) ZP_SYM_RAISE(-2999);
    if (ReadElfHeader() != 0) ZP_SYM_RAISE(-2101);
    if (!ZpAllowRelocatable() && m_hdr.type == 1) ZP_SYM_RAISE(-2134);
    ReadSectionHeaders();
    const ZpMpuEntry* machine = ZpMpuMachine(m_hdr.machine);
    m_veneerPossible = machine && machine->veneers;
    OpenDwarfSections();
    // A damaged first unit leaves the compiler unknown here; the unit scan
    // of the analysis meets it again and raises its error there.
    try {
        DetectTriCoreCompiler();
    } catch (const ZEPSymLibException&) {
    }
}

// Makes the analyser and begins its listing ahead of the analysis, for machines whose entry sets
// listsAtOpen. It does nothing when an analyser exists already, and it reports no failure: the
// analyser is dropped, and MakeMpuClass later starts from nothing.
void CZpElfDwarf::BeginListingEarly() {
    const ZpMpuEntry* machine = ZpMpuMachine(m_hdr.machine);
    if (m_mpu || !m_file || !machine || !machine->listsAtOpen || !machine->make) return;
    try {
        // Begun while the other build is analysed, which the reading thread
        // goes on with: that comes first.
        MakeMpuClass(true, true);
        // Notes under which setting the listing was begun, so that MakeMpuClass can tell whether
        // it still fits. Both members are set after the call above, because MakeMpuClass itself
        // clears m_listingBegun on entry.
        m_listingBegunKept = m_listingLinesKept;
        m_listingBegun = true;
    } catch (...) {
        // As if never begun: the analysis makes the analyser and fails there.
        m_mpu.reset();
    }
}

void CZpElfDwarf::ListingWaitBegins() {
    // The exchange empties the member before the work runs, so the work runs once, and a new
    // function it may install for a later wait is not overwritten.
    if (std::function<void()> work = std::exchange(m_atListingWait, {})) work();
}

void CZpElfDwarf::WhileListingWaits(const std::function<bool()>& listed) {
    // One shot, as in ListingWaitBegins; the work gets the caller's predicate, by which it can ask
    // whether the listing is done.
    if (auto work = std::exchange(m_whileListingWaits, {})) work(listed);
}

void CZpElfDwarf::MakeMpuClass(bool listingNeeded, bool behind) {
    // The listing begun early is the one this call would begin.
    const bool begun = std::exchange(m_listingBegun, false);
    // The early listing is kept only if a listing is wanted and m_listingLinesKept has not changed
    // since. Otherwise the existing analyser is used again, but it gets the new settings and
    // MakeDisAssembleData runs once more. The flag was cleared above in either case, so a second
    // call does not return here.
    if (begun && m_mpu && listingNeeded && m_listingBegunKept == m_listingLinesKept) return;
    if (!m_mpu) {
        const ZpMpuEntry* machine = ZpMpuMachine(m_hdr.machine);
        if (!machine || !machine->make) ZP_SYM_RAISE(-2102);
        m_mpu = machine->make(this);
        if (!m_mpu) ZP_SYM_RAISE(-2102);
        // The options given before the analyser existed are handed over now, ahead of
        // MakeDisAssembleData below, so that the listing is begun with them in force.
        if (m_hasMpuParam) m_mpu->SetRegisterNameStyle(m_mpuParam);
        if (m_hasMpuOption) m_mpu->SetOption(static_cast<uint32_t>(m_mpuOption));
    }
    std::u16string wide(m_path.begin(), m_path.end());
    m_mpu->SetListingNeeded(listingNeeded);
    m_mpu->SetListingLinesKept(m_listingLinesKept);
    m_mpu->SetListingBehind(behind);
    m_mpu->MakeDisAssembleData(wide);
}

// ---- header and sections ----

bool CZpElfDwarf::IsBigEndian() const {
    // A data byte other than 1 or 2 counts as little-endian, which agrees with the direct tests
    // against 2 in the other readers. The message appears only when the lowest bit of G_trace is
    // set.
    uint8_t d = m_hdr.ident[5];
    if (d != 1 && d != 2 && (G_trace & 1)) std::fprintf(stderr, "ELF file endian is Bad (%d)\n", d);
    return d == 2;
}

uint32_t CZpElfDwarf::Read32(const uint8_t* p) const {
    ByteCursor c(p, 4);
    return c.U32(m_hdr.ident[5] == 2);
}

uint64_t CZpElfDwarf::Read64(const uint8_t* p) const {
    ByteCursor c(p, 8);
    return c.U64(m_hdr.ident[5] == 2);
}

uint64_t CZpElfDwarf::ReadAddr(const uint8_t* p) const {
    // Eight bytes must be readable at p for a 64-bit file and four for a 32-bit one. The header
    // has to be read before, since its class byte and the address size derived from it make the
    // choice.
    if (m_hdr.ident[4] == 2 || m_hdr.addrSize == 8) return Read64(p);
    return Read32(p);
}

int CZpElfDwarf::ReadElfHeader() {
    uint8_t raw[64] = {};
    if (!m_file || !m_file->Read(64, raw, 0, kWinHdr)) return -2998;
    std::memcpy(m_hdr.ident, raw, 16);
    if (!(raw[0] == 0x7F && raw[1] == 'E' && raw[2] == 'L' && raw[3] == 'F')) return -2101;
    const bool be = raw[5] == 2;
    ByteCursor c(raw, sizeof raw);
    c.Seek(16);
    m_hdr.type = c.U16(be);
    m_hdr.machine = c.U16(be);
    m_hdr.version = c.U32(be);
    // Class byte 1 selects the 32-bit layout and any other value the 64-bit one. The fields before
    // this point sit at the same places in both. The four that follow take 16 bytes in the first
    // case and 28 in the second, so shstrndx ends at byte 52 or at byte 64, which is exactly the
    // size of raw.
    if (raw[4] == 1) {
        m_hdr.addrSize = 4;
        m_hdr.entry = c.U32(be);
        m_hdr.phoff = c.U32(be);
        m_hdr.shoff = c.U32(be);
        m_hdr.flags = c.U32(be);
    } else {
        m_hdr.addrSize = 8;
        m_hdr.entry = c.U64(be);
        m_hdr.phoff = c.U64(be);
        m_hdr.shoff = c.U64(be);
        m_hdr.flags = c.U32(be);
    }
    m_hdr.ehsize = c.U16(be);
    m_hdr.phentsize = c.U16(be);
    m_hdr.phnum = c.U16(be);
    m_hdr.shentsize = c.U16(be);
    m_hdr.shnum = c.U16(be);
    m_hdr.shstrndx = c.U16(be);
    return 0;
}

// Decodes one header straight from the file and reports failure by code instead of raising: -2120
// for an index outside the table, -2119 when the bytes cannot be read. In the latter case out is
// left as it was, since it is filled only after the read succeeds.
int CZpElfDwarf::GetSectionHeader(uint32_t index, ZpElfSecHdr& out) {
    if (index >= m_hdr.shnum) return -2120;
    if (!m_file) return -2119;
    const bool is32 = m_hdr.ident[4] == 1;
    const uint32_t need = is32 ? 40 : 64;
    uint8_t raw[64] = {};
    // The step is the file's own entry size, while only the 40 or 64 known bytes are read, so
    // longer entries work too. With shoff 0x1000, entries of 40 bytes and index 3 the header is
    // read at 0x1078. The cast keeps the product from being computed in 32 bits.
    uint64_t at = m_hdr.shoff + static_cast<uint64_t>(index) * m_hdr.shentsize;
    if (!m_file->Read(need, raw, at, kWinHdr)) return -2119;
    const bool be = m_hdr.ident[5] == 2;
    ByteCursor c(raw, need);
    out.name = c.U32(be);
    out.type = c.U32(be);
    if (is32) {
        out.flags = c.U32(be);
        out.addr = c.U32(be);
        out.offset = c.U32(be);
        out.size = c.U32(be);
        out.link = c.U32(be);
        out.info = c.U32(be);
        out.align = c.U32(be);
        out.entsize = c.U32(be);
    } else {
        out.flags = c.U64(be);
        out.addr = c.U64(be);
        out.offset = c.U64(be);
        out.size = c.U64(be);
        out.link = c.U32(be);
        out.info = c.U32(be);
        out.align = c.U64(be);
        out.entsize = c.U64(be);
    }
    return 0;
}

// A section location inside the file; past the end it is absent, and a size
// reaching past the end is cut there.
ZpSecLoc CZpElfDwarf::Clamp(uint64_t offset, uint64_t size) const {
    uint64_t fs = m_file ? m_file->FileSize() : 0;
    // An empty location, size 0, is how the rest of the class sees an absent section. The cut
    // below subtracts instead of adding offset and size, whose sum could wrap. In a file of 1000
    // bytes, offset 900 with size 200 becomes size 100, and offset 1000 becomes absent.
    if (offset >= fs || size == 0) return {};
    if (size > fs - offset) size = fs - offset;
    return {offset, size};
}

bool CZpElfDwarf::LoadShstrtab() {
    if (m_shstrLoaded) return m_shstrtab.size != 0;
    // Set before the work, so the section header is looked up once, however often a name is asked
    // for.
    m_shstrLoaded = true;
    ZpElfSecHdr h;
    if (GetSectionHeader(m_hdr.shstrndx, h) != 0) return false;
    m_shstrtab = (h.type == 8) ? ZpSecLoc{} : Clamp(h.offset, h.size);
    if (m_shstrtab.size == 0 || m_shstrtab.size > 0xFFFFFFFFull) return false;
    auto sz = static_cast<uint32_t>(m_shstrtab.size);
    // The window is as large as the whole table, so any name offset inside it can be read without
    // moving the window. When the bytes cannot be loaded the location is cleared, which makes
    // later calls answer false as well.
    m_file->SetWindow(sz, static_cast<int64_t>(m_shstrtab.offset), sz, kWinShstr);
    if (!m_file->EnsureRange(0, sz, kWinShstr)) {
        m_shstrtab = {};
        return false;
    }
    return true;
}

// Returns 0 when a text was found and 1 otherwise, in which case out keeps its old content. An
// offset that points at a NUL succeeds with an empty text, so callers that need a name test for
// that too.
int CZpElfDwarf::GetSectionNameText(uint32_t offset, std::string& out) {
    if (!LoadShstrtab() || offset >= m_shstrtab.size) return 1;
    const uint8_t* p = m_file->GetPtr(offset, kWinShstr);
    uint32_t n = m_file->Available(offset, kWinShstr);
    if (!p || n == 0) return 1;
    // A name ends at its window's end when no NUL comes first.
    const void* nul = std::memchr(p, 0, n);
    out.assign(reinterpret_cast<const char*>(p), nul ? static_cast<const uint8_t*>(nul) - p : n);
    return 0;
}

// Fills the section table and picks out the symbol table, the string table and the DWARF sections.
// It returns 0 or raises, and once the table has been read a later call returns 0 without reading
// again.
int CZpElfDwarf::ReadSectionHeaders() {
    if (m_hdr.shoff == 0 || m_hdr.shnum == 0) ZP_SYM_RAISE(-2104);
    // Headers shorter than the class's layout would overlap each other.
    if (m_hdr.shentsize < (m_hdr.ident[4] == 1 ? 40 : 64)) ZP_SYM_RAISE(-2104);
    if (m_secRead) return 0;
    // A table the file does not hold is no table (e_shnum 65535 with none).
    const uint64_t fileSize = m_file ? m_file->FileSize() : 0;
    // The start is checked first, so the subtraction cannot wrap, and the product is taken in 64
    // bits. A header claiming 65535 entries of 40 bytes needs 2621400 bytes after shoff and is
    // refused in a smaller file before any memory is set aside for the table.
    if (m_hdr.shoff > fileSize || uint64_t{m_hdr.shnum} * m_hdr.shentsize > fileSize - m_hdr.shoff)
        ZP_SYM_RAISE(-2104);
    // Set before the entries are read and checked. A raise further down, such as the one for a
    // missing symbol table, leaves the filled table behind, and FindSectionHeaderByKind relies on
    // that to go on searching by name.
    m_secRead = true;
    m_secTbl.assign(m_hdr.shnum, ZpElfSecHdr{});
    for (uint32_t i = 0; i < m_hdr.shnum; ++i)
        if (const int rc = GetSectionHeader(i, m_secTbl[i])) ZP_SYM_RAISE(rc);
    LoadShstrtab();
    static const char* const kDwarf[] = {".debug_info",  ".debug_abbrev",  ".debug_line",  ".debug_loc",
                                         ".debug_frame", ".debug_macinfo", ".debug_macro", ".debug_str",
                                         ".debug_ranges", ".debug_pubnames", ".debug_types", ".debug_line_str"};
    bool executable = false;
    std::string name;
    for (uint32_t i = 0; i < m_hdr.shnum; ++i) {
        const ZpElfSecHdr& h = m_secTbl[i];
        if (GetSectionNameText(h.name, name) != 0 || name.empty()) continue;
        // Type 8 (NOBITS) occupies no file bytes whatever its size field says, so its location
        // stays empty.
        ZpSecLoc loc = (h.type == 8) ? ZpSecLoc{} : Clamp(h.offset, h.size);
        // The symbol tables are read whole: one reaching past the file
        // (a size of gigabytes in a small file) is damage, not a cut.
        const bool beyond = h.type != 8 && (h.offset > fileSize || h.size > fileSize - h.offset);
        if (beyond && (name == ".symtab" || name == ".strtab")) ZP_SYM_RAISE(-2121);
        if (name == ".symtab") {
            m_symtab = loc;
            m_symEntSize = h.entsize;
        } else if (name == ".strtab") {
            m_strtab = loc;
        } else {
            bool dwarf = false;
            for (const char* d : kDwarf) {
                if (name == d) {
                    dwarf = true;
                    // A later section of the same name replaces the earlier one, and an empty one
                    // removes it. The map therefore holds only sections that have bytes in the
                    // file.
                    if (loc.size) m_dwarfSections[d] = loc;
                    else m_dwarfSections.erase(d);
                }
            }
            // At least one named section outside the DWARF list must carry the execute flag, or
            // -2108 is raised below. Sections without a readable name were skipped above and do
            // not count.
            if (!dwarf && (h.flags & 0x4)) executable = true;
        }
    }
    // Offset 0 is where the ELF header lies, so it can only mean that no such section was found or
    // that Clamp made it absent.
    if (m_symtab.offset == 0 || m_symtab.size == 0) ZP_SYM_RAISE(-2106);
    // An entry size below the class's symbol size would never advance the walk.
    if (m_symEntSize < (m_hdr.ident[4] == 1 ? 16u : 24u) || m_symEntSize > 0xFFFFu) ZP_SYM_RAISE(-2106);
    if (m_strtab.offset == 0 || m_strtab.size == 0) ZP_SYM_RAISE(-2107);
    if (!executable) ZP_SYM_RAISE(-2108);
    CheckImages();
    return 0;
}

// Finds the lowest start and the highest end over the loadable segments that take up memory. The
// two results may be used only when it returns true: without a usable program header table it
// returns before setting them, and without a loadable segment they are left at the maximum and 0.
bool CZpElfDwarf::LoadableSpan(uint64_t& low, uint64_t& high) {
    const bool is32 = m_hdr.ident[4] == 1;
    const uint32_t need = is32 ? 32 : 56;
    if (!m_file || m_hdr.phoff == 0 || m_hdr.phnum == 0 || m_hdr.phentsize < need) return false;
    const uint64_t fileSize = m_file->FileSize();
    if (m_hdr.phoff > fileSize || uint64_t{m_hdr.phnum} * m_hdr.phentsize > fileSize - m_hdr.phoff)
        return false;
    const bool be = m_hdr.ident[5] == 2;
    bool any = false;
    low = kMaxAddress;
    high = 0;
    for (uint32_t i = 0; i < m_hdr.phnum; ++i) {
        uint8_t raw[56] = {};
        if (!m_file->Read(need, raw, m_hdr.phoff + uint64_t{i} * m_hdr.phentsize, kWinHdr)) return false;
        ByteCursor c(raw, need);
        const uint32_t type = c.U32(be);
        uint64_t vaddr = 0, memsz = 0;
        if (is32) {
            // The unused fields are read to move the cursor. The 64-bit layout has its flags word
            // second, the 32-bit one after the memory size, so the address lies at byte 8 or 16
            // and the memory size at byte 20 or 40.
            c.U32(be);  // offset
            vaddr = c.U32(be);
            c.U32(be);  // physical address
            c.U32(be);  // file size
            memsz = c.U32(be);
        } else {
            c.U32(be);  // flags
            c.U64(be);  // offset
            vaddr = c.U64(be);
            c.U64(be);  // physical address
            c.U64(be);  // file size
            memsz = c.U64(be);
        }
        if (type != kPtLoad || memsz == 0) continue;
        any = true;
        low = std::min(low, vaddr);
        // The end is cut at the top of the address space. Without that, a segment whose size
        // passes it would wrap to a small end, and high would miss the segment altogether.
        high = std::max(high, memsz > kMaxAddress - vaddr ? kMaxAddress : vaddr + memsz);
    }
    return any;
}

// Program bytes must lie in the file. A region without file bytes costs
// nothing until written, but a header field must not make one of gigabytes
// that no segment backs; one a little outside the segments (an empty tail, a
// stray buffer) stays.
void CZpElfDwarf::CheckImages() {
    const uint64_t fileSize = m_file ? m_file->FileSize() : 0;
    uint64_t low = 0, high = 0;
    const bool spanned = LoadableSpan(low, high);
    // A small image still gets the slack: segments from 0x08000000 to 0x08100000 span 1 MiB, so up
    // to 16 MiB outside is allowed. Without loadable segments the difference has no meaning, but
    // the loop then never reaches the place where it is used.
    const uint64_t allowed = std::max<uint64_t>(high - low, kSpanSlack);
    for (const ZpElfSecHdr& h : m_secTbl) {
        if (!(h.flags & (SHF_ALLOC | SHF_EXECINSTR))) continue;
        if (h.type == SHT_PROGBITS && (h.offset > fileSize || h.size > fileSize - h.offset))
            ZP_SYM_RAISE(-2104);
        if (h.type != SHT_NOBITS || !spanned) continue;
        const uint64_t size = ImageSizeOf(h);
        if (size == 0) continue;
        const uint64_t end = size > kMaxAddress - h.addr ? kMaxAddress : h.addr + size;
        // Adds the part below the segments to the part above them. With segments from 0x1000 to
        // 0x5000, a region from 0x800 to 0x6800 has 0x800 bytes below and 0x1800 above, 0x2000 in
        // all. The min and max keep a region that lies wholly on one side from being counted
        // beyond its own size.
        uint64_t outside = 0;
        if (h.addr < low) outside += std::min(end, low) - h.addr;
        if (end > high) outside += end - std::max(h.addr, high);
        if (outside > allowed) ZP_SYM_RAISE(-2104);
    }
}

// Makes one node for each section with a name, kept both in m_sections and among the symbol nodes.
// ReadSectionHeaders must have run. MakeAddrSymIdBiMap falls back on these nodes when nothing else
// has an address.
void CZpElfDwarf::MakeSecSymNode() {
    if (m_hdr.shoff == 0 || m_hdr.shnum == 0 || !m_secRead) ZP_SYM_RAISE(-2104);
    static const std::map<uint32_t, const char*> kTypes = {
        {1, "PROGBITS"}, {2, "SYMTAB"}, {3, "STRTAB"}, {4, "RELA"}, {5, "HASH"},
        {6, "DYNAMIC"},  {7, "NOTE"},   {8, "NOBITS"}, {9, "REL"},  {11, "DYNSYM"},
    };
    std::string name;
    for (uint32_t i = 0; i < m_secTbl.size(); ++i) {
        const ZpElfSecHdr& h = m_secTbl[i];
        if (GetSectionNameText(h.name, name) != 0 || name.empty()) continue;
        ZpSymNode n;
        // The file offset of the section's header serves as its id, so two headers cannot share
        // one as long as the entry size is not 0, which ReadSectionHeaders has ruled out.
        n.m_Id = m_hdr.shoff + static_cast<uint64_t>(i) * m_hdr.shentsize;
        n.kind = ZK_SEC;
        n.address = h.addr;
        n.space = static_cast<int32_t>(i);
        n.size = h.size;
        n.nameId = m_nameMap ? m_nameMap->GetOrAddId(name.c_str()) : 0;
        auto t = kTypes.find(h.type);
        n.typeId = (t != kTypes.end() && m_typeMap) ? m_typeMap->GetOrAddId(t->second) : 0;
        // The letters are added in a fixed order, so equal flags give equal text and thereby one
        // pooled id: flags 0x6 give AX and flags 0x3 give WA. MakeAddrSymIdBiMap later reads this
        // text back to choose sections, so its letters must change together with that test.
        std::string letters;
        if (h.flags & 0x1) letters += 'W';
        if (h.flags & 0x2) letters += 'A';
        if (h.flags & 0x4) letters += 'X';
        if (h.flags & 0xF0000000u) letters += 'p';
        if (h.flags & 0x200) letters += 'G';
        n.attrId = (!letters.empty() && m_attrMap) ? m_attrMap->GetOrAddId(letters.c_str()) : 0;
        m_sections.Add(n);
        SymNodes()[n.m_Id] = n;
    }
}

bool CZpElfDwarf::IsExecutableSection(int64_t index) const {
    // The index is signed and wide so that a negative or reserved section number simply falls
    // outside the table and gives false.
    return index >= 0 && index < static_cast<int64_t>(m_secTbl.size()) && (m_secTbl[index].flags & 0x4);
}

// ---- symbol table ----

bool CZpElfDwarf::LoadStrtab() {
    // ReadSymtabSection drops the window after its walk and clears this flag, so the next name
    // lookup loads the table again. After a failed load the location is cleared instead, and the
    // table counts as absent from then on.
    if (m_strLoaded) return m_strtab.size != 0;
    m_strLoaded = true;
    if (m_strtab.size == 0 || m_strtab.size > 0xFFFFFFFFull) return false;
    auto sz = static_cast<uint32_t>(m_strtab.size);
    m_file->SetWindow(sz, static_cast<int64_t>(m_strtab.offset), sz, kWinStr);
    if (!m_file->EnsureRange(0, sz, kWinStr)) {
        m_strtab = {};
        return false;
    }
    return true;
}

// Copies the name, so the text stays valid after the string window is dropped; NextElfSymbol only
// lends a view. A caller that wants no names passes null and spares the string table from being
// loaded.
int CZpElfDwarf::GetNextElfSymbol(uint64_t& cursor, ZpElfSym& sym, std::string* name) {
    std::string_view text;
    bool terminated = true;
    const int r = NextElfSymbol(cursor, sym, name ? &text : nullptr, &terminated);
    if (r == 0 && name) name->assign(text);
    return r;
}

// The name is a view into the .strtab window, which stays loaded; it is
// NUL-terminated unless the window ends inside it.
int CZpElfDwarf::NextElfSymbol(uint64_t& cursor, ZpElfSym& sym, std::string_view* name, bool* terminated) {
    const bool is32 = m_hdr.ident[4] == 1;
    const uint32_t need = is32 ? 16 : 24;
    // The value 1 means both the end of the table and an entry that cannot be read, so a walk
    // stops at the first damaged entry. A rest shorter than one entry also counts as the end.
    if (!m_file || m_symtab.size == 0 || m_symEntSize < need || m_symEntSize > 0xFFFF) return 1;
    if (cursor + m_symEntSize > m_symtab.size) return 1;
    // The window is set up only at cursor 0, so a walk has to begin there. It covers up to 1000
    // entries, 16000 bytes at 16 bytes each, and EnsureRange brings in each entry as the walk goes
    // on.
    if (cursor == 0) {
        uint32_t cap = static_cast<uint32_t>(std::min<uint64_t>(1000 * m_symEntSize, m_symtab.size));
        m_file->SetWindow(cap, static_cast<int64_t>(m_symtab.offset), cap, kWinSym);
    }
    auto off = static_cast<uint32_t>(cursor);
    if (!m_file->EnsureRange(off, need, kWinSym)) return 1;
    ByteCursor c(m_file->GetPtr(off, kWinSym), need);
    const bool be = m_hdr.ident[5] == 2;
    sym.name = c.U32(be);
    // The two layouts order their fields differently: the 64-bit one puts the three short fields
    // ahead of value and size. Reading them in the other order would mix addresses with flags.
    if (is32) {
        sym.value = c.U32(be);
        sym.size = c.U32(be);
        sym.info = c.U8();
        sym.other = c.U8();
        sym.shndx = c.U16(be);
    } else {
        sym.info = c.U8();
        sym.other = c.U8();
        sym.shndx = c.U16(be);
        sym.value = c.U64(be);
        sym.size = c.U64(be);
    }
    if (!c.ok()) return 1;
    // The cursor points at the next symbol when the call returns. ReadSymtabSection builds label
    // ids from this advanced value, so with 16-byte entries the first symbol gets the label base
    // plus 16. A name that cannot be found is not an error: it stays empty and the call still
    // returns 0.
    cursor += m_symEntSize;
    if (name) {
        *name = {};
        *terminated = true;
        if (LoadStrtab() && sym.name < m_strtab.size) {
            const uint8_t* p = m_file->GetPtr(sym.name, kWinStr);
            uint32_t n = m_file->Available(sym.name, kWinStr);
            if (p && n) {
                const void* nul = std::memchr(p, 0, n);
                *terminated = nul != nullptr;
                *name = std::string_view(reinterpret_cast<const char*>(p),
                                         nul ? static_cast<const uint8_t*>(nul) - p : n);
            }
        }
    }
    return 0;
}

// Steps through any section of fixed-size entries in the window the caller chooses. Start with
// cursor 0, which sets up the window, and stop at the first 1, where entry is null. The pointer
// goes into the window, so use or copy the entry before the next step. The section is cut at the
// file's end, and a partial last entry is not delivered.
int CZpElfDwarf::GetNextSectionEntry(const ZpElfSecHdr& section, uint64_t& cursor, const uint8_t*& entry,
                                     int32_t window) {
    entry = nullptr;
    // An entry size of 0 would never move the cursor.
    if (!m_file || section.entsize == 0 || section.entsize > 0xFFFF) return 1;
    ZpSecLoc loc = Clamp(section.offset, section.size);
    if (cursor >= loc.size || cursor + section.entsize > loc.size) return 1;
    if (cursor == 0) {
        uint32_t cap = static_cast<uint32_t>(std::min<uint64_t>(1000 * section.entsize, loc.size));
        m_file->SetWindow(cap, static_cast<int64_t>(loc.offset), cap, window);
    }
    auto off = static_cast<uint32_t>(cursor);
    if (!m_file->EnsureRange(off, static_cast<uint32_t>(section.entsize), window)) return 1;
    entry = m_file->GetPtrAndAdvance(static_cast<uint32_t>(section.entsize), off, window);
    if (!entry) return 1;
    cursor += section.entsize;
    return 0;
}

// These are prefix tests, so .text.main counts as well as .text. AcceptLabelName rejects such
// names under m_iar, and SetLabelName lets a later symbol take the address from one.
bool CZpElfDwarf::IsSectionLikeName(std::string_view n) {
    return StartsWith(n, ".text") || StartsWith(n, ".bss") || StartsWith(n, ".data") || StartsWith(n, ".rodata");
}

namespace {

// Expects the text after the dot. The word must be whole: part and part.0 pass, partial does not.
bool IsCloneTail(std::string_view tail) {
    for (std::string_view c : {"part", "isra", "constprop", "cold", "lto_priv"})
        if (StartsWith(tail, c) && (tail.size() == c.size() || tail[c.size()] == '.')) return true;
    return false;
}

}  // namespace

bool CZpElfDwarf::AcceptLabelName(const ZpElfSym& sym, std::string_view n, uint32_t& prefix) const {
    if (n.empty()) return false;
    if (m_iar && (IsSectionLikeName(n) || StartsWith(n, "??") || StartsWith(n, "?_") || StartsWith(n, "_?")))
        return false;
    if (StartsWith(n, "|")) return false;
    if (StartsWith(n, "!") || StartsWith(n, "x$") || StartsWith(n, "$v0") || StartsWith(n, "..")) return false;
    if (sym.Type() == 0 && StartsWith(n, ".L")) return false;
    // Accepted ahead of the test for two dollar signs below, and with no prefix set, so these
    // names reach IsVeneerName uncut.
    if (StartsWith(n, "$Ven$")) return true;
    if (n.find("$$") != std::string_view::npos) return false;
    bool candidate;
    if (m_ghs) {
        size_t p = n.find("..");
        if (p != std::string_view::npos) prefix = static_cast<uint32_t>(p);
        candidate = n.find("__ghs_eofn_") == std::string_view::npos;
    } else {
        size_t p = n.find('.');
        // gcc's clones (foo.part.0, foo.isra.0 ...) are functions of their
        // own, not labels of foo: their code differs and they keep their name.
        if (p != std::string_view::npos && sym.Type() == 2 && IsCloneTail(n.substr(p + 1))) p = std::string_view::npos;
        if (p != std::string_view::npos) prefix = static_cast<uint32_t>(p);
        candidate = n.find('.') != std::string_view::npos;
    }
    uint8_t t = sym.Type();
    // An absolute or common symbol whose type is none of the three listed needs a candidate name:
    // without m_ghs one that contains a dot, with it one that lacks the __ghs_eofn_ mark. An
    // untyped absolute __stack_size is thus dropped in the first case and kept in the second.
    if ((sym.shndx == 0xFFF1 || sym.shndx == 0xFFF2) && t != 1 && t != 2 && t != 13) return candidate;
    return true;
}

// Needs the labels of ReadSymtabSection, since it compares each function's name with the label at
// the same address. For foo against foo.part.0 the longer name starts with the shorter, a dot
// follows, and the tail part.0 is a clone's, so the name is taken over. Only the plain part of the
// id changes; the flag bits of the function's own name id stay.
void CZpElfDwarf::NameClonesAsTheSymbolTable() {
    if (!m_nameMap) return;
    for (auto& [id, n] : SymNodes()) {
        if (n.kind != ZK_FNC && n.kind != ZK_IFN) continue;
        auto label = m_labelAddr.find(n.address);
        if (label == m_labelAddr.end() || (label->second.nameId & kZpPlainIdMask) == (n.nameId & kZpPlainIdMask)) continue;
        const char* own = m_nameMap->IdToStr(n.nameId);
        const char* full = m_nameMap->IdToStr(label->second.nameId);
        if (!own || !full) continue;
        const std::string_view o(own), f(full);
        // A gcc clone (foo.part.0) that its debugging entry names after foo:
        // it keeps the symbol table's name, so that it is told from foo.
        if (f.size() > o.size() + 1 && StartsWith(f, o) && f[o.size()] == '.' && IsCloneTail(f.substr(o.size() + 1)))
            n.nameId = (label->second.nameId & kZpPlainIdMask) | (n.nameId & ~kZpPlainIdMask);
    }
}

// ---- the label-address map ----

size_t ZpAddrLabelMap::Slot(uint64_t address) const {
    // The product's top bits choose the first slot and the search goes on to the next one,
    // wrapping by the mask. That needs a slot count that is a power of two and at least one unused
    // slot, or the loop would not end. It must not run on a table without slots, hence the count
    // test in find and the reserve in TryEmplace.
    const size_t mask = m_slots.size() - 1;
    for (size_t i = static_cast<size_t>((address * 0x9E3779B97F4A7C15ull) >> m_shift);; i = (i + 1) & mask)
        if (!m_used[i] || m_slots[i].first == address) return i;
}

// The iterator holds a slot index, so a rehash, which gives entries new slots, leaves older
// iterators pointing at other places.
ZpAddrLabelMap::const_iterator ZpAddrLabelMap::find(uint64_t address) const {
    if (m_count == 0) return end();
    const size_t i = Slot(address);
    return m_used[i] ? const_iterator(this, i) : end();
}

const ZpAddrLabel& ZpAddrLabelMap::at(uint64_t address) const {
    const_iterator it = find(address);
    if (it == end()) throw std::out_of_range("ZpAddrLabelMap::at");
    return it->second;
}

// Adds the entry only if the address is new; otherwise the stored one is returned unchanged with
// false. Room is made before the slot is sought, because a rehash moves every entry. For the same
// reason the returned pointer holds only until the table grows again.
std::pair<ZpAddrLabel*, bool> ZpAddrLabelMap::TryEmplace(uint64_t address, const ZpAddrLabel& value) {
    reserve(m_count + 1);
    const size_t i = Slot(address);
    if (m_used[i]) return {&m_slots[i].second, false};
    m_used[i] = 1;
    m_slots[i] = {address, value};
    ++m_count;
    return {&m_slots[i].second, true};
}

// With 16 slots, 12 entries fit, as 60 is not above 64. The thirteenth gives 65 against 64 and
// doubles the table to 32. The count never shrinks the table.
void ZpAddrLabelMap::reserve(size_t count) {
    // At most 4/5 of the slots in use, so every probe meets an empty one.
    size_t slots = m_slots.empty() ? 16 : m_slots.size();
    while (count * 5 > slots * 4) slots *= 2;
    if (slots != m_slots.size()) Rehash(slots);
}

void ZpAddrLabelMap::Rehash(size_t slots) {
    std::vector<value_type> oldSlots(slots);
    std::vector<uint8_t> oldUsed(slots, 0);
    oldSlots.swap(m_slots);
    oldUsed.swap(m_used);
    // Recomputed before any Slot call below, which uses it together with the new arrays already
    // swapped in. Each halving takes one off, so 16 slots give 60 and leave the top 4 bits of the
    // product as the index.
    m_shift = 64;
    for (size_t n = slots; n > 1; n >>= 1) --m_shift;
    for (size_t i = 0; i < oldUsed.size(); ++i) {
        if (!oldUsed[i]) continue;
        const size_t j = Slot(oldSlots[i].first);
        m_used[j] = 1;
        m_slots[j] = oldSlots[i];
    }
}

// Gives the node its name id and claims the address for it. False means the address already has a
// label of the same plain name, and the caller then drops the symbol as a duplicate. True does not
// mean that the node owns the address: an alias of another name is kept as a label while the older
// entry may stay in the map.
bool CZpElfDwarf::SetLabelName(const char* name, ZpSymNode& node, uint32_t prefix) {
    if (!m_nameMap) {
        node.nameId = 0;
    } else if (prefix != 0 && prefix < std::strlen(name)) {
        node.nameId = m_nameMap->GetOrAddId(std::string(name, prefix).c_str());
    } else {
        // Only an uncut name is offered for demangling; when the analyser has nothing to give, or
        // none exists yet, the raw name is pooled. The names thus depend on whether the analyser
        // was made before the symbol walk.
        const char* d = m_mpu ? m_mpu->Demangle(name) : nullptr;
        node.nameId = m_nameMap->GetOrAddId(d ? d : name);
    }
    auto [entry, fresh] = m_labelAddr.TryEmplace(node.address, ZpAddrLabel{node.m_Id, node.nameId});
    if (fresh) return true;
    if ((entry->nameId & kZpPlainIdMask) == (node.nameId & kZpPlainIdMask)) return false;
    const char* old = m_nameMap ? m_nameMap->IdToStr(entry->nameId) : nullptr;
    bool replace = old && IsSectionLikeName(old);
    // As in the address map, the lower kind owns the address: a variable's
    // own data symbol, not a linker marker such as __bss_start__ before it,
    // names a definition that takes its name from here.
    if (!replace && m_nodeMaps[1]) {
        auto registered = LabelNodes().find(entry->labelId);
        replace = registered != LabelNodes().end() && node.kind < registered->second.kind;
    }
    if (replace) *entry = ZpAddrLabel{node.m_Id, node.nameId};
    return true;
}

// For machines with veneers only. The marks after a leading double underscore must end the name:
// in __f_from_arm the tail starts at 3 and 3 plus 9 is the full length of 12, while __f_from_arm_x
// does not match.
bool CZpElfDwarf::IsVeneerName(std::string_view n) const {
    const ZpMpuEntry* machine = ZpMpuMachine(m_hdr.machine);
    if (!machine || !machine->veneers) return false;
    if (StartsWith(n, "?Veneer") || StartsWith(n, "$Ven$")) return true;
    if (!StartsWith(n, "__")) return false;
    for (std::string_view tail : {std::string_view("_from_arm"), std::string_view("_from_thumb"),
                                  std::string_view("_veneer")}) {
        size_t p = n.find(tail);
        if (p != std::string_view::npos && p + tail.size() == n.size()) return true;
    }
    return false;
}

// Turns an accepted symbol into a label node and enters it in the label map, in m_labels and, for
// a veneer, in m_veneers. Undefined symbols, section numbers beyond the table and empty names are
// passed over. The id comes from the caller and must be unique within the walk.
void CZpElfDwarf::MakeElfSymNode(const ZpElfSym& sym, const char* name, uint64_t id, uint32_t prefix,
                                 LabelWordIds& words) {
    if (sym.shndx == 0 || sym.shndx > m_hdr.shnum || !*name) return;
    static const char* const kWord[] = {"code", "data", "notype"};
    static const uint8_t kKind[] = {ZK_FLA, ZK_VLA, ZK_NLA};
    static const char* const kBind[] = {"local", "global", "weak"};
    ZpSymNode n;
    n.m_Id = id;
    const uint8_t t = sym.Type();
    // One index picks both the kind and the type word, so the two arrays must keep the same order.
    // Type 2 gives 0, a code label with the word code; type 1 gives 1, data; anything unlisted
    // gives 2, notype.
    const int w = (t == 2 || t == 13 || t == 15) ? 0 : t == 1 ? 1 : 2;
    n.kind = kKind[w];
    const uint8_t b = sym.Bind();
    if (b <= 2 && m_attrMap) {
        // The caller keeps these ids for the whole walk, with 0 for not yet asked, so the pool is
        // searched once for each word and not once for each symbol.
        if (!words.attr[b]) words.attr[b] = m_attrMap->GetOrAddId(kBind[b]);
        n.attrId = words.attr[b];
    }
    // Only code labels pass through the analyser's address adjustment; data and untyped labels
    // keep the symbol's value. The lookups by address later compare against the adjusted value.
    n.address = (n.kind == ZK_FLA && m_mpu) ? m_mpu->AdjustAddr(sym.value) : sym.value;
    n.space = sym.shndx;
    n.size = sym.size;
    if (m_typeMap) {
        if (!words.type[w]) words.type[w] = m_typeMap->GetOrAddId(kWord[w]);
        n.typeId = words.type[w];
    }
    // Comes before anything is stored, so a dropped duplicate leaves no trace in the label map, in
    // m_labels or among the veneers.
    if (!SetLabelName(name, n, prefix)) return;
    // The walk makes ids in increasing order: append at the end of the map.
    ZpNodeMap& map = LabelNodes();
    if (map.empty() || std::prev(map.end())->first < n.m_Id) map.emplace_hint(map.end(), n.m_Id, n);
    else map[n.m_Id] = n;
    m_labels.push_back(n);
    if (n.address == 0 && (b == 0 || b == 1)) m_zeroAddrNames.push_back(n.nameId);
    if (n.kind == ZK_FLA && IsVeneerName(name)) m_veneers.try_emplace(n.address, ZpAddrLabel{n.m_Id, n.nameId});
}

// Walks the symbol table once and sorts its entries into FILE names, mapping symbols for each
// section, and labels. An analyser has to exist before this call for mapping symbols to be
// recognised, code addresses adjusted and names demangled; without one they pass through as
// ordinary symbols.
void CZpElfDwarf::ReadSymtabSection() {
    WriteLog("[SYM] Read .symtab Section");
    m_symFiles.clear();
    m_localFuncFile.clear();
    if (m_secTbl.empty() && m_hdr.shnum) return;
    // One slot more than there are sections. Slot 0 also collects the mapping symbols whose
    // section number lies outside the table.
    if (m_secSubTbl.empty()) m_secSubTbl.resize(static_cast<size_t>(m_hdr.shnum) + 1);
    // At most one label per entry: one allocation instead of the doublings.
    // Only the labels written hold memory there; the address map, which
    // touches all its room, grows with the labels, far fewer than the entries.
    if (m_symEntSize) m_labels.reserve(m_labels.size() + static_cast<size_t>(m_symtab.size / m_symEntSize));
    uint64_t cursor = 0;
    ZpElfSym sym;
    std::string_view name;
    bool terminated = true;
    std::string unterminated;
    LabelWordIds words;
    while (NextElfSymbol(cursor, sym, &name, &terminated) == 0) {
        uint8_t t = sym.Type();
        if (t == 4) {
            // The local symbols after a FILE symbol are that file's.
            m_symFiles.emplace_back(name);
            continue;
        }
        if (t == 3) continue;
        // A weak symbol with value 0 is passed over, which covers weak references that nothing
        // defined.
        if (sym.Bind() == 2 && sym.value == 0) continue;
        if (sym.shndx == 0) continue;
        if (!m_tasking && sym.shndx >= 256 && sym.shndx != 0xFFF1 && sym.shndx != 0xFFF2) continue;
        const char* text = "";
        if (!name.empty()) {
            // The callees below take a C string. The view is followed by a NUL except where the
            // window ends first; that rare name is copied into a string declared outside the loop,
            // so the pointer lasts for the whole step and its memory is used again.
            if (!terminated) unterminated.assign(name);
            text = terminated ? name.data() : unterminated.c_str();
        }
        int32_t kind = 0;
        if (m_mpu) {
            // The analyser takes the 64-bit symbol record for both classes, so the decoded fields
            // are copied into one, whatever the file's own layout was.
            Elf64_Sym es{};
            es.st_name = sym.name;
            es.st_info = sym.info;
            es.st_other = sym.other;
            es.st_shndx = sym.shndx;
            es.st_value = sym.value;
            es.st_size = sym.size;
            if (m_mpu->IsMappingSymbol(es, text, kind)) {
                // Kind -1 marks a symbol the analyser recognises but wants left out: it becomes
                // neither a mapping entry nor a label.
                if (kind == -1) continue;
                size_t e = (sym.shndx == 0 || sym.shndx >= m_hdr.shnum) ? 0 : sym.shndx;
                auto& list = m_secSubTbl[e].mapping;
                if (!list) list = std::make_unique<ZpMappingSymList>();
                list->push_back(CodeMapInf{kind, m_mpu->AdjustAddr(sym.value)});
                continue;
            }
        }
        uint32_t prefix = 0;
        if (!AcceptLabelName(sym, name, prefix)) continue;
        MakeElfSymNode(sym, text, kZpLabelIdBase + cursor, prefix, words);
        // Notes for a local function which FILE symbol came last before it. TakeOutOfLineCopies
        // uses this to tell static functions of equal name apart. The key is the id the label was
        // made with, so both expressions must stay the same.
        if (t == 2 && sym.Bind() == 0 && !m_symFiles.empty())
            m_localFuncFile[kZpLabelIdBase + cursor] = static_cast<uint32_t>(m_symFiles.size() - 1);
    }
    // The names are pooled now: the string table's window goes before the
    // address map takes its room, and a later walk loads it again.
    if (m_strLoaded && m_strtab.size != 0) {
        m_file->SetWindow(0, 0, 0, kWinStr);
        m_strLoaded = false;
    }
    // Mapping symbols come in table order, but a search for the kind in force at an address needs
    // them by address. At equal addresses the lower kind comes first.
    for (auto& e : m_secSubTbl) {
        if (e.mapping && e.mapping->size() >= 2)
            std::stable_sort(e.mapping->begin(), e.mapping->end(), [](const CodeMapInf& a, const CodeMapInf& b) {
                return a.address != b.address ? a.address < b.address : a.kind < b.kind;
            });
    }
}

// ---- the address-to-symbol map ----

const ZpSymNode* CZpElfDwarf::StoredNode(uint64_t id) const {
    if (!m_nodeMaps[0] || !m_nodeMaps[1]) return nullptr;
    // The top byte selects the map (include files, classes, functions
    // without code, groups); any other value is a symbol node.
    const uint64_t top = id >> 56;
    // An id whose top byte is 0 or above 5 is sought among the symbol nodes, as is one whose map
    // is missing. Null means no such node. The pointer goes into a map node and lasts until that
    // node is erased.
    const auto& map = (top >= 1 && top <= 5 && m_nodeMaps[top]) ? *m_nodeMaps[top] : SymNodes();
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

bool CZpElfDwarf::GetSymNodeById(uint64_t id, ZpSymNode& out) const {
    const ZpSymNode* n = StoredNode(id);
    if (!n) return false;
    out = *n;
    return true;
}

// Keeps the address map and the search array in step: a node enters the array only if the map took
// it. The first to claim an address keeps it, so the order of the calls sets the precedence. The
// array gets the stored node where there is one, since that may have changed after the passed copy
// was made.
bool CZpElfDwarf::InsertAddrSym(const ZpSymNode& node) {
    // The insertion fails when the address (or the id) is taken already.
    auto r = m_addrSym->insert(ZpAddrSymBiMap::value_type(node.address, node.m_Id, node.nameId));
    if (!r.second) return false;
    const ZpSymNode* stored = StoredNode(node.m_Id);
    m_search.AppendNodeCopy(stored ? *stored : node);
    return true;
}

// Gives 0 for a number outside the table, which no real end can be confused with where callers
// test that the end lies above an address.
uint64_t CZpElfDwarf::SectionEnd(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_secTbl.size()) return 0;
    return m_secTbl[index].addr + m_secTbl[index].size;
}

// Rebuilds the map and the search array from nothing, so it can run again after the nodes change.
// Functions go in first, then variables, then labels, and each address stays with the first to
// claim it. Sections are entered only when all of these left the map empty.
void CZpElfDwarf::MakeAddrSymIdBiMap() {
    m_addrSym = std::make_unique<ZpAddrSymBiMap>();
    m_search.Clear();
    m_variableLabels.RemoveAll();
    for (auto& entry : m_secSubTbl) entry.labels.reset();
    for (const auto& [id, f] : m_fncInfMap) {
        // A function at address 0 or without a size is left out here, so a label at its address
        // can take the place.
        auto n = SymNodes().find(id);
        if (n != SymNodes().end() && n->second.address != 0 && n->second.size != 0) InsertAddrSym(n->second);
        // Functions without code get their default parameters from the DWARF layer.
    }
    // Taken between the two loops, so that m_labelVariables is set only when variables entered a
    // map that had no function in it.
    const bool emptyAfterFunctions = m_addrSym->empty();
    for (const ZpSymNode& v : m_lists[ZL_VAR])
        if (v.kind == ZK_GVR || v.kind == ZK_FVR || v.kind == ZK_SVR) InsertAddrSym(v);
    if (emptyAfterFunctions && !m_addrSym->empty()) m_labelVariables = true;
    for (const auto& [adr, v] : m_veneers)
        WriteLogFormat("[SYM] veneer Id=%" PRIx64 " adr 0x%" PRIx64 " uName=%" PRIx64, v.labelId, adr, v.nameId);
    if (!m_labels.empty()) {
        // Sort compact keys rather than copies of the nodes. Walk order is id
        // order, so kind and position stand for kind, then id.
        struct Key {
            uint64_t address;
            uint64_t kindIndex;  // kind << 32 | position in m_labels
        };
        const size_t count = m_labels.size();
        std::vector<Key> order(count);
        bool idOrder = true;
        for (size_t i = 0; i < count; ++i) {
            const ZpSymNode& l = m_labels[i];
            // The shift binds tighter than the bar, so kind 5 at position 7 becomes 0x500000007.
            // Comparing this one number orders by kind and then by position, and the cast to 32
            // bits gets the position back.
            order[i] = Key{l.address, static_cast<uint64_t>(l.kind) << 32 | i};
            idOrder = idOrder && (i == 0 || m_labels[i - 1].m_Id < l.m_Id);
        }
        auto byAddress = [](const Key& a, const Key& b) {
            return a.address != b.address ? a.address < b.address : a.kindIndex < b.kindIndex;
        };
        // Used when the ids do not rise with the position. It then has to look up the ids in
        // m_labels for labels of equal address and kind, which the other comparison avoids.
        auto beforeById = [this](const Key& a, const Key& b) {
            if (a.address != b.address) return a.address < b.address;
            if ((a.kindIndex >> 32) != (b.kindIndex >> 32)) return a.kindIndex < b.kindIndex;
            const uint64_t ia = m_labels[static_cast<uint32_t>(a.kindIndex)].m_Id;
            const uint64_t ib = m_labels[static_cast<uint32_t>(b.kindIndex)].m_Id;
            return ia != ib ? ia < ib : a.kindIndex < b.kindIndex;
        };
        if (idOrder) std::sort(order.begin(), order.end(), byAddress);
        else std::sort(order.begin(), order.end(), beforeById);
        uint64_t weakId = m_attrMap ? m_attrMap->FindId("weak") : 0;
        // Filled by position: sized once instead of doubling, trimmed after.
        m_variableLabels.SetSize(static_cast<int64_t>(count));
        ZpSymNode* variableLabels = m_variableLabels.GetData();
        size_t registered = 0;
        // Addresses come in increasing order: the slot after the last
        // insertion is the hint for the next one. Into a map without
        // functions and variables every label goes at the end.
        const bool appendOnly = m_addrSym->empty();
        auto hint = m_addrSym->left.end();
        constexpr size_t kAhead = 16;
        for (size_t k = 0; k < count; ++k) {
            // The labels are read in address order, far apart in memory.
            if (k + kAhead < count) __builtin_prefetch(&m_labels[static_cast<uint32_t>(order[k + kAhead].kindIndex)]);
            // Of several labels at one address only the first in sort order is offered: the one of
            // the lowest kind and, among those, of the lowest id. The others stay in the label map
            // but own no address.
            if (k > 0 && order[k].address == order[k - 1].address) continue;
            const ZpSymNode& l = m_labels[static_cast<uint32_t>(order[k].kindIndex)];
            bool weakAtZero = l.address == 0 && weakId && l.attrId == weakId;
            // The section's own list is filled before the map is tried, so a code label appears
            // there even when a function already owns its address. Weak labels at address 0 are
            // left out of this list only.
            if (l.space >= 1 && l.space < static_cast<int32_t>(m_hdr.shnum) &&
                static_cast<size_t>(l.space) < m_secSubTbl.size() && (l.kind == ZK_FLA || l.kind == ZK_NLA) &&
                !weakAtZero) {
                auto& list = m_secSubTbl[static_cast<size_t>(l.space)].labels;
                if (!list) list = std::make_unique<ZpLabelList>();
                list->push_back(l.m_Id);
            }
            // An insertion with a hint returns a position whether or not it added anything, so the
            // size tells the two apart. A label that was refused must not be counted, or it would
            // enter the search array without owning its address.
            const size_t before = m_addrSym->size();
            auto at = m_addrSym->left.insert(hint, ZpAddrSymBiMap::left_value_type(l.address, l.m_Id, l.nameId));
            if (m_addrSym->size() == before) continue;
            if (!appendOnly) hint = std::next(at);
            variableLabels[registered++] = l;
        }
        // The keys go before the search array takes its room.
        std::vector<Key>().swap(order);
        m_variableLabels.SetSize(static_cast<int64_t>(registered));
        // The search array takes the stored nodes; they are the walk's own
        // copies unless a later step changed one.
        const bool storedSame = LabelCopiesAreStored();
        m_search.Reserve(m_search.Nodes().size() + registered);
        for (size_t i = 0; i < registered; ++i) {
            const ZpSymNode* s = storedSame ? nullptr : StoredNode(variableLabels[i].m_Id);
            m_search.AppendNodeCopy(s ? *s : variableLabels[i]);
        }
    }
    // Only sections whose letters are drawn from A, W and X qualify: AX passes, while WAG and a
    // section without letters do not.
    if (m_addrSym->empty()) {
        for (const ZpSymNode& s : m_sections) {
            const char* letters = (s.attrId && m_attrMap) ? m_attrMap->IdToStr(s.attrId) : nullptr;
            if (!letters || !*letters) continue;
            if (std::string_view(letters).find_first_not_of("AWX") != std::string_view::npos) continue;
            InsertAddrSym(s);
        }
    }
    // Sizes can be filled only now, with every node in the array. MarkCodeWithoutDwarf comes after
    // it because it asks this same array how far an unsized label reaches.
    m_search.FillSymbolSizes([this](int32_t index) { return SectionEnd(index); });
    MarkCodeWithoutDwarf();
}

namespace {
// The code of a set of functions, as sorted [low, high) pieces.
class CoveredCode {
public:
    void Add(uint64_t low, uint64_t high) {
        if (high > low) m_pieces.emplace_back(low, high);
    }
    // Call it once after the last Add and before the first Covers: the search needs the pieces
    // sorted and their reach computed.
    void Finish() {
        std::sort(m_pieces.begin(), m_pieces.end());
        // The greatest end up to each piece, so one search answers containment.
        m_reach.resize(m_pieces.size());
        for (size_t i = 0; i < m_pieces.size(); ++i)
            m_reach[i] = std::max(m_pieces[i].second, i ? m_reach[i - 1] : 0);
    }
    // Looks at the last piece that starts at or below the address, but tests the reach and not
    // that piece's own end. With pieces 0x100 to 0x400 and 0x200 to 0x210, address 0x300 finds the
    // second, which ends too early; its reach is 0x400, so the address is covered.
    bool Covers(uint64_t address) const {
        auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), std::make_pair(address, ~uint64_t{0}));
        return it != m_pieces.begin() && m_reach[static_cast<size_t>(it - m_pieces.begin()) - 1] > address;
    }

private:
    std::vector<std::pair<uint64_t, uint64_t>> m_pieces;
    std::vector<uint64_t> m_reach;
};
}  // namespace

// Gives an inlined function without code the address and size of the symbol that holds its
// separate copy. The match goes by plain name and, for local symbols, by source file. It reads the
// label nodes and the FILE notes, so it needs ReadSymtabSection first.
void CZpElfDwarf::TakeOutOfLineCopies() {
    if (m_fncInfMap.empty() || !m_nameMap) return;
    CoveredCode covered;
    // Functions without code of their own, by name; only ones gcc may inline.
    std::unordered_map<uint64_t, std::vector<ZpFncInf*>> inlineOnly;
    for (const auto& [id, f] : m_fncInfMap) {
        if (f->state == 1) {
            covered.Add(f->address, f->address + f->size);
            for (const ZpRangeInf& r : f->ranges) covered.Add(r.low, r.high);
        } else if (f->address == 0 && f->inlineKind != 0 && f->nameId) {
            inlineOnly[f->nameId & kZpPlainIdMask].push_back(f.get());
        }
    }
    if (inlineOnly.empty()) return;
    covered.Finish();
    // Cuts the unit's path to its base name, because the FILE symbol is cut the same way before
    // the two are compared. A function without a unit, or in one without a name, gives an empty
    // text and so matches no local symbol that has a file.
    auto unitFile = [this](const ZpFncInf* f) -> std::string_view {
        const ZpCompUnitInf* u = FindUnitOfOffset(f->id);
        if (!u || !u->name) return {};
        const char* name = u->name;
        FindFileNamePos(u->name, &name);
        return name ? name : "";
    };
    // Each function takes the one symbol that is its copy; one claimed by two
    // symbols (statics of units the FILE symbols do not tell apart) takes none.
    std::unordered_map<ZpFncInf*, const ZpSymNode*> copies;
    for (const auto& [id, n] : LabelNodes()) {
        if (n.kind != ZK_FLA || n.size == 0 || IsVeneer(id)) continue;
        auto named = inlineOnly.find(n.nameId & kZpPlainIdMask);
        if (named == inlineOnly.end()) continue;
        // Both the first and the last byte are tested, so a symbol that begins or ends in code
        // already belonging to a function is not taken as a copy.
        if (covered.Covers(n.address) || covered.Covers(n.address + n.size - 1)) continue;
        // A local symbol belongs to the unit the FILE symbol before it names.
        std::string_view symFile;
        if (auto file = m_localFuncFile.find(id); file != m_localFuncFile.end()) {
            const char* base = nullptr;
            FindFileNamePos(m_symFiles[file->second].c_str(), &base);
            symFile = base ? base : "";
        }
        ZpFncInf* owner = nullptr;
        bool several = false;
        for (ZpFncInf* f : named->second) {
            if (!symFile.empty() && unitFile(f) != symFile) continue;
            // The first match leaves this false, the second turns it true, and it stays so because
            // owner is set by then. A name that fits several functions is given to none.
            several = owner != nullptr;
            owner = f;
        }
        if (!owner || several) continue;
        auto [at, fresh] = copies.try_emplace(owner, &n);
        // The null stays in the map as a mark, so a third symbol for the same function finds the
        // entry and cannot claim it anew.
        if (!fresh) at->second = nullptr;
    }
    size_t taken = 0;
    for (auto [f, n] : copies) {
        if (!n) continue;
        f->address = n->address;
        f->size = n->size;
        f->space = 0;
        // With no range list left, GetIRangesOfFunction builds the single range from the address
        // and size set here. State 1 is what the loop at the top counts as a function with code.
        f->ranges.clear();
        f->state = 1;
        ++taken;
    }
    WriteLogFormat("[SYM] %zu inlined functions take their out-of-line copy from the symbol table", taken);
}

// Collects the code labels that no DWARF function covers, so that queries can still show them in a
// program with debugging data. It runs after the address map is built, as only labels that own
// their address count. Without debugging data or function records the set stays empty.
void CZpElfDwarf::MarkCodeWithoutDwarf() {
    m_codeWithoutDwarf.clear();
    if (!m_programInf.DebugInf || m_fncInfMap.empty() || !m_addrSym) return;
    // The code the read functions cover.
    CoveredCode covered;
    for (const auto& [id, f] : m_fncInfMap) {
        auto n = SymNodes().find(id);
        if (n != SymNodes().end() && n->second.size != 0)
            covered.Add(n->second.address, n->second.address + n->second.size);
        for (const ZpRangeInf& r : f->ranges) covered.Add(r.low, r.high);
    }
    covered.Finish();
    auto isCovered = [&](uint64_t address) { return covered.Covers(address); };
    for (auto& [id, n] : LabelNodes()) {
        // Functions of the symbol table only: untyped names in code sections
        // are as often section ends and other linker marks.
        const bool code = n.kind == ZK_FLA || n.kind == ZK_UFL;
        if (!code || IsVeneer(id) || m_addrSym->right.find(id) == m_addrSym->right.end()) continue;
        if (isCovered(n.address)) continue;
        m_codeWithoutDwarf.insert(id);
        // Start-up code often has no size (_init, _fini): it reaches to the
        // next node, as the address search has it, within its section, so
        // that its code is listed.
        ZpSymNode sized;
        const uint64_t end = SectionEnd(n.space);
        // The size is cut at the section's end: if the next node is 0x80 away but the section ends
        // after 0x40, the label gets 0x40. The id test makes sure that the search answered with
        // this label and not with another node.
        if (n.size == 0 && end > n.address && m_search.FindNodeAtAddress(n.address, sized, true) && sized.m_Id == id)
            n.size = std::min(sized.size, end - n.address);
    }
    WriteLogFormat("[SYM] %zu code labels without DWARF function", m_codeWithoutDwarf.size());
}

// Builds the note about units left out, and is empty when there were none. Seven units, of which
// one has no name, read as 7 DWARF 5 units skipped, five names, and 1 more, and 1 without a name.
// Leading ./ and ../ steps are taken off each name shown.
std::string CZpElfDwarf::SkippedUnitsText() const {
    if (m_skippedUnits.empty()) return {};
    std::string text = std::to_string(m_skippedUnits.size()) + " DWARF 5 unit" +
                       (m_skippedUnits.size() == 1 ? "" : "s") + " skipped";
    // A library brings many units: the first names say which one it is.
    constexpr size_t kNamed = 5;
    size_t named = 0, unnamed = 0;
    std::string names;
    for (const std::string& n : m_skippedUnits) {
        if (n.empty()) {
            ++unnamed;
            continue;
        }
        // Library units are named from deep inside their build tree.
        std::string_view shown = n;
        while (shown.rfind("../", 0) == 0 || shown.rfind("./", 0) == 0) shown.remove_prefix(shown[0] == '.' && shown[1] == '/' ? 2 : 3);
        if (named++ < kNamed) names += (names.empty() ? "" : ", ") + std::string(shown);
    }
    if (!names.empty()) text += ": " + names;
    if (named > kNamed) text += ", and " + std::to_string(named - kNamed) + " more";
    if (unnamed) text += std::string(names.empty() ? ": " : ", and ") + std::to_string(unnamed) + " without a name";
    text += " (build with -gdwarf-4)";
    if (m_codeWithoutDwarf.empty()) return text;
    return text + "; " + std::to_string(m_codeWithoutDwarf.size()) +
           " functions without DWARF are taken from the symbol table";
}

// When the first search fails, a second one runs with its last argument true, but its result
// counts only if it is a code label without DWARF. Other labels found that way are refused, and
// out is then not set from them.
bool CZpElfDwarf::SearchNode(uint64_t address, ZpSymNode& out) {
    if (m_search.FindNodeAtAddress(address, out, IsAnalyzable())) return true;
    if (m_codeWithoutDwarf.empty()) return false;
    ZpSymNode n;
    if (!m_search.FindNodeAtAddress(address, n, true) || !IsCodeWithoutDwarf(n.m_Id)) return false;
    out = n;
    return true;
}

namespace {
// Decides whether the search array may take the label copies instead of the stored nodes. A field
// that a later step changes in the stored nodes has to be compared here, or the array would keep
// the old value.
bool SameNode(const ZpSymNode& a, const ZpSymNode& b) {
    return a.m_Id == b.m_Id && a.kind == b.kind && a.flags == b.flags && a.attrId == b.attrId &&
           a.address == b.address && a.space == b.space && a.size == b.size && a.nameId == b.nameId &&
           a.typeId == b.typeId;
}
}  // namespace

// Whether every entry of m_labels equals its stored node. The walk makes
// labels in id order, so one pass over the node map compares them.
bool CZpElfDwarf::LabelCopiesAreStored() const {
    const ZpNodeMap* map = m_nodeMaps[1].get();
    if (!map || !m_nodeMaps[0]) return false;
    auto it = map->begin();
    for (size_t i = 0; i < m_labels.size(); ++i) {
        const ZpSymNode& l = m_labels[i];
        // The single pass works only with strictly rising ids in the label range. Any other order
        // gives false, which merely costs the caller one map lookup for each label.
        if ((l.m_Id >> 56) != 1 || (i > 0 && m_labels[i - 1].m_Id >= l.m_Id)) return false;
        while (it != map->end() && it->first < l.m_Id) ++it;
        if (it == map->end() || it->first != l.m_Id || !SameNode(it->second, l)) return false;
    }
    return true;
}

// In mode 2 an address inside a function or code label counts only if the analyser's adjustment
// brings it to the start. An address further inside fails, while one inside a variable is still
// accepted.
bool CZpElfDwarf::FindContaining(uint64_t address, ZpSymNode& out, int mode) {
    if (!SearchNode(address, out)) return false;
    if (mode == 2 && (out.kind == ZK_FNC || out.kind == ZK_IFN || out.kind == ZK_FLA) && address != out.address) {
        uint64_t adj = m_mpu ? m_mpu->AdjustAddr(address) : address;
        if (adj != out.address) return false;
    }
    return true;
}

// Mode 0 takes only an address that a node owns; modes 1 and 2 first move to the start of the
// containing node. When the program is not analyzable, labels are hidden except veneers and code
// without DWARF.
uint64_t CZpElfDwarf::GetSymNodeIdByAddr(uint64_t address, int mode) {
    if (!m_addrSym || m_addrSym->empty()) return 0;
    uint64_t key = address;
    if (mode == 1 || mode == 2) {
        ZpSymNode n;
        if (!FindContaining(address, n, mode)) return 0;
        key = n.address;
    }
    auto it = m_addrSym->left.find(key);
    if (it == m_addrSym->left.end()) return 0;
    uint64_t id = it->second;
    if (IsAnalyzable() || (id >> 56) != 1) return id;
    return IsVeneer(id) || IsCodeWithoutDwarf(id) ? id : 0;
}

// Unlike GetSymNodeIdByAddr, it treats every nonzero mode as a containing search and returns that
// node's id without a second lookup. For exact lookups in a program that is not analyzable, it
// lets through code without DWARF but not veneers.
uint64_t CZpElfDwarf::GetAddrSymId(uint64_t address, int mode) {
    if (!m_addrSym || m_addrSym->empty()) return 0;
    if (mode == 0) {
        auto it = m_addrSym->left.find(address);
        if (it == m_addrSym->left.end()) return 0;
        if (!IsAnalyzable() && (it->second & kZpLabelIdBase) && !IsCodeWithoutDwarf(it->second)) return 0;
        return it->second;
    }
    ZpSymNode n;
    return FindContaining(address, n, mode) ? n.m_Id : 0;
}

bool CZpElfDwarf::GetNSymbolNode(uint64_t address, ZpSymNode& out, int containing) {
    if (!m_addrSym || m_addrSym->empty()) return false;
    if (containing) return SearchNode(address, out);
    auto it = m_addrSym->left.find(address);
    if (it == m_addrSym->left.end()) return false;
    if (!IsAnalyzable() && (it->second & kZpLabelIdBase) && !IsCodeWithoutDwarf(it->second)) return false;
    return GetSymNodeById(it->second, out);
}

int CZpElfDwarf::GetNSymName(uint64_t address, const char*& text, int mode) {
    uint32_t offset = 0;
    text = GetNSymName(address, offset, mode);
    return static_cast<int>(offset);
}

// An odd mode looks for the containing node and sets offset to the distance from its start. Other
// modes need the exact address and do not write offset, so the caller must set it beforehand. Mode
// 2 also tries the static variable names when the address map has none.
const char* CZpElfDwarf::GetNSymName(uint64_t address, uint32_t& offset, int mode) {
    if (!m_addrSym || m_addrSym->empty() || !m_nameMap) return nullptr;
    if (mode & 1) {
        ZpSymNode n;
        if (!SearchNode(address, n)) return nullptr;
        offset = static_cast<uint32_t>(address - n.address);
        address = n.address;
    }
    auto it = m_addrSym->left.find(address);
    const char* text = (it != m_addrSym->left.end()) ? m_nameMap->IdToStr(it->info) : nullptr;
    if (!text && mode == 2) {
        auto s = m_staticVarNames.find(address);
        if (s != m_staticVarNames.end()) text = m_nameMap->IdToStr(s->second);
    }
    return text;
}

// One string per call: long demangled names must not overflow a shared buffer.
bool CZpElfDwarf::GetDStrOfLocInFunc(const Zp_Addr& address, std::string& text, const char*& path) {
    uint32_t offset = 0;
    const char* name = GetNSymName(address.address, offset, 1);
    if (!name) return false;
    char tail[32];
    std::snprintf(tail, sizeof tail, "+0x%lx>", static_cast<unsigned long>(offset));
    // Gives text such as <main+0x1c>. It is set even when the source lookup below fails and the
    // call returns false, so the return value, not the text, tells whether path is valid.
    text = std::string("<") + name + tail;
    const char* found = nullptr;
    if (GetDSrcName(address, found) != 0) return false;
    path = found;
    return true;
}

int CZpElfDwarf::GetDSrcName(const Zp_Addr& address, const char*& path) {
    ZpSrcInf* source = nullptr;
    if (!FindSourceOfAddress(address, source) || !source) return -2975;
    path = m_pathMap ? m_pathMap->IdToStr(source->pathId) : nullptr;
    return path ? 0 : -2975;
}

// Goes through the sources one by one and returns the first with a range that holds the address.
// Sections are compared by their low 32 bits, and the end of a range does not belong to it. The
// pointer stays owned by the source map.
bool CZpElfDwarf::FindSourceOfAddress(const Zp_Addr& address, ZpSrcInf*& source) {
    if (!m_srcpMap) return false;
    for (const auto& [id, src] : m_srcpMap->ById()) {
        for (const ZpRangeInf& r : src->ranges) {
            if (static_cast<uint32_t>(r.value3) != static_cast<uint32_t>(address.space)) continue;
            if (address.address >= r.low && address.address < r.high) {
                source = src.get();
                return true;
            }
        }
    }
    return false;
}

// Despite its name it looks at veneers alone. Subtracting the start from the address keeps the
// test from wrapping, and a veneer of size 0 contains nothing.
bool CZpElfDwarf::GetNodeContainingAddr(uint64_t address, uint64_t& id, uint8_t& kind) {
    for (const auto& [adr, v] : m_veneers) {
        auto it = LabelNodes().find(v.labelId);
        if (it == LabelNodes().end()) continue;
        if (address >= it->second.address && address - it->second.address < it->second.size) {
            id = v.labelId;
            kind = it->second.kind;
            return true;
        }
    }
    return false;
}

void CZpElfDwarf::ReadRangeList(uint64_t unitBase, std::vector<ZpRangeInf>* out, uint32_t offset) {
    // 0xFFFFFFFF is the value a unit record starts with when it has no range attribute, so it
    // means that there is nothing to read.
    if (!out || offset == 0xFFFFFFFFu) return;
    ReadRangePieces(offset, unitBase, *out);
}

// GetNextSymNode lives with the other stepping helpers (zp_dwarf_callinf.cpp).

// ---- queries ----

bool CZpElfDwarf::IsVeneer(uint64_t id) const {
    // Only ids with top byte 1 are labels, which spares the search for all others. The veneers are
    // keyed by address, so finding one by id goes through them all.
    if ((id >> 56) != 1) return false;
    for (const auto& [adr, v] : m_veneers)
        if (v.labelId == id) return true;
    return false;
}

// The list is built on the first call and then kept, so veneers found later do not appear in it.
// The caller gets a pointer to the reader's own list and must not free it.
void CZpElfDwarf::GetNVeneerFunctions(ZpNodeList*& out) {
    if (!m_veneerListMade) {
        m_veneerListMade = true;
        for (const auto& [adr, v] : m_veneers) {
            auto it = LabelNodes().find(v.labelId);
            if (it != LabelNodes().end()) m_veneerList.Add(it->second);
        }
    }
    out = &m_veneerList;
}

// The full list is built on first use and kept once it has an entry. Labels are taken only if they
// own their address, so a call before MakeAddrSymIdBiMap would fix a list without them. With all
// false, the narrowed list is returned, but the full one is still built.
void CZpElfDwarf::GetNFunctions(ZpNodeList*& out, bool all) {
    ZpNodeList& full = m_lists[ZL_FNC];
    if (full.IsEmpty()) {
        auto passes = [this](const ZpSymNode& n) {
            if (!m_tasking || !m_nameMap) return true;
            const char* t = m_nameMap->IdToStr(n.nameId);
            return !(t && std::strncmp(t, ".cocofun", 8) == 0);
        };
        static const std::vector<uint8_t> kKinds = {14, 15, 16, 18, 24, 25, 27, 66, 67, 73, 74, 79, 80, 81, 82, 83};
        for (const auto& [id, n] : SymNodes()) {
            uint8_t k = FoldSymbolKind(n.kind);
            if (std::find(kKinds.begin(), kKinds.end(), k) != kKinds.end() && passes(n)) full.Add(n);
        }
        // Executable labels stand in for functions when the program is analyzable or has no
        // function records. In the other case only labels of code without DWARF are added, since
        // the records already name the rest.
        if (IsAnalyzable() || m_fncInfMap.empty()) {
            for (const auto& [id, n] : LabelNodes()) {
                bool take = n.kind == ZK_FLA || n.kind == ZK_UFL ||
                            ((n.kind == ZK_NLA || n.kind == ZK_UNL) && IsExecutableSection(n.space));
                if (!take || !m_addrSym || m_addrSym->right.find(id) == m_addrSym->right.end()) continue;
                if (passes(n)) full.Add(n);
            }
        } else {
            for (const auto& [id, n] : LabelNodes())
                if (IsCodeWithoutDwarf(id) && passes(n)) full.Add(n);
        }
        full = ZpNodeList(full);  // kept as long as the reader: no room past its nodes
    }
    out = all ? &full : &m_narrowedLists[ZL_FNC];
}

uint16_t CZpElfDwarf::GetMpuProgramKind() const {
    const ZpMpuEntry* machine = ZpMpuMachine(m_hdr.machine);
    return machine ? machine->programKind : 0;
}

// Versions are added in rising order whatever the order of the units, for example
// ELF32/DWARF2/DWARF4. Only versions 2 to 4 are named.
void CZpElfDwarf::MakeFormatText(std::string& out) const {
    out = m_hdr.ident[4] == 1 ? "ELF32" : "ELF64";
    if (m_symtab.offset == 0 || m_symtab.size == 0 || m_strtab.offset == 0 || m_strtab.size == 0)
        out += "/no .symtab|.strtab";
    for (int v = 2; v <= 4; ++v)
        if (std::find(m_unitVersions.begin(), m_unitVersions.end(), v) != m_unitVersions.end())
            out += "/DWARF" + std::to_string(v);
}

// Reads the section table on demand. A raise while reading is tolerated if the table was filled
// before it, as with a file that has no symbol table: its sections can still be found by name.
bool CZpElfDwarf::FindSectionHeaderByKind(int code, ZpElfSecHdr& out) {
    if (!m_secRead) {
        try {
            ReadSectionHeaders();
        } catch (...) {
            if (m_secTbl.empty()) return false;
        }
    }
    const std::string& wanted = DynamicSectionName(code);  // out_of_range for an unknown code
    std::string name;
    for (const ZpElfSecHdr& h : m_secTbl) {
        if (GetSectionNameText(h.name, name) == 0 && name == wanted) {
            out = h;
            return true;
        }
    }
    return false;
}

// Returns the first section of that name, or null. The pointer goes into m_secTbl and ends when
// that table is filled anew.
const ZpElfSecHdr* CZpElfDwarf::FindSectionHeaderByName(std::string_view wanted) {
    std::string name;
    for (const ZpElfSecHdr& h : m_secTbl)
        if (GetSectionNameText(h.name, name) == 0 && name == wanted) return &h;
    return nullptr;
}

bool CZpElfDwarf::FindSectionNodeByIndex(const Zp_Addr& where, ZpSymNode& out) const {
    for (const ZpSymNode& n : m_sections) {
        // Section 0 is the empty entry every ELF table begins with, so it never counts as a match.
        if (n.space != 0 && n.space == where.space) {
            out = n;
            return true;
        }
    }
    return false;
}

// ---- function records ----

namespace {
// Bit 58 is the value 4 in the id's top byte, by which StoredNode picks m_nodeMaps[4]. getFncInf
// takes the bit off, so an id with it and one without reach the same record.
constexpr uint64_t kNoCodeBit = 1ull << 58;
}

// Never returns null: an id without a record raises -2982, so callers use the result unchecked.
// The record stays owned by the map.
ZpFncInf* CZpElfDwarf::getFncInf(uint64_t id) {
    // Nothing analysed (and nothing loaded): the map does not exist yet.
    if (!m_dsym.symbolsMade && m_fncInfMap.empty()) ZP_SYM_RAISE(-3000);
    auto it = m_fncInfMap.find(id & ~kNoCodeBit);
    if (it == m_fncInfMap.end() || !it->second) ZP_SYM_RAISE(-2982);
    return it->second.get();
}

// Each node is keyed once, since a key may mean reading an entry, and the sorted copies are
// written back over the same range. Parameters at 0x500 and 0x520 whose origins are 0x90 and 0x80
// change places. A parameter without an origin uses its own id, and equal keys keep their order.
template <class It>
void CZpElfDwarf::SortParameters(It first, It last) {
    // In the order of the declaration: a parameter of a concrete copy of an
    // inlined function stands where its abstract origin does, which its own
    // entry need not (gcc lists the parameters of a copy as it keeps them).
    auto key = [this](const ZpSymNode& n) -> uint64_t {
        die_info die;
        try {
            if (n.m_Id <= UINT32_MAX && ReadDie(die, static_cast<uint32_t>(n.m_Id)))
                if (const uint32_t origin = Ref(die, AT_abstract_origin)) return origin;
        } catch (const std::exception&) {
            // No entries to read (a loaded database without the file): the node order stands.
        }
        return n.m_Id;
    };
    std::vector<std::pair<uint64_t, ZpSymNode>> keyed;
    for (It it = first; it != last; ++it) keyed.emplace_back(key(*it), *it);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& k : keyed) *first++ = k.second;
}

// Flag 2 asks for the parameters in declaration order, flag 1 for locals of the two listed kinds,
// flag 4 for locals at address 0. One list is kept for each function, for the flags last asked. A
// call with other flags refills it, and so changes what an earlier caller's pointer shows. Labels
// get the shared empty list.
void CZpElfDwarf::GetDVariablesInFunction(uint64_t id, ZpNodeList*& out, int32_t flags) {
    if (id & kZpLabelIdBase) {
        out = &m_emptyList;
        return;
    }
    ZpFncInf* f = getFncInf(id);
    if (f->variableFlags == flags) {
        out = &f->variables;
        return;
    }
    f->variables.RemoveAll();
    if (flags & 2) {
        for (const auto& [name, offset] : f->params) {
            ZpSymNode n;
            if (GetSymNodeById(offset, n)) f->variables.Add(n);
        }
        SortParameters(f->variables.begin(), f->variables.end());
    }
    if (flags & 1) {
        for (const auto& [name, offset] : f->locals) {
            ZpSymNode n;
            if (GetSymNodeById(offset, n) && (n.kind == ZK_FVR || n.kind == ZK_UFV)) f->variables.Add(n);
        }
    }
    if (flags & 4) {
        for (const auto& [name, offset] : f->locals) {
            ZpSymNode n;
            if (GetSymNodeById(offset, n) && n.address == 0) f->variables.Add(n);
        }
    }
    f->variableFlags = flags;
    out = &f->variables;
}

// Each id's ranges are built once and kept, so the pointer stays valid while the cache entry
// lives. Later changes to the function record do not show, so steps that alter addresses, such as
// TakeOutOfLineCopies, have to come before the first call. A label gets one range from its address
// and size.
void CZpElfDwarf::GetIRangesOfFunction(uint64_t id, ZpArray<ZpRangeInf>*& out) {
    auto c = m_rangeCache.find(id);
    if (c != m_rangeCache.end()) {
        out = c->second.get();
        return;
    }
    auto ranges = std::make_unique<ZpArray<ZpRangeInf>>();
    if (id & kZpLabelIdBase) {
        auto it = LabelNodes().find(id);
        if (it != LabelNodes().end())
            ranges->Add({it->second.address, it->second.address + it->second.size,
                               static_cast<uint64_t>(static_cast<uint32_t>(it->second.space))});
    } else {
        ZpFncInf* f = getFncInf(id);
        if (f->ranges.empty()) ranges->Add({f->address, f->address + f->size, f->space});
        else
            for (const auto& r : f->ranges) ranges->Add(r);
    }
    out = ranges.get();
    m_rangeCache[id] = std::move(ranges);
}

// The types follow the declaration order that SortParameters establishes, not the order of the
// params map. Parameters without a stored node are left out. The caller gets a copy of the cached
// list.
void CZpElfDwarf::GetDParamtersTypesOfFunction(uint64_t id, std::vector<uint64_t>& out) {
    auto c = m_paramTypeCache.find(id);
    if (c != m_paramTypeCache.end()) {
        out = *c->second;
        return;
    }
    ZpFncInf* f = getFncInf(id);
    std::vector<ZpSymNode> nodes;
    for (const auto& [name, offset] : f->params) {
        ZpSymNode n;
        if (GetSymNodeById(offset, n)) nodes.push_back(n);
    }
    SortParameters(nodes.begin(), nodes.end());
    auto types = std::make_unique<std::vector<uint64_t>>();
    for (const auto& n : nodes) types->push_back(n.typeId);
    out = *types;
    m_paramTypeCache[id] = std::move(types);
}

bool CZpElfDwarf::GetDSymbolNode(const char* symbol, const char* file, const char* function, ZpSymNode& out,
                                 bool exactFile, bool all) {
    (void)function;
    (void)all;
    uint64_t nameId = 0;
    if (!symbol || !m_nameMap || !m_nameMap->FindIdOut(symbol, nameId)) return false;
    // The per-file search needs the source records of the line layer.
    if (file && *file && exactFile) return false;
    // Functions and variables match when the plain ids agree, whatever the flag bits. The label
    // search further down ignores only the static bit. Functions come before variables and
    // variables before labels, so a name used by several gives the first.
    auto plainEq = [&](const ZpSymNode& n) { return (n.nameId & kZpPlainIdMask) == (nameId & kZpPlainIdMask); };
    ZpNodeList* functions = nullptr;
    GetNFunctions(functions, true);
    for (const auto& n : *functions)
        if (plainEq(n)) return out = n, true;
    for (const auto& n : m_lists[ZL_VAR])
        if (plainEq(n)) return out = n, true;
    if (IsAnalyzable())
        for (const auto& n : m_labels)
            if ((n.nameId & ~kZpStaticNameBit) == (nameId & ~kZpStaticNameBit)) return out = n, true;
    return false;
}

ZpArray<Zp_Dasm>& CZpElfDwarf::DisAssembleForFunc(const ZpSymNode& function) {
    return DisAssembleForFunc(function.m_Id);
}

ZpArray<Zp_Dasm>& CZpElfDwarf::DisAssembleForFuncForComparison(const ZpSymNode& function) {
    return DisAssembleForFuncForComparison(function.m_Id);
}

// The gate for the listing calls below: it raises when the node or the analyser is missing, so
// they can use m_mpu without a test of their own. Kinds of the first group also need an address
// other than 0, or -2980 is raised; those of the second pass without one.
const ZpSymNode& CZpElfDwarf::DisassemblableNode(uint64_t id) {
    const ZpSymNode* n = StoredNode(id);
    if (!n || !m_mpu) ZP_SYM_RAISE(-2981);
    const uint8_t k = FoldSymbolKind(n->kind);
    if (k == 14 || k == 15 || k == 24 || k == 57 || k == 58) {
        if (n->address == 0) ZP_SYM_RAISE(-2980);
    } else if (!(k == 16 || k == 18 || k == 25 || k == 27)) {
        ZP_SYM_RAISE(-2981);
    }
    return *n;
}

// The node is checked before the analyser is reached.
// The listings come from the analysis, which a reopened project runs on
// first use: a listing asked for meanwhile waits for it.
ZpArray<Zp_Dasm>& CZpElfDwarf::DisAssembleForFunc(uint64_t id) {
    const ZpSymNode& node = DisassemblableNode(id);
    const auto analysed = MpuAnalysedLock(*m_mpu);
    return m_mpu->DisAssembleForFunc(node);
}

// Removes the comparison copy kept here and the analyser's own listing under one lock, so no
// caller sees just one of them gone. References that DisAssembleForFuncForComparison returned for
// this id end here.
void CZpElfDwarf::ForgetFuncListing(uint64_t id) {
    if (!m_mpu) return;
    const auto held = MpuStateLock(*m_mpu);
    m_dasmCache.erase(id);
    m_mpu->ForgetFuncListing(id);
}

bool CZpElfDwarf::FuncAsmTexts(const ZpSymNode& function, std::vector<std::string_view>& texts) {
    const ZpSymNode& node = DisassemblableNode(function.m_Id);
    const auto analysed = MpuAnalysedLock(*m_mpu);
    return m_mpu->FuncAsmTexts(node, texts);
}

bool CZpElfDwarf::DecodeFuncAsmTexts(const ZpSymNode& function, std::string& own, std::vector<std::string_view>& texts) {
    const ZpSymNode& node = DisassemblableNode(function.m_Id);
    // Makes sure that the analysis has run but keeps no lock object for the decoding, unlike
    // FuncAsmTexts just above. The caller supplies the string own along with the list of views.
    EnsureMpuAnalysed(*m_mpu);
    return m_mpu->DecodeFuncAsmTexts(node, own, texts);
}

// The analyser counts without the analysis where it can: a reopened project
// counts its instructions without simulating and listing every function.
bool CZpElfDwarf::CountFuncAsmLines(const ZpSymNode& function, int64_t& count) {
    const ZpSymNode& node = DisassemblableNode(function.m_Id);
    return m_mpu->CountFuncAsmLines(node, count);
}

ZpArray<Zp_Dasm>& CZpElfDwarf::DisAssembleForFuncForComparison(uint64_t id) {
    // Fetched before the lock below is taken, because DisAssembleForFunc takes the same lock
    // itself and has let it go by the time it returns.
    ZpArray<Zp_Dasm>& lines = DisAssembleForFunc(id);
    const auto analysed = MpuAnalysedLock(*m_mpu);
    auto c = m_dasmCache.find(id);
    if (c != m_dasmCache.end()) return *c->second;
    auto copy = std::make_unique<ZpArray<Zp_Dasm>>();
    for (const Zp_Dasm& l : lines) {
        // Works on a copy, so the plain listing keeps its text. A line changes only where the
        // analyser supplies a comparison form; the rest are taken over as they are, and both
        // listings have the same number of lines.
        Zp_Dasm d = l;
        std::string form;
        if (!d.asmText.empty() && m_mpu->CompareOperands2(d.asmText, form, 1)) d.asmText = form;
        copy->Add(d);
    }
    ZpArray<Zp_Dasm>& result = *copy;
    m_dasmCache[id] = std::move(copy);
    return result;
}

// ---- the code analyser's address queries ----

void CZpElfDwarf::GetProgramAddressRange(uint64_t& low, uint64_t& high) {
    // These address queries need an analyser, whose absence raises -2978; they do not make one
    // themselves.
    if (!m_mpu) ZP_SYM_RAISE(-2978);
    m_mpu->GetProgramAddressRange(low, high);
}

bool CZpElfDwarf::GetPrevAddr(const Zp_Addr& address, uint64_t& previous) {
    if (!m_mpu) ZP_SYM_RAISE(-2978);
    return m_mpu->GetPrevAddr(address, previous);
}

void CZpElfDwarf::DisAssemble(Zp_Addr& address, unsigned& count, ZpArray<Zp_Dasm>& out, void* callback) {
    if (!m_mpu) ZP_SYM_RAISE(-2978);
    // The analysers take a signed count; a larger one asks for everything.
    const int32_t n = count > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(count);
    const auto analysed = MpuAnalysedLock(*m_mpu);
    // The callback is not called here. Only whether it was given is passed on, as a flag.
    m_mpu->DisAssemble(address, n, out, callback != nullptr);
}

// Looks up the nodes linked to this one by its id; without an entry the result is empty. With all
// false, only ids in the narrowed list of unique functions stay, in their linked order.
std::vector<uint64_t> CZpElfDwarf::GetNodesByName(const ZpSymNode& node, bool all) {
    auto it = m_linkedLists.find(node.m_Id);
    if (it == m_linkedLists.end()) return {};
    if (all) return it->second;
    std::set<uint64_t> narrowed;
    for (const ZpSymNode& n : m_narrowedLists[ZL_FNC_UNIQUE]) narrowed.insert(n.m_Id);
    std::vector<uint64_t> out;
    for (uint64_t id : it->second)
        if (narrowed.count(id)) out.push_back(id);
    return out;
}
