/*
 * Lists the functions of one build, or of two builds compared, and runs the commands of the list's
 * context menu. A reload takes the symbols from GetSymbolList; IsPairChanged notes in the row's
 * flags and flags2 what differs between the two sides, AcceptRow decides which rows show, and
 * GetRowText and GetNameText turn a row into cells or export text. Notifications handled here take
 * HandlerLock before they touch the list. PrepareContextMenu has to run before RunMenuCommand,
 * which reads the selection kept in the m_menu members.
 */
#include "views/lists/function_view.h"

#include <QCheckBox>
#include <QEvent>
#include <QMenu>
#include <QMouseEvent>

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/progress_ctrl_x.h"
#include "controls/splitters.h"
#include "controls/treelist/ctreelistctrl.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "project/project_manager.h"
#include "core/find_list_param.h"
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

// The order of the entries is the cell index GetRowText writes to: name, address, size, attribute,
// type, source, then the two difference marks. A new column has to be added in both places. The
// table is static because views keep a pointer to it.
const ListColumnTable& FunctionColumns() {
    static const ListColumnTable table{1,
                                       {{0, 61355, 0, 150},
                                        {0, 144, 0, 130},
                                        {0, 61357, 0, 70},
                                        {0, 61359, 0, 90},
                                        {0, 61360, 0, 90},
                                        {0, 61361, 0, 220},
                                        {2, 61362, 0, 80},
                                        {2, 814, 0, 80}}};
    return table;
}

bool InGroup(unsigned kind, std::initializer_list<unsigned> kinds) {
    for (unsigned k : kinds)
        if (k == kind) return true;
    return false;
}

// Marks for the states IsPairChanged packs into flags2, one half-byte each. Any value besides 1
// and 2, 0 included, shows "/".
QString DiffMark(unsigned state) {
    switch (state) {
        case 1: return QStringLiteral("-");
        case 2: return QStringLiteral("*");
        default: return QStringLiteral("/");
    }
}

template <ZEPNotifyID Id, class T>
void Send(const T& payload, int target) {
    SendListNotify<Id>(payload, target);
}

QString U16(const std::u16string& s) { return QString::fromStdU16String(s); }

}  // namespace

CFunctionView::CFunctionView(QWidget* parent)
    : CFunctionView(lists_ids::kFunctionListObserver, lists_ids::kFunctionListIcon, QStringLiteral("Method"),
                    0, parent) {}

CFunctionView::CFunctionView(int viewId, unsigned iconId, const QString& title, int listKind, QWidget* parent)
    : CSymbolListView(viewId, iconId, title, listKind, parent) {
    m_columnTable = &FunctionColumns();
    m_countLevel = 1;
    AddOptionKey(opt::kCompareDisassembly);
    if (viewId == lists_ids::kFunctionListObserver) AddOptionKey(opt::kCompareIgnoreNumbers);
}

// Unregister runs in this body, while this class's members and overrides still exist; in the base
// destructor they would already be gone.
CFunctionView::~CFunctionView() { Unregister(); }

int CFunctionView::OnOptionUpdate(const ZepOptionKey& key) {
    if (OptionKeyMatches(key, opt::kListColours)) {
        ReadListColours();
        return 1;
    }
    return IsDiffOptionChangedInList(key) ? 3 : 0;
}

void CFunctionView::ReloadUnderLock(bool wanted) {
    ScopedRedrawLock redraw(this, true);
    ReloadWithWaitCursor(wanted || m_sortByKind || m_undetectedOnly);
}

bool CFunctionView::OnListNotify(ZEPNotifyID id, std::any& payload) {
    switch (id) {
        case ZEP_NOTIFY_ANALYZE_PROJECT_READY:
        case ZEP_NOTIFY_COMPARE_PROJECT_READY: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            // WideAddresses compares reader pointers, and a new reader may be given the address of
            // a freed one. Null makes it ask the program again instead of keeping the width of the
            // previous build.
            m_wideReader[0] = m_wideReader[1] = nullptr;  // new builds
            OnListProjectOpened(*this, true);
            return true;
        }
        case ZEP_NOTIFY_VIEW_REBUILD: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            ReloadUnderLock(ZepPayload<ZEP_NOTIFY_VIEW_REBUILD>(payload));
            return true;
        }
        case ZEP_NOTIFY_COMMAND_PROCESS: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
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

const ZpArray<ZpSymNode>* CFunctionView::GetSymbolList(CZpProgram& program, int level, const ZpSymNode*) {
    static const ZpArray<ZpSymNode> none;
    if (level > 0) return &none;
    return program.GetNFunctionsNameIdUnique(0);
}

// Compares the two sides of a pair and leaves the findings in the row: flags has 0x01 for name or
// code, 0x02 attributes, 0x04 size, 0x08 type, 0x10 parameter types. GetRowText colours the size,
// attribute and type cells by their bits; the other two bits have no cell of their own and only
// make the pair count as changed.
bool CFunctionView::IsPairChanged(const SymbolPair& pair, tag_TreeDataCommon& row) {
    const ZpSymNode& a = *pair.s1;
    const ZpSymNode& b = *pair.s2;
    std::uint8_t flags = 0;
    // A clone paired with its function of the other build is judged by its code.
    if (!IsSameNameButClone(a, b)) flags |= 0x01;
    if (!CZpProgram::SameAttributesButInlining(a.attrId, b.attrId)) flags |= 0x02;
    if (a.size != b.size) flags |= 0x04;
    if (a.typeId != b.typeId) flags |= 0x08;
    CZpProgram& p1 = Build(0);
    CZpProgram& p2 = Build(1);
    // Without a reader, or when the program throws, the text is empty, so two functions without a
    // record compare as equal in their parameters.
    auto params = [](CZpProgram& program, const ZpSymNode& s) {
        std::u16string text;
        try {
            if (program.reader()) program.GetParamTypesText(s.m_Id, text);
        } catch (const ZEPException&) {
            // A function the build holds no record of has no parameter list.
            text.clear();
        }
        return text;
    };
    if (params(p1, a) != params(p2, b)) flags |= 0x10;
    if (IsFunctionSymbolKind(a.kind)) {
        const std::uint8_t asmState = p2.reader() ? m_common->GetAsmDiffState(a, b, p2) : kDiffNotCompared;
        // The assembly state goes into the low half of flags2 and the source state into the high
        // half, each write keeping the other half. State 2 for assembly over 0x10 gives 0x12,
        // which DiffMark shows as "*" for assembly and "-" for source. States above kDiffDifferent
        // are not stored.
        if (asmState <= kDiffDifferent) row.flags2 = std::uint8_t((row.flags2 & 0xF0) | asmState);
        if (asmState == kDiffDifferent) flags |= 0x01;
        // The end of a function moves with the padding after it: equal code
        // of both builds is not changed by its size.
        if (asmState == kDiffSame) flags &= std::uint8_t(~0x04);
        // Comes after the size bit is settled: sizes 48 and 64 with equal assembly end with 0x04
        // cleared, yet a source difference found here can still set 0x01 and keep the pair
        // changed. Results other than the three tested leave the high half of flags2 as it was.
        const std::uint8_t source = m_common->GetSourceDiffState(a, b, p2);
        if (source == kSourceNotCompared || source == kSourceSame || source == kSourceDifferent) {
            const std::uint8_t state = source == kSourceNotCompared ? kDiffNotCompared
                                       : source == kSourceSame      ? kDiffSame
                                                                    : kDiffDifferent;
            row.flags2 = std::uint8_t((row.flags2 & 0x0F) | (state << 4));
            if (state == kDiffDifferent) flags |= 0x01;
        }
    }
    row.flags = flags;
    return flags != 0;
}

// Adds the counters up under the entry ids the caller chose. Two of the four are filled per call:
// methods and statics for a program of kind 8, functions and inlines otherwise. Both are set to
// zero first, so they have an entry even when no symbol matches, and a second call does not add to
// the first. Kinds in neither group are not counted.
void CFunctionView::CountFunctionKinds(std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts,
                                       unsigned functions, unsigned inlines, unsigned methods, unsigned statics) {
    auto add = [&](unsigned entry, const std::pair<std::uint64_t, std::uint64_t>& c) {
        counts[entry].first += std::int64_t(c.first);
        counts[entry].second += std::int64_t(c.second);
    };
    if (Build(0).GetProgramKind() == 8) {
        counts[methods] = {0, 0};
        counts[statics] = {0, 0};
        for (const auto& [kind, c] : KindCounters()) {
            const unsigned folded = FoldSymbolKind(kind);
            if (InGroup(folded, {66, 73, 79, 80, 82})) add(methods, c);
            else if (InGroup(folded, {67, 74, 81, 83})) add(statics, c);
        }
        return;
    }
    counts[functions] = {0, 0};
    counts[inlines] = {0, 0};
    for (const auto& [kind, c] : KindCounters()) {
        if (InGroup(kind, {14, 16, 24, 25, 54, 56})) add(functions, c);
        else if (InGroup(kind, {15, 55})) add(inlines, c);
    }
}

void CFunctionView::CollectSummaryCounts(std::map<unsigned, std::pair<std::int64_t, std::int64_t>>& counts) {
    CountFunctionKinds(counts, 242, 266, 9027, 9028);
}

// Looks the width up once per build and again only when the reader pointer has changed. Any
// program other than Build(0) uses the second slot.
bool CFunctionView::WideAddresses(CZpProgram& program) {
    // Asked for every cell: the answer is kept per reader.
    const int side = &program == &Build(0) ? 0 : 1;
    if (m_wideReader[side] != program.reader()) {
        ZpProgamInf info;
        program.GetNProgramInf(info);
        m_wideReader[side] = program.reader();
        m_wide[side] = info.Is64Addr;
    }
    return m_wide[side];
}

// Has two outputs. With textMode off it fills the cells of `item` in `pane` and leaves `text`
// alone; with it on it only builds `text`, comma separated with tree prefixes, or tab separated
// without them when noTreePrefix is set. A row with no symbol for this side changes neither.
void CFunctionView::GetRowText(CTreeListCtrl& pane, HTREEITEM item, const tag_TreeDataCommon& row,
                               CZpProgram& programIn, QString& text, bool rightPane, bool textMode,
                               bool noTreePrefix) {
    CZpProgram* program = &programIn;
    QString name;
    const ZpSymNode* s = RowTextSymbol(row, program, name, true, rightPane);
    if (!s) return;
    if (!name.isEmpty()) {
        std::u16string decorated = name.toStdU16String();
        // The old half of a changed pair is decorated from its partner in build 2, and imageKind
        // below picks the same partner, so decoration and icon come from one symbol.
        const bool twin = row.rowType == kListRowChangedOld && row.node2;
        if ((twin ? Build(1) : *program).GetGroupNodeName(twin ? *row.node2 : *s, decorated)) name = U16(decorated);
    }
    // Padded to 8 or 16 digits by the build's address width: 0x401000 shows as 0x00401000 in a
    // 32-bit build. The width is only a minimum, so a longer address is still printed in full.
    const QString address = QString::asprintf(WideAddresses(*program) ? "0x%016llx" : "0x%08llx",
                                              (unsigned long long)s->address);
    const QString size = QString::number(qulonglong(s->size));
    const char* attr = s->attrId ? CZpProgram::AttrIdToStr(s->attrId) : nullptr;
    const char* type = s->typeId ? CZpProgram::TypeIdToStr(s->typeId) : nullptr;
    const QString attribute = attr ? QString::fromUtf8(attr) : QString();
    const QString typeText = type ? QString::fromUtf8(type) : QString();
    std::vector<std::uint64_t> ids;
    program->GetNAssociatedIds(s->m_Id, ids, false);
    QStringList sources;
    for (std::uint64_t id : ids) {
        const char* t = nullptr;
        program->GetNNameStr(id, t, true);
        if (t && *t) sources << QString::fromUtf8(t);
    }
    QString source = sources.join(QStringLiteral(" / "));
    if (source.isEmpty()) source = m_common->GetMissingSourceText(2);
    const QString asmMark = DiffMark(row.flags2 & 0x0F);
    const QString sourceMark = DiffMark(row.flags2 >> 4);
    const unsigned imageKind = row.rowType == kListRowChangedOld && row.node2 ? row.node2->kind : s->kind;

    if (!textMode) {
        if (!name.isEmpty()) {
            const std::u16string n = name.toStdU16String();
            pane.SetItem(item, 0, TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, n.c_str(), int(imageKind),
                         int(imageKind), 0, 0, 0);
        }
        auto cell = [&](int column, const QString& t) {
            const std::u16string u = t.toStdU16String();
            pane.SetItemText(item, u.c_str(), column);
        };
        if (imageKind != ZK_GRP) {
            cell(1, address);
            cell(2, size);
        }
        cell(3, attribute);
        cell(4, typeText);
        cell(5, source);
        if (rightPane) {
            cell(6, asmMark);
            cell(7, sourceMark);
        }
        const std::uint32_t c = GetRowTypeColour(row.rowType);
        const std::uint32_t normal = ListColours()[0];
        const bool left = &pane == &LeftPane();
        // An excluded row keeps the grey of its name.
        if (!HasIdInSide(item, left)) pane.SetItemTextColor(item, 0, c);
        // Besides the name, both rows of a changed pair colour only the cells whose own bit is
        // set, so flags 0x04 marks just the size. Address and source stay normal, as no bit
        // belongs to them.
        if (row.rowType == kListRowChangedOld || row.rowType == kListRowChangedNew) {
            pane.SetItemTextColor(item, 1, normal);
            pane.SetItemTextColor(item, 2, (row.flags & 0x04) ? c : normal);
            pane.SetItemTextColor(item, 3, (row.flags & 0x02) ? c : normal);
            pane.SetItemTextColor(item, 4, (row.flags & 0x08) ? c : normal);
            pane.SetItemTextColor(item, 5, normal);
            if (rightPane) {
                pane.SetItemTextColor(item, 6, (row.flags2 & 0x0F) == kDiffDifferent ? c : normal);
                pane.SetItemTextColor(item, 7, (row.flags2 >> 4) == kDiffDifferent ? c : normal);
            }
        } else {
            for (int column = 1; column <= 5; ++column) pane.SetItemTextColor(item, column, c);
        }
        return;
    }
    const bool csv = !noTreePrefix;
    // The caller gets "xox" in place of a line for a group row, though only in the comma form;
    // with tabs the row is written like the others. GetNameText returns the same word under the
    // same condition, so change both together.
    if (csv && imageKind == ZK_GRP) {
        text = QStringLiteral("xox");
        return;
    }
    const QChar separator = csv ? u',' : u'\t';
    // Members of the group row keep level 0 but sit below it.
    const bool nested = row.depth > 0 || pane.Send(TVM_GETNEXTITEM, 3, LPARAM(item)) != 0;
    if (csv && !name.isEmpty() && nested) AppendTreePrefix(pane, item, 0, name);
    // The text form does not follow the pane's columns: a kind field comes second, and the right
    // pane adds a change word third and the two marks last. That makes 7 fields for a left row and
    // 10 for a right one.
    std::vector<ListCsvField> fields{{name, !name.isEmpty()}, {U16(CZpProgram::ZpKindDisplayName(imageKind))}};
    if (rightPane) fields.push_back({ListChangeWord(row.rowType)});
    fields.push_back({address});
    fields.push_back({size});
    fields.push_back({attribute, !attribute.isEmpty()});
    fields.push_back({typeText, !typeText.isEmpty()});
    fields.push_back({source});
    if (rightPane) {
        fields.push_back({asmMark});
        fields.push_back({sourceMark});
    }
    text = JoinListFields(fields, separator);
}

// Writes just the name of a left-pane row, on screen or as text. Rows that count as build 2's
// alone, and the new half of a changed pair, have no name on the left, so nothing is written for
// them.
void CFunctionView::GetNameText(HTREEITEM item, const tag_TreeDataCommon& row, CZpProgram& program, QString& text,
                                bool textMode, bool noTreePrefix) {
    const ZpSymNode* s = TextSymbol(row, program);
    if (!s || IsBuild2Only(row) || row.rowType == kListRowChangedNew) return;
    if (textMode && !noTreePrefix && s->kind == ZK_GRP) {
        text = QStringLiteral("xox");
        return;
    }
    std::u16string decorated = CZpProgram::ZpDemangledNameText(s->nameId);
    program.GetGroupNodeName(*s, decorated);
    QString name = U16(decorated);
    if (textMode) {
        const bool nested = row.depth > 0 || LeftPane().Send(TVM_GETNEXTITEM, 3, LPARAM(item)) != 0;
        if (!noTreePrefix && !name.isEmpty() && nested) AppendTreePrefix(LeftPane(), item, 0, name);
        text = JoinListFields({{name, true}});
        return;
    }
    CTreeListCtrl& pane = LeftPane();
    const std::u16string n = name.toStdU16String();
    // The text flag is left out for an empty name, so the call sets the icon without replacing the
    // cell's text.
    pane.SetItem(item, 0, TVIF_IMAGE | TVIF_SELECTEDIMAGE | (n.empty() ? 0u : unsigned(TVIF_TEXT)), n.c_str(),
                 int(s->kind), int(s->kind), 0, 0, 0);
    if (!HasIdInSide(item, true)) pane.SetItemTextColor(item, 0, GetRowTypeColour(row.rowType));
}

// Filters the rows. A one-sided row is hidden when its function belongs to a same-address group, a
// pair only when both sides do; the undetected-only and changed-only settings hide more. A null
// parentItem refuses the row outright.
bool CFunctionView::AcceptRow(const HTREEITEM* parentItem, const tag_TreeDataCommon& row) {
    if (!parentItem) return false;
    auto group = [](CZpProgram& program, const ZpSymNode* s) -> bool {
        if (!s || FoldSymbolKind(s->kind) == ZK_IFN || s->kind == ZK_GRP || !program.reader()) return false;
        return program.GetSameAdrGroupNode(*s) != nullptr;
    };
    const bool g1 = group(Build(0), row.node1);
    const bool g2 = IsComparison() && group(Build(1), row.node2);
    if (m_undetectedOnly) {
        auto undetected = [](const ZpSymNode* s) { return s && IsUndetectedFunctionKind(s->kind); };
        // An equal pair stays when either side is undetected; other rows are judged by one side,
        // node1 for the old half of a change and node2 for the new half.
        if (row.rowType == kListRowEqualPair) {
            if (!undetected(row.node1) && !undetected(row.node2)) return false;
        } else {
            const ZpSymNode* s = (row.rowType == kListRowOneBuild || row.rowType == kListRowDeleted || row.rowType == kListRowChangedOld) ? row.node1 : row.node2;
            if (!undetected(s)) return false;
        }
        // Under this filter a group in one build is enough to hide a pair, unless the other side
        // is undetected: g1 with a detected node2 drops the row.
        if (row.node1 && row.node2) {
            if (g1 && !undetected(row.node2)) return false;
            if (g2 && !undetected(row.node1)) return false;
        }
    }
    if (row.rowType == kListRowEqualPair && m_changedOnly) return false;
    if (row.node1 && !row.node2 && g1) return false;
    if (row.node2 && !row.node1 && g2) return false;
    // The range test relies on the order of the row type values from kListRowEqualPair to
    // kListRowChangedNew. A type added between them is treated as a pair here.
    if (row.rowType >= kListRowEqualPair && row.rowType <= kListRowChangedNew && g1 && g2) return false;
    return true;
}

// Says whether the row counts as build 1's alone. A pair does so only under the undetected filter,
// when node1 is undetected and node2 is not; IsBuild2Only is the mirror image, and the two are
// never true together.
bool CFunctionView::IsBuild1Only(const tag_TreeDataCommon& row) const {
    switch (row.rowType) {
        case kListRowOneBuild: case kListRowDeleted: return true;
        case kListRowAdded: return false;
        default:
            return m_undetectedOnly && row.node1 && IsUndetectedFunctionKind(row.node1->kind) &&
                   !(row.node2 && IsUndetectedFunctionKind(row.node2->kind));
    }
}

bool CFunctionView::IsBuild2Only(const tag_TreeDataCommon& row) const {
    switch (row.rowType) {
        case kListRowOneBuild: case kListRowDeleted: return false;
        case kListRowAdded: return true;
        default:
            return m_undetectedOnly && !(row.node1 && IsUndetectedFunctionKind(row.node1->kind)) && row.node2 &&
                   IsUndetectedFunctionKind(row.node2->kind);
    }
}

// Puts the top-level rows whose names IsKnownNodeId accepts under one added group row. The indexes
// are gathered first, so the scan does not meet the new row and no row reference is held across
// the append. Without a matching row no group is made.
void CFunctionView::AddGroupRows() {
    std::vector<std::int64_t> kept;
    const std::vector<tag_TreeDataCommon>& rows = Rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const tag_TreeDataCommon& r = rows[i];
        if (r.depth != 0) continue;
        const ZpSymNode* s = (r.rowType == kListRowOneBuild || r.rowType == kListRowDeleted || r.rowType == kListRowChangedOld) ? r.node1 : r.node2;
        if (s && CZpProgram::IsKnownNodeId(s->nameId)) kept.push_back(std::int64_t(i));
    }
    if (kept.empty()) return;
    // A member and not a local, because the append is given its address. In a comparison the same
    // node stands for both sides.
    m_groupNode.kind = ZK_GRP;
    m_groupNode.nameId = CZpProgram::GetOrAddNameId(".cocofun");
    const std::int64_t group = IsComparison() ? AppendPairItem({&m_groupNode, &m_groupNode}, 0, -1)
                                              : AppendItem(&m_groupNode, 0, -1);
    for (std::int64_t i : kept) MutableLinks().Link(i, group);
}

// ---- window ----

void CFunctionView::OnInitialUpdate() {
    if (Shown()) return;
    ZEPCListView::OnInitialUpdate();
    m_undetectedCheck = AddUndetectedOnlyCheck(*this, 32819, m_undetectedOnly != 0);
    connect(m_undetectedCheck, &QCheckBox::clicked, this, [this](bool on) { OnUndetectedOnly(on); });
    setProperty("helpContextId", 1393);
    WatchPaneViewports(this);
}

void CFunctionView::OnUndetectedOnly(bool on) {
    SetUndetectedOnly(on);
    ReloadWithWaitCursor(true);
}

bool CFunctionView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            ShowContextMenu(mouse->globalPosition().toPoint());
            return true;
        }
    }
    return ZEPCListView::eventFilter(watched, event);
}

void CFunctionView::ShowContextMenu(const QPoint& global) {
    // PrepareContextMenu runs before the menu opens and records the selection; RunMenuCommand
    // works from that record. An id of 0 runs nothing.
    if (const unsigned id = ExecListMenu(this, PrepareContextMenu(), global)) RunMenuCommand(id);
}

// Loads the resource menu and greys what the selection cannot do. On the way it fills
// m_menuSymbol, m_menuPaneFlag and, for a grouped function, m_menuGroupSymbol and m_menuGroupName
// for RunMenuCommand.
std::vector<MenuEntry> CFunctionView::PrepareContextMenu() {
    const bool compare = IsComparison();
    std::vector<MenuEntry> m = LoadMenuEntries(compare ? 398 : 399);
    for (unsigned id : {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_CSV_EXPORT_ALL_FUNCTIONS, ZEP_ID_JUMP_SOURCE_LIST_1, ZEP_ID_JUMP_SOURCE_LIST_2, ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_SOURCE_RELATION_GRAPH}) RemoveMenuEntry(m, id);
    // The batch popups are disabled in the resource.
    for (MenuEntry& e : m)
        if (e.popup && e.children.empty()) e.enabled = false;
    QString editor, arguments;
    // The editor entry is added only when GetExternalEditorOption reports one. It goes second; min
    // keeps the insert position valid for an empty menu.
    if (GetExternalEditorOption(editor, arguments))
        m.insert(m.begin() + std::min<std::size_t>(1, m.size()), MenuEntry{ZEP_ID_EXTERNAL_EDITOR, LoadTermString(94)});
    m_menuSymbol = {};
    m_menuGroupSymbol = nullptr;
    bool build1 = true;
    const bool has = GetSelectedSymbol(m_menuSymbol, build1);
    // True stands for build 1. With nothing selected the active pane decides, and a list without
    // comparison has build 1 only.
    m_menuPaneFlag = has ? build1 : (!compare || !RightPane().Send(TLM_ISACTIVEPANE));
    if (!has) {
        GreyListMenuEntry(m, ZEP_ID_PROGRAM_VIEW);
        GreyListMenuEntry(m, ZEP_ID_EXTERNAL_EDITOR);
        if (compare) GreyListMenuEntry(m, ZEP_ID_PROGRAM_DIFF_VIEW);
    } else if (compare) {
        ListPairPosition pair;
        if (!GetSelectedPairTexts(*this, pair)) GreyListMenuEntry(m, ZEP_ID_PROGRAM_DIFF_VIEW);
    }
    UpdateExcludeMenuEntry(m);
    std::vector<std::uint64_t> ids;
    if (!GetSelectedIds(ids)) {
        GreyListMenuEntry(m, ZEP_ID_CLASS_RELATION_GRAPH);
        DisableShowInOneViewMenu(m);
    }
    const std::vector<const tag_TreeDataCommon*> rows = SelectedListRows(*this, m_menuPaneFlag);
    CCallGraphTable* table = CCallGraphTable::Instance();
    CGraphAttribute* graph = table ? table->MainGraph() : nullptr;
    // Null when there is no call graph, no symbol or no node for its name, so the tests below need
    // no checks of their own.
    auto nodeOf = [graph](const ZpSymNode* s) -> CGraphNode* { return graph && s ? graph->FindNode(s->nameId) : nullptr; };
    auto visible = [&](const ZpSymNode* s) {
        CGraphNode* n = nodeOf(s);
        return n && !(n->flags & CGraphNode::kHidden);
    };
    // With several rows, entries that need a single function are greyed, while hiding stays
    // possible if at least one row is visible on the graph and excluding if at least one has a
    // symbol.
    if (rows.size() >= 2) {
        for (unsigned id : {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_LINK_UNDETECTED, ZEP_ID_JUMP_METRICS_LIST}) GreyListMenuEntry(m, id);
        bool anyVisible = false, anySymbol = false;
        for (const tag_TreeDataCommon* r : rows) {
            const ZpSymNode* s = MenuRowSymbol(*r, m_menuPaneFlag);
            anySymbol = anySymbol || s;
            anyVisible = anyVisible || visible(s);
        }
        if (!anyVisible) GreyListMenuEntry(m, ZEP_ID_HIDE_ON_GRAPH);
        if (!anySymbol) GreyListMenuEntry(m, ZEP_ID_EXCLUDE_FROM_GRAPH);
    } else if (rows.size() == 1) {
        const tag_TreeDataCommon& row = *rows.front();
        const ZpSymNode* v = MenuRowSymbol(row, m_menuPaneFlag);
        if (!nodeOf(v)) {
            DisableShowInOneViewMenu(m);
            for (unsigned id : {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH}) GreyListMenuEntry(m, id);
        }
        if (!visible(v)) GreyListMenuEntry(m, ZEP_ID_HIDE_ON_GRAPH);
        if (v && InGroup(v->kind, {16, 17, 18, 25, 26, 27})) GreyListMenuEntry(m, ZEP_ID_LINK_UNDETECTED);
        if (v && v->kind == ZK_GRP)
            for (unsigned id : {ZEP_ID_JUMP_METRICS_LIST, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED}) GreyListMenuEntry(m, id);
        // The build must match the symbol, because the group lookup runs in that build's program.
        // A symbol found only as node2 belongs to build 2; from the right pane node2 is taken as
        // well, unless the row counts as build 1's.
        bool inBuild2 = compare && v == row.node2 && v != row.node1;
        if (!m_menuPaneFlag && row.node2 && !IsBuild1Only(row)) {
            v = row.node2;
            inBuild2 = true;
        }
        CZpProgram& program = Build(inBuild2 ? 1 : 0);
        if (v && v->kind != ZK_GRP && program.reader())
            if (ZpParentNode* g = program.GetSameAdrGroupNode(*v)) {
                // Kept for command 840, which sends the function's name together with its group's.
                // The entry is inserted only here, so it is offered only when both are set.
                m_menuGroupSymbol = v;
                m_menuGroupName = g->group.nameId;
                InsertListMenuEntryBefore(m, ZEP_ID_JUMP_METRICS_LIST, MenuEntry{840, LoadTermString(840)});
            }
    } else {
        for (unsigned id : {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED, ZEP_ID_JUMP_METRICS_LIST, ZEP_ID_JUMP_CLASS_LIST}) GreyListMenuEntry(m, id);
    }
    return m;
}

// Gives a (name id, symbol id) pair for each selected function to hide or exclude. Rows without a
// symbol, and kinds other than functions, 57 and 58, are passed over, so the result can be shorter
// than the selection or empty.
std::vector<std::pair<std::uint64_t, std::uint64_t>> CFunctionView::GraphCommandIds() {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    CCallGraphTable* table = CCallGraphTable::Instance();
    for (const tag_TreeDataCommon* row : SelectedListRows(*this, m_menuPaneFlag)) {
        const bool side2 = IsBuild2Only(*row);
        const ZpSymNode* h = side2 ? row->node2 : row->node1;
        if (!h || (!IsFunctionSymbolKind(h->kind) && h->kind != 57 && h->kind != 58)) continue;
        std::uint64_t id = h->nameId, node = h->m_Id;
        const bool lookup1 = !side2 && m_menuPaneFlag;
        // When the table has a node for the function's address group, that node stands in for the
        // function. Both ids are replaced together, so the pair still describes one node. Kinds
        // that fold to ZK_IFN are replaced only if ReplacesInlineFunctions says so.
        if (table && (FoldSymbolKind(h->kind) != ZK_IFN || ReplacesInlineFunctions()))
            if (CGraphNode* g = table->GetSameAddressPairSide(id, lookup1)) {
                id = g->nameId;
                node = lookup1 ? g->symbolId1 : g->symbolId2;
            }
        out.emplace_back(id, node);
    }
    return out;
}

// RunImpactCommand gets the id first, and the switch sees only what it leaves. The selected rows
// are read again here, but side and symbol come from PrepareContextMenu; `first` is null without a
// selection, and each case that uses it tests it.
void CFunctionView::RunMenuCommand(unsigned id) {
    if (RunImpactCommand(id)) return;
    const std::vector<const tag_TreeDataCommon*> rows = SelectedListRows(*this, m_menuPaneFlag);
    const tag_TreeDataCommon* first = rows.empty() ? nullptr : rows.front();
    ZEPNotify_SourcePosition position{m_menuSymbol.position, m_menuSymbol.line, m_menuSymbol.nodeId,
                                      std::uint8_t(m_menuSymbol.kind), m_menuSymbol.nameId};
    switch (id) {
        case ZEP_ID_PROGRAM_VIEW:
            if (const ZpSymNode* s = first ? MenuRowSymbol(*first, m_menuPaneFlag) : nullptr)
                OpenSourcePopUp(s->m_Id, position, m_menuPaneFlag, false);
            break;
        case ZEP_ID_EXTERNAL_EDITOR:
            if (const ZpSymNode* s = first ? first->GetSymbol(m_menuPaneFlag) : nullptr)
                OpenSourcePopUp(s->m_Id, position, m_menuPaneFlag, true);
            break;
        case ZEP_ID_PROGRAM_DIFF_VIEW: OpenDiffOfSelectedPair(*this, m_menuPaneFlag); break;
        case ZEP_ID_COPY_ROWS: CopySelectionToClipboard(true); break;
        case ZEP_ID_COPY_ITEM: CopySelectionToClipboard(false); break;
        case ZEP_ID_CSV_EXPORT: FileOutAllItem(false); break;
        case ZEP_ID_CLASS_RELATION_GRAPH: ShowSelectionInFileRelationView(m_menuSymbol, true); break;
        case ZEP_ID_HIDE_ON_GRAPH: {
            std::vector<std::uint64_t> ids;
            for (const auto& [name, node] : GraphCommandIds()) ids.push_back(name);
            Send<ZEP_NOTIFY_SELECT_NODES>((ids), ZEP_OBSERVER_ALL);
            break;
        }
        case ZEP_ID_EXCLUDE_FROM_GRAPH: {
            const auto pairs = GraphCommandIds();
            if (!pairs.empty()) ProjectManager::Instance().AddDeleteNodeList(pairs);
            break;
        }
        case ZEP_ID_LINK_UNDETECTED:
            if (const ZpSymNode* s = first ? first->GetSymbol(false) : nullptr)
                if (ListAssociationDialog()) ListAssociationDialog()(s->m_Id, s->nameId);
            break;
        case ZEP_ID_JUMP_METRICS_LIST:
            if (const ZpSymNode* s = first ? MenuRowSymbol(*first, m_menuPaneFlag) : nullptr)
                Send<ZEP_NOTIFY_METRICS_SELECTED>((FindListParamOfBuild(1, {s->nameId})),
                                                  ZEP_OBSERVER_METRICS);
            break;
        case ZEP_ID_JUMP_CLASS_LIST: PostFindForSelection(ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_OBSERVER_CLASS_LIST); break;
        case 840:
            if (m_menuGroupSymbol)
                Send<ZEP_NOTIFY_FIND_LIST>(
                    (FindListParamOfBuild(m_menuPaneFlag, {m_menuGroupSymbol->nameId, m_menuGroupName})),
                    ZEP_OBSERVER_SAME_ADDRESS_LIST);
            break;
        default: break;
    }
}
