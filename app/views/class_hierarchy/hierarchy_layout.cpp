/*
 * Builds the graph of base and derived classes from a program's relation rows and gives each class
 * a cell in a grid of rows and columns. CreateTree fills the records, and ArrangeNodes then walks
 * them twice with LayoutNodes, once to learn levels and once to set positions and arrows. Both
 * walks share the per-level column counters and the placed list, whose order FindNextBox later
 * follows. The remaining functions are independent of the layout and turn plain inputs into the
 * hover text, the menu edits, the metrics lines and the class counts.
 */
#include "views/class_hierarchy/hierarchy_layout.h"

#include "platform/codepage.h"
#include "views/class_hierarchy/class_program.h"
#include "views/kits/metrics/metrics_manager.h"
#include "framework/zep_commands.h"

#include <algorithm>
#include <cstdio>
#include <exception>

HierarchyLayout::HierarchyLayout() { m_root.hasBox = false; }

void HierarchyLayout::ClearTree() {
    m_root.bases.clear();
    m_root.derived.clear();
    m_byId.clear();
    m_records.clear();
    m_columns.clear();
    m_placed.clear();
    m_arrows.clear();
    m_lowest = kUnplacedLevel;
}

// The root keeps the default id 0, so a row whose base id is 0 hangs its class directly under the
// root.
HierarchyNodeRecord* HierarchyLayout::FindRecord(std::uint64_t id) {
    if (id == m_root.id) return &m_root;
    auto it = m_byId.find(id);
    return it == m_byId.end() ? nullptr : it->second;
}

std::u16string HierarchyCaption(const std::string& fullName, std::uint64_t id) {
    if (!fullName.empty()) return platform::Utf8ToUtf16(fullName);
    char text[32];
    // Sixteen upper-case digits with leading zeros: id 255 becomes "id_00000000000000FF", 19
    // characters and well inside the buffer.
    std::snprintf(text, sizeof text, "id_%016llX", static_cast<unsigned long long>(id));
    return platform::Utf8ToUtf16(text);
}

HierarchyNodeRecord* HierarchyLayout::AddClassNode(ClassProgram& program, std::uint64_t id) {
    auto record = std::make_unique<HierarchyNodeRecord>();
    record->id = id;
    record->caption = HierarchyCaption(program.Name(id, false), id);
    // The caption is set before the box maker runs, so the maker can read it. If the maker throws,
    // the record is in neither list yet and is freed here.
    record->hasBox = addBox ? addBox(*record) : true;
    // m_records owns the record; the id map, the base and derived maps and the placed list hold
    // this raw pointer. It stays valid when the vector grows, because only the unique_ptr moves.
    HierarchyNodeRecord* r = record.get();
    m_records.push_back(std::move(record));
    m_byId[id] = r;
    return r;
}

bool HierarchyLayout::HasMembers(ClassProgram& program, std::uint64_t id, bool dotNet) {
    for (const ClassMemberNode& m : program.Members(id))
        if (IsClassMemberKind(m.kind, dotNet)) return true;
    return false;
}

void HierarchyLayout::CreateTree(ClassProgram* program, bool showWithoutMembers) {
    if (!program) return;
    // Clearing comes before the query, so a query that throws leaves an empty diagram and not the
    // previous one.
    ClearTree();
    std::vector<ClassRelationRow> rows;
    bool dotNet = false;
    try {
        rows = program->ClassRelations();
        dotNet = program->ProgramKind() == 8;
    } catch (const std::exception& e) {
        if (log) log(std::string("class relations: ") + e.what());
        return;
    }
    for (const ClassRelationRow& row : rows) {
        // A library query that throws costs this row only.
        try {
            HierarchyNodeRecord* base = FindRecord(row.baseId);
            if (!base) {
                if (showWithoutMembers || HasMembers(*program, row.baseId, dotNet)) {
                    HierarchyNodeRecord* made = AddClassNode(*program, row.baseId);
                    // A new base goes under the root until a later row names a base of its own. It
                    // then stays in the root's map, which is why ArrangeNodes also checks that
                    // bases is empty.
                    m_root.derived[row.baseId] = made;
                    base = made;
                } else {
                    // A base left out for lack of members is replaced by the root, so its derived
                    // class still appears, as the top of a tree.
                    base = &m_root;
                }
            }
            HierarchyNodeRecord* cls = FindRecord(row.classId);
            if (!cls) {
                if (!showWithoutMembers && !HasMembers(*program, row.classId, dotNet)) continue;
                cls = AddClassNode(*program, row.classId);
            }
            if (cls == &m_root) continue;
            base->derived[row.classId] = cls;
            // The root is not entered as a base. An empty bases map therefore marks the top of a
            // tree, which ArrangeNodes relies on.
            if (base != &m_root) cls->bases[base->id] = base;
        } catch (const std::exception& e) {
            if (log) {
                char text[96];
                std::snprintf(text, sizeof text, "class relation %llu -> %llu skipped: ",
                              static_cast<unsigned long long>(row.classId),
                              static_cast<unsigned long long>(row.baseId));
                log(text + std::string(e.what()));
            }
        }
    }
}

// Each counter holds the next free column of its level, so the maximum is the first column free on
// every level; it is 0 before anything is placed.
int HierarchyLayout::LargestColumn() const {
    int m = 0;
    for (const auto& [level, c] : m_columns) m = std::max(m, c);
    return m;
}

namespace {

// By the number of their own derived classes, ascending; ties keep id order.
std::vector<HierarchyNodeRecord*> ByDerivedCount(const std::map<std::uint64_t, HierarchyNodeRecord*>& records) {
    std::vector<HierarchyNodeRecord*> out;
    for (const auto& [id, r] : records) out.push_back(r);
    std::stable_sort(out.begin(), out.end(), [](const HierarchyNodeRecord* a, const HierarchyNodeRecord* b) {
        return a->derived.size() < b->derived.size();
    });
    return out;
}

}  // namespace

void HierarchyLayout::LayoutNodes(HierarchyNodeRecord* p, std::int32_t level, bool dry) {
    // The real pass cannot test the level, since the dry pass has already filled it in, so it has
    // a flag of its own. Either mark is set before the recursion below, which ends the walk on
    // cycles and on classes reached by two paths.
    if (dry ? p->level != kUnplacedLevel : p->placed) return;
    const int c = Column(level);
    Column(level) = c + 1;
    if (!dry) {
        // Column 1 on level 1 lands at x = 1 * 250 + 30 = 280 and y = 1 * 150 + 30 = 180.
        p->x = c * kColumnPitch + kMargin;
        p->y = level * kRowPitch + kMargin;
        p->placed = true;
    }
    m_placed.push_back(p);
    p->level = level;
    m_lowest = std::min(m_lowest, level);
    m_highest = std::max(m_highest, level);
    if (!dry)
        for (const auto& [id, q] : p->bases)
            if (p->hasBox && q->hasBox) m_arrows.push_back({p, q});
    for (HierarchyNodeRecord* q : ByDerivedCount(p->bases)) {
        int& up = Column(level - 1);
        // Bases start no further left than this class, and neither do the derived classes below. A
        // counter already past column c is left alone, so no cell is used twice.
        if (up < c) up = c;
        LayoutNodes(q, level - 1, dry);
    }
    for (HierarchyNodeRecord* q : ByDerivedCount(p->derived)) {
        int& down = Column(level + 1);
        if (down < c) down = c;
        LayoutNodes(q, level + 1, dry);
    }
}

void HierarchyLayout::ArrangeNodes() {
    m_lowest = m_highest = 0;
    m_arrows.clear();
    for (auto& r : m_records) {
        r->level = kUnplacedLevel;
        r->placed = false;
        r->x = r->y = -1;
    }
    // Level pass (dry): which trees reach how far up.
    for (const auto& [id, r] : m_root.derived)
        if (r->bases.empty()) {
            const int largest = LargestColumn();
            Column(m_lowest) = largest;
            LayoutNodes(r, m_lowest, true);
        }
    std::vector<HierarchyNodeRecord*> starts, isolated;
    for (HierarchyNodeRecord* r : m_placed) {
        if (!r->bases.empty()) continue;
        (r->derived.empty() ? isolated : starts).push_back(r);
    }
    // The class that the dry pass put highest starts first. If D derives from B and C, and B from
    // A, a walk from C gives C 0, D 1, B 0 and A -1. Starting from A instead gives A 0, B 1, D 2
    // and C 1, with nothing above row 0.
    std::stable_sort(starts.begin(), starts.end(),
                     [](const HierarchyNodeRecord* a, const HierarchyNodeRecord* b) { return a->level < b->level; });
    for (HierarchyNodeRecord* r : starts) r->level = 0;
    m_columns.clear();
    m_placed.clear();
    m_lowest = m_highest = 0;
    // Tree pass: each tree from row 0, right of every column used so far.
    auto startTree = [this](HierarchyNodeRecord* r) {
        const int largest = LargestColumn();
        Column(0) = largest;
        LayoutNodes(r, 0, false);
    };
    for (HierarchyNodeRecord* r : starts) startTree(r);
    // Classes that only a cycle of bases reaches have no base-less start:
    // each such cycle becomes a tree of its own, so every class is shown once.
    for (auto& r : m_records)
        if (!r->placed && !r->bases.empty()) startTree(r.get());
    const int m = LargestColumn();
    // Classes without any relation fill rows below the trees, as wide as the widest row so far:
    // with m = 3, seven of them take rows of 3, 3 and 1.
    std::int32_t j = m_highest + 1;
    int i = 0;
    for (HierarchyNodeRecord* r : isolated) {
        if (i >= m) {
            ++j;
            i = 0;
        }
        Column(j) = i;
        ++i;
        LayoutNodes(r, j, false);
    }
}

// The walk does not wrap around. With five boxes and box 2 selected, downwards tries 3 and 4, and
// then box 2 itself, so a selection that still matches is returned again.
int FindNextBox(const std::vector<HierarchyNodeRecord*>& placed, int selected, bool searchDown,
                const std::function<bool(const std::u16string& caption)>& matches) {
    if (placed.empty()) return -1;
    const int n = static_cast<int>(placed.size());
    if (searchDown) {
        for (int k = selected < 0 ? 0 : selected + 1; k < n; ++k)
            if (matches(placed[k]->caption)) return k;
    } else {
        // Without a selection upwards starts at the last box, as downwards at the first.
        for (int k = selected < 0 ? n - 1 : selected - 1; k >= 0; --k)
            if (matches(placed[k]->caption)) return k;
    }
    if (selected >= 0 && selected < n && matches(placed[selected]->caption)) return selected;
    return -1;
}

std::u16string HierarchyTipText(const std::array<std::u16string, 9>& labels, const std::array<std::int64_t, 9>& counts) {
    static constexpr int kEntryOfLine[9] = {0, 2, 1, 3, 4, 5, 6, 7, 8};
    // The CP932 length counts a full-width character as two, so padding by it lines up the colons
    // where such a character is twice as wide as a blank.
    auto bytes = [](const std::u16string& s) {
        return platform::FromUtf8(platform::Utf16ToUtf8(s), platform::Encoding::Cp932).size();
    };
    std::size_t longest = 0;
    for (const auto& l : labels) longest = std::max(longest, bytes(l));
    std::u16string text;
    for (int line = 0; line < 9; ++line) {
        std::u16string label = labels[line];
        label.append(longest - bytes(label), u' ');
        char value[32];
        std::snprintf(value, sizeof value, " : %lld", static_cast<long long>(counts[kEntryOfLine[line]]));
        if (line) text += u'\n';
        text += label + platform::Utf8ToUtf16(value);
    }
    return text;
}

std::vector<MenuEdit> HierarchyMenuEdits(const HierarchyMenuInput& in) {
    std::vector<MenuEdit> edits{{MenuEdit::Remove, ZEP_ID_UML_JUMP_FUNCTION_LIST}, {MenuEdit::Remove, ZEP_ID_HIDDEN_NODE_LIST},
                                {MenuEdit::Remove, ZEP_ID_NODE_JUMP_VARIABLE_LIST}, {MenuEdit::Remove, ZEP_ID_JUMP_SOURCE_LIST}};
    // The insertion stands before the edits that gray or remove the same item, so those find it
    // when the list is applied in order.
    if (in.externalEditor) edits.push_back({MenuEdit::InsertEditor, ZEP_ID_EXTERNAL_EDITOR, 4});
    if (in.onBox) {
        if (in.build1ProgramKind == 7) edits.push_back({MenuEdit::Gray, ZEP_ID_UML_JUMP_CLASS_DIAGRAM});
        if (!in.hasDeclaration) {
            edits.push_back({MenuEdit::Gray, ZEP_ID_PROGRAM_VIEW});
            edits.push_back({MenuEdit::Gray, ZEP_ID_EXTERNAL_EDITOR});
        }
        if (in.notInClassGraph) edits.push_back({MenuEdit::Gray, ZEP_ID_CLASS_RELATION_GRAPH});
    } else {
        for (int c : {ZEP_ID_UML_JUMP_CLASS_DIAGRAM, ZEP_ID_UML_JUMP_CLASS_LIST, ZEP_ID_PROGRAM_VIEW, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_EXTERNAL_EDITOR}) edits.push_back({MenuEdit::Remove, c});
    }
    if (!in.layoutChanged) edits.push_back({MenuEdit::Gray, ZEP_ID_UML_RESET});
    return edits;
}

const std::array<HierarchyMetricsLine, 12>& HierarchyMetricsLines() {
    // The member counts read the project's method and field totals.
    static const std::array<HierarchyMetricsLine, 12> lines{{{253, 1},
                                                             {9031, 2},
                                                             {9032, 3},
                                                             {269, 4},
                                                             {9027, 7},
                                                             {9028, 8},
                                                             {9029, 12},
                                                             {9030, 13},
                                                             {9033, 21},
                                                             {9034, 22},
                                                             {261, 23},
                                                             {262, 24}}};
    return lines;
}

// A removal is final and ends the scan. Gray replaces the inserted state, so an editor item that
// is inserted and then grayed ends as 1, while one inserted and then removed ends as 2.
int MenuItemState(const std::vector<MenuEdit>& edits, int command) {
    int state = 0;
    for (const MenuEdit& e : edits) {
        if (e.command != command) continue;
        if (e.op == MenuEdit::Remove) return 2;
        if (e.op == MenuEdit::InsertEditor && state == 0) state = 3;
        if (e.op == MenuEdit::Gray) state = 1;
    }
    return state;
}

// Returns a reference to the one shared source, so a caller can replace the computation by
// assigning to it and put it back later. The default reads slot 0 of each count for build 1 and
// slot 1 for build 2.
ClassCountsSource& HierarchyClassCounts() {
    static ClassCountsSource source = [](std::uint64_t classId, bool build2) {
        ClassNodeCounts counts{};
        const int build = build2 ? 1 : 0;
        MetricsManager::get_instance().CountClassMetrics(classId, counts, build, 0, false);
        std::array<std::int64_t, 9> out{};
        for (std::size_t i = 0; i < out.size(); ++i) out[i] = counts[i].value[build];
        return out;
    };
    return source;
}
