/*
 * Drives the main frame's menu commands the way a user would and checks what they enable, tick,
 * open, close, ask and start. Tests on FrameCommandTest replace the frame's services with lambdas
 * and read back what those recorded, while tests on RealViewsMenuTest open a real project and look
 * at its panes, windows and tabs. State goes in through the project mode, the options, the
 * application's counters and the service stubs, and a command's rule is run again before its
 * action is read. Effects that arrive through the event loop are pumped for before they are
 * checked.
 */
#include "real_program.h"
#include "core/view_ids/partial_graphs_ids.h"
#include "core/zep_payload.h"

#include "framework/term_strings.h"
#include "controls/tools_page.h"
#include "views/call_stack/stack_path_view.h"
#include "framework/zep_commands.h"

#include <QAction>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTabBar>
#include <QTest>

#include <set>

namespace {

// Runs the command's rule before reading the action, so the answer follows the present mode and
// data and not the state left by the last update.
bool Enabled(unsigned id) {
    QAction* a = ZepCommandTable::Instance().Action(id);
    ZepCommandTable::Instance().UpdateActions({a});
    return a->isEnabled();
}

// Needs the same refresh as Enabled: the check mark is set by the rule, so without the update a
// changed flag would not show yet.
bool Ticked(unsigned id) {
    QAction* a = ZepCommandTable::Instance().Action(id);
    ZepCommandTable::Instance().UpdateActions({a});
    return a->isChecked();
}

// Every command that carries one of the frame's rules.
std::vector<unsigned> RuledCommands() {
    std::vector<unsigned> ids = {ZEP_ID_PROJECT_NEW, ZEP_ID_PROJECT_OPEN, ZEP_ID_RECENT_PROJECTS, ZEP_ID_PROJECT_SAVE_AS, ZEP_ID_PROJECT_SAVE, ZEP_ID_VIEW_FUNCTION_LIST, ZEP_ID_VIEW_VARIABLE_LIST, ZEP_ID_VIEW_LABEL_LIST, ZEP_ID_VIEW_SOURCE_LIST, ZEP_ID_VIEW_CLASS_LIST, ZEP_ID_VIEW_INCLUDE_LIST, ZEP_ID_VIEW_SECTION_LIST,
                                 ZEP_ID_VIEW_METRICS_LIST, ZEP_ID_VIEW_VENEER_LIST,   ZEP_ID_VIEW_RECURSIVE_LIST,   ZEP_ID_VIEW_SAME_ADDRESS_LIST, ZEP_ID_VIEW_VAR_MATRIX, ZEP_ID_VIEW_EVENT_HANDLER_LIST, ZEP_ID_VIEW_CALLGRAPH, ZEP_ID_VIEW_CLASS_RELATION_GRAPH, ZEP_ID_VIEW_CLASS_HIERARCHY, ZEP_ID_VIEW_SOURCE_RELATION_GRAPH, ZEP_ID_VIEW_SOURCE_RELATION_LIST, ZEP_ID_VIEW_CLASS_RELATION_LIST,
                                 ZEP_ID_VIEW_OUTPUT, ZEP_ID_REPORT_CALLGRAPH, ZEP_ID_REPORT_SOURCE_RELATION2, ZEP_ID_REPORT_CLASS_RELATION2, ZEP_ID_REPORT_METRICS, ZEP_ID_REPORT_STACK_PATH, ZEP_ID_REPORT_VAR_ACCESS, ZEP_ID_OPTIONS, ZEP_ID_SOURCE_ROOT, ZEP_ID_DELETE_NODE_LIST, ZEP_ID_UNDETECTED_LINK, ZEP_ID_CALL_RELATION_SEARCH,
                                 ZEP_ID_FIND_WILDCARD, ZEP_ID_SELECT_ANALYSIS_FILES, ZEP_ID_CLEAR_NODE_RELATIONS, ZEP_ID_EDIT_SOURCE_PATH1, ZEP_ID_EDIT_SOURCE_PATH2, ZEP_ID_NARROW_TARGETS, ZEP_ID_FIND_MATCH_CASE, ZEP_ID_FULL_SCREEN, ZEP_ID_EDIT_COPY, ZEP_ID_EDIT_SELECT_ALL, ZEP_ID_33214, ZEP_ID_33300,
                                 ZEP_ID_33401, ZEP_ID_STACK_TOP_PATHS, ZEP_ID_33005, ZEP_ID_SOURCE_PATH_OPTIONS, ZEP_ID_IMPORT_NODE_RELATIONS, ZEP_ID_33503, ZEP_ID_32818, ZEP_ID_TOOL_SETTINGS, ZEP_ID_FIND_BOX, ZEP_ID_FIND_DIALOG, ZEP_ID_FIND_PREVIOUS, ZEP_ID_FIND_NEXT,
                                 ZEP_ID_LINK_EVENT_HANDLERS, ZEP_ID_SUPPORT_INFO, ZEP_ID_33602, ZEP_ID_CLOSE_ALL_DOCUMENTS, ZEP_ID_TOGGLE_DOCKING, 142};
    // Both ends of the recent-project range belong to it, hence the <= here and in the expected
    // set.
    for (unsigned id = ZEP_ID_RECENT_PROJECT_FIRST; id <= ZEP_ID_RECENT_PROJECT_LAST; ++id) ids.push_back(id);
    return ids;
}

}  // namespace

// Goes through four stages on one frame: no project, a table of modes, rules that follow data, and
// ticks. Later stages build on the stubs and the mode left by earlier ones, so their order
// matters.
TEST_F(FrameCommandTest, EnablingRulesByModeAndData) {
    CMainFrame& f = MakeFrame();
    FrameServices& s = GetFrameServices();
    // A service that throws must leave the veneer list command disabled instead of letting the
    // exception out of the rule; the mode 2 row of the table still runs against this stub.
    s.hasVeneerFunctions = [](int) -> bool { throw std::runtime_error("no reader"); };
    // These three stubs hold their commands in the off state: the same-address list, the clearing
    // of node relations and the tick for narrowing. Each is swapped further down to see its
    // command change.
    s.programKind = [](int) { return 3; };
    s.nodeRelationRuleCount = [] { return 0; };
    s.isGrepEnabled = [](int) { return false; };

    std::set<unsigned> on;
    for (unsigned id : RuledCommands())
        if (Enabled(id)) on.insert(id);
    // What stays usable with no project open. Comparing whole sets catches a command that is
    // wrongly enabled as well as one that is wrongly disabled, so a new ruled command has to be
    // added to RuledCommands and, if it needs no project, here too.
    std::set<unsigned> expected = {ZEP_ID_PROJECT_NEW, ZEP_ID_PROJECT_OPEN, ZEP_ID_RECENT_PROJECTS, ZEP_ID_OPTIONS, ZEP_ID_33602, ZEP_ID_CLOSE_ALL_DOCUMENTS, ZEP_ID_TOGGLE_DOCKING, 142};
    for (unsigned id = ZEP_ID_RECENT_PROJECT_FIRST; id <= ZEP_ID_RECENT_PROJECT_LAST; ++id) expected.insert(id);
    EXPECT_EQ(on, expected);

    // Each row sets its own mode, so rows do not depend on one another. The second source path,
    // for example, is off in mode 1 and on in mode 2.
    struct Case {
        unsigned id;
        int mode;
        bool enabled;
    } cases[] = {
        {ZEP_ID_PROJECT_NEW, 1, false}, {ZEP_ID_RECENT_PROJECTS, 2, false}, {ZEP_ID_PROJECT_SAVE_AS, 1, true},  {ZEP_ID_VIEW_FUNCTION_LIST, 1, true},  {ZEP_ID_EDIT_SOURCE_PATH2, 1, false},
        {ZEP_ID_EDIT_SOURCE_PATH2, 2, true},  {ZEP_ID_SELECT_ANALYSIS_FILES, 1, false}, {ZEP_ID_SELECT_ANALYSIS_FILES, 2, true},  {ZEP_ID_REPORT_SOURCE_RELATION2, 1, false}, {ZEP_ID_REPORT_SOURCE_RELATION2, 2, false},
        {ZEP_ID_SUPPORT_INFO, 2, false}, {ZEP_ID_VIEW_VENEER_LIST, 2, false},   {ZEP_ID_VIEW_SAME_ADDRESS_LIST, 1, false}, {ZEP_ID_CLEAR_NODE_RELATIONS, 1, false}, {ZEP_ID_EDIT_SOURCE_PATH1, 1, true},
        {ZEP_ID_REPORT_CLASS_RELATION2, 1, false}, {ZEP_ID_REPORT_STACK_PATH, 1, false}, {ZEP_ID_FIND_WILDCARD, 1, true},  {ZEP_ID_EDIT_COPY, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " mode " << c.mode);
        Project(c.mode);
        EXPECT_EQ(Enabled(c.id), c.enabled);
    }

    // Rules that follow the data.
    Project(ZEP_MODE_COMPARE);
    bool veneer2 = true;
    // Answers true for build 2 alone, so the same stub gives enabled while comparing and disabled
    // while analyzing.
    s.hasVeneerFunctions = [&](int build) { return build == 2 && veneer2; };
    EXPECT_TRUE(Enabled(ZEP_ID_VIEW_VENEER_LIST));
    Project(ZEP_MODE_ANALYZE);
    EXPECT_FALSE(Enabled(ZEP_ID_VIEW_VENEER_LIST));  // build 2 counts only when comparing
    s.programKind = [](int) { return 7; };
    EXPECT_TRUE(Enabled(ZEP_ID_VIEW_SAME_ADDRESS_LIST));
    s.nodeRelationRuleCount = [] { return 1; };
    EXPECT_TRUE(Enabled(ZEP_ID_CLEAR_NODE_RELATIONS));
    // The first source path command was enabled in the mode 1 row; giving the root a value is what
    // turns it off.
    ProjectManager::Instance().SetOption(opt::kSourceRoot1, "/src");
    EXPECT_FALSE(Enabled(ZEP_ID_EDIT_SOURCE_PATH1));
    // Raised to 1 and put back to 0, to show that the rule reads the counter afresh each time and
    // does not latch.
    theApp().m_nPartialClassRelationCount = 1;
    EXPECT_TRUE(Enabled(ZEP_ID_REPORT_CLASS_RELATION2));
    theApp().m_nPartialClassRelationCount = 0;
    EXPECT_FALSE(Enabled(ZEP_ID_REPORT_CLASS_RELATION2));
    theApp().m_nPartialCallGraphRecent = 1;
    EXPECT_TRUE(Enabled(ZEP_ID_REPORT_STACK_PATH));

    // Ticks.
    struct Tick {
        unsigned id;
        // Run between two reads of the tick, so each row proves both the unticked start and the
        // change.
        std::function<void()> set;
    } ticks[] = {
        {ZEP_ID_FIND_MATCH_CASE, [&] { f.m_bFindMatchCase = true; }},
        {ZEP_ID_FIND_WILDCARD, [&] { f.m_bFindWildcard = true; }},
        {ZEP_ID_FULL_SCREEN, [&] { f.m_bFullScreen = true; }},
        {ZEP_ID_NARROW_TARGETS, [&] { s.isGrepEnabled = [](int) { return true; }; }},
    };
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.id);
        EXPECT_FALSE(Ticked(t.id));
        t.set();
        EXPECT_TRUE(Ticked(t.id));
    }
    // FrameCommandTest's TearDown resets the batch mode but not this flag, so it is cleared here
    // before the frame goes away.
    f.m_bFullScreen = false;
}

namespace {
// Adds nothing to its base; it gives the menu tests on a real project a suite name of their own.
class RealViewsMenuTest : public RealProgramTest {};
}  // namespace

// On the views a real project's open arranges: the method list's command
// closes and opens its pane and ticks it while shown; the class pair list's
// pane, closed by the open, brings the class graph with it when it opens.
TEST_F(RealViewsMenuTest, ViewCommandsToggleAndTickTheShownView) {
    std::string why;
    ASSERT_EQ(OpenNewProject("app", "cs/App.exe", "", &why), 0) << why;
    // The class graph comes up after the open has returned, so pane and window states are read
    // only once it is there.
    WaitForTheOpenGraph();
    CMainFrame& f = *frame;
    ASSERT_NE(f.Pane(ZEP_ID_VIEW_FUNCTION_LIST), nullptr) << "the open shows the method list (33200) in a pane";
    ASSERT_FALSE(f.IsPaneClosed(ZEP_ID_VIEW_FUNCTION_LIST));
    EXPECT_TRUE(Ticked(ZEP_ID_VIEW_FUNCTION_LIST)) << "33200 is ticked while its pane is shown";
    RunCommand(ZEP_ID_VIEW_FUNCTION_LIST);
    // The result of the wait is dropped on purpose of the check below: if the pane never closes,
    // the wait gives up and the EXPECT reports it with its message.
    PumpUntil([&] { return f.IsPaneClosed(ZEP_ID_VIEW_FUNCTION_LIST); });
    EXPECT_TRUE(f.IsPaneClosed(ZEP_ID_VIEW_FUNCTION_LIST)) << "33200 on the shown method list closes its pane";
    EXPECT_FALSE(Ticked(ZEP_ID_VIEW_FUNCTION_LIST));
    RunCommand(ZEP_ID_VIEW_FUNCTION_LIST);
    PumpUntil([&] { return !f.IsPaneClosed(ZEP_ID_VIEW_FUNCTION_LIST); });
    EXPECT_FALSE(f.IsPaneClosed(ZEP_ID_VIEW_FUNCTION_LIST)) << "33200 on the closed method list opens its pane again";
    EXPECT_TRUE(Ticked(ZEP_ID_VIEW_FUNCTION_LIST));

    ASSERT_NE(f.Pane(ZEP_ID_VIEW_CLASS_RELATION_LIST), nullptr) << "the class pair list (33135) is a pane";
    ASSERT_TRUE(f.IsPaneClosed(ZEP_ID_VIEW_CLASS_RELATION_LIST)) << "which a new project leaves closed";
    EXPECT_FALSE(Ticked(ZEP_ID_VIEW_CLASS_RELATION_LIST));
    // The graph has to be shown first, since the same command would otherwise not park it, and the
    // later check on its return needs it parked.
    ASSERT_TRUE(f.IsInMdi(ZEP_ID_VIEW_CLASS_RELATION_GRAPH)) << "the open shows the class graph (33129) in a window";
    RunCommand(ZEP_ID_VIEW_CLASS_RELATION_GRAPH);
    PumpUntil([&] { return f.IsParked(ZEP_ID_VIEW_CLASS_RELATION_GRAPH); });
    ASSERT_TRUE(f.IsParked(ZEP_ID_VIEW_CLASS_RELATION_GRAPH)) << "33129 parks its shown window";
    RunCommand(ZEP_ID_VIEW_CLASS_RELATION_LIST);
    // Waits for both effects of the one command; waiting for the pane alone could read the graph's
    // state too early.
    PumpUntil([&] { return !f.IsPaneClosed(ZEP_ID_VIEW_CLASS_RELATION_LIST) && !f.IsParked(ZEP_ID_VIEW_CLASS_RELATION_GRAPH); });
    EXPECT_FALSE(f.IsPaneClosed(ZEP_ID_VIEW_CLASS_RELATION_LIST)) << "33135 opens the class pair list's pane";
    EXPECT_TRUE(Ticked(ZEP_ID_VIEW_CLASS_RELATION_LIST));
    EXPECT_FALSE(f.IsParked(ZEP_ID_VIEW_CLASS_RELATION_GRAPH)) << "and brings back the parked class graph with it";
    RunCommand(ZEP_ID_VIEW_CLASS_RELATION_LIST);
    PumpUntil([&] { return f.IsPaneClosed(ZEP_ID_VIEW_CLASS_RELATION_LIST); });
    EXPECT_TRUE(f.IsPaneClosed(ZEP_ID_VIEW_CLASS_RELATION_LIST)) << "33135 on the shown list closes its pane again";
}

TEST_F(FrameCommandTest, SaveAsWantsAnEmptyFolder) {
    CMainFrame& f = MakeFrame();
    Project(ZEP_MODE_ANALYZE);
    QTemporaryDir root;
    const QString full = root.filePath("full"), empty = root.filePath("empty");
    QDir().mkpath(full);
    QDir().mkpath(empty);
    // A single file is enough to make this folder count as not empty.
    QFile one(full + "/one.txt");
    ASSERT_TRUE(one.open(QIODevice::WriteOnly));
    one.close();
    // The dialog is expected to start in the parent of the project folder, so old/proj gives old.
    // Neither has to exist on disk.
    ProjectManager::Instance().SetOption(opt::kProjectFolder, root.filePath("old/proj"));
    std::vector<QString> chosen;
    QStringList browse;
    std::vector<std::pair<QString, bool>> saves;
    // Each call adds two strings to browse and uses up one queued folder. Take reads the front
    // element without a check, so chosen must hold an answer for every time the dialog is asked.
    GetFrameServices().browseFolder = [&](const QString& title, const QString& start) {
        browse << title << start;
        return Take(chosen);
    };
    GetFrameServices().saveProject = [&](const QString& folder, bool force) {
        saves.emplace_back(folder, force);
        return 0;
    };
    // First the full folder, which is refused with a box, then an empty name, which stands for a
    // cancelled dialog and ends the loop with -1.
    chosen = {full, QString()};
    EXPECT_EQ(f.OnSaveProjectAs(), -1);
    EXPECT_EQ(boxes, std::vector<QString>{LoadTermString(111)});
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(browse[0], LoadTermString(134));
    EXPECT_EQ(browse[1], root.filePath("old"));
    EXPECT_EQ(browse.size(), 4);  // asked again after the full folder

    // The empty folder is accepted at the first try, so one answer is enough.
    chosen = {empty};
    EXPECT_EQ(f.OnSaveProjectAs(), 0);
    // The cancelled run saved nothing, so this single entry comes from the second run; the save is
    // forced, and the project folder option moves to the new place.
    EXPECT_EQ(saves, (std::vector<std::pair<QString, bool>>{{empty, true}}));
    EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kProjectFolder), empty);
}

// A partial call graph, the program's window of many views, beside the
// windows and panes a real .NET project's open arranges.
ZepDocTemplate* PartialCallGraphs() {
    // The pointer is borrowed: the document manager's list keeps the template. Callers check for
    // null, which means that no template has this resource id.
    for (const auto& t : ZepDocManager::Instance().Templates())
        if (t->ResourceId() == partial_graphs_ids::kPartialCallGraphTemplate) return t.get();
    return nullptr;
}

// Tells three outcomes of one command apart: parked (out of the window area, widget still there),
// destroyed (neither shown nor parked) and untouched (the pane).
TEST_F(RealViewsMenuTest, CloseAllParksSingleViewsDestroysTheOthersKeepsDocks) {
    std::string why;
    ASSERT_EQ(OpenNewProject("app", "cs/App.exe", "", &why), 0) << why;
    WaitForTheOpenGraph();
    CMainFrame& f = *frame;
    ASSERT_NE(PartialCallGraphs(), nullptr);
    // Must be read before the document is opened, because the new view takes this id; read
    // afterwards, it would name the next view instead.
    const int partial = ZEPViewObserver::PeekNextTemporaryId();
    ASSERT_NE(PartialCallGraphs()->OpenDocumentFile(QString()), nullptr);
    ASSERT_TRUE(f.IsInMdi(partial));
    ASSERT_TRUE(f.IsInMdi(ZEP_ID_VIEW_CLASS_RELATION_GRAPH)) << "the open shows the class graph (33129) in a window";
    ASSERT_NE(f.Pane(ZEP_ID_VIEW_FUNCTION_LIST), nullptr) << "and the method list (33200) in a pane";
    RunCommand(ZEP_ID_CLOSE_ALL_DOCUMENTS);
    // Both windows have to settle, as one is parked and the other destroyed.
    PumpUntil([&] { return f.IsParked(ZEP_ID_VIEW_CLASS_RELATION_GRAPH) && !f.IsInMdi(partial); });
    EXPECT_TRUE(f.IsParked(ZEP_ID_VIEW_CLASS_RELATION_GRAPH)) << "close all (32919) parks a single view's window";
    EXPECT_NE(f.ViewWidget(ZEP_ID_VIEW_CLASS_RELATION_GRAPH), nullptr) << "a parked view lives on";
    EXPECT_FALSE(f.IsInMdi(partial));
    EXPECT_FALSE(f.IsParked(partial)) << "a window of many views is closed for good";
    EXPECT_FALSE(f.IsPaneClosed(ZEP_ID_VIEW_FUNCTION_LIST)) << "panes stay";
}

TEST_F(RealViewsMenuTest, RightClickOnATab) {
    std::string why;
    ASSERT_EQ(OpenNewProject("app", "cs/App.exe", "", &why), 0) << why;
    WaitForTheOpenGraph();
    CMainFrame& f = *frame;
    ASSERT_NE(PartialCallGraphs(), nullptr);
    const int partial = ZEPViewObserver::PeekNextTemporaryId();
    ASSERT_NE(PartialCallGraphs()->OpenDocumentFile(QString()), nullptr);
    // Lets queued work run before the tabs are counted and clicked.
    PumpQueued();
    std::vector<std::vector<unsigned>> offered;
    // Records the command ids a menu offers and answers 0 instead of one of them, so the docking
    // command is seen but not picked.
    f.SetMenuChooser([&](QMenu* menu) {
        std::vector<unsigned> ids;
        for (QAction* a : menu->actions()) ids.push_back(a->data().toUInt());
        offered.push_back(ids);
        return 0u;
    });
    QTabBar* bar = f.MdiArea()->findChild<QTabBar*>();
    ASSERT_NE(bar, nullptr);
    // Tabs follow the order the children were made in.
    const auto children = f.MdiArea()->subWindowList(QMdiArea::CreationOrder);
    // Equal counts back up the use of one index for both the child list and the tab bar.
    ASSERT_EQ(bar->count(), int(children.size()));
    // -1 stays if a child is not found, and the assertions after the loop stop the test before
    // such an index reaches tabRect.
    int partialTab = -1, graphTab = -1;
    for (int i = 0; i < int(children.size()); ++i) {
        if (children[i] == f.MdiChild(partial)) partialTab = i;
        if (children[i] == f.MdiChild(ZEP_ID_VIEW_CLASS_RELATION_GRAPH)) graphTab = i;
    }
    ASSERT_GE(partialTab, 0);
    ASSERT_GE(graphTab, 0) << "the class graph (33129) has a tab";
    // Puts the other tab in front first, so that the right click has something to change.
    bar->setCurrentIndex(graphTab);
    QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(partialTab).center());
    EXPECT_EQ(bar->currentIndex(), partialTab) << "a right click brings its tab in front";
    EXPECT_TRUE(offered.empty()) << "a window of many views offers no menu";
    QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(graphTab).center());
    EXPECT_EQ(bar->currentIndex(), graphTab);
    ASSERT_EQ(offered.size(), 1u) << "a single view's tab offers its menu";
    EXPECT_EQ(offered[0], std::vector<unsigned>{ZEP_ID_TOGGLE_DOCKING}) << "docking (32799) only";
    // Without a project no menu.
    Project(ZEP_MODE_NONE);
    // The count stays at the 1 left by the previous click on this same tab, so only the missing
    // project can have held the menu back.
    QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(graphTab).center());
    EXPECT_EQ(offered.size(), 1u);
}

TEST_F(FrameCommandTest, TopStackPathsAskOnlyWhenItMayTakeLong) {
    CMainFrame& f = MakeFrame();
    // The request goes to the call graph view alone, which holds the graph.
    Probe callGraph(ZEP_OBSERVER_CALLGRAPH);
    // The stack path view answers how many paths it lists.
    CStackPathView window;
    f.m_hStackPathWnd = &window;
    // Outside the catalogue: only a test can give it a value.
    ProjectManager::Instance().SetOptionForTest(opt::kStackPathCount, "50");
    // The same for all three cases, so they differ only in the number of paths listed and the
    // answer given.
    GetFrameServices().objectFileStamp = [](int) { return std::uint64_t(900000); };
    // With 50 paths wanted, 50 listed asks nothing and sends the request. With 49 listed a box
    // comes up, and No sends nothing while Yes sends it. The checks after the loop read what the
    // last row left, so that row must be one that both asks and sends.
    struct Case {
        int listed;
        std::vector<int> answers;
        std::size_t asked;
        bool sent;
    } cases[] = {{50, {}, 0, true}, {49, {ZEP_IDNO}, 1, false}, {49, {ZEP_IDYES}, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        window.paths.assign(std::size_t(c.listed), CallStackPath{});
        answers = c.answers;
        boxes.clear();
        // Cleared for each row, since the probe keeps every notification it has received.
        callGraph.got.clear();
        f.OnStackTopPaths();
        EXPECT_EQ(boxes.size(), c.asked);
        EXPECT_EQ(callGraph.Ids().size(), c.sent ? 1u : 0u);
    }
    EXPECT_TRUE(boxes[0].contains("上位 50パス"));
    // The request carries the stack path window itself, held as a QObject pointer; the cast gives
    // the comparison the same type.
    EXPECT_EQ(ZepPayload<ZEP_NOTIFY_STACK_PATH_COMPUTE>(callGraph.got[0].second), static_cast<QObject*>(&window));
}

TEST_F(FrameCommandTest, ToolButtonsStartTheirCommandInTheirFolder) {
    CMainFrame& f = MakeFrame();
    QTemporaryDir work;
    const QString tool = work.filePath("tool.sh");
    {
        // The inner block closes the file, so the whole script is on disk before it is started.
        QFile t(tool);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        // The script writes its working folder and then one argument per line to argv.txt in that
        // folder, which shows both the splitting and the starting folder.
        t.write("#!/bin/sh\npwd > argv.txt\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> argv.txt; done\n");
    }
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Split like a command line, not by a shell: double quotes group, single
    // quotes and the semicolon are plain characters.
    f.OnExternalToolExecute(tool, "-x \"two words\" 'a;b'", work.path());
    const QString out = work.filePath("argv.txt");
    // The tool runs on its own, so the file may exist while still being written. Four line ends
    // mean it is complete: the folder, -x, two words and 'a;b'.
    ASSERT_TRUE(PumpUntil([&] {
        QFile r(out);
        return r.open(QIODevice::ReadOnly) && r.readAll().count('\n') == 4;
    }));
    QFile r(out);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    // The folder is compared in canonical form, because the temporary path may go through a
    // symbolic link that pwd reports resolved.
    EXPECT_EQ(QString::fromUtf8(r.readAll()).split('\n', Qt::SkipEmptyParts),
              (QStringList{QDir(work.path()).canonicalPath(), "-x", "two words", "'a;b'"}));
}

// 設定's own tools before the user set any: the editor (the desktop's
// opener, with nothing to open) and a program that is not on this machine
// are said so in a box, and nothing is started for the opener.
TEST_F(FrameCommandTest, ToolsThatCannotRunAreSaidSo) {
    CMainFrame& f = MakeFrame();
    std::vector<QString> started;
    FrameServices& s = GetFrameServices();
    // Kept so that the service can be put back at the end, as the replacement refers to a local
    // list.
    auto real = s.startProcess;
    // Notes the program and then really tries to start it, so the failure for the missing program
    // comes from the system and not from the stub.
    s.startProcess = [&](const QString& program, const QStringList& args, const QString& folder) {
        started.push_back(program);
        return QProcess::startDetached(program, args, folder);
    };
    const CToolRec* editor = nullptr;
    for (const CToolRec& t : ToolList())
        if (t.title == QStringLiteral("エディタ")) editor = &t;
    ASSERT_NE(editor, nullptr);
    struct Case {
        QString command, arguments;
        // Says whether a start was attempted, not whether it worked: the missing program has true
        // here and still ends in a box.
        bool started;
    };
    const Case cases[] = {
        {editor->command, editor->arguments, false},
        {QStringLiteral("/nonexistent/quarrin-tool"), QStringLiteral("-x"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        boxes.clear();
        started.clear();
        f.OnExternalToolExecute(c.command, c.arguments, QDir::tempPath());
        EXPECT_EQ(!started.empty(), c.started);
        // Exactly one box per tool, and an ASSERT because the next check indexes it.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("外部ツールを起動できません(") + c.command)) << boxes[0].toStdString();
    }
    s.startProcess = real;
}
