#include "views/partial_graphs/impactgraph/function_call_view_partial.h"

#include "framework/doc_templates.h"
#include "framework/zep_messages.h"
#include "framework/zep_requests.h"
#include "logging/log.h"
#include "core/gui_thread_call.h"
#include "core/frame_hub.h"
#include "views/kits/panes/stack_panes.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_registry.h"
#include "core/zep_payload.h"

#include "callgraph/graph_model.h"

#include <QFile>
#include <QResizeEvent>
#include <QTabWidget>

namespace {

constexpr const char* kLogPrefix = "[StackPath-function_call_view_partial] ";

const char* PaneLogName(PartialPane pane) {
    switch (pane) {
        case PartialPane::Graph: return "FuncCallView2P";
        case PartialPane::ImpactList: return "TagCloudViewP";
        case PartialPane::CallerPaths: return "PrevCallStackViewP";
        case PartialPane::CalleePaths: return "NextCallStackViewP";
        case PartialPane::StackUse: return "CallStackUseView";
    }
    return "";
}

void LogNotifyTo(PartialPane pane) { WriteLog("%snotify to %s(ZEPNotify_TagCloudSelect)", kLogPrefix, PaneLogName(pane)); }

}  // namespace

std::vector<PartialPane> PartialNotifyTargets(int id, const PartialPanes& present) {
    std::vector<PartialPane> out;
    // A find request goes to the view of the selected tab alone; the graph
    // pane is never that view.
    auto take = [&](bool exists, PartialPane pane) {
        if (exists && (id != ZEP_NOTIFY_FIND || present.active == pane)) out.push_back(pane);
    };
    take(present.graph, PartialPane::Graph);
    if (id == ZEP_NOTIFY_WINDOW_MOVING) return out;
    take(present.impactList, PartialPane::ImpactList);
    take(present.callerPaths, PartialPane::CallerPaths);
    take(present.calleePaths, PartialPane::CalleePaths);
    if (id != ZEP_NOTIFY_TAGCLOUD_SELECT) take(present.stackUse, PartialPane::StackUse);
    return out;
}

function_call_view_partial::function_call_view_partial(QWidget* parent)
    : ZEPCView(kTemplateId, kTemporaryViewId, kIconId, {}, parent) {
    AddOptionKey(opt::kCompareDisassembly);
    AddOptionKey(opt::kCompareIgnoreNumbers);
    AddOptionKey(opt::kGraphCommon);
    AddOptionKey(opt::kImpactGraph);
    AddOptionKey(opt::kListColours);
    AddOptionKey(opt::kGraphFocusColour);
    AddOptionKey(opt::kGraphPartlyCheckedColour);
    AddOptionKey(opt::kGraphCheckedColour);
    AddOptionKey(opt::kRelatedFunctionNodeColours);
    AddOptionKey(opt::kRelatedVariableNodeColours);
    AddOptionKey(opt::kLineColours);
    const double scale = logicalDpiY() / 96.0;
    resize(int(150 * scale), int(45 * scale));
}

function_call_view_partial::~function_call_view_partial() {
    // No handler may run on a half-destroyed view.
    Unregister();
    const QString& graphFile = m_selection.graphFile;
    if (!graphFile.isEmpty() && QFile::exists(graphFile)) QFile::remove(graphFile);
    PartialCallGraphRegistry::OnClose(GetObserverID(), m_registered);
    if (m_frame) m_frame->hostView = nullptr;
}

void function_call_view_partial::OnInitialUpdate() {
    setWhatsThis(QString::number(kHelpId));
    // Under a hidden main window (a batch) no show event comes: the panes
    // must exist before the selection arrives, or the graph is never laid
    // out and never answers.
    if (!window()->isVisible()) OnActivateFrame();
}

void function_call_view_partial::OnActivateFrame() {
    if (m_frame) return;
    auto* frame = new PartialCallGraphFrm(this);
    frame->setGeometry(rect());
    frame->hostView = this;
    if (!frame->OnCreateClient()) {
        WriteLog("%sthe partial call graph frame could not be made", kLogPrefix);
        delete frame;
        return;
    }
    frame->show();
    m_frame = frame;
}

void function_call_view_partial::showEvent(QShowEvent* event) {
    ZEPCView::showEvent(event);
    OnActivateFrame();
}

void function_call_view_partial::resizeEvent(QResizeEvent* event) {
    ZEPCView::resizeEvent(event);
    if (m_frame) m_frame->setGeometry(QRect(QPoint(0, 0), event->size()));
}

CGraphNode* function_call_view_partial::GetRootNode() const {
    return m_frame && m_frame->GraphPane() ? m_frame->GraphPane()->GetRootNode() : nullptr;
}

bool function_call_view_partial::GetRootNode(std::uint64_t& root) const {
    if (!m_frame || !m_frame->GraphPane()) return false;
    const CGraphNode* node = GetRootNode();
    root = node ? node->key : 0;
    return true;
}

int function_call_view_partial::GetDisplayMode() const {
    return m_frame && m_frame->GraphPane() ? m_frame->GraphPane()->GetDisplayMode() : 0;
}

void function_call_view_partial::PanesReady() {
    if (!m_graphReady || !m_listsReady) return;
    // A batch waits for each view's answer (message 1286).
    ZepFrameHub* main = GetFrameHub();
    if (main && main->BatchMode() != 0) PostZepRequest<ZEP_WM_FRAME_BATCH_STEP>(main->HubWindow(), {});
    // The panes are views to the hub as well, and an open that restores this
    // window waits for each of them: they are displayed when it is.
    for (QWidget* w : findChildren<QWidget*>())
        if (ZEPViewObserver* pane = GetViewObserver(w)) pane->DispCompleted = true;
    DispCompleted = true;
}

void function_call_view_partial::SetPaneReady(int index) {
    bool& flag = index == 0 ? m_graphReady : m_listsReady;
    // One answer per pair of flags set: a flag set again adds none.
    if (flag) return;
    flag = true;
    PanesReady();
}

void function_call_view_partial::ClearPaneReady(int index) { (index == 0 ? m_graphReady : m_listsReady) = false; }

void function_call_view_partial::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    if (id == ZEP_NOTIFY_OPTION_UPDATE && !IsOptionKeyRelevant(id, payload)) return;
    // A wrong payload reaches the hub on the delivering thread.
    CallOnOwnerThread(this, [&] { HandleNotify(id, payload); }, [this] { return IsLeaving(); });
}

void function_call_view_partial::TakeSelection(std::any& payload) {
    // Another payload type goes back to the sender before anything changed.
    m_selection = ZepPayload<ZEP_NOTIFY_TAGCLOUD_SELECT>(payload);
    const std::uint64_t root = m_selection.impactKey & ~kRootBit;
    PartialCallGraphRegistry::OnSelection(GetObserverID(), root, m_selection.nodeIds, m_registered);
}

void function_call_view_partial::Deliver(PartialPane pane, ZEPNotifyID id, std::any& payload) {
    PartialCallGraphFrm& f = *m_frame;
    switch (pane) {
        case PartialPane::Graph: f.GraphPane()->OnZEPNotify2(id, payload); break;
        case PartialPane::ImpactList: f.ImpactList()->OnPartialNotify(id, payload); break;
        case PartialPane::CallerPaths: f.CallerPaths()->OnPartialNotify(id, payload); break;
        case PartialPane::CalleePaths: f.CalleePaths()->OnPartialNotify(id, payload); break;
        case PartialPane::StackUse: f.StackUse()->OnPartialNotify(id, payload); break;
    }
}

void function_call_view_partial::HandleNotify(ZEPNotifyID id, std::any& payload) {
    const bool selection = id == ZEP_NOTIFY_TAGCLOUD_SELECT;
    if (selection) TakeSelection(payload);
    if (!m_frame) return;
    PartialCallGraphFrm& f = *m_frame;
    // The lists are built anew: a graph pane that is ready at once must not
    // answer with the last selection's lists, and again with these.
    if (selection) m_listsReady = false;

    if (selection) {
        const bool root = (m_selection.impactKey & ~kRootBit) != 0;
        if (root || m_selection.nodeIds.size() <= 1) {
            f.AddPathListTabs();
        } else {
            f.RemovePathListTabs();
            m_selection.stackConsumptionRequest = 0;
        }
        // Ready means built for this selection: a list that finds no root
        // leaves its flag as the last selection left it.
        f.callersListed = f.calleesListed = false;
    }

    PartialPanes present;
    present.graph = f.GraphPane() && f.GraphPane()->PaneWidget();
    present.impactList = f.ImpactList();
    present.callerPaths = f.CallerPaths();
    present.calleePaths = f.CalleePaths();
    present.stackUse = f.StackUse();
    QWidget* active = f.ActiveTabView();
    auto shows = [active](StackListPane* list) { return active && list && active == list->PaneWidget(); };
    if (shows(f.CallerPaths())) present.active = PartialPane::CallerPaths;
    else if (shows(f.CalleePaths())) present.active = PartialPane::CalleePaths;
    else if (shows(f.StackUse())) present.active = PartialPane::StackUse;
    for (PartialPane pane : PartialNotifyTargets(id, present)) {
        // Logged before the lists get it, after the graph pane got it.
        if (pane != PartialPane::Graph && pane != PartialPane::StackUse && id != ZEP_NOTIFY_FIND) LogNotifyTo(pane);
        Deliver(pane, id, payload);
        if (pane == PartialPane::Graph) LogNotifyTo(pane);
    }
    if (id == ZEP_NOTIFY_WINDOW_MOVING) return;

    if (selection) {
        if (m_selection.stackConsumptionRequest != 0) {
            if (!f.StackUse()) {
                f.AddStackUseTab();
                f.SelectTab(0);
            }
            if (f.StackUse()) Deliver(PartialPane::StackUse, id, payload);
        } else if (f.StackUse()) {
            LogNotifyTo(PartialPane::StackUse);
            f.RemoveStackUseTab();
        }
        // The stack consumption tab searches its chains itself: it stays
        // when a path listing was cancelled, and goes with a root the graph
        // does not hold.
        if (!f.callersListed) f.RemovePathListTabs();
        else if (!f.calleesListed) f.RemoveCalleePathTab();
        if (!f.callersListed && !GetRootNode()) f.RemoveStackUseTab();
        f.SelectTab(0);
        SetPaneReady(1);
    }
    WriteLog("%send of notify (ZEPNotify_TagCloudSelect)", kLogPrefix);
}
