/*
 * Fills a symbol list with the variables of one build, or with matched pairs from two builds, and
 * nests their members below them down to a depth limit. Notifications enter through OnListNotify,
 * which reloads under the handler lock; the collectors then fetch symbols level by level through
 * GetLevelSymbols and append rows parent first. AcceptRow decides which rows pass the filters, and
 * the text methods turn a row either into pane cells or into one joined line. The undetected-only
 * flag is shared by the filter, the build-only tests and the blanking of member names, so these
 * must agree on it. PrepareContextMenu stores the selected symbol and pane side that
 * RunMenuCommand reads afterwards, so the menu has to be prepared before a command runs.
 */
#include "views/lists/global_variable_view.h"

#include <QCheckBox>
#include <QEvent>
#include <QMouseEvent>

#include <cstring>

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/progress_ctrl_x.h"
#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "project/editor_commands.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "views/kits/lists/list_export.h"
#include "views/kits/lists/symbol_list_support.h"
#include "zp_kind.h"
#include "zp_program.h"
#include "project/source_popup.h"
#include "core/view_ids/lists_ids.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"

using namespace treelist;

namespace {

// The static table is built on the first call and lives until the program ends, so the constructor
// can keep its address. The column order must match the indexes GetRowText writes: 0 name, 1 type,
// 2 source.
const ListColumnTable& VariableColumns() {
    static const ListColumnTable table{1, {{0, 61355, 0, 220}, {0, 61364, 0, 90}, {0, 61361, 0, 220}}};
    return table;
}

// Symbols of this kind get their children by a name lookup instead of the member table, and are
// neither compared nor shown by type.
constexpr unsigned kSection = 2;

// Null becomes an empty string, so a failed name lookup can be passed straight in and later tested
// with isEmpty().
QString U16(const char16_t* t) { return t ? QString::fromUtf16(t) : QString(); }

// A missing side counts as not undetected, which lets the pair tests below pass node1 and node2
// without checking them first.
bool IsUndetectedData(const ZpSymNode* s) { return s && IsUndetectedDataSymbolKind(s->kind); }

}  // namespace

CGlobalVariableView::CGlobalVariableView(QWidget* parent)
    : CSymbolListView(lists_ids::kVariableListObserver, lists_ids::kVariableListIcon, QStringLiteral("Field"), 1,
                      parent) {
    m_columnTable = &VariableColumns();
}

// Unregister runs in this destructor body, while virtual calls on the object still reach this
// class and not just the base.
CGlobalVariableView::~CGlobalVariableView() { Unregister(); }

// Returns 1 only when the colours were read again. Any other key puts the list in tree form, which
// the text methods read when they choose between a tree prefix and a qualified name.
int CGlobalVariableView::OnOptionUpdate(const ZepOptionKey& key) {
    if (OptionKeyMatches(key, opt::kListColours)) {
        ReadListColours();
        return 1;
    }
    m_treeForm = 1;
    return 0;
}

// Returns true for the ids handled here and false for the rest. The lock is taken inside each
// case, so an id that is not handled returns without waiting for it; being recursive, it can be
// taken again by the same thread during a reload.
bool CGlobalVariableView::OnListNotify(ZEPNotifyID id, std::any& payload) {
    switch (id) {
        case ZEP_NOTIFY_ANALYZE_PROJECT_READY:
        case ZEP_NOTIFY_COMPARE_PROJECT_READY: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            OnListProjectOpened(*this, true);
            return true;
        }
        case ZEP_NOTIFY_VIEW_REBUILD: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            const bool wanted = ZepPayload<ZEP_NOTIFY_VIEW_REBUILD>(payload);
            // Declared after the mutex guard and therefore destroyed before it: redrawing resumes
            // while the handler lock is still held.
            ScopedRedrawLock redraw(this, true);
            // An active undetected-only filter forces the argument to true even when the payload
            // asks for false.
            ReloadWithWaitCursor(wanted || m_undetectedOnly);
            return true;
        }
        case ZEP_NOTIFY_COMMAND_PROCESS: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            // The callback changes the flag alone; unlike OnUndetectedOnly it does not rebuild the
            // list itself.
            WriteUndetectedBatchPair(*this, ZepPayload<ZEP_NOTIFY_COMMAND_PROCESS>(payload),
                                     [this](bool on) { m_undetectedOnly = on ? 1 : 0; });
            return true;
        }
        case ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION:
        case ZEP_NOTIFY_SEARCH_STALE: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            ScopedRedrawLock redraw(this, true);
            ReloadWithWaitCursor(true);
            return true;
        }
        default: return false;
    }
}

// Level 0 hands back the program's own pointer, which the caller tests for null. Deeper levels
// give an empty list instead of null when there is no parent, no members or the limit is passed:
// with a limit of 2, levels 1 and 2 get members and level 3 gets none.
const ZpArray<ZpSymNode>* CGlobalVariableView::GetSymbolList(CZpProgram& program, int level, const ZpSymNode* parent) {
    static const ZpArray<ZpSymNode> none;
    if (level == 0) return program.GetNVariablesNameIdUnique(0);
    if (parent && level <= m_memberLevelLimit) {
        const ZpArray<ZpSymNode>* members = program.GetDVariableMembers(parent->m_Id, false);
        return members ? members : &none;
    }
    return &none;
}

// The result holds pointers into the program's own tables, not copies, so it must not be kept
// beyond the life of those tables.
std::vector<const ZpSymNode*> CGlobalVariableView::GetLevelSymbols(CZpProgram& program, int level,
                                                                   const ZpSymNode* parent) {
    std::vector<const ZpSymNode*> out;
    // A build without a reader yields an empty level, so it contributes no rows.
    if (!program.reader()) return out;
    // This test has to come before GetSymbolList, which would look a section up as a variable with
    // members. Ids that cannot be resolved to a symbol are skipped.
    if (level > 0 && parent && parent->kind == kSection) {
        for (std::uint64_t id : program.GetNodesByName(*parent)) {
            const ZpSymNode* s = nullptr;
            if (program.GetSymNodePtrById(id, s) && s) out.push_back(s);
        }
        return out;
    }
    if (const ZpArray<ZpSymNode>* list = GetSymbolList(program, level, parent))
        for (const ZpSymNode& s : *list) out.push_back(&s);
    // Only program kind 5 adds sections to the top level, after the variables. The comparison
    // covers four characters, so "$TBR1" is taken and "$TB" is not.
    if (level == 0 && program.GetMpuProgramKind() == 5)
        if (const ZpArray<ZpSymNode>* sections = program.GetNSections())
            for (const ZpSymNode& s : *sections) {
                const char* name = CZpProgram::IdToStr(s.nameId, false);
                if (name && std::strncmp(name, "$TBR", 4) == 0) out.push_back(&s);
            }
    return out;
}

// Walks depth first. A row is appended before its children because they need its index as their
// parent. The depth limit bounds the recursion: with a limit of 3, levels 0, 1 and 2 are filled.
void CGlobalVariableView::CollectBuildItems(const ZpSymNode* parent, int level, std::int64_t parentRow) {
    for (const ZpSymNode* r : GetLevelSymbols(Build(0), level, parent)) {
        const std::int64_t row = AppendItem(r, std::uint8_t(level), parentRow);
        if (level + 1 < m_depthLimit) CollectBuildItems(r, level + 1, row);
    }
}

// Same walk for two builds. Level 0 reads both builds without a parent; further down, a side whose
// parent is missing gives an empty list, so the children of the other side end up without a
// partner.
void CGlobalVariableView::CollectPairItems(const SymbolPair& pair, int level, std::int64_t parentRow) {
    const std::vector<const ZpSymNode*> a =
        level == 0 || pair.s1 ? GetLevelSymbols(Build(0), level, pair.s1) : std::vector<const ZpSymNode*>();
    const std::vector<const ZpSymNode*> b =
        level == 0 || pair.s2 ? GetLevelSymbols(Build(1), level, pair.s2) : std::vector<const ZpSymNode*>();
    ZpDiffList merged;
    ZpDiffList::MergeIds(a, b, merged);
    for (const ZpDiffList::Pair& p : merged.pairs) {
        const SymbolPair child{static_cast<const ZpSymNode*>(p.left), static_cast<const ZpSymNode*>(p.right)};
        const std::int64_t row = AppendPairItem(child, level, parentRow);
        // A negative index means no row was appended, and the children are then skipped as well,
        // since they would have no parent row.
        if (row >= 0 && level + 1 < m_depthLimit) CollectPairItems(child, level + 1, row);
    }
}

// Both sides must be present, as they are dereferenced unchecked. The bits are 0x01 name, 0x04
// size and 0x08 type; a variable that keeps its name but changes size and type gets 0x0C. Sections
// and functions are compared by name only. GetRowText later uses 0x08 to colour the type cell.
bool CGlobalVariableView::IsPairChanged(const SymbolPair& pair, tag_TreeDataCommon& row) {
    const ZpSymNode& a = *pair.s1;
    const ZpSymNode& b = *pair.s2;
    std::uint8_t flags = 0;
    if (a.nameId != b.nameId) flags |= 0x01;
    if (a.kind != kSection && !IsFunctionSymbolKind(a.kind)) {
        if (a.size != b.size) flags |= 0x04;
        if (a.typeId != b.typeId) flags |= 0x08;
    }
    row.flags = flags;
    return flags != 0;
}

// Adds up the two counters per kind into summary entries. Entries set to {0, 0} first appear even
// if no symbol falls into them. For example, kind 68 with {3, 4} and kind 75 with {1, 0} give
// entry 9029 the value {4, 4}.
void CGlobalVariableView::CollectSummaryCounts(std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts) {
    auto add = [&](unsigned entry, const std::pair<std::uint64_t, std::uint64_t>& c) {
        counts[entry].first += std::int64_t(c.first);
        counts[entry].second += std::int64_t(c.second);
    };
    // Program kind 8 has its own kinds and entries, and returns before the entries of the other
    // program kinds are created.
    if (Build(0).GetProgramKind() == 8) {
        counts[9029] = {0, 0};
        counts[9030] = {0, 0};
        for (const auto& [kind, c] : KindCounters()) {
            if (kind == 68 || kind == 75) add(9029, c);
            else if (kind == 69 || kind == 76) add(9030, c);
        }
        return;
    }
    counts[243] = {0, 0};
    counts[244] = {0, 0};
    for (const auto& [kind, c] : KindCounters()) {
        switch (FoldSymbolKind(kind)) {
            case 19: case 28: add(243, c); break;
            case 20: case 21: case 29: case 30: add(244, c); break;
            case 17: case 26: add(274, c); break;  // only when the build has variable labels
            default: break;
        }
    }
}

// Tells whether a nested row must show a blank name: the undetected-only filter is on, two builds
// are compared, and the top-level ancestor is not undetected on the side this pane shows. The row
// may still be listed because of the other side.
bool CGlobalVariableView::IsHiddenMemberName(HTREEITEM item, const tag_TreeDataCommon& row, CTreeListCtrl& pane) const {
    if (!m_undetectedOnly || row.depth == 0 || !IsComparison()) return false;
    HTREEITEM top = item;
    // The value 3 is TVGN_PARENT, so a row of depth 2 takes two steps up to its top-level row.
    for (int i = 0; i < row.depth && top; ++i) top = HTREEITEM(pane.Send(TVM_GETNEXTITEM, 3, LPARAM(top)));
    const tag_TreeDataCommon* up = RowOf(pane, top);
    if (!up) return false;
    // The pane's address tells the side: left reads node1, right reads node2. The cast is needed
    // because this method is const and LeftPane() is not.
    const ZpSymNode* s = &pane == &const_cast<CGlobalVariableView*>(this)->LeftPane() ? up->node1 : up->node2;
    return s && !IsUndetectedData(s);
}

// Lends the shared name builder access to this tree through callbacks. They capture the pane by
// reference, so the access object must not outlive the call. Callers may act on a false result, as
// the CSV output does.
bool CGlobalVariableView::QualifyName(QString& name, CTreeListCtrl& pane, HTREEITEM item,
                                      const tag_TreeDataCommon& row) const {
    CommonTreeAccess tree;
    tree.parent = [&pane](std::uintptr_t i) { return std::uintptr_t(pane.Send(TVM_GETNEXTITEM, 3, LPARAM(i))); };
    tree.row = [this, &pane](std::uintptr_t i) -> const CommonListRow* { return RowOf(pane, HTREEITEM(i)); };
    tree.name = [](const ZpSymNode& s, bool) { return U16(CZpProgram::IdToStrW(s.nameId)); };
    tree.classOfType = [this](const ZpSymNode& parent, bool build1) {
        ZpSymNode cls;
        // A parent without a type, or whose type has no class node, gives an empty class name.
        if (!parent.typeId || !Build(build1 ? 0 : 1).GetClassNodeOfType(parent.typeId, cls)) return QString();
        return U16(CZpProgram::IdToStrW(cls.nameId));
    };
    return QualifyListItemName(name, tree, std::uintptr_t(item), row);
}

// Works in two modes. Without textMode it writes the three cells into the pane and leaves text
// alone; with textMode it leaves the cells alone and returns one joined line. A row without a
// symbol produces neither.
void CGlobalVariableView::GetRowText(CTreeListCtrl& pane, HTREEITEM item, const tag_TreeDataCommon& row,
                                     CZpProgram& programIn, QString& text, bool rightPane, bool textMode,
                                     bool noTreePrefix) {
    CZpProgram* program = &programIn;
    QString name;
    const ZpSymNode* s = RowTextSymbol(row, program, name, false);
    if (!s) return;
    if (IsHiddenMemberName(item, row, pane)) name.clear();
    const bool function = IsFunctionSymbolKind(s->kind);
    const char* type = s->typeId && !function && s->kind != kSection ? CZpProgram::TypeIdToStr(s->typeId) : nullptr;
    const QString typeText = type ? QString::fromUtf8(type) : QString();
    QString source;
    // Top-level rows and functions take their source from the source id, nested members from the
    // file of their declaration. If either way finds nothing, the shared missing-source text is
    // used.
    if (row.depth == 0 || function) {
        std::uint64_t sourceId = 0;
        program->GetDSrcId(s->m_Id, sourceId, false);
        if (sourceId) {
            const char* t = nullptr;
            program->GetNNameStr(sourceId, t, true);
            if (t) source = QString::fromUtf8(t);
        }
    } else {
        const char* file = nullptr;
        int line = 0;
        if (program->GetDeclFileAndLine(s->m_Id, file, line) && file) source = QString::fromUtf8(file);
    }
    if (source.isEmpty()) source = m_common->GetMissingSourceText(2);
    // The old row of a changed pair takes its icon and kind name from node2 when there is one;
    // other rows use their own symbol.
    const unsigned imageKind = row.rowType == kListRowChangedOld && row.node2 ? row.node2->kind : s->kind;

    if (!textMode) {
        const std::uint32_t c = GetRowTypeColour(row.rowType);
        const std::uint32_t normal = ListColours()[0];
        const bool changed = row.rowType == kListRowChangedPair || row.rowType == kListRowChangedOld || row.rowType == kListRowChangedNew;
        // An empty name leaves the whole first cell unset, icon included, so a hidden member keeps
        // only its type and source cells.
        if (!name.isEmpty()) {
            const std::u16string n = name.toStdU16String();
            pane.SetItem(item, 0, TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, n.c_str(), int(imageKind),
                         int(imageKind), 0, 0, 0);
            if (!HasIdInSide(item, &pane == &LeftPane())) pane.SetItemTextColor(item, 0, c);
        }
        // The strings are held in locals because the pane calls take raw pointers, which must stay
        // valid until each call returns.
        const std::u16string t = typeText.toStdU16String(), src = source.toStdU16String();
        pane.SetItemText(item, t.c_str(), 1);
        // In a changed row the type cell is highlighted only if the type itself differs: flags
        // 0x04 leave it in the normal colour, 0x0C give it the row colour. The source cell stays
        // normal in changed rows, as the source is not part of the comparison.
        pane.SetItemTextColor(item, 1, changed && !(row.flags & 0x08) ? normal : c);
        pane.SetItemText(item, src.c_str(), 2);
        pane.SetItemTextColor(item, 2, changed ? normal : c);
        return;
    }
    // The noTreePrefix argument also selects the format: when set, fields are separated by tabs
    // and nested names are qualified; when clear, by commas.
    const bool csv = !noTreePrefix;
    const QChar separator = csv ? u',' : u'\t';
    if (!name.isEmpty() && row.depth > 0) {
        if (!csv) {
            // The result is ignored here, so a name that could not be qualified is still written.
            QualifyName(name, pane, item, row);
        } else if (m_treeForm || IsFunctionSymbolKind(imageKind)) {
            // Functions get the tree prefix even in flat form; other nested rows of a flat list
            // must be qualified.
            AppendTreePrefix(pane, item, 0, name);
        } else if (!QualifyName(name, pane, item, row)) {
            // In flat CSV output a name that cannot be qualified replaces the whole line with this
            // marker, and no other field is written.
            text = QStringLiteral("xox");
            return;
        }
    }
    // The field order is name, kind, change word, type, source. The change word is added for the
    // right pane only, so lines from the two panes differ in length.
    std::vector<ListCsvField> fields{{name, !name.isEmpty()}, {QString::fromStdU16String(CZpProgram::ZpKindDisplayName(imageKind))}};
    if (rightPane) fields.push_back({ListChangeWord(row.rowType)});
    fields.push_back({typeText});
    fields.push_back({source});
    text = JoinListFields(fields, separator);
}

// Handles the name column of the left pane alone. Rows that belong to build 2, new halves of
// changed pairs and hidden members return early, leaving both cell and text as they were.
void CGlobalVariableView::GetNameText(HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram& program,
                                      QString& text, bool textMode, bool noTreePrefix) {
    const ZpSymNode* s = TextSymbol(row, program);
    if (!s || IsBuild2Only(row) || row.rowType == kListRowChangedNew || IsHiddenMemberName(item, row, LeftPane())) return;
    QString name = U16(CZpProgram::IdToStrW(s->nameId));
    if (textMode) {
        if (!name.isEmpty() && row.depth > 0) {
            if (noTreePrefix) {
                QualifyName(name, LeftPane(), item, row);
            } else if (m_treeForm) {
                AppendTreePrefix(LeftPane(), item, 0, name);
            } else if (!QualifyName(name, LeftPane(), item, row)) {
                text = QStringLiteral("xox");
                return;
            }
            text = JoinListFields({{name, true}});
            return;
        }
        text = JoinListFields({{name, false}});
        return;
    }
    CTreeListCtrl& pane = LeftPane();
    const std::u16string n = name.toStdU16String();
    pane.SetItem(item, 0, TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, n.c_str(), int(s->kind), int(s->kind), 0, 0, 0);
    if (!HasIdInSide(item, true)) pane.SetItemTextColor(item, 0, GetRowTypeColour(row.rowType));
}

// Undetected-only is checked first, then changed-only, and a row must pass both. A null parentItem
// rejects the row, whereas a top-level row passes TVI_ROOT.
bool CGlobalVariableView::AcceptRow(const HTREEITEM* parentItem, const tag_TreeDataCommon& row) {
    if (!parentItem) return false;
    if (m_undetectedOnly) {
        // Picks the side the row stands for: node1 for a single build, deleted and changed-old
        // rows, node2 for the others.
        const ZpSymNode* s = (row.rowType == kListRowOneBuild || row.rowType == kListRowDeleted || row.rowType == kListRowChangedOld) ? row.node1 : row.node2;
        if (s && IsDataSymbolKind(s->kind)) {
            if (row.rowType == kListRowEqualPair) {
                // An equal pair stays if either side is undetected, so a variable detected in
                // build 1 but not in build 2 is listed. A row of another type is judged by its own
                // side only.
                if (!IsUndetectedData(row.node1) && !IsUndetectedData(row.node2)) return false;
            } else if (!IsUndetectedData(s)) {
                return false;
            }
        } else if (s) {
            // Sections and functions never pass this filter. The remaining symbols are members and
            // depend on the state of their parent.
            if (s->kind == kSection || IsFunctionSymbolKind(s->kind)) return false;
            const tag_TreeDataCommon* parent = *parentItem == TVI_ROOT ? nullptr : RowOf(LeftPane(), *parentItem);
            if (parent && parent->node1 && parent->node2) {
                const bool u1 = IsUndetectedData(parent->node1), u2 = IsUndetectedData(parent->node2);
                // If the parent is undetected only in build 2, its members deleted from build 1
                // are dropped; the next line is the mirror case for members added in build 2.
                if (row.rowType == kListRowDeleted && !u1 && u2) return false;
                if (row.rowType == kListRowAdded && u1 && !u2) return false;
            }
        }
    }
    if (row.rowType == kListRowEqualPair && m_changedOnly) return false;
    return true;
}

// With the undetected-only filter on, a pair that is undetected just in build 1 is treated as if
// it existed there alone. IsBuild2Only is the mirror image; the two are never true for the same
// row, but both can be false.
bool CGlobalVariableView::IsBuild1Only(const tag_TreeDataCommon& row) const {
    switch (row.rowType) {
        case kListRowOneBuild: case kListRowDeleted: return true;
        case kListRowAdded: return false;
        default: return m_undetectedOnly && IsUndetectedData(row.node1) && !IsUndetectedData(row.node2);
    }
}

bool CGlobalVariableView::IsBuild2Only(const tag_TreeDataCommon& row) const {
    switch (row.rowType) {
        case kListRowOneBuild: case kListRowDeleted: return false;
        case kListRowAdded: return true;
        default: return m_undetectedOnly && !IsUndetectedData(row.node1) && IsUndetectedData(row.node2);
    }
}

// ---- window ----

void CGlobalVariableView::OnInitialUpdate() {
    // Returning early once Shown() is true keeps the check box and its connection from being
    // created a second time.
    if (Shown()) return;
    ZEPCListView::OnInitialUpdate();
    m_undetectedCheck = AddUndetectedOnlyCheck(*this, 32826, m_undetectedOnly != 0);
    // Qt emits clicked for user action but not for setChecked(), so setting the box from code does
    // not trigger a rebuild.
    connect(m_undetectedCheck, &QCheckBox::clicked, this, [this](bool on) { OnUndetectedOnly(on); });
    m_memberLevelLimit = std::uint8_t(LoadMemberLevelLimit());
    setProperty("helpContextId", 1406);
    WatchPaneViewports(this);
}

// The flag has to be set before the rebuild, because the row filter reads it.
void CGlobalVariableView::OnUndetectedOnly(bool on) {
    SetUndetectedOnly(on);
    RebuildList();
}

// Sends only the first selected id, however many rows are selected, and nothing when there is no
// selection.
void CGlobalVariableView::ShowFirstSelectionInRelationView(bool toClassView) {
    std::vector<std::uint64_t> ids;
    if (!GetSelectedIds(ids)) return;
    ZEPNotify_ListToFileRelationViewParam param;
    param.target = ids.front();
    param.flags = toClassView ? param.kShowInClassView : 0;
    SendListNotify<ZEP_NOTIFY_LIST_TO_FILE_RELATION>(param, ZEP_OBSERVER_MAINFRAME);
}

bool CGlobalVariableView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            // An id of 0 means no command was chosen. The release event is consumed in that case
            // too, so the base class does not see it.
            if (const unsigned id = ExecListMenu(this, PrepareContextMenu(), mouse->globalPosition().toPoint()))
                RunMenuCommand(id);
            return true;
        }
    }
    return ZEPCListView::eventFilter(watched, event);
}

// Loads the menu, then removes, adds or greys entries to fit the selection. It also sets
// m_menuSymbol and m_menuPaneFlag, which RunMenuCommand relies on.
std::vector<MenuEntry> CGlobalVariableView::PrepareContextMenu() {
    const bool compare = IsComparison();
    std::vector<MenuEntry> m = LoadMenuEntries(compare ? 398 : 399);
    for (unsigned id : {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_CSV_EXPORT_ALL_FUNCTIONS, ZEP_ID_LINK_UNDETECTED, ZEP_ID_JUMP_METRICS_LIST, ZEP_ID_JUMP_SOURCE_LIST_1, ZEP_ID_JUMP_SOURCE_LIST_2, ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_SOURCE_RELATION_GRAPH}) RemoveMenuEntry(m, id);
    // Must follow the removals above, since those can leave a submenu without children.
    for (MenuEntry& e : m)
        if (e.popup && e.children.empty()) e.enabled = false;
    QString editor, arguments;
    // The entry goes into second place; the min() keeps the insert position valid when the menu is
    // empty.
    if (GetExternalEditorOption(editor, arguments))
        m.insert(m.begin() + std::min<std::size_t>(1, m.size()), MenuEntry{ZEP_ID_EXTERNAL_EDITOR, LoadTermString(94)});
    m_menuSymbol = {};
    bool build1 = true;
    const bool has = GetSelectedSymbol(m_menuSymbol, build1);
    // True stands for build 1 or the left pane. Without a selected symbol the active pane decides,
    // and a single build always gives true.
    m_menuPaneFlag = has ? build1 : (!compare || !RightPane().Send(TLM_ISACTIVEPANE));
    if (!has) {
        GreyListMenuEntry(m, ZEP_ID_PROGRAM_VIEW);
        GreyListMenuEntry(m, ZEP_ID_EXTERNAL_EDITOR);
    }
    if (compare) RemoveMenuEntry(m, ZEP_ID_PROGRAM_DIFF_VIEW);
    UpdateExcludeMenuEntry(m);
    std::vector<std::uint64_t> ids;
    if (!GetSelectedIds(ids)) {
        GreyListMenuEntry(m, ZEP_ID_CLASS_RELATION_GRAPH);
        DisableShowInOneViewMenu(m);
    }
    const std::vector<const tag_TreeDataCommon*> rows = SelectedListRows(*this, m_menuPaneFlag);
    CCallGraphTable* table = CCallGraphTable::Instance();
    CGraphAttribute* graph = table ? table->MainGraph() : nullptr;
    // Nodes are found by name id, not symbol id. Without a graph every lookup gives null, so the
    // rows count as not being on the graph.
    auto nodeOf = [graph](const ZpSymNode* s) -> CGraphNode* { return graph && s ? graph->FindNode(s->nameId) : nullptr; };
    auto visibleData = [&](const ZpSymNode* s) {
        CGraphNode* n = nodeOf(s);
        return s && IsDataSymbolKind(s->kind) && n && !(n->flags & CGraphNode::kHidden);
    };
    auto data = [](const ZpSymNode* s) { return s && IsDataSymbolKind(s->kind); };
    // Entries that need a single target are greyed for several rows. Hiding and excluding stay
    // enabled if at least one row qualifies: one visible variable among three selected rows is
    // enough.
    if (rows.size() >= 2) {
        GreyListMenuEntry(m, ZEP_ID_CLASS_RELATION_GRAPH);
        GreyListMenuEntry(m, ZEP_ID_JUMP_CLASS_LIST);
        bool anyVisible = false, anyData = false;
        for (const tag_TreeDataCommon* r : rows) {
            const ZpSymNode* s = MenuRowSymbol(*r, m_menuPaneFlag);
            anyVisible = anyVisible || visibleData(s);
            anyData = anyData || data(s);
        }
        if (!anyVisible) GreyListMenuEntry(m, ZEP_ID_HIDE_ON_GRAPH);
        if (!anyData) GreyListMenuEntry(m, ZEP_ID_EXCLUDE_FROM_GRAPH);
    } else if (rows.size() == 1) {
        const ZpSymNode* v = MenuRowSymbol(*rows.front(), m_menuPaneFlag);
        if (!nodeOf(v)) {
            DisableShowInOneViewMenu(m);
            for (unsigned id : {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH}) GreyListMenuEntry(m, id);
        }
        if (!visibleData(v)) GreyListMenuEntry(m, ZEP_ID_HIDE_ON_GRAPH);
        if (!data(v)) GreyListMenuEntry(m, ZEP_ID_EXCLUDE_FROM_GRAPH);
        if (v && IsFunctionSymbolKind(v->kind))
            InsertListMenuEntryBefore(m, ZEP_ID_HIDE_ON_GRAPH, MenuEntry{ZEP_ID_NODE_JUMP_FUNCTION_LIST, QStringLiteral("ジャンプ（関数リスト）")});
    } else {
        for (unsigned id : {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_JUMP_CLASS_LIST}) GreyListMenuEntry(m, id);
    }
    return m;
}

void CGlobalVariableView::RunMenuCommand(unsigned id) {
    if (RunImpactCommand(id)) return;
    // The source commands use the symbol stored when the menu was prepared, while the graph
    // commands below read the selected rows again.
    ZEPNotify_SourcePosition position{m_menuSymbol.position, m_menuSymbol.line, m_menuSymbol.nodeId,
                                      std::uint8_t(m_menuSymbol.kind), m_menuSymbol.nameId};
    switch (id) {
        case ZEP_ID_PROGRAM_VIEW: NotifyViewPopUpSource(position, m_menuPaneFlag, false); break;
        case ZEP_ID_EXTERNAL_EDITOR: NotifyViewPopUpSource(position, m_menuPaneFlag, true); break;
        case ZEP_ID_COPY_ROWS: CopySelectionToClipboard(true); break;
        case ZEP_ID_COPY_ITEM: CopySelectionToClipboard(false); break;
        case ZEP_ID_CSV_EXPORT: FileOutAllItem(true); break;
        case ZEP_ID_EXCLUDE_FROM_GRAPH:
        case ZEP_ID_HIDE_ON_GRAPH: {
            std::vector<std::uint64_t> names;
            std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
            for (const tag_TreeDataCommon* row : SelectedListRows(*this, m_menuPaneFlag)) {
                // Uses node1 unless the row counts as build 2 only. Rows without a symbol on that
                // side and rows that are not data, such as functions or sections, are skipped, so
                // a mixed selection acts on its variables alone.
                const ZpSymNode* h = IsBuild2Only(*row) ? row->node2 : row->node1;
                if (!h || !IsDataSymbolKind(h->kind)) continue;
                names.push_back(h->nameId);
                pairs.emplace_back(h->nameId, h->m_Id);
            }
            // Hiding needs only the name ids and is broadcast to all observers; excluding needs
            // name and symbol id together and is skipped when no variable was selected.
            if (id == ZEP_ID_HIDE_ON_GRAPH)
                SendListNotify<ZEP_NOTIFY_SELECT_NODES>((names), ZEP_OBSERVER_ALL);
            else if (!pairs.empty()) ProjectManager::Instance().AddDeleteNodeList(pairs);
            break;
        }
        case ZEP_ID_NODE_JUMP_FUNCTION_LIST: PostFindForSelection(ZEP_NOTIFY_FIND_LIST, lists_ids::kFunctionListObserver); break;
        case ZEP_ID_JUMP_CLASS_LIST: PostFindForSelection(ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_OBSERVER_CLASS_LIST); break;
        case ZEP_ID_CLASS_RELATION_GRAPH: ShowFirstSelectionInRelationView(true); break;
        default: break;
    }
}
