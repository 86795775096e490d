// Drawing of the file relation graph: file boxes with their labels, the
// symbols inside opened boxes and the relation lines between them.
#include "views/file_relation/file_relation_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "logging/log.h"
#include "project/project_manager.h"
#include "views/kits/reports/path_names.h"
#include "views/file_relation/file_relation_tip.h"
#include "views/kits/graph/render.h"
#include "views/kits/metrics/metrics_manager.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <deque>
#include <tuple>

namespace {

// Either flag makes ResolveRelation drop a relation, and makes DrawListed paint a file box at the
// hidden opacity and its symbols dim.
constexpr std::uint32_t kAway = CGraphNode::kFoldedAway | CGraphNode::kHidden;
const QColor kLabelInk(26, 26, 26);

// Edges that only touch count as meeting. It is a template because line boxes are QRect and file
// boxes are QRectF.
template <class Box>
bool Meets(const QRect& visible, const Box& box) {
    return box.right() >= visible.left() && box.left() <= visible.right() && box.bottom() >= visible.top() &&
           box.top() <= visible.bottom();
}

}  // namespace

// The opacity of a parsed colour is set to 0.25 whatever the option holds, while the fallback
// comes back with its own alpha. An empty option falls back silently; other text that does not
// parse is logged first.
QColor FileBoxFillOption(const ZepOption& key, const QColor& fallback) {
    const QString text = ProjectManager::Instance().GetOption(key);
    GraphColor c{};
    if (!ParseColorHex(text, c)) {
        if (!text.isEmpty())
            WriteLogSeverity(kLogInfo, "[file_relation_view] colour option (%d, %d) is not a colour: %s", int(key.group), int(key.item),
                             text.toUtf8().constData());
        return fallback;
    }
    return QColor::fromRgbF(c.r, c.g, c.b, 0.25f);
}

// Picks the pen from the kinds of the two ends first and the relation bits second; 0 is the result
// for whatever matches no case. For a function to a variable, read and write bits go before the
// 0x10030 group: 0x80 gives 8, 0x100 gives 9, 0x180 gives 11, 0x10 alone gives 10, and 0x90 gives
// 8.
int FileRelationPen(const CGraphNode& start, const CGraphNode& end, bool endInOpenedFile, std::uint32_t kinds) {
    if (start.IsFunctionKind() && end.IsVariableKind()) {
        const bool read = kinds & 0x40080, write = kinds & 0x80100;
        if (read && write) return 11;
        if (read) return 8;
        if (write) return 9;
        if (kinds & 0x10030) return 10;
        return 0;
    }
    // Here one bit of 0x70 is needed and a single bit of 0x60e spoils it: kinds 0x10 give pen 10,
    // kinds 0x12 give 0.
    if (!start.IsFunctionKind() && end.IsFunctionKind() && endInOpenedFile)
        return (kinds & 0x70) && !(kinds & 0x60e) ? 10 : 0;
    return 0;
}

// The result indexes g_nodeFrameColors, and DrawListed treats entry 2, which comes from kind 18,
// specially by giving it a constant opacity.
int FileOutlineEntry(int kind) { return kind == 17 ? 1 : kind == 18 ? 2 : kind == 19 ? 3 : 12; }

void file_relation_view::ReloadGraphColors() {
    function_call_view::ReloadGraphColors();
    sourceFill = FileBoxFillOption(opt::kFileBoxFill, QColor::fromRgbF(0.85f, 0.92f, 1.0f, 0.25f));
    focusedSourceFill = FileBoxFillOption(opt::kFileBoxFocus, QColor::fromRgbF(1.0f, 0.6f, 0.2f, 0.25f));
}

QString FileBoxLabel(QString name, bool fileNameOnly) {
    if (name.isEmpty()) return QStringLiteral("<<NO_NAME>>");
    if (fileNameOnly) {
        qsizetype cut = name.lastIndexOf(u'\\');
        if (cut < 0) cut = name.lastIndexOf(u'/');
        if (cut >= 0) name = name.mid(cut + 1);
    }
    return name;
}

QString file_relation_view::FileLabel(const CGraphNode& file) const { return FileBoxLabel(file.GetName(), showFileNameOnly); }

// The tip is empty unless the option reads exactly "True". m_bFileTip is set before the early
// return, so a miss clears it, and a node that is not a file goes to the base class, which then
// also deals with tipRect.
QString file_relation_view::GetNodeTipText(QRect* tipRect) {
    if (!m_table || ProjectManager::Instance().GetOption(opt::kMetricsTips) != QLatin1String("True")) return {};
    NodeSourcePosition p1, p2;
    CGraphNode *file = nullptr, *node = nullptr;
    GetSourceLocationsAt(m_ptMouse, p1, p2, file, node);
    m_bFileTip = node && IsFileNode(node);
    if (!node) return {};
    if (!m_bFileTip) return function_call_view::GetNodeTipText(tipRect);
    // The counters are taken in the order 0, 3, 1, 2 because FileTipCounts is filled by position;
    // reordering its fields means reordering this list too.
    const auto counts = [&](int build) {
        FileNodeCounts c;
        MetricsManager::get_instance().CountFileMetrics(node, c, build, 0);
        const int b = build ? 1 : 0;
        return FileTipCounts{c[0].value[b], c[3].value[b], c[1].value[b], c[2].value[b]};
    };
    const FileTipCounts b1 = counts(0);
    const bool compare = IsComparison();
    const FileTipCounts b2 = compare ? counts(1) : FileTipCounts{};
    const QString title = QString::fromStdU16String(GetFileNameFromPath(node->GetName().toStdU16String()));
    // Nodes store their centre, and the canvas is shifted by 100 before zoom and scroll. With x
    // 200, width 80, zoom 2 and scrollX -50 the left edge is (200 - 40 + 100) * 2 - 50 = 470 and
    // the right edge 630.
    if (tipRect) {
        const int hw = node->width / 2, hh = node->height / 2;
        *tipRect = QRect(QPoint(static_cast<int>((node->x - hw + 100) * zoom + scrollX),
                                static_cast<int>((node->y - hh + 100) * zoom + scrollY)),
                         QPoint(static_cast<int>((node->x + hw + 100) * zoom + scrollX),
                                static_cast<int>((node->y + hh + 100) * zoom + scrollY)));
    }
    return title + u'\n' + FileNodeTipText(b1, compare ? &b2 : nullptr);
}

// Draws nothing, since highlighted relations are painted along with the other lines in DrawListed,
// which passes their flag on to DrawEdge.
void file_relation_view::DrawSelectedEdges(DrawTarget&, std::vector<CGraphNode*>) {}

// Finds the two nodes between which a relation of file graph fg is drawn. The main graph tells
// which file box holds each symbol; an opened box lets the line end at the symbol, a closed one at
// the box itself. False means no line, and then out is left untouched.
bool file_relation_view::ResolveRelation(CGraphAttribute& g, CGraphAttribute& fg, const CEdge& e, RelationEnds& out) {
    CGraphAttribute* main = m_table ? m_table->MainGraph() : nullptr;
    const CGraphNode* s = main ? main->FindNode(e.source) : nullptr;
    const CGraphNode* d = main ? main->FindNode(e.target) : nullptr;
    if (!s || !d) return false;
    const std::uint64_t fs = BoxKeyOfMember(*s), ft = BoxKeyOfMember(*d);
    CGraphNode* boxA = g.FindNode(fs);
    CGraphNode* boxB = g.FindNode(ft);
    if (!boxA || !boxB) return false;
    const bool openA = IsBoxOpened(*boxA), openB = IsBoxOpened(*boxB);
    CGraphNode* from = openA ? fg.FindNode(e.source) : boxA;
    CGraphNode* to = nullptr;
    // Between two files the line reaches the symbol inside an opened target only with
    // showSymbolRelations. Without it both ends fall back to their boxes, even when both files are
    // opened.
    if (openB) {
        if (ft == fs) {
            to = fg.FindNode(e.target);
        } else if (showSymbolRelations) {
            CGraphAttribute* other = GetFileGraph(ft);
            to = other ? other->FindNode(e.target) : nullptr;
        } else {
            to = boxB;
            from = boxA;
        }
    } else {
        // A relation inside a closed file would run from its box to the same box, so it gets no
        // line.
        if (ft == fs) return false;
        to = boxB;
        if (!showSymbolRelations) from = boxA;
    }
    if (!from || !to) return false;
    if (hideVariables && (from->IsVariableKind() || to->IsVariableKind())) return false;
    if ((from->flags | to->flags | boxA->flags | boxB->flags) & kAway) return false;
    // Only the source side is tested for a fold; a folded target still receives its line.
    if ((from->flags | boxA->flags) & CGraphNode::kFolded) return false;
    // The file edge, whose bends the line may borrow, exists only between different files. openB
    // tells that the target's box is opened, not that the line ends at a symbol, so ListDrawing
    // also compares to with boxB for the pen.
    out = {from, to, boxA, boxB, fs != ft ? g.FindEdge(fs, ft) : nullptr, openB};
    return true;
}

// A node goes into markedNodes at most once, however many highlighted relations share it, and gets
// its frame flag when it is added.
void file_relation_view::MarkRelationEnds(CGraphNode& from, CGraphNode& to) {
    for (CGraphNode* end : {&from, &to})
        if (std::find(markedNodes.begin(), markedNodes.end(), end) == markedNodes.end()) {
            end->flags |= CGraphNode::kFramed;
            markedNodes.push_back(end);
        }
}

// What one drawing of the graph goes through, in its order, found on the
// GUI thread: the relation lines with their pens and boxes (copies of the
// relations that take their file edge's bends live as long as the list, so
// that a picture and the screen never share them), the file boxes drawn and
// the symbols of opened boxes.
struct file_relation_view::DrawList {
    // The nodes and relations are raw pointers into the graphs, so a list may be used only while
    // those graphs keep them.
    struct Line {
        CGraphNode *from, *to;
        // Drawing and tile binning read the bends from here, while the highlight is looked up by
        // the relation below, which a copy cannot stand for.
        CEdge* edge;      // drawn: the relation or its copy
        CEdge* relation;  // of the file graph
        int pen;
        bool highlighted;
        QRect box;
    };
    std::vector<Line> lines;
    // Lines and fileEdgeOfCopy hold the addresses of these copies. A deque keeps them valid as it
    // grows at the end; a vector would move its elements.
    std::deque<CEdge> copies;
    // The bends drawn on a copy are the file edge's: a drag moves those.
    std::map<const CEdge*, CEdge*> fileEdgeOfCopy;
    // Call it after the drawing has filled the map and before the list goes, or the map would keep
    // pointers to destroyed copies. Entries whose edge has no copy stay as they are.
    void PointBendsAtFileEdges(BendPointMap& bends) const {
        for (auto& [at, bend] : bends)
            if (auto it = fileEdgeOfCopy.find(bend.first); it != fileEdgeOfCopy.end()) bend.first = it->second;
    }
    std::vector<CGraphNode*> boxes;
    struct Symbol {
        CGraphNode* node;
        bool dim;
    };
    std::vector<Symbol> symbols;
    // The picture's tiles this list was drawn into, and for each tile the
    // lines and symbols that reach it, in drawing order.
    QSize picture;
    // The canvas part the picture showed. RedrawPictureTiles refuses the list once this differs
    // from the current one.
    QRect visible;
    std::vector<QRect> tiles;
    // The outer index is the tile, the inner values are positions in lines and symbols, in
    // ascending order.
    std::vector<std::vector<std::uint32_t>> linesOf, symbolsOf;
    // The render count of the picture drawn from it.
    int render = -1;
};

// Collects lines first, by passing the edges of the file graphs through ResolveRelation, then
// boxes and their symbols. Without a graph the list stays empty, which the drawing code accepts.
void file_relation_view::ListDrawing(DrawList& list, bool mark) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!graphPresent || !m_table || !g) return;
    for (auto& [fileKey, fileNode] : g->nodes) {
        CGraphAttribute* fg = GetFileGraph(fileKey);
        if (!fg) continue;
        for (auto& [source, edges] : fg->edges) {
            for (auto& e : edges->edges) {
                RelationEnds ends;
                if (!ResolveRelation(*g, *fg, *e, ends)) continue;
                CEdge* drawn = e;
                // A file edge without bends leaves the relation its own, so no copy is needed.
                if (ends.fileEdge && !ends.fileEdge->bends.empty()) {
                    CEdge& c = list.copies.emplace_back();
                    c.kinds = e->kinds;
                    c.source = e->source;
                    c.target = e->target;
                    c.flags = e->flags;
                    c.bends = ends.fileEdge->bends;
                    drawn = &c;
                    // The ends carry the file edge as const, but the bend map needs a pointer
                    // through which it can be changed.
                    list.fileEdgeOfCopy[&c] = const_cast<CEdge*>(ends.fileEdge);
                }
                const bool highlighted = IsRelationHighlighted(e);
                // Only the screen's drawing marks: a picture may be drawn on a worker.
                if (highlighted && mark) MarkRelationEnds(*ends.from, *ends.to);
                // The box is worked out from the drawn edge, so borrowed bends count in it; with
                // the relation's own bends the visibility test could drop a line that bends into
                // view.
                list.lines.push_back({ends.from, ends.to, drawn, e,
                                      FileRelationPen(*ends.from, *ends.to, ends.openB && ends.to != ends.boxB, e->kinds),
                                      highlighted, EdgeDrawingBox(*ends.from, *ends.to, *drawn, m_fLineWidth)});
            }
        }
    }
    const bool anyRemembered = g->findPosition != 0;
    for (auto& [key, n] : g->nodes) {
        // While findPosition is nonzero, folded-away boxes are left out except the one with that
        // key. At zero they all stay and are drawn faded. A box that is only hidden is not skipped
        // here.
        if ((n->flags & CGraphNode::kFoldedAway) && anyRemembered && g->findPosition != n->key) continue;
        list.boxes.push_back(n.get());
        if (!IsBoxOpened(*n)) continue;
        CGraphAttribute* fg = GetFileGraph(key);
        if (!fg) continue;
        // Symbols take their dimness from the box they sit in, not from their own flags.
        const bool dim = n->flags & kAway;
        for (auto& [sk, sym] : fg->nodes)
            if (!hideVariables || !sym->IsVariableKind()) list.symbols.push_back({sym.get(), dim});
    }
}

// A null index list means the whole set, otherwise only the given positions are drawn. Lines go
// first, then the translucent boxes over them, then symbols on top; another order would cover the
// symbols with their box's fill. Boxes have no index list, so each call tests them all against the
// visible part.
void file_relation_view::DrawListed(DrawTarget& t, const DrawList& list, const std::vector<std::uint32_t>* lines,
                                    const std::vector<std::uint32_t>* symbols) {
    const auto each = [](const auto& all, const std::vector<std::uint32_t>* some, auto use) {
        if (!some)
            for (const auto& item : all) use(item);
        else
            for (std::uint32_t i : *some) use(all[i]);
    };
    each(list.lines, lines, [&](const DrawList::Line& l) {
        if (Meets(t.visible, l.box)) DrawEdge(t, l.pen, l.from, l.to, l.edge, l.highlighted);
    });
    QPainter& p = *t.painter;
    for (CGraphNode* np : list.boxes) {
        const CGraphNode& n = *np;
        const double left = n.x - n.width * 0.5 + 100, top = n.y - n.height * 0.5 + 100;
        const QRectF box(left, top, n.width, n.height);
        if (!Meets(t.visible, box)) continue;
        const float op = (n.flags & kAway) ? m_fHiddenOpacity : 1.0f;
        QColor fill = (n.flags & CGraphNode::kSelected) ? focusedSourceFill : sourceFill;
        // The fade multiplies the colour's own alpha: a 0.25 fill at a hidden opacity of 0.4 ends
        // at 0.1.
        fill.setAlphaF(fill.alphaF() * op);
        const int entry = FileOutlineEntry(n.kind);
        // Entry 2 keeps its 0.2 outline even when the box is faded.
        const QColor outline = ToQColor(g_nodeFrameColors[entry], entry == 2 ? 0.2f : op);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 5, 5);
        p.setPen(QPen(outline, (n.flags & CGraphNode::kFolded) ? 10 : 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 5, 5);
        QColor ink = kLabelInk;
        ink.setAlphaF(op);
        p.setPen(ink);
        p.setFont(GraphNameFont(false, 16));
        // The label is centred in the top 24 units of the box.
        p.drawText(QRectF(QPointF(left, top), QPointF(box.right(), top + 24)), Qt::AlignCenter, FileLabel(n));
    }
    each(list.symbols, symbols, [&](const DrawList::Symbol& s) { DrawNode(t, s.node, false, s.dim); });
}

// Draws everything in one pass. recordBends governs both the refilling of m_bendPoints and the
// marking of line ends, so a target without it leaves the view's state alone. The list is local,
// hence the redirect of the bends before it is destroyed.
void file_relation_view::DrawNodesAndEdges(DrawTarget& t) {
    if (!t.painter || !graphPresent || !m_table || !GetGraphAttribute()) return;
    if (t.recordBends) m_bendPoints.clear();
    DrawList list;
    ListDrawing(list, t.recordBends);
    DrawListed(t, list, nullptr, nullptr);
    if (t.recordBends) list.PointBendsAtFileEdges(m_bendPoints);
}

namespace {

// Tiles of the cached picture, in pixels, row by row from its top left: a
// change of marks along a few long lines reaches few of them.
std::vector<QRect> PictureTiles(QSize picture) {
    // The last column and row are cut to what remains: a picture two and a half tiles wide has
    // three columns, the third half as wide. An empty picture has no tiles.
    constexpr int kTileWidth = file_relation_view::kTileWidth, kTileHeight = file_relation_view::kTileHeight;
    std::vector<QRect> tiles;
    for (int y = 0; y < picture.height(); y += kTileHeight)
        for (int x = 0; x < picture.width(); x += kTileWidth)
            tiles.emplace_back(x, y, std::min(kTileWidth, picture.width() - x), std::min(kTileHeight, picture.height() - y));
    return tiles;
}

}  // namespace

int file_relation_view::TileCount(QSize picture) {
    return static_cast<int>(PictureTiles(picture).size());
}

// Sorts lines and symbols into the tiles they reach, so that a tile is drawn without going through
// the full list. m_cache must already have the size of the picture to be drawn, as the tiles are
// cut from it.
void file_relation_view::BinTiles(DrawList& list, const QRect& visible) {
    list.picture = m_cache.size();
    list.visible = visible;
    list.tiles = PictureTiles(list.picture);
    const std::size_t count = list.tiles.size();
    list.linesOf.assign(count, {});
    list.symbolsOf.assign(count, {});
    // With no tiles the division by columns and kept.front() below would both be invalid.
    if (count == 0) return;
    std::vector<QRect> kept;
    for (const QRect& tile : list.tiles) kept.push_back(PicturePartKept(visible, tile, list.picture));
    // Rounded up so that a cut last column counts. The tiles form a full grid, so the division for
    // the rows leaves no remainder.
    const int columns = (list.picture.width() + kTileWidth - 1) / kTileWidth;
    const int rows = static_cast<int>(count) / columns;
    // The tiles whose kept rectangle a canvas rectangle meets, by the
    // columns and rows its pixels fall in and as many more each side as the
    // kept rectangles' growth spans.
    const double grown = (DrawingReach(m_fLineWidth) + 2) * zoom;
    // The slack only widens the search, since the kept rectangles are compared exactly afterwards.
    // If grown is 30 pixels and a tile 256 wide, it is ceil(0.12) + 1 = 2 columns on each side.
    const int slackX = static_cast<int>(std::ceil(grown / kTileWidth)) + 1;
    const int slackY = static_cast<int>(std::ceil(grown / kTileHeight)) + 1;
    const auto eachTile = [&](double l, double t, double r, double b, auto use) {
        // Floor, unlike a cast, puts a point just left of the picture in column -1 instead of 0.
        const auto column = [&](double x) { return static_cast<int>(std::floor((x - visible.left()) * zoom / kTileWidth)); };
        const auto row = [&](double y) { return static_cast<int>(std::floor((y - visible.top()) * zoom / kTileHeight)); };
        // A rectangle well outside the picture gives a first index beyond the last after clamping,
        // and the loops do not run.
        const int c0 = std::max(0, column(l) - slackX), c1 = std::min(columns - 1, column(r) + slackX);
        const int r0 = std::max(0, row(t) - slackY), r1 = std::min(rows - 1, row(b) + slackY);
        for (int y = r0; y <= r1; ++y)
            for (int x = c0; x <= c1; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * columns + x);
                const QRect& k = kept[i];
                if (r >= k.left() && l <= k.right() && b >= k.top() && t <= k.bottom()) use(i);
            }
    };
    // The wider reach is for the head and star around the target's box, the narrower one for the
    // line along its path.
    const int reach = DrawingReach(m_fLineWidth), body = LineReach(m_fLineWidth);
    const double top = kept.front().top() - body, bottom = kept.back().bottom() + body;
    // Holds the last line put into each tile. Pieces of one line often meet the same tile, and
    // this keeps its number from being entered twice; it works because a line is finished before
    // the next begins.
    std::vector<std::uint32_t> last(count, UINT32_MAX);
    for (std::uint32_t n = 0; n < list.lines.size(); ++n) {
        const DrawList::Line& line = list.lines[n];
        const auto add = [&](std::size_t i) {
            if (last[i] == n) return;
            last[i] = n;
            list.linesOf[i].push_back(n);
        };
        // A line draws along its path from centre to centre through the
        // bends, and its head and star by the target's box: a tile no part
        // of that comes near gets nothing of the line.
        const CGraphNode& to = *line.to;
        eachTile(to.x - to.width / 2 + 100 - reach, to.y - to.height / 2 + 100 - reach, to.x + to.width / 2 + 100 + reach,
                 to.y + to.height / 2 + 100 + reach, add);
        std::vector<QPointF> path{QPointF(line.from->x + 100, line.from->y + 100)};
        for (const GraphPoint& b : line.edge->bends) path.emplace_back(b.x + 100, b.y + 100);
        path.emplace_back(line.to->x + 100, line.to->y + 100);
        for (std::size_t s = 0; s + 1 < path.size(); ++s) {
            QPointF a = path[s], b = path[s + 1];
            // Only the part within the rows of the kept rectangles, piece
            // by piece of a tile's height, each piece's box.
            const double dy = b.y() - a.y();
            if (dy != 0) {
                // Shares of the segment at which it crosses the top and bottom limits; min and max
                // serve both directions. From y 0 to 400 with limits 100 and 200 they are 0.25 and
                // 0.5. With limits 500 and 600 the start is 1.25 and the end 1, so the segment is
                // skipped.
                const double ta = (top - a.y()) / dy, tb = (bottom - a.y()) / dy;
                const double t0 = std::max(0.0, std::min(ta, tb)), t1 = std::min(1.0, std::max(ta, tb));
                if (t0 > t1) continue;
                // Both new points are computed from the old a and b before either is assigned;
                // moving a first would shift b.
                std::tie(a, b) = std::pair(a + (b - a) * t0, a + (b - a) * t1);
            } else if (a.y() < top || a.y() > bottom) {
                continue;
            }
            const double rowsSpanned = std::abs(b.y() - a.y()) * zoom / kTileHeight;
            // The box around a long slanting line would meet many tiles the line never crosses,
            // while small boxes follow it closely. A span of 2.5 tiles gives 3 pieces, a
            // horizontal segment one.
            const int pieces = std::max(1, static_cast<int>(std::ceil(rowsSpanned)));
            for (int k = 0; k < pieces; ++k) {
                const QPointF p = a + (b - a) * (double(k) / pieces), q = a + (b - a) * (double(k + 1) / pieces);
                eachTile(std::min(p.x(), q.x()) - body, std::min(p.y(), q.y()) - body, std::max(p.x(), q.x()) + body,
                         std::max(p.y(), q.y()) + body, add);
            }
        }
    }
    for (std::uint32_t n = 0; n < list.symbols.size(); ++n) {
        const CGraphNode& s = *list.symbols[n].node;
        const QRectF box = QRectF(QPointF(s.x - s.width / 2 + 100, s.y - s.height / 2 + 100),
                                  QPointF(s.x + s.width / 2 + 100, s.y + s.height / 2 + 100));
        // One call per symbol visits a tile at most once, so no check for repeats is needed.
        eachTile(box.left(), box.top(), box.right(), box.bottom(), [&](std::size_t i) { list.symbolsOf[i].push_back(n); });
    }
}

// Needs m_drawn already binned. The index passed to the callback counts within the chosen tiles,
// so it goes through which to reach the tile's own lists.
void file_relation_view::DrawTiles(const DrawTarget& whole, QPoint origin, const std::vector<std::size_t>& which,
                                   bool keepBends) {
    DrawList& list = *m_drawn;
    std::vector<QRect> tiles;
    for (std::size_t i : which) tiles.push_back(list.tiles[i]);
    std::vector<BendPointMap> bends;
    DrawPictureParts(whole, origin, tiles, bends, [&](DrawTarget& t, std::size_t i) {
        DrawListed(t, list, &list.linesOf[which[i]], &list.symbolsOf[which[i]]);
    });
    // Ties the list to this render; once m_renderCount moves on by another way, RedrawPictureTiles
    // no longer accepts it.
    list.render = m_renderCount;
    // A partial redraw sees only the bends in its own tiles, and replacing the map with those
    // would lose the rest.
    if (!keepBends) return;
    m_bendPoints.clear();
    for (BendPointMap& b : bends) m_bendPoints.insert(b.begin(), b.end());
    list.PointBendsAtFileEdges(m_bendPoints);
}

// Lists, bins and draws in that order, as each step uses the result of the one before. The list
// stays in m_drawn for later redraws of single tiles.
void file_relation_view::DrawNodesAndEdgesInBands(const DrawTarget& whole, int, QPoint origin) {
    m_drawn = std::make_shared<DrawList>();
    ListDrawing(*m_drawn, whole.recordBends);
    BinTiles(*m_drawn, whole.visible);
    std::vector<std::size_t> all(m_drawn->tiles.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    DrawTiles(whole, origin, all, whole.recordBends);
}

// From here until the next full drawing in tiles RedrawPictureTiles returns false. The list must
// go before the nodes and edges it points to.
void file_relation_view::ForgetDrawing() { m_drawn.reset(); }

// Repaints only the tiles that meets accepts, given in canvas units. False means the kept list
// does not fit the current picture and nothing was changed; true is also returned when no tile was
// touched.
bool file_relation_view::RedrawPictureTiles(const std::function<bool(const QRect& kept)>& meets) {
    const QSize c = ClientSize();
    const QPoint m = CacheMargin();
    // Only the picture of tiles last drawn, at the zoom and size it was drawn for.
    if (!drawInBands || !graphPresent || !m_table || !m_drawn || m_drawn->render != m_renderCount ||
        m_bShowOverlayPath || m_fRenderedZoom != zoom || m_drawn->picture != m_cache.size() ||
        m_drawn->visible != m_rcVisible || m_cache.size() != QSize(c.width() + 2 * m.x(), c.height() + 2 * m.y()))
        return false;
    DrawList& list = *m_drawn;
    // Only the marks have changed since: the lines' highlights again, their ends marked as a drawing marks them.
    for (DrawList::Line& l : list.lines) {
        l.highlighted = IsRelationHighlighted(l.relation);
        if (l.highlighted) MarkRelationEnds(*l.from, *l.to);
    }
    // A tile is drawn again when the change reaches its own pixels (canvas
    // units, a unit more each side for the truncations).
    std::vector<std::size_t> which;
    for (std::size_t i = 0; i < list.tiles.size(); ++i) {
        const QRect& tile = list.tiles[i];
        // Tile pixels become canvas units by dividing by the zoom. At zoom 2, with the visible
        // part starting at 10, a tile from pixel 512 and 256 wide spans 10 + 256 - 1 = 265 to 10 +
        // 384 + 1 = 395.
        const QRect own(QPoint(m_rcVisible.left() + static_cast<int>(tile.left() / zoom) - 1,
                               m_rcVisible.top() + static_cast<int>(tile.top() / zoom) - 1),
                        QPoint(m_rcVisible.left() + static_cast<int>((tile.x() + tile.width()) / zoom) + 1,
                               m_rcVisible.top() + static_cast<int>((tile.y() + tile.height()) / zoom) + 1));
        if (meets(own)) which.push_back(i);
    }
    // Raised before DrawTiles, which stores the new value in the list; the other way round the
    // list would be out of date at once.
    ++m_renderCount;
    m_redrawnTiles += static_cast<int>(which.size());
    const DrawTarget whole{nullptr, 0, m_rcVisible, true};
    DrawTiles(whole, QPoint(m_nRenderedOffsetX, m_nRenderedOffsetY) + m, which, false);
    return true;
}

// Mode 1 renders the window's view at its scroll and zoom; other modes render one part of the
// whole graph, unscaled, chosen by row and column.
QImage file_relation_view::RenderGraph(int row, int column, const std::vector<std::uint64_t>&, int mode) {
    // A tile count of zero is taken as one. A graph 1900 wide in 4 tiles gives (1900 + 100) / 4 =
    // 500, and column 2 then shifts the painter by -1050.
    const int tw = static_cast<int>((m_fGraphWidth + 100) / std::max(1, m_nTilesX));
    const int th = static_cast<int>((m_fGraphHeight + 100) / std::max(1, m_nTilesY));
    const QSize size = mode == 1 ? ClientSize() : QSize(tw, th);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return image;
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (mode == 1) {
        p.translate(scrollX, scrollY);
        p.scale(zoom, zoom);
    } else {
        p.translate(-(column * tw) - 50, -(row * th) - 50);
    }
    // A target of its own: the window may paint meanwhile.
    DrawTarget t{&p, 1, {}, false};
    // The visible part covers the whole graph rather than the requested one, and what falls
    // outside the image is clipped by the painter.
    t.visible = QRect(QPoint(0, 0), QPoint(static_cast<int>(m_fGraphWidth) + 100, static_cast<int>(m_fGraphHeight) + 100));
    if (m_table) DrawNodesAndEdges(t);
    return image;
}
