// The mouse, the wheel zoom, dragging, finding and the node tip of the call
// graph view, as operations on client points; the window only forwards.
#include "views/function_call_view/function_call_view.h"
#include "framework/string_ids.h"
#include "views/kits/graph/render.h"

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "callgraph/impact_walks.h"
#include "project/project_manager.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "zp_program.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Timer ids that OnTimer tells apart. They must stay distinct from each other and from 125, which
// the same handler uses for repairing a restored layout.
constexpr int kTimerZoomEnd = 123;
constexpr int kTimerHover = 124;
// The wheel clamps zoom to this range. The conversions from client to graph points divide by zoom,
// so the lower limit has to stay above zero.
constexpr float kZoomMin = 0.002f;
constexpr float kZoomMax = 3.0f;

// The node's x and y are the centre of its box and the edges count as inside. Half sizes are
// truncated: a width of 51 gives 25, so x = 300 covers 275 to 325. The point must already have the
// margin of 100 taken off.
bool BoxContains(const CGraphNode& n, int gx, int gy) {
    const int hw = n.width / 2, hh = n.height / 2;
    return n.x - hw <= gx && gx <= n.x + hw && n.y - hh <= gy && gy <= n.y + hh;
}

}  // namespace

// Prefers the focus node, else the first entry in the node map. Solves client = (x + 100) * zoom +
// scroll for the middle of the window: width 800, x = 300 and zoom 0.5 give 400 - 200 = 200. It
// changes the scroll offsets without rendering, which is left to the caller.
void function_call_view::CenterOnFirstNode() {
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g) return;
    const CGraphNode* n = g->focusNode;
    if (!n && !g->nodes.empty()) n = g->nodes.begin()->second.get();
    if (!n) return;
    const QSize c = ClientSize();
    scrollX = static_cast<int>(c.width() / 2 - (n->x + 100) * zoom);
    scrollY = static_cast<int>(c.height() / 2 - (n->y + 100) * zoom);
}

// Moves the node so that its centre lies under the client point, the inverse of the drawing
// formula. With scrollX 200 and zoom 0.5, a pointer at 400 gives 200 / 0.5 - 100 = 300.
void function_call_view::ClientToGraph(CGraphNode& node, QPoint p) {
    node.x = static_cast<int>((p.x() - scrollX) / zoom) - 100;
    node.y = static_cast<int>((p.y() - scrollY) / zoom) - 100;
}

// Finishes whichever gesture is under way: a node drag, a pan or a bend drag, tested in that
// order. It is reached from the button release and also from OnMouseMove, when the pointer comes
// back with the button up.
void function_call_view::EndDrag(QPoint p) {
    m_ptLastMouse = p;
    if (draggedNode) {
        // A release on the press point is a plain click, so the node keeps its place and the
        // layout isn't marked as changed.
        if (p != m_ptDragStart) {
            // The margin of 100 stays in here, because the point is compared with the canvas size,
            // which counts from the canvas corner and not from node coordinates.
            const int gx = static_cast<int>((p.x() - scrollX) / zoom), gy = static_cast<int>((p.y() - scrollY) / zoom);
            const bool outside = gx < 0 || gx > m_fCanvasWidth || gy < 0 || gy > m_fCanvasHeight;
            // A drop off the canvas puts the node's centre back under the point where the button
            // went down.
            ClientToGraph(*draggedNode, outside ? m_ptDragStart : p);
            CGraphAttribute* g = GetGraphAttribute();
            if (g && !selectedNodes.empty()) g->findPosition = selectedNodes.front()->key;
            (filterOn ? changedSinceFiltered : changedSinceInitial) = true;
        }
        draggedNode = nullptr;
        RenderAndUpdateScroll();
        // A filtered layout isn't saved on a drop. After a save the framed flags are set again
        // from m_framedNodes, which keeps flag and list in agreement.
        if (!filterOn) {
            SaveLayout(currentLayoutPath());
            for (CGraphNode* n : m_framedNodes) n->flags |= CGraphNode::kFramed;
        }
    } else if (m_bPanning) {
        // The rendered picture reaches beyond the window by this margin, so a short pan can reuse
        // it. With a margin of 200, a shift of 150 needs no new picture and 201 does. During a
        // live zoom the rendering waits for the zoom to end.
        const QPoint margin = CacheMargin();
        const int px = scrollX - m_nRenderedOffsetX, py = scrollY - m_nRenderedOffsetY;
        if (!m_bLiveZoom && (std::abs(px) > margin.x() || std::abs(py) > margin.y())) RenderAndUpdateScroll();
        m_bPanning = false;
    } else if (m_bDraggingBend) {
        m_bDraggingBend = m_bBendHover = false;
        RenderAndUpdateScroll();
    }
    Redraw();
}

// Flags are removed through the lists before the lists are emptied, as the lists are what tells
// which nodes carry them. This touches the nodes, so they must still exist; ForgetNodePointers
// covers the other case.
void function_call_view::ClearSelection() {
    for (CGraphNode* n : m_framedNodes) n->flags &= ~CGraphNode::kFramed;
    m_framedNodes.clear();
    for (CGraphNode* n : selectedNodes) n->flags &= ~CGraphNode::kSelected;
    selectedNodes.clear();
    m_nDepthOverrideCallee = m_nDepthOverrideCaller = -2;
    m_pFindNode = nullptr;
    RenderAndUpdateScroll();
    Redraw();
}

// Drops the stored node and edge pointers without clearing any node flags through them, so the
// lists may already refer to nodes that are gone. Nothing is redrawn here.
void function_call_view::ForgetNodePointers() {
    DropEarlyReportPictures();
    selectedNodes.clear();
    m_framedNodes.clear();
    m_pFindNode = nullptr;
    draggedNode = nullptr;
    m_pBendEdge = nullptr;
    m_bendPoints.clear();
}

// An index outside the edge's bends is ignored, so a stale bend index changes nothing.
void function_call_view::MoveBendPoint(CEdge& edge, int index, GraphPoint p) {
    if (index >= 0 && index < static_cast<int>(edge.bends.size())) edge.bends[index] = p;
}

// Takes graph coordinates with the margin already removed. The model's last argument means the
// opposite of variablesToo, hence the negation. Without a graph the result is null.
CGraphNode* function_call_view::HitTestNode(int gx, int gy, bool variablesToo) {
    CGraphAttribute* g = GetGraphAttribute();
    return g ? g->HitTestNode(gx, gy, !variablesToo) : nullptr;
}

// The result tells whether source positions were obtained, not whether a node was hit: false can
// come with a node set. Callers that want the node must look at the pointer, which is null on a
// miss.
bool function_call_view::HitTestAtPoint(QPoint p, NodeSourcePosition& pos1, NodeSourcePosition& pos2,
                                        CGraphNode*& node) {
    node = nullptr;
    const int gx = static_cast<int>((p.x() - scrollX) / zoom - 100);
    const int gy = static_cast<int>((p.y() - scrollY) / zoom - 100);
    if (!m_table) return false;
    node = HitTestNode(gx, gy, !hideVariables);
    if (!node) return false;
    return NodeSourcePositions(m_table, *node, pos1, pos2);
}

// Replaces the contents of the output with the keys in selection order and returns their number.
int function_call_view::GetSelectedIds(std::vector<std::uint64_t>& out) const {
    out.clear();
    for (const CGraphNode* n : selectedNodes) out.push_back(n->key);
    return static_cast<int>(out.size());
}

// Appends one row for each node and returns the size of the whole vector, so rows the caller left
// in it are counted too. Without a graph it returns 0 and leaves the vector as it was.
int function_call_view::CollectNodeRows(std::vector<GraphNodeRow>& out) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g) return 0;
    for (auto& [key, n] : g->nodes) {
        GraphNodeRow r;
        r.symbolId1 = n->symbolId1;
        r.symbolId2 = n->symbolId2;
        r.nodeId = n->key;
        r.kind = n->kind;
        // The two flag words describe the node in build 1 and build 2. Kinds 2 and 3 set 2 in the
        // first word, 4 and 5 set 1 in the second, 6 and 7 set 4 in both, and other kinds leave
        // both at 0.
        r.flags1 = (n->kind == 2 || n->kind == 3) ? 2 : (n->kind == 6 || n->kind == 7) ? 4 : 0;
        r.flags2 = (n->kind == 4 || n->kind == 5) ? 1 : (n->kind == 6 || n->kind == 7) ? 4 : 0;
        const bool selected =
            std::any_of(selectedNodes.begin(), selectedNodes.end(), [&](const CGraphNode* s) { return s->key == n->key; });
        // Selection and path marks apply to both words alike. A selected, marked node of kind 6
        // ends with 4 | 0x10000 | 0x10 = 0x10014 in each.
        const std::uint32_t extra = (selected ? 0x10000u : 0u) |
                                    ((n->flags & (CGraphNode::kMarkSource | CGraphNode::kMarkTarget)) ? 0x10u : 0u);
        r.flags1 |= extra;
        r.flags2 |= extra;
        out.push_back(r);
    }
    return static_cast<int>(out.size());
}

bool function_call_view::HasRootPathAvoiding(CGraphNode* start, std::uint64_t excludedId, CGraphNode* excludedNode) {
    return Walks().HasRootPathAvoiding(start, excludedId, excludedNode);
}

// The walk state is created on first use and then kept, so its visited sets and memos last between
// calls and whoever starts a new walk must clear them. Depths and variable visibility are copied
// in on each call, so a changed setting reaches the next walk.
PathWalkState& function_call_view::Walks() {
    if (!m_walks) m_walks = std::make_unique<PathWalkState>(m_table);
    PathWalkState& w = *m_walks;
    w.markDepthCallee = m_nMarkDepthCallee;
    w.markDepthCaller = m_nMarkDepthCaller;
    w.drawDepthCallee = m_nDrawDepthCallee;
    w.drawDepthCaller = m_nDrawDepthCaller;
    w.depthOverrideCallee = m_nDepthOverrideCallee;
    w.depthOverrideCaller = m_nDepthOverrideCaller;
    w.showVariables = !hideVariables;
    return w;
}

// A null node is ignored and the bool has no effect. Marks gather in the shared walk state under
// impactKey until SelectNodesAndMarkPaths clears them.
void function_call_view::MarkNodePaths(CGraphNode* node, bool, std::uint64_t impactKey) {
    if (node) Walks().MarkNodePaths(node, impactKey);
}

// The walk takes the negation of keepReached. Without a folding node, key 0 and a null pointer are
// passed.
void function_call_view::MarkCalleeTree(NodeLink& link, bool fold, bool keepReached, CGraphNode* folded) {
    Walks().MarkCalleeTree(link, fold, !keepReached, folded ? folded->key : 0, folded);
}

// The find position is updated even if select is 0 or this isn't the main view; marking and
// notifications need both. With perNode, the selected nodes get separate results and
// notifications, otherwise they share one result under key 0.
void function_call_view::SelectNodesAndMarkPaths(int select, int perNode, int report) {
    CGraphAttribute* g = GetGraphAttribute();
    if (selectedNodes.empty()) return;
    if (m_table && g) g->findPosition = selectedNodes.front()->key;
    if (!m_bMainView) return;
    if (!select) return;
    PathWalkState& w = Walks();
    // Cleared before the walks so that earlier marks don't mix with this selection, and again
    // afterwards so that nothing remains for the next walk on the same state.
    auto clear = [&] {
        w.pathNodes1.clear();
        w.pathNodes2.clear();
        w.impactMemo.clear();
    };
    clear();
    if (perNode) {
        for (std::size_t i = 0; i < selectedNodes.size(); ++i) {
            CGraphNode* n = selectedNodes[i];
            // A search scope sets bit 60, which keeps the scoped result apart from the plain one
            // of the same node: key 5 becomes 0x1000000000000005. While restoring, the marking is
            // skipped but the notification still goes out.
            if (!m_bRestoring) MarkNodePaths(n, true, n->key | (m_pSearchScope ? 0x1000000000000000ULL : 0));
            PostNotificationTagCloudSelected(static_cast<int>(i), m_pSearchScope != nullptr);
        }
    } else {
        if (!m_bRestoring)
            for (CGraphNode* n : selectedNodes) {
                // Paths are marked from the leader of a same-address group where there is one,
                // because the members aren't treated as nodes of their own.
                CGraphNode* leader = m_table ? m_table->FindSameAddressLeader(n->key) : nullptr;
                MarkNodePaths(leader ? leader : n, true, 0);
            }
        PostNotificationTagCloudSelectedAll(report);
    }
    clear();
}

// ---- mouse ----

void function_call_view::OnLButtonDown(QPoint p, Qt::KeyboardModifiers keys) {
    m_bCenterPending = false;
    m_ptMouse = p;
    if (m_timers) m_timers->Kill(kTimerHover);
    // During a live zoom the press can only pan; nodes and bends aren't tested until the graph has
    // been rendered at the new scale.
    if (m_bLiveZoom && m_table) {
        m_bPanning = true;
        m_ptPanStart = p;
        return;
    }
    const int gx = static_cast<int>((p.x() - scrollX) / zoom - 100);
    const int gy = static_cast<int>((p.y() - scrollY) / zoom - 100);
    const bool ctrl = keys & Qt::ControlModifier, shift = keys & Qt::ShiftModifier;
    // The flag and m_framedNodes must change together, since ClearSelection and EndDrag work from
    // the list.
    auto toggleFrame = [&](CGraphNode* n) {
        if (n->flags & CGraphNode::kFramed) {
            n->flags &= ~CGraphNode::kFramed;
            m_framedNodes.erase(std::remove(m_framedNodes.begin(), m_framedNodes.end(), n), m_framedNodes.end());
        } else {
            n->flags |= CGraphNode::kFramed;
            m_framedNodes.push_back(n);
        }
        RenderAndUpdateScroll();
        Redraw();
    };
    auto startDrag = [&](CGraphNode* n) {
        draggedNode = n;
        m_ptDragStart = p;
        m_ptLastMouse = QPoint(0, 0);
    };
    // Folded-away and hidden nodes can't be dragged; a press on one pans instead.
    const std::uint32_t away = CGraphNode::kFoldedAway | CGraphNode::kHidden;
    // Selected nodes are tested first, so where boxes overlap the selected one gets the press.
    if (!ctrl && m_bMainView) {
        for (CGraphNode* n : selectedNodes) {
            if (!BoxContains(*n, gx, gy)) continue;
            SendOutputMessageList(n->GetName(), 4);
            if (shift) {
                toggleFrame(n);
                return;
            }
            if (!(n->flags & away)) {
                startDrag(n);
                return;
            }
            break;
        }
    }
    CGraphNode* node = HitTestNode(gx, gy, !hideVariables);
    // A member of a same-address group counts as background here, so pressing it pans.
    if (node && m_table && m_table->IsSameAddressMember(node->key)) node = nullptr;
    // The hover timer sets m_bBendHover when the pointer rests near a bend. It is tested before
    // the node, so that a bend lying over a box can still be grabbed.
    if (m_bBendHover) {
        m_bDraggingBend = true;
    } else if (ctrl || !node) {
        m_bPanning = true;
        m_ptPanStart = p;
        m_bBendHover = m_bDraggingBend = false;
    } else {
        SendOutputMessageList(node->GetName(), 4);
        if (shift) {
            toggleFrame(node);
        } else if (node->flags & away) {
            m_bPanning = true;
            m_ptPanStart = p;
        } else {
            startDrag(node);
            Redraw();
        }
    }
}

void function_call_view::OnLButtonUp(QPoint p) { EndDrag(p); }

// With the button held, this continues the current gesture. With it up, any gesture still open is
// finished first, since its release may not have reached this view; after that come the tip, the
// bend hover and the hover timer.
void function_call_view::OnMouseMove(QPoint p, bool leftHeld) {
    if (leftHeld) {
        if (m_timers) m_timers->Kill(kTimerHover);
        if (draggedNode) {
            // Until the pointer leaves the press point the node isn't moved, otherwise a click off
            // its centre would make it jump.
            if (p != m_ptDragStart) ClientToGraph(*draggedNode, p);
            Redraw();
        } else if (m_bPanning) {
            // The scroll moves by the step since the last event, so m_ptMouse has to be updated
            // afterwards. From 100 to 130, a scrollX of 40 becomes 70.
            scrollX += p.x() - m_ptMouse.x();
            scrollY += p.y() - m_ptMouse.y();
            m_bBendHover = false;
            m_ptMouse = p;
            Redraw();
            const QSize c = ClientSize();
            // Scroll bar positions are the negated offsets: a scrollX of -250 is reported as
            // position 250.
            if (onScrollRanges)
                onScrollRanges(static_cast<int>(m_fCanvasWidth * zoom), c.width(), -scrollX,
                               static_cast<int>(m_fCanvasHeight * zoom), c.height(), -scrollY);
        } else if (m_bDraggingBend) {
            m_ptMouse = p;
            Redraw();
        }
        return;
    }
    if (m_bPanning) {
        if (m_timers) m_timers->Kill(kTimerHover);
        m_bPanning = false;
        if (!m_bLiveZoom) {
            const QPoint margin = CacheMargin();
            if (std::abs(scrollX - m_nRenderedOffsetX) > margin.x() || std::abs(scrollY - m_nRenderedOffsetY) > margin.y())
                RenderAndUpdateScroll();
            Redraw();
        }
    }
    if (draggedNode) EndDrag(p);
    if (m_bDraggingBend) {
        m_bDraggingBend = false;
        if (!m_bLiveZoom) {
            RenderAndUpdateScroll();
            Redraw();
        }
    }
    // A visible tip follows the pointer directly, so the hover timer isn't started.
    if (QWidget* tip = TipWindow(); tip && tip->isVisible()) {
        UpdateTip(p);
        return;
    }
    if (m_bBendHover) {
        // Movement of up to 5 pixels keeps the hover. The reference point stays fixed meanwhile,
        // so a slow drift adds up: from 100, a pointer at 105 keeps the hover and 106 ends it.
        if (std::abs(p.x() - m_ptMouse.x()) > 5 || std::abs(p.y() - m_ptMouse.y()) > 5) {
            m_bBendHover = false;
            Redraw();
            m_ptMouse = p;
        }
        return;
    }
    m_ptMouse = p;
    if (m_timers) m_timers->Start(kTimerHover, 500);
}

// Makes the node under the pointer the selection, or adds it when Shift is held, then marks the
// paths of the selection as a whole. A double click on the background clears the selection and the
// find position. It is ignored during a live zoom.
void function_call_view::OnLButtonDblClk(QPoint p, Qt::KeyboardModifiers keys) {
    m_ptMouse = p;
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || m_bLiveZoom || !g) return;
    m_bShowOverlayPath = false;
    const int gx = static_cast<int>((p.x() - scrollX) / zoom - 100);
    const int gy = static_cast<int>((p.y() - scrollY) / zoom - 100);
    CGraphNode* node = g->HitTestNode(gx, gy, hideVariables);
    if (!node || m_table->IsSameAddressMember(node->key)) {
        ClearSelection();
        g->findPosition = 0;
        return;
    }
    SendOutputMessageList(node->GetName(), 4);
    if (m_bMainView) {
        m_table->ForceExitLayout(this);
        // Key 0 is the one SelectNodesAndMarkPaths uses for a selection taken as a whole, so its
        // old contents go before the new marking. The lookup uses find so that no empty entry is
        // created.
        auto key0 = m_table->impactGraphs.find(0);
        if (key0 != m_table->impactGraphs.end() && key0->second) key0->second->Clear();
    }
    if (!(keys & Qt::ShiftModifier)) {
        for (CGraphNode* n : selectedNodes) n->flags &= ~CGraphNode::kSelected;
        selectedNodes.clear();
        m_nDepthOverrideCallee = m_nDepthOverrideCaller = -2;
    }
    if (node->IsVariableKind() && hideVariables) {
        ClearSelection();
    } else {
        // A node already selected is skipped, so the list has no duplicates. Its order matters:
        // the front node supplies the find position.
        auto add = [&](CGraphNode* n) {
            if (std::find(selectedNodes.begin(), selectedNodes.end(), n) != selectedNodes.end()) return;
            n->flags |= CGraphNode::kSelected;
            selectedNodes.push_back(n);
        };
        add(node);
        for (CGraphNode* f : m_framedNodes) add(f);
        RenderAndUpdateScroll();
        m_bKeepGraphShown = true;
        SelectNodesAndMarkPaths(1, 0, 1);
    }
    Redraw();
}

// Changes zoom by a tenth per event around the pointer. Rendering is put off while the wheel
// turns: m_bLiveZoom stays set until the zoom-end timer fires or the zoom is confirmed.
void function_call_view::OnMouseWheel(int delta, QPoint client) {
    m_bCenterPending = false;
    m_ptMouse = client;
    const float old = zoom;
    const QSize c = ClientSize();
    if (delta < 0) {
        // Zooming out stops once the whole canvas fits in the window.
        const bool fits = static_cast<int>(zoom * m_fCanvasWidth) < c.width() &&
                          static_cast<int>(zoom * m_fCanvasHeight) < c.height();
        if (fits || zoom <= kZoomMin) return;
        zoom = std::max(kZoomMin, zoom * 0.9f);
    } else {
        if (zoom >= kZoomMax) return;
        zoom = std::min(kZoomMax, zoom * 1.1f);
    }
    // Keeps the graph point under the pointer in place. Pointer 300, scrollX 100 and zoom 1 to 1.1
    // give 300 - 200 * 1.1 = 80, and 200 * 1.1 + 80 is 300 again.
    scrollX = static_cast<int>(client.x() - (client.x() - scrollX) * zoom / old);
    scrollY = static_cast<int>(client.y() - (client.y() - scrollY) * zoom / old);
    if (graphPresent) {
        m_bLiveZoom = true;
        if (m_bZoomNeedsConfirm) {
            const QPoint screen = m_pWindow ? m_pWindow->mapToGlobal(client) : client;
            const QRect window = m_pWindow ? QRect(m_pWindow->mapToGlobal(QPoint(0, 0)), m_pWindow->size())
                                           : QRect(QPoint(0, 0), c);
            // The popup position follows the pointer while it is inside the window; otherwise the
            // previous position is kept.
            if (window.contains(screen)) m_ptZoomPopup = screen;
            HideTip();
            ShowZoomPopup();
        } else if (m_timers) {
            m_timers->Start(kTimerZoomEnd, 350);
        }
    }
    Redraw();
}

// The zoom-end and hover timers stop themselves here, so they act once per start.
void function_call_view::OnTimer(int id) {
    if (id == 125) {
        RepairRestoredLayout();
    } else if (id == kTimerZoomEnd) {
        if (m_timers) m_timers->Kill(kTimerZoomEnd);
        // Cleared before rendering, as the mouse handlers hold back their own rendering while it
        // is set.
        m_bLiveZoom = false;
        RenderAndUpdateScroll();
        Redraw();
    } else if (id == kTimerHover) {
        if (m_timers) m_timers->Kill(kTimerHover);
        ShowTip();
        m_bBendHover = false;
        const int gx = static_cast<int>((m_ptMouse.x() - scrollX) / zoom - 100);
        const int gy = static_cast<int>((m_ptMouse.y() - scrollY) / zoom - 100);
        // The catch radius is 5 client pixels turned into graph units: 10 at zoom 0.5, and 1 at
        // zoom 3 after truncation. The first bend inside that square is taken, and its edge and
        // index are kept for the drag.
        const int r = static_cast<int>(5 / zoom);
        for (const auto& [pos, bend] : m_bendPoints) {
            if (pos.first < gx - r || pos.first > gx + r || pos.second < gy - r || pos.second > gy + r) continue;
            m_pBendEdge = bend.first;
            m_nBendIndex = bend.second;
            m_bBendHover = true;
            break;
        }
        Redraw();
    }
}

// Searches on from the find position, selects the match alone and scrolls to it if needed.
void function_call_view::FindNodeByName(const GraphFindRequest& request) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g) return;
    CGraphNode* n = g->FindNextNode(request, g->findPosition, false);
    if (!n) {
        // If nothing further matches, the node found last is used again when its name still fits
        // the request; otherwise the selection stays as it is.
        if (!m_pFindNode || !CGraphAttribute::MatchNodeName(m_pFindNode->GetName(), request, false)) return;
        n = m_pFindNode;
    }
    if ((n->IsVariableKind() && hideVariables) || m_table->IsSameAddressMember(n->key)) return;
    for (CGraphNode* s : selectedNodes) s->flags &= ~CGraphNode::kSelected;
    selectedNodes.assign(1, n);
    n->flags |= CGraphNode::kSelected;
    m_pFindNode = n;
    const QSize c = ClientSize();
    // The visible part in canvas units, margin included, which is why 100 is added to the node
    // below. With scrollX -200, zoom 0.5 and width 800 it spans 400 to 2000.
    const int left = static_cast<int>(-scrollX / zoom), top = static_cast<int>(-scrollY / zoom);
    const int right = left + static_cast<int>(c.width() / zoom), bottom = top + static_cast<int>(c.height() / zoom);
    const int hw = n->width / 2, hh = n->height / 2;
    // The view is centred on the node when some part of its box lies outside the window, and
    // otherwise stays still.
    if (n->x - hw + 100 < left || n->x + hw + 100 > right || n->y - hh + 100 < top || n->y + hh + 100 > bottom) {
        scrollX = static_cast<int>(c.width() / 2 - (n->x + 100) * zoom);
        scrollY = static_cast<int>(c.height() / 2 - (n->y + 100) * zoom);
    }
    RenderAndUpdateScroll();
    g->findPosition = selectedNodes.front()->key;
    Redraw();
    // A move to the corner with the button up ends any gesture in progress and lets the tip and
    // hover handling run for the new view.
    OnMouseMove(QPoint(0, 0), false);
}

// Builds the tip for the node at the last mouse position. The text is empty, and tipRect
// untouched, when the option is off, no node is there or the node is a same-address member.
QString function_call_view::GetNodeTipText(QRect* tipRect) {
    if (ProjectManager::Instance().GetOption(opt::kMetricsTips) != QLatin1String("True")) return {};
    NodeSourcePosition p1, p2;
    CGraphNode* n = nullptr;
    HitTestAtPoint(m_ptMouse, p1, p2, n);
    if (!n || (m_table && m_table->IsSameAddressMember(n->key))) return {};
    QString callers = LoadViewString(str::kCallers), callees = LoadViewString(str::kCallees);
    // Both labels are padded to equal length in bytes of the local encoding. In a double-byte code
    // page a wide character counts as two, which matches its width in a fixed-pitch font.
    const int width = std::max(callers.toLocal8Bit().size(), callees.toLocal8Bit().size());
    while (callers.toLocal8Bit().size() < width) callers += u' ';
    while (callees.toLocal8Bit().size() < width) callees += u' ';
    // Caller and callee counts of each build: links whose other end is of that build.
    auto count = [&](const NodeLinks& links, int build) {
        long long c = 0;
        for (const NodeLink& l : links) {
            if (!l.node || !(build == 0 ? l.node->symbolId1 : l.node->symbolId2)) continue;
            // In a comparison, a link flagged for the other build alone is left out, even if the
            // node at its end exists in both builds. Links with both flags or neither are counted.
            if (IsComparison() && (l.flags & (build == 0 ? NodeLink::kBuild2 : NodeLink::kBuild1)) &&
                !(l.flags & (build == 0 ? NodeLink::kBuild1 : NodeLink::kBuild2)))
                continue;
            ++c;
        }
        return c;
    };
    const long long c1 = count(n->callers, 0), e1 = n->IsVariableKind() ? 0 : count(n->callees, 0);
    const long long c2 = count(n->callers, 1), e2 = n->IsVariableKind() ? 0 : count(n->callees, 1);
    QString text;
    if (IsComparison()) {
        const QString s2 = QString::number(c2), t2 = QString::number(e2);
        // Pads the shorter build 2 count so that the brackets line up: 5 callers and 120 callees
        // give two spaces before the 5.
        const QString padA(std::max<qsizetype>(0, t2.size() - s2.size()), u' ');
        const QString padB(std::max<qsizetype>(0, s2.size() - t2.size()), u' ');
        // Kinds 0, 1, 6 and 7 show build 2 first with build 1 in brackets. Kinds 4 and 5 show
        // build 2 alone, 3 and the default build 1 alone. Kinds 1, 3, 5 and 7 get no callee line.
        switch (n->kind) {
        case 0:
        case 6:
            text = QStringLiteral("%1 : %2%3\u3000[%4]\n%5 : %6%7\u3000[%8]")
                       .arg(callers, padA).arg(c2).arg(c1).arg(callees, padB).arg(e2).arg(e1);
            break;
        case 1:
        case 7: text = QStringLiteral("%1 : %2\u3000[%3]").arg(callers).arg(c2).arg(c1); break;
        case 3: text = QStringLiteral("%1 : %2").arg(callers).arg(c1); break;
        case 4: text = QStringLiteral("%1 : %2\n%3 : %4").arg(callers).arg(c2).arg(callees).arg(e2); break;
        case 5: text = QStringLiteral("%1 : %2").arg(callers).arg(c2); break;
        default: text = QStringLiteral("%1 : %2\n%3 : %4").arg(callers).arg(c1).arg(callees).arg(e1); break;
        }
    } else if (n->IsVariableKind()) {
        text = QStringLiteral("%1 : %2").arg(callers).arg(c1);
    } else {
        text = QStringLiteral("%1 : %2\n%3 : %4").arg(callers).arg(c1).arg(callees).arg(e1);
    }
    // The node's box in client coordinates, from the same formula as drawing, so it fits the
    // current zoom and scroll.
    if (tipRect) {
        const int hw = n->width / 2, hh = n->height / 2;
        *tipRect = QRect(QPoint(static_cast<int>((n->x - hw + 100) * zoom + scrollX),
                                static_cast<int>((n->y - hh + 100) * zoom + scrollY)),
                         QPoint(static_cast<int>((n->x + hw + 100) * zoom + scrollX),
                                static_cast<int>((n->y + hh + 100) * zoom + scrollY)));
    }
    return n->GetName() + u'\n' + text;
}
