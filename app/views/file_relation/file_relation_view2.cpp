/*
 * Keeps and draws the relation graph of one pair of source files, from the notice that names the
 * pair to the pictures of a report. OnPairSelection stores the pair key and file numbers, which
 * the graph lookups depend on, then builds the graph and either loads the saved layout or starts a
 * new one. The answers of the layouts come back through OnWndMsg, which centres the two boxes and
 * writes a waiting report picture. HighlightSymbolEdges brackets its mark changes: BeginMarkChange
 * notes what is drawn, and SettleMarkChange later compares and redraws only the tiles affected.
 */
#include "views/file_relation/file_relation_view2.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/progress_dialog.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "platform/paths.h"
#include "project/project_manager.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "views/file_relation/file_relation_menu.h"
#include "views/kits/dialogs/graph_menu_dialogs.h"
#include "views/kits/graph/pictures.h"
#include "views/kits/graph/render.h"
#include "core/zep_payload.h"
#include "framework/zep_commands.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStyle>
#include <QApplication>

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>

namespace {

// FNV-1a over the UTF-8 bytes of both paths. The newline keeps "ab" + "c" apart from "a" + "bc",
// and swapping the paths changes the byte sequence. The value becomes part of a saved file's name,
// so another formula would no longer find layouts saved under the old one.
std::uint32_t PathsHash(const QString& a, const QString& b) {
    std::uint32_t h = 2166136261u;
    const QByteArray bytes = (a + u'\n' + b).toUtf8();
    for (char c : bytes) {
        // Without the cast a platform with signed char would sign-extend bytes above 127 into the
        // upper bits and name the same pair differently.
        h ^= static_cast<std::uint8_t>(c);
        h *= 16777619u;
    }
    return h;
}

// Whether the segment a-b passes through the rectangle.
bool SegmentMeets(const QRectF& r, QPointF a, QPointF b) {
    // t0 to t1 is the part of the segment still inside, cut by one side after another. For a
    // rectangle from 0 to 10 and a segment from (-10, 5) to (10, 5), the left side gives t = -10 /
    // -20 = 0.5 and the right side 20 / 20 = 1, so 0.5 to 1 remains and the segment meets it.
    double t0 = 0, t1 = 1;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double bounds[4][2] = {{-dx, a.x() - r.left()}, {dx, r.right() - a.x()}, {-dy, a.y() - r.top()},
                                 {dy, r.bottom() - a.y()}};
    for (const auto& [d, q] : bounds) {
        // The segment runs parallel to this side: it is either wholly outside it or not limited by
        // it. This also avoids the division by zero, so a segment of two equal points is tested as
        // a point.
        if (d == 0) {
            if (q < 0) return false;
            continue;
        }
        const double t = q / d;
        if (d < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        // Strictly greater, so a segment that only touches an edge or corner still counts as
        // meeting.
        if (t0 > t1) return false;
    }
    return true;
}


}  // namespace

// A slash separates only when the path has no backslash at all: "C:\a/b.c" gives "a/b.c". A path
// without either is returned whole, and one ending in the separator gives an empty name.
QString FileNameOfPath(const QString& path) {
    qsizetype cut = path.lastIndexOf(u'\\');
    if (cut < 0) cut = path.lastIndexOf(u'/');
    return cut < 0 ? path : path.mid(cut + 1);
}

QString PairGraphFileName(const QString& path1, const QString& path2, bool distinct) {
    // Both names go in with one arg call, so a "%1" or "%2" inside a file name is not replaced in
    // turn.
    QString name = QStringLiteral("ソース関連_%1-%2").arg(FileNameOfPath(path1), FileNameOfPath(path2));
    // The hash is padded with zeros to eight hexadecimal digits and taken over the full paths, so
    // pairs with equal file names in different folders get different suffixes.
    if (distinct) name += QStringLiteral("~%1").arg(PathsHash(path1, path2), 8, 16, QLatin1Char('0'));
    return QString::fromStdString(platform::SafeFileName(name.toStdString(), ".fgl2"));
}

bool PairNamesNeedDistinction(const QString& path1, const QString& path2, const std::vector<QString>& sourcePaths) {
    for (const QString& path : {path1, path2}) {
        const QString name = FileNameOfPath(path);
        // The dash also joins the two names, so it makes them ambiguous: "a-b" with "c" and "a"
        // with "b-c" would both give "a-b-c".
        if (name.contains(u'-')) return true;
        // Counts other sources with the same file name. The path itself may be in the list and is
        // left out by comparing the full text.
        int same = 0;
        for (const QString& p : sourcePaths)
            if (FileNameOfPath(p) == name && p != path) ++same;
        if (same > 0) return true;
    }
    return false;
}

PairPictureGrid ComputePairPictureGrid(QSizeF canvas, QSizeF graph, bool single, QSize client) {
    PairPictureGrid g;
    // A single picture shows the client area, so its size is the client's and the default column
    // and row counts stay.
    if (single) {
        g.width = client.width();
        g.height = client.height();
        return g;
    }
    // The canvas decides how many tiles there are, the graph how large each one is. A canvas 5000
    // wide gives 5100 / 4801 + 1 = 2.06, so 2 columns; a graph 4900 wide then gives tiles of 5000
    // / 2 = 2500. The added 1 keeps the divisors below at 1 or more.
    g.columns = static_cast<int>(static_cast<float>(canvas.width() + 100) / 4801.0f + 1.0f);
    g.rows = static_cast<int>(static_cast<float>(canvas.height() + 100) / 2401.0f + 1.0f);
    g.width = static_cast<int>((graph.width() + 100) / g.columns);
    g.height = static_cast<int>((graph.height() + 100) / g.rows);
    return g;
}

// Returns the scroll origin that puts the middle of the gap between the two boxes at the middle of
// the client area; across, the centre of the upper box counts. With zoom 1, no scroll bars, a
// client of 800 x 600, an upper box of 121 x 31 at (0, 0) and a lower one with top 131, cx is 161
// and cy is 182, so the origin is (239, 118).
std::optional<QPoint> CentreOnTwoBoxes(const std::vector<QRect>& boxes, QSize client, float zoom, QSizeF canvas,
                                       int scrollBarExtent) {
    if (boxes.size() != 2) return std::nullopt;
    const int barW = static_cast<int>(zoom * canvas.width()) > client.width() ? scrollBarExtent : 0;
    const int barH = static_cast<int>(zoom * canvas.height()) > client.height() ? scrollBarExtent : 0;
    // QRect's right and bottom are one short of left + width.
    auto right = [](const QRect& r) { return r.left() + r.width(); };
    auto bottom = [](const QRect& r) { return r.top() + r.height(); };
    // With equal tops boxes[1] is taken as the upper one.
    const QRect& u = boxes[0].top() < boxes[1].top() ? boxes[0] : boxes[1];
    const QRect& l = &u == &boxes[0] ? boxes[1] : boxes[0];
    const int cx = u.left() + (right(u) - u.left()) / 2 + 101;
    const int cy = bottom(u) + (l.top() - bottom(u)) / 2 + 101;
    return QPoint(static_cast<int>((client.width() - barW) / 2 - cx * zoom),
                  static_cast<int>((client.height() - barH) / 2 - cy * zoom));
}

file_relation_view2::file_relation_view2(CCallGraphTable* table, QObject* parent) : file_relation_view(table, parent) {
    observerId = kObserverId;
    // The pair's own paths must be set second, so that they are the ones that remain.
    SetLayoutFilePaths();
    SetPairLayoutFilePaths();
    pairView = true;
    // Its picture is drawn in tiles: a mark change draws again only those it reaches.
    drawInBands = true;
}

file_relation_view2::~file_relation_view2() {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_RELATION_PAIR_CLOSED>(pairKey, pairListId, false,
                                                                   ZEP_DELIVER_HERE);
    if (m_table) m_table->ForceExitLayout(this);
}

void file_relation_view2::SetPairLayoutFilePaths() {
    // These starting paths do not name the pair. OnPairSelection calls SetLayoutFilePathsFrom when
    // its notice carries a document name.
    m_initPath = QDir(GetProcessTempFolder()).filePath(QStringLiteral(".init.filegraph2-layout"));
    m_currentPath = QDir(GetProcessTempFolder()).filePath(QStringLiteral(".filegraph2-layout"));
    m_filteredPath = QDir(GetProcessTempFolder()).filePath(QStringLiteral("_filter.filegraph2-layout"));
    m_extension = QStringLiteral(".fgl2");
}

CGraphAttribute* file_relation_view2::GetGraphAttribute() {
    // A pair key of 0 means that no pair has been chosen yet; callers must expect null until then.
    return m_table && pairKey ? m_table->getGraphAttributeFileImpact(pairKey) : nullptr;
}

CGraphAttribute* file_relation_view2::GetFileGraph(std::uint64_t file) {
    // The table keeps the member graphs of all pairs in one map, each under the pair's key plus
    // the file number. FindFileOfSymbol relies on the same sum.
    return m_table ? m_table->getGraphAttributeNodeInFileImpact(pairKey + file) : nullptr;
}

std::uint64_t file_relation_view2::FindFileOfSymbol(std::uint64_t symbolId, std::uint64_t key) const {
    if (!m_table) return 0;
    // The map is ordered, so the pair's graphs are the run of keys from key up to, not including,
    // key + kPairRange. A graph stored at key + 7 answers 7; 0 means not found, and of two graphs
    // holding the symbol the lower file number wins.
    for (auto it = m_table->perFileImpactGraphs.lower_bound(key);
         it != m_table->perFileImpactGraphs.end() && it->first < key + kPairRange; ++it)
        if (it->second && it->second->FindNode(symbolId)) return it->first - key;
    return 0;
}

void file_relation_view2::HighlightSymbolEdges(std::uint64_t firstFile, const std::vector<CGraphNode*>& first,
                                               std::uint64_t secondFile, const std::vector<CGraphNode*>& second,
                                               int direction) {
    // Must come before any mark is touched, since it records the marks as the picture shows them.
    BeginMarkChange();
    CGraphAttribute* ga = GetFileGraph(firstFile);
    CGraphAttribute* gb = GetFileGraph(secondFile);
    if (CGraphAttribute* g = GetGraphAttribute())
        for (auto& [key, n] : g->nodes) {
            // The flag and the list entry go together. Entries of selectedNodes that are not boxes
            // of this graph stay.
            n->flags &= ~CGraphNode::kSelected;
            selectedNodes.erase(std::remove(selectedNodes.begin(), selectedNodes.end(), n.get()), selectedNodes.end());
        }
    for (CGraphNode* n : markedNodes) n->flags &= ~CGraphNode::kFramed;
    markedNodes.clear();
    highlightedEdges.clear();
    // An edge lies in the graph of the file its source belongs to. With symbols on both sides,
    // relations both ways are lit and the direction only settles which come first in the list.
    // With one side empty it chooses between what the given symbols call and what calls them; with
    // both empty the marks are just cleared.
    const bool forward = direction == 0;
    auto add = [&](CGraphAttribute* g, std::uint64_t s, std::uint64_t t) {
        if (!g) return;
        if (CEdge* e = g->FindEdge(s, t)) highlightedEdges.push_back(e);
    };
    if (!first.empty() && !second.empty()) {
        for (CGraphNode* a : first)
            for (CGraphNode* b : second)
                if (a && b) forward ? add(ga, a->key, b->key) : add(gb, b->key, a->key);
        for (CGraphNode* b : second)
            for (CGraphNode* a : first)
                if (a && b) forward ? add(gb, b->key, a->key) : add(ga, a->key, b->key);
    } else {
        const bool firstSide = !first.empty();
        CGraphAttribute* own = firstSide ? ga : gb;
        CGraphAttribute* other = firstSide ? gb : ga;
        for (CGraphNode* n : firstSide ? first : second) {
            if (!n) continue;
            for (const NodeLink& l : forward ? n->callees : n->callers) {
                // A partner found in the symbol's own file graph makes the relation internal to
                // that file, so it is left out.
                if (!l.node || (own && own->FindNode(l.node->key))) continue;
                // Outgoing relations are looked up in the symbol's own file graph, incoming ones
                // in the other file's, where their source lives. A partner in some third file
                // finds no edge there unless the graph holds one.
                forward ? add(own, n->key, l.node->key) : add(other, l.node->key, n->key);
            }
        }
    }
    Redraw();
}

void file_relation_view2::BeginMarkChange() {
    // Several changes before the settling share the first record, so the comparison is with what
    // is on the picture and not with a state in between. The settling is queued on this object,
    // and Qt drops the call if the view is destroyed first.
    if (m_markBefore.pending) return;
    CGraphAttribute* g = GetGraphAttribute();
    m_markBefore.pending = true;
    // If the count differs when settling, the picture was drawn anew in the meantime and this
    // record no longer describes it.
    m_markBefore.renders = RenderCount();
    m_markBefore.findPosition = g ? g->findPosition : 0;
    // Where each mark is drawn now: the graph may change before the settling.
    for (CEdge* e : highlightedEdges) {
        DrawnRelation r;
        // An empty entry stands for a relation that was lit but not drawn; taking it away later
        // needs no repainting.
        m_markBefore.edges.emplace_back(e, DrawnRelationOf(e, r) ? std::optional(r) : std::nullopt);
    }
    for (CGraphNode* n : markedNodes) m_markBefore.framed.emplace_back(n, NodeReach(*n));
    for (CGraphNode* n : SelectedNow()) m_markBefore.selected.emplace_back(n, NodeReach(*n));
    // Hidden panes are not painted: the events' next turn settles them.
    QMetaObject::invokeMethod(this, [this] { SettleMarkChange(); }, Qt::QueuedConnection);
}

std::vector<CGraphNode*> file_relation_view2::SelectedNow() {
    // The list alone is not enough: OnLoadPairLayout sets the flag on a box without listing it.
    // Such boxes are added here, each once.
    std::vector<CGraphNode*> out = selectedNodes;
    if (CGraphAttribute* g = GetGraphAttribute())
        for (auto& [key, n] : g->nodes)
            if ((n->flags & CGraphNode::kSelected) && std::find(out.begin(), out.end(), n.get()) == out.end())
                out.push_back(n.get());
    return out;
}

QRect file_relation_view2::NodeReach(const CGraphNode& n) const {
    const int reach = DrawingReach(m_fLineWidth);
    // A node's x and y are its centre in graph units, and the canvas starts 100 further out. A
    // node at (200, 50) of 120 x 30 gives the rectangle (240, 135, 120, 30), which then grows by
    // the drawing's reach.
    return QRect(n.x - n.width / 2 + 100, n.y - n.height / 2 + 100, n.width, n.height)
        .adjusted(-reach, -reach, reach, reach);
}

bool file_relation_view2::DrawnRelationOf(CEdge* e, DrawnRelation& out) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g || !e) return false;
    for (auto& [key, n] : g->nodes) {
        CGraphAttribute* fg = GetFileGraph(key);
        // The edge object itself is compared, since another file graph could hold an edge with the
        // same source and target. The edge is read here, so its graph must still exist.
        if (!fg || fg->FindEdge(e->source, e->target) != e) continue;
        if (!ResolveRelation(*g, *fg, *e, out.ends)) return false;
        const RelationEnds& r = out.ends;
        out.boxes = {NodeReach(*r.from), NodeReach(*r.to)};
        // From centre to centre through the bends the drawing takes.
        const BendList& bends = r.fileEdge && !r.fileEdge->bends.empty() ? r.fileEdge->bends : e->bends;
        // The same canvas units as NodeReach, because ChangeMeets tests both against the same
        // area.
        out.path = {QPointF(r.from->x + 100, r.from->y + 100)};
        for (const GraphPoint& b : bends) out.path.emplace_back(b.x + 100, b.y + 100);
        out.path.emplace_back(r.to->x + 100, r.to->y + 100);
        return true;
    }
    return false;
}

file_relation_view2::MarkChange file_relation_view2::ChangedMarks(
    std::vector<std::pair<CGraphNode*, CGraphNode*>>& ends) {
    // Fills `ends` with every lit relation that is drawn, changed or not, because SettleMarkChange
    // needs them all when it sets the frames itself. For a whole redraw it stays empty.
    MarkChange change;
    CGraphAttribute* g = GetGraphAttribute();
    // A picture drawn meanwhile, a remembered find position, an overlay: drawn anew.
    if (!g || !graphPresent || CachedPicture().isNull() || RenderCount() != m_markBefore.renders ||
        m_markBefore.findPosition != 0 || g->findPosition != 0 || m_bShowOverlayPath) {
        change.whole = true;
        return change;
    }
    const auto in = [](const auto& list, const auto* item) {
        return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.first == item; });
    };
    // Relations drawn highlighted now and not before, or the other way round.
    std::vector<std::pair<CGraphNode*, QRect>> framed;
    // The framed nodes are worked out from the lit relations and not read from markedNodes, which
    // HighlightSymbolEdges has emptied and which is filled again only by drawing or settling.
    for (CEdge* e : highlightedEdges) {
        DrawnRelation r;
        if (!DrawnRelationOf(e, r)) continue;
        ends.emplace_back(r.ends.from, r.ends.to);
        for (CGraphNode* n : {r.ends.from, r.ends.to})
            if (!in(framed, n)) framed.emplace_back(n, NodeReach(*n));
        if (!in(m_markBefore.edges, e)) change.relations.push_back(std::move(r));
    }
    // Edges of the earlier state are compared by address only, and what was drawn comes from the
    // stored copy.
    for (const auto& [e, r] : m_markBefore.edges)
        if (std::find(highlightedEdges.begin(), highlightedEdges.end(), e) == highlightedEdges.end() && r)
            change.relations.push_back(*r);
    // Nodes framed or selected now and not before, or the other way round.
    std::vector<std::pair<CGraphNode*, QRect>> selected;
    for (CGraphNode* n : SelectedNow()) selected.emplace_back(n, NodeReach(*n));
    // Called both ways, this yields the nodes in exactly one of the two lists: with A and B before
    // and B and C now, A and C are repainted and B is left.
    const auto flipped = [&](const auto& a, const auto& b) {
        for (const auto& [n, box] : a)
            if (!in(b, n)) change.nodes.push_back(box);
    };
    flipped(framed, m_markBefore.framed);
    flipped(m_markBefore.framed, framed);
    flipped(selected, m_markBefore.selected);
    flipped(m_markBefore.selected, selected);
    return change;
}

bool file_relation_view2::ChangeMeets(const MarkChange& change, const QRect& area) const {
    // A relation's line along its path, its head and star by its ends' boxes (their reach).
    const int reach = LineReach(m_fLineWidth);
    // Growing the area by the line's reach lets a test of the thin centre line stand for the drawn
    // line with its width.
    const QRectF grown = QRectF(area).adjusted(-reach, -reach, reach, reach);
    for (const DrawnRelation& r : change.relations) {
        if (r.boxes[0].intersects(area) || r.boxes[1].intersects(area)) return true;
        // A path of n points has n - 1 segments; written as i + 1, the bound also holds for an
        // empty path, where size() - 1 would wrap around.
        for (std::size_t i = 0; i + 1 < r.path.size(); ++i)
            if (SegmentMeets(grown, r.path[i], r.path[i + 1])) return true;
    }
    return std::any_of(change.nodes.begin(), change.nodes.end(), [&](const QRect& box) { return box.intersects(area); });
}

void file_relation_view2::SettleMarkChange() {
    // The queued call finds nothing to do when OnPairSelection has already settled the change.
    if (!m_markBefore.pending) return;
    std::vector<std::pair<CGraphNode*, CGraphNode*>> ends;
    const MarkChange change = ChangedMarks(ends);
    // Cleared only after ChangedMarks has read it, yet before the drawing, so that a mark change
    // from here on takes a fresh record.
    m_markBefore = {};
    const auto meets = [&](const QRect& area) { return ChangeMeets(change, area); };
    if (change.whole) {
        RenderAndUpdateScroll();
    } else if (!meets(m_rcVisible)) {
        // The picture stands; the marks the drawing would have set are set here.
        for (auto& [from, to] : ends) MarkRelationEnds(*from, *to);
        ++m_keptPictures;
    } else if (!RedrawPictureTiles(meets)) {
        // The picture could not be patched tile by tile, for example after a change of zoom, and
        // nothing was drawn, so all of it is drawn.
        RenderAndUpdateScroll();
    }
    Redraw();
}

bool file_relation_view2::IsRelationHighlighted(const CEdge* edge) const {
    return std::find(highlightedEdges.begin(), highlightedEdges.end(), edge) != highlightedEdges.end();
}

void file_relation_view2::SelectSingleNode(std::uint64_t id) {
    CGraphAttribute* g = GetGraphAttribute();
    CGraphNode* n = g ? g->FindNode(id) : nullptr;
    // Checked before the selection is cleared, so an unknown id leaves everything as it was. Only
    // file boxes are found here, not the symbols inside them.
    if (!n) return;
    ClearSelection();
    selectedNodes.push_back(n);
    n->flags |= CGraphNode::kSelected;
    SelectNodesAndMarkPaths(1, 0, 1);
    RenderAndUpdateScroll();
    Redraw();
}

void file_relation_view2::OnLButtonDown(QPoint p, Qt::KeyboardModifiers keys) {
    CGraphAttribute* g = GetGraphAttribute();
    if (m_table && g && !m_bLiveZoom) {
        // The reverse of the drawing, where client = (graph + 100) * zoom + scroll. A click at x
        // 250 with scroll 50 and zoom 2 gives 200 / 2 - 100 = 0.
        const int gx = static_cast<int>((p.x() - scrollX) / zoom - 100);
        const int gy = static_cast<int>((p.y() - scrollY) / zoom - 100);
        if (CGraphNode* box = g->HitTestNode(gx, gy, hideVariables)) {
            // With Shift the box joins the selection; a Shift click on a box already selected
            // changes nothing here.
            if (!(keys & Qt::ShiftModifier)) ClearSelection(false);
            if (!(box->flags & CGraphNode::kSelected)) {
                selectedNodes.push_back(box);
                box->flags |= CGraphNode::kSelected;
                SelectNodesAndMarkPaths(1, 0, 1);
                if (hostFrame && m_states.count(box->key)) {
                    hostFrame->SyncFromDetailView();
                    hostFrame->ShowNodeInDetailView(box->key);
                }
            }
        }
    }
    // Runs in every case, hit or not, and after the selection above is in place.
    file_relation_view::OnLButtonDown(p, keys);
}

void file_relation_view2::ShowNodeMetricsPopup() {
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g) return;
    GraphCounters sum;
    for (auto& [key, file] : g->nodes) {
        CGraphAttribute* members = GetFileGraph(key);
        if (!members) continue;
        // The counters are brought up to date before they are read, otherwise the sum would hold
        // those of an earlier count.
        m_table->UpdateGraphCounts(members);
        const GraphCounters& c = members->counters;
        // Index b is the build. Both are summed even without a comparison; only the rows shown
        // below depend on it.
        for (int b = 0; b < 2; ++b) {
            for (int k = 0; k < GraphCounters::kClassCount; ++k) sum.classes[b][k] += c.classes[b][k];
            sum.relations[b] += c.relations[b];
        }
        sum.deletedFunctions += c.deletedFunctions;
    }
    const bool compare = IsComparison();
    // A file pair holds no classes: the class line counts none.
    const auto first = ClassMetricsRows(0, sum, 0, compare, false);
    if (!compare) {
        ShowMetricsRows(first, nullptr);
        return;
    }
    const auto second = ClassMetricsRows(0, sum, 1, compare, false);
    ShowMetricsRows(first, &second);
}

std::vector<QString> file_relation_view2::SourcePaths() const {
    // The callback, when set, replaces the project's list. With neither callback nor file graph
    // the list is empty, and then only a dash in a name makes a pair's file name distinct.
    if (sourcePaths) return sourcePaths();
    std::vector<QString> out;
    if (m_table && m_table->FileGraph())
        for (auto& [key, n] : m_table->FileGraph()->nodes) out.push_back(n->GetName());
    return out;
}

QString file_relation_view2::PlainPairGraphFilePath() const {
    CGraphAttribute* g = const_cast<file_relation_view2*>(this)->GetGraphAttribute();
    const CGraphNode* a = g ? g->FindNode(fileNumber[0]) : nullptr;
    const CGraphNode* b = g ? g->FindNode(fileNumber[1]) : nullptr;
    const QString p1 = a ? a->GetName() : QString(), p2 = b ? b->GetName() : QString();
    // The name without the hash, which OnLoadPairLayout tries second. A file number missing from
    // the graph leaves its part of the name empty.
    return QDir(ProjectManager::Instance().GetOption(opt::kProjectFolder)).filePath(PairGraphFileName(p1, p2, false));
}

QString file_relation_view2::PairGraphFilePath() const {
    CGraphAttribute* g = const_cast<file_relation_view2*>(this)->GetGraphAttribute();
    const CGraphNode* a = g ? g->FindNode(fileNumber[0]) : nullptr;
    const CGraphNode* b = g ? g->FindNode(fileNumber[1]) : nullptr;
    const QString p1 = a ? a->GetName() : QString(), p2 = b ? b->GetName() : QString();
    // The answer depends on the current list of sources: adding a file with the same name
    // elsewhere turns a plain name into one with a hash. A layout saved before that is still under
    // the plain name.
    const bool distinct = PairNamesNeedDistinction(p1, p2, SourcePaths());
    return QDir(ProjectManager::Instance().GetOption(opt::kProjectFolder)).filePath(PairGraphFileName(p1, p2, distinct));
}

bool file_relation_view2::SavePairGraphFile() {
    std::lock_guard<std::recursive_mutex> lock(m_handlerLock);
    CloseZoomPopup();
    const QString path = PairGraphFilePath();
    if (SaveLayout(path) == 0) return true;
    SendOutputMessageList(QStringLiteral("file_relation_view2: the pair graph could not be saved to %1; the file there "
                                         "stays as it was")
                              .arg(QDir::toNativeSeparators(path)),
                          1);
    return false;
}

int file_relation_view2::OnLoadPairLayout() {
    QString path = PairGraphFilePath();
    // The plain name is used only when no file exists under the present name.
    if (!QFileInfo::exists(path) && QFileInfo::exists(PlainPairGraphFilePath())) path = PlainPairGraphFilePath();
    CGraphAttribute* g = GetGraphAttribute();
    if (!QFileInfo::exists(path)) {
        // Without a saved file the graph is laid out anew. The method answers -1 even when that
        // starts well, since no layout was loaded.
        const int r = BuildAndLayout(false);
        if (r != 0) {
            SendOutputMessageList(QStringLiteral("[function_call_view] OnZEPMessageLoadLayout Layout error"), 3);
            WriteLogSeverity(kLogInfo, "[function_call_view] OnZEPMessageLoadLayout Layout error code=%d", r);
            if (r == -3) SetReady();
        }
        return -1;
    }
    // On the first load the saved file becomes the current layout and then, copied from there, the
    // initial one, so the two copies must stay in this order. When the view was opened with a file
    // filter, initialSaved stays false and the next load copies again.
    if (!initialSaved) {
        CopyWorkFileOver(path, currentLayoutPath());
        CopyWorkFileOver(currentLayoutPath(), initLayoutPath());
        if (!m_bOpenedWithFileFilter) initialSaved = true;
        changedSinceInitial = false;
    }
    const int r = LoadLayout(path);
    if (r != 0) {
        SendOutputMessageList(QStringLiteral("[function_call_view] OnZEPMessageLoadLayout Load error"), 1);
        WriteLogSeverity(kLogInfo, "[function_call_view] OnZEPMessageLoadLayout Load error code=%d", r);
        SetReady();
    }
    if (hostFrame) hostFrame->SyncFromDetailView();
    // Any currentFile other than 0 means the second file. Only the flag is set, not an entry in
    // selectedNodes; SelectedNow allows for this.
    if (g)
        if (CGraphNode* n = g->FindNode(fileNumber[currentFile == 0 ? 0 : 1])) n->flags |= CGraphNode::kSelected;
    RenderAndUpdateScroll();
    Redraw();
    return 0;
}

bool file_relation_view2::CentreOnFileBoxes() {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g) return false;
    std::vector<QRect> boxes;
    for (auto& [key, n] : g->nodes) {
        // The sizes kept in the state are used, not the node's present ones. A file without a
        // state gets an empty one here and counts as a single point at its centre.
        const FileLayoutState& s = m_states[key];
        const int left = n->x - s.savedWidth / 2, top = n->y - s.savedHeight / 2;
        boxes.emplace_back(left, top, s.savedWidth + 1, s.savedHeight + 1);
    }
    const int extent = QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
    const auto origin = CentreOnTwoBoxes(boxes, ClientSize(), zoom, QSizeF(m_fCanvasWidth, m_fCanvasHeight), extent);
    // The scroll position stays untouched unless the graph has exactly two boxes. On success only
    // the position is set; the caller has to render.
    if (!origin) return false;
    scrollX = origin->x();
    scrollY = origin->y();
    return true;
}

bool file_relation_view2::OnWndMsg(unsigned message, std::uintptr_t w, std::intptr_t l, std::intptr_t* result) {
    if (message == ZEP_WM_LOAD_LAYOUT) {
        const int r = OnLoadPairLayout();
        if (result) *result = r;
        return true;
    }
    if (message == kLayoutReply && l && m_table) {
        std::uint64_t key = 0;
        // The request's key and the focus node are read before the base class handles the answer,
        // so nothing it does to them can alter the choices below.
        const bool overall = m_table->FindLayoutRequest(this, l, &key) && key == kOverallKey;
        const bool focus = focusNodeForLayout != nullptr;
        const bool handled = file_relation_view::OnWndMsg(message, w, l, result);
        // Answers for the inside of a single file end here. After the overall layout the boxes are
        // centred, unless a node had been given the focus, and a picture that ShowFilePair left
        // waiting is written, now that the positions are final.
        if (overall) {
            if (!focus && CentreOnFileBoxes()) {
                RenderAndUpdateScroll();
                Redraw();
            }
            if (pictureAfterLayout) CreatePNG();
        }
        return handled;
    }
    return file_relation_view::OnWndMsg(message, w, l, result);
}

void file_relation_view2::OnPairSelection(const ZEPNotify_FileRelationSelectParam& p) {
    const bool newPair = !p.refresh;
    // A view that is ready stays with its pair and ignores the choice of another; a refresh passes
    // and keeps the stored keys.
    if (m_bReady && newPair) return;
    // Marks change on the graph they were made on.
    SettleMarkChange();
    if (newPair) {
        pairKey = p.pairKey;
        fileNumber[0] = p.graphKey1;
        fileNumber[1] = p.graphKey2;
        pathId[0] = p.nameId1;
        pathId[1] = p.nameId2;
        currentFile = p.sideFlag;
    }
    if (!p.documentName.isEmpty()) SetLayoutFilePathsFrom(p.documentName);
    CloseZoomPopup();
    ReadFileViewOptions();
    // The lit edges point into the graphs that BuildPairImpactGraph is about to replace, and so
    // does the record of the last drawing, so both are dropped first.
    highlightedEdges.clear();
    ForgetDrawing();
    BuildPairImpactGraph();
    // The load is posted and comes back through OnWndMsg after this handler has returned; a new
    // layout is started at once.
    if (loadSavedLayout) PostZepMessage(this, ZEP_WM_LOAD_LAYOUT, 0, 0);
    else BuildAndLayout(true);
}

void file_relation_view2::BuildPairImpactGraph() {
    if (m_table) m_table->BuildFilePairImpactGraph(pairKey, {pathId[0], pathId[1]}, {fileNumber[0], fileNumber[1]});
}

void file_relation_view2::OnPairNotify(ZEPNotifyID id, std::any& payload) {
    switch (static_cast<int>(id)) {
    // Saving and pair selection are dealt with here alone and do not reach the base class; a
    // finished layout refreshes an open metrics popup and then goes on to it.
    case ZEP_NOTIFY_PROJECT_SAVED: SavePairGraphFile(); return;
    case ZEP_NOTIFY_FILE_RELATION_SELECT:
        OnPairSelection(ZepPayload<ZEP_NOTIFY_FILE_RELATION_SELECT>(payload));
        return;
    case ZEP_NOTIFY_FILE_GRAPH_LAYOUT_DONE:
        if (IsNodeMetricsPopupVisible()) ShowNodeMetricsPopup();
        break;
    default: break;
    }
    OnZEPNotify(id, payload);
}

void file_relation_view2::RunFileMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                                             const NodeSourcePosition& pos2) {
    switch (id) {
    case ZEP_ID_DESELECT:
        if (hostFrame) hostFrame->SyncFromDetailView();
        return;
    case ZEP_ID_HIDDEN_NODE_LIST:
        OpenHiddenNodeList(3, pairKey, hostFrame ? hostFrame->HostObserverId() : 0);
        return;
    default: file_relation_view::RunFileMenuCommand(id, node, pos1, pos2); return;
    }
}

FileRelationMenuInput file_relation_view2::MenuInputAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                                       NodeSourcePosition& pos2) {
    // The base class runs first because it fills in node and the positions, which the pair's part
    // reads.
    FileRelationMenuInput in = file_relation_view::MenuInputAt(p, node, pos1, pos2);
    in.pair.on = true;
    if (node) {
        PairSourceJumpInput j;
        j.nodeFlags = node->flags;
        j.fileBox = IsFileNode(node);
        j.filterOn = filterOn;
        if (j.fileBox) {
            const CGraphAttribute* fg = GetFileGraph(node->key);
            // A file without a graph counts as fully marked, and so does an empty one, since
            // all_of is true for no elements.
            j.fileGraphAllMarked = !fg || std::all_of(fg->nodes.begin(), fg->nodes.end(), [](const auto& e) {
                return (e.second->flags & (CGraphNode::kMarkSource | CGraphNode::kMarkTarget)) != 0;
            });
        }
        j.sourceKnown = in.position1 || in.position2;
        j.symbolId = node->symbolId1 ? node->symbolId1 : node->symbolId2;
        in.pair.sourceJumpGrey = PairSourceJumpGrey(j);
        // Compares the top byte of the 64-bit id: 0x0500000000000012 shifted right by 56 gives 5.
        in.pair.sameAddressGroup = (j.symbolId >> 56) == 5;
    }
    return in;
}

// ---- report pictures ----

QString file_relation_view2::PictureBaseName() const {
    return QDir(reportFolder).filePath(QStringLiteral("FileGraph2_Report.png"));
}

bool file_relation_view2::ShowFilePair(const ZEPNotify_FileRelReport& request) {
    CloseZoomPopup();
    HideTip();
    reportVisibleAreaOnly = request.visibleAreaOnly;
    reportExpandAll = request.expandAll;
    reportFolder = request.outputFolder;
    reportSingleImage = reportVisibleAreaOnly ? 1 : 0;
    if (!reportExpandAll) {
        CreatePNG();
        return true;
    }
    std::vector<std::uint64_t> files;
    if (CGraphAttribute* g = GetGraphAttribute())
        for (auto& [key, n] : g->nodes) {
            // Each box is opened at its saved size. Files whose symbols have no positions yet are
            // collected, as they need a layout of their own first.
            FileLayoutState& s = m_states[key];
            s.opened = true;
            n->width = s.savedWidth;
            n->height = s.savedHeight;
            if (s.symbolOffsets.empty()) files.push_back(key);
        }
    // Set before any layout starts, because OnWndMsg looks at it when the overall answer arrives.
    // The true returned below means that the layouts were requested, not that pictures exist.
    pictureAfterLayout = true;
    if (files.empty()) LayoutOverall(false);
    else LayoutEachFiles(files, true);
    return true;
}

int file_relation_view2::WritePictures(ZepEvent* cancel) {
    auto cancelled = [&] { return cancel && cancel->IsSignalledNow(); };
    const PairPictureGrid grid =
        ComputePairPictureGrid(QSizeF(m_fCanvasWidth, m_fCanvasHeight), QSizeF(m_fGraphWidth, m_fGraphHeight),
                               reportSingleImage == 1, ClientSize());
    // Kept in members because CreatePNG hands the counts to the report afterwards.
    m_nTilesX = grid.columns;
    m_nTilesY = grid.rows;
    const QString base = PictureBaseName();
    for (int c = 0; c < grid.columns; ++c)
        for (int r = 0; r < grid.rows; ++r) {
            const QString name = TilePictureName(base, r, c);
            QString error;
            // A picture that cannot be saved is reported and the rest are still written, so the
            // result 1 means the run went to its end, not that each file exists.
            if (!SaveGraphImagePng(r, c, name, {}, reportVisibleAreaOnly ? 1 : 0, &error))
                SendOutputMessageList(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(name), error), 1);
            if (onPicture) onPicture(name);
            // Asked after each picture, so a cancel takes effect between two files and those
            // already written remain.
            if (cancelled()) return 2;
        }
    return cancelled() ? 2 : 1;
}

bool file_relation_view2::CreatePNG() {
    // Cleared first, so that the next overall layout does not write the pictures again.
    pictureAfterLayout = false;
    int result = 3;
    const auto work = [this](ZepEvent* cancel) { return WritePictures(cancel); };
    if (runPictureWorker) {
        result = runPictureWorker(work);
    } else {
        CProgressDialog dialog(m_pWindow);
        dialog.SetMessageId(326);
        ProgressThreadContext context;
        context.owner = this;
        context.dialog = &dialog;
        dialog.SetThreadParam(&context);
        dialog.SetThreadEntry([&](ProgressThreadContext* c) -> unsigned {
            const int r = work(c->stopEvent);
            // Only a full run posts the end message; a cancelled one leaves the dialog's result to
            // the dialog.
            if (r == 1) PostZepMessage(c->dialog, WM_PROGRESSDLG_END, 1, 0);
            return 0;
        });
        result = dialog.DoModalAndStartThread(true);
    }
    // 2 is the cancelled result of WritePictures. On 2 or 3 no report is made, so it never refers
    // to a cancelled set of pictures.
    if (result == 2 || result == 3) return false;
    if (hostFrame) hostFrame->CreateDetailReport(reportFolder, m_nTilesX, m_nTilesY);
    return true;
}
