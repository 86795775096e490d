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
#include "framework/term_strings.h"
#include "logging/log.h"

#include <QDockWidget>
#include <QCoreApplication>
#include <QProgressBar>
#include <QThread>

namespace {


bool OptionIsTrue(const ZepOption& key) {
    return ProjectManager::Instance().GetOption(key) == QLatin1String("True");
}


}  // namespace

void CMainFrame::HandleFrameNotify(ZEPNotifyID id, std::any& payload) {
    ZepNotifyTrace trace(id, "void __cdecl CMainFrame::OnZEPNotify(enum ZEPNotifyID,class boost::any &)");
    FrameServices& s = GetFrameServices();
    // Widgets are touched on the GUI thread only; a worker waits for it, but
    // not once the frame closes: the close waits for this handler.
    auto onGuiThread = [this](auto&& work) { CallOnOwnerThread(this, work, [this] { return IsLeaving(); }); };
    auto post = [this](unsigned message, std::uintptr_t w = 0) { PostZepMessage(this, message, w); };
    switch (id) {
        case ZEP_NOTIFY_OPTION_UPDATE: {
            bool refresh = false;
            {
                std::lock_guard<std::recursive_mutex> lock(HandlerLock());
                const int mode = ProjectMode.load();
                if (mode == ZEP_MODE_COMPARE) {
                    const auto* p = ZepPayloadIf<ZEP_NOTIFY_OPTION_UPDATE>(payload);
                    refresh = (p && p->changed) ? true : FunctionDiffManager::Instance().ReadDiffOptions();
                    if (m_bReanalyze) {
                        m_bReanalyze = false;
                        refresh = true;
                    }
                    if (refresh && OptionIsTrue(opt::kCompareSources) && FunctionDiffManager::Instance().RootPairs().empty() &&
                        s.sourceRootDialog) {
                        onGuiThread([this, &s] {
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
                        if (HasChangedOptionKey(payload, opt::kOtherAssemblies) || HasChangedOptionKey(payload, opt::kPropertyAccessors) ||
                            HasChangedOptionKey(payload, opt::kEventAccessors)) {
                            const int build = mode == ZEP_MODE_COMPARE ? 2 : 1;
                            const bool project = mode == ZEP_MODE_ANALYZE || mode == ZEP_MODE_COMPARE;
                            const bool applied = s.fileNarrowingApplied && s.fileNarrowingApplied();
                            if (project && applied && s.setGrepEnabled) s.setGrepEnabled(build, false);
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
            if (refresh) onGuiThread([this] { SendZepMessage(this, ZEP_WM_FRAME_VIEW_UPDATE); });
            break;
        }
        case ZEP_NOTIFY_ANALYZE_PROJECT_READY:
        case ZEP_NOTIFY_COMPARE_PROJECT_READY:
            (void)ZepPayload<ZEP_NOTIFY_ANALYZE_PROJECT_READY, ZEP_NOTIFY_COMPARE_PROJECT_READY>(payload);
            onGuiThread([this, &s] {
                std::lock_guard<std::recursive_mutex> lock(HandlerLock());
                LoadProgramViewInfo();
                LoadDiffViewInfo();
                if (s.refreshObjectFileNames) s.refreshObjectFileNames();
            });
            break;
        case ZEP_NOTIFY_FOCUS_GOT: {
            const auto& p = ZepPayload<ZEP_NOTIFY_FOCUS_GOT>(payload);
            m_nFindTarget = p.observerId;
            m_pFocusWnd = p.view;
            break;
        }
        case ZEP_NOTIFY_POPUP_SOURCE: {
            const auto& p = ZepPayload<ZEP_NOTIFY_POPUP_SOURCE>(payload);
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            m_SourcePopUp = p;
            post(ZEP_WM_FRAME_SOURCE_POPUP);
            break;
        }
        case ZEP_NOTIFY_POPUP_DIFF_SOURCE: {
            const auto& p = ZepPayload<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(payload);
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            m_vecSourceDiffInfo = p;
            post(ZEP_WM_FRAME_SOURCE_DIFF);
            break;
        }
        case ZEP_NOTIFY_POPUP_DIFF_DISASM: {
            const auto& p = ZepPayload<ZEP_NOTIFY_POPUP_DIFF_DISASM>(payload);
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            DiffDisAsmEntry e;
            e.name1 = p.build1.objectPath;
            e.name2 = p.build2.objectPath;
            // The list holds each side's start position (address, address
            // space), the form a project's view state stores and reopens.
            e.position1 = p.build1.address;
            e.position2 = p.build2.address;
            m_vecFunctionDiffInfo.push_back(e);
            post(ZEP_WM_FRAME_DISASM_DIFF);
            break;
        }
        case ZEP_NOTIFY_VIEW_UML_CLASS: {
            const auto& p = ZepPayload<ZEP_NOTIFY_VIEW_UML_CLASS>(payload);
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            m_UMLClassRequest = p;
            post(ZEP_WM_FRAME_UML_REQUEST);
            break;
        }
        case ZEP_NOTIFY_UML_MEMBER_SELECT: {
            const auto& p = ZepPayload<ZEP_NOTIFY_UML_MEMBER_SELECT>(payload);
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            m_UMLMemberSelect = p;
            post(ZEP_WM_FRAME_UML_MEMBER);
            break;
        }
        case ZEP_NOTIFY_TAGCLOUD_SELECT: {
            const auto& p = ZepPayload<ZEP_NOTIFY_TAGCLOUD_SELECT>(payload);
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            m_vecTagCloudRequest.push_back(p);
            post(ZEP_WM_FRAME_PARTIAL_CALLGRAPH);
            break;
        }
        case ZEP_NOTIFY_PROGRESS: {
            const auto p = ZepPayload<ZEP_NOTIFY_PROGRESS>(payload);
            onGuiThread([this, p] {
                QProgressBar* bar = m_progress;
                if (!bar) return;
                const int step = bar->property("zepStep").toInt();
                switch (p.kind) {
                    // The whole value: a range over 65535 is not cut short.
                    case 0: bar->setRange(0, p.value); break;
                    case 1:
                        bar->setProperty("zepStep", p.value);
                        bar->setValue(std::min(bar->maximum(), bar->value() + p.value));
                        break;
                    case 2:
                        bar->setRange(0, 100);
                        bar->setValue(0);
                        break;
                    case 3: bar->setValue(std::min(bar->maximum(), bar->value() + step)); break;
                    case 4:
                        bar->setRange(0, 100);
                        bar->setValue(p.value);
                        break;
                    default: break;
                }
            });
            break;
        }
        case ZEP_NOTIFY_COMMAND_PROCESS_REQ: {
            const auto& p = ZepPayload<ZEP_NOTIFY_COMMAND_PROCESS_REQ>(payload);
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            m_BatchRequest = p;
            m_strBatchListFolder = p.listReportFolder;
            if (p.performanceLog) {
                PerformanceFigures f;
                f.project = p.projectName;
                f.analysisSeconds = p.seconds;
                const QStringList head = PerformanceHeadTexts(f);
                WritePerformanceLog(m_strBatchListFolder, head[0], "w");
                WritePerformanceLog(m_strBatchListFolder, head[1], "a");
            }
            g_bBatchListReport = !m_strBatchListFolder.isEmpty();
            post(ZEP_WM_FRAME_BATCH_START);
            break;
        }
        case ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT: {
            const auto copy = ZepPayload<ZEP_NOTIFY_SEARCH_CALL_RELATION_RESULT>(payload);
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            post(ZEP_WM_FRAME_SEARCH_PANE, copy.resultWindow != 0 ? 1 : 0);
            break;
        }
        case ZEP_NOTIFY_LIST_TO_FILE_RELATION: {
            const auto& p = ZepPayload<ZEP_NOTIFY_LIST_TO_FILE_RELATION>(payload);
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            m_ListToFileRelation = p;
            post(ZEP_WM_FRAME_LIST_TO_RELATION);
            break;
        }
        case ZEP_NOTIFY_SHOW_VIEW_COMMAND: {
            const unsigned v = ZepPayload<ZEP_NOTIFY_SHOW_VIEW_COMMAND>(payload);
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            SetPaneOpen(int(v), true);
            break;
        }
        case ZEP_NOTIFY_STACK_PATH_COMPUTED: {
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            SetPaneOpen(ZEP_OBSERVER_STACK_PATH, true);
            // Its tab comes to the front: the chains are what was asked for.
            if (QDockWidget* pane = Pane(ZEP_OBSERVER_STACK_PATH)) pane->raise();
            break;
        }
        case ZEP_NOTIFY_STACK_PATH_WINDOW: {
            QObject* window = ZepPayload<ZEP_NOTIFY_STACK_PATH_WINDOW>(payload);
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            m_hStackPathWnd = window;
            break;
        }
        case ZEP_NOTIFY_FILE_RELATION_SELECT:
        case ZEP_NOTIFY_CLASS_RELATION_SELECT: {
            const auto& p =
                ZepPayload<ZEP_NOTIFY_FILE_RELATION_SELECT, ZEP_NOTIFY_CLASS_RELATION_SELECT>(payload);
            std::lock_guard<std::recursive_mutex> lock(HandlerLock());
            if (id == ZEP_NOTIFY_FILE_RELATION_SELECT) {
                m_vecFileRelationSelect.push_back(p);
                post(ZEP_WM_FRAME_FILE_RELATION_SELECT);
            } else {
                m_vecClassRelationSelect.push_back(p);
                post(ZEP_WM_FRAME_CLASS_RELATION_SELECT);
            }
            break;
        }
        default: break;
    }
}
