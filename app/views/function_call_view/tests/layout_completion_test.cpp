/*
 * Runs the call graph view's layout exchange through to its end with a real layout program and
 * checks what is left on disk, in the view and in the frame's message log. A request goes out from
 * the view or the table, the reply comes back as a window message through the event loop, and the
 * fixture pumps that loop until the counting view has recorded the reply. The view's current,
 * initial and filtered layout files are shared state, so they are deleted before each test. The
 * later tests hand the view small binary state files and check which keys it takes over from them.
 */
#include "views/function_call_view/function_call_view.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <chrono>
#include <fstream>
#include <thread>

#include "callgraph/tests/table_fixture.h"
#include "framework/term_strings.h"
#include "platform/archive.h"
#include "platform/temp.h"
#include "controls/main_frm_helpers.h"
#include "view_fixture.h"
#include "callgraph/relation_kinds.h"

namespace {

using Clock = std::chrono::steady_clock;

// Stands where the main frame would be, in the table's hooks, and keeps the message numbers in
// order of arrival. Returning true reports each one as handled.
class FrameProbe : public QObject, public ZepWndMsgReceiver {
public:
    bool OnWndMsg(unsigned message, std::uintptr_t, std::intptr_t, std::intptr_t*) override {
        messages.push_back(message);
        return true;
    }
    std::vector<unsigned> messages;
};

// Counts the replies the view handles.
class CountingView : public function_call_view {
public:
    using function_call_view::function_call_view;
    // The number is recorded before the base class runs, so a reply that the view then ignores is
    // counted too.
    bool OnWndMsg(unsigned m, std::uintptr_t w, std::intptr_t l, std::intptr_t* r) override {
        handled.push_back(m);
        return function_call_view::OnWndMsg(m, w, l, r);
    }
    std::vector<unsigned> handled;
};

// A file that cannot be opened reads as an empty string, so two missing files compare equal. A
// test that compares files should first know that one of them has content.
std::string Bytes(const QString& path) {
    std::ifstream f(path.toStdString(), std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

void Put(const QString& path, const std::string& b) {
    std::ofstream f(path.toStdString(), std::ios::binary | std::ios::trunc);
    f << b;
}

class LayoutCompletion : public TableTest {
protected:
    void SetUp() override {
        ViewTestApp();
        TableTest::SetUp();
        table->layoutSettings.program = std::string(QUARRIN_BIN_DIR) + "/vq";
        table->layoutSettings.output = [](int, const std::string&) {};
        table->hooks.frame = &frame;
        project = QString::fromStdString((folder.path() / "proj").string());
        QDir().mkpath(project);
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, project);
        view = std::make_unique<CountingView>(table.get());
        // The paths come from the view, so it has to exist first. A file left by an earlier test
        // would make the view look as if it had a layout already.
        for (const QString& p : {view->initLayoutPath(), view->currentLayoutPath(), view->filteredLayoutPath()})
            QFile::remove(p);
        b1.Add(1, 14, "main", 40);
        b1.Add(2, 14, "tick", 12);
        b1.Add(3, 14, "helper", 8);
        b1.functions = {b1.nodes[1], b1.nodes[2], b1.nodes[3]};
        b1.Record(kCall, 1, 2);
        b1.Record(kCall, 2, 3);
        b1.Record(kCall, 1, 3);
    }
    void TearDown() override {
        // The view was built on the table's pointer, so it goes before the base class takes its
        // turn.
        view.reset();
        TableTest::TearDown();
    }
    // Running out of time is no failure here: the function just returns. Callers therefore check
    // the count again afterwards, with ASSERT where the rest depends on it.
    void PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
        const auto until = Clock::now() + limit;
        while (Clock::now() < until && !done()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    int Handled(unsigned m) const { return static_cast<int>(std::count(view->handled.begin(), view->handled.end(), m)); }
    QString ProjectLayout() const { return project + "/proj.callgraph-layout"; }

    platform::TempFolder folder{"fcv-"};
    QString project;
    FrameProbe frame;
    std::unique_ptr<CountingView> view;
};

}  // namespace

TEST_F(LayoutCompletion, SavedProjectLayoutIsCopiedAndLoadedWithoutAProcess) {
    table->BuildCallGraph(false);
    int x = 400;
    // x is raised before it is assigned, so the nodes get 500, 600 and 700 in map order.
    for (auto& [k, n] : G().nodes) n->x = (x += 100), n->y = 70;
    ASSERT_EQ(table->Save(ProjectLayout()), 0);
    // Cleared after saving, so that the positions in memory differ from those in the project's
    // file.
    for (auto& [k, n] : G().nodes) n->x = n->y = 0;
    ASSERT_EQ(view->OnZEPMessageLoadLayout(0, 0), 0);
    // Nothing is waiting for the layout program: the saved file alone answers the request.
    EXPECT_EQ(table->LayoutRequestCount(), 0u);
    EXPECT_EQ(Bytes(view->currentLayoutPath()), Bytes(ProjectLayout()));
    EXPECT_EQ(Bytes(view->initLayoutPath()), Bytes(ProjectLayout()));
    EXPECT_TRUE(view->initialSaved);
    PumpUntil([&] { return Handled(ZEP_WM_LAYOUT_LOAD_FINISHED) == 1; });
    ASSERT_EQ(Handled(ZEP_WM_LAYOUT_LOAD_FINISHED), 1);
    EXPECT_TRUE(view->graphPresent);
    // Centred on the focus node (the one with most links: main).
    const CGraphNode* focus = G().focusNode;
    ASSERT_EQ(focus, Node("main"));
    // This scroll brings the graph point x + 100 to client position 400. With x = 500 and zoom 1
    // it is 400 - 600 = -200.
    EXPECT_EQ(view->scrollX, static_cast<int>(400 - (focus->x + 100) * view->zoom));
    EXPECT_EQ(view->scrollY, static_cast<int>(300 - (focus->y + 100) * view->zoom));
}

TEST_F(LayoutCompletion, FirstLayoutWritesBothFilesAndASecondOnlyTheCurrentOne) {
    // With the filter on, the first layout also writes the filtered file, which is compared below.
    view->filterOn = true;
    ASSERT_EQ(view->OnZEPMessageLoadLayout(0, 0), 0);
    PumpUntil([&] { return Handled(ZEP_WM_LAYOUT_FINISHED) == 1; });
    ASSERT_EQ(Handled(ZEP_WM_LAYOUT_FINISHED), 1);
    EXPECT_EQ(table->LayoutRequestCount(), 0u);  // the reply ended the exchange
    const std::string first = Bytes(view->currentLayoutPath());
    // Guards the two comparisons that follow, which would also hold if none of the files had been
    // written.
    ASSERT_GT(first.size(), 64u);
    EXPECT_EQ(Bytes(view->initLayoutPath()), first);
    EXPECT_EQ(Bytes(view->filteredLayoutPath()), first);
    EXPECT_EQ(frame.messages, (std::vector<unsigned>{ZEP_WM_FRAME_LAYOUT_END}));

    // Marker texts take the place of both files, so any write by the second layout would show.
    Put(view->initLayoutPath(), "initial");
    Put(view->filteredLayoutPath(), "filtered");
    ASSERT_EQ(view->BuildAndLayout(false), 0);
    PumpUntil([&] { return Handled(ZEP_WM_LAYOUT_FINISHED) == 2; });
    ASSERT_EQ(Handled(ZEP_WM_LAYOUT_FINISHED), 2);
    EXPECT_EQ(Bytes(view->initLayoutPath()), "initial");
    EXPECT_EQ(Bytes(view->filteredLayoutPath()), "filtered");
}

TEST_F(LayoutCompletion, BrokenProjectLayoutIsReportedThenTheGraphIsLaidOut) {
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end.
    Put(ProjectLayout(), std::string("\x00\x08\x09\x01\x08", 5));
    // The broken file does not make the call fail: it still returns 0, and the graph gets its
    // positions from a layout run, which answers with the finished message and not the load
    // message.
    ASSERT_EQ(view->OnZEPMessageLoadLayout(0, 0), 0);
    EXPECT_TRUE(Logged("[function_call_view] OnZEPMessageLoadLayout Load error code=-1"));
    PumpUntil([&] { return Handled(ZEP_WM_LAYOUT_FINISHED) == 1; });
    EXPECT_EQ(Handled(ZEP_WM_LAYOUT_FINISHED), 1);
    EXPECT_EQ(Handled(ZEP_WM_LAYOUT_LOAD_FINISHED), 0);
}

TEST_F(LayoutCompletion, LayoutErrorIsLoggedAndClosesTheProgressDialog) {
    std::intptr_t result = -1;
    // The error code travels in the second argument, here 2, and turns up in the log line. The
    // frame must hear of the end after a failure as well, or its progress display would stay open.
    ASSERT_TRUE(view->OnWndMsg(ZEP_WM_LAYOUT_ERROR, 2, 0, &result));
    EXPECT_TRUE(Logged("[function_call_view] errCode=2 " + LoadResString(61318).toStdString()));
    EXPECT_EQ(frame.messages, (std::vector<unsigned>{ZEP_WM_FRAME_LAYOUT_END}));
    EXPECT_TRUE(view->firstLayoutReported);
    // The pane says what happened; no log is written unless asked for.
    EXPECT_NE(view->m_strLayoutFailure.indexOf(QLatin1String("vq")), -1) << view->m_strLayoutFailure.toStdString();
    EXPECT_EQ(view->m_strLayoutFailure.indexOf(QLatin1String("log")), -1) << view->m_strLayoutFailure.toStdString();
}

TEST_F(LayoutCompletion, ComparedTextGraphsLaidOutTwiceInARow) {
    CGraphAttribute text;
    text.newNode(1)->refCount = 3;
    text.newNode(2)->refCount = 3;
    for (int round = 1; round <= 2; ++round) {
        // Both rounds use the same request number and the same graph, so the second is accepted
        // only if the first left nothing behind. The reply message is chosen by the caller, and
        // its count grows by one each round.
        ASSERT_EQ(table->exeVQProcess(77, &text, view.get(), ZEP_WM_LAYOUT_LOAD_FINISHED), 0) << round;
        PumpUntil([&] { return Handled(ZEP_WM_LAYOUT_LOAD_FINISHED) == round; });
        EXPECT_EQ(table->LayoutRequestCount(), 0u) << round;
    }
}

TEST_F(LayoutCompletion, LateReplyOfAForcedExchangeIsIgnored) {
    view->initialSaved = true;
    // 12345 belongs to no exchange the table has started. The message still counts as handled, but
    // neither the view's state nor the frame changes.
    ASSERT_TRUE(view->OnWndMsg(ZEP_WM_LAYOUT_FINISHED, 0, 12345, nullptr));
    EXPECT_FALSE(view->graphPresent);
    EXPECT_TRUE(frame.messages.empty());
}

namespace {

// Builds a state file: a 32-bit version, then the 32-bit list lengths together, then the 64-bit
// ids of the lists one after another. Lengths and ids are not matched, so a test can promise more
// than it writes.
std::string StateFile(std::uint32_t version, std::vector<std::uint32_t> counts, std::vector<std::uint64_t> ids) {
    platform::ArchiveWriter w;
    w.U32(version);
    for (auto n : counts) w.U32(n);
    for (auto id : ids) w.U64(id);
    return w.bytes();
}

}  // namespace

TEST_F(LayoutCompletion, RestoredStateConvertsOldIdsAndSkipsWhatIsNotShown) {
    b2.Add(22, 14, "only2");
    b1.Add(4, 19, "g_var");
    table->BuildCallGraph(false);
    CGraphNode* only2 = G().newNode(NameIdOf("only2"));
    only2->kind = 0;
    CGraphNode* var = G().newNode(NameIdOf("g_var"));
    var->kind = 1;
    view->hideVariables = true;
    const QString info = project + "/proj.callgraph2-info";
    // Version 1: symbol ids, through build 1's names and then build 2's.
    Put(info, StateFile(1, {0, 0, 4}, {2, 22, 4, 999}));
    EXPECT_EQ(view->RestoreViewState(info), 1);
    // Of the four ids, 2 is tick in build 1 and 22 is found in build 2. 4 is g_var, left out
    // because variables are hidden, and 999 belongs to neither build. The first one kept becomes
    // the find position.
    EXPECT_EQ(view->selectedKeys, (std::vector<std::uint64_t>{NameIdOf("tick"), NameIdOf("only2")}));
    EXPECT_EQ(G().findPosition, NameIdOf("tick"));
    EXPECT_TRUE(Node("tick")->flags & CGraphNode::kSelected);
    EXPECT_FALSE(var->flags & CGraphNode::kSelected);
    EXPECT_EQ(view->restoreState, 0);

    // Version 2 keys; a file cut inside the first list stops cleanly.
    view->selectedKeys.clear();
    std::string cut = StateFile(2, {3, 0, 2}, {NameIdOf("main"), NameIdOf("helper")});
    // The full file has 16 bytes of header and 16 of ids. With 29 left, main is whole and helper
    // has 5 of its 8 bytes, so the first list ends after one of its three promised keys.
    cut.resize(cut.size() - 3);
    Put(info, cut);
    EXPECT_EQ(view->RestoreViewState(info), 0);
    EXPECT_EQ(view->partialGraphKeys, (std::vector<std::uint64_t>{NameIdOf("main")}));
    EXPECT_EQ(view->restoreState, 3);
    EXPECT_TRUE(view->selectedKeys.empty());

    // An unknown version, a missing file.
    for (const std::string& bytes : {StateFile(3, {0, 0, 1}, {NameIdOf("main")}), std::string("\x01\x00", 2)}) {
        // Reset each time, so that the 0 below must have been written by this call. The second
        // sample has two bytes, too few even for the version.
        view->restoreState = -1;
        Put(info, bytes);
        EXPECT_EQ(view->RestoreViewState(info), 0);
        EXPECT_EQ(view->restoreState, 0);
    }
    view->restoreState = -1;
    EXPECT_EQ(view->RestoreViewState(project + "/missing.callgraph2-info"), 0);
    EXPECT_EQ(view->restoreState, 0);
}

TEST_F(LayoutCompletion, ImpactLayoutFilesBesideTheStateReplaceTheWorkFolders) {
    const QDir work(GetProcessTempFolder());
    Put(work.filePath("old.cgl"), "old");
    Put(project + "/a.cgl", "a");
    Put(project + "/b.cgl", "b");
    const QString info = project + "/proj.callgraph2-info";
    // The lists are empty, so the .cgl files are what this restore has to bring in.
    Put(info, StateFile(2, {0, 0, 0}, {}));
    EXPECT_EQ(view->RestoreViewState(info), 0);
    EXPECT_FALSE(QFile::exists(work.filePath("old.cgl")));
    EXPECT_EQ(Bytes(work.filePath("a.cgl")), "a");
    EXPECT_EQ(Bytes(work.filePath("b.cgl")), "b");
    // The work folder belongs to the process and not to this test, so the copies would be seen by
    // later tests.
    QFile::remove(work.filePath("a.cgl"));
    QFile::remove(work.filePath("b.cgl"));
}
