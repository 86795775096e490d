/*
 * Interns texts: a text gets an index that is its byte offset in the pool, and texts and chains
 * are saved and loaded as one file. Adding looks the text up by hash first; a new one is copied
 * into the last chunk, linked by a node into a chain chosen by byte sum, and entered in the
 * look-ups. Chunks stay where they are while the pool grows, so the hash slots can hold plain
 * pointers into them. Loading checks the header against the bytes, links the chains, and builds
 * the look-ups from them last.
 */
#include "zp_string_pool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/archive.h"

CZpMemoryChunk::CZpMemoryChunk(uint32_t capacity)
    // One byte more than the capacity, always NUL, so a text read at the end
    // of a loaded area still stops inside the storage.
    : storage_(new uint8_t[static_cast<size_t>(capacity) + 1]), capacity_(capacity) {
    storage_[capacity] = 0;
}

uint8_t* CZpMemoryChunk::Carve(uint32_t size) {
    uint8_t* p = storage_.get() + used_;
    used_ += size;
    return p;
}

uint32_t CZpSimpleMemoryPool::UsedBytes() const {
    uint32_t total = 0;
    for (const auto& c : chunks_) total += c->used();
    return total;
}

// Space comes from the last chunk alone. Filling a gap in an earlier one would shift the index of
// every byte in the chunks after it.
uint8_t* CZpSimpleMemoryPool::Alloc(uint32_t size, uint32_t* index) {
    if (size > static_cast<uint32_t>(chunkSize_)) {
        chunks_.push_back(std::make_unique<CZpMemoryChunk>(size));
    } else if (chunks_.empty() || chunks_.back()->free() < size) {
        const uint32_t largest = static_cast<uint32_t>(chunkSize_);
        // With the default sizes, a first block of 40000 bytes takes the capacity from 16384
        // through 32768 to 65536, and the next chunk will have 131072.
        uint32_t capacity = nextChunk_ == 0 ? std::min(kFirstChunk, largest) : nextChunk_;
        while (capacity < size) capacity = std::min(capacity * 2, largest);
        nextChunk_ = capacity >= largest / 2 ? largest : capacity * 2;
        chunks_.push_back(std::make_unique<CZpMemoryChunk>(capacity));
    }
    uint32_t before = 0;
    for (size_t i = 0; i + 1 < chunks_.size(); ++i) before += chunks_[i]->used();
    CZpMemoryChunk& last = *chunks_.back();
    if (index) *index = before + last.used();
    return last.Carve(size);
}

uint8_t* CZpSimpleMemoryPool::IndexToPtr(uint32_t index) const {
    uint64_t start = 0;
    for (const auto& c : chunks_) {
        if (index >= start && index < start + c->used()) return c->storage() + (index - start);
        start += c->used();
    }
    return nullptr;
}

// A pointer just past a chunk's used bytes still counts as inside it. The result 0 stands both for
// the first byte and for a pointer into no chunk.
uint32_t CZpSimpleMemoryPool::PtrToIndex(const void* ptr) const {
    auto p = static_cast<const uint8_t*>(ptr);
    uint32_t start = 0;
    for (const auto& c : chunks_) {
        if (p >= c->storage() && p <= c->storage() + c->used()) return start + static_cast<uint32_t>(p - c->storage());
        start += c->used();
    }
    return 0;
}

uint32_t CZpSimpleMemoryPool::AddString(const char* text, const char** out) {
    if (!text) return 0;
    const size_t n = std::strlen(text) + 1;
    uint32_t index = 0;
    uint8_t* p = Alloc(static_cast<uint32_t>(n), &index);
    std::memcpy(p, text, n);
    if (out) *out = reinterpret_cast<const char*>(p);
    return index;
}

const char* CZpSimpleMemoryPool::GetString(uint32_t index) const {
    return reinterpret_cast<const char*>(IndexToPtr(index));
}

// Writes a 4-byte header length, the header, then the used bytes of the chunks in order. Leaving
// out unused room keeps each index equal to its offset in the saved text.
int CZpSimpleMemoryPool::Save(const std::string& file, const uint8_t* header, uint32_t headerLength) const {
    std::FILE* f = std::fopen(file.c_str(), "w+b");
    if (!f) return 1;
    platform::ArchiveWriter h;
    h.U32(headerLength);
    errno = 0;
    bool ok = std::fwrite(h.bytes().data(), 1, 4, f) == 4;
    if (ok && headerLength) ok = std::fwrite(header, 1, headerLength, f) == headerLength;
    for (const auto& c : chunks_) {
        if (!ok) break;
        if (c->used()) ok = std::fwrite(c->storage(), 1, c->used(), f) == c->used();
    }
    // errno stays what the failed write set, for the caller's message.
    const int writeError = ok ? 0 : errno;
    if (std::fclose(f) != 0) ok = false;
    if (writeError) errno = writeError;
    return ok ? 0 : 1;
}

int CZpSimpleMemoryPool::Load(const std::string& file, std::vector<uint8_t>* header, uint32_t* headerLength,
                              uint32_t* textLength) {
    if (file.empty()) return 1;
    std::string bytes;
    if (!platform::LoadFileBytes(file, bytes)) return 1;
    // The old content goes once the file has been read, so an unreadable file leaves the pool as
    // it was. A failure after this point leaves it empty.
    Clear();
    platform::ByteCursor cur(bytes);
    if (header) {
        const uint32_t h = cur.U32LE();
        std::string_view hb = cur.Bytes(h);
        if (!cur.ok()) return 1;
        header->assign(hb.begin(), hb.end());
        if (headerLength) *headerLength = h;
    }
    const size_t rest = cur.remaining();
    if (rest > 0xFFFFFFFFu) return 1;
    auto chunk = std::make_unique<CZpMemoryChunk>(static_cast<uint32_t>(rest));
    if (!cur.CopyTo(chunk->storage(), rest)) return 1;
    chunk->MarkUsed(static_cast<uint32_t>(rest));
    chunks_.push_back(std::move(chunk));
    if (textLength) *textLength = static_cast<uint32_t>(rest);
    return 0;
}

// Packs the other pool's bytes into one chunk at the end. With 100 bytes used here before the
// call, index 9 there becomes index 109 here. The return value is the number of bytes added, not
// that shift.
uint32_t CZpSimpleMemoryPool::AppendChunks(const CZpMemoryPool& other) {
    const auto& o = dynamic_cast<const CZpSimpleMemoryPool&>(other);
    const uint32_t size = o.UsedBytes();
    auto chunk = std::make_unique<CZpMemoryChunk>(size);
    for (const auto& c : o.chunks_)
        if (c->used()) std::memcpy(chunk->Carve(c->used()), c->storage(), c->used());
    chunks_.push_back(std::move(chunk));
    return size;
}

void CZpSimpleMemoryPool::CopyFrom(const CZpSimpleMemoryPool& other) {
    chunks_.clear();
    chunks_.reserve(other.chunks_.size());
    for (const auto& c : other.chunks_) {
        auto chunk = std::make_unique<CZpMemoryChunk>(c->capacity());
        std::memcpy(chunk->storage(), c->storage(), c->used());
        chunk->MarkUsed(c->used());
        chunks_.push_back(std::move(chunk));
    }
    chunkSize_ = other.chunkSize_;
    nextChunk_ = other.nextChunk_;
}

uint32_t ZpTextIndex::Hash(std::string_view text) {
    const size_t h = std::hash<std::string_view>()(text);
    return static_cast<uint32_t>(h ^ (static_cast<uint64_t>(h) >> 32));
}

// Linear probing from the slot named by the low hash bits. The mask needs a power of two as table
// size, which Grow keeps by doubling from 16, and the table must not be empty.
size_t ZpTextIndex::Probe(std::string_view text, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (!s.text) return i;
        // strncmp alone would take a stored "abcd" for "abc", so the stored text must also end at
        // that length.
        if (s.hash == hash && std::strncmp(s.text, text.data(), text.size()) == 0 && s.text[text.size()] == 0)
            return i;
    }
}

uint32_t ZpTextIndex::Find(std::string_view text, uint32_t hash) const {
    if (slots_.empty()) return 0;
    return slots_[Probe(text, hash)].index;
}

// Keeps the pointer and not a copy, so the text must live as long as its slot. A table of 16 grows
// at the 13th entry, because 13 * 5 is above 16 * 4.
void ZpTextIndex::Insert(const char* text, uint32_t hash, uint32_t index) {
    // Kept below 4/5 full, so every probe meets an empty slot.
    if ((count_ + 1) * 5 > slots_.size() * 4) Grow();
    Slot& s = slots_[Probe(text, hash)];
    if (s.text) return;
    s = Slot{text, hash, index};
    ++count_;
}

void ZpTextIndex::Grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (!s.text) continue;
        size_t i = s.hash & mask;
        while (slots_[i].text) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

void ZpTextIndex::Clear() {
    std::vector<Slot>().swap(slots_);
    count_ = 0;
}

CZpStringPool::CZpStringPool() : CStringPoolBase(std::make_unique<CZpSimpleMemoryPool>()) {
    memory_->AddString("ZPSTR100", nullptr);
}

// The cast through int8_t gives the same sum whether char is signed or not, which matters because
// sums are saved. "ab" gives 97 + 98 = 195, bucket 68; the bytes C3 A9 give -148, kept as
// 4294967148, bucket 122.
uint32_t CZpStringPool::Sum(const char* text) {
    uint32_t sum = 0;
    for (const char* p = text; *p; ++p) sum += static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(*p)));
    return sum;
}

ZpStringChainNode* CZpStringPool::NewNode(uint32_t sum, uint32_t index) {
    // A deque leaves its elements in place when it grows at the end, so the raw pointers in
    // chains_ and lastBySum_ stay valid.
    nodes_.push_back(ZpStringChainNode{nullptr, sum, index});
    return &nodes_.back();
}

void CZpStringPool::ResetChains() {
    for (auto& c : chains_) c = nullptr;
    nodes_.clear();
    byText_.Clear();
    for (auto& m : lastBySum_) m.clear();
}

void CZpStringPool::IndexChains() {
    for (int b = 0; b < kBuckets; ++b) {
        for (ZpStringChainNode* r = chains_[b]; r; r = r->next) {
            if (const char* t = Text(r->index)) byText_.Insert(t, r->index);
            // The head is left out because it stays first whatever its sum. Take a head of 322
            // followed by 195: another 322 belongs after the 195, but with the head in the map it
            // would land between them, and the sums after the head would no longer rise.
            if (r != chains_[b]) lastBySum_[b][r->sum] = r;
        }
    }
}

// A new text goes after the last node whose sum is not above its own, but
// never before the head: the order the chain walk of the file format gives.
uint32_t CZpStringPool::Add(const char* text, const char** out) {
    bool added = false;
    return Add(text, out, added);
}

uint32_t CZpStringPool::Add(const char* text, const char** out, bool& added) {
    added = false;
    if (!text) return 0;
    const std::string_view view(text);
    const uint32_t hash = ZpTextIndex::Hash(view);
    if (const uint32_t hit = byText_.Find(view, hash)) {
        if (out) *out = Text(hit);
        return hit;
    }
    const uint32_t sum = Sum(text);
    const int b = Bucket(sum);
    const char* stored = nullptr;
    const uint32_t index = memory_->AddString(text, &stored);
    if (out) *out = stored;
    ZpStringChainNode* n = NewNode(sum, index);
    if (!chains_[b]) {
        chains_[b] = n;
    } else {
        auto& last = lastBySum_[b];
        // Finds the first sum above the new one; the entry before it is the node to follow. With
        // 195 and 449 after the head, a new 322 goes behind the last 195, while a new 68 has no
        // entry before it and goes right behind the head.
        auto it = last.upper_bound(sum);
        ZpStringChainNode* after = it == last.begin() ? chains_[b] : std::prev(it)->second;
        n->next = after->next;
        after->next = n;
        last[sum] = n;
    }
    byText_.Insert(stored, hash, index);
    added = true;
    return index;
}

uint32_t CZpStringPool::Find(const char* text) const {
    if (!text) return 0;
    return byText_.Find(text);
}

void CZpStringPool::Clear() {
    memory_->Clear();
    ResetChains();
}

// Swapping the containers moves no node and no text byte, so the pointers between them hold,
// provided all five members change sides together.
void CZpStringPool::Swap(CZpStringPool& other) noexcept {
    memory_.swap(other.memory_);
    std::swap(chains_, other.chains_);
    nodes_.swap(other.nodes_);
    std::swap(byText_, other.byText_);
    lastBySum_.swap(other.lastBySum_);
}

void CZpStringPool::CopyFrom(const CZpStringPool& other) {
    ResetChains();
    memory_->CopyFrom(*other.memory_);
    // A chain's order is all the file keeps of its nodes: walked in order,
    // each bucket's sums after its head rise, so the last node of each sum
    // is the last one met.
    for (int b = 0; b < kBuckets; ++b) {
        ZpStringChainNode* prev = nullptr;
        auto& last = lastBySum_[b];
        for (const ZpStringChainNode* r = other.chains_[b]; r; r = r->next) {
            ZpStringChainNode* n = NewNode(r->sum, r->index);
            if (prev) {
                prev->next = n;
                if (!last.empty() && std::prev(last.end())->first == r->sum)
                    std::prev(last.end())->second = n;
                else
                    last.emplace_hint(last.end(), r->sum, n);
            } else {
                chains_[b] = n;
            }
            prev = n;
        }
    }
    // The texts lie at the same indices of chunks of the same fills.
    std::vector<std::pair<uint32_t, const uint8_t*>> starts;
    uint32_t start = 0;
    for (const auto& c : memory_->chunks()) {
        starts.emplace_back(start, c->storage());
        start += c->used();
    }
    byText_.CopyFrom(other.byText_, [&](uint32_t index) {
        // The chunk wanted is the last one that starts at or before the index: with starts 0 and
        // 100, index 120 is byte 20 of the second. An empty chunk shares its start with the next
        // one, and the later of the two is taken.
        auto it = std::upper_bound(starts.begin(), starts.end(), index,
                                   [](uint32_t i, const auto& s) { return i < s.first; });
        return reinterpret_cast<const char*>(std::prev(it)->second + (index - std::prev(it)->first));
    });
}

// Records follow bucket by bucket in chain order, with offsets counted from the start of the
// header. If the first bucket has two nodes, its entry is 1016, its first record points to 1032
// and its second holds 0; the next used bucket then starts at 1048.
int CZpStringPool::Save(const std::string& file) const {
    platform::ArchiveWriter buckets;
    platform::ArchiveWriter records;
    uint64_t offset = kHeaderFixed;
    for (int b = 0; b < kBuckets; ++b) {
        buckets.U64(chains_[b] ? offset : 0);
        for (const ZpStringChainNode* n = chains_[b]; n; n = n->next) {
            offset += kRecordSize;
            records.U64(n->next ? offset : 0);
            records.U32(n->sum);
            records.U32(n->index);
        }
    }
    std::string header = buckets.bytes() + records.bytes();
    return memory_->Save(file, reinterpret_cast<const uint8_t*>(header.data()), static_cast<uint32_t>(header.size()));
}

int CZpStringPool::Load(const std::string& file, uint32_t* textLength) {
    ResetChains();
    std::vector<uint8_t> header;
    uint32_t h = 0, length = 0;
    if (memory_->Load(file, &header, &h, &length) != 0) {
        // After an unreadable file the old texts are still in memory but their chains are gone, so
        // they are dropped as well.
        Clear();
        return 1;
    }
    // The header is outside input: its shape, every offset and every index
    // must agree with the bytes before a chain is built from it.
    auto fail = [this] {
        Clear();
        return 1;
    };
    // The size is tested first because the subtraction would wrap for a short header. 1048 bytes
    // give (1048 - 1016) / 16 = 2 records.
    if (h < kHeaderFixed || (h - kHeaderFixed) % kRecordSize != 0) return fail();
    const uint64_t records = (h - kHeaderFixed) / kRecordSize;
    auto validOffset = [&](uint64_t off) {
        return off >= kHeaderFixed && off < h && (off - kHeaderFixed) % kRecordSize == 0;
    };
    // Null when the file holds no text; every index then fails the length test before the pointer
    // is used.
    const uint8_t* text = memory_->IndexToPtr(0);
    platform::ByteCursor heads(header.data(), kHeaderFixed);
    platform::ByteCursor recs(header.data() + kHeaderFixed, h - kHeaderFixed);
    uint64_t taken = 0;
    for (int b = 0; b < kBuckets; ++b) {
        const uint64_t first = heads.U64LE();
        if (first == 0) continue;
        if (!validOffset(first)) return fail();
        ZpStringChainNode* prev = nullptr;
        for (;;) {
            // Records are read in sequence and each is taken at most once, so a chain without an
            // end runs out of records instead of looping.
            if (taken >= records) return fail();
            const uint64_t next = recs.U64LE();
            const uint32_t sum = recs.U32LE();
            const uint32_t index = recs.U32LE();
            ++taken;
            if (!recs.ok() || (next != 0 && !validOffset(next))) return fail();
            if (index >= length || !std::memchr(text + index, 0, length - index)) return fail();
            ZpStringChainNode* n = NewNode(sum, index);
            if (prev)
                prev->next = n;
            else
                chains_[b] = n;
            prev = n;
            if (next == 0) break;
        }
    }
    IndexChains();
    if (textLength) *textLength = length;
    return 0;
}
