// The source tree's own building steps: sources and their functions straight
// from the symbol library, functions under the class their name gives. The
// rebuild from the class list does not use them; a derived view that does
// fills the class maps (class name id -> class node id) itself.
#include <algorithm>

#include "views/kits/lists/common_view.h"
#include "core/zep_state_machine.h"
#include "views/metrics/metrics_file_tree_view.h"
#include "views/metrics/text_filter.h"
#include "zp_kind.h"
#include "zp_program.h"

using namespace treelist;

namespace {

// Index 0 is build 1 and index 1 is build 2, here as in m_records, m_treeMap and m_classMap.
CZpProgram& Build(int b) { return ZPManager::Instance().Program(b); }

// The kind is folded first, so raw kinds that fold to one of these values count too. Grouped and
// IsGroupNode compare the raw kind.
bool IsStepFunctionKind(unsigned kind) {
    const unsigned k = FoldSymbolKind(kind);
    return (k >= 14 && k <= 16) || k == 18 || k == 24 || k == 25 || k == 27 || k == 66 || k == 67 || k == 73 ||
           k == 74 || (k >= 79 && k <= 83);
}

// The function-kind symbols of a source, in id order.
std::vector<ZpSymNode> FunctionsOfSource(int build, std::uint64_t sourceId) {
    // A source id of 0 or a missing list gives an empty result, so a source that one build lacks
    // adds no functions on that side.
    std::vector<ZpSymNode> out;
    if (!sourceId) return out;
    if (const ZpNodeList* list = Build(build).GetDSymbolsInSourceNameIdUnique(sourceId, 0))
        for (std::int64_t i = 0; i < list->GetSize(); ++i)
            if (IsStepFunctionKind((*list)[i].kind)) out.push_back((*list)[i]);
    std::sort(out.begin(), out.end(), [](const ZpSymNode& a, const ZpSymNode& b) { return a.m_Id < b.m_Id; });
    return out;
}

// In a same-address group; inline kinds never count as grouped.
bool Grouped(int build, const ZpSymNode& f) {
    if (f.kind == 15 || f.kind == 55) return false;
    return Build(build).GetSameAdrGroupNode(f) != nullptr;
}
bool IsGroupNode(const ZpSymNode& f) { return f.kind == 57 || f.kind == 58; }

// Leaves compareState and onlyInBuild2 at 0; callers that need them set them afterwards.
tag_TreeDataMetricsFile RecordOfNode(const ZpSymNode& n, std::uint8_t level, std::uint64_t source) {
    tag_TreeDataMetricsFile r;
    r.nodeId = n.m_Id;
    r.nameId = n.nameId;
    r.kind = n.kind;
    r.level = level;
    r.sourceNodeId = source;
    return r;
}

}  // namespace

// Finds the class from the text of the name. "ns::Foo::bar(int)" is cut at its last "(" and then
// at its last "::", and the id of "ns::Foo" is looked up in the class map of the build. The result
// is a class node id, or 0 when the name has no bracket, no scope or no class in the map; callers
// then place the function right under its source.
std::uint64_t metrics_file_tree_view::ClassOfFunction(int build, const ZpSymNode& function) const {
    const char* text = CZpProgram::IdToStr(function.nameId);
    if (!text) return 0;
    std::string name = text;
    const std::size_t paren = name.rfind('(');
    if (paren == std::string::npos) return 0;
    name.resize(paren);
    const std::size_t sep = name.rfind("::");
    if (sep == std::string::npos) return 0;
    const std::uint64_t id = CZpProgram::FindNameId(name.substr(0, sep).c_str());
    const auto& classes = m_classMap[build ? 1 : 0];
    const auto it = classes.find(id);
    return it == classes.end() ? 0 : it->second;
}

// Both vectors grow together, so one index names the same row in either build. Appending may move
// the records, so references and pointers into m_records must not be kept across this call.
std::size_t metrics_file_tree_view::AppendRecordPair(const tag_TreeDataMetricsFile& r1,
                                                     const tag_TreeDataMetricsFile& r2) {
    m_records[0].push_back(r1);
    m_records[1].push_back(r2);
    return m_records[0].size() - 1;
}

// The item carries the record index as its LPARAM, and both build maps get that same index. A
// parent of 0 means the root. On failure 0 comes back with the maps and m_lastInserted as they
// were, while a record pair the caller appended stays.
HTREEITEM metrics_file_tree_view::InsertRecordItem(HTREEITEM parent, std::size_t record) {
    const HTREEITEM item = InsertCallbackItem(m_tree, parent ? parent : TVI_ROOT, LPARAM(record));
    if (!item) return 0;
    m_treeMap[0][item] = record;
    m_treeMap[1][item] = record;
    m_lastInserted = item;
    return item;
}

// Appends to records without clearing them. A source row is level 0 and names itself as its
// source.
void metrics_file_tree_view::AddSourceRows(CZpProgram& program, std::vector<tag_TreeDataMetricsFile>& records,
                                           bool all) {
    const ZpNodeList* sources = program.GetDSources(all, 0);
    if (!sources) return;
    for (std::int64_t i = 0; i < sources->GetSize(); ++i) {
        const ZpSymNode& s = (*sources)[i];
        records.push_back(RecordOfNode(s, 0, s.m_Id));
    }
}

// Shows one build's source with its functions, and a class row in between where ClassOfFunction
// finds one. Returns the number of function rows; source and class rows are not counted.
int metrics_file_tree_view::InsertSourceFunctions(HTREEITEM parent, std::size_t record, int build) {
    if (record >= m_records[0].size() || record >= m_records[1].size()) throw std::invalid_argument("record");
    // Copies, because AppendRecordPair below grows the very vectors these come from.
    const tag_TreeDataMetricsFile source1 = m_records[0][record];
    const tag_TreeDataMetricsFile source2 = m_records[1][record];
    const tag_TreeDataMetricsFile& own = build ? source2 : source1;
    const HTREEITEM sourceItem = InsertRecordItem(parent, record);
    if (!sourceItem) return 0;
    std::map<std::uint64_t, HTREEITEM> classItems;
    int placed = 0;
    for (const ZpSymNode& f : FunctionsOfSource(build, own.nodeId)) {
        if (Grouped(build, f)) continue;
        HTREEITEM under = sourceItem;
        std::uint8_t level = 1;
        if (const std::uint64_t cls = ClassOfFunction(build, f)) {
            // One class item per class node, made when its first function arrives. If the class
            // cannot be resolved the entry stays 0 and the function goes under the source at level
            // 1.
            HTREEITEM& item = classItems[cls];
            if (!item) {
                const ZpSymNode* c = nullptr;
                if (Build(build).GetSymNodePtrById(cls, c) && c) {
                    tag_TreeDataMetricsFile r = RecordOfNode(*c, 1, own.nodeId);
                    // The build-1 record is filled for either build, since CollectMenuRows and
                    // CopySelectedTreeRows read that side. For build 0 the second record stays
                    // blank apart from its compare state, which follows the source row.
                    tag_TreeDataMetricsFile r1 = r, r2 = build ? r : tag_TreeDataMetricsFile{};
                    r1.compareState = source1.compareState;
                    r1.onlyInBuild2 = source1.onlyInBuild2;
                    r2.compareState = source2.compareState;
                    item = InsertRecordItem(sourceItem, AppendRecordPair(r1, r2));
                }
            }
            if (item) {
                under = item;
                level = 2;
            }
        }
        tag_TreeDataMetricsFile r = RecordOfNode(f, level, own.nodeId);
        tag_TreeDataMetricsFile r1 = r, r2 = build ? r : tag_TreeDataMetricsFile{};
        r1.compareState = source1.compareState;
        r1.onlyInBuild2 = source1.onlyInBuild2;
        r2.compareState = source2.compareState;
        if (InsertRecordItem(under, AppendRecordPair(r1, r2))) ++placed;
    }
    return placed;
}

// True when a function of the pair differs or stands in one build only. False can also mean that
// the source item could not be inserted.
bool metrics_file_tree_view::InsertSourcePair(HTREEITEM parent, std::size_t record) {
    if (record >= m_records[0].size() || record >= m_records[1].size()) throw std::invalid_argument("record");
    const HTREEITEM item = InsertRecordItem(parent, record);
    if (!item) return false;
    m_treeMap[1][item] = record;
    bool changed = false;
    InsertChangedSourceFunctions(item, record, changed);
    return changed;
}

// Aligns the functions of both builds' sources and adds a row for each pair that is not dropped as
// grouped. Returns the number of function rows placed. changed is set to true but never back to
// false, so the caller has to initialise it.
int metrics_file_tree_view::InsertChangedSourceFunctions(HTREEITEM sourceItem, std::size_t record, bool& changed) {
    if (record >= m_records[0].size() || record >= m_records[1].size()) throw std::invalid_argument("record");
    // The comparison options in force now, as the function list reads them.
    if (m_common) m_common->LoadDiffOptions();
    // Read out now, because the records may move once rows are appended.
    const std::uint64_t source[2] = {m_records[0][record].nodeId, m_records[1][record].nodeId};
    std::vector<ZpSymNode> functions[2] = {FunctionsOfSource(0, source[0]), FunctionsOfSource(1, source[1])};
    // These point into functions, and the aligned pairs lead back to the same nodes, so those
    // vectors must stay untouched until the loop ends.
    std::vector<const ZpSymNode*> sides[2];
    for (int b = 0; b < 2; ++b)
        for (const ZpSymNode& f : functions[b]) sides[b].push_back(&f);
    ZpDiffList aligned;
    ZpDiffList::MergeIds(sides[0], sides[1], aligned);
    struct ClassItem {
        HTREEITEM item = 0;
        std::size_t record = 0;
    };
    // A class has its own node id in each build; the name id lets functions from either build
    // share one class row.
    std::map<std::uint64_t, ClassItem> classItems;  // by class name id
    int placed = 0;
    for (const ZpDiffList::Pair& p : aligned.pairs) {
        const ZpSymNode* f[2] = {static_cast<const ZpSymNode*>(p.left), static_cast<const ZpSymNode*>(p.right)};
        // A side without a function does not count. Two ordinary functions that are both grouped
        // are left out; if just one of them is grouped the pair is shown, and so is a pair made up
        // of group nodes.
        bool allGrouped = true, allGroupNodes = true;
        for (int b = 0; b < 2; ++b)
            if (f[b]) {
                allGrouped = allGrouped && Grouped(b, *f[b]);
                allGroupNodes = allGroupNodes && IsGroupNode(*f[b]);
            }
        if (allGrouped && !allGroupNodes) continue;
        // The class, build 1's first.
        HTREEITEM under = sourceItem;
        std::uint8_t level = 1;
        ClassItem* cls = nullptr;
        // Build 2 is asked only when build 1 has no function here or no class for it.
        for (int b = 0; b < 2 && !cls; ++b) {
            if (!f[b]) continue;
            const ZpSymNode* c = nullptr;
            const std::uint64_t id = ClassOfFunction(b, *f[b]);
            if (!id || !Build(b).GetSymNodePtrById(id, c) || !c) continue;
            ClassItem& entry = classItems[c->nameId];
            if (!entry.item) {
                // A class found through build 2 fills both records, the first repeating the
                // second. State 2 holds until a function pair present in both builds sets it
                // below.
                tag_TreeDataMetricsFile r1 = RecordOfNode(*c, 1, source[b]);
                tag_TreeDataMetricsFile r2 = b ? r1 : tag_TreeDataMetricsFile{};
                if (b) r2.onlyInBuild2 = 1;
                r1.compareState = r2.compareState = 2;
                entry.record = AppendRecordPair(r1, r2);
                entry.item = InsertRecordItem(sourceItem, entry.record);
            }
            if (entry.item) cls = &entry;
        }
        if (cls) {
            under = cls->item;
            level = 2;
        }
        // The build-1 record falls back to the build-2 function and its source, so a row without a
        // build-1 partner still has a name; onlyInBuild2 on that record marks the repeat.
        tag_TreeDataMetricsFile r1 = RecordOfNode(f[0] ? *f[0] : *f[1], level, source[f[0] ? 0 : 1]);
        tag_TreeDataMetricsFile r2 = f[1] ? RecordOfNode(*f[1], level, source[1]) : tag_TreeDataMetricsFile{};
        // On the build-2 record the flag is set whenever it holds a function, partner or not.
        // GetSelectedSourceInfo tests it on the build-1 record only.
        if (f[1]) r2.onlyInBuild2 = 1;
        r1.compareState = r2.compareState = 2;
        if (f[0] && f[1]) {
            // A different name, kind or type settles it. Sizes are kept apart, because a different
            // size does not by itself mean changed code.
            bool differs = f[0]->nameId != f[1]->nameId ||
                           KindWithRelationsFound(f[0]->kind) != KindWithRelationsFound(f[1]->kind) ||
                           f[0]->typeId != f[1]->typeId;
            const bool sizes = f[0]->size != f[1]->size;
            if (!differs && IsStepFunctionKind(f[0]->kind)) {
                // As the function list decides: inlining is not an attribute
                // of the function, and equal code of both builds is not
                // changed by the padding that moves its end. The comparison
                // is asked of build 2, which holds the partner.
                differs = !CZpProgram::SameAttributesButInlining(f[0]->attrId, f[1]->attrId);
                const std::uint8_t code = m_common ? m_common->GetAsmDiffStateById(f[0]->m_Id, f[1]->m_Id, Build(1)) : 0;
                // Code 2 makes the pair changed. With sizes 64 and 72, code 1 lets the size pass
                // and leaves the source comparison to decide, while code 0, also used when there
                // is no m_common, makes the pair changed.
                if (!differs)
                    differs = code == 2 || (sizes && code != 1) ||
                              (m_common && m_common->GetSourceDiffStateById(f[0]->m_Id, f[1]->m_Id, Build(1)) == kSourceDifferent);
            } else {
                differs = differs || sizes;
            }
            r1.compareState = r2.compareState = differs ? 1 : 0;
            if (cls) m_records[0][cls->record].compareState = m_records[1][cls->record].compareState = r1.compareState;
            changed = changed || differs;
        } else {
            if (!f[0]) {
                r1.onlyInBuild2 = 1;
                if (cls) m_records[0][cls->record].onlyInBuild2 = 1;
            }
            changed = true;
        }
        if (InsertRecordItem(under, AppendRecordPair(r1, r2))) ++placed;
    }
    return placed;
}

// Looks for two records, one from each half-open range, whose symbols have the same address. The
// lowest index of build 1 wins, then the lowest of build 2: with matches at (3, 0) and (2, 9) the
// result is (2, 9). Records without a node id or a symbol are passed over.
bool metrics_file_tree_view::FindSourcePairMatch(const std::vector<tag_TreeDataMetricsFile>& records1,
                                                 std::size_t first1, std::size_t end1,
                                                 const std::vector<tag_TreeDataMetricsFile>& records2,
                                                 std::size_t first2, std::size_t end2, std::size_t& at1,
                                                 std::size_t& at2) const {
    end1 = std::min(end1, records1.size());
    end2 = std::min(end2, records2.size());
    for (std::size_t i = first1; i < end1; ++i) {
        const ZpSymNode* a = nullptr;
        if (!records1[i].nodeId || !Build(0).GetSymNodePtrById(records1[i].nodeId, a) || !a) continue;
        for (std::size_t j = first2; j < end2; ++j) {
            const ZpSymNode* b = nullptr;
            if (records2[j].nodeId && Build(1).GetSymNodePtrById(records2[j].nodeId, b) && b &&
                a->address == b->address) {
                at1 = i;
                at2 = j;
                return true;
            }
        }
    }
    // Without a match both positions are the clamped range ends, which tells the caller that
    // nothing in the two ranges pairs by address.
    at1 = end1;
    at2 = end2;
    return false;
}
