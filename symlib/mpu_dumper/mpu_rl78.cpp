#include "mpu_dumper/mpu_rl78.h"

#include <cstring>

#include "mpu_compare.h"
#include "zp_elf_dwarf.h"
#include "zp_kind.h"

namespace {

bool StartsWith(const char* name, const char* prefix) { return std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

}  // namespace

Mpu_RL78::Mpu_RL78(MpuReader* reader)
    : MpuDumperFamily(reader, Member{"RL78", "rh850_dump", {"--demangle", "--Y4", "-d"}, "symlib\\mpu_rl78"}) {}

Mpu_RL78::~Mpu_RL78() = default;

bool Mpu_RL78::IsMappingSymbol(const Elf64_Sym&, const char* name, int32_t& kind) {
    if (!name || name[0] != '$') return false;
    // First match wins.
    if (std::strcmp(name, "$c") == 0 || StartsWith(name, "$c.")) return kind = 1, true;
    if (std::strcmp(name, "$d") == 0) return kind = 2, true;
    if (StartsWith(name, "$d.8")) return kind = 3, true;
    if (StartsWith(name, "$d.16")) return kind = 4, true;
    if (StartsWith(name, "$d.32")) return kind = 5, true;
    return false;
}

bool Mpu_RL78::CompareOperands(const char* first, const char* second, uint32_t flag) {
    compareOperand_RL78 comparer;
    return comparer.compare(first ? first : "", second ? second : "", flag);
}

bool Mpu_RL78::CompareOperands2(const std::string& text, std::string& out, uint32_t flag) {
    compareOperand_RL78 comparer;
    return comparer.maskOperands(text, out, flag);
}

bool Mpu_RL78::MakeDisAssembleData(const std::u16string& objectPath) {
    return RunFamilyDumper(objectPath, __PRETTY_FUNCTION__);
}

void Mpu_RL78::Analysis() {
    if (m_pCallInf) return;
    m_pCallInf = std::make_unique<ZpArray<Zp_CallInf>>();
    if (!m_reader) return;

    uint64_t lastSource = 0;
    uint64_t lastCall = 0;
    // The dumper gives a function's records before its stack size.
    for (const ListingRelation& r : m_relations) {
        if (r.kind == ZCK_STK) {
            const uint64_t id = m_reader->GetSymNodeIdByAddr(r.fromAddr, 0);
            ZpSymNode node;
            if (id == 0 || !m_reader->GetSymNodeById(id, node)) continue;
            m_funcStackSize[id] = AdjustedStackSize(node, r, lastCall);
            if (id != lastSource) AddFuncCallInf(&node);
            auto row = m_funcRowIndex.find(id);
            if (row == m_funcRowIndex.end()) continue;
            const int64_t u = row->second;
            const int64_t c = m_pCallInf->GetSize();
            const int64_t appended = (node.kind == ZK_FNC || node.kind == ZK_IFN) ? AppendInlinedRows(node) : 0;
            // The function's own rows go to the innermost inlined code holding them.
            if (appended != 0 && c - u - 1 != 0) MarkCallInf(u + 1, c - u - 1);
            continue;
        }
        const bool call = r.kind == ZCK_CALL || r.kind == ZCK_CALX;
        const bool access = r.kind == ZCK_REFT || r.kind == ZCK_REF || r.kind == ZCK_RED || r.kind == ZCK_WRT;
        if (!call && !access) continue;
        if (call) lastCall = r.fromAddr;
        const uint64_t fromId = m_reader->GetSymNodeIdByAddr(r.fromAddr, 1);
        const uint64_t toId = m_reader->GetSymNodeIdByAddr(r.toAddr, call ? 0 : 1);
        if (fromId == 0 || toId == 0) continue;
        if (access) {
            // Code is never a data access target here, not even its first byte.
            ZpSymNode to;
            if (!m_reader->GetSymNodeById(toId, to)) continue;
            if (!IsDataSymbolKind(to.kind) && to.kind != ZK_NLA) continue;
        }
        if (fromId != lastSource) {
            ZpSymNode from;
            if (!m_reader->GetSymNodeById(fromId, from)) continue;
            AddFuncCallInf(&from);
            lastSource = fromId;
        }
        AddCallInf(r.kind, Zp_Addr{r.fromAddr, 0}, fromId, r.toAddr, toId, 0);
    }
}

void RegisterMpu_RL78() {
    ZpMpuFactoryTable().at(kZpEmRl78).make = [](CZpElfDwarf* reader) {
        return std::unique_ptr<Mpu>(new Mpu_RL78(reader));
    };
}
