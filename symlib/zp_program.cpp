/*
 * Puts a program object in front of an object-module reader and compares two builds through a pair
 * of them. Open picks the reader from the file's first bytes and configures it, StartAnalysis runs
 * it, and from then on most queries check that state, forward to the reader and sort the list it
 * owns in place. Names, types, attributes and paths live in maps shared by both builds, so equal
 * ids mean equal texts across them. The second build points to the first as its partner and does
 * the comparing, keeping verdicts in a shared store that a new open or a changed switch clears.
 * Helper threads read through the reader, so they are ended before its file is closed or a new
 * reader takes its place.
 */
#include "zp_program.h"

#include <malloc.h>

#include <cctype>
#include <cwctype>

// ---------------------------------------------------------------------------
// Program object.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <exception>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "logging/log.h"
#include "mpu.h"
#include "platform/cores.h"
#include "platform/heap.h"
#include "zp_dwarf_macro.h"
#include "zp_elf_dwarf.h"
#include "zp_kind.h"
#include "zp_omf_database.h"
#include "zp_trans_path.h"
#include "zp_utf.h"

namespace {

// Node ids lie below 2^60, and Single refuses anything from there up. The lowest type id, whose
// top four bits are 1, is exactly this value, so a type id passed as a node id is caught.
constexpr uint64_t kNodeIdLimit = 1ull << 60;

// State shared by both builds. With one map of each sort, a name or type has the same id in either
// build, and the comparisons below rely on that when they compare ids instead of texts.
struct Globals {
    std::unique_ptr<CZpStrIdMap> types = std::make_unique<CZpStrIdMap>(kZpTypeIdBase);
    std::unique_ptr<CZpStrIdMap> names = std::make_unique<CZpStrIdMap>(kZpNameIdBase);
    std::unique_ptr<CZpStrIdMap> attrs = std::make_unique<CZpStrIdMap>(kZpAttrIdBase);
    std::unique_ptr<CZpStrIdMap> paths = std::make_unique<CZpStrIdMap>(kZpPathIdBase);
    bool grepEnabled = false;
    int dispFlags = 0;
    bool memberSortMode = true;
    bool triCoreAlias = false;
};

Globals& G() {
    static const platform::LeftToExit<Globals> g;
    return *g;
}

// Open of a first build enters these texts before it makes the reader, so in a fresh map they come
// ahead of whatever the reader adds. Changing their order changes the order in which the map sees
// them.
constexpr const char* kBaseTypes[] = {
    "code", "data", "notype", "void", "char", "signed char", "unsigned char", "wchar_t", "short", "unsigned short",
    "int", "unsigned int", "long", "unsigned long", "long long", "unsigned long long", "float", "double",
    "long double", "long long double", "bool", "*",
};
constexpr const char* kBaseAttrs[] = {
    "global", "local", "weak", "static", "register", "const", "volatile", "inline", "not-inlined",
    "declared-no-inlined", "declared-inlined", "base-class", "public", "private", "protected", "friend",
    "virtual", "template",
};

// Bit 63 marks a path id and is tested first; then the name bit is tested. An id with neither has
// no text, and the orders below place such a node in front.
const char* NameText(uint64_t id) {
    if (id >> 63) return ZpPathMap().IdToStr(id & kZpPlainIdMask);
    if (id & kZpNameIdBase) return ZpNameMap().IdToStr(id & kZpPlainIdMask);
    return nullptr;
}

// Name order: same text (or none) falls back to bits 32-59, then address.
bool NameLess(const ZpSymNode& a, const char* ta, const ZpSymNode& b, const char* tb) {
    // Equal pointers need no strcmp, since the same map entry gave both. Two different pointers
    // with equal characters fall through to the tie-breakers, just as two missing texts do. A
    // missing text sorts before any text.
    if (ta != tb && ta && tb) {
        if (const int c = std::strcmp(ta, tb)) return c < 0;
    } else if (ta != tb) {
        return ta == nullptr;
    }
    const uint64_t qa = (a.nameId >> 32) & 0xFFFFFFF, qb = (b.nameId >> 32) & 0xFFFFFFF;
    if (qa != qb) return qa < qb;
    return a.address < b.address;
}
bool NameLess(const ZpSymNode& a, const ZpSymNode& b) { return NameLess(a, NameText(a.nameId), b, NameText(b.nameId)); }

// A kind missing from the table ranks after every ranked kind.
int Rank(const std::map<uint8_t, uint8_t>& table, uint8_t kind) {
    auto it = table.find(kind);
    // Ranks in the table are bytes, 255 at most, so 0x100 is behind all of them.
    return it == table.end() ? 0x100 : it->second;
}

template <class Less>
void SortList(ZpNodeList* list, Less less) {
    // The sort works on the reader's own list, so a caller that still holds the pointer sees the
    // new order. A null list or one of fewer than two nodes is left alone.
    if (list && list->GetSize() > 1) std::sort(list->begin(), list->end(), less);
}

void SortKindFirst(ZpNodeList* list, const std::map<uint8_t, uint8_t>& table) {
    SortList(list, [&](const ZpSymNode& a, const ZpSymNode& b) {
        const int ra = Rank(table, a.kind), rb = Rank(table, b.kind);
        if (ra != rb) return ra < rb;
        return NameLess(a, b);
    });
}

std::string ToUtf8(const std::u16string& s) { return ZpUtf16ToUtf8(s); }

// Lets StartAnalysis of a second build read parameter types while it waits for its listing. It is
// atomic because the setter and the analysis may run on different threads.
std::atomic<bool> gParametersWhileListing{true};

// The functions named once in each build (build 1's id, then this build's):
// those with code in both, and those of a function kind, code or not.
void NamedPairs(const ZpNodeList& mine, const ZpNodeList& theirs, std::vector<std::pair<uint64_t, uint64_t>>* codePairs,
                std::vector<std::pair<uint64_t, uint64_t>>* pairs) {
    // Two tables, because a name may be unique among the functions with code and yet not unique
    // overall. If the other build has f once with code and once with size 0, left keeps the id
    // with code while named holds 0. Then f can give a code pair but no entry in pairs.
    std::unordered_map<uint64_t, uint64_t> left;
    std::unordered_map<uint64_t, uint64_t> named;
    for (const ZpSymNode& n : theirs) {
        auto [at, added] = named.emplace(n.nameId, n.m_Id);
        // Zero marks a name seen twice. Later sightings keep it at zero, and the pairing below
        // skips it.
        if (!added) at->second = 0;
        if (n.size == 0) continue;
        auto [it, fresh] = left.emplace(n.nameId, n.m_Id);
        if (!fresh) it->second = 0;  // a name two functions share is paired by the lists
    }
    std::unordered_map<uint64_t, int> seen;
    for (const ZpSymNode& n : mine) ++seen[n.nameId];
    for (const ZpSymNode& n : mine) {
        // A name that occurs more than once in this build is never paired either, whatever the
        // other build holds.
        if (seen[n.nameId] != 1) continue;
        if (codePairs && n.size != 0)
            if (auto it = left.find(n.nameId); it != left.end() && it->second != 0)
                codePairs->emplace_back(it->second, n.m_Id);
        if (pairs && IsFunctionSymbolKind(n.kind))
            if (auto it = named.find(n.nameId); it != named.end() && it->second != 0)
                pairs->emplace_back(it->second, n.m_Id);
    }
}

}  // namespace

// The elf and pe makers must be set before a file is opened; makePOmf raises -2983 for a format
// whose maker is missing.
ZpReaderFactory& ZpReaders() {
    static ZpReaderFactory f;
    return f;
}
// A way for a reader's constructor to report failure without throwing. makePOmf sets it to zero
// before making a reader and, for the MZ branch, reads it afterwards, so a code left by an earlier
// file is not taken for this one.
int& ZpReaderConstructionError() {
    static int code = 0;
    return code;
}
CZpStrIdMap& ZpTypeMap() { return *G().types; }
CZpStrIdMap& ZpNameMap() { return *G().names; }
CZpStrIdMap& ZpAttrMap() { return *G().attrs; }
CZpStrIdMap& ZpPathMap() { return *G().paths; }
void ResetZpProgramGlobalsForTest() {
    // The manager's two builds start empty as well; build 2 goes first, as
    // its destructor closes its partner's file.
    for (int i : {1, 0}) {
        // Destroyed and built again in the same storage, so references to the manager's programs
        // keep naming the same objects.
        CZpProgram& p = ZPManager::Instance().Program(i);
        p.~CZpProgram();
        new (&p) CZpProgram();
    }
    // Replaced after the programs are gone, because their readers were given pointers to these
    // maps and must not outlive them.
    G() = Globals();
}
bool& ZpTriCoreAliasSwitch() { return G().triCoreAlias; }

CZpProgram::CZpProgram() : m_sourcePaths(std::make_unique<ZpTransSourcePath>(this)) {}

CZpProgram::~CZpProgram() {
    try {
        Close();
    } catch (...) {
        // A reader failing to release its file must not end the process.
    }
    // Close releases the reader's file but keeps the reader, so that symbols can still be asked.
    // The object itself is freed here; earlier readers are held by m_retired.
    delete m_reader;
}

// The two helper threads are ended first, since both work through m_reader and would otherwise
// read from a file being closed. The reader and m_analysed stay as they are. Closing a second
// build closes its partner's file as well, while closing a first build leaves the second alone.
void CZpProgram::Close() {
    EndListingBeside();
    StopCompareAhead();
    // A closed build is no longer loaded; the partner's symbols stay, and so
    // does its path.
    {
        std::lock_guard<std::mutex> lock(m_pathLock);
        m_objectPath.clear();
    }
    if (m_reader) m_reader->CloseFile();
    if (!m_isFirst && m_partner && m_partner->m_reader) m_partner->m_reader->CloseFile();
}

// The analysis is tested before the reader, so a program that was never opened reports -2992 and
// not -2994.
void CZpProgram::accessCheck() const {
    if (!m_analysed) ZP_SYM_RAISE(-2992);
    if (!m_reader) ZP_SYM_RAISE(-2994);
}

// Tests for a reader but not for a finished analysis, so StartAnalysis and the entry saves can use
// it where accessCheck would raise.
CZpObjModuleFormat* CZpProgram::Reader() const {
    if (!m_reader) ZP_SYM_RAISE(-2994);
    return m_reader;
}

// True while grep narrowing is off. Queries pass it on to choose between the reader's full lists
// and its narrowed ones.
bool CZpProgram::AllFlag() const { return !G().grepEnabled; }

// Chooses the reader by the file's first bytes, not by its name: 7F 45 4C 46 is ELF, "MZ" is PE,
// and anything else raises -2101. An unreadable file raises -2999 and an empty one -2998. The
// caller owns the pointer returned.
CZpObjModuleFormat* CZpProgram::makePOmf(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) ZP_SYM_RAISE(-2999);
    ZpReaderConstructionError() = 0;
    unsigned char head[64];
    const size_t n = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    if (n == 0) ZP_SYM_RAISE(-2998);
    if (n >= 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F') {
        if (!ZpReaders().elf) ZP_SYM_RAISE(-2983);
        return ZpReaders().elf(path);
    }
    if (n >= 2 && head[0] == 'M' && head[1] == 'Z') {
        if (!ZpReaders().pe) ZP_SYM_RAISE(-2983);
        // Held by a unique_ptr until the error code has been looked at, so a reader whose
        // construction failed is deleted when the raise leaves this block.
        std::unique_ptr<CZpObjModuleFormat> r(ZpReaders().pe(path, m_peText));
        if (const int code = ZpReaderConstructionError()) ZP_SYM_RAISE(code);
        return r.release();
    }
    ZP_SYM_RAISE(-2101);
}

// Makes a program ready for StartAnalysis. The order matters: helper threads stop, the verdict
// store is emptied, the parameters are taken over, the new reader is made and configured, and
// PreAnalysis runs last on it. The partner can be checked against this build's kind only after
// that. On any failure Close runs and the exception goes on to the caller.
void CZpProgram::Open(const std::string& path, CZpParam* param, bool load) {
    try {
        ZpLibraryCall([&] {
            StopCompareAhead();
            // The partner may have its own comparison thread from an earlier pairing. It has to
            // end before the store is cleared and readers change.
            if (m_partner && !m_isFirst) m_partner->StopCompareAhead();
            // A build is the first one when no parameters or no partner are given. The rest of the
            // class uses this flag to decide whether m_partner may be compared with.
            m_isFirst = !param || !param->partner;
            if (path.empty()) ZP_SYM_RAISE(-2993);
            // Kept comparison results name the functions of earlier builds by
            // id, which the functions of this one may reuse.
            ZpFuncDiffStore::Instance().Clear();
            ZpFileStatus status;
            if (!ZpGetFileStatus(path, status)) ZP_SYM_RAISE(-2999);
            // The analysis or the database load fills the heap from here.
            if (!param || param->bulkHeap) platform::PrepareHeapForBulkWork(status.size);
            WriteLog("[SYM] GetStatus %s", path.c_str());
            if (param) {
                m_storedFlag = param->stored;
                m_signedChar = param->signedChar;
                m_mpuOption = param->mpuOption;
                m_mpuParam = param->mpuParam;
                m_pathCaseMode = param->pathCaseMode;
                m_partner = param->partner;
            }
            if (!m_isFirst) {
                const std::string other = ToUtf8(m_partner->objectPath());
                // With an error code argument, equivalent returns false for a path it cannot
                // examine instead of throwing. A partner file that has since disappeared therefore
                // does not stop the open here.
                std::error_code ec;
                // Another spelling or a link of the analysed file is the same file.
                if (other == path || (!other.empty() && std::filesystem::equivalent(other, path, ec)))
                    ZP_SYM_RAISE(-2986);
            } else {
                for (const char* t : kBaseTypes) ZpTypeMap().GetOrAddId(t);
                for (const char* a : kBaseAttrs) ZpAttrMap().GetOrAddId(a);
            }
            // The new reader is made before the old one is given up, so m_reader never points to a
            // deleted object when makePOmf raises.
            std::unique_ptr<CZpObjModuleFormat> made(makePOmf(path));
            if (m_reader) {
                m_reader->CloseFile();
                // The old reader is not deleted with the switch but kept in m_retired, which also
                // keeps the nodes it holds by value alive for callers that still point at them.
                m_retired.emplace_back(m_reader);
            }
            m_reader = made.release();
            {
                std::lock_guard<std::recursive_mutex> lock(m_paramTypeLock);
                // The texts are kept under function ids of the previous reader, and the new reader
                // may give those ids to other functions.
                m_paramTexts.clear();
            }
            // Everything from here to the entry folder is set before PreAnalysis runs, so the
            // reader never starts with half of its settings. The maps come first.
            m_reader->SetStrIdMaps(&ZpTypeMap(), &ZpNameMap(), &ZpAttrMap(), &ZpPathMap());
            m_reader->SetSignedChar(m_signedChar);
            m_reader->SetSrcBuild(m_isFirst);
            m_reader->SetPreferDebugInfo(true);
            ZpReaderTriCoreAlias() = G().triCoreAlias;
            m_reader->SetDispFlags(&G().dispFlags);
            m_reader->SetPathCaseMode(static_cast<uint32_t>(m_pathCaseMode));
            m_reader->SetMpuParam(m_mpuParam);
            m_reader->SetMpuOption(m_mpuOption);
            m_reader->SetEntryStamps(status, m_otherFileStatus);
            m_reader->MakeEntryDataDir(m_entryFolder, ZpUtf8ToUtf16(path));
            m_reader->PreAnalysis();
            {
                // The conversion happens before the lock is taken and the strings are merely
                // swapped under it, which keeps the lock short. The path is set after PreAnalysis,
                // so a build that failed to get that far has no path.
                std::u16string objectPath = ZpUtf8ToUtf16(path);
                std::lock_guard<std::mutex> lock(m_pathLock);
                m_objectPath.swap(objectPath);
            }
            if (!m_isFirst) {
                // Both builds must agree on being of program kind 7 or not; a mix raises -2136.
                // Two different kinds pass as long as neither is 7. The first build must already
                // be open, because its kind is asked here.
                const bool mine = GetProgramKind() == 7;
                const bool theirs = m_partner->GetProgramKind() == 7;
                if (mine != theirs) ZP_SYM_RAISE(-2136);
                // Build 2's analysis waits for build 1's: its dumper lists
                // the code from the moment build 1's analysis has read its
                // entries and waits for its own listing.
                if (!load && m_partner->m_reader) {
                    // The reader is captured to recognise a later open. If m_reader has changed by
                    // the time the partner calls back, the early listing is not started on the
                    // wrong reader.
                    CZpObjModuleFormat* reader2 = m_reader;
                    m_partner->m_reader->SetAtListingWait([this, reader2] {
                        if (m_reader == reader2) reader2->BeginListingEarly();
                    });
                }
            }
        });
    } catch (...) {
        // For a second build this also closes the partner's file, so after a failed open both
        // files are released.
        Close();
        throw;
    }
}

// Runs the reader's analysis and sets m_analysed once it has returned normally. Until then
// accessCheck keeps raising in the queries. A failure closes the build and is thrown on.
void CZpProgram::StartAnalysis(bool useDatabase) {
    try {
        ZpLibraryCall([&] {
            WriteLog("[SYM] StartAnalysis");
            // Takes back the callback that Open put on the partner. It captured this program, and
            // the early listing it would begin has no use once this analysis runs.
            if (!m_isFirst && m_partner && m_partner->m_reader) m_partner->m_reader->SetAtListingWait({});
            m_parametersReadWhileListing = 0;
            // The pairs' parameter types, which the merged graph and the code
            // verdicts compare once the open ends, are read while this build's
            // analysis has nothing to do but wait for its listing.
            CZpObjModuleFormat* reader = Reader();
            // Removes the callback on every way out, an exception included. The callback captures
            // this program and must not stay behind in the reader.
            struct Clears {
                CZpObjModuleFormat* reader;
                ~Clears() { reader->SetWhileListingWaits({}); }
            } clears{reader};
            // Needs a partner whose analysis is finished, since the callback reads the parameters
            // of both builds.
            if (!m_isFirst && m_partner && m_partner->m_analysed && m_partner->m_reader && gParametersWhileListing)
                reader->SetWhileListingWaits([this](const std::function<bool()>& listed) {
                    ReadParametersWhileListing(listed);
                });
            reader->StartAnalysis(useDatabase);
            m_analysed = true;
            WriteLog("[SYM] Analysis End.");
        });
    } catch (...) {
        Close();
        throw;
    }
}

// Does nothing when the entries are unchanged, unless force is set. If SaveEntryData raises, the
// changed flag stays on and a later call tries again.
void CZpProgram::SaveEntryData(const std::string& folder, const std::string& objectPath, bool force) {
    ZpLibraryCall([&] {
        CZpObjModuleFormat* r = Reader();
        if (!force && !r->IsEntryDataChanged()) return;
        WriteLog("[SYM] Save ZpEntry Start");
        r->MakeEntryDataDir(ZpUtf8ToUtf16(folder), ZpUtf8ToUtf16(objectPath));
        r->SaveEntryData();
        // Cleared only after a save that returned normally.
        r->SetEntryDataChanged(false);
        WriteLog("[SYM] Save ZpEntry End");
    });
}

// First half of a save in two steps; FinishStagedEntryData or DropStagedEntryData is the second.
// An earlier staged save is dropped first, so at most one is pending. Because force is false,
// unchanged entries stage no new save.
void CZpProgram::StageEntryData(const std::string& folder, const std::string& objectPath) {
    ZpLibraryCall([&] {
        CZpObjModuleFormat* r = Reader();
        r->DropStagedEntrySave();
        r->SetEntrySaveStaged(true);
        try {
            SaveEntryData(folder, objectPath, false);
        } catch (...) {
            r->DropStagedEntrySave();
            throw;
        }
        r->SetEntrySaveStaged(false);
        // The writers' buffers were freed inside the heap, where nothing of
        // the create's end takes them again: the pages go back, not held
        // resident to the exit.
        malloc_trim(0);
    });
}

// Staging has already cleared the changed flag. If finishing fails the flag is set again, so the
// next save does not take the entries for stored. Without a staged save this returns at once.
void CZpProgram::FinishStagedEntryData() {
    ZpLibraryCall([&] {
        CZpObjModuleFormat* r = Reader();
        if (!r->HasStagedEntrySave()) return;
        try {
            r->FinishStagedEntrySave();
        } catch (...) {
            r->SetEntryDataChanged(true);
            throw;
        }
    });
}

// Stages both builds, the second on a thread of its own when both have changes. With just one
// changed there is nothing to share out, so they run in turn. An exception of either side reaches
// the caller after both have ended.
void CZpProgram::StageEntryDataOfBoth(CZpProgram& first, CZpProgram& second, const std::string& folder,
                                      const std::string& object1, const std::string& object2) {
    if (!first.Reader()->IsEntryDataChanged() || !second.Reader()->IsEntryDataChanged()) {
        first.StageEntryData(folder, object1);
        second.StageEntryData(folder, object2);
        return;
    }
    // Runs before the thread starts, so the preparation is finished when the two saves begin side
    // by side.
    ZpLibraryCall([] { ZpPrepareSourceTokenForPair(); });
    std::exception_ptr secondError;
    std::thread other;
    try {
        other = std::thread([&] {
            try {
                second.StageEntryData(folder, object2);
            } catch (...) {
                secondError = std::current_exception();
            }
        });
    } catch (const std::system_error&) {
        // No thread could be started, so both are staged here one after the other. The same result
        // comes back, only later.
        first.StageEntryData(folder, object1);
        second.StageEntryData(folder, object2);
        return;
    }
    std::exception_ptr firstError;
    try {
        first.StageEntryData(folder, object1);
    } catch (...) {
        // Held back until the join below. Leaving the function with a joinable std::thread would
        // end the process through std::terminate.
        firstError = std::current_exception();
    }
    other.join();
    if (firstError) {
        // The first build's failure also takes back what the second has staged, and it is the
        // error reported when both fail.
        second.DropStagedEntryData();
        std::rethrow_exception(firstError);
    }
    if (secondError) std::rethrow_exception(secondError);
}

// Gives up a staged save and marks the entries as changed again, because staging had cleared that
// mark although nothing was finished.
void CZpProgram::DropStagedEntryData() {
    ZpLibraryCall([&] {
        CZpObjModuleFormat* r = Reader();
        if (!r->HasStagedEntrySave()) return;
        r->DropStagedEntrySave();
        r->SetEntryDataChanged(true);
    });
}

// The setting is global, but each reader keeps its own copy. The second build therefore passes it
// to its partner too, while the first build updates just itself.
void CZpProgram::SetGrepEnabled(bool on) {
    ZpLibraryCall([&] {
        G().grepEnabled = on;
        Reader()->SetGrepEnabled(on);
        if (!m_isFirst && m_partner && m_partner->m_reader) m_partner->m_reader->SetGrepEnabled(on);
    });
}
bool CZpProgram::IsGrepEnabled() { return G().grepEnabled; }

void CZpProgram::SetGrepFileIdArray(const std::vector<uint64_t>& ids) {
    ZpLibraryCall([&] {
        // Handing in the member itself is allowed, and then the copy is skipped.
        if (&ids != &m_grepFileIds) m_grepFileIds = ids;
        Reader()->SetGrepFileIdArrayNet(m_grepFileIds);
    });
}

// Returns true when the node arrays were remade, which tells the caller that lists fetched earlier
// are out of date. Equal flags return false. Without a reader the value is merely stored, and Open
// passes it to the next reader.
bool CZpProgram::SetDispFlags(int& flags) {
    return ZpLibraryCall([&] {
        if (flags == G().dispFlags) return false;
        if (!m_reader) {
            G().dispFlags = flags;
            return false;
        }
        accessCheck();
        m_reader->SetDispFlags(&flags);
        G().dispFlags = flags;
        m_reader->RemakeNodeArrays();
        // Both builds must show the same forms of names, so the second build has its partner
        // remake its arrays as well.
        if (!m_isFirst && m_partner && m_partner->m_reader) m_partner->m_reader->RemakeNodeArrays();
        G().dispFlags = flags;
        return true;
    });
}
int CZpProgram::DispFlags() { return G().dispFlags; }
void CZpProgram::SetCompareMode(bool on) { G().memberSortMode = on; }
bool CZpProgram::IsCompareMode() { return G().memberSortMode; }

// --- texts of string ids ---

const char* CZpProgram::IdToStr(uint64_t id, bool skipPrefix) {
    // Id 0 means no name. A path id returns its whole text even with skipPrefix, because the
    // prefix length is kept in bits of name ids.
    if (id == 0) return nullptr;
    if (id >> 63) return ZpPathMap().IdToStr(id & kZpPlainIdMask);
    if (!(id & kZpNameIdBase)) return nullptr;
    const char* t = ZpNameMap().IdToStr(id & kZpPlainIdMask);
    // The prefix length has 11 bits, so it can say up to 2047. It is cut to the length of the
    // text: a stored 300 on a text of five characters gives an empty string and not a pointer past
    // the end.
    if (t && skipPrefix) t += std::min<size_t>((id >> kZpPrefixLengthShift) & 0x7FF, std::strlen(t));
    return t;
}

const char16_t* CZpProgram::IdToStrW(uint64_t id, bool skipPrefix) {
    if (id == 0) return nullptr;
    if (id >> 63) return ZpPathMap().IdToStrW(id & kZpPlainIdMask);
    if (!(id & kZpNameIdBase)) return nullptr;
    const char16_t* t = ZpNameMap().IdToStrW(id & kZpPlainIdMask);
    // The bits in the id count bytes of the narrow text, which need not match the units of the
    // wide one. They are used here just to see whether there is a prefix; its wide length is asked
    // from the map and again cut to the text.
    if (t && skipPrefix && ((id >> kZpPrefixLengthShift) & 0x7FF)) {
        const size_t n = std::char_traits<char16_t>::length(t);
        t += std::min<size_t>(n, static_cast<size_t>(ZpNameMap().GetWidePrefixLength(id & kZpPrefixKeyMask)));
    }
    return t;
}

// Gives the length of the text IdToStrW would return, without making that text. It is -1 for an id
// without a name, and a zero or negative answer of the map is handed on as it is. With a prefix of
// 4 and a length of 10 the answer is 6, and it never drops below 0 through the prefix.
int CZpProgram::AsciiWideLength(uint64_t id, bool skipPrefix) {
    if (id == 0) return -1;
    if (id >> 63) return ZpPathMap().AsciiWideLength(id & kZpPlainIdMask);
    if (!(id & kZpNameIdBase)) return -1;
    const int n = ZpNameMap().AsciiWideLength(id & kZpPlainIdMask);
    if (n <= 0 || !skipPrefix || !((id >> kZpPrefixLengthShift) & 0x7FF)) return n;
    const size_t skip = static_cast<size_t>(ZpNameMap().GetWidePrefixLength(id & kZpPrefixKeyMask));
    return n - static_cast<int>(std::min<size_t>(static_cast<size_t>(n), skip));
}

// Unlike IdToStr, which answers null, this raises -2989 for an id that is neither a path nor a
// name. The text is already null when it raises.
void CZpProgram::NameIdToStr(uint64_t id, const char*& text, bool skipPrefix) {
    text = nullptr;
    if (id == 0) return;
    if (!(id >> 63) && !(id & kZpNameIdBase)) ZP_SYM_RAISE(-2989);
    text = IdToStr(id, skipPrefix);
}

const char* CZpProgram::TypeIdToStr(uint64_t id) {
    const char* t = nullptr;
    TypeIdToStr(id, t);
    return t;
}
// The top four bits of a type id are exactly 1: 0x1000000000000005 passes, while an attribute id,
// with 4 there, raises -2990. Id 0 is allowed and gives null.
void CZpProgram::TypeIdToStr(uint64_t id, const char*& text) {
    text = nullptr;
    if (id == 0) return;
    if ((id >> 60) != 1) ZP_SYM_RAISE(-2990);
    text = ZpTypeMap().IdToStr(id & kZpPlainIdMask);
}
const char* CZpProgram::AttrIdToStr(uint64_t id) {
    if (id == 0) return nullptr;
    if ((id >> 60) != 4) ZP_SYM_RAISE(-2991);
    return ZpAttrMap().IdToStr(id & kZpPlainIdMask);
}
const char* CZpProgram::FileIdToStr(uint64_t id) {
    const char* t = nullptr;
    FileIdToStr(id, t);
    return t;
}
// Accepts path ids, those with bit 63 set, and raises -2988 for others. GetDeclFileAndLine leans
// on this and turns the exception into false.
void CZpProgram::FileIdToStr(uint64_t id, const char*& text) {
    text = nullptr;
    if (id == 0) return;
    if (!(id >> 63)) ZP_SYM_RAISE(-2988);
    text = ZpPathMap().IdToStr(id & kZpPlainIdMask);
}
uint64_t CZpProgram::FileIdToOrgStrId(uint64_t id) {
    if (id == 0) return 0;
    if (!(id >> 63)) ZP_SYM_RAISE(-2988);
    return Reader()->FileIdToOrgStrId(id);
}
const char* CZpProgram::FileIdToOrgStr(uint64_t id) { return FileIdToStr(FileIdToOrgStrId(id)); }
// The two Find functions only look a text up, with 0 for a null pointer. GetOrAddNameId is the one
// that can put a new text into the shared map, and it takes no null test.
uint64_t CZpProgram::FindPathId(const char* text) { return text ? ZpPathMap().FindId(text) : 0; }
uint64_t CZpProgram::FindNameId(const char* text) { return text ? ZpNameMap().FindId(text) : 0; }
uint64_t CZpProgram::GetOrAddNameId(const char* text) { return ZpNameMap().GetOrAddId(text); }

std::u16string CZpProgram::ZpDemangledNameText(uint64_t id) {
    const char16_t* t = IdToStrW(id, false);
    std::u16string text = t ? t : u"";
    // The set holds plain ids, so the marks in the upper bits are masked off before the lookup. An
    // id without a text is shown as an empty string.
    if (ZpNotDemangledNameSet().count(id & kZpPlainIdMask)) text = u"(Not demangle) " + text;
    return text;
}
std::u16string CZpProgram::ZpKindDisplayName(unsigned kind) { return KindDisplayName(kind); }

// --- single-node queries ---

void CZpProgram::Single(uint64_t id, const char* function) {
    // The state is checked before the id, so a query on a program that is not ready reports that
    // first. The caller's function name is passed in to make the error name the query and not this
    // helper.
    accessCheck();
    if (id >= kNodeIdLimit) RaiseZpSymLibError(-2987, function, __FILE__, __LINE__);
}

// The result is cleared first, so id 0 returns the cleared value without raising, even on a
// program that is not analysed. Anything else goes through Single before the reader is asked.
#define ZP_SINGLE(clear, call)                         \
    ZpLibraryCall([&] {                                \
        clear;                                         \
        if (id == 0) return;                           \
        Single(id, __PRETTY_FUNCTION__);               \
        m_reader->call;                                \
    })

void CZpProgram::GetNKind(uint64_t id, Zp_Kind& kind) { ZP_SINGLE(kind = ZK_UNK, GetNKind(id, kind)); }
void CZpProgram::GetNNameId(uint64_t id, uint64_t& nameId) { ZP_SINGLE(nameId = 0, GetNNameId(id, nameId)); }
void CZpProgram::GetNNameStr(uint64_t id, const char*& text, bool skip) {
    ZP_SINGLE(text = nullptr, GetNNameStr(id, text, skip));
}
void CZpProgram::GetNNameStrW(uint64_t id, const char16_t*& text, bool skip) {
    ZP_SINGLE(text = nullptr, GetNNameStrW(id, text, skip));
}
void CZpProgram::GetNAttrStr(uint64_t id, const char*& text) { ZP_SINGLE(text = nullptr, GetNAttrStr(id, text)); }
void CZpProgram::GetNTypeStr(uint64_t id, const char*& text) { ZP_SINGLE(text = nullptr, GetNTypeStr(id, text)); }
void CZpProgram::GetNSize(uint64_t id, uint64_t& size) { ZP_SINGLE(size = 0, GetNSize(id, size)); }
#undef ZP_SINGLE

// --- orders ---

void CZpProgram::SortByName(ZpNodeList* list) {
    if (!list || list->GetSize() < 2) return;
    // Each text is looked up once, not at every comparison. The places sort
    // as the nodes would: the same comparisons give the same order.
    const size_t n = size_t(list->GetSize());
    const ZpSymNode* nodes = &(*list)[0];
    std::vector<const char*> texts(n);
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i) {
        texts[i] = NameText(nodes[i].nameId);
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](size_t x, size_t y) { return NameLess(nodes[x], texts[x], nodes[y], texts[y]); });
    // The order vector holds places, so {2, 0, 1} puts nodes[2] first. The nodes are gathered in a
    // second vector and then copied back, because writing into the list directly would overwrite
    // nodes that are still to be read.
    std::vector<ZpSymNode> sorted;
    sorted.reserve(n);
    for (size_t i : order) sorted.push_back(nodes[i]);
    std::copy(sorted.begin(), sorted.end(), list->begin());
}
// Mode 1 orders by kind and then by name; every other mode orders by name alone.
void CZpProgram::SortByMode(ZpNodeList* list, int mode) {
    if (mode == 1)
        SortKindFirst(list, KindOrderRankTable());
    else
        SortByName(list);
}
// Both modes put the kind first, unlike SortByMode. The mode just selects which table ranks the
// kinds.
void CZpProgram::SortSourceSymbols(ZpNodeList* list, int mode) {
    SortKindFirst(list, mode == 1 ? KindOrderRankTable() : KindGroupRankTable());
}
// Ranks by kind group first. With memberSortMode on, two members whose folded kinds both lie in 10
// to 13 are ordered by address and then by id, so members at 8, 0 and 4 come out as 0, 4, 8
// whatever their names. All other pairs, and everything with the mode off, go by name.
void CZpProgram::SortMembers(ZpNodeList* list) {
    const auto& table = KindGroupRankTable();
    if (!G().memberSortMode) {
        SortKindFirst(list, table);
        return;
    }
    SortList(list, [&](const ZpSymNode& a, const ZpSymNode& b) {
        const int ra = Rank(table, a.kind), rb = Rank(table, b.kind);
        if (ra != rb) return ra < rb;
        const uint8_t fa = FoldSymbolKind(a.kind), fb = FoldSymbolKind(b.kind);
        if (fa >= 10 && fa <= 13 && fb >= 10 && fb <= 13) {
            if (a.address != b.address) return a.address < b.address;
            return a.m_Id < b.m_Id;
        }
        return NameLess(a, b);
    });
}
// The raw kind number counts here, without a rank table, and just in mode 1. Sources of one kind,
// or all of them in other modes, follow their address field.
void CZpProgram::SortSources(ZpNodeList* list, int mode) {
    SortList(list, [mode](const ZpSymNode& a, const ZpSymNode& b) {
        if (mode == 1 && a.kind != b.kind) return a.kind < b.kind;
        return a.address < b.address;
    });
}
void CZpProgram::SortSymNodesByAdr(ZpNodeList& list) {
    SortList(&list, [](const ZpSymNode& a, const ZpSymNode& b) {
        if (a.address != b.address) return a.address < b.address;
        return a.size < b.size;
    });
}
// Moves pointers and leaves the nodes where they are, so it can order nodes that belong to
// different owners. Nodes without a text are treated as having an empty one and come first.
void CZpProgram::SortNodePtrsByName(std::vector<const ZpSymNode*>& nodes) {
    std::sort(nodes.begin(), nodes.end(), [](const ZpSymNode* a, const ZpSymNode* b) {
        const char* ta = NameText(a->nameId);
        const char* tb = NameText(b->nameId);
        return std::string_view(ta ? ta : "") < std::string_view(tb ? tb : "");
    });
}

// --- list and detail queries ---

#define ZP_LIST(sort, call)               \
    ZpLibraryCall([&] {                   \
        accessCheck();                    \
        ZpNodeList* out = nullptr;        \
        m_reader->call;                   \
        sort;                             \
        return out;                       \
    })

// The pointers lead into the reader's own groups and not to copies. They hold until the reader
// rebuilds or clears its same-address groups.
std::vector<const ZpSymNode*> CZpProgram::GetRelatedEntries(uint64_t id) {
    return ZpLibraryCall([&] {
        accessCheck();
        std::vector<const ZpSymNode*> nodes;
        for (ZpParentNode* p : m_reader->GetRelatedEntries(id)) nodes.push_back(&p->group);
        SortNodePtrsByName(nodes);
        return nodes;
    });
}

void CZpProgram::GetNProgramInf(ZpProgamInf& out) {
    ZpLibraryCall([&] {
        accessCheck();
        m_reader->GetNProgramInf(out);
    });
}
// The sections keep the order in which the reader gives them; the list macro is handed an empty
// statement in place of a sort.
ZpNodeList* CZpProgram::GetNSections() { return ZP_LIST((void)0, GetNSections(out)); }
ZpNodeList* CZpProgram::GetNFunctions() { return ZP_LIST(SortByName(out), GetNFunctions(out, AllFlag())); }
ZpNodeList* CZpProgram::GetNFunctionsNameIdUnique(int mode) {
    return ZP_LIST(SortByMode(out, mode), GetNFunctionsNameIdUnique(out, AllFlag()));
}
ZpNodeList* CZpProgram::GetNVariablesNameIdUnique(int mode) {
    return ZP_LIST(SortByMode(out, mode), GetNVariablesNameIdUnique(out, AllFlag()));
}
ZpNodeList* CZpProgram::GetNSameAdrGroupNodes() { return ZP_LIST(SortByName(out), GetNSameAdrGroupNodes(out, AllFlag())); }
ZpNodeList* CZpProgram::GetNLabels(int mode) { return ZP_LIST(SortByMode(out, mode), GetNLabels(out, AllFlag())); }
ZpNodeList* CZpProgram::GetNVariables() { return ZP_LIST(SortByName(out), GetNVariables(out, AllFlag())); }
ZpNodeList* CZpProgram::GetNVeneerFunctions() { return ZP_LIST(SortByName(out), GetNVeneerFunctions(out)); }
// With all set, the full member list is used even while grep narrowing is on.
ZpNodeList* CZpProgram::GetNSameAdrFunctions(const ZpSymNode& node, bool all) {
    return ZP_LIST(SortByName(out), GetNSameAdrFunctions(node, out, all || AllFlag()));
}
std::map<uint64_t, std::unique_ptr<ZpParentNode>>* CZpProgram::GetNSameAdrFunctionsInSrc(const ZpSymNode& node) {
    return ZpLibraryCall([&] {
        accessCheck();
        return m_reader->GetNSameAdrFunctionsInSrc(node);
    });
}
ZpParentNode* CZpProgram::GetSameAdrGroupNode(const ZpSymNode& node) {
    return ZpLibraryCall([&] {
        accessCheck();
        return m_reader->GetSameAdrGroupNode(node);
    });
}
ZpNodeList* CZpProgram::GetDSources(bool all, int mode) {
    return ZP_LIST(SortSources(out, mode), GetDSources(out, all || AllFlag()));
}
ZpNodeList* CZpProgram::GetDClasses(int mode) {
    // Filled on first use, from whichever thread asks first.
    std::lock_guard<std::recursive_mutex> lock(m_memberLock);
    return ZP_LIST(SortByMode(out, mode), GetDClasses(out, AllFlag()));
}
ZpNodeList* CZpProgram::GetDIncfiles() { return ZP_LIST(SortByName(out), GetDIncfiles(out, AllFlag())); }
ZpNodeList* CZpProgram::GetNEvents() { return ZP_LIST(SortByName(out), GetNEvents(out, AllFlag())); }
ZpNodeList* CZpProgram::GetNEventInstances(uint64_t id) {
    return ZP_LIST(SortByName(out), GetNEventInstances(id, out, AllFlag()));
}
ZpNodeList* CZpProgram::GetNEventHandlers(uint64_t id) {
    return ZP_LIST(SortByName(out), GetNEventHandlers(id, out, AllFlag()));
}
ZpNodeList* CZpProgram::GetNCallerForEvent(uint64_t id) {
    return ZP_LIST(SortByName(out), GetNCallerForEvent(id, out, AllFlag()));
}
// No accessCheck here: without a reader the answer is false, and with one it may be asked before
// the analysis has finished.
bool CZpProgram::GetFieldForEventInstances(uint64_t id, uint64_t& out) {
    return ZpLibraryCall([&] { return m_reader && m_reader->GetFieldForEventInstances(id, out); });
}
ZpNodeList* CZpProgram::GetDSymbolsInSourceNameIdUnique(uint64_t sourceId, int mode) {
    return ZP_LIST(SortSourceSymbols(out, mode), GetDSymbolsInSourceNameIdUnique(sourceId, out));
}
ZpNodeList* CZpProgram::GetDSymbolsInSource(uint64_t sourceId, int mode) {
    return ZP_LIST(SortSourceSymbols(out, mode), GetDSymbolsInSource(sourceId, out));
}
ZpNodeList* CZpProgram::GetDIncfilesInSrc(uint64_t sourceId) {
    return ZP_LIST(SortByName(out), GetDIncfilesInSrc(sourceId, out));
}
// The entry lock covers the filling but not the caller's use of the list. The list is the reader's
// own, so a caller that keeps it across another question should copy it under the same lock.
ZpNodeList* CZpProgram::GetDVariablesInFunction(uint64_t functionId, int selection) {
    return ZpLibraryCall([&] {
        accessCheck();
        std::lock_guard<std::recursive_mutex> entries(m_reader->EntryLock());
        ZpNodeList* out = nullptr;
        m_reader->GetDVariablesInFunction(functionId, out, selection);
        return out;
    });
}
// The lock spans both the filling and the sorting. ApplyCallInf takes the same lock, so the member
// caches are not emptied while a list is being sorted here.
ZpNodeList* CZpProgram::GetDMembers(uint64_t classId) {
    std::lock_guard<std::recursive_mutex> lock(m_memberLock);
    return ZP_LIST(SortMembers(out), GetDMembers(classId, out));
}
ZpNodeList* CZpProgram::GetDVariableMembers(uint64_t variableId, bool flag) {
    std::lock_guard<std::recursive_mutex> lock(m_memberLock);
    return ZP_LIST(SortMembers(out), GetDVariableMembers(variableId, out, flag));
}
// Not sorted: the base classes stay in the order the reader gives them.
ZpNodeList* CZpProgram::GetDBaseClasses(uint64_t id) { return ZP_LIST((void)0, GetDBaseClasses(id, out)); }
ZpNodeList* CZpProgram::GetDDerivedClasses(uint64_t id) { return ZP_LIST(SortByName(out), GetDDerivedClasses(id, out)); }
ZpNodeList* CZpProgram::GetCNodesRelatedToFunctions(uint64_t id) {
    return ZP_LIST(SortByName(out), GetCNodesRelatedToFunctions(id, out));
}
ZpNodeList* CZpProgram::GetCVariablesBeUsedInFunction(uint64_t id) {
    return ZP_LIST(SortByName(out), GetCVariablesBeUsedInFunction(id, out));
}
ZpNodeList* CZpProgram::GetCFunctionsBeCalled(uint64_t id) {
    return ZP_LIST(SortByName(out), GetCFunctionsBeCalled(id, out));
}
ZpNodeList* CZpProgram::GetCFunctionsToCall(uint64_t id) { return ZP_LIST(SortByName(out), GetCFunctionsToCall(id, out)); }
ZpNodeList* CZpProgram::GetCFunctionsUsesTheVariable(uint64_t id) {
    return ZP_LIST(SortByName(out), GetCFunctionsUsesTheVariable(id, out));
}
#undef ZP_LIST

// Guarded forwarders that return the reader's answer unchanged.
#define ZP_FWD(expr)          \
    ZpLibraryCall([&] {       \
        accessCheck();        \
        return m_reader->expr; \
    })
// Unguarded ones; without a reader they answer 0, false or empty.
#define ZP_FWD0(expr, none)                            \
    ZpLibraryCall([&] {                                \
        if (!m_reader) return decltype(m_reader->expr)(none); \
        return m_reader->expr;                         \
    })

bool CZpProgram::GetDSrcNameFromFileName(const char* fileName, const char*& out) {
    return ZP_FWD(GetDSrcNameFromFileName(fileName, out, AllFlag()));
}
ZpArray<ZpLineInf>* CZpProgram::GetDLinesOfSource(const char* sourceName) {
    return ZpLibraryCall([&] {
        accessCheck();
        ZpArray<ZpLineInf>* out = nullptr;
        m_reader->GetDLinesOfSource(sourceName, out);
        return out;
    });
}
ZpArray<ZpLineInf>* CZpProgram::GetDLinesOfSource(uint64_t sourceId) {
    return ZpLibraryCall([&] {
        accessCheck();
        ZpArray<ZpLineInf>* out = nullptr;
        m_reader->GetDLinesOfSource(sourceId, out);
        return out;
    });
}
// Asks the reader for the count alone first. If it cannot tell, the whole line list is built and
// its size taken; a missing list counts as 0.
int64_t CZpProgram::CountDLinesOfSource(const char* sourceName) {
    return ZpLibraryCall([&]() -> int64_t {
        accessCheck();
        int64_t count = 0;
        if (m_reader->CountDLinesOfSource(sourceName, count)) return count;
        ZpArray<ZpLineInf>* out = nullptr;
        m_reader->GetDLinesOfSource(sourceName, out);
        return out ? out->GetSize() : 0;
    });
}
// A null name is answered with the code -2976 as the return value. It is not raised, so callers
// have to look at the result.
int CZpProgram::GetDSrcInfo(const char* const& sourceName, ZpRangeInf& range, unsigned& first, unsigned& last) {
    return ZpLibraryCall([&] {
        accessCheck();
        if (!sourceName) return -2976;
        return m_reader->GetDSrcInfo(sourceName, range, first, last);
    });
}
// Flag 0 is the one form supported; any other value returns -2978 without asking the reader.
int CZpProgram::GetDAddress(const char* source, int32_t line, uint64_t& out, int flag) {
    return ZpLibraryCall([&] {
        accessCheck();
        if (flag != 0) return -2978;
        return m_reader->GetDAddress(source, line, out, flag);
    });
}
bool CZpProgram::GetDAddrsOfFileLine(const char* file, int32_t line, std::vector<uint64_t>& out) {
    return ZpLibraryCall([&] {
        accessCheck();
        out.clear();
        return m_reader->GetDAddrsOfFileLine(file, line, out);
    });
}
int CZpProgram::GetDLine(const Zp_Addr& address, const char*& file, uint64_t& fileId, int32_t& line, int mode) {
    return ZP_FWD(GetDLine(address, file, fileId, line, mode));
}
int CZpProgram::GetDSrcName(uint64_t address, const char*& file) { return ZP_FWD(GetDSrcName(address, file)); }
bool CZpProgram::GetDSymbolNode(const char* symbol, const char* sourceFile, const char* function, ZpSymNode& out,
                                bool exactFile, bool all) {
    return ZP_FWD(GetDSymbolNode(symbol, sourceFile, function, out, exactFile, all || AllFlag()));
}
bool CZpProgram::GetOrMakeSourceNode(const char* text, ZpSymNode& out) { return ZP_FWD(GetOrMakeSourceNode(text, out)); }
bool CZpProgram::GetNodeByQualifiedName(const char* text, ZpSymNode& out) {
    return ZP_FWD(GetNodeByQualifiedName(text, out));
}
bool CZpProgram::SetNodeSourcePosition(uint64_t id, uint64_t fileId, int32_t line) {
    return ZP_FWD(SetNodeSourcePosition(id, fileId, line));
}
ZpArray<ZpRangeInf>* CZpProgram::GetIRangesOfFunction(uint64_t id) {
    return ZpLibraryCall([&] {
        accessCheck();
        ZpArray<ZpRangeInf>* out = nullptr;
        m_reader->GetIRangesOfFunction(id, out);
        return out;
    });
}
ZpArray<ZpRangeInf>* CZpProgram::GetDRangesOfSource(uint64_t sourceId) {
    return ZpLibraryCall([&] {
        accessCheck();
        ZpArray<ZpRangeInf>* out = nullptr;
        m_reader->GetDRangesOfSource(sourceId, out);
        return out;
    });
}
// Returns a copy made under the entry lock, so the caller can keep it while other threads ask the
// reader.
std::vector<uint64_t> CZpProgram::GetDParamtersTypesOfFunction(uint64_t id) {
    return ZpLibraryCall([&] {
        accessCheck();
        std::vector<uint64_t> out;
        std::lock_guard<std::recursive_mutex> entries(m_reader->EntryLock());
        m_reader->GetDParamtersTypesOfFunction(id, out);
        return out;
    });
}
std::vector<uint64_t> CZpProgram::GetNodesByName(const ZpSymNode& node) {
    return ZP_FWD0(GetNodesByName(node, AllFlag()), std::vector<uint64_t>());
}
// With clearTop the upper byte is dropped before the lookup. The group id 0x0500000000000010 then
// asks for the source of 0x10, the member it was made from. The result is 0 if the reader sets
// nothing.
void CZpProgram::GetDSrcId(uint64_t id, uint64_t& sourceId, bool clearTop) {
    ZpLibraryCall([&] {
        accessCheck();
        sourceId = 0;
        m_reader->GetDSrcId(clearTop ? id & 0x00FFFFFFFFFFFFFFull : id, sourceId);
    });
}
void CZpProgram::GetNAssociatedIds(uint64_t id, std::vector<uint64_t>& out, bool clearTop) {
    ZpLibraryCall([&] {
        accessCheck();
        out.clear();
        m_reader->GetNAssociatedIds(clearTop ? id & 0x00FFFFFFFFFFFFFFull : id, out);
    });
}
void CZpProgram::FreeAnalysisMap() { ZP_FWD(FreeAnalysisMap()); }
void CZpProgram::FreeAnalysisTables() { ZP_FWD(FreeAnalysisTables()); }
bool CZpProgram::GetClassInf(uint64_t id, ZpClassInf*& out) { return ZP_FWD0(GetClassInf(id, out), false); }
uint64_t CZpProgram::GetParentNodeId(uint64_t id) { return ZP_FWD(GetParentNodeId(id)); }
// The declaration is reset first, so a node without one gives a zero file id, which
// GetDeclFileAndLine reads as not found.
void CZpProgram::GetDDECL(uint64_t id, Zp_Decl& out) {
    ZpLibraryCall([&] {
        accessCheck();
        out = Zp_Decl();
        m_reader->GetDDECL(id, out);
    });
}
void CZpProgram::GetDDECLs(uint64_t id, std::vector<Zp_Decl>& out) {
    ZpLibraryCall([&] {
        accessCheck();
        out.clear();
        m_reader->GetDDECLs(id, out);
    });
}
bool CZpProgram::GetNSymbolNode(uint64_t address, ZpSymNode& out, int mode) {
    return ZP_FWD(GetNSymbolNode(address, out, mode));
}
// Whether a name was found is told by the text pointer and not by the reader's own return value,
// so it has to be null before the call.
bool CZpProgram::GetNSymName(uint64_t address, const char*& text, int mode) {
    return ZpLibraryCall([&] {
        accessCheck();
        text = nullptr;
        m_reader->GetNSymName(address, text, mode);
        return text != nullptr;
    });
}
void CZpProgram::GetProgramAddressRange(uint64_t& low, uint64_t& high) { ZP_FWD(GetProgramAddressRange(low, high)); }
bool CZpProgram::GetPrevAddr(const Zp_Addr& address, uint64_t& previous) {
    return ZP_FWD(GetPrevAddr(address, previous));
}
void CZpProgram::DisAssemble(Zp_Addr& address, unsigned& count, ZpArray<Zp_Dasm>& out, void* callback) {
    ZpLibraryCall([&] {
        accessCheck();
        out.RemoveAll();
        m_reader->DisAssemble(address, count, out, callback);
    });
}
ZpArray<Zp_Dasm>& CZpProgram::DisAssembleForFunc(const uint64_t& id, bool forComparison) {
    return *ZpLibraryCall([&] {
        accessCheck();
        ZpSymNode node;
        // An unknown id gets a reference to an empty member array, since the function must return
        // a reference. That array is shared between calls and should not be written to.
        if (!m_reader->GetSymNodeById(id, node)) return &m_emptyDasm;
        // The comparison switches of the build comparison decide the form.
        const auto options = CompareDisAsmOptions();
        // The comparison form needs the caller's request, the comparison switch on and the
        // alternative switch off. The indexes 0 and 1 depend on the order in which
        // CompareDisAsmOptions lists its values.
        const bool comparisonForm = forComparison && options[0] && !options[1];
        return comparisonForm ? &m_reader->DisAssembleForFuncForComparison(node) : &m_reader->DisAssembleForFunc(node);
    });
}
void CZpProgram::ForgetFuncListing(uint64_t id) {
    ZpLibraryCall([&] {
        accessCheck();
        m_reader->ForgetFuncListing(id);
    });
}
bool CZpProgram::GetCommentStartInCompareDisASM(const char*& text) { return ZP_FWD(GetCommentStartInCompareDisASM(text)); }
// Goes through the reader's wide text and converts it. The string is emptied on failure, so no old
// content is left in it.
bool CZpProgram::GetCommentStartInCompareDisASM(std::string& text) {
    return ZpLibraryCall([&] {
        accessCheck();
        const char16_t* wide = nullptr;
        const bool ok = m_reader->GetCommentStartInCompareDisASM(wide);
        text = ok && wide ? ZpUtf16ToUtf8(wide) : std::string();
        return ok;
    });
}
bool CZpProgram::GetDStrOfLocInFunc(const Zp_Addr& address, std::string& text, const char*& path) {
    return ZP_FWD(GetDStrOfLocInFunc(address, text, path));
}
bool CZpProgram::IsVeneer(uint64_t id) { return ZP_FWD0(IsVeneer(id), false); }
ZpArray<Zp_ClassRelation>* CZpProgram::GetDClassRelationInf() {
    return ZpLibraryCall([&] {
        accessCheck();
        ZpArray<Zp_ClassRelation>* out = nullptr;
        m_reader->GetDClassRelationInf(out, AllFlag());
        return out;
    });
}
ZpArray<Zp_CallInf>* CZpProgram::GetNCallInf() {
    return ZpLibraryCall([&] {
        accessCheck();
        ZpArray<Zp_CallInf>* out = nullptr;
        m_reader->GetNCallInf(out, AllFlag());
        return out;
    });
}
// Gives the caller an array of its own, where GetNCallInf hands out a pointer into the reader's
// data. It is the form for work that goes on while the reader may change.
ZpArray<Zp_CallInf> CZpProgram::CopyNCallInf() {
    return ZpLibraryCall([&] {
        accessCheck();
        ZpArray<Zp_CallInf> out;
        m_reader->CopyNCallInf(out, AllFlag());
        return out;
    });
}
bool CZpProgram::CopyNPackedCallInf(PackedCallInf& out) {
    return ZpLibraryCall([&] {
        accessCheck();
        return m_reader->CopyNPackedCallInf(out, AllFlag());
    });
}
int CZpProgram::GetVarElementsInRange(uint64_t id, uint64_t low, uint64_t high, std::vector<uint64_t>& out) {
    return ZP_FWD0(GetVarElementsInRange(id, low, high, out), 0);
}
int CZpProgram::GetArrayElementOfAddr(uint64_t id, uint64_t address, std::string& out) {
    return ZP_FWD0(GetArrayElementOfAddr(id, address, out), 0);
}
int CZpProgram::GetArrayElementInf(uint64_t id, std::vector<uint32_t>& out) { return ZP_FWD0(GetArrayElementInf(id, out), 0); }
uint64_t CZpProgram::GetArrayElementSize(uint64_t id) { return ZP_FWD0(GetArrayElementSize(id), 0); }
int CZpProgram::GetArrayElementOfAddr(uint64_t id, const std::vector<uint64_t>& functionIds,
                                      std::vector<uint32_t>& dims, std::vector<std::pair<uint64_t, uint64_t>>& elements,
                                      bool partner) {
    return ZP_FWD0(GetArrayElementOfAddr(id, functionIds, dims, elements, partner), 0);
}
int CZpProgram::GetArrayElementInf(uint64_t id, uint64_t address, const std::vector<uint64_t>& functionIds,
                                   std::vector<uint32_t>& dims, std::vector<std::pair<uint64_t, uint64_t>>& elements,
                                   uint64_t& elementSize) {
    return ZP_FWD0(GetArrayElementInf(id, address, functionIds, dims, elements, elementSize), 0);
}
bool CZpProgram::GetTriCoreVarAlias(uint64_t id, std::map<uint64_t, std::pair<uint64_t, uint32_t>>*& out) {
    return ZP_FWD(GetTriCoreVarAlias(id, out));
}
int CZpProgram::GetTriCoreVarMembers(uint64_t id) { return ZP_FWD0(GetTriCoreVarMembers(id), 0); }
uint32_t CZpProgram::GetValueOfNamePtr(const char* text) { return ZP_FWD0(GetValueOfNamePtr(text), 0); }
bool CZpProgram::MakeMacroInfo(const char* file) { return ZP_FWD0(MakeMacroInfo(file), false); }
bool CZpProgram::WriteMacroInfo(const char* file) { return ZP_FWD0(WriteMacroInfo(file), false); }
bool CZpProgram::GetMacroInfo(uint64_t id, std::string& out) { return ZP_FWD0(GetMacroInfo(id, out), false); }
// Macro tables exist for the ELF and DWARF reader alone. The cast gives null for another reader
// and also for no reader at all, and both are answered with false.
bool CZpProgram::MakeMacroInfo(std::map<std::string, ZpMacroTable>& map) {
    return ZpLibraryCall([&] {
        auto* elf = dynamic_cast<CZpElfDwarf*>(m_reader);
        return elf != nullptr && elf->MakeMacroInfo(map);
    });
}
bool CZpProgram::WriteMacroInfo(const std::map<std::string, ZpMacroTable>& map, const char* source, const char* path) {
    return ZpLibraryCall([&] {
        auto* elf = dynamic_cast<CZpElfDwarf*>(m_reader);
        return elf != nullptr && source && path && elf->WriteMacroInfo(map, source, path);
    });
}
bool CZpProgram::GetMacroInfo(const char* source, uint64_t line, const char* name,
                              const std::map<std::string, ZpMacroTable>& map, ZpMacro& out) {
    return ZpLibraryCall([&] {
        auto* elf = dynamic_cast<CZpElfDwarf*>(m_reader);
        return elf != nullptr && source && name && elf->GetMacroInfo(source, line, name, map, out);
    });
}
bool CZpProgram::GetSymNodeById(uint64_t id, ZpSymNode& out) { return ZP_FWD(GetSymNodeById(id, out)); }
bool CZpProgram::GetSymNodePtrById(uint64_t id, const ZpSymNode*& out) { return ZP_FWD(GetSymNodePtrById(id, out)); }
bool CZpProgram::GetClassNodeOfType(uint64_t key, ZpSymNode& out) { return ZP_FWD(GetClassNodeOfType(key, out)); }
bool CZpProgram::HasVeneerFunctions() { return ZP_FWD0(HasVeneerFunctions(), false); }
#undef ZP_FWD
#undef ZP_FWD0

// Marks the functions in the call list as related and demotes the others, then lets the reader
// react through AfterCallInf. A null or empty list leaves the related set empty, so every node
// that can be demoted is. Returns the number of kind changes, or 0 without a reader.
std::size_t CZpProgram::ApplyCallInf(ZpArray<Zp_CallInf>* calls) {
    // The call graph applies its calls on its own thread while the class
    // lists walk the member caches this empties.
    std::lock_guard<std::recursive_mutex> lock(m_memberLock);
    return ZpLibraryCall([&]() -> std::size_t {
        if (!m_reader) return 0;
        const std::size_t changed = CZpObjModuleFormat::ModifyDetectedNode(m_reader, true, calls, AllFlag());
        m_reader->AfterCallInf();
        return changed;
    });
}

// The same step as ApplyCallInf for a caller that already has the set of related ids. The set is
// moved on, as ModifyDetectedNode adds group members to it.
std::size_t CZpProgram::ApplyRelatedOfCallInf(std::unordered_set<uint64_t> related) {
    std::lock_guard<std::recursive_mutex> lock(m_memberLock);
    return ZpLibraryCall([&]() -> std::size_t {
        if (!m_reader) return 0;
        const std::size_t changed =
            CZpObjModuleFormat::ModifyDetectedNode(m_reader, true, std::move(related), AllFlag());
        m_reader->AfterCallInf();
        return changed;
    });
}

// --- operations with logic of their own ---

bool CZpProgram::GetSymNodeByRefId(uint64_t id, ZpSymNode& out) {
    // Looks up in two steps: the reference id gives a node id, and that gives the node, which is
    // copied out. A missing reader, map or entry answers false without raising; the second step
    // does check that the analysis is done.
    return ZpLibraryCall([&] {
        if (!m_reader) return false;
        const auto* refs = m_reader->GetRefMap();
        if (!refs) return false;
        auto it = refs->find(id);
        if (it == refs->end()) return false;
        const ZpSymNode* node = nullptr;
        if (!GetSymNodePtrById(it->second, node)) return false;
        out = *node;
        return true;
    });
}

// An id without links returns an empty vector even before the analysis, since the check is made
// per linked id. Linked ids that have no node are passed over, so the result can be shorter than
// the stored list.
std::vector<const ZpSymNode*> CZpProgram::GetLinkedIds(uint64_t id) {
    return ZpLibraryCall([&] {
        std::vector<const ZpSymNode*> out;
        if (!m_reader) return out;
        auto it = m_reader->LinkedIdLists().find(id);
        if (it == m_reader->LinkedIdLists().end()) return out;
        for (uint64_t linked : it->second) {
            accessCheck();
            const ZpSymNode* node = nullptr;
            if (m_reader->GetSymNodePtrById(linked, node)) out.push_back(node);
        }
        return out;
    });
}

// Asks the linked sets, whereas GetLinkedIds walks the linked lists. MakeTbrTable fills the two
// from different maps, so an id can be in one and not in the other.
bool CZpProgram::HasLinkedIds(uint64_t id) { return m_reader && m_reader->LinkedIdSets().count(id) != 0; }

// Answers 0 both for a missing reader and for a reader without MPU data, so 0 does not prove that
// the function uses no stack.
int32_t CZpProgram::GetStackSize(uint64_t functionId) {
    return ZpLibraryCall([&] { return m_reader && m_reader->m_mpu ? m_reader->m_mpu->GetFuncStackSize(functionId) : 0; });
}

bool CZpProgram::HasIdPair(uint64_t id, uint64_t other) {
    if (!m_reader) return false;
    auto it = m_reader->LinkedIdSets().find(id);
    return it != m_reader->LinkedIdSets().end() && it->second.count(other) != 0;
}

bool CZpProgram::FindNodeByKey(const ZpSymNode& node, uint64_t& value) {
    if (!m_reader) return false;
    auto it = m_reader->NodeToAddressMap().find(node.m_Id);
    if (it == m_reader->NodeToAddressMap().end()) return false;
    value = it->second;
    return true;
}

// Turns a raised ZEPException into false, for callers that just want to know whether a declaration
// is there. The file pointer is null from the start, and the line is written only when the
// function returns true.
bool CZpProgram::GetDeclFileAndLine(const uint64_t& id, const char*& file, int& line) {
    file = nullptr;
    try {
        return ZpLibraryCall([&] {
            accessCheck();
            Zp_Decl decl;
            m_reader->GetDDECL(id, decl);
            if (decl.fileId == 0) return false;
            FileIdToStr(decl.fileId, file);
            if (!file) return false;
            line = decl.line;
            return true;
        });
    } catch (const ZEPException&) {
        return false;
    }
}

// Joins the parameter types of a function with commas and keeps the result per function id. The
// parameter lock is taken before the reader's entry lock and held throughout, so other code must
// not take the two in the opposite order. If the reading raises, nothing is kept and the next call
// tries again.
void CZpProgram::GetParamTypesText(uint64_t functionId, std::u16string& text) {
    std::lock_guard<std::recursive_mutex> lock(m_paramTypeLock);
    if (const auto kept = m_paramTexts.find(functionId); kept != m_paramTexts.end()) {
        text = kept->second;
        return;
    }
    ZpLibraryCall([&] {
        // Id 0 leaves the caller's text as it was, and nothing is stored for it.
        if (functionId == 0) return;
        // The parameter list read below is the reader's own, which another
        // thread's question may fill again meanwhile.
        std::unique_lock<std::recursive_mutex> entries;
        if (m_reader) entries = std::unique_lock(m_reader->EntryLock());
        if (GetProgramKind() == 8) {
            text.clear();
            std::vector<uint64_t> types;
            Reader()->GetDParamtersTypesOfFunction(functionId, types);
            bool first = true;
            // A type without a text still takes its place here: int, a type without text and char
            // give "int, , char". The number of commas thus matches the number of parameters.
            for (uint64_t t : types) {
                const char* s = nullptr;
                TypeIdToStr(t, s);
                if (!first) text += u", ";
                if (s) text += ZpUtf8ToUtf16(s);
                first = false;
            }
            return;
        }
        text.clear();
        accessCheck();
        ZpNodeList* params = nullptr;
        m_reader->GetDVariablesInFunction(functionId, params, 2);
        if (!params) return;
        bool any = false;
        for (const ZpSymNode& p : *params) {
            // On this path a parameter without a type id is left out altogether, with no comma for
            // it. Only one with a type id whose text is missing leaves an empty place.
            if (p.typeId == 0) continue;
            const char* s = nullptr;
            GetNTypeStr(p.m_Id, s);
            if (any) text += u", ";
            if (s) text += ZpUtf8ToUtf16(s);
            any = true;
        }
    });
    // The entries do not change while the reader stays: the list's rows, the
    // merged graph and the diff panes ask for the same texts.
    if (functionId != 0) m_paramTexts.emplace(functionId, text);
}

// The text goes in as the node's own name and comes out wrapped. For f in a group named [Grp] f it
// becomes "<Grp> f  ( [Grp] f )". On false it is unchanged.
bool CZpProgram::GetGroupNodeName(const ZpSymNode& node, std::u16string& text) {
    return ZpLibraryCall([&] {
        if (FoldSymbolKind(node.kind) == ZK_IFN) return false;
        accessCheck();
        ZpParentNode* group = m_reader->GetSameAdrGroupNode(node);
        if (!group) return false;
        text = u"<Grp> " + text + u"  ( " + ZpDemangledNameText(group->group.nameId) + u" )";
        return true;
    });
}

// Joins a processor name with a toolchain name, so processor kind 7 with program kind 2 gives
// "x86-64 - GCC". An unknown processor leaves the first part empty, and an unknown toolchain
// leaves nothing after the dash. With no reader or program kind 0 the processor name stands alone.
std::string CZpProgram::MakeTargetText() {
    static const std::map<int, std::string> kCpu = {{1, "Arm"},     {2, "RH850"},   {3, "RL78"},  {4, "RX"},
                                                    {5, "SuperH"}, {6, "TriCore"}, {7, "x86-64"}};
    static const std::map<int, std::string> kMaker = {
        {1, "Arm"}, {2, "GCC"}, {3, "GCC"}, {4, "Green Hills Software"}, {5, "IAR Systems"},
        {6, "Renesas Electronics"}, {7, "TASKING"}, {8, "C#"}};
    return ZpLibraryCall([&] {
        auto c = kCpu.find(GetMpuProgramKind());
        std::string text = c == kCpu.end() ? std::string() : c->second;
        if (m_reader && GetProgramKind() != 0) {
            std::string maker;
            if (m_reader->IsHighTecCompiler()) {
                maker = "HighTec EDV-Systeme";
            } else if (auto m = kMaker.find(GetProgramKind()); m != kMaker.end()) {
                maker = m->second;
            }
            text += " - " + maker;
        }
        return text;
    });
}

// Without full it returns the folder: "/a/b.elf" gives "/a", and a bare file name gives an empty
// string. With full and tagged the build's mark is added directly to the path, as in "/a/b.elfSrc"
// for a first build. The tag is ignored when full is off.
std::u16string CZpProgram::GetObjectPathText(bool full, bool tagged) const {
    std::u16string path = objectPath();
    if (!full) {
        const size_t cut = path.find_last_of(u"/\\");
        return cut == std::u16string::npos ? std::u16string() : path.substr(0, cut);
    }
    if (tagged) path += m_isFirst ? u"Src" : u"Dst";
    return path;
}

// The indexes count from one and are written from zero, so {3, 1} adds "[2][0]". The text is
// appended to whatever out already holds.
void CZpProgram::MakeArrayIndexText(std::vector<int> indexes, std::string& out) {
    for (int i : indexes) out += "[" + std::to_string(static_cast<uint32_t>(i - 1)) + "]";
}

// Turns index text into a byte offset, reading the brackets from the last to the first. With an
// element size of 4, dims {3, 5} and "a[2][3]", the last index gives 3 with a stride of 5, the
// first adds 2 * 5, and the offset is 13 * 4 = 52. Indexes are not checked against their
// dimension.
uint64_t CZpProgram::ArrayElementOffsetFromText(uint64_t elementSize, const std::vector<unsigned>& dims,
                                                const char* text) {
    if (!text || dims.empty()) return 0;
    std::string s(text);
    uint64_t flat = 0;
    uint64_t stride = 1;
    size_t used = 0;
    while (!s.empty() && used < dims.size()) {
        const size_t open = s.rfind('[');
        // Text with fewer brackets than dimensions simply stops here. The indexes found count as
        // the innermost ones, so "a[2]" with dims {3, 5} means element 2.
        if (open == std::string::npos) break;
        uint32_t index = 0;
        for (size_t i = open + 1; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
            index = index * 10 + static_cast<uint32_t>(s[i] - '0');
        // Cuts off the index just read together with the character before its bracket, which is
        // the closing bracket of the index in front. The next rfind then lands on that one.
        s.erase(open == 0 ? 0 : open - 1);
        const unsigned dim = dims[dims.size() - 1 - used];
        if (used == 0) {
            flat = index;
            stride = dim;
        } else {
            flat += uint64_t{index} * stride;
            stride *= dim;
        }
        ++used;
    }
    return elementSize * flat;
}

// Takes a name id, despite the function's name. Same-address groups whose first member's name is
// in the set have had their own name added by MakeSameAdrGroupNode, so they are found as well.
bool CZpProgram::IsKnownNodeId(uint64_t nameId) { return ZpCocofunNameSet().count(nameId) != 0; }

ZPManager& ZPManager::Instance() {
    static const platform::LeftToExit<ZPManager> manager;
    return *manager;
}

// ---------------------------------------------------------------------------
// Build comparison.

namespace {

// One set of switches for the whole process. A stored verdict depends on them, so they are changed
// through the two setters below, which clear the verdict store when needed.
struct CompareSwitches {
    // Selects the form that DisAssembleForFunc hands out. It takes no part in a verdict, so
    // changing it does not clear the store.
    bool comparisonDisasm = false;
    // Turns off the separate treatment of data lines and is passed on to the reader's line
    // comparison.
    bool alternative = false;
    // Compares the lists of called functions before the code; a difference there settles the pair
    // without decoding it.
    bool relatedFirst = false;
    // This switch and the two after it refine the comparison of called functions, so they have an
    // effect just while relatedFirst is on.
    bool kindFamilies = true;
    bool attributes = true;
    bool types = true;
};
CompareSwitches& Switches() {
    static CompareSwitches s;
    return s;
}

// Expects folded kinds. Kinds 16 and 25 pair because they share a row, while 16 and 17 do not.
bool IsPairOfKinds(uint8_t a, uint8_t b) {
    static const std::vector<std::vector<uint8_t>> kFamilies = {
        {14, 15, 24}, {16, 25}, {17, 26}, {18, 27}, {19, 28}, {20, 29}, {21, 30}, {66, 73}, {67, 74}, {68, 75},
    };
    if (a == b) return false;  // two kinds folding to one do not match by that alone
    for (const auto& f : kFamilies)
        if (std::find(f.begin(), f.end(), a) != f.end() && std::find(f.begin(), f.end(), b) != f.end()) return true;
    return false;
}

const char* DiffText(uint64_t id) {
    if (id >> 63) return ZpPathMap().IdToStr(id & kZpPlainIdMask);
    if (id & kZpNameIdBase) return ZpNameMap().IdToStr(id & kZpPlainIdMask);
    return nullptr;
}

template <class T, class Ptr>
void MergeOrdered(const std::vector<const T*>& left, const std::vector<const T*>& right, ZpDiffList& list, Ptr) {
    // Every left element enters the list first, then each looks for its match among the right ones
    // from j on. Left A, B, C and right B, X, C give A alone, B with B, X alone, C with C. Since j
    // never moves back, a left element whose match has already been passed stays alone. List
    // iterators stay valid across the inserts, which the kept positions rely on.
    std::vector<std::list<ZpDiffList::Pair>::iterator> mine;
    for (const T* l : left) mine.push_back(list.pairs.insert(list.pairs.end(), {l, nullptr}));
    size_t j = 0;
    for (auto it : mine) {
        const T* l = static_cast<const T*>(it->left);
        size_t k = j;
        while (k < right.size() && !IsSameSymNode(*l, *right[k])) ++k;
        if (k == right.size()) continue;  // set-aside elements stay for later pairs
        for (size_t s = j; s < k; ++s) list.pairs.insert(it, {nullptr, right[s]});
        it->right = right[k];
        j = k + 1;
    }
    // Right elements after the last match have no left element to stand before, so they go to the
    // end in their own order.
    for (; j < right.size(); ++j) list.pairs.push_back({nullptr, right[j]});
}

// One side's instruction texts: views into the reader's listing, or into
// `own` when they had to be copied out of DisAssembleForFunc's lines.
struct DasmTexts {
    // These may point into own, so the struct must not be copied or own changed while the lines
    // are in use.
    std::vector<std::string_view> lines;
    std::string own;
};

// Fills `out` for the function; a reader without a listing to view hands out
// its lines, copied when `keep` (a later call may reuse that array).
void FunctionAsmTexts(CZpObjModuleFormat& reader, const ZpSymNode& node, bool keep, DasmTexts& out) {
    out.lines.clear();
    out.own.clear();
    // Three sources are tried in turn: decoding this one function, viewing an existing listing,
    // and finally the reader's full disassembly. Just the last may need copies.
    if (reader.DecodeFuncAsmTexts(node, out.own, out.lines)) return;
    if (reader.FuncAsmTexts(node, out.lines)) return;
    const ZpArray<Zp_Dasm>& lines = reader.DisAssembleForFunc(node);
    // The views then point into the reader's array and hold until its next disassembly, which is
    // enough for a caller that reads them at once.
    if (!keep) {
        for (const Zp_Dasm& l : lines) out.lines.push_back(l.asmText);
        return;
    }
    // The text is collected first and cut into views afterwards. Appending can move the buffer of
    // own, and views taken during the first loop would then point to freed memory.
    std::vector<size_t> lengths;
    for (const Zp_Dasm& l : lines) {
        out.own += l.asmText;
        lengths.push_back(l.asmText.size());
    }
    size_t at = 0;
    for (size_t n : lengths) {
        out.lines.push_back(std::string_view(out.own).substr(at, n));
        at += n;
    }
}

// Up to the first blank or tab. Asked of every line of both builds' code:
// one pass over the text (find_first_of searches the set for each character).
size_t BlankOrTab(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == ' ' || text[i] == '\t') return i;
    return std::string_view::npos;
}

// A data line of a listing (a literal pool entry): its value and width.
bool DataWord(std::string_view text, uint64_t& value, int& bytes) {
    static constexpr std::pair<std::string_view, int> kDirectives[] = {
        {"dcd", 4},   {".word", 4},  {".long", 4},  {".4byte", 4}, {"dcw", 2},    {".short", 2}, {".hword", 2},
        {".2byte", 2}, {"dcb", 1},   {".byte", 1},  {".xword", 8}, {".quad", 8},  {".8byte", 8}, {".dword", 8}};
    // Every directive begins with "d" or ".": most lines are no data.
    if (text.empty() || (text[0] != 'd' && text[0] != '.')) return false;
    // Accepts lines such as ".word 0x00001234 ; x", which gives the value 0x1234 and a width of 4.
    // A directive without an operand, a decimal number or a symbol is not a data word. Value and
    // bytes have a meaning only when true is returned.
    const size_t cut = BlankOrTab(text);
    if (cut == std::string_view::npos) return false;
    const std::string_view directive = text.substr(0, cut);
    bytes = 0;
    for (const auto& [name, width] : kDirectives)
        if (directive == name) bytes = width;
    if (bytes == 0) return false;
    std::string_view number = text.substr(cut);
    number.remove_prefix(std::min(number.find_first_not_of(" \t"), number.size()));
    number = number.substr(0, number.find_first_of(" \t;,"));
    if (number.size() < 3 || number[0] != '0' || (number[1] != 'x' && number[1] != 'X')) return false;
    value = 0;
    for (char c : number.substr(2)) {
        const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                          : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                          : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                      : -1;
        // Refuses a further digit once the top four bits are in use, as the shift would push them
        // out. Leading zeros do no harm, so the limit is 16 significant digits.
        if (digit < 0 || value >> 60) return false;
        value = value << 4 | uint64_t(digit);
    }
    return true;
}

// Two literal pool entries with numbers ignored: an entry that points into
// its program moves with the code, so two such entries agree; any other
// entry is a constant of the function and must be equal.
bool DataWordsAgree(uint64_t a, int widthA, uint64_t b, int widthB, CZpObjModuleFormat& left,
                    CZpObjModuleFormat& right) {
    // Width is compared first, so equal values in entries of 2 and 4 bytes still differ. Differing
    // 4-byte entries 0x8001 and 0x8101 agree if 0x8000 is loaded in the left build and 0x8100 in
    // the right one. Entries narrower than 4 bytes hold no address and must be equal.
    if (widthA != widthB) return false;
    if (a == b) return true;
    // Thumb code addresses carry the state in bit 0.
    return widthA >= 4 && left.IsLoadedAddress(a & ~uint64_t{1}) && right.IsLoadedAddress(b & ~uint64_t{1});
}

std::string_view Mnemonic(std::string_view text) { return text.substr(0, BlankOrTab(text)); }

bool IsNop(std::string_view text) {
    // The AArch64 analyser writes its mnemonics in capitals. Asked of every
    // line of both builds' code: no copy of the mnemonic.
    if (text.empty() || (text[0] != 'n' && text[0] != 'N')) return false;
    const std::string_view m = Mnemonic(text);
    auto is = [m](std::string_view word) {
        return m.size() == word.size() && std::equal(m.begin(), m.end(), word.begin(), [](char c, char w) {
                   return std::tolower(static_cast<unsigned char>(c)) == w;
               });
    };
    // Lower-case words are needed here, because just the line's own characters are folded before
    // they are compared.
    return is("nop") || is("nop.w") || is("nop.n");
}

// A table branch's table (the data after it) holds offsets into the
// function, which move with its code.
bool IsTableBranch(std::string_view text) {
    const std::string_view m = Mnemonic(text);
    return m == "tbb" || m == "tbh" || m == "tbb.w" || m == "tbh.w";
}

// The lines without the nops that pad a literal pool or the function's end
// to their alignment: they are neither code nor data of the function, and
// the alignment moves with the function's address (code without a size in
// the symbol table reaches to the next function, over its padding).
void DropPadding(const std::vector<std::string_view>& in, std::vector<std::string_view>& out) {
    out.clear();
    // Looks ahead from a nop over further nops and empty lines. If data follows, or the end, the
    // run is dropped; if code follows, the nop is kept. So the nop in "bx lr, nop, dcd 0x10" goes,
    // while the one in "nop, mov r0, r1" stays and counts as code.
    for (size_t k = 0; k < in.size(); ++k) {
        if (IsNop(in[k])) {
            size_t next = k + 1;
            while (next < in.size() && (IsNop(in[next]) || in[next].empty())) ++next;
            uint64_t value = 0;
            int width = 0;
            if (next == in.size()) break;
            if (DataWord(in[next], value, width)) {
                // The loop's own increment then lands on the data line, which is copied to the
                // output like any other line.
                k = next - 1;
                continue;
            }
        }
        out.push_back(in[k]);
    }
}

// The line rule of the disassembly comparison.
bool CompareDasmLines(const std::vector<std::string_view>& allA, const std::vector<std::string_view>& allB,
                      CZpObjModuleFormat& left, CZpObjModuleFormat& reader, bool alternative) {
    // The reader takes terminated texts; these buffers keep their room from pair to pair.
    thread_local std::string x, y;
    // Per thread, because the comparison thread and a caller of CompareDisASM can be in here at
    // the same time.
    thread_local std::vector<std::string_view> a, b;
    DropPadding(allA, a);
    DropPadding(allB, b);
    int64_t i = 0, j = 0;
    // Taken after the padding has gone, so two functions that differ just in alignment nops have
    // equal counts here.
    const int64_t na = int64_t(a.size()), nb = int64_t(b.size());
    bool table = false;
    while (i < na && j < nb) {
        // Steps over one empty line on either side before comparing, so a blank separator in one
        // listing does not shift the lines against each other. The last line is kept even when
        // empty, which keeps both indexes in range.
        if (a[i].empty() && i + 1 < na) ++i;
        if (b[j].empty() && j + 1 < nb) ++j;
        uint64_t va = 0, vb = 0;
        int wa = 0, wb = 0;
        // Two data lines are compared by value. If one side alone is data, the pair goes to the
        // reader's line comparison like code.
        if (!alternative && DataWord(a[i], va, wa) && DataWord(b[j], vb, wb)) {
            // After a table branch the entries are offsets that move with the code, so just their
            // width must match: ".byte 0x02" and ".byte 0x04" agree there. Elsewhere
            // DataWordsAgree decides.
            if (table ? wa != wb : !DataWordsAgree(va, wa, vb, wb, left, reader)) return false;
        } else {
            // Stays set across the whole run of data after the branch and is worked out anew at
            // the next line that is not data. The left side alone is asked.
            table = IsTableBranch(a[i]);
            x.assign(a[i]);
            y.assign(b[j]);
            if (!reader.CompareDisASM(x.c_str(), y.c_str(), alternative)) return false;
        }
        ++i;
        ++j;
    }
    // One side is used up at this point, so equal rests mean that both are. A single line left
    // over is accepted. With two, the second must be empty, and more than two count as a change.
    const int64_t ra = na - i, rb = nb - j;
    if (ra == rb) return true;
    if (std::llabs(ra - rb) > 2) return false;
    const std::vector<std::string_view>& longer = ra > rb ? a : b;
    const int64_t at = ra > rb ? i : j, rest = std::max(ra, rb);
    if (rest >= 2) return longer[at + 1].empty();
    return true;
}

// One function called, by name: a static and a global namesake agree (bit
// 43 is the static mark), and so do a function and its gcc clones.
bool SameCalledName(const ZpSymNode& a, const ZpSymNode& b) {
    if (((a.nameId ^ b.nameId) & ~kZpStaticNameBit) == 0) return true;
    // The copy takes over the other node's static mark. IsSameNameButClone requires the bits above
    // the plain id to be equal, and without this a static clone would never match a global
    // function.
    ZpSymNode x = a;
    x.nameId = (x.nameId & ~kZpStaticNameBit) | (b.nameId & kZpStaticNameBit);
    return IsSameNameButClone(x, b);
}

// The names in order, each once: a function whose copies (a clone gcc split
// off beside the function itself) are both called is called once.
std::vector<const ZpSymNode*> OncePerName(const ZpNodeList& list) {
    // Compares each node with the last one kept, so copies are found only if they stand next to
    // each other. The pointers lead into the given list, which has to outlive the result.
    std::vector<const ZpSymNode*> out;
    for (int64_t k = 0; k < list.GetSize(); ++k) {
        const ZpSymNode& n = list[k];
        if (!out.empty() && SameCalledName(*out.back(), n) && out.back()->kind == n.kind &&
            out.back()->typeId == n.typeId)
            continue;
        out.push_back(&n);
    }
    return out;
}

bool RelatedNodesAgree(const ZpNodeList& left, const ZpNodeList& right) {
    // Both lists must be in name order, because the names are then compared place by place. After
    // the folding, an unequal number of names is already a difference.
    const std::vector<const ZpSymNode*> l = OncePerName(left), r = OncePerName(right);
    if (l.size() != r.size()) return false;
    const CompareSwitches& s = Switches();
    for (size_t k = 0; k < l.size(); ++k) {
        const ZpSymNode &a = *l[k], &b = *r[k];
        if (!SameCalledName(a, b)) return false;
        // Differing kinds still agree if both are functions or both are data, so a detected and an
        // undetected function do not count as a change.
        if (s.kindFamilies && a.kind != b.kind &&
            !((IsFunctionSymbolKind(a.kind) && IsFunctionSymbolKind(b.kind)) ||
              (IsDataSymbolKind(a.kind) && IsDataSymbolKind(b.kind))))
            return false;
        if (s.attributes && !CZpProgram::SameAttributesButInlining(a.attrId, b.attrId)) return false;
        // Ids can stand for the type texts here, since both builds take them from the same type
        // map.
        if (s.types && a.typeId != b.typeId) return false;
    }
    return true;
}

}  // namespace

int64_t CZpProgram::CountFuncInstructions(const uint64_t& id) {
    return ZpLibraryCall([&]() -> int64_t {
        accessCheck();
        ZpSymNode node;
        if (!m_reader->GetSymNodeById(id, node)) return 0;
        int64_t count = 0;
        // The reader's own count is used when it has one. Otherwise the texts are fetched and the
        // non-empty ones counted, which can mean disassembling the function. An unknown id gives
        // 0.
        if (m_reader->CountFuncAsmLines(node, count)) return count;
        DasmTexts texts;
        FunctionAsmTexts(*m_reader, node, false, texts);
        return std::count_if(texts.lines.begin(), texts.lines.end(), [](std::string_view t) { return !t.empty(); });
    });
}

// Sources and include files are identified by their address field, everything else by name id.
// With different kinds the names must be equal and the folded kinds must share a family. Two kinds
// that fold to the same one are therefore not matched.
bool IsSameSymNode(const ZpSymNode& left, const ZpSymNode& right) {
    if (left.kind == right.kind) {
        if (left.kind == ZK_SRC || left.kind == ZK_INC) return left.address == right.address;
        return left.nameId == right.nameId;
    }
    if (left.nameId != right.nameId) return false;
    return IsPairOfKinds(FoldSymbolKind(left.kind), FoldSymbolKind(right.kind));
}

// Takes suffixes off from the right until something else is met: "f.part.0.isra.1" becomes
// "f.part.0" and then "f", and "f.cold" becomes "f". "f.0" stays whole because a number must
// follow a clone word. A dot at the very start is not cut, so the result is never empty for a name
// that was not.
std::string_view FoldCloneSuffixes(std::string_view name) {
    auto cloneWord = [](std::string_view w) {
        return w == "part" || w == "isra" || w == "constprop" || w == "cold" || w == "lto_priv";
    };
    auto number = [](std::string_view w) {
        return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    for (;;) {
        const size_t dot = name.rfind('.');
        if (dot == std::string_view::npos || dot == 0) return name;
        std::string_view rest = name.substr(0, dot);
        std::string_view word = name.substr(dot + 1);
        if (number(word)) {
            // A number only ends a clone word: f.part.0, never f.0.
            const size_t before = rest.rfind('.');
            if (before == std::string_view::npos || before == 0) return name;
            word = rest.substr(before + 1);
            rest = rest.substr(0, before);
        }
        if (!cloneWord(word)) return name;
        name = rest;
    }
}

namespace {

// Gives an empty view for path ids and for names without a text. Callers test for that, so two
// nameless nodes are not taken for copies of one function.
std::string_view PlainNameText(uint64_t nameId) {
    const char* text = (nameId & kZpNameIdBase) ? ZpNameMap().IdToStr(nameId & kZpPlainIdMask) : nullptr;
    return text ? std::string_view(text) : std::string_view();
}

}  // namespace

// Equal ids match for any kind of node. Apart from that, both must be functions with texts that
// become equal once the clone suffixes are removed.
bool IsSameNameButClone(const ZpSymNode& left, const ZpSymNode& right) {
    if (left.nameId == right.nameId) return true;
    // The bits outside the plain id hold the file number and the static mark, so functions of the
    // same name in two sources stay apart.
    if (((left.nameId ^ right.nameId) & ~kZpPlainIdMask) != 0) return false;
    if (!IsFunctionSymbolKind(left.kind) || !IsFunctionSymbolKind(right.kind)) return false;
    const std::string_view a = PlainNameText(left.nameId), b = PlainNameText(right.nameId);
    return !a.empty() && FoldCloneSuffixes(a) == FoldCloneSuffixes(b);
}

// Pairs the places of functions whose folded names meet exactly once on each side and where at
// least one name was a clone. Left "f" and right "f.isra.0" give a pair. Two plain "f" give none,
// as the exact merge handles those. If one side has both "f.part.0" and "f.cold", the name is
// ambiguous and not paired.
std::vector<std::pair<size_t, size_t>> PairClonesByFoldedName(const std::vector<const ZpSymNode*>& left,
                                                              const std::vector<const ZpSymNode*>& right) {
    std::vector<std::pair<size_t, size_t>> out;
    if (left.empty() || right.empty()) return out;
    // The two largest values serve as marks, with kSeveral the smaller of them. The single test
    // against kSeveral further down thereby rules out both.
    constexpr size_t kNone = static_cast<size_t>(-1), kSeveral = static_cast<size_t>(-2);
    struct Sides {
        size_t at[2] = {kNone, kNone};
        bool clone = false;
    };
    std::unordered_map<std::string, Sides> keys;
    auto add = [&](const std::vector<const ZpSymNode*>& list, int side) {
        for (size_t i = 0; i < list.size(); ++i) {
            const ZpSymNode* n = list[i];
            if (!n || !IsFunctionSymbolKind(n->kind)) continue;
            const std::string_view text = PlainNameText(n->nameId);
            if (text.empty()) continue;
            const std::string_view folded = FoldCloneSuffixes(text);
            // The file number and static mark stay part of the name.
            const uint64_t bits = n->nameId & ~kZpPlainIdMask;
            // The key begins with the raw bytes of the upper id bits, followed by the folded name.
            // Equal names from different sources thus get different keys.
            std::string key(sizeof bits, '\0');
            std::memcpy(key.data(), &bits, sizeof bits);
            key.append(folded);
            Sides& s = keys[key];
            s.at[side] = s.at[side] == kNone ? i : kSeveral;
            s.clone = s.clone || folded.size() != text.size();
        }
    };
    add(left, 0);
    add(right, 1);
    for (const auto& [key, s] : keys)
        if (s.clone && s.at[0] < kSeveral && s.at[1] < kSeveral) out.emplace_back(s.at[0], s.at[1]);
    // The hash map yields its entries in no fixed order. Sorting by left place makes the result
    // the same on every run.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// After the exact names, a clone of one build meets its function (or a
// clone of the same folded name) of the other: one row, not two.
void PairClones(ZpDiffList& list) {
    // The vectors of rows and of nodes grow together, so a place returned by the pairing is valid
    // for both. Rows that already have two sides are left out.
    std::vector<std::list<ZpDiffList::Pair>::iterator> lefts, rights;
    std::vector<const ZpSymNode*> l, r;
    for (auto it = list.pairs.begin(); it != list.pairs.end(); ++it) {
        if (it->left && !it->right) {
            lefts.push_back(it);
            l.push_back(static_cast<const ZpSymNode*>(it->left));
        } else if (!it->left && it->right) {
            rights.push_back(it);
            r.push_back(static_cast<const ZpSymNode*>(it->right));
        }
    }
    for (const auto& [a, b] : PairClonesByFoldedName(l, r)) {
        // The left row keeps its position and takes the right node; the right one's own row is
        // removed. No place occurs in two pairs, and erasing from a std::list leaves the other
        // iterators valid.
        lefts[a]->right = rights[b]->right;
        list.pairs.erase(rights[b]);
    }
}

}  // namespace

// The rows point into the two arrays, which must live at least as long as the list. New rows are
// appended, so a list that is to be used again has to be emptied first.
void ZpDiffList::MergeNodes(const ZpArray<ZpSymNode>& left, const ZpArray<ZpSymNode>& right, ZpDiffList& list) {
    std::vector<const ZpSymNode*> l, r;
    for (const auto& n : left) l.push_back(&n);
    for (const auto& n : right) r.push_back(&n);
    MergeOrdered(l, r, list, nullptr);
    PairClones(list);
}

void ZpDiffList::MergeIds(const std::vector<const ZpSymNode*>& left, const std::vector<const ZpSymNode*>& right,
                          ZpDiffList& list) {
    MergeOrdered(left, right, list, nullptr);
    PairClones(list);
}

// Compares piece by piece up to each closing bracket, shorter pieces first. That puts "a[2]"
// before "a[10]", which a plain text order would turn around. If one text is the beginning of the
// other, neither comes before the other.
bool ZpDiffList::TextBefore(const char* a, const char* b) {
    std::string_view x = a ? a : "", y = b ? b : "";
    while (!x.empty() && !y.empty()) {
        const size_t cx = x.find(']'), cy = y.find(']');
        const std::string_view sx = x.substr(0, cx), sy = y.substr(0, cy);
        if (sx.size() != sy.size()) return sx.size() < sy.size();
        if (const int c = sx.compare(sy)) return c < 0;
        x = cx == std::string_view::npos ? std::string_view() : x.substr(cx + 1);
        y = cy == std::string_view::npos ? std::string_view() : y.substr(cy + 1);
    }
    return false;
}

// Merges two lists that must both already be in the order of TextBefore. Right entries that do not
// come after the current left one get rows ahead of it, until the same string id turns up or the
// left text comes first. A left entry without a partner keeps a row of its own.
void ZpDiffList::MergePairs(const std::vector<ZpIdTextPair>& left, const std::vector<ZpIdTextPair>& right,
                            ZpDiffList& list) {
    std::vector<std::list<Pair>::iterator> mine;
    for (const auto& l : left) mine.push_back(list.pairs.insert(list.pairs.end(), {&l, nullptr}));
    size_t p = 0;
    for (auto it : mine) {
        const auto* l = static_cast<const ZpIdTextPair*>(it->left);
        while (p < right.size()) {
            if (right[p].strId == l->strId) {
                it->right = &right[p++];
                break;
            }
            if (TextBefore(DiffText(l->strId), DiffText(right[p].strId))) break;
            list.pairs.insert(it, {nullptr, &right[p++]});
        }
    }
    for (; p < right.size(); ++p) list.pairs.push_back({nullptr, &right[p]});
}

ZpFuncDiffStore& ZpFuncDiffStore::Instance() {
    static ZpFuncDiffStore store;
    return store;
}
bool ZpFuncDiffStore::Lookup(uint64_t left, uint64_t right, uint8_t& result) const {
    std::lock_guard<std::mutex> g(m_lock);
    // One left function may have been compared with several right ones, so all entries of the key
    // are searched. On a miss the result is left untouched.
    for (auto [a, b] = m_entries.equal_range(left); a != b; ++a)
        if (a->second.right == right) return result = a->second.result, true;
    return false;
}
std::vector<ZpFuncDiffEntry> ZpFuncDiffStore::Find(uint64_t left) const {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<ZpFuncDiffEntry> out;
    for (auto [a, b] = m_entries.equal_range(left); a != b; ++a) out.push_back(a->second);
    return out;
}
// Adds the entry without looking for an older one of the same pair. CompareDisASM and the
// comparison thread ask Lookup first.
void ZpFuncDiffStore::Insert(const ZpFuncDiffEntry& entry) {
    std::lock_guard<std::mutex> g(m_lock);
    m_entries.emplace(entry.left, entry);
}
bool ZpFuncDiffStore::InsertIf(const ZpFuncDiffEntry& entry, uint64_t generation) {
    std::lock_guard<std::mutex> g(m_lock);
    // The test and the insertion share one lock, so a Clear from another thread cannot come
    // between them. False tells the caller that its verdict belongs to switches or builds that no
    // longer apply.
    if (generation != m_generation) return false;
    m_entries.emplace(entry.left, entry);
    return true;
}
uint64_t ZpFuncDiffStore::Generation() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_generation;
}
void ZpFuncDiffStore::Clear() {
    std::lock_guard<std::mutex> g(m_lock);
    m_entries.clear();
    // Counted up even when the store was empty, since a verdict may be in the making that has not
    // been inserted yet.
    ++m_generation;
}
size_t ZpFuncDiffStore::Size() const {
    std::lock_guard<std::mutex> g(m_lock);
    return m_entries.size();
}

// Compares attribute texts as sets of items, so "global,inlined,const" equals "const,global". Just
// the item "inlined" is ignored; "not-inlined" still counts. Id 0 stands for an empty text and
// therefore agrees with a text that says "inlined" alone.
bool CZpProgram::SameAttributesButInlining(uint64_t left, uint64_t right) {
    if (left == right) return true;
    const char *textL = "", *textR = "";
    try {
        if (left) textL = AttrIdToStr(left);
        if (right) textR = AttrIdToStr(right);
    } catch (const std::exception&) {
        return false;  // ids without texts: only equal ids agree
    }
    if (!textL || !textR) return false;
    auto items = [](const char* text) {
        std::vector<std::string_view> out;
        std::string_view rest = text;
        while (!rest.empty()) {
            const size_t cut = rest.find(',');
            const std::string_view item = rest.substr(0, cut);
            if (!item.empty() && item != "inlined") out.push_back(item);
            rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    return items(textL) == items(textR);
}

// Must be called on the second build: the left id belongs to the partner and the right one to this
// build. Called on a first build it raises -2973, and without a partner -3000. An id unknown to
// its reader gives false.
bool CZpProgram::CompareZpSymNode(uint64_t& leftId, uint64_t& rightId) {
    return ZpLibraryCall([&] {
        accessCheck();
        if (m_isFirst) ZP_SYM_RAISE(-2973);
        if (!m_partner) ZP_SYM_RAISE(-3000);
        m_partner->accessCheck();
        ZpSymNode l, r;
        if (!m_partner->m_reader->GetSymNodeById(leftId, l) || !m_reader->GetSymNodeById(rightId, r)) return false;
        // Names and types can be compared by id because both builds share the maps. Attributes
        // cannot, since two texts that differ just in inlining have different ids.
        if (l.nameId != r.nameId || KindWithRelationsFound(l.kind) != KindWithRelationsFound(r.kind) || l.size != r.size ||
            !SameAttributesButInlining(l.attrId, r.attrId) || l.typeId != r.typeId)
            return false;
        // A function's type is also that of its parameters.
        if (!IsFunctionSymbolKind(l.kind)) return true;
        std::vector<uint64_t> pl, pr;
        try {
            ReadPairParameters(leftId, rightId, pl, pr);
        } catch (const std::exception&) {
            return true;  // a reader that keeps no parameters has none to differ
        }
        return pl == pr;
    });
}

// Holds one reader's entry lock at a time and never both. No order between the two locks arises,
// and another thread may read the builds in the other order.
void CZpProgram::ReadPairParameters(uint64_t leftId, uint64_t rightId, std::vector<uint64_t>& left,
                                    std::vector<uint64_t>& right) {
    {
        std::lock_guard<std::recursive_mutex> entries(m_partner->m_reader->EntryLock());
        m_partner->m_reader->GetDParamtersTypesOfFunction(leftId, left);
    }
    std::lock_guard<std::recursive_mutex> entries(m_reader->EntryLock());
    m_reader->GetDParamtersTypesOfFunction(rightId, right);
}

void CZpProgram::SetParametersReadWhileListing(bool on) { gParametersWhileListing = on; }

// Either output may be null if the caller does not need it. Any failure is answered with false,
// and the callers then do without the work ahead, which changes the time taken but not the
// answers.
bool CZpProgram::TakeNamedPairs(std::vector<std::pair<uint64_t, uint64_t>>* codePairs,
                                std::vector<std::pair<uint64_t, uint64_t>>* pairs) {
    try {
        ZpNodeList* mine = nullptr;
        ZpNodeList* theirs = nullptr;
        m_reader->GetNFunctions(mine, true);
        m_partner->m_reader->GetNFunctions(theirs, true);
        if (!mine || !theirs) return false;
        NamedPairs(*mine, *theirs, codePairs, pairs);
        return true;
    } catch (...) {
        return false;
    }
}

// Reads the parameters of paired functions during a wait and throws the values away. What counts
// is that the readers have gone through these entries before the comparison asks for them. Errors
// are dropped, because the later question meets them again.
void CZpProgram::ReadParametersWhileListing(const std::function<bool()>& listed) {
    // The lists were made before the analysis reached its listing; nothing
    // else walks them until it ends.
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    if (!TakeNamedPairs(nullptr, &pairs)) return;  // the comparison reads them when it asks
    std::vector<uint64_t> left, right;
    for (auto [leftId, rightId] : pairs) {
        // Asked before each pair, so the wait is prolonged by one pair at most once the listing is
        // ready.
        if (listed()) return;
        ZpSymNode l, r;
        if (!m_partner->m_reader->GetSymNodeById(leftId, l) || !m_reader->GetSymNodeById(rightId, r)) continue;
        if (!IsFunctionSymbolKind(l.kind) || !IsFunctionSymbolKind(r.kind)) continue;
        try {
            ReadPairParameters(leftId, rightId, left, right);
            // The function list's parameter texts of the pair, from the same entries.
            ZpNodeList* params = nullptr;
            {
                std::lock_guard<std::recursive_mutex> entries(m_partner->m_reader->EntryLock());
                m_partner->m_reader->GetDVariablesInFunction(leftId, params, 2);
            }
            std::lock_guard<std::recursive_mutex> entries(m_reader->EntryLock());
            m_reader->GetDVariablesInFunction(rightId, params, 2);
        } catch (...) {  // asked again when compared, and met there
        }
        // Counts every pair that was tried, including one whose reading raised.
        ++m_parametersReadWhileListing;
    }
}

namespace {

// The analyser lists its code sections whole at the first function asked
// for: the first function with code of its own, copied, since a list sorted
// meanwhile on another thread moves its nodes.
bool FirstFunctionWithCode(CZpObjModuleFormat& reader, ZpSymNode& first) {
    ZpNodeList* functions = nullptr;
    reader.GetNFunctions(functions, true);
    if (!functions) return false;
    for (const ZpSymNode& node : *functions) {
        if (node.size == 0) continue;
        first = node;
        return true;
    }
    return false;
}

// The first function's texts make the reader's listing. An analyser that
// decodes a function alone while no listing is made (Thumb and Arm) lists
// nothing here: the code comparison decodes only the functions it compares.
void ListCodeFrom(CZpObjModuleFormat& reader, const ZpSymNode& first, int threads) {
    try {
        reader.SetListingThreads(threads);
        DasmTexts texts;
        try {
            FunctionAsmTexts(reader, first, false, texts);
        } catch (...) {
            // The reader must not keep the raised thread count after a failure, so it is set back
            // to 1 here as well as on the normal way out.
            reader.SetListingThreads(1);
            throw;
        }
        reader.SetListingThreads(1);
    } catch (...) {  // the comparison asks again and meets it there
    }
}

}  // namespace

void CZpProgram::ListCodeAhead(int threads) {
    try {
        accessCheck();
        ZpSymNode first;
        if (FirstFunctionWithCode(*m_reader, first)) ListCodeFrom(*m_reader, first, threads);
    } catch (...) {  // the comparison asks again and meets it there
    }
}

// Starts the listing on another thread while the caller goes on working. That thread reads texts
// from copies of the four maps, so the caller may add to the shared ones meanwhile. Returns true
// if the thread runs, and EndListingBeside must then be called. If a copy, the change of maps or
// the thread fails, it returns false.
bool CZpProgram::BeginListingBeside(int threads) {
    if (m_besideLister.joinable()) return false;
    CZpStrIdMap* maps[4] = {&ZpTypeMap(), &ZpNameMap(), &ZpAttrMap(), &ZpPathMap()};
    bool beside = m_analysed && m_reader;
    // Stops at the first map that cannot be copied. The copies made up to then are released at the
    // end of the function.
    for (int i = 0; beside && i < 4; ++i) beside = (m_besideCopies[i] = maps[i]->Copy()) != nullptr;
    beside = beside && m_reader->UseStrIdMaps(m_besideCopies[0].get(), m_besideCopies[1].get(),
                                              m_besideCopies[2].get(), m_besideCopies[3].get());
    // The function is found here: the work beside may sort the list.
    ZpSymNode first;
    // Stays false if no function has code. The thread still runs then, but just counts the source
    // lines.
    bool listed = false;
    try {
        listed = beside && FirstFunctionWithCode(*m_reader, first);
    } catch (...) {  // the comparison asks again and meets it there
    }
    if (beside) {
        try {
            // Opened before the thread exists, so the thread's closing cannot come before the
            // opening.
            m_reader->OpenListingHelp();
            m_besideLister = std::thread([this, threads, listed, first] {
                // The thread that ends the listing stops helping with it here.
                struct Closes {
                    CZpObjModuleFormat& reader;
                    ~Closes() { reader.CloseListingHelp(); }
                } closes{*m_reader};
                // The line counts first: the project's counts ask them next.
                try {
                    m_reader->CountSourceLinesAhead();
                } catch (...) {  // the counts meet it again
                }
                if (listed) ListCodeFrom(*m_reader, first, threads);
            });
        } catch (const std::system_error&) {
            m_reader->CloseListingHelp();
            // The reader goes back to the shared maps before the copies are released below;
            // otherwise it would point to freed maps.
            m_reader->UseStrIdMaps(maps[0], maps[1], maps[2], maps[3]);
            beside = false;
        }
    }
    if (!beside)
        for (auto& copy : m_besideCopies) copy.reset();
    return beside;
}

// Does nothing if no listing was started, so Close may call it at any time. The maps are changed
// back after the join, because the thread reads through the copies until it ends.
void CZpProgram::EndListingBeside() {
    if (!m_besideLister.joinable()) return;
    // A share of the listing rather than an idle wait.
    m_reader->HelpListing();
    m_besideLister.join();
    m_reader->UseStrIdMaps(&ZpTypeMap(), &ZpNameMap(), &ZpAttrMap(), &ZpPathMap());
    // Moved to m_listingMaps and not freed, so text pointers taken from a copy during the listing
    // remain valid.
    for (auto& copy : m_besideCopies) m_listingMaps.push_back(std::move(copy));
}

bool CZpProgram::ListCodeBeside(const std::function<void()>& work, int threads) {
    // The work runs on this thread whether or not the listing could be started beside it. On an
    // exception the listing is still ended before the exception goes on.
    const bool beside = BeginListingBeside(threads);
    try {
        work();
    } catch (...) {
        EndListingBeside();
        throw;
    }
    EndListingBeside();
    return beside;
}

// The verdict of one pair: 1 same, 0 changed, -1 no answer (not kept).
int CZpProgram::CodeVerdict(uint64_t leftId, uint64_t rightId, bool ahead) {
    // A function with no code of its own (inlined only) has nothing to
    // compare here: the relations of its inlined copies belong to the code
    // of its callers and are compared with them.
    m_partner->accessCheck();
    // A function with size 0 in one build alone gives 0, and in both gives 1. If either id is
    // unknown this test is passed over, and the disassembly further down ends in -1.
    ZpSymNode left, right;
    if (m_partner->m_reader->GetSymNodeById(leftId, left) && m_reader->GetSymNodeById(rightId, right) &&
        (left.size == 0 || right.size == 0)) {
        // Code in one build only is a change; in neither, nothing to compare.
        return left.size == 0 && right.size == 0;
    }
    if (Switches().relatedFirst) {
        ZpNodeList l, r;
        if (ahead) {
            // The kept call lists are the GUI thread's: both made afresh, sorted as those are.
            if (!m_partner->m_reader->FunctionsToCallUncached(leftId, l) || !m_reader->FunctionsToCallUncached(rightId, r))
                return -1;
            SortByName(&l);
            SortByName(&r);
        } else {
            // The lists are copied because both come from readers that may fill them again at the
            // next question.
            if (ZpNodeList* got = m_partner->GetCFunctionsToCall(leftId)) l = *got;
            if (ZpNodeList* got = GetCFunctionsToCall(rightId)) r = *got;
        }
        SortByName(&l);
        SortByName(&r);
        // Different callees settle the pair as changed, and neither function has to be decoded.
        if (!RelatedNodesAgree(l, r)) return 0;
    }

    // A function without code of its own (inline only, -2980) counts as
    // unchanged; any other failure is no answer and is not kept.
    auto disassemble = [](CZpProgram& p, uint64_t id, bool keep, DasmTexts& out) -> int {
        try {
            p.accessCheck();
            ZpSymNode node;
            if (!p.m_reader->GetSymNodeById(id, node)) return -2981;
            FunctionAsmTexts(*p.m_reader, node, keep, out);
            return 0;
        } catch (const ZEPSymLibException& e) {
            // A raised error without a code becomes -3000, so that 0 keeps its one meaning of
            // success.
            return ZpErrorCode(e) ? ZpErrorCode(e) : -3000;
        } catch (const std::exception&) {
            return -3000;
        }
    };
    // Kept from pair to pair for their room.
    thread_local DasmTexts a, b;
    // The right reader's array may be the left one's buffer in a shared analyser: the left texts are kept.
    int code = disassemble(*m_partner, leftId, true, a);
    // The right function is decoded only if the left one succeeded, so the code tested next is
    // that of the first failure.
    if (code == 0) code = disassemble(*this, rightId, false, b);
    if (code == -2980) return 1;
    if (code != 0) return -1;
    return CompareDasmLines(a.lines, b.lines, *m_partner->m_reader, *m_reader, Switches().alternative);
}

// Answers from the store if it can and otherwise works the verdict out and stores it. Without an
// answer it returns false but stores nothing, so the next call tries again. The caller must be the
// second build, with the left id from its partner.
bool CZpProgram::CompareDisASM(uint64_t leftId, uint64_t rightId) {
    std::lock_guard<std::recursive_mutex> guard(m_compareLock);
    return ZpLibraryCall([&] {
        accessCheck();
        if (m_isFirst) ZP_SYM_RAISE(-2973);
        if (!m_partner) ZP_SYM_RAISE(-3000);
        ZpFuncDiffStore& store = ZpFuncDiffStore::Instance();
        if (uint8_t kept = 0; store.Lookup(leftId, rightId, kept)) return kept != 0;
        const int verdict = CodeVerdict(leftId, rightId, false);
        if (verdict < 0) return false;
        store.Insert({leftId, rightId, static_cast<uint8_t>(verdict)});
        return verdict != 0;
    });
}

// Does the second build's comparison work on a thread before it is asked for. It runs in three
// rounds: code verdicts into the store, then symbol comparisons, then parameter texts. The results
// of the last two are kept by the readers or the text caches. It returns without starting anything
// unless both builds are analysed.
void CZpProgram::CompareCodeAhead() {
    StopCompareAhead();
    if (m_isFirst || !m_partner || !m_analysed || !m_reader || !m_partner->m_analysed || !m_partner->m_reader) return;
    // StopCompareAhead has just set the flag, so it must be reset before the thread starts, or the
    // thread would end at its first pair.
    m_stopAhead = false;
    // The pairs are taken here, before the views are made: the views sort the
    // readers' function lists in place, so the thread must not walk them.
    std::vector<std::pair<uint64_t, uint64_t>> codePairs;  // named once in each build, code in both
    std::vector<std::pair<uint64_t, uint64_t>> pairs;      // named once in each build, code or not
    if (!TakeNamedPairs(&codePairs, &pairs)) return;  // the lists ask again and meet it there
    // Switches changed meanwhile clear the store: a verdict of the old ones is not kept.
    const uint64_t generation = ZpFuncDiffStore::Instance().Generation();
    // The open's thread ends right after this and the views begin on the GUI
    // thread: the work starts on the open's core, not queued beside the views.
    const int core = platform::CurrentCore();
    try {
        m_compareAhead = std::thread([this, generation, core, codePairs = std::move(codePairs),
                                      pairs = std::move(pairs)] {
            bool onCore = platform::KeepToCore(core);
            const auto keptUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
            size_t done = 0;
            try {
                ZpFuncDiffStore& store = ZpFuncDiffStore::Instance();
                for (auto [left, right] : codePairs) {
                    // Looked at before each pair, so StopCompareAhead waits for the pair in hand
                    // and no longer.
                    if (m_stopAhead) return;
                    // The clock is read at every 64th pair and not at each one. Once 20
                    // milliseconds have gone by, the thread gives up its fixed core and may be
                    // moved by the system.
                    if (onCore && ++done % 64 == 0 && std::chrono::steady_clock::now() > keptUntil) {
                        platform::ReleaseCore();
                        onCore = false;
                    }
                    if (uint8_t kept = 0; store.Lookup(left, right, kept)) continue;
                    int verdict = -1;
                    try {
                        verdict = CodeVerdict(left, right, true);
                    } catch (...) {  // no answer here: the lists ask again
                    }
                    // A refused insert means that the store was cleared since the start. The
                    // thread then ends as a whole, later rounds included. A verdict of -1 is not
                    // offered to the store and the loop goes on.
                    if (verdict >= 0 && !store.InsertIf({left, right, static_cast<uint8_t>(verdict)}, generation))
                        return;
                }
                if (onCore) platform::ReleaseCore();
                // The merged call graph compares the symbols of these pairs
                // (code or not) on the GUI thread: their parameter lists,
                // read from DWARF when first asked, are read here first.
                for (auto [left, right] : pairs) {
                    if (m_stopAhead) return;
                    try {
                        CompareZpSymNode(left, right);
                    } catch (...) {  // the graph asks again and meets it there
                    }
                }
                // Then the function list's parameter texts of the pairs.
                std::u16string text;
                for (auto [left, right] : pairs) {
                    if (m_stopAhead) return;
                    try {
                        m_partner->GetParamTypesText(left, text);
                        GetParamTypesText(right, text);
                    } catch (...) {  // the list asks again and meets it there
                    }
                }
            } catch (...) {  // the lists ask again and meet it there
            }
        });
    } catch (const std::system_error&) {  // no thread: the lists compare each pair
    }
}

// Returns once the thread has ended, so afterwards nothing of it touches the readers. It may be
// called with no thread running, but not from the comparison thread, which would wait for itself.
// The flag stays set until the next CompareCodeAhead.
void CZpProgram::StopCompareAhead() {
    m_stopAhead = true;
    if (m_compareAhead.joinable()) m_compareAhead.join();
}

// When comparisonDisasm goes from on to off, the function returns before it looks at the other two
// values, which keep their earlier settings. If it is unchanged or switched on, they are taken
// over, and the store is cleared if either differs.
void CZpProgram::SetCompareDisAsmOptions(bool comparisonDisasm, bool alternative, bool relatedFirst) {
    CompareSwitches& s = Switches();
    if (comparisonDisasm != s.comparisonDisasm) {
        s.comparisonDisasm = comparisonDisasm;
        if (!comparisonDisasm) return;
    }
    bool changed = false;
    if (alternative != s.alternative) {
        s.alternative = alternative;
        changed = true;
    }
    if (relatedFirst != s.relatedFirst) {
        s.relatedFirst = relatedFirst;
        changed = true;
    }
    if (changed) ZpFuncDiffStore::Instance().Clear();
}

void CZpProgram::SetCompareDisAsmOptions2(bool kindFamilies, bool attributes, bool types) {
    CompareSwitches& s = Switches();
    // Compared before the assignments, so calling this again with the same values keeps all stored
    // verdicts.
    const bool changed = s.kindFamilies != kindFamilies || s.attributes != attributes || s.types != types;
    s.kindFamilies = kindFamilies;
    s.attributes = attributes;
    s.types = types;
    if (changed) ZpFuncDiffStore::Instance().Clear();
}

// The order of the six values is part of the interface: DisAssembleForFunc reads places 0 and 1 by
// number.
std::array<bool, 6> CZpProgram::CompareDisAsmOptions() {
    const CompareSwitches& s = Switches();
    return {s.comparisonDisasm, s.alternative, s.relatedFirst, s.kindFamilies, s.attributes, s.types};
}

// Compares the last part of the path with the name, ignoring case. A backslash is looked for first
// and a slash only if there is none, so "C:\a/b.elf" has the last part "a/b.elf". Different
// lengths are rejected before any character is compared.
bool ZPManager::IsSameFileName(const std::u16string& path, const std::u16string& name) {
    size_t cut = path.find_last_of(u'\\');
    if (cut == std::u16string::npos) cut = path.find_last_of(u'/');
    const std::u16string file = cut == std::u16string::npos ? path : path.substr(cut + 1);
    if (file.size() != name.size()) return false;
    for (size_t i = 0; i < file.size(); ++i)
        if (std::towlower(static_cast<wint_t>(file[i])) != std::towlower(static_cast<wint_t>(name[i]))) return false;
    return true;
}

// Only the first build's path is tested. Any name that does not match it selects the second build,
// even one that belongs to neither. With tagged set, the name has to carry the build's mark, as in
// "b.elfSrc".
CZpProgram& ZPManager::SelectProgramByFileName(const std::u16string& name, bool tagged) {
    const std::u16string path = m_programs[0].GetObjectPathText(true, tagged);
    return IsSameFileName(path, name) ? m_programs[0] : m_programs[1];
}
