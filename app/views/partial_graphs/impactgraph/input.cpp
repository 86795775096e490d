// Mouse, wheel, scroll bars and timers of the impact graph view: moving
// nodes and bends, panning, the wheel zoom with its preview and confirm
// pop-up, Shift multi-selection, the node tip and the metrics pop-up.
#include "views/partial_graphs/impactgraph/impact_view.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "core/zep_state_machine.h"
#include "views/kits/graph/popups.h"
#include "views/kits/graph/render.h"
#include "views/kits/metrics/metrics_manager.h"
#include "views/kits/metrics/metrics_popup.h"
#include "views/kits/metrics/metrics_popup_text.h"
#include "views/kits/graph/view_timers.h"

#include <QGuiApplication>
#include <QWidget>

#include <cmath>

namespace {

// OnTimer tells the two timers apart by these ids. Wheel steps arm the zoom-end timer for 350 ms,
// and mouse moves without a button arm the rest timer for 500 ms.
constexpr int kTimerZoomEnd = 123;
constexpr int kTimerRest = 222;

bool Comparing() { return ProjectMode.load() == ZEP_MODE_COMPARE; }

}  // namespace

// With no m_timers this does nothing, so neither the node tip nor the timed end of a zoom preview
// comes up.
void function_call_view2::StartTimer(int id, int ms) {
    if (m_timers) m_timers->Start(id, ms);
}
void function_call_view2::KillTimer(int id) {
    if (m_timers) m_timers->Kill(id);
}

// Inverse of client = (graph + 100) * zoom + scroll, the form OnTimer and ShowNodeTip use, so the
// 100 unit margin must stay equal in all three. With scrollX -50 and zoom 0.5, client x 100 gives
// (100 + 50) / 0.5 - 100 = 200. The casts cut toward zero.
QPoint function_call_view2::ClientToGraph(QPoint c) const {
    return QPoint(static_cast<int>((c.x() - scrollX) / zoom - 100), static_cast<int>((c.y() - scrollY) / zoom - 100));
}

// Decides which drag a press begins and leaves it in panning, bendDrag or draggedNode, which
// OnMouseMove and EndDrag then read. Ctrl is tested before Shift, so Ctrl+Shift never changes the
// selection.
void function_call_view2::OnLButtonDown(QPoint p, bool ctrl, bool shift) {
    if (!graphShown) return;
    KillTimer(kTimerRest);
    lastMouse = p;
    // During a zoom preview a press pans without any hit test, so nodes and bends cannot be
    // grabbed until the preview ends.
    if (zoomPreview && m_table) {
        panning = true;
        panStart = p;
        return;
    }
    CGraphAttribute* g = Graph();
    const QPoint gp = ClientToGraph(p);
    CGraphNode* node = g ? g->HitTestNode(gp.x(), gp.y(), false) : nullptr;
    if (ctrl || !node) {
        // bendHover comes from the rest timer, so a bend can be dragged only after the mouse has
        // rested on it. A bend lying over a node needs Ctrl, because a plain press there takes the
        // node.
        if (bendHover) {
            bendDrag = true;
        } else {
            panning = true;
            panStart = p;
            bendDrag = bendHover = false;
        }
        return;
    }
    // The kFramed flag and membership in multiSelection change together; ClearMultiSelection takes
    // the frames off by walking that list, so a framed node missing from it would keep its frame.
    if (shift) {
        auto it = std::find(multiSelection.begin(), multiSelection.end(), node);
        if (it != multiSelection.end()) {
            multiSelection.erase(it);
            node->flags &= ~CGraphNode::kFramed;
        } else {
            multiSelection.push_back(node);
            node->flags |= CGraphNode::kFramed;
        }
        RenderGraph();
        Redraw();
        return;
    }
    // Hidden and folded-away nodes are still found by the hit test but cannot be dragged; a press
    // on one pans as on empty ground.
    if (node->flags & (CGraphNode::kHidden | CGraphNode::kFoldedAway)) {
        panning = true;
        panStart = p;
        return;
    }
    draggedNode = node;
    // EndDrag compares the release point with dragStart to tell a click from a move, and falls
    // back to it when the drop is refused.
    dragStart = p;
    Redraw();
}

// With the button held, this continues the drag that OnLButtonDown began. Without it, it finishes
// a drag whose release did not arrive, then looks after the tip and the bend hover, and last arms
// the rest timer.
void function_call_view2::OnMouseMove(QPoint p, bool leftHeld) {
    if (!graphShown) return;
    if (leftHeld) {
        KillTimer(kTimerRest);
        if (draggedNode) {
            if (p != dragStart) {
                const QPoint gp = ClientToGraph(p);
                draggedNode->x = gp.x();
                draggedNode->y = gp.y();
            }
        } else if (panning) {
            // The scroll offsets grow by the step since the last event, so lastMouse has to be
            // updated after them. The scroll bars get the negated offsets, since scrollX falls as
            // the view moves right.
            scrollX += p.x() - lastMouse.x();
            scrollY += p.y() - lastMouse.y();
            bendHover = false;
            lastMouse = p;
            Redraw();
            if (onScrollRanges)
                onScrollRanges(static_cast<int>(canvasWidth * zoom), m_clientSize.width(), -scrollX,
                               static_cast<int>(canvasHeight * zoom), m_clientSize.height(), -scrollY);
            return;
        } else if (bendDrag) {
            lastMouse = p;
        }
        Redraw();
        return;
    }
    // A drag state still set while the button is up means OnLButtonUp was not called for it.
    // Rendering is left out during a zoom preview, as the end of the preview renders anyway.
    if (panning) {
        panning = false;
        if (!zoomPreview) {
            RenderGraph();
            Redraw();
        }
    } else if (draggedNode) {
        EndDrag(p);
    } else if (bendDrag) {
        bendDrag = false;
        if (!zoomPreview) {
            RenderGraph();
            Redraw();
        }
    }
    // While the tip is up it stays as long as the mouse is inside tipRect, the node's rectangle in
    // client pixels. The early return also keeps the rest timer from being armed, so the tip is
    // not built again.
    if (QWidget* tip = TipWindow(); tip && tip->isVisible()) {
        if (!tipRect.contains(p) || !QRect(QPoint(0, 0), m_clientSize).contains(p)) HideTip();
        return;
    }
    if (bendHover) {
        // OnTimer put lastMouse on the bend, so this is a square around the bend: with lastMouse.x
        // 200 it covers 195 to 204. Leaving lastMouse alone here keeps the square from drifting
        // with small moves.
        if (QRect(lastMouse - QPoint(5, 5), QSize(10, 10)).contains(p)) return;
        bendHover = false;
        Redraw();
    }
    lastMouse = p;
    StartTimer(kTimerRest, 500);
}

void function_call_view2::OnLButtonUp(QPoint p) { EndDrag(p); }

void function_call_view2::OnLButtonDblClk() {
    ClearMultiSelection();
    if (CGraphAttribute* g = Graph()) g->focusNode = nullptr;
}

// Ends whichever drag is active and is harmless when none is. Both the button release and
// OnMouseMove, when it finds the button already up, come here for a dragged node.
void function_call_view2::EndDrag(QPoint p) {
    if (draggedNode) {
        if (p != dragStart) {
            const QPoint gp = ClientToGraph(p);
            // A drop outside the canvas sends the node to the graph point under the original
            // press. Either way nodesMoved is set, which enables the reset of moved nodes in the
            // context menu.
            if (gp.x() < 0 || gp.x() > canvasWidth || gp.y() < 0 || gp.y() > canvasHeight) {
                const QPoint back = ClientToGraph(dragStart);
                draggedNode->x = back.x();
                draggedNode->y = back.y();
            }
            nodesMoved = true;
        }
        draggedNode = nullptr;
        RenderGraph();
    }
    if (panning) {
        // Short pans add up, and a new render is made only once the sum passes the cache margin on
        // one axis. With a margin of 200, a pan of 150 renders nothing, and another 100 the same
        // way makes 250 and does.
        panAccumulation += lastMouse - panStart;
        const QPoint m = CacheMarginFor(m_clientSize);
        if (!zoomPreview && (std::abs(panAccumulation.x()) > m.x() || std::abs(panAccumulation.y()) > m.y()))
            RenderGraph();
        panning = false;
    }
    if (bendDrag) {
        bendDrag = bendHover = false;
        RenderGraph();
    }
    Redraw();
}

// The node pointers are dereferenced here, so the selection must not outlive the graph's nodes.
void function_call_view2::ClearMultiSelection() {
    for (CGraphNode* n : multiSelection) n->flags &= ~CGraphNode::kFramed;
    multiSelection.clear();
    RenderGraph();
    Redraw();
}

// Zooms by a tenth per event between 0.002 and 3.0; any delta that is not negative zooms in. The
// picture is shown as a preview until the timer or the confirm pop-up ends it with a real render.
void function_call_view2::OnMouseWheel(int delta, QPoint p) {
    if (!graphShown) return;
    lastMouse = p;
    // Taken before zoom changes, as ClientToGraph uses the current zoom and scroll.
    wheelAnchor = ClientToGraph(p);
    const float old = zoom;
    if (delta < 0) {
        // Once the whole canvas fits in the client area on both axes, zooming out further is
        // refused.
        const bool fits = canvasWidth * zoom < m_clientSize.width() && canvasHeight * zoom < m_clientSize.height();
        if (fits || zoom <= 0.002f) return;
        zoom = std::max(zoom * 0.9f, 0.002f);
    } else {
        if (zoom >= 3.0f) return;
        zoom = std::min(zoom * 1.1f, 3.0f);
    }
    // Keeps the graph point under the mouse in place. With p.x 300, scrollX 100 and zoom going
    // from 1.0 to 1.1, scrollX becomes 300 - 200 * 1.1 = 80, and (300 - 80) / 1.1 is again 200.
    scrollX = static_cast<int>(p.x() - (p.x() - scrollX) * zoom / old);
    scrollY = static_cast<int>(p.y() - (p.y() - scrollY) * zoom / old);
    if (layoutReady) {
        zoomPreview = true;
        if (setSizeAllCursor) setSizeAllCursor(true);
        if (confirmZoomByButton) {
            if (window) {
                const QPoint screen = window->mapToGlobal(p);
                // The pop-up position follows the mouse only while it is inside the window;
                // otherwise the last one is kept.
                if (window->rect().contains(p)) zoomPopupPosition = screen;
            }
            HideTip();
            ShowZoomPopup();
        } else {
            StartTimer(kTimerZoomEnd, 350);
        }
    }
    Redraw();
}

// Both branches kill their timer first, so each arming has one effect.
void function_call_view2::OnTimer(int id) {
    if (id == kTimerRest) {
        KillTimer(kTimerRest);
        ShowNodeTip();
        bendHover = false;
        const QPoint gp = ClientToGraph(lastMouse);
        // Five screen pixels expressed in graph units, so the catch area looks the same at any
        // zoom: at zoom 0.5 it is 10 units.
        const int half = static_cast<int>(5 / zoom);
        if (const auto [edge, bend] = FindBendPoint(gp, half); edge) {
            hoveredEdge = edge;
            hoveredBend = bend;
            bendHover = true;
            const GraphPoint& b = edge->bends[static_cast<std::size_t>(bend)];
            // lastMouse is set to the bend's client position before moveCursor runs, so a mouse
            // move reported at that point falls inside the square OnMouseMove tests and the hover
            // is kept.
            lastMouse = QPoint(static_cast<int>((b.x + 100) * zoom + scrollX), static_cast<int>((b.y + 100) * zoom + scrollY));
            if (moveCursor) moveCursor(lastMouse);
        }
        Redraw();
    } else if (id == kTimerZoomEnd) {
        KillTimer(kTimerZoomEnd);
        zoomPreview = false;
        RenderGraph();
        Redraw();
        if (setSizeAllCursor) setSizeAllCursor(false);
    }
}

// Returns the bend within half units of p on both axes, or a null edge when there is none.
std::pair<CEdge*, int> function_call_view2::FindBendPoint(QPoint p, int half) const {
    // One pass over the drawn bends: an ordered index of every bend cost more
    // to build at each render than all the rests of the mouse look up.
    std::pair<CEdge*, int> found{nullptr, 0};
    GraphPoint best{};
    for (CEdge* e : bendEdges)
        for (std::size_t i = 0; i < e->bends.size(); ++i) {
            const GraphPoint& b = e->bends[i];
            if (std::abs(b.x - p.x()) > half || std::abs(b.y - p.y()) > half) continue;
            // Among several hits the one with the smallest x, then the smallest y, wins, not the
            // nearest: of (10, 5) and (8, 9) it is (8, 9). At equal coordinates the later bend
            // replaces the earlier one. The test on found.first is needed because best holds
            // nothing useful before the first hit.
            if (found.first && std::pair(b.x, b.y) > std::pair(best.x, best.y)) continue;
            found = {e, static_cast<int>(i)};
            best = b;
        }
    return found;
}

// Works on a position counted from 0 upward, the negative of the stored scroll offset. Moves only
// redraw; the costlier RenderGraph waits for code 8.
void function_call_view2::OnScroll(bool horizontal, int code, int track) {
    const int page = horizontal ? m_clientSize.width() : m_clientSize.height();
    // Zero when the content is smaller than the page. A canvas of 2000 at zoom 0.5 with a page of
    // 600 gives a limit of 400.
    const int limit = std::max(0, static_cast<int>((horizontal ? canvasWidth : canvasHeight) * zoom) - page);
    int pos = horizontal ? -scrollX : -scrollY;
    switch (code) {
    case 0: if (pos > 0) --pos; break;           // line up
    case 1: if (pos < limit) ++pos; break;       // line down
    case 2: pos = std::max(0, pos - page); break;  // page up
    case 3: pos = std::min(limit, pos + page); break;
    case 6: pos = 0; break;
    case 7: pos = limit; break;
    case 8:  // end of scroll
        RenderGraph();
        Redraw();
        return;
    // Other codes take track as it comes, without limiting it to the range, so the caller has to
    // supply a valid position.
    default: pos = track; break;
    }
    (horizontal ? scrollX : scrollY) = -pos;
    Redraw();
}

// The new size must be stored first, because the steps below it and the pop-up placement work from
// m_clientSize.
void function_call_view2::OnSize(QSize client) {
    m_clientSize = client;
    DiscardDeviceResources();
    CreateDeviceResources();
    // graphKey can carry kKeyBit60 as a marker on top of the node key, so the bit is taken off
    // before the node is looked for.
    if (firstLoadPending) CenterOnNode(keyHasBit60 ? (graphKey & ~kKeyBit60) : graphKey);
    RenderGraph();
    Redraw();
    CloseZoomPopup();
}

// ---- pop-ups ----

QWidget* function_call_view2::ZoomPopup() const { return m_popups->zoom.data(); }
QWidget* function_call_view2::TipWindow() const { return m_popups->tip.data(); }

void function_call_view2::ShowZoomPopup() {
    if (m_popups->zoom) return;
    m_popups->zoom = new GraphZoomPopup(this, window);
    // (-1, -1) stands for no position yet. For a client width of 800 and a pop-up of 200 the x
    // offset is 1001 / 2 = 500, which centres a pop-up whose right edge lies there. The position
    // is kept for the next pop-up.
    if (zoomPopupPosition == QPoint(-1, -1)) {
        const QPoint topLeft = window ? window->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
        zoomPopupPosition = QPoint((m_clientSize.width() + 1 + m_popups->zoom->width()) / 2 + topLeft.x(),
                                   (m_clientSize.height() + 1 + m_popups->zoom->height()) / 2 + topLeft.y());
    }
    m_popups->zoom->SetAnchor(zoomPopupPosition);
    ClampPopupToArea(m_popups->zoom, ClientArea(window, m_clientSize), zoomPopupPosition);
}

void function_call_view2::CloseZoomPopup() {
    if (QWidget* popup = ZoomPopup()) popup->close();
}

// The lambda ends the preview just as the zoom-end timer does. Its first test makes a second call
// do nothing once the preview is over.
int function_call_view2::OnPopupControlNotify(int code) {
    return HandleZoomPopupReport(code, m_popups->zoom, ClientArea(window, m_clientSize), zoomPopupPosition, [this] {
        if (!zoomPreview) return;
        zoomPreview = false;
        RenderGraph();
        Redraw();
        if (setSizeAllCursor) setSizeAllCursor(false);
    });
}

void function_call_view2::HideTip() {
    if (QWidget* tip = TipWindow()) tip->hide();
    tipRect = QRect();
}

// Builds the caller and callee lines of the tip. In compare mode the node kind decides whether the
// counts of the first build, the second or both appear.
QString function_call_view2::NodeTipText(const CGraphNode& n) const {
    QString l1 = LoadTermString(316), l2 = LoadTermString(317);
    // Labels are padded by their length in the local 8-bit encoding, not in characters. Where that
    // encoding uses two bytes for a full-width character, the byte count matches the columns it
    // fills.
    const auto ansiLength = [](const QString& s) { return static_cast<int>(s.toLocal8Bit().size()); };
    auto pad = [&](QString& s, int to) {
        while (ansiLength(s) < to) s += u' ';
    };
    const int longest = std::max(ansiLength(l1), ansiLength(l2));
    pad(l1, longest);
    pad(l2, longest);
    NodeEdgeCounts c;
    MetricsManager& m = MetricsManager::get_instance();
    m.CountNodeEdges(&n, c, 0);
    const bool cmp = Comparing();
    // The last argument selects the build, and its counts are read from value[0] or value[1]. c[0]
    // holds callers and c[1] callees.
    if (cmp) m.CountNodeEdges(&n, c, 1);
    const qint64 callers1 = c[0].value[0], callees1 = c[1].value[0];
    const qint64 callers2 = c[0].value[1], callees2 = c[1].value[1];
    const QString ideographic(QChar(0x3000));
    auto one = [](const QString& l, qint64 v) { return QStringLiteral("%1 : %2").arg(l).arg(v); };
    auto two = [&](qint64 a, qint64 b) { return one(l1, a) + u'\n' + one(l2, b); };
    if (!cmp) return n.IsVariableKind() ? one(l1, callers1) : two(callers1, callees1);
    switch (n.kind) {
    case 0:
    case 6: {
        const QString a = QString::number(callers2), b = QString::number(callees2);
        // Pads the second build's counts to a common width so the digits line up: 12 and 3 give
        // width 2, so the 3 gets one leading space. The first build's counts follow in brackets.
        const int w = static_cast<int>(std::max(a.size(), b.size()));
        // The nine strings fill %1 to %9 in a single call, which leaves %10 as the lowest marker
        // for the last arg.
        return QStringLiteral("%1 : %2%3%4[%5]\n%6 : %7%8%9[%10]")
            .arg(l1, QString(w - a.size(), u' '), a, ideographic, QString::number(callers1), l2,
                 QString(w - b.size(), u' '), b, ideographic)
            .arg(callees1);
    }
    case 1:
    case 7: return QStringLiteral("%1 : %2%3[%4]").arg(l1).arg(callers2).arg(ideographic).arg(callers1);
    case 3: return one(l1, callers1);
    case 4: return two(callers2, callees2);
    case 5: return one(l1, callers2);
    default: return two(callers1, callees1);
    }
}

// Runs when the mouse has rested. Nothing appears unless the option reads "True" in any letter
// case, and an open zoom pop-up suppresses the tip.
void function_call_view2::ShowNodeTip() {
    if (ProjectManager::Instance().GetOption(opt::kMetricsTips).compare(QLatin1String("True"), Qt::CaseInsensitive) != 0)
        return;
    if (!QRect(QPoint(0, 0), m_clientSize).contains(lastMouse)) {
        HideTip();
        return;
    }
    if (ZoomPopup()) return;
    CGraphAttribute* g = Graph();
    const QPoint gp = ClientToGraph(lastMouse);
    CGraphNode* n = g ? g->HitTestNode(gp.x(), gp.y(), false) : nullptr;
    if (!n) return;
    if (!m_popups->tip) m_popups->tip = new GraphTipWindow(window);
    m_popups->tip->SetText(n->GetName(), NodeTipText(*n));
    const QPoint at = (window ? window->mapToGlobal(lastMouse) : lastMouse) + QPoint(12, 12);
    m_popups->tip->move(at);
    m_popups->tip->show();
    // A node's x and y are its centre, so half the size is subtracted first. With x 200, width 80,
    // zoom 0.5 and scrollX -50, the left edge is (160 + 100) * 0.5 - 50 = 80 and the width 40.
    tipRect = QRect(QPoint(static_cast<int>((n->x - n->width / 2 + 100) * zoom + scrollX),
                           static_cast<int>((n->y - n->height / 2 + 100) * zoom + scrollY)),
                    QSize(static_cast<int>(n->width * zoom), static_cast<int>(n->height * zoom)));
}

// Gives one table normally and two in compare mode, one per build. Rows pair the count in the
// shown graph with that in the main graph; a graph that is absent counts as zeros.
std::vector<std::vector<function_call_view2::MetricsRow>> function_call_view2::GraphMetricsRows() const {
    const CGraphAttribute* g = Graph();
    const CGraphAttribute* whole = m_table ? m_table->MainGraph() : nullptr;
    const GraphCounters none{};
    const GraphCounters& a = g ? g->counters : none;
    const GraphCounters& w = whole ? whole->counters : none;
    using C = GraphCounters;
    auto rows = [&](int b, bool cmp) {
        std::vector<MetricsRow> r;
        // The same getter runs on both counter sets, so the two columns of a row cannot come from
        // different counters.
        auto add = [&](int id, auto value) { r.push_back({id, 1, value(a), value(w)}); };
        add(9027, [&](const C& c) { return c.classes[b][C::kMethods]; });
        add(9115, [&](const C& c) { return c.classes[b][C::kStaticMethods]; });
        if (cmp) {
            add(118, [&](const C& c) { return c.classes[b][C::kUndetectedMethods] + c.classes[b][C::kUndetectedStaticMethods]; });
            // This counter has no build index, so both compare tables show the same number.
            add(119, [&](const C& c) { return c.deletedFunctions; });
        }
        add(9029, [&](const C& c) { return c.classes[b][C::kFields]; });
        add(9116, [&](const C& c) { return c.classes[b][C::kStaticFields]; });
        add(252, [&](const C& c) { return c.relations[b]; });
        return r;
    };
    if (!Comparing()) return {rows(0, false)};
    return {rows(0, true), rows(1, true)};
}

bool function_call_view2::IsMetricsPopupVisible() const {
    return m_metricsWindow && m_metricsWindow->isVisible();
}

void function_call_view2::ShowGraphMetrics() {
    const auto tables = GraphMetricsRows();
    std::vector<std::vector<MetricsItem>> items;
    for (const auto& t : tables) {
        // The reference is good only until the next emplace_back, which may move the inner
        // vectors. For the same reason the addresses of items are taken after the loop.
        std::vector<MetricsItem>& out = items.emplace_back();
        for (const MetricsRow& r : t)
            out.push_back({r.stringId, 0, static_cast<std::int64_t>(r.impact), static_cast<std::int64_t>(r.whole)});
    }
    // The cast relies on m_metricsWindow holding nothing but a CGraphMetricsWnd.
    CGraphMetricsWnd* slot = static_cast<CGraphMetricsWnd*>(m_metricsWindow.data());
    CGraphMetricsWnd* shown = MetricsManager::get_instance().ShowMetricsPopup(
        slot, window, &items[0], items.size() > 1 ? &items[1] : nullptr, items.size() > 1 ? 2 : 0);
    m_metricsWindow = shown;
}
