/*
 * Builds the class list's tree and turns its rows into pane cells, exported text and find targets,
 * for one build or for two builds merged into pairs. CollectBuildItems and CollectPairItems walk
 * classes, nested types, members and members of variables, and Recurse takes both walks down a
 * level. Each walk appends a parent before its children, so Rows() and Links() describe the tree
 * by row index. The member counts and the metrics window read those rows, so both steps follow a
 * collection. FillClassRow writes cells or export text from the same row, while InsertItem records
 * the handles by which later finds reach it.
 */
#include "views/class_lists/class_display_view.h"

#include "controls/progress_ctrl_x.h"
#include "controls/splitters.h"
#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_core.h"
#include "controls/treelist/treelist_pair.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "project/project_manager.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "views/kits/lists/list_export.h"
#include "views/kits/lists/symbol_list_support.h"
#include "zp_dwarf_symbols.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "core/view_ids/class_lists_ids.h"
#include "core/zep_payload.h"

using namespace treelist;

namespace {

// FillClassRow addresses these columns by position: 0 type name, 1 member name or metrics, 2
// attribute, 3 type, 4 sources, 5 and 6 the disassembly and source comparison. A reordered entry
// needs the same change there, in the colouring and in FindNext, which searches columns 0 and 1.
const ListColumnTable& ClassColumns() {
    // Both panes show every column.
    static const ListColumnTable table{7,
                                       {{0, 61355, 0, 150},
                                        {0, 61467, 0, 210},
                                        {0, 61359, 0, 90},
                                        {0, 61364, 0, 90},
                                        {0, 61363, 0, 220},
                                        {2, 61362, 0, 80},
                                        {2, 814, 0, 80}}};
    return table;
}

QString U16(const char16_t* t) { return t ? QString::fromUtf16(t) : QString(); }

// The kind is folded first, so variants that fold to 10, 11 or 12 count as well; GetSymbolList
// uses this to decide which members may be opened further.
bool IsMemberVariableKind(unsigned kind) {
    const unsigned f = FoldSymbolKind(kind);
    return f == 10 || f == 11 || f == 12;
}

// Code 3 is TVGN_PARENT. A zero result ends the upward loops in FillClassRow.
HTREEITEM ParentItem(CTreeListCtrl& pane, HTREEITEM item) {
    return HTREEITEM(pane.Send(TVM_GETNEXTITEM, 3, LPARAM(item)));
}

}  // namespace

// The result is both the key of the per-class counts and the string id of the caption shown beside
// the number. Kinds 13, 70 and 71 are settled before the metrics grouping. Everything unmatched
// shares key 0, which FormatClassMetricsText does not ask for, so such members are counted but not
// shown.
unsigned ClassMemberCategory(unsigned kind) {
    switch (kind) {
        case 13: return 311;
        case 70: return 9039;
        case 71: return 9040;
        default: break;
    }
    // A C++ class's member functions and variables count as methods and fields.
    using G = ZpMetricsGroup;
    switch (MetricsGroupOfKind(kind)) {
        case G::kMethod: case G::kUndetectedMethod: return 9035;
        case G::kStaticMethod: case G::kUndetectedStaticMethod: return 9036;
        case G::kField: case G::kUndetectedField: return 9037;
        case G::kStaticField: case G::kUndetectedStaticField: return 9038;
        default: return 0;
    }
}

// Takes one half of a row's flags2, already shifted down to 0..15. Every value except 1 and 2
// gives a slash.
QString ClassDiffStateText(unsigned state) {
    switch (state) {
        case 1: return QStringLiteral("-");
        case 2: return QStringLiteral("*");
        default: return QStringLiteral("/");
    }
}

CClassDisplayView::CClassDisplayView(QWidget* parent)
    : ZEPCListView(class_lists_ids::kClassListObserver, class_lists_ids::kClassListIcon,
                   QStringLiteral("Class(Source)"), 4, parent) {
    // The table is a function-local static, so the pointer stays valid for the life of the view
    // and is not owned by it.
    m_columnTable = &ClassColumns();
    m_countLevel = 1;
    m_filterLevel = 1;
    for (const ZepOptionKey& key : {ZepOptionKey(opt::kOtherAssemblies), ZepOptionKey(opt::kPropertyAccessors), ZepOptionKey(opt::kEventAccessors),
                                    ZepOptionKey(opt::kCompareDisassembly), ZepOptionKey(opt::kCompareIgnoreNumbers), ZepOptionKey(opt::kClassListMetrics)})
        AddOptionKey(key);
}

// Unregister runs while this class's members still exist; once the base destructor starts, a
// virtual call would no longer reach the overrides here.
CClassDisplayView::~CClassDisplayView() { Unregister(); }

// ---- options and notifications ----

int CClassDisplayView::OnOptionUpdate(const ZepOptionKey& key) {
    for (const ZepOptionKey& k : {ZepOptionKey(opt::kOtherAssemblies), ZepOptionKey(opt::kPropertyAccessors), ZepOptionKey(opt::kEventAccessors)})
        if (OptionKeyMatches(key, k)) return 3;
    // Reached for every key but the three above, including keys that end in 0. From then on
    // RowLevelOf leaves types nested in other types out of the top level.
    m_nesting = true;
    SetCsvTreeMode(1);
    if (OptionKeyMatches(key, opt::kCompareDisassembly)) return 3;
    if (OptionKeyMatches(key, opt::kClassListMetrics)) return 1;
    if (OptionKeyMatches(key, opt::kListColours)) {
        ReadListColours();
        return 1;
    }
    return 0;
}

void CClassDisplayView::SendMetricsRows() {
    // The metrics window reads the rows only during this call, under our lock.
    ZEPNotify_MakeMetricsListParam param;
    param.rows = &Rows();
    param.links = &Links();
    SendListNotify<ZEP_NOTIFY_MAKE_METRICS_LIST>(param, ZEP_OBSERVER_METRICS);
}

// The reload comes before the send because the metrics parameter points straight at Rows() and
// Links(). The redraw lock spans both steps.
void CClassDisplayView::ReloadAndSend(bool collect) {
    ScopedRedrawLock redraw(this, true);
    ReloadWithWaitCursor(collect);
    SendMetricsRows();
}

// Returns true for each notification dealt with here and false for the rest. The handler lock is
// recursive, so a handler whose own sends lead back here on the same thread does not block itself.
bool CClassDisplayView::OnListNotify(ZEPNotifyID id, std::any& payload) {
    switch (id) {
        case ZEP_NOTIFY_ANALYZE_PROJECT_READY:
        case ZEP_NOTIFY_COMPARE_PROJECT_READY: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            OnListProjectOpened(*this, true);
            SendMetricsRows();
            return true;
        }
        case ZEP_NOTIFY_LIST_48: return true;
        case ZEP_NOTIFY_VIEW_REBUILD: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            // The payload itself decides whether rows are collected again; the two notifications
            // below ask for it unconditionally.
            ReloadAndSend(ZepPayload<ZEP_NOTIFY_VIEW_REBUILD>(payload));
            return true;
        }
        case ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION:
        case ZEP_NOTIFY_SEARCH_STALE: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            ReloadAndSend(true);
            return true;
        }
        case ZEP_NOTIFY_FIND_CLASS_LIST: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            const auto& param = ZepPayload<ZEP_NOTIFY_FIND_CLASS_LIST>(payload);
            // Looks in the map of all rows, so members can be found too; ShowFoundItem uses the
            // map of types alone. Any non-zero secondBuild picks the second build's map.
            SelectFoundRows(param, m_rowItemMap[param.secondBuild == 0 ? 0 : 1]);
            return true;
        }
        default: return false;
    }
}

// ---- rows ----

const ZpArray<ZpSymNode>* CClassDisplayView::GetSymbolList(CZpProgram& program, int level, const ZpSymNode* parent) {
    // Fetches the children for one level: 0 the classes, 1 the members of a type, 2 and above the
    // members of a variable. Without a reader, or when nothing applies, the result is the shared
    // empty array and not null, so callers can iterate it directly.
    static const ZpArray<ZpSymNode> none;
    if (!program.reader()) return &none;
    const ZpArray<ZpSymNode>* list = nullptr;
    if (level == 0) {
        list = program.GetDClasses(0);
    } else if (level == 1 && parent) {
        // A ZK_BCL entry stays a leaf: it is shown at depth 1 like a nested type, but its members
        // are not fetched.
        if (parent->kind != ZK_BCL) list = program.GetDMembers(parent->m_Id);
    } else if (level >= 2 && parent && level < int(m_memberLevelLimit) + 2) {
        // A variable opens only when bit 0x1 of its flags is set. The level test above bounds the
        // descent: with m_memberLevelLimit at 3, levels 2, 3 and 4 are fetched and level 5 comes
        // back empty.
        if (IsMemberVariableKind(parent->kind) && (parent->flags & 0x1))
            list = program.GetDVariableMembers(parent->m_Id, false);
    }
    return list ? list : &none;
}

// Turns a fetch level into the row's depth. Level 0 gives 0; level 1 gives 1 for a base or nested
// type and 2 for any other member; deeper levels give level + 1, so a variable at depth 2 is
// opened with level 2 and its members get depth 3. The depth is stored in one byte, hence the cap
// at 255.
std::uint8_t CClassDisplayView::RowLevelOf(const ZpSymNode& symbol, CZpProgram& program, int level, bool& skip) {
    skip = false;
    if (level == 0) {
        ZpClassInf* info = nullptr;
        // A type whose parent is another type is dropped here because it comes up again among that
        // parent's members. A namespace parent does not count, otherwise namespaced classes would
        // vanish from the list.
        if (m_nesting && program.GetClassInf(symbol.m_Id, info) && info && info->parent && info->parent->kind != ZK_NSP)
            skip = true;
        return 0;
    }
    if (level == 1) return (symbol.kind == ZK_BCL || IsScopeSymbolKind(symbol.kind)) ? 1 : 2;
    return std::uint8_t(std::min(level + 1, 255));
}

bool CClassDisplayView::OnPath(const ZpSymNode& symbol, std::int64_t row) const {
    // A type nested in itself (directly or further up) would repeat forever.
    const std::vector<tag_TreeDataCommon>& rows = Rows();
    // Starts at the given row itself and climbs through the parent links, so direct nesting is
    // caught as well. A top-level parentRow of -1 skips the loop and gives false.
    for (std::int64_t r = row; r >= 0 && size_t(r) < rows.size();) {
        const tag_TreeDataCommon& up = rows[size_t(r)];
        // A comparison row may have a symbol on one side only, so both sides are tested and nulls
        // passed over. Id and name id must both match.
        for (const ZpSymNode* s : {up.node1, up.node2})
            if (s && s->m_Id == symbol.m_Id && s->nameId == symbol.nameId) return true;
        if (!Links().HasParent(r)) break;
        r = Links().ParentOf(r);
    }
    return false;
}

void CClassDisplayView::CollectBuildItems(const ZpSymNode* parent, int level, std::int64_t parentRow) {
    CZpProgram& program = Build(0);
    const ZpArray<ZpSymNode>* list = GetSymbolList(program, level, parent);
    if (!list) return;
    for (const ZpSymNode& symbol : *list) {
        bool skip = false;
        const std::uint8_t rowLevel = RowLevelOf(symbol, program, level, skip);
        if (skip) continue;
        if (rowLevel == 1 && IsScopeSymbolKind(symbol.kind) && OnPath(symbol, parentRow)) continue;
        // The row is appended before its children are collected because they need its index as
        // their parent.
        const std::int64_t row = AppendItem(&symbol, rowLevel, parentRow);
        Recurse(&symbol, nullptr, rowLevel, row);
    }
}

// Shared by both walks: with a pair it continues in CollectPairItems, otherwise in
// CollectBuildItems from s1. Types at depth 0 and 1 are opened with level 1, deeper rows with
// their own depth as the level.
void CClassDisplayView::Recurse(const ZpSymNode* s1, const SymbolPair* pair, int rowLevel, std::int64_t row) {
    auto go = [&](int level) {
        if (pair) CollectPairItems(*pair, level, row);
        else CollectBuildItems(s1, level, row);
    };
    if (rowLevel == 0) {
        go(1);
    } else if (rowLevel == 1) {
        // Counts the row plus all its ancestors. With m_depthLimit at 3, a type nested in a
        // top-level class counts 2 and is opened; one nested a step deeper counts 3, so its row
        // stays but its members are not collected.
        int onPath = 1;
        for (std::int64_t r = row; Links().HasParent(r); r = Links().ParentOf(r)) ++onPath;
        // RowLevelOf saturates at 255, so rows at that depth are left closed; beyond it the depth
        // could no longer tell one level from the next.
        if (onPath < m_depthLimit) go(1);
    } else if (rowLevel < 255) {
        go(rowLevel);
    }
}

// Merges the children of both sides and appends one row per pair. Level 0 has no parent, so both
// builds are asked; below that, a missing parent contributes an empty list, and everything under
// an added or deleted type is therefore one-sided too.
void CClassDisplayView::CollectPairItems(const SymbolPair& pair, int level, std::int64_t parentRow) {
    static const ZpArray<ZpSymNode> empty;
    const ZpArray<ZpSymNode>* l1 = (level == 0 || pair.s1) ? GetSymbolList(Build(0), level, pair.s1) : nullptr;
    const ZpArray<ZpSymNode>* l2 = (level == 0 || pair.s2) ? GetSymbolList(Build(1), level, pair.s2) : nullptr;
    ZpDiffList merged;
    ZpDiffList::MergeNodes(l1 ? *l1 : empty, l2 ? *l2 : empty, merged);
    for (const ZpDiffList::Pair& p : merged.pairs) {
        const SymbolPair child{static_cast<const ZpSymNode*>(p.left), static_cast<const ZpSymNode*>(p.right)};
        // The first build's symbol decides depth and skipping when there is one. The program
        // passed to RowLevelOf must be the build this symbol came from, since its id is looked up
        // there.
        const ZpSymNode* deciding = child.s1 ? child.s1 : child.s2;
        if (!deciding) continue;
        bool skip = false;
        const std::uint8_t rowLevel = RowLevelOf(*deciding, Build(child.s1 ? 0 : 1), level, skip);
        if (skip) continue;
        if (rowLevel == 1 && IsScopeSymbolKind(deciding->kind) && OnPath(*deciding, parentRow)) continue;
        const std::int64_t row = AppendPairItem(child, rowLevel, parentRow);
        if (row >= 0) Recurse(nullptr, &child, rowLevel, row);
    }
}

// Derives the row type from which sides exist: both call differs, the left alone means deleted,
// the right alone means added, and neither returns -1 without appending. The callback sees the
// nodes and depth already set and may fill in flags and flags2.
std::int64_t AppendComparedPair(ZEPCListView& view, const SymbolPair& pair, int level, std::int64_t parentRow,
                                const std::function<bool(tag_TreeDataCommon& row)>& differs) {
    tag_TreeDataCommon row;
    row.node1 = pair.s1;
    row.node2 = pair.s2;
    row.depth = std::uint8_t(level);
    if (pair.s1 && pair.s2) row.rowType = differs(row) ? kListRowChangedPair : kListRowEqualPair;
    else if (pair.s1) row.rowType = kListRowDeleted;
    else if (pair.s2) row.rowType = kListRowAdded;
    else return -1;
    // The base's append keeps the parent index; the pair fields follow.
    const std::int64_t index = view.AppendItem(row.node1, row.depth, parentRow);
    // Replaces the whole stored record, because AppendItem received only the first node, which is
    // null for an added row. This carries over node2, the row type and whatever differs wrote.
    const_cast<tag_TreeDataCommon&>(view.Rows()[size_t(index)]) = row;
    return index;
}

std::int64_t CClassDisplayView::AppendPairItem(const SymbolPair& pair, int level, std::int64_t parentRow) {
    return AppendComparedPair(*this, pair, level, parentRow,
                              [&](tag_TreeDataCommon& row) { return IsPairChanged(pair, row); });
}

// One bit per differing field: name 0x01, attribute 0x02, size 0x04, type 0x08. A pair that
// differs in attribute and type gives 0x0A. FillClassRow tests 0x02 and 0x08 to colour those two
// columns, so the values must stay in step.
std::uint8_t SymbolFieldDiffs(const ZpSymNode& a, const ZpSymNode& b) {
    std::uint8_t flags = 0;
    if (a.nameId != b.nameId) flags |= 0x01;
    if (a.attrId != b.attrId) flags |= 0x02;
    if (a.size != b.size) flags |= 0x04;
    if (a.typeId != b.typeId) flags |= 0x08;
    return flags;
}

// Returns bits to be merged into row.flags: 0x10 for different parameter types, 0x01 for different
// disassembly or source. The detailed states go to row.flags2, disassembly in the low four bits
// and source in the high four; states 2 and 1 would be stored as 0x12.
std::uint8_t CompareMethodPair(const CCommonView& common, const ZpSymNode& a, const ZpSymNode& b,
                               tag_TreeDataCommon& row) {
    CZpProgram& p1 = ZPManager::Instance().Program(0);
    CZpProgram& p2 = ZPManager::Instance().Program(1);
    auto params = [](CZpProgram& program, const ZpSymNode& s) {
        std::u16string text;
        // A missing parameter record must not stop the comparison. It counts as empty text: two
        // missing records compare equal, while one missing record differs from any non-empty list.
        try {
            if (program.reader()) program.GetParamTypesText(s.m_Id, text);
        } catch (const ZEPException&) {
            text.clear();  // no parameter record in this build
        }
        return text;
    };
    std::uint8_t flags = 0;
    if (params(p1, a) != params(p2, b)) flags |= 0x10;
    const std::uint8_t asmState = p2.reader() ? common.GetAsmDiffState(a, b, p2) : kDiffNotCompared;
    // States above kDiffDifferent are stored as not compared, while the flag test below uses the
    // state as it was returned.
    row.flags2 = std::uint8_t(asmState <= kDiffDifferent ? asmState : kDiffNotCompared);
    if (asmState == kDiffDifferent) flags |= 0x01;
    const std::uint8_t source = common.GetSourceDiffState(a, b, p2);
    const std::uint8_t state = source == kSourceSame ? kDiffSame : source == kSourceDifferent ? kDiffDifferent : kDiffNotCompared;
    // The mask keeps the disassembly state while the source state is put into the upper half.
    row.flags2 = std::uint8_t((row.flags2 & 0x0F) | (state << 4));
    if (state == kDiffDifferent) flags |= 0x01;
    return flags;
}

// Both symbols must be present, which AppendComparedPair ensures before it calls back. For types
// the field flags are still recorded although the answer is false. For members any flag counts, so
// a pair that differs only in size is marked as changed even though no column shows the size.
bool CClassDisplayView::IsPairChanged(const SymbolPair& pair, tag_TreeDataCommon& row) {
    row.flags = SymbolFieldDiffs(*pair.s1, *pair.s2);
    row.flags2 = 0;
    // Types change only through the rows below them.
    if (row.depth <= 1) return false;
    // The method bits are added to the field bits and do not replace them.
    if (IsFunctionSymbolKind(pair.s2->kind)) row.flags |= CompareMethodPair(*m_common, *pair.s1, *pair.s2, row);
    return row.flags != 0;
}

// The counts are keyed by row index, so they have to be rebuilt after the base has collected the
// rows; old counts would belong to other classes.
void CClassDisplayView::CollectItems() {
    ZEPCListView::CollectItems();
    CollectMemberCategoryCounts();
}

void CClassDisplayView::CollectMemberCategoryCounts() {
    m_counts.clear();
    const std::vector<tag_TreeDataCommon>& rows = Rows();
    const bool compare = IsComparison();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].depth > 1) continue;
        // Creates the entry even for a type without children, so CountsOf finds it. Only direct
        // children are counted: a nested type's methods belong to its own row, not to the
        // enclosing one.
        ClassCategoryCounts& counts = m_counts[std::int64_t(i)];
        for (std::int64_t c : Links().ChildrenOf(std::int64_t(i))) {
            const tag_TreeDataCommon& child = rows.at(size_t(c));
            if (child.node1) ++counts[ClassMemberCategory(child.node1->kind)].first;
            if (compare && child.node2) ++counts[ClassMemberCategory(child.node2->kind)].second;
        }
    }
}

// The pointer leads into m_counts and is valid until the next collection clears it.
const ClassCategoryCounts* CClassDisplayView::CountsOf(std::int64_t row) const {
    auto it = m_counts.find(row);
    return it == m_counts.end() ? nullptr : &it->second;
}

QString CClassDisplayView::FormatClassMetricsText(const tag_TreeDataCommon& row, bool build1) const {
    const ZpSymNode* s = row.GetSymbol(build1);
    if (!s) return {};
    std::vector<unsigned> captions;
    switch (s->kind) {
        case 6: case 7: case 8: case 48: case 63: case 64: case 65: case 77: case 78:
            captions = {9035, 9036, 9037, 9038, 9039, 9040};
            break;
        case 9: captions = {311}; break;
        default: return {};
    }
    // The index comes from the address, so row has to be the element inside Rows() itself; a copy
    // of it would give a meaningless index.
    const std::int64_t index = &row - Rows().data();
    const ClassCategoryCounts* counts = CountsOf(index);
    QString text;
    for (unsigned caption : captions) {
        std::int64_t n = 0;
        if (counts) {
            auto it = counts->find(caption);
            // A category with no members still prints, with 0. Each part has the form
            // caption:number and a trailing space.
            if (it != counts->end()) n = build1 ? it->second.first : it->second.second;
        }
        text += QStringLiteral("%1:%2 ").arg(LoadTermString(caption)).arg(qlonglong(n));
    }
    return text;
}

void CClassDisplayView::CollectSummaryCounts(std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts) {
    KindSummary entries;
    // The first build's program kind selects the lines, in a comparison too. Several kinds may add
    // up under one caption: for program kind 8, kinds 77, 63, 48, 6 and 78 are summed under 253.
    switch (Build(0).GetProgramKind()) {
        case 8:
            entries = {{108, {5}}, {253, {77, 63, 48, 6, 78}}, {9031, {64}}, {9032, {65}}, {269, {7}}, {271, {9}}};
            break;
        case 7: entries = {{730, {48}}, {270, {8}}, {271, {9}}}; break;
        default: entries = {{108, {5}}, {253, {6}}, {269, {7}}, {270, {8}}, {271, {9}}}; break;
    }
    SumRowsByKind(*this, entries, counts);
}

// ---- cells and text ----

void CClassDisplayView::FillClassRow(CTreeListCtrl& pane, HTREEITEM item, const tag_TreeDataCommon& row, bool build1,
                                     QString& text, bool compareColumns, bool textMode, bool tab) {
    // Works in two modes: without textMode it writes cells and colours into the pane and leaves
    // text alone; with it the pane is only read and text receives one joined line. The index is
    // taken from the row's address and checked before anything else relies on it.
    const std::int64_t index = &row - Rows().data();
    if (index < 0 || size_t(index) >= Rows().size()) {
        // An item whose record is not one of the rows: nothing to show.
        if (!m_badRowLogged) WriteLog("[%s]row outside the rows", Title().toUtf8().constData());
        m_badRowLogged = true;
        return;
    }
    const ZpSymNode* s = row.GetSymbol(build1);
    if (!s) return;
    CZpProgram& program = Build(build1 ? 0 : 1);
    QString name = U16(CZpProgram::IdToStrW(s->nameId, true));
    const bool classRow = row.depth <= 1;
    // Metrics are prepared for type rows on screen only; the exported line leaves that field
    // blank.
    const QString metrics = !textMode && classRow && ProjectManager::Instance().GetOption(opt::kClassListMetrics) == u"True"
                                ? FormatClassMetricsText(row, build1)
                                : QString();
    const char* attr = s->attrId ? CZpProgram::AttrIdToStr(s->attrId) : nullptr;
    const QString attribute = attr ? QString::fromUtf8(attr) : QString();
    const bool function = IsFunctionSymbolKind(s->kind);
    // Functions ask for their type text even when typeId is 0; other members with no type id get
    // an empty cell.
    const char* typeText = !classRow && (function || s->typeId) ? CZpProgram::TypeIdToStr(s->typeId) : nullptr;
    const QString type = typeText ? QString::fromUtf8(typeText) : QString();
    QString sources;
    if (program.reader()) {
        // A symbol may belong to several source files; their names are joined with a slash. When
        // there is no name at all, the substitute text below fills the cell.
        std::vector<std::uint64_t> ids;
        program.GetNAssociatedIds(s->m_Id, ids, false);
        QStringList names;
        for (std::uint64_t id : ids) {
            const char* t = nullptr;
            program.GetNNameStr(id, t, true);
            if (t && *t) names << QString::fromUtf8(t);
        }
        sources = names.join(QStringLiteral(" / "));
    }
    if (sources.isEmpty()) sources = m_common->GetMissingSourceText(2);
    QString asmText, sourceText;
    if (compareColumns && function) {
        asmText = ClassDiffStateText(row.flags2 & 0x0F);
        sourceText = ClassDiffStateText(row.flags2 >> 4);
    }

    if (!textMode) {
        // Types put their name in column 0 and members in column 1, which leaves column 1 of a
        // type row free for the metrics. The symbol kind doubles as the image index.
        const int nameColumn = classRow ? 0 : 1;
        const std::u16string n = name.toStdU16String();
        pane.SetItem(item, nameColumn, TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, n.c_str(), int(s->kind),
                     int(s->kind), 0, 0, 0);
        auto set = [&](int column, const QString& t) {
            const std::u16string u = t.toStdU16String();
            pane.SetItemText(item, u.c_str(), column);
        };
        if (!metrics.isEmpty()) set(1, metrics);
        set(2, attribute);
        set(3, type);
        set(4, sources);
        if (compareColumns) {
            set(5, asmText);
            set(6, sourceText);
        }
        const std::uint32_t normal = ListColours()[0];
        const std::uint32_t changed = ListColours()[1];
        // An excluded item keeps the colour its name cell already has, so a refill does not paint
        // over the exclusion mark.
        const bool excluded = HasIdInSide(item, &pane == &LeftPane());
        auto colour = [&](int column, std::uint32_t c) {
            if (classRow && column == 1) return;
            if (excluded && column == nameColumn) return;
            pane.SetItemTextColor(item, column, c);
        };
        // In a changed pair the name columns take the changed colour and the others are judged one
        // by one: flags of 0x08 colour the type but leave the attribute normal. All other rows get
        // a single colour for columns 0 to 4.
        if (row.rowType == kListRowChangedPair) {
            colour(0, changed);
            colour(1, changed);
            colour(2, (row.flags & 0x02) ? changed : normal);
            colour(3, (row.flags & 0x08) ? changed : normal);
            colour(4, normal);
            if (compareColumns) {
                colour(5, (row.flags2 & 0x0F) == kDiffDifferent ? changed : normal);
                colour(6, (row.flags2 >> 4) == kDiffDifferent ? changed : normal);
            }
        } else {
            const std::uint32_t c = GetRowTypeColour(row.rowType);
            for (int column = 0; column <= 4; ++column) colour(column, c);
        }
        return;
    }

    // Export has two shapes. Tab-separated lines carry no tree drawing and qualify a variable's
    // members by name; comma-separated lines draw the tree with line characters.
    const QChar separator = tab ? u'\t' : u',';
    QString prefix;
    if (tab) {
        if (row.depth >= 3) {
            // The member's variable in front: "variable.member".
            const HTREEITEM up = ParentItem(pane, item);
            const tag_TreeDataCommon* parentRow = RowOf(pane, up);
            const ZpSymNode* v = parentRow ? parentRow->GetSymbol(build1) : nullptr;
            if (v) name = U16(CZpProgram::IdToStrW(v->nameId, false)) + u'.' + name;
        }
    } else {
        // Below a member variable the tree is drawn inside the name field. For a last child at
        // depth 4 whose depth 3 parent has a following sibling, the mark └ is preceded by one ｜;
        // the climb stops at the variable at depth 2.
        if (row.depth >= 3) {
            QString marks = pane.GetNextSiblingItem(item) ? QStringLiteral("├ ") : QStringLiteral("└ ");
            for (HTREEITEM p = ParentItem(pane, item); p; p = ParentItem(pane, p)) {
                const tag_TreeDataCommon* up = RowOf(pane, p);
                if (!up || up->depth < 3) break;
                marks.prepend(pane.GetNextSiblingItem(p) ? QStringLiteral("｜ ") : QStringLiteral("   "));
            }
            name = marks + name;
        }
        if (row.depth >= 1) {
            QString bar, mark;
            // Draws the upper part of the tree. Each depth 1 ancestor adds a segment to bar, and
            // the depth 2 ancestor sets the mark for rows under a variable. Ancestors from depth 3
            // on are passed over, as the name already draws them, and the top-level class ends the
            // climb.
            for (HTREEITEM p = ParentItem(pane, item); p; p = ParentItem(pane, p)) {
                const tag_TreeDataCommon* up = RowOf(pane, p);
                if (!up || up->depth == 0) break;
                const bool next = pane.GetNextSiblingItem(p) != 0;
                if (up->depth == 1) bar.prepend(next ? QStringLiteral("｜ ") : QStringLiteral("   "));
                else if (up->depth == 2) mark = next ? QStringLiteral("｜") : QString();
            }
            if (row.depth <= 2) mark = pane.GetNextSiblingItem(item) ? QStringLiteral("├") : QStringLiteral("└");
            prefix = bar + mark;
            // A type row has no separate prefix field, so its branch goes in front of the name.
            if (row.depth == 1) name = prefix + u' ' + name;
        }
    }
    QString kindText = QString::fromStdU16String(CZpProgram::ZpKindDisplayName(s->kind));
    std::vector<ListCsvField> fields;
    // Both branches push two fields, so the later columns line up for types and members.
    if (classRow) {
        fields.push_back({name, !name.isEmpty()});
        fields.push_back({QString()});
    } else {
        fields.push_back({tab ? QString() : prefix});
        fields.push_back({name, !name.isEmpty()});
    }
    fields.push_back({kindText});
    if (compareColumns) fields.push_back({ListChangeWord(row.rowType)});
    fields.push_back({attribute, !attribute.isEmpty()});
    fields.push_back({type, !type.isEmpty()});
    fields.push_back({sources});
    if (compareColumns) {
        fields.push_back({asmText});
        fields.push_back({sourceText});
    }
    text = JoinListFields(fields, separator);
}

// Fills the pane that is not the left half of a comparison: the second build when comparing, the
// only build otherwise. A deleted row has no second symbol, so text and cells are left as they
// are.
void CClassDisplayView::GetRowText(CTreeListCtrl& pane, HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram&,
                                   QString& text, bool rightPane, bool textMode, bool noTreePrefix) {
    if (row.rowType == kListRowDeleted && IsComparison()) return;
    FillClassRow(pane, item, row, !IsComparison(), text, rightPane, textMode, noTreePrefix);
}

void CClassDisplayView::GetNameText(HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram&, QString& text,
                                    bool textMode, bool noTreePrefix) {
    static bool splitterPlaced = false;
    if (!splitterPlaced && Splitter()) {
        // Once per process: the panes start half and half.
        splitterPlaced = true;
        Splitter()->SetSplitPos(width() / 2 - 2);
        Splitter()->RecalcLayout();
    }
    if (row.rowType == kListRowAdded) {
        // The left half of a comparison line has nine fields: two for names, then kind, change,
        // attribute, type, sources and two states. Eight separators make nine empty fields, which
        // keeps the right half in its columns.
        if (textMode) text = QString(8, noTreePrefix ? u'\t' : u',');
        return;
    }
    FillClassRow(LeftPane(), item, row, true, text, true, textMode, noTreePrefix);
}

// Only equal pairs are filtered, and only while m_changedOnly is set; changed, added and deleted
// rows pass. A row that arrives without a parent handle is refused.
bool CClassDisplayView::AcceptRow(const HTREEITEM* parentItem, const tag_TreeDataCommon& row) {
    if (!parentItem) return false;
    return !(row.rowType == kListRowEqualPair && m_changedOnly);
}

void CClassDisplayView::MarkExcludedRows() {
    // Members whose nodes are excluded get the grey mark in the member column.
    HTREEITEM top = LeftPane().GetChildItem(TVI_ROOT);
    for (top = top ? LeftPane().GetNextSiblingItem(top) : 0; top; top = LeftPane().GetNextSiblingItem(top))
        if (HTREEITEM child = LeftPane().GetChildItem(top)) MarkExcludedItems(child, 1);
}

// Inserts through the base, then files the handle under the name id of each side that exists. Both
// maps must be emptied before the first insert of a fill, or finds would return handles from the
// previous tree.
HTREEITEM CClassDisplayView::InsertItem(const HTREEITEM* parentItem, std::int64_t index) {
    if (PrepCount() == 0) {
        // A new fill: the handles of the last one are gone.
        for (auto& m : m_classItems) m.clear();
        for (auto& m : m_rowItemMap) m.clear();
    }
    const HTREEITEM item = ZEPCListView::InsertItem(parentItem, index);
    if (!item) return item;
    const tag_TreeDataCommon& row = Rows().at(size_t(index));
    const ZpSymNode* sides[2] = {row.node1, row.node2};
    for (int b = 0; b < 2; ++b) {
        const ZpSymNode* s = sides[b];
        if (!s) continue;
        // Nested types are filed as well as top-level ones. If two rows share a name id, the later
        // one wins.
        if (row.depth <= 1 && s->kind != ZK_BCL) m_classItems[b][s->nameId] = item;
        // A base-class entry under another class is not the class: a jump to
        // the class lands on the class's own row, wherever that comes.
        if (s->kind == ZK_BCL) m_rowItemMap[b].try_emplace(s->nameId, item);
        else m_rowItemMap[b][s->nameId] = item;
        // A static member is named apart from its defining variable, whose
        // name the other lists send: the row is found by either.
        ZpSymNode defined;
        // Both the flag bit 0x8 and a successful lookup with a non-zero name are required.
        // try_emplace leaves a row already filed under that name in place.
        if ((s->flags & 0x8) && Build(b).reader() && Build(b).GetSymNodeByRefId(s->m_Id, defined) && defined.nameId)
            m_rowItemMap[b].try_emplace(defined.nameId, item);
    }
    return item;
}

// ---- finds ----

void CClassDisplayView::SelectFoundRows(const ZEPNotify_FindListParam& param,
                                        const std::unordered_map<std::uint64_t, HTREEITEM>& items) {
    // Only the last id of the request is looked up. An empty request or an unknown id returns
    // before the selection is touched or the view brought up.
    if (param.nodeIds.empty()) return;
    auto it = items.find(param.nodeIds.back());
    if (it == items.end() || !it->second) return;
    // Outside a comparison there is one pane, so the first side is used whatever secondBuild says.
    const bool first = param.secondBuild == 0 || !IsComparison();
    PanePair().EnsureVisible(it->second);
    PanePair().DeselectItems(0, first);
    PanePair().SelectItem(it->second, first);
    SendListNotify<ZEP_NOTIFY_SHOW_VIEW_COMMAND>((unsigned(ViewId())), ZEP_OBSERVER_MAINFRAME);
}

// Searches type rows alone, so a member that shares the name id cannot be picked.
void CClassDisplayView::ShowFoundItem(const ZEPNotify_FindListParam& param) {
    SelectFoundRows(param, m_classItems[param.secondBuild == 0 ? 0 : 1]);
}

// The cast is needed because the shared helper takes a non-const view.
bool CClassDisplayView::LeftActive() const { return ListLeftActive(const_cast<CClassDisplayView&>(*this)); }

// Searches the active pane from its caret, or from the first item when there is none. Type names
// in column 0 are tried first, over the whole tree, so a matching type is preferred to a nearer
// member.
void CClassDisplayView::FindNext(const findParam& param) {
    CTreeListCtrl& pane = LeftActive() ? LeftPane() : RightPane();
    HTREEITEM start = HTREEITEM(pane.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!start) start = pane.GetChildItem(TVI_ROOT);
    if (!start) return;
    const std::u16string text = param.text.toStdU16String();
    auto find = [&](HTREEITEM from, bool forward, int column) {
        CommonFindRecord record;
        record.matchCase = param.matchCase;
        record.backwards = forward;  // the control's direction bit means "forward"
        record.wildcard = param.useWildcards;
        record.wholeTree = true;     // collapsed children too
        TVFIND f;
        f.uFlags = FindTreeFlags(record);
        f.uColumn = std::uint32_t(column);
        f.pText = text.c_str();
        return HTREEITEM(pane.Send(TLM_FINDITEM, from, &f));
    };
    HTREEITEM found = find(start, param.searchDown, 0);
    if (!found) {
        // Member names are cell texts filled with their row: fill them all once.
        for (const auto& [row, item] : RowItems()) pane.Core()->DisplayText(std::uint32_t(item), 0);
        found = find(start, param.searchDown, 1);
    }
    if (found) {
        // While the exclusion dialog is open the previous item stays selected, so successive finds
        // add to the selection.
        if (!ListExclusions().isExclusionDialogVisible()) pane.SetItemState(start, 0, 0, TVIS_SELECTED);
        pane.Send(TLM_SELECTCELL, 0, LPARAM(found));
        PanePair().EnsureVisible(found);
        PanePair().SyncScroll(&pane);
        return;
    }
    // Nothing further matched. Code 2 is TVGN_PREVIOUS: a forward search from the sibling before
    // the start shows whether the current item is itself a match, and if so only the scroll
    // positions are aligned.
    const HTREEITEM before = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 2, LPARAM(start)));
    if (before && find(before, true, 0) == start) PanePair().SyncScroll(&pane);
}

// ---- window ----

void CClassDisplayView::OnInitialUpdate() {
    // Later calls do nothing. The flag is set before the base runs, so a nested call during
    // initialisation returns here too.
    if (m_initialised) return;
    m_initialised = true;
    ZEPCListView::OnInitialUpdate();
    setProperty("helpContextId", 1415);
    WatchPaneViewports(this);
}
