// The program as main() puts it together: every template with its view, and
// new projects of real builds opened through the real frame with the real
// views, vq and SourceScan, until every view has shown its content.
#include "real_program.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "shell/project_lifecycle.h"
#include "views/class_lists/class_display_view.h"
#include "views/function_call_view/view.h"
#include "views/lists/function_view.h"
#include "views/lists/global_variable_view.h"
#include "views/lists/recursive_function_view.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/partial_graphs/impactgraph/impact_graph_pane.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"
#include "views/view_registry.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include "app/project/tests/output_probes.h"
#include "app/project/tests/dialog_driver.h"

#include <QMdiSubWindow>
#include <QTabBar>
#include <QTest>

#include <regex>
#include <set>
#include <string>

namespace {

std::string Name(std::uint64_t id) {
    const char* n = CZpProgram::IdToStr(id);
    return n ? n : "";
}

std::set<std::string> NamesOf(ZpNodeList* nodes, bool withCodeOnly = false) {
    std::set<std::string> names;
    if (nodes)
        for (const ZpSymNode& n : *nodes)
            if (!withCodeOnly || n.size > 0) names.insert(Name(n.nameId));
    names.erase("");
    return names;
}

template <class List>
std::set<std::string> ListNames(CMainFrame& frame) {
    std::set<std::string> names;
    for (List* list : frame.findChildren<List*>())
        for (const tag_TreeDataCommon& row : list->Rows())
            for (const ZpSymNode* s : {row.node1, row.node2})
                if (s) names.insert(Name(s->nameId));
    names.erase("");
    return names;
}

std::string Missing(const std::set<std::string>& want, const std::set<std::string>& have) {
    std::string out;
    int n = 0;
    for (const std::string& w : want)
        if (!have.count(w) && n++ < 10) out += w + " ";
    return out;
}

}  // namespace

// Every row of the template table has the view the program makes for it, and
// no view is registered under an id no template has.
TEST(ViewRegistry, EveryTemplateHasItsViewAndNoViewLacksItsTemplate) {
    ZepDocManager::Instance().Clear();
    theApp().RegisterDocTemplates();
    RegisterViewFactories();
    // The welcome page is the frame's own view (it registers it itself).
    const std::set<unsigned> frameOwn = {396};
    std::set<unsigned> templates;
    for (const auto& t : ZepDocManager::Instance().Templates()) {
        templates.insert(t->ResourceId());
        if (frameOwn.count(t->ResourceId())) continue;
        EXPECT_TRUE(t->HasViewFactory()) << "template " << t->ResourceId() << " (" << t->ViewClass() << ") has no view";
    }
    EXPECT_EQ(templates.size(), 23u) << "the template table changed";
    for (unsigned id : ZepDocManager::Instance().FactoryIds())
        EXPECT_TRUE(templates.count(id)) << "a view is registered under " << id << ", which no template has";
    ZepDocManager::Instance().Clear();
}

struct AssemblyCase {
    const char* name;
    const char* object1;
    const char* object2;  // empty: one build
    // Functions that call themselves, as the fixture's sources have them.
    std::set<std::string> recursive;
    // The function whose impact graph is opened from the call graph (none: not tried).
    const char* impactRoot;
    bool classes;
};

class ProgramAssembly : public RealProgramTest, public ::testing::WithParamInterface<AssemblyCase> {};

TEST_P(ProgramAssembly, NewProjectOpensEveryViewFedByItsGraphs) {
    const AssemblyCase& c = GetParam();
    const bool comparison = *c.object2 != 0;
    LogProbe log;
    std::string why;
    ASSERT_EQ(OpenNewProject(c.name, c.object1, c.object2, &why), 0) << why;
    EXPECT_EQ(ProjectMode.load(), comparison ? ZEP_MODE_COMPARE : ZEP_MODE_ANALYZE);

    // Every view the layout opened has shown its content: the last count is N/N.
    int reported = 0, total = -1;
    {
        std::lock_guard<std::mutex> g(log.lock);
        const std::regex line(R"(DispCompleted --> +(\d+)/ *(\d+)\(include MainFrame\))");
        for (const std::string& l : log.lines) {
            std::smatch m;
            if (std::regex_search(l, m, line)) {
                reported = std::stoi(m[1]);
                total = std::stoi(m[2]);
            }
        }
    }
    EXPECT_GT(total, 10) << "too few views registered";
    EXPECT_EQ(reported, total);
    EXPECT_TRUE(log.Has("ThreadEntry_ViewInit end"));

    // The whole call graph, laid out by vq: every function of the build has its box.
    auto* graphWindow = frame->findChild<FunctionCallViewWindow*>();
    ASSERT_NE(graphWindow, nullptr) << "no call graph window";
    QTRY_VERIFY_WITH_TIMEOUT(graphWindow->View().graphPresent, 60000);
    CGraphAttribute* graph = graphWindow->View().GetGraphAttribute();
    ASSERT_NE(graph, nullptr);
    std::set<std::string> graphFunctions;
    std::set<std::pair<int, int>> places;
    for (const auto& [key, node] : graph->nodes) {
        if (!node->IsFunctionKind()) continue;
        graphFunctions.insert(Name(key));
        places.insert({node->x, node->y});
    }
    const std::set<std::string> functions = NamesOf(ZPManager::Instance().Analysed().GetNFunctions());
    ASSERT_FALSE(functions.empty());
    // Functions without code (abstract and runtime methods) make no calls.
    EXPECT_EQ(Missing(NamesOf(ZPManager::Instance().Analysed().GetNFunctions(), true), graphFunctions), "");
    EXPECT_GT(places.size(), functions.size() / 2) << "the boxes were not laid out";
    // Only vq's answer places boxes of a graph with edges.
    EXPECT_GT(graph->canvasWidth, 0);
    EXPECT_GT(graph->canvasHeight, 0);

    // The lists hold the library's rows.
    EXPECT_EQ(Missing(functions, ListNames<CFunctionView>(*frame)), "");
    const std::set<std::string> variables = NamesOf(ZPManager::Instance().Analysed().GetNVariables());
    EXPECT_EQ(Missing(variables, ListNames<CGlobalVariableView>(*frame)), "");
    const std::set<std::string> recursive = ListNames<CRecursiveFunctionView>(*frame);
    EXPECT_EQ(Missing(c.recursive, recursive), "");

    // The class list holds the build's classes.
    if (c.classes) {
        const std::set<std::string> classes = NamesOf(ZPManager::Instance().Analysed().GetDClasses(0));
        EXPECT_FALSE(classes.empty());
        EXPECT_EQ(Missing(classes, ListNames<CClassDisplayView>(*frame)), "");
    }

    // The tabs carry their captions.
    EXPECT_GE(frame->MdiArea()->subWindowList().size(), 4);
    for (QMdiSubWindow* child : frame->MdiArea()->subWindowList()) {
        EXPECT_FALSE(child->windowTitle().isEmpty());
        EXPECT_FALSE(child->windowTitle().contains(QLatin1String("Untitled"))) << child->windowTitle().toStdString();
    }
    QTest::qWait(100);
    frame->grab().toImage().save(apptest::TestOutputFolder() + QStringLiteral("/program_%1.png").arg(c.name));

    // A partial call graph opened from a function of the graph ("グラフあり"):
    // its impact graph laid out and drawn in the upper pane.
    if (!c.impactRoot) return;
    CGraphNode* root = nullptr;
    for (const auto& [key, node] : graph->nodes)
        if (node->IsFunctionKind() && Name(key) == c.impactRoot) root = node.get();
    ASSERT_NE(root, nullptr) << c.impactRoot;
    graphWindow->View().RunMenuCommand(32936, root, {}, {});
    function_call_view_partial* partial = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((partial = frame->findChild<function_call_view_partial*>()) && partial->PaneReady(0), 60000);
    ASSERT_NE(partial->Frame(), nullptr);
    ImpactGraphPane* pane = partial->Frame()->GraphPane();
    ASSERT_NE(pane, nullptr);
    QTest::qWait(200);
    const QImage picture = pane->PaneWidget()->grab().toImage();
    picture.save(apptest::TestOutputFolder() + QStringLiteral("/program_%1_impact.png").arg(c.name));
    // Drawn boxes: far more than a few pixels differ from the background.
    const QRgb background = picture.pixel(picture.width() - 2, picture.height() / 2);
    int drawn = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) drawn += picture.pixel(x, y) != background;
    EXPECT_GT(drawn, picture.width() * picture.height() / 400) << "the impact graph pane is empty";
}

INSTANTIATE_TEST_SUITE_P(
    RealBuilds, ProgramAssembly,
    ::testing::Values(AssemblyCase{"firmware", "firmware/firmware.elf", "", {"fw_depth"}, "main", false},
                      AssemblyCase{"classes", "classes/x86_64/v1/classes.elf", "", {}, "main", true},
                      AssemblyCase{"pair", "cmp/thumb-pair-v1.elf", "cmp/thumb-pair-v2.elf", {}, "main", false}),
    [](const ::testing::TestParamInfo<AssemblyCase>& info) { return std::string(info.param.name); });
