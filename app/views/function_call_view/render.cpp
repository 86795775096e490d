// The call graph view's drawing: the cached picture round the client area,
// the nodes and edges with their colours and marks, the selection's paths
// and the path overlay.
#include "views/kits/graph/render.h"
#include "framework/string_ids.h"
#include "views/kits/graph/render_parts.h"

#include "views/function_call_view/function_call_view.h"
#include "views/kits/graph/pictures.h"

#include "callgraph/impact_walks.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "project/project_manager.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include <QFont>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QSemaphore>
#include <QWidget>
#include <QThreadPool>
#include <QVarLengthArray>
#include <algorithm>
#include <any>
#include <atomic>
#include <cmath>
#include <thread>
#include <unordered_map>

using namespace graph_render;

bool function_call_view::IsComparison() const { return IsComparisonMode(); }

QPoint function_call_view::CacheMargin() const { return CacheMarginFor(ClientSize()); }

// Puts the cached picture on screen, then draws the drag and hover marks over it in client pixels.
// Throughout, a graph coordinate v appears at client position (v + 100) * zoom + scroll, the 100
// being the margin round the canvas.
void function_call_view::PaintGraph(QPainter& p) {
    const QSize c = ClientSize();
    const QRect client(QPoint(0, 0), c);
    if (!graphPresent) {
        p.fillRect(client, QColor(255, 245, 245));
        CGraphAttribute* g = GetGraphAttribute();
        // A null attribute counts as still being analysed; only an attribute that is there with an
        // empty node map gives the no-data text.
        QString text = LoadViewString(g && g->nodes.empty() ? str::kNoGraphData : str::kGraphAnalysing);
        // A layout that failed is no layout still under way: say so, and why.
        if (!m_strLayoutFailure.isEmpty() && !(g && g->nodes.empty()))
            text = LoadViewString(str::kLayoutFailed) + QLatin1Char('\n') + m_strLayoutFailure;
        p.setPen(Qt::black);
        // The right edge is at least 300, so a very narrow client clips the text instead of
        // squeezing it: a width of 1000 gives 996, a width of 250 gives 300.
        p.drawText(QRect(QPoint(4, 40), QPoint(c.width() > 304 ? c.width() - 4 : 300, 120)),
                   Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    // RenderAndUpdateScroll leaves this flag when the window was hidden. It is cleared before
    // rendering, so a picture that can't be made is not tried again at each paint.
    if (m_bRenderPending) {
        m_bRenderPending = false;
        RenderToBitmap();
    }
    if (m_cache.isNull()) {
        p.fillRect(client, QColor(255, 245, 245));
        return;
    }
    const QPoint margin = QPoint((m_cache.width() - c.width()) / 2, (m_cache.height() - c.height()) / 2);
    p.save();
    if (m_bLiveZoom && m_fRenderedZoom > 0) {
        // A live zoom stretches the old picture instead of rendering again. Rendered at zoom 0.5
        // with offset -100 and margin 200, canvas point 100 sits at picture pixel 150; at zoom 1,
        // s is 2 and the pixel lands at 300 + scrollX - 200 = 100 + scrollX, where a fresh drawing
        // would put it.
        const double s = zoom / m_fRenderedZoom;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setTransform(QTransform(s, 0, 0, s, scrollX - s * (m_nRenderedOffsetX + margin.x()),
                                  scrollY - s * (m_nRenderedOffsetY + margin.y())));
    } else {
        // Scrolling only shifts the picture by the scroll made since it was rendered: rendered at
        // -300 with margin 200 and now at -320, the shift is -220, which is 20 pixels further left
        // than before.
        p.translate(scrollX - m_nRenderedOffsetX - margin.x(), scrollY - m_nRenderedOffsetY - margin.y());
    }
    // Filled before the image is drawn, so the colour stays only where the shifted or shrunk
    // picture does not reach. The rectangle is nine client sizes each way, starting four before
    // the picture's corner.
    p.fillRect(QRect(QPoint(-c.width() * 4, -c.height() * 4), c * 9), kOutside);
    p.drawImage(0, 0, m_cache);
    p.restore();
    // From here on the painter is back in client pixels, so the 1.5 pen keeps its width at any
    // zoom. A node's x and y are its centre: x 50, width 80, zoom 0.5 and scroll 10 give a left
    // edge of 150 * 0.5 + 10 - 20 = 65.
    if (draggedNode) {
        const CGraphNode& n = *draggedNode;
        const QRectF r((n.x + 100) * zoom + scrollX - n.width * zoom / 2, (n.y + 100) * zoom + scrollY - n.height * zoom / 2,
                       n.width * zoom, n.height * zoom);
        const double radius = n.IsVariableKind() ? 0 : 0.3 * n.height * zoom;
        p.setPen(MakePen(ToQColor(g_nodeFrameColors[12]), 1.5, Stroke::Dotted));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
    }
    if (m_bDraggingBend && m_pBendEdge && m_nBendIndex < static_cast<int>(m_pBendEdge->bends.size())) {
        CGraphAttribute* g = GetGraphAttribute();
        auto& bends = m_pBendEdge->bends;
        // Painting itself hands the mouse position to the edge, through the inverse of the client
        // mapping: mouse 260, scroll 10 and zoom 0.5 give 500 - 100 = 400, which maps back to 260.
        // The dotted lines below read the bend after this call, so the order matters.
        MoveBendPoint(*m_pBendEdge, m_nBendIndex,
                      {static_cast<int>((m_ptMouse.x() - scrollX) / zoom - 100),
                       static_cast<int>((m_ptMouse.y() - scrollY) / zoom - 100)});
        auto client = [&](GraphPoint q) { return QPointF((q.x + 100) * zoom + scrollX, (q.y + 100) * zoom + scrollY); };
        // The end nodes are looked up by key at each paint; a key with no node gives a default
        // point rather than a null dereference.
        auto centre = [&](std::uint64_t key) {
            const CGraphNode* n = g ? g->FindNode(key) : nullptr;
            return n ? GraphPoint{n->x, n->y} : GraphPoint{};
        };
        // The neighbours of the dragged bend are the bends beside it; the first bend has the
        // source's centre before it and the last has the target's centre after it.
        const GraphPoint prev = m_nBendIndex > 0 ? bends[m_nBendIndex - 1] : centre(m_pBendEdge->source);
        const GraphPoint next = m_nBendIndex + 1 < static_cast<int>(bends.size()) ? bends[m_nBendIndex + 1]
                                                                                  : centre(m_pBendEdge->target);
        p.setPen(MakePen(ToQColor(g_nodeFrameColors[12]), 1.5, Stroke::Dotted));
        p.drawLine(client(prev), client(bends[m_nBendIndex]));
        p.drawLine(client(bends[m_nBendIndex]), client(next));
    }
    if (m_bBendHover && m_pBendEdge && m_nBendIndex < static_cast<int>(m_pBendEdge->bends.size())) {
        const GraphPoint q = m_pBendEdge->bends[m_nBendIndex];
        p.setPen(MakePen(ToQColor(g_nodeFrameColors[12]), 1.5, Stroke::Dotted));
        p.setBrush(Qt::NoBrush);
        // The radius scales with the zoom, so the ring covers the same five graph units round the
        // bend at any scale.
        p.drawEllipse(QPointF((q.x + 100) * zoom + scrollX, (q.y + 100) * zoom + scrollY), 5 * zoom, 5 * zoom);
    }
}

// Renders at once, or leaves the work to the next PaintGraph when the window is there but hidden
// and renderWhenShown is set. With no window at all it renders straight away.
void function_call_view::RenderAndUpdateScroll() {
    const QWidget* window = shownIn ? shownIn : m_pWindow;
    m_bRenderPending = graphPresent && renderWhenShown && window && !window->isVisible();
    if (graphPresent && !m_bRenderPending) RenderToBitmap();
    const QSize c = ClientSize();
    // The ranges are reported even when rendering was put off or there is no graph. Scroll offsets
    // are zero or negative as the view moves right and down, so they are negated into scroll bar
    // positions.
    if (onScrollRanges)
        onScrollRanges(static_cast<int>(m_fCanvasWidth * zoom), c.width(), -scrollX,
                       static_cast<int>(m_fCanvasHeight * zoom), c.height(), -scrollY);
}

// Redraws the cache for the current scroll and zoom: first nodes and edges, then the overlay path
// or the selection on top with a single painter. On a picture that can't be made it returns false
// before the render count and the recorded zoom and offsets change.
bool function_call_view::RenderToBitmap() {
    const QPoint m = CacheMargin();
    const QSize c = ClientSize();
    const QPoint origin = QPoint(scrollX, scrollY) + m;
    const QSizeF canvas(m_fCanvasWidth, m_fCanvasHeight);
    // In bands each band fills its own rows too: the first picture's pages
    // are first touched on all the band threads at once.
    const int bands = drawInBands && m_table ? DrawingBands(c.height() + 2 * m.y()) : 1;
    QPainter p;
    // With several bands the picture is only sized here and the painter p stays closed, because
    // the bands write the pixels through painters of their own. With one band, p is opened on the
    // whole picture now.
    if (bands > 1 ? !SizePicture(m_cache, QSize(c.width() + 2 * m.x(), c.height() + 2 * m.y()))
                  : !BeginCachePicture(m_cache, p, c, m, QPoint(scrollX, scrollY), zoom, canvas))
        return false;
    ++m_renderCount;
    const QSize size = m_cache.size();
    DrawTarget t{&p, 0, {}, true};
    if (m_table) {
        // Turns the picture's top left pixel into canvas units, the inverse of the painter's
        // mapping: scrollX -300, margin 200 and zoom 0.5 give -(-600 + 400) = 200. The terms are
        // truncated one by one, which PicturePartKept allows for.
        const int left = -(static_cast<int>(scrollX / zoom) + static_cast<int>(m.x() / zoom));
        const int top = -(static_cast<int>(scrollY / zoom) + static_cast<int>(m.y() / zoom));
        t.visible = VisibleRect(left, top, left + static_cast<int>(size.width() / zoom),
                                top + static_cast<int>(size.height() / zoom));
        m_rcVisible = t.visible;
        if (bands > 1) {
            DrawNodesAndEdgesInBands(t, bands, origin);
            // Opened only after every band has finished, so p never paints the picture at the same
            // time as a band's painter. The overlay and selection below need it.
            BeginPainter(p, m_cache, origin, zoom);
        } else {
            DrawNodesAndEdges(t);
        }
    }
    // The overlay path takes precedence: while it is shown, the selection's paths are not drawn.
    if (m_bShowOverlayPath)
        DrawOverlay(t, m_overlayPath, QRectF(QPointF(0, 0), canvas));
    else if (!selectedNodes.empty())
        DrawSelectedEdges(t, selectedNodes);
    p.end();
    // PaintGraph places the picture by these three values, so they must describe the state it was
    // drawn with, not a later one.
    m_fRenderedZoom = zoom;
    m_nRenderedOffsetX = scrollX;
    m_nRenderedOffsetY = scrollY;
    return true;
}

namespace {

// Bands of at least this many rows, a few per thread: a graph's lines crowd
// into some rows of the picture, and threads done with an empty band take
// the next one.
constexpr int kMinBandRows = 128;
constexpr int kBandsPerThread = 4;

// hardware_concurrency may return 0 when the count is unknown; the clamp makes that one thread,
// and sixteen cores become eight.
int DrawingThreads() { return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8); }

// The band threads live as long as the process: their font and glyph
// caches are kept from one picture to the next.
QThreadPool& BandPool() {
    // The pool is left undeleted on purpose of its lifetime: its destructor, which would wait for
    // the threads, does not run at process exit. The static's initialisation is thread-safe.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setExpiryTimeout(-1);
        p->setMaxThreadCount(8);
        return p;
    }();
    return *pool;
}

}  // namespace

int function_call_view::DrawingBands(int rows) {
    // Integer division keeps each band at 128 rows or more: 1000 rows give 7 bands, and anything
    // under 256 gives 1, which makes RenderToBitmap draw without the pool.
    return std::clamp(rows / kMinBandRows, 1, kBandsPerThread * DrawingThreads());
}

// Draws the same picture as DrawNodesAndEdges, split into rows over the band threads. The lists
// are built on the calling thread and only read by the bands, so they need no lock, but the graph
// must not change until this returns.
void function_call_view::DrawNodesAndEdgesInBands(const DrawTarget& whole, int bands, QPoint origin) {
    const int width = m_cache.width(), height = m_cache.height();
    std::vector<QRect> rows;
    for (int i = 0; i < bands; ++i) {
        // Both bounds come from the same formula, so one band's end is the next one's start and
        // the remainder is spread: height 1000 in 7 bands splits at 142, 285, 428 and so on up to
        // 1000, with no gap or overlap.
        const int y0 = height * i / bands, y1 = height * (i + 1) / bands;
        rows.emplace_back(0, y0, width, y1 - y0);
    }
    // What every band goes through, found once: the nodes drawn and the
    // edges drawn with their boxes, in the order of the whole drawing.
    CGraphAttribute* g = graphPresent ? GetGraphAttribute() : nullptr;
    struct Listed {
        CGraphNode *source, *target;
        CEdge* edge;
        EdgeBox box;
    };
    std::vector<Listed> edges;
    std::vector<CGraphNode*> nodes;
    std::unordered_map<std::uint64_t, CGraphNode*> byKey;
    const int reach = DrawingReach(m_fLineWidth);
    if (g) {
        byKey.reserve(g->nodes.size());
        nodes.reserve(g->nodes.size());
        for (auto& [key, n] : g->nodes) {
            // Every node is entered before the two filters below, so an edge's end can be found
            // even if the node itself is not drawn on its own. Which edges count is left to
            // ForEachDrawnEdge.
            byKey.emplace(key, n.get());
            if (hideVariables && n->IsVariableKind()) continue;
            if (m_table->IsSameAddressMember(n->key)) continue;
            nodes.push_back(n.get());
        }
        ForEachDrawnEdge(
            *g, hideVariables,
            [&](std::uint64_t key) {
                const auto it = byKey.find(key);
                return it == byKey.end() ? nullptr : it->second;
            },
            [&](CGraphNode* s, CGraphNode* d, CEdge* e) { edges.push_back({s, d, e, EdgeBoxOf(*s, *d, *e, reach)}); });
    }
    std::vector<BendPointMap> bends;
    DrawPictureParts(whole, origin, rows, bends, [&](DrawTarget& t, std::size_t) {
        // Edges come before nodes in each band, so that boxes cover the lines, as in the undivided
        // drawing. The stored box rejects edges outside the band without computing it again.
        for (const Listed& e : edges)
            if (Overlaps(t.visible, e.box.left, e.box.top, e.box.right, e.box.bottom))
                DrawEdge(t, EdgePen(*e.source, *e.target, *e.edge, 0), e.source, e.target, e.edge, false);
        for (CGraphNode* n : nodes) DrawNode(t, n, false, false);
    });
    // Merged only once all bands are done, since the map is not guarded. Insert keeps an entry
    // that is already there, so a bend recorded by two bands at the same point keeps the upper
    // band's entry.
    m_bendPoints.clear();
    for (BendPointMap& b : bends) m_bendPoints.insert(b.begin(), b.end());
}

// Gives the canvas rectangle whose contents can touch one part of the picture. With visible top
// 100 and zoom 0.5, a part of 143 rows from row 142 spans 384 to 670 before it is grown.
QRect function_call_view::PicturePartKept(const QRect& visible, const QRect& part, QSize picture) const {
    // What is drawn beside a box or past an edge's end (labels, loops,
    // stars, arrow heads) reaches into the next part: the kept rectangle
    // grows by that reach, and by two units for the truncations of both
    // rectangles; a side on the picture's left or right keeps the picture's.
    const int grow = DrawingReach(m_fLineWidth) + 2;
    const int left = part.left() == 0 ? visible.left() : visible.left() + static_cast<int>(part.left() / zoom) - grow;
    // Uses x + width because QRect::right() is one less than that, and the comparison with the
    // picture's width would fail for a part that reaches the edge.
    const int right = part.x() + part.width() == picture.width()
                          ? visible.right()
                          : visible.left() + static_cast<int>((part.x() + part.width()) / zoom) + grow;
    return VisibleRect(left, visible.top() + static_cast<int>(part.top() / zoom) - grow, right,
                       visible.top() + static_cast<int>((part.y() + part.height()) / zoom) + grow);
}

// Runs draw once for each part, on the pool and on the calling thread together, and returns when
// all are finished. Each part gets its own painter, kept rectangle and bend map, so the parts must
// not overlap in the picture.
void function_call_view::DrawPictureParts(const DrawTarget& whole, QPoint origin, const std::vector<QRect>& parts,
                                          std::vector<BendPointMap>& bends,
                                          const std::function<void(DrawTarget&, std::size_t)>& draw) {
    // Each part fills and paints its own pixels of the picture through an
    // image over them, with its pixels as its kept rectangle.
    uchar* bits = m_cache.bits();
    const qsizetype stride = m_cache.bytesPerLine();
    bends.assign(parts.size(), {});
    std::atomic<bool> failed{false};
    auto part = [&](std::size_t i) {
        try {
            const QRect& r = parts[i];
            // This image borrows the picture's memory, four bytes a pixel, and steps by the
            // picture's own stride so that its rows line up. It is declared before the painter and
            // so outlives it, also when draw throws.
            QImage pixels(bits + r.top() * stride + r.left() * 4, r.width(), r.height(), stride,
                          QImage::Format_ARGB32_Premultiplied);
            QPainter p;
            // Moving the origin back by the part's corner keeps everything at its place in the
            // picture: an origin of -100 becomes -242 for a band starting at row 142.
            BeginPictureRows(pixels, p, origin - r.topLeft(), zoom, QSizeF(m_fCanvasWidth, m_fCanvasHeight));
            DrawTarget t = whole;
            t.painter = &p;
            t.bends = &bends[i];
            t.visible = PicturePartKept(whole.visible, r, m_cache.size());
            draw(t, i);
        } catch (...) {
            failed = true;
        }
    };
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        // The atomic counter hands each index to exactly one thread; a thread that finishes early
        // simply takes the next part.
        for (std::size_t i; (i = next++) < parts.size();) part(i);
    };
    // One less than the threads wanted, because the calling thread works too: 7 parts on 8 threads
    // start 6 helpers. No parts gives -1, which starts none and is raised to 0 for the wait.
    const int helpers = std::min(static_cast<int>(parts.size()), DrawingThreads()) - 1;
    QSemaphore done;
    for (int i = 0; i < helpers; ++i)
        BandPool().start([&] {
            work();
            done.release();
        });
    work();
    // The jobs hold references to locals of this call, so it can't return until each helper has
    // released, even those that found no part left.
    done.acquire(std::max(0, helpers));
    if (failed) WriteLogSeverity(kLogInfo, "[function_call_view] RenderToBitmap: a part of the picture was not drawn");
}

// Mode 1 pages are the client area as seen; other modes cut the graph plus its 100 units of margin
// into tiles, one pixel per unit. A width of 1900 in 2 tiles gives pages 1000 wide, and a tile
// count of 0 is taken as 1.
QSize function_call_view::PageSize(int mode) const {
    if (mode == 1) return ClientSize();
    return QSize(static_cast<int>((m_fGraphWidth + 100) / std::max(1, m_nTilesX)),
                 static_cast<int>((m_fGraphHeight + 100) / std::max(1, m_nTilesY)));
}

// Lists what pages can show, edges first, then nodes, each with a box already grown by the drawing
// reach. Node items have a null edge and the node as source, which is how PaintPageRows tells them
// apart. The items point into the graph and are valid only while it stands.
std::vector<PageItem> function_call_view::CollectPageItems() {
    std::vector<PageItem> items;
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g) return items;
    const int reach = DrawingReach(m_fLineWidth);
    ForEachDrawnEdge(
        *g, hideVariables, [&](std::uint64_t key) { return g->FindNode(key); },
        [&](CGraphNode* s, CGraphNode* d, CEdge* e) {
            const EdgeBox b = EdgeBoxOf(*s, *d, *e, reach);
            items.push_back({s, d, e, QRect(QPoint(b.left, b.top), QPoint(b.right, b.bottom))});
        });
    // Unlike the screen, members of same-address groups are drawn too.
    for (auto& [key, n] : g->nodes) {
        if (hideVariables && n->IsVariableKind()) continue;
        const QRectF box = NodeBox(*n);
        items.push_back({n.get(), nullptr, nullptr,
                         VisibleRect(static_cast<int>(box.left()) - reach, static_cast<int>(box.top()) - reach,
                                     static_cast<int>(box.right()) + reach, static_cast<int>(box.bottom()) + reach)});
    }
    return items;
}

QRect function_call_view::PageRowsKept(int row, int column, int top, int count, int mode) const {
    const QSize page = PageSize(mode);
    QRectF r;
    if (mode == 1) {
        const double z = zoom > 0 ? zoom : 1;
        // The client mapping undone: scrollY -100, top 50 and zoom 0.5 put the strip's first row
        // at canvas unit 300, and 100 rows cover 200 units.
        r = QRectF(-scrollX / z, (top - scrollY) / z, page.width() / z, count / z);
    } else {
        // Tiles start 50 units into the canvas and rows equal units: row 1 of pages 1000 high with
        // top 200 begins at 1250.
        r = QRectF(column * page.width() + 50, row * page.height() + 50 + top, page.width(), count);
    }
    const int grow = DrawingReach(m_fLineWidth) + 2;
    return r.toAlignedRect().adjusted(-grow, -grow, grow, grow);
}

// Paints a strip of one page, where the image's first row is page row top. A negative used means
// all rows count; otherwise only that many get the background. With filled set, the caller has
// already laid the background.
void function_call_view::PaintPageRows(QImage& rows, int top, int row, int column, const std::vector<PageItem>& items,
                                       const std::vector<std::uint64_t>& overlay, int mode, int used, bool filled) {
    const QSize page = PageSize(mode);
    const int shown = used < 0 ? rows.height() : std::clamp(used, 0, rows.height());
    if (!filled && shown == rows.height()) {
        rows.fill(kBackground);
    } else if (!filled) {
        // An image over the strip's first rows only, sharing its memory, so the fill leaves the
        // rows after them untouched.
        QImage head(rows.bits(), rows.width(), shown, rows.bytesPerLine(), rows.format());
        head.fill(kBackground);
    }
    QPainter p(&rows);
    // Set before PlacePage so that the shift stays in page pixels and is not scaled by the zoom
    // set up there.
    p.translate(0, -top);
    PlacePage(p, mode, QPoint(scrollX, scrollY), zoom, row, column, page);
    // Its own kept rectangle and no bend recording: the screen may paint at
    // the same time, and other bands of the page on other threads. (The
    // items given already meet the page: those of the rows past its end
    // are not among them.)
    const QRect kept = PageRowsKept(row, column, top, rows.height(), mode);
    DrawTarget t{&p, 1, kept, false};
    for (const PageItem& i : items)
        if (i.edge && Overlaps(kept, i.box.left(), i.box.top(), i.box.right(), i.box.bottom()))
            DrawEdge(t, EdgePen(*i.source, *i.target, *i.edge, 0), i.source, i.target, i.edge, false);
    // Nodes only inside the graph's own rectangle.
    t.visible = kept.intersected(
        VisibleRect(0, 0, static_cast<int>(m_fGraphWidth) + 100, static_cast<int>(m_fGraphHeight) + 100));
    if (!t.visible.isEmpty())
        for (const PageItem& i : items)
            if (!i.edge && Overlaps(kept, i.box.left(), i.box.top(), i.box.right(), i.box.bottom()))
                DrawNode(t, i.source, false, false);
    if (!overlay.empty()) {
        // The narrowing may have left nothing, and the overlay's edges and nodes are tested
        // against the same rectangle, so it is put back for them.
        if (t.visible.isEmpty()) t.visible = kept;
        const QRectF r(QPointF(column * page.width() + 50, row * page.height() + 50),
                       QPointF((column + 1) * page.width() + 50, (row + 1) * page.height() + 50));
        DrawOverlay(t, overlay, r);
    }
}

QImage function_call_view::RenderGraph(int row, int column, const std::vector<std::uint64_t>& overlay, int mode) {
    QImage image = NewPagePicture(PageSize(mode));
    if (image.isNull()) return image;
    // A whole page is simply one strip starting at row 0. A null image, when the picture could not
    // be made, is handed back for the caller to test.
    PaintPageRows(image, 0, row, column, CollectPageItems(), overlay, mode);
    return image;
}

// The undivided drawing of the screen picture. Nodes follow the edges so that their boxes lie over
// the lines.
void function_call_view::DrawNodesAndEdges(DrawTarget& t) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!t.painter || !graphPresent || !m_table || !g) return;
    // DrawEdge adds the bends it draws, so old ones go first. A target that does not record leaves
    // the map of the screen alone.
    if (t.recordBends) (t.bends ? *t.bends : m_bendPoints).clear();
    DrawGraphEdges(t, *g);
    for (auto& [key, n] : g->nodes) {
        if (hideVariables && n->IsVariableKind()) continue;
        if (m_table->IsSameAddressMember(n->key)) continue;
        DrawNode(t, n.get(), false, false);
    }
}

void function_call_view::DrawGraphEdges(DrawTarget& t, CGraphAttribute& g) {
    ForEachDrawnEdge(
        g, hideVariables, [&](std::uint64_t key) { return g.FindNode(key); },
        [&](CGraphNode* s, CGraphNode* d, CEdge* e) { DrawEdge(t, EdgePen(*s, *d, *e, 0), s, d, e, false); });
}

void function_call_view::DrawSelfLoopAndStars(DrawTarget& t, const CGraphNode& n, const QRectF& box, float) {
    QPainter& p = *t.painter;
    const bool cmp = IsComparisonMode();
    // In a comparison, a loop with only the first flag is short-dashed, one with only the second
    // is solid with a star beside it, and one with both is solid without a star. Outside a
    // comparison either flag gives a plain solid loop.
    if (n.flags & (CGraphNode::kSelfCall1 | CGraphNode::kSelfCall2)) {
        const Stroke stroke = cmp && !(n.flags & CGraphNode::kSelfCall2) ? Stroke::ShortDash : Stroke::Solid;
        const QPainterPath loop = SelfLoopPath(box);
        if (!loop.isEmpty()) {
            p.setPen(MakePen(ToQColor(g_lineColors[12]), 2.0, stroke));
            p.setBrush(Qt::NoBrush);
            p.drawPath(loop);
        }
        if (cmp && !(n.flags & CGraphNode::kSelfCall1)) {
            p.setPen(Qt::NoPen);
            p.setBrush(kStar);
            p.drawPath(StarPath(box.right() + 10, box.top() + box.height() * 0.5 - 4, 8));
        }
    }
    if (cmp && (n.flags & CGraphNode::kDetectedOnlyIn2) && n.kind != 4 && n.kind != 5) {
        p.setPen(Qt::NoPen);
        p.setBrush(kMark);
        p.drawPath(StarPath(box.left(), box.top(), 15));
    }
}

void function_call_view::DrawNodeName(DrawTarget& t, const CGraphNode& n, const QRectF& box, const QColor& colour,
                                      bool bold) {
    QPainter& p = *t.painter;
    // Tested on the text's rows, not its box: unclipped names can run wider than the node, and a
    // strip that the glyphs miss is spared the text layout.
    if (!MeetsPicture(p, TextRowsAbove(n.y + 110, 16))) return;
    p.setFont(GraphNameFont(bold, 16));
    p.setPen(colour);
    // Bottom-aligned in the name band; the glyphs rise above it.
    p.drawText(QRectF(QPointF(box.left(), n.y + 100), QPointF(box.right(), n.y + 110)),
               Qt::AlignHCenter | Qt::AlignBottom | Qt::TextDontClip, n.GetName());
}

// Draws a node as it looks in the plain graph. With force, a folded-away node is drawn too and
// gets a dotted outline; fade draws it with the hidden opacity.
void function_call_view::DrawNode(DrawTarget& t, CGraphNode* node, bool force, bool fade) {
    if (!node || !t.painter) return;
    const CGraphNode& n = *node;
    if ((n.flags & CGraphNode::kFoldedAway) && !force) return;
    const QRectF box = NodeBox(n);
    if (!Overlaps(t.visible, box.left(), box.top(), box.right(), box.bottom())) return;
    QPainter& p = *t.painter;
    const int colour = NodeColorIndex(n.kind, 0);
    const int fill = (n.flags & (CGraphNode::kMarkSource | CGraphNode::kMarkTarget)) ? 25 : colour;
    const double radius = n.IsVariableKind() ? 0 : 0.3 * n.height;
    float fillOp = 1, frameOp = 1, textOp = 1;
    if ((n.flags & (CGraphNode::kFoldedAway | CGraphNode::kHidden)) || fade) fillOp = frameOp = textOp = m_fHiddenOpacity;
    // Comes after the hidden opacity and replaces it, so a node for which both hold gets these
    // values. The text stays stronger than the box to remain readable.
    if (IsComparisonMode() && ((n.flags & CGraphNode::kDetectedOnlyIn1) || n.kind == 2 || n.kind == 3)) {
        fillOp = frameOp = 0.3f;
        textOp = 0.5f;
    }
    double width = (n.flags & CGraphNode::kFolded) ? 10 : 1;
    QColor frameColour = ToQColor(g_nodeFrameColors[colour], frameOp);
    // The framed look wins over the folded one: its width 5 replaces 10 and its colour is drawn at
    // full opacity.
    if (n.flags & CGraphNode::kFramed) {
        frameColour = ToQColor(g_nodeFrameColors[26]);
        width = 5;
    }
    // The pen is centred on the outline, so half its width lies outside: a folded node's box grows
    // by 5 on each side. Only the box is skipped here, since the loop, name and label reach beyond
    // it.
    if (MeetsPicture(p, box.adjusted(-width / 2, -width / 2, width / 2, width / 2))) {
        p.setPen(Qt::NoPen);
        p.setBrush(ToQColor(g_nodeFillColors[fill], fillOp));
        p.drawRoundedRect(box, radius, radius);
        p.setPen(QPen(frameColour, width));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, radius, radius);
    }
    if (force) {
        p.setPen(MakePen(frameColour, 3.0, Stroke::Dotted));
        DrawNodeExtra(t, box, 3.0f);
    }
    DrawSelfLoopAndStars(t, n, box, 1);
    const GraphColor text = kText;
    DrawNodeName(t, n, box, ToQColor(text, textOp), false);
    if (m_bMainView && m_table && MeetsPicture(p, TextRowsAbove(box.top(), 14))) {
        QString label;
        const int kind = m_table->GetTBRLabel(n, label, false);
        if (kind != 0) {
            // A later test overrides an earlier one, so the node's kind decides over the label's
            // kind. A label kind of 0 draws nothing.
            GraphColor c = kind == 2 ? kLabelAlt : kText;
            if (n.kind == 4 || n.kind == 5 || n.kind == 17) c = kAddedLabel;
            if (n.kind == 2 || n.kind == 3 || n.kind == 18) c = kDeletedLabel;
            p.setFont(GraphNameFont(false, 14));
            p.setPen(ToQColor(c, textOp));
            p.drawText(QRectF(QPointF(box.right() - 15, box.top() - 20), QPointF(box.right() + 100, box.top())),
                       Qt::AlignLeft | Qt::AlignBottom | Qt::TextDontClip, label);
        }
    }
}

// Repaints a node of a path over the dimmed graph. A folded-away node is left out unless it is
// selected, and the hidden and framed looks of DrawNode do not apply here.
void function_call_view::DrawPathNode(DrawTarget& t, CGraphNode* node) {
    if (!node || !t.painter) return;
    const CGraphNode& n = *node;
    if ((n.flags & CGraphNode::kFoldedAway) && !(n.flags & CGraphNode::kSelected)) return;
    const QRectF box = NodeBox(n);
    if (!Overlaps(t.visible, box.left(), box.top(), box.right(), box.bottom())) return;
    QPainter& p = *t.painter;
    const int colour = NodeColorIndex(n.kind, 1);
    const double radius = n.IsVariableKind() ? 0 : 0.3 * n.height;
    float op = 1, textOp = 1;
    if (IsComparisonMode() && (n.flags & CGraphNode::kDetectedOnlyIn1)) op = 0.3f, textOp = 0.5f;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);  // the dimming underneath must not show through
    p.drawRoundedRect(box, radius, radius);
    p.setBrush(ToQColor(g_nodeFillColors[colour], op));
    p.drawRoundedRect(box, radius, radius);
    p.setPen(QPen(ToQColor(g_nodeFrameColors[colour], op), (n.flags & CGraphNode::kFolded) ? 10 : 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, radius, radius);
    DrawSelfLoopAndStars(t, n, box, 1);
    DrawNodeName(t, n, box, ToQColor(kText, textOp), false);
}

// Draws a selected node last, above the paths, with its own fill and a bold name. The frame
// follows the same rules as DrawNode, so a folded or framed node can still be told.
void function_call_view::DrawFocusNode(DrawTarget& t, CGraphNode* node) {
    if (!node || !t.painter) return;
    const CGraphNode& n = *node;
    if ((n.flags & CGraphNode::kFoldedAway) && !(n.flags & CGraphNode::kSelected)) return;
    const QRectF box = NodeBox(n);
    if (!Overlaps(t.visible, box.left(), box.top(), box.right(), box.bottom())) return;
    QPainter& p = *t.painter;
    const int colour = NodeColorIndex(n.kind, 0);
    // For kinds 0 to 7 the fill depends only on odd or even: kind 3 takes entry 10, kind 6 entry
    // 4. Other kinds take entry 0.
    const int fill = (n.kind >= 0 && n.kind <= 7) ? (n.kind % 2 ? 10 : 4) : 0;
    const double radius = n.IsVariableKind() ? 0 : 0.3 * n.height;
    float op = 1, textOp = 1;
    if (IsComparisonMode() && (n.flags & CGraphNode::kDetectedOnlyIn1)) op = 0.3f, textOp = 0.5f;
    QColor frameColour = ToQColor(g_nodeFrameColors[colour], op);
    double width = (n.flags & CGraphNode::kFolded) ? 10 : 1;
    if (n.flags & CGraphNode::kFramed) {
        frameColour = ToQColor(g_nodeFrameColors[26]);
        width = 5;
    }
    p.setPen(Qt::NoPen);
    // White goes under the fill because a comparison may draw it at 0.3, which would let the
    // dimmed picture show.
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, radius, radius);
    p.setBrush(ToQColor(g_nodeFillColors[fill], op));
    p.drawRoundedRect(box, radius, radius);
    p.setPen(QPen(frameColour, width));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, radius, radius);
    DrawSelfLoopAndStars(t, n, box, 1);
    DrawNodeName(t, n, box, ToQColor(kFocusText, textOp), true);
}

// Draws one edge from box to box through its bends, then its arrow head. It may run on several
// threads at once, so it writes only to the target, and to m_bendPoints only when the target
// records bends without a map of its own.
void function_call_view::DrawEdge(DrawTarget& t, int pen, CGraphNode* source, CGraphNode* target, CEdge* edge,
                                  bool emphasis) {
    if (!t.painter || !source || !target || !edge) return;
    // Nodes on the same spot give a line with no direction to clip or to turn an arrow by.
    if (source->x == target->x && source->y == target->y) return;
    {
        // Most edges of a large graph miss the kept rectangle: the box round
        // both nodes and the bends, grown by what the arrow head, star and
        // widest pen reach, rules them out before any pen or point work.
        const EdgeBox box = EdgeBoxOf(*source, *target, *edge, DrawingReach(m_fLineWidth));
        if (!Overlaps(t.visible, box.left, box.top, box.right, box.bottom)) return;
    }
    QPainter& p = *t.painter;
    const QPointF cS(source->x + kMargin, source->y + kMargin), cT(target->x + kMargin, target->y + kMargin);
    QColor colour = ToQColor(g_lineColors[std::clamp(pen, 0, kLineColorCount - 1)]);
    Stroke stroke = Stroke::Solid;
    bool doubled = m_bMainView && m_table && m_table->IsRelatedInBuilds(*source, *target);
    const bool cmp = IsComparisonMode();
    // Only the two bits of 0x18 matter: 0x08 alone dashes the edge, 0x10 alone leads to the star
    // further down, and both or neither leave it plain. Dashing also rules out the doubled line.
    if (cmp && (edge->flags & 0x18) == 0x08) {
        if (pen == 0) colour = ToQColor(g_lineColors[7]);
        stroke = emphasis ? Stroke::ShortDash : Stroke::Dashed;
        doubled = false;
    }
    if (ProjectMode.load() == ZEP_MODE_ANALYZE && (edge->flags & CEdge::kFaded)) colour.setAlphaF(0.2f);
    const std::size_t n = edge->bends.size();
    // On the stack for the usual few bends: an edge is drawn once a band.
    QVarLengthArray<QPointF, 32> pts(static_cast<qsizetype>(n + 2));
    // The line leaves the source towards the first bend, or towards the target if there are none.
    // Aiming at the target's centre despite a bend would start it at the wrong point of the box.
    const QPointF first = n ? QPointF(edge->bends[0].x + kMargin, edge->bends[0].y + kMargin) : cT;
    pts[0] = ClipLineToBox(first, cS, source->width, source->height);
    pts[n + 1] = cT;
    double width = m_fLineWidth;
    if (emphasis) {
        width = 5;
        if (pen == 0) colour = kEmphasis;
    }
    const QPen linePen = MakePen(colour, width, stroke);
    p.setPen(linePen);
    for (std::size_t i = 0; i < n; ++i) {
        pts[i + 1] = QPointF(edge->bends[i].x + kMargin, edge->bends[i].y + kMargin);
        if (SegmentVisible(t.visible, pts[i], pts[i + 1])) {
            DrawClippedLine(p, t.visible, pts[i], pts[i + 1]);
            // A bend is recorded when the segment leading to it is visible, keyed by its stored
            // position without the margin. If two edges bend at the same point, the one drawn
            // later holds the entry.
            if (t.recordBends)
                (t.bends ? *t.bends : m_bendPoints)[{edge->bends[i].x, edge->bends[i].y}] = {edge, static_cast<int>(i)};
        }
    }
    // The last segment runs from the last bend, or from the source's box when there are no bends,
    // since pts[0] is then pts[n].
    const QPointF end = ClipLineToBox(pts[n], cT, target->width, target->height);
    if (t.set != 1 && !SegmentVisible(t.visible, pts[n], end)) return;
    if (doubled) {
        p.setPen(MakePen(colour, 4.0, stroke));
        DrawClippedLine(p, t.visible, pts[n], ClipLineToBox(pts[n], cT, target->width + 5, target->height + 5));
        p.setPen(MakePen(kBackground, 1.5, stroke));
        DrawClippedLine(p, t.visible, pts[n], end);
    } else {
        DrawClippedLine(p, t.visible, pts[n], end);
    }
    // The head and its star lie near the end: out of the kept rectangle
    // they would only be clipped away.
    const int reach = DrawingReach(m_fLineWidth);
    if (!Overlaps(t.visible, end.x() - reach, end.y() - reach, end.x() + reach, end.y() + reach)) return;
    // Adding half a turn makes the angle point back along the line. For an edge running right,
    // theta is about pi, so both strokes of the head start to the left of its tip.
    const double theta = std::atan2(end.y() - pts[n].y(), end.x() - pts[n].x()) + 3.1415;
    if (cmp && (edge->flags & 0x18) == 0x10 && target->kind != 4 && target->kind != 5 && target->kind != 17 &&
        source->kind != 4 && source->kind != 17 &&
        !((source->flags | target->flags) & CGraphNode::kDetectedOnlyIn2)) {
        p.setPen(Qt::NoPen);
        p.setBrush(kStar);
        p.drawPath(StarPath(end.x() + 20 * std::cos(theta + kArrowAngle), end.y() + 20 * std::sin(theta + kArrowAngle), 8));
        p.setBrush(Qt::NoBrush);
    }
    // A solid edge's head takes its line's own pen: no new pen to make and
    // compare for each edge a band draws.
    p.setPen(stroke == Stroke::Solid ? linePen : MakePen(colour, width, Stroke::Solid));
    const double half = width / 2;
    for (int j : {-1, 1}) {
        const QPointF q(end.x() + 12 * std::cos(theta + j * kArrowAngle), end.y() + 12 * std::sin(theta + j * kArrowAngle));
        if (q != end && MeetsPicture(p, QRectF(q, end).normalized().adjusted(-half, -half, half, half)))
            p.drawLine(q, end);
    }
}

// Paints in layers: the dimming, the path edges, the nodes on them, and the selected nodes on top.
// Without related highlighting only the selected nodes are redrawn and nothing is dimmed.
void function_call_view::DrawSelectedEdges(DrawTarget& t, std::vector<CGraphNode*> nodes) {
    if (nodes.empty() || !t.painter) return;
    CGraphAttribute* g = GetGraphAttribute();
    auto shown = [&](const CGraphNode* n) { return n && (!hideVariables || !n->IsVariableKind()); };
    if (m_bHighlightRelated && g) {
        t.painter->fillRect(QRectF(0, 0, m_fCanvasWidth, m_fCanvasHeight), kDim);
        Progress(0, static_cast<int>(nodes.size()));
        // Shared by all the walks, so an edge reached from several selected nodes, or both ways,
        // is drawn once. It also collects the nodes to repaint.
        PairSet pairs;
        const bool several = nodes.size() > 1;
        for (CGraphNode* n : nodes) {
            Progress(1, 1);
            if (!shown(n)) continue;
            WriteLogSeverity(kLogDebug, "SelectEdge[%s]", n->GetName().toUtf8().constData());
            // One selected node uses pen 5 towards callees and 6 towards callers; with several,
            // both use 7 and the walks pass it on without choosing a pen per edge.
            WalkCalleePaths(t, several ? 7 : 5, n, pairs, several);
            WalkCallerPaths(t, several ? 7 : 6, n, pairs, several);
        }
        Progress(2, static_cast<int>(nodes.size()));
        std::vector<std::uint64_t> ids;
        for (const auto& [a, b] : pairs) ids.push_back(a), ids.push_back(b);
        // Each node appears in a pair for every edge it is on, so duplicates are dropped: pairs
        // (1,2) and (2,3) give 1, 2, 3. A node drawn once also keeps translucent fills from
        // building up.
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        for (std::uint64_t id : ids) {
            // Selected nodes are skipped here as they get their focus look below.
            if (std::any_of(nodes.begin(), nodes.end(), [&](const CGraphNode* n) { return n && n->key == id; }))
                continue;
            DrawPathNode(t, g->FindNode(id));
        }
    }
    for (CGraphNode* n : nodes)
        if (shown(n)) DrawFocusNode(t, n);
}

namespace {

// One step of a path walk: the edge from source to target drawn once per
// pair, under the rules of the whole graph's drawing.
template <class Draw>
void PathEdge(CGraphAttribute* g, CGraphNode* source, CGraphNode* target, bool hideVariables,
              function_call_view::PairSet& pairs, Draw draw) {
    // The pair is ordered, so two functions calling each other give two edges.
    const auto pair = std::make_pair(source->key, target->key);
    if (pairs.count(pair)) return;
    if (hideVariables && (source->IsVariableKind() || target->IsVariableKind())) return;
    auto list = g->edges.find(source->key);
    if (list == g->edges.end()) return;
    CEdge* e = list->second->FindEdgeToNode(target->key);
    if (!e) return;
    if (!((source->flags | target->flags) & (CGraphNode::kFoldedAway | CGraphNode::kHidden)) &&
        !(source->flags & CGraphNode::kFolded))
        draw(e);
    // Also entered when folding or hiding kept the edge from being drawn: it isn't looked up
    // again, and its ends still count as nodes of the path.
    pairs.insert(pair);
}

}  // namespace

// Both walks keep their own stack of (node, depth, next link) so that deep
// graphs cannot exhaust the thread's stack; the order is that of a walk
// descending at each link.
static void WalkPaths(function_call_view& v, DrawTarget& t, CGraphAttribute* g, int pen, CGraphNode* start,
                      function_call_view::PairSet& pairs, bool several, bool callees, int limit,
                      std::set<CGraphNode*>& visited, bool hideVariables) {
    struct Frame {
        CGraphNode* node;
        int depth;
        std::size_t next;
    };
    std::vector<Frame> stack;
    auto enter = [&](CGraphNode* n, int depth) {
        // A negative limit means no limit. Edges are drawn before the far node is entered, so a
        // limit of 1 draws the start's own links and goes no further, while 0 draws nothing.
        if (limit >= 0 && depth >= limit) return;
        // Each node is expanded once, which ends the walk on cycles. An edge back to a visited
        // node is still drawn, as that happens before this test.
        if (!visited.insert(n).second) return;
        stack.push_back({n, depth, 0});
    };
    enter(start, 0);
    while (!stack.empty()) {
        Frame& f = stack.back();
        const auto& links = callees ? f.node->callees : f.node->callers;
        if (f.next >= links.size()) {
            stack.pop_back();
            continue;
        }
        // The index moves on before anything is pushed, so the walk resumes at the following link
        // when it comes back to this node.
        CGraphNode* linked = links[f.next++].node;
        if (!linked || (hideVariables && linked->IsVariableKind())) continue;
        // Edges are stored from caller to callee, so on the way up the linked node becomes the
        // source.
        CGraphNode* s = callees ? f.node : linked;
        CGraphNode* d = callees ? linked : f.node;
        PathEdge(g, s, d, hideVariables, pairs, [&](CEdge* e) {
            v.DrawEdge(t, several ? pen : EdgePen(*s, *d, *e, pen), s, d, e, false);
        });
        const int depth = f.depth + 1;
        enter(linked, depth);  // may reallocate: f is not used after this
    }
}

void function_call_view::WalkCalleePaths(DrawTarget& t, int pen, CGraphNode* node, PairSet& pairs, bool several) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g || !node) return;
    // Cleared for each walk, unlike pairs: another selected node must be able to pass through
    // nodes an earlier walk reached. Being a member, the set serves one walk at a time.
    m_walkVisited.clear();
    // An override of -2 means there is none and the view's own depth holds; an override of -1
    // therefore counts as a real value, and means no limit.
    const int limit = m_nDepthOverrideCallee != -2 ? m_nDepthOverrideCallee : m_nDrawDepthCallee;
    WalkPaths(*this, t, g, pen, node, pairs, several, true, limit, m_walkVisited, hideVariables);
}

void function_call_view::WalkCallerPaths(DrawTarget& t, int pen, CGraphNode* node, PairSet& pairs, bool several) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g || !node) return;
    m_walkVisited.clear();
    // The callers have their own override and depth, so the two directions can reach differently
    // far.
    const int limit = m_nDepthOverrideCaller != -2 ? m_nDepthOverrideCaller : m_nDrawDepthCaller;
    WalkPaths(*this, t, g, pen, node, pairs, several, false, limit, m_walkVisited, hideVariables);
}

// Dims rect and draws the path over it, edges before nodes. It keeps its pairs in a local set and
// uses no walk state, which lets page strips draw it beside the screen.
void function_call_view::DrawOverlay(DrawTarget& t, const std::vector<std::uint64_t>& ids, const QRectF& rect) {
    if (!t.painter) return;
    t.painter->fillRect(rect, kDim);
    PairSet pairs;
    DrawPathEdges(t, 5, ids, pairs, false);
    CGraphAttribute* g = GetGraphAttribute();
    if (!g) return;
    // An id with no node in the graph gives null, which DrawPathNode ignores.
    for (std::uint64_t id : ids) DrawPathNode(t, g->FindNode(id));
}

void function_call_view::DrawPathEdges(DrawTarget& t, int pen, const std::vector<std::uint64_t>& ids, PairSet& pairs,
                                       bool several) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g) return;
    // Joins each id to the next: 3, 8, 5 gives the edges 3 to 8 and 8 to 5. Writing i + 1 < size
    // keeps an empty list from wrapping round, as size() - 1 would.
    for (std::size_t i = 0; i + 1 < ids.size(); ++i) {
        CGraphNode* s = g->FindNode(ids[i]);
        CGraphNode* d = g->FindNode(ids[i + 1]);
        // An id missing from the graph leaves a gap in the path; the remaining steps are still
        // drawn.
        if (!s || !d) continue;
        PathEdge(g, s, d, hideVariables, pairs,
                 [&](CEdge* e) { DrawEdge(t, several ? pen : EdgePen(*s, *d, *e, pen), s, d, e, false); });
    }
}

QString function_call_view::LoadViewString(unsigned id) { return LoadTermString(id); }

void function_call_view::ReloadGraphColors() { LoadGraphColorOptions(); }
