/*
 * Hands out small pieces of memory from numbered buffers, each a chain of malloc blocks that is
 * released as a whole, and builds a scope lookup on top. ScopeRangeTable takes its entries from
 * buffer 6, links them in the order added and indexes them on the first lookup after a change.
 * Lookups are binary searches that start from the last hit, so even a lookup changes the table,
 * and threads sharing one need a lock around it.
 */
#include "zp_mem_mng.h"

#include <cstdlib>
#include <cstring>

#include "zp_error.h"

namespace {
struct DefaultBuffer {
    uint32_t blockSize;
    uint32_t fill;
};
constexpr DefaultBuffer kDefaults[ZPMemMng::kBuffers] = {
    {64000, 0}, {16000, 0}, {1600, 0}, {6400, 0}, {28800, 0},
    {60800, 0}, {48000, 0}, {9600, 0}, {16384, ZPMemMng::kNoFill},
};
constexpr size_t kLinkSize = 8;

// The first 8 bytes of a block hold the pointer to the next block; callers' memory starts after
// them.
uint8_t*& LinkOf(uint8_t* block) { return *reinterpret_cast<uint8_t**>(block); }
}  // namespace

ZPMemMng::ZPMemMng() {
    for (int i = 0; i < kBuffers; ++i)
        buffers_[i] = Buffer{i, 0, nullptr, nullptr, nullptr, kDefaults[i].blockSize, kDefaults[i].fill};
}

ZPMemMng::~ZPMemMng() {
    for (Buffer& b : buffers_) FreeChain(b);
}

void ZPMemMng::FreeChain(Buffer& b) {
    for (uint8_t* p = b.first; p;) {
        uint8_t* next = LinkOf(p);
        std::free(p);
        p = next;
    }
    b.first = b.current = b.end = nullptr;
    b.used = 0;
}

uint8_t* ZPMemMng::ZPMemAlloc(int n, uint32_t size) {
    if (size == 0) return nullptr;
    if (n < 0 || n >= kBuffers) ZP_SYM_RAISE(1);
    Buffer& b = buffers_[n];
    // Rounds up to a multiple of 4, so 5 becomes 8. The sum is 64-bit so that a size near the
    // 32-bit limit reaches the check below instead of wrapping to a small number.
    const uint64_t rounded = (uint64_t{size} + 3) & ~uint64_t{3};
    if (rounded > 0xFFFFFFFFu) ZP_SYM_RAISE(1);
    const uint32_t need = static_cast<uint32_t>(rounded);
    if (b.current) {
        const uint64_t length = static_cast<uint64_t>(b.end - b.current) - kLinkSize;
        // The comparison is strict: with 1596 of 1600 bytes used, a request for 4 starts a new
        // block.
        if (uint64_t{b.used} + need < length) {
            uint8_t* p = b.current + kLinkSize + b.used;
            b.used += need;
            return p;
        }
    }
    // A request larger than the block size gets a block of exactly its own size. Only the newest
    // block is tried for space, so the rest of the previous one stays unused until the buffer is
    // freed.
    const uint32_t length = std::max(b.blockSize, need);
    auto* block = static_cast<uint8_t*>(std::malloc(size_t{length} + kLinkSize));
    if (!block) ZP_SYM_RAISE(1);
    if (b.fill != kNoFill) std::memset(block + kLinkSize, static_cast<int>(b.fill & 0xFF), length);
    LinkOf(block) = nullptr;
    if (b.current)
        LinkOf(b.current) = block;
    else
        b.first = block;
    b.current = block;
    b.end = block + kLinkSize + length;
    b.used = need;
    return block + kLinkSize;
}

// Every pointer handed out from this buffer becomes invalid at once; for buffer 6 that includes
// the entries of the scope tables using this object.
int ZPMemMng::ZPMemFree(int n) {
    if (n < 0 || n >= kBuffers) ZP_SYM_RAISE(2);
    FreeChain(buffers_[n]);
    return 0;
}

void ScopeRangeTable::Add(const ZpScopeEntry* values) {
    if (!values) return;
    auto* e = reinterpret_cast<ZpScopeEntry*>(mem_.ZPMemAlloc(6, sizeof(ZpScopeEntry)));
    *e = *values;
    // The copied link belongs to the caller's chain and would lead the walk in Build out of this
    // one.
    e->next = nullptr;
    if (last_)
        last_->next = e;
    else
        first_ = e;
    last_ = e;
    ++count_;
    built_ = false;
}

// Nothing is sorted here: entries must have been added by ascending start and without overlap, or
// the binary search misses them. With 2500 entries the samples are positions 0, 1000 and 2000.
void ScopeRangeTable::Build() {
    if (count_ == 0) return;
    positions_.clear();
    samples_.clear();
    for (ZpScopeEntry* e = first_; e; e = e->next) positions_.push_back(e);
    for (int i = 0; i < count_; i += 1000) samples_.push_back(i);
    lastHit_ = 0;
    built_ = true;
}

const ZpScopeEntry* ScopeRangeTable::Search(uint32_t offset, int lo, int hi) {
    // A wide range is first narrowed to one block of 1000 by the samples.
    if (hi - lo > 2000) {
        int s = 0;
        int sl = 0, sh = static_cast<int>(samples_.size()) - 1;
        while (sl <= sh) {
            const int mid = (sl + sh) / 2;
            if (positions_[samples_[mid]]->start <= offset) {
                s = mid;
                sl = mid + 1;
            } else {
                sh = mid - 1;
            }
        }
        // With 5000 entries and an offset inside entry 3400, the last sample starting at or before
        // it is 3000, leaving 3000 to 4000 to search.
        lo = samples_[s];
        hi = std::min(lo + 1000, count_ - 1);
    }
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const ZpScopeEntry* e = positions_[mid];
        if (offset < e->start) {
            hi = mid - 1;
        } else if (offset < e->end) {
            lastHit_ = mid;
            return e;
        } else {
            lo = mid + 1;
        }
    }
    return nullptr;
}

const ZpScopeEntry* ScopeRangeTable::FindEntry(uint32_t offset) {
    if (!built_) {
        if (count_ == 0) return nullptr;
        Build();
    }
    const ZpScopeEntry* h = positions_[lastHit_];
    // Neighbouring offsets often fall into the same entry, so the last hit is tried first;
    // otherwise its start tells which side to search.
    if (offset >= h->start) {
        if (h->end != 0 && offset < h->end) return h;
        return Search(offset, lastHit_ + 1, count_ - 1);
    }
    return Search(offset, 0, lastHit_);
}

// Walks from the outer scope to the innermost one holding the offset. With f at 100 to 200 and g
// inside it at 120 to 160, offset 130 gives "f::g" and start 100, while 120 gives "f::g" and start
// 120. The outputs stay untouched when no outer entry matches.
bool ScopeRangeTable::GetScopeName(uint32_t offset, std::string& text, uint32_t& start) {
    if (offset == 0) return false;
    const ZpScopeEntry* e = FindEntry(offset);
    if (!e) return false;
    text = e->name ? e->name : "";
    start = e->start;
    for (const ZpScopeEntry* level = e->inner; level;) {
        const ZpScopeEntry* hit = nullptr;
        for (const ZpScopeEntry* s = level; s; s = s->next)
            if (s->start <= offset && offset < s->end) {
                hit = s;
                break;
            }
        if (!hit) break;
        if (hit->name) {
            text += "::";
            text += hit->name;
        } else {
            text.clear();
        }
        if (offset == hit->start) {
            start = hit->start;
            break;
        }
        level = hit->inner;
    }
    return !text.empty();
}
