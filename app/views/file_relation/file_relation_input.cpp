// The mouse, the context menu, finding nodes and the notifications of the
// file relation graph.
#include "views/file_relation/file_relation_view.h"
#include "core/zep_payload.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "project/project_manager.h"
#include "project/editor_commands.h"
#include "core/view_ids/class_relation_ids.h"
#include "core/frame_hub.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_subject.h"
#include "views/file_relation/file_relation_menu.h"
#include "views/kits/menus/graph_menu_helpers.h"
#include "framework/zep_commands.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <mutex>
#include <set>

namespace {

// Trace text that OnZEPNotify hands to ZepNotifyTrace with each notification. It is a plain
// literal, not derived from the handler's declaration, so a change to the handler's parameters
// does not change it.
constexpr const char* kSignature =
    "void __cdecl file_relation_view::OnZEPNotify(enum ZEPNotifyID,class boost::any &)";

// Exact, case-sensitive comparison: an empty value, "true" or "1" all count as off.
bool OptionTrue(const ZepOption& key) {
    return ProjectManager::Instance().GetOption(key) == QLatin1String("True");
}


// The wait cursor while a command runs.
class WaitCursor {
public:
    // The cast yields null when there is no application object or only a QCoreApplication. An
    // override cursor needs the GUI application, so the class then does nothing.
    WaitCursor() : m_on(qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (m_on) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. m_on makes sure
    // that only a cursor pushed by this object is popped, which also lets these objects nest.
    ~WaitCursor() {
        if (m_on) QGuiApplication::restoreOverrideCursor();
    }

private:
    bool m_on;
};

}  // namespace

// ---- hit tests ----

CGraphNode* file_relation_view::HitTestNode(int gx, int gy, bool variablesToo) {
    // Works in graph coordinates on two levels: first the box in the file graph, then, if that box
    // is opened, the symbol in the file's own graph. A point on an opened box but between its
    // symbols yields the box. The hit tests take the opposite sense of variablesToo, namely
    // whether variables are to be skipped.
    CGraphAttribute* g = GetGraphAttribute();
    CGraphNode* box = g ? g->HitTestNode(gx, gy, !variablesToo) : nullptr;
    if (!box || !IsBoxOpened(*box)) return box;
    CGraphAttribute* fg = GetFileGraph(box->key);
    CGraphNode* symbol = fg ? fg->HitTestNode(gx, gy, !variablesToo) : nullptr;
    return symbol ? symbol : box;
}

// The result is true only when a symbol inside an opened box was hit and HitTestAtPoint reported a
// location. The out parameters say more than the result: on a closed box, or on the bare area of
// an opened one, it returns false with node equal to file, and on blank ground both are null.
// Callers therefore test node, not the return value.
bool file_relation_view::GetSourceLocationsAt(QPoint p, NodeSourcePosition& pos1, NodeSourcePosition& pos2,
                                              CGraphNode*& file, CGraphNode*& node) {
    file = node = nullptr;
    CGraphAttribute* g = GetGraphAttribute();
    if (!g || !m_table) return false;
    // Client to graph coordinates: undo the scroll, then the zoom, then the margin of 100 units
    // that the drawing keeps at the left and top. With scrollX -50 and zoom 2, client x 350
    // becomes (350 + 50) / 2 - 100 = 100.
    const int gx = static_cast<int>((p.x() - scrollX) / zoom - 100);
    const int gy = static_cast<int>((p.y() - scrollY) / zoom - 100);
    file = g->HitTestNode(gx, gy, hideVariables);
    if (!file) return false;
    node = file;
    if (!IsBoxOpened(*file)) return false;
    CGraphNode* symbol = nullptr;
    const bool found = HitTestAtPoint(p, pos1, pos2, symbol);
    // The point is on the box but on none of its symbols. Locations that the hit test may have
    // filled in are emptied, so that they are not taken for those of the box.
    if (!symbol || symbol == file) {
        pos1 = pos2 = {};
        return false;
    }
    node = symbol;
    return found;
}

// ---- selection and scrolling ----

void file_relation_view::ScrollToNode(const CGraphNode& n) {
    // Does nothing when the whole node is already in sight, so that stepping through visible nodes
    // does not make the graph jump. Node positions are centres, hence the half width and height;
    // the visible area is worked out in graph units with the margin of 100 included.
    const QSize c = ClientSize();
    const double left = -scrollX / zoom, top = -scrollY / zoom;
    const double right = left + c.width() / zoom, bottom = top + c.height() / zoom;
    const double nl = n.x - n.width / 2.0 + 100, nt = n.y - n.height / 2.0 + 100;
    if (nl >= left && nt >= top && nl + n.width <= right && nt + n.height <= bottom) return;
    // Puts the node's centre in the middle of the client area. For a width of 800, zoom 2 and n.x
    // 300 this gives 400 - 400 * 2 = -400, and the node is then drawn at 800 - 400 = 400.
    scrollX = static_cast<int>(c.width() / 2 - (n.x + 100) * zoom);
    scrollY = static_cast<int>(c.height() / 2 - (n.y + 100) * zoom);
}

void file_relation_view::ClearSelection() { ClearSelection(true); }

// Forgets the search position as well as the selection, so a following find starts from the
// beginning. The lists hold plain pointers that are dereferenced here, so this has to run while
// the nodes still exist. Pass false when the caller goes on to select something and redraws
// itself.
void file_relation_view::ClearSelection(bool redraw) {
    constexpr std::uint32_t kMarks = CGraphNode::kSelected | CGraphNode::kFramed;
    for (CGraphNode* n : selectedNodes) n->flags &= ~kMarks;
    for (CGraphNode* n : markedNodes) n->flags &= ~kMarks;
    selectedNodes.clear();
    markedNodes.clear();
    if (CGraphAttribute* g = GetGraphAttribute()) {
        // The remembered file is looked up by key and unmarked separately, since it need not be in
        // either list. The position inside its symbol graph has to be reset too, or a later search
        // would resume in the middle of that file.
        if (CGraphNode* remembered = g->FindNode(g->findPosition)) {
            remembered->flags &= ~kMarks;
            if (CGraphAttribute* fg = GetFileGraph(remembered->key)) fg->findPosition = 0;
        }
        g->findPosition = 0;
    }
    m_pFindNode = nullptr;
    if (redraw) RedrawAll();
}

// The id may be the key of a file or of a symbol. For each file in key order its own key is
// compared first, then its symbols are searched, and the first hit ends the loop. An unknown id,
// or a variable while variables are hidden, leaves the view and its selection untouched.
void file_relation_view::SelectNodeById(std::uint64_t id) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g) return;
    CGraphNode* file = nullptr;
    CGraphNode* symbol = nullptr;
    for (auto& [key, n] : g->nodes) {
        if (key == id) {
            file = n.get();
            break;
        }
        if (CGraphAttribute* fg = GetFileGraph(key))
            if (CGraphNode* s = fg->FindNode(id)) {
                file = n.get();
                symbol = s;
                break;
            }
    }
    if (!file || (symbol && hideVariables && symbol->IsVariableKind())) return;
    // SelectFound reaches the state through operator[], which would create an empty entry for a
    // file without one. A symbol in such a file is logged and dropped before the window is brought
    // up.
    auto it = m_states.find(file->key);
    if (symbol && it == m_states.end()) {
        WriteLogSeverity(kLogInfo, "[file_relation_view] Find error selectedNode=%d", static_cast<int>(id));
        return;
    }
    // Asked for by another view: the graph comes into sight before it scrolls.
    if (ZepFrameHub* frame = GetFrameHub()) frame->ShowViewWindow(observerId);
    SelectFound(*file, symbol);
}

// Common end of SelectNodeById and FindNodeByName. The file graph must exist and symbol, if given,
// must belong to the symbol graph of this file, as neither is checked here. The box carries the
// selected flag even when a symbol was found; the symbol is remembered in m_pFindNode and in the
// file's findPosition.
void file_relation_view::SelectFound(CGraphNode& file, CGraphNode* symbol) {
    CGraphAttribute* g = GetGraphAttribute();
    ClearSelection(false);
    g->findPosition = file.key;
    file.flags |= CGraphNode::kSelected;
    selectedNodes.push_back(&file);
    m_pFindNode = symbol ? symbol : &file;
    if (symbol) {
        GetFileGraph(file.key)->findPosition = symbol->key;
        FileLayoutState& s = m_states[file.key];
        // A symbol in a closed box has no place on screen, so the box is opened first. If its
        // symbol offsets are already known, an overall layout is enough; otherwise the file is
        // flagged as opened and laid out on its own. focusNodeForLayout is set before either
        // layout starts.
        if (!s.opened) {
            focusNodeForLayout = symbol;
            if (!s.symbolOffsets.empty()) {
                ApplyFileOpened(file, true);
                LayoutOverall(false);
                Progress(4, 100);
            } else {
                s.opened = true;
                LayoutEachFiles({file.key}, true);
            }
        }
    }
    ScrollToNode(symbol ? *symbol : file);
    RedrawAll();
}

// Takes symbol ids only: unlike SelectNodeById, a file's own key finds nothing here. If the box is
// already open the view just scrolls. Otherwise the box is opened and the symbol is left in
// focusNodeForLayout for the layout, with no scrolling at this point, because positions are about
// to change.
void file_relation_view::ShowSymbolFromList(std::uint64_t id) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g) return;
    CGraphNode* file = nullptr;
    CGraphNode* symbol = nullptr;
    for (auto& [key, n] : g->nodes)
        if (CGraphAttribute* fg = GetFileGraph(key))
            if ((symbol = fg->FindNode(id))) {
                file = n.get();
                break;
            }
    if (!file) return;
    ClearSelection(false);
    g->findPosition = file->key;
    file->flags |= CGraphNode::kSelected;
    selectedNodes.push_back(file);
    GetFileGraph(file->key)->findPosition = symbol->key;
    if (IsBoxOpened(*file)) {
        ScrollToNode(*symbol);
        RedrawAll();
        return;
    }
    ApplyFileOpened(*file, true);
    focusNodeForLayout = symbol;
    // Every opened file without offsets gets its own layout first.
    std::vector<std::uint64_t> files;
    for (auto& [key, s] : m_states)
        if (s.opened && s.symbolOffsets.empty()) files.push_back(key);
    if (files.empty()) LayoutOverall(false);
    else LayoutEachFiles(files, true);
}

// Steps to the next or previous match in the order file name, then that file's symbols, then the
// next file; backward is the exact reverse. The current place is a pair: g->findPosition holds the
// file's key, and the findPosition of that file's symbol graph holds the symbol, with 0 meaning
// the file name itself. Refused while layout requests are pending.
void file_relation_view::FindNodeByName(const GraphFindRequest& request) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g || m_table->LayoutRequestCount() != 0) return;
    CGraphNode* remembered = g->FindNode(g->findPosition);
    if (remembered) remembered->flags &= ~CGraphNode::kSelected;
    const auto nameMatches = [&](const CGraphNode& f) {
        return CGraphAttribute::MatchNodeName(FileLabel(f), request, false);
    };
    // The next matching symbol of a file after (before) the key; 0 starts at the end.
    const auto symbolIn = [&](const CGraphNode& f, std::uint64_t from) -> CGraphNode* {
        CGraphAttribute* fg = GetFileGraph(f.key);
        if (!fg) return nullptr;
        // Files are only being probed here, so the stored position is put back after the call.
        // SelectFound records the new position once a match has been settled on.
        const std::uint64_t kept = fg->findPosition;
        CGraphNode* s = fg->FindNextNode(request, from ? from : ~std::uint64_t{0}, false);
        fg->findPosition = kept;
        return s;
    };
    CGraphNode* file = nullptr;
    CGraphNode* symbol = nullptr;
    // Records the hit and returns true, so that visit can store and report it in one statement.
    // The loops below watch file rather than that result.
    const auto found = [&](CGraphNode* f, CGraphNode* s) {
        file = f;
        symbol = s;
        return true;
    };
    // Tries one whole file. Forward, its name comes before its symbols; backward, its symbols come
    // before its name. Were the order the same both ways, searching back would not retrace the
    // steps of searching forward.
    const auto visit = [&](CGraphNode& f) {
        if (request.forward) {
            if (nameMatches(f)) return found(&f, nullptr);
            if (CGraphNode* s = symbolIn(f, 0)) return found(&f, s);
        } else {
            if (CGraphNode* s = symbolIn(f, 0)) return found(&f, s);
            if (nameMatches(f)) return found(&f, nullptr);
        }
        return false;
    };
    const std::uint64_t inFile = remembered && GetFileGraph(remembered->key) ? GetFileGraph(remembered->key)->findPosition : 0;
    if (request.forward) {
        // The rest of the remembered file's symbols, then the following files.
        if (remembered)
            if (CGraphNode* s = symbolIn(*remembered, inFile)) found(remembered, s);
        // The remembered file itself has been dealt with above, so the walk starts at the next
        // larger key. With keys 10, 20 and 30 and 20 remembered, upper_bound gives 30. If a symbol
        // was already found, the loop condition ends the walk at once.
        auto it = remembered ? g->nodes.upper_bound(remembered->key) : g->nodes.begin();
        for (; !file && it != g->nodes.end(); ++it) visit(*it->second);
    } else {
        // Before the remembered symbol, then the file's own name, then the preceding files.
        if (remembered && inFile) {
            if (CGraphNode* s = symbolIn(*remembered, inFile)) found(remembered, s);
            else if (nameMatches(*remembered)) found(remembered, nullptr);
        }
        // A reverse iterator refers to the element before its base. With keys 10, 20 and 30 and 20
        // remembered, lower_bound gives 20 and the walk starts at 10.
        auto it = remembered ? std::make_reverse_iterator(g->nodes.lower_bound(remembered->key)) : g->nodes.rbegin();
        for (; !file && it != g->nodes.rend(); ++it) visit(*it->second);
    }
    if (!file) {
        // Nothing further: the current node again when it matches.
        if (!m_pFindNode || !CGraphAttribute::MatchNodeName(IsFileNode(m_pFindNode) ? FileLabel(*m_pFindNode)
                                                                                        : m_pFindNode->GetName(),
                                                            request, false))
            return;
        if (IsFileNode(m_pFindNode)) {
            file = g->FindNode(m_pFindNode->key);
        } else {
            symbol = m_pFindNode;
            // A symbol does not lead to its box directly; the box key is worked out from the
            // symbol and looked up in the file graph.
            file = g->FindNode(BoxKeyOfMember(*symbol));
        }
        if (!file) return;
    }
    if (symbol && hideVariables && symbol->IsVariableKind()) return;
    if (remembered && remembered != file)
        if (CGraphAttribute* fg = GetFileGraph(remembered->key)) fg->findPosition = 0;
    if (!symbol)
        if (CGraphAttribute* fg = GetFileGraph(file->key)) fg->findPosition = 0;
    SelectFound(*file, symbol);
    OnMouseMove(QPoint(0, 0), false);
}

void file_relation_view::UpdateTip(QPoint client) {
    // The base updates the tip first, and only its outcome is examined: with no tip up, or a tip
    // that is not a file's, there is nothing to withdraw.
    function_call_view::UpdateTip(client);
    if (m_tipRect.isNull() || !m_bFileTip) return;
    // A file's tip goes when the mouse reaches one of its symbols.
    NodeSourcePosition p1, p2;
    CGraphNode *file = nullptr, *node = nullptr;
    GetSourceLocationsAt(client, p1, p2, file, node);
    if (node && !IsFileNode(node)) HideTip();
}

// ---- mouse ----

void file_relation_view::OnLButtonDown(QPoint p, Qt::KeyboardModifiers keys) {
    m_ptMouse = p;
    if (m_timers) m_timers->Kill(124);
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g || m_bLiveZoom) return;
    const int gx = static_cast<int>((p.x() - scrollX) / zoom - 100);
    const int gy = static_cast<int>((p.y() - scrollY) / zoom - 100);
    CGraphNode* box = g->HitTestNode(gx, gy, hideVariables);
    if (!box) {
        function_call_view::OnLButtonDown(p, keys);
        return;
    }
    if (keys & Qt::ShiftModifier) {
        NodeSourcePosition a, b;
        CGraphNode *file = nullptr, *node = nullptr;
        GetSourceLocationsAt(p, a, b, file, node);
        if (node && node != file) {
            // Marking a symbol takes its box out of the selection, so that a command does not act
            // on the whole file as well. The erase does nothing when the box was not selected.
            // Returning below means that no drag starts from this click.
            box->flags &= ~CGraphNode::kSelected;
            selectedNodes.erase(std::remove(selectedNodes.begin(), selectedNodes.end(), box), selectedNodes.end());
            auto it = std::find(markedNodes.begin(), markedNodes.end(), node);
            if (it == markedNodes.end()) {
                markedNodes.push_back(node);
                node->flags |= CGraphNode::kFramed;
            } else {
                markedNodes.erase(it);
                node->flags &= ~CGraphNode::kFramed;
            }
            RedrawAll();
            return;
        }
    } else {
        // This also drops the remembered search position, so the next find starts over after a
        // plain click.
        ClearSelection(false);
    }
    // The flag stands for membership in selectedNodes; testing it first keeps a box from being
    // listed twice.
    if (!(box->flags & CGraphNode::kSelected)) {
        box->flags |= CGraphNode::kSelected;
        selectedNodes.push_back(box);
    }
    // The base drags what it finds under the point (a symbol or the box).
    function_call_view::OnLButtonDown(p, keys & ~Qt::ShiftModifier);
}

// The flag tells ClientToGraph, which the drag code reaches with only a node and a point, that
// this move is the last one. It must be set only around EndDrag, since MoveNodeTo uses it to shift
// a box's contents.
void file_relation_view::OnLButtonUp(QPoint p) {
    m_bReleasing = true;
    EndDrag(p);
    m_bReleasing = false;
}

// Moves the node rather than returning a converted point. The margin of 100 is still contained in
// the values passed on, because MoveNodeTo subtracts it: with scrollX -40 and zoom 2, client x 360
// is passed as 200 and the node ends at 100.
void file_relation_view::ClientToGraph(CGraphNode& node, QPoint p) {
    MoveNodeTo(node, static_cast<int>((p.x() - scrollX) / zoom), static_cast<int>((p.y() - scrollY) / zoom),
               m_bReleasing);
}

// A file box moves freely, and its symbols and bends follow in one step on release. A symbol is
// confined to its box, and its place is stored on every move so that it can be found again
// relative to the box.
void file_relation_view::MoveNodeTo(CGraphNode& node, int px, int py, bool release) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g) return;
    // The pointer comparison makes sure that this is the file graph's own node, not another node
    // that merely has the same key.
    if (IsFileNode(&node) && g->FindNode(node.key) == &node) {
        // The starting centre is taken on the first move only. This works for a single call with
        // release set too, because the origin is taken before the position changes.
        if (!m_bDragStarted) {
            m_dragOrigin = QPoint(node.x, node.y);
            m_bDragStarted = true;
        }
        node.x = px - 100;
        node.y = py - 100;
        if (release) {
            // Total distance since the start of the drag. A box taken from x 300 to x 380 shifts
            // each symbol and bend by 80, once. Shifting on every move by this total would add the
            // distance up again and again.
            const int dx = node.x - m_dragOrigin.x(), dy = node.y - m_dragOrigin.y();
            if (CGraphAttribute* fg = GetFileGraph(node.key)) {
                for (auto& [k, s] : fg->nodes) s->x += dx, s->y += dy;
                for (auto& [k, list] : fg->edges)
                    for (auto& e : list->edges)
                        for (GraphPoint& b : e->bends) b.x += dx, b.y += dy;
            }
            m_dragOrigin = {};
            m_bDragStarted = false;
        }
        return;
    }
    // A symbol stays inside its opened box.
    const CGraphNode* file = g->FindNode(BoxKeyOfMember(node));
    if (!file) return;
    const int left = file->x - file->width / 2, top = file->y - file->height / 2;
    // Range for the symbol's centre. With left 100, a box width of 200 and a symbol width of 40 it
    // runs from 120 to 280.
    const int loX = left + node.width / 2, hiX = left + file->width - node.width / 2;
    const int loY = top + node.height / 2, hiY = top + file->height - node.height / 2;
    // std::clamp requires the upper bound to be no smaller than the lower. For a symbol wider than
    // its box, say 240 in 200 with left 100, hiX is 180 and loX is 220; the std::max then pins the
    // centre at 220.
    node.x = std::clamp(px - 100, loX, std::max(loX, hiX));
    node.y = std::clamp(py - 100, loY, std::max(loY, hiY));
    FileLayoutState& s = m_states[file->key];
    // Offsets count from the corner the box has at its saved size, not at its present one, so they
    // do not depend on the size it has now. With file->x 300 and savedWidth 400 the corner is 100,
    // and a symbol at x 150 is stored as 50.
    const int cx = file->x - s.savedWidth / 2, cy = file->y - s.savedHeight / 2;
    s.symbolOffsets[node.key] = {node.x - cx, node.y - cy};
}

// Only an edge between two symbols of the same file is confined to the box and remembered in its
// state. Edges across files, and the file graph's own edges, take the point as it is. An index
// outside the existing bends is ignored.
void file_relation_view::MoveBendPoint(CEdge& edge, int index, GraphPoint p) {
    CGraphAttribute* g = GetGraphAttribute();
    CGraphAttribute* main = m_table ? m_table->MainGraph() : nullptr;
    if (!g || index < 0 || index >= static_cast<int>(edge.bends.size())) return;
    // The edge carries only the keys of its ends, so both are looked up in the main graph to learn
    // which boxes they belong to.
    const CGraphNode* s = main ? main->FindNode(edge.source) : nullptr;
    const CGraphNode* t = main ? main->FindNode(edge.target) : nullptr;
    const CGraphNode* file = s && t && BoxKeyOfMember(*s) == BoxKeyOfMember(*t) ? g->FindNode(BoxKeyOfMember(*s)) : nullptr;
    if (!file || g->FindEdge(edge.source, edge.target) == &edge) {
        edge.bends[index] = p;
        return;
    }
    const int left = file->x - file->width / 2, top = file->y - file->height / 2;
    p.x = std::clamp(p.x, left, left + file->width);
    p.y = std::clamp(p.y, top, top + file->height);
    edge.bends[index] = p;
    FileLayoutState& st = m_states[file->key];
    auto& kept = st.bendOffsets[{edge.source, edge.target}];
    // The kept list grows on demand, as operator[] above may just have created it empty. With one
    // entry kept and index 2, it is resized to 3 before the write.
    if (static_cast<int>(kept.size()) <= index) kept.resize(index + 1);
    const int cx = file->x - st.savedWidth / 2, cy = file->y - st.savedHeight / 2;
    kept[index] = {p.x - cx, p.y - cy};
}

// Toggles the boxes in the selection between opened and closed. With Shift, boxes selected earlier
// are toggled along with the clicked one, each from its own state, so a mixed selection swaps
// over. A double click on blank ground only clears the selection.
void file_relation_view::OnLButtonDblClk(QPoint p, Qt::KeyboardModifiers keys) {
    WaitCursor wait;
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g || m_bLiveZoom) return;
    const int gx = static_cast<int>((p.x() - scrollX) / zoom - 100);
    const int gy = static_cast<int>((p.y() - scrollY) / zoom - 100);
    CGraphNode* box = g->HitTestNode(gx, gy, hideVariables);
    if (!box) {
        ClearSelection(true);
        return;
    }
    SendOutputMessageList(box->GetName(), 4);
    // Drops any drag begun by the first press of the double click, so that later mouse moves do
    // not pull a box that is being laid out again.
    draggedNode = nullptr;
    if (!(keys & Qt::ShiftModifier)) ClearSelection(false);
    if (!(box->flags & CGraphNode::kSelected)) {
        box->flags |= CGraphNode::kSelected;
        selectedNodes.push_back(box);
    }
    focusNodeForLayout = box;
    for (CGraphNode* n : selectedNodes)
        if (IsFileNode(n)) ApplyFileOpened(*n, !IsBoxOpened(*n));
    // An opened file without symbol offsets has never had its inside arranged, so it needs a
    // layout of its own. If there is none, placing the boxes afresh is enough.
    std::vector<std::uint64_t> files;
    for (auto& [key, s] : m_states)
        if (s.opened && s.symbolOffsets.empty()) files.push_back(key);
    if (files.empty()) LayoutOverall(false);
    else LayoutEachFiles(files, true);
}

// ---- context menu ----

FileRelationMenuInput file_relation_view::MenuInputAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                                      NodeSourcePosition& pos2) {
    // Gathers the facts from which PrepareFileRelationMenu builds the entries, keeping the menu
    // rules apart from the view. node, pos1 and pos2 also go back to the caller, who needs the
    // same values again to run the chosen command.
    FileRelationMenuInput in;
    CGraphNode* file = nullptr;
    GetSourceLocationsAt(p, pos1, pos2, file, node);
    // A node folded away counts as blank ground. The positions are emptied with it, as the two
    // position flags below are derived from their paths.
    if (node && (node->flags & CGraphNode::kFoldedAway)) node = nullptr, pos1 = pos2 = {};
    in.node = node;
    in.clicked = !node ? FileRelationMenuInput::Clicked::None
                       : IsFileNode(node) ? FileRelationMenuInput::Clicked::File
                                          : FileRelationMenuInput::Clicked::Symbol;
    in.position1 = !pos1.path.isEmpty();
    in.position2 = !pos2.path.isEmpty();
    QString program, arguments;
    in.editor = GetExternalEditorOption(program, arguments);
    in.excludeListHasNodes = ProjectManager::Instance().UpdateExcludeMenuItem(nullptr) >= 1;
    // The number of distinct nodes a command could touch. The clicked node is often selected too
    // and must count once: clicking A with B marked and A and C selected gives 3. Sorting by
    // pointer serves only to bring duplicates together for std::unique.
    std::vector<CGraphNode*> set;
    if (node) set.push_back(node);
    for (CGraphNode* n : markedNodes) set.push_back(n);
    for (CGraphNode* n : selectedNodes) set.push_back(n);
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    in.nodeSetSize = static_cast<int>(set.size());
    in.markedCount = static_cast<int>(markedNodes.size());
    in.listsEmpty = markedNodes.empty() && selectedNodes.empty();
    in.showSymbolRelations = showSymbolRelations;
    if (CGraphAttribute* g = GetGraphAttribute()) {
        in.fileEdges = CountGraphEdges(*g);
        in.anyHidden = HasHiddenNode(*g);
        in.anyFolded = HasFoldedNode(*g);
        // Hidden symbols live in the files' own graphs, so a graph in which only symbols are
        // hidden still reports something to restore.
        for (auto& [key, n] : g->nodes)
            if (CGraphAttribute* fg = GetFileGraph(key)) in.anyHidden = in.anyHidden || HasHiddenNode(*fg);
    }
    // Filtered and unfiltered layouts each have their own change flag; the one for the layout on
    // display is reported.
    in.layoutChanged = filterOn ? changedSinceFiltered : changedSinceInitial;
    return in;
}

std::vector<MenuEntry> file_relation_view::ContextMenuAt(QPoint p, CGraphNode*& node, NodeSourcePosition& pos1,
                                                        NodeSourcePosition& pos2) {
    return PrepareFileRelationMenu(MenuInputAt(p, node, pos1, pos2));
}

void file_relation_view::RunContextCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                                           const NodeSourcePosition& pos2) {
    RunFileMenuCommand(id, node, pos1, pos2);
}

// Returns the id of the chosen command, or 0 when the menu was dismissed or the action carries no
// id. Without a parent widget, p is taken as a screen position.
int file_relation_view::OnRButtonUp(QPoint p, QWidget* parent) {
    NodeSourcePosition pos1, pos2;
    CGraphNode* node = nullptr;
    const std::vector<MenuEntry> entries = ContextMenuAt(p, node, pos1, pos2);
    QMenu menu(parent);
    BuildQMenu(entries, &menu);
    QAction* chosen = menu.exec(parent ? parent->mapToGlobal(p) : p);
    const unsigned id = chosen && chosen->data().isValid() ? chosen->data().toUInt() : 0;
    if (id) {
        // Created only after the menu has closed, so the wait cursor covers the command and not
        // the time spent choosing.
        WaitCursor wait;
        RunContextCommand(id, node, pos1, pos2);
    }
    return static_cast<int>(id);
}

// Expands the clicked, marked and selected nodes into pairs for the exclude list. A file stands
// for all symbols in its graph, whether its box is opened or not, so no pair is made for the file
// itself.
std::vector<std::pair<std::uint64_t, std::uint64_t>> file_relation_view::ExclusionPairs(CGraphNode* node) {
    std::vector<CGraphNode*> nodes;
    if (node) nodes.push_back(node);
    nodes.insert(nodes.end(), markedNodes.begin(), markedNodes.end());
    nodes.insert(nodes.end(), selectedNodes.begin(), selectedNodes.end());
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    const auto add = [&](const CGraphNode& n) {
        // The second half is the first symbol id that is not 0: key 5 with symbolId1 0 and
        // symbolId2 7 gives {5, 7}. A symbol reached both directly and through its file is added
        // once.
        const std::pair<std::uint64_t, std::uint64_t> p{n.key, n.symbolId1 ? n.symbolId1 : n.symbolId2};
        if (std::find(pairs.begin(), pairs.end(), p) == pairs.end()) pairs.push_back(p);
    };
    for (CGraphNode* n : nodes) {
        if (!IsFileNode(n)) {
            add(*n);
            continue;
        }
        if (CGraphAttribute* fg = GetFileGraph(n->key))
            for (auto& [k, s] : fg->nodes) add(*s);
    }
    return pairs;
}

// No node may appear twice in the result, because the caller flips the hidden flag with an
// exclusive or, and a second flip would undo the first.
std::vector<CGraphNode*> file_relation_view::NodesToToggleHidden(CGraphNode* node) {
    std::vector<CGraphNode*> nodes;
    if (node) nodes.push_back(node);
    nodes.insert(nodes.end(), markedNodes.begin(), markedNodes.end());
    // With a symbol clicked, the selected boxes are left out: the command is then meant for
    // symbols, and would otherwise hide whole files with them.
    if (!node || IsFileNode(node)) nodes.insert(nodes.end(), selectedNodes.begin(), selectedNodes.end());
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    return nodes;
}

// Handles the commands that differ for a graph of files with symbol graphs inside; other ids go on
// to RunMenuCommand. Restore commands ask first and leave everything as it was unless OK is
// chosen.
void file_relation_view::RunFileMenuCommand(unsigned id, CGraphNode* node, const NodeSourcePosition& pos1,
                                            const NodeSourcePosition& pos2) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!g) return;
    const auto confirm = [](unsigned text) { return ZepMessageBox(LoadTermString(text), ZEP_MB_OKCANCEL) == ZEP_IDOK; };
    const auto forEachSymbolGraph = [&](const std::function<void(CGraphAttribute&)>& f) {
        for (auto& [key, n] : g->nodes)
            if (CGraphAttribute* fg = GetFileGraph(key)) f(*fg);
    };
    // Reloads a saved layout while keeping the present node flags, minus those in dropped. The
    // flags are copied by key before the load and written back afterwards, so the flags in force
    // after the load come from the view and not from the saved layout.
    const auto restorePositions = [&](std::uint32_t dropped) {
        std::map<std::uint64_t, std::uint32_t> flags;
        for (auto& [key, n] : g->nodes) flags[key] = n->flags & ~dropped;
        // Without a filter, or when the view was opened with one, the initial layout is the
        // reference; otherwise it is the filtered one. Only the change flag of the layout that was
        // loaded is reset.
        if (!filterOn || m_bOpenedWithFileFilter) {
            m_table->Load(initLayoutPath(), this, g);
            // QFile::copy refuses to overwrite an existing file, so the current layout has to be
            // removed first.
            QFile::remove(currentLayoutPath());
            QFile::copy(initLayoutPath(), currentLayoutPath());
            changedSinceInitial = false;
        } else {
            m_table->Load(filteredLayoutPath(), this, g);
            changedSinceFiltered = false;
        }
        for (auto& [key, n] : g->nodes)
            if (auto it = flags.find(key); it != flags.end()) n->flags = it->second;
    };
    switch (id) {
    case ZEP_ID_DESELECT: ClearSelection(true); break;
    case ZEP_ID_RESTORE_HIDDEN_NODES:
        if (!confirm(83)) return;
        UnhideAllNodes(*g);
        forEachSymbolGraph([](CGraphAttribute& fg) { UnhideAllNodes(fg); });
        RedrawAll();
        break;
    case ZEP_ID_RESTORE_FOLDED_NODES:
        if (!confirm(84)) return;
        UnfoldAllNodes(*g);
        forEachSymbolGraph([](CGraphAttribute& fg) { UnfoldAllNodes(fg); });
        RedrawAll();
        break;
    case ZEP_ID_RESTORE_MOVED_NODES:
        if (!confirm(85)) return;
        // Hidden and folded nodes stay that way here; only the opened mark goes. Restoring
        // everything, below, drops those flags as well.
        restorePositions(kBoxOpened);
        break;
    case ZEP_ID_RESTORE_ALL:
        if (!confirm(86)) return;
        restorePositions(CGraphNode::kFolded | CGraphNode::kFoldedAway | CGraphNode::kHidden | kBoxOpened);
        break;
    case ZEP_ID_EXPAND_ALL_SOURCES: {
        std::vector<std::uint64_t> files;
        for (auto& [key, n] : g->nodes) {
            // Files with known offsets can be shown at once; the others are collected and laid out
            // together after the loop rather than one by one.
            ApplyFileOpened(*n, true);
            if (m_states[key].symbolOffsets.empty()) files.push_back(key);
        }
        if (files.empty()) LayoutOverall(false);
        else LayoutEachFiles(files, true);
        break;
    }
    case ZEP_ID_COLLAPSE_ALL_SOURCES:
        for (auto& [key, n] : g->nodes) ApplyFileOpened(*n, false);
        LayoutOverall(false);
        break;
    case ZEP_ID_SHOW_SOURCE_LINKS: {
        showSymbolRelations = !showSymbolRelations;
        const QString value = showSymbolRelations ? QStringLiteral("True") : QStringLiteral("False");
        ProjectManager::Instance().SetOption(opt::kFileGraphSymbolLinks, value);
        // The option table has no key for it and drops the value: the choice
        // is kept for the run, so that every source relation view reads it.
        if (ProjectManager::Instance().GetOption(opt::kFileGraphSymbolLinks).isEmpty()) HeldSymbolRelations() = showSymbolRelations ? 1 : 0;
        RedrawAll();
        break;
    }
    case ZEP_ID_TOGGLE_NODE_HIDDEN: {
        bool closed = false;
        for (CGraphNode* n : NodesToToggleHidden(node)) {
            n->flags ^= CGraphNode::kHidden;
            // Tested after the flip, so this is true only for a box that has just become hidden.
            // Closing it changes the space it takes, which is why an overall layout follows; in
            // the other cases a redraw will do.
            if (IsFileNode(n) && (n->flags & CGraphNode::kHidden) && IsBoxOpened(*n)) {
                ApplyFileOpened(*n, false);
                focusNodeForLayout = n;
                closed = true;
            }
        }
        if (closed) LayoutOverall(false);
        else RedrawAll();
        break;
    }
    case ZEP_ID_FOLD_CALLEES_ALL:
    case ZEP_ID_FOLD_CALLEES_UNSHARED:
        if (!node) return;
        node->flags ^= CGraphNode::kFolded;
        // The set is a member and outlives the command, so it is emptied first. It is shared by
        // all walks of the loop below and starts with the node itself, which is the root of the
        // fold and not one of its callees.
        m_walkVisited.clear();
        m_walkVisited.insert(node);
        // The flag was flipped above, so its new value is what gets passed down: the callees
        // follow the node, whether folding or unfolding.
        for (NodeLink& link : node->callees)
            MarkCalleeTree(link, node->flags & CGraphNode::kFolded, id == ZEP_ID_FOLD_CALLEES_UNSHARED, node);
        if (IsFileNode(node)) {
            focusNodeForLayout = node;
            LayoutOverall(false);
        } else {
            RedrawAll();
        }
        break;
    case ZEP_ID_EXCLUDE_FROM_GRAPH: {
        const auto pairs = ExclusionPairs(node);
        if (!pairs.empty()) ProjectManager::Instance().AddDeleteNodeList(pairs);
        break;
    }
    default: RunMenuCommand(id, node, pos1, pos2); break;
    }
}

// ---- options and notifications ----

std::atomic<int>& file_relation_view::HeldSymbolRelations() {
    static std::atomic<int> held{-1};
    return held;
}

// Returns true only if one of the three symbol filters changed. Those decide which symbols exist
// in the boxes, so OnZEPNotify then discards the box states; changes to the other options need no
// more than a redraw.
bool file_relation_view::ReadFileViewOptions() {
    ReadViewOptions();
    m_bHighlightRelated = true;
    showFileNameOnly = OptionTrue(opt::kFileGraphNamesOnly);
    const bool classView = observerId == ZEP_OBSERVER_CLASS_RELATION_GRAPH || observerId == class_relation_ids::kPairGraphObserver;
    // A key the option table does not hold: the choice made in this run, else
    // the view's own setting (on at first).
    const QString relations = ProjectManager::Instance().GetOption(classView ? 9106 : 212, classView ? 9107 : 223, 0);
    if (!relations.isEmpty()) showSymbolRelations = relations == QLatin1String("True");
    else if (!classView && HeldSymbolRelations() >= 0) showSymbolRelations = HeldSymbolRelations() == 1;
    tipsOn = OptionTrue(opt::kMetricsTips);
    const bool filters[3] = {OptionTrue(opt::kMethodsOnly), OptionTrue(opt::kStaticsOnly), OptionTrue(opt::kPublicsOnly)};
    // Has to be compared before the copy below overwrites the previous values.
    const bool changed = !std::equal(std::begin(filters), std::end(filters), std::begin(m_bFilters));
    std::copy(std::begin(filters), std::end(filters), std::begin(m_bFilters));
    return changed;
}

// Entry point for messages from the other views. Listed ids are ignored outright and do not reach
// the base class; ids without a case here are left to it.
void file_relation_view::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    static const std::set<int> kLocked = {
        ZEP_NOTIFY_OPTION_UPDATE, ZEP_NOTIFY_ANALYZE_PROJECT_READY, ZEP_NOTIFY_COMPARE_PROJECT_READY,
        ZEP_NOTIFY_VIEW_REBUILD, ZEP_NOTIFY_NARROWING_SWITCHED, ZEP_NOTIFY_CALLGRAPH_REBUILT,
        ZEP_NOTIFY_SELECT_NODES, ZEP_NOTIFY_LIST_SELECT_RELATION};
    static const std::set<int> kIgnored = {
        ZEP_NOTIFY_POPUP_CALLGRAPH, ZEP_NOTIFY_POPUP_CALLGRAPH_17, ZEP_NOTIFY_POPUP_CALLGRAPH_18,
        ZEP_NOTIFY_POPUP_CALLGRAPH_22, ZEP_NOTIFY_POPUP_CALLGRAPH_23, ZEP_NOTIFY_POPUP_CALLGRAPH_24,
        ZEP_NOTIFY_REPORT_CALLGRAPH, ZEP_NOTIFY_COMMAND_PROCESS, ZEP_NOTIFY_POPUP_CALLGRAPH_39,
        ZEP_NOTIFY_SEARCH_CALL_RELATION, ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT,
        ZEP_NOTIFY_SCOPE_CALL_RELATION, ZEP_NOTIFY_NODE_RELATION_CHANGED, ZEP_NOTIFY_STACK_PATH_COMPUTE,
        ZEP_NOTIFY_STACK_PATH_COMPUTED, ZEP_NOTIFY_STACK_PATH_MARK, ZEP_NOTIFY_REPORT_PARTIAL_STACK_PATH,
        ZEP_NOTIFY_REPORT_STACK_PATH, ZEP_NOTIFY_UNUSED_65};
    ZepNotifyTrace trace(id, kSignature);
    // Starts unlocked and is locked only for ids in kLocked, then held until the handler returns,
    // on every path. The mutex is recursive, so the same thread may enter again while a case is
    // still running.
    std::unique_lock<std::recursive_mutex> lock(m_handlerLock, std::defer_lock);
    if (kLocked.count(static_cast<int>(id))) lock.lock();
    if (kIgnored.count(static_cast<int>(id))) return;
    CGraphAttribute* g = GetGraphAttribute();
    switch (static_cast<int>(id)) {
    case ZEP_NOTIFY_OPTION_UPDATE:
        ReloadGraphColors();
        CloseZoomPopup();
        if (IsDiffOptionChanged(payload) && m_table) m_table->RefreshNodeKinds(pairView ? 522 : 440, KindsKey());
        // Changed filters make the stored symbol offsets and opened states out of date, so they
        // are dropped. The two flags only record what is wanted; this branch neither lays out nor
        // redraws.
        if (ReadFileViewOptions()) {
            m_states.clear();
            resetFilteredAfterLayout = true;
            filterOn = true;
        } else {
            RedrawAll();
        }
        break;
    case ZEP_NOTIFY_ANALYZE_PROJECT_READY:
    case ZEP_NOTIFY_COMPARE_PROJECT_READY: {
        // The payload says whether a saved layout is to be loaded. No layout runs in this case:
        // the mode and the request are stored in members for later use.
        const bool loadSaved =
            ZepPayload<ZEP_NOTIFY_ANALYZE_PROJECT_READY, ZEP_NOTIFY_COMPARE_PROJECT_READY>(payload);
        analysisMode = id;
        ReadFileViewOptions();
        if (g) g->layoutMode = m_nLayoutKindOption;
        loadSavedLayout = loadSaved;
        if (!loadSaved) relayoutRequested = true;
        break;
    }
    case ZEP_NOTIFY_VIEW_REBUILD:
    case ZEP_NOTIFY_NARROWING_SWITCHED: {
        const bool filtered = ZepPayload<ZEP_NOTIFY_VIEW_REBUILD, ZEP_NOTIFY_NARROWING_SWITCHED>(payload);
        // The pair view keeps its selection and box states when the filter switches; the other
        // views start with all box states cleared.
        if (!pairView) {
            ClearSelection(false);
            m_states.clear();
        }
        filterOn = filtered;
        if (id == ZEP_NOTIFY_VIEW_REBUILD) resetFilteredAfterLayout = true;
        break;
    }
    case ZEP_NOTIFY_CALLGRAPH_REBUILT: {
        const bool force = ZepPayload<ZEP_NOTIFY_CALLGRAPH_REBUILT>(payload);
        RebuildAndLayout(force);
        // Only the view registered under kObserverId passes the message on to the class graph.
        // Views of this class under another id do not, so the message cannot echo between them.
        if (observerId == kObserverId) {
            ZEPSubject::Instance().Notify<ZEP_NOTIFY_CALLGRAPH_REBUILT>(
                force, ZEP_OBSERVER_CLASS_RELATION_GRAPH, false, ZEP_DELIVER_GUI_POST);
        }
        break;
    }
    case ZEP_NOTIFY_LIST_TO_FILE_RELATION: {
        const auto& p = ZepPayload<ZEP_NOTIFY_LIST_TO_FILE_RELATION>(payload);
        // The class view's byte says where the request goes, not what it names.
        const bool isFile = (p.flags & p.kShowWholeFile) != 0;
        if (isFile) {
            ClearSelection(false);
            if (CGraphNode* file = g ? g->FindNode(p.target) : nullptr) {
                file->flags |= CGraphNode::kSelected;
                selectedNodes.push_back(file);
                g->findPosition = file->key;
                ScrollToNode(*file);
            }
            RedrawAll();
        } else {
            ShowSymbolFromList(p.target);
        }
        break;
    }
    case ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION: {
        m_states.clear();
        RebuildFileGraph();
        const int r = analysisMode == 2 ? BuildCompareAndLayout(false) : BuildAndLayout(false);
        // Result -3 has a text of its own; any other value except 0 is reported as a general
        // layout error.
        if (r == -3) SendOutputMessageList(LoadTermString(61303), 3);
        else if (r != 0) SendOutputMessageList(QStringLiteral("[file_relation_view] RebuildSub Layout error"), 3);
        break;
    }
    case ZEP_NOTIFY_RELATION_PAIR_OPEN: {
        const auto& p = ZepPayload<ZEP_NOTIFY_RELATION_PAIR_OPEN>(payload);
        CGraphNode* first = g ? g->FindNode(p.pair.first) : nullptr;
        // Without the first file nothing changes, not even the selection. A missing second file is
        // tolerated, and the first alone is then selected.
        if (first) {
            ClearSelection(false);
            g->findPosition = first->key;
            for (CGraphNode* n : {first, g->FindNode(p.pair.second)})
                if (n) n->flags |= CGraphNode::kSelected, selectedNodes.push_back(n);
            RedrawAll();
        }
        break;
    }
    case ZEP_NOTIFY_HIDDEN_NODES_RELATION: RedrawAll(); break;
    case ZEP_NOTIFY_SELECT_NODES: {
        const auto& ids = ZepPayload<ZEP_NOTIFY_SELECT_NODES>(payload);
        // Sets the hidden flag on symbols, whatever the id's name suggests. The list is first
        // widened by the members of each node's same-address group: if 5 is asked for and shares
        // its address with 9, both are hidden. A set keeps overlapping groups from adding a symbol
        // twice.
        std::set<std::uint64_t> all(ids.begin(), ids.end());
        if (m_table)
            for (std::uint64_t i : ids)
                if (CGraphNode* main = m_table->MainGraph() ? m_table->MainGraph()->FindNode(i) : nullptr)
                    if (const auto* members = m_table->FindSameAddressVector(main))
                        for (const CGraphNode* m : *members) all.insert(m->key);
        if (g)
            for (auto& [key, n] : g->nodes)
                if (CGraphAttribute* fg = GetFileGraph(key))
                    for (std::uint64_t i : all)
                        if (CGraphNode* s = fg->FindNode(i)) s->flags |= CGraphNode::kHidden;
        RedrawAll();
        break;
    }
    case ZEP_NOTIFY_LIST_SELECT_RELATION: {
        const auto& ids = ZepPayload<ZEP_NOTIFY_LIST_SELECT_RELATION>(payload);
        // The ids are looked up in the table's class graph, not in the graph of files, and the
        // nodes found are hidden.
        CGraphAttribute* target = m_table ? m_table->ClassGraph() : nullptr;
        if (target)
            for (std::uint64_t i : ids)
                if (CGraphNode* n = target->FindNode(i)) n->flags |= CGraphNode::kHidden;
        RedrawAll();
        break;
    }
    case ZEP_NOTIFY_FIND_RELATION_NODES: {
        const auto& p = ZepPayload<ZEP_NOTIFY_FIND_RELATION_NODES>(payload);
        // Of several ids only the first is shown, since the view has one find position; an empty
        // list is ignored.
        if (!p.nodeIds.empty()) SelectNodeById(p.nodeIds.front());
        break;
    }
    case ZEP_NOTIFY_CALLGRAPH_LAYOUT_DONE:
        // A popup that is already up is shown again after the layout; one that is not visible is
        // not opened by it.
        if (IsNodeMetricsPopupVisible()) ShowNodeMetricsPopup();
        break;
    default: function_call_view::OnZEPNotify(id, payload); break;
    }
}
