// Call and use relations over the call-information rows, in the view that
// the display flags choose: filtered (no other-assembly targets), accessor
// folded, both, or the raw rows.
#include "cil/cli_image.h"

#include "zp_kind.h"

#include <unordered_set>

namespace CSharp {

namespace {

bool IsCallKind(uint32_t kind) { return kind == ZCK_CALL || kind == ZCK_CALB || kind == ZCK_CALX; }

bool IsUseKind(uint32_t kind) {
    return kind == ZCK_REFT || kind == ZCK_REF || kind == ZCK_REV || kind == ZCK_RED || kind == ZCK_WRT;
}

}  // namespace

void CLI::InstallRelationHooks() {
    AddGenericInstanceCallInf = [this](const std::unordered_map<uint64_t, int64_t>& firstRows) {
        if (!CliCallinfAry) return;
        for (auto& [instance, definition] : CliInstansGenericMMap) {
            auto parent = CliParentMap.find(instance);
            if (parent != CliParentMap.end() && GetSelfInstantiatedClass(parent->second) != 0) continue;
            auto first = firstRows.find(definition);
            if (first == firstRows.end()) continue;
            int64_t length = CliCallinfAry->GetSize();
            for (int64_t i = first->second; i < length && (*CliCallinfAry)[i].fromNode == definition; ++i) {
                Zp_CallInf copy = (*CliCallinfAry)[i];
                copy.fromNode = instance;
                copy.from.address = 0;
                int64_t at = CliCallinfAry->Add(copy);
                // Indexed, so that the raw view finds the instance's callees too.
                if (copy.kind == ZCK_FUNC) ClicIdIdxMap[instance] = at;
            }
        }
    };
    MakeFilteredCallInf = [this]() {
        if (CliFilteredCallinfAry || !CliCallinfAry) return;
        CliFilteredCallinfAry = std::make_unique<ZpArray<Zp_CallInf>>();
        for (const Zp_CallInf& row : *CliCallinfAry) {
            if (row.kind == ZCK_FUNC) {
                CliFilteredCallIdxMap[row.fromNode] = CliFilteredCallinfAry->Add(row);
                continue;
            }
            if (!IsExternalToken(static_cast<uint32_t>(row.toNode))) CliFilteredCallinfAry->Add(row);
        }
    };
}

ZpArray<Zp_CallInf>* CLI::GetCallInfView(const std::unordered_map<uint64_t, int64_t>*& index, bool rebuild) {
    if (!CliCallinfAry) {
        index = nullptr;
        return nullptr;
    }
    const bool refSym = DispFlags & 0x1, propAcc = DispFlags & 0x2, eventAcc = DispFlags & 0x4;
    ZpArray<Zp_CallInf>* source = CliCallinfAry.get();
    if (refSym) {
        if (propAcc && eventAcc) {
            index = &ClicIdIdxMap;
            return CliCallinfAry.get();
        }
    } else {
        if (!CliFilteredCallinfAry) {
            if (!MakeFilteredCallInf) InstallRelationHooks();
            MakeFilteredCallInf();
        }
        source = CliFilteredCallinfAry.get();
        if (propAcc && eventAcc) {
            index = &CliFilteredCallIdxMap;
            return CliFilteredCallinfAry.get();
        }
    }
    auto& folded = refSym ? CliFoldedCallinfAry : CliFoldedFilteredCallinfAry;
    auto& foldedIndex = refSym ? CliFoldedCallIdxMap : CliFoldedFilteredCallIdxMap;
    index = &foldedIndex;
    if (folded && !rebuild) return folded.get();
    if (!folded) folded = std::make_unique<ZpArray<Zp_CallInf>>();
    folded->RemoveAll();
    foldedIndex.clear();
    for (const Zp_CallInf& original : *source) {
        Zp_CallInf row = original;
        uint32_t from = static_cast<uint32_t>(row.fromNode), to = static_cast<uint32_t>(row.toNode);
        uint32_t target = 0, kind = 0;
        bool done = false;
        if (!propAcc) {
            if (GetPropertyOfAccessor(from, target, kind)) continue;
            if (GetPropertyOfAccessor(to, target, kind)) {
                row.toNode = target;
                row.kind = kind;
                done = true;
            }
        }
        if (!done && !eventAcc) {
            if (GetEventOfAccessor(from, target, kind)) continue;
            if (GetEventOfAccessor(to, target, kind)) {
                row.toNode = target;
                row.kind = kind;
                done = true;
            }
        }
        if (!done && !refSym && !eventAcc) {
            if (uint32_t event = GetEventOfField(to)) row.toNode = event;
        }
        if (row.kind == ZCK_FUNC) foldedIndex[row.fromNode] = folded->GetSize();
        folded->Add(row);
    }
    return folded.get();
}

ZpArray<Zp_CallInf>* CLI::RemakeCallInfView() {
    const std::unordered_map<uint64_t, int64_t>* index = nullptr;
    return GetCallInfView(index, true);
}

void CLI::GetNCallInf(ZpArray<Zp_CallInf>*& out, bool current) {
    if (!CliCallinfAry) MakeCallInfAry(false);
    if (!current) {
        out = CliGrepCallinfAry.get();
        return;
    }
    const std::unordered_map<uint64_t, int64_t>* index = nullptr;
    out = GetCallInfView(index, false);
}

namespace {

struct Delivery {
    const CLI::NodeMap* nodes;
    ZpArray<ZpSymNode>& out;
    std::unordered_set<uint64_t> seen;
    void Deliver(uint64_t id) {
        if (!nodes || seen.count(id)) return;
        auto it = nodes->find(id);
        if (it == nodes->end()) return;
        out.Add(it->second);
        seen.insert(id);
    }
};

}  // namespace

void CLI::GetCNodesRelatedToFunctions(const ZpSymNode& function, ZpArray<ZpSymNode>& out) {
    const std::unordered_map<uint64_t, int64_t>* index = nullptr;
    ZpArray<Zp_CallInf>* view = GetCallInfView(index, false);
    if (!view) return;
    Delivery d{m_pSymNodeMap, out, {}};
    for (const Zp_CallInf& row : *view)
        if (row.kind != ZCK_FUNC && row.fromNode == function.m_Id) d.Deliver(row.toNode);
}

void CLI::GetCVariablesBeUsedInFunction(uint64_t id, ZpArray<ZpSymNode>& out) {
    const std::unordered_map<uint64_t, int64_t>* index = nullptr;
    ZpArray<Zp_CallInf>* view = GetCallInfView(index, false);
    if (!view || !m_pSymNodeMap) return;
    Delivery d{m_pSymNodeMap, out, {}};
    for (const Zp_CallInf& row : *view) {
        if (row.kind == ZCK_FUNC || row.fromNode != id) continue;
        auto it = m_pSymNodeMap->find(row.toNode);
        if (it != m_pSymNodeMap->end() && IsDataSymbolKind(FoldSymbolKind(it->second.kind))) d.Deliver(row.toNode);
    }
}

void CLI::GetCFunctionsBeCalled(uint64_t id, ZpArray<ZpSymNode>& out) {
    const std::unordered_map<uint64_t, int64_t>* index = nullptr;
    ZpArray<Zp_CallInf>* view = GetCallInfView(index, false);
    if (!view) return;
    Delivery d{m_pSymNodeMap, out, {}};
    for (int64_t i = view->GetSize() - 1; i >= 1; --i) {
        const Zp_CallInf& row = (*view)[i];
        if (row.toNode == id && IsCallKind(row.kind)) d.Deliver(row.fromNode);
    }
}

void CLI::GetCFunctionsUsesTheVariable(uint64_t id, ZpArray<ZpSymNode>& out) {
    const std::unordered_map<uint64_t, int64_t>* index = nullptr;
    ZpArray<Zp_CallInf>* view = GetCallInfView(index, false);
    if (!view) return;
    Delivery d{m_pSymNodeMap, out, {}};
    for (int64_t i = view->GetSize() - 1; i >= 1; --i) {
        const Zp_CallInf& row = (*view)[i];
        if (row.toNode == id && IsUseKind(row.kind)) d.Deliver(row.fromNode);
    }
}

void CLI::GetCFunctionsToCall(uint64_t id, ZpArray<ZpSymNode>& out) {
    if (!CliCallinfAry) return;
    const std::unordered_map<uint64_t, int64_t>* index = nullptr;
    ZpArray<Zp_CallInf>* view = GetCallInfView(index, false);
    if (!view || !index) return;
    auto at = index->find(id);
    if (at == index->end() || at->second < 0 || at->second >= view->GetSize() ||
        (*view)[at->second].kind != ZCK_FUNC)
        return;
    int64_t end = at->second + 1;
    while (end < view->GetSize() && (*view)[end].kind != ZCK_FUNC) ++end;
    Delivery d{m_pSymNodeMap, out, {}};
    for (int64_t i = end - 1; i > at->second; --i) {
        const Zp_CallInf& row = (*view)[i];
        if (IsCallKind(row.kind)) d.Deliver(row.toNode);
    }
}

}  // namespace CSharp
