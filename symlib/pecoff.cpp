/*
 * Opens a portable executable that holds only managed code and answers the symbol, source and
 * event queries about it through a CSharp::CLI model. The constructor reads the headers and builds
 * the model, SetStrIdMaps wires the shared string maps and node maps into it, and StartAnalysis
 * then fills those maps, either from a saved database or by a fresh analysis. The node queries
 * scan the maps on first use and keep the result, so a change of display flags or of the class
 * narrowing has to go through RemakeNodeArrays or SetGrepFileIdArrayNet. Many answers are raw
 * pointers to lists that the object itself owns. The last part saves and reloads the database, and
 * falls back to a new model when loading fails.
 */
#include "pecoff.h"

#include "platform/archive.h"
#include "zp_error.h"
#include "zp_program.h"
#include "zp_utf.h"

#include "logging/log.h"
#include "cil/cli_cache.h"
#include "cil/ppdb.h"
#include "zp_elf_dwarf.h"
#include "zp_omf_database.h"
#include "zp_kind.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_set>

namespace {

constexpr int kCannotOpen = -2999;
// Doubles as the value PeOpenStatus holds while the DOS and NT headers are still being checked,
// and as the error the constructor raises for a false result of ReadPeHeaders, whichever stage
// failed.
constexpr int kNotPe = -2137;

}  // namespace

CZpPecoff::CZpPecoff(const std::u16string& objectPath) : CZpObjModuleFormat(objectPath) {
    // PeOpenStatus outlives this object: the reader factory reads it after construction. It is
    // reset first so that the outcome of an earlier open cannot be taken for this one.
    PeOpenStatus = 0;
    // The path opens as its bytes, without the old 511-character limit.
    std::string path = ZpUtf16ToUtf8(objectPath);
    if (m_File.Open(path) != 0) {
        ZpSymLog("[SYM] Error %d: ", kCannotOpen);
        ZP_SYM_RAISE(kCannotOpen);
    }
    // Success here does not promise a model. For an image that is not purely managed ReadPeHeaders
    // returns true with m_pCli empty and PeOpenStatus at CSharp::kMetadataRefused, so code that
    // follows has to test m_pCli.
    if (!ReadPeHeaders()) {
        CloseFile();
        ZP_SYM_RAISE(kNotPe);
    }
    m_strObjPathA = path;
}

CZpPecoff::CZpPecoff(const std::u16string& objectPath, NoModelForTest) : CZpObjModuleFormat(objectPath) {
    PeOpenStatus = 0;
}

CZpPecoff::~CZpPecoff() {
    m_File.CloseFile();
    // The model holds pointers to m_File, the node maps and the declaration maps. Releasing it in
    // the destructor body ends it while those members still exist, whatever order they are
    // declared in.
    m_pCli.reset();
}

void CZpPecoff::CloseFile() { m_File.CloseFile(); }

// Decides from the data directories of the optional header, whose buffer must hold 240 bytes. The
// directories start at offset 96 for PE32 (0x10B) and at 112 for PE32+ (0x20B), and each is an
// address and a size of four bytes. Directory 14, the CLI header, is thus at 96 + 8 * 14 = 208 or
// at 112 + 112 = 224, and both its address and its size must be non-zero.
bool CZpPecoff::IsPureManagedImage(const uint8_t* optional) {
    platform::ByteCursor c(optional, 240);
    uint16_t magic = c.U16LE();
    size_t base;
    if (magic == 0x10B) base = 96;
    else if (magic == 0x20B) base = 112;
    else return false;
    auto dir = [&](int i, uint32_t& rva, uint32_t& size) {
        c.Seek(base + 8 * static_cast<size_t>(i));
        rva = c.U32LE();
        size = c.U32LE();
    };
    uint32_t rva, size;
    dir(14, rva, size);
    if (!rva || !size) return false;
    // These directories must be entirely empty: a non-zero address or a non-zero size in one of
    // them is enough to refuse the image. Directories left out of the list, such as 1 (imports) or
    // 5 (relocations), may be filled.
    for (int i : {0, 3, 4, 7, 8, 9, 10, 11, 13}) {
        dir(i, rva, size);
        if (rva || size) return false;
    }
    return c.ok();
}

// PeOpenStatus moves through three stages here: kNotPe while the signatures and file header are
// checked, kMetadataRefused once those are accepted, and 0 when a .text section is found and the
// model is about to be built. An early return therefore leaves the status of the stage that was
// reached.
bool CZpPecoff::ReadPeHeaders() {
    PeOpenStatus = kNotPe;
    auto read = [&](uint32_t length, void* out, uint64_t offset) {
        return (m_File.Read(length, out, offset, 0) & 1) != 0;
    };
    if (!read(64, m_DosHeader, 0)) return false;
    platform::ByteCursor dos(m_DosHeader, 64);
    uint16_t magic = dos.U16LE();
    dos.Seek(0x3C);
    uint32_t lfanew = dos.U32LE();
    // 0x5A4D is "MZ" and 0x4550 below is "PE" followed by two zero bytes, both read as
    // little-endian numbers. A header offset of zero would point back at the DOS header and is
    // refused.
    if (magic != 0x5A4D || lfanew == 0) return false;
    uint8_t sig[4], fileHeader[20], optional[240] = {};
    if (!read(4, sig, lfanew) || platform::ByteCursor(sig, 4).U32LE() != 0x4550) return false;
    if (!read(20, fileHeader, uint64_t{lfanew} + 4)) return false;
    platform::ByteCursor fh(fileHeader, 20);
    // In the file header the section count is at offset 2, the optional header size at 16 and the
    // characteristics at 18, which the cursor reaches by reading on. Bit 0x0002 marks an
    // executable image; a file without it, such as an object file, is refused.
    fh.Seek(2);
    uint16_t sections = fh.U16LE();
    fh.Seek(16);
    uint16_t optionalSize = fh.U16LE();
    uint16_t characteristics = fh.U16LE();
    if (!(characteristics & 0x0002)) return false;
    // A declared size of 224 reads 224 bytes and another size reads 240. In the first case the
    // last 16 bytes stay zero from the initialiser, so the 240 bytes copied into m_NtHeaders below
    // are defined either way.
    if (!read(optionalSize == 224 ? 224 : 240, optional, uint64_t{lfanew} + 24)) return false;

    PeOpenStatus = CSharp::kMetadataRefused;
    if (!IsPureManagedImage(optional)) return true;  // the program object fails the open with -2144

    std::memcpy(m_NtHeaders, sig, 4);
    std::memcpy(m_NtHeaders + 4, fileHeader, 20);
    std::memcpy(m_NtHeaders + 24, optional, 240);
    // The section table is read once per object; a table that is already filled makes the call
    // fail instead of being overwritten.
    if (!m_pSectionHeaders.empty() || sections == 0) return false;
    // The size check comes before the resize, so a count that does not fit the file is refused
    // without allocating for it. With lfanew 128, an optional header of 224 bytes and 3 sections,
    // the table starts at 128 + 24 + 224 = 376 and the file needs at least 376 + 120 = 496 bytes.
    // The sum is done in 64 bits and cannot wrap.
    uint64_t tableAt = uint64_t{lfanew} + 24 + optionalSize;
    if (tableAt + 40ull * sections > m_File.FileSize()) return false;
    m_pSectionHeaders.resize(40u * sections);
    if (!read(static_cast<uint32_t>(m_pSectionHeaders.size()), m_pSectionHeaders.data(), tableAt)) return false;
    for (uint16_t i = 0; i < sections; ++i) {
        const uint8_t* h = m_pSectionHeaders.data() + 40u * i;
        if (std::memcmp(h, ".text\0", 6) != 0) continue;  // exactly ".text", NUL after it
        // Cleared before the model is constructed and not after it, so that a status set during
        // construction survives for the reader factory.
        PeOpenStatus = 0;
        CSharp::PeSectionHeader text = CSharp::PeSectionHeader::Parse(h);
        m_pCli = std::make_unique<CSharp::CLI>(&m_File, static_cast<uint8_t>(m_srcBuild ? 1 : 0), m_NtHeaders + 24,
                                               &text);
        break;
    }
    if (m_pCli) return true;
    PeOpenStatus = CSharp::kMetadataRefused;
    return false;
}

// Runs once for the model of the constructor and again from RenewModel for its replacement. The
// model receives raw addresses of the node maps, the declaration maps and the relation array, so
// these objects must stay where they are: loaders swap or move new contents into them and do not
// replace them.
void CZpPecoff::SetStrIdMaps(CZpStrIdMap* types, CZpStrIdMap* names, CZpStrIdMap* attrs, CZpStrIdMap* paths) {
    CZpObjModuleFormat::SetStrIdMaps(types, names, attrs, paths);
    // Created once and then kept, because the model stores the bare pointer; a new array on a
    // second call would leave an earlier model pointing at freed memory.
    if (!m_classRelations) m_classRelations = std::make_unique<ZpArray<Zp_ClassRelation>>();
    if (m_pCli) {
        m_pCli->AttachStores(types, names, attrs, paths, m_nodeMaps[0].get(), m_nodeMaps[3].get(), &m_classParent,
                             m_classRelations.get());
        m_pCli->AttachObjectPath(m_strObjPathA);
        m_pCli->m_pMethodIdParamAryMap = &cMethodIdParamAryMap;
        m_pCli->m_pDeclMap = &cDeclMap;
        m_pCli->InstallMemberBuilders();
    }
}

void CZpPecoff::SetDispFlags(const int* flags) {
    // Bit 0x1 shows symbols with external tokens, 0x2 property accessors and 0x4 event accessors.
    // Lists that were already built keep the old choice until RemakeNodeArrays clears them. A null
    // pointer leaves the flags as they are.
    if (flags) DispFlags = static_cast<uint32_t>(*flags);
}

void CZpPecoff::SetGrepEnabled(bool on) { CZpObjModuleFormat::SetGrepEnabled(on); }

// Compares two instruction texts up to the comment. Both must reach a semicolon, or both the end,
// at the same position: "ldarg.0;a" equals "ldarg.0;b", while "ldarg.0" and "ldarg.1" differ at
// the last character. A null text on either side counts as equal.
bool CZpPecoff::CompareDisASM(const char* a, const char* b, bool) {
    if (!a || !b) return true;
    for (;; ++a, ++b) {
        if (*a != *b) return false;
        if (*a == ';' || *a == '\0') return true;
    }
}

bool CZpPecoff::GetCommentStartInCompareDisASM(const char*& text) {
    text = ";";
    return true;
}

bool CZpPecoff::GetCommentStartInCompareDisASM(const char16_t*& text) {
    text = u";";
    return true;
}

void ZpRegisterPecoffReader() {
    // The reader is handed out as a bare pointer. The construction error is set even on a normal
    // return, because a reader without a model is still returned and its non-zero PeOpenStatus is
    // what tells the caller. If the constructor raises, the assignment is not reached.
    ZpReaders().pe = [](const std::string& path, const std::string&) -> CZpObjModuleFormat* {
        auto* reader = new CZpPecoff(ZpUtf8ToUtf16(path));
        ZpReaderConstructionError() = PeOpenStatus;
        return reader;
    };
}

// ---------------------------------------------------------------------------
// Analysis run.

namespace {

constexpr int kInternal = -3000;
constexpr int kNoFunction = -2981;
constexpr int kNoNode = -2982;
constexpr int kNotNodeId = -2987;
constexpr int kNoSource = -2974;
constexpr int kInlineFunction = -2980;

bool Traced() { return (G_trace & 0x1) != 0; }

// The kinds that the narrowing counts as functions. The set is not the same as that of
// DisAssembleForFunc, which has no case for 79 and raises kNoFunction for it.
bool IsMethodKind(unsigned kind) {
    switch (kind) {
    case 66: case 67: case 73: case 74: case 79: case 80: case 81: case 82: case 83: return true;
    default: return false;
    }
}

}  // namespace

std::function<int(const std::string&, const std::vector<std::string>&, uint32_t)> CZpPecoff::PathMatcher =
    [](const std::string& path, const std::vector<std::string>& candidates, uint32_t caseMode) {
        // The entries borrow the character pointers of the candidates, which must therefore stay
        // unchanged during the call. The result is a position in the candidates vector, and a
        // negative one means no match to the caller, GetDSrcNameFromFileName.
        CZpElfDwarf::PathEntry query;
        query.text = path.c_str();
        std::vector<CZpElfDwarf::PathEntry> entries(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i) entries[i].text = candidates[i].c_str();
        int32_t distance = 0;
        return CZpElfDwarf::FindBestPathMatch(query, distance, entries, caseMode);
    };

// Needs the model, and SetStrIdMaps before it so that the model has its stores. The member
// m_bUseEntryData can only fall from true to false on the way: a missing folder, or a database
// that LoadSavedDatabase declines, leads to the same fresh analysis as a call with false. The call
// rows are fetched last, as ModifyDetectedNode works on them.
void CZpPecoff::StartAnalysis(bool useEntryData) {
    if (!m_pCli) ZP_SYM_RAISE(kInternal);
    WriteLog("[SYM] CZpPecoff::StartAnalysis");
    m_bUseEntryData = useEntryData;
    if (m_bUseEntryData) {
        std::error_code ec;
        const std::string folder = EntryFolder();
        if (folder.empty() || !std::filesystem::is_directory(folder, ec)) m_bUseEntryData = false;
    }
    // Has to come before LoadSavedDatabase, which compares the saved PDB stamp with the first of
    // these candidates that exists. SaveEntryData uses the same candidates later.
    RecordPdbCandidates();
    if (m_bUseEntryData && !LoadSavedDatabase()) m_bUseEntryData = false;
    if (!m_bUseEntryData) {
        m_pCli->Analyze(false);
        if (m_pCli->m_pPdb) m_programInf.DebugInf = true;
        // A fresh analysis has results to save.
        SetEntryDataChanged(true);
    }
    WriteLog("[SYM] setProgramInf");
    m_programInf.FORMAT = m_pCli->m_pPdb ? "PE/COFF, protable PDB" : "PE/COFF";
    m_programInf.eFileType = 1;
    m_programInf.MpuName = "C#";
    WriteLog("[SYM] GetNCallInf");
    ZpArray<Zp_CallInf>* calls = nullptr;
    GetNCallInf(calls, true);
    WriteLog("[SYM] ModifyDetectedNode");
    ModifyDetectedNode(this, false, calls, true);
}

// Needed after a change of DispFlags. The getters fill a list only while it is empty, so each one
// is emptied and then asked for again. The class list must be complete before
// MakeClassRelationInf, which builds the relations from it.
void CZpPecoff::RemakeNodeArrays() {
    ZpNodeList* out = nullptr;
    m_lists[ZL_FNC].RemoveAll();
    GetNFunctions(out, true);
    m_lists[ZL_VAR].RemoveAll();
    GetNVariables(out, true);
    m_lists[ZL_CLS].RemoveAll();
    Forget(m_MembersCache);
    // The relation answers came from the view of the old flags.
    for (auto& cache : m_RelationCaches) Forget(cache);
    GetDClasses(out, true);
    if (m_pCli) {
        ModifyDetectedNode(this, true, m_pCli->RemakeCallInfView(), true);
        if (m_classRelations) {
            m_classRelations->RemoveAll();
            m_pCli->MakeClassRelationInf(m_classRelations.get(), &m_lists[ZL_CLS]);
        }
    }
}

// Narrows the view to the given class ids. m_GrepClassIdMap becomes the test that other queries
// use for "inside the narrowing", and the narrowed lists are what the getters return when all is
// false. Ids that have no node are skipped, and without node map 0 the narrowing is left empty.
void CZpPecoff::SetGrepFileIdArrayNet(const std::vector<uint64_t>& ids) {
    for (auto& l : m_narrowedLists) l.RemoveAll();
    for (auto& set : m_narrowedSets) set.clear();
    Forget(m_EventHandlerCache);
    m_GrepClassIdMap.clear();
    if (!NeedMap(0)) return;
    ZpNodeMap& nodes = *m_nodeMaps[0];
    for (uint64_t id : ids) {
        auto found = nodes.find(id);
        if (found == nodes.end()) continue;
        if (!m_GrepClassIdMap.count(id)) {
            m_narrowedLists[ZL_CLS].Add(found->second);
            // The id must be in the map before GetDMembers is asked: with grep enabled that method
            // lists members only for classes in the map, and would otherwise store an empty list
            // for this class.
            m_GrepClassIdMap[id] = id;
            ZpNodeList* members = nullptr;
            GetDMembers(id, members);
            for (const ZpSymNode& m : *members) {
                unsigned k = m.kind;
                // What passes this test falls into three groups. Methods go to the function list,
                // kinds 68, 69, 75 and 76 to the variable list, and 70 and 71 only into the id
                // set. Kind 71 can still reach a list of its own, in the event loop further down.
                // The sets keep a member from being listed twice.
                if (k < 66 || k > 83 || k == 72 || k == 77 || k == 78) continue;
                if (IsMethodKind(k)) {
                    if (m_narrowedSets[0].insert(m.m_Id).second) m_narrowedLists[ZL_FNC].Add(m);
                } else if (k == 68 || k == 69 || k == 75 || k == 76) {
                    if (m_narrowedSets[1].insert(m.m_Id).second) m_narrowedLists[ZL_VAR].Add(m);
                } else if (k == 70 || k == 71) {
                    m_narrowedSets[1].insert(m.m_Id);
                }
            }
        }
        // Enclosing classes join the narrowing, their members do not.
        std::unordered_set<uint64_t> walked;
        // Climbs from the class to its outermost encloser: for C nested in B nested in A, the id
        // of C adds B and then A. The walked set ends the loop if the parent map ever leads back
        // to an id already visited.
        for (uint64_t at = id; walked.insert(at).second;) {
            auto parent = m_classParent.find(at);
            if (parent == m_classParent.end()) break;
            auto p = nodes.find(parent->second);
            if (p == nodes.end()) break;
            if (!m_GrepClassIdMap.count(p->first)) {
                m_narrowedLists[ZL_CLS].Add(p->second);
                m_GrepClassIdMap[p->first] = p->first;
            }
            at = p->first;
        }
    }
    // The unique lists are made from copies, so that the narrowed lists keep their contents and
    // order whatever the call does with its first argument.
    ZpNodeList functions = m_narrowedLists[ZL_FNC], variables = m_narrowedLists[ZL_VAR];
    MakeNameIdUniqueList(functions, m_narrowedLists[ZL_FNC_UNIQUE], nullptr);
    MakeNameIdUniqueList(variables, m_narrowedLists[ZL_VAR_UNIQUE], nullptr);
    ZpNodeList* events = nullptr;
    GetNEvents(events, true);
    if (m_pCli) {
        for (const ZpSymNode& e : *events) {
            // An event belongs to the narrowing if its own class is in it, or if one of its
            // instances is reached through a field whose class is in it. The second test runs only
            // when the first fails, and one such instance is enough.
            bool inside = m_GrepClassIdMap.count(GetParentNodeId(e.m_Id)) != 0;
            std::vector<uint64_t> instances;
            if (!inside && m_pCli->GetNEventInstances(static_cast<uint32_t>(e.m_Id), instances))
                for (uint64_t i : instances)
                    if (m_GrepClassIdMap.count(GetParentNodeId(m_pCli->GetFieldForEventInstances(static_cast<uint32_t>(i))))) {
                        inside = true;
                        break;
                    }
            if (inside) m_narrowedLists[ZL_EVT].Add(e);
        }
        // The callbacks ask about the narrowed functions and variables, so this has to follow the
        // loop that collected them.
        CSharp::CLI::GrepSets sets{[this](uint64_t id) { return IsInNarrowedFunctionSet(id); },
                                   [this](uint64_t id) { return IsInNarrowedVariableSet(id); }};
        m_pCli->MakeGrepCallInf(sets);
    }
}

void CZpPecoff::DisAssemble(Zp_Addr& address, unsigned& count, ZpArray<Zp_Dasm>& out, void*) {
    if (m_pCli) m_pCli->DisAssemble(address, count, out);
}

// Uses the passed node only for its id and disassembles the stored one. An unknown id, a missing
// model or a kind outside the list raises kNoFunction; a function with no address or no size has
// no code of its own and raises kInlineFunction.
ZpArray<Zp_Dasm>& CZpPecoff::DisAssembleForFunc(const ZpSymNode& function) {
    if (!NeedMap(0)) ZP_SYM_RAISE(kInternal);
    ZpNodeMap* map = GetNodeMapOfId(function.m_Id);
    // Without a map the iterator stays a placeholder, and the test on the next line checks the map
    // first so that it is never compared.
    auto found = map ? map->find(function.m_Id) : ZpNodeMap::iterator{};
    if (!map || found == map->end() || !m_pCli) ZP_SYM_RAISE(kNoFunction);
    const ZpSymNode& node = found->second;
    switch (node.kind) {
    case 66: case 67: case 73: case 74: case 80: case 81: case 82: case 83:
        if (node.address == 0 || node.size == 0) ZP_SYM_RAISE(kInlineFunction);
        return m_pCli->DisAssembleForFunc(node);
    default:
        ZP_SYM_RAISE(kNoFunction);
    }
}

// ---------------------------------------------------------------------------
// Symbol queries.

void CZpPecoff::GetNFunctions(ZpNodeList*& out, bool all) {
    // Fills the list while it is empty and returns the same one afterwards, so the filters below
    // see the DispFlags of the first call. With all false the answer is the narrowed list, which
    // is whatever SetGrepFileIdArrayNet last put there. Both belong to this object.
    WriteLog("[SYM] CZpPecoff::GetNFunctions");
    if (!NeedMap(0)) ZP_SYM_RAISE(kInternal);
    ZpNodeList& list = m_lists[ZL_FNC];
    if (list.IsEmpty() && m_pCli) {
        const bool refSym = DispFlags & 0x1, propAcc = DispFlags & 0x2, eventAcc = DispFlags & 0x4;
        for (const auto& [id, node] : *m_nodeMaps[0]) {
            switch (FoldSymbolKind(node.kind)) {
            case 14: case 15: case 16: case 18: case 24: case 25: case 27: case 66: case 67: case 73: case 74:
            case 79: case 80: case 81: case 82: case 83: break;
            default: continue;
            }
            // The low 32 bits of a node id are the metadata token: 0x0300000002000005 gives
            // 0x02000005.
            uint32_t token = static_cast<uint32_t>(id);
            if (!refSym && m_pCli->IsExternalToken(token)) continue;
            // The accessor lookup is skipped when both sorts are shown, as it could not exclude
            // anything. Kind 70 stands for a property and 71 for an event here: with DispFlags 0x3
            // a property accessor is listed and an event accessor is dropped.
            if (!(propAcc && eventAcc)) {
                uint32_t kind = 0;
                if (m_pCli->GetAccessorKind(token, kind) && ((kind == 70 && !propAcc) || (kind == 71 && !eventAcc)))
                    continue;
            }
            if (m_pCli->IsMemberOfGenericInstance(token)) continue;
            list.Add(node);
        }
    }
    out = all ? &list : &m_narrowedLists[ZL_FNC];
}

void CZpPecoff::GetNVariables(ZpNodeList*& out, bool all) {
    WriteLog("[SYM] CZpPecoff::GetNVariables");
    if (!NeedMap(0)) ZP_SYM_RAISE(kInternal);
    ZpNodeList& list = m_lists[ZL_VAR];
    if (list.IsEmpty()) {
        for (const auto& [id, node] : *m_nodeMaps[0]) {
            switch (node.kind) {
            case 11: case 19: case 21: case 68: case 69: case 75: case 76: break;
            default: continue;
            }
            // Unlike in the function list, the kind is tested unfolded above, and without a model
            // the external filter does not apply, so the variables in the map are then all listed.
            if (!(DispFlags & 0x1) && m_pCli && m_pCli->IsExternalToken(static_cast<uint32_t>(id))) continue;
            list.Add(node);
        }
    }
    out = all ? &list : &m_narrowedLists[ZL_VAR];
}

void CZpPecoff::GetDSources(ZpNodeList*& out, bool all) {
    if (!NeedMap(0)) ZP_SYM_RAISE(kInternal);
    ZpNodeList& list = m_lists[ZL_SRC];
    if (list.IsEmpty())
        for (const auto& [id, node] : *m_nodeMaps[0])
            if (node.kind == 3) list.Add(node);
    out = all ? &list : &m_narrowedLists[ZL_SRC];
}

void CZpPecoff::GetDClasses(ZpNodeList*& out, bool all) {
    if (!NeedMap(3)) ZP_SYM_RAISE(kInternal);
    ZpNodeList& list = m_lists[ZL_CLS];
    if (list.IsEmpty()) {
        for (const auto& [id, node] : *m_nodeMaps[3]) {
            switch (node.kind) {
            case 5: case 6: case 7: case 8: case 9: case 48: case 62: case 63: case 64: case 65: case 77: case 78:
                break;
            default: continue;
            }
            // Classes without a name are left out of the list but stay in the node map, where a
            // lookup by id still finds them.
            if (node.nameId == 0) continue;
            uint32_t token = static_cast<uint32_t>(id);
            if (m_pCli && !(DispFlags & 0x1) && m_pCli->IsExternalToken(token)) {
                if (Traced()) std::printf("// GetDClasses() skip %08lx\n", static_cast<unsigned long>(id));
                continue;
            }
            if (m_pCli && m_pCli->GetSelfInstantiatedClass(token) != 0) continue;
            list.Add(node);
        }
    }
    out = all ? &list : &m_narrowedLists[ZL_CLS];
}

void CZpPecoff::GetDIncfiles(ZpNodeList*& out, bool all) { out = all ? &m_lists[ZL_INC] : &m_narrowedLists[ZL_INC]; }

void CZpPecoff::GetNEvents(ZpNodeList*& out, bool all) {
    WriteLog("[SYM] CZpPecoff::GetNEvents");
    if (!NeedMap(0)) ZP_SYM_RAISE(kInternal);
    ZpNodeList& list = m_lists[ZL_EVT];
    if (list.IsEmpty())
        for (const auto& [id, node] : *m_nodeMaps[0]) {
            if (node.kind != 71 && node.kind != 85) continue;
            if (!(DispFlags & 0x1) && m_pCli && m_pCli->IsExternalToken(static_cast<uint32_t>(id))) continue;
            list.Add(node);
        }
    out = all ? &list : &m_narrowedLists[ZL_EVT];
}

void CZpPecoff::GetDVariablesInFunction(uint64_t functionId, ZpNodeList*& out, int32_t) {
    if (!NeedMap(0)) ZP_SYM_RAISE(kInternal);
    auto it = cMethodIdParamAryMap.find(functionId);
    // A function without recorded parameters leaves out untouched, so the caller has to give it a
    // start value.
    if (it == cMethodIdParamAryMap.end() || it->second.empty()) return;
    auto& cached = m_ParamNodeCache[functionId];
    if (!cached) {
        cached = std::make_unique<ZpNodeList>();
        for (const ZpSymNode& p : it->second) cached->Add(p);
    }
    out = cached.get();
}

namespace {

// Indexes into m_RelationCaches, one cache for each method that the macro below generates. Two
// methods sharing an index would return each other's lists for the same id.
enum Relation { kRelatedCache, kVariablesUsedCache, kCallersCache, kCalleesCache, kUsersCache };

}  // namespace

// Generates one cached query. The node is looked up before the cache, so an unknown id raises even
// though a cached answer would be cheaper, and ById chooses both the lookup and the error number.
// The model call is found by pasting Ask in front of the method name. An empty answer is cached as
// well, and RemakeNodeArrays drops these caches.
#define PECOFF_RELATION(Name, Which, ById)                                                   \
    void CZpPecoff::Name(uint64_t id, ZpNodeList*& out) {                                   \
        ZpSymNode node;                                                                      \
        bool isInline = false;                                                               \
        if (ById) {                                                                          \
            if (!GetSymNodeById(id, node)) ZP_SYM_RAISE(kNoNode);                            \
        } else if (!GetSymNodeByIdEx(id, node, isInline)) {                                  \
            ZP_SYM_RAISE(kNoFunction);                                                       \
        }                                                                                    \
        auto& cache = m_RelationCaches[Which];                                               \
        auto hit = cache.find(id);                                                           \
        if (hit != cache.end()) {                                                            \
            out = hit->second.get();                                                         \
            return;                                                                          \
        }                                                                                    \
        auto list = std::make_unique<ZpNodeList>();                                          \
        if (m_pCli) Ask##Name(node, *list);                                                  \
        out = list.get();                                                                    \
        cache[id] = std::move(list);                                                         \
    }

// These adapters give the model calls one shape for the macro: the first one takes the whole node,
// the others only its id.
#define AskGetCNodesRelatedToFunctions(n, l) m_pCli->GetCNodesRelatedToFunctions(n, l)
#define AskGetCVariablesBeUsedInFunction(n, l) m_pCli->GetCVariablesBeUsedInFunction(n.m_Id, l)
#define AskGetCFunctionsBeCalled(n, l) m_pCli->GetCFunctionsBeCalled(n.m_Id, l)
#define AskGetCFunctionsToCall(n, l) m_pCli->GetCFunctionsToCall(n.m_Id, l)
#define AskGetCFunctionsUsesTheVariable(n, l) m_pCli->GetCFunctionsUsesTheVariable(n.m_Id, l)
PECOFF_RELATION(GetCNodesRelatedToFunctions, kRelatedCache, false)
PECOFF_RELATION(GetCVariablesBeUsedInFunction, kVariablesUsedCache, false)
PECOFF_RELATION(GetCFunctionsBeCalled, kCallersCache, false)
PECOFF_RELATION(GetCFunctionsToCall, kCalleesCache, false)
PECOFF_RELATION(GetCFunctionsUsesTheVariable, kUsersCache, true)
#undef PECOFF_RELATION
#undef AskGetCNodesRelatedToFunctions
#undef AskGetCVariablesBeUsedInFunction
#undef AskGetCFunctionsBeCalled
#undef AskGetCFunctionsToCall
#undef AskGetCFunctionsUsesTheVariable

void CZpPecoff::GetDMembers(uint64_t classId, ZpNodeList*& out) {
    // Starting from the shared empty list gives the caller a valid pointer on every path. Without
    // grep the model is asked for the plain members; with grep a class outside the narrowing gets
    // an empty list, and one inside is asked for with the narrowing map.
    out = &m_EmptyNodeAry;
    auto hit = m_MembersCache.find(classId);
    if (hit != m_MembersCache.end()) {
        out = hit->second.get();
        return;
    }
    // Class ids lie above 0x0300000000000000, with the token in the low half. Smaller ids cannot
    // name a class and are remembered with an empty list.
    if (classId <= 0x0300000000000000ull || !m_pCli) {
        m_MembersCache[classId] = std::make_unique<ZpNodeList>();
        return;
    }
    auto list = std::make_unique<ZpNodeList>();
    if (!m_grepEnabled) m_pCli->GetDMembers(classId, *list, nullptr);
    else if (m_GrepClassIdMap.count(classId)) m_pCli->GetDMembers(classId, *list, &m_GrepClassIdMap);
    out = list.get();
    m_MembersCache[classId] = std::move(list);
}

void CZpPecoff::GetDVariableMembers(uint64_t variableId, ZpNodeList*& out, bool) {
    // Works for variables with flag bit 0x1 whose type resolves to a class of kind 6, 7, 77 or 78;
    // otherwise the answer is the empty list. The members are filtered down to data. The cache key
    // is the class and not the variable, so two variables of one type share a list.
    out = &m_EmptyNodeAry;
    ZpSymNode variable, cls;
    if (!GetSymNodeById(variableId, variable) || !(variable.flags & 0x1)) return;
    if (!GetClassNodeOfType(static_cast<uint32_t>(variableId), cls)) return;
    if (cls.kind != 6 && cls.kind != 7 && cls.kind != 77 && cls.kind != 78) return;
    auto hit = m_VariableMembersCache.find(cls.m_Id);
    if (hit != m_VariableMembersCache.end()) {
        out = hit->second.get();
        return;
    }
    ZpNodeList* members = nullptr;
    GetDMembers(cls.m_Id, members);
    auto list = std::make_unique<ZpNodeList>();
    for (const ZpSymNode& m : *members) {
        unsigned f = FoldSymbolKind(m.kind);
        switch (f) {
        case 11: case 17: case 19: case 20: case 21: case 26: case 28: case 29: case 30: case 68: case 69: case 75:
        case 76: list->Add(m); break;
        default: if (m.kind == 10) list->Add(m); break;
        }
    }
    out = list.get();
    m_VariableMembersCache[cls.m_Id] = std::move(list);
}

// Goes from a variable's token to the token of its type, and from that to the class node by adding
// the class prefix: 0x02000005 becomes 0x0300000002000005. The result is false if there is no
// entry or if the node is not a scope kind.
bool CZpPecoff::GetClassNodeOfType(uint64_t key, ZpSymNode& out) {
    if (!NeedMap(0) || !m_pCli) return false;
    auto it = m_pCli->CliMemberTypeClassMap.find(static_cast<uint32_t>(key));
    if (it == m_pCli->CliMemberTypeClassMap.end()) return false;
    auto node = m_nodeMaps[0]->find(uint64_t{it->second} | 0x0300000000000000ull);
    if (node == m_nodeMaps[0]->end() || !IsScopeSymbolKind(node->second.kind)) return false;
    out = node->second;
    return true;
}

void CZpPecoff::GetDBaseClasses(uint64_t classId, ZpNodeList*& out) {
    if (!m_classRelations) return;
    auto hit = m_BaseClassesCache.find(classId);
    if (hit != m_BaseClassesCache.end()) {
        out = hit->second.get();
        return;
    }
    std::unique_ptr<ZpNodeList> list;
    // The model hands over a new list that this object then owns, or null. Null is remembered as
    // an empty list so that the model is not asked again. Without a relation array the method
    // returns early and leaves out as the caller set it.
    if (m_pCli) list.reset(m_pCli->GetDBaseClasses(static_cast<uint32_t>(classId)));
    if (!list) {
        out = &m_EmptyNodeAry;
        m_BaseClassesCache[classId] = std::make_unique<ZpNodeList>();
        return;
    }
    out = list.get();
    m_BaseClassesCache[classId] = std::move(list);
}

bool CZpPecoff::GetDSymbolNode(const char* symbol, const char*, const char*, ZpSymNode& out, bool, bool all) {
    if (!NeedMap(0)) ZP_SYM_RAISE(kInternal);
    if (!m_pCli || !m_pCli->GetDSymbolNode(symbol, out)) return false;
    // A symbol outside the narrowing has already been written to out when this returns false, so
    // callers must go by the result.
    return all || m_GrepClassIdMap.count(GetParentNodeId(out.m_Id)) != 0;
}

bool CZpPecoff::GetNodeByQualifiedName(const char* name, ZpSymNode& out, uint32_t kind) {
    if (!name || !m_nameMap || !NeedMap(0)) return false;
    uint64_t nameId = m_nameMap->FindId(name);
    if (nameId == 0) return false;
    // Name ids are compared by their top four bits and their low 32 bits, ignoring bits 32 to 59.
    // Both 0x8000001200000034 and 0x8000000700000034 reduce to 0x8000000000000034 and count as the
    // same name.
    constexpr uint64_t kMask = 0xF0000000FFFFFFFFull;
    nameId &= kMask;
    ZpNodeList* family = nullptr;
    std::function<bool(const ZpSymNode&, bool)> test;
    auto genericClass = [](unsigned k) { return k == 78; };
    auto genericMethod = [](unsigned k) { return k >= 80 && k <= 83; };
    // For classes and functions the requested kind only separates generic from non-generic: asking
    // for kind 5 can return a node of kind 6, but not one of kind 78. The default case has no list
    // and demands the exact kind from the node map.
    switch (kind) {
    case 5: case 6: case 7: case 9: case 64: case 65: case 78:
        GetDClasses(family, true);
        test = [&](const ZpSymNode& n, bool) { return genericClass(n.kind) == (kind == 78); };
        break;
    case 66: case 80:
        GetNFunctions(family, true);
        test = [&](const ZpSymNode& n, bool) { return genericMethod(n.kind) == (kind == 80); };
        break;
    case 68: case 69:
        GetNVariables(family, true);
        test = [](const ZpSymNode&, bool) { return true; };
        break;
    default:
        test = [&](const ZpSymNode& n, bool inMap) { return inMap && n.kind == kind; };
        break;
    }
    auto matches = [&](const ZpSymNode& n, bool inMap) { return (n.nameId & kMask) == nameId && test(n, inMap); };
    if (family)
        for (const ZpSymNode& n : *family)
            if (matches(n, false)) {
                out = n;
                return true;
            }
    // The second pass finds nodes that the display flags kept out of the list, so a name can be
    // resolved although it is not shown.
    for (const auto& [id, n] : *m_nodeMaps[0])
        if (matches(n, true)) {
            out = n;
            return true;
        }
    return false;
}

void CZpPecoff::GetDParamtersTypesOfFunction(uint64_t functionId, std::vector<uint64_t>& out) {
    if (!NeedMap(0)) ZP_SYM_RAISE(kInternal);
    // Keeps the type ids in parameter order. A function without an entry gets an empty answer that
    // is not cached, so parameters recorded later are still found. The result is a copy the caller
    // may change.
    auto hit = m_ParamTypeAryCache.find(functionId);
    if (hit == m_ParamTypeAryCache.end()) {
        auto params = cMethodIdParamAryMap.find(functionId);
        if (params == cMethodIdParamAryMap.end()) {
            out = m_EmptyIdAry;
            return;
        }
        auto types = std::make_unique<std::vector<uint64_t>>();
        for (const ZpSymNode& p : params->second) types->push_back(p.typeId);
        hit = m_ParamTypeAryCache.emplace(functionId, std::move(types)).first;
    }
    out = *hit->second;
}

// Returns 0 for an id without a recorded parent. Callers usually look the result up in
// m_GrepClassIdMap to decide whether a member lies inside the narrowing.
uint64_t CZpPecoff::GetParentNodeId(uint64_t id) {
    auto it = m_classParent.find(id);
    if (it == m_classParent.end()) {
        if (Traced()) std::printf(" GetParentNodeId 2 uId=%llx\n", static_cast<unsigned long long>(id));
        return 0;
    }
    if (Traced())
        std::printf(" GetParentNodeId 1 uId=%llx, uParentID=%llx\n", static_cast<unsigned long long>(id),
                    static_cast<unsigned long long>(it->second));
    return it->second;
}

// Needs SetStrIdMaps to have created the relation array. Relations with both ends inside are
// copied, as are those of an inside class without a base. If only one end is inside, that class is
// noted: with A and B inside, A:B is kept, and A:X merely notes A, which is then not repeated
// because it is already related.
void CZpPecoff::MakeNarrowedClassRelations(ZpArray<Zp_ClassRelation>& out, const ZpNodeList&) {
    std::vector<uint64_t> noted;
    std::unordered_set<uint64_t> related;
    auto in = [this](uint64_t id) { return m_GrepClassIdMap.count(id) != 0; };
    for (const Zp_ClassRelation& r : *m_classRelations) {
        if (in(r.classId) && (r.baseClassId == 0 || in(r.baseClassId))) {
            out.Add(r);
            related.insert(r.classId);
            related.insert(r.baseClassId);
        } else if (in(r.classId)) {
            noted.push_back(r.classId);
        } else if (r.baseClassId != 0 && in(r.baseClassId)) {
            noted.push_back(r.baseClassId);
        }
    }
    std::unordered_set<uint64_t> added;
    // Has to wait until the first loop is done, since a later relation may still connect a noted
    // class. A class that remains unconnected gets one record of its own, so that it does not
    // vanish from the narrowed view.
    for (uint64_t id : noted)
        if (!related.count(id) && added.insert(id).second) {
            Zp_ClassRelation r;
            r.classId = id;
            out.Add(r);
        }
}

void CZpPecoff::GetNCallInf(ZpArray<Zp_CallInf>*& out, bool all) {
    WriteLog("[SYM] CZpPecoff::GetNCallInf");
    if (m_pCli) m_pCli->GetNCallInf(out, all);
}

// ---------------------------------------------------------------------------
// Source, declaration and event queries.

void CZpPecoff::GetDSymbolsInSource(uint64_t sourceId, ZpNodeList*& out) {
    if (!NeedMap(0)) ZP_SYM_RAISE(kInternal);
    ZpNodeList* answer = nullptr;
    if (m_pCli && m_pCli->GetDSymbolsInSource(sourceId, answer)) {
        // The model's answer becomes the property of m_CallArrays. These lists are not cached by
        // source: a further call adds another one, and earlier pointers stay valid.
        m_CallArrays.emplace_back(answer);
        out = answer;
        return;
    }
    auto list = std::make_unique<ZpNodeList>();
    // Separates a source that has no entries, which gets the shared empty list, from one whose
    // entries name nodes that no longer resolve, which gets a list of its own that may be empty.
    bool any = false;
    for (const auto& [node, source] : SrcParentIDsMap) {
        if (source != sourceId) continue;
        any = true;
        ZpSymNode n;
        if (GetSymNodeById(node, n)) list->Add(n);
    }
    if (!any) {
        out = &m_EmptyNodeAry;
        return;
    }
    out = list.get();
    m_CallArrays.push_back(std::move(list));
}

void CZpPecoff::GetNEventInstances(uint64_t id, ZpNodeList*& out, bool all) {
    WriteLog("[SYM] CZpPecoff::GetNEventInstances");
    out = &m_EmptyNodeAry;
    // Only the full answer is cached, because the narrowed one depends on m_GrepClassIdMap and may
    // change with the next narrowing. Narrowed lists are kept alive in m_CallArrays instead.
    if (all) {
        auto hit = m_EventInstanceCache.find(id);
        if (hit != m_EventInstanceCache.end()) {
            out = hit->second.get();
            return;
        }
    }
    std::vector<uint64_t> instances;
    if (!m_pCli || !m_pCli->GetNEventInstances(static_cast<uint32_t>(id), instances) || instances.empty()) {
        if (all) m_EventInstanceCache[id] = std::make_unique<ZpNodeList>();
        return;
    }
    auto list = std::make_unique<ZpNodeList>();
    for (uint64_t i : instances) {
        if (!all && !m_GrepClassIdMap.count(GetParentNodeId(m_pCli->GetFieldForEventInstances(static_cast<uint32_t>(i)))))
            continue;
        ZpSymNode n;
        auto found = m_nodeMaps[0]->find(i);
        if (found != m_nodeMaps[0]->end()) list->Add(found->second);
    }
    out = list.get();
    if (all) m_EventInstanceCache[id] = std::move(list);
    else m_CallArrays.push_back(std::move(list));
}

void CZpPecoff::GetNEventHandlers(uint64_t id, ZpNodeList*& out, bool all) {
    auto hit = m_EventHandlerCache.find(id);
    if (hit != m_EventHandlerCache.end()) {
        out = hit->second.get();
        return;
    }
    std::vector<uint64_t> handlers;
    if (!m_pCli || !m_pCli->GetNEventHandlers(static_cast<uint32_t>(id), handlers) || handlers.empty()) {
        out = &m_EmptyNodeAry;
        return;
    }
    auto list = std::make_unique<ZpNodeList>();
    // The handlers are filtered only if the event's own class is inside the narrowing. An event
    // that was listed because of an instance in another class shows its handlers from everywhere.
    bool narrowed = !all && m_grepEnabled && m_GrepClassIdMap.count(GetParentNodeId(id));
    for (uint64_t h : handlers) {
        if (narrowed && !m_GrepClassIdMap.count(GetParentNodeId(h))) continue;
        auto found = m_nodeMaps[0]->find(h);
        if (found != m_nodeMaps[0]->end()) list->Add(found->second);
    }
    out = list.get();
    m_EventHandlerCache[id] = std::move(list);
}

void CZpPecoff::GetNCallerForEvent(uint64_t id, ZpNodeList*& out, bool) {
    auto hit = m_EventCallerCache.find(id);
    if (hit != m_EventCallerCache.end()) {
        out = hit->second.get();
        return;
    }
    std::vector<uint64_t> callers;
    auto list = std::make_unique<ZpNodeList>();
    if (m_pCli && m_pCli->GetNCallerForEvent(static_cast<uint32_t>(id), callers))
        for (uint64_t c : callers) {
            auto found = m_nodeMaps[0]->find(c);
            if (found != m_nodeMaps[0]->end()) list->Add(found->second);
        }
    // The pointer has to be taken before the next line, which leaves list null. The move does not
    // relocate the list itself, so out stays valid while the cache holds it.
    out = list->IsEmpty() ? &m_EmptyNodeAry : list.get();
    m_EventCallerCache[id] = std::move(list);
}

bool CZpPecoff::GetFieldForEventInstances(uint64_t id, uint64_t& fieldId) {
    if (!m_pCli || !NeedMap(0)) return false;
    uint32_t field = m_pCli->GetFieldForEventInstances(static_cast<uint32_t>(id));
    if (field == 0 || !m_nodeMaps[0]->count(field)) return false;
    fieldId = field;
    return true;
}

bool CZpPecoff::GetDSrcNameFromFileName(const char* fileName, const char*& out, bool) {
    if (!fileName || !m_pathMap) return false;
    std::vector<std::string> candidates;
    // Both vectors have an entry for each source, so the matcher's index applies to either. A path
    // id without text gives an empty candidate and a null pointer, and the null is refused after
    // the match. The sources are taken from the list as it stands, so GetDSources has to have
    // filled it, and the returned text belongs to m_pathMap.
    std::vector<const char*> pooled;
    for (const ZpSymNode& s : m_lists[ZL_SRC]) {
        const char* text = m_pathMap->IdToStr(s.nameId);
        candidates.emplace_back(text ? text : "");
        pooled.push_back(text);
    }
    int at = PathMatcher ? PathMatcher(fileName, candidates, m_pathCaseMode) : -1;
    if (at < 0 || static_cast<size_t>(at) >= pooled.size() || !pooled[at]) return false;
    out = pooled[at];
    return true;
}

void CZpPecoff::GetDLinesOfSource(const char* path, ZpArray<ZpLineInf>*& out) {
    if (!m_pCli) ZP_SYM_RAISE(kInternal);
    if (!path) ZP_SYM_RAISE(kNoSource);
    uint32_t token = m_pCli->GetSrcTokenOfFileName(path);
    if (token == 0) ZP_SYM_RAISE(kNoSource);
    auto hit = m_LineInfCache.find(token);
    if (hit != m_LineInfCache.end()) {
        out = hit->second.get();
        return;
    }
    ZpArray<ZpLineInf>* lines = nullptr;
    if (m_pCli->GetDLinesOfSource(token, lines) != 0 || !lines) ZP_SYM_RAISE(kInternal);
    // Takes ownership of the array that the model allocated; out remains a borrowed pointer into
    // the cache.
    m_LineInfCache[token].reset(lines);
    out = lines;
}

void CZpPecoff::GetDLinesOfSource(uint64_t id, ZpArray<ZpLineInf>*& out) {
    auto hit = m_LineInfCache.find(id);
    if (hit != m_LineInfCache.end()) {
        out = hit->second.get();
        return;
    }
    // Bit 63 marks the id of a path text, which is resolved and passed to the overload above. That
    // overload caches under a 32-bit token, which can never have bit 63 set, so both sorts of key
    // share one map without colliding.
    if (id >> 63) {
        const char* text = m_pathMap ? m_pathMap->IdToStr(id) : nullptr;
        if (!text) ZP_SYM_RAISE(kNoNode);
        GetDLinesOfSource(text, out);
        // A copy is stored because the original already belongs to the entry under the token. Two
        // owners of one array would free it twice.
        m_LineInfCache[id] = std::make_unique<ZpArray<ZpLineInf>>(*out);
        return;
    }
    ZpArray<ZpLineInf>* lines = nullptr;
    if (!m_pCli || m_pCli->GetDLinesOfSource(id, lines) != 0 || !lines) ZP_SYM_RAISE(kNoNode);
    m_LineInfCache[id].reset(lines);
    out = lines;
}

int CZpPecoff::GetDSrcInfo(const char* const& name, ZpRangeInf& range, unsigned& first, unsigned& last) {
    if (!m_pCli || !name) ZP_SYM_RAISE(kNoSource);
    const char* path = name;
    // Tries the closest listed source first and falls back to the name as given. A name that leads
    // to no token raises kNoSource, so a normal return means that the range and both line numbers
    // are set.
    const char* closest = nullptr;
    if (GetDSrcNameFromFileName(name, closest, false)) path = closest;
    uint32_t token = m_pCli->GetSrcTokenOfFileName(path);
    if (token == 0) ZP_SYM_RAISE(kNoSource);
    uint64_t start = 0, end = 0;
    uint32_t lo = 0, hi = 0;
    if (m_pCli->GetDSrcInfo(token, start, end, lo, hi) != 0) ZP_SYM_RAISE(kInternal);
    range.low = start;
    range.high = end;
    range.value3 = 0;
    first = lo;
    last = hi;
    return 0;
}

int CZpPecoff::GetDAddress(const char* file, int32_t line, uint64_t& address, int) {
    return m_pCli ? m_pCli->GetDAddress(file, line, address) : kInternal;
}

// The sequence points know no enclosing-function mode.
int CZpPecoff::GetDLine(const Zp_Addr& address, const char*& path, uint64_t& pathId, int32_t& line, int) {
    return m_pCli ? m_pCli->GetDLine(address.address, path, pathId, line) : kInternal;
}

int CZpPecoff::GetDSrcName(uint64_t address, const char*& path) {
    return m_pCli ? m_pCli->GetDSrcName(address, path) : kInternal;
}

// True means that a node was made. False covers both an existing source and a missing path or
// model, so callers who need the node have to check that out was filled.
bool CZpPecoff::GetOrMakeSourceNode(const char* path, ZpSymNode& out) {
    if (!m_pathMap) ZP_SYM_RAISE(kInternal);
    if (!path || !m_pCli) return false;
    if (uint32_t token = m_pCli->GetSrcTokenOfFileName(path)) {
        // The source array is listed on first use; a node made after that
        // is only in the node map.
        ZpNodeList* all = nullptr;
        GetDSources(all, true);
        for (const ZpSymNode& s : *all)
            if (s.m_Id == token) {
                out = s;
                return false;
            }
        if (auto it = m_nodeMaps[0]->find(token); it != m_nodeMaps[0]->end()) out = it->second;
        return false;
    }
    out = m_pCli->MakeNewSourceNode(path);
    return true;
}

bool CZpPecoff::SetNodeSourcePosition(uint64_t nodeId, uint64_t sourceId, uint64_t fileId, int32_t line,
                                      int32_t column, bool onlyIfNew) {
    if (onlyIfNew && SrcParentIDsMap.count(nodeId)) return true;
    cDeclMap[nodeId].push_back({fileId, line, column});
    m_srcParent[nodeId] = sourceId;
    auto range = SrcParentIDsMap.equal_range(nodeId);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == sourceId) return true;
    SrcParentIDsMap.emplace(nodeId, sourceId);
    return true;
}

void CZpPecoff::GetIRangesOfFunction(uint64_t functionId, ZpArray<ZpRangeInf>*& out) {
    auto hit = m_RangeInfCache.find(functionId);
    if (hit != m_RangeInfCache.end()) {
        out = hit->second.get();
        return;
    }
    ZpSymNode node;
    if (!GetSymNodeById(functionId, node)) {
        out = nullptr;
        return;
    }
    // A function is described by a single range whose upper end is exclusive: address 0x2050 and
    // size 0x10 give 0x2050 to 0x2060. An unknown id sets out to null above and is not cached.
    auto ranges = std::make_unique<ZpArray<ZpRangeInf>>();
    ZpRangeInf r;
    r.low = node.address;
    r.high = node.address + node.size;
    r.value3 = static_cast<uint64_t>(node.space);
    ranges->Add(r);
    out = ranges.get();
    m_RangeInfCache[functionId] = std::move(ranges);
}

void CZpPecoff::GetDSrcId(uint64_t id, uint64_t& sourceId) {
    // A recorded position wins over the model's scope, and 0 means that neither is known.
    // GetNAssociatedIds below uses the same fallback but returns each linked source.
    auto it = m_srcParent.find(id);
    if (it != m_srcParent.end()) {
        sourceId = it->second;
        return;
    }
    uint64_t scope = 0;
    sourceId = m_pCli && m_pCli->GetScopeNodeOfToken(static_cast<uint32_t>(id), scope) ? scope : 0;
}

void CZpPecoff::GetNAssociatedIds(uint64_t id, std::vector<uint64_t>& out) {
    out.clear();
    auto range = SrcParentIDsMap.equal_range(id);
    for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
    uint64_t scope = 0;
    if (out.empty() && m_pCli && m_pCli->GetScopeNodeOfToken(static_cast<uint32_t>(id), scope)) out.push_back(scope);
}

namespace {

// The caller chooses where the lowest range begins: GetDDECL passes 3 and GetDDECLs passes 5, so
// kinds 3 and 4 are answered only by the first. Kind 72 lies between the two upper ranges and is
// refused by both.
bool DeclaredKind(unsigned kind, unsigned lowest) {
    return (kind >= lowest && kind <= 9) || (kind >= 64 && kind <= 71) || (kind >= 73 && kind <= 83);
}

}  // namespace

void CZpPecoff::GetDDECL(uint64_t id, Zp_Decl& out) {
    ZpSymNode node;
    // Node ids stay below 2 to the power of 60, which leaves room for the class prefix 0x03 in the
    // top byte but excludes path ids with bit 63.
    if (id == 0 || id >= (uint64_t{1} << 60) || !NeedMap(0) || !GetSymNodeById(id, node)) ZP_SYM_RAISE(kNotNodeId);
    if (!DeclaredKind(node.kind, 3)) return;
    auto it = cDeclMap.find(id);
    if (it != cDeclMap.end() && !it->second.empty()) out = it->second.front();
    uint64_t scope = 0;
    ZpSymNode scopeNode;
    // The test on fileId expects the caller to pass an out that starts at 0. With no declaration
    // recorded, the scope node's name becomes the file, and line and column 0 show that no
    // position is known.
    if (out.fileId == 0 && m_pCli && m_pCli->GetScopeNodeOfToken(static_cast<uint32_t>(id), scope) &&
        GetSymNodeById(scope, scopeNode))
        out = {scopeNode.nameId, 0, 0};
}

void CZpPecoff::GetDDECLs(uint64_t id, std::vector<Zp_Decl>& out) {
    ZpSymNode node;
    if (id == 0 || id >= (uint64_t{1} << 60) || !NeedMap(0) || !GetSymNodeById(id, node)) ZP_SYM_RAISE(kNotNodeId);
    if (!DeclaredKind(node.kind, 5)) return;
    // The result is appended to what the caller already has. Comparing with this size makes the
    // scope fallback depend on what this call added and not on whether out is empty.
    size_t before = out.size();
    auto it = cDeclMap.find(id);
    if (it != cDeclMap.end()) out.insert(out.end(), it->second.begin(), it->second.end());
    uint64_t scope = 0;
    ZpSymNode scopeNode;
    if (out.size() == before && m_pCli && m_pCli->GetScopeNodeOfToken(static_cast<uint32_t>(id), scope) &&
        GetSymNodeById(scope, scopeNode))
        out.push_back({scopeNode.nameId, 0, 0});
}

bool CZpPecoff::GetNSymbolNode(uint64_t address, ZpSymNode& out, int mode) {
    return m_pCli && m_pCli->GetNSymbolNode(address, out, mode);
}

int CZpPecoff::GetNSymName(uint64_t address, const char*& name, int mode) {
    name = m_pCli ? m_pCli->GetNSymName(address, mode) : nullptr;
    return 0;
}

void CZpPecoff::GetProgramAddressRange(uint64_t& low, uint64_t& high) {
    if (m_pCli) m_pCli->GetProgramAddressRange(low, high);
}

bool CZpPecoff::GetPrevAddr(const Zp_Addr& address, uint64_t& previous) {
    return m_pCli && m_pCli->GetPrevAddr(address.address, previous);
}

// ---------------------------------------------------------------------------
// Symbol database.

namespace {

constexpr const char* kPeLoadError = "[SymEntry] CZpPecoff::LoadEntryData() Deserialize error strFile=";
constexpr const char* kStampFile = "Pecoff";
// Eight bytes for fileId and four each for line and column; it has to follow any change in PutDecl
// and GetDecl.
constexpr size_t kDeclRecordBytes = 16;

void MakeEntryFolder(const std::string& path) {
    std::error_code ec;
    // The error code is not examined, because what counts is that the folder exists afterwards,
    // whether it was made now or was there before.
    std::filesystem::create_directories(path, ec);
    if (!std::filesystem::is_directory(path, ec))
        throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
}

bool SameStamp(const ZpEntryStamp& a, const ZpEntryStamp& b) {
    return a.size == b.size && a.sec == b.sec && a.min == b.min && a.hour == b.hour && a.mday == b.mday &&
           a.mon == b.mon && a.year == b.year;
}

template <class F>
void ReadPeBoost(const std::string& path, F&& body) {
    try {
        zpdb::BoostIn in(path);
        body(in);
    } catch (const boost::archive::archive_exception&) {
        zpdb::LoadError(kPeLoadError, path);
    } catch (const platform::ArchiveException&) {
        zpdb::LoadError(kPeLoadError, path);
    }
}

void PutDecl(platform::ArchiveWriter& w, const Zp_Decl& d) {
    w.U64(d.fileId);
    w.U32(static_cast<uint32_t>(d.line));
    w.U32(static_cast<uint32_t>(d.column));  // the column keeps the record's last four bytes
}

Zp_Decl GetDecl(platform::ArchiveReader& r) {
    Zp_Decl d;
    d.fileId = r.U64();
    // Line and column are stored as unsigned words and cast back, so negative values survive: -1
    // is written as 0xFFFFFFFF and read as -1.
    d.line = static_cast<int32_t>(r.U32());
    d.column = static_cast<int32_t>(r.U32());
    return d;
}

// Per-key array files: one file per key in the subfolder of its low byte,
// then the map file of the keys (each with 8 bytes that carry nothing).
template <class T, class Put>
void SaveKeyArrayFiles(const std::string& folder, const std::string& mapFile,
                       const std::map<uint64_t, std::vector<T>>& map, const char* prefix, const char* suffix,
                       Put put) {
    // A key without records still gets its file, holding a count of 0, because the loader demands
    // a file for each key that the map file names.
    for (const auto& [key, records] : map) {
        const std::string sub = CSharp::KeySubfolder(folder, key);
        MakeEntryFolder(sub);
        platform::ArchiveWriter w;
        w.WriteCount(records.size());
        for (const T& r : records) put(w, r);
        zpdb::WriteArchiveFile(sub + prefix + CSharp::KeyText(key) + suffix, w);
    }
    platform::ArchiveWriter w;
    w.WriteCount(map.size());
    for (const auto& [key, records] : map) {
        w.U64(key);
        w.U64(0);
    }
    zpdb::WriteArchiveFile(mapFile, w);
}

template <class T, class Get>
void LoadKeyArrayFiles(const std::string& folder, const std::string& mapFile, std::map<uint64_t, std::vector<T>>& out,
                       const char* prefix, const char* suffix, size_t recordBytes, Get get) {
    // Everything is collected here and swapped into out at the end. A missing or broken file thus
    // leaves out as it was, and since the map object itself stays in place, the pointers the model
    // holds to it remain good.
    std::map<uint64_t, std::vector<T>> map;
    std::string bytes;
    if (!platform::LoadFileBytes(mapFile, bytes)) zpdb::LoadError(kPeLoadError, mapFile);
    {
        // The surrounding block ends this reader before the loop below refills bytes with the next
        // file. Each map record is 16 bytes, the key and the eight bytes that are read and
        // dropped.
        platform::ArchiveReader r(bytes);
        const uint64_t n = r.ReadCount(16);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t key = r.U64();
            r.U64();
            map[key];
        }
    }
    for (auto& [key, records] : map) {
        const std::string file = CSharp::KeySubfolder(folder, key) + prefix + CSharp::KeyText(key) + suffix;
        if (!platform::LoadFileBytes(file, bytes)) zpdb::LoadError(kPeLoadError, file);
        platform::ArchiveReader r(bytes);
        const uint64_t n = r.ReadCount(recordBytes);
        records.reserve(n);
        for (uint64_t i = 0; i < n; ++i) records.push_back(get(r));
    }
    out.swap(map);
}

}  // namespace

void CZpPecoff::SetEntryStamps(const ZpFileStatus& object, const ZpFileStatus& other) {
    CZpObjModuleFormat::SetEntryStamps(object, other);
    if (m_srcBuild) {
        // A new opening of the source build: until it loads its database the
        // comparison build's database is not trusted.
        ZpEntryShared& s = ZpEntrySharedState();
        s = ZpEntryShared{};
    }
}

// The order sets the priority, as CurrentPdbStamp takes the first candidate whose file status can
// be read: the path recorded in the image, then the one beside the object file. Text that cannot
// be converted is kept as it is.
void CZpPecoff::RecordPdbCandidates() {
    m_PdbCandidates.clear();
    if (!m_pCli) return;
    std::string codeView = m_pCli->m_PdbPath, converted;
    if (CSharp::CLI::ConvertUtf8Text(codeView, converted)) codeView = converted;
    if (!codeView.empty()) m_PdbCandidates.push_back(codeView);
    std::string beside = m_strObjPathA;
    // Swaps the last three characters for "pdb" without looking at them: "/x/App.dll" becomes
    // "/x/App." and then "/x/App.pdb".
    if (beside.size() >= 3) beside.resize(beside.size() - 3);
    m_PdbCandidates.push_back(beside + "pdb");
}

bool CZpPecoff::CurrentPdbStamp(std::string& path, ZpEntryStamp& stamp) const {
    for (const std::string& candidate : m_PdbCandidates) {
        ZpFileStatus status;
        if (!ZpGetFileStatus(candidate, status)) continue;
        path = candidate;
        return ZpMakeEntryStamp(status, stamp);
    }
    // The absence of a PDB is a valid state with an empty path and a blank stamp. A database saved
    // without one therefore still matches as long as none exists, and becomes stale when one
    // appears.
    path.clear();
    stamp = ZpEntryStamp{};
    return true;
}

void CZpPecoff::SerializeSrcParentIDsMap(bool save) {
    // The folder text is joined without adding a separator, so m_EntryIoFolder must end in one,
    // and SaveEntryData or LoadEntryData must have set it. Writing and reading sit in one method
    // so that the two layouts can be compared at a glance.
    const std::string folder = m_EntryIoFolder + "SrcParentIDsMap/";
    const std::string file = folder + "SrcParentIDsMap";
    if (save) {
        MakeEntryFolder(folder);
        zpdb::BoostOut out(file);
        out.Count(SrcParentIDsMap.size());
        for (const auto& [node, source] : SrcParentIDsMap) {
            out.Put(node);
            out.Put(source);
        }
        out.Close();
        return;
    }
    std::multimap<uint64_t, uint64_t> map;
    ReadPeBoost(file, [&](zpdb::BoostIn& in) {
        const uint64_t n = in.Count(16);
        for (uint64_t i = 0; i < n; ++i) {
            // Read into a variable first, because the order in which the arguments of one call are
            // evaluated is not fixed and the two ids could otherwise change places.
            const uint64_t node = in.Get<uint64_t>();
            map.emplace(node, in.Get<uint64_t>());
        }
    });
    SrcParentIDsMap.swap(map);
}

void CZpPecoff::SerializeDeclMap(bool save) {
    const std::string folder = m_EntryIoFolder + "cDeclMap/";
    if (save) {
        MakeEntryFolder(folder);
        SaveKeyArrayFiles(folder, folder + "cDeclMap", cDeclMap, "Decl_", "", PutDecl);
    } else {
        LoadKeyArrayFiles(folder, folder + "cDeclMap", cDeclMap, "Decl_", "", kDeclRecordBytes, GetDecl);
    }
}

void CZpPecoff::SerializeMethodIdParamAryMap(bool save) {
    const std::string folder = m_EntryIoFolder + "cMethodIdParamAryMap/";
    if (save) {
        MakeEntryFolder(folder);
        SaveKeyArrayFiles(folder, folder + "FncInfMap", cMethodIdParamAryMap, "Fnc_", "_cParams", zpdb::PutNode);
    } else {
        LoadKeyArrayFiles(folder, folder + "FncInfMap", cMethodIdParamAryMap, "Fnc_", "_cParams",
                          zpdb::kNodeRecordSize, zpdb::GetNode);
    }
}

// Writes into the folder that BeginEntrySave supplies and puts it into use with CommitEntrySave
// after the last file is closed. Each way out clears m_EntryIoFolder, and a failure also runs
// AbortEntrySave. The library's own exceptions pass on unchanged; other standard exceptions are
// logged and raised as kCannotOpen.
void CZpPecoff::SaveEntryData() {
    if (!m_pCli) ZP_SYM_RAISE(kInternal);
    WriteLog("[SymEntry] CZpPecoff::SaveEntryData Start");
    const std::string folder = BeginEntrySave();
    try {
        m_EntryIoFolder = folder;
        SaveBaseEntryFiles(folder);
        {
            platform::ArchiveWriter w;
            const ZpArray<Zp_ClassRelation> none;
            const ZpArray<Zp_ClassRelation>& relations = m_classRelations ? *m_classRelations : none;
            w.WriteCount(static_cast<uint64_t>(relations.GetSize()));
            for (const Zp_ClassRelation& r : relations) {
                w.U64(r.classId);
                w.U64(r.baseClassId);
            }
            zpdb::WriteArchiveFile(folder + "ClassRelationInf", w);
        }
        SerializeSrcParentIDsMap(true);
        SerializeDeclMap(true);
        SerializeMethodIdParamAryMap(true);
        m_pCli->SaveEntryData(folder);
        // The stamps last: a folder without them is never loaded.
        ZpEntryStamp object, other, pdb;
        ZpMakeEntryStamp(m_objectStamp, object);
        // Without a second file its stamp stays at the default value, and that is what gets
        // written.
        if (m_otherStamp.size) ZpMakeEntryStamp(m_otherStamp, other);
        std::string pdbPath;
        CurrentPdbStamp(pdbPath, pdb);
        {
            zpdb::BoostOut out(folder + kStampFile);
            PutStamp(out, object);
            PutStamp(out, other);
            out.Text(pdbPath);
            PutStamp(out, pdb);
            out.Close();
        }
        CommitEntrySave();
    } catch (const ZEPException&) {
        m_EntryIoFolder.clear();
        AbortEntrySave();
        throw;
    } catch (const std::exception& e) {
        // A file that cannot be written fails the save; the old database stays.
        m_EntryIoFolder.clear();
        AbortEntrySave();
        ZpSymLog("[SymEntry] CZpPecoff::SaveEntryData failed (%s) strFile=%s", e.what(), EntryFolder().c_str());
        ZP_SYM_RAISE(kCannotOpen);
    }
    m_EntryIoFolder.clear();
    ++m_saveCount;
    WriteLog("[SymEntry] CZpPecoff::SaveEntryData End");
}

void CZpPecoff::LoadEntryData() {
    if (!m_pCli) ZP_SYM_RAISE(kInternal);
    WriteLog("[SymEntry] CZpPecoff::LoadEntryData Start");
    const std::string folder = EntryFolder();
    m_EntryIoFolder = folder;
    // The base's files and the class relations are read into new objects and
    // installed last, so a failed load leaves the shared string maps as they were.
    ZpBaseEntryData base;
    ReadBaseEntryFiles(folder, base);
    auto relations = std::make_unique<ZpArray<Zp_ClassRelation>>();
    {
        const std::string file = folder + "ClassRelationInf";
        std::string bytes;
        if (!platform::LoadFileBytes(file, bytes)) zpdb::LoadError(kPeLoadError, file);
        platform::ArchiveReader r(bytes);
        const uint64_t n = r.ReadCount(16);
        for (uint64_t i = 0; i < n; ++i) {
            Zp_ClassRelation rel;
            rel.classId = r.U64();
            rel.baseClassId = r.U64();
            relations->Add(rel);
        }
    }
    // These three replace the live maps as soon as each has been read. If a later step throws, the
    // maps belong partly to the database, and LoadSavedDatabase calls RenewModel to clear them.
    SerializeSrcParentIDsMap(false);
    SerializeDeclMap(false);
    SerializeMethodIdParamAryMap(false);
    m_pCli->LoadEntryData(folder);
    // The strings and base data go in after everything that reads files has succeeded, since the
    // string maps are shared beyond this object.
    InstallBaseEntryStrings(base);
    InstallBaseEntryData(base);
    if (!m_classRelations) m_classRelations = std::make_unique<ZpArray<Zp_ClassRelation>>();
    *m_classRelations = std::move(*relations);
    m_EntryIoFolder.clear();
    WriteLog("[SymEntry] CZpPecoff::LoadEntryData End");
}

// Gives a fresh analysis a clean start after a failed load. The new model is built from the
// section header and image bytes of the old one, so the headers need not be read again. Both are
// copied first because the old model, which owns them, is destroyed when m_pCli is reassigned.
void CZpPecoff::RenewModel() {
    if (!m_pCli) return;
    CSharp::PeSectionHeader text = m_pCli->m_TextSection;
    std::vector<uint8_t> image = m_pCli->m_pImage;
    // Saved and put back around the constructor, so that rebuilding the model does not change the
    // status of the open.
    const int32_t status = PeOpenStatus;
    auto fresh = std::make_unique<CSharp::CLI>(std::move(image), m_NtHeaders + 24, text);
    PeOpenStatus = status;
    fresh->m_pFile = &m_File;
    fresh->m_BuildFlag = static_cast<uint8_t>(m_srcBuild ? 1 : 0);
    m_pCli = std::move(fresh);
    cDeclMap.clear();
    cMethodIdParamAryMap.clear();
    SrcParentIDsMap.clear();
    // The new model has no stores until this call gives it the string maps, node maps and
    // declaration maps, and Analyze follows directly after a failed load.
    SetStrIdMaps(m_typeMap, m_nameMap, m_attrMap, m_pathMap);
}

// Applies the cheap tests first: the stamp file exists, the folder passes its check, the PDB and
// object stamps match, and a comparison build agrees with the source build. Only then is the model
// touched. Each refusal goes through fresh, which notes the outcome in the shared state and
// returns false, so StartAnalysis analyses anew.
bool CZpPecoff::LoadSavedDatabase() {
    ZpEntryShared& shared = ZpEntrySharedState();
    const std::string folder = EntryFolder();
    auto fresh = [&] {
        ZpNoteEntryNotLoaded(m_srcBuild);
        return false;
    };
    if (!zpdb::Exists(folder + kStampFile)) {
        WriteLog("[SYM] StartAnalysis() saved database is not complete strFile=%s", folder.c_str());
        return fresh();
    }
    try {
        // Every file checked before any is read; the load then takes the
        // bytes the check read.
        zpdb::CheckedFolder checked(folder);
        // The variable has to stay in scope until LoadEntryData has returned, which is why the
        // stamp tests and the load share one try block with it.
        checked.Finish();
        std::string pdbPath;
        ZpEntryStamp pdb;
        ReadPeBoost(folder + kStampFile, [&](zpdb::BoostIn& in) {
            m_savedObjectEntry = GetStamp(in);
            m_savedOtherEntry = GetStamp(in);
            pdbPath = in.Text();
            pdb = GetStamp(in);
        });
        std::string nowPath;
        ZpEntryStamp now;
        // Path and stamp must both agree: an identical PDB found under another candidate path also
        // counts as a change.
        const bool pdbSame = CurrentPdbStamp(nowPath, now) && nowPath == pdbPath && SameStamp(now, pdb);
        if (!pdbSame || IsEntryDataStale(m_objectStamp, m_otherStamp)) {
            WriteLog("[SYM] StartAnalysis() saved database is stale strFile=%s", folder.c_str());
            return fresh();
        }
        // A comparison build accepts its database only if the source build loaded one and both
        // carry the same token. If the source build was analysed afresh, this one is too, so that
        // the two sides do not mix saved and new results.
        if (!m_srcBuild && (shared.sourceRefused || shared.sourceLoadedToken == 0 ||
                            ZpReadEntryToken(folder) != shared.sourceLoadedToken)) {
            WriteLog("[SYM] StartAnalysis() saved database is not used strFile=%s", folder.c_str());
            return fresh();
        }
        LoadEntryData();
    } catch (const ZEPSymLibException& e) {
        ZpSymLog("[SYM] StartAnalysis() saved database not used (error %d) strFile=%s", ZpErrorCode(e), folder.c_str());
        // The load may have stopped halfway, with some maps and model tables already replaced, so
        // the model is rebuilt before the fresh analysis runs on it.
        RenewModel();
        return fresh();
    } catch (const std::exception& e) {
        // Boost's archive errors, a missing key, exhausted memory: a cache
        // that cannot be read is rebuilt, never a reason to fail the open.
        ZpSymLog("[SYM] StartAnalysis() saved database not used (%s) strFile=%s", e.what(), folder.c_str());
        RenewModel();
        return fresh();
    }
    m_EntryIoFolder.clear();
    // The listing again, without new call rows, over the texts it names.
    m_pCli->InstallMemberBuilders();
    m_pCli->InstallRelationHooks();
    m_pCli->RestoreTextMaps();
    // The pass remakes the member-reference nodes it names; the saved nodes
    // carry the relation marks of the analysis and stay.
    const ZpNodeMap saved = *m_nodeMaps[0];
    m_pCli->MakeCallInfAry(true);
    // Saved nodes overwrite those of the same id that the pass has remade, while ids that the pass
    // added stay. If the database had nodes 1 and 2 and the pass wrote 2 and 3, the map ends with
    // the saved 1 and 2 and the new 3.
    for (const auto& [id, n] : saved) (*m_nodeMaps[0])[id] = n;
    // Publishes the token for the comparison build, which tests it before loading its own
    // database; the source build therefore has to come first.
    if (m_srcBuild) {
        shared.sourceRefused = false;
        shared.sourceLoadedToken = ZpReadEntryToken(folder);
        shared.sourceCurrentToken = shared.sourceLoadedToken;
    }
    // What is in memory now equals what is on disk, so there is nothing to save. A fresh analysis
    // sets the opposite in StartAnalysis.
    SetEntryDataChanged(false);
    return true;
}
