// The worst-case stack of the whole program as a user gets it: the top
// stack chains asked for by keyboard (accelerator and menu) through the real
// frame on a real firmware, checked against gcc's own records of that build
// (-fcallgraph-info, -fstack-usage); stored with the project, back on reopen
// without a new search, and searched again when the stored file is damaged.
// Then the two stack reports and one function's stack consumption tab.
#include "gcc_callgraph.h"
#include "real_program.h"

#include "app/project/tests/dialog_driver.h"
#include "app/project/tests/output_probes.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/history.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/term_strings.h"
#include "views/call_stack/call_stack_list_view.h"
#include "views/call_stack/call_stack_use_view.h"
#include "views/call_stack/stack_path_view.h"
#include "callgraph/whole_program_stack_paths.h"
#include "views/call_stack/root_stack_paths.h"
#include "views/call_stack/tests/browser.h"
#include "views/kits/reports/report_dialogs.h"
#include "views/function_call_view/function_call_view.h"
#include "views/function_call_view/view.h"
#include "views/output/output_view.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"
#include "framework/zep_commands.h"

#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidgetItem>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <regex>
#include <set>

namespace {

// gcc's view of the firmware: direct calls by function name and frames.
struct GccRecords {
    std::set<std::pair<std::string, std::string>> calls;
    std::map<std::string, std::int64_t> frames;
    std::map<std::string, std::vector<std::string>> callees;
};

// A gcc clone (step.part.0, f.isra.0, g.constprop.1) under the name of the
// function it was made from, as the graph folds it.
std::string UnClone(std::string name) {
    static const std::regex clone(R"((\.(part|isra|constprop|cold)\.\d+)+$)");
    return std::regex_replace(name, clone, "");
}

GccRecords ReadGccRecords(const QString& folder) {
    GccRecords r;
    const GccCalls gcc = ReadGccCalls(folder);
    // Calls go by title; a static's title is "file:name", its label the name.
    auto name = [&](const std::string& t) {
        const auto it = gcc.label.find(t);
        return UnClone(it == gcc.label.end() ? t : it->second);
    };
    for (const auto& [a, b] : gcc.calls) {
        if (!r.calls.emplace(name(a), name(b)).second) continue;
        r.callees[name(a)].push_back(name(b));
    }
    for (const auto& [t, n] : gcc.label) r.callees[n];
    const QDir dir(folder);
    for (const QString& file : dir.entryList({"*.su"}, QDir::Files)) {
        std::ifstream in(dir.filePath(file).toStdString());
        std::string line;
        while (std::getline(in, line)) {
            const auto tab = line.find('\t');
            const auto colon = line.rfind(':', tab);
            if (tab == std::string::npos || colon == std::string::npos) continue;
            r.frames[UnClone(line.substr(colon + 1, tab - colon - 1))] = std::stoll(line.substr(tab + 1));
        }
    }
    return r;
}

// The largest chain total over gcc's records, chains as the search defines
// them: from a function nobody calls to one without callees, or to the first
// function met twice, which counts twice.
std::int64_t GccLargestTotal(const GccRecords& r) {
    std::set<std::string> called;
    for (const auto& [a, b] : r.calls) called.insert(b);
    auto frame = [&](const std::string& f) {
        const auto it = r.frames.find(f);
        return it == r.frames.end() ? 0 : it->second;
    };
    std::int64_t best = 0;
    std::vector<std::string> path;
    std::set<std::string> on;
    std::function<void(const std::string&, std::int64_t)> walk = [&](const std::string& f, std::int64_t sum) {
        std::vector<std::string> next;
        for (const std::string& c : r.callees.at(f))
            if (c != f) next.push_back(c);
        if (next.empty()) best = std::max(best, sum);
        for (const std::string& c : next) {
            if (on.count(c)) {
                best = std::max(best, sum + frame(c));
                continue;
            }
            on.insert(c);
            walk(c, sum + frame(c));
            on.erase(c);
        }
    };
    for (const auto& [f, callees] : r.callees)
        if (!called.count(f) && !callees.empty()) {
            on = {f};
            walk(f, frame(f));
        }
    return best;
}

class StackTopPaths : public RealProgramTest {
protected:
    void WaitUntilOpen() {
        WaitForTheOpenGraph();
        WaitForTheFrameActive();
    }
    // The frame as the next start makes it, on the saved project.
    void Reopen(const QString& project) {
        RestartProgram();
        ASSERT_EQ(frame->OpenProject(project), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
        WaitUntilOpen();
    }
    CStackPathView* PathView() { return dynamic_cast<CStackPathView*>(frame->ViewWidget(ZEP_ID_VIEW_STACK_PATH)); }
    // Runs the command by its accelerator, or through the 検索 menu by
    // keyboard (Alt+S, then the item's mnemonic); says whether it searched.
    bool AskForChains(bool byMenu) {
        LogProbe log;
        const int before = PathView() ? PathView()->listsReceived : 0;
        if (!byMenu) {
            QTest::keyClick(frame.get(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        } else {
            QMenu* search = nullptr;
            for (QAction* top : frame->menuBar()->actions())
                if (top->text().startsWith(QStringLiteral("検索"))) search = top->menu();
            EXPECT_NE(search, nullptr);
            if (!search) return false;
            QTest::keyClick(frame.get(), Qt::Key_S, Qt::AltModifier);
            if (!QTest::qWaitFor([&] { return search->isVisible(); }, 3000)) {
                ADD_FAILURE() << "Alt+S opened no 検索 menu";
                return false;
            }
            QTest::keyClick(search, Qt::Key_T);
        }
        // Searched or answered from the held chains, the list reaches the pane.
        if (!QTest::qWaitFor([&] { return PathView() && PathView()->listsReceived > before; }, 60000))
            ADD_FAILURE() << "no list of chains reached the stack path pane within 60 s";
        return log.Has("[StackPathAll] Start Calc.");
    }
    std::string OutputText() {
        std::string all;
        if (auto* out = frame->findChild<output_view*>())
            for (QTreeWidgetItem* line : out->Lines()) all += line->text(0).toStdString() + "\n";
        return all;
    }
};

TEST_F(StackTopPaths, ChainsOfTheWholeFirmwareByKeyboardStoredAndReadBack) {
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf"), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    WaitUntilOpen();
    const QString project = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    // Nobody set the option: 20 chains.
    const int n = 20;

    // The accelerator: the search runs under its progress dialog and the
    // stack path pane comes up with the N chains.
    EXPECT_TRUE(AskForChains(false)) << "no search";
    CStackPathView* view = PathView();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(frame->Pane(ZEP_ID_VIEW_STACK_PATH), nullptr);
    EXPECT_TRUE(frame->Pane(ZEP_ID_VIEW_STACK_PATH)->isVisible() || frame->IsPaneAutoHidden(ZEP_ID_VIEW_STACK_PATH));
    // In front of the panes it shares its place with.
    EXPECT_TRUE(view->isVisible() && view->tree.Widget()->isVisible());
    ASSERT_EQ(view->paths.size(), std::size_t(n));
    EXPECT_EQ(view->itemMap.size(), std::size_t(n));

    // Every step a direct call gcc records, or a call the library resolved
    // through a pointer; every total the sum of the library's frames; the
    // list largest first, its top at least gcc's largest chain.
    const GccRecords gcc = ReadGccRecords(Fixture("firmware/firmware.truth"));
    CGraphAttribute* graph = frame->findChild<FunctionCallViewWindow*>()->View().GetGraphAttribute();
    ASSERT_NE(graph, nullptr);
    auto name = [&](std::uint64_t id) {
        const CGraphNode* node = graph->FindNode(id);
        const char* text = node ? CZpProgram::IdToStr(node->nameId, true) : nullptr;
        return std::string(text ? text : "?");
    };
    int frameMismatches = 0;
    for (std::size_t i = 0; i < view->paths.size(); ++i) {
        const CallStackPath& p = view->paths[i];
        SCOPED_TRACE("chain " + std::to_string(i + 1));
        ASSERT_GE(p.ids.size(), 2u);
        if (i) EXPECT_LE(p.total, view->paths[i - 1].total);
        std::int64_t sum = 0;
        for (std::size_t k = 0; k < p.ids.size(); ++k) {
            const CGraphNode* node = graph->FindNode(p.ids[k]);
            ASSERT_NE(node, nullptr);
            sum += node->stackSize;
            // gcc's records are read under a clone's function name.
            const auto su = gcc.frames.find(UnClone(name(p.ids[k])));
            frameMismatches += su != gcc.frames.end() && su->second != node->stackSize;
            if (!k) continue;
            const std::string from = UnClone(name(p.ids[k - 1])), to = UnClone(name(p.ids[k]));
            bool resolved = false;
            std::uint32_t kinds = 0;
            // Calls through pointers the library resolved (CALX, CALI, CAII).
            if (auto out = graph->edges.find(p.ids[k - 1]); out != graph->edges.end())
                if (const CEdge* e = out->second->FindEdgeToNode(p.ids[k])) kinds = e->kinds;
            resolved = kinds & (8u | 512u | 1024u);
            EXPECT_TRUE(gcc.calls.count({from, to}) || resolved) << from << " -> " << to << " is no call, kinds " << kinds;
        }
        EXPECT_EQ(sum, p.total);
        // The text the row shows: its total and its functions.
        EXPECT_EQ(view->CellText(i, 1), QString::number(p.total));
        EXPECT_TRUE(view->CellText(i, 3).startsWith(QString::fromStdString(name(p.ids[0]))));
    }
    EXPECT_EQ(frameMismatches, 0);
    EXPECT_GE(view->paths.front().total, GccLargestTotal(gcc));
    const std::vector<CallStackPath> found = view->paths;

    // Stored with the project; the reopened project answers from the file,
    // asked through the menu by keyboard this time.
    ASSERT_EQ(frame->SaveProject(), 0);
    const QString stored = QDir(project).filePath("StackUseAll");
    ASSERT_TRUE(QFileInfo::exists(stored));
    Reopen(project);
    EXPECT_FALSE(AskForChains(true)) << "searched again although the project holds the chains";
    ASSERT_NE(PathView(), nullptr);
    EXPECT_EQ(PathView()->paths, found);
    EXPECT_EQ(PathView()->itemMap.size(), found.size());

    // A damaged file: named in the output, searched anew, kept aside by the save.
    ASSERT_EQ(frame->SaveProject(), 0);
    {
        QFile f(stored);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("22 serialization::archive 19 garbage");
    }
    Reopen(project);
    EXPECT_TRUE(AskForChains(false)) << "the damaged chains were not searched again";
    EXPECT_NE(OutputText().find("StackUseAll could not be read"), std::string::npos) << OutputText();
    ASSERT_NE(PathView(), nullptr);
    EXPECT_EQ(PathView()->paths, found);
    ASSERT_EQ(frame->SaveProject(), 0);
    const QStringList kept = QDir(project).entryList({"StackUseAll.damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1);
    QFile keptFile(QDir(project).filePath(kept[0]));
    ASSERT_TRUE(keptFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptFile.readAll(), QByteArray("22 serialization::archive 19 garbage"));
    std::vector<CallStackPath> again;
    LoadStackPathListFile(stored.toStdString(), again);
    EXPECT_EQ(again, found);
}

// An -O2 build where gcc inlines helpers into their callers and keeps
// out-of-line copies of some: each chain's bytes against gcc's records. A
// step costs its callee's .su frame where gcc records the call (the
// out-of-line copy is entered), nothing where the callee is inlined (its
// locals are in the caller's frame, which .su already counts); a chain that
// comes back to a function counts its frame again.
// What gcc's records give a chain: the .su frame of each function it enters
// out of line (a call in gcc's .ci, from the function or from the one its
// inlined code sits in), nothing for an inline nesting, and the frame again
// of a last function met before. A step that is both a call and an inline
// nesting is taken each way the steps after it allow, the larger counting.
// Every step must be a call gcc records or an inline nesting; the functions
// it enters with bytes go to signature. names are the graph's: a clone
// (step.part.0) is looked up in gcc's records under its function's name, as
// ReadGccRecords folds them. Each function's bytes by gcc's
// records go to steps, when asked for.
std::int64_t GccChainTotal(const GccRecords& gcc, const CGraphAttribute& graph, const std::vector<std::uint64_t>& ids,
                           const std::vector<std::string>& names, const std::string& row,
                           std::vector<std::string>* signature, std::vector<std::int64_t>* steps = nullptr) {
    auto su = [&](const std::string& f) {
        const auto it = gcc.frames.find(f);
        EXPECT_NE(it, gcc.frames.end()) << f << " has no line in gcc's .su";
        return it == gcc.frames.end() ? std::int64_t(0) : it->second;
    };
    // best[k][holder]: the largest bytes of steps k.. with the code running
    // in holder's frame (the function last entered out of line); -1 where
    // no way through them holds.
    const std::size_t n = names.size();
    std::vector<std::string> gccNames;
    for (const std::string& f : names) gccNames.push_back(UnClone(f));
    std::vector<std::map<std::string, std::int64_t>> best(n + 1);
    std::vector<std::map<std::string, bool>> entered(n + 1);  // the larger way enters names[k] out of line
    std::function<std::int64_t(std::size_t, const std::string&)> rest = [&](std::size_t k, const std::string& holder) {
        if (k == n) return std::int64_t(0);
        if (const auto it = best[k].find(holder); it != best[k].end()) return it->second;
        const std::string &from = gccNames[k - 1], &to = gccNames[k];
        const bool closes = k + 1 == n && std::count(ids.begin(), ids.end() - 1, ids[k]);
        std::uint32_t kinds = 0;
        if (const CEdge* e = graph.FindEdge(ids[k - 1], ids[k])) kinds = e->kinds;
        const bool called = gcc.calls.count({from, to}) || gcc.calls.count({holder, to});
        const bool nested = kinds & (512u | 1024u);
        std::int64_t out = -1;
        bool enters = false;
        if (called || (closes && nested)) {
            const std::int64_t after = rest(k + 1, to);
            if (after >= 0) out = su(to) + after, enters = true;
        }
        if (nested && !closes) {
            const std::int64_t after = rest(k + 1, holder);
            if (after >= 0 && after > out) out = after, enters = false;
        }
        entered[k][holder] = enters;
        return best[k][holder] = out;
    };
    const std::int64_t tail = rest(1, gccNames[0]);
    EXPECT_GE(tail, 0) << row << ": a step is neither a call in gcc's .ci nor an inline nesting, "
                       << "or only ways that gcc's records do not continue lead through it";
    std::int64_t want = su(gccNames[0]);
    signature->push_back(names[0]);
    if (steps) steps->assign(1, want);
    std::string holder = gccNames[0];
    for (std::size_t k = 1; k < n; ++k) {
        const bool enters = tail >= 0 && entered[k][holder];
        const std::int64_t step = enters ? su(gccNames[k]) : 0;
        if (enters) holder = gccNames[k], signature->push_back(names[k]);
        want += step;
        if (steps) steps->push_back(step);
    }
    return want;
}

// The stack consumption tab of one function's impact graph as a user gets
// it: the graph from the call graph view, a click on the tab and on its
// button; null (with the failure said) when a step does not come.
call_stack_use_view* ListThroughImpactGraph(QWidget* frame, std::uint64_t function, function_call_view_partial** opened) {
    function_call_view_partial*& partial = *opened;
    partial = nullptr;
    call_stack_use_view* shown = nullptr;
    [&] {
        frame->findChild<FunctionCallViewWindow*>()->View().PopUpCallGraphOfNodes(function);
        ImpactGraphWindow* pane = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                for (QWidget* w : QApplication::allWidgets())
                    if (auto* p = dynamic_cast<ImpactGraphWindow*>(w)) pane = p;
                for (QWidget* w = pane ? pane->parentWidget() : nullptr; w && !partial; w = w->parentWidget())
                    partial = dynamic_cast<function_call_view_partial*>(w);
                return partial && partial->Frame() && partial->Frame()->StackUse() && pane->View().ready;
            },
            60000))
            << "no スタック消費量 tab";
        auto* stack = dynamic_cast<call_stack_use_view*>(partial->Frame()->StackUse());
        ASSERT_NE(stack, nullptr);
        // The user clicks the tab "スタック消費量".
        QTabWidget* tabs = partial->Frame()->TabView();
        ASSERT_NE(tabs, nullptr);
        int tab = -1;
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == LoadTermString(17)) tab = i;
        ASSERT_GE(tab, 0) << "no tab スタック消費量";
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(tab).center());
        EXPECT_EQ(tabs->currentIndex(), tab);
        ASSERT_NE(stack->button, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stack->button->isVisible() && stack->button->isEnabled(); }, 10000));
        EXPECT_EQ(stack->button->text(), LoadTermString(99));
        QTest::mouseClick(stack->button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stack->listShown; }, 30000));
        shown = stack;
    }();
    return shown;
}

TEST_F(StackTopPaths, InlinedStepsCostNothingAndChainsAreDistinct) {
    ASSERT_EQ(OpenNewProject("si", "stackinline/thumb/stackinline.elf"), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    WaitUntilOpen();
    ASSERT_TRUE(AskForChains(false)) << "no search";
    CStackPathView* view = PathView();
    ASSERT_NE(view, nullptr);
    ASSERT_FALSE(view->paths.empty());
    const GccRecords gcc = ReadGccRecords(Fixture("stackinline/thumb"));
    ASSERT_FALSE(gcc.frames.empty());
    CGraphAttribute* graph = frame->findChild<FunctionCallViewWindow*>()->View().GetGraphAttribute();
    ASSERT_NE(graph, nullptr);
    auto name = [&](std::uint64_t id) {
        const CGraphNode* node = graph->FindNode(id);
        const char* text = node ? CZpProgram::IdToStr(node->nameId, true) : nullptr;
        return std::string(text ? text : "?");
    };
    auto su = [&](const std::string& f) {
        const auto it = gcc.frames.find(f);
        EXPECT_NE(it, gcc.frames.end()) << f << " has no line in gcc's .su";
        return it == gcc.frames.end() ? std::int64_t(0) : it->second;
    };
    std::set<std::vector<std::string>> signatures;
    std::set<std::vector<std::string>> listed;
    for (std::size_t i = 0; i < view->paths.size(); ++i) {
        const CallStackPath& p = view->paths[i];
        const std::string row = "chain " + std::to_string(i + 1);
        std::vector<std::string> names, signature;
        for (std::uint64_t id : p.ids) names.push_back(name(id));
        listed.insert(names);
        const std::int64_t want = GccChainTotal(gcc, *graph, p.ids, names, row, &signature);
        EXPECT_EQ(p.total, want) << row << " ending in " << names.back() << ": total " << p.total << ", gcc's .su "
                                 << "frames of the functions it enters out of line give " << want;
        EXPECT_TRUE(signatures.insert(signature).second)
            << row << " differs from an earlier row only by steps of no bytes";
        // The row shows the whole chain, every function with its bytes.
        const QString cell = view->CellText(i, 3);
        for (const std::string& n : names)
            EXPECT_TRUE(cell.contains(QString::fromStdString(n) + u'(')) << row << ": " << n << " missing in " << cell.toStdString();
        EXPECT_FALSE(cell.contains(QStringLiteral("…"))) << cell.toStdString();
    }
    // main -> top -> mix -> deep, mix inlined into top: the same row, the
    // inlined step adding nothing to what .su holds; nothing counts mix twice.
    std::vector<std::uint64_t> throughMix;
    for (const char* f : {"main", "top", "mix", "deep"})
        for (const auto& [key, node] : graph->nodes)
            if (name(key) == f) throughMix.push_back(key);
    ASSERT_EQ(throughMix.size(), 4u);
    const std::vector<std::int32_t> bytes = ChainStepBytes(*graph, throughMix);
    EXPECT_EQ(bytes[2], 0) << "top -> mix: mix is inlined into top (gcc's .ci has no such call), its .su frame "
                           << su("mix") << " must not count";
    for (const CallStackPath& p : view->paths)
        EXPECT_NE(p.total, su("main") + su("top") + su("mix") + su("deep")) << "a chain counts the inlined mix";
    // main -> top (mix inlined) -> deep: main, top and deep out of line.
    const std::int64_t throughTop = su("main") + su("top") + su("deep");
    bool topListed = false;
    for (const CallStackPath& p : view->paths)
        topListed = topListed || (p.total == throughTop && name(p.ids[1]) == "top" && name(p.ids.back()) == "deep");
    EXPECT_TRUE(topListed) << "no chain main -> top -> deep of " << throughTop << " bytes (gcc's .su)";
    // The worst case is gcc's longest chain (main -> run -> ping -> pong -> ping).
    EXPECT_EQ(view->paths.front().total, GccLargestTotal(gcc)) << "the top total against the longest chain over gcc's .ci/.su";
    EXPECT_TRUE(view->searchNote.isEmpty()) << view->searchNote.toStdString();
}

// The pages of the two reports: every picture they name is there, and they
// hold the totals and functions the views list.
std::string ReportPage(const std::filesystem::path& folder, const char* name, std::filesystem::path* where) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.path().filename() == name) {
            *where = e.path();
            return ChromiumDom(e.path());
        }
    return {};
}

int MissingPictures(const std::string& dom, const std::filesystem::path& page) {
    const std::regex src(R"re(<img[^>]*src="([^"]+)")re");
    int missing = 0, named = 0;
    for (auto it = std::sregex_iterator(dom.begin(), dom.end(), src); it != std::sregex_iterator(); ++it, ++named)
        missing += !std::filesystem::exists(page.parent_path() / (*it)[1].str());
    return named ? missing : -1;
}

// A search that stops at its bound says so in the pane; the project keeps
// what it said beside its chains, so that the reopened project's pane (and
// its report) says it again without a new search.
TEST_F(StackTopPaths, AStoppedSearchSaysSoAgainInTheReopenedProject) {
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf"), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    WaitUntilOpen();
    const QString project = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    // A budget the firmware's chains do not fit in, large enough for 20 of
    // them (the reopened project answers only with a whole list).
    function_call_view& graphView = frame->findChild<FunctionCallViewWindow*>()->View();
    graphView.m_stackPaths = std::make_unique<StackPathCalculation>();
    graphView.m_stackPaths->SetLinkBudget(200);
    ASSERT_TRUE(AskForChains(false)) << "no search";
    ASSERT_TRUE(graphView.m_stackPaths->BudgetSpent());
    CStackPathView* view = PathView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->paths.size(), 20u) << "the reopened project answers only with a whole list";
    const QString said = view->searchNote;
    ASSERT_FALSE(said.isEmpty());
    EXPECT_TRUE(said.contains(QLocale().toString(qlonglong(graphView.m_stackPaths->Outcome().upperBound)))) << said.toStdString();
    auto noteShown = [&](CStackPathView* v) {
        for (QLabel* label : v->findChildren<QLabel*>())
            if (label->isVisible() && label->text() == said) return true;
        return false;
    };
    EXPECT_TRUE(noteShown(view));
    const std::vector<CallStackPath> found = view->paths;

    ASSERT_EQ(frame->SaveProject(), 0);
    ASSERT_TRUE(QFileInfo::exists(QDir(project).filePath(kStackSearchOutcomeFile)));
    Reopen(project);
    EXPECT_FALSE(AskForChains(true)) << "searched again although the project holds the chains";
    ASSERT_NE(PathView(), nullptr);
    EXPECT_EQ(PathView()->paths, found);
    EXPECT_EQ(PathView()->searchNote.toStdString(), said.toStdString());
    EXPECT_TRUE(noteShown(PathView())) << "the reopened pane does not say that the search stopped at its bound";

    // Its ReportStackUseFull.html says it too.
    const std::filesystem::path out = (dir.path() + "/reopened").toStdString();
    std::filesystem::create_directories(out);
    {
        apptest::ModalDriver driver;
        driver.When<CReportStackPathDlg>([&](CReportStackPathDlg* d) {
            d->NameEdit()->setText(QStringLiteral("whole"));
            d->FolderBox()->setEditText(QString::fromStdString(out.string()));
            d->OkButton()->click();
        });
        PathView()->OnMenuCommand(ZEP_ID_REPORT_ALL_PATHS);
    }
    std::filesystem::path full;
    const std::string dom = ReportPage(out / "whole", "ReportStackUseFull.html", &full);
    ASSERT_FALSE(dom.empty()) << "no ReportStackUseFull.html";
    EXPECT_NE(dom.find(said.toStdString()), std::string::npos) << "the report of the reopened project has no note";
}

TEST_F(StackTopPaths, ReportsOfTheWholeProgramAndOfOneFunctionsImpactGraph) {
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf"), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    WaitUntilOpen();
    ASSERT_TRUE(AskForChains(false));
    CStackPathView* view = PathView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->paths.size(), 20u);
    CGraphAttribute* graph = frame->findChild<FunctionCallViewWindow*>()->View().GetGraphAttribute();
    auto name = [&](std::uint64_t id) {
        const CGraphNode* node = graph->FindNode(id);
        const char* text = node ? CZpProgram::IdToStr(node->nameId, true) : nullptr;
        return std::string(text ? text : "?");
    };

    // The stack path pane's 全パス帳票出力 through its dialog.
    const std::filesystem::path out = (dir.path() + "/reports").toStdString();
    std::filesystem::create_directories(out);
    {
        apptest::ModalDriver driver;
        driver.When<CReportStackPathDlg>([&](CReportStackPathDlg* d) {
            d->NameEdit()->setText(QStringLiteral("whole"));
            d->FolderBox()->setEditText(QString::fromStdString(out.string()));
            d->OkButton()->click();
        });
        view->OnMenuCommand(ZEP_ID_REPORT_ALL_PATHS);
    }
    std::filesystem::path full;
    const std::string fullDom = ReportPage(out / "whole", "ReportStackUseFull.html", &full);
    ASSERT_FALSE(fullDom.empty()) << "no ReportStackUseFull.html";
    EXPECT_EQ(MissingPictures(fullDom, full), 0);
    for (const CallStackPath& p : view->paths) {
        EXPECT_NE(fullDom.find(">" + std::to_string(p.total) + "<"), std::string::npos) << p.total;
        EXPECT_NE(fullDom.find(name(p.ids.back())), std::string::npos) << name(p.ids.back());
    }

    // One function of the worst chain: its impact graph opens with the stack
    // consumption tab, whose paths through it come largest first, the worst
    // whole-program chain among them.
    const CallStackPath worst = view->paths.front();
    const std::uint64_t function = worst.ids[1];
    function_call_view_partial* partial = nullptr;
    call_stack_use_view* stack = ListThroughImpactGraph(frame.get(), function, &partial);
    ASSERT_NE(stack, nullptr);
    ASSERT_FALSE(stack->search.list.empty());
    std::vector<std::int32_t> totals;
    bool worstListed = false;
    for (std::size_t r = 0; r < stack->search.list.size(); ++r) {
        CallStackPath p;
        ASSERT_TRUE(stack->search.GetPathNodes(r, p));
        totals.push_back(stack->search.list[r].stackSum);
        EXPECT_NE(std::find(p.ids.begin(), p.ids.end(), function), p.ids.end());
        worstListed = worstListed || (p.ids == worst.ids && stack->search.list[r].stackSum == worst.total);
    }
    EXPECT_TRUE(std::is_sorted(totals.rbegin(), totals.rend()));
    EXPECT_EQ(totals.front(), worst.total);
    EXPECT_TRUE(worstListed) << "the worst whole-program chain is not among the paths through " << name(function);

    // Its 全パス帳票出力: ReportStackUsePart.html with the graph's pictures.
    {
        apptest::ModalDriver driver;
        driver.When<CReportStackPathDlg>([&](CReportStackPathDlg* d) {
            d->NameEdit()->setText(QStringLiteral("part"));
            d->FolderBox()->setEditText(QString::fromStdString(out.string()));
            d->OkButton()->click();
        });
        stack->OnMenuCommand(ZEP_ID_REPORT_ALL_PATHS);
    }
    std::filesystem::path part;
    std::string partDom;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            std::error_code ec;
            if (!std::filesystem::exists(out / "part", ec)) return false;
            partDom = ReportPage(out / "part", "ReportStackUsePart.html", &part);
            return !partDom.empty();
        },
        60000))
        << "no ReportStackUsePart.html";
    EXPECT_EQ(MissingPictures(partDom, part), 0);
    EXPECT_NE(partDom.find(">" + std::to_string(totals.front()) + "<"), std::string::npos);
    EXPECT_NE(partDom.find(name(function)), std::string::npos);
    // Kept for a look: the frame, and the two pages as chromium shows them.
    const std::filesystem::path shots = apptest::TestOutputFolder().toStdString();
    frame->grab().save(QString::fromStdString((shots / "stack_top_paths_frame.png").string()));
    ChromiumScreenshot(full, shots / "stack_top_paths_full.png");
    ChromiumScreenshot(part, shots / "stack_top_paths_part.png");
}

// The stack consumption tab of top's impact graph on the -O2 inlining build:
// each path through top totals what gcc's .su gives the functions it enters
// out of line (mix is inlined into top and adds nothing), as the
// whole-program chains count it.
TEST_F(StackTopPaths, TheImpactGraphsStackTabCountsInlinedStepsAsTheWholeProgramDoes) {
    ASSERT_EQ(OpenNewProject("si", "stackinline/thumb/stackinline.elf"), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    WaitUntilOpen();
    const GccRecords gcc = ReadGccRecords(Fixture("stackinline/thumb"));
    CGraphAttribute* graph = frame->findChild<FunctionCallViewWindow*>()->View().GetGraphAttribute();
    ASSERT_NE(graph, nullptr);
    auto name = [&](const CGraphAttribute& g, std::uint64_t id) {
        const CGraphNode* node = g.FindNode(id);
        const char* text = node ? CZpProgram::IdToStr(node->nameId, true) : nullptr;
        return std::string(text ? text : "?");
    };
    std::uint64_t top = 0;
    for (const auto& [key, node] : graph->nodes)
        if (name(*graph, key) == "top") top = key;
    ASSERT_NE(top, 0u) << "no function top";
    // The whole program's chains too: a chain in both lists reads the same in both.
    ASSERT_TRUE(AskForChains(false));
    ASSERT_NE(PathView(), nullptr);
    function_call_view_partial* partial = nullptr;
    call_stack_use_view* stack = ListThroughImpactGraph(frame.get(), top, &partial);
    ASSERT_NE(stack, nullptr);
    ASSERT_FALSE(stack->search.list.empty());
    const CGraphAttribute& shown = *stack->graph;
    bool throughDeep = false, inBoth = false;
    std::int32_t before = std::numeric_limits<std::int32_t>::max();
    for (std::size_t r = 0; r < stack->search.list.size(); ++r) {
        CallStackPath p;
        ASSERT_TRUE(stack->search.GetPathNodes(r, p));
        std::vector<std::string> names, signature;
        for (std::uint64_t id : p.ids) names.push_back(name(shown, id));
        std::string chain;
        for (const std::string& n : names) chain += (chain.empty() ? "" : " -> ") + n;
        const std::string row = "row " + std::to_string(r + 1) + " (" + chain + ")";
        std::vector<std::int64_t> steps;
        const std::int64_t want = GccChainTotal(gcc, shown, p.ids, names, row, &signature, &steps);
        EXPECT_EQ(p.total, want) << row << " through top: " << p.total << " bytes, gcc's .su frames of the functions "
                                 << "it enters out of line give " << want;
        EXPECT_NE(std::find(names.begin(), names.end(), "top"), names.end()) << row;
        EXPECT_LE(p.total, before) << row << ": not largest first";
        before = p.total;
        throughDeep = throughDeep || (names.size() >= 3 && names.back() == "deep");
        // The row shows what the tab shows for it: its total, and the whole
        // chain, each function with the bytes gcc's records give it (0 for
        // mix inlined into top), as the whole-program list writes a chain.
        EXPECT_EQ(stack->RowTexts(r).value(1), QString::number(want)) << row;
        QStringList expected;
        for (std::size_t k = 0; k < names.size(); ++k)
            expected << QStringLiteral("%1(%2)").arg(QString::fromStdString(names[k])).arg(steps[k]);
        const QString text = expected.join(QStringLiteral("→"));
        EXPECT_EQ(stack->RowTexts(r).value(3).toStdString(), text.toStdString()) << row;
        const treelist::TreeListData* d = stack->firstTree.Core()->Data();
        ASSERT_LT(r, d->rowCount);
        EXPECT_EQ(QString::fromStdU16String(stack->firstTree.Core()->DisplayText(d->rowTable[r], 3)).toStdString(),
                  text.toStdString())
            << row << ": the list draws another text";
        for (std::size_t i = 0; i < PathView()->paths.size(); ++i)
            if (PathView()->paths[i].ids == p.ids) {
                EXPECT_EQ(PathView()->CellText(i, 3).toStdString(), text.toStdString()) << row << ": the whole-program list writes it otherwise";
                inBoth = true;
            }
    }
    EXPECT_TRUE(throughDeep) << "no path main -> top -> deep";
    EXPECT_TRUE(inBoth) << "no chain through top is among the whole program's";
}

// outer -> step is both an inline nesting and a call: step's head is
// inlined into outer and calls near in outer's frame, its tail
// (step.part.0) is called out of line and calls far in its own. A chain
// through the head counts nothing for step, one through the tail step's
// .su frame, each as gcc's records give it.
TEST_F(StackTopPaths, AStepThatIsBothAnInlineNestingAndACallCountsWhatItsCallSiteMakes) {
    ASSERT_EQ(OpenNewProject("ic", "inlinecall/thumb/inlinecall.elf"), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    WaitUntilOpen();
    const GccRecords gcc = ReadGccRecords(Fixture("inlinecall/thumb"));
    // gcc's own records of the case: outer calls near (the inlined head)
    // and step's tail, and only the tail calls far.
    ASSERT_TRUE(gcc.calls.count({"outer", "near"}) && gcc.calls.count({"outer", "step"}) && gcc.calls.count({"step", "far"}));
    ASSERT_FALSE(gcc.calls.count({"outer", "far"}) || gcc.calls.count({"step", "near"}));
    ASSERT_TRUE(gcc.frames.count("step")) << "no .su line of step.part.0";
    CGraphAttribute* graph = frame->findChild<FunctionCallViewWindow*>()->View().GetGraphAttribute();
    ASSERT_NE(graph, nullptr);
    auto name = [&](const CGraphAttribute& g, std::uint64_t id) {
        const CGraphNode* node = g.FindNode(id);
        const char* text = node ? CZpProgram::IdToStr(node->nameId, true) : nullptr;
        return std::string(text ? text : "?");
    };
    // step's one DWARF function, head and tail, is the node of the name the
    // symbol table gives its out-of-line code.
    std::map<std::string, std::uint64_t> key;
    for (const auto& [k, node] : graph->nodes) key[name(*graph, k)] = k;
    ASSERT_TRUE(key.count("outer") && key.count("step.part.0") && key.count("near") && key.count("far"));
    const CEdge* both = graph->FindEdge(key["outer"], key["step.part.0"]);
    ASSERT_NE(both, nullptr) << "no edge outer -> step.part.0";
    EXPECT_TRUE(both->kinds & (512u | 1024u)) << "outer -> step.part.0 is not an inline nesting in the graph";
    EXPECT_TRUE(both->kinds & 2u) << "outer -> step.part.0 is not a call in the graph";
    const std::int64_t main = gcc.frames.at("main"), outer = gcc.frames.at("outer"), step = gcc.frames.at("step");
    const std::map<std::string, std::int64_t> want = {
        {"near", main + outer + gcc.frames.at("near")},       // the inlined head: step adds nothing
        {"far", main + outer + step + gcc.frames.at("far")},  // the tail called out of line
    };

    // The whole program's chains and outer's impact graph tab count both so.
    ASSERT_TRUE(AskForChains(false));
    ASSERT_NE(PathView(), nullptr);
    function_call_view_partial* partial = nullptr;
    call_stack_use_view* stack = ListThroughImpactGraph(frame.get(), key["outer"], &partial);
    ASSERT_NE(stack, nullptr);
    std::map<std::string, std::int64_t> whole, tab;
    for (std::size_t i = 0; i < PathView()->paths.size(); ++i) {
        const CallStackPath& p = PathView()->paths[i];
        std::vector<std::string> names, signature;
        for (std::uint64_t id : p.ids) names.push_back(name(*graph, id));
        EXPECT_EQ(p.total, GccChainTotal(gcc, *graph, p.ids, names, "chain " + std::to_string(i + 1), &signature));
        if (names.size() > 2 && names[0] == "main" && names[1] == "outer") whole[names.back()] = p.total;
    }
    for (std::size_t r = 0; r < stack->search.list.size(); ++r) {
        CallStackPath p;
        ASSERT_TRUE(stack->search.GetPathNodes(r, p));
        std::vector<std::string> names, signature;
        for (std::uint64_t id : p.ids) names.push_back(name(*stack->graph, id));
        EXPECT_EQ(p.total, GccChainTotal(gcc, *stack->graph, p.ids, names, "tab row " + std::to_string(r + 1), &signature));
        if (names.size() > 2 && names[0] == "main" && names[1] == "outer") tab[names.back()] = p.total;
    }
    // A chain to near may skip the zero-byte step (outer calls near, says gcc).
    EXPECT_EQ(whole, want) << "the whole program's chains main -> outer (-> step) -> near / far";
    EXPECT_EQ(tab, want) << "outer's スタック消費量 tab";
}

// The window's path lists stopped at a bound below the chains they count
// (2 rows a direction, the question at 4 of deep's 8 caller chains) against
// the program's bounds: the caller count still asks once where the chains
// pass the mark, the lists hold their bound's rows, and deep's スタック消費量
// tab, reached as a user reaches it, lists the same chains either way, each
// total the sum of gcc's .su frames along it.
TEST_F(StackTopPaths, TheStackTabListsTheSameChainsWhateverRowsThePathListsHold) {
    struct Listed {
        std::vector<std::pair<std::int32_t, std::vector<std::string>>> tab;
        std::uint32_t callerRows = 0, calleeRows = 0;
        long questions = 0;
    };
    const GccRecords gcc = ReadGccRecords(Fixture("stackinline/thumb"));
    const QString question = LoadTermString(61281) + LoadTermString(121);
    auto road = [&](call_stack_list_view::PathBounds bounds, const char* project) {
        Listed listed;
        call_stack_list_view::DefaultBounds() = bounds;
        [&] {
            ASSERT_EQ(OpenNewProject(project, "stackinline/thumb/stackinline.elf"), 0);
            WaitUntilOpen();
            CGraphAttribute* graph = frame->findChild<FunctionCallViewWindow*>()->View().GetGraphAttribute();
            std::uint64_t deep = 0;
            for (const auto& [key, node] : graph->nodes)
                if (node->GetName() == QLatin1String("deep")) deep = key;
            ASSERT_NE(deep, 0u);
            function_call_view_partial* partial = nullptr;
            call_stack_use_view* stack = ListThroughImpactGraph(frame.get(), deep, &partial);
            ASSERT_NE(stack, nullptr);
            auto rows = [](StackListPane* pane) {
                auto* view = dynamic_cast<call_stack_list_view*>(pane);
                return view ? view->firstTree.Core()->Data()->itemCount : 0u;
            };
            listed.callerRows = rows(partial->Frame()->CallerPaths());
            listed.calleeRows = rows(partial->Frame()->CalleePaths());
            listed.questions = std::count(boxes.begin(), boxes.end(), question);
            for (std::size_t r = 0; r < stack->search.list.size(); ++r) {
                CallStackPath p;
                ASSERT_TRUE(stack->search.GetPathNodes(r, p));
                std::vector<std::string> names, signature;
                for (std::uint64_t id : p.ids) {
                    const CGraphNode* node = stack->graph->FindNode(id);
                    names.push_back(node ? node->GetName().toStdString() : "?");
                }
                EXPECT_EQ(p.total, GccChainTotal(gcc, *stack->graph, p.ids, names, "tab row " + std::to_string(r + 1), &signature));
                listed.tab.emplace_back(stack->search.list[r].stackSum, names);
            }
        }();
        call_stack_list_view::DefaultBounds() = {};
        return listed;
    };
    const Listed whole = road({}, "whole");
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    EndProgram();
    theApp().RegisterDocTemplates();
    RegisterViewFactories();
    boxes.clear();
    const Listed bounded = road({4, 2}, "bounded");
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    EXPECT_EQ(whole.callerRows, 8u);
    EXPECT_EQ(whole.questions, 0);
    EXPECT_EQ(bounded.callerRows, 2u);
    EXPECT_EQ(bounded.calleeRows, std::min(whole.calleeRows, 2u));
    EXPECT_EQ(bounded.questions, 1) << "the caller count stopped with the listing, short of the mark";
    ASSERT_FALSE(whole.tab.empty());
    EXPECT_EQ(bounded.tab, whole.tab);
}

// A project saved with an impact graph whose caller count crossed the
// question's mark (lowered to 3 visits: deep's callers are 8) and whose
// スタック消費量 tab was calculated: reopened, the graph lists its paths
// without asking again and the tab shows the saved chains without its button.
TEST_F(StackTopPaths, AReopenedImpactGraphListsWithoutTheQuestionAndShowsItsSavedChains) {
    call_stack_list_view::DefaultBounds() = {3, 1'000};
    struct Bounds {
        ~Bounds() { call_stack_list_view::DefaultBounds() = {}; }
    } restore;
    ASSERT_EQ(OpenNewProject("si", "stackinline/thumb/stackinline.elf"), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    WaitUntilOpen();
    const QString project = ProjectManager::Instance().GetOption(opt::kProjectFolder);
    const QString question = LoadTermString(61281) + LoadTermString(121);
    auto questions = [&] { return std::count(boxes.begin(), boxes.end(), question); };
    auto deepOf = [&] {
        CGraphAttribute* graph = frame->findChild<FunctionCallViewWindow*>()->View().GetGraphAttribute();
        for (const auto& [key, node] : graph->nodes)
            if (node->GetName() == QLatin1String("deep")) return key;
        return std::uint64_t(0);
    };
    ASSERT_NE(deepOf(), 0u);
    function_call_view_partial* partial = nullptr;
    call_stack_use_view* stack = ListThroughImpactGraph(frame.get(), deepOf(), &partial);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(questions(), 1) << "a fresh listing past the mark asks";
    auto callerRows = [](function_call_view_partial* w) {
        auto* view = w->Frame() ? dynamic_cast<call_stack_list_view*>(w->Frame()->CallerPaths()) : nullptr;
        return view ? view->firstTree.Core()->Data()->itemCount : 0u;
    };
    const auto rows = callerRows(partial);
    EXPECT_EQ(rows, 8u);
    std::vector<std::int32_t> totals;
    for (const auto& p : stack->search.list) totals.push_back(p.stackSum);
    ASSERT_FALSE(totals.empty());
    ASSERT_EQ(frame->SaveProject(), 0);

    Reopen(project);
    function_call_view_partial* reopened = nullptr;
    call_stack_use_view* shown = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (function_call_view_partial* w : frame->findChildren<function_call_view_partial*>())
                if (w->PaneReady(1) && w->GetRootNode() && w->GetRootNode()->GetName() == QLatin1String("deep")) reopened = w;
            shown = reopened && reopened->Frame() ? dynamic_cast<call_stack_use_view*>(reopened->Frame()->StackUse()) : nullptr;
            return shown && shown->listShown;
        },
        60000))
        << "the reopened project has no impact graph of deep whose スタック消費量 tab lists";
    EXPECT_EQ(questions(), 1) << "the reopened graph asked again";
    EXPECT_EQ(callerRows(reopened), rows);
    std::vector<std::int32_t> again;
    for (const auto& p : shown->search.list) again.push_back(p.stackSum);
    EXPECT_EQ(again, totals);
    EXPECT_FALSE(shown->button->isVisible()) << "the tab asks to calculate what the project holds";
}

}  // namespace
