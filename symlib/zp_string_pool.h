// The interning string pool behind the string-id maps and the chunked memory
// pool it stands on. A text's pool index is its byte offset in the pool's
// contiguous text area, so indices survive a save and a load unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CZpMemoryChunk {
public:
    explicit CZpMemoryChunk(uint32_t capacity);

    uint8_t* storage() const { return storage_.get(); }
    uint32_t capacity() const { return capacity_; }
    uint32_t used() const { return used_; }
    uint32_t free() const { return capacity_ - used_; }
    uint8_t* Carve(uint32_t size);  // the caller checked free()
    void MarkUsed(uint32_t used) { used_ = used; }

private:
    std::unique_ptr<uint8_t[]> storage_;
    uint32_t capacity_;
    uint32_t used_ = 0;
};

class CZpMemoryPool {
public:
    virtual ~CZpMemoryPool() = default;
    virtual uint8_t* Alloc(uint32_t size, uint32_t* index) = 0;
    virtual uint8_t* IndexToPtr(uint32_t index) const = 0;
    virtual uint32_t PtrToIndex(const void* ptr) const = 0;
    virtual uint32_t AddString(const char* text, const char** out) = 0;
    virtual const char* GetString(uint32_t index) const = 0;
    virtual int Save(const std::string& file, const uint8_t* header, uint32_t headerLength) const = 0;
    virtual int Load(const std::string& file, std::vector<uint8_t>* header, uint32_t* headerLength,
                     uint32_t* textLength) = 0;
    virtual void Clear() = 0;
    virtual uint32_t AppendChunks(const CZpMemoryPool& other) = 0;
};

class CZpSimpleMemoryPool : public CZpMemoryPool {
public:
    static constexpr int kChunkSize = 0x100000;
    // Chunks start at this size and double up to the chunk size: most pools
    // hold a few kilobytes, and a chunk's room is held whether used or not.
    static constexpr uint32_t kFirstChunk = 0x4000;

    explicit CZpSimpleMemoryPool(int chunkSize = kChunkSize) : chunkSize_(chunkSize) {}

    uint8_t* Alloc(uint32_t size, uint32_t* index) override;
    // Null for an index outside the used bytes.
    uint8_t* IndexToPtr(uint32_t index) const override;
    uint32_t PtrToIndex(const void* ptr) const override;
    uint32_t AddString(const char* text, const char** out) override;
    const char* GetString(uint32_t index) const override;
    int Save(const std::string& file, const uint8_t* header, uint32_t headerLength) const override;
    int Load(const std::string& file, std::vector<uint8_t>* header, uint32_t* headerLength,
             uint32_t* textLength) override;
    void Clear() override {
        chunks_.clear();
        nextChunk_ = 0;
    }
    uint32_t AppendChunks(const CZpMemoryPool& other) override;
    // The other pool's chunks, each of its capacity and fill: the same bytes
    // at the same indices, and the next text placed as the other would place it.
    void CopyFrom(const CZpSimpleMemoryPool& other);

    const std::vector<std::unique_ptr<CZpMemoryChunk>>& chunks() const { return chunks_; }
    uint32_t UsedBytes() const;

private:
    std::vector<std::unique_ptr<CZpMemoryChunk>> chunks_;
    int chunkSize_;
    uint32_t nextChunk_ = 0;  // the capacity of the next chunk made for small texts; 0 before the first
};

class CStringPoolBase {
public:
    explicit CStringPoolBase(std::unique_ptr<CZpSimpleMemoryPool> pool) : memory_(std::move(pool)) {}
    virtual ~CStringPoolBase() = default;
    virtual uint32_t Add(const char* text, const char** out) = 0;
    virtual int Load(const std::string& file, uint32_t* textLength) = 0;
    virtual int Save(const std::string& file) const = 0;
    virtual uint32_t Append(const CStringPoolBase& other) { return memory_->AppendChunks(*other.memory_); }

    CZpSimpleMemoryPool& memory() { return *memory_; }
    const CZpSimpleMemoryPool& memory() const { return *memory_; }

protected:
    std::unique_ptr<CZpSimpleMemoryPool> memory_;
};

// Pooled texts by content: open addressing over 16-byte slots, in place of
// a hash node per text. The texts are the pool's own, NUL-terminated.
class ZpTextIndex {
public:
    static uint32_t Hash(std::string_view text);
    // The pool index of the text, 0 when it is not there.
    uint32_t Find(std::string_view text) const { return Find(text, Hash(text)); }
    uint32_t Find(std::string_view text, uint32_t hash) const;
    // An entry already there for the text stays (the first index wins).
    void Insert(const char* text, uint32_t index) { Insert(text, Hash(text), index); }
    void Insert(const char* text, uint32_t hash, uint32_t index);
    void Clear();
    size_t size() const { return count_; }
    // The other index's slots, each text found through textAt(its pool index).
    template <class TextAt>
    void CopyFrom(const ZpTextIndex& other, TextAt textAt) {
        slots_ = other.slots_;
        count_ = other.count_;
        for (Slot& s : slots_)
            if (s.text) s.text = textAt(s.index);
    }

private:
    struct Slot {
        const char* text = nullptr;
        uint32_t hash = 0;
        uint32_t index = 0;
    };
    // The slot holding the text, or the empty slot where it would go.
    size_t Probe(std::string_view text, uint32_t hash) const;
    void Grow();

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

struct ZpStringChainNode {
    ZpStringChainNode* next = nullptr;
    uint32_t sum = 0;
    uint32_t index = 0;
};

class CZpStringPool : public CStringPoolBase {
public:
    static constexpr int kBuckets = 127;
    static constexpr uint32_t kHeaderFixed = kBuckets * 8;  // bucket offsets; node records follow
    static constexpr uint32_t kRecordSize = 16;

    // Holds the tag "ZPSTR100" at indices 0-8, outside every chain.
    CZpStringPool();
    CZpStringPool(const CZpStringPool&) = delete;
    CZpStringPool& operator=(const CZpStringPool&) = delete;

    uint32_t Add(const char* text, const char** out = nullptr) override;
    // As Add; added tells whether the text is new.
    uint32_t Add(const char* text, const char** out, bool& added);
    uint32_t Find(const char* text) const;
    // 0 success, 1 failure.
    int Save(const std::string& file) const override;
    // 0 success, 1 failure (the pool is then empty); the text length through textLength.
    int Load(const std::string& file, uint32_t* textLength) override;
    void Clear();
    // Exchanges every text, chain and index with the other pool; the texts
    // keep their addresses.
    void Swap(CZpStringPool& other) noexcept;
    // Becomes what the other pool is: its texts at their indices, its chains
    // in their order, its look-ups; the texts copied, not added again.
    void CopyFrom(const CZpStringPool& other);

    const char* Text(uint32_t index) const { return memory_->GetString(index); }
    const ZpStringChainNode* Chain(int bucket) const { return chains_[bucket]; }

    // Byte sum of the text, each byte signed, wrapping at 32 bits.
    static uint32_t Sum(const char* text);
    static int Bucket(uint32_t sum) { return static_cast<int>(sum % kBuckets); }

private:
    ZpStringChainNode* NewNode(uint32_t sum, uint32_t index);
    void ResetChains();
    void IndexChains();

    ZpStringChainNode* chains_[kBuckets] = {};
    std::deque<ZpStringChainNode> nodes_;
    // The chains fix the file's record order; with only 127 of them a walk
    // per text makes interning quadratic. These find a text and its place
    // in its chain without walking: every chained text, and per bucket the
    // last node after the head for each sum.
    ZpTextIndex byText_;
    std::array<std::map<uint32_t, ZpStringChainNode*>, kBuckets> lastBySum_;
};
