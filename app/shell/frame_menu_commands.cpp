// The frame's menu commands and the rules that enable and tick them.
#include "callgraph/whole_program_stack_paths.h"
#include "project/editor_commands.h"
#include "core/frame_services.h"
#include "core/report_table.h"
#include "shell/main_frm.h"
#include "controls/main_frm_helpers.h"
#include "shell/project_services.h"
#include "core/zep_notify_id.h"
#include "core/zep_state_machine.h"
#include "core/zep_view.h"
#include "core/zep_payload.h"

#include "framework/command_actions.h"
#include "framework/doc_templates.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "shell/context_help.h"
#include "shell/customize_dlg.h"
#include "core/zep_output.h"
#include "logging/log.h"
#include "project/project_manager.h"
#include "shell/welcome_view.h"
#include "views/view_registry.h"
#include "core/view_ids/relation_lists_ids.h"
#include "core/view_ids/call_relation_search_ids.h"
#include "core/view_ids/frame_ids.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QProcess>
#include <QTabBar>
#include <QToolBar>

#include <algorithm>
#include <iterator>
#include <vector>

namespace {

// The notification number is a template argument, so each caller names it at compile time. The
// last two arguments of Notify are the same for every call made through this helper.
template <ZEPNotifyID Id, class T>
void NotifyNow(const T& payload, int target) {
    ZEPSubject::Instance().Notify<Id>(payload, target, false, 0);
}

// View commands: each toggles the view of the same id. Those of the views'
// rows, the lists the frame knows although no view family here builds them,
// and those tool bars and other windows send.
constexpr unsigned kFrameViewCommands[] = {frame_ids::kShowLabelList,   frame_ids::kShowSourceList,
                                           frame_ids::kShowIncludeList, frame_ids::kShowSectionList,
                                           frame_ids::kShowVeneerList,  frame_ids::kShowSameAddressList,
                                           frame_ids::kShowVarMatrix};

// Built on the first call and kept for the rest of the run, so the view rows must all be
// registered before anything asks for this list: a row added later is missed by the handlers, the
// rules and the tick marks alike. Rows whose command is 0 are left out, and an id that occurs in
// more than one source is not filtered out.
const std::vector<unsigned>& ViewCommands() {
    static const std::vector<unsigned> ids = [] {
        std::vector<unsigned> all;
        for (const ZepViewRow& row : AllViewRows())
            if (row.command) all.push_back(row.command);
        all.insert(all.end(), std::begin(kFrameViewCommands), std::end(kFrameViewCommands));
        all.insert(all.end(), std::begin(frame_ids::kToolBarViewCommands), std::end(frame_ids::kToolBarViewCommands));
        return all;
    }();
    return ids;
}

// Commands that need an open project and nothing more. UpdateFrameCommand looks here last, so an
// id that also has a branch of its own follows that branch and its entry here has no effect on the
// result.
constexpr unsigned kProjectCommands[] = {ZEP_ID_EDIT_COPY, ZEP_ID_EDIT_SELECT_ALL, ZEP_ID_33214, ZEP_ID_33300, ZEP_ID_33401, ZEP_ID_STACK_TOP_PATHS, ZEP_ID_33005, ZEP_ID_SOURCE_PATH_OPTIONS, ZEP_ID_IMPORT_NODE_RELATIONS,
                                         ZEP_ID_33503, ZEP_ID_32818, ZEP_ID_TOOL_SETTINGS, ZEP_ID_FIND_BOX, ZEP_ID_FIND_DIALOG, ZEP_ID_FIND_PREVIOUS, ZEP_ID_FIND_NEXT, ZEP_ID_LINK_EVENT_HANDLERS, ZEP_ID_PROJECT_SAVE_AS,
                                         ZEP_ID_PROJECT_SAVE, ZEP_ID_SOURCE_ROOT, ZEP_ID_DELETE_NODE_LIST, ZEP_ID_UNDETECTED_LINK, ZEP_ID_CALL_RELATION_SEARCH};

// The range is half open: end points one past the last id and is never read. An empty range gives
// false.
bool In(unsigned id, const unsigned* begin, const unsigned* end) { return std::find(begin, end, id) != end; }
template <std::size_t N>
bool In(unsigned id, const unsigned (&list)[N]) {
    return In(id, list, list + N);
}
// Hands the vector over as a pointer range. For an empty vector both ends are equal, so the answer
// is false without reading anything.
bool In(unsigned id, const std::vector<unsigned>& list) { return In(id, list.data(), list.data() + list.size()); }

// Right presses on the MDI tab bar go to the frame.
class TabBarMouse : public QObject {
public:
    // The tab bar becomes the QObject parent, so it owns the filter and deletes it; m_bar
    // therefore stays valid as long as the filter lives. The frame is merely pointed to.
    TabBarMouse(CMainFrame* frame, QTabBar* bar) : QObject(bar), m_frame(frame), m_bar(bar) {}
    // Returning false lets the tab bar handle the event as usual. A true from the frame means that
    // it showed its menu, and Qt then withholds the press from the bar.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::RightButton) return false;
        // The filter sits on the bar itself, so the event's position is already in the bar's
        // coordinates. A press beside the tabs gives index -1, which OnMDITabRightClick turns
        // down.
        const int index = m_bar->tabAt(mouse->position().toPoint());
        return m_frame->OnMDITabRightClick(index, mouse->globalPosition().toPoint());
    }

private:
    CMainFrame* m_frame;
    QTabBar* m_bar;
};

}  // namespace

// The MDI map decides first: a view with an entry there is shown unless it is parked, and its pane
// is not looked at. A view without an entry counts as shown when it has a pane that is not closed.
// A view with neither gives false.
bool CMainFrame::IsViewShown(int viewId) const {
    auto it = m_mapMDIWindow.find(viewId);
    if (it != m_mapMDIWindow.end()) return !it->second.parked;
    return Pane(viewId) && !IsPaneClosed(viewId);
}

// The single update rule behind the commands that InstallFrameCommands lists. The first matching
// branch wins, so the order of the tests matters. An id that matches no branch keeps the enabled
// state it came with, but loses its tick.
void CMainFrame::UpdateFrameCommand(ZepCmdUI& ui) {
    FrameServices& s = GetFrameServices();
    // Read once, so that the enabled state and the tick of one command rest on the same mode even
    // if another thread changes it meanwhile.
    const int mode = ProjectMode.load();
    const bool project = mode == ZEP_MODE_ANALYZE || mode == ZEP_MODE_COMPARE;
    const unsigned id = ui.id;
    // Cleared up front, so a branch that sets no tick leaves the command unticked.
    ui.checked = false;
    if (id == ZEP_ID_PROJECT_NEW || id == ZEP_ID_PROJECT_OPEN || (id >= ZEP_ID_RECENT_PROJECT_FIRST && id <= ZEP_ID_RECENT_PROJECT_LAST) || id == ZEP_ID_RECENT_PROJECTS) {
        // The recent-project drop-down lives with its items: without a project.
        ui.enabled = !project;
    } else if (In(id, ViewCommands())) {
        ui.enabled = project;
        ui.checked = project && IsViewShown(int(id));
        if (id == frame_ids::kShowVeneerList) {
            bool veneer = false;
            // The second build is asked about just in compare mode. An exception from either query
            // counts as no veneers, so the command goes grey and the exception does not leave the
            // update rule.
            try {
                veneer = project && (s.hasVeneerFunctions(1) || (mode == ZEP_MODE_COMPARE && s.hasVeneerFunctions(2)));
            } catch (...) {
                veneer = false;
            }
            // This can take back the state set above, tick included: with a project open, the list
            // on screen and no veneers found, the command ends up disabled and unticked.
            if (!veneer) ui.enabled = ui.checked = false;
        } else if (id == frame_ids::kShowSameAddressList && (!project || s.programKind(1) != 7)) {
            ui.enabled = ui.checked = false;
        }
    } else if (const ZepReportRow* report = FindReportRow(id)) {
        // A report row may bring its own test, which gets the project flag and can also allow the
        // command without a project. A row without one follows the flag.
        ui.enabled = report->enabled ? report->enabled(project) : project;
    } else if (id == ZEP_ID_SUPPORT_INFO) {
        ui.enabled = false;
    } else if (id == ZEP_ID_OPTIONS || id == ZEP_ID_33602) {
        ui.enabled = true;
    } else if (id == ZEP_ID_FIND_WILDCARD) {
        ui.enabled = project;
        ui.checked = m_bFindWildcard;
    } else if (id == ZEP_ID_SELECT_ANALYSIS_FILES) {
        ui.enabled = mode == ZEP_MODE_COMPARE;
    } else if (id == ZEP_ID_CLEAR_NODE_RELATIONS) {
        ui.enabled = project && s.nodeRelationRuleCount() > 0;
    } else if (id == ZEP_ID_EDIT_SOURCE_PATH1) {
        // Offered while the first source root is still empty. Once the option holds a path this
        // command goes grey; the command for the second root works the same way but needs compare
        // mode.
        ui.enabled = project && ProjectManager::Instance().GetOption(opt::kSourceRoot1).isEmpty();
    } else if (id == ZEP_ID_EDIT_SOURCE_PATH2) {
        ui.enabled = mode == ZEP_MODE_COMPARE && ProjectManager::Instance().GetOption(opt::kSourceRoot2).isEmpty();
    } else if (id == ZEP_ID_NARROW_TARGETS) {
        ui.enabled = project;
        // The tick follows the build that narrowing works on: build 1 when analyzing, build 2 in
        // every other mode. OnNotifyOptionUpdate picks its build so that a comparison also means
        // build 2.
        ui.checked = s.isGrepEnabled(mode == ZEP_MODE_ANALYZE ? 1 : 2);
    } else if (id == ZEP_ID_FIND_MATCH_CASE) {
        ui.enabled = project;
        ui.checked = m_bFindMatchCase;
    } else if (id == ZEP_ID_FULL_SCREEN) {
        ui.enabled = project;
        ui.checked = m_bFullScreen;
    } else if (In(id, kProjectCommands)) {
        ui.enabled = project;
    }
}

// Gives each command its handler, then its update rule, then marks the ones that carry a tick.
// View and report rows must be registered before this runs, since both are walked here. Most
// handlers capture the frame, while the command table is a singleton, so those handlers may run
// only while the frame exists.
void CMainFrame::InstallFrameCommands() {
    ZepCommandTable& table = ZepCommandTable::Instance();
    auto handle = [&table](unsigned id, std::function<void()> handler) { table.SetHandler(id, std::move(handler)); };
    // All ids share one method, which tells them apart by the id in the ZepCmdUI it is given.
    auto rule = [this, &table](unsigned id) {
        table.SetUpdateRule(id, [this](ZepCmdUI& ui) { UpdateFrameCommand(ui); });
    };
    for (unsigned id : {ZEP_ID_EDIT_COPY, ZEP_ID_EDIT_SELECT_ALL, ZEP_ID_33214, ZEP_ID_33300, ZEP_ID_33401, ZEP_ID_33503, ZEP_ID_SUPPORT_INFO, ZEP_ID_33602})
        handle(id, [this] { OnNotAvailable(); });
    handle(ZEP_ID_SELECT_ANALYSIS_FILES, [this] { OnSelectAnalysisFiles(); });
    handle(ZEP_ID_IMPORT_NODE_RELATIONS, [this] { OnImportNodeRelations(); });
    handle(ZEP_ID_CLEAR_NODE_RELATIONS, [this] { OnClearNodeRelations(); });
    // The dialog is looked up when the command runs, not now, so it can be supplied after this
    // method has finished. While none is set the command does nothing. The report,
    // undetected-link, option and source-root handlers follow the same pattern.
    handle(ZEP_ID_SOURCE_PATH_OPTIONS, [] { if (auto& f = GetFrameServices().reportDialog) f(ZEP_ID_SOURCE_PATH_OPTIONS); });
    handle(ZEP_ID_EDIT_SOURCE_PATH1, [this] { OnEditSourcePath(1); });
    handle(ZEP_ID_EDIT_SOURCE_PATH2, [this] { OnEditSourcePath(2); });
    handle(ZEP_ID_LINK_EVENT_HANDLERS, [this] { OnLinkEventHandlers(); });
    handle(ZEP_ID_NARROW_TARGETS, [this] { OnNarrowAnalysisTargets(); });
    handle(ZEP_ID_FIND_DIALOG, [this] { OnFindDialog(); });
    handle(ZEP_ID_FIND_PREVIOUS, [this] { OnFindPrevious(); });
    handle(ZEP_ID_FIND_NEXT, [this] { OnFindNext(); });
    handle(ZEP_ID_FIND_MATCH_CASE, [this] { OnToggleMatchCase(); });
    handle(ZEP_ID_FIND_WILDCARD, [this] { OnToggleWildcard(); });
    handle(ZEP_ID_HELP, [this] { OnHelp(); });
    handle(ZEP_ID_FULL_SCREEN, [this] { OnFullScreen(); });

    handle(ZEP_ID_PROJECT_NEW, [this] { ProjectNewCommon(QString(), QString(), QString(), QString(), false); });
    handle(ZEP_ID_PROJECT_OPEN, [this] { OpenProject(QString()); });
    for (unsigned id = ZEP_ID_RECENT_PROJECT_FIRST; id <= ZEP_ID_RECENT_PROJECT_LAST; ++id)
        handle(id, [this, id] {
            // The list is read again at each use, because it may have changed since the menu was
            // built. The id gives the place in it: the third recent command has index 2, and with
            // just two projects in the list it does nothing.
            const QStringList history = LoadRecentProjects();
            const int index = int(id - ZEP_ID_RECENT_PROJECT_FIRST);
            if (index < history.size()) OpenProject(history[index]);
        });
    handle(ZEP_ID_PROJECT_SAVE_AS, [this] { OnSaveProjectAs(); });
    handle(ZEP_ID_PROJECT_SAVE, [this] { OnSaveProject(); });
    // The id is captured by value, as the handler outlives the loop variable.
    for (unsigned id : ViewCommands()) handle(id, [this, id] { OnShowView(id); });
    // The relation lists show their graph beside them.
    handle(relation_lists_ids::kShowFileList,
           [this] { OnShowRelationList(relation_lists_ids::kShowFileList); });
    // Set after the loop over ViewCommands(), so for an id that is in both places the relation
    // list's handler is the later one. Moving these two calls above the loop would reverse that.
    handle(relation_lists_ids::kShowClassList,
           [this] { OnShowRelationList(relation_lists_ids::kShowClassList); });
    // The report menu's commands: their rows, registered beside the writers.
    for (const ZepReportRow& report : ReportRows()) {
        const unsigned id = report.command;
        if (id == 0) continue;  // of the command line only
        handle(id, [id] { if (auto& f = GetFrameServices().reportDialog) f(id); });
        rule(id);
    }
    handle(ZEP_ID_DELETE_NODE_LIST, [] { ProjectManager::Instance().ShowDeleteNodeList(); });
    handle(ZEP_ID_UNDETECTED_LINK, [] { if (auto& f = GetFrameServices().undetectedLinkDialog) f(); });
    handle(ZEP_ID_OPTIONS, [] { if (auto& f = GetFrameServices().optionDialog) f(); });
    handle(ZEP_ID_SOURCE_ROOT, [] {
        if (auto& f = GetFrameServices().sourceRootDialog)
            if (f(ProjectMode.load() == ZEP_MODE_COMPARE, true) == ZEP_IDOK)
                PostZepMessage(GetMainFrame(), ZEP_WM_FRAME_VIEW_UPDATE);
    });
    handle(ZEP_ID_CALL_RELATION_SEARCH, [this] {
        QDockWidget* dock = Pane(call_relation_search_ids::kConditionObserver);
        if (!dock) return;
        // The pane is shown first and its record looked up afterwards, so the test sees the state
        // that ShowPaneWindow left. If the record is still marked hidden, the dock is hidden and
        // shown again and the mark is cleared.
        ShowPaneWindow(call_relation_search_ids::kConditionObserver);
        auto d = m_mapDockWindow.find(call_relation_search_ids::kConditionObserver);
        if (d != m_mapDockWindow.end() && d->second.hidden) {
            dock->hide();
            dock->show();
            d->second.hidden = 0;
        }
    });
    handle(ZEP_ID_CLOSE_ALL_DOCUMENTS, [this] { OnCloseAllDocuments(); });
    handle(ZEP_ID_TOGGLE_DOCKING, [this] { OnToggleDocking(); });
    handle(ZEP_ID_STACK_TOP_PATHS, [this] { OnStackTopPaths(); });

    // Every id that needs UpdateFrameCommand, except the report rows, which got their rule in the
    // loop above. Help, closing all documents, toggling docking and the customize commands are not
    // listed, so their state is not tied to a project here. A new branch in UpdateFrameCommand has
    // no effect until its id gets a rule.
    std::vector<unsigned> ruled = {ZEP_ID_PROJECT_NEW, ZEP_ID_PROJECT_OPEN, ZEP_ID_RECENT_PROJECTS, ZEP_ID_SUPPORT_INFO, ZEP_ID_33602, ZEP_ID_SELECT_ANALYSIS_FILES, ZEP_ID_CLEAR_NODE_RELATIONS, ZEP_ID_EDIT_SOURCE_PATH1, ZEP_ID_EDIT_SOURCE_PATH2, ZEP_ID_NARROW_TARGETS,
                                   ZEP_ID_FIND_MATCH_CASE, ZEP_ID_FULL_SCREEN, ZEP_ID_FIND_WILDCARD, ZEP_ID_OPTIONS};
    for (unsigned id = ZEP_ID_RECENT_PROJECT_FIRST; id <= ZEP_ID_RECENT_PROJECT_LAST; ++id) ruled.push_back(id);
    ruled.insert(ruled.end(), ViewCommands().begin(), ViewCommands().end());
    ruled.insert(ruled.end(), std::begin(kProjectCommands), std::end(kProjectCommands));
    for (unsigned id : ruled) rule(id);
    // These four and the view commands are the ids for which UpdateFrameCommand can set a tick.
    // Keep both places in step when a command gains or loses one.
    for (unsigned id : {ZEP_ID_FIND_MATCH_CASE, ZEP_ID_FULL_SCREEN, ZEP_ID_FIND_WILDCARD, ZEP_ID_NARROW_TARGETS}) table.SetCheckable(id, true);
    for (unsigned id : ViewCommands()) table.SetCheckable(id, true);

    DialogHelpHandler() = [this](int helpId) { HtmlHelp(helpId, ZEP_HH_HELP_CONTEXT); };
    setAcceptDrops(true);
    if (m_findBox) {
        // By default an editable combo box adds the typed text to its list itself when Return is
        // pressed. That is switched off, which leaves the Return key to OnFindComboExecute.
        m_findBox->setInsertPolicy(QComboBox::NoInsert);
        connect(m_findBox->lineEdit(), &QLineEdit::returnPressed, this, [this] { OnFindComboExecute(); });
    }
    // The external tools are the program-wide list the tools page edits.
    if (ToolList().empty())
        for (const ZepExternalTool& t : m_tools) ToolList().emplace_back(t.title, t.command);
    // From here on ToolList() is the source and m_tools a copy in the same order, so that a
    // position in the tools control is also a position in ToolList(). The copy is rebuilt whole
    // after each change.
    auto toolsFromList = [this] {
        m_tools.clear();
        for (const CToolRec& t : ToolList()) m_tools.push_back({t.title, t.command, t.iconId});
        if (m_toolsControl) m_toolsControl->Layout(m_tools);
    };
    toolsFromList();
    if (m_toolsControl)
        m_toolsControl->onTool = [this](int index) {
            // Checked against the list as it is at the moment of the click, not as it was when the
            // control was laid out.
            if (index < 0 || index >= int(ToolList().size())) return;
            const CToolRec& t = *std::next(ToolList().begin(), index);
            OnExternalToolExecute(t.command, t.arguments, t.initialFolder);
        };
    // Fetches the tool bars anew at each call, as it is used both now and later from the customize
    // handlers.
    auto bars = [this] { return std::vector<QToolBar*>{ToolBar(ZEP_TOOLBAR_STANDARD), ToolBar(ZEP_TOOLBAR_FIND), ToolBar(ZEP_TOOLBAR_FULL_SCREEN)}; };
    ApplySavedShortcuts();
    ApplyToolBarOptions(LoadCustomizeOptions(), bars());
    // Shared by the three customize commands; pages is a bit mask of the pages to show. It
    // captures the other two lambdas by value because it outlives this method. Cancelling the
    // sheet skips both updates, and the tools are copied again only if their page was among those
    // shown.
    auto customize = [this, bars, toolsFromList](unsigned pages, bool fullOptions) {
        CCustomizeSheet sheet(pages, QList<QMenu*>(m_barMenus.begin(), m_barMenus.end()), fullOptions, this);
        if (sheet.exec() != QDialog::Accepted) return;
        ApplyToolBarOptions(LoadCustomizeOptions(), bars());
        if (pages & kCustomizeTools) toolsFromList();
    };
    handle(ZEP_ID_CUSTOMIZE, [customize] { customize(kCustomizeShortcuts | kCustomizeOptions, false); });
    handle(ZEP_ID_TOOL_SETTINGS, [customize] { customize(kCustomizeTools, false); });
    handle(ZEP_ID_142, [customize] {
        // Running out of memory is the one failure caught here: it is logged and reported in the
        // output, and the program goes on. Other exceptions pass through.
        try {
            customize(kCustomizeShortcuts | kCustomizeOptions | kCustomizeTools, true);
        } catch (const std::bad_alloc&) {
            WriteLog("CMemoryException at func[%s] line[%d]", "CMainFrame::OnViewCustomize", 843);
            SendOutputMessageLevel(QStringLiteral("CMemoryException"));
        }
    });
    // The bar is looked up among the children of the MDI area, so it must exist by now; without
    // one the tab menu is simply not installed. The new filter is not kept here, as the bar owns
    // it.
    if (QTabBar* bar = m_mdi ? m_mdi->findChild<QTabBar*>() : nullptr) bar->installEventFilter(new TabBarMouse(this, bar));
    if (m_mdi) m_mdi->installEventFilter(this);
    RegisterWelcomeView();
}

// Saves into the folder the project already has. The registered service takes precedence and its
// result is returned; without one the frame's own SaveProject() does the work. The false differs
// from the true that OnSaveProjectAs passes for a newly chosen folder.
int CMainFrame::OnSaveProject() {
    FrameServices& s = GetFrameServices();
    const QString folder = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    return s.saveProject ? s.saveProject(folder, false) : SaveProject();
}

int CMainFrame::OnSaveProjectAs() {
    FrameServices& s = GetFrameServices();
    const QString title = LoadTermString(134);
    QString start = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    // Starts browsing in the parent of the project folder, whichever slash is used: "/work/demo"
    // gives "/work". With no slash at all the position is -1, and left() then returns the whole
    // text.
    start = start.left(std::max(start.lastIndexOf(u'/'), start.lastIndexOf(u'\\')));
    // Asks until a usable folder is chosen or the user cancels, which returns -1 and leaves the
    // project folder option alone. A folder that is missing or unreadable brings the browser back
    // without a message.
    for (;;) {
        const QString folder = s.browseFolder(title, start);
        if (folder.isEmpty()) return -1;
        QDir dir(folder);
        if (!dir.exists() || !dir.isReadable()) continue;
        // Hidden and system entries count as content too, so a folder that merely looks empty is
        // refused. The option is set before saving, as SaveProject() is given no folder of its
        // own.
        if (dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
            ProjectManager::Instance().SetOption(opt::kProjectFolder, folder);
            return s.saveProject ? s.saveProject(folder, true) : SaveProject();
        }
        ZepMessageBox(111);
    }
}

void CMainFrame::OnShowView(unsigned id) { ToggleViewWindow(int(id)); }

// A list counts as out of sight when its MDI window is parked or, if it has no MDI window, when
// its pane is closed. In both cases the class list brings up its graph first. A parked list is
// then toggled back, while a closed pane is shown directly.
void CMainFrame::OnShowRelationList(unsigned id) {
    const int v = int(id);
    auto it = m_mapMDIWindow.find(v);
    const bool parked = it != m_mapMDIWindow.end() && it->second.parked;
    const bool closedPane = it == m_mapMDIWindow.end() && Pane(v) && IsPaneClosed(v);
    if ((parked || closedPane) && id == ZEP_OBSERVER_CLASS_RELATION_LIST) ShowViewWindow(ZEP_OBSERVER_CLASS_RELATION_GRAPH);
    if (closedPane) {
        // Shown as it is, not back into its auto-hide bar.
        Pane(v)->show();
        return;
    }
    ToggleViewWindow(v);
}

// Works in two passes: the views are collected first and closed afterwards, since closing changes
// the set of open documents. One view per document is taken, the first.
void CMainFrame::OnCloseAllDocuments() {
    std::vector<ZepDocument*> documents;
    CollectOpenDocuments(documents);
    // Closing one window may destroy the view of another. QPointer turns null when that happens,
    // and the loop below skips such an entry.
    std::vector<QPointer<QWidget>> views;
    for (ZepDocument* d : documents) {
        const auto list = d->Views();
        if (!list.empty() && list.front()) views.emplace_back(list.front());
    }
    for (const QPointer<QWidget>& view : views) {
        if (!view) continue;
        QMdiSubWindow* child = nullptr;
        bool docked = false;
        // Climbs the whole parent chain. The nearest MDI window is kept, but the climb goes on,
        // because a dock further out still marks the view as docked.
        for (QWidget* w = view; w; w = w->parentWidget()) {
            if (qobject_cast<QDockWidget*>(w)) docked = true;
            if (!child) child = qobject_cast<QMdiSubWindow*>(w);
        }
        // Docked views stay; parked views are already out of sight.
        if (docked || !child) continue;
        auto* zf = qobject_cast<ZepFrame*>(child->widget());
        // A window whose document is of kind ZEPOneDoc goes through the view toggle, as its menu
        // command does, so the frame's record of the view stays right. Without an observer to name
        // the view, the window is left as it is. Other windows are closed outright.
        if (zf && zf->Document() && zf->Document()->Kind() == ZepDocKind::ZEPOneDoc) {
            if (ZEPViewObserver* observer = GetFrameViewObserver(zf)) ToggleViewWindow(observer->GetObserverID());
        } else {
            child->close();
        }
    }
}

// The keyboard focus decides the direction. If it lies inside one of the frame's panes, that pane
// becomes an MDI window and the method ends. A dock that is not in m_paneOrder is passed over and
// the climb continues. Otherwise the active MDI window, if there is one, is docked.
void CMainFrame::OnToggleDocking() {
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w = focus; w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            for (int id : m_paneOrder)
                if (Pane(id) == dock) return PaneToMdiChild(id);
        }
    if (QMdiSubWindow* active = m_mdi->activeSubWindow()) DockFrame(active);
}

void CMainFrame::OnStackTopPaths() {
    FrameServices& s = GetFrameServices();
    const int n = StackTopPathCount();
    QString question = LoadTermString(19);
    question.replace(QLatin1String("%d"), QString::number(n));
    // Without the counting service the value is -1, which differs from any real count and so reads
    // as not listed yet.
    const int listed = s.stackPathCount ? s.stackPathCount(m_hStackPathWnd) : -1;
    // The question comes up when the list does not already hold the wanted number of paths and the
    // value for build 1 is above the limit. With 10 paths wanted and 10 listed, the search starts
    // at once. Anything but Yes gives up before the notification is sent.
    if (listed != n && s.objectFileStamp && s.objectFileStamp(1) > FrameServices::kLargeForStackSearch) {
        if (ZepMessageBox(question, ZEP_MB_YESNO | ZEP_MB_ICONQUESTION) != ZEP_IDYES) return;
    }
    NotifyNow<ZEP_NOTIFY_STACK_PATH_COMPUTE>(m_hStackPathWnd, ZEP_OBSERVER_CALLGRAPH);
}

// Returns true once the menu was shown, even if nothing was chosen, and false when the press
// should go on to the tab bar. It needs an open project and an existing tab.
bool CMainFrame::OnMDITabRightClick(int tabIndex, const QPoint& globalPos) {
    if (ProjectMode.load() == ZEP_MODE_NONE || tabIndex < 0) return false;
    auto* bar = m_mdi->findChild<QTabBar*>();
    if (!bar || tabIndex >= bar->count()) return false;
    // The clicked tab is made current first, because the code below, like the commands in the
    // menu, works on the active window.
    bar->setCurrentIndex(tabIndex);
    QMdiSubWindow* child = m_mdi->activeSubWindow();
    auto* zf = child ? qobject_cast<ZepFrame*>(child->widget()) : nullptr;
    if (!zf) return false;
    if (zf->View()) zf->View()->setFocus();
    ZepDocument* doc = zf->Document();
    CZEPApp& app = theApp();
    // Windows of these kinds get no menu from the frame. The tab has already been switched and the
    // focus set by then.
    if (doc && (doc->Kind() == ZepDocKind::ZEPMultiDoc || doc->DocTemplate() == app.Slot(CZEPApp::kSource1) ||
                doc->DocTemplate() == app.Slot(CZEPApp::kSource2)))
        return false;
    // The loaded root owns the submenu that is shown, so it must live until the choice has been
    // read. Every way out of the method deletes it.
    std::unique_ptr<QMenu> root(ZepCommandTable::Instance().LoadMenu(317, nullptr));
    if (!root || root->actions().isEmpty() || !root->actions().first()->menu()) return false;
    QMenu* menu = root->actions().first()->menu();
    unsigned chosen = 0;
    // A chooser, when set, stands in for the menu on screen and returns the command id directly.
    // Otherwise the id comes from the chosen action's data. 0 means that nothing was chosen.
    if (m_chooser)
        chosen = m_chooser(menu);
    else if (QAction* a = menu->exec(globalPos))
        chosen = a->data().toUInt();
    if (chosen) ZepCommandTable::Instance().Action(chosen)->trigger();
    return true;
}

// An empty command is ignored. The arguments are split by Qt's quoting rules, so -n "a b" becomes
// the two arguments -n and a b.
void CMainFrame::OnExternalToolExecute(const QString& command, const QString& arguments, const QString& folder) {
    if (command.isEmpty()) return;
    const QStringList args = QProcess::splitCommand(arguments);
    // The desktop's opener stands for the editor until one is set: with
    // nothing to open it only prints its usage.
    const bool openerAlone = QFileInfo(command).fileName() == QStringLiteral("xdg-open") && args.isEmpty();
    // The process is not even tried for the opener without arguments; that case goes straight to
    // the message. A started tool ends the method here.
    if (!openerAlone && GetFrameServices().startProcess(command, args, folder)) return;
    const QString text = QStringLiteral("外部ツールを起動できません(%1)。\n「外部ツール設定」でコマンドと引数を設定して下さい。")
                             .arg(openerAlone ? command : command + (arguments.isEmpty() ? QString() : u' ' + arguments));
    WriteLog("%s", text.toUtf8().constData());
    ZepMessageBox(text, ZEP_MB_OK);
}

// OnClose() has the last word: if it returns false, the window stays open.
void CMainFrame::closeEvent(QCloseEvent* event) {
    if (OnClose())
        event->accept();
    else
        event->ignore();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Files are welcome just while no project is open. Without this acceptance Qt delivers no
    // drop, so dropEvent does not test the mode again.
    if (event->mimeData()->hasUrls() && ProjectMode.load() == ZEP_MODE_NONE) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    QStringList paths;
    // URLs that are not local files are left out, so the list handed on can be empty.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) paths << url.toLocalFile();
    OnDropFiles(paths);
    event->acceptProposedAction();
}
