// The ELF reader's symbol database: the saved tables of an unchanged file.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>

#include "logging/log.h"
#include "mpu_analysis_lock.h"
#include "zp_name_maps.h"
#include "zp_elf_dwarf.h"
#include "zp_error.h"
#include "zp_kind.h"
#include "zp_message_box.h"
#include "zp_omf_database.h"

namespace fs = std::filesystem;
using platform::ArchiveReader;
using platform::ArchiveWriter;

namespace {

// These prefixes tell which step was reading when a file failed; the path of the failing file goes
// with them to zpdb::LoadError.
constexpr const char* kLoadError = "[SYM] LoadEntryData() Deserialize error strFile=";
constexpr const char* kFncLoadError = "[SYM] LoadEntryData() DeserializeFncInfMap error strFile=";
constexpr const char* kSecLoadError = "[SYM] LoadSecSubTbl() Deserialize error fileAr=";
constexpr const char* kInfoLoadError = "[SYM] StartAnalysis() Deserialize error strFile=";
constexpr size_t kFncRecordBytes = 1 + 8 + 4 + 8 + 8 + 4 + 8 + 8 + 8 + 8 + 8 + 8 + 4 + 4 + 4;

// Gives a Boost text archive the Put interface PutFnc expects, so the text form of a function
// record has the same items in the same order as the binary one.
struct TextOut {
    boost::archive::text_oarchive& ar;
    template <class T>
    void Put(const T& v) {
        ar << v;
    }
};

// Lets LoadU64Pairs fill either a vector of pairs or a map. A vector keeps repeats and the file's
// order. For a map the end is just a hint: keys that come in rising order go in quickly, and one
// out of order still lands in its right place.
template <class C>
void AddPair(C& c, uint64_t k, uint64_t v) {
    if constexpr (requires { c.emplace_back(k, v); })
        c.emplace_back(k, v);
    else
        c.emplace_hint(c.end(), k, v);  // saved in key order; a key seen before keeps its value
}

// Raised while loading when a saved id or index points at a record the database does not hold.
// LoadSavedDatabase catches it as a std::exception and turns to the fresh analysis; LoadEntryData
// lets it through to its caller.
[[noreturn]] void InvalidKey() { throw std::out_of_range("bimap<>: invalid key"); }

// The folders of one save, each made once: a save writes thousands of
// records into 256 folders of each kind, and the staging folder they go in
// is new, so a folder this save has made stays made.
class FolderMaker {
public:
    // Tries the plain mkdir first, which is enough when the parent exists. Any failure, an
    // existing folder among them, goes on to create_directories, which also makes missing parents;
    // what decides in the end is whether a folder is there, not which call made it.
    void Make(const std::string& path) {
        if (made_.count(path)) return;
        if (::mkdir(path.c_str(), 0777) != 0) {
            std::error_code ec;
            fs::create_directories(path, ec);
            if (!fs::is_directory(path, ec)) throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
        }
        // Remembered only after success, so a folder that could not be made is tried again on the
        // next call.
        made_.insert(path);
    }

private:
    std::unordered_set<std::string> made_;
};

// write(i) for i below n, the second half on a thread of its own when one
// can be had; the first failure is passed on once both halves ended.
void WriteOnTwoThreads(size_t n, const std::function<void(size_t)>& write) {
    // The caller takes 0 to half - 1 and the second thread the rest: for n = 5, half is 2, the
    // caller writes 0 and 1 and the thread 2, 3 and 4. For n = 1, half is 0 and no thread is
    // started.
    const size_t half = n / 2;
    std::exception_ptr failure;
    std::thread second;
    if (half > 0) {
        try {
            // When no thread can be started the system_error is swallowed, `second` stays not
            // joinable, and the loop below then runs over all n items on the calling thread.
            second = std::thread([&] {
                try {
                    for (size_t i = half; i < n; ++i) write(i);
                } catch (...) {
                    // An exception that left the thread's function would end the program, so it is
                    // carried out to the caller in `failure`.
                    failure = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
        }
    }
    // The caller's own failure is held back until the join: the second thread still uses `half`,
    // `write` and `failure` by reference, and destroying a joinable std::thread ends the program.
    std::exception_ptr own;
    try {
        for (size_t i = 0; i < (second.joinable() ? half : n); ++i) write(i);
    } catch (...) {
        own = std::current_exception();
    }
    // The join is also what makes `failure` readable here without a lock.
    if (second.joinable()) second.join();
    // When both halves failed, the caller's own failure is the one passed on and the thread's is
    // dropped.
    if (own) std::rethrow_exception(own);
    if (failure) std::rethrow_exception(failure);
}

// The low eight bits of the id choose the folder, in decimal: id 300 is 256 + 44 and goes to
// "44/". Saving and loading both build their paths here, so a change makes the files of existing
// databases unfindable.
std::string RecordFolder(const std::string& sub, uint64_t id) { return sub + std::to_string(id & 0xFF) + "/"; }
// The id is printed as a signed number, so one with its top bit set gets a minus sign: function id
// 300 becomes "44/ZpFnc_300", and an id of all ones "255/ZpFnc_-1".
std::string RecordBase(const std::string& sub, const char* kind, uint64_t id) {
    return RecordFolder(sub, id) + kind + std::to_string(static_cast<int64_t>(id));
}

// The function record's items in their saved order.
template <class Out>
void PutFnc(Out& out, const ZpFncInf& f) {
    // This order is the file format. GetFnc reads it back from the binary files and
    // LoadFncInfMapText from the text form, so a field added, moved or resized here must change in
    // both. Parameters and ranges are not part of it; each caller stores them separately where it
    // needs them.
    out.Put(f.id);
    out.Put(static_cast<int32_t>(f.kind));
    out.Put(f.attrId);
    out.Put(f.address);
    out.Put(f.space);
    out.Put(f.size);
    out.Put(f.nameId);
    out.Put(f.typeId);
    out.Put(f.m_uFlIdInDECL);
    out.Put(f.parentSourceId);
    out.Put(f.declPosition);
    out.Put(f.definingEntry);
    out.Put(f.inlineKind);
    out.Put(static_cast<int32_t>(f.state));
}

// The mirror of PutFnc, item by item. Kind and state are stored as 32-bit numbers and narrowed to
// a byte again; params and ranges stay as they were in f.
void GetFnc(zpdb::BoostIn& in, ZpFncInf& f) {
    f.id = in.Get<uint64_t>();
    f.kind = static_cast<uint8_t>(in.Get<int32_t>());
    f.attrId = in.Get<uint64_t>();
    f.address = in.Get<uint64_t>();
    f.space = in.Get<uint32_t>();
    f.size = in.Get<uint64_t>();
    f.nameId = in.Get<uint64_t>();
    f.typeId = in.Get<uint64_t>();
    f.m_uFlIdInDECL = in.Get<uint64_t>();
    f.parentSourceId = in.Get<uint64_t>();
    f.declPosition = in.Get<uint64_t>();
    f.definingEntry = in.Get<uint32_t>();
    f.inlineKind = in.Get<uint32_t>();
    f.state = static_cast<uint8_t>(in.Get<int32_t>());
}

bool FileExists(const std::string& path) { return zpdb::Listed(path); }
bool LoadBytes(const std::string& path, std::string& bytes) { return zpdb::ReadFileBytes(path, bytes); }

// Framework-archive maps and arrays of plain values.
template <class Map>
void SaveU64Pairs(const std::string& path, const Map& map) {
    // The layout is a count and then 16 bytes a pair, in the map's own iteration order. Other
    // writers below produce the same layout by hand with a zero as the second value, so that
    // LoadU64Pairs can read their files too.
    ArchiveWriter w;
    w.Reserve(14 + 16 * map.size());
    w.WriteCount(map.size());
    for (const auto& [k, v] : map) {
        w.U64(k);
        w.U64(v);
    }
    zpdb::WriteArchiveFile(path, w);
}

template <class Map>
bool LoadU64Pairs(const std::string& path, Map& out) {
    // False means the file could not be read, with `out` left as it was. Callers choose what that
    // means: for the files of one function, class or source it stands for an empty list and is
    // ignored, while the files of the whole database pass it to Required.
    std::string bytes;
    if (!LoadBytes(path, bytes)) return false;
    ArchiveReader r(bytes);
    const uint64_t n = r.ReadCount(16);
    for (uint64_t i = 0; i < n; ++i) {
        // The key is read into a variable of its own because the order in which call arguments are
        // evaluated is not fixed: two reads inside one call could swap key and value. The same
        // holds for the other loops here that read a first item apart.
        const uint64_t k = r.U64();
        AddPair(out, k, r.U64());
    }
    return true;
}

void SaveU64Array(const std::string& path, const std::vector<uint64_t>& values) {
    ArchiveWriter w;
    w.WriteCount(values.size());
    for (uint64_t v : values) w.U64(v);
    zpdb::WriteArchiveFile(path, w);
}

// Unlike LoadU64Pairs, which adds to what is there, this replaces the contents of `out`, though
// not before the file has been read; with no file `out` keeps what it had.
bool LoadU64Array(const std::string& path, std::vector<uint64_t>& out) {
    std::string bytes;
    if (!LoadBytes(path, bytes)) return false;
    ArchiveReader r(bytes);
    const uint64_t n = r.ReadCount(8);
    out.clear();
    out.reserve(n);
    for (uint64_t i = 0; i < n; ++i) out.push_back(r.U64());
    return true;
}

void SaveLines(const std::string& path, const ZpArray<ZpLineInf>& lines) {
    // A large program's main source has millions of rows: they go out a
    // piece at a time instead of as one buffer beside the table; a small piece,
    // since the save runs beside the views at the create's memory peak.
    constexpr size_t kRowsPerPiece = 4096;
    // The count has to be written ahead of the rows, so it is taken from the table and not counted
    // along the way.
    const size_t rows = static_cast<size_t>(lines.GetSize());
    zpdb::WriteArchiveFileInPieces(path, [&](ArchiveWriter& w, const std::function<void()>& flush) {
        // A row takes 8 + 8 + 8 + 4 + 4 = 32 bytes, so a full piece is 4096 * 32 = 131072 bytes.
        // The smaller of the two counts keeps a short table from reserving a whole piece.
        w.Reserve(14 + 32 * std::min(rows, kRowsPerPiece));
        w.WriteCount(rows);
        size_t inPiece = 0;
        for (const ZpLineInf& l : lines) {
            w.U64(l.address);
            w.U64(l.value2);
            w.U64(l.fileId);
            w.U32(static_cast<uint32_t>(l.line));
            w.U32(l.column);
            // For 10000 rows this flushes after row 4096 and row 8192; the last 1808 rows are
            // still in the writer when the lambda returns.
            if (++inPiece == kRowsPerPiece) {
                flush();
                inPiece = 0;
            }
        }
    });
}

bool LoadLines(const std::string& path, ZpArray<ZpLineInf>& out) {
    std::string bytes;
    if (!LoadBytes(path, bytes)) return false;
    ArchiveReader r(bytes);
    const uint64_t n = r.ReadCount(32);
    // The rows are added behind those already in `out`. The array grows once by the full count and
    // is then filled in place, and its data pointer is taken after the growth, since growing may
    // move the rows.
    const int64_t at = out.GetSize();
    out.SetSize(at + static_cast<int64_t>(n));
    for (ZpLineInf* l = out.GetData() + at; l != out.GetData() + out.GetSize(); ++l) {
        l->address = r.U64();
        l->value2 = r.U64();
        l->fileId = r.U64();
        // The line went out as an unsigned 32-bit number; casting back restores a negative one
        // unchanged.
        l->line = static_cast<int32_t>(r.U32());
        l->column = r.U32();
    }
    return true;
}

// A type scope as it stands in the file, with its nested scopes held by value. It needs neither
// the reader's name table nor its entry store, so the tree can be read in full before anything of
// the reader is touched; LinkScopes turns it into linked entries later.
struct ZpSavedScope {
    ZpScopeEntry entry{};
    // Tells an entry without a name from one whose name is empty; the text alone could not, and
    // the entry's name pointer must come back null in the first case.
    bool named = false;
    std::string name;
    std::vector<ZpSavedScope> inner;
};

// Makes the nested records of one level in the store, linked as siblings;
// the first of them.
ZpScopeEntry* LinkScopes(std::vector<ZpSavedScope>& level, std::deque<ZpScopeEntry>& store, uint32_t& count,
                         CZpStrIdMap& names) {
    // An empty level returns null, which ends the recursion and becomes the `inner` of a scope
    // with nothing nested in it.
    ZpScopeEntry* first = nullptr;
    ZpScopeEntry* last = nullptr;
    for (ZpSavedScope& s : level) {
        // `e` and `last` are kept across the recursive call, which adds more entries to the same
        // store. That works because a deque's elements stay where they are when it grows at the
        // end; with a vector both could dangle.
        ZpScopeEntry& e = store.emplace_back(s.entry);
        ++count;
        e.name = s.named ? names.Intern(s.name.c_str()) : nullptr;
        // Nested entries are stored between this entry and its next sibling, so neighbours in the
        // store are not siblings; the order of a level is held by `next` alone.
        e.inner = LinkScopes(s.inner, store, count, names);
        e.next = nullptr;
        (last ? last->next : first) = &e;
        last = &e;
    }
    return first;
}

// The type scopes: each entry with its fields and name text, then the
// scopes nested in it, in the table's order.
void PutScopes(ArchiveWriter& w, const ZpScopeEntry* first) {
    // The linked list does not know its length, so it is walked once for the count and a second
    // time for the entries. A null `first` writes a count of 0, which is also how the recursion
    // ends at a scope without nested ones.
    uint64_t n = 0;
    for (const ZpScopeEntry* e = first; e; e = e->next) ++n;
    w.WriteCount(n);
    for (const ZpScopeEntry* e = first; e; e = e->next) {
        w.U32(e->start);
        w.U32(e->end);
        w.U32(static_cast<uint32_t>(e->byteSize));
        w.U32(e->hasChildren);
        w.U32(e->tag);
        // One byte says whether there is a name at all, because a null name and an empty one would
        // both be written as a text of length 0.
        w.U8(e->name ? 1 : 0);
        const std::string_view name = e->name ? e->name : "";
        w.WriteCount(name.size());
        w.Bytes(name);
        PutScopes(w, e->inner);
    }
}

constexpr size_t kScopeRecordBytes = 5 * 4 + 1 + 2 + 2;  // the fields, the flag and two empty counts

void GetScopes(ArchiveReader& r, std::vector<ZpSavedScope>& out, int depth = 0) {
    // Far deeper than any program nests its types; a crafted file stops here.
    if (depth > 1000) throw platform::ArchiveException(platform::ArchiveException::kBadCount);
    // The items are read in the order PutScopes wrote them, and `depth` counts the levels of
    // recursion. `out` gets its full size before the loop and is not resized in it, so `s` stays
    // valid while its own inner list is filled.
    const uint64_t n = r.ReadCount(kScopeRecordBytes);
    out.resize(n);
    for (ZpSavedScope& s : out) {
        s.entry = ZpScopeEntry{};
        s.entry.start = r.U32();
        s.entry.end = r.U32();
        s.entry.byteSize = static_cast<int32_t>(r.U32());
        s.entry.hasChildren = r.U32();
        s.entry.tag = r.U32();
        s.named = r.U8() != 0;
        s.name = std::string(r.Bytes(r.ReadCount(1)));
        GetScopes(r, s.inner, depth + 1);
    }
}

// Required framework files: a database without one is not used.
template <class F>
void Required(bool found, const std::string& path, F) {
    if (!found) zpdb::LoadError(kLoadError, path);
}

// What the call graph of a reopened project is built from, so that it needs
// no analysis: the analyser's whole call records in their order (every field
// but the filter mark, which only a filtered copy sets), then the stack sizes
// it found, by function id.
constexpr uint64_t kCallRecordBytes = 4 + 8 + 4 + 8 + 8 + 4 + 8 + 4;

// What one CallRecords file holds. `records` stays null until such a file is read, and a database
// without the file hands that null on to the reader.
struct SavedCallStep {
    std::unique_ptr<ZpArray<Zp_CallInf>> records;
    std::vector<std::pair<uint64_t, int32_t>> stackSizes;
};

// A large program has hundreds of thousands of records: they go out a piece
// at a time instead of as one buffer beside them.
using CallPieces = std::function<void(const std::function<void(const Zp_CallInf*, size_t)>&)>;

void SaveCallRecords(const std::string& path, size_t n, const CallPieces& eachPiece,
                     const std::vector<std::pair<uint64_t, int32_t>>& stackSizes) {
    // `n` must be exactly the number of records eachPiece delivers: it is written before them, and
    // the reader uses it to find where the stack sizes begin. A record is 48 bytes, so a full
    // piece is 4096 * 48 = 196608 bytes.
    constexpr size_t kRecordsPerPiece = 4096;
    zpdb::WriteArchiveFileInPieces(path, [&](ArchiveWriter& w, const std::function<void()>& flush) {
        w.Reserve(14 + kCallRecordBytes * std::min(n, kRecordsPerPiece));
        w.WriteCount(n);
        size_t inPiece = 0;
        eachPiece([&](const Zp_CallInf* rows, size_t count) {
            for (const Zp_CallInf& c : std::span(rows, count)) {
                w.U32(c.kind);
                w.U64(c.from.address);
                w.U32(static_cast<uint32_t>(c.from.space));
                w.U64(c.fromNode);
                w.U64(c.to.address);
                w.U32(static_cast<uint32_t>(c.to.space));
                w.U64(c.toNode);
                w.U32(c.stackDepth);
                if (++inPiece == kRecordsPerPiece) {
                    flush();
                    inPiece = 0;
                }
            }
        });
        // The stack sizes follow as a second counted list. `inPiece` is carried over from the
        // records instead of starting at 0, since records still unflushed share the buffer with
        // these rows.
        w.WriteCount(stackSizes.size());
        for (const auto& [id, size] : stackSizes) {
            w.U64(id);
            w.U32(static_cast<uint32_t>(size));
            if (++inPiece == kRecordsPerPiece) {
                flush();
                inPiece = 0;
            }
        }
    });
}

// False when the bytes are not such a file.
bool ReadCallRecords(const std::string& bytes, SavedCallStep& out) {
    // On false `out` may be partly filled, so its contents must not be used; the callers drop it
    // or refuse the database.
    try {
        ArchiveReader r(bytes);
        const uint64_t n = r.ReadCount(kCallRecordBytes);
        out.records = std::make_unique<ZpArray<Zp_CallInf>>();
        out.records->SetSize(static_cast<int64_t>(n));
        for (Zp_CallInf& c : *out.records) {
            const uint32_t kind = r.U32();
            // No analyser writes such a kind, and a record cannot hold it.
            if (kind >= Zp_CallInf::kKindLimit) return false;
            c.kind = kind;
            c.from.address = r.U64();
            c.from.space = static_cast<int32_t>(r.U32());
            c.fromNode = r.U64();
            c.to.address = r.U64();
            c.to.space = static_cast<int32_t>(r.U32());
            c.toNode = r.U64();
            c.stackDepth = r.U32();
            // The filter mark is not in the file, so it is set to the value of an unfiltered
            // record.
            c.filterMark = 0;
        }
        // Each stack size takes 8 bytes of id and 4 of size.
        const uint64_t sizes = r.ReadCount(12);
        out.stackSizes.resize(sizes);
        for (auto& [id, size] : out.stackSizes) {
            id = r.U64();
            size = static_cast<int32_t>(r.U32());
        }
        // Bytes left over mean the counts do not describe this file, so it is refused although
        // each item could be read.
        return r.remaining() == 0;
    } catch (const platform::ArchiveException&) {
        return false;
    }
}

// Boost archives of this Part: their own errors become the Part's -2998.
template <class F>
void ReadBoost(const char* error, const std::string& path, F&& body) {
    // Only the two archive exceptions are turned into a load error that names the file. Others,
    // such as the out_of_range of InvalidKey, pass through with their own type.
    try {
        zpdb::BoostIn in(path);
        body(in);
    } catch (const boost::archive::archive_exception&) {
        zpdb::LoadError(error, path);
    } catch (const platform::ArchiveException&) {
        zpdb::LoadError(error, path);
    }
}

}  // namespace

// Everything the reader's own files hold, read into new objects.
struct CZpElfDwarf::ElfEntryData {
    // Nothing here belongs to the reader until InstallElfEntryData takes it. A database that fails
    // halfway through reading is simply dropped with this object, and the reader can go on with
    // the fresh analysis.
    ZpBaseEntryData base;
    CZpElfDwarfFileInfo info;
    // The owner of the function records. The name lists, fncFileOpen and the function maps of the
    // sources hold bare pointers to them. The records are allocated one by one, so these pointers
    // outlive a move of the table.
    ZpFncInfTable functions;
    struct NameEntry {
        std::string name;
        uint64_t key = 0;
        ZpFncInf* record = nullptr;
    };
    std::vector<NameEntry> byNameDecl, byNameAddr;
    std::map<uint64_t, ZpFncInf*> fncFileOpen;
    std::unique_ptr<ZpClassMap> classes = std::make_unique<ZpClassMap>();
    std::unique_ptr<ZpAddrSymBiMap> addrSym = std::make_unique<ZpAddrSymBiMap>();
    std::vector<std::pair<std::string, std::unique_ptr<ZpSrcInf>>> sources;
    std::map<uint64_t, uint64_t> typedefNames, incFileNmIdMap, specificSubPro;
    std::vector<ZpSymNode> searchNodes;
    std::vector<uint64_t> varFileOpen;
    std::vector<ZpSecSubEntry> secSubTbl;
    std::unique_ptr<std::unordered_map<uint64_t, uint64_t>> demangled;
    std::unordered_map<uint64_t, uint64_t> varClassType;
    std::vector<std::pair<uint64_t, uint64_t>> staticMemberDefs;
    std::map<uint64_t, std::vector<uint32_t>> arrayDims;
    // Set when the file was there and read to its end, which an empty set alone could not show.
    bool undemanglePresent = false;
    std::unordered_set<uint64_t> undemangle;
    std::unique_ptr<ZpLoadedCallStep> callStep = std::make_unique<ZpLoadedCallStep>();
    SavedCallStep callRecords;
    std::map<uint64_t, uint64_t> sourceLineCounts;  // source id -> rows
    std::map<uint64_t, uint64_t> staticVarNames, frameBaseList;
    std::vector<ZpSavedScope> scopes;
};

void CZpElfDwarf::SetEntryStamps(const ZpFileStatus& object, const ZpFileStatus& other) {
    CZpObjModuleFormat::SetEntryStamps(object, other);
    if (m_srcBuild) {
        // A new opening of the source build: until it loads its database the
        // comparison build's database is not trusted.
        ZpEntryShared& s = ZpEntrySharedState();
        // LoadSavedDatabase undoes this for the source build once its database is in. Until then
        // the comparison build meets the refusal and a token of 0, either of which makes it read
        // its symbols afresh.
        s.sourceRefused = true;
        s.sourceLoadedToken = 0;
        s.sourceCurrentToken = 0;
        s.sourceStringsExtended = false;
        s.sourceStaged = false;
    }
}

// Both files are required. LoadSavedDatabase asks this before it opens any table, so a folder that
// lacks one of them is turned away early.
bool CZpElfDwarf::HasTypeOffsetFiles() const {
    const std::string folder = EntryFolder();
    return zpdb::Exists(folder + "TypeOftMap") && zpdb::Exists(folder + "ArrayDimInfoMap");
}

// ---- saving ----

void CZpElfDwarf::LetCallRecordsGo(const std::string& folder) {
    // Committed, the staged folder is the database's; until then, or when
    // the commit fails, the records are in the staged one. What either
    // holds is taken only if it is what went.
    const std::string places[2] = {EntryFolder() + "CallRecords", folder + "CallRecords"};
    // `places` is captured by copy because the function outlives this call: the analyser keeps it
    // for the time its records are wanted again.
    m_mpu->LetCallInfGo([places](int place) -> std::unique_ptr<ZpArray<Zp_CallInf>> {
        // Past the last place the answer is null, while a place whose file is absent or unreadable
        // answers an empty array, so the two outcomes can be told apart.
        if (place < 0 || place >= 2) return nullptr;
        std::string bytes;
        SavedCallStep step;
        if (!LoadBytes(places[place], bytes) || !ReadCallRecords(bytes, step) || !step.records)
            return std::make_unique<ZpArray<Zp_CallInf>>();
        return std::move(step.records);
    });
}

// Writes the whole database into a staging folder and commits it at the end. Any failure on the
// way aborts the staging and is passed on to the caller, and the save is counted only after the
// commit. The order and width of the items in each file must match ReadElfEntryFiles, which has
// nothing but position to go by.
void CZpElfDwarf::SaveEntryData() {
    WriteLog("[SymEntry] SaveEntryData Start");
    const std::string folder = BeginEntrySave();
    try {
        FolderMaker folders;
        auto MakeFolder = [&folders](const std::string& path) { folders.Make(path); };
        SaveBaseEntryFiles(folder);

        {
            // The call step's results: the analyser answers the same records
            // again when a query needs them. Records held packed are read a
            // piece at a time, not taken back for the save.
            auto eachPiece = [this](const std::function<void(const Zp_CallInf*, size_t)>& piece) {
                // The analyser is read directly unless the records came from a loaded database and
                // it has not run itself; asking it then would start the analysis the saved records
                // are there to avoid. In that case, and with no analyser at all, GetNCallInf
                // supplies them in one piece.
                if (m_mpu && !(m_savedCallRecords && !MpuAnalysed(*m_mpu))) {
                    m_mpu->ReadCallInfInPieces(piece);
                    return;
                }
                ZpArray<Zp_CallInf>* calls = nullptr;
                GetNCallInf(calls, true);
                if (calls && calls->GetSize() > 0) piece(calls->GetData(), static_cast<size_t>(calls->GetSize()));
            };
            // The distinct pairs in order. A function's records come together,
            // so its repeats are dropped as they come (a set of all the pairs
            // was the save's largest buffer, beside the layout).
            size_t rows = 0;
            {
                // This first pass does two things: it counts the rows that SaveCallRecords must
                // announce before writing them, and it gathers the distinct caller and callee
                // pairs. eachPiece is run a second time for the records themselves, so both runs
                // must deliver the same rows.
                std::vector<std::pair<uint64_t, uint64_t>> pairs;
                std::set<uint64_t> targets;  // of the run of records from `from`
                uint64_t from = 0;
                eachPiece([&](const Zp_CallInf* piece, size_t n) {
                    rows += n;
                    for (const Zp_CallInf& c : std::span(piece, n)) {
                        // A record without a target node, or of a function calling itself, makes
                        // no relation; it is still counted in `rows` and written to CallRecords.
                        if (c.toNode == 0 || c.toNode == c.fromNode) continue;
                        // The set covers one run of records. With 5>7, 5>7, 5>9, 6>7, 5>7 it drops
                        // the second record, but the last one opens a new run and is added again;
                        // the sort then puts the two 5>7 side by side and unique removes one.
                        if (c.fromNode != from) {
                            targets.clear();
                            from = c.fromNode;
                        }
                        if (targets.insert(c.toNode).second) pairs.emplace_back(c.fromNode, c.toNode);
                    }
                });
                std::sort(pairs.begin(), pairs.end());
                pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
                // Out a piece at a time and gone before the records' file:
                // a whole copy beside the pairs was the save's peak.
                zpdb::WriteRecordFile(folder + "CallRelations", pairs.size(), 16,
                                      [&](ArchiveWriter& w, const std::function<void()>& next) {
                                          for (const auto& [caller, callee] : pairs) {
                                              w.U64(caller);
                                              w.U64(callee);
                                              next();
                                          }
                                      });
            }
            // Without an analyser the list of stack sizes is empty and just its count of 0 is
            // written.
            SaveCallRecords(folder + "CallRecords", rows, eachPiece,
                            m_mpu ? m_mpu->StackSizes() : std::vector<std::pair<uint64_t, int32_t>>());
            ArchiveWriter a;
            uint64_t entries = 0;
            // The nested map is written flat, one row for each function and address, so the rows
            // must be counted across the functions first. A function with two addresses gives two
            // rows that both begin with its id. A row is 8 + 8 + 8 + 4 = 28 bytes.
            for (const auto& [fn, byAddress] : m_varAccessMap) entries += byAddress.size();
            a.Reserve(10 + 28 * entries);
            a.WriteCount(entries);
            for (const auto& [fn, byAddress] : m_varAccessMap)
                for (const auto& [address, value] : byAddress) {
                    a.U64(fn);
                    a.U64(address);
                    a.U64(value.first);
                    a.U32(value.second);
                }
            zpdb::WriteArchiveFile(folder + "VarAccessMap", a);
        }
        // A save ahead of the create's views was their last reader here: a
        // later need reads them back from these files.
        if (m_saveStaged && m_mpu) LetCallRecordsGo(folder);

        WriteLog("[SymEntry] m_pcFncInfMap Start");
        const std::string fncDir = folder + "FncInfMap/";
        MakeFolder(fncDir);
        // Most of the database's files are these: their folders are made
        // here, the files written on two threads (each file is its own).
        std::vector<std::pair<uint64_t, const ZpFncInf*>> records;
        for (const auto& [id, f] : m_fncInfMap) {
            // A function with neither parameters nor ranges gets no files of its own, and the
            // loader reads their absence as empty lists. Its record is still written to FncInfMap
            // below.
            if (!f || (f->params.empty() && f->ranges.empty())) continue;
            // FolderMaker has no lock, so the folders are made on this thread before the two
            // writers start; the writers then find their folders in place.
            MakeFolder(RecordFolder(fncDir, id));
            records.emplace_back(id, f.get());
        }
        WriteOnTwoThreads(records.size(), [&](size_t i) {
            const auto& [id, f] = records[i];
            const std::string base = RecordBase(fncDir, "ZpFnc_", id);
            // Each list has its own file, written only when it holds something. The two threads
            // never share a path, because the base name contains the function's id.
            if (!f->params.empty()) SaveU64Pairs(base + "_cParam", f->params);
            if (!f->ranges.empty()) {
                ArchiveWriter w;
                w.WriteCount(f->ranges.size());
                for (const ZpRangeInf& r : f->ranges) {
                    w.U64(r.low);
                    w.U64(r.high);
                    w.U64(r.value3);
                }
                zpdb::WriteArchiveFile(base + "_cRange", w);
            }
        });
        {
            zpdb::BoostOut out(fncDir + "FncInfMap");
            out.Count(m_fncInfMap.size());
            for (const auto& [id, f] : m_fncInfMap) {
                out.Put(id);
                // The byte says whether a record follows. An id whose record is null is kept as
                // such, and the loader puts a null back under it.
                out.Put(static_cast<uint8_t>(f ? 1 : 0));
                if (f) PutFnc(out, *f);
            }
            out.Close();
        }

        WriteLog("[SymEntry] m_pcFncpNmFlMap Start");
        for (auto [name, map] : {std::pair{"FncpNmFlMap", &m_dsym.fncByNameDecl},
                                 std::pair{"FncpNmAdrMap", &m_dsym.fncByNameAddr}}) {
            zpdb::BoostOut out(folder + name);
            out.Count(map->size());
            for (const auto& [key, f] : *map) {
                out.Text(key.first);
                out.Put(key.second);
                // A copy of the record: loading relinks it by its id.
                out.Put(static_cast<uint8_t>(f ? 1 : 0));
                if (f) PutFnc(out, *f);
            }
            out.Close();
        }
        {
            ArchiveWriter w;
            w.WriteCount(m_dsym.fncFileOpen.size());
            for (const auto& [id, f] : m_dsym.fncFileOpen) {
                // The same layout as SaveU64Pairs gives, so the loader reads this with
                // LoadU64Pairs, keeps the ids and looks the records up again.
                w.U64(id);
                w.U64(0);  // the record pointer means nothing in a file
            }
            zpdb::WriteArchiveFile(folder + "FunctionsBelongingFileNotDetermined", w);
        }

        const std::string clsDir = folder + "ClassInfMap/";
        MakeFolder(clsDir);
        // The steps below use the class map without testing it, so a missing one becomes an empty
        // map and is saved as two counts of 0.
        if (!m_dsym.classes) m_dsym.classes = std::make_unique<ZpClassMap>();
        for (const auto& [index, c] : m_dsym.classes->byIndex) {
            if (!c) continue;
            const bool any = !c->children.empty() || !c->bases.empty() || !c->functions.empty() || !c->members.empty();
            if (!any) continue;
            MakeFolder(RecordFolder(clsDir, index));
            const std::string base = RecordBase(clsDir, "ZpClass_", index);
            if (!c->children.empty()) {
                // Indexes, not pointers: loading links them again.
                std::vector<uint64_t> idx;
                // A null child is written as index 0, which the loader turns back into null, so
                // the list keeps its length and order.
                for (const ZpClassInf* ch : c->children) idx.push_back(ch ? ch->index : 0);
                SaveU64Array(base + "_uChildClsInfAry", idx);
            }
            if (!c->bases.empty()) SaveU64Pairs(base + "_cBaseClass", c->bases);
            if (!c->functions.empty()) SaveU64Array(base + "_cFunctions", c->functions);
            if (!c->members.empty()) SaveU64Pairs(base + "_cMembers", c->members);
        }
        {
            zpdb::BoostOut out(clsDir + "ClassInfMap");
            out.Count(m_dsym.classes->byIndex.size());
            for (const auto& [index, c] : m_dsym.classes->byIndex) {
                // The count above includes null slots, so one of them still has to produce a whole
                // record, here one with default values.
                const ZpClassInf empty;
                const ZpClassInf& r = c ? *c : empty;
                // The index is written twice on purpose of the format: the loader compares the two
                // and refuses the file when they differ, which shows early that it has lost its
                // place.
                out.Put(r.index);
                out.Put(r.index);
                out.Put(static_cast<int32_t>(r.kind));
                for (uint64_t v : {r.attrId, r.size, r.nameId, r.typeId, r.decl}) out.Put(v);
                out.Text(r.fullName);
                // Parent and definition are saved as indexes, each with a flag behind it. The flag
                // tells a missing link from a link to index 0.
                out.Put(r.parent ? r.parent->index : 0);
                out.Put(static_cast<uint8_t>(r.parent != nullptr));
                out.Put(r.definition ? r.definition->index : 0);
                out.Put(static_cast<uint8_t>(r.definition != nullptr));
            }
            out.Count(m_dsym.classes->byName.size());
            for (const auto& [name, index] : m_dsym.classes->byName) {
                out.Text(name);
                out.Put(index);
            }
            out.Close();
        }

        {
            zpdb::BoostOut out(folder + "AddrSymBiMap");
            // Without an address map the file is still written, with a count of 0, because the
            // loader expects it in each database.
            const size_t n = m_addrSym ? m_addrSym->size() : 0;
            out.Count(n);
            if (m_addrSym)
                for (const auto& rel : m_addrSym->left) {
                    // Three numbers make one entry: the address, the symbol id and the name id
                    // kept as the relation's info.
                    out.Put(static_cast<uint64_t>(rel.first));
                    out.Put(static_cast<uint64_t>(rel.second));
                    out.Put(static_cast<uint64_t>(rel.info));
                }
            out.Close();
        }

        const std::string srcDir = folder + "SrcpMap/";
        MakeFolder(srcDir);
        if (m_srcpMap) {
            for (const auto& [id, s] : m_srcpMap->ById()) {
                MakeFolder(RecordFolder(srcDir, id));
                const std::string base = RecordBase(srcDir, "ZpSrc_", id);
                if (!s->functions.empty()) {
                    ArchiveWriter w;
                    w.WriteCount(s->functions.size());
                    // Just the ids matter; the zero fills the place of the record pointer. The
                    // loader finds each record again in the function table it has read.
                    for (const auto& [fid, f] : s->functions) {
                        w.U64(fid);
                        w.U64(0);
                    }
                    zpdb::WriteArchiveFile(base + "_cFunctions", w);
                }
                if (!s->includeMap.empty()) SaveU64Pairs(base + "_cIncFileNmIdMap", s->includeMap);
                // A table never built and an empty one both leave no file, and the loader gives
                // both back as null.
                if (s->ownLines && !s->ownLines->IsEmpty()) SaveLines(base + "_cLineInfAry", *s->ownLines);
                if (!s->otherLines) {
                    const std::string* path = m_srcpMap->PathOf(s.get());
                    WriteLogFormat("[file:%s] m_pcExLineInfAry is NULL", path ? path->c_str() : "");
                } else if (!s->otherLines->IsEmpty()) {
                    SaveLines(base + "_cExLineInfAry", *s->otherLines);
                }
                if (!s->includes.IsEmpty()) zpdb::SaveNodeArray(base + "_cIncfiles", s->includes);
                if (!s->variables.empty()) SaveU64Array(base + "_cVariables", s->variables);
            }
        }
        {
            // The row counts the metrics made (a table made holds its own).
            std::map<uint64_t, uint64_t> counts;
            // The counts are kept by the address of the source record, which means nothing in
            // another run, so they are saved by source id. A source that was not counted gets no
            // entry, which differs from a count of 0.
            if (m_srcpMap) {
                const std::lock_guard<std::mutex> held(m_sourceLineCountsLock);
                for (const auto& [id, s] : m_srcpMap->ById())
                    if (const auto kept = m_sourceLineCounts.find(s.get()); kept != m_sourceLineCounts.end())
                        counts[id] = static_cast<uint64_t>(kept->second);
            }
            SaveU64Pairs(folder + "SourceLineCounts", counts);
        }
        {
            zpdb::BoostOut out(srcDir + "SrcpMap");
            out.Count(m_srcpMap ? m_srcpMap->size() : 0);
            if (m_srcpMap)
                for (const auto& [id, s] : m_srcpMap->ById()) {
                    // One record for each source, null tables or not; the loader takes the id from
                    // here to find the source's other files, and reads the items in this order.
                    out.Put(s->sourceNo);
                    out.Put(s->id);
                    out.Put(s->pathId);
                    out.Put(static_cast<int32_t>(s->sortState));
                    out.Put(s->headerOnly);
                    const std::string* path = m_srcpMap->PathOf(s.get());
                    out.Text(path ? *path : std::string());
                    out.Text(s->name);
                    out.Text(s->compDir);
                }
            out.Close();
        }

        {
            ArchiveWriter w;
            w.WriteCount(m_dsym.typedefNames.size());
            for (const auto& [k, v] : m_dsym.typedefNames) {
                // The key goes out in 32 bits and the value in 64, 12 bytes a pair, so this file
                // cannot share the 16-byte layout of SaveU64Pairs.
                w.U32(static_cast<uint32_t>(k));
                w.U64(v);
            }
            zpdb::WriteArchiveFile(folder + "TypedefNameMap", w);
        }
        SaveU64Pairs(folder + "IncFileNmIdMap", m_incFileNmIdMap);
        {
            ArchiveWriter w;
            w.WriteCount(m_dsym.specificSubPro.size());
            for (const auto& [k, v] : m_dsym.specificSubPro) {
                // Here the widths are the other way round from the typedef names: 64 bits for the
                // key and 32 for the value.
                w.U64(k);
                w.U32(static_cast<uint32_t>(v));
            }
            zpdb::WriteArchiveFile(folder + "SecificSubProMap", w);
        }
        {
            ArchiveWriter w;
            w.WriteCount(m_search.Nodes().size());
            for (const ZpSymNode& n : m_search.Nodes()) zpdb::PutNode(w, n);
            zpdb::WriteArchiveFile(folder + "SymNodesForSearchByAdr", w);
        }
        SaveU64Array(folder + "VariablesBelongingFileNotDetermined", m_dsym.varFileOpen);
        // The index is part of the file name. A file is written whenever the list exists, even an
        // empty one, so on loading a missing file means no list and an empty file an empty list.
        for (size_t i = 0; i < m_secSubTbl.size(); ++i) {
            const std::string base = folder + "SecSubTbl" + std::to_string(i);
            const ZpSecSubEntry& e = m_secSubTbl[i];
            if (e.labels) SaveU64Array(base + "Array", *e.labels);
            if (e.mapping) {
                zpdb::BoostOut out(base + "Vector");
                out.Count(e.mapping->size());
                for (const CodeMapInf& m : *e.mapping) {
                    out.Put(m.kind);
                    out.Put(m.address);
                }
                out.Close();
            }
        }
        // As with the section lists, the presence of the file stands for the presence of the map.
        if (m_dsym.demangled) SaveU64Pairs(folder + "DemangledIdMap", *m_dsym.demangled);
        {
            zpdb::BoostOut out(folder + "TypeOftMap");
            out.Count(m_dsym.varClassType.size());
            for (const auto& [k, v] : m_dsym.varClassType) {
                out.Put(k);
                out.Put(v);
            }
            out.Close();
        }
        {
            zpdb::BoostOut out(folder + "StMemVarOftMap");
            out.Count(m_dsym.staticMemberDefs.size());
            for (const auto& [k, v] : m_dsym.staticMemberDefs) {
                out.Put(k);
                out.Put(v);
            }
            out.Close();
        }
        {
            zpdb::BoostOut out(folder + "ArrayDimInfoMap");
            out.Count(m_dsym.arrayDims.size());
            for (const auto& [k, dims] : m_dsym.arrayDims) {
                // Each key is followed by its own count and then the dimensions, so records differ
                // in length: an array of 3 by 4 gives the key, the count 2, then 3 and 4.
                out.Put(k);
                out.Count(dims.size());
                for (uint32_t d : dims) out.Put(d);
            }
            out.Close();
        }
        {
            zpdb::BoostOut out(folder + "UnDemangleIdMap");
            // This set is not a member of the reader but reached through a function, and the
            // loader adds to it instead of replacing it.
            const auto& set = ZpNotDemangledNameSet();
            out.Count(set.size());
            for (uint64_t v : set) out.Put(v);
            out.Close();
        }

        // Made only by the DIE walk, which a load skips: the names of
        // function-static variables and the location-list frame bases.
        SaveU64Pairs(folder + "StaticVarNameMap", m_staticVarNames);
        SaveU64Pairs(folder + "FrameBaseListMap", m_dsym.frameBaseList);
        {
            // The type scopes, which the typedef step walks every entry for.
            ArchiveWriter w;
            // With no scope table a single count of 0 is written, since the loader requires the
            // file.
            PutScopes(w, m_dsym.scopes ? m_dsym.scopes->first() : nullptr);
            zpdb::WriteArchiveFile(folder + "ScopeMap", w);
        }

        // The stamps last: a database without them is never used.
        m_fileInfo.cppPresent = m_cppPresent ? 1 : 0;
        ZpMakeEntryStamp(m_objectStamp, m_fileInfo.object);
        // Reset first, so that when there is no second file, shown by a size of 0, a default stamp
        // is saved and not one left from before.
        m_fileInfo.other = ZpEntryStamp{};
        if (m_otherStamp.size) ZpMakeEntryStamp(m_otherStamp, m_fileInfo.other);
        {
            zpdb::BoostOut out(folder + "ElfDwarf");
            out.Put(m_fileInfo.cppPresent);
            PutStamp(out, m_fileInfo.object);
            PutStamp(out, m_fileInfo.other);
            out.Close();
        }
        CommitEntrySave();
    } catch (...) {
        // The staging folder is given up before the error goes on, so a failed save is never
        // committed.
        AbortEntrySave();
        throw;
    }
    ++m_saveCount;
    WriteLog("[SymEntry] SaveEntryData End");
}

// Writes the function table alone as one text file, with parameters and ranges inline behind each
// record instead of in files of their own. LoadFncInfMapText is its counterpart.
void CZpElfDwarf::SaveFncInfMapText(const std::string& path, const ZpFncInfTable& table) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) {
        ZpNoteWriteFailure(errno, path);
        throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
    }
    {
        // The archive lives in a block of its own because Boost finishes its output when the
        // archive is destroyed; that must happen before the stream is flushed and checked below.
        boost::archive::text_oarchive ar(out);
        uint64_t n = 0;
        // Null records are left out here, unlike in the binary FncInfMap, so the count must leave
        // them out as well or the reader would expect more records than there are.
        for (const auto& [id, f] : table) n += f ? 1 : 0;
        ar << n;
        for (const auto& [id, f] : table) {
            if (!f) continue;
            TextOut o{ar};
            PutFnc(o, *f);
            ar << static_cast<uint64_t>(f->params.size());
            for (const auto& [k, v] : f->params) ar << k << v;
            ar << static_cast<uint64_t>(f->ranges.size());
            for (const ZpRangeInf& r : f->ranges) ar << r.low << r.high << r.value3;
        }
    }
    // Cleared so that a nonzero value after the flush comes from the flush. It is kept aside
    // because close may overwrite it.
    errno = 0;
    out.flush();
    const int flushError = errno;
    out.close();
    // The stream's failure state stays set, so this one test also catches a write that failed
    // earlier, while the records were going out. The flush's error is reported if there was one,
    // otherwise the one left after close.
    if (out.fail()) {
        ZpNoteWriteFailure(flushError ? flushError : errno, path);
        throw platform::ArchiveException(platform::ArchiveException::kWriteFailed);
    }
}

void CZpElfDwarf::LoadFncInfMapText(const std::string& path, ZpFncInfTable& table) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(0, std::ios::end);
    // The size bounds the counts read below. A file that cannot be opened gives 0.
    const uint64_t size = in ? static_cast<uint64_t>(in.tellg()) : 0;
    in.seekg(0, std::ios::beg);
    boost::archive::text_iarchive ar(in);
    // Every number takes at least two characters of text.
    auto count = [&] {
        uint64_t n = 0;
        ar >> n;
        // In a file of 1000 bytes no count above 500 can be true. Stopping here keeps a damaged
        // count from driving a very long loop.
        if (n > size / 2) throw platform::ArchiveException(platform::ArchiveException::kBadCount);
        return n;
    };
    // The records gather in a table of their own and replace the caller's at the very end, so an
    // exception on the way leaves the caller's table unchanged.
    ZpFncInfTable made;
    const uint64_t n = count();
    for (uint64_t i = 0; i < n; ++i) {
        auto f = std::make_unique<ZpFncInf>();
        int32_t kind = 0, state = 0;
        ar >> f->id >> kind >> f->attrId >> f->address >> f->space >> f->size >> f->nameId >> f->typeId >>
            f->m_uFlIdInDECL >> f->parentSourceId >> f->declPosition >> f->definingEntry >> f->inlineKind >> state;
        f->kind = static_cast<uint8_t>(kind);
        f->state = static_cast<uint8_t>(state);
        for (uint64_t k = 0, m = count(); k < m; ++k) {
            uint64_t a = 0, b = 0;
            ar >> a >> b;
            f->params.emplace(a, b);
        }
        for (uint64_t k = 0, m = count(); k < m; ++k) {
            ZpRangeInf r;
            ar >> r.low >> r.high >> r.value3;
            f->ranges.push_back(r);
        }
        const uint64_t id = f->id;
        // When an id occurs twice the later record wins, whereas a repeated parameter key above
        // keeps its first value.
        made[id] = std::move(f);
    }
    table = std::move(made);
}

// ---- loading ----

// Under the caller's CheckedFolder, which reads the folder ahead.
void CZpElfDwarf::ReadElfEntryFiles(const std::string& folder, ElfEntryData& d) {
    // The base's files are read beside the files below; their thread
    // ends before the prefetch it reads from, also when a file fails.
    struct Joined {
        ZpBaseEntryData& base;
        ~Joined() { base.JoinBackground(); }
    } joined{d.base};
    // Has to be set before the call below. What it puts off is completed by FinishBaseEntryRead,
    // the last step of this function.
    d.base.deferTables = true;
    ReadBaseEntryFiles(folder, d.base);

    WriteLog("[SymEntry] m_pcFncInfMap Start");
    const std::string fncDir = folder + "FncInfMap/";
    ReadBoost(kFncLoadError, fncDir + "FncInfMap", [&](zpdb::BoostIn& in) {
        // The smallest entry is an 8-byte id and the byte saying that no record follows, 9 bytes
        // together.
        const uint64_t n = in.Count(9);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t id = in.Get<uint64_t>();
            std::unique_ptr<ZpFncInf> f;
            if (in.Get<uint8_t>()) {
                f = std::make_unique<ZpFncInf>();
                GetFnc(in, *f);
            }
            zpdb::PutLast(d.functions, id, std::move(f));
        }
    });
    // The per-function files, thousands of them, are read on a thread of
    // their own while the files after them are; that thread touches only
    // the records' parameters and ranges.
    zpdb::Background functionFiles;
    // Until functionFiles.Finish() the code below may look up records in d.functions and take
    // their addresses, but must not add or remove entries or touch params and ranges, because this
    // thread is walking the table without a lock.
    functionFiles.Run([&d, fncDir] {
        for (auto& [id, f] : d.functions) {
            if (!f) continue;
            const std::string base = RecordBase(fncDir, "ZpFnc_", id);
            // The result is ignored, since the save writes no file for an empty list.
            LoadU64Pairs(base + "_cParam", f->params);
            std::string bytes;
            if (LoadBytes(base + "_cRange", bytes)) {
                ArchiveReader r(bytes);
                const uint64_t n = r.ReadCount(24);
                for (uint64_t i = 0; i < n; ++i) {
                    ZpRangeInf x;
                    x.low = r.U64();
                    x.high = r.U64();
                    x.value3 = r.U64();
                    f->ranges.push_back(x);
                }
            }
        }
    });

    // Turns a saved id into the record loaded from FncInfMap. An id that is not in the table
    // throws out_of_range; one whose record is null shows a message naming the map and throws
    // runtime_error. LoadSavedDatabase answers both with a fresh analysis.
    auto relink = [&](uint64_t id, const char* mapName) -> ZpFncInf* {
        auto it = d.functions.find(id);
        if (it == d.functions.end()) InvalidKey();
        if (!it->second) {
            char text[160];
            std::snprintf(text, sizeof text, "シンボルエントリ復帰：[%s] id=%" PRIu64 "のZpFncInf*がありません", mapName,
                          id);
            ZpMessageBox(text);
            throw std::runtime_error(text);
        }
        return it->second.get();
    };
    // The two name maps are read on threads of their own; their records are
    // linked to FncInfMap's, in the maps' order, once the files after them
    // are read.
    struct NameMapRead {
        const char* file;
        std::vector<ElfEntryData::NameEntry>* list;
        const char* mapName;
        std::vector<std::pair<ElfEntryData::NameEntry, uint64_t>> read;
        zpdb::Background thread;
    };
    // The threads hold references to these elements, so they sit in an array of fixed size that
    // never moves them. Each thread writes to its own `read` list and needs no lock.
    std::array<NameMapRead, 2> nameMaps{{{"FncpNmFlMap", &d.byNameDecl, "m_pcFncpNmFlMap", {}, {}},
                                         {"FncpNmAdrMap", &d.byNameAddr, "m_pcFncpNmAdrMap", {}, {}}}};
    for (NameMapRead& m : nameMaps)
        m.thread.Run([&m, &folder] {
            ReadBoost(kLoadError, folder + m.file, [&](zpdb::BoostIn& in) {
                const uint64_t n = in.Count(9);
                m.read.reserve(n);
                for (uint64_t i = 0; i < n; ++i) {
                    ElfEntryData::NameEntry e;
                    e.name = in.Text();
                    e.key = in.Get<uint64_t>();
                    uint64_t id = 0;
                    if (in.Get<uint8_t>()) {
                        // The file holds a full copy of the record, and it must be read through to
                        // reach the next entry. Its id is all that is kept; the real record is
                        // found by it later.
                        ZpFncInf copy;
                        GetFnc(in, copy);
                        id = copy.id;
                    }
                    m.read.emplace_back(std::move(e), id);
                }
            });
        });
    // The second value of each pair is the zero the save wrote in place of a pointer, so the ids
    // alone are used, at the end of this function.
    std::map<uint64_t, uint64_t> fileOpenIds;
    {
        const std::string path = folder + "FunctionsBelongingFileNotDetermined";
        Required(LoadU64Pairs(path, fileOpenIds), path, 0);
    }

    const std::string clsDir = folder + "ClassInfMap/";
    {
        zpdb::BoostIn in(clsDir + "ClassInfMap");
        struct Links {
            uint64_t parent = 0, definition = 0;
            bool hasParent = false, hasDefinition = false;
        };
        // A class may name a parent or definition that comes later in the file. The links are
        // therefore held as indexes and resolved in a second pass, when all classes exist.
        std::map<uint64_t, Links> links;
        const uint64_t n = in.Count(60);
        for (uint64_t i = 0; i < n; ++i) {
            auto c = std::make_unique<ZpClassInf>();
            c->index = in.Get<uint64_t>();
            // The save writes the index twice; two that differ show that the file is damaged or
            // was read out of step.
            if (in.Get<uint64_t>() != c->index)
                throw platform::ArchiveException(platform::ArchiveException::kBadCount);
            c->kind = static_cast<uint8_t>(in.Get<int32_t>());
            for (uint64_t* v : {&c->attrId, &c->size, &c->nameId, &c->typeId, &c->decl}) *v = in.Get<uint64_t>();
            c->fullName = in.Text();
            Links l;
            l.parent = in.Get<uint64_t>();
            l.hasParent = in.Get<uint8_t>() != 0;
            l.definition = in.Get<uint64_t>();
            l.hasDefinition = in.Get<uint8_t>() != 0;
            zpdb::PutLast(links, c->index, l);
            const uint64_t index = c->index;
            zpdb::PutLast(d.classes->byIndex, index, std::move(c));
        }
        const uint64_t names = in.Count(9);
        for (uint64_t i = 0; i < names; ++i) {
            std::string name = in.Text();
            d.classes->byName.emplace(std::move(name), in.Get<uint64_t>());
        }
        // Each index a class refers to must exist; one that does not makes the whole database
        // unusable instead of leaving a null link behind.
        auto find = [&](uint64_t index) {
            ZpClassInf* c = d.classes->Find(index);
            if (!c) InvalidKey();
            return c;
        };
        for (auto& [index, c] : d.classes->byIndex) {
            const Links& l = links[index];
            if (l.hasParent) c->parent = find(l.parent);
            if (l.hasDefinition) c->definition = find(l.definition);
            const std::string base = RecordBase(clsDir, "ZpClass_", index);
            std::vector<uint64_t> children;
            // Index 0 stands for a null child. The other lists of the class hold plain numbers and
            // need no linking, and a missing file leaves its list empty.
            if (LoadU64Array(base + "_uChildClsInfAry", children))
                for (uint64_t k : children) c->children.push_back(k ? find(k) : nullptr);
            LoadU64Pairs(base + "_cBaseClass", c->bases);
            LoadU64Array(base + "_cFunctions", c->functions);
            LoadU64Pairs(base + "_cMembers", c->members);
        }
    }

    ReadBoost(kLoadError, folder + "AddrSymBiMap", [&](zpdb::BoostIn& in) {
        const uint64_t n = in.Count(24);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t a = in.Get<uint64_t>();
            const uint64_t id = in.Get<uint64_t>();
            const uint64_t name = in.Get<uint64_t>();
            // The map refuses an entry whose address or id it already has. The save wrote it from
            // such a map, so a refusal means the file is damaged.
            if (!d.addrSym->insert(ZpAddrSymBiMap::value_type(a, id, name)).second)
                throw platform::ArchiveException(platform::ArchiveException::kBadCount);
        }
    });

    const std::string srcDir = folder + "SrcpMap/";
    {
        zpdb::BoostIn in(srcDir + "SrcpMap");
        const uint64_t n = in.Count(40);
        for (uint64_t i = 0; i < n; ++i) {
            auto s = std::make_unique<ZpSrcInf>();
            // The read order and widths must follow those of the SrcpMap part of SaveEntryData.
            s->sourceNo = in.Get<uint32_t>();
            s->id = in.Get<uint64_t>();
            s->pathId = in.Get<uint64_t>();
            s->sortState = static_cast<uint8_t>(in.Get<int32_t>());
            s->headerOnly = in.Get<uint8_t>();
            std::string path = in.Text();
            s->name = in.Text();
            s->compDir = in.Text();
            d.sources.emplace_back(std::move(path), std::move(s));
        }
    }
    for (auto& [path, s] : d.sources) {
        const std::string base = RecordBase(srcDir, "ZpSrc_", s->id);
        std::map<uint64_t, uint64_t> fids;
        LoadU64Pairs(base + "_cFunctions", fids);
        LoadU64Pairs(base + "_cIncFileNmIdMap", s->includeMap);
        // LoadLines adds to an array that exists, so both are made first and given up again below
        // if nothing came in.
        s->ownLines = std::make_unique<ZpArray<ZpLineInf>>();
        s->otherLines = std::make_unique<ZpArray<ZpLineInf>>();
        LoadLines(base + "_cLineInfAry", *s->ownLines);
        LoadLines(base + "_cExLineInfAry", *s->otherLines);
        // Tables not built before the save are built on first use again.
        if (s->ownLines->IsEmpty()) s->ownLines.reset();
        if (s->otherLines->IsEmpty()) s->otherLines.reset();
        zpdb::LoadNodeArray(base + "_cIncfiles", s->includes);
        LoadU64Array(base + "_cVariables", s->variables);
        for (const auto& [fid, unused] : fids) {
            // The source gets the address of the record in the shared function table, not a copy,
            // so a change to the record is seen through both.
            auto it = d.functions.find(fid);
            if (it == d.functions.end()) InvalidKey();
            s->functions[fid] = it->second.get();
        }
    }

    {
        const std::string path = folder + "TypedefNameMap";
        std::string bytes;
        Required(LoadBytes(path, bytes), path, 0);
        ArchiveReader r(bytes);
        const uint64_t n = r.ReadCount(12);
        for (uint64_t i = 0; i < n; ++i) {
            // The key has 32 bits in the file and is widened again for the map.
            const uint64_t k = r.U32();
            zpdb::PutLast(d.typedefNames, k, r.U64());
        }
    }
    Required(LoadU64Pairs(folder + "IncFileNmIdMap", d.incFileNmIdMap), folder + "IncFileNmIdMap", 0);
    {
        const std::string path = folder + "SecificSubProMap";
        std::string bytes;
        Required(LoadBytes(path, bytes), path, 0);
        ArchiveReader r(bytes);
        const uint64_t n = r.ReadCount(12);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t k = r.U64();
            zpdb::PutLast(d.specificSubPro, k, r.U32());
        }
    }
    {
        const std::string path = folder + "SymNodesForSearchByAdr";
        std::string bytes;
        Required(LoadBytes(path, bytes), path, 0);
        ArchiveReader r(bytes);
        const uint64_t n = r.ReadCount(zpdb::kNodeRecordSize);
        d.searchNodes.reserve(n);
        for (uint64_t i = 0; i < n; ++i) d.searchNodes.push_back(zpdb::GetNode(r));
    }
    Required(LoadU64Array(folder + "VariablesBelongingFileNotDetermined", d.varFileOpen),
             folder + "VariablesBelongingFileNotDetermined", 0);

    // Sized by the section count of the open file, not by the files found. Each index without a
    // file keeps null lists.
    d.secSubTbl.resize(static_cast<size_t>(m_hdr.shnum) + 1);
    for (size_t i = 0; i < d.secSubTbl.size(); ++i) {
        const std::string base = folder + "SecSubTbl" + std::to_string(i);
        auto labels = std::make_unique<ZpLabelList>();
        if (LoadU64Array(base + "Array", *labels)) d.secSubTbl[i].labels = std::move(labels);
        // Asked beforehand because ReadBoost makes a file it cannot open an error, while a section
        // without a mapping list is ordinary.
        if (FileExists(base + "Vector")) {
            auto mapping = std::make_unique<ZpMappingSymList>();
            ReadBoost(kSecLoadError, base + "Vector", [&](zpdb::BoostIn& in) {
                const uint64_t n = in.Count(12);
                for (uint64_t k = 0; k < n; ++k) {
                    CodeMapInf m;
                    m.kind = in.Get<int32_t>();
                    m.address = in.Get<uint64_t>();
                    mapping->push_back(m);
                }
            });
            // The analysers seek in the list by address: a list out of order
            // (a damaged file) is put in the order the reader makes.
            const auto byAddress = [](const CodeMapInf& a, const CodeMapInf& b) {
                // The kind settles the order of marks at one address: marks at 0x100 with kinds 2
                // and 1 are put as 1, then 2. Checking first costs one pass and spares the sort
                // for a list already in order.
                return a.address != b.address ? a.address < b.address : a.kind < b.kind;
            };
            if (!std::is_sorted(mapping->begin(), mapping->end(), byAddress))
                std::stable_sort(mapping->begin(), mapping->end(), byAddress);
            d.secSubTbl[i].mapping = std::move(mapping);
        }
    }
    if (FileExists(folder + "DemangledIdMap")) {
        // Made before the load, so that a file with no entries still yields a map and not a null
        // pointer.
        d.demangled = std::make_unique<std::unordered_map<uint64_t, uint64_t>>();
        LoadU64Pairs(folder + "DemangledIdMap", *d.demangled);
    }
    ReadBoost(kLoadError, folder + "TypeOftMap", [&](zpdb::BoostIn& in) {
        const uint64_t n = in.Count(16);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t k = in.Get<uint64_t>();
            d.varClassType[k] = in.Get<uint64_t>();
        }
    });
    ReadBoost(kLoadError, folder + "StMemVarOftMap", [&](zpdb::BoostIn& in) {
        const uint64_t n = in.Count(16);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t k = in.Get<uint64_t>();
            d.staticMemberDefs.emplace_back(k, in.Get<uint64_t>());
        }
    });
    ReadBoost(kLoadError, folder + "ArrayDimInfoMap", [&](zpdb::BoostIn& in) {
        const uint64_t n = in.Count(16);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t k = in.Get<uint64_t>();
            std::vector<uint32_t> dims(in.Count(4));
            for (uint32_t& v : dims) v = in.Get<uint32_t>();
            d.arrayDims[k] = std::move(dims);
        }
    });
    {
        const std::string path = folder + "CallRelations";
        std::string bytes;
        Required(LoadBytes(path, bytes), path, 0);
        ArchiveReader r(bytes);
        const uint64_t n = r.ReadCount(16);
        // These hold just the two node ids, with the kinds, addresses and stack depths not read
        // from this file. They serve the common steps after a load, while the full records come
        // from CallRecords.
        ZpArray<Zp_CallInf>& relations = d.callStep->relations;
        relations.SetSize(static_cast<int64_t>(n));
        for (Zp_CallInf& c : relations) {
            c.fromNode = r.U64();
            c.toNode = r.U64();
        }
    }
    // Written since the metrics of a reopen are counted from them: an earlier
    // save's database has none, and the line programs are run for them.
    if (FileExists(folder + "SourceLineCounts"))
        Required(LoadU64Pairs(folder + "SourceLineCounts", d.sourceLineCounts), folder + "SourceLineCounts", 0);
    // Written since the call graph of a reopen is built from it: an earlier
    // save's database has none, and its analyser runs when asked.
    if (FileExists(folder + "CallRecords")) {
        const std::string path = folder + "CallRecords";
        std::string bytes;
        // The file may be missing, but if it is there it must be readable and well formed; a
        // damaged one makes the whole database refused.
        Required(LoadBytes(path, bytes), path, 0);
        Required(ReadCallRecords(bytes, d.callRecords), path, 0);
    }
    {
        const std::string path = folder + "VarAccessMap";
        std::string bytes;
        Required(LoadBytes(path, bytes), path, 0);
        ArchiveReader r(bytes);
        const uint64_t n = r.ReadCount(28);
        for (uint64_t i = 0; i < n; ++i) {
            const uint64_t fn = r.U64();
            const uint64_t address = r.U64();
            const uint64_t first = r.U64();
            // Rebuilds the two levels of the map from the flat rows: rows with the same function
            // go into the same inner map.
            d.callStep->access[fn][address] = std::make_pair(first, r.U32());
        }
    }
    for (auto [name, map] : {std::pair{"StaticVarNameMap", &d.staticVarNames},
                             std::pair{"FrameBaseListMap", &d.frameBaseList}})
        Required(LoadU64Pairs(folder + name, *map), folder + name, 0);
    {
        const std::string path = folder + "ScopeMap";
        std::string bytes;
        Required(LoadBytes(path, bytes), path, 0);
        ArchiveReader r(bytes);
        GetScopes(r, d.scopes);
    }
    // The not-demangled set is a hint: a file that cannot be read is passed over.
    if (FileExists(folder + "UnDemangleIdMap")) {
        try {
            zpdb::BoostIn in(folder + "UnDemangleIdMap");
            // Filled apart and moved over once the file is read to its end, so a file that fails
            // halfway adds no names and leaves undemanglePresent false.
            std::unordered_set<uint64_t> set;
            const uint64_t n = in.Count(8);
            for (uint64_t i = 0; i < n; ++i) set.insert(in.Get<uint64_t>());
            d.undemangle = std::move(set);
            d.undemanglePresent = true;
        } catch (const boost::archive::archive_exception&) {
        } catch (const platform::ArchiveException&) {
        }
    }
    // From here on the function table is used by this thread alone again.
    functionFiles.Finish();
    WriteLog("[SymEntry] m_pcFncInfMap End");
    for (NameMapRead& m : nameMaps) {
        m.thread.Finish();
        for (auto& [e, id] : m.read) {
            // Linking waits until now and runs on this thread, one map after the other, because
            // relink may show a message and throw.
            e.record = relink(id, m.mapName);
            m.list->push_back(std::move(e));
        }
    }
    for (const auto& [id, unused] : fileOpenIds) d.fncFileOpen[id] = relink(id, "m_cFunctionsBelongingFileNotDetermined");
    zpdb::FinishBaseEntryRead(d.base);
}

// Moves what was read into the reader, leaving `d` spent. The strings must be installed already,
// since ids and names here refer to them. In LoadSavedDatabase the section check has also run
// before, and its source records are reused below.
void CZpElfDwarf::InstallElfEntryData(ElfEntryData& d) {
    // Copied before d.base is handed to the base class's install step.
    if (d.base.withStrings) m_fileNmOrgNmIdMap = d.base.pathCase;
    InstallBaseEntryData(d.base);
    // Moving the table leaves the records at their addresses, so the bare pointers in the name
    // lists, fncFileOpen and the sources stay valid.
    m_fncInfMap = std::move(d.functions);
    m_dsym.fncByNameDecl.clear();
    m_dsym.fncByNameAddr.clear();
    // Saved in key order: each entry goes at the end, equal keys in their order.
    for (auto& e : d.byNameDecl)
        m_dsym.fncByNameDecl.emplace_hint(m_dsym.fncByNameDecl.end(), std::make_pair(std::move(e.name), e.key), e.record);
    for (auto& e : d.byNameAddr)
        m_dsym.fncByNameAddr.emplace_hint(m_dsym.fncByNameAddr.end(), std::make_pair(std::move(e.name), e.key), e.record);
    m_dsym.fncFileOpen = std::move(d.fncFileOpen);
    m_dsym.classes = std::move(d.classes);
    m_addrSym = std::move(d.addrSym);
    // The unit table points at the source records the section check made:
    // those records take the saved contents instead of being replaced.
    if (!m_srcpMap) m_srcpMap = std::make_unique<ZpSrcpMap>();
    for (auto& [path, s] : d.sources) {
        // A source the reader does not have yet is inserted whole. For one it has, the record
        // stays at its address and takes over the saved fields one by one.
        ZpSrcInf* have = m_srcpMap->FindById(s->id);
        if (!have) {
            m_srcpMap->Insert(std::move(s), path);
            continue;
        }
        have->sourceNo = s->sourceNo;
        have->pathId = s->pathId;
        have->sortState = s->sortState;
        have->headerOnly = s->headerOnly;
        have->name = std::move(s->name);
        have->compDir = std::move(s->compDir);
        have->includes = std::move(s->includes);
        have->includeMap = std::move(s->includeMap);
        have->functions = std::move(s->functions);
        have->variables = std::move(s->variables);
        // A line table that was not saved leaves in place whatever the record already has.
        if (s->ownLines) have->ownLines = std::move(s->ownLines);
        if (s->otherLines) have->otherLines = std::move(s->otherLines);
    }
    {
        // The counts are kept by record address, so they are filled after the sources have their
        // final records; old ones are dropped first. A saved count whose source is unknown is
        // passed over.
        const std::lock_guard<std::mutex> held(m_sourceLineCountsLock);
        m_sourceLineCounts.clear();
        m_unitFileRows.clear();
        for (const auto& [id, count] : d.sourceLineCounts)
            if (const ZpSrcInf* s = m_srcpMap->FindById(id)) m_sourceLineCounts[s] = static_cast<int64_t>(count);
    }
    m_dsym.typedefNames = std::move(d.typedefNames);
    m_incFileNmIdMap = std::move(d.incFileNmIdMap);
    m_dsym.specificSubPro = std::move(d.specificSubPro);
    m_search.Nodes() = std::move(d.searchNodes);
    m_dsym.varFileOpen = std::move(d.varFileOpen);
    m_secSubTbl = std::move(d.secSubTbl);
    m_dsym.demangled = std::move(d.demangled);
    m_dsym.varClassType = std::move(d.varClassType);
    m_dsym.staticMemberDefs = std::move(d.staticMemberDefs);
    m_dsym.arrayDims = std::move(d.arrayDims);
    m_loadedCallStep = std::move(d.callStep);
    // Null when the database has no CallRecords file; SaveEntryData also looks at this pointer to
    // decide where its records come from.
    m_savedCallRecords = std::move(d.callRecords.records);
    if (m_mpu) m_mpu->TakeStackSizes(d.callRecords.stackSizes);
    m_staticVarNames = std::move(d.staticVarNames);
    m_dsym.frameBaseList = std::move(d.frameBaseList);
    // The type scopes as the typedef step's walk made them; that walk also
    // left the language of the last unit.
    m_dsym.scopes = std::make_unique<ScopeRangeTable>(*m_mem);
    for (ZpSavedScope& s : d.scopes) {
        // The top level goes to the scope table one by one. The nested entries go to
        // m_dsym.nestedScopes, which has to live as long as the table, since `inner` points into
        // it.
        ZpScopeEntry top = s.entry;
        top.name = s.named ? m_nameMap->Intern(s.name.c_str()) : nullptr;
        top.inner = LinkScopes(s.inner, m_dsym.nestedScopes, m_dsym.nestedScopeCount, *m_nameMap);
        m_dsym.scopes->Add(&top);
    }
    // Comes after the last Add, once the table has its complete set of top-level scopes.
    m_dsym.scopes->Build();
    if (m_cuPositions)
        for (int i = 0; i < m_cuPositions->count(); ++i) {
            ZpCompUnitInf* unit = nullptr;
            m_cuPositions->GetAt(i, unit);
            // Each unit overwrites the one before, so the last one that exists decides.
            if (unit) m_dsym.language = UnitLanguage(*unit);
        }
    // The saved nodes carry the kinds the relation marking gave them; turning
    // the undetected ones detected here would answer otherwise than the
    // analysis that made the database.
    if (d.undemanglePresent) ZpNotDemangledNameSet().insert(d.undemangle.begin(), d.undemangle.end());
    // The saved lists already hold the symbol and class nodes.
    m_dsym.symbolsMade = true;
    m_dsym.classNodesMade = true;
    m_dsym.classListFilled = true;
    m_cppPresent = d.info.cppPresent != 0;
    m_dsym.cppPresent = m_cppPresent;
    // Labels stand for variables when no function made an address entry.
    bool functionEntry = false;
    // A function counts when its node has an address and a size other than 0 and that address is
    // in the address map. A single such function is enough to keep labels from standing for
    // variables.
    for (const auto& [id, f] : m_fncInfMap) {
        auto n = SymNodes().find(id);
        if (n != SymNodes().end() && n->second.address != 0 && n->second.size != 0 &&
            m_addrSym->left.find(n->second.address) != m_addrSym->left.end())
            functionEntry = true;
    }
    // All three must hold: no function counted above, an address map with entries, and at least
    // one variable label.
    m_labelVariables = !functionEntry && !m_addrSym->empty() && !m_variableLabels.IsEmpty();
    MarkCodeWithoutDwarf();

    // The sources' address ranges are made again from the loaded records.
    // A unit's line program that gives a range also adds its lines, which
    // the loaded tables already hold: those keep the saved rows.
    if (m_programInf.DebugInf && m_srcpMap) {
        struct Kept {
            ZpSrcInf* source;
            std::unique_ptr<ZpArray<ZpLineInf>> own, other;
        };
        std::vector<Kept> kept;
        // The saved rows are moved out of the records before setAddrRangeToSourceInf runs, so the
        // lines it adds do not land behind them and appear twice.
        for (const auto& [id, s] : m_srcpMap->ById())
            if (s->ownLines || s->otherLines) kept.push_back({s.get(), std::move(s->ownLines), std::move(s->otherLines)});
        setAddrRangeToSourceInf();
        for (Kept& k : kept) {
            // Puts the saved rows back and discards what the call added to these sources. If just
            // one of the two tables was saved, the other becomes null again and is built when
            // needed.
            k.source->ownLines = std::move(k.own);
            k.source->otherLines = std::move(k.other);
        }
    }
}

// Loads the database without judging its stamps, and lets a failure reach the caller. The reading
// is complete, with the folder check finished, before the first member changes, so a failure up to
// that point leaves the present data in place.
void CZpElfDwarf::LoadEntryData() {
    WriteLog("[SymEntry] LoadEntryData Start");
    ElfEntryData d;
    {
        zpdb::CheckedFolder checked(EntryFolder());
        ReadElfEntryFiles(EntryFolder(), d);
        checked.Finish();
    }
    InstallBaseEntryStrings(d.base);
    InstallElfEntryData(d);
    WriteLog("[SymEntry] LoadEntryData End");
}

// ---- the saved-database branch of the analysis ----

bool CZpElfDwarf::LoadSavedDatabase() {
    // True means the reader now holds the saved analysis; false means StartAnalysis must read the
    // symbols afresh. Each refusal comes before the first install step, so the fresh analysis does
    // not meet half-loaded tables. After that point an exception is no longer turned into a
    // refusal but goes to the caller.
    ZpEntryShared& shared = ZpEntrySharedState();
    const std::string folder = EntryFolder();
    // Each refusal below leaves through here, so that it is noted for the build concerned.
    auto fresh = [&] {
        ZpNoteEntryNotLoaded(m_srcBuild);
        return false;
    };
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fresh();
    if (!HasTypeOffsetFiles()) {
        // A missing pair is an older database; anything else under their
        // names is said, since the symbols are then read afresh.
        for (const char* name : {"TypeOftMap", "ArrayDimInfoMap"}) {
            struct stat at {};
            const std::string path = folder + name;
            // lstat looks at the name itself, so a symbolic link is reported even if it leads to a
            // regular file. A name that is missing or is a regular file needs no message.
            if (::lstat(path.c_str(), &at) != 0 || S_ISREG(at.st_mode)) continue;
            const char* what = S_ISDIR(at.st_mode) ? "a folder holds its name" : "it is no regular file";
            std::fprintf(stderr, "symbols: %s is not a file (%s): the saved symbols are read again from the object file\n",
                         path.c_str(), what);
            ZpSymLog("symbols: %s is not a file (%s): the saved symbols are read again from the object file",
                     path.c_str(), what);
        }
        return fresh();
    }

    auto d = std::make_unique<ElfEntryData>();
    try {
        zpdb::CheckedFolder checked(folder);
        try {
            // The stamps are read before any table, so a stale database is turned away at the cost
            // of one small file.
            zpdb::BoostIn in(folder + "ElfDwarf");
            d->info.cppPresent = in.Get<uint8_t>();
            d->info.object = GetStamp(in);
            d->info.other = GetStamp(in);
        } catch (const boost::archive::archive_exception&) {
            zpdb::LoadError(kInfoLoadError, folder + "ElfDwarf");
        } catch (const platform::ArchiveException&) {
            zpdb::LoadError(kInfoLoadError, folder + "ElfDwarf");
        }
        // Kept ahead of the checks, so the saved stamps are known even when the database is then
        // refused.
        m_savedObjectEntry = d->info.object;
        m_savedOtherEntry = d->info.other;
        // The statuses the opening recorded stand for the files now.
        const ZpFileStatus& object = m_objectStamp;
        const ZpFileStatus& other = m_otherStamp;
        // The source build depends on its own stamps alone. The comparison build must also carry
        // the token of the database the source build loaded: if that was 7, a folder with 7 passes
        // and one with 8 is refused. A token of 0 means the source build loaded none, and refuses
        // too.
        if (m_srcBuild) {
            if (IsEntryDataStale(object, other)) {
                WriteLog("[SYM] StartAnalysis() saved database is stale strFile=%s", folder.c_str());
                return fresh();
            }
        } else if (shared.sourceRefused || ZpReadEntryToken(folder) != shared.sourceLoadedToken ||
                   shared.sourceLoadedToken == 0 || IsEntryDataStale(object, other)) {
            WriteLog("[SYM] StartAnalysis() saved database is not used strFile=%s", folder.c_str());
            return fresh();
        }
        WriteLog("[SymEntry] LoadEntryData Start");
        ReadElfEntryFiles(folder, *d);
        checked.Finish();
    } catch (const ZEPSymLibException& e) {
        // Errors of the library are logged with their code and other exceptions with their text;
        // both lead to the fresh analysis.
        ZpSymLog("[SYM] StartAnalysis() saved database not used (error %d) strFile=%s", ZpErrorCode(e), folder.c_str());
        return fresh();
    } catch (const std::exception& e) {
        // Boost's archive errors, a missing key, exhausted memory: a cache
        // that cannot be read is rebuilt, never a reason to fail the open.
        ZpSymLog("[SYM] StartAnalysis() saved database not used (%s) strFile=%s", e.what(), folder.c_str());
        return fresh();
    }

    // Everything is read: from here the reader takes it over.
    InstallBaseEntryStrings(d->base);
    // The strings are in place by now, and these two steps set up the unit, source and section
    // data of the open file. The install after them puts the saved contents into those records, so
    // it has to come last.
    CheckDwarfSections(0);
    ReadSymtabSection();
    InstallElfEntryData(*d);
    WriteLog("[SymEntry] LoadEntryData End");
    // The source build starts the numbering anew; the comparison build leaves it running, so its
    // numbers are assigned on top of those the source build gave.
    if (m_srcBuild) ZpResetSourceNumbering();
    AssignSourceNumbers();
    if (m_srcBuild) {
        // Set only now that the load has succeeded. These are the values the comparison build
        // checks before it uses its own saved database.
        shared.sourceRefused = false;
        shared.sourceLoadedToken = ZpReadEntryToken(folder);
        shared.sourceCurrentToken = shared.sourceLoadedToken;
    }
    // What is in memory is what the folder holds, so nothing needs saving; the fresh path in
    // StartAnalysis sets the opposite.
    SetEntryDataChanged(false);
    return true;
}
