// The main frame: Quarrin's one window. Views sit in tabs of the MDI area,
// in docking panes, or parked in a hidden host that keeps the widget.
#pragma once

#include "controls/progress_ctrl_x.h"
#include "framework/zep_messages.h"
#include "framework/zep_requests.h"
#include "shell/small_controls.h"
#include "project/performance_log.h"
#include "core/zep_notify_param.h"
#include "core/view_state.h"
#include "core/zep_app.h"
#include "core/zep_subject.h"
#include "core/frame_hub.h"
#include "views/viewers/textview/main_tbl.h"

#include <QMainWindow>
#include <QPointer>

#include <ctime>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QComboBox;
namespace zep_history {
class HistoryWriteBatch;
}
class QDialog;
class QTimer;
struct ZepCmdUI;
class QDockWidget;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QProgressBar;
class QToolBar;
class CCallGraphTable;
class ZepFrame;
class ZEPViewObserver;
struct ProgressThreadContext;
struct ProjectDialogRequest;
struct ProjectDialogResult;

// One MDI child of a saved layout. The placement fields keep the values of
// the layout file; placement is the normal rectangle.
struct MDIChildInfo {
    QRect placement;
    bool maximised = false;  // show command 3
    QString title;
    int viewId = 0;
    bool visible = true;
    unsigned flags = 0;    // 2: restored maximised
    unsigned length = 44;
    unsigned showCmd = 1;  // 1 normal, 2 minimised, 3 maximised
    QPoint ptMinPosition{-1, -1};
    QPoint ptMaxPosition{-1, -1};
    bool operator==(const MDIChildInfo&) const = default;
};

// True from the frame's construction until the views are initialised, and
// while views are rebuilt: floating panes then send no notification 53.
extern bool g_bViewsRebuilding;

// The request of ZEP_WM_FRAME_VIEW_OF_FRAME: the frame asked about, and its
// view observer in answer (null when it is none of the frame's MDI frames).
struct ZepFrameViewRequest {
    QWidget* frame = nullptr;
    ZEPViewObserver* view = nullptr;
};

// The request of ZEP_WM_FRAME_PROGRAM_VIEWS: the program views a reopened
// project shows again, the build-1 positions first.
struct ZepProgramViewsRequest {
    ZEPNotify_ViewPopUpSourceParam programViewInfo1;
    ZEPNotify_ViewPopUpSourceParam programViewInfo2;
};

class CMainFrame : public QMainWindow,
                   public IZepMainFrame,
                   public ZEPObserver,
                   public ProjectLifecycle,
                   public ZepWndMsgReceiver,
                   public ZepFrameHub {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    // IZepMainFrame
    bool LoadFrame(unsigned resourceId) override;
    void ShowWindow(bool show) override { setVisible(show); }
    void UpdateWindow() override { update(); }
    QObject* Window() override { return this; }

    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override;
    bool OnWndMsg(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result) override;

    // ProjectLifecycle. A new project: the dialog preset with the object
    // files; the command line also presets the name and the parent folder.
    int ProjectNewCommon(const QString& name, const QString& parentFolder, const QString& objectFile1,
                         const QString& objectFile2, bool commandLine) override;
    // The dialog in open mode with the path preset, then ProjectOpen.
    int OpenProject(const QString& path) override;
    void SetSavedWhenDone(bool on) override { m_bSavedWhenDone = on; }
    // Into the project's own folder; 0 when every file was written.
    int SaveProject() override;
    void ViewUpdate() override;
    void BuildVarAccessData() override;

    // After the project dialog: layout, views, the frame's files, the state
    // machine's event and the wait for the views. 0 on success.
    int ProjectOpen(const ProjectDialogResult* dialog);
    // The project dialog for the request, then ProjectOpen; -1 when the
    // dialog was cancelled or ran out of memory (the caller names the log line).
    int DialogThenOpen(const ProjectDialogRequest& request, const char* caller);
    // Everything the project owns into the folder; true when all was written.
    bool ProjectSave(const QString& folder, bool forceSymbols);
    static int ThreadEntry_ViewInit(ProgressThreadContext* context);
    static int ThreadEntry_ViewUpdate(ProgressThreadContext* context);
    static int ThreadEntry_VarAccessDataBuild(ProgressThreadContext* context);
    static int ThreadEntry_ProjectSave(ProgressThreadContext* context);
    void SaveSymbolData();
    // One step of the symbol save: a failure is shown and clears g_symbolSaveOk.
    void RunSymbolStep(const std::function<void()>& step);
    // A new project of one build that the run saves when done writes its
    // symbol database once the views have their data, while the call graph
    // is still laid out, and leaves it staged; the save that closes the run
    // commits it. Armed on the GUI thread before the views start (the
    // options are read there), started from the view wait's thread.
    void PrepareSymbolSaveAhead(bool comparison);
    void StartSymbolSaveAhead();
    // Waits for that save and shows its failure; the variable-access build
    // (which adds texts) and the save call it.
    void JoinSymbolSaveAhead();
    // The layout of the folder's "Layout" file; false (61262) when unreadable.
    bool LoadLayoutFile(const QString& folder, std::vector<MDIChildInfo>& records);
    // At the reopen of a saved project, the saved layout's views are made
    // while the open's thread loads the program: their making reads none of
    // it, and the project-ready notification fills them as before. Undone
    // (the frames it made go) when the open then fails.
    void MakeViewsWhileLoading(bool newProject);
    void DropViewsMadeWhileLoading();

    // Creation.
    bool OnCreate();
    QMdiArea* MdiArea() const { return m_mdi; }
    QComboBox* FindBox() const { return m_findBox; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QToolBar* ToolBar(unsigned id) const;
    QMenu* MenuOfBar(int index) const;
    void BuildRecentProjectMenu();
    const std::vector<ZepExternalTool>& ExternalTools() const { return m_tools; }
    CControlTools* ToolsControl() const { return m_toolsControl; }
    MainTbl* ListingTable(int i) const override { return m_pMainTbl[i].get(); }
    CCallGraphTable* GraphStore() const override { return m_pCallGraphTable.get(); }
    QWidget* HubWindow() override { return this; }
    int BatchMode() const override { return m_nBatchMode; }

    // Views and panes.
    void RegisterActiveChild(QMdiSubWindow* child);
    void DockFrame(QMdiSubWindow* child);
    void OnCloseMDIChildOneFrame(QMdiSubWindow* child);
    bool OnCloseMDIChildMultiFrame(QMdiSubWindow* child);
    bool ToggleViewWindow(int viewId);
    void ShowViewWindow(int viewId) override;
    void ShowPaneWindow(int viewId);
    bool SetPaneOpen(int viewId, bool open);
    void UndockPane(int viewId);
    void PaneToMdiChild(int viewId);
    // made: told after each view is made.
    void RestoreMDIChildren(const std::vector<MDIChildInfo>& records, const std::function<void()>& made = {});
    bool ActivateChildFrame(QMdiSubWindow* child);
    void GetDockedViewIds(std::vector<int>& ids) const override;
    bool GetViewCaption(int viewId, QString& caption) const override;
    // The open partial graph views, found through their MDI children.
    QWidget* FindPartialCallGraphView(std::uint64_t node) override;
    int FindPartialCallGraphViewId(std::uint64_t node) override;
    int FindPartialClassRelationViewId(std::uint64_t classNode) override;
    // The root class of that partial class relation view, 0 when it is none.
    std::uint64_t GetPartialClassRelationRoot(int viewId) override;
    // The program view of the active MDI child, or null.
    QWidget* GetActiveMWinView() const override;

    QDockWidget* Pane(int viewId) const;
    bool IsPaneClosed(int viewId) const;
    bool IsPaneAutoHidden(int viewId) const;
    void SetPaneAutoHide(int viewId, bool hide);
    // An auto-hidden pane shown over the client area until focus goes elsewhere.
    void PeekAutoHidden(int viewId);
    int PeekingPane() const { return m_peeking; }
    bool IsPaneNoDock(int viewId) const;
    bool IsParked(int viewId) const;
    bool IsInMdi(int viewId) const;
    QMdiSubWindow* MdiChild(int viewId) const;
    bool IsMaximisedChild(int viewId) const;
    QWidget* ViewWidget(int viewId) const;
    // The id of the pane now selected in its tab group (or alone).
    bool IsPaneSelected(int viewId) const;
    // Panes in creation order.
    std::vector<int> PaneIds() const { return m_paneOrder; }
    std::size_t WatchedFloatingPanes() const { return m_watch.size(); }

    // Pane context menu (313); the chooser replaces the modal menu in tests.
    void ShowPaneMenu(int viewId, const QPoint& globalPos);
    using MenuChooser = std::function<unsigned(QMenu* menu)>;
    void SetMenuChooser(MenuChooser chooser) { m_chooser = std::move(chooser); }

    // Layout: our XML (tool bar and dock state, then the pane list).
    QString ExchangeLayoutSave(bool normal);
    bool ExchangeLayoutLoad(const QString& xml, bool normal);

    // View-state files.
    void SetProjectFolder(const QString& folder) { m_projectFolder = folder; }
    // False (reported) when the file could not be written.
    bool SavePaneVisibleState(const QString& folder);
    void LoadPaneVisibleState(const QString& folder);
    void LoadProgramViewInfo();
    void LoadDiffViewInfo();
    bool LoadNodeRelationFile(const QString& path);
    using RuleSink = std::function<void(const std::vector<std::string>&)>;
    void SetNodeRelationSink(RuleSink sink) { m_ruleSink = std::move(sink); }
    // The source-file nodes of a compared pair in build 1 and build 2; 0 for
    // a path the build has no source of.
    void FindSourceFilePair(const QString& path1, const QString& path2, std::uint64_t& node1,
                            std::uint64_t& node2) const override;

    // What a reopened project shows again, one request per read of its
    // program-view file.
    ZepRequestQueue<ZEP_WM_FRAME_PROGRAM_VIEWS> m_programViewRequests;
    // Source comparisons to open: a later list replaces one still waiting.
    ZepRequestQueue<ZEP_WM_FRAME_SOURCE_DIFF> m_sourceDiffRequests;
    // Disassembly comparisons to open, in the order asked; a reopened
    // project's list replaces those still waiting.
    ZepRequestQueue<ZEP_WM_FRAME_DISASM_DIFF> m_disasmDiffRequests;
    // The source comparisons in work, one step per message: each entry has
    // its two sources resolved (side 0, then 1) and is then opened (side 2).
    struct SourceDiffSteps {
        std::vector<ZEPNotify_DifferViewPopUpSourceParam> entries;
        std::size_t index = 0;
        int side = 0;
        // A list that came while a step was in work (a resolve may wait for
        // the user): the next step starts it.
        std::optional<std::vector<ZEPNotify_DifferViewPopUpSourceParam>> next;
        bool running = false;  // a step is in work or posted
    };
    SourceDiffSteps m_sourceDiff;
    // Private messages handled so far (1283, 1284, 1288, ...), in order.
    std::vector<unsigned> m_handledMessages;

    bool m_bFindMatchCase = false;
    bool m_bFindForward = true;
    bool m_bFindWildcard = false;
    int m_nFindTarget = ZEP_OBSERVER_MAINFRAME;
    QPointer<QWidget> m_pFocusWnd;
    std::clock_t m_nStartClock = 0;

    // ---- Commands, notifications and batch of the frame itself ----
    // Observer 128's work (0-82) and the private messages 1280-1308.
    void HandleFrameNotify(ZEPNotifyID id, std::any& payload);
    // HandleFrameNotify's table: one row per notification id and its handler
    // (shell/frame_notify.cpp).
    struct FrameNotifyRow;
    static const FrameNotifyRow kFrameNotifyRows[];
    void OnNotifyOptionUpdate(ZEPNotifyID id, std::any& payload);
    void OnNotifyProjectReady(ZEPNotifyID id, std::any& payload);
    void OnNotifyPopUpSource(ZEPNotifyID id, std::any& payload);
    void OnNotifyPopUpDiffSource(ZEPNotifyID id, std::any& payload);
    void OnNotifyPopUpDiffDisasm(ZEPNotifyID id, std::any& payload);
    void OnNotifyViewUmlClass(ZEPNotifyID id, std::any& payload);
    void OnNotifyUmlMemberSelect(ZEPNotifyID id, std::any& payload);
    void OnNotifyTagCloudSelect(ZEPNotifyID id, std::any& payload);
    void OnNotifyProgress(ZEPNotifyID id, std::any& payload);
    void OnNotifyCommandProcessRequest(ZEPNotifyID id, std::any& payload);
    void OnNotifySearchCallRelationResult(ZEPNotifyID id, std::any& payload);
    void OnNotifyListToFileRelation(ZEPNotifyID id, std::any& payload);
    void OnNotifyShowViewCommand(ZEPNotifyID id, std::any& payload);
    void OnNotifyStackPathComputed(ZEPNotifyID id, std::any& payload);
    void OnNotifyStackPathWindow(ZEPNotifyID id, std::any& payload);
    void OnNotifyRelationSelect(ZEPNotifyID id, std::any& payload);
    // Runs work on the frame's thread and waits, unless the frame is closing.
    void OnFrameThread(const std::function<void()>& work);
    void PostToFrame(unsigned message, std::uintptr_t wParam = 0);
    bool HandleFrameMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam, std::intptr_t* result);
    // HandleFrameMessage's table: one row per message and its handler
    // (shell/frame_batch.cpp).
    struct FrameMessage {
        unsigned message;
        std::uintptr_t wParam;
        std::intptr_t lParam;
        std::intptr_t* result;  // may be null
    };
    struct FrameMessageRow {
        unsigned message;
        void (*handler)(CMainFrame& frame, const FrameMessage& m);
    };
    static const FrameMessageRow kFrameMessageRows[];
    // The row of a message that carries a request: its handler takes the
    // request's type, so a handler of another type does not compile. An
    // untyped message of that number carries none and is dropped.
    template <ZepWindowMessage Id, void (CMainFrame::*Handler)(ZepRequestType<Id>&)>
    static constexpr FrameMessageRow RequestRow() {
        return {Id, [](CMainFrame& f, const FrameMessage& m) {
                    if (m.lParam != 0) (f.*Handler)(ZepRequest<Id>(m.lParam));
                }};
    }
    // The row of a message that carries a request or, sent bare, the next
    // step of the work a request started.
    template <ZepWindowMessage Id, void (CMainFrame::*Handler)(ZepRequestType<Id>&), void (CMainFrame::*Step)()>
    static constexpr FrameMessageRow RequestOrStepRow() {
        return {Id, [](CMainFrame& f, const FrameMessage& m) {
                    if (m.lParam != 0)
                        (f.*Handler)(ZepRequest<Id>(m.lParam));
                    else
                        (f.*Step)();
                }};
    }
    void OnFrameWindowMoving(const FrameMessage& m);
    void OnFrameUmlRequest(ZEPNotify_ViewUMLClassParam& request);
    void OnFrameUmlMember(ZEPNotify_UMLClassMemberSelectParam& request);
    void OnFrameSourcePopUp(ZEPNotify_ViewPopUpSourceParam& request);
    // A new list of source comparisons; its steps follow one per message.
    void OnFrameSourceDiff(std::vector<ZEPNotify_DifferViewPopUpSourceParam>& request);
    void OnFrameDisasmDiff(std::vector<DiffDisAsmEntry>& request);
    void OnFrameBatchStart(ZEPNotify_CommandProcessReqParam& request);
    void OnFramePartialCallGraph(ZEPNotify_TagCloudSelectParamFromCallGraph& entry);
    void OnFrameProgramViews(ZepProgramViewsRequest& request);
    void OnFrameListToRelation(ZEPNotify_ListToFileRelationViewParam& request);
    void OnFrameFileRelationSelect(ZEPNotify_FileRelationSelectParam& entry);
    void OnFrameClassRelationSelect(ZEPNotify_FileRelationSelectParam& entry);
    void OpenRelationPair(const ZEPNotify_FileRelationSelectParam& entry, bool file);
    void OnFrameViewUpdate(const FrameMessage& m);
    void OnFrameViewOfFrame(ZepFrameViewRequest& request);
    void OnFrameSearchPane(ZepSearchPaneRequest& request);
    void OnFrameLayoutBegin(const FrameMessage& m);
    void OnFrameLayoutEnd(const FrameMessage& m);
    void OnFrameRedrawLock(const FrameMessage& m);
    void OnFrameRedrawUnlock(const FrameMessage& m);
    // Handlers and update rules of the frame's commands.
    void InstallFrameCommands();
    void UpdateFrameCommand(ZepCmdUI& ui);

    void DoFind();
    void OnFindComboExecute();
    void OnFindDialog();
    void OnFindNext();
    void OnFindPrevious();
    void OnToggleMatchCase() { m_bFindMatchCase = !m_bFindMatchCase; }
    void OnToggleWildcard() { m_bFindWildcard = !m_bFindWildcard; }
    void OnNotAvailable();
    void OnSelectAnalysisFiles();
    void OnImportNodeRelations();
    void OnClearNodeRelations();
    void OnEditSourcePath(int build);
    void OnLinkEventHandlers();
    void OnNarrowAnalysisTargets();
    void OnHelp();
    bool HtmlHelp(int data, int command);
    void OnFullScreen();
    void OnDropFiles(const QStringList& paths);
    // True when the frame may go.
    bool OnClose();
    void OnViewShortcutCommand(unsigned id);

    // What OpenDocumentOfKind opens a path as.
    enum DocumentKind : int {
        kDocSource = 0,  // the program view of build 1 or 2
        kDocDiff = 1,
        kDocUml = 2,
        kDocPartialCallGraph = 3,
        kDocPartialFileRelation = 4,
        kDocPartialClassRelation = 5,
    };
    bool OpenDocumentOfKind(const QString& path, DocumentKind kind, QWidget** receiver, bool build1);
    int OnSaveProjectAs();
    int OnSaveProject();
    void OnShowView(unsigned id);
    void OnShowRelationList(unsigned id);
    void OnCloseAllDocuments();
    void OnToggleDocking();
    void OnStackTopPaths();
    // A right press on the MDI tab bar; true when a menu was offered.
    bool OnMDITabRightClick(int tabIndex, const QPoint& globalPos);
    void OnExternalToolExecute(const QString& command, const QString& arguments, const QString& folder);
    bool IsViewShown(int viewId) const;
    void SetBatchTimeoutForTest(int seconds) { m_batchTimeoutSeconds = seconds; }
    void SetViewInitPatienceForTest(int seconds) { m_viewInitPatienceSeconds = seconds; }

    QString m_strFind;
    bool m_bFindReserved = false;
    bool m_bFullScreen = false;
    QRect m_rcNormal;
    QString m_pFullScreenLayout;
    int m_nBatchMode = 0;
    bool m_bNewProject = false;
    // The folder whose views MakeViewsWhileLoading made; empty when none.
    QString m_viewsMadeFor;
    std::vector<QPointer<ZepFrame>> m_framesMadeWhileLoading;
    // Nothing is painted from the views' making until the open has them
    // filled: a paint would read the program the open's thread still loads.
    std::unique_ptr<ScopedRedrawLock> m_redrawLockWhileLoading;
    // Bits 0-2: options 177/393, 177/397, 177/398 were "True" when the
    // symbol database was last loaded or written.
    int m_nSymOptionFlags = 0;
    bool m_bForceSymbolSave = false;
    bool m_bSavedWhenDone = false;
    bool m_bSymbolSaveStaged = false;
    bool m_bSymbolSaveStaged2 = false;  // a comparison's second build as well
    bool m_bSymbolSaveAheadArmed = false;
    QString m_symbolSaveAheadFolder;
    QString m_symbolSaveAheadObject;
    QString m_symbolSaveAheadObject2;
    std::thread m_symbolSaveAhead;
    std::exception_ptr m_symbolSaveAheadError;
    bool m_bReanalyze = false;
    std::vector<EditorProcess> m_vecEditorProcess;
    std::vector<int> m_vecShortcutViewId;
    ZepRequestSlot<ZEP_WM_FRAME_SOURCE_POPUP> m_SourcePopUp;
    ZepRequestSlot<ZEP_WM_FRAME_UML_REQUEST> m_UMLClassRequest;
    ZepRequestSlot<ZEP_WM_FRAME_UML_MEMBER> m_UMLMemberSelect;
    ZepRequestQueue<ZEP_WM_FRAME_PARTIAL_CALLGRAPH> m_tagCloudRequests;
    // The command-line batch asked for; a later request replaces one still waiting.
    ZepRequestSlot<ZEP_WM_FRAME_BATCH_START> m_BatchRequest;
    // The request of the batch that runs, kept when it ends: a later save
    // reads its command-line flag.
    ZEPNotify_CommandProcessReqParam m_runningBatch;
    QString m_strBatchListFolder;
    ZepRequestSlot<ZEP_WM_FRAME_LIST_TO_RELATION> m_ListToFileRelation;
    QObject* m_hStackPathWnd = nullptr;
    ZepRequestQueue<ZEP_WM_FRAME_FILE_RELATION_SELECT> m_fileRelationSelects;
    ZepRequestQueue<ZEP_WM_FRAME_CLASS_RELATION_SELECT> m_classRelationSelects;
    int m_nBatchPending = 0;
    int m_bBatchCallReport = 0;
    // Kept apart so that a frame closed by the batch knows its exit code.
    int m_nBatchExitCode = 0;
    // From a batch's closing save until the frame is gone: the recent project
    // the save adds and what the windows store as they go, written once.
    std::unique_ptr<zep_history::HistoryWriteBatch> m_historyToClose;
    int m_nBatchFailures = 0;  // answers (1286) that report a file not written
    int m_nBatchNotFound = 0;  // impact graphs asked for names not in the program
    // List answers still awaited; they are all posted while the lists hear
    // the request, so a check queued behind the request sees every one.
    int m_nBatchListPending = 0;
    bool m_bBatchListsChecked = true;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct DockEntry {
        QPointer<QWidget> frame;  // the hosted ZepFrame
        int hidden = 0;
    };
    struct MdiEntry {
        bool parked = false;
        QPointer<QWidget> window;  // the MDI child, or the parking host
        // Tabs show every child full size; this keeps what the child asked
        // for when the area is switched to windows.
        bool maximised = false;
    };

    // The view of a map entry's frame (message 1300) when its template makes
    // views of the class; with its root when it is a partial graph view.
    QWidget* MappedViewOfClass(const MdiEntry& entry, const char* viewClass, std::uint64_t* root);
    QMdiSubWindow* AddMdiChild(ZepFrame* frame);
    QDockWidget* CreatePane(int viewId, ZepFrame* frame, const QString& title);
    ZepFrame* TakeFrame(QMdiSubWindow* child);
    void DropChild(QMdiSubWindow* child);
    void WatchFloating(QDockWidget* dock, bool watch);
    void UpdateAutoHideBar();
    void OnFocusChanged(QWidget* old, QWidget* now);
    int m_peeking = 0;

    QMdiArea* m_mdi = nullptr;
    QWidget* m_parking = nullptr;
    QToolBar* m_autoHideBar = nullptr;
    QComboBox* m_findBox = nullptr;
    CControlTools* m_toolsControl = nullptr;
    QProgressBar* m_progress = nullptr;
    std::map<unsigned, QToolBar*> m_toolBars;
    std::vector<QMenu*> m_barMenus;
    std::map<int, QDockWidget*> m_panes;
    std::vector<int> m_paneOrder;
    std::map<int, bool> m_autoHidden;
    std::map<int, bool> m_noDock;
    std::map<int, DockEntry> m_mapDockWindow;
    std::map<int, MdiEntry> m_mapMDIWindow;
    std::map<QObject*, QPointer<QWidget>> m_watch;
    std::vector<ZepExternalTool> m_tools;
    std::unique_ptr<MainTbl> m_pMainTbl[2];
    std::unique_ptr<CCallGraphTable> m_pCallGraphTable;
    MenuChooser m_chooser;
    QString m_projectFolder;
    RuleSink m_ruleSink;
    QTimer* m_batchTimer = nullptr;
    int m_batchTimeoutSeconds = 0;
    int m_viewInitPatienceSeconds = 0;
    QPointer<QDialog> m_pLayoutProgressDlg;
    bool m_redrawLocked = false;
    void BatchTimedOut();
    void SourceDiffStep();
    void FinishBatch();
    void CheckBatchLists();
    void BatchAnswer(ZepBatchAnswer& answer);
    // Ends the batch at once: the reason goes to stderr, the log and the
    // output pane; with closing asked the process ends with 255.
    void AbortBatch(const QString& reason);
};

// The main frame of the application, or null.
CMainFrame* GetMainFrame();
