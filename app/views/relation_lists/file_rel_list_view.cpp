/*
 * Lists pairs of related files from the call-graph table in two tree-list controls, one detailed
 * and one simple, with only one on show. The pairs are copied into m_records and filtered and
 * sorted there; each list keeps a map from item handle to record index, so a drawn cell, click or
 * tip goes from item to index to record. Rows are inserted without text and filled when the
 * control asks through Notify. OnInitialUpdate must have built the controls before rows can be
 * filled, and the refresh flags set by notifications take effect in the next OnLoad. A double
 * click prepares a layout file and asks the main frame for the pair's graph, and m_opened
 * remembers that request for later refreshes.
 */
#include "views/relation_lists/file_rel_list_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>
#include <cstring>
#include <new>

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/prompt_edit.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "project/project_manager.h"
#include "views/kits/lists/common_view.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_state_machine.h"
#include "framework/zep_messages.h"
#include "views/kits/menus/menu.h"
#include "views/kits/lists/list_rows.h"
#include "views/kits/lists/symbol_list_support.h"
#include "views/relation_lists/relation_list_files.h"
#include "zp_program.h"
#include "core/view_ids/relation_lists_ids.h"
#include "core/zep_notify_id.h"
#include "core/zep_payload.h"

using namespace treelist;

namespace {

// Adding 0.5 before the cut to int rounds to the nearest pixel, which works only for values of
// zero or more. 23 pixels at 120 dpi give 28.75 + 0.5 = 29.25, so 29.
int Scaled(const QWidget* w, int pixels) { return int(pixels * (w->logicalDpiY() / 96.0) + 0.5); }

ZepDockSettings RelationListDockSettings() {
    ZepDockSettings s;
    s.openDocked = true;
    s.direction = 3;
    s.paneRect = QRect(0, 0, 180, 160);
    s.attachTo = ZEP_OBSERVER_OUTPUT;
    return s;
}

// Null stands both for an id of zero and for a lookup that throws. The exception ends here, so the
// sort, which takes this function as a callback, and the drawing code never see it.
const char16_t* IdText(std::uint64_t id) {
    if (!id) return nullptr;
    try {
        return CZpProgram::IdToStrW(id, false);
    } catch (...) {
        return nullptr;
    }
}

// Only the id of the name is carried over. The text is looked up through IdText each time it is
// needed.
RelationPairSide SideOf(const PairRelationSide& s) {
    RelationPairSide out;
    out.graphKey = s.key;
    out.nameId = s.nameId;
    out.kind = s.symbolKind;
    out.f1 = std::uint32_t(s.functions1);
    out.f2 = std::uint32_t(s.functions2);
    out.v1 = std::uint32_t(s.variables1);
    out.v2 = std::uint32_t(s.variables2);
    return out;
}

// The font is built once, with the scale of the widget that asks first. Later calls get that same
// font whatever widget they pass.
QFont ControlFont(const QWidget* w) {
    static QFont font = [&] {
        QFont f(QStringLiteral("Noto Sans CJK JP"));
        f.setPixelSize(Scaled(w, 10));
        f.setWeight(QFont::Normal);
        return f;
    }();
    return font;
}

}  // namespace

CFileRelListView::CFileRelListView(QWidget* parent)
    : CFileRelListView(relation_lists_ids::kFileListObserver, relation_lists_ids::kFileListIcon,
                       ZEP_NOTIFY_FILE_RELATION_SELECT, parent) {}

// The observer, document string and selection notification are parameters so that a list of
// another kind can run on the same code. m_selectionId later decides which notification and which
// graph observer are used.
CFileRelListView::CFileRelListView(int observerId, unsigned documentString, ZEPNotifyID selectionId,
                                   QWidget* parent)
    : ZEPCView(0, observerId, documentString, RelationListDockSettings(), parent),
      m_selectionId(selectionId),
      m_documentString(documentString) {
    // The frame's title: the first field of the document string.
    setWindowTitle(LoadResString(documentString).section(u'\n', 0, 0));
    // If the allocation fails, m_common stays null and the view still opens. LoadColours tests for
    // that and then leaves the colours as they are.
    try {
        m_common = std::make_unique<CCommonView>();
    } catch (const std::bad_alloc&) {
        WriteLog("CMemoryException at func[%s] line[%d]", "CFileRelListView::Init", 70);
    }
    AddOptionKey(opt::kListColours);
}

CFileRelListView::~CFileRelListView() {
    Unregister();
    // CreateLists gave each list a raw pointer to this view as its tip owner, so it must be taken
    // back before the view goes. It is cleared only where the list still names this view. The
    // comparison needs the same cast to TreeListTipOwner as the registration, because the base
    // part can lie at another address than the whole object.
    for (CTreeListCtrl* list : {m_detailed.get(), m_simple.get()})
        if (list && list->Core() && TreeListGetTipOwner(list->Core()) ==
                                        reinterpret_cast<TreeListCore*>(static_cast<TreeListTipOwner*>(this)))
            list->Send(TLM_LINKPANE, 0x1000 | (14u << 16), LPARAM(0));
}

// The mode is read afresh on each call, so a change of project mode counts from the next question
// on.
bool CFileRelListView::Comparison() const { return ProjectMode.load() == ZEP_MODE_COMPARE; }

// Both the cells and the text filter take names from here, so the filter matches the same form of
// the name that the row shows.
std::u16string CFileRelListView::NameOf(std::uint64_t nameId) const {
    return RelationDisplayName(IdText(nameId), m_fileNameOnly);
}

// ---- the twelve operations ----

CGraphAttribute* CFileRelListView::GetPairImpactGraph(std::uint64_t pairKey) {
    CCallGraphTable* table = CCallGraphTable::Instance();
    return table ? table->getGraphAttributeFileImpact(pairKey) : nullptr;
}

QString CFileRelListView::GetExportBaseName() const { return QStringLiteral("FileRelationList"); }
QString CFileRelListView::GetPairLayoutExtension() const { return QStringLiteral(".fgl2"); }
QString CFileRelListView::GetInfoFileExtension() const { return QStringLiteral(".filegraph2-info"); }
QString CFileRelListView::PairFilePrefix() const { return QStringLiteral("ソース関連_"); }
unsigned CFileRelListView::SummaryCaption() const { return 42; }
QString CFileRelListView::ShownCaption(unsigned stringId) const { return LoadTermString(stringId); }
int CFileRelListView::NodeListObserver() const { return ZEP_OBSERVER_SOURCE_LIST; }

QString CFileRelListView::PairFileShortName(const QString& fullName) const {
    const std::u16string full = fullName.toStdU16String();
    return QString::fromStdU16String(std::u16string(RelationFileNamePart(full)));
}

// The pointer leads into the table's own vector and is not owned here. LoadRelationRecords copies
// the entries at once instead of keeping it.
const std::vector<PairRelationRecord>* CFileRelListView::ModelRecords() const {
    CCallGraphTable* table = CCallGraphTable::Instance();
    return table ? &table->fileRelations : nullptr;
}

// If the control can't be created, the method returns before any column or image is set. That is
// why the other methods test Core() before they use a list.
void CFileRelListView::CreateListControl(CTreeListCtrl& control, const QRect& r, bool detailed, int id) {
    if (!control.Create(0x200, TVS_SHOWSELALWAYS, r.x(), r.y(), r.width(), r.height(), this, this, std::uint64_t(id)))
        return;
    control.Widget()->setFont(font());
    std::vector<QPixmap> images = LoadMaskedImageList(334, 0x00FFFF, 16, 15);
    if (!images.empty())
        control.Send(TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(control.Widget()->AddImageList(std::move(images))));
    const bool two = CCommonView::IsTwoBuildsLoaded();
    int column = 0;
    for (const RelationColumn& c : RelationColumnTable(detailed, m_incoming)) {
        // Columns with filter 1 are left out when two builds are loaded, those with filter 2 when
        // only one is. The column number advances only for a column that is kept, so the numbers
        // have no gaps.
        if ((c.filter == 1 && two) || (c.filter == 2 && !two)) continue;
        const std::u16string caption = ShownCaption(c.caption).toStdU16String();
        // The sign of a width is kept apart and only the magnitude is scaled, because Scaled
        // rounds correctly only upwards from zero. At 120 dpi, -50 becomes -63; scaling it
        // directly would give -62.
        const int width = c.width < 0 ? -Scaled(this, -c.width) : Scaled(this, c.width);
        control.SetColumnInfo(column++, caption.c_str(), c.align, width);
    }
    control.Send(TVM_SETEXTENDEDSTYLE, 0, LPARAM(0xF0002));
}

// Appends to m_records, so a full reload has to clear them first, as ReloadRecords does. With no
// table nothing is added and nothing is sorted.
void CFileRelListView::LoadRelationRecords() {
    const std::vector<PairRelationRecord>* model = ModelRecords();
    if (!model) return;
    m_records.reserve(m_records.size() + model->size());
    for (const PairRelationRecord& r : *model) m_records.push_back({SideOf(r.first), SideOf(r.second)});
    // SortRecords goes through m_direction.Click just as a header click does, so the state kept
    // there is reset before the sort that belongs to a load.
    m_direction.Reset();
    SortRecords();
}

bool CFileRelListView::IsNodeInGraph(std::uint64_t nodeId) {
    CCallGraphTable* table = CCallGraphTable::Instance();
    CGraphAttribute* graph = table ? table->FileGraph() : nullptr;
    return graph && graph->FindNode(nodeId);
}

// Code 11 asked from TVI_ROOT gives the first selected item, asked from an item the next one. The
// result points into m_records: a reload invalidates it, and a sort can put another pair in its
// place.
const RelationPairRecord* CFileRelListView::FirstSelectedRecord() const {
    if (!m_showing || !m_showing->Core()) return nullptr;
    const HTREEITEM item = HTREEITEM(m_showing->Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT)));
    return item ? RecordOfItem(*m_showing, item) : nullptr;
}

// With nothing selected, the message still goes out with both keys zero, so the graph view also
// hears of an empty selection.
void CFileRelListView::NotifyPairSelected() {
    const RelationPairRecord* r = FirstSelectedRecord();
    const auto payload =
        ZEPNotify_FileRelation_PairParam{{r ? r->side1.graphKey : 0, r ? r->side2.graphKey : 0}};
    const int target = m_selectionId == ZEP_NOTIFY_CLASS_RELATION_SELECT ? ZEP_OBSERVER_CLASS_RELATION_GRAPH
                                                                         : ZEP_OBSERVER_SOURCE_RELATION_GRAPH;
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_RELATION_PAIR_OPEN>(payload, target, false, ZEP_DELIVER_HERE);
}

// Unlike NotifyPairSelected, this sends nothing when no row is selected.
void CFileRelListView::NotifyPairClicked() {
    const RelationPairRecord* r = FirstSelectedRecord();
    if (!r) return;
    const int column = int(m_showing->Send(TVM_GETNEXTITEM, 13, 0));
    const int count = int(m_showing->Core()->Data()->columnCount);
    ZEPNotify_FindListParam p;
    // The clicked column decides the flag: 0 for the right half of the columns, 1 for the rest.
    p.secondBuild = RelationRightHalf(column, count) ? 0 : 1;
    p.nodeIds = {r->side1.nameId, r->side2.nameId};
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_FIND_RELATION_VIEWS>(p, ZEP_OBSERVER_ALL, false,
                                                                  ZEP_DELIVER_HERE);
}

// The totals are summed for the current mode at the time of the call, so a payload that is kept,
// as in m_opened, can grow old. GetRelationPairInfo brings such stored totals up to date.
ZEPNotify_FileRelationSelectParam CFileRelListView::BuildPayload(const RelationPairRecord& r) const {
    ZEPNotify_FileRelationSelectParam p;
    p.pairKey = RelationPairKey(r.side1.graphKey, r.side2.graphKey);
    p.graphKey1 = r.side1.graphKey;
    p.graphKey2 = r.side2.graphKey;
    p.nameId1 = r.side1.nameId;
    p.nameId2 = r.side2.nameId;
    // sideFlag needs a live list to ask for the column. Without one it keeps the value the payload
    // type starts with.
    if (m_showing && m_showing->Core()) {
        const int column = int(m_showing->Send(TVM_GETNEXTITEM, 13, 0));
        p.sideFlag = RelationRightHalf(column, int(m_showing->Core()->Data()->columnCount));
    }
    const bool two = Comparison();
    p.inTotal = RelationSideSum(r.side1, two);
    p.outTotal = RelationSideSum(r.side2, two);
    // A tie counts as 1: totals 3 and 3 give 1, totals 4 and 3 give 0.
    p.balanceFlag = p.inTotal <= p.outTotal ? 1 : 0;
    // Either text pointer can be null, as IdText gives null for an id it can't resolve.
    p.nameText1 = IdText(r.side1.nameId);
    p.nameText2 = IdText(r.side2.nameId);
    p.incoming = m_incoming ? 1 : 0;
    // The cast goes to the FilePairRelationList base, the type through which the receiver can
    // question this view. The const has to be dropped because the method is const while the field
    // takes a pointer that is not.
    p.sender = static_cast<FilePairRelationList*>(const_cast<CFileRelListView*>(this));
    return p;
}

// Works in a fixed order: payload, file name, file on disk, message, entry in m_opened. The main
// frame is told only once the layout file named in the payload is there.
void CFileRelListView::OpenPairGraph() {
    const RelationPairRecord* r = FirstSelectedRecord();
    if (!r) return;
    ZEPNotify_FileRelationSelectParam p = BuildPayload(*r);
    // Two nodes whose short names meet would share one file: such names get
    // a hash of both full names.
    const QString full1 = QString::fromStdU16String(RelationDisplayName(IdText(r->side1.nameId), false));
    const QString full2 = QString::fromStdU16String(RelationDisplayName(IdText(r->side2.nameId), false));
    const QString short1 = PairFileShortName(full1), short2 = PairFileShortName(full2);
    // A short name is unique if no record side with another name id shortens to the same text. If
    // ids 5 and 9 both shorten to main.c, neither is unique; id 5 standing in many rows does not
    // count against itself. All of m_records is searched, including pairs the filter hides, so the
    // file name does not depend on the filter.
    auto unique = [&](std::uint64_t nameId, const QString& shortName) {
        for (const RelationPairRecord& o : m_records)
            for (const RelationPairSide* s : {&o.side1, &o.side2})
                if (s->nameId != nameId &&
                    PairFileShortName(QString::fromStdU16String(RelationDisplayName(IdText(s->nameId), false))) ==
                        shortName)
                    return false;
        return true;
    };
    const std::string name = PairLayoutFileName(
        PairFilePrefix().toStdString(), short1.toStdString(), short2.toStdString(), full1.toStdString(),
        full2.toStdString(), unique(r->side1.nameId, short1), unique(r->side2.nameId, short2),
        GetPairLayoutExtension().toStdString());
    p.documentName = GetProcessTempFolder() + QString::fromStdString(name);
    int error = 0;
    const bool graph = GetPairImpactGraph(p.pairKey) != nullptr;
    // Only whether an impact graph exists is passed on, not the graph itself. On failure the
    // system's error text is shown, and the pair is neither announced nor entered in m_opened.
    if (EnsurePairLayoutFile(p.documentName.toStdString(), graph, p.pairKey, error) == PairFileResult::Failed) {
        ZepMessageBox(QStringLiteral("%1\n%2\n").arg(LoadTermString(61307), QString::fromLocal8Bit(std::strerror(error))),
                      QStringLiteral("Error"), ZEP_MB_OK | ZEP_MB_ICONINFORMATION);
        return;
    }
    ZEPSubject::Instance().NotifyOneOf<ZEP_NOTIFY_FILE_RELATION_SELECT, ZEP_NOTIFY_CLASS_RELATION_SELECT>(
        m_selectionId, p, ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
    // Keyed by pair, so opening the same pair again replaces its entry and OnLoad sends one
    // refresh for it.
    m_opened[p.pairKey] = p;
}

std::vector<RelationColumn> CFileRelListView::ShowingLayout(const CTreeListCtrl& list) const {
    return RelationLayout(&list == m_detailed.get(), m_incoming, Comparison());
}

// Has two separate uses. In text mode it writes one line to *text, split by tabs or commas, and
// leaves the control alone; otherwise it sets the texts, last icon and colours of the row and
// ignores text.
void CFileRelListView::FillRowCells(CTreeListCtrl& list, HTREEITEM item, const RelationPairRecord& record,
                                    std::u16string* text, bool textMode, bool tab) {
    // The loop index below serves as the control's column number, so this layout must name the
    // same columns in the same order as CreateListControl made them.
    const std::vector<RelationColumn> layout = ShowingLayout(list);
    const std::u16string name1 = NameOf(record.side1.nameId), name2 = NameOf(record.side2.nameId);
    if (textMode) {
        if (text) *text = RelationTextLine(record, layout, name1, name2, tab ? u'\t' : u',');
        return;
    }
    // The tree column's icon is asked for when it is drawn (it follows the
    // record through a re-sort); the last column's is set here.
    const bool two = Comparison();
    for (std::size_t c = 0; c < layout.size(); ++c) {
        const RelationColumn& col = layout[c];
        std::u16string cell;
        if (col.value == RelationValue::Name) cell = col.side == 2 ? name2 : name1;
        else {
            const std::string n = std::to_string(RelationCellValue(record, col));
            // Decimal digits and a minus sign are plain ASCII, so each char can be widened to
            // char16_t by itself.
            cell.assign(n.begin(), n.end());
        }
        list.SetItemText(item, cell.c_str(), int(c));
        // The test on c keeps a layout of one column from treating its tree column as the last one
        // too.
        if (c && c + 1 == layout.size())
            list.SetItem(item, int(c), TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, record.side2.kind, record.side2.kind, 0,
                         0, 0);
        // The colour is written for unchanged cells as well. After a sort the same item shows
        // another record, and a cell would otherwise keep the marking of the earlier one.
        const bool changed = two && RelationCellChanged(record, col);
        list.Core()->SetCellColor(std::uint32_t(item), std::uint32_t(c), changed ? m_changed : m_normal, false);
    }
}

// The single summary row is thrown away and built again on each call.
void CFileRelListView::UpdateSummary() {
    if (!m_summary.Core()) return;
    m_summary.DeleteAllItems();
    std::size_t count = 0;
    // Slots of -1 belong to handles without a row: {-1, 0, 1, 2} counts as 3. The detailed list's
    // map is enough, as both lists are filled through the same filter.
    for (int r : m_detailedRows) count += r >= 0 ? 1 : 0;
    const std::u16string caption = LoadTermString(SummaryCaption()).toStdU16String();
    const HTREEITEM item = m_summary.InsertItem(caption.c_str());
    const std::u16string value = QString::number(qulonglong(count)).toStdU16String();
    if (item) m_summary.SetItemText(item, value.c_str(), 1);
    if (m_summary.Widget()) m_summary.Widget()->viewport()->update();
}

// ---- the pair views' questions ----

ZEPNotify_FileRelationSelectParam CFileRelListView::GetRelationPairInfo(std::uint64_t nameId1, std::uint64_t nameId2) {
    // The lock is recursive because this can be reached from a notification that OnZEPNotify,
    // holding the same lock, is still handling.
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    ZEPNotify_FileRelationSelectParam p;
    for (const RelationPairRecord& r : m_records) {
        // The order of the two names matters: a record for (a, b) does not answer a question for
        // (b, a). With no match the caller gets the payload as it was default-built.
        if (r.side1.nameId != nameId1 || r.side2.nameId != nameId2) continue;
        const bool two = Comparison();
        p.pairKey = RelationPairKey(r.side1.graphKey, r.side2.graphKey);
        p.graphKey1 = r.side1.graphKey;
        p.graphKey2 = r.side2.graphKey;
        p.nameId1 = nameId1;
        p.nameId2 = nameId2;
        p.inTotal = RelationSideSum(r.side1, two);
        p.outTotal = RelationSideSum(r.side2, two);
        // If the pair's graph has been opened, the stored request takes over the fresh totals, so
        // the next resend from OnLoad does not carry old ones.
        if (auto it = m_opened.find(p.pairKey); it != m_opened.end()) {
            it->second.inTotal = p.inTotal;
            it->second.outTotal = p.outTotal;
        }
        break;
    }
    return p;
}

// Before the combo box exists the answer is true, which agrees with the mode OnInitialUpdate
// starts in.
bool CFileRelListView::IsIncomingCountMode() const { return !m_modeCombo || m_modeCombo->currentIndex() == 0; }

std::pair<int, int> CFileRelListView::PairTotals(std::uint64_t nameId1, std::uint64_t nameId2) {
    const ZEPNotify_FileRelationSelectParam p = GetRelationPairInfo(nameId1, nameId2);
    return {p.inTotal, p.outTotal};
}

// ---- rows ----

std::vector<int>& CFileRelListView::RowsOf(const CTreeListCtrl& list) {
    // The map is indexed by item handle and holds indexes into m_records, with -1 for no row.
    // Whatever list is not the detailed one counts as the simple one, so the summary control must
    // not be passed.
    return &list == m_detailed.get() ? m_detailedRows : m_simpleRows;
}
const std::vector<int>& CFileRelListView::RowsOf(const CTreeListCtrl& list) const {
    return &list == m_detailed.get() ? m_detailedRows : m_simpleRows;
}

const RelationPairRecord* CFileRelListView::RecordOfItem(const CTreeListCtrl& list, HTREEITEM item) const {
    const std::vector<int>& rows = RowsOf(list);
    // Handle 0 means no item. The other tests catch a handle beyond the map, a slot without a row,
    // and an index that no longer fits after m_records has shrunk.
    if (item == 0 || item >= rows.size() || rows[item] < 0 || std::size_t(rows[item]) >= m_records.size())
        return nullptr;
    return &m_records[std::size_t(rows[item])];
}

// A nonzero which asks for the second file of the pair. A missing or empty name gives the
// placeholder text, while null is returned only when the item has no record.
const WCHAR* CFileRelListView::OwnerTipText(WPARAM item, LPARAM which) {
    const RelationPairRecord* r = m_showing ? RecordOfItem(*m_showing, HTREEITEM(item)) : nullptr;
    if (!r) return nullptr;
    const char16_t* text = IdText(which ? r->side2.nameId : r->side1.nameId);
    return text && *text ? text : kUnclearName;
}

// Reorders m_records in place, so the row maps no longer fit the rows. ReorderLists or RefillLists
// has to follow before the lists are drawn again.
void CFileRelListView::SortRecords() {
    const std::uint32_t code = m_direction.Click(
        m_sortColumn, RelationSortCode(m_detailBox && m_detailBox->isChecked(), m_incoming, Comparison(), m_sortColumn,
                                       m_fileNameOnly));
    SortRelationRecords(m_records, code, IdText);
}

void CFileRelListView::FillList(CTreeListCtrl& list) {
    std::vector<int>& rows = RowsOf(list);
    // Cleared before the test for a control, so a list that could not be created ends up with an
    // empty map, not an old one.
    rows.clear();
    if (!list.Core()) return;
    RelationFilter filter;
    // While the prompt is showing, the text in the edit box is not something the user typed, so it
    // must not filter.
    if (m_filter && !m_filter->IsPromptShown()) filter.text = RelationLower(m_filter->text().toStdU16String());
    filter.changedOnly = m_changedOnly;
    filter.comparison = Comparison();
    TreeListFill fill(list.Core());
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const RelationPairRecord& r = m_records[i];
        // Names are looked up only when there is a text to compare them with; an empty filter
        // costs no lookup per record.
        const bool named = !filter.text.empty();
        if (!RelationRowPasses(r, named ? NameOf(r.side1.nameId) : std::u16string(),
                               named ? NameOf(r.side2.nameId) : std::u16string(), filter))
            continue;
        TVINSERTSTRUCTW insert;
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        // No text is stored on insertion. The control asks for it with TVN_GETDISPINFOW, and
        // Notify then fills the whole row.
        insert.item.pszText = LPSTR_TEXTCALLBACKW;
        insert.item.cchTextMax = 261;
        insert.item.iImage = insert.item.iSelectedImage = -1;  // asked for when drawn
        insert.item.lParam = LPARAM(i);
        const HTREEITEM item = list.InsertItemLocked(insert);
        // A failed insertion ends the fill. The rows inserted so far keep valid map entries.
        if (!item) break;
        // Handles need not follow each other without gaps. If the map has 3 slots and the new
        // handle is 5, it grows to 6 and slots 3 and 4 stay -1.
        if (rows.size() <= item) rows.resize(std::size_t(item) + 1, -1);
        rows[item] = int(i);
    }
}

// Both lists must exist. Nothing is changed before the counts have been checked, so on false the
// caller can simply refill.
bool CFileRelListView::ReorderLists() {
    // A sort keeps the rows the filter lets through: the items stay and show
    // the records in their new order.
    RelationFilter filter;
    if (m_filter && !m_filter->IsPromptShown()) filter.text = RelationLower(m_filter->text().toStdU16String());
    filter.changedOnly = m_changedOnly;
    filter.comparison = Comparison();
    std::vector<int> shown;
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        const RelationPairRecord& r = m_records[i];
        const bool named = !filter.text.empty();
        if (RelationRowPasses(r, named ? NameOf(r.side1.nameId) : std::u16string(),
                              named ? NameOf(r.side2.nameId) : std::u16string(), filter))
            shown.push_back(int(i));
    }
    // The filter is read anew here and may differ from the one the rows were made with, for
    // example when text was typed without Enter. If 10 rows are shown and 4 records pass now, the
    // items can't be reused and the answer is false.
    for (CTreeListCtrl* list : {m_detailed.get(), m_simple.get()})
        if (!list->Core() || std::size_t(list->Send(TVM_GETCOUNT)) != shown.size()) return false;
    for (CTreeListCtrl* list : {m_detailed.get(), m_simple.get()}) {
        // As after a refill, no row stays selected.
        for (HTREEITEM s = HTREEITEM(list->Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); s;
             s = HTREEITEM(list->Send(TVM_GETNEXTITEM, 11, LPARAM(s))))
            list->SetItemState(s, 0, 0, TVIS_SELECTED);
        std::vector<int>& rows = RowsOf(*list);
        // The k-th item from the top gets the k-th record that passes. The count check above keeps
        // k inside shown.
        std::size_t k = 0;
        for (HTREEITEM item = list->GetChildItem(TVI_ROOT); item; item = list->GetNextSiblingItem(item), ++k)
            rows[item] = shown[k];
        // The cells shown so far belong to the old order: all are asked again.
        list->RefreshAllItems();
        if (list->Widget()) list->Widget()->viewport()->update();
    }
    return true;
}

// Does nothing before the lists exist. The summary count is read from the map rebuilt here, so a
// caller that needs it current calls UpdateSummary afterwards.
void CFileRelListView::RefillLists() {
    if (!m_detailed || !m_simple) return;
    TreeListWidget* shown = m_showing ? m_showing->Widget() : nullptr;
    // The visible list is hidden while its rows are removed and added, and shown again when both
    // lists are complete.
    if (shown) shown->hide();
    for (CTreeListCtrl* list : {m_detailed.get(), m_simple.get()}) {
        list->DeleteAllItems();
        FillList(*list);
    }
    if (shown) {
        shown->show();
        shown->viewport()->update();
    }
}

// Items and maps go together with the records, so no item is left with an index into the old set.
// The lists are empty afterwards until RefillLists is called.
void CFileRelListView::ReloadRecords() {
    m_records.clear();
    for (CTreeListCtrl* list : {m_detailed.get(), m_simple.get()})
        if (list) list->DeleteAllItems(), RowsOf(*list).clear();
    LoadRelationRecords();
}

// ---- set-up ----

void CFileRelListView::LoadColours() {
    std::uint32_t added = 0, deleted = 0;
    if (m_common) m_common->GetCompareColorOptions(m_normal, m_changed, added, deleted);
}

// Any spelling of "true" in upper or lower case turns the option on. Every other text, an empty
// one included, turns it off.
void CFileRelListView::LoadChangedOnlyOption() {
    m_changedOnly =
        ProjectManager::Instance().GetOption(opt::kChangedItemsOnly).compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0;
}

// Assigning the new controls destroys the old pair. The columns depend on m_incoming, and the
// visible list on the detail box, so both must be settled before the call.
void CFileRelListView::CreateLists() {
    const int top = Scaled(this, 23);
    const QRect rect(0, top, width(), std::max(0, height() - top));
    m_detailed = std::make_unique<CTreeListCtrl>();
    m_simple = std::make_unique<CTreeListCtrl>();
    CreateListControl(*m_detailed, rect, true, 123);
    CreateListControl(*m_simple, rect, false, 124);
    std::uint64_t pane = 0;
    for (CTreeListCtrl* list : {m_detailed.get(), m_simple.get()}) {
        if (!list->Core()) continue;
        list->Send(TLM_LINKPANE, pane++, LPARAM(14u << 16));
        list->Send(TLM_LINKPANE, 0x1000 | (14u << 16), LPARAM(static_cast<TreeListTipOwner*>(this)));
        // In a Qt scroll area the mouse events go to the viewport, so the filter has to sit there
        // and not on the list widget itself.
        list->Widget()->viewport()->installEventFilter(this);
        // Both lists start hidden; OnDetailChoice shows the chosen one.
        list->Widget()->hide();
    }
    m_showing = m_detailBox && m_detailBox->isChecked() ? m_detailed.get() : m_simple.get();
}

void CFileRelListView::OnInitialUpdate() {
    // Runs once. OnLoad sets the same flag, so this has to come before the first OnLoad or the
    // controls are not built.
    if (m_initialised) return;
    const QFont f = ControlFont(this);
    // Takes two corners in pixels at 96 dpi and scales position and size separately: x from 4 to
    // 94 gives a box 90 wide before scaling. The view is the parent, so Qt deletes the box with
    // it.
    auto box = [&](unsigned text, const char* id, int x1, int y1, int x2, int y2) {
        auto* b = new QCheckBox(LoadTermString(text), this);
        b->setObjectName(QString::fromLatin1(id));
        b->setFont(f);
        b->setGeometry(Scaled(this, x1), Scaled(this, y1), Scaled(this, x2 - x1), Scaled(this, y2 - y1));
        b->show();
        return b;
    };
    m_summaryBox = box(272, "1043", 4, 4, 94, 17);
    m_filter = new CPromptEdit(QStringLiteral("絞り込み文字列を入力"), true, 2, this);
    m_filter->setObjectName(QStringLiteral("1045"));
    m_filter->setFont(f);
    m_filter->setGeometry(Scaled(this, 95), Scaled(this, 3), Scaled(this, 110), Scaled(this, 15));
    m_filter->installEventFilter(this);
    m_filter->show();
    m_detailBox = box(41, "1072", 215, 4, 285, 17);
    m_changedBox = box(61293, "1042", 290, 4, 380, 17);
    m_modeCombo = new QComboBox(this);
    m_modeCombo->setObjectName(QStringLiteral("1019"));
    QFont comboFont = f;
    comboFont.setPixelSize(Scaled(this, 10));
    m_modeCombo->setFont(comboFont);
    m_modeCombo->addItem(LoadTermString(383));
    m_modeCombo->addItem(LoadTermString(385));
    m_modeCombo->setCurrentIndex(0);
    m_modeCombo->setGeometry(Scaled(this, 385), Scaled(this, 1), Scaled(this, 230), Scaled(this, 16));
    m_modeCombo->show();
    // The signals are connected after the boxes and the combo have their starting state, so
    // building them does not set off the handlers.
    connect(m_summaryBox, &QCheckBox::toggled, this, [this] { OnLayout(); });
    connect(m_detailBox, &QCheckBox::toggled, this, [this] { OnDetailChoice(); });
    connect(m_changedBox, &QCheckBox::toggled, this, [this] { OnChangedOnly(); });
    connect(m_modeCombo, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { OnCountModeChange(); });

    LoadChangedOnlyOption();
    m_fileNameOnly = true;
    // Set before CreateLists, which picks the columns by this mode.
    m_incoming = true;
    LoadColours();
    CreateLists();
    // The summary starts with no size; OnLayout gives it one when its box is checked.
    m_summary.Create(0x200, TVS_HASLINES | TVS_HASBUTTONS, 0, 0, 0, 0, this, this, 125);
    if (m_summary.Widget()) {
        m_summary.Widget()->setFont(font());
        const std::u16string c0 = LoadTermString(237).toStdU16String(), c1 = LoadTermString(240).toStdU16String();
        m_summary.SetColumnInfo(0, c0.c_str(), 0, Scaled(this, 210));
        m_summary.SetColumnInfo(1, c1.c_str(), 0, -1);
        m_summary.Widget()->hide();
    }
    OnDetailChoice();
    // Set last, because resizeEvent lays out the view only once this flag is on and by then all
    // the controls must exist.
    m_initialised = true;
    setProperty("helpContextId", 1469);
}

void CFileRelListView::resizeEvent(QResizeEvent* event) {
    ZEPCView::resizeEvent(event);
    if (m_initialised) OnLayout();
}

void CFileRelListView::OnLayout() {
    if (!m_detailed || !m_simple) return;
    int top = Scaled(this, 23);
    if (m_summaryBox && m_summaryBox->isChecked() && m_summary.Widget()) {
        const TreeListData* d = m_summary.Core()->Data();
        // The summary is as tall as its header and rows, and the lists start below it. At 96 dpi
        // with a header of 20 and one row of 18, bottom is 20 + 18 + 27 = 65, the summary gets 65
        // - 23 = 42, and the lists begin at 65.
        const int bottom = int(d->headerHeight + d->rowCount * d->rowHeight) + Scaled(this, 27);
        m_summary.Widget()->setGeometry(0, top, width(), std::max(0, bottom - top));
        m_summary.Widget()->show();
        top = bottom;
    } else if (m_summary.Widget()) {
        m_summary.Widget()->hide();
    }
    // The hidden list gets the same geometry as the visible one, so it already fits when the user
    // switches.
    for (CTreeListCtrl* list : {m_detailed.get(), m_simple.get()}) {
        if (!list->Widget()) continue;
        list->Widget()->setGeometry(0, top, width(), std::max(0, height() - top));
        list->Widget()->viewport()->update();
    }
}

void CFileRelListView::OnDetailChoice() {
    if (!m_detailed || !m_simple || !m_detailed->Core() || !m_simple->Core()) return;
    const bool detailed = m_detailBox && m_detailBox->isChecked();
    CTreeListCtrl& now = detailed ? *m_detailed : *m_simple;
    CTreeListCtrl& other = detailed ? *m_simple : *m_detailed;
    // The rows correspond one to one: the same row index in both lists.
    auto rowOf = [](CTreeListCtrl& l, HTREEITEM item) { return item ? std::int64_t(l.Send(TLM_GETITEMROW, 0, LPARAM(item))) : -1; };
    auto itemAt = [](CTreeListCtrl& l, std::int64_t row) { return row >= 0 ? HTREEITEM(l.Send(TLM_GETROWITEM, 0, LPARAM(row))) : HTREEITEM(0); };
    // Skipped when the choice is the list already on show. Otherwise the scroll position and the
    // first selected row move across; a selection of several rows shrinks to that one.
    if (&now != m_showing) {
        if (const HTREEITEM top = itemAt(now, rowOf(other, HTREEITEM(other.Send(TVM_GETNEXTITEM, 5, 0)))))
            now.Send(TVM_SELECTITEM, 5, LPARAM(top));
        // A selection left from the last time this list was visible is dropped first, or
        // FirstSelectedRecord could return that row instead of the one carried over.
        for (HTREEITEM s = HTREEITEM(now.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))); s;
             s = HTREEITEM(now.Send(TVM_GETNEXTITEM, 11, LPARAM(s))))
            now.SetItemState(s, 0, 0, TVIS_SELECTED);
        if (const HTREEITEM sel = itemAt(now, rowOf(other, HTREEITEM(other.Send(TVM_GETNEXTITEM, 11, LPARAM(TVI_ROOT))))))
            now.Send(TLM_SELECTCELL, 0, LPARAM(sel));
    }
    if (other.Widget()) other.Widget()->hide();
    // Changed only after the selection has moved. Until then Notify sees the new list as not
    // showing and sends no selection message for these steps.
    m_showing = &now;
    if (now.Widget()) now.Widget()->show();
    OnLayout();
}

void CFileRelListView::OnChangedOnly() {
    // The choice holds for this view only and is not written to the option. LoadChangedOnlyOption
    // replaces it at the next option update.
    m_changedOnly = m_changedBox && m_changedBox->isChecked();
    RefillLists();
    UpdateSummary();
}

void CFileRelListView::OnCountModeChange() {
    const bool incoming = m_modeCombo->currentIndex() == 0;
    // Picking the mode that is already in force would rebuild both lists for nothing.
    if (incoming == m_incoming) return;
    m_incoming = incoming;
    // The old lists are about to be destroyed, so the pointer to one of them is dropped first. The
    // records stay as they are, since both modes show the same pairs through other columns.
    m_showing = nullptr;
    m_detailedRows.clear();
    m_simpleRows.clear();
    CreateLists();
    m_showing = nullptr;
    OnDetailChoice();
    // The new lists are empty, so they are filled here, after OnDetailChoice has decided which one
    // is visible.
    RefillLists();
}

void CFileRelListView::OnHeaderClick(int column) {
    m_sortColumn = column;
    SortRecords();
    // Reusing the items is tried first; a full refill follows only if the number of rows no longer
    // agrees.
    if (!ReorderLists()) RefillLists();
}

void CFileRelListView::FindRow(const findParam& find) {
    if (!m_showing || !m_showing->Core()) return;
    CTreeListCtrl& list = *m_showing;
    const HTREEITEM focused = HTREEITEM(list.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    // The search starts at the focused row, or at the first row when none has the focus. An empty
    // list ends it here.
    const HTREEITEM start = focused ? focused : list.GetChildItem(TVI_ROOT);
    if (!start) return;
    const int column = RelationSearchColumn(int(list.Send(TVM_GETNEXTITEM, 13, 0)), int(list.Core()->Data()->columnCount));
    // The find structure holds a raw pointer to this text, so it has to outlive both searches.
    const std::u16string text = find.text.toStdU16String();
    auto search = [&](HTREEITEM from, bool forward) {
        CommonFindRecord record;
        record.matchCase = find.matchCase;
        record.backwards = forward;  // the control's direction bit means "forward"
        record.wildcard = find.useWildcards;
        TVFIND f;
        f.uFlags = FindTreeFlags(record);
        f.uColumn = column;
        f.pText = text.c_str();
        return HTREEITEM(list.Send(TLM_FINDITEM, from, &f));
    };
    HTREEITEM found = search(start, find.searchDown);
    // A downward search that finds nothing is followed by one in the other direction from the same
    // row, which reaches the rows above it.
    if (!found) found = search(start, false);
    if (!found) return;
    // Where the found row stands against the rows shown before selecting it,
    // which scrolls on its own.
    const TreeListData* d = list.Core()->Data();
    const int row = int(list.Send(TLM_GETITEMROW, 0, LPARAM(found)));
    const int top = RelationFoundTopRow(row, int(d->firstRow), int(d->wholeRows));
    list.SetItemState(start, 0, 0, TVIS_SELECTED);
    list.Send(TLM_SELECTCELL, WPARAM(column), LPARAM(found));
    // A negative value means no scrolling is wanted beyond what the selection itself does.
    if (top >= 0)
        if (const HTREEITEM first = HTREEITEM(list.Send(TLM_GETROWITEM, 0, LPARAM(top))))
            list.Send(TVM_SELECTITEM, 5, LPARAM(first));
}

// ---- input ----

LRESULT CFileRelListView::Notify(TreeListCore& control, NMHDR* header) {
    // The sender is recognised by its data pointer. The summary control reports to this view as
    // well, matches neither list and is answered with 0.
    CTreeListCtrl* list = m_detailed && control.Data() == (m_detailed->Core() ? m_detailed->Core()->Data() : nullptr)
                              ? m_detailed.get()
                              : (m_simple && m_simple->Core() && control.Data() == m_simple->Core()->Data() ? m_simple.get()
                                                                                                            : nullptr);
    if (!list) return 0;
    switch (header->code) {
    case TVN_GETDISPINFOW: {
        auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
        const RelationPairRecord* r = RecordOfItem(*list, info->item.hItem);
        if (!r) return 0;
        if (info->item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE)) info->item.iImage = info->item.iSelectedImage = r->side1.kind;
        // A text asked for fills the whole row; the control keeps the texts
        // of the rows on screen and asks again for the others.
        if (info->item.mask & TVIF_TEXT) FillRowCells(*list, info->item.hItem, *r, nullptr, false, false);
        return 0;
    }
    case HDN_ITEMCLICKW:
        OnHeaderClick(reinterpret_cast<NMHEADERW*>(header)->iItem);
        return 0;
    case TVN_SELCHANGEDW:
    case NM_CLICK:
    case NM_RCLICK:
        // Messages from the hidden list are ignored, so moving the selection between the lists
        // does not look like a choice made by the user.
        if (list == m_showing) NotifyPairSelected();
        return 0;
    case NM_DBLCLK:
        if (list == m_showing) OpenPairGraph();
        return 0;
    default:
        return 0;
    }
}

bool CFileRelListView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The text filter is applied on Enter, not while typing. The key is used up here.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RefillLists();
            UpdateSummary();
            return true;
        }
    }
    if (m_showing && m_showing->Widget() && watched == m_showing->Widget()->viewport() &&
        event->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(event);
        const bool focused = m_showing->Send(TVM_GETNEXTITEM, TVGN_CARET, 0) != 0;
        if (me->button() == Qt::RightButton) {
            // The menu needs a focused row, but the right button's release is consumed either way.
            // An id of 0 from the menu runs no command.
            if (focused) {
                const std::vector<MenuEntry> menu = PrepareContextMenu();
                if (const unsigned id = ExecListMenu(this, menu, me->globalPosition().toPoint())) RunMenuCommand(id);
            }
            return true;
        }
        // With several rows selected, a left click does not call up the related views.
        if (me->button() == Qt::LeftButton && focused && m_showing->Core()->Data()->selectedCount <= 1) {
            // The base filter runs first and its answer is passed on, so the notification adds to
            // the usual handling and does not replace it.
            const bool r = ZEPCView::eventFilter(watched, event);
            NotifyPairClicked();
            return r;
        }
    }
    return ZEPCView::eventFilter(watched, event);
}

// ---- notifications ----

void CFileRelListView::OnLoad() {
    bool refreshed = false;
    // One flag is cleared per call, m_refresh2 first. If both are set, this call clears m_refresh2
    // and the next load is a refresh again because of m_refresh1.
    if (m_refresh2 || m_refresh1) {
        (m_refresh2 ? m_refresh2 : m_refresh1) = false;
        if (m_showing && m_showing->Widget()) m_showing->Widget()->hide();
        ReloadRecords();
        RefillLists();
        if (m_showing && m_showing->Widget()) m_showing->Widget()->show();
        for (const auto& [key, stored] : m_opened) {
            // The refresh mark is set on a copy, so the stored request stays the plain one made
            // when the pair was opened.
            ZEPNotify_FileRelationSelectParam again = stored;
            again.refresh = 1;
            ZEPSubject::Instance()
                .NotifyOneOf<ZEP_NOTIFY_FILE_RELATION_SELECT, ZEP_NOTIFY_CLASS_RELATION_SELECT>(
                    m_selectionId, again, ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
        }
        refreshed = true;
    }
    if (!refreshed) {
        ReloadRecords();
        RefillLists();
        if (m_changedBox) {
            // Without the blocker, setChecked would run OnChangedOnly and refill the lists a
            // second time.
            const QSignalBlocker block(m_changedBox);
            m_changedBox->setChecked(m_changedOnly);
            m_changedBox->setVisible(Comparison());
        }
        m_initialised = true;
    }
    UpdateSummary();
    // Restoring waits for the records loaded above, and runs once for each project that asked for
    // it.
    if (m_restorePending) {
        RestorePairGraphs();
        m_restorePending = false;
    }
}

void CFileRelListView::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    ZepNotifyTrace trace(id, "CFileRelListView::OnZEPNotify");
    switch (id) {
    case ZEP_NOTIFY_OPTION_UPDATE:
        m_fileNameOnly = true;
        LoadChangedOnlyOption();
        if (m_changedBox) {
            // Signals are blocked because the refill below already covers the new value.
            const QSignalBlocker block(m_changedBox);
            m_changedBox->setChecked(m_changedOnly);
        }
        // The colours come before the refill, since they are written into the cells when the rows
        // are filled.
        LoadColours();
        RefillLists();
        break;
    case ZEP_NOTIFY_ANALYZE_PROJECT_READY:
    case ZEP_NOTIFY_COMPARE_PROJECT_READY:
        // A payload of another type leaves the flag as it was, unlike the find and command cases,
        // which log and throw.
        if (const bool* b =
                ZepPayloadIf<ZEP_NOTIFY_ANALYZE_PROJECT_READY, ZEP_NOTIFY_COMPARE_PROJECT_READY>(payload))
            m_restorePending = *b;
        // The frame's view initialisation waits for every view's ready flag;
        // the rows come later, with the relation graph's rebuild.
        DispCompleted = true;
        break;
    // Only a flag is set here. The rows are reloaded when the rebuilt relation graph is announced
    // and OnLoad runs.
    case ZEP_NOTIFY_VIEW_REBUILD: m_refresh1 = true; break;
    case ZEP_NOTIFY_NARROWING_SWITCHED: m_refresh2 = true; break;
    case ZEP_NOTIFY_FIND:
        try {
            FindRow(ZepPayload<ZEP_NOTIFY_FIND>(payload));
        } catch (const std::bad_any_cast&) {
            WriteLog("CFileRelListView::OnZEPNotify: notification %d with another payload", int(id));
            throw;
        }
        break;
    case ZEP_NOTIFY_PROJECT_SAVED: SavePairGraphInfo(); break;
    case ZEP_NOTIFY_COMMAND_PROCESS: {
        const ZEPNotify_CommandProcessParam* p = ZepPayloadIf<ZEP_NOTIFY_COMMAND_PROCESS>(payload);
        if (!p) {
            WriteLog("CFileRelListView::OnZEPNotify: notification %d with another payload", int(id));
            throw std::bad_any_cast();
        }
        const QString path = p->listReportFolder + u'/' + GetExportBaseName() + QStringLiteral(".CSV");
        const int result = WriteAllItemsCsv(path);
        // The answer is posted whether the file was written or not; a negative result reports
        // failure.
        PostBatchListAnswer(p->mainFrame, 0, path, result >= 0);
        break;
    }
    case ZEP_NOTIFY_LIST_48: UpdateSummary(); break;
    case ZEP_NOTIFY_RELATION_GRAPH_REBUILT:
        OnLoad();
        DispCompleted = true;
        break;
    case ZEP_NOTIFY_RELATION_PAIR_CLOSED: {
        const std::uint64_t* key = ZepPayloadIf<ZEP_NOTIFY_RELATION_PAIR_CLOSED>(payload);
        if (!key) {
            WriteLog("CFileRelListView::OnZEPNotify: notification %d with another payload", int(id));
            throw std::bad_any_cast();
        }
        // From now on OnLoad sends no refresh for this pair. A key that is not in the map changes
        // nothing.
        m_opened.erase(*key);
        break;
    }
    default: break;
    }
}
