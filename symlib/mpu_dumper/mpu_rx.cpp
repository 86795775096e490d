#include "mpu_dumper/mpu_rx.h"

#include <algorithm>
#include <cstring>

#include "mpu_compare.h"
#include "zp_elf_dwarf.h"
#include "zp_kind.h"

namespace {

bool NameStartsWith(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

}  // namespace

Mpu_RX::Mpu_RX(MpuReader* reader)
    : MpuDumperFamily(reader,
                      Member{"RX", "rx_dump", {"--demangle", "-y", "-d", "-m", "rxv3"}, "symlib\\mpu_rx"}) {}

Mpu_RX::~Mpu_RX() { m_inlineRanges.clear(); }

// The reader records these with the kind it preset.
bool Mpu_RX::IsMappingSymbol(const Elf64_Sym&, const char* name, int32_t&) {
    if (!name || name[0] != '$') return false;
    if (std::strcmp(name, "$c") == 0 || std::strcmp(name, "$d") == 0) return true;
    for (const char* prefix : {"$c.", "$d.8", "$d.16", "$d.32", "$d.64"})
        if (NameStartsWith(name, prefix)) return true;
    return false;
}

bool Mpu_RX::CompareOperands(const char* first, const char* second, uint32_t flag) {
    compareOperandRX comparer;
    return comparer.compare(first ? first : "", second ? second : "", flag);
}

bool Mpu_RX::CompareOperands2(const std::string& text, std::string& out, uint32_t flag) {
    compareOperandRX comparer;
    return comparer.maskOperands(text, out, flag);
}

bool Mpu_RX::MakeDisAssembleData(const std::u16string& objectPath) {
    return RunFamilyDumper(objectPath, __PRETTY_FUNCTION__);
}

// The IAR compiler prefixes external names with "_".
const char* Mpu_RX::Demangle(const char* name) {
    if (name && name[0] == '_' && IsIar()) {
        const char* demangled = Mpu_Generic::Demangle(name + 1);
        return demangled ? demangled : name + 1;
    }
    return Mpu_Generic::Demangle(name);
}

uint64_t Mpu_RX::SourceOf(uint64_t address) {
    // Entries that end at or below the address are done with for good.
    while (m_inlineFront < m_inlineRanges.size() && m_inlineRanges[m_inlineFront].front().to.address <= address)
        ++m_inlineFront;
    if (m_inlineFront < m_inlineRanges.size() && m_inlineRanges[m_inlineFront].front().from.address <= address) {
        const std::vector<Zp_CallInf>& entry = m_inlineRanges[m_inlineFront];
        // Nested code comes after the code holding it: innermost first from the back.
        for (auto it = entry.rbegin(); it != entry.rend(); ++it)
            if (it->from.address <= address && address < it->to.address) return it->toNode;
    }
    uint64_t id = 0;
    if (NodeContainingAddr(address, id) && id != 0) return id;
    return m_reader->GetSymNodeIdByAddr(address, 1);
}

void Mpu_RX::Analysis() {
    if (m_pCallInf) return;
    m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>();
    if (!m_reader) return;

    // Functions, their stack sizes and their inlined subroutines.
    uint64_t lastCall = 0;
    for (const ListingRelation& r : m_relations) {
        if (r.kind == ZCK_CALL) lastCall = r.fromAddr;
        if (r.kind != ZCK_STK) continue;
        const uint64_t id = m_reader->GetSymNodeIdByAddr(r.fromAddr, 0);
        ZpSymNode node;
        if (id == 0 || !m_reader->GetSymNodeById(id, node)) continue;
        m_funcStackSize[id] = AdjustedStackSize(node, r, lastCall);
        AddFuncCallInf(&node);
        if (node.kind == ZK_FNC) AppendInlinedRows(node);
    }

    // The inline ranges, in address order. A nested row with no directly
    // inlined row before it has nothing to join and is left out.
    m_inlineRanges.clear();
    m_inlineFront = 0;
    for (const Zp_CallInf& row : *m_pCallInf) {
        if (row.kind == ZCK_CALI)
            m_inlineRanges.push_back({row});
        else if (row.kind == ZCK_CAII && !m_inlineRanges.empty())
            m_inlineRanges.back().push_back(row);
    }
    std::stable_sort(m_inlineRanges.begin(), m_inlineRanges.end(),
                     [](const auto& a, const auto& b) { return a.front().from.address < b.front().from.address; });

    uint64_t lastSource = 0;
    for (const ListingRelation& r : m_relations) {
        const bool call = r.kind == ZCK_CALL || r.kind == ZCK_CALB || r.kind == ZCK_CALX;
        const bool ref = r.kind == ZCK_REFT || r.kind == ZCK_REF;
        const bool access = r.kind == ZCK_RED || r.kind == ZCK_WRT;
        if (!call && !ref && !access) continue;
        const uint64_t fromId = SourceOf(r.fromAddr);
        const uint64_t toId = m_reader->GetSymNodeIdByAddr(r.toAddr, call ? 0 : 1);
        if (fromId == 0 || toId == 0) continue;
        if (!call) {
            ZpSymNode to;
            if (!m_reader->GetSymNodeById(toId, to) || to.address == 0) continue;
            bool accepted = IsDataSymbolKind(to.kind);
            if (ref && !accepted) accepted = r.toAddr == to.address && IsFunctionSymbolKind(to.kind);
            if (!accepted) continue;
        }
        if (fromId != lastSource) {
            // Inlined subroutines get their own rows this way.
            ZpSymNode from;
            if (!m_reader->GetSymNodeById(fromId, from)) continue;
            AddFuncCallInf(&from);
            lastSource = fromId;
        }
        AddCallInf(r.kind, Zp_Addr{r.fromAddr, 0}, fromId, r.toAddr, toId, 0);
    }
    m_inlineRanges.clear();
    m_inlineFront = 0;
}

void RegisterMpu_RX() {
    ZpMpuFactoryTable().at(kZpEmRx).make = [](CZpElfDwarf* reader) {
        return std::unique_ptr<Mpu>(new Mpu_RX(reader));
    };
}
