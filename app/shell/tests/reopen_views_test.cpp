// The reopen of a saved one-build project makes the saved layout's views
// while the open's thread loads the program, and a one-build create makes
// its views while the file is read: through the real program, what the
// frame holds while the load runs, after it, and after a load that fails.
#include "real_program.h"

#include "callgraph/callgraph_table.h"
#include "shell/quarrin_parts.h"
#include "shell/project_lifecycle.h"

#include "app/project/tests/dialog_driver.h"
#include "core/view_state.h"
#include "core/zep_view.h"
#include "framework/term_strings.h"
#include "project/project_manager.h"
#include "project/proj_new_dlg.h"
#include "project/project_open_threads.h"
#include "views/function_call_view/view.h"
#include "views/lists/function_view.h"
#include "controls/progress_dialog.h"
#include "zp_error.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace {

// The real open, with build 1's load held until the GUI thread has looked at
// the frame (or a deadline passed); a failing load throws after the look.
class HeldLoad : public ProjectOpenEnvironment {
public:
    HeldLoad() { SetProjectOpenEnvironment(this); }
    ~HeldLoad() override { SetProjectOpenEnvironment(nullptr); }
    void StartAnalysis(int build, bool load) override {
        if (build == 1) {
            loading = true;
            std::unique_lock<std::mutex> lock(m_mutex);
            held = m_looked.wait_for(lock, std::chrono::seconds(30), [this] { return looked; });
            if (holdUntilReleased) m_looked.wait_for(lock, std::chrono::seconds(30), [this] { return released; });
            lock.unlock();
            loading = false;
            if (fail) throw ShellFailure();
        }
        if (build == 2 && failBuild2) throw ShellFailure();
        ProjectOpenEnvironment::StartAnalysis(build, load);
    }
    void Looked() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            looked = true;
        }
        m_looked.notify_all();
    }
    void Release() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            released = true;
        }
        m_looked.notify_all();
    }
    struct ShellFailure : ZEPException {
        std::u16string GetErrorText(int) const override { return u"load failed"; }
    };
    std::atomic<bool> loading{false};
    bool held = false;
    bool fail = false;
    bool failBuild2 = false;
    bool holdUntilReleased = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_looked;
    bool looked = false;
    bool released = false;
};

// What the frame held when its first view came while the load was held.
struct Look {
    bool whileLoading = false;
    bool paintsHeld = false;
    bool onTheGuiThread = true;
    QString folder;
    std::set<int> views;
};

std::set<int> ViewObservers() {
    std::set<int> ids;
    ZEPSubject::Instance().ForEachObserver([&](ZEPObserver& o) {
        if (dynamic_cast<ZEPViewObserver*>(&o)) ids.insert(o.GetObserverID());
    });
    return ids;
}

class ReopenViews : public RealProgramTest {
protected:
    // A project of the firmware fixture with its symbol database, saved with
    // its layout, and the program started again.
    QString SavedProject(const char* object = "firmware/firmware.elf") {
        ProjectManager::Instance().SetOption(opt::kSaveSymbolAnalysis, QStringLiteral("True"));
        std::string why;
        EXPECT_EQ(OpenNewProject("p", object, "", &why), 0) << why;
        WaitForTheOpenGraph();
        EXPECT_EQ(frame->SaveProject(), 0);
        RestartProgram();
        return dir.filePath(QStringLiteral("p"));
    }
    // Opens the folder with the load held.
    int OpenHeld(const QString& folder, HeldLoad& held, Look& look) {
        return Held(held, look, [&] { return frame->OpenProject(folder); });
    }
    // Runs open with the frame looked at as soon as a view is there while
    // build 1's load is held; then runs after the look.
    int Held(HeldLoad& held, Look& look, const std::function<int()>& open, std::function<void()> then = nullptr) {
        QTimer poll;
        poll.setInterval(2);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!held.loading.load() || frame->MdiArea()->subWindowList().isEmpty()) return;
            poll.stop();
            look.whileLoading = held.loading.load();
            look.paintsHeld = !frame->updatesEnabled();
            look.views = ViewObservers();
            look.folder = ProjectManager::Instance().GetOption(opt::kProjectFolder);
            for (ZepFrame* zf : frame->findChildren<ZepFrame*>())
                if (zf->thread() != QApplication::instance()->thread()) look.onTheGuiThread = false;
            held.Looked();
            if (then) then();
        });
        poll.start();
        const int result = open();
        poll.stop();
        held.Looked();
        held.Release();
        return result;
    }
    // Each view's kind once in the frame's windows.
    void ExpectEachViewOnce() {
        std::set<int> kinds;
        for (QMdiSubWindow* child : frame->MdiArea()->subWindowList())
            if (auto* zf = qobject_cast<ZepFrame*>(child->widget()))
                if (ZEPViewObserver* o = dynamic_cast<ZEPViewObserver*>(zf->View()))
                    EXPECT_TRUE(kinds.insert(o->GetObserverID()).second) << "view " << o->GetObserverID() << " twice";
    }
};

TEST_F(ReopenViews, TheLayoutsViewsAreMadeWhileTheProgramLoadsAndFilledAfter) {
    const QString folder = SavedProject();
    // The views of an open made in the old order, for the same project.
    std::set<int> before;
    {
        ASSERT_EQ(frame->OpenProject(folder), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
        WaitForTheOpenGraph();
        before = ViewObservers();
        RestartProgram();
    }
    ASSERT_FALSE(before.empty());

    HeldLoad held;
    Look look;
    ASSERT_EQ(OpenHeld(folder, held, look), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    EXPECT_TRUE(held.held) << "no view came while build 1 loaded";
    EXPECT_TRUE(look.whileLoading);
    EXPECT_TRUE(look.paintsHeld) << "the frame painted its views while the program loaded";
    EXPECT_EQ(look.views, before) << "the views made while loading are not the layout's";
    WaitForTheOpenGraph();
    EXPECT_TRUE(frame->updatesEnabled());
    EXPECT_EQ(ViewObservers(), before);
    // Filled once the load was done: the call graph has the program's nodes.
    auto* graph = frame->findChild<FunctionCallViewWindow*>();
    ASSERT_NE(graph, nullptr);
    CGraphAttribute* g = graph->View().GetGraphAttribute();
    ASSERT_NE(g, nullptr);
    EXPECT_FALSE(g->nodes.empty());
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_ANALYZE);
}

TEST_F(ReopenViews, AFailedLoadTakesTheViewsItMadeAwayAndTheNextOpenMakesThemOnce) {
    const QString folder = SavedProject();
    {
        HeldLoad held;
        held.fail = true;
        Look look;
        // The dialog stays for the user after a failure: it is answered with cancel.
        apptest::ModalDriver driver;
        driver.When<CProjNewDlg>([this](CProjNewDlg* d) {
            QTRY_VERIFY_WITH_TIMEOUT(!boxes.empty(), 30000);
            d->reject();
        });
        EXPECT_EQ(OpenHeld(folder, held, look), -1);
        EXPECT_TRUE(held.held);
        EXPECT_FALSE(look.views.empty()) << "no view was made while the load ran";
        ASSERT_FALSE(boxes.empty());
        EXPECT_EQ(boxes[0], LoadTermString(61237)) << "the load's failure was not told";
    }
    PumpQueued();
    EXPECT_TRUE(ViewObservers().empty()) << "views of the failed open stayed";
    EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(frame->updatesEnabled()) << "the frame stays without paints";
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_NONE);

    boxes.clear();
    ASSERT_EQ(frame->OpenProject(folder), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    WaitForTheOpenGraph();
    std::set<int> kinds;
    for (QMdiSubWindow* child : frame->MdiArea()->subWindowList())
        if (auto* zf = qobject_cast<ZepFrame*>(child->widget()))
            if (ZEPViewObserver* o = dynamic_cast<ZEPViewObserver*>(zf->View()))
                EXPECT_TRUE(kinds.insert(o->GetObserverID()).second) << "view " << o->GetObserverID() << " twice";
    EXPECT_FALSE(ViewObservers().empty());
}

// The main, file and class graphs and the access table as text.
std::string TablesText() {
    CCallGraphTable* table = CCallGraphTable::Instance();
    if (!table) return "no table";
    std::ostringstream o;
    for (CGraphAttribute* g : {table->MainGraph(), table->FileGraph(), table->ClassGraph()}) {
        o << "graph\n";
        for (const auto& [key, n] : g->nodes) {
            o << key << ' ' << n->kind << ' ' << n->flags << ' ' << n->size << ' ' << n->stackSize << ' ' << n->refCount
              << ' ' << n->symbolId1 << ' ' << n->x << ',' << n->y;
            for (const NodeLink& l : n->callees) o << " >" << l.node->key << ':' << int(l.count) << ':' << int(l.flags);
            o << '\n';
        }
        for (const auto& [source, list] : g->edges)
            for (const auto& e : list->edges) o << source << "->" << e->target << ' ' << e->kinds << '\n';
    }
    for (const CGraphAttribute::CallSite& c : table->MainGraph()->callSites)
        o << c.host << ',' << c.caller << ',' << c.callee << '\n';
    std::vector<std::string> accesses;
    for (const auto& [variable, list] : TheVarAccessTable())
        for (const VarAccessEntry& e : list)
            accesses.push_back(std::to_string(variable->key) + " " + std::to_string(e.function->key) + " " +
                               std::to_string(e.kind1));
    std::sort(accesses.begin(), accesses.end());
    for (const std::string& a : accesses) o << a << '\n';
    return o.str();
}

// The call graph filled on a worker while the views are made (and the file
// graph beside the class graph) is the one an open that fills them after the
// views gives, for an ELF build and a managed one.
TEST_F(ReopenViews, TheGraphsFilledBesideTheViewsAreThoseFilledAfterThem) {
    for (const auto& c : {"firmware/firmware.elf", "cs/App.exe"}) {
        SCOPED_TRACE(c);
        const QString folder = SavedProject(c);
        SetOneBuildLoadedHook(nullptr);
        GetProjectLifecycleServices().fillCallGraphAhead = nullptr;
        ASSERT_EQ(frame->OpenProject(folder), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
        WaitForTheOpenGraph();
        PumpQueued();
        const std::string after = TablesText();
        RegisterQuarrinParts();
        ResetProjectLifecycleServices();
        RestartProgram();
        ASSERT_EQ(frame->OpenProject(folder), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
        WaitForTheOpenGraph();
        PumpQueued();
        EXPECT_FALSE(CCallGraphTable::Instance()->MainGraph()->nodes.empty());
        EXPECT_EQ(TablesText(), after);
        RestartProgram();
        QDir(folder).removeRecursively();
    }
}

// An object file of each kind and the width of its list panes' images.
const struct {
    const char* object;
    int imageWidth;
} kProgramKinds[] = {{"firmware/firmware.elf", 32}, {"cs/App.exe", 16}};

// The list panes are made before the program's kind is loaded; once the
// project is ready they hold that kind's images, as a create's do.
TEST_F(ReopenViews, TheListsTakeTheImagesOfTheProgramsKind) {
    for (const auto& c : kProgramKinds) {
        SCOPED_TRACE(c.object);
        const QString folder = SavedProject(c.object);
        ASSERT_EQ(frame->OpenProject(folder), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
        WaitForTheOpenGraph();
        auto* functions = frame->findChild<CFunctionView*>();
        ASSERT_NE(functions, nullptr);
        EXPECT_EQ(functions->PaneImageWidth(), c.imageWidth);
        RestartProgram();
        QDir(folder).removeRecursively();
    }
}

}  // namespace

namespace {

// A one-build create makes its views while its file is read, on the GUI
// thread, and those are the views filled once the reading is done.
class CreateViews : public ReopenViews {
protected:
    int CreateHeld(const QString& object, HeldLoad& held, Look& look, std::function<void()> then = nullptr,
                   const QString& object2 = QString()) {
        MakeFrame();
        return Held(
            held, look, [&] { return frame->ProjectNewCommon(QStringLiteral("p"), dir.path(), object, object2, true); },
            std::move(then));
    }
    // The next create makes its own frame.
    void EndProgramForAnotherCreate() {
        EndProgram();
        theApp().RegisterDocTemplates();
        RegisterViewFactories();
    }
};

TEST_F(CreateViews, TheViewsAreMadeWhileTheFileIsReadAndFilledAfter) {
    for (const auto& c : kProgramKinds) {
        SCOPED_TRACE(c.object);
        HeldLoad held;
        Look look;
        ASSERT_EQ(CreateHeld(Fixture(c.object), held, look), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
        EXPECT_TRUE(held.held) << "no view came while build 1 was read";
        EXPECT_TRUE(look.whileLoading);
        EXPECT_TRUE(look.paintsHeld) << "the frame painted its views while the file was read";
        EXPECT_TRUE(look.onTheGuiThread) << "a view was made off the GUI thread";
        EXPECT_EQ(look.folder, dir.filePath(QStringLiteral("p"))) << "the views saw another project's folder";
        EXPECT_FALSE(look.views.empty());
        WaitForTheOpenGraph();
        EXPECT_TRUE(frame->updatesEnabled());
        EXPECT_EQ(ViewObservers(), look.views) << "views were made again after the reading";
        ExpectEachViewOnce();
        auto* graph = frame->findChild<FunctionCallViewWindow*>();
        ASSERT_NE(graph, nullptr);
        ASSERT_NE(graph->View().GetGraphAttribute(), nullptr);
        EXPECT_FALSE(graph->View().GetGraphAttribute()->nodes.empty());
        auto* functions = frame->findChild<CFunctionView*>();
        ASSERT_NE(functions, nullptr);
        EXPECT_EQ(functions->PaneImageWidth(), c.imageWidth);
        EXPECT_EQ(ProjectMode.load(), ZEP_MODE_ANALYZE);
        EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kObjectFile1), Fixture(c.object));
        EndProgramForAnotherCreate();
        QDir(dir.filePath(QStringLiteral("p"))).removeRecursively();
    }
}

// A create that fails or is cancelled in its reading takes the views it made
// away, gives its error as before and leaves no project folder; the next
// create then makes each view once.
TEST_F(CreateViews, AFailedOrCancelledReadingLeavesNoViews) {
    // Its header whole, its sections cut off.
    const QString damaged = dir.filePath(QStringLiteral("damaged.elf"));
    {
        QFile in(Fixture("firmware/firmware.elf"));
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(damaged);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.read(in.size() / 3));
    }
    enum class Way { Damaged, Missing, Failed, Cancelled };
    const struct {
        Way way;
        const char* name;
        bool viewsMade;
        unsigned box;
    } cases[] = {
        {Way::Damaged, "damaged", false, 0},
        {Way::Missing, "missing", false, 0},
        {Way::Failed, "failed", true, 61237},
        {Way::Cancelled, "cancelled", true, 328},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.clear();
        HeldLoad held;
        held.fail = c.way == Way::Failed;
        Look look;
        const QString object = c.way == Way::Damaged   ? damaged
                               : c.way == Way::Missing ? dir.filePath(QStringLiteral("none.elf"))
                                                       : Fixture("firmware/firmware.elf");
        // The reading goes on once the cancel is in: it stops at its next check.
        std::function<void()> cancel;
        held.holdUntilReleased = c.way == Way::Cancelled;
        if (c.way == Way::Cancelled)
            cancel = [&held] {
                QTimer::singleShot(0, [&held] {
                    QTimer::singleShot(0, [&held] { held.Release(); });
                    if (auto* progress = qobject_cast<CProgressDialog*>(QApplication::activeModalWidget()))
                        progress->reject();
                });
            };
        // The dialog stays for the user after a failure: it is answered with cancel.
        apptest::ModalDriver driver;
        driver.When<CProjNewDlg>([this](CProjNewDlg* d) {
            QTRY_VERIFY_WITH_TIMEOUT(!boxes.empty(), 30000);
            d->reject();
        });
        EXPECT_EQ(CreateHeld(object, held, look, cancel), -1);
        if (c.viewsMade) {
            EXPECT_FALSE(look.views.empty()) << "no view was made while the file was read";
        }
        ASSERT_FALSE(boxes.empty());
        if (c.box) {
            EXPECT_EQ(boxes[0], LoadTermString(c.box)) << "the reading's failure was not told";
        }
        PumpQueued();
        EXPECT_TRUE(ViewObservers().empty()) << "views of the failed create stayed";
        EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());
        EXPECT_TRUE(frame->updatesEnabled()) << "the frame stays without paints";
        EXPECT_EQ(ProjectMode.load(), ZEP_MODE_NONE);
        EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("p"))).exists());
        EndProgramForAnotherCreate();
    }
    boxes.clear();
    std::string why;
    ASSERT_EQ(OpenNewProject("p", "firmware/firmware.elf", "", &why), 0) << why;
    WaitForTheOpenGraph();
    ExpectEachViewOnce();
    EXPECT_FALSE(ViewObservers().empty());
}

// A comparison create makes its views while build 1 is read, once both files
// are open, and fills those same views after; one whose build 2 fails in its
// reading takes them away and leaves no project.
TEST_F(CreateViews, AComparisonsViewsAreMadeWhileItsFilesAreRead) {
    const QString v1 = Fixture("cmp/thumb-pair-v1.elf"), v2 = Fixture("cmp/thumb-pair-v2.elf");
    {
        HeldLoad held;
        Look look;
        ASSERT_EQ(CreateHeld(v1, held, look, nullptr, v2), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
        EXPECT_TRUE(held.held) << "no view came while build 1 was read";
        EXPECT_TRUE(look.whileLoading);
        EXPECT_TRUE(look.paintsHeld) << "the frame painted its views while the files were read";
        EXPECT_EQ(look.folder, dir.filePath(QStringLiteral("p"))) << "the views saw another project's folder";
        EXPECT_FALSE(look.views.empty());
        WaitForTheOpenGraph();
        EXPECT_TRUE(frame->updatesEnabled());
        EXPECT_EQ(ViewObservers(), look.views) << "views were made again after the reading";
        ExpectEachViewOnce();
        EXPECT_EQ(ProjectMode.load(), ZEP_MODE_COMPARE);
        EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kObjectFile2), v2);
        auto* graph = frame->findChild<FunctionCallViewWindow*>();
        ASSERT_NE(graph, nullptr);
        CGraphAttribute* g = graph->View().GetGraphAttribute();
        ASSERT_NE(g, nullptr);
        bool both = false;
        for (const auto& [key, node] : g->nodes) both = both || (node->symbolId1 && node->symbolId2);
        EXPECT_TRUE(both) << "the graph is not the merged one of both builds";
        EndProgramForAnotherCreate();
        QDir(dir.filePath(QStringLiteral("p"))).removeRecursively();
    }
    boxes.clear();
    HeldLoad held;
    held.failBuild2 = true;
    Look look;
    apptest::ModalDriver driver;
    driver.When<CProjNewDlg>([this](CProjNewDlg* d) {
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.empty(), 30000);
        d->reject();
    });
    EXPECT_EQ(CreateHeld(v1, held, look, nullptr, v2), -1);
    EXPECT_FALSE(look.views.empty()) << "no view was made while the files were read";
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], LoadTermString(61237)) << "build 2's failure was not told";
    PumpQueued();
    EXPECT_TRUE(ViewObservers().empty()) << "views of the failed comparison stayed";
    EXPECT_TRUE(frame->MdiArea()->subWindowList().isEmpty());
    EXPECT_TRUE(frame->updatesEnabled()) << "the frame stays without paints";
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_NONE);
    EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("p"))).exists());
}

}  // namespace
