// Observer 128: payloads are copied under the handler lock and the window
// work is posted to the frame's own messages; a few numbers act at once.
#include "core/frame_services.h"
#include "shell/main_frm.h"
#include "project/performance_log.h"
#include "shell/project_services.h"
#include "core/zep_notify_id.h"
#include "core/zep_state_machine.h"
#include "core/zep_payload.h"
#include "core/gui_thread_call.h"

#include "project/function_diff_manager.h"
#include "framework/command_actions.h"
#include "framework/term_strings.h"
#include "logging/log.h"

#include <QDockWidget>
#include <QCoreApplication>
#include <QProgressBar>
#include <QThread>

namespace {


// The comparison is exact: "true", "1" or an empty option all count as false.
bool OptionIsTrue(const ZepOption& key) {
    return ProjectManager::Instance().GetOption(key) == QLatin1String("True");
}


}  // namespace

// One handler per notification the frame receives: a member function, or a
// lambda in its row that takes the frame.
struct CMainFrame::FrameNotifyRow {
    ZEPNotifyID id;
    ZepNotifyHandler<CMainFrame> handler;
};

// Searched from the top, and the first row with the id wins, so a second row for the same id would
// not be reached. Two handlers serve two ids each: project ready, and relation select, which tells
// them apart by the id it receives.
const CMainFrame::FrameNotifyRow CMainFrame::kFrameNotifyRows[] = {
    {ZEP_NOTIFY_OPTION_UPDATE, &CMainFrame::OnNotifyOptionUpdate},
    {ZEP_NOTIFY_ANALYZE_PROJECT_READY, &CMainFrame::OnNotifyProjectReady},
    {ZEP_NOTIFY_COMPARE_PROJECT_READY, &CMainFrame::OnNotifyProjectReady},
    {ZEP_NOTIFY_FOCUS_GOT,
     [](CMainFrame& frame, ZEPNotifyID, std::any& payload) {
         // Keeps the observer and its view together, so that the find target and the focused
         // window belong to the same notification.
         const auto& p = ZepPayload<ZEP_NOTIFY_FOCUS_GOT>(payload);
         frame.m_nFindTarget = p.observerId;
         frame.m_pFocusWnd = p.view;
     }},
    {ZEP_NOTIFY_POPUP_SOURCE, &CMainFrame::OnNotifyPopUpSource},
    {ZEP_NOTIFY_POPUP_DIFF_SOURCE, &CMainFrame::OnNotifyPopUpDiffSource},
    {ZEP_NOTIFY_POPUP_DIFF_DISASM, &CMainFrame::OnNotifyPopUpDiffDisasm},
    {ZEP_NOTIFY_VIEW_UML_CLASS, &CMainFrame::OnNotifyViewUmlClass},
    {ZEP_NOTIFY_UML_MEMBER_SELECT, &CMainFrame::OnNotifyUmlMemberSelect},
    {ZEP_NOTIFY_TAGCLOUD_SELECT, &CMainFrame::OnNotifyTagCloudSelect},
    {ZEP_NOTIFY_PROGRESS, &CMainFrame::OnNotifyProgress},
    {ZEP_NOTIFY_COMMAND_PROCESS_REQ, &CMainFrame::OnNotifyCommandProcessRequest},
    {ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT, &CMainFrame::OnNotifySearchCallRelationResult},
    {ZEP_NOTIFY_LIST_TO_FILE_RELATION, &CMainFrame::OnNotifyListToFileRelation},
    {ZEP_NOTIFY_SHOW_VIEW_COMMAND, &CMainFrame::OnNotifyShowViewCommand},
    {ZEP_NOTIFY_STACK_PATH_COMPUTED, &CMainFrame::OnNotifyStackPathComputed},
    {ZEP_NOTIFY_STACK_PATH_WINDOW, &CMainFrame::OnNotifyStackPathWindow},
    {ZEP_NOTIFY_FILE_RELATION_SELECT, &CMainFrame::OnNotifyRelationSelect},
    {ZEP_NOTIFY_CLASS_RELATION_SELECT, &CMainFrame::OnNotifyRelationSelect},
};

void CMainFrame::HandleFrameNotify(ZEPNotifyID id, std::any& payload) {
    // Named so that it lives until the handler has returned, which lets it cover the whole call.
    ZepNotifyTrace trace(id, "void __cdecl CMainFrame::OnZEPNotify(enum ZEPNotifyID,class boost::any &)");
    // A notification without a row is ignored.
    for (const FrameNotifyRow& row : kFrameNotifyRows)
        if (row.id == id) return row.handler(*this, id, payload);
}

// Widgets are touched on the GUI thread only; a worker waits for it, but
// not once the frame closes: the close waits for the notification handler.
void CMainFrame::OnFrameThread(const std::function<void()>& work) {
    // The last argument lets a waiting worker ask whether the frame is leaving.
    CallOnOwnerThread(this, work, [this] { return IsLeaving(); });
}

void CMainFrame::PostToFrame(unsigned message, std::uintptr_t wParam) { PostZepMessage(this, message, wParam); }

// Works out under the handler lock whether the views need refreshing, and sends a single update at
// the end however many reasons there were.
void CMainFrame::OnNotifyOptionUpdate(ZEPNotifyID, std::any& payload) {
    FrameServices& s = GetFrameServices();
    bool refresh = false;
    {
        std::lock_guard<std::recursive_mutex> lock(HandlerLock());
        const int mode = ProjectMode.load();
        if (mode == ZEP_MODE_COMPARE) {
            const auto* p = ZepPayloadIf<ZEP_NOTIFY_OPTION_UPDATE>(payload);
            // When the payload already reports a change, ReadDiffOptions() is not called at all. A
            // missing payload of this type leads to the call, and its result decides.
            refresh = (p && p->changed) ? true : FunctionDiffManager::Instance().ReadDiffOptions();
            // A request for one refresh: it is cleared as soon as it is seen, so the next option
            // change is judged on its own.
            if (m_bReanalyze) {
                m_bReanalyze = false;
                refresh = true;
            }
            // A comparison of sources needs pairs of root folders. If there are none yet the user
            // is asked for them, and the view update is posted after the dialog was confirmed.
            if (refresh && OptionIsTrue(opt::kCompareSources) && FunctionDiffManager::Instance().RootPairs().empty() &&
                s.sourceRootDialog) {
                OnFrameThread([this, &s] {
                    if (s.sourceRootDialog(true, false) == 1) PostZepMessage(this, ZEP_WM_FRAME_VIEW_UPDATE);
                });
            }
        }
        if (ChangedOptionKeys(payload)) {
            if (IsDiffOptionChanged(payload)) {
                if (s.applyAnalysisOptions) s.applyAnalysisOptions();
                refresh = true;
            }
            if (HasChangedOptionKey(payload, opt::kSymbolAnalysis)) {
                // The symbol analysis key alone is not enough: at least one of the three display
                // options must have changed with it.
                if (HasChangedOptionKey(payload, opt::kOtherAssemblies) || HasChangedOptionKey(payload, opt::kPropertyAccessors) ||
                    HasChangedOptionKey(payload, opt::kEventAccessors)) {
                    const int build = mode == ZEP_MODE_COMPARE ? 2 : 1;
                    const bool project = mode == ZEP_MODE_ANALYZE || mode == ZEP_MODE_COMPARE;
                    const bool applied = s.fileNarrowingApplied && s.fileNarrowingApplied();
                    // Narrowing that is in force is switched off before the display flags change
                    // and switched on again at the end. In between the candidates are rebuilt, and
                    // the earlier selection is applied to the new set. Keep this order, as the
                    // selection has to meet candidates that match the new flags.
                    if (project && applied && s.setGrepEnabled) s.setGrepEnabled(build, false);
                    // One bit per option. With other assemblies and event accessors on and
                    // property accessors off, the value is 1 + 4 = 5.
                    const int flags = (OptionIsTrue(opt::kOtherAssemblies) ? 1 : 0) | (OptionIsTrue(opt::kPropertyAccessors) ? 2 : 0) |
                                      (OptionIsTrue(opt::kEventAccessors) ? 4 : 0);
                    refresh = s.setDispFlags && s.setDispFlags(build, flags);
                    if (project) {
                        if (s.buildNarrowingCandidates) s.buildNarrowingCandidates(mode == ZEP_MODE_COMPARE);
                        if (applied) {
                            if (s.applyNarrowingSelection) s.applyNarrowingSelection(mode == ZEP_MODE_COMPARE);
                            if (s.setGrepEnabled) s.setGrepEnabled(build, true);
                        }
                    }
                }
                if (refresh && s.recalculateMetrics) s.recalculateMetrics(2);
            }
        }
    }
    // Sent after the lock is released: the GUI thread may want it
    // for a message of its own while this thread waits.
    if (refresh) OnFrameThread([this] { SendZepMessage(this, ZEP_WM_FRAME_VIEW_UPDATE); });
}

void CMainFrame::OnNotifyProjectReady(ZEPNotifyID, std::any& payload) {
    FrameServices& s = GetFrameServices();
    (void)ZepPayload<ZEP_NOTIFY_ANALYZE_PROJECT_READY, ZEP_NOTIFY_COMPARE_PROJECT_READY>(payload);
    // The lock is taken inside the work, on the GUI thread. Taken out here, this method would hold
    // it while waiting for a GUI thread that needs it too.
    OnFrameThread([this, &s] {
        std::lock_guard<std::recursive_mutex> lock(HandlerLock());
        LoadProgramViewInfo();
        LoadDiffViewInfo();
        if (s.refreshObjectFileNames) s.refreshObjectFileNames();
        // The project's commands and their accelerators work from now on, not
        // from the next idle update of the command states.
        ZepCommandTable::Instance().UpdateToolBars();
    });
}

// The payload belongs to the sender and is good for the duration of the call, so a copy travels
// with the posted request. The other popup, UML and relation handlers do the same.
void CMainFrame::OnNotifyPopUpSource(ZEPNotifyID, std::any& payload) {
    const auto& p = ZepPayload<ZEP_NOTIFY_POPUP_SOURCE>(payload);
    m_SourcePopUp.Post(this, ZEPNotify_ViewPopUpSourceParam(p));
}

void CMainFrame::OnNotifyPopUpDiffSource(ZEPNotifyID, std::any& payload) {
    const auto& p = ZepPayload<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(payload);
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    // The whole list of requests goes out as one. Unlike its neighbours this queue is filled with
    // PostReplacing.
    m_sourceDiffRequests.PostReplacing(this, std::vector<ZEPNotify_DifferViewPopUpSourceParam>(p));
}

void CMainFrame::OnNotifyPopUpDiffDisasm(ZEPNotifyID, std::any& payload) {
    const auto& p = ZepPayload<ZEP_NOTIFY_POPUP_DIFF_DISASM>(payload);
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    // Just the object paths and start addresses of the two sides are carried over; the rest of the
    // payload is not needed for the list entry.
    DiffDisAsmEntry e;
    e.name1 = p.build1.objectPath;
    e.name2 = p.build2.objectPath;
    // The list holds each side's start position (address, address
    // space), the form a project's view state stores and reopens.
    e.position1 = p.build1.address;
    e.position2 = p.build2.address;
    // The queue takes lists, so the single entry is wrapped in one.
    m_disasmDiffRequests.Post(this, std::vector<DiffDisAsmEntry>{e});
}

void CMainFrame::OnNotifyViewUmlClass(ZEPNotifyID, std::any& payload) {
    const auto& p = ZepPayload<ZEP_NOTIFY_VIEW_UML_CLASS>(payload);
    m_UMLClassRequest.Post(this, ZEPNotify_ViewUMLClassParam(p));
}

void CMainFrame::OnNotifyUmlMemberSelect(ZEPNotifyID, std::any& payload) {
    const auto& p = ZepPayload<ZEP_NOTIFY_UML_MEMBER_SELECT>(payload);
    m_UMLMemberSelect.Post(this, ZEPNotify_UMLClassMemberSelectParam(p));
}

void CMainFrame::OnNotifyTagCloudSelect(ZEPNotifyID, std::any& payload) {
    const auto& p = ZepPayload<ZEP_NOTIFY_TAGCLOUD_SELECT>(payload);
    m_tagCloudRequests.Post(this, ZEPNotify_TagCloudSelectParamFromCallGraph(p));
}

void CMainFrame::OnNotifyProgress(ZEPNotifyID, std::any& payload) {
    // Copied, not referenced: the lambda below may run after the sender and its payload are gone.
    const auto p = ZepPayload<ZEP_NOTIFY_PROGRESS>(payload);
    auto show = [this, p] {
        // Read when the lambda runs, since the bar may have gone between queueing and running.
        QProgressBar* bar = m_progress;
        if (!bar) return;
        // The step that kind 1 stored on the bar. Before any kind 1 arrives the property is unset
        // and reads as 0, so kind 3 moves nothing.
        const int step = bar->property("zepStep").toInt();
        switch (p.kind) {
            // The whole value: a range over 65535 is not cut short.
            case 0: bar->setRange(0, p.value); break;
            // Sets the step and also makes the first one. QProgressBar ignores a value outside its
            // range, hence the cap: at 240 of 250 with a step of 20, the bar goes to 250, where an
            // uncapped 260 would leave it at 240.
            case 1:
                bar->setProperty("zepStep", p.value);
                bar->setValue(std::min(bar->maximum(), bar->value() + p.value));
                break;
            case 2:
                bar->setRange(0, 100);
                bar->setValue(0);
                break;
            case 3: bar->setValue(std::min(bar->maximum(), bar->value() + step)); break;
            // Here the value is a position out of 100, not a step, and the range is set again
            // because an earlier kind 0 may have left another one.
            case 4:
                bar->setRange(0, 100);
                bar->setValue(p.value);
                break;
            default: break;
        }
    };
    // On the GUI thread the bar is changed at once, without a turn through the event queue.
    if (QThread::currentThread() == thread()) return show();
    // A worker's step is queued behind what it posted before, and the
    // worker goes on: the GUI thread may be making views meanwhile, and a
    // load waiting for it would wait for all of them.
    QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
}

void CMainFrame::OnNotifyCommandProcessRequest(ZEPNotifyID, std::any& payload) {
    const auto& p = ZepPayload<ZEP_NOTIFY_COMMAND_PROCESS_REQ>(payload);
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    // Set before the log is written and before the request is posted, as both the log calls and
    // the report flag below read it.
    m_strBatchListFolder = p.listReportFolder;
    if (p.performanceLog) {
        PerformanceFigures f;
        f.project = p.projectName;
        f.analysisSeconds = p.seconds;
        const QStringList head = PerformanceHeadTexts(f);
        // The first text opens the log with "w" and so replaces an older one; the second is
        // appended. Swapping the two calls would lose a text.
        WritePerformanceLog(m_strBatchListFolder, head[0], "w");
        WritePerformanceLog(m_strBatchListFolder, head[1], "a");
    }
    // Batch reports are on exactly when a folder was given. The flag is set before the request is
    // posted, so that the work it starts finds it in place.
    g_bBatchListReport = !m_strBatchListFolder.isEmpty();
    m_BatchRequest.Post(this, ZEPNotify_CommandProcessReqParam(p));
}

void CMainFrame::OnNotifySearchCallRelationResult(ZEPNotifyID, std::any& payload) {
    const auto copy = ZepPayload<ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT>(payload);
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    // Only the fact that there is a result window is passed on, not the window itself.
    PostZepRequest<ZEP_WM_FRAME_SEARCH_PANE>(this, {copy.resultWindow != 0});
}

void CMainFrame::OnNotifyListToFileRelation(ZEPNotifyID, std::any& payload) {
    const auto& p = ZepPayload<ZEP_NOTIFY_LIST_TO_FILE_RELATION>(payload);
    m_ListToFileRelation.Post(this, ZEPNotify_ListToFileRelationViewParam(p));
}

void CMainFrame::OnNotifyShowViewCommand(ZEPNotifyID, std::any& payload) {
    const unsigned v = ZepPayload<ZEP_NOTIFY_SHOW_VIEW_COMMAND>(payload);
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    // Acts at once, without a posted message, and opens the pane; a pane that is already open is
    // not toggled shut.
    SetPaneOpen(int(v), true);
}

// The payload is not read: the arrival of the notification is all that counts.
void CMainFrame::OnNotifyStackPathComputed(ZEPNotifyID, std::any&) {
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    SetPaneOpen(ZEP_OBSERVER_STACK_PATH, true);
    // Its tab comes to the front: the chains are what was asked for.
    if (QDockWidget* pane = Pane(ZEP_OBSERVER_STACK_PATH)) pane->raise();
}

void CMainFrame::OnNotifyStackPathWindow(ZEPNotifyID, std::any& payload) {
    QObject* window = ZepPayload<ZEP_NOTIFY_STACK_PATH_WINDOW>(payload);
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    // OnStackTopPaths uses this window both to ask how many paths are listed and as the payload of
    // its compute request. A null payload clears it.
    m_hStackPathWnd = window;
}

// Both notifications carry the same parameter type, so the id alone decides which queue gets the
// copy.
void CMainFrame::OnNotifyRelationSelect(ZEPNotifyID id, std::any& payload) {
    const auto& p =
        ZepPayload<ZEP_NOTIFY_FILE_RELATION_SELECT, ZEP_NOTIFY_CLASS_RELATION_SELECT>(payload);
    std::lock_guard<std::recursive_mutex> lock(HandlerLock());
    if (id == ZEP_NOTIFY_FILE_RELATION_SELECT)
        m_fileRelationSelects.Post(this, ZEPNotify_FileRelationSelectParam(p));
    else
        m_classRelationSelects.Post(this, ZEPNotify_FileRelationSelectParam(p));
}
