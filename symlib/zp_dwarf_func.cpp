/*
 * Builds and searches the sorted tables behind address, name and source lookups. Nodes are
 * appended to the address array first, then sorted and sized by FillSymbolSizes, and only then can
 * FindNodeAtAddress search them by bisection. The source map owns each record by id and keeps raw
 * pointers to it under path and file name, so records enter through Insert alone. MakeOrSetSrcInf
 * creates those records from compilation units, sharing one among units with the same path.
 */
#include "zp_dwarf_func.h"

#include "zp_elf_dwarf.h"
#include "zp_error.h"

#include <algorithm>
#include <cctype>

ZpFlatMultiMap::const_iterator ZpFlatMultiMap::UpperBound(uint64_t key) const {
    // Lands behind the equal keys, which is what lets emplace keep them in the order they were
    // added.
    return std::upper_bound(m_entries.begin(), m_entries.end(), key,
                            [](uint64_t k, const value_type& e) { return k < e.first; });
}

size_t ZpFlatMultiMap::count(uint64_t key) const {
    const auto last = UpperBound(key);
    const auto first = std::lower_bound(m_entries.begin(), last, key,
                                        [](const value_type& e, uint64_t k) { return e.first < k; });
    return static_cast<size_t>(last - first);
}

void ZpAddrSearchArray::FillSymbolSizes(const std::function<uint64_t(int32_t)>& sectionEnd) {
    auto before = [](const ZpSymNode& a, const ZpSymNode& b) {
        if (a.address != b.address) return a.address < b.address;
        return a.size < b.size;
    };
    // Labels alone come in address order already; the sort's buffer would
    // be a copy of the whole array.
    if (!std::is_sorted(m_nodes.begin(), m_nodes.end(), before)) std::stable_sort(m_nodes.begin(), m_nodes.end(), before);
    const size_t n = m_nodes.size();
    for (size_t i = 0; i < n; ++i) {
        ZpSymNode& node = m_nodes[i];
        if (node.size != 0) continue;
        if (i + 1 < n) {
            // The next greater start, skipping nodes that share this one's.
            size_t j = i + 1;
            while (j < n && m_nodes[j].address <= node.address) ++j;
            // Nodes sharing a start get the same size: with starts 0x100, 0x100 and 0x140, both
            // unsized nodes at 0x100 become 0x40 long.
            if (j < n) node.size = m_nodes[j].address - node.address;
            else if (sectionEnd && node.kind >= 16 && node.kind <= 18) {
                uint64_t end = sectionEnd(node.space);
                if (end > node.address) node.size = end - node.address;
            }
        } else if (sectionEnd && node.kind >= 16 && node.kind <= 18) {
            uint64_t end = sectionEnd(node.space);
            if (end > node.address) node.size = end - node.address;
        }
    }
}

bool ZpAddrSearchArray::FindNodeAtAddress(uint64_t address, ZpSymNode& out, bool withLabels) const {
    // Last node whose start is at or below the address.
    auto it = std::upper_bound(m_nodes.begin(), m_nodes.end(), address,
                               [](uint64_t a, const ZpSymNode& n) { return a < n.address; });
    if (it == m_nodes.begin()) return false;
    const uint64_t start = std::prev(it)->address;
    // Nodes sharing that start are ordered by size: the largest comes last.
    for (auto p = it; p != m_nodes.begin();) {
        --p;
        if (p->address != start) break;
        // The offset is compared rather than address + size, which could overflow. A node still of
        // size 0 holds no address.
        if (address - p->address >= p->size) continue;
        if (!withLabels && ZpIsLabelKind(p->kind)) continue;
        out = *p;
        return true;
    }
    return false;
}

bool ZpSrcpMap::Insert(std::unique_ptr<ZpSrcInf> src, const std::string& path) {
    // Both keys are tested before any map changes, so a refused record leaves no partial entry
    // behind.
    if (!src || m_byId.count(src->id) || m_byPath.count(path)) return false;
    ZpSrcInf* raw = src.get();
    m_byId.emplace(raw->id, std::move(src));
    m_byPath.emplace(path, raw);
    m_pathOf.emplace(raw, path);
    m_byFileName.emplace(FileNameKey(path), raw);
    return true;
}

// The upper-cased text after the last slash, backslash or colon: "C:\src\Main.c" gives "MAIN.C",
// and a path ending in a separator gives an empty key.
std::string ZpSrcpMap::FileNameKey(const std::string& path) {
    const size_t cut = path.find_last_of("/\\:");
    std::string key = cut == std::string::npos ? path : path.substr(cut + 1);
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return key;
}

std::vector<ZpSrcInf*> ZpSrcpMap::WithFileName(const std::string& upperName) const {
    std::vector<ZpSrcInf*> out;
    auto [b, e] = m_byFileName.equal_range(upperName);
    for (auto it = b; it != e; ++it) out.push_back(it->second);
    return out;
}

// ---- source records of the reader ----

void CZpElfDwarf::MakeOrSetSrcInf(ZpCompUnitInf* unit, ZpSrcInf*& out) {
    // Cleared first, so the early returns leave null and not a stale record.
    out = nullptr;
    if (!unit) return;
    std::string lower, cased;
    GetUnitSourcePath(unit, lower, cased);
    if (!m_srcpMap) m_srcpMap = std::make_unique<ZpSrcpMap>();
    ZpSrcInf* src = m_srcpMap->FindByPath(lower);
    if (!src) {
        auto made = std::make_unique<ZpSrcInf>();
        made->id = unit->dieOffset;
        made->pathId = m_pathMap ? m_pathMap->GetOrAddId(lower.c_str()) : 0;
        made->compDir = unit->compDir ? unit->compDir : "";
        made->name = unit->name ? unit->name : "";
        if (m_pathMap) {
            const uint64_t casedId = m_pathMap->GetOrAddId(cased.c_str());
            m_fileNmOrgNmIdMap[made->pathId] = casedId;
            ZpPathCaseMap()[made->pathId] = casedId;
        }
        ZpSymNode node;
        node.m_Id = made->id;
        // Bit 57 is also the base of the ids that MakeIncludeFileNode gives out (2 << 56), whose
        // nodes are kind 4 as well.
        node.kind = (made->id & (1ull << 57)) ? 4 : 3;
        node.nameId = made->pathId;
        // The raw pointer is taken before ownership moves into the map, which keeps the record
        // alive from then on.
        src = made.get();
        if (!m_srcpMap->Insert(std::move(made), lower)) return;
        m_lists[ZL_SRC].Add(node);
    }
    if (m_cuPositions) m_cuPositions->MakeOrSetSrcInf(unit, src);
    // A source set earlier stays; only a unit without one is given this record.
    if (!unit->source) unit->source = src;
    out = src;
}

// Both misses raise, so callers use the result without a null test.
ZpSrcInf* CZpElfDwarf::getSrcInf(uint64_t id) {
    if (!m_srcpMap) ZP_SYM_RAISE(-3000);
    ZpSrcInf* src = m_srcpMap->FindById(id);
    if (!src) ZP_SYM_RAISE(-2982);
    return src;
}
