// The table's layout exchanges: edge-less graphs placed at once, any other
// graph sent to vq by one worker thread per exchange.
#include "callgraph/callgraph_table.h"

#include "callgraph/graph_image.h"
#include "framework/term_strings.h"
#include "framework/zep_memory.h"
#include "framework/zep_messages.h"
#include "layout/image/layout_image.h"
#include "platform/ipc.h"
#include "core/zep_output.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

// What the exchanges of a held view send, kept in their order.
struct HeldLayoutReplies {
    // Guards holding and items, which exchange workers and the table's own thread both use.
    std::mutex lock;
    bool holding = true;
    struct Item {
        bool reply;
        std::function<void()> send;
    };
    // Output lines and replies share one list, so a line written before a reply still goes out
    // before it.
    std::vector<Item> items;
    // False once released: the caller sends it itself.
    bool Keep(bool reply, std::function<void()> send) {
        std::lock_guard<std::mutex> g(lock);
        if (!holding) return false;
        items.push_back({reply, std::move(send)});
        return true;
    }
    void Release(bool replies) {
        // The lock stays held while the kept items are sent. A worker calling Keep meanwhile
        // waits, gets false and then sends its own message, which therefore comes after everything
        // kept earlier.
        std::lock_guard<std::mutex> g(lock);
        holding = false;
        for (Item& i : items)
            if (replies || !i.reply) i.send();
        items.clear();
    }
};

// One running or answered exchange. m_exchanges and the worker each hold a share, so the record
// outlives its removal from the map for as long as the worker runs.
struct LayoutSession {
    std::uint64_t key = 0;
    CGraphAttribute* graph = nullptr;
    QObject* view = nullptr;
    unsigned reply = 0;
    // Goes out as the last parameter of each reply, so a view can tell this exchange from an
    // earlier one with the same key.
    std::intptr_t id = 0;
    std::unique_ptr<platform::NamedEvent> forceExit;
    bool hasWorker = false;
    // Held by the worker while it writes or reads the graph.
    std::mutex graphInUse;
    // A forced exchange posts nothing: the view may be gone.
    std::mutex replyLock;
    bool forced = false;
    std::shared_ptr<HeldLayoutReplies> held;
};

namespace {

void Output(int level, const std::string& text) { SendOutputMessageList(QString::fromStdString(text), level); }

void Send(HeldLayoutReplies* held, bool reply, std::function<void()> send) {
    // Keep gets a copy of send, because a refused message must still be callable here.
    if (!held || !held->Keep(reply, send)) send();
}

void Reply(LayoutSession& s, unsigned message, std::uintptr_t w) {
    // The lambda captures plain values and not the session, since a held reply may be sent after
    // the session is freed.
    Send(s.held.get(), true, [view = s.view, message, w, id = s.id] { PostZepMessage(view, message, w, id); });
}

void Worker(std::shared_ptr<LayoutSession> s, callgraph::LayoutExchangeSettings settings) {
    GraphExchangeImage image(*s->graph);
    if (s->held)
        settings.output = [held = s->held, output = std::move(settings.output)](int level, const std::string& text) {
            // Holds the raw pointer only for the call; the lambda's own shared pointer keeps the
            // holder alive.
            Send(held.get(), false, [output, level, text] { output(level, text); });
        };
    const int result = callgraph::RunLayoutExchange(image, *s->forceExit, settings, &s->graphInUse);
    // Checking forced and replying happen under one lock. Once a forcing thread has set forced, no
    // reply follows; a worker that got the lock first has already sent or queued its reply.
    std::lock_guard<std::mutex> lock(s->replyLock);
    if (s->forced || !s->view || result == callgraph::kExchangeForced) return;
    // With ZEP_WM_LAYOUT_ERROR the parameter tells the cause: 0 for nothing to lay out, 1 for a
    // worker that could not start, 2 for a failed exchange.
    Reply(*s, result == callgraph::kExchangeDone ? s->reply : ZEP_WM_LAYOUT_ERROR,
          result == callgraph::kExchangeDone ? 0 : 2);
}

}  // namespace

// Returns 0 when the boxes were placed, 1 when the graph has edges and needs an exchange, and -1
// for a null or empty graph.
int CCallGraphTable::LayoutEdgelessGraph(CGraphAttribute* graph) {
    if (!graph) return -1;
    if (graph->nodes.empty()) {
        graph->canvasWidth = graph->canvasHeight = 500;
        return -1;
    }
    if (CountGraphEdges(*graph) > 0) return 1;
    // Sums run in 64 bits, and the canvas size is cut to INT32_MAX at the end.
    std::int64_t left = 50, top = 50, width = 0, height = 0;
    for (auto& [key, n] : graph->nodes) {
        const std::int64_t w = ::NodeBoxWidth(n->refCount, static_cast<int>(n->GetName().size()));
        const std::int64_t h = NodeBoxHeight(n->refCount);
        n->x = static_cast<std::int32_t>(left + w / 2);
        n->y = static_cast<std::int32_t>(top + h / 2);
        const std::int64_t right = left + w + 50;
        width = std::max(width, right);
        // The box that crosses 500 keeps its place and the next one opens a new row. With boxes
        // 200 wide and 40 high, the first is centred at x 150 and ends at right 300; the second is
        // centred at 400 and gives right 550, so the third starts at left 50, top 140.
        if (right > 500) {
            left = 50;
            top += 50 + h;
        } else {
            left = right;
        }
        height = std::max(height, top + h + 50);
    }
    graph->canvasWidth = static_cast<std::int32_t>(std::min<std::int64_t>(width, INT32_MAX));
    graph->canvasHeight = static_cast<std::int32_t>(std::min<std::int64_t>(height, INT32_MAX));
    return 0;
}

// Returns 0 when the graph was placed or a worker started, -1 for a null or empty graph, -2 when
// the record or the worker could not be made, and -3 when this view already has an exchange for
// key.
int CCallGraphTable::exeVQProcess(std::uint64_t key, CGraphAttribute* graph, QObject* view, unsigned replyMessage) {
    auto range = m_exchanges.equal_range(view);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->key == key) return -3;
    // Whether messages are held is settled once, at the start: a later HoldLayoutReplies does not
    // affect this exchange.
    std::shared_ptr<HeldLayoutReplies> held = view && view == m_heldView ? m_held : nullptr;
    auto output = [&held](const QString& text, int level) {
        Send(held.get(), false, [text, level] { SendOutputMessageList(text, level); });
    };
    // The pointer as the Windows "%08p" prints it: zero-padded upper-case hex.
    output(QStringLiteral("CCallGraphTable::exeVQProcess(Wnd=%1)")
               .arg(QString::number(reinterpret_cast<quintptr>(view), 16).toUpper(), 16, QLatin1Char('0')),
           4);
    std::shared_ptr<LayoutSession> s;
    try {
        s = std::make_shared<LayoutSession>();
        s->key = key;
        s->graph = graph;
        s->view = view;
        s->reply = replyMessage;
        s->id = m_nextExchangeId++;
        s->held = held;
        // The exchange id keeps event names apart when the same view and key come again while an
        // older worker is still ending.
        const std::string name = "EVENT_NAME_FORCE_EXIT" +
                                 QString::asprintf("%p_%d", static_cast<void*>(view), static_cast<int>(key)).toStdString() +
                                 "_" + std::to_string(s->id);
        s->forceExit = std::make_unique<platform::NamedEvent>(platform::NamedEvent::Create(name, true, false));
        // Entered before any reply can be posted, so that FindLayoutRequest finds the id when the
        // reply arrives. The record stays after an edge-less layout too, until the view ends it.
        m_exchanges.emplace(view, s);
    } catch (const std::bad_alloc&) {
        ReportMemoryException("CCallGraphTable::exeVQProcess", __LINE__);
        return -2;
    } catch (const platform::IpcError& e) {
        output(QString::fromStdString(e.what()), 1);
        return -2;
    }
    const int edgeless = LayoutEdgelessGraph(graph);
    if (edgeless == 0) {
        // The size an image of this graph would have: the header and one record per node, with no
        // edges.
        graph->imageSize = static_cast<std::int32_t>(layout::kHeaderSize + layout::kNodeRecordSize * graph->nodes.size());
        if (view) Reply(*s, replyMessage, 0);
        return 0;
    }
    if (edgeless < 0) {
        if (graph) graph->imageSize = static_cast<std::int32_t>(layout::kHeaderSize);
        if (view) Reply(*s, ZEP_WM_LAYOUT_ERROR, 0);
        return -1;
    }
    // The worker gets its own copy, so filling in defaults leaves layoutSettings unchanged.
    callgraph::LayoutExchangeSettings settings = layoutSettings;
    if (settings.forceExitText.empty()) settings.forceExitText = LoadResString(61285).toStdString();
    if (!settings.output) settings.output = Output;
    try {
        // Nobody joins the thread; it is ended through forceExit and waited for through
        // graphInUse.
        std::thread(Worker, s, std::move(settings)).detach();
        s->hasWorker = true;
    } catch (const std::system_error&) {
        if (view) Reply(*s, ZEP_WM_LAYOUT_ERROR, 1);
        return -2;
    }
    return 0;
}

void CCallGraphTable::HoldLayoutReplies(QObject* view) {
    // A view has its replies held one at a time: the previous holder sends everything, replies
    // included, before it is replaced.
    if (m_held) m_held->Release(true);
    m_held = std::make_shared<HeldLayoutReplies>();
    m_heldView = view;
}

void CCallGraphTable::ReleaseLayoutReplies(QObject* view) {
    if (!m_held || m_heldView != view) return;
    // The table lets go of the holder before sending, so an exchange begun from here on sends
    // directly.
    std::shared_ptr<HeldLayoutReplies> held = std::move(m_held);
    m_heldView = nullptr;
    held->Release(true);
}

namespace {

void EndExchanges(std::vector<std::shared_ptr<LayoutSession>>& ending) {
    for (auto& s : ending) {
        if (!s->hasWorker) continue;  // freed with its last reference
        // The event comes before the wait for graphInUse, which could otherwise last for the whole
        // exchange. The reply lock is given back before that wait.
        s->forceExit->Set();
        {
            std::lock_guard<std::mutex> lock(s->replyLock);
            s->forced = true;
        }
        // The worker leaves the graph at its next look at the event.
        std::lock_guard<std::mutex> wait(s->graphInUse);
    }
}

}  // namespace

void CCallGraphTable::ForceExitLayout(QObject* view) {
    auto range = m_exchanges.equal_range(view);
    std::vector<std::shared_ptr<LayoutSession>> ending;
    // These copies keep the sessions, and the mutexes locked in EndExchanges, alive after the map
    // entries are gone.
    for (auto it = range.first; it != range.second; ++it) ending.push_back(it->second);
    m_exchanges.erase(range.first, range.second);
    EndExchanges(ending);
    // Nobody takes the held exchanges over: what they said still goes out.
    if (m_held && m_heldView == view) {
        std::shared_ptr<HeldLayoutReplies> held = std::move(m_held);
        m_heldView = nullptr;
        held->Release(false);
    }
}

// The map is ordered by view, so finding a graph means going through all of it. Held messages stay
// held.
void CCallGraphTable::ForceExitLayoutOfGraph(const CGraphAttribute* graph) {
    std::vector<std::shared_ptr<LayoutSession>> ending;
    for (auto it = m_exchanges.begin(); it != m_exchanges.end();) {
        if (it->second->graph == graph) {
            ending.push_back(it->second);
            it = m_exchanges.erase(it);
        } else {
            ++it;
        }
    }
    EndExchanges(ending);
}

CCallGraphTable::ExchangeEnder::~ExchangeEnder() {
    std::vector<QObject*> views;
    // The views are copied first because ForceExitLayout erases from the map. A view with several
    // exchanges is listed several times, and the later calls find nothing left to end.
    for (const auto& [view, s] : table->m_exchanges) views.push_back(view);
    for (QObject* view : views) table->ForceExitLayout(view);
}

// Does not wait on graphInUse, unlike ForceExitLayoutOfGraph, so the worker may still be using the
// graph on return. One match is enough, as exeVQProcess refuses a second exchange with the same
// view and key.
void CCallGraphTable::RemoveLayoutRequest(QObject* view, std::uint64_t key) {
    auto range = m_exchanges.equal_range(view);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second && it->second->key == key) {
            // A worker may still run: it holds its own share of the record,
            // stops at the event and posts nothing; the last share frees it.
            std::shared_ptr<LayoutSession> s = it->second;
            m_exchanges.erase(it);
            if (s->hasWorker) {
                std::lock_guard<std::mutex> lock(s->replyLock);
                s->forced = true;
                s->forceExit->Set();
            }
            return;
        }
}

bool CCallGraphTable::FindLayoutRequest(QObject* view, std::intptr_t exchangeId, std::uint64_t* key) const {
    auto range = m_exchanges.equal_range(view);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second->id == exchangeId) {
            if (key) *key = it->second->key;
            return true;
        }
    return false;
}

bool CCallGraphTable::EndRepliedLayoutRequest(QObject* view, std::intptr_t exchangeId) {
    // An id of 0 names no exchange and is accepted; false means the reply belongs to an exchange
    // already removed, so its result is out of date.
    if (!exchangeId) return true;
    std::uint64_t key = 0;
    if (!FindLayoutRequest(view, exchangeId, &key)) return false;
    RemoveLayoutRequest(view, key);
    return true;
}

int CCallGraphTable::Layout_Impact(std::uint64_t key, bool firstLayout, bool fileImpact) {
    SendOutputMessageList(QStringLiteral("CCallGraphTable::Layout_Impact()"), 4);
    CGraphAttribute* graph = nullptr;
    try {
        // A file impact graph for key 0 does not exist, so graph stays null and the call ends with
        // -4, as it does when memory runs out.
        if (!(fileImpact && key == 0)) {
            auto& slot = (fileImpact ? fileImpactGraphs : impactGraphs)[key];
            if (!slot) slot = std::make_unique<CGraphAttribute>();
            graph = slot.get();
        }
    } catch (const std::bad_alloc&) {
        ReportMemoryException("CCallGraphTable::Layout_Impact", __LINE__);
    }
    auto v = keyToView.find(key);
    QObject* view = v == keyToView.end() ? nullptr : v->second;
    if (!graph || !view) return -4;
    // A first layout takes mode 1; later ones take 2 up to 3000 nodes and 4 from 3001. File impact
    // graphs keep the mode they have.
    if (!fileImpact) graph->layoutMode = firstLayout ? 1 : graph->nodes.size() <= 3000 ? 2 : 4;
    const int r = exeVQProcess(key, graph, view, fileImpact ? ZEP_WM_FILE_IMPACT_LAID_OUT : ZEP_WM_VIEW_RESTORE);
    if (r == 0 && CountGraphEdges(*graph) > 100) ShowLayoutProgress();
    return r;
}

// Unlike Layout_Impact, this never creates a graph: a missing graph or view gives -4. Up to 3000
// nodes it goes back to mode 1, above that it uses 4.
int CCallGraphTable::RetryImpactLayout(std::uint64_t key) {
    auto g = impactGraphs.find(key);
    auto v = keyToView.find(key);
    if (g == impactGraphs.end() || !g->second || v == keyToView.end() || !v->second) return -4;
    g->second->layoutMode = g->second->nodes.size() <= 3000 ? 1 : 4;
    return exeVQProcess(key, g->second.get(), v->second, ZEP_WM_VIEW_RESTORE);
}

void CCallGraphTable::ShowLayoutProgress() {
    if (hooks.frame) SendZepMessage(hooks.frame, ZEP_WM_FRAME_LAYOUT_BEGIN);
}

void CCallGraphTable::CloseLayoutProgress() {
    if (hooks.frame) SendZepMessage(hooks.frame, ZEP_WM_FRAME_LAYOUT_END);
}
