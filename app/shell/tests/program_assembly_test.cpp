// The program as main() puts it together: every template with its view, and
// new projects of real builds opened through the real frame with the real
// views, vq and SourceScan, until every view has shown its content.
#include "real_program.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "core/frame_services.h"
#include "core/load_hook.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "shell/project_lifecycle.h"
#include "core/view_state.h"
#include "views/class_lists/class_display_view.h"
#include "views/class_relation/view.h"
#include "views/class_lists/event_handler_view.h"
#include "views/kits/lists/list_rows.h"
#include "views/function_call_view/view.h"
#include "views/lists/function_view.h"
#include "views/relation_lists/class_rel_list_view.h"
#include "views/relation_lists/file_rel_list_view.h"
#include "views/lists/global_variable_view.h"
#include "views/lists/recursive_function_view.h"
#include "views/metrics/metrics_base_view.h"
#include "views/metrics/metrics_class_tree_view.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"
#include "views/view_registry.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include "app/project/tests/output_probes.h"
#include "gcc_callgraph.h"
#include "quarrin_run.h"
#include "tests/support/outside_programs.h"
#include "app/project/tests/dialog_driver.h"
#include "framework/zep_commands.h"

#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileInfo>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <set>
#include <string>

#include <sys/inotify.h>
#include <unistd.h>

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

// The metadata of a .NET fixture as its own dump gives it (the .il.txt beside
// it): for each event, the methods whose delegates are added to it. A handler
// is the method of the last ldftn before a call of the event's add method.
std::map<std::uint32_t, std::set<std::uint32_t>> IlEventHandlers(const std::string& ilDump) {
    std::ifstream in(ilDump);
    std::map<std::uint32_t, std::uint32_t> adders;  // add method -> event
    std::vector<std::vector<std::string>> insns;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.size() == 4 && w[0] == "methodsem" && w[2] == "8") adders[std::stoul(w[1], nullptr, 16)] = std::stoul(w[3], nullptr, 16);
        if (w.size() == 5 && w[0] == "insn") insns.push_back(w);
    }
    std::map<std::uint32_t, std::set<std::uint32_t>> handlers;
    std::string method;
    std::uint32_t pending = 0;
    for (const auto& w : insns) {
        if (w[1] != method) pending = 0;
        method = w[1];
        if (w[3] == "ldftn") pending = std::stoul(w[4], nullptr, 16);
        if (w[3] != "call" && w[3] != "callvirt") continue;
        auto add = adders.find(w[4] == "-" ? 0 : std::stoul(w[4], nullptr, 16));
        if (add != adders.end() && pending) handlers[add->second].insert(pending);
        pending = 0;
    }
    return handlers;
}

// The class of a member function from gcc's declaration text ("int geo::Circle::radius() const").
std::string ClassOfDeclaration(const std::string& text) {
    std::string name = text.substr(0, text.find('('));
    if (const auto blank = name.rfind(' '); blank != std::string::npos) name = name.substr(blank + 1);
    const auto last = name.rfind("::");
    return last == std::string::npos ? "" : name.substr(0, last);
}

// The functions of an ELF by objdump -d, each with its instructions (their
// addresses left out, the names they refer to kept).
std::map<std::string, std::string> ObjdumpBodies(const QString& elf) {
    std::map<std::string, std::string> bodies;
    std::istringstream in(outside::Output({"objdump", "-d", "--no-show-raw-insn", elf.toStdString()}));
    const std::regex start(R"(^[0-9a-f]+ <([^>]+)>:$)"), insn(R"(^ +[0-9a-f]+:\t(.*)$)");
    std::string current;
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_match(line, m, start)) current = m[1];
        else if (!current.empty() && std::regex_match(line, m, insn))
            bodies[current] += std::regex_replace(std::string(m[1]), std::regex(R"(\b[0-9a-f]{4,} <)"), "<") + "\n";
    }
    return bodies;
}

// A .NET symbol's metadata token (its id's low half).
std::uint32_t Token(const ZpSymNode* s) { return s ? std::uint32_t(s->m_Id) : 0; }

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
    EXPECT_EQ(templates.size(), 24u) << "the template table changed";
    for (unsigned id : ZepDocManager::Instance().FactoryIds())
        EXPECT_TRUE(templates.count(id)) << "a view is registered under " << id << ", which no template has";
    ZepDocManager::Instance().Clear();
}

// Every slot the layers leave for one above them to fill is filled in the
// program as main() puts it together: an empty one is a command or a message
// that does nothing.
class ProgramSlots : public RealProgramTest {};

TEST_F(ProgramSlots, EveryServiceSlotAndLoadHookIsFilled) {
    MakeFrame();
    const FrameServices& s = GetFrameServices();
#define QUARRIN_SLOT(name) std::pair<const char*, bool>(#name, bool(s.name))
    const std::vector<std::pair<const char*, bool>> services = {
        QUARRIN_SLOT(selectAnalysisFiles), QUARRIN_SLOT(reanalyzeAll), QUARRIN_SLOT(editSourcePath),
        QUARRIN_SLOT(narrowTargets), QUARRIN_SLOT(narrowingFlag), QUARRIN_SLOT(nodeRelationEditor),
        QUARRIN_SLOT(findDialog), QUARRIN_SLOT(closeQuestion), QUARRIN_SLOT(browseFolder),
        QUARRIN_SLOT(sourceRootDialog), QUARRIN_SLOT(reportDialog), QUARRIN_SLOT(undetectedLinkDialog),
        QUARRIN_SLOT(analyzeAll), QUARRIN_SLOT(optionDialog), QUARRIN_SLOT(saveProject), QUARRIN_SLOT(newProject),
        QUARRIN_SLOT(viewUpdate), QUARRIN_SLOT(refreshObjectFileNames), QUARRIN_SLOT(setGrepEnabled),
        QUARRIN_SLOT(isGrepEnabled), QUARRIN_SLOT(setDispFlags), QUARRIN_SLOT(recalculateMetrics),
        QUARRIN_SLOT(applyAnalysisOptions), QUARRIN_SLOT(fileNarrowingApplied),
        QUARRIN_SLOT(buildNarrowingCandidates), QUARRIN_SLOT(applyNarrowingSelection),
        QUARRIN_SLOT(hasVeneerFunctions), QUARRIN_SLOT(programKind), QUARRIN_SLOT(nodeRelationRuleCount),
        QUARRIN_SLOT(taggedObjectPath), QUARRIN_SLOT(objectFileStamp), QUARRIN_SLOT(declaration),
        QUARRIN_SLOT(resolveSourcePath), QUARRIN_SLOT(showSourceLine), QUARRIN_SLOT(disassemblyOf),
        QUARRIN_SLOT(showDisassembly), QUARRIN_SLOT(stackPathCount),
        QUARRIN_SLOT(startProcess), QUARRIN_SLOT(exitProcess),
    };
#undef QUARRIN_SLOT
    // A slot added to the services and not to this list fails the build here.
    static_assert(sizeof(FrameServices) == 39 * sizeof(std::function<void()>));
    for (const auto& [name, filled] : services) EXPECT_TRUE(filled) << "frame service " << name << " is empty";

    const ListExclusionServices& lists = ListExclusions();
    static_assert(sizeof(ListExclusionServices) == 4 * sizeof(std::function<void()>));
    EXPECT_TRUE(lists.isIdExcluded && lists.isNodeExcluded && lists.isExclusionDialogVisible && lists.fileFilterApplied);

    // The load hooks of every library the program loads.
    EXPECT_GE(LoadHookSlots().size(), 8u) << "the libraries list fewer load hooks than they have";
    for (const LoadHookSlot& hook : LoadHookSlots()) EXPECT_TRUE(hook.filled()) << "load hook " << hook.name << " is empty";
}

// A C program's project made by the batch and opened in the window: the
// group of lists shows the function list in front, not the C# event handler
// list made last.
TEST_F(ProgramSlots, ACProgramOpensWithItsFunctionListInFront) {
    const QString project = dir.filePath(QStringLiteral("fw"));
    const QuarrinRun created =
        RunQuarrin(dir.path(), {"-p", project.toStdString(), "-s", Fixture("firmware/firmware.elf").toStdString(), "-e"});
    ASSERT_EQ(created.code, 0) << created.err;
    MakeFrame();
    ASSERT_EQ(frame->OpenProject(project), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    QWidget* functions = frame->ViewWidget(ZEP_ID_VIEW_FUNCTION_LIST);
    QWidget* events = frame->ViewWidget(ZEP_OBSERVER_EVENT_HANDLER_LIST);
    ASSERT_NE(functions, nullptr);
    ASSERT_NE(events, nullptr);
    ASSERT_TRUE(frame->tabifiedDockWidgets(frame->Pane(ZEP_ID_VIEW_FUNCTION_LIST)).contains(frame->Pane(ZEP_OBSERVER_EVENT_HANDLER_LIST)));
    EXPECT_TRUE(PumpUntil([&] { return PaneTabInFront(*frame, frame->Pane(ZEP_ID_VIEW_FUNCTION_LIST)); }, std::chrono::seconds(10)))
        << "the function list is behind";
    EXPECT_FALSE(PaneTabInFront(*frame, frame->Pane(ZEP_OBSERVER_EVENT_HANDLER_LIST))) << "the event handler list is in front";
}

// Qt's warnings while it lives (the previous handler still gets them).
class QtWarningProbe {
public:
    QtWarningProbe() {
        Lines().clear();
        previous_ = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
            {
                std::lock_guard<std::mutex> g(Lock());
                Lines().push_back(text.toStdString());
            }
            if (Previous()) Previous()(type, context, text);
        });
        Previous() = previous_;
    }
    ~QtWarningProbe() { qInstallMessageHandler(previous_); }
    std::vector<std::string> Matching(const std::string& word) {
        std::lock_guard<std::mutex> g(Lock());
        std::vector<std::string> out;
        for (const std::string& l : Lines())
            if (l.find(word) != std::string::npos) out.push_back(l);
        return out;
    }

private:
    static std::mutex& Lock() { static std::mutex m; return m; }
    static std::vector<std::string>& Lines() { static std::vector<std::string> v; return v; }
    static QtMessageHandler& Previous() { static QtMessageHandler h = nullptr; return h; }
    QtMessageHandler previous_ = nullptr;
};

struct AssemblyCase {
    const char* name;
    const char* object1;
    const char* object2;  // empty: one build
    // Functions that call themselves, as the fixture's sources have them.
    std::set<std::string> recursive;
    // The function whose impact graph is opened from the call graph (none: not tried).
    const char* impactRoot;
    bool classes;
    // The .NET fixture's metadata dump (null: no events to check).
    const char* ilDump = nullptr;
    // gcc's call graph files of the build (null: none).
    const char* gccTruth = nullptr;
};

class ProgramAssembly : public RealProgramTest, public ::testing::WithParamInterface<AssemblyCase> {};

TEST_P(ProgramAssembly, NewProjectOpensEveryViewFedByItsGraphs) {
    const AssemblyCase& c = GetParam();
    const bool comparison = *c.object2 != 0;
    LogProbe log;
    QtWarningProbe warnings;
    std::string why;
    ASSERT_EQ(OpenNewProject(c.name, c.object1, c.object2, &why), 0) << why;
    // Widgets touched from a worker thread show as Qt's thread warnings.
    EXPECT_EQ(warnings.Matching("thread"), std::vector<std::string>{});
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
    ASSERT_TRUE(PumpUntil([&] { return graphWindow->View().graphPresent; }, std::chrono::seconds(60)))
        << "the call graph was never laid out";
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

    // The metrics window, opened by its command: the class tree holds the
    // build's types (enums and the like get no item) and the source tree
    // the sources that declare them, with those types.
    {
        RunCommand(ZEP_ID_VIEW_METRICS_LIST);
        // The views have no meta-object of their own: found by their class.
        metrics_base_view* metrics = nullptr;
        for (ZEPCView* view : frame->findChildren<ZEPCView*>())
            if (auto* m = dynamic_cast<metrics_base_view*>(view)) metrics = m;
        ASSERT_NE(metrics, nullptr) << "no metrics window";
        CZpProgram& build = ZPManager::Instance().Analysed();
        std::set<std::string> types, declared, sources;
        if (ZpNodeList* classes = build.GetDClasses(0))
            for (const ZpSymNode& t : *classes) {
                if (!IsMetricsTreeKind(t.kind)) continue;
                types.insert(Name(t.nameId));
                std::vector<std::uint64_t> ids;
                build.GetNAssociatedIds(t.m_Id, ids, true);
                for (std::uint64_t id : ids)
                    if (const ZpSymNode* source = nullptr; build.GetSymNodePtrById(id, source) && source) {
                        sources.insert(QFileInfo(QString::fromStdString(Name(source->nameId))).fileName().toStdString());
                        declared.insert(Name(t.nameId));
                    }
            }
        types.erase("");
        if (c.classes) ASSERT_FALSE(types.empty());
        // Both trees are filled by the class list's rows (47), not before.
        auto filled = [](metrics_file_tree_view* tree) { return tree && tree->DispCompleted; };
        ASSERT_TRUE(PumpUntil([&] { return metrics->Frame() && filled(metrics->Frame()->ClassTree()) &&
                                           filled(metrics->Frame()->FileTree()); },
                              std::chrono::seconds(30)))
            << "the metrics trees stay empty";
        auto names = [](metrics_file_tree_view* tree, bool sourcesOnly) {
            std::set<std::string> out;
            for (const tag_TreeDataMetricsFile& r : tree->Records(0))
                if ((r.kind == 3 || r.kind == 4) == sourcesOnly)
                    out.insert(sourcesOnly ? QString::fromStdU16String(tree->CaptionOf(r)).toStdString() : Name(r.nameId));
            return out;
        };
        EXPECT_EQ(Missing(types, names(metrics->Frame()->ClassTree(), false)), "") << "types missing from the class tree";
        // Types no source declares (generated ones) have no place there.
        EXPECT_EQ(Missing(declared, names(metrics->Frame()->FileTree(), false)), "") << "types missing from the source tree";
        EXPECT_EQ(Missing(sources, names(metrics->Frame()->FileTree(), true)), "") << "sources missing from the source tree";
    }

    // The event handler list: each event of the metadata with the methods
    // added to it as its handlers.
    if (c.ilDump) {
        const auto want = IlEventHandlers(Fixture(c.ilDump).toStdString());
        ASSERT_FALSE(want.empty());
        std::map<std::uint32_t, std::set<std::uint32_t>> have;
        auto* events = frame->findChild<CEventHandlerView*>();
        ASSERT_NE(events, nullptr) << "no event handler list";
        const auto& rows = events->Rows();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].depth == 0) have[Token(rows[i].node1)];
            if (rows[i].depth != 2) continue;
            std::int64_t up = std::int64_t(i);
            while (events->Links().HasParent(up) && rows[size_t(up)].depth > 0) up = events->Links().ParentOf(up);
            have[Token(rows[size_t(up)].node1)].insert(Token(rows[i].node1));
        }
        for (const auto& [event, handlers] : want) {
            ASSERT_TRUE(have.count(event)) << std::hex << "event " << event << " is not listed";
            EXPECT_EQ(have[event], handlers) << std::hex << "handlers of event " << event;
        }
    }

    // The class relation list and graph hold the class pairs of gcc's calls
    // between functions of different classes; the 2-source relation list the
    // file pairs of gcc's calls between functions of different files.
    if (c.gccTruth) {
        const GccCalls gcc = ReadGccCalls(Fixture(c.gccTruth));
        std::set<std::pair<std::string, std::string>> classPairs;
        for (const auto& [from, to] : gcc.calls) {
            if (!gcc.label.count(from) || !gcc.label.count(to)) continue;
            const std::string a = ClassOfDeclaration(gcc.label.at(from)), b = ClassOfDeclaration(gcc.label.at(to));
            if (!a.empty() && !b.empty() && a != b) classPairs.insert(Unordered(a, b));
        }
        std::set<std::pair<std::string, std::string>> listedClasses;
        for (CClassRelListView* list : frame->findChildren<CClassRelListView*>())
            for (const RelationPairRecord& r : list->Records())
                listedClasses.insert(Unordered(Name(r.side1.nameId), Name(r.side2.nameId)));
        auto missing = [](const auto& want, const auto& have) {
            std::string out;
            for (const auto& p : want)
                if (!have.count(p)) out += p.first + "|" + p.second + " ";
            return out;
        };
        std::set<std::pair<std::string, std::string>> filePairs, listedFiles;
        for (const auto& [from, to] : gcc.calls)
            if (gcc.fileOf.count(from) && gcc.fileOf.count(to) && gcc.fileOf.at(from) != gcc.fileOf.at(to))
                filePairs.insert(Unordered(gcc.fileOf.at(from), gcc.fileOf.at(to)));
        auto fileName = [](std::uint64_t id) { return QFileInfo(QString::fromStdString(Name(id))).fileName().toStdString(); };
        for (CFileRelListView* list : frame->findChildren<CFileRelListView*>()) {
            if (dynamic_cast<CClassRelListView*>(list)) continue;
            for (const RelationPairRecord& r : list->Records())
                listedFiles.insert(Unordered(fileName(r.side1.nameId), fileName(r.side2.nameId)));
        }
        ASSERT_FALSE(filePairs.empty());
        EXPECT_EQ(missing(filePairs, listedFiles), "") << "file pairs missing from 2ソース間関連リスト";
        if (c.classes) {
            ASSERT_FALSE(classPairs.empty());
            EXPECT_EQ(missing(classPairs, listedClasses), "") << "class pairs missing from 2クラス間関連リスト";
            std::set<std::pair<std::string, std::string>> drawn;
            CGraphAttribute* classGraph = CCallGraphTable::Instance()->ClassGraph();
            ASSERT_NE(classGraph, nullptr);
            for (const auto& [source, list] : classGraph->edges)
                for (const auto& e : list->edges) {
                    CGraphNode* a = classGraph->FindNode(source);
                    CGraphNode* b = classGraph->FindNode(e->target);
                    if (a && b) drawn.insert(Unordered(Name(a->nameId), Name(b->nameId)));
                }
            EXPECT_EQ(missing(classPairs, drawn), "") << "class pairs missing from the class relation graph";
        }
    }

    // Two builds: what objdump shows added, removed and changed is marked so
    // in the call graph and the function list.
    if (comparison) {
        const auto before = ObjdumpBodies(Fixture(c.object1)), after = ObjdumpBodies(Fixture(c.object2));
        std::map<std::string, int> wantKind;  // 0 same, 2 removed, 4 added, 6 changed
        for (const auto& [name, body] : before) wantKind[name] = !after.count(name) ? 2 : after.at(name) == body ? 0 : 6;
        for (const auto& [name, body] : after)
            if (!before.count(name)) wantKind[name] = 4;
        std::set<int> kindsSeen;
        std::map<std::string, std::set<int>> rowTypes;
        for (CFunctionView* list : frame->findChildren<CFunctionView*>())
            for (const tag_TreeDataCommon& row : list->Rows())
                for (const ZpSymNode* sym : {row.node1, row.node2})
                    if (sym) rowTypes[Name(sym->nameId)].insert(row.rowType);
        const std::map<int, std::set<int>> rowsOfKind = {{0, {4}}, {2, {1}}, {4, {2}}, {6, {5, 6}}};
        for (const auto& [key, node] : graph->nodes) {
            const std::string name = Name(key);
            if (!node->IsFunctionKind() || !wantKind.count(name)) continue;
            EXPECT_EQ(rowTypes[name], rowsOfKind.at(wantKind[name])) << name << " in the function list";
            // main differs only in the function it calls: changed in both.
            EXPECT_EQ(node->kind, wantKind[name]) << name << " in the call graph";
            kindsSeen.insert(wantKind[name]);
        }
        // The thumb pair adds, removes and changes functions; the class pair only changes some.
        const std::set<int> marks = c.classes ? std::set<int>{0, 6} : std::set<int>{0, 2, 4, 6};
        EXPECT_EQ(kindsSeen, marks) << "the pair shows every mark it has";
    }

    // The tabs carry their captions.
    EXPECT_GE(frame->MdiArea()->subWindowList().size(), 4);
    for (QMdiSubWindow* child : frame->MdiArea()->subWindowList()) {
        EXPECT_FALSE(child->windowTitle().isEmpty());
        EXPECT_FALSE(child->windowTitle().contains(QLatin1String("Untitled"))) << child->windowTitle().toStdString();
    }
    // And so do the panes, shown or not: a caption comes from the view's template.
    for (QDockWidget* pane : frame->findChildren<QDockWidget*>())
        EXPECT_FALSE(pane->windowTitle().isEmpty()) << pane->objectName().toStdString() << " has no caption";
    // Every pane shown is placed by the frame's layout: one outside it is
    // drawn at the frame's corner, over the menu bar.
    for (QDockWidget* pane : frame->findChildren<QDockWidget*>()) {
        if (!pane->isVisibleTo(frame.get())) continue;
        EXPECT_TRUE(pane->isFloating() || frame->dockWidgetArea(pane) != Qt::NoDockWidgetArea)
            << pane->objectName().toStdString() << " is outside the frame's layout";
    }
    PumpQueued();
    frame->grab().toImage().save(apptest::TestOutputFolder() + QStringLiteral("/program_%1.png").arg(c.name));

    // A partial call graph opened from a function of the graph ("グラフあり"):
    // its impact graph laid out and drawn in the upper pane.
    if (!c.impactRoot) return;
    CGraphNode* root = nullptr;
    for (const auto& [key, node] : graph->nodes)
        if (node->IsFunctionKind() && Name(key) == c.impactRoot) root = node.get();
    ASSERT_NE(root, nullptr) << c.impactRoot;
    graphWindow->View().RunMenuCommand(ZEP_ID_IMPACT_OWN_VIEW_GRAPH, root, {}, {});
    function_call_view_partial* partial = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (partial = frame->findChild<function_call_view_partial*>()) && partial->PaneReady(0); },
                          std::chrono::seconds(60)))
        << "no partial call graph with its upper pane came up";
    ASSERT_NE(partial->Frame(), nullptr);
    ImpactGraphWindow* pane = partial->Frame()->GraphPane();
    ASSERT_NE(pane, nullptr);
    PumpQueued();
    const QImage picture = pane->PaneWidget()->grab().toImage();
    picture.save(apptest::TestOutputFolder() + QStringLiteral("/program_%1_impact.png").arg(c.name));
    // Drawn boxes: far more than a few pixels differ from the background.
    const QRgb background = picture.pixel(picture.width() - 2, picture.height() / 2);
    int drawn = 0;
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) drawn += picture.pixel(x, y) != background;
    EXPECT_GT(drawn, picture.width() * picture.height() / 400) << "the impact graph pane is empty";
}

// Opened again without a change, by the program a user starts, the project's
// call graph layout file is written back as it was, every time (the code
// analysis of a reopened build runs on first use, on whichever thread asks).
TEST_P(ProgramAssembly, ReopenedWithoutChangeKeepsTheCallGraphLayoutFile) {
    const AssemblyCase& c = GetParam();
    const QString project = dir.filePath(QString::fromUtf8(c.name));
    const QString layoutFile = project + u'/' + QString::fromUtf8(c.name) + QStringLiteral(".callgraph-layout");
    auto read = [&] {
        QFile f(layoutFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    std::vector<std::string> create = {"-p", project.toStdString(), "-s", Fixture(c.object1).toStdString()};
    if (*c.object2) create.insert(create.end(), {"-d", Fixture(c.object2).toStdString()});
    create.push_back("-e");
    const QuarrinRun created = RunQuarrin(dir.path(), create);
    ASSERT_EQ(created.code, 0) << created.err;
    const QByteArray first = read();
    ASSERT_FALSE(first.isEmpty()) << layoutFile.toStdString();
    // A project made without a window keeps its panes as a windowed one
    // does: the function list comes back when the project is opened.
    {
        QFile f(project + QStringLiteral("/PaneVisibleState.dat"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        std::vector<PaneStateRecord> panes;
        ASSERT_TRUE(DecodePaneVisibleState(f.readAll(), panes));
        const auto list = std::find_if(panes.begin(), panes.end(), [](const PaneStateRecord& p) { return p.id == ZEP_ID_VIEW_FUNCTION_LIST; });
        ASSERT_NE(list, panes.end());
        EXPECT_TRUE(list->open) << "the function list was saved closed";
    }
    for (int run = 0; run < 4; ++run) {
        const QuarrinRun again = RunQuarrin(dir.path(), {"-p", project.toStdString(), "-e"});
        ASSERT_EQ(again.code, 0) << again.err;
        const QByteArray now = read();
        std::string differs = now.size() == first.size() ? "" : "size " + std::to_string(now.size()) + " ";
        for (qsizetype i = 0; i < std::min(first.size(), now.size()); ++i)
            if (first[i] != now[i])
                differs += std::to_string(i) + ":" + std::to_string(int(std::uint8_t(first[i]))) + "->" +
                           std::to_string(int(std::uint8_t(now[i]))) + " ";
        ASSERT_EQ(differs, "") << "reopen " << run + 1;
    }
}

// A save writes the project's call graph layout file only with the call
// graph's own layout, and only when that changed: the class relation graph,
// which shares the call graph view's save, never puts its graph there, not
// even for a moment (a crash between two writes would leave it there). The
// folder's writes are seen as they happen, by inotify.
TEST_F(ProgramSlots, ASaveWritesTheCallGraphLayoutFileOnlyWithItsOwnLayout) {
    ASSERT_EQ(OpenNewProject("cls", "classes/x86_64/v1/classes.elf"), 0);
    auto* graphWindow = frame->findChild<FunctionCallViewWindow*>();
    auto* classWindow = frame->findChild<ClassRelationViewWindow*>();
    ASSERT_NE(graphWindow, nullptr);
    ASSERT_NE(classWindow, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return graphWindow->View().graphPresent && classWindow->View().graphPresent; },
                          std::chrono::seconds(60)))
        << "the call graph or the class graph was never laid out";
    // The first save makes the folder; the ones after it are watched.
    ASSERT_EQ(frame->SaveProject(), 0);
    const QString project = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    const QByteArray name = QFileInfo(project).fileName().toUtf8() + ".callgraph-layout";
    const QString layoutFile = project + u'/' + QString::fromUtf8(name);
    const QString own = dir.filePath(QStringLiteral("own.callgraph-layout"));
    ASSERT_EQ(graphWindow->View().SaveLayout(own), 0);
    auto contents = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray expected = contents(own);
    ASSERT_FALSE(expected.isEmpty());

    const struct {
        const char* before;
        bool remove;
        int writes;
    } cases[] = {{"the file as the last save left it", false, 0}, {"no file", true, 1}};
    for (const auto& c : cases) {
        if (c.remove) ASSERT_TRUE(QFile::remove(layoutFile));
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(project).constData(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
        ASSERT_EQ(frame->SaveProject(), 0);
        int writes = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                if (e->len && QByteArray(e->name) == name) ++writes;
                at += sizeof(inotify_event) + e->len;
            }
        close(watch);
        EXPECT_EQ(writes, c.writes) << c.before << ": the call graph layout file was written " << writes << " times";
        EXPECT_TRUE(contents(layoutFile) == expected) << c.before << ": the file holds another layout than the call graph's";
    }
}

INSTANTIATE_TEST_SUITE_P(
    RealBuilds, ProgramAssembly,
    ::testing::Values(AssemblyCase{"firmware", "firmware/firmware.elf", "", {"fw_depth"}, "main", false, nullptr,
                                   "firmware/firmware.truth"},
                      AssemblyCase{"classes", "classes/x86_64/v1/classes.elf", "", {}, "main", true, nullptr,
                                   "classes/x86_64/v1/classes.truth"},
                      AssemblyCase{"dotnet", "cs/App.exe", "", {}, nullptr, true, "cs/App.exe.il.txt"},
                      AssemblyCase{"pair", "cmp/thumb-pair-v3.elf", "cmp/thumb-pair-v4.elf", {}, "main", false},
                      AssemblyCase{"classpair", "classes/x86_64/v1/classes.elf", "classes/x86_64/v2/classes.elf", {},
                                   "main", true}),
    [](const ::testing::TestParamInfo<AssemblyCase>& info) { return std::string(info.param.name); });

// Object files named from the working folder, as a user types them: the
// project opens again from another working folder.
TEST(ProjectFromTheShell, MadeWithRelativeObjectPathsOpensFromAnotherFolder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString work = dir.filePath(QStringLiteral("work")), elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(work + QStringLiteral("/builds")));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("projects"))));
    for (const char* v : {"v1", "v2"})
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(QUARRIN_FIXTURES) + QStringLiteral("/cmp/thumb-pair-%1.elf").arg(v),
                                work + QStringLiteral("/builds/%1.elf").arg(v)));
    const std::string project = dir.filePath(QStringLiteral("projects/pair")).toStdString();
    const QuarrinRun created = RunQuarrin(work, {"-p", project, "-s", "builds/v1.elf", "-d", "builds/v2.elf", "-e"});
    ASSERT_EQ(created.code, 0) << created.err;
    const QuarrinRun again = RunQuarrin(elsewhere, {"-p", project, "-e"});
    EXPECT_EQ(again.code, 0) << again.err;
    // Still found once the folder it was made from is gone.
    ASSERT_TRUE(QDir(work).removeRecursively() || !QDir(work).exists());
    const QuarrinRun gone = RunQuarrin(elsewhere, {"-p", project, "-e"});
    EXPECT_NE(gone.code, 0) << "opened without its object files";
    EXPECT_NE(gone.err.find("シンボルエントリに失敗しました"), std::string::npos) << gone.err;
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(project) + QStringLiteral("/Options.xml")));
}
