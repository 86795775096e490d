// Project creation and opening, the view initialisation that waits for every
// view, the refresh of all views and the rebuild of the variable-access tables.
#include "views/function_call_view/view.h"
#include "shell/main_frm.h"
#include "controls/history.h"
#include "views/partial_graphs/graphdialogs/file_degrep_dlg.h"
#include "core/zep_payload.h"

#include "callgraph/callgraph_table.h"

#include "controls/progress_ctrl_x.h"
#include "controls/progress_dialog.h"
#include "framework/doc_templates.h"
#include "framework/message_box.h"
#include "framework/zep_memory.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "platform/atomic_file.h"
#include "project/damaged_files.h"
#include "project/file_degrep.h"
#include "project/function_diff_manager.h"
#include "project/proj_new_dlg.h"
#include "project/project_manager.h"
#include "project/result_files.h"
#include "project/trans_path.h"
#include "core/frame_services.h"
#include "shell/layout_file.h"
#include "shell/project_lifecycle.h"
#include "shell/project_services.h"
#include "core/zep_notify_id.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "core/zep_view.h"
#include "zp_node_relation_rule.h"
#include "zp_program.h"
#include "core/view_ids/call_relation_search_ids.h"
#include "core/view_ids/relation_lists_ids.h"
#include "core/view_ids/call_stack_ids.h"
#include "core/view_ids/frame_ids.h"

#include <malloc.h>

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <thread>

namespace {

CZpProgram& Program(int build) { return build == 2 ? ZPManager::Instance().Comparison() : ZPManager::Instance().Analysed(); }

int RunProjectDialog(QWidget* parent, const ProjectDialogRequest& r, ProjectDialogResult& out,
                     std::function<void()> whileLoading, std::function<void()> undoWhileLoading) {
    auto preset = [](const QString& t) { return t.isEmpty() ? std::optional<QString>() : std::optional<QString>(t); };
    std::unique_ptr<CProjNewDlg> dialog;
    if (r.openMode)
        dialog = std::make_unique<CProjNewDlg>(false, r.path, std::nullopt, std::nullopt, parent);
    else if (r.commandLine)
        dialog = std::make_unique<CProjNewDlg>(true, QString(), preset(r.presetA), preset(r.presetB), r.textC, r.textD,
                                               parent);
    else
        dialog = std::make_unique<CProjNewDlg>(true, QString(), preset(r.presetA), preset(r.presetB), parent);
    // Nobody answers a failure while the frame is not shown, nor in a
    // batch, which shows the frame for its pictures.
    dialog->SetCancelOnFailure(!parent || !parent->isVisible() || IsUnattended());
    if (whileLoading) dialog->SetWhileLoading(std::move(whileLoading), std::move(undoWhileLoading));
    const int answer = dialog->DoModal();
    // Its boxes each store their history as the dialog goes: one write of the file for them all.
    const zep_history::HistoryWriteBatch historyOnce;
    if (answer != ZEP_IDOK) {
        dialog.reset();
        return answer;
    }
    out.newProject = dialog->Mode();
    out.folder = dialog->Mode() ? dialog->Request().projectFolder : dialog->OpenedFolder();
    if (out.folder.isEmpty()) out.folder = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    out.messages = dialog->ResultMessages();
    out.textC = dialog->ProjectName();
    out.textD = dialog->CreationFolder();
    dialog.reset();
    return answer;
}

ProjectLifecycleServices Defaults() {
    ProjectLifecycleServices s;
    s.loadTransPath = [](const QString& path) {
        TransPath_proj record(&Program(1), &Program(2));
        LoadTransPathFile(record, path);
    };
    s.saveTransPath = [](const QString& path) {
        const TransPath_proj record(&Program(1), &Program(2));
        SaveTransPathFile(record, path);
    };
    s.loadFileDeGrep = [](bool comparison, const QString& path) {
        LoadFileDeGrepData(CFileDeGrep_proj::Instance(), comparison, path);
    };
    s.saveFileDeGrep = [](const QString& path) { SaveFileDeGrepData(CFileDeGrep_proj::Instance(), path); };
    s.loadResultFiles = [](const QString& folder) {
        if (!FunctionDiffManager::Instance().LoadResultFiles(folder.toStdString()))
            WriteLog("LoadResultFiles: no result files in %s", folder.toUtf8().constData());
    };
    s.saveResultFiles = [](const QString& folder) {
        FunctionDiffManager::Instance().SaveResultFiles(folder.toStdString());
    };
    // The whole call graph's window: the open waits for its restore and
    // starts its repair timer.
    s.isCallGraphView = [](ZEPObserver& o) { return dynamic_cast<FunctionCallViewWindow*>(&o) != nullptr; };
    s.restoreStatus = [](ZEPObserver& o) {
        auto* w = dynamic_cast<FunctionCallViewWindow*>(&o);
        return w ? w->View().restoreState : 0;
    };
    s.viewWindow = [](ZEPObserver& o) -> QObject* { return dynamic_cast<FunctionCallViewWindow*>(&o); };
    s.startViewTimer = [](ZEPObserver& o, int id, int ms) {
        if (auto* w = dynamic_cast<FunctionCallViewWindow*>(&o)) w->View().StartTimer(id, ms);
    };
    s.startLayoutEarly = [](ZEPObserver& o, bool comparison) {
        auto* w = dynamic_cast<FunctionCallViewWindow*>(&o);
        return w && w->View().StartLayoutEarly(comparison);
    };
    s.endLayoutEarly = [](ZEPObserver& o) {
        if (auto* w = dynamic_cast<FunctionCallViewWindow*>(&o)) w->View().EndEarlyLayout();
    };
    s.readLayoutAhead = [](const QString& folder) {
        if (CCallGraphTable* table = CCallGraphTable::Instance())
            table->ReadLayoutAhead(function_call_view::ProjectLayoutPath(folder));
    };
    s.dropLayoutAhead = [] {
        if (CCallGraphTable* table = CCallGraphTable::Instance()) table->DropLayoutAhead();
    };
    // The restored view builds its graph unfiltered.
    s.fillCallGraphAhead = [] {
        if (CCallGraphTable* table = CCallGraphTable::Instance()) table->FillCallGraphAhead(false);
    };
    s.dropCallGraphAhead = [] {
        if (CCallGraphTable* table = CCallGraphTable::Instance()) table->DropCallGraphAhead();
    };
    s.isEntryDataChanged = [](int build) { return Program(build).IsEntryDataChanged(); };
    s.saveEntryData = [](int build, const QString& folder, const QString& object, bool force) {
        Program(build).SaveEntryData(folder.toStdString(), object.toStdString(), force);
    };
    s.stageEntryData = [](int build, const QString& folder, const QString& object) {
        Program(build).StageEntryData(folder.toStdString(), object.toStdString());
    };
    s.finishStagedEntryData = [](int build) { Program(build).FinishStagedEntryData(); };
    s.dropStagedEntryData = [](int build) { Program(build).DropStagedEntryData(); };
    s.stageEntryDataOfBoth = [](const QString& folder, const QString& object1, const QString& object2) {
        CZpProgram::StageEntryDataOfBoth(Program(1), Program(2), folder.toStdString(), object1.toStdString(),
                                         object2.toStdString());
    };
    return s;
}

// Timing lines of the open, in seconds since the clock was taken.
void LogTiming(const char* name, std::clock_t since) {
    WriteLogFormat("%s:%.6f", name, double(std::clock() - since) / CLOCKS_PER_SEC);
}

// A project file of the projects subsystem that failed to load is reported;
// the open goes on without it, and a save keeps the file aside.
void LoadProjectFile(const QString& path, const std::function<void()>& load) {
    try {
        load();
    } catch (...) {
        ReportProjectFileError(std::current_exception());
        QString what = QStringLiteral("unknown error");
        try {
            throw;
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
        }
        ReportDamagedProjectFile(path, what);
    }
}

// What a killed save or report left half-written beside the project's files
// and in its report folders (an impact report's is two down) goes; the
// files under their own names are whole.
void RemoveUncommittedProjectFiles(const QString& folder) {
    for (const auto& removed : platform::RemoveUncommittedFiles(QFile::encodeName(folder).toStdString(), 2))
        WriteLog("open: removed %s, left half-written by an earlier run", removed.c_str());
}

void ReportViewsNotDisplayed(const QString& names) {
    BatchErrorLine(QStringLiteral("open: no display came from %1; the open goes on without waiting for it").arg(names));
}

}  // namespace

ProjectLifecycleServices& GetProjectLifecycleServices() {
    static ProjectLifecycleServices services = Defaults();
    return services;
}

void ResetProjectLifecycleServices() { GetProjectLifecycleServices() = Defaults(); }

ZpNodeRelationRule& ProjectNodeRelationRules() { return ZPManager::Instance().NodeRelationRules(); }

int CMainFrame::ProjectNewCommon(const QString& name, const QString& parentFolder, const QString& objectFile1,
                                 const QString& objectFile2, bool commandLine) {
    ProjectDialogRequest request;
    request.presetA = objectFile1;
    request.presetB = objectFile2;
    request.commandLine = commandLine;
    request.textC = name;
    request.textD = parentFolder;
    return DialogThenOpen(request, "CMainFrame::ProjectNewCommon");
}

int CMainFrame::OpenProject(const QString& path) {
    ProjectDialogRequest request;
    request.openMode = true;
    request.path = path;
    return DialogThenOpen(request, "CMainFrame::OpenProjectByPath");
}

int CMainFrame::DialogThenOpen(const ProjectDialogRequest& request, const char* caller) {
    ProjectDialogResult result;
    int answer = ZEP_IDCANCEL;
    // A fill started at a load is of that load's program only.
    ProjectLifecycleServices& s = GetProjectLifecycleServices();
    if (s.dropCallGraphAhead) s.dropCallGraphAhead();
    try {
        // Runs the dialog modally; IDOK when a project was chosen, and then
        // the result is filled. The builds are analysed or loaded inside.
        // Only a frame with no views yet makes them while the program loads.
        const bool fresh = m_viewsMadeFor.isEmpty() && m_mapMDIWindow.empty();
        const bool newProject = !request.openMode;
        answer = RunProjectDialog(this, request, result,
                                  fresh ? std::function<void()>([this, newProject] { MakeViewsWhileLoading(newProject); })
                                        : nullptr,
                                  fresh ? std::function<void()>([this] { DropViewsMadeWhileLoading(); }) : nullptr);
    } catch (const std::bad_alloc&) {
        ReportMemoryExceptionBox();
        WriteLog("CMemoryException at func[%s] line[%d]", caller, 1466);
        return -1;
    }
    if (answer != ZEP_IDOK) {
        if (s.dropCallGraphAhead) s.dropCallGraphAhead();
        return -1;
    }
    // A project that failed to open is a failure of the command too.
    return ProjectOpen(&result);
}

bool CMainFrame::LoadLayoutFile(const QString& folder, std::vector<MDIChildInfo>& records) {
    records.clear();
    QByteArray bytes;
    LayoutDocument document;
    bool ok = ReadWholeFile(QDir(folder).filePath(QStringLiteral("Layout")), bytes);
    if (ok) {
        // Older projects saved the old window captions; newer ones already
        // use captions an old one is renamed to.
        int version = 0;
        try {
            version = ProjectManager::Instance().GetProjectVersion();
        } catch (const std::exception&) {
            version = 0;
        }
        if (version < kLayoutCaptionVersion) RenameLayoutCaptions(bytes);
        ok = ReadLayoutDocument(bytes, document);
    }
    if (!ok) {
        ZepMessageBox(61262);
        return false;
    }
    if (!document.normalLayout.isEmpty()) ExchangeLayoutLoad(document.normalLayout, true);
    m_pFullScreenLayout = document.fullScreenLayout;
    records = std::move(document.children);
    return true;
}

void CMainFrame::MakeViewsWhileLoading(bool newProject) {
    const QString folder = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    std::set<ZepDocument*> before;
    for (const auto& t : ZepDocManager::Instance().Templates())
        for (ZepDocument* d : t->Documents()) before.insert(d);
    // A new project has no layout: the views are made in their first places.
    std::vector<MDIChildInfo> records;
    if (!newProject) LoadLayoutFile(folder, records);
    m_redrawLockWhileLoading = std::make_unique<ScopedRedrawLock>(this, true);
    RestoreMDIChildren(records);
    m_framesMadeWhileLoading.clear();
    for (const auto& t : ZepDocManager::Instance().Templates())
        for (ZepDocument* d : t->Documents())
            if (!before.count(d))
                if (auto* frame = qobject_cast<ZepFrame*>(d->parent())) m_framesMadeWhileLoading.emplace_back(frame);
    m_viewsMadeFor = folder;
    // What the making freed stays resident under the views while the file
    // is still read, at the open's peak.
    malloc_trim(0);
}

void CMainFrame::DropViewsMadeWhileLoading() {
    for (const QPointer<ZepFrame>& frame : m_framesMadeWhileLoading) {
        if (!frame) continue;
        QWidget* holder = frame->parentWidget();
        if (auto* child = qobject_cast<QMdiSubWindow*>(holder)) {
            m_mdi->removeSubWindow(child);
            delete child;
        } else {
            if (auto* dock = qobject_cast<QDockWidget*>(holder)) {
                dock->setWidget(nullptr);
                dock->hide();
            }
            delete frame.data();
        }
    }
    m_framesMadeWhileLoading.clear();
    m_mapMDIWindow.clear();
    m_viewsMadeFor.clear();
    m_redrawLockWhileLoading.reset();
}

int CMainFrame::ProjectOpen(const ProjectDialogResult* dialog) {
    if (!dialog) return -1;
    FrameServices& fs = GetFrameServices();
    ProjectLifecycleServices& s = GetProjectLifecycleServices();
    ProjectManager& options = ProjectManager::Instance();
    const QString folder = dialog->folder;
    const bool saved = !dialog->newProject;

    const std::clock_t start = std::clock();
    if (saved) RemoveUncommittedProjectFiles(folder);
    // The views' loads take it while the open runs; one left untaken (no
    // view loaded it, or the open ended early) goes with the open's end.
    if (saved && s.readLayoutAhead) s.readLayoutAhead(folder);
    struct DropAtEnd {
        ProjectLifecycleServices& s;
        ~DropAtEnd() {
            if (s.dropCallGraphAhead) s.dropCallGraphAhead();
            if (s.dropLayoutAhead) s.dropLayoutAhead();
        }
    } dropLayoutAhead{s};
    // Views made while the program loaded are those of this folder's layout.
    const bool made = !m_viewsMadeFor.isEmpty() && m_viewsMadeFor == folder;
    if (!made && !m_viewsMadeFor.isEmpty()) DropViewsMadeWhileLoading();
    m_viewsMadeFor.clear();
    m_framesMadeWhileLoading.clear();
    std::vector<MDIChildInfo> records;
    if (saved && !made) LoadLayoutFile(folder, records);
    const bool comparison = !options.GetOption(opt::kObjectFile2).isEmpty();
    SetProjectFolder(folder);

    // One lock from the views' making to the end of the open.
    std::unique_ptr<ScopedRedrawLock> lock =
        made ? std::move(m_redrawLockWhileLoading) : std::make_unique<ScopedRedrawLock>(this, true);
    // vq lays out a new analysis project's call graph while the other views
    // are made (or at once, when they were made while the file was read);
    // the view takes the exchange over when it is told.
    bool earlyLayout = false;
    auto callGraphMade = [&] {
        if (earlyLayout || saved || comparison || !s.startLayoutEarly) return;
        ZEPSubject::Instance().WithObserver(ZEP_OBSERVER_CALLGRAPH, [&](ZEPObserver& o) {
            if (!s.isCallGraphView || s.isCallGraphView(o)) earlyLayout = s.startLayoutEarly(o, false);
        });
        // The call records' copy the graph was filled from was freed under
        // the graph's nodes: its pages go back before the views fill.
        if (earlyLayout) malloc_trim(0);
    };
    if (!made)
        RestoreMDIChildren(records, callGraphMade);
    else
        callGraphMade();
    LogTiming("main CreateViews", start);

    std::clock_t step = std::clock();
    if (!saved) {
        ToggleViewWindow(frame_ids::kShowSectionList);
        ToggleViewWindow(ZEP_OBSERVER_METRICS);
        SetPaneOpen(frame_ids::kShowVeneerList, false);
        SetPaneOpen(ZEP_OBSERVER_RECURSIVE_LIST, false);
        if (!fs.programKind || fs.programKind(1) != 7) SetPaneOpen(ZEP_OBSERVER_SAME_ADDRESS_LIST, false);
        if (Pane(ZEP_OBSERVER_CLASS_RELATION_GRAPH)) UndockPane(ZEP_OBSERVER_CLASS_RELATION_GRAPH);
        if (Pane(ZEP_OBSERVER_CALLGRAPH)) UndockPane(ZEP_OBSERVER_CALLGRAPH);
    } else {
        LoadPaneVisibleState(folder);
    }
    if (QMdiSubWindow* active = MdiArea()->activeSubWindow()) active->showMaximized();
    LogTiming("main DockingToMDI", step);

    step = std::clock();
    for (int pane : {call_relation_search_ids::kConditionObserver, call_relation_search_ids::kResultAObserver,
                     call_relation_search_ids::kResultBObserver, relation_lists_ids::kClassListObserver,
                     call_stack_ids::kStackPathObserver})
        SetPaneOpen(pane, false);
    {
        ZEPSubject::Instance().Notify<ZEP_NOTIFY_PROGRESS>(ZEPNotify_Progress_InitialParam{1, 40},
                                                           ZEP_OBSERVER_MAINFRAME, false, ZEP_DELIVER_HERE);
    }
    LogTiming("main HideToShowChildOneFrameBySwitch", step);

    step = std::clock();
    for (const QString& message : dialog->messages) SendOutputMessageList(message, 3);
    LogTiming("main OutPutMessageSimple", step);

    step = std::clock();
    // Nothing of the previous project's narrowing carries over.
    ResetFileDeGrepSelection();
    if (fs.buildNarrowingCandidates) fs.buildNarrowingCandidates(comparison);
    ZEPStateMachine& machine = ZEPStateMachine::Instance();
    FunctionDiffManager& diff = FunctionDiffManager::Instance();
    if (!saved) {
        if (!comparison) {
            if (!machine.process_event(ZEP_EVENT_NEW_ANALYZE{}) && earlyLayout && s.endLayoutEarly)
                ZEPSubject::Instance().WithObserver(ZEP_OBSERVER_CALLGRAPH,
                                                    [&](ZEPObserver& o) { s.endLayoutEarly(o); });
        } else {
            diff.ReadDiffOptions();
            bool rebuild = false;
            if (diff.SourceComparison() && fs.sourceRootDialog && fs.sourceRootDialog(true, true) == ZEP_IDOK) {
                PostZepMessage(this, ZEP_WM_FRAME_VIEW_UPDATE);
                rebuild = true;
            }
            // The merged graph is built and vq started before the views' fills,
            // which the notification posts: vq lays out beside them, and the
            // symbol save that follows them starts sooner. Not when the views
            // are rebuilt first: that rebuild would meet the running layout.
            if (machine.process_event(ZEP_EVENT_NEW_COMPARE{}) && !rebuild && s.startLayoutEarly)
                ZEPSubject::Instance().WithObserver(ZEP_OBSERVER_CALLGRAPH, [&](ZEPObserver& o) {
                    if (!s.isCallGraphView || s.isCallGraphView(o)) s.startLayoutEarly(o, true);
                });
        }
    } else {
        const QDir dir(folder);
        const QString transPath = dir.filePath(QStringLiteral("TransPath.xml"));
        if (s.loadTransPath) LoadProjectFile(transPath, [&] { s.loadTransPath(transPath); });
        if (!m_ruleSink)
            SetNodeRelationSink([](const std::vector<std::string>& rules) {
                std::vector<std::string> lines = rules;
                ProjectNodeRelationRules().ApplyRules(lines);
            });
        LoadNodeRelationFile(dir.filePath(QStringLiteral("NodeRelation.dat")));
        const QString fileDeGrep = dir.filePath(QStringLiteral("FileDeGrep.xml"));
        if (s.loadFileDeGrep) LoadProjectFile(fileDeGrep, [&] { s.loadFileDeGrep(comparison, fileDeGrep); });
        const bool narrowed = fs.fileNarrowingApplied && fs.fileNarrowingApplied();
        if (narrowed) {
            // The narrowing rewrites the lists a fill started at the load reads.
            if (s.dropCallGraphAhead) s.dropCallGraphAhead();
            if (fs.applyNarrowingSelection) fs.applyNarrowingSelection(comparison);
            if (fs.setGrepEnabled) fs.setGrepEnabled(comparison ? 2 : 1, true);
        }
        if (!comparison && !narrowed && s.fillCallGraphAhead) s.fillCallGraphAhead();
        if (comparison) {
            diff.ReadDiffOptions();
            if (s.loadResultFiles)
                LoadProjectFile(dir.filePath(QString::fromLatin1(kFuncDiffInfoFile)), [&] { s.loadResultFiles(folder); });
            machine.process_event(ZEP_EVENT_PRJLOAD_COMPARE{});
        } else {
            machine.process_event(ZEP_EVENT_PRJLOAD_ANALYZE{});
        }
        if (fs.recalculateMetrics) fs.recalculateMetrics(ProjectMode.load() == ZEP_MODE_ANALYZE ? 0 : 2);
    }
    m_bNewProject = dialog->newProject;
    LogTiming("main process_event", step);

    std::unique_ptr<CProgressDialog> progress;
    try {
        progress = std::make_unique<CProgressDialog>(this);
    } catch (const std::bad_alloc&) {
        ReportMemoryExceptionBox();
        WriteLog("CMemoryException at func[%s] line[%d]", "CMainFrame::ProjectOpen", 1397);
        g_bViewsRebuilding = false;
        return -1;
    }
    progress->SetMessageId(325);
    PrepareSymbolSaveAhead(comparison);
    ProgressThreadContext context;
    context.owner = this;
    context.dialog = progress.get();
    progress->SetThreadEntry([](ProgressThreadContext* c) { return unsigned(ThreadEntry_ViewInit(c)); });
    progress->SetThreadParam(&context);
    if (s.progressDialogMade) s.progressDialogMade(*progress);
    const int result = progress->DoModalAndStartThread(false);
    progress.reset();
    if (result == 2 || result == 3) {
        // The project stays open in its new mode; only the wait ended early.
        g_bViewsRebuilding = false;
        return -1;
    }

    if (saved && comparison && s.isCallGraphView && s.startViewTimer)
        ZEPSubject::Instance().WithObserver(ZEP_OBSERVER_CALLGRAPH, [&](ZEPObserver& o) {
            if (s.isCallGraphView(o)) s.startViewTimer(o, 125, 1000);
        });
    m_nSymOptionFlags &= ~7;
    if (options.GetOption(opt::kOtherAssemblies) == QLatin1String("True")) m_nSymOptionFlags |= 1;
    if (options.GetOption(opt::kPropertyAccessors) == QLatin1String("True")) m_nSymOptionFlags |= 2;
    if (options.GetOption(opt::kEventAccessors) == QLatin1String("True")) m_nSymOptionFlags |= 4;
    PostZepMessage(this, ZEP_WM_FRAME_VAR_ACCESS_BUILD);
    return 0;
}

int CMainFrame::ThreadEntry_ViewInit(ProgressThreadContext* context) {
    ProjectLifecycleServices& s = GetProjectLifecycleServices();
    const QString base = LoadTermString(325);
    WriteLog("ThreadEntry_ViewInit start");
    std::set<int> reported;
    std::set<int> givenUp;
    int lastFinished = 0;
    bool callGraphStarted = false;
    auto lastProgress = std::chrono::steady_clock::now();
    // Two minutes in which no view got further: a view that still says
    // nothing is named and the open goes on; it shows when it is ready.
    auto* frame = static_cast<CMainFrame*>(context->owner);
    const std::chrono::seconds patience(frame && frame->m_viewInitPatienceSeconds > 0 ? frame->m_viewInitPatienceSeconds
                                                                                       : 120);
    auto cancelled = [context](int ms) { return context->stopEvent && context->stopEvent->Wait(ms); };
    // Up to ms for a view to get further than `seen`; true when the open
    // was stopped meanwhile. A stop is seen within 5 ms.
    std::uint64_t seen = ZepViewSteps();
    auto stoppedWaiting = [&](int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            if (cancelled(0)) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            if (WaitForZepViewStep(seen, int(std::min<std::int64_t>(left.count(), 5)))) return cancelled(0);
        }
    };
    try {
        for (bool pass = true, first = true; pass; first = false) {
            if (!first && stoppedWaiting(100)) return 1;
            // What a view does from here on wakes the next wait.
            seen = ZepViewSteps();
            int total = 0;
            int finished = 0;
            bool all = true;
            bool allButGraph = true;
            std::vector<int> newly;
            std::vector<QString> waiting;
            std::vector<int> waitingIds;
            ZEPSubject::Instance().ForEachObserver([&](ZEPObserver& o) {
                ++total;
                const bool view = dynamic_cast<ZEPViewObserver*>(&o) != nullptr;
                const bool displayed = view && o.DispCompleted.load();
                if (view && !displayed && !givenUp.count(o.GetObserverID())) {
                    all = false;
                    if (o.GetObserverID() != ZEP_OBSERVER_CALLGRAPH) allButGraph = false;
                    const QObject* object = dynamic_cast<QObject*>(&o);
                    waiting.push_back(QStringLiteral("%1 (%2)")
                                          .arg(QString::fromLatin1(object ? object->metaObject()->className() : "view"))
                                          .arg(o.GetObserverID()));
                    waitingIds.push_back(o.GetObserverID());
                    return;
                }
                ++finished;
                // Views are reported; the frame and other observers only count.
                if (displayed && reported.insert(o.GetObserverID()).second) newly.push_back(o.GetObserverID());
            });
            for (std::size_t i = 0; i < newly.size(); ++i)
                WriteLog("%d DispCompleted --> % 2d/% 2d(include MainFrame)", newly[i],
                         int(reported.size() - newly.size() + i + 1) + 1, total);
            // The other views have read what they show: the symbol database
            // is written beside the call graph's layout.
            if (allButGraph && frame) frame->StartSymbolSaveAhead();

            bool again = false;
            if (all && !callGraphStarted) {
                callGraphStarted = true;
                QPointer<QObject> window;
                bool isGraph = false;
                ZEPSubject::Instance().WithObserver(ZEP_OBSERVER_CALLGRAPH, [&](ZEPObserver& o) {
                    isGraph = s.isCallGraphView && s.isCallGraphView(o);
                    if (isGraph && s.viewWindow) window = s.viewWindow(o);
                });
                if (isGraph) {
                    if (window) PostZepMessage(window, ZEP_WM_VIEW_RESTORE);
                    for (;;) {
                        if (stoppedWaiting(20)) return 1;
                        seen = ZepViewSteps();
                        int status = 0;
                        if (!ZEPSubject::Instance().WithObserver(ZEP_OBSERVER_CALLGRAPH, [&](ZEPObserver& o) {
                                status = s.restoreStatus ? s.restoreStatus(o) : 0;
                            }))
                            status = 0;
                        if (status < 0) continue;
                        again = status > 0;
                        break;
                    }
                }
            }
            if (finished != lastFinished) lastProgress = std::chrono::steady_clock::now();
            // A view that never says it is displayed must not hold the open
            // for ever: it is named, and the open goes on without it.
            if (!all && std::chrono::steady_clock::now() - lastProgress > patience) {
                QString names;
                for (const QString& n : waiting) names += (names.isEmpty() ? QString() : QStringLiteral(", ")) + n;
                ReportViewsNotDisplayed(names);
                givenUp.insert(waitingIds.begin(), waitingIds.end());
                lastProgress = std::chrono::steady_clock::now();
                continue;
            }
            pass = !all || again;
            if (finished != lastFinished && total > 0) {
                lastFinished = finished;
                const int percent = int(float(finished) / float(total) * 100.0);
                SetProgressDialogText(QStringLiteral("%1 %2%").arg(base).arg(percent));
                PostZepMessage(context->dialog, ZEP_WM_PROGRESS_TEXT, 0, 1);
                // The box shows the text before the next look; after the
                // last one it closes behind the text anyway.
                if (pass) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
    } catch (const std::bad_alloc&) {
        WriteLog("CMemoryException at func[%s] line[%d]", "CMainFrame::ThreadEntry_ViewInit", 1075);
    }
    g_bViewsRebuilding = false;
    PostZepMessage(context->dialog, ZEP_WM_PROGRESS_END, 1);
    WriteLog("ThreadEntry_ViewInit end");
    return 0;
}

void CMainFrame::ViewUpdate() {
    g_bViewsRebuilding = true;
    std::unique_ptr<CProgressDialog> progress;
    try {
        progress = std::make_unique<CProgressDialog>(this);
    } catch (const std::bad_alloc&) {
        ReportMemoryExceptionBox();
        WriteLog("CMemoryException at func[%s] line[%d]", "CMainFrame::ViewUpdate", 6574);
        g_bViewsRebuilding = false;
        return;
    }
    progress->SetCancelable(false);
    progress->SetMessageId(325);
    ProgressThreadContext context;
    context.owner = this;
    context.dialog = progress.get();
    progress->SetThreadEntry(
        [](ProgressThreadContext* c) { return unsigned(ThreadEntry_ViewUpdate(c)); });
    progress->SetThreadParam(&context);
    if (auto& made = GetProjectLifecycleServices().progressDialogMade) made(*progress);
    const int result = progress->DoModalAndStartThread(false);
    if (result == 3) {
        SendOutputMessageList(QStringLiteral("Update view aborted."), 2);
        WriteLog("Update view aborted.");
    } else if (result != 2) {
        SendOutputMessageList(QStringLiteral("Update view succeeded."), 3);
        WriteLog("Update view succeeded.");
    }
    progress.reset();
    g_bViewsRebuilding = false;
}

int CMainFrame::ThreadEntry_ViewUpdate(ProgressThreadContext* context) {
    // Views rebuild their widgets: on the GUI thread, and the worker waits.
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_VIEW_REBUILD>(true, ZEP_OBSERVER_ALL, false,
                                                           ZEP_DELIVER_GUI_WAIT);
    PostZepMessage(context->dialog, ZEP_WM_PROGRESS_END, 1);
    WriteLog("ThreadEntry_ViewUpdate end");
    return 0;
}

void CMainFrame::BuildVarAccessData() {
    // The build looks up array elements, which adds their texts to the
    // string maps a symbol save ahead is still writing.
    JoinSymbolSaveAhead();
    std::unique_ptr<CProgressDialog> progress;
    try {
        progress = std::make_unique<CProgressDialog>(this);
    } catch (const std::bad_alloc&) {
        ReportMemoryExceptionBox();
        return;
    }
    progress->SetMessageId(381);
    ProgressThreadContext context;
    context.owner = this;
    context.dialog = progress.get();
    progress->SetThreadEntry(
        [](ProgressThreadContext* c) { return unsigned(ThreadEntry_VarAccessDataBuild(c)); });
    progress->SetThreadParam(&context);
    if (auto& made = GetProjectLifecycleServices().progressDialogMade) made(*progress);
    progress->DoModalAndStartThread(true);
}

int CMainFrame::ThreadEntry_VarAccessDataBuild(ProgressThreadContext* context) {
    WriteLog("ThreadEntry_VarAccessDataBuild start");
    if (context->stopEvent && context->stopEvent->Wait(0)) return 1;
    auto* frame = static_cast<CMainFrame*>(context->owner);
    if (frame && frame->GraphStore()) frame->GraphStore()->BuildVarAccessData(ProjectMode.load() == ZEP_MODE_COMPARE);
    ZEPSubject::Instance().Notify<ZEP_NOTIFY_VAR_MATRIX_REBUILD>(
        bool(frame && !frame->m_bNewProject), ZEP_OBSERVER_VAR_MATRIX, false, ZEP_DELIVER_GUI_WAIT);
    PostZepMessage(context->dialog, ZEP_WM_PROGRESS_END, 1);
    WriteLog("ThreadEntry_VarAccessDataBuild end");
    return 0;
}
