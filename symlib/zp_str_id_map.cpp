#include "zp_str_id_map.h"

#include <algorithm>
#include <cerrno>

#include "platform/archive.h"
#include "zp_error.h"
#include "zp_utf.h"

CZpStrIdMap::CZpStrIdMap(uint64_t base, CZpStrIdMap* parent)
    : parent_(parent), baseId_(parent ? parent->lastId_ : base), lastId_(parent ? parent->lastId_ : 0) {}

namespace {
constexpr size_t kWideBlockChars = 16384;

size_t KeyHash(uint32_t key) { return static_cast<size_t>(key * 0x9E3779B97F4A7C15ull >> 17); }
}  // namespace

size_t ZpWideCopies::KeySlot(uint32_t key) const {
    const size_t mask = m_byKey.size() - 1;
    size_t i = KeyHash(key) & mask;
    while (m_byKey[i] && m_copies[m_byKey[i] - 1].key != key) i = (i + 1) & mask;
    return i;
}

size_t ZpWideCopies::TextSlot(std::u16string_view text) const {
    const size_t mask = m_byText.size() - 1;
    size_t i = std::hash<std::u16string_view>{}(text)&mask;
    while (m_byText[i] && TextOf(m_byText[i] - 1) != text) i = (i + 1) & mask;
    return i;
}

const char16_t* ZpWideCopies::Find(uint32_t key) const {
    if (m_copies.empty()) return nullptr;
    const uint32_t n = m_byKey[KeySlot(key)];
    return n ? m_copies[n - 1].text : nullptr;
}

void ZpWideCopies::Rehash(size_t slots) {
    m_byKey.assign(slots, 0);
    m_byText.assign(slots, 0);
    for (uint32_t n = 0; n < m_copies.size(); ++n) {
        m_byKey[KeySlot(m_copies[n].key)] = n + 1;
        m_byText[TextSlot(TextOf(n))] = n + 1;
    }
}

void ZpWideCopies::Reserve(size_t copies) {
    // Exact for the first conversion of all texts, geometric for the few added later.
    if (copies > m_copies.capacity()) m_copies.reserve(std::max(copies, m_copies.capacity() * 3 / 2));
    size_t slots = m_byKey.empty() ? 16 : m_byKey.size();
    while (slots < 2 * copies) slots *= 2;
    if (slots != m_byKey.size()) Rehash(slots);
}

const char16_t* ZpWideCopies::Store(std::u16string_view wide) {
    const size_t need = wide.size() + 1;
    if (need > m_blockRoom - m_blockUsed) {
        // A text longer than a block gets a block of its own.
        m_blockRoom = std::max(kWideBlockChars, need);
        m_blocks.push_back(std::make_unique<char16_t[]>(m_blockRoom));
        m_blockUsed = 0;
    }
    char16_t* at = m_blocks.back().get() + m_blockUsed;
    std::copy(wide.begin(), wide.end(), at);
    at[wide.size()] = u'\0';
    m_blockUsed += need;
    return at;
}

void ZpWideCopies::Add(uint32_t key, std::u16string_view wide) {
    if (2 * (m_copies.size() + 1) > m_byKey.size()) Reserve(std::max<size_t>(m_copies.size() + 1, 2 * m_copies.size()));
    const size_t keySlot = KeySlot(key);
    if (m_byKey[keySlot]) return;
    const size_t textSlot = TextSlot(wide);
    if (m_byText[textSlot]) return;
    m_copies.push_back({Store(wide), static_cast<uint32_t>(wide.size()), key});
    m_byKey[keySlot] = m_byText[textSlot] = static_cast<uint32_t>(m_copies.size());
}

void ZpWideCopies::clear() {
    std::vector<Copy>().swap(m_copies);
    std::vector<uint32_t>().swap(m_byKey);
    std::vector<uint32_t>().swap(m_byText);
    std::vector<std::unique_ptr<char16_t[]>>().swap(m_blocks);
    m_blockUsed = m_blockRoom = 0;
}

void CZpStrIdMap::AddWide(uint64_t id, const char* text) const {
    const auto key = static_cast<uint32_t>(id - baseId_);
    if (wide_.HasKey(key)) return;
    wide_.Add(key, ZpUtf8ToUtf16(text));
}

void CZpStrIdMap::ClearWide() {
    std::lock_guard<std::mutex> lock(wideLock_);
    wideDone_ = 0;
    wide_.clear();
}

void CZpStrIdMap::ConvertPendingWide() const {
    if (wideDone_ < idList_.size()) wide_.Reserve(wide_.size() + (idList_.size() - wideDone_));
    for (; wideDone_ < idList_.size(); ++wideDone_) {
        const uint64_t id = idList_[wideDone_] & kZpPlainIdMask;
        if (id < baseId_ || id > lastId_) continue;
        if (const char* text = pool_.Text(static_cast<uint32_t>(id - baseId_))) AddWide(id, text);
    }
}

void CZpStrIdMap::PushId(uint64_t id) {
    if (!idList_.empty() && (idList_.back() & kZpPlainIdMask) >= (id & kZpPlainIdMask)) idListRising_ = false;
    idList_.push_back(id);
}

int CZpStrIdMap::AsciiWideLength(uint64_t id) const {
    const uint64_t plain = id & kZpPlainIdMask;
    auto ascii = [](const auto* text) {
        size_t n = 0;
        for (; text[n]; ++n)
            if (static_cast<uint32_t>(text[n]) >= 0x80) return -2;
        return static_cast<int>(n);
    };
    std::lock_guard<std::mutex> lock(wideLock_);
    if (plain >= baseId_ && plain <= lastId_)
        if (const char16_t* copy = wide_.Find(static_cast<uint32_t>(plain - baseId_))) return ascii(copy);
    if (wideDone_ >= idList_.size()) return -1;
    if (!idListRising_) return -2;
    // A pending id gets its copy when the conversion reaches it: an ASCII
    // text's UTF-16 form is that of no other text, so none takes its place.
    auto at = std::lower_bound(idList_.begin() + static_cast<std::ptrdiff_t>(wideDone_), idList_.end(), plain,
                               [](uint64_t listed, uint64_t key) { return (listed & kZpPlainIdMask) < key; });
    if (at == idList_.end() || (*at & kZpPlainIdMask) != plain) return -1;
    if (plain < baseId_ || plain > lastId_) return -1;
    const char* text = pool_.Text(static_cast<uint32_t>(plain - baseId_));
    return text ? ascii(text) : -1;
}

size_t CZpStrIdMap::wideCount() const {
    std::lock_guard<std::mutex> lock(wideLock_);
    ConvertPendingWide();
    return wide_.size();
}

uint64_t CZpStrIdMap::GetOrAddId(const char* text) {
    uint64_t id = 0;
    if (parent_ && parent_->FindIdOut(text, id)) return id;
    bool added = false;
    const uint32_t i = pool_.Add(text, nullptr, added);
    if (i == 0) return 0;  // null text
    if (!added) return i | baseId_;
    lastId_ = baseId_ + i;
    PushId(lastId_);
    return lastId_;
}

const char* CZpStrIdMap::Intern(const char* text) {
    uint64_t id = 0;
    if (parent_ && parent_->FindIdOut(text, id)) return IdToStr(id);
    if (const uint32_t i = pool_.Find(text)) return IdToStr(i | baseId_);
    const char* pooled = nullptr;
    const uint32_t i = pool_.Add(text, &pooled);
    if (i == 0) return nullptr;
    lastId_ = baseId_ + i;
    PushId(lastId_);
    return pooled;
}

bool CZpStrIdMap::FindIdOut(const char* text, uint64_t& id) const {
    if (parent_ && parent_->FindIdOut(text, id)) return true;
    const uint32_t i = pool_.Find(text);
    id = i ? (i | baseId_) : 0;
    return i != 0;
}

uint64_t CZpStrIdMap::FindId(const char* text) const {
    uint64_t id = 0;
    FindIdOut(text, id);
    return id;
}

const char* CZpStrIdMap::IdToStr(uint64_t id) const {
    const uint64_t plain = id & kZpPlainIdMask;
    if (parent_)
        if (const char* t = parent_->IdToStr(plain)) return t;
    if (plain < baseId_ || plain > lastId_) return nullptr;
    return pool_.Text(static_cast<uint32_t>(plain - baseId_));
}

const char16_t* CZpStrIdMap::IdToStrW(uint64_t id) const {
    std::lock_guard<std::mutex> lock(wideLock_);
    ConvertPendingWide();
    const uint64_t plain = id & kZpPlainIdMask;
    if (plain < baseId_ || plain > lastId_) return nullptr;
    return wide_.Find(static_cast<uint32_t>(plain - baseId_));
}

int CZpStrIdMap::GetWidePrefixLength(uint64_t nameId) const {
    auto it = widePrefix_.find(nameId & kZpPrefixKeyMask);
    return it == widePrefix_.end() ? 0 : it->second;
}

void CZpStrIdMap::SetWidePrefixLength(uint64_t nameId, int count) { widePrefix_[nameId & kZpPrefixKeyMask] = count; }

void CZpStrIdMap::SaveZpStr(const std::string& file, bool withIdList) {
    // The two side files are a cache of what the pool holds: a failure to
    // write them is not reported.
    if (withIdList) {
        platform::ArchiveWriter w;
        w.WriteCount(idList_.size());
        for (uint64_t id : idList_) w.U64(id);
        w.SaveTo(IdArrayFileName(file));
    }
    platform::ArchiveWriter m;
    m.WriteCount(widePrefix_.size());
    for (const auto& [key, value] : widePrefix_) {
        m.U64(key);
        m.U32(static_cast<uint32_t>(value));
    }
    m.SaveTo(PrefixMapFileName(file));
    if (pool_.Save(file) != 0) {
        ZpNoteWriteFailure(errno, file);
        ZP_SYM_RAISE(-2985);
    }
}

void CZpStrIdMap::RestoreZpStr(const std::string& file, bool withIdList) {
    addedOnly_ = false;
    pool_.Clear();
    uint32_t length = 0;
    if (pool_.Load(file, &length) != 0 || length == 0) {
        pool_.Clear();
        ZP_SYM_RAISE(-2984);
    }
    lastId_ = baseId_ + length;
    ClearWide();
    if (withIdList) {
        idList_.clear();
        std::string bytes;
        if (platform::LoadFileBytes(IdArrayFileName(file), bytes)) {
            platform::ArchiveReader r(bytes);
            const uint64_t n = r.ReadCount(8);
            std::vector<uint64_t> ids;
            ids.reserve(n);
            for (uint64_t k = 0; k < n; ++k) ids.push_back(r.U64());
            idList_ = std::move(ids);
        }
        idListRising_ = std::adjacent_find(idList_.begin(), idList_.end(), [](uint64_t a, uint64_t b) {
                            return (a & kZpPlainIdMask) >= (b & kZpPlainIdMask);
                        }) == idList_.end();
    }
    std::string bytes;
    if (platform::LoadFileBytes(PrefixMapFileName(file), bytes)) {
        platform::ArchiveReader r(bytes);
        const uint64_t n = r.ReadCount(12);
        std::vector<std::pair<uint64_t, int32_t>> entries;
        entries.reserve(n);
        for (uint64_t k = 0; k < n; ++k) {
            const uint64_t key = r.U64();
            entries.emplace_back(key, static_cast<int32_t>(r.U32()));
        }
        for (const auto& [key, value] : entries) widePrefix_[key] = value;
    }
}

std::unique_ptr<CZpStrIdMap> CZpStrIdMap::Copy() const {
    if (parent_) return nullptr;
    auto copy = std::make_unique<CZpStrIdMap>(baseId_);
    if (addedOnly_) {
        // What the replay below would make, without hashing every text again.
        copy->pool_.CopyFrom(pool_);
        copy->idList_ = idList_;
        copy->idListRising_ = idListRising_;
        copy->lastId_ = lastId_;
        copy->widePrefix_ = widePrefix_;
        return copy;
    }
    // A text's id is its offset in the pool: added again in the order they
    // were added, the texts land at the same offsets.
    for (uint64_t id : idList_) {
        const char* text = IdToStr(id);
        if (!text || copy->GetOrAddId(text) != (id & kZpPlainIdMask)) return nullptr;
    }
    if (copy->pool_.memory().UsedBytes() != pool_.memory().UsedBytes()) return nullptr;
    copy->lastId_ = lastId_;
    copy->widePrefix_ = widePrefix_;
    return copy;
}

void CZpStrIdMap::TakeRestored(CZpStrIdMap& restored) {
    addedOnly_ = restored.addedOnly_ = false;
    pool_.Swap(restored.pool_);
    std::swap(lastId_, restored.lastId_);
    idList_.swap(restored.idList_);
    std::swap(idListRising_, restored.idListRising_);
    // A restore adds the saved prefix lengths to those already set.
    widePrefix_.swap(restored.widePrefix_);
    for (const auto& [key, value] : restored.widePrefix_) widePrefix_.emplace(key, value);
    ClearWide();
    restored.ClearWide();
}
