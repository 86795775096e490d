/*
 * Shows the answer of a call-relation search in one result window, and filters, searches and
 * exports it. A request arriving as a notification is stored and passed on to the call graph; the
 * answer goes into m_answer, RebuildRows turns its node keys into m_rows, and FillResultTree makes
 * the tree items. Cell texts are not stored: the tree asks for them through Notify, which builds
 * them from the row's symbols. m_itemRow and m_rowItem tie items to row indexes and hold only
 * until the tree is next emptied. Windows A and B share this code and differ in m_window, which
 * picks their answers.
 */
#include "views/call_relation_search/result_view.h"

#include <QEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QResizeEvent>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/list_out_file_dlg.h"
#include "controls/progress_dialog.h"
#include "controls/prompt_edit.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "logging/log.h"
#include "views/kits/lists/common_view.h"
#include "core/wildcard.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "views/kits/lists/list_export.h"
#include "views/kits/lists/list_rows.h"
#include "views/kits/dialogs/level_select.h"
#include "zp_program.h"
#include "core/view_ids/call_relation_search_ids.h"
#include "core/zep_payload.h"

using namespace treelist;

namespace {

int Scaled(const QWidget* w, int pixels) { return int(pixels * (w->logicalDpiY() / 96.0) + 0.5); }

CZpProgram& Build(int b) {
    return b == 0 ? ZPManager::Instance().Analysed() : ZPManager::Instance().Comparison();
}

CGraphNode* MainGraphNode(std::uint64_t key) {
    CCallGraphTable* table = CCallGraphTable::Instance();
    CGraphAttribute* graph = table ? table->MainGraph() : nullptr;
    return graph ? graph->FindNode(key) : nullptr;
}

// Empty for a failed query as well as for a symbol without a name; callers take both as no name.
QString ShortName(int build, std::uint64_t id) {
    const char16_t* text = nullptr;
    try {
        Build(build).GetNNameStrW(id, text, true);
    } catch (...) {
        return {};
    }
    return text ? QString::fromUtf16(text) : QString();
}

// Joins the names of the associated ids: "a.c", an unnamed one and "b.c" give "a.c / b.c". The
// missing-source text takes the place of an empty list.
QString SourceText(int build, std::uint64_t id, const CCommonView& common) {
    std::vector<std::uint64_t> ids;
    try {
        Build(build).GetNAssociatedIds(id, ids, false);
    } catch (...) {
        ids.clear();
    }
    QStringList names;
    for (std::uint64_t a : ids) {
        const QString n = ShortName(build, a);
        if (!n.isEmpty()) names << n;
    }
    return names.isEmpty() ? common.GetMissingSourceText(build) : names.join(QStringLiteral(" / "));
}

// The name a filter or a find looks at.
QString RowName(const SearchResultRow& row, bool comparison) {
    // The first build's name wins; a symbol of the comparison alone counts only with two builds.
    // An empty result matches no filter and no find.
    if (row.symbolId1) return ShortName(0, row.symbolId1);
    if (comparison && row.symbolId2) return ShortName(1, row.symbolId2);
    return {};
}

bool FindMatches(const findParam& find, QString name) {
    QString text = find.text;
    if (!find.matchCase) text = text.toUpper(), name = name.toUpper();
    return find.useWildcards ? WildcardMatch(name, text) : name.contains(text);
}

}  // namespace

SearchResultRow MakeSearchResultRow(const CGraphNode& node) {
    SearchResultRow row;
    row.symbolId1 = node.symbolId1;
    row.symbolId2 = node.symbolId2;
    row.nodeKey = node.key;
    // Sets the status bits that BuildSearchResultTexts reads: 2 is deleted, 1 added, 4 changed. A
    // deletion is noted on the first build, an addition on the second, a change on both; other
    // kinds leave both as they are.
    switch (node.kind) {
    case 2: case 3: row.status1 = 2; break;
    case 4: case 5: row.status2 = 1; break;
    case 6: case 7: row.status1 = row.status2 = 4; break;
    default: break;
    }
    return row;
}

bool BuildSearchResultTexts(const SearchResultRow& row, bool comparison, const CCommonView& common,
                            const SearchResultColours& colours, SearchResultTexts& out) {
    // Only tests that the graph still holds the node. A row that outlived it gets false: Notify
    // draws it blank and ResultLines leaves it out.
    if (!MainGraphNode(row.nodeKey)) return false;
    // The symbol's own kind, not the graph node's (whose kinds tell the
    // change between the builds).
    const int build = row.symbolId1 ? 0 : 1;
    const std::uint64_t id = row.symbolId1 ? row.symbolId1 : row.symbolId2;
    if (!row.symbolId1 && !(comparison && row.symbolId2)) return false;
    out.name = ShortName(build, id);
    Zp_Kind kind{};
    try {
        Build(build).GetNKind(id, kind);
    } catch (...) {
        // A failed kind query does not lose the row: it goes on with kind 0.
        kind = Zp_Kind{};
    }
    out.nodeKind = unsigned(kind);
    out.kind = QString::fromStdU16String(CZpProgram::ZpKindDisplayName(out.nodeKind));
    out.source1 = row.symbolId1 ? SourceText(0, row.symbolId1, common) : common.GetMissingSourceText(0);
    if (comparison)
        out.source2 = row.symbolId2 ? SourceText(1, row.symbolId2, common) : common.GetMissingSourceText(1);
    // The second build's bits count only with two builds and a symbol there. The tests below run
    // from changed to added to deleted, and the first bit found decides: a node of kind 6 gives 4
    // | 4 = 4 and reads as changed.
    int status = row.status1;
    if (comparison && row.symbolId2) status |= row.status2;
    out.status.clear();
    out.colour = colours.normal;
    if (status & 4) out.status = LoadTermString(61352), out.colour = colours.changed;
    else if (status & 1) out.status = LoadTermString(61353), out.colour = colours.added;
    else if (status & 2) out.status = LoadTermString(61354), out.colour = colours.deleted;
    return true;
}

// The export has the kind as a column of its own, which the tree shows as an image instead: five
// fields with two builds, four with one.
QString SearchResultLine(const SearchResultTexts& t, bool comparison) {
    std::vector<ListCsvField> fields{{t.name, true}, {t.kind, true}, {t.status, true}, {t.source1, true}};
    if (comparison) fields.push_back({t.source2, true});
    return JoinListFields(fields);
}

QString SearchResultTitle(int mode) {
    if (mode == 2 || mode == 4) return LoadTermString(333);
    if (mode == 3 || mode == 5) return LoadTermString(334);
    return {};
}

// The two-argument arg fills %1 and %2, the latter with nothing; each later arg takes the lowest
// marker left, so the count goes to %3 and string 359 to %4.
QString SearchResultCaption(int mode, std::size_t found) {
    return QStringLiteral("%1%2 → %3%4").arg(SearchResultTitle(mode), QString()).arg(qulonglong(found)).arg(LoadTermString(359));
}

// Returns 0 when written, 2 when stopped and -1 when the file could not be opened or written.
// Binary mode keeps the stream from changing the bytes that ListTextToFileBytes makes.
int WriteSearchResultCsv(const QString& path, const SZEPNotify_SearchCallRelationResultParm& answer,
                         const std::vector<QString>& lines, ZepEvent* stop) {
    std::ofstream file(path.toStdString(), std::ios::binary | std::ios::trunc);
    if (!file) {
        // Read before any other call can change errno.
        const char* reason = std::strerror(errno);
        SendOutputMessageList(LoadTermString(61257) + QStringLiteral(" ") + path + QStringLiteral(" (") +
                                  QString::fromLocal8Bit(reason) + QStringLiteral(")"),
                              3);
        WriteLog("[SearchCallRelationResult]CSV not written: %s (%s)", path.toUtf8().constData(), reason);
        return -1;
    }
    auto put = [&](const QString& line) {
        const std::string bytes = ListTextToFileBytes(line + u'\n');
        file.write(bytes.data(), std::streamsize(bytes.size()));
    };
    // A null stop means that the export cannot be stopped. The test runs before each condition and
    // each row, and a stop leaves the lines written so far in the file.
    auto stopped = [&] { return stop && stop->IsSignalledNow(); };
    put(SearchResultTitle(answer.mode));
    int n = 0;
    for (const CallRelationCondition& c : answer.conditions) {
        if (stopped()) return 2;
        put(QStringLiteral("%1%2,[%3]").arg(LoadTermString(350)).arg(++n).arg(c.find.text));
    }
    // The count is that of the answer, so the rows below can be fewer when a filter hides some or
    // their nodes are gone.
    put(LoadTermString(357) + QStringLiteral(",") + QString::number(answer.foundKeys.size()) + LoadTermString(359));
    for (const QString& line : lines) {
        if (stopped()) return 2;
        put(line);
    }
    // Closing writes out what is still buffered, so an error there also shows in the test that
    // follows.
    file.close();
    return file ? 0 : -1;
}

// ---- pane ----

namespace {
ZepDockSettings ResultDockSettings() {
    ZepDockSettings s;
    s.openDocked = true;
    s.direction = 3;
    s.paneRect = QRect(0, 0, 180, 120);
    return s;
}
}  // namespace

CSearchCallRelView::CSearchCallRelView(QWidget* parent)
    : CSearchCallRelView(call_relation_search_ids::kResultAObserver, call_relation_search_ids::kResultAIcon,
                         0, parent) {}

// window is compared with an answer's resultWindow, so it has to fit the observer id: 0 for A, 1
// for B.
CSearchCallRelView::CSearchCallRelView(int observerId, unsigned icon, int window, QWidget* parent)
    : ZEPCView(0, observerId, icon, ResultDockSettings(), parent), m_window(window) {
    impactLevelDialog = [this](bool calleeDirection, int& level) {
        return AskCallGraphLevel(this, calleeDirection ? 1 : 0, level);
    };
    try {
        // When memory runs out, m_common stays null and the pane lives on without texts; its users
        // test the pointer first.
        m_common = std::make_unique<CCommonView>();
    } catch (const std::bad_alloc&) {
        WriteLog("CMemoryException at func[%s] line[%d]", "CSearchCallRelView::CSearchCallRelView", __LINE__);
    }
}

CSearchCallRelView::~CSearchCallRelView() { Unregister(); }

CSearchCallRelView2::CSearchCallRelView2(QWidget* parent)
    : CSearchCallRelView(call_relation_search_ids::kResultBObserver, call_relation_search_ids::kResultBIcon,
                         1, parent) {}

bool CSearchCallRelView::Comparison() const { return ProjectMode.load() == ZEP_MODE_COMPARE; }

void CSearchCallRelView::LoadOptions() {
    // The limit is the number at the start of string 635's text, which has none.
    m_memberDepth = std::uint8_t(std::atoi(LoadResString(635).toStdString().c_str()));
    m_memberTreeForm = true;
    if (m_common) {
        try {
            m_common->GetCompareColorOptions(m_colours.normal, m_colours.changed, m_colours.added, m_colours.deleted);
        } catch (const std::exception& e) {
            WriteLog("CSearchCallRelView::LoadOptions %s", e.what());
        }
    }
}

void CSearchCallRelView::OnInitialUpdate() {
    if (m_initialised) return;
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(Scaled(this, 12));
    font.setWeight(QFont::Normal);
    m_caption = new QLabel(QStringLiteral("検索条件"), this);
    m_caption->setFont(font);
    m_caption->setGeometry(Scaled(this, 4), Scaled(this, 4), Scaled(this, 366), Scaled(this, 15));
    m_caption->show();
    m_filter = new CPromptEdit(QStringLiteral("絞り込み文字列を入力しEnterキーを押してください"), true, 0, this);
    m_filter->setObjectName(QStringLiteral("1045"));
    m_filter->setFont(font);
    m_filter->setGeometry(Scaled(this, 390), Scaled(this, 3), Scaled(this, 260), Scaled(this, 16));
    m_filter->installEventFilter(this);
    m_filter->show();
    LoadOptions();
    const int top = Scaled(this, 23);
    m_tree.Create(0x200, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | 0x20, 0, top, width(),
                  std::max(0, height() - top), this, this, 123);
    // A reopen makes the pane while the program still loads: its kind is
    // read when the project is ready.
    MakeColumns(false);
    m_tree.Send(TVM_SETEXTENDEDSTYLE, 0, LPARAM(0xF0000));
    // Mouse events go to the viewport, not to the tree widget itself, so eventFilter watches it
    // there.
    m_tree.Widget()->viewport()->installEventFilter(this);
    m_tree.Widget()->show();
    setProperty("helpContextId", 1058);
    m_initialised = true;
}

// The pane is made before the project says how many builds it has: the
// columns and the kind images follow the builds once they are loaded.
void CSearchCallRelView::MakeColumns(bool programLoaded) {
    if (!m_tree.Core()) return;
    const bool two = CCommonView::IsTwoBuildsLoaded();
    // Until the program is loaded its kind is not asked for, and the images in use decide.
    const bool net = programLoaded ? Build(0).GetProgramKind() == 8 : m_imagesOfNet == 1;
    if (m_imagesOfNet != int(net)) {
        std::vector<QPixmap> images = LoadMaskedImageList(net ? 334 : 498, 0x00FFFF, net ? 16 : 32, 15);
        if (!images.empty()) {
            const HIMAGELIST list = m_tree.Widget()->AddImageList(std::move(images));
            m_tree.Send(TVM_SETIMAGELIST, TVSIL_NORMAL, LPARAM(list));
            m_imagesOfNet = int(net);
        }
    }
    struct Column {
        unsigned title;
        bool twoOnly;
        int width;
    };
    const Column columns[] = {{61372, false, -1}, {61374, true, 90}, {61375, false, -1}, {61376, true, -1}};
    // These counts have to agree with the cells that Notify fills: name and source, or name,
    // status and two sources.
    const std::uint32_t wanted = two ? 4u : 2u;
    std::uint32_t have = m_tree.Core()->Data()->columnCount;
    if (have == wanted) return;
    // The item handles in both maps die with the items. Nothing is filled in again here; when a
    // project is ready, OnZEPNotify calls RebuildRows next.
    m_tree.DeleteAllItems();
    m_itemRow.clear();
    m_rowItem.clear();
    // The name column stays; the others are made again in their order.
    while (have > 1) m_tree.Send(TLM_DELETECOLUMN, WPARAM(--have), 0);
    int c = int(have);
    for (const Column& col : columns) {
        if (col.twoOnly && !two) continue;
        if (col.title == 61372 && have == 1) {
            ++c;
            continue;
        }
        const std::u16string text = LoadTermString(col.title).toStdU16String();
        m_tree.SetColumnInfo(c++, text.c_str(), 0, col.width < 0 ? Scaled(this, 200) : Scaled(this, col.width));
    }
}

void CSearchCallRelView::resizeEvent(QResizeEvent* event) {
    ZEPCView::resizeEvent(event);
    if (!m_initialised || !m_tree.Widget()) return;
    const int top = Scaled(this, 23);
    m_tree.Widget()->setGeometry(0, top, width(), std::max(0, height() - top));
    m_tree.Widget()->viewport()->update();
}

bool CSearchCallRelView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The filter is applied on Enter, not while typing; returning true keeps the key from
            // the edit box.
            RebuildRows();
            return true;
        }
    }
    if (m_tree.Widget() && watched == m_tree.Widget()->viewport() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // The clicked row becomes the selection first.
        auto* me = static_cast<QMouseEvent*>(event);
        // SelectedRow works from the caret, so a left press at the same point moves it before the
        // menu is made. sendEvent runs at once and does not take the event over, hence one on the
        // stack will do.
        QMouseEvent press(QEvent::MouseButtonPress, me->position(), me->globalPosition(), Qt::LeftButton,
                          Qt::LeftButton, me->modifiers());
        QCoreApplication::sendEvent(m_tree.Widget()->viewport(), &press);
        OnResultContextMenu(me->globalPosition().toPoint());
        return true;
    }
    return ZEPCView::eventFilter(watched, event);
}

void CSearchCallRelView::SendRequest(const ZEPNotify_SearchCallRelationParam& request) {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_SEARCH_CALL_RELATION>(request, ZEP_OBSERVER_CALLGRAPH, false,
                                                                   ZEP_DELIVER_HERE);
}

void CSearchCallRelView::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    ZepNotifyTrace trace(id, "CSearchCallRelView::OnZEPNotify");
    switch (id) {
    case ZEP_NOTIFY_ANALYZE_PROJECT_READY:
    case ZEP_NOTIFY_COMPARE_PROJECT_READY:
        // The columns come first, since changing them empties the tree and FillResultTree reads
        // their count.
        MakeColumns();
        RebuildRows();
        DispCompleted = true;  // empty until a search answers
        break;
    case ZEP_NOTIFY_OPTION_UPDATE:
        LoadOptions();
        RebuildRows();
        break;
    case ZEP_NOTIFY_VIEW_REBUILD:
        m_tree.RefreshAllItems();
        if (m_tree.Widget()) m_tree.Widget()->viewport()->update();
        break;
    case ZEP_NOTIFY_FIND:
        FindNextRow(ZepPayload<ZEP_NOTIFY_FIND>(payload));
        break;
    case ZEP_NOTIFY_SEARCH_CALL_RELATION: {
        const auto& r = ZepPayload<ZEP_NOTIFY_SEARCH_CALL_RELATION>(payload);
        // Kept so that a stale search or a changed relation can send it again.
        m_request = r;
        SendRequest(m_request);
        break;
    }
    case ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT: {
        const auto& a = ZepPayload<ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT>(payload);
        // Both windows' answers may arrive here; a foreign or failed one leaves the rows shown as
        // they are.
        if (a.resultWindow != m_window || a.failed) break;
        m_answer = a;
        RebuildRows();
        UpdateResultCaption();
        break;
    }
    case ZEP_NOTIFY_SEARCH_STALE:
    case ZEP_NOTIFY_NODE_RELATION_CHANGED_2:
        SendRequest(m_request);
        break;
    default:
        break;
    }
}

void CSearchCallRelView::RebuildRows() {
    if (m_common) m_common->LoadDiffOptions();
    if (m_tree.Core()) m_tree.DeleteAllItems();
    m_rows.clear();
    // A key whose node a rebuild took away makes no row.
    for (std::uint64_t key : m_answer.foundKeys)
        if (const CGraphNode* node = MainGraphNode(key)) m_rows.push_back(MakeSearchResultRow(*node));
    FillResultTree();
}

// Expects an empty tree and only adds items. The row number stays the index in m_rows under a
// filter too: with row 1 of 0 to 2 hidden, the items map to 0 and 2.
void CSearchCallRelView::FillResultTree() {
    m_itemRow.clear();
    m_rowItem.clear();
    if (!m_tree.Core()) return;
    QString filter;
    // The prompt is text of the edit box as well and must not act as a filter.
    if (m_filter && !m_filter->IsPromptShown()) filter = m_filter->text().toLower();
    const bool two = Comparison();
    const int columns = int(m_tree.Core()->Data()->columnCount);
    for (int r = 0; r < int(m_rows.size()); ++r) {
        if (!filter.isEmpty() && !RowName(m_rows[std::size_t(r)], two).toLower().contains(filter)) continue;
        TVINSERTSTRUCTW insert;
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
        insert.item.pszText = LPSTR_TEXTCALLBACKW;
        insert.item.cchTextMax = 261;
        insert.item.iImage = insert.item.iSelectedImage = -1;  // asked for when drawn
        insert.item.lParam = LPARAM(r);
        const HTREEITEM item = m_tree.InsertItemLocked(insert);
        // A failed insertion ends the filling; the rows left have no item, and ItemOfRow gives 0
        // for them.
        if (!item) break;
        for (int c = 1; c < columns; ++c) m_tree.SetItem(item, c, TVIF_TEXT, LPSTR_TEXTCALLBACKW, 0, 0, 0, 0, 0);
        m_itemRow[item] = r;
        m_rowItem[r] = item;
    }
    // Selects row 0 only; when the filter hides it, no item is selected here.
    if (const HTREEITEM first = ItemOfRow(0)) m_tree.SelectItem(first);
    if (m_tree.Widget()) m_tree.Widget()->viewport()->update();
}

int CSearchCallRelView::RowOfItem(HTREEITEM item) const {
    const auto it = m_itemRow.find(item);
    return it == m_itemRow.end() ? -1 : it->second;
}

HTREEITEM CSearchCallRelView::ItemOfRow(int row) const {
    const auto it = m_rowItem.find(row);
    return it == m_rowItem.end() ? HTREEITEM(0) : it->second;
}

// The tree asks here for a cell's text or image; other notifications get 0 unhandled. A row whose
// node has gone answers with an empty text and image -1.
LRESULT CSearchCallRelView::Notify(TreeListCore&, NMHDR* header) {
    if (int(header->code) != int(TVN_GETDISPINFOW) || !m_common) return 0;
    auto* info = reinterpret_cast<NMTVDISPINFOW*>(header);
    const int row = RowOfItem(info->item.hItem);
    if (row < 0) return 0;
    const bool two = Comparison();
    SearchResultTexts t;
    const bool texts = BuildSearchResultTexts(GetRow(row), two, *m_common, m_colours, t);
    if (info->item.mask & (TVIF_IMAGE | TVIF_SELECTEDIMAGE))
        info->item.iImage = info->item.iSelectedImage = texts ? int(t.nodeKind) : -1;
    if (!(info->item.mask & TVIF_TEXT)) return 0;
    if (!texts) {
        info->item.pszText[0] = 0;
        return 0;
    }
    const std::uint32_t column = (info->item.mask & TVIF_SUBITEM) ? std::uint32_t(info->item.cChildren) : 0;
    const std::vector<QString> cells = two ? std::vector<QString>{t.name, t.status, t.source1, t.source2}
                                           : std::vector<QString>{t.name, t.source1};
    const std::u16string u = column < cells.size() ? cells[column].toStdU16String() : std::u16string();
    // Keeps one place for the terminator: of 261 units, 260 carry text. The max keeps a size of 0
    // from turning into a huge unsigned count.
    const std::size_t n = std::min<std::size_t>(u.size(), std::size_t(std::max(info->item.cchTextMax - 1, 0)));
    std::copy_n(u.data(), n, info->item.pszText);
    info->item.pszText[n] = 0;
    if (column < cells.size()) m_tree.Core()->SetCellColor(std::uint32_t(info->item.hItem), column, t.colour, false);
    return 0;
}

void CSearchCallRelView::UpdateResultCaption() {
    if (m_caption) m_caption->setText(SearchResultCaption(m_answer.mode, m_answer.foundKeys.size()));
}

void CSearchCallRelView::FindNextRow(const findParam& find) {
    if (!m_tree.Core() || m_itemRow.empty()) return;
    HTREEITEM start = HTREEITEM(m_tree.Send(TVM_GETNEXTITEM, TVGN_CARET, 0));
    if (!start) start = m_tree.GetChildItem(TVI_ROOT);
    const int from = RowOfItem(start);
    if (from < 0) return;
    const bool two = Comparison();
    const int step = find.searchDown ? 1 : -1;
    // The start row itself is passed over and the search does not wrap: from row 3 upwards it
    // looks at 2, 1 and 0.
    for (int r = from + step; r >= 0 && r < int(m_rows.size()); r += step) {
        const QString name = RowName(m_rows[std::size_t(r)], two);
        if (name.isEmpty() || !FindMatches(find, name)) continue;
        // The first match decides, also when the filter hides it.
        const HTREEITEM item = ItemOfRow(r);
        if (!item) return;
        m_tree.SelectItem(item);
        m_tree.Send(TVM_ENSUREVISIBLE, 0, LPARAM(item));
        return;
    }
}

std::vector<QString> CSearchCallRelView::ResultLines() {
    std::vector<QString> lines;
    if (!m_common || !m_tree.Core()) return lines;
    const bool two = Comparison();
    // Walks the tree and not m_rows, so the export holds what the filter lets through, in the
    // order shown. Siblings are looped over and children recursed into, for which the lambda needs
    // a std::function it can name.
    std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
        for (; item; item = m_tree.GetNextSiblingItem(item)) {
            const int row = RowOfItem(item);
            SearchResultTexts t;
            if (row >= 0 && BuildSearchResultTexts(GetRow(row), two, *m_common, m_colours, t))
                lines.push_back(SearchResultLine(t, two));
            walk(m_tree.GetChildItem(item));
        }
    };
    walk(m_tree.GetChildItem(TVI_ROOT));
    return lines;
}

int CSearchCallRelView::WriteResultCsv(const QString& path) {
    return WriteSearchResultCsv(path, m_answer, ResultLines(), m_stop);
}

unsigned CSearchCallRelView::ThreadEntry_FileOutAllItem(void* context) {
    auto* c = static_cast<ProgressThreadContext*>(context);
    // The event comes with the context of this one export, so m_stop is cleared when the work is
    // done.
    m_stop = c->stopEvent;
    // Stays 0 when memory runs out, so the dialog is still told to end.
    int result = 0;
    try {
        result = WriteResultCsv(m_exportPath);
    } catch (const std::bad_alloc&) {
        ReportMemoryException("CSearchCallRelView::ThreadEntry_FileOutAllItem", __LINE__);
    }
    m_stop = nullptr;
    // A stopped export's dialog has closed itself already.
    if (result != 2) PostZepMessage(c->dialog, ZEP_WM_PROGRESS_END, 1, 0);
    return 0;
}

void CSearchCallRelView::FileOutAllItem() {
    CListOutFileSelectDlg dialog(QStringLiteral("SearchCallRelationResult"), false, this);
    if (dialog.exec() != QDialog::Accepted) return;
    // The thread entry gets only the context, so the path travels in a member.
    m_exportPath = dialog.OutputPath();
    std::unique_ptr<CProgressDialog> progress;
    try {
        progress = std::make_unique<CProgressDialog>(this);
    } catch (const std::bad_alloc&) {
        ReportMemoryException("CSearchCallRelView::FileOutAllItem", __LINE__);
        return;
    }
    // Lives on this stack frame while the thread uses it, so the call that starts the thread may
    // return only when the thread is done with it.
    ProgressThreadContext context;
    context.owner = this;
    context.dialog = progress.get();
    progress->SetMessageId(367);
    progress->SetThreadParam(&context);
    progress->SetThreadEntry([this](void* ctx) { return ThreadEntry_FileOutAllItem(ctx); });
    progress->DoModalAndStartThread(true);
}
