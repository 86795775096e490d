/*
 * Holds what the analysers share: the store of call-information rows, its life cycle and the
 * queries that walk it. Analysis goes through the executable sections and fills the store;
 * MpuAnalysedLock runs it when first needed and returns the lock under which the rows are read. In
 * between, the rows can be packed or left with an outside source, and are checked by count and sum
 * on return. Row order carries meaning: a ZCK_FUNC row opens a function's rows, and backward walks
 * let later inlined rows override earlier plain ones. The remaining parts share listing work
 * between threads, mark line addresses and make inlined-call rows ahead.
 */
#include "mpu.h"
#include "mpu_analysis_lock.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <boost/format.hpp>

#include "logging/log.h"
#include "mpu_compare.h"
#include "mpu_dumper/mpu_generic.h"
#include "mpu_inline_ahead.h"
#include "mpu_memory.h"
#include "zp_error.h"
#include "zp_kind.h"
#include "zp_utf.h"

// Weak so that the library core's own definition wins when it is linked.
__attribute__((weak)) uint32_t G_trace = 0;

namespace {

constexpr const char* kSource = "symlib\\mpu";

// Being noreturn, it lets defaults with a result type consist of this call alone, without a
// made-up return value.
[[noreturn]] void Raise(int code, const char* signature, int line) {
    RaiseZpSymLibError(code, signature, kSource, line);
}

// The kind tests sort rows for the queries below. Some queries exclude kinds instead of selecting
// them, so a new kind that is added to none of these tests would be reported there as a call.
bool IsCallKind(uint32_t kind) { return kind == ZCK_CALL || kind == ZCK_CALB || kind == ZCK_CALX; }
bool IsInlinedCallKind(uint32_t kind) { return kind == ZCK_CALI || kind == ZCK_CAII || kind == ZCK_CALM; }
// A function's inlined copy of itself: no call the code makes.
bool IsInlinedSelfCopy(const Zp_CallInf& rec) {
    // The plain call kinds are left out on purpose of this test: real recursion also has equal
    // nodes, and it must still be reported.
    return (rec.kind == ZCK_CALI || rec.kind == ZCK_CAII) && rec.fromNode == rec.toNode;
}
bool IsPlainAccessKind(uint32_t kind) {
    return kind == ZCK_REFT || kind == ZCK_REF || kind == ZCK_REV || kind == ZCK_RED || kind == ZCK_WRT;
}
bool IsInlinedAccessKind(uint32_t kind) {
    return kind == ZCK_REFM || kind == ZCK_REVM || kind == ZCK_REDM || kind == ZCK_WRTM;
}

// The node is inside [start, start + size) and does not wrap past 2^64.
bool WhollyInside(const ZpSymNode& node, uint64_t start, uint64_t size) {
    if (node.address < start) return false;
    uint64_t offset = node.address - start;
    // Compares sizes with what is left instead of adding. For a section at 0x1000 of 0x100 bytes,
    // a node at 0x10F0 of 0x20 bytes has offset 0xF0 and 0x10 bytes left, so it is refused.
    return offset <= size && node.size <= size - offset;
}

// Per-query state: nodes already appended and the marked instruction addresses.
class QueryState {
public:
    QueryState(MpuReader* reader, ZpArray<ZpSymNode>* out) : m_reader(reader), m_out(out) {}

    // Adds a node once per query, however many rows name it. An id that cannot be resolved, or
    // that fails the data test, is not remembered and is looked up again next time.
    void Report(uint64_t id, bool dataOnly = false) {
        if (m_reported.count(id)) return;
        ZpSymNode node;
        if (!m_reader || !m_reader->GetSymNodeById(id, node)) return;
        if (dataOnly && !IsDataSymbolKind(node.kind)) return;
        m_out->Add(node);
        m_reported.insert(id);
    }
    // Backward walks mark the instruction address of an inlined row, so that a plain row for the
    // same instruction, met later in the walk, can be passed over.
    void Mark(uint64_t address) { m_marked.insert(address); }
    bool IsMarked(uint64_t address) const { return m_marked.count(address) != 0; }

private:
    MpuReader* m_reader;
    ZpArray<ZpSymNode>* m_out;
    std::unordered_set<uint64_t> m_reported;
    std::unordered_set<uint64_t> m_marked;
};

}  // namespace

// ---- records ----

Zp_Dasm::Zp_Dasm(uint32_t address, const Zp_Dasm& other)
    : codeText(other.codeText), asmText(other.asmText) {
    addr.address = address;
    addr.space = 0;
}

Zp_Dasm& Zp_Dasm::operator=(const Zp_Dasm& other) {
    addr = other.addr;
    if (&codeText != &other.codeText) codeText = other.codeText;
    if (&asmText != &other.asmText) asmText = other.asmText;
    return *this;
}

// Sorts by address, then by space. The sort is not stable, so lines equal in both may change
// places.
void SortAddrNotes(ZpArray<Zp_Dasm>* lines) {
    if (!lines || lines->GetSize() < 2) return;
    std::sort(lines->begin(), lines->end(), [](const Zp_Dasm& a, const Zp_Dasm& b) {
        if (a.addr.address != b.addr.address) return a.addr.address < b.addr.address;
        return a.addr.space < b.addr.space;
    });
}

// ---- construction ----

Mpu::Mpu(MpuReader* reader) : m_reader(reader) {
    // Without a reader the members keep their defaults. ELF class 1 is 32-bit; any other value is
    // taken as 64-bit.
    if (reader) {
        m_dataBigEndian = m_codeBigEndian = reader->IsBigEndian();
        m_is64Bit = reader->GetElfClass() != 1;
        m_machine = reader->GetElfMachine();
    }
}

// The state is keyed by this object's address. Were it left behind, a new analyser at the same
// address would find `done` already set and skip its analysis.
Mpu::~Mpu() { DropMpuAnalysisState(this); }

bool Mpu::IsMappingSymbol(const Elf64_Sym&, const char*, int32_t&) { return false; }

// ---- call-information store ----

void Mpu::AddFuncCallInf(const ZpSymNode* function) {
    if (!m_pCallInf || !function) return;
    Zp_CallInf row;
    // The whole record is zeroed, padding included, because RowsSum later reads raw bytes and
    // stray ones would make equal records differ.
    std::memset(static_cast<void*>(&row), 0, sizeof row);
    row.kind = ZCK_FUNC;
    row.from.address = function->address;
    row.fromNode = function->m_Id;
    // The row spans [from, to) of the function and leaves toNode at 0, which AddCallInf does not
    // allow for other rows.
    row.to.address = function->address + function->size;
    // Remembers where the function's rows start, for GetCFunctionsToCall. Rows must therefore not
    // be moved within the store; a second row for the same function replaces the index.
    m_funcRowIndex[function->m_Id] = m_pCallInf->Add(row);
}

void Mpu::AddCallInf(uint32_t kind, const Zp_Addr& from, uint64_t fromNode, uint64_t toAddress, uint64_t toNode,
                     uint32_t stackDepth) {
    // A use whose target has no node is dropped, so the queries need not deal with an empty
    // target.
    if (!m_pCallInf || toNode == 0) return;
    Zp_CallInf rec;
    std::memset(static_cast<void*>(&rec), 0, sizeof rec);
    rec.kind = kind;
    rec.from.address = from.address;
    rec.fromNode = fromNode;
    rec.to.address = toAddress;
    rec.toNode = toNode;
    rec.stackDepth = stackDepth;
    m_pCallInf->Add(rec);
}

void Mpu::MarkCallInf(int64_t first, int64_t count) {
    // Expects the function's own rows at [first, first + count) and the rows of its inlined ranges
    // behind them, up to the end of the store. It must run before the next function adds rows.
    if (count == 0 || !m_pCallInf) return;
    ZpArray<Zp_CallInf>& store = *m_pCallInf;
    const int64_t last = store.GetSize() - 1;
    // Clones and copies of one function share its name (".part.0" and the
    // out-of-line copy of an inlined one): nodes are told apart by name.
    std::unordered_map<uint64_t, uint64_t> nameOf;
    // Looks a name up once per node. A node that is unknown or nameless stands under its own id,
    // so it matches itself.
    auto name = [&](uint64_t id) {
        auto [it, added] = nameOf.emplace(id, 0);
        if (added) {
            ZpSymNode node;
            it->second = m_reader && m_reader->GetSymNodeById(id, node) && node.nameId ? node.nameId : id;
        }
        return it->second;
    };
    // The inlined ranges after the rows, last first (the order each row
    // tries them in), packed: every row of the function scans them.
    struct Range {
        uint64_t from, to, toNode;
    };
    std::vector<Range> ranges;
    // With 10 rows, first 2 and count 5, the last index is 9 and 9 - 7 + 1 = 3 ranges follow. The
    // clamp covers a function without inlined ranges.
    ranges.reserve(static_cast<size_t>(std::max<int64_t>(0, last - (first + count) + 1)));
    for (int64_t k = last; k >= first + count; --k) {
        const Zp_CallInf& range = store.GetAt(k);
        ranges.push_back(Range{range.from.address, range.to.address, range.toNode});
    }
    for (int64_t j = first; j < first + count; ++j) {
        Zp_CallInf& rec = store.GetAt(j);
        // A range starting at a function's first instruction must not hand
        // the function row the inlined function's identity.
        if (rec.kind == ZCK_NONE || rec.kind == ZCK_FUNC) continue;
        const uint64_t address = rec.from.address;
        for (const Range& range : ranges) {
            // The end is exclusive. With a range [0x100, 0x120) of B, a call at 0x110 made by A
            // becomes a call by B, while one at 0x120 stays with A. The first range that fits
            // wins, and that is the one added last.
            if (range.from <= address && address < range.to) {
                // The inlined head of a function calling its split-off
                // part (or its own out-of-line copy) is the enclosing code's
                // call: the range that holds this one, or the function.
                if (rec.toNode && name(range.toNode) == name(rec.toNode)) continue;
                rec.fromNode = range.toNode;
                break;
            }
        }
    }
}

namespace {

// The lock is recursive because functions that hold it call others that take it again, such as
// ReadCallInfInPieces calling MpuAnalysed. `done` is read and written under it.
struct AnalysisState {
    std::recursive_mutex lock;
    bool done = false;
};

// Kept beside the analysers (one per analyser, made on first use), so that
// the analysers' own layout stays as it is.
struct AnalysisStates {
    // This lock guards the table alone and is held briefly. The long work runs under the single
    // state's lock, so one analyser does not hold up another.
    std::mutex lock;
    std::unordered_map<const Mpu*, std::unique_ptr<AnalysisState>> table;
};

AnalysisStates& States() {
    static AnalysisStates states;
    return states;
}

AnalysisState& StateOf(const Mpu* mpu) {
    AnalysisStates& s = States();
    std::lock_guard<std::mutex> guard(s.lock);
    // The reference stays good after the table lock is released, because the state is a heap
    // object of its own. It ends with DropMpuAnalysisState, so no thread may still use the
    // analyser then.
    std::unique_ptr<AnalysisState>& state = s.table[mpu];
    if (!state) state = std::make_unique<AnalysisState>();
    return *state;
}

// A thread that finds the state held while the analyser lists on several
// threads takes pieces of that listing rather than only waiting.
std::unique_lock<std::recursive_mutex> LockHelping(Mpu& mpu, std::recursive_mutex& lock) {
    std::unique_lock<std::recursive_mutex> guard(lock, std::try_to_lock);
    while (!guard.owns_lock()) {
        // False means there is no piece to take, so waiting is all that is left. After a piece the
        // lock is tried again before taking another, to return to the caller's own work soon.
        if (!mpu.ListingHelp().HelpOnce()) {
            guard.lock();
            break;
        }
        guard.try_lock();
    }
    return guard;
}

}  // namespace

// The returned lock is a temporary and is released at once. Code that reads the rows afterwards
// and needs them to stay keeps the lock from MpuAnalysedLock itself.
void EnsureMpuAnalysed(Mpu& mpu) { MpuAnalysedLock(mpu); }

// On return the rows are in memory: the first call analyses, a later one brings back rows that
// were let go. Holding the result keeps other threads from packing, releasing or freeing them.
std::unique_lock<std::recursive_mutex> MpuAnalysedLock(Mpu& mpu) {
    AnalysisState& state = StateOf(&mpu);
    std::unique_lock<std::recursive_mutex> guard = LockHelping(mpu, state.lock);
    if (!state.done) {
        mpu.Analysis();
        state.done = true;
    } else if (mpu.CallInfLetGo()) {
        mpu.TakeCallInfBack();
    }
    return guard;
}

// Waits for an analysis running on another thread, so the answer is not a half-way one. A thread
// that already holds the state may call it too.
bool MpuAnalysed(Mpu& mpu) {
    AnalysisState& state = StateOf(&mpu);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return state.done;
}

// Takes the lock without starting an analysis or bringing rows back, for callers that can work
// with packed rows.
std::unique_lock<std::recursive_mutex> MpuStateLock(Mpu& mpu) { return LockHelping(mpu, StateOf(&mpu).lock); }

void DropMpuAnalysisState(const Mpu* mpu) {
    AnalysisStates& s = States();
    std::lock_guard<std::mutex> guard(s.lock);
    s.table.erase(mpu);
}

void Mpu::FreeCallInf() {
    AnalysisState& state = StateOf(this);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // The store has to become null, not just empty: Analysis returns at once while a store exists.
    // With `done` cleared as well, the next query starts from the beginning.
    m_pCallInf.reset();
    m_callInfSource = nullptr;
    m_packedCallInf = PackedCallInf();
    m_callInfPacked = false;
    state.done = false;
}

namespace {

// Tells the records read back from those that went: every byte of them.
uint64_t RowsSum(const ZpArray<Zp_CallInf>& rows) {
    // The sum goes word by word, so a record whose size is not a multiple of 8 would leave bytes
    // unread; the build stops instead.
    static_assert(sizeof(Zp_CallInf) % sizeof(uint64_t) == 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(rows.GetData());
    const size_t words = static_cast<size_t>(rows.GetSize()) * sizeof(Zp_CallInf) / sizeof(uint64_t);
    uint64_t sum = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < words; ++i) {
        uint64_t w;
        std::memcpy(&w, bytes + i * sizeof w, sizeof w);
        // Depends on the order of the words as well as their values. Multiplying carries a change
        // upwards only, and the shift on the next line brings high bits down again.
        sum = (sum ^ w) * 0x100000001b3ull;
        sum ^= sum >> 29;
    }
    return sum;
}

// A record packed against the one before it: each field a variable-length
// number, addresses and nodes as differences (a record's target address
// from its own source address). A function's records lie together, so most
// differences take a byte or two.
uint64_t Zigzag(uint64_t difference) {
    // Moves the sign to bit 0, so small steps in either direction become small numbers: 0, -1, 1,
    // -2 give 0, 1, 2, 3. Differences are taken modulo 2^64, so a wrap is undone exactly when
    // unpacking.
    return (difference << 1) ^ (0 - (difference >> 63));
}
uint64_t Unzigzag(uint64_t v) { return (v >> 1) ^ (0 - (v & 1)); }

// Where the packed bytes go: a vector, or a count of them.
struct ByteCount {
    // Offers the one member that PutNumber calls, so the counting pass runs the same code as the
    // writing pass and the two lengths cannot drift apart.
    size_t n = 0;
    void push_back(uint8_t) { ++n; }
};

template <class Out>
void PutNumber(Out& out, uint64_t v) {
    // Seven bits per byte, lowest first, with the top bit meaning that more follow. 300 gives
    // 0xAC, then 0x02; a full 64-bit value takes ten bytes.
    while (v >= 0x80) {
        out.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<uint8_t>(v));
}

// Has no end to check against, so `at` must stand at the start of a number that PutNumber wrote.
uint64_t TakeNumber(const uint8_t*& at) {
    uint64_t v = 0;
    for (unsigned shift = 0;; shift += 7) {
        const uint8_t b = *at++;
        v |= static_cast<uint64_t>(b & 0x7f) << shift;
        if (!(b & 0x80)) return v;
    }
}

template <class Out>
void PackRecord(Out& out, const Zp_CallInf& c, const Zp_CallInf& before) {
    // Kind and filter mark share one number, the mark from bit 24 up: kind 5 with mark 2 gives
    // 0x2000005. The order of the numbers from here on is the format, and UnpackRecord must read
    // them in the same order.
    PutNumber(out, static_cast<uint64_t>(c.kind) | static_cast<uint64_t>(c.filterMark) << 24);
    PutNumber(out, Zigzag(c.from.address - before.from.address));
    PutNumber(out, Zigzag(static_cast<uint64_t>(static_cast<int64_t>(c.from.space))));
    // Measured from the record's own source, as branch targets tend to lie near. After a record at
    // 0x8000, one at 0x8010 leading to 0x8100 stores the steps 0x10 in one byte and 0xF0 in two.
    PutNumber(out, Zigzag(c.to.address - c.from.address));
    PutNumber(out, Zigzag(static_cast<uint64_t>(static_cast<int64_t>(c.to.space))));
    PutNumber(out, c.stackDepth);
    PutNumber(out, Zigzag(c.fromNode - before.fromNode));
    PutNumber(out, Zigzag(c.toNode - before.toNode));
}

void UnpackRecord(const uint8_t*& at, Zp_CallInf& c, const Zp_CallInf& before) {
    const uint64_t kind = TakeNumber(at);
    c.kind = static_cast<uint32_t>(kind & (Zp_CallInf::kKindLimit - 1));
    c.filterMark = static_cast<uint32_t>(kind >> 24);
    // Must be restored before the target address, which is relative to it.
    c.from.address = before.from.address + Unzigzag(TakeNumber(at));
    c.from.space = static_cast<int32_t>(Unzigzag(TakeNumber(at)));
    c.to.address = c.from.address + Unzigzag(TakeNumber(at));
    c.to.space = static_cast<int32_t>(Unzigzag(TakeNumber(at)));
    c.stackDepth = static_cast<uint32_t>(TakeNumber(at));
    c.fromNode = before.fromNode + Unzigzag(TakeNumber(at));
    c.toNode = before.toNode + Unzigzag(TakeNumber(at));
}

}  // namespace

PackedCallInf::PackedCallInf(const ZpArray<Zp_CallInf>& rows) : m_rows(rows.GetSize()) {
    auto pack = [&rows](auto& out) {
        // The first record is packed against an all-zero one. Since each builds on the one before,
        // the bytes can be read from the start only; ForEachPiece begins with the same zero
        // record.
        Zp_CallInf before{};
        for (const Zp_CallInf& c : rows) {
            PackRecord(out, c, before);
            before = c;
        }
    };
    // Counted first, for exact room without a copy beside the whole records:
    // the bytes are held while the views are made.
    ByteCount count;
    pack(count);
    m_bytes.reserve(count.n);
    pack(m_bytes);
}

void PackedCallInf::ForEachPiece(const std::function<void(const Zp_CallInf* rows, size_t count)>& piece,
                                 size_t pieceRows) const {
    // A piece size of 0 would keep the loop from moving on, so it is raised to 1.
    pieceRows = std::max<size_t>(pieceRows, 1);
    std::vector<Zp_CallInf> rows(
        static_cast<size_t>(std::min<int64_t>(m_rows, static_cast<int64_t>(pieceRows))));
    const uint8_t* at = m_bytes.data();
    Zp_CallInf before{};
    for (int64_t done = 0; done < m_rows;) {
        const size_t n =
            static_cast<size_t>(std::min<int64_t>(m_rows - done, static_cast<int64_t>(pieceRows)));
        for (size_t i = 0; i < n; ++i) {
            UnpackRecord(at, rows[i], before);
            // Carried across pieces, since the first record of a piece still refers to the last of
            // the previous one.
            before = rows[i];
        }
        // The buffer is reused for the next piece, so the callback must copy what it wants to
        // keep. Ten rows in pieces of 4 arrive as 4, 4 and 2; an empty store makes no call.
        piece(rows.data(), n);
        done += static_cast<int64_t>(n);
    }
}

void Mpu::PackCallInf() {
    AnalysisState& state = StateOf(this);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Does nothing before an analysis, or when the rows are already packed or with another source;
    // packing the emptied store would lose them.
    if (!state.done || !m_pCallInf || m_callInfSource) return;
    // Packed before any member changes, so if memory runs out here the rows are still in place.
    PackedCallInf packed(*m_pCallInf);
    m_letGoRows = m_pCallInf->GetSize();
    m_letGoSum = RowsSum(*m_pCallInf);
    *m_pCallInf = ZpArray<Zp_CallInf>();
    m_packedCallInf = std::move(packed);
    m_callInfPacked = true;
    // Place 0 is the packed copy, and null for place 1 ends the search in ReadLetGoCallInf. The
    // function captures this object and is valid as long as it is.
    m_callInfSource = [this](int place) { return place == 0 ? UnpackCallInf() : nullptr; };
}

std::unique_ptr<ZpArray<Zp_CallInf>> Mpu::UnpackCallInf() const {
    auto rows = std::make_unique<ZpArray<Zp_CallInf>>();
    // Sized in advance, so the pieces are copied straight to their final place and the array does
    // not grow.
    rows->SetSize(m_packedCallInf.size());
    Zp_CallInf* out = rows->GetData();
    m_packedCallInf.ForEachPiece([&out](const Zp_CallInf* piece, size_t n) {
        std::copy(piece, piece + n, out);
        out += n;
    });
    return rows;
}

void Mpu::ReadCallInfInPieces(const std::function<void(const Zp_CallInf* rows, size_t count)>& piece) {
    // Held for the whole reading, so the callback runs under the state lock and packed bytes
    // cannot be replaced in the middle.
    const auto held = MpuStateLock(*this);
    if (MpuAnalysed(*this) && m_callInfPacked) {
        m_packedCallInf.ForEachPiece(piece);
        return;
    }
    ZpArray<Zp_CallInf>* all = nullptr;
    // Rows that are not packed are brought back or analysed first, then passed on as one piece. An
    // empty store makes no call, as in the packed case.
    GetCallInf(all, true);
    if (all && all->GetSize() > 0) piece(all->GetData(), static_cast<size_t>(all->GetSize()));
}

bool Mpu::CopyPackedCallInf(PackedCallInf& out) {
    const auto held = MpuStateLock(*this);
    // False leaves `out` as it was; the caller has to get the rows another way.
    if (!MpuAnalysed(*this) || !m_callInfPacked) return false;
    out = m_packedCallInf;
    return true;
}

void Mpu::LetCallInfGo(CallInfSource source) {
    AnalysisState& state = StateOf(this);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // An empty source is refused, since the rows could not be found again afterwards.
    if (!state.done || !m_pCallInf || !source) return;
    if (m_callInfSource) {
        // Packed: from now on they are read from where they were written.
        if (m_callInfPacked) {
            // Count and sum stay as PackCallInf noted them, because the rows are the same. If the
            // rows were already with an outside source, the first one is kept and the new one
            // ignored.
            m_callInfSource = std::move(source);
            m_packedCallInf = PackedCallInf();
            m_callInfPacked = false;
        }
        return;
    }
    // Noted before the store is emptied; ReadLetGoCallInf accepts just rows that match both.
    m_letGoRows = m_pCallInf->GetSize();
    m_letGoSum = RowsSum(*m_pCallInf);
    // The store stays, empty: the analysers take a missing one for an
    // analysis not run yet.
    *m_pCallInf = ZpArray<Zp_CallInf>();
    m_callInfSource = std::move(source);
}

std::unique_ptr<ZpArray<Zp_CallInf>> Mpu::ReadLetGoCallInf() const {
    // Tries place 0, 1, 2 and so on. A source must answer null after its last place, since nothing
    // else ends the search when no place holds matching rows; a throw merely moves on.
    for (int place = 0;; ++place) {
        std::unique_ptr<ZpArray<Zp_CallInf>> rows;
        try {
            rows = m_callInfSource(place);
        } catch (const std::exception&) {
            continue;  // that place is unreadable; the next may hold them
        }
        if (!rows) return nullptr;
        // The cheap count comes first, so the sum is not computed for a set of the wrong length.
        if (rows->GetSize() == m_letGoRows && RowsSum(*rows) == m_letGoSum) return rows;
    }
}

void Mpu::TakeCallInfBack() {
    if (!m_callInfSource) return;
    // Read before the source and the packed bytes are dropped, since either may be where the rows
    // come from. The caller holds the state lock.
    std::unique_ptr<ZpArray<Zp_CallInf>> rows = ReadLetGoCallInf();
    m_callInfSource = nullptr;
    m_packedCallInf = PackedCallInf();
    m_callInfPacked = false;
    if (rows) {
        m_pCallInf = std::move(rows);
        return;
    }
    // The emptied store would make Analysis return at once, so it goes first; the rows are then
    // made again from the code.
    m_pCallInf.reset();
    Analysis();
}

void Mpu::CopyCallInf(ZpArray<Zp_CallInf>& out) {
    AnalysisState& state = StateOf(this);
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Rows that were let go are read for the caller alone and stay let go, so a single copy does
    // not bring the store back into memory. If they cannot be read, the code below restores or
    // remakes them.
    if (state.done && m_callInfSource) {
        if (std::unique_ptr<ZpArray<Zp_CallInf>> rows = ReadLetGoCallInf()) {
            out = std::move(*rows);
            return;
        }
    }
    ZpArray<Zp_CallInf>* all = nullptr;
    GetCallInf(all, true);
    out = all ? *all : ZpArray<Zp_CallInf>();
}

void Mpu::GetCallInf(ZpArray<Zp_CallInf>*& out, bool all) {
    EnsureMpuAnalysed(*this);
    // The array still belongs to the analyser. The filtered one is null until MakeFilteredCallInf
    // has run, and is not brought up to date here.
    out = all ? m_pCallInf.get() : m_pFilteredCallInf.get();
}

void Mpu::MakeFilteredCallInf() {
    const auto held = MpuAnalysedLock(*this);
    if (!m_pFilteredCallInf)
        m_pFilteredCallInf = std::make_unique<ZpArray<Zp_CallInf>>();
    else
        m_pFilteredCallInf->RemoveAll();
    if (!m_pCallInf || !m_reader) return;

    auto inA = [&](uint64_t id) { return m_reader->IsIdInSet(id); };
    auto inB = [&](uint64_t id) { return m_reader->IsIdInSecondSet(id); };

    bool inSelectedFunction = false;
    for (const Zp_CallInf& source : *m_pCallInf) {
        // Works on a copy, so marks go into the filtered rows and the full store stays unmarked
        // for the next selection.
        Zp_CallInf rec = source;
        if (rec.kind == ZCK_FUNC) {
            // Stays in force for the rows up to the next function row.
            inSelectedFunction = inA(rec.fromNode);
            if (inSelectedFunction) m_pFilteredCallInf->Add(rec);
            continue;
        }
        bool entering = false, leaving = false;
        if (rec.fromNode != 0 && rec.toNode != 0) {
            const bool fromIn = inA(rec.fromNode);
            if (IsCallKind(rec.kind) || IsInlinedCallKind(rec.kind)) {
                const bool toIn = inA(rec.toNode);
                // With just A selected, a call from A to B is marked 2, one from C to A is marked
                // 1, and one from C to B is dropped.
                if (!fromIn && !toIn) continue;
                leaving = fromIn && !toIn;
                entering = !fromIn && toIn;
            } else {
                // For data uses the second set counts as selected on the target side, so a use of
                // a variable from either set is kept.
                const bool toIn = inA(rec.toNode) || inB(rec.toNode);
                if (!fromIn && !toIn) continue;
                leaving = fromIn && !toIn;
                entering = !fromIn && toIn;
            }
        }
        // Marked rows are kept wherever they stand, so an entering row can appear without its own
        // function row before it. Unmarked rows need a selected function, including those with a
        // missing node.
        if (entering)
            rec.filterMark |= 1;
        else if (leaving)
            rec.filterMark |= 2;
        else if (!inSelectedFunction)
            continue;
        m_pFilteredCallInf->Add(rec);
    }
}

std::vector<std::pair<uint64_t, int32_t>> Mpu::StackSizes() const {
    std::vector<std::pair<uint64_t, int32_t>> out(m_funcStackSize.begin(), m_funcStackSize.end());
    // Sorted by node id, so the result does not depend on the order of the container.
    std::sort(out.begin(), out.end());
    return out;
}

void Mpu::TakeStackSizes(const std::vector<std::pair<uint64_t, int32_t>>& sizes) {
    // A size that is already known wins over the one handed in.
    for (const auto& [id, size] : sizes) m_funcStackSize.emplace(id, size);
}

int32_t Mpu::GetFuncStackSize(uint64_t functionId) {
    auto it = m_funcStackSize.find(functionId);
    // 0 also stands for a function that has no entry, so it does not prove an empty frame.
    return it == m_funcStackSize.end() ? 0 : it->second;
}

// ---- analysis ----

void Mpu::Analysis() {
    // The existence of the store marks an analysis as made, so whoever wants a new run must reset
    // it first.
    if (m_pCallInf) return;
    m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>();
    if (!m_pMemory) SetMemory();
    if (!m_pMemory) return;
    m_pMemory->Build(m_codeBigEndian);
    // A later run starts from the data as the first run found them.
    m_pMemory->RewindWrites();
    // Room for a record per halfword of code, ten times what real builds
    // make: the records are not copied as they grow (the copy was the peak
    // of a symprobe run), and room never written holds no memory. Beyond it
    // they grow as before.
    uint64_t code = 0;
    for (const MpuMemRegion* r : m_pMemory->m_execRegions) code += r->size;
    try {
        // For 0x1000 bytes of code this makes room for 2048 records. A failure is swallowed
        // because the reservation just saves copying.
        m_pCallInf->Reserve(static_cast<int64_t>(code / 2));
    } catch (const std::exception&) {
    }

    // Copy the list: a subclass may rebuild the image while it analyses.
    const std::vector<MpuMemRegion*> sections = m_pMemory->m_execRegions;
    for (MpuMemRegion* section : sections) {
        // The result is logged and does not stop the loop: one section that cannot be analysed
        // leaves the others to be done, and it is still passed to the disassembly step.
        const int32_t n = AnalysisInSec(section);
        const uint64_t secadr = section->address;
        switch (n) {
        case ZEPSymLibException::EC_SECDATA:
            WriteLog("%s", boost::str(boost::format("Mpu::Analysis() nRet=ZEPSymLibException::EC_SECDATA "
                                                    "secadr=%08llx") % secadr).c_str());
            break;
        case ZEPSymLibException::EC_LABEL:
            WriteLog("%s", boost::str(boost::format("Mpu::Analysis() nRet=ZEPSymLibException::EC_LABEL "
                                                    "secadr=%08llx") % secadr).c_str());
            break;
        case ZEPSymLibException::EC_MAPPINGSYM:
            WriteLog("%s", boost::str(boost::format("Mpu::Analysis() nRet=ZEPSymLibException::EC_MAPPINGSYM "
                                                    "secadr=%08llx") % secadr).c_str());
            break;
        case 0:
            WriteLog("%s", boost::str(boost::format("Mpu::Analysis() nRet=%d secadr=%08llx") % n % secadr).c_str());
            break;
        default: {
            std::u16string line =
                ZpUtf8ToUtf16(boost::str(boost::format("Mpu::Analysis() nRet=%d secadr=%08llx") % n % secadr));
            line += ZpSymErrorText(n);
            ZpSymLog(line);
            break;
        }
        }
        DisAssembleInSec(section);
    }
}

int32_t Mpu::AnalysisInSec(MpuMemRegion* section) {
    if (!section) return -3000;
    if (!section->image || section->size == 0) return ZEPSymLibException::EC_SECDATA;
    if (!section->labels) return ZEPSymLibException::EC_LABEL;
    // AnalyzeFunction gets just the node, so the section and its bytes are set as members before
    // the first function is visited.
    m_curSection = section;
    m_curCode = section->image;
    if (!m_reader) return -3000;

    int32_t result = 0;
    ZpSymNode node, next;
    int64_t cursor = 0;
    while (m_reader->GetNextSymNode(section->labels, node, next, cursor)) {
        // Symbols without a size, or reaching outside the section, are skipped. The result kept is
        // that of the last function analysed, and 0 when none was.
        if (node.size != 0 && WhollyInside(node, section->address, section->size)) result = AnalyzeFunction(node);
    }
    return result;
}

int32_t Mpu::AnalyzeFunction(const ZpSymNode&) { return -2152; }

void Mpu::SetMemory() {
    if (!m_reader) Raise(-3000, __PRETTY_FUNCTION__, __LINE__);
    try {
        m_pMemory = std::make_unique<MpuMemory>(m_reader);
    } catch (const std::bad_alloc&) {
        // Running out of memory is turned into the library's own error, so callers deal with one
        // kind of exception.
        Raise(-3000, __PRETTY_FUNCTION__, __LINE__);
    }
    m_pMemory->Build(m_codeBigEndian);

    uint64_t base = 0;
    // The whole span up to the entry stack pointer must be free: simulated
    // pushes start there and must not land in a section.
    if (m_pMemory->MakeStack(base, stackSize, true) != 0) {
        // Analysis makes the memory just when the pointer is null, so a half-made one must not be
        // left behind.
        m_pMemory.reset();
        Raise(-2159, __PRETTY_FUNCTION__, __LINE__);
    }
    // MakeStack returns the base and the bottom is the upper end. With base 0 and size 0x80000,
    // the bottom is 0x80000 and the start pointer a quarter of that address higher, at 0xA0000.
    stackBottom = static_cast<uint32_t>(base) + stackSize;
    startSPforFUNC = stackBottom + stackBottom / 4;
    if (G_trace & 2) {
        std::fputs(boost::str(boost::format("Set Stack Memory: stackBottom=0x%x stackSize=0x%x  startSPforFUNC=0x%x\n") %
                              stackBottom % stackSize % startSPforFUNC)
                       .c_str(),
                   stdout);
    }
}

uint32_t Mpu::SetOption(uint32_t size) {
    // The size is used by SetMemory, so it has to be set before the first analysis. The return
    // value is the default, not the size just chosen.
    stackSize = size == 0 ? 0x80000 : size;
    return 0x80000;
}

// ---- defaults of the disassembly interface ----

void Mpu::GetProgramAddressRange(uint64_t&, uint64_t&) { Raise(-2978, __PRETTY_FUNCTION__, __LINE__); }

// An analyser that does not supply this operation reports it as an error; no value is returned,
// since Raise does not come back.
bool Mpu::GetPrevAddr(const Zp_Addr&, uint64_t&) { Raise(-2978, __PRETTY_FUNCTION__, __LINE__); }

void Mpu::DisAssemble(Zp_Addr&, int32_t, ZpArray<Zp_Dasm>&, bool) { Raise(-2978, __PRETTY_FUNCTION__, __LINE__); }

ZpArray<Zp_Dasm>& Mpu::DisAssembleForFunc(const ZpSymNode&) { Raise(-2978, __PRETTY_FUNCTION__, __LINE__); }

ZpArray<Zp_Dasm>* Mpu::DisAssembleForFuncBody(const ZpSymNode&) { Raise(-2978, __PRETTY_FUNCTION__, __LINE__); }

bool Mpu::FuncAsmTexts(const ZpSymNode&, std::vector<std::string_view>&) { return false; }

bool Mpu::DecodeFuncAsmTexts(const ZpSymNode&, std::string&, std::vector<std::string_view>&) { return false; }

void Mpu::SetListingThreads(int) {}

void MpuListingHelp::Open() {
    const std::lock_guard lock(m_mutex);
    m_open = true;
}

void MpuListingHelp::Close() {
    const std::lock_guard lock(m_mutex);
    // Wakes the threads waiting in Help, which then leave once they have no unspent offer.
    m_open = false;
    m_changed.notify_all();
}

void MpuListingHelp::Offer(std::function<bool()> take) {
    const std::lock_guard lock(m_mutex);
    m_take = std::move(take);
    // The count tells a new offer from one a thread has already used up, even if the function is
    // equal. `take` does one piece of work and returns false when none is left.
    ++m_offers;
    m_changed.notify_all();
}

void MpuListingHelp::Withdraw() {
    std::unique_lock lock(m_mutex);
    // Cleared first, so no further thread can enter, then waits for those inside. After the return
    // nothing runs `take`, and what it refers to may be destroyed. Calling this from inside `take`
    // would wait for itself.
    m_take = nullptr;
    m_changed.wait(lock, [&] { return m_inside == 0; });
}

bool MpuListingHelp::Take(std::unique_lock<std::mutex>& lock, bool untilNone) {
    // Copied and counted while the lock is held, because Withdraw may clear m_take as soon as it
    // is released. The work itself runs unlocked, so several threads can take pieces at once.
    const std::function<bool()> take = m_take;
    ++m_inside;
    lock.unlock();
    bool took = take();
    while (untilNone && took) took = take();
    lock.lock();
    --m_inside;
    // Withdraw waits for the count of threads inside to reach 0 and is woken from here.
    m_changed.notify_all();
    return took;
}

bool MpuListingHelp::HelpOnce() {
    std::unique_lock lock(m_mutex);
    // Takes one piece at most; false means there was no offer or no piece left in it.
    return m_take && Take(lock, false);
}

void MpuListingHelp::Help() {
    std::unique_lock lock(m_mutex);
    uint64_t spent = 0;  // the last offer this thread ran out of
    for (;;) {
        // Without the comparison, a thread would spin on an offer that has run out but is not yet
        // withdrawn.
        m_changed.wait(lock, [&] { return !m_open || (m_take && m_offers != spent); });
        // Woken without a new offer means the help was closed. An unspent offer is worked through
        // first, even after Close.
        if (!m_take || m_offers == spent) return;
        // Noted before Take releases the lock, so an offer made during the work has a different
        // number and is not missed.
        spent = m_offers;
        Take(lock, true);
    }
}

bool Mpu::CountFuncAsmLines(const ZpSymNode&, int64_t&) { return false; }

bool MpuLineMarks::Mark(uint64_t address) {
    // One bit stands for a granule of 2^m_shift addresses. With a shift of 1, 0x1006 and 0x1007
    // are both granule 0x803, so marking the second one returns false.
    const uint64_t index = address >> m_shift;
    // The last page is remembered, because neighbouring addresses mostly hit the same one. A page
    // gets its full size when first made and is not resized later, so m_page stays valid.
    if (index >> kPageBits != m_pageNo) {
        m_pageNo = index >> kPageBits;
        std::vector<uint64_t>& bits = m_pages[m_pageNo];
        if (bits.empty()) bits.resize(size_t{1} << (kPageBits - 6));
        m_page = bits.data();
    }
    const uint64_t bit = index & ((uint64_t{1} << kPageBits) - 1);
    uint64_t& word = m_page[bit >> 6];
    const uint64_t mask = uint64_t{1} << (bit & 63);
    // Raised even when the bit is already set, since a higher address may fall into the same
    // granule.
    m_last = std::max(m_last, address);
    if (word & mask) return false;
    word |= mask;
    return true;
}

int64_t MpuLineMarks::Count(uint64_t start, uint64_t end) const {
    const uint64_t granule = (uint64_t{1} << m_shift) - 1;
    // The granules whose addresses lie in the range.
    uint64_t a = (start + granule) >> m_shift;
    // Both ends are rounded up, so a granule counts when its first address is in the range. With a
    // shift of 2, the range [2, 9) gives granules 1 and 2, which start at 4 and 8.
    const uint64_t last = (end + granule) >> m_shift;
    int64_t count = 0;
    while (a < last) {
        // The end of this page or of the range, whichever is nearer. A page that was not made has
        // no marks, and the walk jumps over it.
        const uint64_t to = std::min(last, ((a >> kPageBits) + 1) << kPageBits);
        const auto page = m_pages.find(a >> kPageBits);
        if (page != m_pages.end()) {
            const uint64_t* bits = page->second.data();
            while (a < to) {
                const uint64_t from = a & 63, upto = std::min<uint64_t>(64, from + (to - a));
                // Shifting a 64-bit word by 64 is undefined, so a range reaching the end of the
                // word gets its full mask separately.
                const uint64_t high = upto == 64 ? ~uint64_t{0} : (uint64_t{1} << upto) - 1;
                count += std::popcount(bits[(a & ((uint64_t{1} << kPageBits) - 1)) >> 6] & high & (~uint64_t{0} << from));
                a += upto - from;
            }
        }
        a = to;
    }
    return count;
}

void MpuLineMarks::Merge(const MpuLineMarks& other, uint64_t start, uint64_t end) {
    const uint64_t a = start >> m_shift, b = end >> m_shift;
    for (const auto& [number, bits] : other.m_pages) {
        // The page's granules [first, first + size), those merged [lo, hi) of them.
        const uint64_t first = number << kPageBits, size = bits.size() * 64;
        // Skips pages outside the range, which also keeps the subtractions below from going under
        // 0.
        if (first + size <= a || first >= b) continue;
        const uint64_t lo = std::max(a, first) - first, hi = std::min(b, first + size) - first;
        std::vector<uint64_t>& mine = m_pages[number];
        // An empty page is one just made by the lookup, so it gets the size of the other's.
        if (mine.empty()) mine.resize(bits.size());
        // Whole words are merged, with the first and the last trimmed to [lo, hi). When hi is a
        // multiple of 64, the last word is taken in full.
        for (uint64_t w = lo >> 6; w <= (hi - 1) >> 6; ++w) {
            uint64_t mask = ~uint64_t{0};
            if (w == lo >> 6) mask &= ~uint64_t{0} << (lo & 63);
            if (w == (hi - 1) >> 6 && (hi & 63) != 0) mask &= (uint64_t{1} << (hi & 63)) - 1;
            const uint64_t added = bits[w] & mask;
            if (!added) continue;
            mine[w] |= added;
            // The highest bit added gives the last granule: in word 2 with bits 1 and 3 set, it is
            // granule 131 of the page. This yields the granule's first address, whereas Mark
            // records the exact one.
            m_last = std::max(m_last, (first + w * 64 + 63 - static_cast<uint64_t>(std::countl_zero(added)))
                                          << m_shift);
        }
    }
}

void MpuLineMarks::Clear() {
    m_pages.clear();
    m_last = 0;
    // No page has the number with all bits set, so the next Mark must look its page up. The
    // remembered pointer would otherwise lead into a freed page.
    m_pageNo = ~uint64_t{0};
    m_page = nullptr;
}

// Analysis ignores this result, so an analyser without a listing step still completes its run.
int32_t Mpu::DisAssembleInSec(MpuMemRegion*) { return -3000; }

instKind Mpu::decode(uint64_t, const uint8_t*, int32_t) { Raise(-2978, __PRETTY_FUNCTION__, __LINE__); }

bool Mpu::GetCommentStart(const char*& text) {
    text = ";";
    return true;
}

bool Mpu::CompareOperands(const char* first, const char* second, uint32_t flag) {
    compareOperandArm comparer;
    // A missing operand compares like an empty one.
    return comparer.compare(first ? first : "", second ? second : "", flag);
}

bool Mpu::CompareOperands2(const std::string& text, std::string& out, uint32_t flag) {
    compareOperandArm comparer;
    return comparer.maskOperands(text, out, flag);
}

void Mpu::SetRegisterNameStyle(int32_t) {}

bool Mpu::MakeDisAssembleData(const std::u16string&) { return false; }

const char* Mpu::Demangle(const char* name) {
    // Demangling goes through the reader and its options, so without a reader there is no result.
    if (!m_reader) return nullptr;
    return m_reader->LoadDemangler(name, m_reader->GetDemangleOption());
}

bool Mpu::FindMappingRegion(const ZpMappingSymList*, uint64_t, CodeMapInf&, CodeMapInf&, bool&) { return false; }

// ---- relation queries ----
// The backward walks include index 0: some analysers open their store with
// inlined-call rows rather than a function row.

void Mpu::GetCNodesRelatedToFunctions(const ZpSymNode& function, ZpArray<ZpSymNode>*& out) {
    const auto held = MpuAnalysedLock(*this);
    if (!m_pCallInf || !out) return;
    QueryState state(m_reader, out);
    const ZpArray<Zp_CallInf>& store = *m_pCallInf;
    for (int64_t i = 0; i < store.GetSize(); ++i) {
        const Zp_CallInf rec = store.GetAt(i);
        // The source node may be an inlined function, since MarkCallInf moves rows to it; such
        // rows are found under that node and not under the enclosing function. Results are added
        // to `out` without clearing it.
        if (rec.kind != ZCK_FUNC && rec.fromNode == function.m_Id) state.Report(rec.toNode);
    }
}

void Mpu::GetCVariablesBeUsedInFunction(uint64_t id, ZpArray<ZpSymNode>*& out) {
    const auto held = MpuAnalysedLock(*this);
    if (!m_pCallInf || !out) return;
    QueryState state(m_reader, out);
    const ZpArray<Zp_CallInf>& store = *m_pCallInf;
    for (int64_t i = 0; i < store.GetSize(); ++i) {
        const Zp_CallInf rec = store.GetAt(i);
        if (rec.kind == ZCK_FUNC || IsCallKind(rec.kind) || IsInlinedCallKind(rec.kind)) continue;
        // Limited to data symbols, since a non-call row may also refer to a function, for example
        // where its address is used.
        if (rec.fromNode == id) state.Report(rec.toNode, true);
    }
}

void Mpu::GetCVariablesBeUsedInInlineFunction(uint64_t id, ZpArray<ZpSymNode>*& out) {
    const auto held = MpuAnalysedLock(*this);
    if (!m_pCallInf || !out) return;
    QueryState state(m_reader, out);
    const ZpArray<Zp_CallInf>& store = *m_pCallInf;
    for (int64_t i = store.GetSize() - 1; i >= 0; --i) {
        const Zp_CallInf rec = store.GetAt(i);
        if (rec.fromNode != id) continue;
        if (IsInlinedAccessKind(rec.kind)) {
            // Inlined rows stand behind the plain ones, so going backwards meets them first. If
            // rows 9 and 4 both describe the access at 0x200, row 9 marks the address and row 4 is
            // passed over.
            state.Mark(rec.from.address);
            state.Report(rec.toNode);
        } else if (IsPlainAccessKind(rec.kind) && !state.IsMarked(rec.from.address)) {
            state.Report(rec.toNode);
        }
    }
}

void Mpu::GetCFunctionsBeCalled(uint64_t id, ZpArray<ZpSymNode>*& out) {
    const auto held = MpuAnalysedLock(*this);
    if (!m_pCallInf || !out) return;
    QueryState state(m_reader, out);
    const ZpArray<Zp_CallInf>& store = *m_pCallInf;
    for (int64_t i = store.GetSize() - 1; i >= 0; --i) {
        const Zp_CallInf rec = store.GetAt(i);
        if (rec.kind == ZCK_FUNC || IsPlainAccessKind(rec.kind) || IsInlinedAccessKind(rec.kind)) continue;
        if (rec.toNode != id || IsInlinedSelfCopy(rec)) continue;
        // A ZCK_CALM row is not reported itself; it suppresses the plain call at the same address
        // that comes earlier in the store. Only rows with the wanted target get here, so a mark
        // cannot hide calls to other functions.
        if (rec.kind == ZCK_CALM)
            state.Mark(rec.from.address);
        else if (!(IsCallKind(rec.kind) && state.IsMarked(rec.from.address)))
            state.Report(rec.fromNode);
    }
}

void Mpu::GetCFunctionsToCall(uint64_t id, ZpArray<ZpSymNode>*& out) {
    const auto held = MpuAnalysedLock(*this);
    if (!m_pCallInf || !out) return;
    const ZpArray<Zp_CallInf>& store = *m_pCallInf;
    auto row = m_funcRowIndex.find(id);
    // A function without a row of its own, or an index that no longer leads to a function row,
    // gives no result.
    if (row == m_funcRowIndex.end() || store.GetAt(row->second).kind != ZCK_FUNC) return;

    int64_t end = row->second + 1;
    while (end < store.GetSize() && store.GetAt(end).kind != ZCK_FUNC) ++end;
    if (end == row->second + 1) return;

    QueryState state(m_reader, out);
    // Stays within this function's block, from its last row back to its function row, unlike the
    // queries that search the whole store by node.
    for (int64_t k = end - 1; k > 0; --k) {
        const Zp_CallInf rec = store.GetAt(k);
        if (rec.kind == ZCK_FUNC) break;
        // ZCK_CAII rows are left to GetCFunctionsToCallFromInline, which looks for them by source
        // node.
        if (IsPlainAccessKind(rec.kind) || IsInlinedAccessKind(rec.kind) || rec.kind == ZCK_CAII) continue;
        if (IsInlinedSelfCopy(rec)) continue;
        if (rec.kind == ZCK_CALM)
            state.Mark(rec.from.address);
        else if (!(IsCallKind(rec.kind) && state.IsMarked(rec.from.address)))
            state.Report(rec.toNode);
    }
}

void Mpu::GetCFunctionsToCallFromInline(uint64_t id, ZpArray<ZpSymNode>*& out) {
    const auto held = MpuAnalysedLock(*this);
    if (!m_pCallInf || !out) return;
    QueryState state(m_reader, out);
    const ZpArray<Zp_CallInf>& store = *m_pCallInf;
    for (int64_t i = store.GetSize() - 1; i >= 0; --i) {
        const Zp_CallInf rec = store.GetAt(i);
        // Looks at just the kinds for calls out of inlined code, so no marking of addresses is
        // needed here.
        if ((rec.kind == ZCK_CAII || rec.kind == ZCK_CALM) && rec.fromNode == id && !IsInlinedSelfCopy(rec))
            state.Report(rec.toNode);
    }
}

void Mpu::GetCFunctionsUsesTheVariable(uint64_t id, ZpArray<ZpSymNode>*& out) {
    const auto held = MpuAnalysedLock(*this);
    if (!m_pCallInf || !out) return;
    QueryState state(m_reader, out);
    const ZpArray<Zp_CallInf>& store = *m_pCallInf;
    for (int64_t i = store.GetSize() - 1; i >= 0; --i) {
        const Zp_CallInf rec = store.GetAt(i);
        if (rec.toNode != id) continue;
        if (IsInlinedAccessKind(rec.kind)) {
            // The counterpart of GetCVariablesBeUsedInInlineFunction with source and target
            // exchanged: the walk must go backwards here too, so that inlined rows are seen before
            // the plain ones they replace.
            state.Mark(rec.from.address);
            state.Report(rec.fromNode);
        } else if (IsPlainAccessKind(rec.kind) && !state.IsMarked(rec.from.address)) {
            state.Report(rec.fromNode);
        }
    }
}

// ---- inlined-call rows beside the code walk ----

MpuInlineAhead::MpuInlineAhead(MpuInlineSource* source, std::vector<ZpSymNode> functions)
    : m_source(source), m_functions(std::move(functions)), m_rows(m_functions.size()) {
    if (!m_source || m_functions.empty()) return;
    // Runs on the constructing thread and before the worker starts, so the worker finds the source
    // prepared.
    m_source->PrepareInlinedCallInf();
    try {
        m_thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {  // no thread: the walk makes the rows
    }
}

MpuInlineAhead::~MpuInlineAhead() {
    // The flag is looked at between functions, so the join may wait for the one in progress. It
    // carries no data with it, hence the relaxed order.
    m_stop.store(true, std::memory_order_relaxed);
    if (m_thread.joinable()) m_thread.join();
}

void MpuInlineAhead::Run() {
    for (size_t i = 0; i < m_functions.size(); ++i) {
        if (m_stop.load(std::memory_order_relaxed)) return;
        std::exception_ptr failure;
        try {
            // Written without the lock: m_rows has its full size from the start, and Append does
            // not touch an entry before m_made has passed it.
            m_source->MakeInlinedCallInf(&m_rows[i], &m_functions[i]);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> hold(m_lock);
            // Published together with the count under one lock, so Append sees how many functions
            // succeeded and whether the next one failed.
            m_failure = failure;
            if (!failure) ++m_made;
        }
        m_madeOne.notify_one();
        // The worker ends at the first failure; later functions are then made by Append.
        // InlinedCallInfDone is called just after a complete run.
        if (failure) return;
    }
    m_source->InlinedCallInfDone();
}

void MpuInlineAhead::Append(size_t index, ZpArray<Zp_CallInf>* out) {
    if (!out || !m_source || index >= m_functions.size()) return;
    // No worker could be started, so the rows are made here and go straight to `out`.
    if (!m_thread.joinable()) {
        m_source->MakeInlinedCallInf(out, &m_functions[index]);
        return;
    }
    {
        std::unique_lock<std::mutex> hold(m_lock);
        // If function 3 failed, m_made stays 3: index 2 is copied, index 3 throws the stored
        // exception again, and index 4 is made on the calling thread. The worker makes no more
        // rows by then, so the source is not used twice at once.
        m_madeOne.wait(hold, [&] { return m_made > index || m_failure; });
        if (m_made < index) {
            // Past the function that failed (the walk went on without it).
            hold.unlock();
            m_source->MakeInlinedCallInf(out, &m_functions[index]);
            return;
        }
        if (m_made == index) std::rethrow_exception(m_failure);
    }
    ZpArray<Zp_CallInf>& rows = m_rows[index];
    for (int64_t i = 0; i < rows.GetSize(); ++i) out->Add(rows.GetAt(i));
    // Frees the rows once they are handed over, so an index can be appended just once; a second
    // call would add nothing.
    rows = ZpArray<Zp_CallInf>();
}
