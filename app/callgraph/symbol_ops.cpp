// The rules the graph builders share: which symbols become nodes, what key
// and size a new node gets, and when two functions of the builds are equal.
#include <exception>

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "project/function_diff_manager.h"
#include "core/zep_state_machine.h"
#include "zp_kind.h"

namespace {

// Tests the kind as stored, while IsMethodKind expects one that has been through FoldSymbolKind.
// The two lists are not interchangeable.
bool IsStaticSymbolKind(unsigned kind) {
    switch (kind) {
        case 20:
        case 21:
        case 29:
        case 30:
        case 36:
        case 37:
        case 38:
        case 42:
        case 43:
        case 44:
        case 67:
        case 69:
        case 74:
        case 76:
        case 81:
        case 83:
            return true;
        default:
            return false;
    }
}

bool IsMethodKind(unsigned folded) {
    switch (folded) {
        case 66:
        case 67:
        case 73:
        case 74:
        case 79:
        case 80:
        case 81:
        case 82:
        case 83:
            return true;
        default:
            return false;
    }
}

// Class, structure or union type together with array dimensions.
constexpr std::uint8_t kHasMembers = 0x01;  // 0x100 of the kind word
constexpr std::uint8_t kArray = 0x04;       // 0x400 of the kind word

// Both bits are needed: 0x05 qualifies, 0x01 or 0x04 alone does not. Null does not qualify.
bool QualifiesAsArray(const ZpSymNode* s) {
    return s && (s->flags & kHasMembers) && (s->flags & kArray);
}

}  // namespace

// Applies the table's filters and reads what a new node needs. When the symbol is unknown or
// filtered out it returns false and leaves out untouched.
bool CCallGraphTable::ReadNodeSymbol(int build, std::uint64_t symbolId, NodeSymbol& out) {
    CallGraphSymbols& symbols = Symbols(build);
    const ZpSymNode* symbol = symbols.SymNode(symbolId);
    if (!symbol) return false;
    bool keep = true;
    if (methodsOnly) keep = IsFunctionSymbolKind(symbol->kind);
    if (staticsOnly) keep = IsStaticSymbolKind(symbol->kind);
    if (publicOnly) {
        const std::string attr = symbols.AttrText(symbolId);
        // This test can only reject. A symbol without attribute text passes it, and one dropped by
        // an earlier filter stays dropped.
        if (!attr.empty() && attr.find("public") == std::string::npos) keep = false;
    }
    if (!keep) return false;
    out.nameId = symbol->nameId;
    out.size = static_cast<std::int32_t>(GetSymbolSize(build, symbolId));
    return true;
}

// Creates the node or, when placed already remembers one, counts that node again. The caller keeps
// placed between calls for the same symbol, which saves measuring the name each time. Returns null
// if the graph yields no node.
CGraphNode* CCallGraphTable::PlaceNode(CGraphAttribute& graph, const NodeSymbol& symbol, PlacedNode* placed) {
    std::uint64_t key = symbol.nameId;
    // Symbols without a name would all share key 0, so each gets a number of its own.
    if (key == 0) key = ++NamelessCounter();
    CGraphNode* node = placed && placed->node ? graph.CountAgain(*placed->node) : graph.newNode(key);
    if (!node) return nullptr;
    node->nameId = key;
    node->size = symbol.size;
    if (!placed) {
        SizeNodeBox(*node);
    } else {
        placed->node = node;
        // A negative length means not measured yet.
        if (placed->nameLength < 0) placed->nameLength = node->NameLength();
        SizeNodeBox(*node, placed->nameLength);
    }
    node->kind = -1;
    return node;
}

// The result is inverted: true means no node came out, be it for a missing graph, a filter or a
// failed placement. On false, out is set.
bool CCallGraphTable::GetNodeForSymbol(int build, std::uint64_t symbolId, CGraphNode*& out,
                                       CGraphAttribute* graph) {
    out = nullptr;
    NodeSymbol symbol;
    if (!graph || !ReadNodeSymbol(build, symbolId, symbol)) return true;
    out = PlaceNode(*graph, symbol, nullptr);
    return out == nullptr;
}

// In text graph mode the size is the attribute of the definition, and any build other than 0 reads
// the second slot. An unknown symbol or a failed lookup gives 0.
std::uint64_t CCallGraphTable::GetSymbolSize(int build, std::uint64_t symbolId) {
    if (textGraphMode) {
        const auto& defs = textGraphSlots[build ? 1 : 0].definitions;
        auto it = defs.find(symbolId);
        return it == defs.end() ? 0 : static_cast<std::uint64_t>(it->second.attribute);
    }
    try {
        return Symbols(build).Size(symbolId);
    } catch (const std::exception&) {
        return 0;
    }
}

bool CCallGraphTable::IsMethodSymbol(int build, std::uint64_t symbolId) {
    try {
        return IsMethodKind(FoldSymbolKind(Symbols(build).Kind(symbolId)));
    } catch (const std::exception&) {
        return false;
    }
}

// Outside compare mode only the first symbol counts. outFlag is set but never cleared here, so the
// caller has to initialise it.
bool CCallGraphTable::IsArrayNode(const CGraphNode& node, bool& outFlag) {
    const ZpSymNode* s1 = node.symbolId1 ? Symbols(0).SymNode(node.symbolId1) : nullptr;
    const ZpSymNode* s2 = node.symbolId2 ? Symbols(1).SymNode(node.symbolId2) : nullptr;
    if (ProjectMode.load() != ZEP_MODE_COMPARE) return QualifiesAsArray(s1);
    if (s1 && s2) {
        const bool array2 = QualifiesAsArray(s2);
        // Marks a type that became an array: flags 0x01 in build 1 and 0x05 in build 2 set outFlag
        // and return true.
        if (array2 && (s1->flags & kHasMembers) && !(s1->flags & kArray)) outFlag = true;
        return array2;
    }
    if (s1) return QualifiesAsArray(s1);
    if (s2) return QualifiesAsArray(s2);
    return true;
}

int CCallGraphTable::GetDiffFlag(std::uint64_t id1, std::uint64_t id2) const {
    return FunctionDiffManager::Instance().GetDiffFlag(id1, id2);
}

// Runs only the comparisons switched on; with none, any two functions are equal. A difference in
// the disassembly decides at once, otherwise the source comparison has the last word.
bool CCallGraphTable::IsSameCode(std::uint64_t id1, std::uint64_t id2) {
    if (!compareDisassembly && !compareSources) return true;
    if (compareDisassembly) {
        try {
            if (!Symbols(1).CompareDisASM(id1, id2)) return false;
        } catch (const std::exception&) {
            // A comparison that cannot be made counts as equal.
        }
    }
    // Only a flag of 1 means different; any other value counts as equal.
    if (compareSources) return GetDiffFlag(id1, id2) != 1;
    return true;
}

// A failed comparison counts as different here, the reverse of IsSameCode.
bool CCallGraphTable::IsSameSymbol(std::uint64_t id1, std::uint64_t id2) {
    try {
        return Symbols(1).CompareZpSymNode(id1, id2);
    } catch (const std::exception&) {
        return false;
    }
}

bool CCallGraphTable::IsSameSource(std::uint64_t id1, std::uint64_t id2) {
    return !compareSources || GetDiffFlag(id1, id2) != 1;
}
