/*
 * Finds the call paths through one root function: it searches the caller side and the callee side
 * apart, writes the node ids of each half to numbered files, and joins the halves into a list with
 * the largest stack sum first. MakePathList runs these steps in order. A list entry holds half
 * indexes and a cut position, no ids, so GetPathNodes needs the path files and both indexes to
 * rebuild a path. The rest stores indexes, lists and the search outcome, and copies them to and
 * from a project folder.
 */
#include "views/call_stack/root_stack_paths.h"

#include "callgraph/graph_model.h"
#include "logging/log.h"
#include "platform/atomic_file.h"
#include "platform/boost_archive.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/split_member.hpp>

#include <algorithm>
#include <charconv>
#include <map>
#include <limits>
#include <stdexcept>
#include <cstring>
#include <new>
#include <sstream>
#include <streambuf>
#include <system_error>
#include <unordered_map>

#include <sys/mman.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

fs::path PathFileName(const fs::path& folder, int fileNo, const char* extension) {
    return folder / (std::to_string(fileNo) + extension);
}

namespace {

constexpr std::uint32_t kReferenceOnly = 0x2;

bool IsSearchedLink(const CGraphNode* from, const NodeLink& link, bool callers, bool comparison) {
    // A missing node or a direct self link is not followed; longer cycles are left to the half
    // search and the join.
    if (!link.node || link.node == from) return false;
    if (link.flags & kReferenceOnly) return false;
    // In comparison a link that carries the build 1 bit without the build 2 bit is gone from build
    // 2 and is left out. A link with both bits, or with neither, stays.
    if (comparison && (link.flags & (NodeLink::kBuild1 | NodeLink::kBuild2)) == NodeLink::kBuild1) return false;
    // Only functions are callees; kinds 0, 2, 4, 6.
    if (!callers && (link.node->kind & ~0x6)) return false;
    return true;
}

// What the half's step into position k adds (as the whole-program chains
// count it), or, where that function is met again (closing), its frame.
std::int32_t HalfStep(CGraphAttribute* g, const std::uint64_t* half, std::size_t k, bool closing) {
    // Needs k >= 1, because half[k - 1] is read below. No graph, or a node the graph does not
    // know, adds 0 instead of failing; an unknown predecessor makes the step fall back to the
    // frame, with negative sizes counted as 0.
    const CGraphNode* to = g ? g->FindNode(half[k]) : nullptr;
    if (!to) return 0;
    const CGraphNode* from = g->FindNode(half[k - 1]);
    if (closing || !from) return std::max(to->stackSize, 0);
    return StackStepBytes(*g, *from, *to);
}

}  // namespace

// The path files a join or a read-back opens: one file per half, reopened
// only when the file number changes. A join reads every half many times: it
// keeps whole files in memory up to a budget.
class HalfReader {
public:
    // With a budget of 0 no file is held in memory and reads go through the open handle. The
    // extension is kept as a pointer, so its text must outlive the reader.
    HalfReader(fs::path folder, const char* extension, std::size_t budget = 0, bool followPath = false)
        : folder_(std::move(folder)), extension_(extension), budget_(budget), followPath_(followPath) {}
    // The reader owns file_; a copy would close the same handle twice.
    HalfReader(const HalfReader&) = delete;
    HalfReader& operator=(const HalfReader&) = delete;
    ~HalfReader() {
        if (file_) std::fclose(file_);
    }
    const fs::path& Folder() const { return folder_; }
    std::FILE* For(int fileNo) {
        if (file_ && fileNo == open_ && (!followPath_ || StillNamed())) return file_;
        if (file_) std::fclose(file_);
        file_ = std::fopen(PathFileName(folder_, fileNo, extension_).c_str(), "rb");
        // After a failed open both the handle and the number are reset, so the next call tries to
        // open again instead of reusing nothing.
        open_ = file_ ? fileNo : -1;
        return file_;
    }
    // The ids of a whole half where its file is held, else null.
    const std::uint64_t* View(const StackUseFile_PathOne& record) {
        const std::string* bytes = Held(record.fileNo);
        // Ids can be viewed in place only at a multiple of 8 bytes; Read copies with memcpy and
        // has no such condition. The sign tests come first, since the sum is taken unsigned.
        if (!bytes || record.nodeCount < 0 || record.offset < 0 || record.offset % 8 ||
            std::uint64_t(record.offset) + 8 * std::uint64_t(record.nodeCount) > bytes->size())
            return nullptr;
        return reinterpret_cast<const std::uint64_t*>(bytes->data() + record.offset);
    }
    bool Read(const StackUseFile_PathOne& record, std::vector<std::uint64_t>& out, int take) {
        if (const std::string* bytes = Held(record.fileNo)) {
            // take is the last position wanted, not a count: take 2 reads 3 ids, and a negative
            // take reads the whole half.
            const std::int64_t count = take < 0 ? record.nodeCount : std::int64_t(take) + 1;
            if (count < 0 || record.offset < 0 ||
                std::uint64_t(record.offset) + 8 * std::uint64_t(count) > bytes->size())
                return false;
            // The ids are appended: what the caller already has in out stays, so a caller that
            // wants one half alone clears it first.
            const std::size_t start = out.size();
            out.resize(start + std::size_t(count));
            if (count) std::memcpy(out.data() + start, bytes->data() + record.offset, std::size_t(count) * 8);
            return true;
        }
        // Reached when the file is not held: no budget, too large for what is left of it, or not
        // readable as a whole.
        std::FILE* f = For(record.fileNo);
        return f && ReadPath(f, record, out, take);
    }

    // Whether two halves (each whole, or up to its position take) hold the
    // same ids, false when one does not read; compared in place when both
    // files are held, else read into x and y.
    bool Same(const StackUseFile_PathOne& a, int takeA, const StackUseFile_PathOne& b, int takeB,
              std::vector<std::uint64_t>& x, std::vector<std::uint64_t>& y) {
        // Lengths are settled before any file is touched; halves of unequal length cannot match.
        const std::int64_t na = takeA < 0 ? a.nodeCount : std::int64_t(takeA) + 1;
        const std::int64_t nb = takeB < 0 ? b.nodeCount : std::int64_t(takeB) + 1;
        if (na != nb) return false;
        // The larger number first: growing the table of held files moves its entries.
        Held(std::max(a.fileNo, b.fileNo));
        // Both calls now find their slots in place, so neither pointer is invalidated by the
        // other.
        const std::string* ha = Held(a.fileNo);
        const std::string* hb = Held(b.fileNo);
        if (ha && hb && na >= 0 && a.offset >= 0 && b.offset >= 0 &&
            std::uint64_t(a.offset) + 8 * std::uint64_t(na) <= ha->size() &&
            std::uint64_t(b.offset) + 8 * std::uint64_t(nb) <= hb->size())
            return std::memcmp(ha->data() + a.offset, hb->data() + b.offset, std::size_t(na) * 8) == 0;
        x.clear(), y.clear();
        return Read(a, x, takeA) && Read(b, y, takeB) && x == y;
    }

private:
    // Whether the open file is still the one its name gives: a row reads
    // what opening the name would give, so a removed or replaced file is not
    // read through a handle kept from an earlier row.
    bool StillNamed() const {
        // A handle goes on reading a file whose name was removed or given to another file. Device
        // and inode of the name are therefore compared with those of the handle; a difference
        // makes For open the name anew.
        struct stat named {}, open {};
        return ::stat(PathFileName(folder_, open_, extension_).c_str(), &named) == 0 &&
               ::fstat(fileno(file_), &open) == 0 && named.st_dev == open.st_dev && named.st_ino == open.st_ino;
    }
    const std::string* Held(int fileNo) {
        if (fileNo < 0 || budget_ == 0) return nullptr;
        if (std::size_t(fileNo) >= held_.size()) held_.resize(std::size_t(fileNo) + 1);
        auto& slot = held_[std::size_t(fileNo)];
        if (!slot.tried) {
            // Set before the attempt, so a file that is missing or too large is tried once per
            // reader and not at each read.
            slot.tried = true;
            std::error_code ec;
            const auto size = fs::file_size(PathFileName(folder_, fileNo, extension_), ec);
            // Files are held first come, first served: of 64 MiB, a 40 MiB file leaves 24 MiB, and
            // a 30 MiB file met later is read through the handle instead.
            if (!ec && size <= budget_) {
                try {
                    slot.bytes = platform::ReadFileWhole(PathFileName(folder_, fileNo, extension_));
                    slot.ok = true;
                    budget_ -= slot.bytes.size();
                } catch (const std::exception&) {
                    slot.ok = false;
                }
            }
        }
        return slot.ok ? &slot.bytes : nullptr;
    }
    struct Held_ {
        bool tried = false, ok = false;
        std::string bytes;
    };
    fs::path folder_;
    const char* extension_;
    std::FILE* file_ = nullptr;
    int open_ = -1;
    std::size_t budget_;
    bool followPath_;
    std::vector<Held_> held_;
};

namespace {

// Join also uses this figure as the limit for its array of callee ids and for each of the two
// tables of prints.
constexpr std::size_t kJoinMemory = std::size_t(64) << 20;  // per direction

}  // namespace

StackPathSearch::StackPathSearch() = default;
StackPathSearch::~StackPathSearch() = default;

void StackPathSearch::ForgetReadBack() {
    // GetPathNodes uses these readers under the same lock, so none is destroyed in the middle of a
    // read. Call this before path files are rewritten or replaced.
    std::lock_guard<std::mutex> guard(readBackLock_);
    readBack_[0].reset();
    readBack_[1].reset();
}

bool ReadPath(std::FILE* file, const StackUseFile_PathOne& record, std::vector<std::uint64_t>& out, int take) {
    const std::int64_t count = take < 0 ? record.nodeCount : std::int64_t(take) + 1;
    // No ids to read is a success that leaves out as it was; a negative count is a failure.
    if (count <= 0) return count == 0;
    if (record.offset < 0 || fseeko(file, record.offset, SEEK_SET) != 0) return false;
    const std::size_t start = out.size();
    try {
        out.resize(start + static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
    if (std::fread(out.data() + start, 8, static_cast<std::size_t>(count), file) != static_cast<std::size_t>(count)) {
        // A short read gives back the earlier length, so no half-read ids remain behind those the
        // caller already had.
        out.resize(start);
        return false;
    }
    return true;
}

bool StackPathSearch::OpenWriteFile(const PathFileSet& set, const char* extension) {
    // Also serves the change to the next file: the earlier one is closed first, and the offset
    // starts at 0 because mode "wb" empties the file.
    CloseWriteFile();
    write_ = std::fopen(PathFileName(set.folder, fileNo_, extension).c_str(), "wb");
    writeOffset_ = 0;
    return write_ != nullptr;
}

void StackPathSearch::CloseWriteFile() {
    if (write_) std::fclose(write_);
    // Clearing the pointer allows a second call, and makes WritePath refuse to write while no file
    // is open.
    write_ = nullptr;
}

bool StackPathSearch::WritePath(CallStackPath& path, PathFileSet& set, bool callers) {
    // The search runs outward from the root. Turned round, a caller half is stored outermost
    // caller first and root last, which the join and the read-back rely on.
    if (callers) std::reverse(path.ids.begin(), path.ids.end());
    if (writeBroken_) return false;
    // With pathsPerFile 3, file 0 takes halves 1 to 3 and file 1 halves 4 to 7, since the half
    // that opens a file is not counted. Readers go by the record's file number and offset, not by
    // this count.
    if (++perFile_ > pathsPerFile) {
        ++fileNo_;
        perFile_ = 0;
        // A file that does not open ends the build: nothing is written to a closed file.
        if (!OpenWriteFile(set, callers ? kPrevExtension : kNextExtension)) {
            writeBroken_ = true;
            return false;
        }
    }
    if (!write_) return false;
    StackUseFile_PathOne record;
    record.fileNo = fileNo_;
    record.stackTotal = path.total;
    record.nodeCount = static_cast<std::int32_t>(path.ids.size());
    record.offset = writeOffset_;
    try {
        // The record is added before the ids are written, and taken back if the write fails, so
        // the index names no half that is missing from its file.
        set.index.push_back(record);
    } catch (const std::bad_alloc&) {
        return true;  // this half is dropped, the search goes on
    }
    if (std::fwrite(path.ids.data(), 8, path.ids.size(), write_) != path.ids.size()) {
        set.index.pop_back();
        // After a partial write the file's end no longer matches writeOffset_, so every later half
        // is refused as well.
        writeBroken_ = true;
        return false;
    }
    // Offsets count bytes: a half of three ids moves the next one 24 bytes on.
    writeOffset_ += std::int64_t(8) * std::int64_t(path.ids.size());
    return true;
}

// Searches one direction and writes what it found. Returns 1 when done, 2 when cancelled, 3 when a
// write failed or the user chose to stop, -1 when memory ran out; MakePathList passes anything but
// 1 on.
int StackPathSearch::SearchHalves(bool callers) {
    StackHalfSearch half;
    half.graph = graph;
    half.start = root;
    half.callers = callers;
    half.levelLimit = callers ? callerLimit : calleeLimit;
    half.keep = halvesKept;
    half.linkBudget = linkBudget;
    half.follows = [this, callers](const CGraphNode* from, const NodeLink& l) {
        return IsSearchedLink(from, l, callers, comparison);
    };
    half.cancelled = [this] { return Cancelled(); };
    const int d = callers ? 0 : 1;
    try {
        half.Run();
    } catch (const std::bad_alloc&) {
        // The depth reached is reported even when memory runs out. It starts from the level limit
        // in MakePathList, so the maximum can only raise it.
        deepest[d] = std::max(deepest[d], half.deepest);
        return -1;
    }
    visits[d] = half.visits;
    deepest[d] = std::max(deepest[d], half.deepest);
    // A spent budget is no failure: the flag and the log line record it, and the halves found so
    // far are written and joined as usual.
    if (half.budgetSpent) {
        budgetSpent = true;
        const std::string line = std::string("<call_stack_use_view::MakePathList> ") + (callers ? "caller" : "callee") +
                                 " halves: search budget of " + std::to_string(linkBudget) +
                                 " link visits spent: the paths are the largest found";
        log ? log(line) : WriteLog("%s", line.c_str());
    }
    if (half.wasCancelled) return 2;
    PathFileSet& set = callers ? prev : next;
    for (CallStackPath& path : half.halves) {
        if (!WritePath(path, set, callers)) return 3;
        // Testing for equality keeps the question from coming back with each further half. The
        // callee side asks if the caller side did not, counting both: with a threshold of 1000 and
        // 600 caller halves, it asks at the 400th callee half.
        const bool ask = callers ? prev.index.size() == questionThreshold
                                 : !asked_ && prev.index.size() + next.index.size() == questionThreshold;
        if (ask) {
            asked_ = true;
            // Without a callback the search goes on as if the answer were yes.
            if (askGoOn && !askGoOn()) return 3;
        }
    }
    return 1;
}

// Checks that each index record lies inside its file and that each list entry names existing
// halves. It compares numbers and file sizes alone; the ids in the files are not read.
bool StackPathSearch::RestoredListFits(std::string& why) const {
    const PathFileSet* sets[2] = {&prev, &next};
    const char* extensions[2] = {kPrevExtension, kNextExtension};
    for (int s = 0; s < 2; ++s) {
        std::vector<std::uintmax_t> sizes;
        for (const StackUseFile_PathOne& r : sets[s]->index) {
            if (r.fileNo < 0 || r.nodeCount < 0 || r.offset < 0) {
                why = "an index record out of range";
                return false;
            }
            if (std::size_t(r.fileNo) >= sizes.size()) {
                // The limit comes before the resize, so a damaged number cannot ask for a huge
                // table of sizes.
                if (r.fileNo > 1 << 20) return why = "a file number out of range", false;
                const std::size_t from = sizes.size();
                sizes.resize(std::size_t(r.fileNo) + 1);
                // Fills the sizes of all file numbers up to this one, so each file is asked for
                // its size once, however many records name it.
                for (std::size_t n = from; n < sizes.size(); ++n) {
                    std::error_code ec;
                    const auto size = fs::file_size(PathFileName(sets[s]->folder, int(n), extensions[s]), ec);
                    // A missing file counts as empty, so a record with nodes in it fails the next
                    // test.
                    sizes[n] = ec ? 0 : size;
                }
            }
            // An offset of 16 with 3 nodes needs a file of at least 16 + 24 = 40 bytes.
            if (std::uintmax_t(r.offset) + 8 * std::uintmax_t(r.nodeCount) > sizes[std::size_t(r.fileNo)]) {
                why = "a half path beyond its file";
                return false;
            }
        }
    }
    for (const CallStackUseFile_Both& e : list) {
        auto fits = [](int index, int take, const std::vector<StackUseFile_PathOne>& of) {
            // Index -1 stands for no half and must come with take -1. Otherwise take is a
            // position, so it has to lie below the node count: a half of 4 nodes allows -1 to 3.
            if (index == -1) return take == -1;
            return index >= 0 && std::size_t(index) < of.size() && take >= -1 && take < of[std::size_t(index)].nodeCount;
        };
        if (!fits(e.prevIndex, e.prevTake, prev.index) || !fits(e.nextIndex, e.nextTake, next.index)) {
            why = "a path naming a half that is not there";
            return false;
        }
    }
    return true;
}

// Builds the list for root, or keeps a restored one that passes its check. Returns 1 when the list
// is ready, 0 for a flagged root in comparison, 2 when cancelled, 3 when there is no root, a file
// failed or the user stopped, and -1 when memory ran out or a half could not be read.
int StackPathSearch::MakePathList(const fs::path& folder) {
    // The files are about to be rewritten, so handles kept from an earlier list go first.
    ForgetReadBack();
    fileNo_ = 0;
    perFile_ = 0;
    writeBroken_ = false;
    visits[0] = visits[1] = 0;
    deepest[0] = callerLimit;
    deepest[1] = calleeLimit;
    std::error_code ec;
    // A folder that exists already is fine, and a failure is not looked at here: it shows when the
    // first path file does not open.
    fs::create_directory(folder, ec);
    if (keepRestored && projectVersion != "2.0") {
        // The restored records carry file numbers and no folder, so both sets must point at the
        // folder before their files can be checked.
        prev.folder = next.folder = folder;
        std::string why;
        if (RestoredListFits(why)) return 1;
        // A damaged project copy is not shown: the list is searched anew.
        const std::string line = "<call_stack_use_view::MakePathList> restored stack paths dropped: " + why;
        log ? log(line) : WriteLog("%s", line.c_str());
    }
    if (!root) return 3;
    // The list and halves of an earlier root are built anew: their memory
    // goes before the new ones take theirs.
    std::vector<CallStackUseFile_Both>().swap(list);
    const bool flaggedRoot = comparison && (root->flags & (0x2000u | 0x10000u));

    prev.folder = folder;
    // Swapping with an empty vector releases the memory; clear would keep the capacity.
    std::vector<StackUseFile_PathOne>().swap(prev.index);
    asked_ = false;
    budgetSpent = false;
    if (!OpenWriteFile(prev, kPrevExtension)) return 3;
    // A flagged root is not searched: the result stays 0 and is returned below, after the empty
    // file is closed, with an empty list.
    int result = flaggedRoot ? 0 : SearchHalves(true);
    CloseWriteFile();
    next.folder = folder;
    if (result != 1) return result;

    // Callee files are numbered from 0 again; the extension tells the two sets apart in the shared
    // folder.
    fileNo_ = 0;
    perFile_ = 0;
    writeBroken_ = false;
    std::vector<StackUseFile_PathOne>().swap(next.index);
    if (!OpenWriteFile(next, kNextExtension)) return 3;
    result = SearchHalves(false);
    CloseWriteFile();
    if (result != 1) return result;

    // A root with neither callers nor callees still gets a row: a caller half holding the root
    // alone. With a frame of 32 bytes the list then has one entry of sum 32 and one node.
    if (prev.index.empty() && next.index.empty()) {
        fileNo_ = 0;
        perFile_ = 0;
        if (!OpenWriteFile(prev, kPrevExtension)) return 3;
        CallStackPath alone{std::max(root->stackSize, 0), {root->key}};
        const bool written = WritePath(alone, prev, true);
        CloseWriteFile();
        if (!written) return 3;
    }
    return Join(*root);
}

namespace {

// A large work array is faulted in by the huge page where the system allows
// it (one fault per 2 MiB instead of per 4 KiB).
void AskHugePages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
    // The start is rounded up and the end down, so advice covers whole 2 MiB blocks inside the
    // array: one reaching from 1 MiB to 7 MiB is advised from 2 to 6.
    const auto from = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
    // A small array may hold no whole block. The result is ignored, because this is a hint and the
    // array works without it.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Largest sum first, equal sums in (prevIndex, nextIndex) order, the order
// the entries were made in, so a stable sort's result without its buffer of
// the list's size. With few distinct sums the entries are first dealt into
// one bucket per sum in place, and only the buckets are sorted.
void SortBySum(std::vector<CallStackUseFile_Both>& v) {
    auto before = [](const CallStackUseFile_Both& a, const CallStackUseFile_Both& b) {
        if (a.stackSum != b.stackSum) return a.stackSum > b.stackSum;
        if (a.prevIndex != b.prevIndex) return a.prevIndex < b.prevIndex;
        return a.nextIndex < b.nextIndex;
    };
    if (v.size() < 4096) return std::sort(v.begin(), v.end(), before);
    const auto [low, high] = std::minmax_element(v.begin(), v.end(), [](const auto& a, const auto& b) {
        return a.stackSum < b.stackSum;
    });
    const std::int32_t top = high->stackSum;
    // Taken in 64 bits, because the difference of two 32-bit sums can exceed 32 bits.
    const std::uint64_t buckets = std::uint64_t(std::int64_t(top) - low->stackSum) + 1;
    // Buckets pay off when sums repeat: 16000 entries are dealt into at most 1000 buckets, and
    // more distinct values than that go to the plain sort.
    if (buckets > v.size() / 16) return std::sort(v.begin(), v.end(), before);
    // Bucket 0 belongs to the largest sum, which gives the descending order.
    auto bucketOf = [top](const CallStackUseFile_Both& e) { return std::size_t(std::int64_t(top) - e.stackSum); };
    std::vector<std::size_t> end(buckets, 0), next(buckets, 0);
    for (const CallStackUseFile_Both& e : v) ++end[bucketOf(e)];
    std::size_t at = 0;
    // end holds counts up to here and run ends afterwards: counts 2 and 3 give next 0 and 2, end 2
    // and 5.
    for (std::size_t b = 0; b < buckets; ++b) next[b] = at, at += end[b], end[b] = at;
    for (std::size_t b = 0; b < buckets; ++b) {
        while (next[b] < end[b]) {
            // An entry already in its bucket is passed over; any other is swapped to the next free
            // place of its own bucket, and the entry received is looked at next. Each swap settles
            // one entry, so the loop ends after at most one swap per entry.
            const std::size_t t = bucketOf(v[next[b]]);
            if (t == b) ++next[b];
            else std::swap(v[next[b]], v[next[t]++]);
        }
    }
    // The dealing mixes the entries inside a bucket; sorting each run brings back the index order
    // among equal sums.
    for (std::size_t b = 0, from = 0; b < buckets; from = end[b], ++b)
        std::sort(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(end[b]), before);
}

// The entries `each` makes, largest sum first and equal sums in the order
// made, the order SortBySum gives. `each(visit)` calls visit for every entry
// in the order made and returns 1, or what stopped it; it runs three times
// (the range of the sums, the size of each sum's run, the placing), so no
// sort and no second buffer of the list's size is needed. Sums spread
// wider than the entries are sorted instead.
template <typename Each>
int FillBySum(std::vector<CallStackUseFile_Both>& work, const Each& each) {
    // First run: count and range. each must yield the same entries in the same order every time,
    // since the later runs place them by what this one and the next counted.
    std::size_t count = 0;
    std::int32_t low = std::numeric_limits<std::int32_t>::max(), high = std::numeric_limits<std::int32_t>::min();
    int r = each([&](const CallStackUseFile_Both& e) {
        ++count;
        low = std::min(low, e.stackSum), high = std::max(high, e.stackSum);
    });
    if (r != 1) return r;
    const std::uint64_t buckets = count ? std::uint64_t(std::int64_t(high) - low) + 1 : 0;
    work.clear();
    // 4000 entries may use up to 4000 / 4 + 1024 = 2024 counters. Beyond that the entries are
    // collected and sorted, which needs them made in index order to give the same result.
    if (buckets > count / 4 + 1024) {
        r = each([&](const CallStackUseFile_Both& e) { work.push_back(e); });
        if (r == 1) SortBySum(work);
        return r;
    }
    // One slot more than buckets: counts go one place up, so that adding them gives each run's
    // start. For sums 50, 30, 50 the start for 50 is 0 and the start for 30 is 2.
    std::vector<std::size_t> at(std::size_t(buckets) + 1, 0);
    r = each([&](const CallStackUseFile_Both& e) { ++at[std::size_t(std::int64_t(high) - e.stackSum) + 1]; });
    if (r != 1) return r;
    for (std::size_t b = 1; b < at.size(); ++b) at[b] += at[b - 1];
    work.resize(count);
    // Each placing moves the start of its run on, so equal sums stay in the order made. If this
    // run is stopped, work is only partly filled and must not be used.
    return each([&](const CallStackUseFile_Both& e) { work[at[std::size_t(std::int64_t(high) - e.stackSum)]++] = e; });
}

}  // namespace

// Pairs each caller half with each callee half, cuts a pair where a function comes up again, sorts
// by stack sum, drops repeated neighbours and stores the result in list. Returns 1 when done, 2
// when cancelled, -1 when memory ran out or a half did not read; list is replaced only once the
// sorted entries are complete.
int StackPathSearch::Join(CGraphNode& rootNode) {
    std::vector<CallStackUseFile_Both> work;
    HalfReader prevFiles(prev.folder, kPrevExtension, kJoinMemory), nextFiles(next.folder, kNextExtension, kJoinMemory);
    try {
        // One entry per pair at most: sized once, no copies while it grows.
        const std::size_t pairs = !prev.index.empty() && !next.index.empty() ? prev.index.size() * next.index.size()
                                                                             : prev.index.size() + next.index.size();
        try {
            work.reserve(pairs);
            AskHugePages(work.data(), work.capacity() * sizeof(CallStackUseFile_Both));
        } catch (const std::bad_alloc&) {
            // grows as far as memory allows
        } catch (const std::length_error&) {
        }
        if (!prev.index.empty() && !next.index.empty()) {
            // Per callee half: the first position (from 1) whose node it met
            // before (from 1), or its length. What is left per pair is the
            // look-up of its nodes in the caller half, kept sorted.
            const std::size_t calleeHalves = next.index.size();
            std::vector<std::uint32_t> ownRepeat(calleeHalves);
            std::vector<std::uint64_t> before, sortedBefore, after;
            // The callee halves are read once into one array when they fit
            // in the join's memory, else once per pair.
            std::uint64_t calleeIds = 0;
            for (const StackUseFile_PathOne& n : next.index) calleeIds += std::uint64_t(std::max(n.nodeCount, 0));
            // Each id costs 16 bytes: 8 for itself, 4 in tails and 4 in numbers. The limit of 64
            // MiB thus allows 4194304 callee ids.
            const bool flat = calleeIds * 16 <= kJoinMemory;
            std::vector<std::uint64_t> halves;
            std::vector<std::size_t> starts;
            // Per position of the array: the stack sizes of the half's
            // positions 1 to it added up, which a cut join takes.
            std::vector<std::int32_t> tails;
            if (flat) {
                halves.reserve(std::size_t(calleeIds));
                tails.reserve(std::size_t(calleeIds));
                starts.reserve(calleeHalves + 1);
            }
            const std::uint64_t* half = nullptr;
            std::size_t halfLength = 0;
            // Points half and halfLength at callee half j. When the halves are not in one array,
            // the pointer leads into after and holds until the next call.
            auto calleeHalf = [&](std::size_t j) {
                if (flat) {
                    half = halves.data() + starts[j];
                    halfLength = starts[j + 1] - starts[j];
                    return true;
                }
                after.clear();
                if (!nextFiles.Read(next.index[j], after, -1)) return false;
                half = after.data(), halfLength = after.size();
                return true;
            };
            {
                std::unordered_set<std::uint64_t> met;
                for (std::size_t j = 0; j < calleeHalves; ++j) {
                    if (Cancelled()) return 2;
                    after.clear();
                    if (!nextFiles.Read(next.index[j], after, -1)) return -1;
                    if (flat) {
                        // One more start is added after the loop, so the length of the last half
                        // can be taken as a difference too.
                        starts.push_back(halves.size());
                        halves.insert(halves.end(), after.begin(), after.end());
                        // Position k: the steps up to k-1 and the frame at k, where the join cuts.
                        std::int32_t steps = 0;
                        for (std::size_t k = 0; k < after.size(); ++k) {
                            // For a half R, A, B with steps of 10 and 20 and frames of 8 and 16 at
                            // A and B, tails become 0, 8 and 10 + 16 = 26.
                            tails.push_back(k ? steps + HalfStep(graph, after.data(), k, true) : 0);
                            if (k) steps += HalfStep(graph, after.data(), k, false);
                        }
                    }
                    met.clear();
                    std::size_t k = 1;
                    // R, A, B, A stops at k = 3; a half without a repeat runs to its length. R at
                    // position 0 is not entered, because repeatOf finds the root through the
                    // caller half, which ends on it.
                    for (; k < after.size() && met.insert(after[k]).second; ++k) {
                    }
                    ownRepeat[j] = static_cast<std::uint32_t>(k);
                }
                if (flat) starts.push_back(halves.size());
            }
            // A caller half that starts and ends on the root closes there and
            // counts its frame; joined to callees the root is passed through,
            // entered by its step instead.
            std::vector<std::int32_t> reentered(prev.index.size(), 0);
            for (std::size_t i = 0; i < prev.index.size(); ++i) {
                if (Cancelled()) return 2;
                before.clear();
                if (!prevFiles.Read(prev.index[i], before, -1)) return -1;
                // Such a half is a cycle through the root. With a frame of 40 and a step of 24,
                // its total is 16 too high for a path that goes on into a callee.
                if (before.size() > 1 && before.front() == before.back())
                    reentered[i] = HalfStep(graph, before.data(), before.size() - 1, true) -
                                   HalfStep(graph, before.data(), before.size() - 1, false);
            }
            // With the callee halves in one array, each of their nodes gets a
            // number, and a caller half stamps the numbers of its nodes: the
            // look-up of a callee node in the caller half is then one load.
            std::vector<std::uint32_t> numbers, stamps;
            std::unordered_map<std::uint64_t, std::uint32_t> numberOf;
            std::uint32_t stamp = 0;
            if (flat) {
                numbers.reserve(halves.size());
                // Ids are numbered 0, 1, 2 in the order met; an id seen before keeps its number,
                // since try_emplace leaves an existing entry alone.
                for (std::uint64_t id : halves)
                    numbers.push_back(numberOf.try_emplace(id, std::uint32_t(numberOf.size())).first->second);
                stamps.assign(numberOf.size(), 0);
            }
            // Loads caller half i and prepares the look-up. repeatOf works on whichever half was
            // read last, so this has to run before it for each i.
            auto readCaller = [&](std::size_t i) {
                before.clear();
                if (!prevFiles.Read(prev.index[i], before, -1)) return false;
                if (flat) {
                    // Stamps start at 1 because 0 means never stamped. A new value for each caller
                    // half makes the older stamps void without clearing the array.
                    stamp = std::uint32_t(i) + 1;
                    for (std::uint64_t id : before)
                        if (const auto found = numberOf.find(id); found != numberOf.end()) stamps[found->second] = stamp;
                } else {
                    sortedBefore = before;
                    std::sort(sortedBefore.begin(), sortedBefore.end());
                }
                return true;
            };
            // Where the callee half (calleeHalf(j) read) meets a node of the
            // caller half, or one of its own, again; -1 nowhere.
            auto repeatOf = [&](std::size_t j) {
                int repeat = -1;
                if (before.empty()) return repeat;
                // Positions from the callee half's own repeat on need no look-up: the path is cut
                // there at the latest.
                const std::size_t own = std::min<std::size_t>(ownRepeat[j], halfLength);
                if (flat) {
                    const std::uint32_t* number = numbers.data() + starts[j];
                    for (std::size_t k = 1; k < own && repeat < 0; ++k)
                        if (stamps[number[k]] == stamp) repeat = int(k);
                }
                for (std::size_t k = 1; !flat && k < own && repeat < 0; ++k)
                    if (std::binary_search(sortedBefore.begin(), sortedBefore.end(), half[k])) repeat = int(k);
                // The own repeat decides when no earlier position meets a caller node; equal to
                // the length, it means there is none.
                if (repeat < 0 && own < halfLength) repeat = int(own);
                // Caller half R, A, R with callee half R, A, B meets A at position 1, but the
                // caller half has already closed on the root. The cut moves to 0, so the path
                // stays R, A, R.
                if (repeat == 1 && half[0] == before[0]) repeat = 0;
                return repeat;
            };
            // Uncut, the root is counted in both halves and taken off once: totals 100 and 70 with
            // a root frame of 20 give 150, and 3 and 4 nodes give 6. Cut at position 2, the same
            // caller half gives 3 + 2 = 5 nodes, and its sum takes the callee steps up to the cut.
            auto entryOf = [&](std::size_t i, std::size_t j, int repeat) {
                const StackUseFile_PathOne& p = prev.index[i];
                const StackUseFile_PathOne& n = next.index[j];
                CallStackUseFile_Both e;
                e.stackSum = p.stackTotal + n.stackTotal;
                e.nodeSum = p.nodeCount + n.nodeCount;
                e.prevIndex = static_cast<std::int32_t>(i);
                e.nextIndex = static_cast<std::int32_t>(j);
                if (repeat >= 0) {
                    std::int32_t tail = 0;
                    if (flat) tail = tails[starts[j] + std::size_t(repeat)];
                    else
                        for (int k = 1; k <= repeat; ++k) tail += HalfStep(graph, half, std::size_t(k), k == repeat);
                    e.nextTake = repeat;
                    // With repeat 0 the path ends on the root where the caller half closes, so the
                    // frame counted there stays; past the root the correction applies.
                    e.stackSum = p.stackTotal + tail - (repeat > 0 ? reentered[i] : 0);
                    e.nodeSum = p.nodeCount + repeat;
                } else if (n.nodeCount > 0) {
                    // The root ends the one half and starts the other.
                    e.stackSum -= std::max(rootNode.stackSize, 0) + reentered[i];
                    e.nodeSum -= 1;
                }
                return e;
            };
            if (flat) {
                // The repeats first, one byte per pair (position + 1, 0 for
                // none, 255 looked for again); the entries then come from them.
                constexpr std::uint8_t kLookAgain = 255;
                // FillBySum makes the entries up to three times. Finding the cuts once beforehand
                // spares reading the caller files and the look-ups in each of those runs.
                std::vector<std::uint8_t> repeats(pairs);
                for (std::size_t i = 0; i < prev.index.size(); ++i) {
                    if (!readCaller(i)) return -1;
                    for (std::size_t j = 0; j < calleeHalves; ++j) {
                        if (Cancelled()) return 2;
                        calleeHalf(j);
                        const int repeat = repeatOf(j);
                        // Positions up to 253 fit as 1 to 254; from 254 on the byte says 255 and
                        // the cut is worked out again when needed.
                        repeats[i * calleeHalves + j] = repeat + 1 < kLookAgain ? std::uint8_t(repeat + 1) : kLookAgain;
                    }
                }
                std::size_t callerRead = SIZE_MAX;
                const int r = FillBySum(work, [&](const auto& visit) {
                    for (std::size_t i = 0; i < prev.index.size(); ++i) {
                        if (Cancelled()) return 2;
                        for (std::size_t j = 0; j < calleeHalves; ++j) {
                            int repeat = int(repeats[i * calleeHalves + j]) - 1;
                            if (repeat + 1 == kLookAgain) {
                                // The caller half is read again at most once for consecutive pairs
                                // of the same i, however many of them need a new look.
                                if (callerRead != i && !readCaller(i)) return -1;
                                callerRead = i;
                                calleeHalf(j);
                                repeat = repeatOf(j);
                            }
                            const CallStackUseFile_Both e = entryOf(i, j, repeat);
                            // The pair loop without the array drops entries with no nodes in the
                            // same way, so both give the same list.
                            if (e.nodeSum != 0) visit(e);
                        }
                    }
                    return 1;
                });
                if (r != 1) return r;
            } else {
                for (std::size_t i = 0; i < prev.index.size(); ++i) {
                    if (!readCaller(i)) return -1;
                    for (std::size_t j = 0; j < calleeHalves; ++j) {
                        if (Cancelled()) return 2;
                        if (!calleeHalf(j)) return -1;
                        const CallStackUseFile_Both e = entryOf(i, j, repeatOf(j));
                        if (e.nodeSum != 0) work.push_back(e);
                    }
                }
                // Sorted after collecting: making the entries several times, as FillBySum does,
                // would read the files for every pair each time.
                SortBySum(work);
            }
        } else {
            // With one side empty each half is a path by itself, and the sum and node count of its
            // record are taken unchanged.
            const bool callers = !prev.index.empty();
            const auto& index = callers ? prev.index : next.index;
            const int r = FillBySum(work, [&](const auto& visit) {
                for (std::size_t i = 0; i < index.size(); ++i) {
                    if (Cancelled()) return 2;
                    CallStackUseFile_Both e;
                    e.stackSum = index[i].stackTotal;
                    e.nodeSum = index[i].nodeCount;
                    (callers ? e.prevIndex : e.nextIndex) = static_cast<std::int32_t>(i);
                    visit(e);
                }
                return 1;
            });
            if (r != 1) return r;
        }
        // Repeats go in place; the list takes the vector.
        std::size_t kept = 0;
        SameCheck check{prevFiles, nextFiles, {}, {}, {}, {}, {}};
        // Needs the readers and both indexes as the search left them; IsSamePath below uses the
        // prints to avoid most id comparisons.
        MakePrints(check);
        for (std::size_t i = 0; i < work.size(); ++i) {
            if (Cancelled()) return 2;
            const CallStackUseFile_Both& e = work[i];
            // The two numbers are compared before IsSamePath, which may read files. The entry is
            // compared with the last one kept, and kept never passes i, so no entry is overwritten
            // before it was looked at.
            if (kept == 0 || e.stackSum != work[kept - 1].stackSum || e.nodeSum != work[kept - 1].nodeSum ||
                !IsSamePath(work[kept - 1], e, check))
                work[kept++] = e;
        }
        work.resize(kept);
        list = std::move(work);
        // With the library's call sites a step's bytes depend on where the
        // code before it runs, which the halves' sums cannot know: each path
        // is counted whole, as the whole-program chains are.
        if (graph && !graph->callSites.empty()) {
            CallStackPath path;
            for (std::size_t row = 0; row < list.size(); ++row) {
                if (Cancelled()) return 2;
                // Reads through list and takes readBackLock_, so list must already be set and the
                // lock must not be held here.
                if (!GetPathNodes(row, path)) return -1;
                std::int32_t total = 0;
                for (std::int32_t b : ChainStepBytes(*graph, path.ids)) total += b;
                list[row].stackSum = total;
            }
            // The recount changed the sums, so the order made above no longer holds.
            SortBySum(list);
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return 1;
}

namespace {

std::uint64_t MixId(std::uint64_t h, std::uint64_t id) {
    // The earlier value goes into each step, so the order of the ids matters and not just their
    // set. Equal prints are no proof of equal ids; IsSamePath still compares the ids then.
    h ^= id + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 29);
}

}  // namespace

void StackPathSearch::MakePrints(SameCheck& check) const {
    // The ids of a half, from its held file or read; false when it does not read.
    std::vector<std::uint64_t> ids;
    // Gives the ids in place when the file is held, else from the ids vector, which the next call
    // overwrites.
    auto idsOf = [&ids](HalfReader& files, const StackUseFile_PathOne& r, const std::uint64_t*& at) {
        if ((at = files.View(r))) return true;
        ids.clear();
        at = ids.data();
        return files.Read(r, ids, -1) && (at = ids.data(), true);
    };
    const std::uint64_t* at = nullptr;
    // Only when they fit beside the list; a half that does not read leaves none.
    if (prev.index.size() * 8 <= kJoinMemory) {
        // One print per whole caller half: the comparison takes caller halves whole, so no
        // positions inside them are needed.
        check.prevPrints.resize(prev.index.size());
        for (std::size_t i = 0; i < prev.index.size(); ++i) {
            if (!idsOf(check.prevFiles, prev.index[i], at)) {
                // An empty table switches the shortcut off: IsSamePath then goes straight to the
                // ids, slower but with the same answer.
                check.prevPrints.clear();
                break;
            }
            std::uint64_t h = 0;
            for (std::int32_t k = 0; k < prev.index[i].nodeCount; ++k) h = MixId(h, at[k]);
            check.prevPrints[i] = h;
        }
    }
    std::uint64_t calleeIds = 0;
    for (const StackUseFile_PathOne& n : next.index) calleeIds += std::uint64_t(std::max(n.nodeCount, 0));
    if (calleeIds * 8 <= kJoinMemory) {
        check.nextPrints.resize(std::size_t(calleeIds));
        check.nextStarts.resize(next.index.size());
        std::size_t filled = 0;
        for (std::size_t j = 0; j < next.index.size(); ++j) {
            if (!idsOf(check.nextFiles, next.index[j], at)) {
                check.nextPrints.clear();
                check.nextStarts.clear();
                break;
            }
            check.nextStarts[j] = filled;
            std::uint64_t h = 0;
            // Each position keeps the print of the ids up to it, so a cut half has one ready: a
            // half starting at slot 10 and taken up to position 2 has its print in slot 12.
            for (std::int32_t k = 0; k < next.index[j].nodeCount; ++k) check.nextPrints[filled++] = h = MixId(h, at[k]);
        }
    }
}

// Tells whether two entries give the same path, the cheap tests first: caller totals and lengths,
// equal indexes, prints, then the ids. Join has already found the stack sums and node sums equal.
bool StackPathSearch::IsSamePath(const CallStackUseFile_Both& a, const CallStackUseFile_Both& b, SameCheck& check) const {
    auto prevOf = [&](const CallStackUseFile_Both& e) -> const StackUseFile_PathOne* {
        return e.prevIndex >= 0 && std::size_t(e.prevIndex) < prev.index.size() ? &prev.index[std::size_t(e.prevIndex)]
                                                                                  : nullptr;
    };
    const StackUseFile_PathOne *pa = prevOf(a), *pb = prevOf(b);
    if ((pa == nullptr) != (pb == nullptr)) return false;
    if (pa && (pa->stackTotal != pb->stackTotal || pa->nodeCount != pb->nodeCount)) return false;
    for (bool callers : {true, false}) {
        // The same half taken alike needs no reading.
        if (callers ? a.prevIndex == b.prevIndex : (a.nextIndex == b.nextIndex && a.nextTake == b.nextTake)) continue;
        const int ia = callers ? a.prevIndex : a.nextIndex, ib = callers ? b.prevIndex : b.nextIndex;
        const auto& of = callers ? prev.index : next.index;
        if (std::max(ia, ib) >= 0 && std::size_t(std::max(ia, ib)) >= of.size()) return false;
        if (ia < 0 || ib < 0) {
            // No half is the empty half.
            const int other = ia < 0 ? ib : ia, take = callers ? -1 : (ia < 0 ? b.nextTake : a.nextTake);
            // An entry without a half matches one whose half adds no nodes; a take of 0 already
            // adds one node, so it differs.
            if (other >= 0 && (take < 0 ? of[std::size_t(other)].nodeCount : take + 1) != 0) return false;
            continue;
        }
        if (callers && !check.prevPrints.empty() &&
            check.prevPrints[std::size_t(ia)] != check.prevPrints[std::size_t(ib)])
            return false;
        if (!callers && !check.nextPrints.empty()) {
            const std::int64_t na = a.nextTake < 0 ? of[std::size_t(ia)].nodeCount : std::int64_t(a.nextTake) + 1;
            const std::int64_t nb = b.nextTake < 0 ? of[std::size_t(ib)].nodeCount : std::int64_t(b.nextTake) + 1;
            // The lengths have to agree before the prints are looked up, since each print stands
            // for a given number of ids.
            if (na != nb) return false;
            // The print at the last position taken covers all ids before it. With no ids there is
            // no such position, hence the test for na > 0.
            if (na > 0 && check.nextPrints[check.nextStarts[std::size_t(ia)] + std::size_t(na - 1)] !=
                              check.nextPrints[check.nextStarts[std::size_t(ib)] + std::size_t(nb - 1)])
                return false;
        }
        if (!(callers ? check.prevFiles : check.nextFiles)
                 .Same(of[std::size_t(ia)], callers ? -1 : a.nextTake, of[std::size_t(ib)], callers ? -1 : b.nextTake,
                       check.a, check.b))
            return false;
    }
    return true;
}

// Rebuilds the ids of one row from its halves. False means a row or half that is not there, or a
// file that did not read; out is then left as it was.
bool StackPathSearch::GetPathNodes(std::size_t row, CallStackPath& out) const {
    if (row >= list.size()) return false;
    const CallStackUseFile_Both& e = list[row];
    std::vector<std::uint64_t> before, after;
    // A const call still changes the shared readers, both the open file and its position, so the
    // lock is held for the whole read.
    std::lock_guard<std::mutex> guard(readBackLock_);
    auto files = [this](int side) -> HalfReader& {
        const fs::path& folder = side ? next.folder : prev.folder;
        // A changed folder needs a new reader. It holds no files in memory and checks on each use
        // that the name still leads to the open file.
        if (!readBack_[side] || readBack_[side]->Folder() != folder)
            readBack_[side] = std::make_unique<HalfReader>(folder, side ? kNextExtension : kPrevExtension, 0, true);
        return *readBack_[side];
    };
    try {
        if (e.prevIndex >= 0) {
            if (std::size_t(e.prevIndex) >= prev.index.size()) return false;
            if (!files(0).Read(prev.index[std::size_t(e.prevIndex)], before, e.prevTake)) return false;
        }
        // A caller half cut short ends the path there; callees follow only when it was taken
        // whole.
        if (e.prevTake == -1 && e.nextIndex >= 0) {
            if (std::size_t(e.nextIndex) >= next.index.size()) return false;
            if (!files(1).Read(next.index[std::size_t(e.nextIndex)], after, e.nextTake)) return false;
        }
        CallStackPath path;
        path.total = e.stackSum;
        path.ids = std::move(before);
        // The callee half begins with the root that ended the caller half, so its first id is
        // skipped: A, R and R, B give A, R, B. Taken up to position 0, it adds nothing.
        if (path.ids.empty()) path.ids = std::move(after);
        else if (after.size() > 1) path.ids.insert(path.ids.end(), after.begin() + 1, after.end());
        out = std::move(path);
    } catch (const std::bad_alloc&) {
        // Out of memory gives an empty path and still returns true, so callers that need the ids
        // have to look at them.
        out = CallStackPath{};
    }
    return true;
}

// ---- archives

namespace {

// The bytes of a file as the archive's stream, telling how many are left so
// that no announced count is believed beyond them.
class ArchiveBytes : public std::streambuf {
public:
    explicit ArchiveBytes(std::string bytes) : bytes_(std::move(bytes)) {
        // The read area must point into the member, not the parameter, so it is set in the body,
        // after the bytes have moved in.
        char* begin = bytes_.data();
        setg(begin, begin, begin + bytes_.size());
    }
    std::size_t Left() const { return static_cast<std::size_t>(egptr() - gptr()); }

private:
    std::string bytes_;
};

// Boost calls the load functions with the archive alone, so the stream reaches CheckCount this
// way. It is per thread, which keeps loads on different threads apart.
thread_local const ArchiveBytes* t_reading = nullptr;

void CheckCount(std::uint64_t count, std::size_t leastBytesEach) {
    // With 100 bytes left and at least 20 per item, 5 items pass and 6 throw. Dividing instead of
    // multiplying keeps a huge count from overflowing the test.
    if (!t_reading || count > t_reading->Left() / std::max<std::size_t>(leastBytesEach, 1))
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
}

// A vector in Boost's own collection form (count, item version, the items),
// read back with its count checked against the bytes left.
template <class T, std::size_t LeastBytes>
struct Collection {
    // Not owned: the vector must outlive the save or load.
    std::vector<T>* items;
    template <class Archive>
    void save(Archive& ar, unsigned) const {
        const boost::serialization::collection_size_type count(items->size());
        const boost::serialization::item_version_type version(0);
        ar << count << version;
        for (const T& item : *items) ar << item;
    }
    template <class Archive>
    void load(Archive& ar, unsigned) {
        boost::serialization::collection_size_type count;
        boost::serialization::item_version_type version(0);
        ar >> count;
        // Archives of library version 3 and older hold no item version here, so reading one would
        // shift everything after it.
        if (ar.get_library_version() > boost::archive::library_version_type(3)) ar >> version;
        // Checked before reserve, so a damaged count throws instead of asking for that much
        // memory.
        CheckCount(count, LeastBytes);
        std::vector<T> read;
        read.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            T item;
            ar >> item;
            read.push_back(std::move(item));
        }
        // Swapped in after the last item was read: an exception on the way leaves the caller's
        // vector as it was.
        items->swap(read);
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

// The ids of a path: Boost's form of a vector of a primitive type (count, raw values).
struct IdArray {
    std::vector<std::uint64_t>* ids;
    template <class Archive>
    void save(Archive& ar, unsigned) const {
        const boost::serialization::collection_size_type count(ids->size());
        ar << count;
        if (!ids->empty()) ar << boost::serialization::make_array(ids->data(), ids->size());
    }
    template <class Archive>
    void load(Archive& ar, unsigned) {
        boost::serialization::collection_size_type count;
        ar >> count;
        CheckCount(count, 8);
        std::vector<std::uint64_t> read(count);
        // An empty path has no raw values after its count, just as save writes none.
        if (count) ar >> boost::serialization::make_array(read.data(), read.size());
        ids->swap(read);
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

template <class T>
void WriteArchive(const fs::path& file, T& top) {
    std::ostringstream bytes(std::ios::binary);
    {
        boost::archive::binary_oarchive ar(bytes);
        // The inner block ends the archive's life before the bytes are taken, so whatever it
        // writes or flushes on destruction is included.
        ar << top;
    }
    platform::WriteFileAtomic(file, bytes.str());
}

template <class T>
void ReadArchive(const fs::path& file, T& top) {
    std::string bytes = platform::ReadFileWhole(file);
    // Tested before Boost sees the bytes, so a foreign file ends in an exception that the callers
    // can report.
    if (!platform::HasBoostArchiveSignature(bytes))
        throw boost::archive::archive_exception(boost::archive::archive_exception::invalid_signature);
    ArchiveBytes stream(std::move(bytes));
    struct Reading {
        explicit Reading(const ArchiveBytes* b) { t_reading = b; }
        // Runs on an exception as well; otherwise t_reading would keep pointing at a stream that
        // no longer exists. The guard is declared after the stream, so it is destroyed first.
        ~Reading() { t_reading = nullptr; }
    } reading(&stream);
    boost::archive::binary_iarchive ar(stream);
    ar >> top;
}

}  // namespace

// Boost writes a vector of a primitive type without class information.
BOOST_CLASS_IMPLEMENTATION(IdArray, boost::serialization::object_serializable)

namespace boost::serialization {

template <class Archive>
void serialize(Archive& ar, StackUseFile_PathOne& r, unsigned) {
    // The order of the fields is the file format. They take 4 + 4 + 4 + 8 = 20 bytes, the least
    // size given to Collection for this type; a change here has to change that number too.
    ar & r.fileNo & r.stackTotal & r.nodeCount & r.offset;
}

template <class Archive>
void serialize(Archive& ar, CallStackUseFile_Both& e, unsigned) {
    // Six fields of 4 bytes make the 24 given to Collection for list entries.
    ar & e.stackSum & e.nodeSum & e.prevIndex & e.nextIndex & e.prevTake & e.nextTake;
}

template <class Archive>
void serialize(Archive& ar, CallStackPath& p, unsigned) {
    // The least size of 12 for a path is 4 bytes of total and 8 of count, with no ids.
    IdArray ids{&p.ids};
    ar & p.total & ids;
}

}  // namespace boost::serialization

void SavePathIndex(const fs::path& file, const std::vector<StackUseFile_PathOne>& index) {
    // The cast serves the pointer that saving and loading share; saving only reads through it.
    Collection<StackUseFile_PathOne, 20> top{const_cast<std::vector<StackUseFile_PathOne>*>(&index)};
    WriteArchive(file, top);
}

void LoadPathIndex(const fs::path& file, std::vector<StackUseFile_PathOne>& index) {
    Collection<StackUseFile_PathOne, 20> top{&index};
    ReadArchive(file, top);
}

void SavePathList(const fs::path& file, const std::vector<CallStackUseFile_Both>& list) {
    Collection<CallStackUseFile_Both, 24> top{const_cast<std::vector<CallStackUseFile_Both>*>(&list)};
    WriteArchive(file, top);
}

void LoadPathList(const fs::path& file, std::vector<CallStackUseFile_Both>& list) {
    Collection<CallStackUseFile_Both, 24> top{&list};
    ReadArchive(file, top);
}

void SaveStackPathListFile(const fs::path& file, const std::vector<CallStackPath>& paths) {
    Collection<CallStackPath, 12> top{const_cast<std::vector<CallStackPath>*>(&paths)};
    WriteArchive(file, top);
}

void LoadStackPathListFile(const fs::path& file, std::vector<CallStackPath>& paths) {
    Collection<CallStackPath, 12> top{&paths};
    ReadArchive(file, top);
}

// ---- how the whole-program search ended

namespace {

// Exactly one of the two member pointers is set; the other is null, and that chooses between 64
// and 32 bits on writing and reading.
struct OutcomeField {
    const char* key;
    std::int64_t StackSearchOutcome::*wide;
    std::int32_t StackSearchOutcome::*narrow;
};
// Saving and loading both run over this table, so a field added here is written and also required:
// a file without it is then refused.
constexpr OutcomeField kOutcomeFields[] = {
    {"linkBudget", &StackSearchOutcome::linkBudget, nullptr},
    {"upperBound", &StackSearchOutcome::upperBound, nullptr},
    {"longestAcyclic", &StackSearchOutcome::longestAcyclic, nullptr},
    {"largestFound", nullptr, &StackSearchOutcome::largestFound},
};
constexpr const char* kOutcomeFirstLine = "StackSearchOutcome 1";

}  // namespace

void SaveStackSearchOutcome(const fs::path& file, const StackSearchOutcome& o) {
    std::string text = std::string(kOutcomeFirstLine) + "\ncomplete " + (o.complete ? "1" : "0") + "\n";
    for (const OutcomeField& f : kOutcomeFields)
        text += std::string(f.key) + ' ' + std::to_string(f.wide ? o.*f.wide : std::int64_t(o.*f.narrow)) + '\n';
    platform::WriteFileAtomic(file, text);
}

void LoadStackSearchOutcome(const fs::path& file, StackSearchOutcome& outcome) {
    std::istringstream in(platform::ReadFileWhole(file));
    std::string line;
    if (!std::getline(in, line) || line != kOutcomeFirstLine)
        throw std::runtime_error("not a stack search outcome file: " + file.string());
    // Lines are collected before any is judged, so their order does not matter. An unknown key is
    // ignored, and a repeated key keeps its last value.
    std::map<std::string, std::int64_t> values;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space == std::string::npos) throw std::runtime_error("a line without a value in " + file.string());
        const std::string number = line.substr(space + 1);
        std::int64_t v = 0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
        // The whole rest of the line must be the number: "12x" stops at the x and throws, and so
        // does an empty value.
        if (ec != std::errc() || end != number.data() + number.size() || number.empty())
            throw std::runtime_error("no number for " + line.substr(0, space) + " in " + file.string());
        values[line.substr(0, space)] = v;
    }
    auto take = [&](const char* key, std::int64_t low, std::int64_t high) {
        const auto it = values.find(key);
        if (it == values.end() || it->second < low || it->second > high)
            throw std::runtime_error(std::string("no valid ") + key + " in " + file.string());
        return it->second;
    };
    // Filled apart and assigned last, so the caller's outcome stays unchanged when any value is
    // missing or out of range.
    StackSearchOutcome read;
    read.complete = take("complete", 0, 1) != 0;
    for (const OutcomeField& f : kOutcomeFields) {
        // The range given to take matches the width of the field, so the cast to 32 bits loses
        // nothing.
        if (f.wide) read.*f.wide = take(f.key, 0, std::numeric_limits<std::int64_t>::max());
        else read.*f.narrow = static_cast<std::int32_t>(take(f.key, 0, std::numeric_limits<std::int32_t>::max()));
    }
    outcome = read;
}

// ---- the project copy

void SaveStackPathCopy(const fs::path& pathFolder, const fs::path& projectSub, const StackPathSearch& search,
                       const std::function<void(const std::string&)>& log) {
    std::error_code ec;
    // Without a path folder there is nothing to copy, and the indexes and the list are not written
    // either.
    if (!fs::is_directory(pathFolder, ec)) return;
    fs::create_directory(projectSub, ec);
    for (const fs::directory_entry& f : fs::directory_iterator(pathFolder, ec)) {
        std::error_code one;
        if (!f.is_regular_file(one)) continue;
        fs::copy_file(f.path(), projectSub / f.path().filename(), fs::copy_options::overwrite_existing, one);
        // One file that fails is logged and the copying goes on. log is called without a test, so
        // an empty function would throw here.
        if (one) log("<call_stack_use_view::ProjectSave()> copy error file=" + f.path().string() + " " + one.message());
    }
    // Each of the three archives is saved by itself: one failure is logged and does not keep the
    // others from being written.
    auto save = [&](const char* name, const auto& write) {
        const fs::path file = projectSub / name;
        try {
            write(file);
        } catch (const std::exception&) {
            log("<call_stack_use_view::ProjectSave()> Serialize error fileAr=" + file.string());
        }
    };
    if (!search.prev.index.empty()) save("idx_prev", [&](const fs::path& f) { SavePathIndex(f, search.prev.index); });
    if (!search.next.index.empty()) save("idx_next", [&](const fs::path& f) { SavePathIndex(f, search.next.index); });
    if (!search.list.empty()) save("stackpath_both", [&](const fs::path& f) { SavePathList(f, search.list); });
}

bool LoadStackPathCopy(const fs::path& projectSub, const fs::path& pathFolder, StackPathSearch& search,
                       const std::function<void(const std::string&)>& log,
                       const std::function<void(const fs::path&, const std::string&)>& reportDamaged) {
    // Damage is collected first and reported at the end, after the indexes and the list were
    // cleared, so the callback meets a search without restored paths.
    std::vector<std::pair<fs::path, std::string>> damaged;
    search.ForgetReadBack();  // the path files are replaced
    std::error_code ec;
    fs::create_directory(pathFolder, ec);
    for (const fs::directory_entry& f : fs::directory_iterator(projectSub, ec)) {
        std::error_code one;
        if (!f.is_regular_file(one)) continue;
        const std::string name = f.path().filename().string();
        // The two indexes are read straight from the project folder below, so they need no copy
        // beside the path files.
        if (name.starts_with("idx_prev") || name.starts_with("idx_next") || name.starts_with("checkednode")) continue;
        fs::copy_file(f.path(), pathFolder / name, fs::copy_options::overwrite_existing, one);
    }
    auto load = [&](const char* name, const auto& read) {
        const fs::path file = projectSub / name;
        if (!fs::exists(file, ec)) return false;
        try {
            read(file);
        } catch (const std::exception& e) {
            log("<call_stack_use_view::ProjectLoad> Deserialize error fileAr=" + file.string());
            damaged.push_back({file, e.what()});
        }
        // True means the file was there, even if it did not read; the damage is judged separately
        // through the collected list.
        return true;
    };
    load("idx_prev", [&](const fs::path& f) { LoadPathIndex(f, search.prev.index); });
    load("idx_next", [&](const fs::path& f) { LoadPathIndex(f, search.next.index); });
    const bool listed = load("stackpath_both", [&](const fs::path& f) { LoadPathList(f, search.list); });
    // Without damage the result tells whether a path list was found. MakePathList still checks it
    // against the files before it is used.
    if (damaged.empty()) return listed;
    // The indexes and the list only mean something together: none of them
    // is used, the paths are searched again, and the save keeps the three
    // aside before it writes new ones.
    search.prev.index.clear();
    search.next.index.clear();
    search.list.clear();
    if (reportDamaged)
        for (const auto& [file, why] : damaged) reportDamaged(file, why);
    return false;
}
