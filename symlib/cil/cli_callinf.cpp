// The call-information pass: every method body in address order through the
// IL scanner, filler lines between bodies, sizes back into the node map.
#include "cil/cli_texts.h"
#include "cil/il_scanner.h"
#include "zp_kind.h"

#include <algorithm>

namespace CSharp {

namespace {

// Kinds scanned without a declaring class (no `this` type).
bool WithoutThisType(unsigned kind) {
    switch (kind) {
    case 20: case 21: case 29: case 30: case 36: case 37: case 38: case 42: case 43: case 44:
    case 67: case 69: case 74: case 76: case 81: case 83:
        return true;
    default:
        return false;
    }
}

}  // namespace

void CLI::MakeCallInfAry(bool restore) {
    if (!CliCallinfAry) CliCallinfAry = std::make_unique<ZpArray<Zp_CallInf>>();
    if (!CliDasmLines.IsEmpty() || !m_pSymNodeMap) return;
    if (!m_pILCallScanner)
        m_pILCallScanner = std::make_unique<ILCallScanner>(this, restore ? nullptr : CliCallinfAry.get(), &ClicIdIdxMap,
                                                           &CliTokenZpSymNodeMap, &CliInstansGenericMMap);
    bool restoring = m_pILCallScanner->RestoreMode();
    std::vector<ZpSymNode*> nodes;
    for (auto& [id, node] : *m_pSymNodeMap)
        if (node.address != 0 && IsFunctionSymbolKind(node.kind)) nodes.push_back(&node);
    std::sort(nodes.begin(), nodes.end(), [](const ZpSymNode* a, const ZpSymNode* b) {
        return a->address != b->address ? a->address < b->address : a->size < b->size;
    });
    std::unordered_map<uint64_t, int64_t> firstRows;
    uint64_t imageEnd = uint64_t{m_TextSection.VirtualAddress} + m_pImage.size();
    for (size_t i = 0; i < nodes.size(); ++i) {
        ZpSymNode& node = *nodes[i];
        uint32_t thisType = 0;
        if (!WithoutThisType(node.kind)) {
            auto parent = CliParentMap.find(static_cast<uint32_t>(node.m_Id));
            if (parent != CliParentMap.end()) thisType = parent->second;
        }
        int64_t before = CliCallinfAry->GetSize();
        ZpSymNode scanned = node;
        scanned.size = 0;
        if (!m_pILCallScanner->ScanMethod(scanned, CliDasmLines, thisType) || scanned.size == 0) continue;
        node.size = scanned.size;
        if (!restoring) firstRows[node.m_Id] = before;
        if (i + 1 >= nodes.size()) continue;
        uint64_t nextAddress = nodes[i + 1]->address;
        if (nextAddress == node.address) continue;
        int32_t gap = static_cast<int32_t>(static_cast<uint32_t>(nextAddress) -
                                           static_cast<uint32_t>(node.address + node.size));
        // Only gaps that end inside the section image are filled: a crafted
        // RVA far beyond it would otherwise make billions of lines.
        if (gap <= 0 || nextAddress > imageEnd) continue;
        for (int32_t k = gap; k >= 1; --k) {
            Zp_Dasm line;
            line.addr.address = nextAddress - static_cast<uint64_t>(k);
            line.codeText = "00";
            line.asmText = "nop";
            CliDasmLines.Add(line);
        }
    }
    auto byAddress = [](const Zp_Dasm& a, const Zp_Dasm& b) { return a.addr.address < b.addr.address; };
    if (!std::is_sorted(CliDasmLines.begin(), CliDasmLines.end(), byAddress)) {
        std::vector<int64_t> order(static_cast<size_t>(CliDasmLines.GetSize()));
        for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int64_t>(i);
        std::stable_sort(order.begin(), order.end(), [this](int64_t a, int64_t b) {
            return CliDasmLines[a].addr.address < CliDasmLines[b].addr.address;
        });
        ZpArray<Zp_Dasm> sorted;
        for (int64_t i : order) sorted.Add(CliDasmLines[i]);
        CliDasmLines = std::move(sorted);
    }
    if (!CliCallinfAry->IsEmpty()) {
        if (!restoring && !CliInstansGenericMMap.empty() && AddGenericInstanceCallInf) AddGenericInstanceCallInf(firstRows);
        if ((DispFlags & 0x1) && MakeFilteredCallInf) MakeFilteredCallInf();
    }
}

}  // namespace CSharp
