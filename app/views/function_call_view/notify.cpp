// What the rest of the program tells the call graph view through the
// notification hub, and the repair of a restored layout (timer 125).
#include "views/function_call_view/function_call_view.h"
#include "framework/string_ids.h"
#include "framework/zep_requests.h"
#include "views/function_call_view/page_pictures.h"
#include "project/damaged_files.h"
#include "project/save_failures.h"
#include "core/zep_payload.h"

#include "callgraph/impact_walks.h"

#include "callgraph/callgraph_symbols.h"
#include "callgraph/callgraph_table.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "framework/zep_messages.h"
#include "logging/log.h"
#include "platform/codepage.h"
#include "project/project_manager.h"
#include "core/zep_notify_id.h"
#include "core/zep_notify_param.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "zp_program.h"
#include "callgraph/call_relation_search.h"
#include "callgraph/whole_program_stack_paths.h"
#include "controls/progress_ctrl_x.h"
#include "controls/progress_dialog.h"
#include "core/frame_services.h"
#include "core/frame_hub.h"
#include "core/zep_app.h"
#include "core/report_table.h"
#include "framework/zep_commands.h"
#include "views/kits/reports/report_dialogs.h"
#include "views/kits/panes/graph_links.h"

#include <QThread>
#include <QWidget>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <any>
#include <optional>
#include <mutex>
#include <set>
#include <stdexcept>

namespace {

constexpr const char* kSignature =
    "void __cdecl function_call_view::OnZEPNotify(enum ZEPNotifyID,class boost::any &)";

// The compare is exact by default, so a stored "true" reads as off. With caseless set, "true" and
// "TRUE" count as on too. Whatever else the option holds, an empty value included, reads as off.
bool OptionTrue(const ZepOption& key, bool caseless = false) {
    const QString v = ProjectManager::Instance().GetOption(key);
    return caseless ? v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 : v == QLatin1String("True");
}

// Both callers, RebuildAndReopenImpactGraphs and RepairRestoredLayout, send this just before they
// start their rebuild, so that the progress shown precedes the work.
void ToMainFrame36() {
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_PROGRESS>(ZEPNotify_Progress_InitialParam{0, 40},
                                                       ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
}

// Builds a path inside the project folder whose file is named after the folder itself. cleanPath
// drops a trailing slash first, because fileName() of a path ending in one is empty. For the
// folder "C:/work/demo/" and the suffix ".callgraph2-info" the result is
// "C:/work/demo/demo.callgraph2-info".
QString ProjectFolderFile(const QString& suffix) {
    const QString p = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    const QString n = QFileInfo(QDir::cleanPath(p)).fileName();
    return QDir(p).filePath(n + suffix);
}

}  // namespace

// Returns true only when one of the three node filters (methods, statics, publics) changed.
// OnNotifyOptionUpdate lays the graph out again for that, while a change of highlighting, zoom
// confirmation or opacity needs just a repaint.
bool function_call_view::ReadViewOptions() {
    m_bHighlightRelated = OptionTrue(opt::kHighlightRelated, true);
    m_bZoomNeedsConfirm = OptionTrue(opt::kConfirmZoom);
    bool ok = false;
    const int t = ProjectManager::Instance().GetOption(opt::kHiddenNodeOpacity).trimmed().toInt(&ok);
    // The option is a transparency in percent and the field an opacity: 30 gives (100 - 30) / 100
    // = 0.7 and 100 gives 0.0. Values over 100 are held at 0.0, negative ones at 1.0. Text that is
    // not a number leaves the earlier opacity in place.
    if (ok) m_fHiddenOpacity = t > 100 ? 0.0f : t < 0 ? 1.0f : (100 - t) / 100.0f;
    const bool methods = OptionTrue(opt::kMethodsOnly), statics = OptionTrue(opt::kStaticsOnly), publics = OptionTrue(opt::kPublicsOnly);
    // Compared before the fields are overwritten below. After the assignments the old values are
    // gone and no change would be found.
    const bool changed = methods != m_bMethodsOnly || statics != m_bStaticOnly || publics != m_bPublicOnly;
    m_bMethodsOnly = methods;
    m_bStaticOnly = statics;
    m_bPublicOnly = publics;
    return changed;
}

// Mode 1 builds the analysis graph and mode 2 the comparison graph. For other modes nothing is
// built and 0 comes back, which callers read as success. The layout kind is put into the graph
// attribute before either build. The result is handed on unchanged, after the user has been told
// of a failure.
int function_call_view::RebuildWithLayout(bool first, const char* layoutError, const char* compareError, int mode) {
    CGraphAttribute* g = GetGraphAttribute();
    if (g) g->layoutMode = m_nLayoutKind;
    int r = 0;
    if (mode == 1) r = BuildAndLayout(first);
    else if (mode == 2) r = BuildCompareAndLayout(first);
    else return 0;
    // Result -3 has a message of its own, for a layout that is busy. Other nonzero results show
    // the text the caller passed for the mode: mode 2 with result -1 shows compareError.
    if (r == -3) {
        SendOutputMessageList(LoadViewString(str::kLayoutBusy), 3);
    } else if (r != 0) {
        SendOutputMessageList(QString::fromLatin1(mode == 1 ? layoutError : compareError), 3);
    }
    return r;
}

// Graph views other than the main one share these handlers and report nothing here, or the lists
// would be told of graphs that are not theirs. The flag is the delivery code for the two targets,
// and it also decides whether the file graph is built at once or queued.
void function_call_view::ReportRebuild(bool value, int flag) {
    if (!m_bMainView) return;
    for (int target : {ZEP_OBSERVER_CLASS_RELATION_GRAPH, ZEP_OBSERVER_RECURSIVE_LIST}) {
        ZEPSubject::Instance().Notify<ZEP_NOTIFY_CALLGRAPH_REBUILT>(value, target, false, flag);
    }
    // The source relation graph has no window of its own, so the file graph
    // it would rebuild (and the 2-source relation list fills from) is built here.
    if (!m_table || ZEPSubject::Instance().FindObserver(ZEP_OBSERVER_SOURCE_RELATION_GRAPH)) return;
    // The closure takes the pointer as it stands now. A queued run comes after this method has
    // returned, so it can't refer to locals by reference.
    CCallGraphTable* table = m_table;
    auto rebuild = [table] {
        table->BuildFileGraph();
        const ZepNoPayload none{};
        ZEPSubject::Instance().Notify<ZEP_NOTIFY_RELATION_GRAPH_REBUILT>(
            none, ZEP_OBSERVER_SOURCE_RELATION_LIST, false, ZEP_DELIVER_GUI_POST);
    };
    // With immediate delivery the file graph is complete, and its list has been notified, before
    // the caller goes on.
    if (flag == ZEP_DELIVER_HERE) {
        rebuild();
        return;
    }
    // A restored graph is not laid out again: the class graph's build, which
    // comes first, starts this one beside it.
    if (m_bRestoring) table->WantFileGraphAhead();
    // Queued on the view as context object: the build runs once control is back in the view's
    // event loop, and Qt drops the call if the view is destroyed first.
    QMetaObject::invokeMethod(this, rebuild, Qt::QueuedConnection);
}

// Posts a plain step for a running batch. A symbol that was not found is answered elsewhere with
// ZEP_BATCH_NOT_FOUND instead. Without a table or a frame window there is nobody to answer, and
// nothing is posted.
void function_call_view::AnswerBatch() {
    if (m_table && m_table->hooks.frame) PostZepRequest<ZEP_WM_FRAME_BATCH_STEP>(m_table->hooks.frame, {});
}

// One handler per notification; a row whose handler runs without the
// handler's lock says so: 38 comes back here through the impact requests it
// sends, 53 and 81 only touch windows.
struct function_call_view::NotifyRow {
    ZEPNotifyID id;
    ZepNotifyHandler<function_call_view> handler;  // a member function or a lambda in the row
    bool locked;
};

// Give an id one row only: the dispatcher stops at the first match, so a second row for the same
// id would not run. Several ids may share a handler, which tells them apart by the id it receives,
// as OnNotifyRebuild and OnNotifyPopUpCallGraph do.
const function_call_view::NotifyRow function_call_view::kNotifyRows[] = {
    {ZEP_NOTIFY_COMMAND_PROCESS, &function_call_view::OnNotifyCommandProcess, false},
    {ZEP_NOTIFY_WINDOW_MOVING, &function_call_view::OnNotifyWindowMoving, false},
    {ZEP_NOTIFY_FILE_GRAPH_LAYOUT_DONE,
     [](function_call_view& view, ZEPNotifyID, std::any&) {
         // An open popup is shown again once the file graph's layout is done. One that is closed
         // stays closed.
         if (view.IsNodeMetricsPopupVisible()) view.ShowNodeMetricsPopup();
     },
     false},
    {ZEP_NOTIFY_OPTION_UPDATE, &function_call_view::OnNotifyOptionUpdate, true},
    {ZEP_NOTIFY_ANALYZE_PROJECT_READY, &function_call_view::OnNotifyProjectReady, true},
    {ZEP_NOTIFY_COMPARE_PROJECT_READY, &function_call_view::OnNotifyProjectReady, true},
    {ZEP_NOTIFY_VIEW_REBUILD, &function_call_view::OnNotifyRebuild, true},
    {ZEP_NOTIFY_NARROWING_SWITCHED, &function_call_view::OnNotifyRebuild, true},
    {ZEP_NOTIFY_FIND, &function_call_view::OnNotifyFind, true},
    {ZEP_NOTIFY_POPUP_CALLGRAPH, &function_call_view::OnNotifyPopUpCallGraph, true},
    {ZEP_NOTIFY_POPUP_CALLGRAPH_17, &function_call_view::OnNotifyPopUpCallGraph, true},
    {ZEP_NOTIFY_POPUP_CALLGRAPH_18, &function_call_view::OnNotifyPopUpCallGraph, true},
    {ZEP_NOTIFY_POPUP_CALLGRAPH_22, &function_call_view::OnNotifyPopUpCallGraph, true},
    {ZEP_NOTIFY_POPUP_CALLGRAPH_23, &function_call_view::OnNotifyPopUpCallGraph, true},
    {ZEP_NOTIFY_POPUP_CALLGRAPH_24, &function_call_view::OnNotifyPopUpCallGraph, true},
    {ZEP_NOTIFY_POPUP_CALLGRAPH_39, &function_call_view::OnNotifyPopUpCallGraph, true},
    {ZEP_NOTIFY_PROJECT_SAVED, &function_call_view::OnNotifyProjectSaved, true},
    {ZEP_NOTIFY_STACK_PATH_MARK, &function_call_view::OnNotifyStackPathMark, true},
    {ZEP_NOTIFY_HIDDEN_NODES_CALLGRAPH, &function_call_view::OnNotifyHiddenNodesCallgraph, true},
    {ZEP_NOTIFY_SELECT_NODES, &function_call_view::OnNotifySelectNodes, true},
    {ZEP_NOTIFY_REPORT_CALLGRAPH, &function_call_view::OnNotifyReportCallgraph, true},
    {ZEP_NOTIFY_REPORT_STACK_PATH, &function_call_view::OnNotifyReportStackPath, true},
    {ZEP_NOTIFY_SEARCH_CALL_RELATION, &function_call_view::OnNotifySearchCallRelation, true},
    {ZEP_NOTIFY_SCOPE_CALL_RELATION, &function_call_view::OnNotifyScopeCallRelation, true},
    {ZEP_NOTIFY_NODE_RELATION_CHANGED, &function_call_view::OnNotifyNodeRelationChanged, true},
    {ZEP_NOTIFY_STACK_PATH_COMPUTE, &function_call_view::OnNotifyStackPathCompute, true},
};

// Finds the row for the id and runs its handler, under the handler lock where the row asks for it.
// An id without a row is ignored. The mutex has to be recursive because a locked handler can take
// it again on the same thread: OnNotifyProjectReady calls EndEarlyLayout, which locks it too. A
// plain mutex would hang there.
void function_call_view::OnZEPNotify(ZEPNotifyID id, std::any& payload) {
    ZepNotifyTrace trace(id, kSignature);
    for (const NotifyRow& row : kNotifyRows) {
        if (row.id != id) continue;
        if (!row.locked) return row.handler(*this, id, payload);
        std::unique_lock<std::recursive_mutex> lock(m_handlerLock);
        return row.handler(*this, id, payload);
    }
}

// The report menu's call graph and stack reports, which this view writes
// (notifications 30 and 60).
const ZepReportRegistration kCallGraphReport{{ZEP_ID_REPORT_CALLGRAPH, [] {
    CReportFunctioncallDlg dlg;
    dlg.SetOrigin(0);
    return dlg.DoModal();
}}};
const ZepReportRegistration kStackPathReport{
    {ZEP_ID_REPORT_STACK_PATH,
     [] {
         CReportStackPathDlg dlg(FrameHubWindow());
         return dlg.DoModal();
     },
     // An impact graph open or one made without a node.
     [](bool project) {
         return project && (theApp().m_nPartialCallGraphCount > 0 || theApp().m_nPartialCallGraphRecent >= 1);
     }}};

void function_call_view::OnNotifyCommandProcess(ZEPNotifyID, std::any& payload) {
    OpenImpactGraphsOfSymbols(ZepPayload<ZEP_NOTIFY_COMMAND_PROCESS>(payload).partialGraphs);
}

void function_call_view::OnNotifyWindowMoving(ZEPNotifyID, std::any&) {
    if (QWidget* popup = ZoomPopup()) {
        // The row for this notification is unlocked, so the lock is taken here, and only when
        // there is a popup to move. A window move without one doesn't wait for a long handler to
        // finish.
        std::unique_lock<std::recursive_mutex> lock(m_handlerLock);
        ClampPopupToView(popup, m_ptZoomPopup);
    }
}

// Chooses the cheapest answer to an option change: a repaint when the node filters are the same, a
// new layout when one of them changed. The relayout needs a client area with a size. Without one,
// the new filter values are just kept in the fields ReadViewOptions set.
void function_call_view::OnNotifyOptionUpdate(ZEPNotifyID, std::any& payload) {
    ReloadGraphColors();
    CloseZoomPopup();
    const bool filterChanged = ReadViewOptions();
    m_nDrawDepthCallee = m_nDrawDepthCaller = -1;
    if (IsDiffOptionChanged(payload) && m_table) m_table->RefreshNodeKinds(385, 0);
    if (!filterChanged) {
        RenderAndUpdateScroll();
        Redraw();
    } else if (m_clientSize.isValid() && !m_clientSize.isEmpty()) {
        // The mode comes from the global ProjectMode here, unlike the other rebuilds in these
        // handlers, which pass m_nGraphMode.
        RebuildWithLayout(false, "[function_call_view] OptionUpdate Layout error",
                          "[function_call_view] OptionUpdate CompareLayout error",
                          ProjectMode.load() == ZEP_MODE_ANALYZE ? 1 : 2);
        ClearSelection();
        ReportRebuild(false, 0);
    }
}

// Common start of a project's layout, used by StartLayoutEarly and again by OnNotifyProjectReady,
// so for one open it may run twice and must give the same state both times. It resets state and
// reads options; building the graph is left to the caller.
void function_call_view::PrepareProjectLayout(bool analysis, bool restoring) {
    m_bOpenedWithFileFilter = false;
    // Together with the line above this keeps OnNotifyRebuild out of its first branch, the one for
    // a graph opened through a file filter.
    m_bUnfilteredLayoutDone = true;
    // The same numbers RebuildWithLayout takes as its mode: 1 for an analysis, 2 for a comparison.
    m_nGraphMode = analysis ? 1 : 2;
    CloseZoomPopup();
    // Written only when set: a fill ahead may be reading it.
    if (m_table && m_table->textGraphMode) m_table->textGraphMode = false;
    // The result is dropped on purpose: the callers build the graph next, whether or not a filter
    // changed.
    ReadViewOptions();
    m_nMarkDepthCallee = m_nMarkDepthCaller = m_nDrawDepthCallee = m_nDrawDepthCaller = -1;
    if (CGraphAttribute* g = GetGraphAttribute()) g->layoutMode = m_nLayoutKind;
    // Read later by ReportRebuild, to start the file graph ahead, and by OnLayoutDoneRestore,
    // which clears it. It must therefore be set before either of them runs.
    m_bRestoring = restoring;
}

// Builds the graph and starts its layout before the project-ready notification arrives. True means
// an attempt was made, not that the layout started: the start code is kept in m_nEarlyLayoutResult
// until TakeOverEarlyLayout returns it. False means there is no table, or an early layout is
// already under way.
bool function_call_view::StartLayoutEarly(bool comparison) {
    std::unique_lock<std::recursive_mutex> lock(m_handlerLock);
    if (!m_table || m_bEarlyLayout) return false;
    PrepareProjectLayout(!comparison, false);
    // The view gives up the old graph before the table builds a new one, so that no pointer to an
    // old node is kept across the build.
    graphPresent = false;
    ForgetNodePointers();
    // What the exchange says and answers waits for the notification, so
    // that the open sees it in the order it always did.
    m_table->HoldLayoutReplies(this);
    comparison ? m_table->BuildCompareCallGraph(filterOn) : m_table->BuildCallGraph(filterOn);
    // Without a start hook the code is -1. OnNotifyProjectReady then logs it and marks the view
    // ready, as for other layouts that did not start.
    m_nEarlyLayoutResult = m_table->hooks.startLayout ? m_table->hooks.startLayout(0, GetGraphAttribute(), this, 1225u) : -1;
    m_bEarlyLayout = true;
    // Remembered so that the notification can tell whether this layout is of the kind it
    // announces.
    m_bEarlyLayoutCompare = comparison;
    return true;
}

// The rest of BuildAndLayout(true) or BuildCompareAndLayout(true), for the
// exchange started early.
int function_call_view::TakeOverEarlyLayout() {
    m_bEarlyLayout = false;
    // The start is told before the held replies are let go. In the other order an answer could be
    // seen ahead of the start it belongs to.
    m_table->TellLayoutStarts();
    m_table->ReleaseLayoutReplies(this);
    m_table->UpdateGraphCounts(GetGraphAttribute());
    return m_nEarlyLayoutResult;
}

// Drops an early layout that will not be used. It does nothing when none was started, so it can be
// called freely, and it takes the lock itself, which the recursive mutex allows even inside a
// locked handler.
void function_call_view::EndEarlyLayout() {
    std::unique_lock<std::recursive_mutex> lock(m_handlerLock);
    if (!m_bEarlyLayout) return;
    m_bEarlyLayout = false;
    if (m_table) m_table->ForceExitLayout(this);
}

// Serves the end of both an analysis and a comparison. A restored project gets its graph built and
// its saved layout loaded by a posted message. A new one gets a full layout, or takes over the one
// started early. The rebuild is reported at the end in all cases, even after a layout error.
void function_call_view::OnNotifyProjectReady(ZEPNotifyID id, std::any& payload) {
    const bool analysis = id == ZEP_NOTIFY_ANALYZE_PROJECT_READY;
    const bool restoring =
        ZepPayload<ZEP_NOTIFY_ANALYZE_PROJECT_READY, ZEP_NOTIFY_COMPARE_PROJECT_READY>(payload);
    // An early layout is taken over only if it is of the same kind, the project is not being
    // restored and there is a table. If a comparison was started early and an analysis becomes
    // ready, true is compared with false, so the early one is ended below and a fresh layout is
    // made.
    const bool early = m_bEarlyLayout && m_bEarlyLayoutCompare == !analysis && !restoring && m_table;
    // Ended before the state is reset, so that the abandoned layout is stopped before another
    // graph is built.
    if (!early) EndEarlyLayout();
    PrepareProjectLayout(analysis, restoring);
    if (restoring && m_table) {
        if (analysis) WriteLog("[CALLGRAPH]-Recover SymEntry Start");
        ForgetNodePointers();
        analysis ? m_table->BuildCallGraph(filterOn) : m_table->BuildCompareCallGraph(filterOn);
        // Posted rather than called, so the layout file is loaded after this handler has returned
        // and let go of its lock.
        PostZepMessage(this, ZEP_WM_LOAD_LAYOUT, 0, 0);
        if (analysis) WriteLog("[CALLGRAPH]-Recover SymEntry End");
    } else if (m_table) {
        if (analysis) WriteLog("[CALLGRAPH]-New Layout Start");
        const int r = early ? TakeOverEarlyLayout() : analysis ? BuildAndLayout(true) : BuildCompareAndLayout(true);
        if (r != 0) {
            WriteLog(analysis ? "[function_call_view] Layout error code=%d"
                              : "[function_call_view] CompareLayout error code=%d",
                     r);
            if (r == -3) SendOutputMessageList(LoadViewString(str::kLayoutBusy), 3);
            // No reply comes for a layout that did not start.
            SetReady();
        }
        if (analysis) WriteLog("[CALLGRAPH]-New Layout End");
    }
    ReportRebuild(false, 2);
    if (analysis) WriteLog("[CALLGRAPH] Notify End");
}

// The payload says whether the graph is to be filtered. A filtered graph is laid out anew. An
// unfiltered one is normally just rebuilt, and the main view then reads its positions from the
// layout file instead of computing them.
void function_call_view::OnNotifyRebuild(ZEPNotifyID id, std::any& payload) {
    const bool filtered = ZepPayload<ZEP_NOTIFY_VIEW_REBUILD, ZEP_NOTIFY_NARROWING_SWITCHED>(payload);
    ScopedRedrawLock redraw(m_pWindow, true);
    CloseZoomPopup();
    if (m_table) m_table->textGraphMode = false;
    // The flags are taken off while the node pointers still belong to the present graph, that is,
    // before any of the builds below.
    for (CGraphNode* n : m_framedNodes) n->flags &= ~CGraphNode::kFramed;
    m_framedNodes.clear();
    ClearSelection();
    filterOn = filtered;
    bool remembered = false;
    bool layOut = false;
    // A graph opened through a file filter has had no layout of the whole yet, so it is laid out
    // in either case. The first unfiltered request also sets m_bUnfilteredLayoutDone, and the next
    // one goes to the branch that loads the layout file.
    if (m_bOpenedWithFileFilter && !m_bUnfilteredLayoutDone) {
        layOut = true;
        if (!filtered) m_bUnfilteredLayoutDone = remembered = true;
    } else if (filtered) {
        layOut = true;
    } else if (m_table) {
        // The table's graph is rebuilt directly here, so the view must let go of its node pointers
        // first.
        ForgetNodePointers();
        m_nGraphMode == 1 ? m_table->BuildCallGraph(false) : m_table->BuildCompareCallGraph(false);
        if (m_bMainView) {
            ZEPSubject::Instance().Notify<ZEP_NOTIFY_VAR_MATRIX_REBUILD>(false, ZEP_OBSERVER_VAR_MATRIX,
                                                                         false, ZEP_DELIVER_HERE);
            LoadLayout(currentLayoutPath());
        }
    }
    if (layOut)
        RebuildWithLayout(false, "[function_call_view] Rebuild Layout error",
                          "[function_call_view] Rebuild CompareLayout error", m_nGraphMode);
    // For a view rebuild the filter holds for this one build and is switched off again. After a
    // narrowing switch filterOn keeps its value, so later builds that read it are filtered in the
    // same way.
    if (id == ZEP_NOTIFY_VIEW_REBUILD) filterOn = false;
    // The value is true only for the first unfiltered layout of a graph that was opened through a
    // file filter.
    ReportRebuild(remembered, 2);
    // Switching the narrowing changes which nodes there are, so all observers are told that their
    // search results are out of date.
    if (id == ZEP_NOTIFY_NARROWING_SWITCHED) {
        ZEPSubject::Instance().Notify<ZEP_NOTIFY_SEARCH_STALE>(ZepNoPayload{}, ZEP_OBSERVER_ALL, false,
                                                               ZEP_DELIVER_HERE);
    }
    Redraw();
}

void function_call_view::OnNotifyFind(ZEPNotifyID, std::any& payload) {
    const auto& f = ZepPayload<ZEP_NOTIFY_FIND>(payload);
    CloseZoomPopup();
    GraphFindRequest r;
    r.text = f.text;
    r.caseSensitive = f.matchCase;
    r.forward = f.searchDown;
    r.wildcard = f.useWildcards;
    FindNodeByName(r);
}

// Only id 39 asks for an impact window per node. The other ids bring their nodes together in the
// shared window, whose key is 0.
void function_call_view::OnNotifyPopUpCallGraph(ZEPNotifyID id, std::any& payload) {
    ShowNodesAndOpenImpactGraphs(ZepPayload<ZEP_NOTIFY_POPUP_CALLGRAPH_39, ZEP_NOTIFY_POPUP_CALLGRAPH>(payload),
                                 id == ZEP_NOTIFY_POPUP_CALLGRAPH_39);
}

void function_call_view::OnNotifyProjectSaved(ZEPNotifyID, std::any&) {
    CloseZoomPopup();
    // The project's layout file is the main view's: the other graph views
    // (file and class relations) share this handler and must not write
    // their graph under its name, even for a moment. A graph whose layout
    // failed has none to keep: the next open lays it out again.
    if (m_bMainView && (graphPresent || m_strLayoutFailure.isEmpty())) {
        const QString layout = ProjectFolderFile(QString::fromLatin1(kLayoutExtension));
        // A failure can arrive in three ways: Save fills in the pointer, Save returns nonzero
        // without a reason, or something throws. All three end up in this variable, so the user is
        // told once, from one place.
        std::exception_ptr failure;
        try {
            // Must come before Save, which writes to the same path. If this step throws, the save
            // is skipped and the file stays as it was.
            KeepDamagedProjectFile(layout);
            if (m_table->Save(layout, GetGraphAttribute(), &failure) != 0 && !failure)
                failure = std::make_exception_ptr(std::runtime_error("no layout to save"));
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) ReportProjectFileNotSaved(layout, failure);
    }
    // Written even when the layout was not saved. OnLayoutDoneRestore reads the view state back
    // from this same name, so the suffix must be the same in both places.
    if (m_bMainView) WriteCallGraphInfo(ProjectFolderFile(QStringLiteral(".callgraph2-info")));
}

void function_call_view::OnNotifyStackPathMark(ZEPNotifyID, std::any& payload) {
    m_overlayPath = ZepPayload<ZEP_NOTIFY_STACK_PATH_MARK>(payload);
    if (!m_overlayPath.empty()) {
        // Needed because ShowNodesAndOpenImpactGraphs switches the overlay off; a new path has to
        // switch it on again.
        m_bShowOverlayPath = true;
        RenderAndUpdateScroll();
        Redraw();
    }
}

void function_call_view::OnNotifyHiddenNodesCallgraph(ZEPNotifyID, std::any&) {
    RenderAndUpdateScroll();
    Redraw();
}

// Marks the listed nodes as hidden; the selection is not touched. Ids the graph does not hold are
// skipped, and nodes hidden earlier stay hidden, since flags are only added here.
void function_call_view::OnNotifySelectNodes(ZEPNotifyID, std::any& payload) {
    const auto& ids = ZepPayload<ZEP_NOTIFY_SELECT_NODES>(payload);
    if (CGraphAttribute* g = GetGraphAttribute())
        for (std::uint64_t k : ids)
            if (CGraphNode* n = g->FindNode(k)) n->flags |= CGraphNode::kHidden;
    RenderAndUpdateScroll();
    Redraw();
}

void function_call_view::OnNotifyReportCallgraph(ZEPNotifyID, std::any& payload) {
    ReportGraphPictures(ZepPayload<ZEP_NOTIFY_REPORT_CALLGRAPH>(payload));
}

void function_call_view::OnNotifyReportStackPath(ZEPNotifyID, std::any& payload) {
    ReportStackPathPictures(ZepPayload<ZEP_NOTIFY_REPORT_STACK_PATH>(payload));
}

void function_call_view::OnNotifySearchCallRelation(ZEPNotifyID, std::any& payload) {
    const ZEPNotify_SearchCallRelationParam request =
        ZepPayload<ZEP_NOTIFY_SEARCH_CALL_RELATION>(payload);
    RunCallRelationSearch(m_table, request);
}

void function_call_view::OnNotifyScopeCallRelation(ZEPNotifyID, std::any& payload) {
    const ZEPNotify_ScopeCallRelationParam request = ZepPayload<ZEP_NOTIFY_SCOPE_CALL_RELATION>(payload);
    ShowCallRelationScope(request);
}

void function_call_view::OnNotifyNodeRelationChanged(ZEPNotifyID, std::any&) {
    RebuildAndReopenImpactGraphs();
}

void function_call_view::OnNotifyStackPathCompute(ZEPNotifyID, std::any& payload) {
    QObject* stackPathWindow = ZepPayload<ZEP_NOTIFY_STACK_PATH_COMPUTE>(payload);
    // Made at the first request and kept for later ones. The graph and the table state are set
    // again for each request, because either may have changed in between.
    if (!m_stackPaths) m_stackPaths = std::make_unique<StackPathCalculation>();
    m_stackPaths->graph = GetGraphAttribute();
    m_stackPaths->hasTable = m_table != nullptr;
    m_stackPaths->HandleRequest(stackPathWindow, m_pWindow);
}

namespace {

// A report worker under the modal progress dialog ("帳票を出力しています").
void RunReportWorker(QWidget* parent, function_call_view* view, unsigned (function_call_view::*entry)(ProgressThreadContext*)) {
    CProgressDialog dialog(parent);
    dialog.SetMessageId(326);
    // The context and the dialog live on this stack frame and the worker holds pointers to both.
    // The worker must have finished with them by the time DoModalAndStartThread returns.
    ProgressThreadContext context;
    context.owner = view;
    context.dialog = &dialog;
    dialog.SetThreadParam(&context);
    dialog.SetThreadEntry([view, entry](ProgressThreadContext* c) -> unsigned { return (view->*entry)(c); });
    dialog.DoModalAndStartThread(true);
}

}  // namespace

void function_call_view::ReportGraphPictures(const ZEPNotify_ReportCheck& request) {
    CloseZoomPopup();
    // A batch has nobody to look at a report without its graph: it ends
    // with the reason instead.
    if (m_bMainView && IsUnattended() && !m_strLayoutFailure.isEmpty()) {
        RefuseBatchReport(QStringLiteral("batch: call graph report %1 not written: %2")
                              .arg(QDir::toNativeSeparators(QDir(request.outputFolder).filePath(QStringLiteral("ReportFull.html"))),
                                   m_strLayoutFailure));
        return;
    }
    // Made afresh for each report, so that no rows of an earlier one are left in it.
    m_reportPaneParam = std::make_unique<ZEPNotify_TagCloudSelectParam>();
    std::vector<GraphNodeRow> rows;
    CollectNodeRows(rows);
    // The pictures go where this report goes, with or without rows.
    m_strReportFolder = request.outputFolder;
    m_nPictureMode = request.visibleAreaOnly;
    // This local owns the pane, while m_pReportPane merely points at it for the worker. Without
    // rows no pane is made, but the worker still runs.
    std::unique_ptr<GraphReportPane> pane;
    if (!rows.empty()) {
        for (const GraphNodeRow& r : rows)
            m_reportPaneParam->rows.push_back(
                FullReportRow{r.symbolId1, r.flags1, r.symbolId2, r.flags2, r.nodeId, static_cast<int>(r.unused), r.kind});
        m_reportPaneParam->imageColumns = m_nTilesX;
        m_reportPaneParam->imageRows = m_nTilesY;
        pane = MakeGraphReportPane(m_pWindow, m_strReportFolder);
        m_pReportPane = pane.get();
    }
    if (m_pWindow) m_pWindow->show();
    // Pictures begun early of a graph that changed since are drawn anew.
    if (m_earlyPictures && PictureStateKey() != m_earlyPicturesState) DropEarlyReportPictures();
    RunReportWorker(m_pWindow, this, &function_call_view::ThreadEntry_Report);
    // Cleared before the local owner destroys the pane at the end of the method, so the member is
    // not left pointing at a dead object.
    m_pReportPane = nullptr;
}

void function_call_view::ReportStackPathPictures(const ZEPNotify_ReportStackPathParam& request) {
    CloseZoomPopup();
    // This report's pages take the tile grid.
    DropEarlyReportPictures();
    // The worker's entry method receives only the thread context, so the request reaches it
    // through these members. They must be set before the worker starts.
    m_nStackPathReportKind = request.pathKind;
    m_strStackPathReportFolder = request.outputFolder;
    m_bNoPictures = request.noPicture;
    RunReportWorker(m_pWindow, this, &function_call_view::ThreadEntry_ReportStackPath);
}

// Takes symbol names with an optional source file each and opens an impact graph for those it
// finds. Up to four lookups are tried for a name, from the most exact to the least: with the file
// in build 0 and build 1, then by name alone in both.
void function_call_view::OpenImpactGraphsOfSymbols(const std::map<QString, QString>& symbols) {
    const bool compare = ProjectMode.load() == ZEP_MODE_COMPARE;
    for (const auto& [name, source] : symbols) {
        const std::string n = name.toStdString();
        // Brings the path into the form used for the lookup: "Src\Main.C" becomes "src/main.c".
        const std::string file = source.toLower().replace(u'\\', u'/').toStdString();
        ZpSymNode found{};
        bool ok = false;
        auto look = [&](int build, const std::string* f) {
            // Once a lookup has succeeded the remaining ones return here at once, so the first hit
            // counts. Build 1 is searched only in a comparison.
            if (ok || !m_table || (build == 1 && !compare)) return;
            try {
                ok = m_table->Symbols(build).FindSymbol(n, f, 0, found) && found.nameId != 0;
            } catch (const std::exception&) {
                // A lookup that throws counts as not found, and the next, less exact one still
                // gets its turn.
                ok = false;
            }
        };
        if (!file.empty()) look(0, &file), look(1, &file);
        look(0, nullptr);
        look(1, nullptr);
        if (ok) {
            PopUpCallGraphOfNodes(found.nameId);
            continue;
        }
        const QString text = QStringLiteral("「%1」は関数/変数 影響グラフに見つかりませんでした。").arg(name);
        SendOutputMessageList(text, 3);
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        WriteLog("%s", text.toUtf8().constData());
        // A batch waits for an answer to each symbol. One that opens no window must be answered
        // here, or the batch would not go on.
        if (m_table && m_table->hooks.frame)
            PostZepRequest<ZEP_WM_FRAME_BATCH_STEP>(m_table->hooks.frame, {0, ZEP_BATCH_NOT_FOUND});
    }
}

// Shows the impact window for a call relation limited to a given scope. The scope and the depth
// reach the notification code through members, which are set just for that call and put back
// afterwards. Only the first node key is used for the selection.
void function_call_view::ShowCallRelationScope(const ZEPNotify_ScopeCallRelationParam& request) {
    CGraphAttribute* g = GetGraphAttribute();
    if (!m_table || !g || request.nodeKeys.empty()) return;
    CGraphNode* node = g->FindNode(request.nodeKeys.front());
    if (!node) return;
    PathWalkState& walks = Walks();
    // Checked before the selection is changed, so a scope that could not be marked leaves the view
    // as it was.
    if (MarkCallRelationScope(request, *m_table, walks) != ScopeMarkResult::Marked) return;
    for (CGraphNode* n : selectedNodes) n->flags &= ~CGraphNode::kSelected;
    selectedNodes.assign(1, node);
    node->flags |= CGraphNode::kSelected;
    // The request's levels name the impact window as the walk used them.
    if (request.calleeDirection) m_nDepthOverrideCallee = request.level, m_nDepthOverrideCaller = -2;
    else m_nDepthOverrideCaller = request.level, m_nDepthOverrideCallee = -2;
    // A local that m_pSearchScope points to during the notification below. The member must be null
    // again before this object goes out of scope.
    CallSearchScope scope;
    for (const auto& [id, k] : request.scope) scope.ids.insert(k);
    scope.direction = request.calleeDirection ? 1 : 0;
    scope.resultMap = request.scope;
    m_pSearchScope = &scope;
    g->findPosition = node->key;
    PostNotificationTagCloudSelected(0, true);
    m_pSearchScope = nullptr;
    // -2 stands for no override. Left at the request's level, the fields would carry this depth
    // over to impact windows opened later.
    m_nDepthOverrideCallee = m_nDepthOverrideCaller = -2;
    RenderAndUpdateScroll();
    Redraw();
}

// Rebuilds the main graph after the relations changed, then asks again for the impact windows that
// were open and brings back the user's selection. The selection is used as a tool on the way: the
// nodes of the shared window are selected for a moment, because its request works from the
// selection.
void function_call_view::RebuildAndReopenImpactGraphs() {
    // The exclusion list's worker sends this from its own thread: the window
    // is left alone there and repainted through its messages.
    std::optional<ScopedRedrawLock> redraw;
    if (QThread::currentThread() == thread()) redraw.emplace(m_pWindow, true);
    ToMainFrame36();
    CloseZoomPopup();
    // Keys are kept, not pointers, because the nodes are replaced by the rebuild. Keys that no
    // longer exist afterwards are dropped.
    std::vector<std::uint64_t> remembered;
    for (CGraphNode* n : selectedNodes) {
        remembered.push_back(n->key);
        n->flags &= ~CGraphNode::kSelected;
    }
    selectedNodes.clear();
    for (CGraphNode* n : m_framedNodes) n->flags &= ~CGraphNode::kFramed;
    m_framedNodes.clear();
    RebuildWithLayout(false, "[function_call_view] GraphRebuild Layout error",
                      "[function_call_view] GraphRebuild CompareLayout error", m_nGraphMode);
    CGraphAttribute* g = GetGraphAttribute();
    // Asks for one window again in the display mode it has now. Mode 1 sets m_bKeepGraphShown,
    // mode 2 asks for the window without its graph, and 0 does neither. The member is reset each
    // time, so that one window's mode does not affect the next.
    auto askAgain = [&](std::uint64_t key, std::uint64_t id, bool perNode) {
        m_bKeepGraphShown = false;
        const int mode = ImpactWindowDisplayMode(key);
        if (mode == 1) m_bKeepGraphShown = true;
        PopUpCallGraphOfNodes(
            id, {.perNode = perNode, .useSelection = !perNode, .withoutGraph = mode == 2 ? 1 : 0, .useStoredLevels = true});
    };
    // The window of several nodes shows the nodes it listed.
    const auto& registry = theApp().m_mapPartialCallGraph;
    const auto recent = registry.find(static_cast<std::uint64_t>(theApp().m_nPartialCallGraphRecent));
    // The recent index may be negative when there is none. The cast above turns that into a huge
    // key, so the sign is tested here as well.
    if (g && theApp().m_nPartialCallGraphRecent >= 0 && recent != registry.end()) {
        for (std::uint64_t id : recent->second)
            if (CGraphNode* n = g->FindNode(id)) {
                n->flags |= CGraphNode::kSelected;
                selectedNodes.push_back(n);
            }
        if (!selectedNodes.empty()) askAgain(0, 0, false);
    }
    // The shared window's nodes are deselected before the user's own selection is put back, or
    // both sets would end up selected.
    for (CGraphNode* n : selectedNodes) n->flags &= ~CGraphNode::kSelected;
    selectedNodes.clear();
    if (g)
        for (std::uint64_t k : remembered)
            if (CGraphNode* n = g->FindNode(k)) {
                n->flags |= CGraphNode::kSelected;
                selectedNodes.push_back(n);
            }
    if (m_table) {
        // The windows are listed first and asked for afterwards, since asking may change
        // impactGraphs while it is being walked. Key 0 is left out: it is the shared window, dealt
        // with above.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> perNode;
        for (const auto& [key, impact] : m_table->impactGraphs)
            if (key != 0 && impact)
                if (const CGraphNode* n = impact->FindNode(key)) perNode.emplace_back(key, n->nameId);
        for (const auto& [key, id] : perNode) askAgain(key, id, true);
    }
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION>(ZepNoPayload{}, ZEP_OBSERVER_ALL, false, 0);
}

// Gives 0 when there is no frame, no window for the key, or a window that has no display mode.
int function_call_view::ImpactWindowDisplayMode(std::uint64_t key) {
    ZepFrameHub* frame = GetFrameHub();
    auto* view = frame ? dynamic_cast<PartialCallGraphDisplay*>(frame->FindPartialCallGraphView(key)) : nullptr;
    return view ? view->GetDisplayMode() : 0;
}

// Runs when a layout is done. After a restore it reads back the saved view state; otherwise there
// is nothing to restore. Both ways note the view step, because the open waits for it.
int function_call_view::OnLayoutDoneRestore() {
    if (!m_bRestoring) {
        restoreState = 0;
        // The open waits for this answer too: nothing to restore is one.
        NoteZepViewStep();
        return 0;
    }
    const int selected = m_bMainView ? RestoreViewState(ProjectFolderFile(QStringLiteral(".callgraph2-info"))) : 0;
    // Cleared only after RestoreViewState, so the view still counts as restoring while the state
    // is read.
    m_bRestoring = false;
    // A restore that marked nothing leaves the graph as the report shows it.
    if (restoreState == 0 && selected == 0) StartReportPicturesEarly(theApp().BatchCallGraphReportFolder());
    NoteZepViewStep();
    return 0;
}

// Turns the requested ids into a selection, scrolls to the first node if it is out of sight,
// empties the old impact graph for that window and then has the paths marked and shown from the
// selection. With perNode each node has its own window key; otherwise all share key 0.
void function_call_view::ShowNodesAndOpenImpactGraphs(const ZEPNotify_ViewPopUpCallGraphAllParam& request,
                                                      bool perNode) {
    m_nDepthOverrideCaller = request.callerDepth;
    m_nDepthOverrideCallee = request.calleeDepth;
    m_bWithoutGraph = request.pane != 0;
    if (request.nodeIds.empty()) return;
    std::vector<std::uint64_t> ids = request.nodeIds;
    const int lk = request.listKind;
    if (m_table && lk != 0 && lk != 3 && lk != 4 && lk != 18 && m_table->Symbols(0).ProgramKind() == 7) {
        // Same-address members stand for both members of their pair, each once.
        std::vector<std::uint64_t> out;
        std::set<std::uint64_t> seen;
        auto take = [&](std::uint64_t k) {
            if (seen.insert(k).second) out.push_back(k);
        };
        // Keeps the request's order. If A and B are a pair, the request A, B, C gives A, B, C: A
        // brings in both, B adds nothing new, and C, having no pair, passes through as it is.
        for (std::uint64_t k : ids) {
            const CCallGraphTable::GroupPair* pair = m_table->FindSymbolPair(k);
            if (!pair) pair = m_table->FindSameAddressPair(k);
            if (pair && (pair->first || pair->second)) {
                if (pair->first) take(pair->first->nameId);
                if (pair->second) take(pair->second->nameId);
            } else {
                take(k);
            }
        }
        ids = std::move(out);
    }
    m_bShowOverlayPath = false;
    bool ok = false;
    // If the option holds no number, ok stays false and the windows are not limited.
    const int limit = ProjectManager::Instance().GetOption(opt::kImpactWindowLimit).trimmed().toInt(&ok);
    for (CGraphNode* n : selectedNodes) n->flags &= ~CGraphNode::kSelected;
    selectedNodes.clear();
    CGraphAttribute* g = GetGraphAttribute();
    int counted = 0;
    for (std::uint64_t k : ids) {
        CGraphNode* n = g ? g->FindNode(k) : nullptr;
        if (!n) {
            const char16_t* text = CZpProgram::IdToStrW(k, false);
            if (text && *text)
                SendOutputMessageList(QStringLiteral("「%1」は関数/変数 影響グラフに見つかりませんでした。").arg(QString::fromUtf16(text)), 3);
            // A command line run gets its answer even when the id has no name to show, since no
            // window will open for it.
            if (m_bCommandLineRun) AnswerBatch();
            continue;
        }
        if (n->IsVariableKind() && hideVariables) continue;
        // Nodes whose window is already open do not count towards the limit. With a limit of 10, 8
        // windows open and 4 new nodes, the third gives 8 + 3 = 11 and the loop stops with a
        // message. The first two stay selected and are still shown.
        if (perNode && m_table && !m_table->keyToView.count(n->key)) {
            ++counted;
            const int open = theApp().m_nPartialCallGraphCount;
            if (ok && open + counted > limit) {
                ZepMessageBox(LoadViewString(str::kImpactWindowLimit).replace(QLatin1String("%d"), QString::number(limit)), ZEP_MB_OK);
                if (m_bCommandLineRun)
                    for (int i = 0; i < open + counted - limit; ++i) AnswerBatch();
                break;
            }
        }
        n->flags |= CGraphNode::kSelected;
        selectedNodes.push_back(n);
    }
    if (!selectedNodes.empty()) {
        const CGraphNode& f = *selectedNodes.front();
        const QSize c = ClientSize();
        // Turns the visible area into graph coordinates. With scrollX -300, zoom 0.5 and a client
        // width of 800, left is 600 and right is 600 + 1600 = 2200.
        const int left = static_cast<int>(-scrollX / zoom), top = static_cast<int>(-scrollY / zoom);
        const int right = left + static_cast<int>(c.width() / zoom), bottom = top + static_cast<int>(c.height() / zoom);
        // Node positions are centres, and the drawing is shifted by 100 in both directions. A node
        // at x 500 with width 80 spans 560 to 640.
        const int l = f.x - f.width / 2 + 100, r = f.x + f.width / 2 + 100;
        const int t = f.y - f.height / 2 + 100, b = f.y + f.height / 2 + 100;
        // Only a node wholly outside is scrolled to; one that is partly visible leaves the view
        // where it is.
        if (r < left || l > right || b < top || t > bottom) {
            // Puts the node's centre in the middle of the client area. For x 100, zoom 0.5 and
            // width 800 that is 400 - 200 * 0.5 = 300.
            scrollX = static_cast<int>(c.width() / 2 - (f.x + 100) * zoom);
            scrollY = static_cast<int>(c.height() / 2 - (f.y + 100) * zoom);
        }
        const std::uint64_t key = perNode ? f.key : 0;
        if (m_table) {
            auto view = m_table->keyToView.find(key);
            if (view != m_table->keyToView.end()) {
                // The window's running layout is stopped before its impact graph is cleared below,
                // so that it does not go on working for nodes that are gone.
                m_table->ForceExitLayout(view->second);
                // The open window repaints its lists before the frame hands them the new graph.
                if (auto* pane = dynamic_cast<ImpactGraphTabRows*>(view->second)) pane->DropTabRows();
            }
            if (CGraphAttribute* impact = GetImpactGraphAttribute(key)) impact->Clear();
        }
    }
    RenderAndUpdateScroll();
    SelectNodesAndMarkPaths(1, perNode ? 1 : 0, 1);
    // Holds for this request only, so it is reset once the paths have been marked.
    m_bWithoutGraph = false;
    Redraw();
}

// Reports nodes that were mixed up in a saved layout and offers to lay the graph out again. The
// timer is stopped first, so the question comes once. An empty conversion map means there is
// nothing to repair.
void function_call_view::RepairRestoredLayout() {
    if (m_timers) m_timers->Kill(125);
    CGraphAttribute* g = GetGraphAttribute();
    if (!g || g->conversionMap.empty()) return;
    QString text = QStringLiteral("These nodes were MIXed on the saved graph data.\r\n\r\n<<Src>>\t<<Dst>>\r\n\r\n");
    for (const auto& [key, node] : g->conversionMap) {
        QString src;
        if (node && node->symbolId2) {
            std::uint64_t name = 0;
            try {
                // The source name is looked up through the analysed program. If that fails the
                // column stays empty, but the node's line is still written.
                ZPManager::Instance().Analysed().GetNNameId(node->symbolId2, name);
            } catch (const std::exception&) {
                name = 0;
            }
            if (const CGraphNode* s = name ? g->FindNode(name) : nullptr) src = s->GetName();
        }
        text += src + u'\t' + (node ? node->GetName() : QString()) + QStringLiteral("\r\n");
    }
    const QString path = QDir(ProjectManager::Instance().GetOption(opt::kProjectFolder)).filePath(QStringLiteral("graph_node_error_info.txt"));
    {
        // Characters CP932 cannot hold become "?"; no line is lost.
        const std::string bytes = platform::FromUtf8(text.toStdString(), platform::Encoding::Cp932);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    const QString question = LoadViewString(str::kGraphDataDamaged).replace(QLatin1String("%s"), path);
    // On Cancel the restored layout stays as it is. On OK the graph is laid out again, and the
    // impact windows and selections noted during the restore are then applied to the new layout.
    if (ZepMessageBox(question, ZEP_MB_OKCANCEL) == ZEP_IDOK) {
        m_bShowOverlayPath = false;
        ToMainFrame36();
        RebuildWithLayout(false, "[function_call_view] V210_SPECIAL Layout error",
                          "[function_call_view] V210_SPECIAL CompareLayout error", m_nGraphMode);
        for (std::uint64_t k : m_restoredImpactRoots) {
            ZEPNotify_ViewPopUpCallGraphAllParam r;
            r.nodeIds = {k};
            RequestImpactGraphs(r, true);
        }
        m_restoredImpactRoots.clear();
        // Replaces the selection with the given keys and empties the list, so that it is applied
        // once. Keys without a node in the graph are passed over.
        auto reselect = [&](std::vector<std::uint64_t>& keys) {
            for (CGraphNode* n : selectedNodes) n->flags &= ~CGraphNode::kSelected;
            selectedNodes.clear();
            for (std::uint64_t k : keys)
                if (CGraphNode* n = g->FindNode(k)) {
                    n->flags |= CGraphNode::kSelected;
                    selectedNodes.push_back(n);
                }
            keys.clear();
        };
        // The impact selection comes first because marking its paths works from the selected
        // nodes. The ordinary selection follows and replaces it, so it is the one left on screen.
        if (!m_restoredImpactSelection.empty()) {
            reselect(m_restoredImpactSelection);
            SelectNodesAndMarkPaths(1, 0, 1);
        }
        if (!m_restoredSelection.empty()) {
            reselect(m_restoredSelection);
            RenderAndUpdateScroll();
            if (!selectedNodes.empty()) g->findPosition = selectedNodes.front()->key;
            Redraw();
        }
    }
    // Emptied after either answer, so the same nodes are not reported a second time.
    g->conversionMap.clear();
}
