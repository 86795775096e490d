// The symbol database's file helpers, shared by the reader base and the ELF
// reader: framework-archive files, Boost binary archives with bounded
// counts, the save's file counter and the state the two builds share.
// Included only by the database sources and their tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>

#include "platform/archive.h"
#include "zp_name_maps.h"
#include "zp_obj_module_format.h"

namespace zpdb {

class FolderPrefetch;

// A part of a load run on a thread of its own, with the caller's folder
// read-ahead; its exception is kept for the caller. Joined at the latest
// when it goes, so it never outlives what it reads into.
class Background {
public:
    Background() = default;
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;
    ~Background() { Join(); }
    template <class F>
    void Run(F body) {
        auto part = [this, body = std::move(body)]() mutable {
            try {
                body();
            } catch (...) {
                error_ = std::current_exception();
            }
        };
        try {
            thread_ = std::thread([part, prefetch = CurrentPrefetch()]() mutable {
                SetCurrentPrefetch(prefetch);
                part();
            });
        } catch (const std::system_error&) {
            part();  // no thread to be had: the caller does the part itself
        }
    }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    // Joins and throws what the part threw.
    void Finish() {
        Join();
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    static FolderPrefetch* CurrentPrefetch();
    static void SetCurrentPrefetch(FolderPrefetch* p);
    std::thread thread_;
    std::exception_ptr error_;
};

}  // namespace zpdb

// What the base's files hold, read into new objects before anything of the
// reader is replaced.
struct ZpBaseEntryData {
    bool withStrings = false;  // the source build's files: string maps, path-case map
    std::map<uint64_t, uint64_t> pathCase;
    std::array<ZpNodeMap, 5> nodeMaps;
    std::map<uint64_t, uint64_t> srcParent;
    std::map<uint64_t, uint64_t> classParent;
    std::array<ZpNodeList, ZL_COUNT> lists;
    ZpNodeList sections;
    ZpNodeList variableLabels;
    ZpNameIdBimap notUniqueFuncNames;
    ZpNameIdBimap notUniqueVarNames;
    // The four string maps as read, installed by swapping them in.
    std::array<std::unique_ptr<CZpStrIdMap>, 4> strings;

    // The check of the string maps' files, and the other files when the
    // caller defers them, run on a thread of their own while the caller
    // reads on; zpdb::FinishBaseEntryRead waits for them.
    bool deferTables = false;
    std::array<zpdb::Background, 2> background;  // the check, the other files
    void JoinBackground() {
        for (zpdb::Background& b : background) b.Join();
    }
};

// Shared by the readers of the two builds of one project.
struct ZpEntryShared {
    // The source build did not load its database: the comparison build's
    // database was made against other string maps.
    bool sourceRefused = true;
    uint64_t sourceLoadedToken = 0;   // token of the database the source build loaded
    uint64_t sourceCurrentToken = 0;  // token of its last save or load
    // The comparison build analysed freshly beside a loaded source build and
    // added ids that only a save of the source build keeps.
    bool sourceStringsExtended = false;
    // The source build's save waits staged for its commit (or is under way
    // beside the comparison build's): a comparison build saved meanwhile
    // takes the token that commit makes current. Read and set atomically
    // where two saves run side by side.
    bool sourceStaged = false;
};
ZpEntryShared& ZpEntrySharedState();

// Records that a reader of build srcBuild (true: the source build) analyses
// afresh instead of loading its database.
void ZpNoteEntryNotLoaded(bool srcBuild);

// Before the source build's staged save and the comparison build's start
// side by side: the token the source build's save will write, which the
// comparison build takes too.
void ZpPrepareSourceTokenForPair();

// The save token a database folder holds; 0 when it has none.
uint64_t ZpReadEntryToken(const std::string& folder);

// Test seam: a save throws once this many files are written (0: never).
int& ZpEntrySaveFailAfterForTest();

namespace zpdb {

constexpr size_t kNodeRecordSize = 64;

// One file of a save is about to be written; throws at the test seam.
void CountFile();
// Creates or truncates the file with the bytes; throws when it cannot.
void WriteArchiveFile(const std::string& path, const platform::ArchiveWriter& w);
void WriteFileBytes(const std::string& path, std::string_view bytes);
// The same for a file too large to hold whole: `fill` appends to the writer
// and calls the flush it is given after each piece (a megabyte or so).
void WriteArchiveFileInPieces(const std::string& path,
                              const std::function<void(platform::ArchiveWriter&, const std::function<void()>&)>& fill);
// A count, then count records of about recordBytes each, which `fill`
// appends, calling `next` after each: one buffer sized at once when they fit
// in a piece, else a piece at a time, so the save never holds a large table
// a second time as bytes (the save runs at the create's memory peak).
void WriteRecordFile(const std::string& path, uint64_t count, size_t recordBytes,
                     const std::function<void(platform::ArchiveWriter&, const std::function<void()>& next)>& fill);
bool Exists(const std::string& path);
// The whole of a regular file; false when it is missing or unreadable. A
// load reads thousands of small files: no stream buffer per file. Under a
// FolderPrefetch of this thread the bytes come from it.
bool ReadFileBytes(const std::string& path, std::string& out);
// Waits for the base files read on their own thread; their failure first.
void FinishBaseEntryRead(ZpBaseEntryData& data);

// A regular file; under a FolderPrefetch of this thread, by its listing.
bool Listed(const std::string& path);

// While it lives, the files of a database folder (every sub-folder, but not
// the files the caller names, which their own readers open) are listed and
// read on a few threads: a load asks for thousands of small files, most of
// the time goes to the system calls, and a failed open costs about as much
// as a read. The constructor returns once everything is read; the load then
// takes the bytes in its own order, so its results do not change.
class FolderPrefetch {
public:
    FolderPrefetch(const std::string& folder, std::vector<std::string> notRead);
    ~FolderPrefetch();
    FolderPrefetch(const FolderPrefetch&) = delete;
    FolderPrefetch& operator=(const FolderPrefetch&) = delete;

    struct Files;

private:
    // Hashing each file as it is read, for CheckedFolder.
    FolderPrefetch(bool hashed, const std::string& folder);
    std::unique_ptr<Files> files_;
    FolderPrefetch* previous_;
    friend class CheckedFolder;
    friend bool ReadFileBytes(const std::string&, std::string&);
    friend bool Listed(const std::string&);
};
// Logs the text followed by the path and raises -2998.
[[noreturn]] void LoadError(const char* text, const std::string& path);

// Enters a key of a map read in key order: at the end when it follows the
// last key, else as an assignment (a damaged or foreign order).
template <class Map, class V>
void PutLast(Map& map, uint64_t key, V&& value) {
    if (map.empty() || std::prev(map.end())->first < key)
        map.emplace_hint(map.end(), key, std::forward<V>(value));
    else
        map[key] = std::forward<V>(value);
}

// The loaded entries replace those of the same key in the reader's map, the
// others stay.
template <class Map>
void MergeLoaded(Map& have, Map& loaded) {
    if (!have.empty()) {
        // A node of one pool cannot be relinked into a map of another.
        if constexpr (std::allocator_traits<typename Map::allocator_type>::is_always_equal::value)
            loaded.merge(have);
        else
            loaded.insert(have.begin(), have.end());
    }
    have.swap(loaded);
}

void PutNode(platform::ArchiveWriter& w, const ZpSymNode& n);
ZpSymNode GetNode(platform::ArchiveReader& r);

// Framework-archive forms of the base.
void SaveNodeMap(const std::string& path, const ZpNodeMap& map);
void SaveIdMap(const std::string& path, const std::map<uint64_t, uint64_t>& map);
void SaveNodeArray(const std::string& path, const ZpNodeList& list);
// The readers throw ArchiveException for a damaged file; false: missing.
bool LoadNodeMap(const std::string& path, ZpNodeMap& out);
bool LoadIdMap(const std::string& path, std::map<uint64_t, uint64_t>& out);
bool LoadNodeArray(const std::string& path, ZpNodeList& out);

// A Boost binary archive file written in one go; the stream's failure throws.
class BoostOut {
public:
    explicit BoostOut(const std::string& path);
    ~BoostOut() noexcept(false);
    template <class T>
    void Put(const T& v) {
        (*ar_) << v;
    }
    void Count(uint64_t n) { Put(n); }
    void Text(const std::string& s);
    // Closes and checks the stream.
    void Close();

private:
    std::string path_;
    std::ostringstream out_;
    std::unique_ptr<boost::archive::binary_oarchive> ar_;
    bool closed_ = false;
};

// Reads one Boost binary archive file from its bytes in memory; every count
// is bounded by the bytes of the file so that a crafted count cannot make a
// huge allocation.
class BoostIn {
public:
    // Throws Boost's archive exception when the file cannot be read or is
    // no archive of this library.
    explicit BoostIn(const std::string& path);
    ~BoostIn();
    // A number as the binary archive keeps it: its bytes as they are, taken
    // from the archive's own buffer without the archive's call per value.
    template <class T>
    T Get() {
        static_assert(std::is_arithmetic_v<T>);
        T v{};
        bytes_.Take(&v, sizeof v);
        return v;
    }
    uint64_t Count(size_t minBytesEach);
    std::string Text();

private:
    struct Bytes : std::streambuf {
        std::string data;
        void Set(char* begin, char* end) { setg(begin, begin, end); }
        // Throws the archive's error for a short file.
        void Take(void* out, size_t n) {
            if (static_cast<size_t>(egptr() - gptr()) < n)
                throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
            std::memcpy(out, gptr(), n);
            gbump(static_cast<int>(n));
        }
    };
    Bytes bytes_;
    uint64_t size_ = 0;
    std::unique_ptr<boost::archive::binary_iarchive> ar_;
};

// An entry file's stamp as the saved databases keep it.
inline void PutStamp(BoostOut& out, const ZpEntryStamp& s) {
    out.Put(s.size);
    for (int32_t v : {s.sec, s.min, s.hour, s.mday, s.mon, s.year}) out.Put(v);
}
inline ZpEntryStamp GetStamp(BoostIn& in) {
    ZpEntryStamp s;
    s.size = in.Get<uint64_t>();
    for (int32_t* v : {&s.sec, &s.min, &s.hour, &s.mday, &s.mon, &s.year}) *v = in.Get<int32_t>();
    return s;
}

// Every file a save writes is listed, with its size and a checksum of its
// bytes, in the manifest, written last into the save folder before the
// folder takes the database's place.
constexpr const char* kManifestFile = "EntryManifest";
constexpr uint32_t kManifestVersion = 2;
// The checksum: any one changed 8-byte word changes it.
uint64_t Checksum(std::string_view bytes);
// The same checksum over bytes that come in pieces: every piece but the last
// a multiple of 32 bytes, the whole size known at the start.
class ChecksumStream {
public:
    explicit ChecksumStream(uint64_t size);
    void Blocks(std::string_view bytes);
    uint64_t Finish(std::string_view bytes);

private:
    uint64_t m_lane[4];
};
void WriteManifest(const std::string& folder);
// The same in two steps, for a folder that waits for its commit: the entries
// of its files, the named ones taken again once rewritten, then the file.
struct ManifestEntry {
    std::string name;  // relative to the database folder
    uint64_t size = 0;
    uint64_t sum = 0;
};
std::vector<ManifestEntry> ListManifest(const std::string& folder);
void RelistManifest(const std::string& folder, std::vector<ManifestEntry>& entries,
                    const std::vector<std::string>& names);
void WriteManifest(const std::string& folder, const std::vector<ManifestEntry>& entries);

// A saved database's folder, read ahead as by a FolderPrefetch, each file
// checked against the manifest: a missing or foreign manifest as it is made,
// a file as the load takes it (before any record of it is read), and with
// Finish the files the load did not ask for and any file no save wrote. A
// file missing, changed, added or of another size raises LoadError naming
// the file, so that the whole database is discarded. The check hashes the
// bytes the read-ahead brings in, on its threads: no file is read twice.
class CheckedFolder {
public:
    explicit CheckedFolder(const std::string& folder);
    // Once the load has read what it wants, before anything is installed.
    void Finish();

private:
    FolderPrefetch prefetch_;
};
// The whole check at once.
void CheckManifest(const std::string& folder);

void SaveNameBimap(const std::string& path, const ZpNameIdBimap& map);
void LoadNameBimap(const std::string& path, ZpNameIdBimap& out);

}  // namespace zpdb
