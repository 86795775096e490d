// The stack consumption tab of the real impact graph window, opened on the
// chain build through the real main frame and the call graph view: the
// calculate button, the list and its summary against the .su files' stack
// sizes, the rows' texts and copies, the path shown in the window's graph,
// the report, the project copy, and pictures.
#include "views/call_stack/call_stack_use_view.h"
#include "core/zep_payload.h"
#include "project/damaged_files.h"

#include "glyphs.h"
#include "menu_pick.h"

#include "app/tests/support/event_wait.h"
#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "callgraph/partial_graph_request.h"
#include "controls/main_frm_helpers.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "core/zep_app.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "framework/doc_templates.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "platform/atomic_file.h"
#include "project/delete_node_list.h"
#include "project/project_manager.h"
#include "shell/main_frm.h"
#include "views/call_stack/stack_path_html.h"
#include "views/function_call_view/view.h"
#include "views/kits/lists/stack_path_rows.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/partial_graphs/impactgraph/impact_view.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"
#include "views/view_registry.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "framework/zep_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

// The stack sizes gcc wrote beside the objects.
std::map<std::string, int> StackSizes(const fs::path& folder) {
    std::map<std::string, int> sizes;
    const std::regex line(R"(^[^:]+:\d+:\d+:(\w+)\t(\d+)\t)");
    for (const auto& f : fs::directory_iterator(folder)) {
        if (f.path().extension() != ".su") continue;
        std::ifstream in(f.path());
        for (std::string l; std::getline(in, l);)
            if (std::smatch m; std::regex_search(l, m, line)) sizes[m[1]] = std::stoi(m[2]);
    }
    return sizes;
}

// "name(bytes)→…" with each function's frame: the chains of these fixtures
// enter every function out of line, the one met again counted again.
template <typename FrameOf>
QString Chain(std::initializer_list<const char*> names, FrameOf frameOf) {
    QStringList steps;
    for (const char* n : names) steps << QStringLiteral("%1(%2)").arg(QString::fromUtf8(n)).arg(frameOf(n));
    return steps.join(QStringLiteral("→"));
}

// Keyboard focus arriving at a widget.
class FocusArrivals : public QObject {
public:
    explicit FocusArrivals(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override { return count += e->type() == QEvent::FocusIn, false; }
    int count = 0;
};

// The output pane's lines as "level text".
class OutputLines : public ZEPObserver {
public:
    OutputLines() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    ~OutputLines() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID, std::any& payload) override {
        if (auto* m = ZepPayloadIf<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload))
            lines.push_back(std::to_string(m->level) + " " + m->text.toStdString());
    }
    std::vector<std::string> lines;
};

std::string UseFixture(const std::string& rel) { return std::string(QUARRIN_FIXTURES) + "/" + rel; }

int SelectionLevel(std::uint64_t value) { return static_cast<int>(static_cast<std::int64_t>(value)); }

// The program as main() assembles it: the real main frame with every view
// registered, the chain build opened into its graph store, and the call
// graph view over it, which opens the impact graph windows the tests ask
// for as the chain views ask for them.
class StackUseView : public ::testing::Test {
protected:
    void SetUp() override {
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        TheDeleteNodeList().Clear();
        ResetWindows();
        SetMessageBoxHook([this](const QString& text, unsigned) { return boxes << text, ZEP_IDOK; });
        char dir[] = "/tmp/stack_use_view_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        auto& pm = ProjectManager::Instance();
        pm.SetOptionForTest(opt::kProjectFolder, QString::fromStdString((dir_ / "project").string()));
        ASSERT_TRUE(config.isValid());
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        ZEPStateMachine::ResetForTest();
        su = StackSizes(fs::path(QUARRIN_FIXTURES) / "chains/thumb/v1");
        ASSERT_EQ(su.count("main") + su.count("f") + su.count("g"), 3u) << "gcc's .su files of chains/thumb/v1";
    }
    void TearDown() override {
        graphWindow.reset();
        mainFrame.reset();
        // The frame takes the process's work folder with it.
        QDir().mkpath(GetProcessTempFolder());
        ZepDocManager::Instance().Clear();
        qputenv("XDG_CONFIG_HOME", oldConfig);
        ZEPStateMachine::ResetForTest();
        ResetWindows();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        SetMessageBoxHook({});
        ProjectMode = ZEP_MODE_NONE;
        ProjectManager::Instance().Clear();
        fs::remove_all(dir_);
    }
    static void ResetWindows() {
        theApp().m_nPartialCallGraphCount = 0;
        theApp().m_nPartialCallGraphRecent = -1;
        theApp().m_mapPartialCallGraph.clear();
    }
    // The frame, the build (two for a comparison) and the call graph view.
    void StartProgram(const std::string& build1 = "chains/thumb/v1/chains.elf", const std::string& build2 = {}) {
        mainFrame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(mainFrame->LoadFrame(128));
        mainFrame->resize(1100, 760);
        mainFrame->show();
        theApp().RegisterDocTemplates();
        RegisterViewFactories();
        const bool comparison = !build2.empty();
        ProjectMode = comparison ? ZEP_MODE_COMPARE : ZEP_MODE_ANALYZE;
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(UseFixture(build1));
        b1.StartAnalysis(false);
        if (comparison) {
            const fs::path copy = dir_ / "chains-v2.elf";
            fs::copy_file(UseFixture(build2), copy);
            CZpParam param;
            param.partner = &b1;
            CZpProgram& b2 = ZPManager::Instance().Comparison();
            b2.Open(copy.string(), &param);
            b2.StartAnalysis(false);
        }
        table = mainFrame->GraphStore();
        ASSERT_NE(table, nullptr);
        ASSERT_EQ(comparison ? table->BuildCompareCallGraph(false) : table->BuildCallGraph(false), 0);
        ASSERT_EQ(table->BuildVarAccessData(comparison), 0);
        graphWindow = std::make_unique<FunctionCallViewWindow>(table);
        graphWindow->resize(600, 400);
    }
    // The impact graph window the call graph view opened for the root at
    // these levels, once its graph and lists are made.
    function_call_view_partial* WindowOf(std::uint64_t root, int callerLevel, int calleeLevel) {
        function_call_view_partial* found = nullptr;
        PumpUntil([&] {
            found = nullptr;
            for (function_call_view_partial* w : mainFrame->findChildren<function_call_view_partial*>()) {
                const auto& s = w->Selection();
                if ((s.impactKey & ~function_call_view_partial::kRootBit) == root && SelectionLevel(s.callerLevel) == callerLevel &&
                    SelectionLevel(s.calleeLevel) == calleeLevel && s.impactGraph && w->PaneReady(1) && w->Frame())
                    found = w;
            }
            return found != nullptr;
        }, std::chrono::seconds(60));
        return found;
    }
    // The root's window asked of the call graph view, and its stack
    // consumption tab asked for as the call graph view asks for it.
    void Open(const char* rootName, int callerLevel = -1, int calleeLevel = -1) {
        CGraphNode* root = Named(rootName);
        ASSERT_NE(root, nullptr) << rootName << " is in the chain build's call graph";
        PartialGraphLevelRequest asked;
        asked.callerLevel = callerLevel;
        asked.calleeLevel = calleeLevel;
        asked.rootId = root->key;
        asked.singleRoot = 1;
        asked.nodeCount = 1;
        ASSERT_TRUE(SendPartialGraphRequest(asked));
        window = WindowOf(root->key, callerLevel, calleeLevel);
        ASSERT_NE(window, nullptr) << "no impact graph window opened for " << rootName;
        ZEPNotify_TagCloudSelectParamFromCallGraph selection = window->Selection();
        selection.stackConsumptionRequest = 1;
        Deliver(selection);
        view = dynamic_cast<call_stack_use_view*>(window->Frame()->StackUse());
        ASSERT_NE(view, nullptr) << "no スタック消費量 tab in the window of " << rootName;
        ShowTab();
    }
    void Deliver(const ZEPNotify_TagCloudSelectParamFromCallGraph& selection) {
        ZepDeliver<ZEP_NOTIFY_TAGCLOUD_SELECT>(*window, selection);
        QApplication::processEvents();
    }
    // The window's selection again, its root now the named node, as the
    // call graph view sends it for a function root.
    void SelectRoot(const char* name) {
        CGraphNode* node = Named(name);
        ASSERT_NE(node, nullptr) << name;
        ZEPNotify_TagCloudSelectParamFromCallGraph selection = window->Selection();
        selection.impactKey = node->key | function_call_view_partial::kRootBit;
        selection.nodeIds = {node->key};
        selection.stackConsumptionRequest = 1;
        Deliver(selection);
        ShowTab();
    }
    // The stack consumption tab in front, as a user clicks it.
    void ShowTab() {
        QTabWidget* tabs = window->Frame()->TabView();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i) == view || tabs->widget(i)->isAncestorOf(view)) tabs->setCurrentIndex(i);
        QApplication::processEvents();
    }
    void SaveProject() {
        ZepDeliver<ZEP_NOTIFY_PROJECT_SAVED>(*window, ZepNoPayload{});
        QApplication::processEvents();
    }
    // The folder of the project copy the last save wrote.
    fs::path ProjectCopy() {
        for (const auto& e : fs::recursive_directory_iterator(dir_ / "project"))
            if (e.path().filename() == "stackpath_both") return e.path().parent_path();
        return {};
    }
    function_call_view2& Graph() { return window->Frame()->GraphPane()->View(); }
    CGraphNode* Named(const char* name) {
        for (auto& [key, n] : table->MainGraph()->nodes) {
            const char16_t* t = CZpProgram::IdToStrW(n->nameId, true);
            if (t && QString::fromUtf16(t) == QLatin1String(name)) return n.get();
        }
        return nullptr;
    }
    void Calculate() {
        QTest::mouseClick(view->button, Qt::LeftButton);
        QApplication::processEvents();
        // The progress dialog was the active window; the view's is again, as a window manager makes it.
        if (!view->isVisible()) return;
        view->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(view->window(), 30000));
    }
    QString Name(std::uint64_t key) { return table->MainGraph()->FindNode(key)->GetName(); }
    QImage Grab(const char* name) {
        const QImage shot = view->grab().toImage();
        const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
        QDir().mkpath(out);
        EXPECT_TRUE(shot.save(out + QStringLiteral("/") + QLatin1String(name)));
        return shot;
    }
    fs::path dir_;
    std::map<std::string, int> su;
    QStringList boxes;
    QTemporaryDir config;
    QByteArray oldConfig;
    std::unique_ptr<CMainFrame> mainFrame;
    std::unique_ptr<FunctionCallViewWindow> graphWindow;
    CCallGraphTable* table = nullptr;
    function_call_view_partial* window = nullptr;
    call_stack_use_view* view = nullptr;
};

TEST_F(StackUseView, PathsThroughARootAgainstTheStackSizes) {
    StartProgram();
    Open("f");
    // The summary shows while the window's "メトリクス表示" box is checked;
    // the box is disabled on this tab, so it is checked on the impact list's.
    QCheckBox* metrics = window->Frame()->MetricsButton();
    ASSERT_NE(metrics, nullptr);
    window->Frame()->TabView()->setCurrentIndex(0);
    QApplication::processEvents();
    if (!metrics->isChecked()) metrics->click();
    ShowTab();
    ASSERT_TRUE(metrics->isChecked());
    const QImage before = Grab("call_stack_use_view-before.png");
    // Ink only inside the button.
    const QRect buttonBox = view->button->geometry().adjusted(-2, -2, 2, 2);
    ASSERT_TRUE(view->button->isVisible());
    int outside = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (!buttonBox.contains(x, y) && before.pixel(x, y) != before.pixel(before.width() - 1, before.height() - 1))
                ++outside;
    EXPECT_EQ(outside, 0) << "before the calculation the tab shows its button alone";

    Calculate();
    ASSERT_TRUE(view->listShown) << view->lastResult;
    EXPECT_FALSE(view->button->isVisible());
    EXPECT_TRUE(window->Frame()->StackListReady()) << "the window is told the stack list is made";
    ASSERT_EQ(view->search.list.size(), 2u) << "two paths run through f: main→f→g→f and f→g→f";
    const int top = su["main"] + 2 * su["f"] + su["g"], second = 2 * su["f"] + su["g"];
    // Each function with its gcc .su frame, as the whole-program list shows a chain.
    auto frameOf = [&](const char* n) { return su.at(n); };
    const QString mainChain = Chain({"main", "f", "g", "f"}, frameOf);
    EXPECT_EQ(view->RowTexts(0), (QStringList{"   1", QString::number(top), "4", mainChain}))
        << "the .su files give main " << su["main"] << ", f " << su["f"] << ", g " << su["g"] << " bytes";
    EXPECT_EQ(view->RowTexts(1), (QStringList{"   2", QString::number(second), "3", Chain({"f", "g", "f"}, frameOf)}))
        << "the .su files give f " << su["f"] << ", g " << su["g"] << " bytes";
    const std::int64_t summary[5] = {2, top, second, 4, 3};
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(view->summary[r], summary[r]) << "summary row " << r << ": paths, largest and smallest sums (.su), longest and shortest";

    // The first row selected: its path goes to the window's graph.
    Graph().currentPath.clear();
    view->firstTree.SelectItem(view->firstTree.Core()->Data()->rowTable[0]);
    QApplication::processEvents();
    ASSERT_EQ(Graph().currentPath.size(), 4u) << "the graph highlights main→f→g→f";
    EXPECT_TRUE(Graph().pathOverlay) << "the stack path is drawn over the graph";
    EXPECT_FALSE(Graph().overlaySuppressed);
    EXPECT_EQ(Name(Graph().currentPath[0]), QStringLiteral("main"));
    const QImage after = Grab("call_stack_use_view-after.png");
    const treelist::TreeListData* d = view->firstTree.Core()->Data();
    EXPECT_EQ(d->columnCount, 4u) << "No., stack use, method count and path: widening the path column adds none";
    const QPoint origin = view->firstTree.Widget()->viewport()->mapTo(view, QPoint(0, 0));
    auto cell = [&](int row, int column) {
        return QRect(origin.x() + d->columnEdges[column], origin.y() + int(d->headerHeight) + row * int(d->rowHeight),
                     d->columnEdges[column + 1] - d->columnEdges[column], int(d->rowHeight));
    };
    const QRect path0 = cell(0, 3), path1 = cell(1, 3);
    EXPECT_NE(after.pixel(path0.right() - 2, path0.center().y()), after.pixel(path1.right() - 2, path1.center().y()))
        << "the selected row is drawn in another colour";
    int ink = 0;
    for (int y = path0.top(); y <= path0.bottom(); ++y)
        for (int x = path0.left(); x <= path0.right(); ++x) ink += qGray(after.pixel(x, y)) < 128;
    EXPECT_GT(ink, 20) << "the path cell shows its names";
    EXPECT_GT(origin.y(), 5 * int(d->rowHeight)) << "the summary's five rows above the list";
    // The view's font has every character it shows.
    const QFont paneFont = view->firstTree.Widget()->font();
    for (const QString& text : view->RowTexts(0)) EXPECT_TRUE(NoMissingGlyph(paneFont, text)) << text.toStdString();
    const treelist::TreeListData* summaryRows = view->firstCountTable.Core()->Data();
    ASSERT_EQ(summaryRows->rowCount, 5u);
    for (std::uint32_t r = 0; r < summaryRows->rowCount; ++r) {
        const QString label = QString::fromStdU16String(view->firstCountTable.Core()->DisplayText(summaryRows->rowTable[r], 0));
        EXPECT_TRUE(NoMissingGlyph(view->firstCountTable.Widget()->font(), label)) << label.toStdString();
    }

    // Copies: the whole row with the whole chain.
    view->firstTree.Widget()->setFocus();
    const QString row = view->CopySelection(true);
    EXPECT_EQ(row, QStringLiteral("\"   1\"\t\"%1\"\t\"4\"\t\"%2\"").arg(top).arg(mainChain));

    // The same root keeps the list; another brings the button back.
    SelectRoot("f");
    EXPECT_TRUE(view->listShown) << "the same root selected again keeps its list";
    SelectRoot("main");
    EXPECT_FALSE(view->listShown) << "another root shows the button again";
    EXPECT_TRUE(view->button->isVisible());
    EXPECT_TRUE(view->button->isEnabled());

    // Root main: main→f→g→f first, then the paths in descending sums.
    Calculate();
    ASSERT_TRUE(view->listShown);
    EXPECT_EQ(view->RowTexts(0)[3], mainChain);
    for (std::size_t r = 1; r < view->search.list.size(); ++r)
        EXPECT_GE(view->search.list[r - 1].stackSum, view->search.list[r].stackSum) << r;
}

TEST_F(StackUseView, ThePartialGraphsLevelsBoundThePaths) {
    StartProgram();
    // No caller level: the paths start at the root.
    Open("f", 0, -1);
    Calculate();
    ASSERT_TRUE(view->listShown) << view->lastResult;
    EXPECT_EQ(view->callerLimit, 0) << "the window was asked at caller level 0";
    EXPECT_EQ(view->calleeLimit, -1) << "and at every callee level";
    ASSERT_EQ(view->search.list.size(), 1u) << "without callers only f→g→f runs through f";
    EXPECT_EQ(view->RowTexts(0).last(), Chain({"f", "g", "f"}, [&](const char* n) { return su.at(n); }));
}

TEST_F(StackUseView, ClicksAndTheContextMenuOfTheList) {
    StartProgram();
    Open("main");
    int dialogs = 0, kind = -1;
    view->reportDialog = [&](QWidget* parent, bool wholeGraph, int k) { dialogs += parent == view && !wholeGraph, kind = k; };
    Calculate();
    ASSERT_TRUE(view->listShown);
    ASSERT_GE(view->search.list.size(), 3u) << "main's chains: through f, h and r";
    const treelist::TreeListData* d = view->firstTree.Core()->Data();
    auto cellCentre = [&](int row, int column) {
        return QPoint((d->columnEdges[column] + d->columnEdges[column + 1]) / 2,
                      int(d->headerHeight) + row * int(d->rowHeight) + int(d->rowHeight) / 2);
    };
    QWidget* viewport = view->firstTree.Widget()->viewport();
    auto pathOf = [&](std::size_t row) {
        CallStackPath p;
        view->search.GetPathNodes(row, p);
        return p.ids;
    };
    // What the graph shows; a mark that nothing was shown since.
    const std::vector<std::uint64_t> untouched{0};

    // A click selects and shows the row's path; again on the shown row, nothing more.
    Graph().currentPath = untouched;
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(1, 1));
    EXPECT_EQ(Graph().currentPath, pathOf(1)) << "a click shows the row's path in the graph";
    Graph().currentPath = untouched;
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(1, 2));
    EXPECT_EQ(Graph().currentPath, untouched) << "a click on the row shown already shows nothing again";

    // A right click selects without showing; the menu is the real one, its report items open the dialog.
    QStringList seen;
    PickFromMenu({ZEP_ID_REPORT_SELECTED_PATHS}, &seen);
    QTest::mouseClick(viewport, Qt::RightButton, {}, cellCentre(2, 1));
    PumpUntil([&] { return !seen.isEmpty() && !QApplication::activePopupWidget(); });
    PumpQueued();
    EXPECT_EQ(Graph().currentPath, untouched) << "a right click shows no path";
    EXPECT_EQ(seen, (QStringList{QStringLiteral("コピー"), QStringLiteral("全パス帳票出力(&A)"),
                                 QStringLiteral("選択パスのみ帳票出力(&S)"), QStringLiteral("全パターン帳票出力(&P)")}));
    EXPECT_EQ(dialogs, 1) << "one report item picked, one dialog";
    EXPECT_EQ(kind, 1) << "選択パスのみ帳票出力 is report kind 1";
    for (unsigned command : {ZEP_ID_REPORT_ALL_PATHS, ZEP_ID_REPORT_ALL_PATTERNS}) {
        PickFromMenu({command});
        QTest::mouseClick(viewport, Qt::RightButton, {}, cellCentre(2, 1));
        PumpUntil([&] { return kind == int(command - ZEP_ID_REPORT_ALL_PATHS); });
        EXPECT_EQ(kind, int(command - ZEP_ID_REPORT_ALL_PATHS)) << "command " << command;
    }
    EXPECT_EQ(dialogs, 3) << "three report items picked";
    // The selected row not shown: a press on it shows it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(2, 1));
    EXPECT_EQ(Graph().currentPath, pathOf(2)) << "a press on the selected row not shown shows it";

    // The copies through the menu: the clicked cell, the whole row with the whole chain.
    QApplication::clipboard()->clear();
    Graph().currentPath = untouched;
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(2, 2));
    EXPECT_EQ(Graph().currentPath, untouched);
    PickFromMenu({"コピー", ZEP_ID_COPY_ITEM});
    QTest::mouseClick(viewport, Qt::RightButton, {}, cellCentre(2, 2));
    PumpUntil([&] { return QApplication::clipboard()->text() == view->RowTexts(2)[2]; });
    EXPECT_EQ(QApplication::clipboard()->text(), view->RowTexts(2)[2]);
    PickFromMenu({"コピー", ZEP_ID_COPY_ROWS});
    QTest::mouseClick(viewport, Qt::RightButton, {}, cellCentre(0, 3));
    PumpUntil([&] { return QApplication::clipboard()->text().startsWith(QStringLiteral("\"   1\"\t")); });
    const QString names = ChainText(view->graph, pathOf(0), LibraryNodeName);
    EXPECT_TRUE(names.count(QStringLiteral("→")) >= 2) << names.toStdString();
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("\"   1\"\t")));
    EXPECT_TRUE(QApplication::clipboard()->text().endsWith(QStringLiteral("\t\"%1\"").arg(names)))
        << QApplication::clipboard()->text().toStdString();
    EXPECT_EQ(dialogs, 3);
}

TEST_F(StackUseView, APressFocusesTheHoldingFrameAndTheCopyNeedsTheListsFocus) {
    StartProgram();
    Open("main");
    Calculate();
    ASSERT_TRUE(view->listShown);
    const treelist::TreeListData* d = view->firstTree.Core()->Data();
    const QPoint cell((d->columnEdges[1] + d->columnEdges[2]) / 2, int(d->headerHeight) + int(d->rowHeight) / 2);
    auto* list = view->firstTree.Widget();
    FocusArrivals arrivals(window->Frame());
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(arrivals.count, 1) << "a left press gives the window's frame the focus once";
    EXPECT_TRUE(list->hasFocus());  // the list takes it back as it handles the press
    // The right button leaves the frame alone.
    PickFromMenu({99999u});  // matches nothing: closes the menu
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, cell);
    // The menu closed, whatever it queued delivered: the frame was not told.
    PumpUntil([&] { return !QApplication::activePopupWidget() && QApplication::activeWindow() == list->window(); });
    PumpQueued();
    EXPECT_EQ(arrivals.count, 1) << "a right click does not focus the frame";

    QApplication::clipboard()->setText(QStringLiteral("before"));
    view->setFocus();
    EXPECT_TRUE(view->CopySelection(true).isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    list->setFocus();
    EXPECT_TRUE(view->CopySelection(true).startsWith(QStringLiteral("\"   1\"\t")));
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("\"   1\"\t")));
}

TEST_F(StackUseView, X86BuildAgainstItsStackSizes) {
    StartProgram("chains/x86_64/v1/chains.elf");
    // The frames the x86-64 analyser counts are gcc's (.su), f's too, whose
    // early return's "add $0x18,%rsp" comes before its call in the listing.
    const auto gcc = StackSizes(fs::path(QUARRIN_FIXTURES) / "chains/x86_64/v1");
    auto size = [&](const char* fn) { return Named(fn)->stackSize; };
    for (const char* fn : {"main", "f", "g"}) EXPECT_EQ(size(fn), gcc.at(fn)) << fn << ": gcc's .su of chains/x86_64/v1";
    Open("f");
    Calculate();
    ASSERT_TRUE(view->listShown) << view->lastResult;
    EXPECT_EQ(view->RowTexts(0), (QStringList{"   1", QString::number(size("main") + 2 * size("f") + size("g")), "4",
                                              Chain({"main", "f", "g", "f"}, size)}))
        << "the analyser's frames: main " << size("main") << ", f " << size("f") << ", g " << size("g") << " bytes";
    EXPECT_EQ(view->RowTexts(1)[1], QString::number(2 * size("f") + size("g")))
        << "the analyser's frames: f " << size("f") << ", g " << size("g") << " bytes";
}

TEST_F(StackUseView, VariableRootCountsNoFunction) {
    StartProgram();
    Open("s");
    Calculate();
    ASSERT_TRUE(view->listShown) << view->lastResult;
    ASSERT_FALSE(view->search.list.empty());
    for (std::size_t r = 0; r < view->search.list.size(); ++r) {
        CallStackPath p;
        ASSERT_TRUE(view->search.GetPathNodes(r, p));
        EXPECT_EQ(view->RowTexts(r)[2], QString::number(qsizetype(p.ids.size()) - 1))
            << "row " << r << ": the variable s is no function";
    }
    std::int32_t most = 0;
    for (const auto& e : view->search.list) most = std::max(most, e.nodeSum);
    EXPECT_EQ(view->summary[3], most - 1);
}

TEST_F(StackUseView, DecliningTheQuestionEmptiesTheListSilently) {
    StartProgram();
    Open("main");
    QPointer<QWidget> top = window->Frame()->TopWindow();
    view->search.questionThreshold = 1;
    SetMessageBoxHook([this](const QString& text, unsigned) { return boxes << text, ZEP_IDCANCEL; });
    Calculate();
    EXPECT_EQ(view->lastResult, 3);
    EXPECT_FALSE(view->listShown);
    EXPECT_TRUE(view->search.list.empty());
    ASSERT_EQ(boxes.size(), 1);  // the question only, no failure message
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("1000万")));
    PumpQueued();
    EXPECT_TRUE(top && top->isVisible()) << "a declined question leaves the window open";
}

TEST_F(StackUseView, NothingToCalculate) {
    StartProgram();
    Open("f");
    // The chains through a function do not wait for its callee paths to be listed.
    window->Frame()->calleesListed = false;
    Calculate();
    EXPECT_TRUE(view->listShown) << "the stack search must run while the callee list is still being made";
    // Two functions without a root: nothing to calculate, the tab goes.
    ZEPNotify_TagCloudSelectParamFromCallGraph two = window->Selection();
    two.impactKey = 0;
    two.nodeIds = {Named("f")->key, Named("g")->key};
    two.stackConsumptionRequest = 1;
    view = nullptr;
    Deliver(two);
    EXPECT_EQ(window->Frame()->StackUse(), nullptr) << "a selection of two functions has no stack consumption tab";
}

TEST_F(StackUseView, FlaggedRootOfAComparisonIsDoneWithoutRows) {
    StartProgram("chains/thumb/v1/chains.elf", "chains/thumb/v2/chains.elf");
    // bf is read and written in build 1 and by no function of build 2
    // (symprobe -pv lists it GST in v1, UGT in v2): detected in build 1 alone.
    CGraphNode* bf = Named("bf");
    ASSERT_NE(bf, nullptr);
    ASSERT_NE(bf->flags & CGraphNode::kDetectedOnlyIn1, 0u) << "bf is marked as detected in build 1 alone";
    Open("bf");
    Calculate();
    EXPECT_TRUE(view->listShown);
    EXPECT_FALSE(view->button->isVisible());
    EXPECT_EQ(view->firstTree.Send(treelist::TVM_GETCOUNT), 0) << "a root detected in build 1 alone lists no paths";
    for (std::int64_t v : view->summary) EXPECT_EQ(v, 0);
}

TEST_F(StackUseView, ReportOfTheList) {
    StartProgram();
    Open("main");
    Calculate();
    ASSERT_TRUE(view->listShown);
    ZEPNotify_TagCloudSelectParam options;
    options.imageRows = 0;
    const QString folder = QString::fromStdString((dir_ / "report").string());
    ASSERT_TRUE(view->WriteStackUseReport(options, {}, false, folder, -1));
    const std::string page = platform::ReadFileWhole(dir_ / "report/ReportStackUsePart.html");
    const int top = su["main"] + 2 * su["f"] + su["g"];
    EXPECT_NE(page.find("<tr><td>1</td><td>" + std::to_string(top) + "</td><td>4</td>"), std::string::npos)
        << "row 1 of the report: main→f→g→f, " << top << " bytes by the .su files, 4 functions";
    ASSERT_TRUE(view->WriteStackUseReport(options, {}, true, folder, 1));
    const std::string one = platform::ReadFileWhole(dir_ / "report/ReportStackUsePart.html");
    EXPECT_NE(one.find("<tr><td>2</td>"), std::string::npos);
    EXPECT_EQ(one.find("<tr><td>1</td>"), std::string::npos);
}

TEST_F(StackUseView, ProjectCopyIsListedWithoutSearching) {
    StartProgram();
    Open("main");
    Calculate();
    ASSERT_TRUE(view->listShown);
    const auto rows = view->search.list.size();
    fs::create_directories(dir_ / "project");
    SaveProject();
    const fs::path copy = ProjectCopy();
    ASSERT_FALSE(copy.empty()) << "the project save writes the list's copy under the project folder";

    // Reopened: the restored list, even with the graph's links gone.
    window->Frame()->RemoveStackUseTab();
    view = dynamic_cast<call_stack_use_view*>(window->Frame()->AddStackUseTab());
    ASSERT_NE(view, nullptr);
    view->reviewEnabled = true;
    ProjectManager::Instance().SetOptionForTest(opt::kProjectFileVersion, "4.0");
    for (auto& [k, n] : window->Selection().impactGraph->nodes) n->callers.clear(), n->callees.clear();
    SelectRoot("main");
    EXPECT_TRUE(view->listShown);
    EXPECT_EQ(view->search.list.size(), rows) << "the restored list has the saved list's rows";
    EXPECT_EQ(view->RowTexts(0)[3], Chain({"main", "f", "g", "f"}, [&](const char* n) { return su.at(n); }));
}

// A damaged index in the project copy: the user is told its name, the
// restored project searches the paths again, and the save keeps the copy's
// files aside before it writes new ones.
TEST_F(StackUseView, DamagedProjectCopyIsSearchedAgainAndKeptAside) {
    StartProgram();
    Open("main");
    Calculate();
    ASSERT_TRUE(view->listShown);
    const auto rows = view->search.list.size();
    const QString first = view->RowTexts(0)[3];
    fs::create_directories(dir_ / "project");
    SaveProject();
    const fs::path copy = ProjectCopy();
    ASSERT_FALSE(copy.empty());
    platform::WriteFileAtomic(copy / "idx_prev", "22 serialization::archive 19 damaged");

    ForgetDamagedProjectFiles();
    OutputLines output;
    window->Frame()->RemoveStackUseTab();
    view = dynamic_cast<call_stack_use_view*>(window->Frame()->AddStackUseTab());
    ASSERT_NE(view, nullptr);
    view->reviewEnabled = true;
    ProjectManager::Instance().SetOptionForTest(opt::kProjectFileVersion, "4.0");
    SelectRoot("main");
    QApplication::processEvents();
    EXPECT_TRUE(std::any_of(output.lines.begin(), output.lines.end(), [](const std::string& l) {
        return l.find("idx_prev could not be read") != std::string::npos;
    }));
    ASSERT_TRUE(view->listShown);
    EXPECT_EQ(view->search.list.size(), rows);
    EXPECT_EQ(view->RowTexts(0)[3], first);

    SaveProject();
    int kept = 0;
    for (const auto& e : fs::directory_iterator(copy))
        kept += e.path().filename().string().find(".damaged-") != std::string::npos;
    EXPECT_GE(kept, 2);  // the index that did not read and what goes with it
    std::vector<CallStackUseFile_Both> reread;
    LoadPathList(copy / "stackpath_both", reread);
    EXPECT_EQ(reread.size(), rows);
    ForgetDamagedProjectFiles();
}

TEST_F(StackUseView, FailedIndexSaveKeepsTheOldFileAndTellsTheUser) {
    StartProgram();
    Open("main");
    Calculate();
    ASSERT_TRUE(view->listShown);
    fs::create_directories(dir_ / "project");
    SaveProject();
    const fs::path copy = ProjectCopy();
    ASSERT_FALSE(copy.empty());
    // A folder holds the index's name: it cannot be replaced.
    fs::remove(copy / "idx_next");
    fs::create_directories(copy / "idx_next/keep");
    OutputLines output;
    SaveProject();
    QApplication::processEvents();
    const std::string line = "1 <call_stack_use_view::ProjectSave()> Serialize error fileAr=" + (copy / "idx_next").string();
    EXPECT_NE(std::find(output.lines.begin(), output.lines.end(), line), output.lines.end()) << line;
    EXPECT_TRUE(fs::exists(copy / "idx_next/keep"));
    EXPECT_TRUE(fs::exists(copy / "stackpath_both"));
}

TEST_F(StackUseView, PathFileUnreadableDuringTheJoin) {
    StartProgram();
    Open("f");
    Calculate();
    ASSERT_TRUE(view->listShown) << view->lastResult;
    const std::size_t callerHalves = view->search.prev.index.size();
    ASSERT_GT(callerHalves, 0u);
    SelectRoot("main");
    SelectRoot("f");
    // The question comes with the first callee half, once the caller halves are on disk:
    // the answer takes the callers' file away, as if another program had.
    view->search.questionThreshold = callerHalves + 1;
    const fs::path work = view->PathFolder();
    int truncated = 0;
    SetMessageBoxHook([&](const QString& text, unsigned) {
        boxes << text;
        for (const auto& e : fs::recursive_directory_iterator(work))
            if (e.path().filename() == "0.stackpath_prev") fs::resize_file(e.path(), 0), ++truncated;
        return ZEP_IDOK;
    });
    boxes.clear();
    QPointer<QWidget> top = window->Frame()->TopWindow();
    Calculate();
    EXPECT_GT(truncated, 0);
    EXPECT_EQ(view->lastResult, -1);
    EXPECT_FALSE(view->listShown);
    EXPECT_TRUE(view->search.list.empty());
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1], LoadTermString(73));
    // A smaller graph around the same root is asked of the call graph view.
    const std::uint64_t f = Named("f")->key;
    EXPECT_EQ(view->smallerGraph.rootId, f);
    const int callers = view->search.deepest[0] - 1, callees = view->search.deepest[1] - 1;
    EXPECT_EQ(view->smallerGraph.callerLimit, callers);
    EXPECT_EQ(view->smallerGraph.calleeLimit, callees);
    view = nullptr;
    EXPECT_TRUE(PumpUntil([&] { return !top || !top->isVisible(); })) << "the window that failed closes";
    window = nullptr;
    EXPECT_NE(WindowOf(f, callers, callees), nullptr)
        << "the call graph view opens f's window at levels " << callers << " and " << callees;
}

TEST_F(StackUseView, ComparisonOfTwoBuildsTakesTheSecondBuildsSizes) {
    StartProgram("chains/thumb/v1/chains.elf", "chains/thumb/v2/chains.elf");
    const auto su2 = StackSizes(fs::path(QUARRIN_FIXTURES) / "chains/thumb/v2");
    ASSERT_NE(su2.at("g"), su.at("g")) << "gcc's .su files give g another frame in v2";
    Open("main");
    Calculate();
    ASSERT_TRUE(view->listShown) << view->lastResult;
    EXPECT_EQ(view->RowTexts(0), (QStringList{"   1", QString::number(su2.at("main") + 2 * su2.at("f") + su2.at("g")),
                                              "4", Chain({"main", "f", "g", "f"}, [&](const char* n) { return su2.at(n); })}))
        << "v2's .su files give main " << su2.at("main") << ", f " << su2.at("f") << ", g " << su2.at("g") << " bytes";
    bool throughK = false;
    for (std::size_t r = 0; r < view->search.list.size(); ++r) {
        const QString names = view->RowTexts(r)[3];
        EXPECT_FALSE(names.contains(QStringLiteral("→h("))) << names.toStdString() << ": h is build 1's alone";
        throughK = throughK || names.contains(QStringLiteral("→k("));
        if (r > 0) {
            EXPECT_LE(view->RowTexts(r)[1].toInt(), view->RowTexts(r - 1)[1].toInt()) << r;
        }
    }
    EXPECT_TRUE(throughK) << "v2's main calls k (gcc's .ci of v2)";
}

}  // namespace
