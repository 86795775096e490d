// The stack usage pane on the chain build: the calculate button, the list
// and its summary against the .su files' stack sizes, the rows' texts and
// copies, the path sent to the frame's graph, the report, and pictures.
#include "views/call_stack/call_stack_use_view.h"
#include "core/zep_payload.h"
#include "project/damaged_files.h"

#include "glyphs.h"
#include "holding_frame.h"
#include "menu_pick.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/treelist/treelist_data.h"
#include "controls/treelist/treelist_widget.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "platform/atomic_file.h"
#include "project/project_manager.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "views/call_stack/stack_path_html.h"
#include "views/kits/lists/stack_path_rows.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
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

class RecordedFrame : public StackUseHostFrame {
public:
    bool CalleesListed() const override { return calleesListed; }
    void SetStackListReady() override { ++ready; }
    void ShowPathInGraph(const std::vector<std::uint64_t>& ids, int a, int b) override { shown.push_back({ids, a, b}); }
    void CloseFrame() override { ++closed; }
    bool calleesListed = true;
    int ready = 0, closed = 0;
    struct Shown {
        std::vector<std::uint64_t> ids;
        int flag1, flag2;
    };
    std::vector<Shown> shown;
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

class StackUseView : public ::testing::Test {
protected:
    void SetUp() override {
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        ProjectManager::Instance().Clear();
        SetMessageBoxHook([this](const QString& text, unsigned) { return boxes << text, ZEP_IDOK; });
        char dir[] = "/tmp/stack_use_view_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        fs::create_directories(dir_ / "work");  // the process's work folder
        auto& pm = ProjectManager::Instance();
        pm.SetOptionForTest(132, 137, 0, QString::fromStdString((dir_ / "project").string()));
        ProjectMode = ZEP_MODE_ANALYZE;
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(std::string(QUARRIN_FIXTURES) + "/chains/thumb/v1/chains.elf");
        b1.StartAnalysis(false);
        table = std::make_unique<CCallGraphTable>();
        ASSERT_EQ(table->BuildCallGraph(false), 0);
        su = StackSizes(fs::path(QUARRIN_FIXTURES) / "chains/thumb/v1");
        ASSERT_EQ(su.count("main") + su.count("f") + su.count("g"), 3u);
        view = std::make_unique<call_stack_use_view>();
        QFont f(QStringLiteral("Noto Sans CJK JP"));
        f.setPixelSize(12);
        view->setFont(f);
        view->resize(640, 360);
        view->hostFrame = &frame;
        view->OnInitialUpdate();
        view->show();
    }
    void TearDown() override {
        view.reset();
        table.reset();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        CCallGraphTable::ResetProcessStateForTest();
        SetMessageBoxHook({});
        ProjectMode = ZEP_MODE_NONE;
        ProjectManager::Instance().Clear();
        fs::remove_all(dir_);
    }
    CGraphNode* Named(const char* name) {
        for (auto& [key, n] : table->MainGraph()->nodes) {
            const char16_t* t = CZpProgram::IdToStrW(n->nameId, true);
            if (t && QString::fromUtf16(t) == QLatin1String(name)) return n.get();
        }
        return nullptr;
    }
    // The levels are the partial graph's, as the call graph view sends them (-1 all).
    void Select(std::vector<const char*> names, bool asRoot = true, int callerLevel = -1, int calleeLevel = -1) {
        ZEPNotify_TagCloudSelectParamFromCallGraph select;
        select.callerLevel = static_cast<std::uint64_t>(static_cast<std::int64_t>(callerLevel));
        select.calleeLevel = static_cast<std::uint64_t>(static_cast<std::int64_t>(calleeLevel));
        for (const char* n : names) {
            CGraphNode* node = Named(n);
            ASSERT_NE(node, nullptr) << n;
            select.nodeIds.push_back(node->key);
        }
        if (asRoot && names.size() == 1) select.impactKey = select.nodeIds[0] | (std::uint64_t(1) << 60);
        select.graphFile = QStringLiteral("C:\\proj\\影響グラフ.zep");
        select.title = QString::fromStdString((dir_ / "work/影響グラフ").string());
        select.impactGraph = table->MainGraph();
        select.stackConsumptionRequest = 1;
        std::any payload = select;
        view->OnZEPNotify(ZEPNotifyID(33), payload);
        QApplication::processEvents();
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
    RecordedFrame frame;
    QStringList boxes;
    std::unique_ptr<CCallGraphTable> table;
    std::unique_ptr<call_stack_use_view> view;
};

TEST_F(StackUseView, PathsThroughARootAgainstTheStackSizes) {
    Select({"f"});
    const QImage before = Grab("call_stack_use_view-before.png");
    // Ink only inside the button.
    const QRect buttonBox(15, 10, 240, 30);
    int outside = 0;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (!buttonBox.contains(x, y) && before.pixel(x, y) != before.pixel(before.width() - 1, before.height() - 1))
                ++outside;
    EXPECT_EQ(outside, 0);

    Calculate();
    ASSERT_TRUE(view->listShown) << view->lastResult;
    EXPECT_FALSE(view->button->isVisible());
    EXPECT_EQ(frame.ready, 1);
    ASSERT_EQ(view->search.list.size(), 2u);
    const int top = su["main"] + 2 * su["f"] + su["g"], second = 2 * su["f"] + su["g"];
    // Each function with its gcc .su frame, as the whole-program list shows a chain.
    auto frameOf = [&](const char* n) { return su.at(n); };
    const QString mainChain = Chain({"main", "f", "g", "f"}, frameOf);
    EXPECT_EQ(view->RowTexts(0), (QStringList{"   1", QString::number(top), "4", mainChain}));
    EXPECT_EQ(view->RowTexts(1), (QStringList{"   2", QString::number(second), "3", Chain({"f", "g", "f"}, frameOf)}));
    EXPECT_EQ(view->summary[0], 2);
    EXPECT_EQ(view->summary[1], top);
    EXPECT_EQ(view->summary[2], second);
    EXPECT_EQ(view->summary[3], 4);
    EXPECT_EQ(view->summary[4], 3);

    // The first row selected: its path goes to the frame's graph.
    view->firstTree.SelectItem(view->firstTree.Core()->Data()->rowTable[0]);
    QApplication::processEvents();
    ASSERT_FALSE(frame.shown.empty());
    EXPECT_EQ(frame.shown.back().flag1, 1);
    EXPECT_EQ(frame.shown.back().flag2, 0);
    ASSERT_EQ(frame.shown.back().ids.size(), 4u);
    EXPECT_EQ(Name(frame.shown.back().ids[0]), QStringLiteral("main"));
    const QImage after = Grab("call_stack_use_view-after.png");
    const treelist::TreeListData* d = view->firstTree.Core()->Data();
    const QPoint origin = view->firstTree.Widget()->viewport()->mapTo(view.get(), QPoint(0, 0));
    auto cell = [&](int row, int column) {
        return QRect(origin.x() + d->columnEdges[column], origin.y() + int(d->headerHeight) + row * int(d->rowHeight),
                     d->columnEdges[column + 1] - d->columnEdges[column], int(d->rowHeight));
    };
    const QRect path0 = cell(0, 3), path1 = cell(1, 3);
    EXPECT_NE(after.pixel(path0.right() - 2, path0.center().y()), after.pixel(path1.right() - 2, path1.center().y()));
    int ink = 0;
    for (int y = path0.top(); y <= path0.bottom(); ++y)
        for (int x = path0.left(); x <= path0.right(); ++x) ink += qGray(after.pixel(x, y)) < 128;
    EXPECT_GT(ink, 20);
    EXPECT_GT(origin.y(), 5 * int(d->rowHeight));  // the summary's five rows above
    // The view's font has every character it shows.
    const QFont paneFont = view->firstTree.Widget()->font();
    for (const QString& text : view->RowTexts(0)) EXPECT_TRUE(NoMissingGlyph(paneFont, text)) << text.toStdString();
    const treelist::TreeListData* summary = view->firstCountTable.Core()->Data();
    ASSERT_EQ(summary->rowCount, 5u);
    for (std::uint32_t r = 0; r < summary->rowCount; ++r) {
        const QString label = QString::fromStdU16String(view->firstCountTable.Core()->DisplayText(summary->rowTable[r], 0));
        EXPECT_TRUE(NoMissingGlyph(view->firstCountTable.Widget()->font(), label)) << label.toStdString();
    }

    // Copies: the whole row with the whole chain.
    view->firstTree.Widget()->setFocus();
    const QString row = view->CopySelection(true);
    EXPECT_EQ(row, QStringLiteral("\"   1\"\t\"%1\"\t\"4\"\t\"%2\"").arg(top).arg(mainChain));

    // The same root keeps the list; another brings the button back.
    Select({"f"});
    EXPECT_TRUE(view->listShown);
    Select({"main"});
    EXPECT_FALSE(view->listShown);
    EXPECT_TRUE(view->button->isVisible());
    EXPECT_TRUE(view->button->isEnabled());

    // Root main: main→f→g→f first, then the paths in descending sums.
    Calculate();
    ASSERT_TRUE(view->listShown);
    EXPECT_EQ(view->RowTexts(0)[3], mainChain);
    for (std::size_t r = 1; r < view->search.list.size(); ++r)
        EXPECT_GE(view->search.list[r - 1].stackSum, view->search.list[r].stackSum);
}

TEST_F(StackUseView, ThePartialGraphsLevelsBoundThePaths) {
    // No caller level: the paths start at the root.
    Select({"f"}, true, 0, -1);
    Calculate();
    ASSERT_TRUE(view->listShown) << view->lastResult;
    EXPECT_EQ(view->callerLimit, 0);
    EXPECT_EQ(view->calleeLimit, -1);
    ASSERT_EQ(view->search.list.size(), 1u);
    EXPECT_EQ(view->RowTexts(0).last(), Chain({"f", "g", "f"}, [&](const char* n) { return su.at(n); }));
}

TEST_F(StackUseView, ClicksAndTheContextMenuOfTheList) {
    int dialogs = 0, kind = -1;
    view->reportDialog = [&](QWidget* parent, bool wholeGraph, int k) { dialogs += parent == view.get() && !wholeGraph, kind = k; };
    Select({"main"});
    Calculate();
    ASSERT_TRUE(view->listShown);
    ASSERT_GE(view->search.list.size(), 3u);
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

    // A click selects and shows the row's path; again on the shown row, nothing more.
    frame.shown.clear();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(1, 1));
    ASSERT_EQ(frame.shown.size(), 1u);
    EXPECT_EQ(frame.shown.back().ids, pathOf(1));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(1, 2));
    EXPECT_EQ(frame.shown.size(), 1u);

    // A right click selects without showing; the menu is the real one, its report items open the dialog.
    QStringList seen;
    PickFromMenu({32998u}, &seen);
    QTest::mouseClick(viewport, Qt::RightButton, {}, cellCentre(2, 1));
    PumpUntil([&] { return !seen.isEmpty() && !QApplication::activePopupWidget(); });
    PumpQueued();
    EXPECT_EQ(frame.shown.size(), 1u);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("コピー"), QStringLiteral("全パス帳票出力(&A)"),
                                 QStringLiteral("選択パスのみ帳票出力(&S)"), QStringLiteral("全パターン帳票出力(&P)")}));
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(kind, 1);
    for (unsigned command : {32997u, 32999u}) {
        PickFromMenu({command});
        QTest::mouseClick(viewport, Qt::RightButton, {}, cellCentre(2, 1));
        PumpUntil([&] { return kind == int(command - 32997); });
        EXPECT_EQ(kind, int(command - 32997));
    }
    EXPECT_EQ(dialogs, 3);
    // The selected row not shown: a press on it shows it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(2, 1));
    ASSERT_EQ(frame.shown.size(), 2u);
    EXPECT_EQ(frame.shown.back().ids, pathOf(2));

    // The copies through the menu: the clicked cell, the whole row with the whole chain.
    QApplication::clipboard()->clear();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cellCentre(2, 2));
    EXPECT_EQ(frame.shown.size(), 2u);
    PickFromMenu({"コピー", 32967u});
    QTest::mouseClick(viewport, Qt::RightButton, {}, cellCentre(2, 2));
    PumpUntil([&] { return QApplication::clipboard()->text() == view->RowTexts(2)[2]; });
    EXPECT_EQ(QApplication::clipboard()->text(), view->RowTexts(2)[2]);
    PickFromMenu({"コピー", 32931u});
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
    HoldingFrame holder(view.get(), 700, 420);
    Select({"main"});
    Calculate();
    ASSERT_TRUE(view->listShown);
    const treelist::TreeListData* d = view->firstTree.Core()->Data();
    const QPoint cell((d->columnEdges[1] + d->columnEdges[2]) / 2, int(d->headerHeight) + int(d->rowHeight) / 2);
    auto* list = view->firstTree.Widget();
    const int& arrivals = holder.focusArrivals;
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, cell);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(arrivals, 1);
    EXPECT_TRUE(list->hasFocus());  // the list takes it back as it handles the press
    // The right button leaves the frame alone.
    PickFromMenu({99999u});  // matches nothing: closes the menu
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, cell);
    // The menu closed, whatever it queued delivered: the frame was not told.
    PumpUntil([&] { return !QApplication::activePopupWidget() && QApplication::activeWindow() == list->window(); });
    PumpQueued();
    EXPECT_EQ(arrivals, 1);

    QApplication::clipboard()->setText(QStringLiteral("before"));
    view->setFocus();
    EXPECT_TRUE(view->CopySelection(true).isEmpty());
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    list->setFocus();
    EXPECT_TRUE(view->CopySelection(true).startsWith(QStringLiteral("\"   1\"\t")));
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith(QStringLiteral("\"   1\"\t")));
}

TEST_F(StackUseView, X86BuildAgainstItsStackSizes) {
    ZPManager::Instance().Analysed().Close();
    ResetZpProgramGlobalsForTest();
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    b1.Open(std::string(QUARRIN_FIXTURES) + "/chains/x86_64/v1/chains.elf");
    b1.StartAnalysis(false);
    table = std::make_unique<CCallGraphTable>();
    ASSERT_EQ(table->BuildCallGraph(false), 0);
    // The sizes the x86-64 analyser gave the functions.
    auto size = [&](const char* fn) { return Named(fn)->stackSize; };
    ASSERT_GT(size("g"), 0);
    Select({"f"});
    Calculate();
    ASSERT_TRUE(view->listShown) << view->lastResult;
    EXPECT_EQ(view->RowTexts(0), (QStringList{"   1", QString::number(size("main") + 2 * size("f") + size("g")), "4",
                                              Chain({"main", "f", "g", "f"}, size)}));
    EXPECT_EQ(view->RowTexts(1)[1], QString::number(2 * size("f") + size("g")));
}

TEST_F(StackUseView, VariableRootCountsNoFunction) {
    Select({"s"});
    Calculate();
    ASSERT_TRUE(view->listShown) << view->lastResult;
    ASSERT_FALSE(view->search.list.empty());
    for (std::size_t r = 0; r < view->search.list.size(); ++r) {
        CallStackPath p;
        ASSERT_TRUE(view->search.GetPathNodes(r, p));
        EXPECT_EQ(view->RowTexts(r)[2], QString::number(qsizetype(p.ids.size()) - 1)) << r;
    }
    std::int32_t most = 0;
    for (const auto& e : view->search.list) most = std::max(most, e.nodeSum);
    EXPECT_EQ(view->summary[3], most - 1);
}

TEST_F(StackUseView, DecliningTheQuestionEmptiesTheListSilently) {
    Select({"main"});
    view->search.questionThreshold = 1;
    SetMessageBoxHook([this](const QString& text, unsigned) { return boxes << text, ZEP_IDCANCEL; });
    Calculate();
    EXPECT_EQ(view->lastResult, 3);
    EXPECT_FALSE(view->listShown);
    EXPECT_TRUE(view->search.list.empty());
    ASSERT_EQ(boxes.size(), 1);  // the question only, no failure message
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("1000万")));
    EXPECT_EQ(frame.closed, 0);
}

TEST_F(StackUseView, NothingToCalculate) {
    // Two ids without a root.
    Select({"f", "g"}, false);
    Calculate();
    EXPECT_FALSE(view->listShown);
    EXPECT_TRUE(view->button->isEnabled());
    // The chains through a function do not wait for its callee paths to be listed.
    frame.calleesListed = false;
    Select({"f"});
    Calculate();
    EXPECT_TRUE(view->listShown) << "the stack search must run while the callee list is still being made";
}

TEST_F(StackUseView, FlaggedRootOfAComparisonIsDoneWithoutRows) {
    Select({"f"});
    Calculate();
    ASSERT_TRUE(view->listShown);
    Select({"g"});
    Named("g")->flags |= 0x2000;
    ProjectMode = ZEP_MODE_COMPARE;
    Calculate();
    ProjectMode = ZEP_MODE_ANALYZE;
    EXPECT_TRUE(view->listShown);
    EXPECT_FALSE(view->button->isVisible());
    EXPECT_EQ(view->firstTree.Send(treelist::TVM_GETCOUNT), 0);
    for (std::int64_t v : view->summary) EXPECT_EQ(v, 0);
}

TEST_F(StackUseView, ReportOfTheList) {
    Select({"main"});
    Calculate();
    ASSERT_TRUE(view->listShown);
    ZEPNotify_TagCloudSelectParam options;
    options.imageRows = 0;
    const QString folder = QString::fromStdString((dir_ / "report").string());
    ASSERT_TRUE(view->WriteStackUseReport(options, {}, false, folder, -1));
    const std::string page = platform::ReadFileWhole(dir_ / "report/ReportStackUsePart.html");
    EXPECT_NE(page.find("<tr><td>1</td><td>" + std::to_string(su["main"] + 2 * su["f"] + su["g"]) + "</td><td>4</td>"),
              std::string::npos);
    ASSERT_TRUE(view->WriteStackUseReport(options, {}, true, folder, 1));
    const std::string one = platform::ReadFileWhole(dir_ / "report/ReportStackUsePart.html");
    EXPECT_NE(one.find("<tr><td>2</td>"), std::string::npos);
    EXPECT_EQ(one.find("<tr><td>1</td>"), std::string::npos);
}

TEST_F(StackUseView, ProjectCopyIsListedWithoutSearching) {
    Select({"main"});
    Calculate();
    ASSERT_TRUE(view->listShown);
    const auto rows = view->search.list.size();
    std::any none;
    fs::create_directories(dir_ / "project");
    view->OnZEPNotify(ZEPNotifyID(26), none);
    EXPECT_TRUE(fs::exists(dir_ / "project/影響グラフ/stackpath_both"));

    // Reopened: the restored list, even with the graph's links gone.
    view = std::make_unique<call_stack_use_view>();
    view->hostFrame = &frame;
    view->OnInitialUpdate();
    view->reviewEnabled = true;
    ProjectManager::Instance().SetOptionForTest(132, 1, 0, "4.0");
    for (auto& [k, n] : table->MainGraph()->nodes) n->callers.clear(), n->callees.clear();
    Select({"main"});
    EXPECT_TRUE(view->listShown);
    EXPECT_EQ(view->search.list.size(), rows);
    EXPECT_EQ(view->RowTexts(0)[3], Chain({"main", "f", "g", "f"}, [&](const char* n) { return su.at(n); }));
}

// A damaged index in the project copy: the user is told its name, the
// restored project searches the paths again, and the save keeps the copy's
// files aside before it writes new ones.
TEST_F(StackUseView, DamagedProjectCopyIsSearchedAgainAndKeptAside) {
    Select({"main"});
    Calculate();
    ASSERT_TRUE(view->listShown);
    const auto rows = view->search.list.size();
    const QString first = view->RowTexts(0)[3];
    std::any none;
    fs::create_directories(dir_ / "project");
    view->OnZEPNotify(ZEPNotifyID(26), none);
    const fs::path copy = dir_ / "project/影響グラフ";
    platform::WriteFileAtomic(copy / "idx_prev", "22 serialization::archive 19 damaged");

    ForgetDamagedProjectFiles();
    OutputLines output;
    view = std::make_unique<call_stack_use_view>();
    view->hostFrame = &frame;
    view->OnInitialUpdate();
    view->reviewEnabled = true;
    ProjectManager::Instance().SetOptionForTest(132, 1, 0, "4.0");
    Select({"main"});
    QApplication::processEvents();
    EXPECT_TRUE(std::any_of(output.lines.begin(), output.lines.end(), [](const std::string& l) {
        return l.find("idx_prev could not be read") != std::string::npos;
    }));
    ASSERT_TRUE(view->listShown);
    EXPECT_EQ(view->search.list.size(), rows);
    EXPECT_EQ(view->RowTexts(0)[3], first);

    view->OnZEPNotify(ZEPNotifyID(26), none);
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
    Select({"main"});
    Calculate();
    ASSERT_TRUE(view->listShown);
    // A folder holds the index's name: it cannot be replaced.
    fs::create_directories(dir_ / "project/影響グラフ/idx_next/keep");
    OutputLines output;
    std::any none;
    view->OnZEPNotify(ZEPNotifyID(26), none);
    QApplication::processEvents();
    const std::string line =
        "1 <call_stack_use_view::ProjectSave()> Serialize error fileAr=" + (dir_ / "project/影響グラフ/idx_next").string();
    EXPECT_NE(std::find(output.lines.begin(), output.lines.end(), line), output.lines.end());
    EXPECT_TRUE(fs::exists(dir_ / "project/影響グラフ/idx_next/keep"));
    EXPECT_TRUE(fs::exists(dir_ / "project/影響グラフ/stackpath_both"));
}

TEST_F(StackUseView, PathFileUnreadableDuringTheJoin) {
    Select({"f"});
    Calculate();
    ASSERT_TRUE(view->listShown) << view->lastResult;
    const std::size_t callerHalves = view->search.prev.index.size();
    ASSERT_GT(callerHalves, 0u);
    Select({"main"});
    Select({"f"});
    // The question comes with the first callee half, once the caller halves are on disk:
    // the answer takes the callers' file away, as if another program had.
    view->search.questionThreshold = callerHalves + 1;
    int truncated = 0;
    SetMessageBoxHook([&](const QString& text, unsigned) {
        boxes << text;
        for (const auto& e : fs::recursive_directory_iterator(dir_ / "work"))
            if (e.path().filename() == "0.stackpath_prev") fs::resize_file(e.path(), 0), ++truncated;
        return ZEP_IDOK;
    });
    boxes.clear();
    Calculate();
    EXPECT_GT(truncated, 0);
    EXPECT_EQ(view->lastResult, -1);
    EXPECT_FALSE(view->listShown);
    EXPECT_TRUE(view->search.list.empty());
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_EQ(boxes[1], LoadTermString(73));
    EXPECT_EQ(frame.closed, 1);
    // A smaller graph around the same root is asked for (dropped: no call graph view here).
    EXPECT_EQ(view->smallerGraph.rootId, Named("f")->key);
    EXPECT_EQ(view->smallerGraph.callerLimit, view->search.deepest[0] - 1);
    EXPECT_EQ(view->smallerGraph.calleeLimit, view->search.deepest[1] - 1);
}

TEST_F(StackUseView, ComparisonOfTwoBuildsTakesTheSecondBuildsSizes) {
    view.reset();
    table.reset();
    ZPManager::Instance().Analysed().Close();
    ResetZpProgramGlobalsForTest();
    CCallGraphTable::ResetProcessStateForTest();
    ProjectMode = ZEP_MODE_COMPARE;
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    b1.Open(std::string(QUARRIN_FIXTURES) + "/chains/thumb/v1/chains.elf");
    b1.StartAnalysis(false);
    const fs::path copy = dir_ / "chains-v2.elf";
    fs::copy_file(fs::path(QUARRIN_FIXTURES) / "chains/thumb/v2/chains.elf", copy);
    CZpParam param;
    param.partner = &b1;
    CZpProgram& b2 = ZPManager::Instance().Comparison();
    b2.Open(copy.string(), &param);
    b2.StartAnalysis(false);
    table = std::make_unique<CCallGraphTable>();
    ASSERT_EQ(table->BuildCompareCallGraph(false), 0);
    const auto su2 = StackSizes(fs::path(QUARRIN_FIXTURES) / "chains/thumb/v2");
    ASSERT_NE(su2.at("g"), su.at("g"));
    view = std::make_unique<call_stack_use_view>();
    view->hostFrame = &frame;
    view->OnInitialUpdate();
    Select({"main"});
    Calculate();
    ProjectMode = ZEP_MODE_ANALYZE;
    ASSERT_TRUE(view->listShown) << view->lastResult;
    EXPECT_EQ(view->RowTexts(0), (QStringList{"   1", QString::number(su2.at("main") + 2 * su2.at("f") + su2.at("g")),
                                              "4", Chain({"main", "f", "g", "f"}, [&](const char* n) { return su2.at(n); })}));
    bool throughK = false;
    for (std::size_t r = 0; r < view->search.list.size(); ++r) {
        const QString names = view->RowTexts(r)[3];
        EXPECT_FALSE(names.contains(QStringLiteral("→h("))) << names.toStdString();
        throughK = throughK || names.contains(QStringLiteral("→k("));
        if (r > 0) {
            EXPECT_LE(view->RowTexts(r)[1].toInt(), view->RowTexts(r - 1)[1].toInt()) << r;
        }
    }
    EXPECT_TRUE(throughK);
    view.reset();
    ZPManager::Instance().Comparison().Close();
}

}  // namespace
