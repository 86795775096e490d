// String-id maps: every text the library keeps is stored once and handled as
// a 64-bit string id (class bits, optional qualifying bits, pool index).
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "zp_string_pool.h"

// Class bits of the four maps.
constexpr uint64_t kZpPathIdBase = 0x8000000000000000ull;
constexpr uint64_t kZpAttrIdBase = 0x4000000000000000ull;
constexpr uint64_t kZpNameIdBase = 0x2000000000000000ull;
constexpr uint64_t kZpTypeIdBase = 0x1000000000000000ull;
// Class bits and pool index: the form every lookup by id reduces to.
constexpr uint64_t kZpPlainIdMask = 0xF0000000FFFFFFFFull;
// Plain id plus the prefix length: the key of the wide prefix map.
constexpr uint64_t kZpPrefixKeyMask = 0xF00007FFFFFFFFFFull;
constexpr uint64_t kZpStaticNameBit = 1ull << 43;
constexpr int kZpPrefixLengthShift = 32;  // bits 32-42
constexpr int kZpSourceNumberShift = 44;  // bits 44-59

// The UTF-16 copies of one map's texts, by the text's pool offset and by the
// copy's own text. Copies lie in blocks that never move, so the pointers
// handed out stay valid; the two look-ups are open-addressing tables of copy
// numbers (about 40 bytes a text beside the copy, where hash nodes, a string
// object each and its own allocation took over 100).
class ZpWideCopies {
public:
    const char16_t* Find(uint32_t key) const;
    bool HasKey(uint32_t key) const { return Find(key) != nullptr; }
    // Keeps the copy unless the key has one or another key's copy reads the same.
    void Add(uint32_t key, std::u16string_view wide);
    void Reserve(size_t copies);
    size_t size() const { return m_copies.size(); }
    void clear();

private:
    struct Copy {
        const char16_t* text;
        uint32_t length;
        uint32_t key;
    };
    std::u16string_view TextOf(uint32_t n) const { return {m_copies[n].text, m_copies[n].length}; }
    size_t KeySlot(uint32_t key) const;
    size_t TextSlot(std::u16string_view text) const;
    void Rehash(size_t slots);
    const char16_t* Store(std::u16string_view wide);

    std::vector<Copy> m_copies;
    // 1 + the copy's number, 0 for an empty slot; a power of two, at most half full.
    std::vector<uint32_t> m_byKey, m_byText;
    std::vector<std::unique_ptr<char16_t[]>> m_blocks;
    size_t m_blockUsed = 0, m_blockRoom = 0;
};

class CZpStrIdMap {
public:
    CZpStrIdMap(uint64_t base, CZpStrIdMap* parent = nullptr);
    CZpStrIdMap(const CZpStrIdMap&) = delete;
    CZpStrIdMap& operator=(const CZpStrIdMap&) = delete;

    uint64_t GetOrAddId(const char* text);
    const char* Intern(const char* text);
    uint64_t FindId(const char* text) const;
    bool FindIdOut(const char* text, uint64_t& id) const;
    const char* IdToStr(uint64_t id) const;
    const char16_t* IdToStrW(uint64_t id) const;
    // The length of IdToStrW(id)'s text, -1 where it gives none, for an ASCII
    // text without making the UTF-16 copies; -2 for any other text (and for
    // an id list read out of order), where only the copies can tell.
    int AsciiWideLength(uint64_t id) const;
    int GetWidePrefixLength(uint64_t nameId) const;
    void SetWidePrefixLength(uint64_t nameId, int count);

    // Pool file N, id list N_IdArray, prefix map N_IdArray_WNameID_PrefixLengthMap.
    // Save raises -2985 when the pool cannot be written; restore raises -2984
    // for a missing, unreadable or empty pool and throws the archive's error
    // for a damaged id list or prefix map.
    void SaveZpStr(const std::string& file, bool withIdList);
    void RestoreZpStr(const std::string& file, bool withIdList);
    // Takes what RestoreZpStr(file, true) read into another map of the same
    // base, as if this map had restored the file itself; the other map is
    // left with this one's old texts.
    void TakeRestored(CZpStrIdMap& restored);
    // A map of the same texts under the same ids, for a reader that must not
    // see this one grow meanwhile; null where the texts cannot be replayed
    // into the same ids (a map with a parent, or a pool not made by adding).
    std::unique_ptr<CZpStrIdMap> Copy() const;

    static std::string IdArrayFileName(const std::string& file) { return file + "_IdArray"; }
    static std::string PrefixMapFileName(const std::string& file) {
        return IdArrayFileName(file) + "_WNameID_PrefixLengthMap";
    }

    uint64_t baseId() const { return baseId_; }
    bool hasParent() const { return parent_ != nullptr; }
    uint64_t lastId() const { return lastId_; }
    const std::vector<uint64_t>& idList() const { return idList_; }
    size_t wideCount() const;
    const CZpStringPool& pool() const { return pool_; }

private:
    void AddWide(uint64_t id, const char* text) const;
    void ClearWide();
    // The UTF-16 copies are made on first use, in the order the ids were
    // added, so that the first id of a text keeps owning its copy.
    void ConvertPendingWide() const;
    void PushId(uint64_t id);

    CZpStrIdMap* parent_;
    uint64_t baseId_;
    uint64_t lastId_;
    CZpStringPool pool_;
    // One UTF-16 copy per text, unique by id and by text.
    mutable std::mutex wideLock_;
    mutable size_t wideDone_ = 0;  // entries of idList_ already converted
    mutable ZpWideCopies wide_;
    std::vector<uint64_t> idList_;
    // Whether idList_'s plain ids rise strictly: a pending id is then found by
    // binary search.
    bool idListRising_ = true;
    // Every text came from GetOrAddId or Intern, which list each new id in
    // turn: the pool is then what adding idList_'s texts again would make.
    bool addedOnly_ = true;
    std::map<uint64_t, int32_t> widePrefix_;
};
