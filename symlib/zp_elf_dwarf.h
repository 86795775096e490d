// ELF/DWARF object-module reader: the ELF header, the section table, the
// symbol walk, the address-to-symbol map and the queries resting on them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>


#include "mpu.h"
#include "mpu_dwarf_source.h"
#include "mpu_dumper/mpu_generic.h"
#include "mpu_reader.h"
#include "zp_dwarf_func.h"
#include "zp_dwarf_line.h"
#include "zp_dwarf_symbols.h"
#include "zp_dwarf_unit.h"
#include "zp_mem_mng.h"
#include "zp_obj_module_format.h"
#include "zp_str_id_map.h"

struct ZpElfHeader {
    uint8_t ident[16] = {};
    uint16_t type = 0;
    uint16_t machine = 0;
    uint32_t version = 0;
    uint64_t entry = 0;
    uint64_t phoff = 0;
    uint64_t shoff = 0;
    uint32_t flags = 0;
    uint16_t ehsize = 0;
    uint16_t phentsize = 0;
    uint16_t phnum = 0;
    uint16_t shentsize = 0;
    uint16_t shnum = 0;
    uint16_t shstrndx = 0;
    uint32_t addrSize = 0;
};

// ELF64 layout for both classes; ELF32 headers are widened.
struct ZpElfSecHdr {
    uint32_t name = 0;
    uint32_t type = 0;
    uint64_t flags = 0;
    uint64_t addr = 0;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t link = 0;
    uint32_t info = 0;
    uint64_t align = 0;
    uint64_t entsize = 0;
};

struct ZpElfSym {
    uint32_t name = 0;
    uint8_t info = 0;
    uint8_t other = 0;
    uint16_t shndx = 0;
    uint64_t value = 0;
    uint64_t size = 0;
    uint8_t Type() const { return info & 0xF; }
    uint8_t Bind() const { return info >> 4; }
};

// File offset and size of a section of interest; size 0: absent.
struct ZpSecLoc {
    uint64_t offset = 0;
    uint64_t size = 0;
};

struct ZpSecSubEntry {
    std::unique_ptr<ZpLabelList> labels;
    std::unique_ptr<ZpMappingSymList> mapping;
};

struct ZpAddrSymBiMap;  // zp_name_maps.h

struct ZpAddrLabel {
    uint64_t labelId = 0;
    uint64_t nameId = 0;
};

// Address -> first label, kept in one open-addressing array: a hash node
// per label would cost more than the label's own record here.
class ZpAddrLabelMap {
public:
    using value_type = std::pair<uint64_t, ZpAddrLabel>;
    class const_iterator {
    public:
        const_iterator(const ZpAddrLabelMap* map, size_t slot) : m_map(map), m_slot(slot) { Skip(); }
        const value_type& operator*() const { return m_map->m_slots[m_slot]; }
        const value_type* operator->() const { return &m_map->m_slots[m_slot]; }
        const_iterator& operator++() {
            ++m_slot;
            Skip();
            return *this;
        }
        bool operator==(const const_iterator& o) const { return m_slot == o.m_slot; }

    private:
        void Skip() {
            while (m_slot < m_map->m_used.size() && !m_map->m_used[m_slot]) ++m_slot;
        }
        const ZpAddrLabelMap* m_map;
        size_t m_slot;
    };

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, m_used.size()}; }
    const_iterator find(uint64_t address) const;
    const ZpAddrLabel& at(uint64_t address) const;  // std::out_of_range when absent
    ZpAddrLabel& operator[](uint64_t address) { return *TryEmplace(address, ZpAddrLabel{}).first; }
    // The entry at the address and whether it was made now (an entry there
    // already keeps its value).
    std::pair<ZpAddrLabel*, bool> TryEmplace(uint64_t address, const ZpAddrLabel& value);
    // Room for count entries without growing.
    void reserve(size_t count);
    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }

private:
    size_t Slot(uint64_t address) const;  // its slot, or the empty one where it goes
    void Rehash(size_t slots);

    std::vector<value_type> m_slots;
    std::vector<uint8_t> m_used;
    size_t m_count = 0;
    int m_shift = 64;
};

class CZpElfDwarf;
using ZpMpuFactory = std::function<std::unique_ptr<Mpu>(CZpElfDwarf*)>;
// ELF machine numbers of the machines with an analyser.
enum ZpElfMachine : uint32_t {
    kZpEmX86 = 3,
    kZpEmV800 = 36,
    kZpEmArm = 40,
    kZpEmSh = 42,
    kZpEmTriCore = 44,
    kZpEmX86_64 = 62,
    kZpEmRx = 173,
    kZpEmAArch64 = 183,
    kZpEmRl78 = 197,
};
// One machine of the registry: its name for texts, the processor kind the
// program object answers, whether its tools put veneers between functions,
// and its analyser, which the analyser's own file puts in.
struct ZpMpuEntry {
    const char* name = "";
    uint16_t programKind = 0;
    bool veneers = false;
    ZpMpuFactory make{};
    // The analyser lists the code with an outside dumper, which may start
    // before the analysis of a build whose analysis follows other work.
    bool listsAtOpen = false;
};
// ELF machine number -> entry: the one list of the machines the reader
// analyses; a machine without an entry or an analyser is unsupported.
std::map<uint32_t, ZpMpuEntry>& ZpMpuFactoryTable();
// The registry's entry of a machine, or null for one it does not list.
const ZpMpuEntry* ZpMpuMachine(uint32_t machine);
// The registry's name of a machine, or null for one it does not list.
const char* ZpMpuMachineName(uint32_t machine);
// Puts the ELF reader into the program object's reader table.
void ZpRegisterElfReader();
// Relocatable files are refused unless this is set (never by the program).
bool& ZpAllowRelocatable();

constexpr uint64_t kZpLabelIdBase = 1ull << 56;

class CZpElfDwarf : public CZpObjModuleFormat, public MpuReader, public MpuInlineSource,
                    public MpuDwarfSource {
public:
    explicit CZpElfDwarf(const std::string& path);
    ~CZpElfDwarf() override;
    CZpElfDwarf(const CZpElfDwarf&) = delete;
    CZpElfDwarf& operator=(const CZpElfDwarf&) = delete;

    void SetStrIdMaps(CZpStrIdMap* types, CZpStrIdMap* names, CZpStrIdMap* attrs, CZpStrIdMap* paths) override;
    void SetMpuParam(int32_t value) override;
    void SetMpuOption(int32_t value) override;
    void PreAnalysis() override;
    void MakeMpuClass(bool listingNeeded = false, bool behind = false);
    void BeginListingEarly() override;
    void ListingWaitBegins() override;
    void WhileListingWaits(const std::function<bool()>& listed) override;
    void CloseFile() override;
    // Lets go of the line section once the open has read what it needs.
    void ReleaseLineImage() override;

    // ELF layer.
    int ReadElfHeader();
    int GetSectionHeader(uint32_t index, ZpElfSecHdr& out);
    int ReadSectionHeaders();
    // Bytes of the analysers' image of a loadable section: its size rounded up
    // to its alignment (the alignment when the size is smaller); an alignment
    // that is no power of two counts as 1.
    static uint64_t ImageSizeOf(const ZpElfSecHdr& h);
    void MakeSecSymNode();
    void ReadSymtabSection();
    int GetNextElfSymbol(uint64_t& cursor, ZpElfSym& sym, std::string* name);
    int GetNextSectionEntry(const ZpElfSecHdr& section, uint64_t& cursor, const uint8_t*& entry, int32_t window);
    bool IsBigEndian() const override;
    uint32_t Read32(const uint8_t* p) const;
    uint64_t Read64(const uint8_t* p) const;
    uint64_t ReadAddr(const uint8_t* p) const;
    void MakeAddrSymIdBiMap();
    // Marks the code labels no read DWARF function covers (library code of
    // skipped units, assembly, objects without debugging information): they
    // stand as functions of their own, as in a file without DWARF.
    void MarkCodeWithoutDwarf();
    // A function gcc inlined and also compiled out of line, whose copy has a
    // symbol but no debugging entry of its own, takes that symbol's code.
    void TakeOutOfLineCopies();
    // The unit's ranges at a .debug_ranges offset, rebased on the unit's base
    // address (its low address, 0 without one), appended to out.
    void ReadRangeList(uint64_t unitBase, std::vector<ZpRangeInf>* out, uint32_t offset);
    // Line-layer queries: answered once the line tables exist.
    int GetDSrcName(const Zp_Addr& address, const char*& path);
    int GetDSrcName(uint64_t address, const char*& path) override { return GetDSrcName(Zp_Addr{address, 0}, path); }
    bool FindSourceOfAddress(const Zp_Addr& address, ZpSrcInf*& source);
    bool GetNodeContainingAddr(uint64_t address, uint64_t& id, uint8_t& kind);
    bool IsExecutableSection(int64_t index) const;

    // Address queries.
    uint64_t GetSymNodeIdByAddr(uint64_t address, int mode) override;
    uint64_t GetAddrSymId(uint64_t address, int mode) override;
    bool GetNSymbolNode(uint64_t address, ZpSymNode& out, int containing) override;
    const char* GetNSymName(uint64_t address, uint32_t& offset, int mode);
    // The name text out; the result is the offset into the symbol.
    int GetNSymName(uint64_t address, const char*& text, int mode) override;
    bool GetDStrOfLocInFunc(const Zp_Addr& address, std::string& text, const char*& path) override;

    // Rules of the symbol walk.
    bool AcceptLabelName(const ZpElfSym& sym, std::string_view name, uint32_t& prefix) const;
    bool SetLabelName(const char* name, ZpSymNode& node, uint32_t prefix);
    bool IsVeneerName(std::string_view name) const;
    static bool IsSectionLikeName(std::string_view name);

    // Queries.
    void GetNFunctions(ZpNodeList*& out, bool all) override;
    void GetNVeneerFunctions(ZpNodeList*& out) override;
    bool IsVeneer(uint64_t id) const override;
    bool IsCodeWithoutDwarf(uint64_t id) const override { return m_codeWithoutDwarf.count(id) != 0; }
    std::string SkippedUnitsText() const override;
    bool HasVeneerFunctions() const override { return m_veneerPossible; }
    uint16_t GetMpuProgramKind() const override;
    void MakeFormatText(std::string& out) const;
    bool FindSectionHeaderByKind(int code, ZpElfSecHdr& out);
    // The first section node whose non-zero section index is where.space.
    bool FindSectionNodeByIndex(const Zp_Addr& where, ZpSymNode& out) const;
    const ZpElfSecHdr* FindSectionHeaderByName(std::string_view name);
    int GetSectionNameText(uint32_t offset, std::string& out);
    // Function records and the queries on them.
    ZpFncInf* getFncInf(uint64_t id);
    void GetDVariablesInFunction(uint64_t id, ZpNodeList*& out, int32_t flags) override;
    void GetIRangesOfFunction(uint64_t id, ZpArray<ZpRangeInf>*& out) override;
    void GetDParamtersTypesOfFunction(uint64_t id, std::vector<uint64_t>& out) override;
    std::vector<uint64_t> GetNodesByName(const ZpSymNode& node, bool all) override;
    bool HasInlineInfo() const override { return m_dsym.inlinePresent || m_programInf.InlineInf; }
    // Static member entry -> entry of its defining variable.
    const std::map<uint64_t, uint64_t>* GetRefMap() const override { return &m_refMap; }
    bool GetDSymbolNode(const char* symbol, const char* file, const char* function, ZpSymNode& out, bool exactFile,
                        bool all) override;
    ZpArray<Zp_Dasm>& DisAssembleForFunc(const ZpSymNode& function) override;
    ZpArray<Zp_Dasm>& DisAssembleForFuncForComparison(const ZpSymNode& function) override;
    ZpArray<Zp_Dasm>& DisAssembleForFunc(uint64_t id);
    ZpArray<Zp_Dasm>& DisAssembleForFuncForComparison(uint64_t id);
    void ForgetFuncListing(uint64_t id) override;
    bool FuncAsmTexts(const ZpSymNode& function, std::vector<std::string_view>& texts) override;
    bool DecodeFuncAsmTexts(const ZpSymNode& function, std::string& own, std::vector<std::string_view>& texts) override;
    bool CountFuncAsmLines(const ZpSymNode& function, int64_t& count) override;
    bool IsLoadedAddress(uint64_t address) override;
    template <class It>
    void SortParameters(It first, It last);
    // The code analyser's answers; -2978 before an analyser exists.
    void GetProgramAddressRange(uint64_t& low, uint64_t& high) override;
    bool GetPrevAddr(const Zp_Addr& address, uint64_t& previous) override;
    void DisAssemble(Zp_Addr& address, unsigned& count, ZpArray<Zp_Dasm>& out, void* callback) override;
    // The analyser's instruction comparison and comment start.
    bool CompareDisASM(const char* first, const char* second, bool flag) override;
    bool GetCommentStartInCompareDisASM(const char*& text) override;
    bool GetCommentStartInCompareDisASM(const char16_t*& text) override;

    // MpuReader.
    uint8_t GetElfClass() const override { return m_hdr.ident[4]; }
    uint32_t GetElfMachine() const override { return m_hdr.machine; }
    bool GetSymNodeById(uint64_t id, ZpSymNode& out) const override;
    bool GetSymNodeById(uint64_t id, ZpSymNode& out) override { return std::as_const(*this).GetSymNodeById(id, out); }
    bool IsIdInSet(uint64_t id) const override { return !m_grepEnabled || IsInNarrowedFunctionSet(id); }
    bool IsIdInSecondSet(uint64_t id) const override { return !m_grepEnabled || IsInNarrowedVariableSet(id); }
    bool GetNextSymNode(const ZpLabelList* labels, ZpSymNode& node, ZpSymNode& next, int64_t& cursor) override;
    int CountLoadableSections(int32_t* total, int32_t* executable, int32_t* writable) override;
    int LoadSectionImages(MpuMemRegion* regions, int32_t count) override;
    uint32_t GetDemangleOption() const override { return m_demangleFlags; }
    const char* LoadDemangler(const char* name, uint32_t option) override { return ::LoadDemangler(name, option); }

    ZpNodeMap& SymNodes() { return *m_nodeMaps[0]; }
    ZpNodeMap& LabelNodes() { return *m_nodeMaps[1]; }
    const ZpNodeMap& SymNodes() const { return *m_nodeMaps[0]; }
    const ZpNodeMap& LabelNodes() const { return *m_nodeMaps[1]; }

    // ---- DWARF low layer: units, entries, compiler, line programs ----
    // Section check and unit scan; clears the debug-info flag without DWARF.
    void CheckDwarfSections(int skipSourceInfo);
    // The section check and window loading alone; the debug-info flag.
    bool OpenDwarfSections();
    void ReadCompUnitHeaderAndDie(int skipSourceInfo);
    // The name of the version-5 unit at the offset (its unit DIE only), or
    // empty when its entry does not give one in a form read here.
    std::string Version5UnitName(uint32_t unitOffset, uint32_t unitEnd) const;
    // The text at an offset of .debug_line_str (only the version-5 unit names use it).
    std::string LineStrAt(uint64_t offset) const;
    // The header at offset (moved past filler bytes); a cursor on the byte
    // after it that ends with the unit (or the section).
    ZpDwarfCursor read_cu_header(uint32_t& offset, int32_t window);
    // The unit entry at the cursor, which moves past it.
    void read_comp_unit_die_abbrev(ZpCompUnitInf& unit, ZpDwarfCursor& cursor);
    // The entry at offset; the offset of the next entry.
    uint32_t read_full_die(die_info& die, uint32_t offset, int32_t window = 6);
    // One value at the cursor, which moves past it; a short read is -2997.
    void read_attribute(attribute& attr, const attr_abbrev& abbrevEntry, ZpDwarfCursor& cursor);
    void read_indirect_attr(attribute& attr, ZpDwarfCursor& cursor);
    // A cursor on .debug_info up to end, with the current unit's sizes.
    ZpDwarfCursor InfoCursor(uint64_t end) const;
    // The offset after the entry's subtree (also stored in *offset).
    uint32_t skip_die_subtree(const die_info& die, uint32_t* offset = nullptr);
    const char* dwarf_str_at(uint64_t offset);
    void load_abbrev_table(uint32_t offset);
    // The loaded table's abbreviation of a code, or null.
    const abbrev_entry* FindAbbrev(uint64_t code) const;
    // Evaluates a block attribute with this file's address size and order.
    uint64_t eval_location_expr(const attribute& block, location_result& out) const;
    // The unit holding a .debug_info offset, or null.
    ZpCompUnitInf* FindUnitOfOffset(uint64_t offset);
    // Source numbering of the symbol layer (a no-op until it is linked in).
    void AssignSourceNumbers();

    // Compiler identification.
    void IdentifyCompilerFromFirstUnit();
    void DetectTriCoreCompiler();
    void IdentifyCompilerFromProducers(int skipSourceInfo);
    void AddProducer(const char* producer);
    void AddCompileDirectory(const char* dir);
    static bool IsArmccProducer(std::string_view text);
    static bool IsGhsProducer(std::string_view text);
    static bool IsGnuProducer(std::string_view text);
    static bool IsIarProducer(std::string_view text);
    static bool IsRenesasProducer(std::string_view text);
    static bool IgnoresInlineAttribute(std::string_view text);
    static int LanguageOfUnit(const ZpCompUnitInf& unit);
    int LanguageFromUnitName(uint32_t dieOffset);
    int UnitLanguage(const ZpCompUnitInf& unit);  // by the producer's rule
    uint16_t GetProgramKind() const override { return m_compilerCode; }
    bool IsHighTecCompiler() const override { return m_hightec; }

    // Source records.
    void MakeOrSetSrcInf(ZpCompUnitInf* unit, ZpSrcInf*& out);
    ZpSrcInf* getSrcInf(uint64_t id);

    // Line programs.
    // The line section, read whole on first use.
    struct ZpLineImage {
        std::shared_ptr<const uint8_t[]> data;
        uint32_t size = 0;
    };
    ZpLineImage LineImage();
    // The header at the cursor (on the image), left on the first include
    // directory; the header keeps the image.
    bool read_line_program_header(const ZpLineImage& image, ZpDwarfCursor& cursor, ZpLineHeader& header);
    // A cursor on the line image at offset, with the ELF class's address size.
    ZpDwarfCursor LineCursor(const ZpLineImage& image, uint32_t offset) const;
    int find_line_file_entry(uint32_t stmt, int mode, std::string& name, uint32_t& fileNo, ZpLineHeader& header,
                             const char* compDir);
    int run_line_program_step(ZpLineState& state, const ZpLineHeader& header);
    void CollectSourceLines(ZpSrcInf* source, ZpCompUnitInf* unit, bool withRange);
    // The unit's line program for the source: begin() once the unit names
    // its file, then step(state, result, own file number) after each step
    // that gave a row (0) or ended a sequence (1); false when it names none.
    template <class Begin, class Step>
    bool RunSourceLines(ZpSrcInf* source, ZpCompUnitInf* unit, Begin begin, Step step);
    bool IsLineRow(const ZpLineState& state) const;
    // The units MakeSourceLines reads the source's rows from.
    std::vector<ZpCompUnitInf*> UnitsOfSourceLines(ZpSrcInf* source);
    void MakeSourceLines(ZpSrcInf* source);
    int64_t CountSourceLines(ZpSrcInf* source);
    const std::vector<int64_t>& UnitFileRows(const ZpCompUnitInf* unit, const ZpLineHeader& h);
    void MakeIncFilesInf(ZpSrcInf* source, ZpCompUnitInf* unit);
    uint64_t MakeIncludeFileNode(const std::string& path, ZpSrcInf* source);
    void GetUnitSourcePath(ZpCompUnitInf* unit, std::string& lower, std::string& cased);
    uint64_t GetFunctionStartFile(const ZpFncInf& function);
    bool get_line_file_entry_name(uint32_t stmt, uint32_t fileNo, std::string& name, std::string& dir);
    static size_t AppendPathComponent(std::string& path, const char* component);
    static bool IsNotSourceFileName(const char* name);
    static void SortLineRecords(ZpArray<ZpLineInf>& table);

    // Source and line queries.
    void GetDIncfilesInSrc(uint64_t sourceId, ZpNodeList*& out) override;
    void GetDLinesOfSource(const char* path, ZpArray<ZpLineInf>*& out) override;
    void GetDLinesOfSource(uint64_t id, ZpArray<ZpLineInf>*& out) override;
    bool CountDLinesOfSource(const char* path, int64_t& count) override;
    void CountSourceLinesAhead() override;
    bool GetDSrcNameFromFileName(const char* name, const char*& path, bool all) override;
    bool FindLineOfAddress(ZpSrcInf* source, uint64_t address, ZpLineInf& out, bool other);
    bool GetLineOfAddress(ZpSrcInf* source, uint64_t address, ZpLineInf& out, int mode);
    bool FindAddressOfLine(ZpSrcInf* source, int32_t line, uint64_t& address, uint64_t& second);
    bool FindAddressesOfLine(ZpSrcInf* source, int32_t line, std::vector<std::pair<uint64_t, uint64_t>>& out);
    bool GetLineRangeOfSource(ZpSrcInf* source, uint32_t& first, uint32_t& last);
    bool FindLineOfNode(ZpSrcInf* source, const ZpSymNode& node, ZpLineInf& out, bool other);
    void GetDeclFromLines(const ZpSymNode& node, Zp_Decl& out);
    static size_t CommonSuffixLength(const char* given, const char* candidate, size_t matched);
    int GetDSrcInfo(const char* const& path, ZpRangeInf& range, unsigned& first, unsigned& last) override;
    int GetDAddress(const char* path, int32_t line, uint64_t& address, int) override;
    bool GetDAddrsOfFileLine(const char* path, int32_t line, std::vector<uint64_t>& out) override;
    int GetDLine(const Zp_Addr& address, const char*& path, uint64_t& fileId, int32_t& line, int mode) override;

    // Seams of the symbol layer, filled by it (and by tests until it lands):
    // the declared file number of a unit's first function with code, and
    // the declaration of an entry. Without them a plain reading is used.
    std::function<bool(const ZpCompUnitInf&, uint32_t&)> m_findFirstFunctionDeclFile;
    std::function<bool(uint32_t, Zp_Decl&)> m_getDeclOfDieOffset;
    bool FindFirstFunctionDeclFileOrPlain(const ZpCompUnitInf& unit, uint32_t& fileNo);
    bool GetDeclOfDieOffsetOrPlain(uint32_t offset, Zp_Decl& out);

    // DWARF state.
    std::unique_ptr<ZPMemMng> m_mem = std::make_unique<ZPMemMng>();
    using CompUnitPositions = CompUnitPositionsT<ZpCompUnitInf, ZpSrcInf>;
    std::unique_ptr<CompUnitPositions> m_cuPositions;
    std::vector<std::unique_ptr<ZpCompUnitInf>> m_units;
    ZpCompUnitInf* m_entryUnit = nullptr;  // of the last entry read
    // The entry lock for one read, taken unless this thread holds it for a
    // whole step: the symbol step reads some 400,000 entries, and a lock and
    // unlock apiece (even as the lock's owner) were a tenth of its work.
    class EntryReadLock {
    public:
        explicit EntryReadLock(CZpElfDwarf& r)
            : m_lock(r.EntryHeldHere() ? nullptr : &r.EntryLock()) {
            if (m_lock) m_lock->lock();
        }
        ~EntryReadLock() {
            if (m_lock) m_lock->unlock();
        }
        EntryReadLock(const EntryReadLock&) = delete;
        EntryReadLock& operator=(const EntryReadLock&) = delete;

    private:
        std::recursive_mutex* m_lock;
    };
    // The entry lock held by this thread for a whole step; another thread's
    // read waits for the step's end.
    class EntryStepHold {
    public:
        explicit EntryStepHold(CZpElfDwarf& r) : m_reader(r) {
            r.EntryLock().lock();
            m_before = r.m_entryHolder.exchange(std::this_thread::get_id(), std::memory_order_relaxed);
        }
        ~EntryStepHold() {
            m_reader.m_entryHolder.store(m_before, std::memory_order_relaxed);
            m_reader.EntryLock().unlock();
        }
        EntryStepHold(const EntryStepHold&) = delete;
        EntryStepHold& operator=(const EntryStepHold&) = delete;

    private:
        CZpElfDwarf& m_reader;
        std::thread::id m_before;
    };
    // Only the holding thread ever reads its own id here.
    bool EntryHeldHere() const {
        return m_entryHolder.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }
    std::atomic<std::thread::id> m_entryHolder{};
    const uint8_t* m_abbrevData = nullptr;
    uint32_t m_abbrevSize = 0;
    const uint8_t* m_infoData = nullptr;
    uint32_t m_infoSize = 0;
    const uint8_t* m_dstrData = nullptr;
    uint32_t m_dstrSize = 0;
    uint32_t m_dstrTextEnd = 0;  // one past the last NUL: a text starting below it ends inside
    bool m_dstrTried = false;
    // The loaded table: small codes (all that compilers write) by index,
    // larger ones in hash buckets.
    std::vector<const abbrev_entry*> m_abbrevByCode;
    abbrev_entry* m_abbrevBuckets[121] = {};
    uint32_t m_loadedAbbrevOffset = 0xFFFFFFFFu;
    bool m_abbrevTableLoaded = false;
    // Current unit: of the most recently read header or entry.
    uint32_t m_cuLength = 0;
    uint16_t m_cuVersion = 0;
    uint32_t m_cuAbbrevOffset = 0;
    uint8_t m_cuAddrSize = 0;
    uint32_t m_cuOffset = 0;
    bool m_cuIsV5 = false;
    bool m_dwarfVersion[5] = {};
    // Compiler identification.
    std::string m_producerText;
    std::vector<std::pair<uint64_t, std::string>> m_compDirs;
    std::string m_compDirText;
    bool m_armcc = false, m_renesas = false, m_ignoreInline = false, m_gnuX64 = false, m_gnu = false;
    bool m_hightec = false, m_armMachine = false, m_cppPresent = false;
    uint16_t m_compilerCode = 0;
    bool m_importsMerged = false;
    // Sources and lines.
    std::unique_ptr<ZpSrcpMap> m_srcpMap;
    // Row counts of the sources whose tables are not made (the metrics ask
    // twice), kept in the database so that a reopen need not run the line
    // programs; the lock, as a save may read them while a count adds one.
    std::unordered_map<const ZpSrcInf*, int64_t> m_sourceLineCounts;
    // A unit's line rows by file number, from one run of its line program
    // that serves every source of the unit; under the same lock.
    std::unordered_map<const ZpCompUnitInf*, std::vector<int64_t>> m_unitFileRows;
    std::mutex m_sourceLineCountsLock;
    std::map<uint64_t, uint64_t> m_incFileNmIdMap;    // IncFileNmIdMap: path id -> include node id
    std::map<uint64_t, uint64_t> m_fileNmOrgNmIdMap;  // FileNmOrgNmIdMap: lower-cased -> case-kept path id
    ZpLineImage m_line;
    std::mutex m_lineLock;
    bool m_lineTried = false;
    bool m_lineFormatLogged = false;
    bool m_lineDamageLogged = false;
    // Where each function's first row lies, for the last unit asked: one
    // walk of its program serves all of its functions.
    struct StartFileIndex {
        const ZpCompUnitInf* unit = nullptr;
        struct Row {
            uint64_t address;
            uint32_t index;  // of the first row at the address
            uint32_t file;
        };
        std::vector<Row> firstRows;             // by address
        std::vector<int64_t> lastRowWithLine;   // by file number: the last row of that file with a line
    } m_startFileIndex;
    void BuildStartFileIndex(const ZpCompUnitInf* unit, const ZpLineHeader& header);
    // Logs, once per reader, a header whose fields or tables no producer writes.
    void CheckLineHeader(const ZpLineHeader& header);
    std::set<uint64_t> m_selectedSourceIds;  // sources chosen for analysis (narrowing)
    // ---- end of the DWARF low layer ----

    // ---- DWARF symbols, names, types and classes ----
    // Symbols from the entries.
    void MakeSymbolNodes();
    // Function nodes at the address of a gcc clone's symbol take its name.
    void NameClonesAsTheSymbolTable();
    void MakeSymbols();
    void MakeTypedefNameMap();
    void MakeDefFuncSymNodes();
    void DetermineFileToWhichVariableBelongs();
    void setSrcNoToSrcInf(uint32_t number, const char* path);
    uint32_t MakeFunctionSymbol(die_info& die, bool memberFunction, ZpClassInf* cls, ZpFncInf** made = nullptr);
    uint32_t MakeInlineSymbol(die_info& die);
    ZpFncInf* MakeFncInf(const die_info& die, bool memberFunction = false, ZpClassInf* cls = nullptr);
    ZpFncInf* MakeFncInfByAddress(const die_info& die, const ZpDieDecl& decl, bool memberFunction, ZpClassInf* cls);
    ZpFncInf* CreateFncInf(const die_info& die, const ZpDieDecl& decl, bool memberFunction, ZpClassInf* cls);
    void SetFncInfFromDie(ZpFncInf* f, const die_info& die, const ZpDieDecl& decl);
    // The first piece of DW_AT_ranges, or the pc attributes; with `pieces`,
    // every piece of DW_AT_ranges as well (empty for the pc form).
    bool GetDieAddressRange(const die_info& die, uint64_t& start, uint64_t& size, uint32_t& space,
                            std::vector<ZpRangeInf>* pieces = nullptr);
    void MakeGlobalVariable(const die_info& die);
    bool IsStaticVariableDie(const die_info& die);
    bool HasStaticLocation(const die_info& die);
    bool GetStaticAddress(const die_info& die, uint64_t& address);
    bool IsExternalDie(const die_info& die);
    bool IsArtificialDie(const die_info& die, bool thisRule = true);
    bool IsDeclarationDie(const die_info& die);
    void MakeLocalVariable(const die_info& die, ZpFncInf* f);
    void MakeParameter(const die_info& die, ZpFncInf* f, int* counter = nullptr);
    void MakeDefaultParameters(uint32_t offset, ZpFncInf* f);
    // The post-step's loop: functions without start, size and parameters.
    void MakeDefaultParametersOfFunctions();
    void AddVariableNode(ZpSymNode& node, const ZpDieDecl& decl, ZpFncInf* f);
    void SetFunctionParent(ZpFncInf* f);
    void DetermineParentFile(ZpFncInf* f, const char* path);
    void MakeParentFile(uint64_t variableId, const char* path);
    ZpFncInf* FindFncInfBySpec(uint64_t offset);
    ZpFncInf* FindFncInfByNameDecl(const die_info& die);
    bool FindFirstFunctionDeclFile(const ZpCompUnitInf& unit, uint32_t& fileNo);
    void GetDDECL(uint64_t id, Zp_Decl& out) override;
    void GetDSrcId(uint64_t id, uint64_t& sourceId) override;
    bool GetClassInf(uint64_t id, ZpClassInf*& out) override;
    bool GetClassInf(uint64_t id, uint64_t& classId, uint64_t& parentId);
    uint32_t getSrcNoFromSrcInf(uint64_t id) override;
    // Names and declarations.
    bool GetDieName(const die_info& die, ZpDieDecl& decl, uint32_t classContext = 0, bool* fromSpec = nullptr,
                    bool qualify = true);
    void GetDieDecl(const die_info& die, ZpDieDecl& decl);
    bool GetDieNameAndDecl(const die_info& die, ZpSymNode& node, ZpDieDecl& decl, bool* fromSpec = nullptr);
    bool GetDeclOfDieOffset(uint32_t offset, Zp_Decl& out);
    uint64_t NameIdOfLinkageName(const die_info& die, const char* text);
    uint64_t DemangleDieName(const die_info& die, const char* text);
    uint64_t MakeTaskingName(const die_info& die, const char* text);
    bool GetQualifiedFunctionName(const die_info& die, std::string& out);
    bool GetMemberFunctionName(const die_info& die, uint32_t classOffset, std::string& out);
    uint64_t CachedNameId(uint32_t offset) const;
    void CacheNameId(uint32_t offset, uint64_t nameId);
    // Type texts and attributes.
    bool MakeTypeText(uint32_t offset, std::string& text, std::string& qualifiers, uint64_t& size);
    bool ComposeTypeText(uint32_t offset, std::string& text, std::string& qualifiers, uint64_t& size);
    bool MakePlainTypeText(uint32_t offset, std::string& text);
    uint64_t AT_address_class_ToPointerSize(const die_info& die);
    void MakeArrayDimText(const die_info& die, std::string& text, int32_t& multiplier);
    void MakeBaseTypeText(const die_info& die, std::string& text, uint64_t& size);
    void MakeAggregateTypeText(const die_info& die, std::string& text, bool withoutKeyword);
    uint32_t MakeAnonymousBodyText(const die_info& die, std::string& text);
    void MakeMemberDeclText(const die_info& die, std::string& text);
    void MakeEnumeratorText(const die_info& die, std::string& text);
    bool GetEntryName(const die_info& die, std::string& name);
    bool StripLengthPrefix(const attribute* attr, std::string& text);
    bool MakeTemplateArgsText(const die_info& die, std::string& text);
    bool GetTypedefName(const die_info& die, std::string& name);
    bool SetNodeTypeInfo(const die_info& die, ZpSymNode& node, bool memberFunction, ZpClassInf* cls);
    void MakeAttributeText(const die_info& die, ZpSymNode& node, std::string qualifiers, bool memberFunction,
                           ZpClassInf* cls);
    void MakeMemberLocationText(const die_info& die, std::string& text);
    uint64_t GetMemberOffset(const die_info& die, uint64_t base);
    uint32_t GetInlineKind(const die_info& die);
    void AppendInlineText(uint32_t kind, std::string& text);
    bool FindVariableClassType(const die_info& die, ZpSymNode& node);
    bool FindTypeClass(const die_info& die, uint64_t key);
    // Class records.
    uint32_t AddClassTypeInfo(const die_info& die, uint32_t next, int& nesting);
    uint32_t MakeNestedClass(const die_info& die, ZpSrcInf* source, ZpClassInf* parent);
    void ResolveClassAliases();
    ZpClassInf* MakeClassInf(const die_info& die, bool make, ZpClassInf* parent);
    ZpClassInf* FindOrAddClassInf(ZpClassInf& record, bool make);
    ZpClassInf* AddClassInf(const ZpClassInf& record);
    void MakeClassFullName(const die_info& die, std::string& text, ZpClassInf* parent);
    uint32_t MakeMemberFunction(const die_info& die, ZpSrcInf* source, ZpClassInf* cls, uint64_t base, bool second);
    uint32_t MakeMemberNode(const die_info& die, ZpClassInf* cls, uint64_t base, ZpSrcInf* source = nullptr);
    uint32_t MakeBaseClassNode(const die_info& die, ZpClassInf* cls);
    uint32_t MakeStaticMemberNode(const die_info& die, ZpClassInf* cls, ZpSrcInf* source);
    // Class nodes, relations and queries.
    void MakeClassMemAry();
    void MakeClassRelationInf();
    bool IsClassDefinitionCandidate(ZpClassInf* record);
    bool LinkClassDeclarations(ZpClassInf* record);
    void MakeNarrowedClassRelations(ZpArray<Zp_ClassRelation>& rows, const ZpNodeList& classes) override;
    void AttachFunctionToClass(ZpSymNode& node);
    void AttachVariableToClass(ZpSymNode& node);
    ZpClassInf* FindClassInfByQualifiedName(const char* name);
    void MakeNarrowedClassList(const std::vector<uint64_t>& sourceIds);
    void NarrowToClasses(const std::vector<const ZpSymNode*>& classes, std::unordered_set<uint64_t>& labels);
    void GetDClasses(ZpNodeList*& out, bool all) override;
    void GetDMembers(uint64_t classId, ZpNodeList*& out) override;
    void GetDVariableMembers(uint64_t variableId, ZpNodeList*& out, bool flag) override;
    void GetDBaseClasses(uint64_t classId, ZpNodeList*& out) override;
    uint64_t GetParentNodeId(uint64_t id) override;
    bool GetClassNodeOfType(uint64_t key, ZpSymNode& out) override;
    // Entry reading for the builders: false for an offset outside .debug_info.
    bool ReadDie(die_info& die, uint32_t offset);
    // The entry at offset read into buffer, and at pointed at it: a chain of
    // references is followed from its first entry in place, not a copy.
    // During the symbol step the last link read is kept: the name,
    // declaration, artificial and type walks of one entry follow the same
    // origin one after the other.
    bool ReadLink(die_info& buffer, const die_info*& at, uint32_t offset);
    // m_nameMap->GetOrAddId(text), the id kept during the symbol step for a
    // text of .debug_str.
    uint64_t NameIdOfEntryText(const char* text);
    // m_typeMap->GetOrAddId(text) of the type text just made for the entry
    // at offset, kept with that text during the symbol step.
    uint64_t TypeIdOfTypeText(uint32_t offset, const std::string& text);
    uint32_t SkipDie(const die_info& die);
    const char* PathText(uint64_t pathId) const;
    ZpDwarfSymState m_dsym;
    std::unique_ptr<die_info> m_lastLink;
    uint32_t m_lastLinkOffset = 0;  // of m_lastLink once read whole; 0: none
    // ---- end of DWARF symbols, names, types and classes ----

    // ---- Call and use relations, variable elements, stack sizes, images ----
    void GetNCallInf(ZpArray<Zp_CallInf>*& out, bool complete) override;
    void CopyNCallInf(ZpArray<Zp_CallInf>& out, bool complete) override;
    bool CopyNPackedCallInf(PackedCallInf& out, bool complete) override;
    // The analyser's records, written to the folder by a staged save, go
    // until a need reads them back.
    void LetCallRecordsGo(const std::string& folder);
    // Inlined subroutines of one function as CALI/CAII rows.
    void MakeInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function) override;
    bool MakeInlinedCallInfAside(ZpArray<Zp_CallInf>* out, const ZpSymNode* function, InlinedRowMarks& marks) override;
    void MarkInlinedCallInf(std::span<ZpFncInf* const> inlined, bool inlinePresent) override;
    std::vector<uint64_t> InlinedRowFunctions() const override;
    void PrepareInlinedCallInf() override;
    void InlinedCallInfDone() override;
    bool GetFuncOrVarNodeAtAddr(ZpSymNode& node, bool function) override;
    bool GetFollowingSymNode(const ZpLabelList* labels, ZpSymNode& function, ZpSymNode& following) override;
    int32_t GetStackSizeFromLocList(uint64_t functionId) override;
    int32_t GetFDE(uint64_t address) override;
    void MakeVarAccessMap();

    // Relation queries; each answer is kept per id and lent to the caller.
    void GetCNodesRelatedToFunctions(uint64_t id, ZpNodeList*& out) override;
    void GetCVariablesBeUsedInFunction(uint64_t id, ZpNodeList*& out) override;
    void GetCFunctionsBeCalled(uint64_t id, ZpNodeList*& out) override;
    void GetCFunctionsToCall(uint64_t id, ZpNodeList*& out) override;
    bool FunctionsToCallUncached(uint64_t id, ZpNodeList& out) override;
    void GetCFunctionsUsesTheVariable(uint64_t id, ZpNodeList*& out) override;
    // Drops the kept answers: a new analysis makes new records.
    void FreeCallQueryCaches();
    int GetTriCoreVarMembers(uint64_t id) override;

    // One inlined-walk level: the code range and its function record (null
    // for a lexical block or a level without inlined routine).
    struct ZpInlineLevel {
        uint64_t start = 0;
        uint64_t end = 0;
        ZpFncInf* record = nullptr;
    };
    static constexpr int kZpInlineLevels = 20;
    // MakeInlinedCallInf; with `marks`, what it sets goes there instead.
    void WalkInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpSymNode* function, InlinedRowMarks* marks);
    void AddInlinedRanges(ZpArray<Zp_CallInf>* out, ZpInlineLevel* levels, int depth, ZpFncInf* record,
                          uint64_t offset, uint64_t base);
    void AddInlinedCallInf(ZpArray<Zp_CallInf>* out, const ZpInlineLevel* levels, int depth);

    // Variable elements. An access map: address -> {address, access flags
    // (32 reference, 128 read, 256 write)}.
    using ZpAccessMap = std::map<uint64_t, std::pair<uint64_t, uint32_t>>;
    int GetVarElementsInRange(uint64_t functionId, uint64_t start, uint64_t size, std::vector<uint64_t>& out) override;
    int GetVarElementsInRange(uint64_t functionId, uint64_t start, uint64_t size, bool partner,
                              std::vector<uint64_t>* out);
    // The index text of the element holding the address ("" outside).
    int GetArrayElementOfAddr(uint64_t variableId, uint64_t address, std::string& text) override;
    // Elements: {offset in the variable, name id of the index text}.
    int GetArrayElementOfAddr(uint64_t variableId, const std::vector<uint64_t>& functionIds,
                              std::vector<uint32_t>& dims, std::vector<std::pair<uint64_t, uint64_t>>& elements,
                              bool partner) override;
    int GetArrayElementInf(uint64_t variableId, std::vector<uint32_t>& dims) override;
    int GetArrayElementInf(uint64_t variableId, uint64_t start, const std::vector<uint64_t>& functionIds,
                           std::vector<uint32_t>& dims, std::vector<std::pair<uint64_t, uint64_t>>& elements,
                           uint64_t& elementSize) override;
    uint64_t GetArrayElementSize(uint64_t variableId) override;
    bool GetTriCoreVarAlias(uint64_t id, ZpAccessMap*& out) override;
    // "[i][j]..." of the element at address, innermost dimension last;
    // false below the variable or without element size.
    static bool MakeElementIndexText(uint64_t variableAddress, uint64_t elementSize, const std::vector<uint32_t>& dims,
                                     uint64_t address, std::string& text, uint64_t& elementStart);

    // Debugging sections read whole on first use and kept.
    struct ZpLoadedSection {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        bool tried = false;
    };
    const ZpLoadedSection& LoadDebugSection(const char* name, int32_t window, ZpLoadedSection& section);
    bool LoadRangesSection();
    // The one reader of .debug_ranges lists: the pieces (adjusted, low <
    // high) of the list at offset, rebased on base and its base-address
    // entries, appended to out.
    void ReadRangePieces(uint64_t offset, uint64_t base, std::vector<ZpRangeInf>& out);
    // Whether some DW_AT_ranges of the units names the offset.
    bool IsNamedRangeListOffset(uint64_t offset);

    struct ZpFdeInf {
        uint32_t length = 0;
        uint32_t ciePointer = 0;
        uint64_t initialLocation = 0;
        uint64_t addressRange = 0;
        uint32_t instructions = 0;  // offset of the first instruction in .debug_frame
        uint32_t headerSize = 0;    // 4 + 2 x address size
    };
    void MakeFdeMap();

    // An image of the analysers' memory: an anonymous mapping, so that
    // untouched zero pages cost nothing, or for code, which the analysers
    // never write, the file's own read-only pages.
    class ZpSectionImage {
    public:
        explicit ZpSectionImage(uint64_t size);
        explicit ZpSectionImage(zp_map::Region mapped);
        ~ZpSectionImage();
        ZpSectionImage(ZpSectionImage&& other) noexcept;
        ZpSectionImage& operator=(ZpSectionImage&&) = delete;
        ZpSectionImage(const ZpSectionImage&) = delete;
        uint8_t* data() const { return m_data; }

    private:
        uint8_t* m_data = nullptr;
        uint64_t m_size = 0;
        zp_map::Region m_mapped;
    };

    std::array<std::map<uint64_t, std::unique_ptr<ZpNodeList>>, 5> m_callQueryCache;
    std::map<uint64_t, ZpAccessMap> m_varAccessMap;
    // The TriCore analyser's alias map, when it keeps one.
    std::map<uint64_t, ZpAccessMap>* m_triCoreAliasMap = nullptr;
    ZpLoadedSection m_locSection, m_frameSection, m_rangesSection;
    std::map<uint64_t, ZpFdeInf> m_fdeMap;
    bool m_fdeMapMade = false;
    std::set<uint64_t> m_namedRangeLists;
    bool m_namedRangeListsMade = false;
    std::vector<ZpSectionImage> m_images;
    // ---- end of call and use relations ----

    // ---- Analysis driver, narrowing, source ranges ----
    void StartAnalysis(bool useDatabase) override;
    void StartAnalysis_Common();
    void SetInlineKinds(ZpNodeList& nodes);
    void RemakeNodeArrays() override;
    void GetNFunctionsNameIdUnique(ZpNodeList*& out, bool all) override;
    // Narrowing to chosen sources.
    void SetGrepFileIdArray(const std::vector<uint64_t>& sourceIds) override;
    void SetGrepFileIdArrayNet(const std::vector<uint64_t>& sourceIds) override { SetGrepFileIdArray(sourceIds); }
    bool PassesFunctionFilter(const ZpSymNode& node);
    void makeSymbolsInSource(ZpSrcInf* source);
    // The source's functions and variables, lent from its record.
    void GetDSymbolsInSource(uint64_t sourceId, ZpNodeList*& out) override;
    // The source's address ranges, lent; refreshed from its record at each call.
    void GetDRangesOfSource(uint64_t sourceId, ZpArray<ZpRangeInf>*& out) override;
    void setAddrRangeToSourceInf();
    // Source pairing by the closest path.
    struct PathEntry {
        const char* text = nullptr;     // pooled: equal texts are one pointer
        const char* partner = nullptr;  // matched partner's text
        int32_t partnerIndex = -1;
        uint8_t matched = 0;
    };
    static bool CompareFileNames(const char* a, const char* b, uint32_t caseMode);
    static int32_t EditDistance(const char* a, const char* b);
    static int FindBestPathMatch(PathEntry& path, int32_t& distance, std::vector<PathEntry>& candidates,
                                 uint32_t caseMode);
    static int FindBestUnmatchedCandidate(const PathEntry& path, int32_t& distance,
                                          const std::vector<PathEntry>& candidates, uint32_t caseMode);
    static void MatchPathsToCandidates(std::vector<PathEntry>& paths, std::vector<PathEntry>& candidates,
                                       uint32_t caseMode);
    // Puts the closest-path pairing in place of the symbol layer's plain one.
    static void InstallSourcePathMatching(uint32_t caseMode);

    std::vector<uint64_t> m_grepIds;  // the id list of the last narrowing
    bool m_grepIdsSet = false;
    std::unique_ptr<AdrRangeSrcpMngT<ZpSrcInf>> m_adrRangeMng;
    std::map<uint64_t, std::unique_ptr<ZpArray<ZpRangeInf>>> m_sourceRanges;
    std::map<uint64_t, uint64_t> m_refMap;  // from the static-member definitions of each analysis
    // ---- end of the analysis driver ----

    // ---- DWARF macro information ----
    // The map is the caller's, one per build (elaborated names: the macro
    // header is not needed by this one's users).
    using CZpObjModuleFormat::GetMacroInfo;
    using CZpObjModuleFormat::MakeMacroInfo;
    using CZpObjModuleFormat::WriteMacroInfo;
    bool MakeMacroInfo(std::map<std::string, struct ZpMacroTable>& map);
    bool GetMacroInfo(const std::string& key, uint64_t line, const std::string& name,
                      const std::map<std::string, struct ZpMacroTable>& map, struct ZpMacro& out);
    bool WriteMacroInfo(const std::map<std::string, struct ZpMacroTable>& map, const std::string& key,
                        const std::string& path);
    bool FindUnitOfMacroOffset(uint64_t macroOffset, uint64_t& lineOffset, std::string& compDir);
    // ---- end of the macro information ----

    // ---- Symbol database ----
    // The saved-database branch of the analysis: true when the database was
    // loaded and only the common steps remain. A database that cannot be
    // used leaves the reader as it was and returns false.
    bool LoadSavedDatabase();
    void SaveEntryData() override;
    void LoadEntryData() override;
    void SetEntryStamps(const ZpFileStatus& object, const ZpFileStatus& other) override;
    // Both "TypeOftMap" and "ArrayDimInfoMap" are in the database folder.
    bool HasTypeOffsetFiles() const;
    using ZpFncInfTable = std::map<uint64_t, std::unique_ptr<ZpFncInf>>;
    static void SaveFncInfMapText(const std::string& path, const ZpFncInfTable& table);
    static void LoadFncInfMapText(const std::string& path, ZpFncInfTable& table);
    // The file-information record of the file "ElfDwarf".
    struct CZpElfDwarfFileInfo {
        uint8_t cppPresent = 0;
        ZpEntryStamp object;
        ZpEntryStamp other;
    };
    CZpElfDwarfFileInfo m_fileInfo;
    struct ElfEntryData;
    void ReadElfEntryFiles(const std::string& folder, ElfEntryData& out);
    void InstallElfEntryData(ElfEntryData& in);
    // What the call step of the common steps leaves in the reader, kept in
    // the database so that a load need not run the code analyser: the
    // relation pairs (source, target) that mark the undetected kinds, and
    // the variable access map. The analyser itself runs when a query first
    // needs its records. Set by a load, taken by StartAnalysis_Common.
    struct ZpLoadedCallStep {
        ZpArray<Zp_CallInf> relations;
        std::map<uint64_t, std::map<uint64_t, std::pair<uint64_t, uint32_t>>> access;
    };
    std::unique_ptr<ZpLoadedCallStep> m_loadedCallStep;
    // The analyser's whole call records as the save found them, so that the
    // call graph of a reopened project is built without the analysis; the
    // analyser's own records take their place once it has run. Null when the
    // database has none (an earlier save) or the node arrays were remade.
    std::unique_ptr<ZpArray<Zp_CallInf>> m_savedCallRecords;
    // ---- end of the symbol database ----

    // State, public for the driver's later steps and the tests.
    std::string m_path;
    std::unique_ptr<CZpBufferedFile> m_file;
    ZpElfHeader m_hdr;
    std::vector<ZpElfSecHdr> m_secTbl;
    bool m_secRead = false;
    ZpSecLoc m_shstrtab, m_symtab, m_strtab;
    uint64_t m_symEntSize = 0;
    std::map<std::string, ZpSecLoc, std::less<>> m_dwarfSections;
    bool m_shstrLoaded = false;
    bool m_rangesLoaded = false;
    bool m_strLoaded = false;

    std::vector<ZpSymNode> m_labels;  // in symbol-table order
    std::vector<std::string> m_symFiles;                      // the symbol table's FILE names
    std::unordered_map<uint64_t, uint32_t> m_localFuncFile;  // local code label id -> index in m_symFiles
    ZpNodeList m_veneerList;
    bool m_veneerListMade = false;
    std::vector<ZpSecSubEntry> m_secSubTbl;
    std::map<uint64_t, ZpAddrLabel> m_veneers;  // address -> label
    std::unordered_set<uint64_t> m_codeWithoutDwarf;  // label ids
    std::vector<std::string> m_skippedUnits;          // names of the version-5 units stepped over
    ZpAddrLabelMap m_labelAddr;  // address -> first label
    std::vector<uint64_t> m_zeroAddrNames;
    std::unique_ptr<ZpAddrSymBiMap> m_addrSym;
    ZpAddrSearchArray m_search;
    std::map<uint64_t, uint64_t> m_staticVarNames;  // address -> name id of a function-static variable
    std::vector<int> m_unitVersions;
    std::map<uint64_t, std::unique_ptr<ZpFncInf>> m_fncInfMap;  // FncInfMap
    std::map<uint64_t, std::unique_ptr<ZpArray<ZpRangeInf>>> m_rangeCache;
    std::map<uint64_t, std::unique_ptr<std::vector<uint64_t>>> m_paramTypeCache;
    ZpNodeList m_emptyList;

    bool m_veneerPossible = false;
    bool m_tasking = false, m_iar = false, m_ghs = false;
    bool m_hasMpuParam = false, m_hasMpuOption = false;
    int32_t m_mpuParam = 0, m_mpuOption = 0;
    uint32_t m_trace = 0;
    // BeginListingEarly started the listing, keeping its lines or not.
    bool m_listingBegun = false, m_listingBegunKept = false;

private:
    bool LoadShstrtab();
    bool LoadStrtab();
    ZpSecLoc Clamp(uint64_t offset, uint64_t size) const;
    // [low, high) of the loadable segments; false when the program headers
    // name none or do not lie in the file.
    bool LoadableSpan(uint64_t& low, uint64_t& high);
    // Raises -2104 for a loadable section whose program bytes do not lie in
    // the file, or that has no file bytes and lies far outside the loadable
    // segments.
    void CheckImages();
    bool InsertAddrSym(const ZpSymNode& node);
    // Type and attribute ids of the label words, asked for on first use.
    struct LabelWordIds {
        uint64_t type[3] = {};
        uint64_t attr[3] = {};
    };
    int NextElfSymbol(uint64_t& cursor, ZpElfSym& sym, std::string_view* name, bool* terminated);
    void MakeElfSymNode(const ZpElfSym& sym, const char* name, uint64_t id, uint32_t prefix, LabelWordIds& words);
    bool FindContaining(uint64_t address, ZpSymNode& out, int mode);
    // The node holding the address: labels only where they take part.
    bool SearchNode(uint64_t address, ZpSymNode& out);
    const ZpSymNode* StoredNode(uint64_t id) const;
    // A function or variable with code to disassemble; raises -2981 or -2980 (no code of its own).
    const ZpSymNode& DisassemblableNode(uint64_t id);
    bool LabelCopiesAreStored() const;
    uint64_t SectionEnd(int32_t index) const;
};
