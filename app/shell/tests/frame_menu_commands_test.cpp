#include "real_program.h"
#include "core/view_ids/partial_graphs_ids.h"
#include "core/zep_payload.h"

#include "framework/term_strings.h"
#include "controls/tools_page.h"
#include "views/call_stack/stack_path_view.h"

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

bool Enabled(unsigned id) {
    QAction* a = ZepCommandTable::Instance().Action(id);
    ZepCommandTable::Instance().UpdateActions({a});
    return a->isEnabled();
}

bool Ticked(unsigned id) {
    QAction* a = ZepCommandTable::Instance().Action(id);
    ZepCommandTable::Instance().UpdateActions({a});
    return a->isChecked();
}

// Every command that carries one of the frame's rules.
std::vector<unsigned> RuledCommands() {
    std::vector<unsigned> ids = {33000, 33001, 32834, 33003, 33002, 33200, 33201, 33202, 33203, 33204, 33205, 33209,
                                 32983, 708,   548,   33127, 33217, 33139, 33206, 33129, 33207, 32955, 32995, 33135,
                                 32788, 33400, 33061, 33138, 32990, 33004, 33091, 33500, 33134, 33032, 33033, 32954,
                                 32913, 33023, 32976, 32816, 32817, 32832, 32914, 32785, 57634, 57642, 33214, 33300,
                                 33401, 32996, 33005, 33502, 32974, 33503, 32818, 33501, 32822, 32821, 32823, 32824,
                                 33140, 33601, 33602, 32919, 32799, 142};
    for (unsigned id = 33101; id <= 33120; ++id) ids.push_back(id);
    return ids;
}

}  // namespace

TEST_F(FrameCommandTest, EnablingRulesByModeAndData) {
    CMainFrame& f = MakeFrame();
    FrameServices& s = GetFrameServices();
    s.hasVeneerFunctions = [](int) -> bool { throw std::runtime_error("no reader"); };
    s.programKind = [](int) { return 3; };
    s.nodeRelationRuleCount = [] { return 0; };
    s.isGrepEnabled = [](int) { return false; };

    std::set<unsigned> on;
    for (unsigned id : RuledCommands())
        if (Enabled(id)) on.insert(id);
    std::set<unsigned> expected = {33000, 33001, 32834, 33500, 33602, 32919, 32799, 142};
    for (unsigned id = 33101; id <= 33120; ++id) expected.insert(id);
    EXPECT_EQ(on, expected);

    struct Case {
        unsigned id;
        int mode;
        bool enabled;
    } cases[] = {
        {33000, 1, false}, {32834, 2, false}, {33003, 1, true},  {33200, 1, true},  {32817, 1, false},
        {32817, 2, true},  {33023, 1, false}, {33023, 2, true},  {33061, 1, false}, {33061, 2, false},
        {33601, 2, false}, {708, 2, false},   {33127, 1, false}, {32976, 1, false}, {32816, 1, true},
        {33138, 1, false}, {33004, 1, false}, {32913, 1, true},  {57634, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " mode " << c.mode);
        Project(c.mode);
        EXPECT_EQ(Enabled(c.id), c.enabled);
    }

    // Rules that follow the data.
    Project(ZEP_MODE_COMPARE);
    bool veneer2 = true;
    s.hasVeneerFunctions = [&](int build) { return build == 2 && veneer2; };
    EXPECT_TRUE(Enabled(708));
    Project(ZEP_MODE_ANALYZE);
    EXPECT_FALSE(Enabled(708));  // build 2 counts only when comparing
    s.programKind = [](int) { return 7; };
    EXPECT_TRUE(Enabled(33127));
    s.nodeRelationRuleCount = [] { return 1; };
    EXPECT_TRUE(Enabled(32976));
    ProjectManager::Instance().SetOption(opt::kSourceRoot1, "/src");
    EXPECT_FALSE(Enabled(32816));
    theApp().m_nPartialClassRelationCount = 1;
    EXPECT_TRUE(Enabled(33138));
    theApp().m_nPartialClassRelationCount = 0;
    EXPECT_FALSE(Enabled(33138));
    theApp().m_nPartialCallGraphRecent = 1;
    EXPECT_TRUE(Enabled(33004));

    // Ticks.
    struct Tick {
        unsigned id;
        std::function<void()> set;
    } ticks[] = {
        {32914, [&] { f.m_bFindMatchCase = true; }},
        {32913, [&] { f.m_bFindWildcard = true; }},
        {32785, [&] { f.m_bFullScreen = true; }},
        {32832, [&] { s.isGrepEnabled = [](int) { return true; }; }},
    };
    for (const Tick& t : ticks) {
        SCOPED_TRACE(t.id);
        EXPECT_FALSE(Ticked(t.id));
        t.set();
        EXPECT_TRUE(Ticked(t.id));
    }
    f.m_bFullScreen = false;
}

namespace {
class RealViewsMenuTest : public RealProgramTest {};
}  // namespace

// On the views a real project's open arranges: the method list's command
// closes and opens its pane and ticks it while shown; the class pair list's
// pane, closed by the open, brings the class graph with it when it opens.
TEST_F(RealViewsMenuTest, ViewCommandsToggleAndTickTheShownView) {
    std::string why;
    ASSERT_EQ(OpenNewProject("app", "cs/App.exe", "", &why), 0) << why;
    WaitForTheOpenGraph();
    CMainFrame& f = *frame;
    ASSERT_NE(f.Pane(33200), nullptr) << "the open shows the method list (33200) in a pane";
    ASSERT_FALSE(f.IsPaneClosed(33200));
    EXPECT_TRUE(Ticked(33200)) << "33200 is ticked while its pane is shown";
    RunCommand(33200);
    PumpUntil([&] { return f.IsPaneClosed(33200); });
    EXPECT_TRUE(f.IsPaneClosed(33200)) << "33200 on the shown method list closes its pane";
    EXPECT_FALSE(Ticked(33200));
    RunCommand(33200);
    PumpUntil([&] { return !f.IsPaneClosed(33200); });
    EXPECT_FALSE(f.IsPaneClosed(33200)) << "33200 on the closed method list opens its pane again";
    EXPECT_TRUE(Ticked(33200));

    ASSERT_NE(f.Pane(33135), nullptr) << "the class pair list (33135) is a pane";
    ASSERT_TRUE(f.IsPaneClosed(33135)) << "which a new project leaves closed";
    EXPECT_FALSE(Ticked(33135));
    ASSERT_TRUE(f.IsInMdi(33129)) << "the open shows the class graph (33129) in a window";
    RunCommand(33129);
    PumpUntil([&] { return f.IsParked(33129); });
    ASSERT_TRUE(f.IsParked(33129)) << "33129 parks its shown window";
    RunCommand(33135);
    PumpUntil([&] { return !f.IsPaneClosed(33135) && !f.IsParked(33129); });
    EXPECT_FALSE(f.IsPaneClosed(33135)) << "33135 opens the class pair list's pane";
    EXPECT_TRUE(Ticked(33135));
    EXPECT_FALSE(f.IsParked(33129)) << "and brings back the parked class graph with it";
    RunCommand(33135);
    PumpUntil([&] { return f.IsPaneClosed(33135); });
    EXPECT_TRUE(f.IsPaneClosed(33135)) << "33135 on the shown list closes its pane again";
}

TEST_F(FrameCommandTest, SaveAsWantsAnEmptyFolder) {
    CMainFrame& f = MakeFrame();
    Project(ZEP_MODE_ANALYZE);
    QTemporaryDir root;
    const QString full = root.filePath("full"), empty = root.filePath("empty");
    QDir().mkpath(full);
    QDir().mkpath(empty);
    QFile one(full + "/one.txt");
    ASSERT_TRUE(one.open(QIODevice::WriteOnly));
    one.close();
    ProjectManager::Instance().SetOption(opt::kProjectFolder, root.filePath("old/proj"));
    std::vector<QString> chosen;
    QStringList browse;
    std::vector<std::pair<QString, bool>> saves;
    GetFrameServices().browseFolder = [&](const QString& title, const QString& start) {
        browse << title << start;
        return Take(chosen);
    };
    GetFrameServices().saveProject = [&](const QString& folder, bool force) {
        saves.emplace_back(folder, force);
        return 0;
    };
    chosen = {full, QString()};
    EXPECT_EQ(f.OnSaveProjectAs(), -1);
    EXPECT_EQ(boxes, std::vector<QString>{LoadTermString(111)});
    EXPECT_TRUE(saves.empty());
    EXPECT_EQ(browse[0], LoadTermString(134));
    EXPECT_EQ(browse[1], root.filePath("old"));
    EXPECT_EQ(browse.size(), 4);  // asked again after the full folder

    chosen = {empty};
    EXPECT_EQ(f.OnSaveProjectAs(), 0);
    EXPECT_EQ(saves, (std::vector<std::pair<QString, bool>>{{empty, true}}));
    EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kProjectFolder), empty);
}

// A partial call graph, the program's window of many views, beside the
// windows and panes a real .NET project's open arranges.
ZepDocTemplate* PartialCallGraphs() {
    for (const auto& t : ZepDocManager::Instance().Templates())
        if (t->ResourceId() == partial_graphs_ids::kPartialCallGraphTemplate) return t.get();
    return nullptr;
}

TEST_F(RealViewsMenuTest, CloseAllParksSingleViewsDestroysTheOthersKeepsDocks) {
    std::string why;
    ASSERT_EQ(OpenNewProject("app", "cs/App.exe", "", &why), 0) << why;
    WaitForTheOpenGraph();
    CMainFrame& f = *frame;
    ASSERT_NE(PartialCallGraphs(), nullptr);
    const int partial = ZEPViewObserver::PeekNextTemporaryId();
    ASSERT_NE(PartialCallGraphs()->OpenDocumentFile(QString()), nullptr);
    ASSERT_TRUE(f.IsInMdi(partial));
    ASSERT_TRUE(f.IsInMdi(33129)) << "the open shows the class graph (33129) in a window";
    ASSERT_NE(f.Pane(33200), nullptr) << "and the method list (33200) in a pane";
    RunCommand(32919);
    PumpUntil([&] { return f.IsParked(33129) && !f.IsInMdi(partial); });
    EXPECT_TRUE(f.IsParked(33129)) << "close all (32919) parks a single view's window";
    EXPECT_NE(f.ViewWidget(33129), nullptr) << "a parked view lives on";
    EXPECT_FALSE(f.IsInMdi(partial));
    EXPECT_FALSE(f.IsParked(partial)) << "a window of many views is closed for good";
    EXPECT_FALSE(f.IsPaneClosed(33200)) << "panes stay";
}

TEST_F(RealViewsMenuTest, RightClickOnATab) {
    std::string why;
    ASSERT_EQ(OpenNewProject("app", "cs/App.exe", "", &why), 0) << why;
    WaitForTheOpenGraph();
    CMainFrame& f = *frame;
    ASSERT_NE(PartialCallGraphs(), nullptr);
    const int partial = ZEPViewObserver::PeekNextTemporaryId();
    ASSERT_NE(PartialCallGraphs()->OpenDocumentFile(QString()), nullptr);
    PumpQueued();
    std::vector<std::vector<unsigned>> offered;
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
    ASSERT_EQ(bar->count(), int(children.size()));
    int partialTab = -1, graphTab = -1;
    for (int i = 0; i < int(children.size()); ++i) {
        if (children[i] == f.MdiChild(partial)) partialTab = i;
        if (children[i] == f.MdiChild(33129)) graphTab = i;
    }
    ASSERT_GE(partialTab, 0);
    ASSERT_GE(graphTab, 0) << "the class graph (33129) has a tab";
    bar->setCurrentIndex(graphTab);
    QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(partialTab).center());
    EXPECT_EQ(bar->currentIndex(), partialTab) << "a right click brings its tab in front";
    EXPECT_TRUE(offered.empty()) << "a window of many views offers no menu";
    QTest::mouseClick(bar, Qt::RightButton, {}, bar->tabRect(graphTab).center());
    EXPECT_EQ(bar->currentIndex(), graphTab);
    ASSERT_EQ(offered.size(), 1u) << "a single view's tab offers its menu";
    EXPECT_EQ(offered[0], std::vector<unsigned>{32799}) << "docking (32799) only";
    // Without a project no menu.
    Project(ZEP_MODE_NONE);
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
    GetFrameServices().objectFileStamp = [](int) { return std::uint64_t(900000); };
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
        callGraph.got.clear();
        f.OnStackTopPaths();
        EXPECT_EQ(boxes.size(), c.asked);
        EXPECT_EQ(callGraph.Ids().size(), c.sent ? 1u : 0u);
    }
    EXPECT_TRUE(boxes[0].contains("上位 50パス"));
    EXPECT_EQ(ZepPayload<ZEP_NOTIFY_STACK_PATH_COMPUTE>(callGraph.got[0].second), static_cast<QObject*>(&window));
}

TEST_F(FrameCommandTest, ToolButtonsStartTheirCommandInTheirFolder) {
    CMainFrame& f = MakeFrame();
    QTemporaryDir work;
    const QString tool = work.filePath("tool.sh");
    {
        QFile t(tool);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("#!/bin/sh\npwd > argv.txt\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> argv.txt; done\n");
    }
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Split like a command line, not by a shell: double quotes group, single
    // quotes and the semicolon are plain characters.
    f.OnExternalToolExecute(tool, "-x \"two words\" 'a;b'", work.path());
    const QString out = work.filePath("argv.txt");
    ASSERT_TRUE(PumpUntil([&] {
        QFile r(out);
        return r.open(QIODevice::ReadOnly) && r.readAll().count('\n') == 4;
    }));
    QFile r(out);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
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
    auto real = s.startProcess;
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
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("外部ツールを起動できません(") + c.command)) << boxes[0].toStdString();
    }
    s.startProcess = real;
}
