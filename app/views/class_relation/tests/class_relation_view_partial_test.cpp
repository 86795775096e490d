// The window of one class pair over the geo class model: count and
// registry, the pair selection, the frame and its real panes, the panes'
// share of every notification and the thread the work runs on.
#include "classes_fixture.h"

#include "../../file_relation/tests/recorders.h"
#include "core/zep_notify_param.h"
#include "views/class_relation/class_relation_view3.h"
#include "views/class_relation/class_relation_view_partial.h"
#include "views/class_relation/view.h"
#include "views/file_relation/pair_graph_pane.h"
#include "views/partial_graphs/graphdialogs/partial_relation_graph_frm.h"

#include <QCoreApplication>
#include <QFile>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <mutex>

namespace {

constexpr std::uint64_t kPartialPairKey = 5ull << 40;

class PartialClassView : public CppClassGraph {
protected:
    void SetUp() override {
        CppClassGraph::SetUp();
        OpenCanvasAndCircle();
    }
    // Without activation the view has no frame and no panes yet; the tests of the early states
    // pass false for that.
    std::unique_ptr<class_relation_view_partial> Make(bool activate = true) {
        auto v = std::make_unique<class_relation_view_partial>(nullptr, table.get());
        v->resize(800, 600);
        if (activate) v->OnActivateFrame();
        return v;
    }
    ZEPNotify_FileRelationSelectParam Selection(const QString& path, std::uint64_t key = kPartialPairKey) {
        return ClassPairSelection(*canvas, *circle, key, path);
    }
    // Calls the view's handler directly on the test's thread, so its effects can be checked at
    // once and its exceptions reach the test.
    void Send(class_relation_view_partial& v, int id, std::any payload) {
        v.OnZEPNotify(static_cast<ZEPNotifyID>(id), payload);
    }
    // Pane 0 is a window around the graph view, hence the extra View(). This and DetailOf need a
    // view that has been activated; a pane of another class makes the reference cast throw
    // std::bad_cast.
    static class_relation_view2& GraphOf(class_relation_view_partial& v) {
        return dynamic_cast<ClassPairGraphWindow&>(*v.GraphPane()).View();
    }
    static class_relation_view3& DetailOf(class_relation_view_partial& v) {
        return dynamic_cast<class_relation_view3&>(*v.DetailPane());
    }
    // Waits until the graph is ready, its batch is empty and the table has no layout request left.
    // A test does this before it closes a view that was given a pair, so that no layout work is
    // still under way for it.
    void Settle(class_relation_view2& g) {
        PumpUntil([&] { return g.ready() && g.Batch().empty() && table->LayoutRequestCount() == 0; });
    }
    QString Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    // Pair files are written and deleted in here; the folder goes away with the test.
    QTemporaryDir dir;
};

TEST_F(PartialClassView, CountedAndRegisteredWhileOpen) {
    // The count covers the whole process, so the test compares with the value it found and not
    // with zero.
    const int before = class_relation_view_partial::OpenCount();
    auto a = Make();
    auto b = Make();
    EXPECT_EQ(class_relation_view_partial::OpenCount(), before + 2);
    EXPECT_NE(a->GetObserverID(), b->GetObserverID());
    // Opening and activating a window does not register it; the first pair selection does.
    EXPECT_FALSE(class_relation_view_partial::IsRegistered(a->GetObserverID()));

    Send(*a, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection(Path("first.clgl2")));
    ASSERT_TRUE(class_relation_view_partial::IsRegistered(a->GetObserverID()));
    // The registry hands out the address of the view's own selection. It is therefore valid only
    // while the view is open, and it shows a later selection without a new entry.
    EXPECT_EQ(class_relation_view_partial::RegisteredSelection(a->GetObserverID()), &a->PairSelection());
    EXPECT_TRUE(a->PairLoaded());
    // A later selection replaces the copy; the entry stays one.
    Send(*a, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection(Path("second.clgl2"), kPartialPairKey + 1));
    EXPECT_EQ(class_relation_view_partial::RegisteredSelection(a->GetObserverID())->documentName, Path("second.clgl2"));
    EXPECT_EQ(a->PairSelection().pairKey, kPartialPairKey + 1);
    // Other notifications keep nothing.
    Send(*b, ZEP_NOTIFY_PROJECT_SAVED, 0);
    EXPECT_FALSE(b->IsRegistered());

    // The id is noted first, since the view cannot be asked for it after it is closed.
    const int id = a->GetObserverID();
    Settle(GraphOf(*a));
    a.reset();
    EXPECT_EQ(class_relation_view_partial::OpenCount(), before + 1);
    EXPECT_FALSE(class_relation_view_partial::IsRegistered(id));
    b.reset();
    EXPECT_EQ(class_relation_view_partial::OpenCount(), before);
}

TEST_F(PartialClassView, ClosingDeletesOnlyItsOwnPairFile) {
    const QString mine = Path("クラス関連_geo..Canvas-geo..Circle.clgl2");
    // The file can stay empty: the test looks only at whether it exists.
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto withPair = Make();
    auto without = Make();
    Send(*withPair, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection(mine));
    Settle(GraphOf(*withPair));
    // This window was never given a pair, so closing it must leave the other window's file alone.
    without.reset();
    EXPECT_TRUE(QFile::exists(mine));
    withPair.reset();
    EXPECT_FALSE(QFile::exists(mine));
    // A pair file that is gone already is no error.
    auto again = Make();
    // The selection names a file that the step above removed. Loading the pair does not depend on
    // it, and closing must not fail over it either.
    Send(*again, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection(mine));
    Settle(GraphOf(*again));
    again.reset();
}

TEST_F(PartialClassView, TheFrameHoldsTheRealPanesAndPaneZeroHearsFirst) {
    auto v = Make(false);
    EXPECT_EQ(v->Frame(), nullptr);
    std::uint64_t key = 0;
    // Both queries have to answer false instead of reaching for a pane that does not exist yet.
    EXPECT_FALSE(v->GetShownGraphKey(key)) << "no pane 0 before the first activation";
    EXPECT_FALSE(v->GetRootNode(key));
    v->OnActivateFrame();
    ASSERT_NE(v->Frame(), nullptr);
    EXPECT_EQ(v->Frame()->hostObserverId, v->GetObserverID());
    ASSERT_NE(v->GraphPane(), nullptr);
    ASSERT_NE(v->DetailPane(), nullptr);
    // The view's accessors and the frame must name the same widgets: graph in pane 0, detail in
    // pane 1.
    EXPECT_EQ(dynamic_cast<QWidget*>(v->GraphPane()), v->Frame()->OnGetPane(0));
    EXPECT_EQ(dynamic_cast<QWidget*>(v->DetailPane()), v->Frame()->OnGetPane(1));
    // Both panes hold a pointer back to the frame, the way by which one pane reaches the other.
    EXPECT_EQ(GraphOf(*v).hostFrame, v->Frame());
    EXPECT_EQ(DetailOf(*v).partialFrame, v->Frame());

    // One 82: pane 0 builds the pair graph that pane 1 then lists.
    ASSERT_EQ(table->classImpactGraphs.count(kPartialPairKey), 0u);
    Send(*v, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection(Path("p.clgl2")));
    // Checked with no events pumped in between, so both panes have handled the selection, pane 0
    // before pane 1, when the call returns.
    ASSERT_TRUE(DetailOf(*v).Model().loaded());
    EXPECT_EQ(DetailOf(*v).Model().selection.pairText, Path("p.clgl2"));
    for (int c = 0; c < 2; ++c) EXPECT_FALSE(DetailOf(*v).Model().rows[c].empty()) << c;
    ASSERT_TRUE(v->GetShownGraphKey(key));
    EXPECT_EQ(key, kPartialPairKey);
    EXPECT_EQ(GraphOf(*v).pairKey, kPartialPairKey);
    Settle(GraphOf(*v));
    EXPECT_TRUE(GraphOf(*v).graphPresent);
    // A project save reaches pane 0, which writes the pair file.
    QTemporaryDir project;
    // The save goes to the folder named by this option, so it is pointed at a temporary one first.
    ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, project.path());
    Send(*v, ZEP_NOTIFY_PROJECT_SAVED, 0);
    // The saved name is made from the two class names, with ".." for "::", and not from the
    // "p.clgl2" of the selection.
    EXPECT_TRUE(QFile::exists(project.filePath(QStringLiteral("クラス関連_geo..Canvas-geo..Circle.clgl2"))));
}

TEST_F(PartialClassView, APairKeptBeforeThePanesReachesThemOnActivation) {
    auto v = Make(false);
    // There are no panes to pass the selection to, so the view just keeps it and registers. The
    // activation that follows has to hand it on to both new panes.
    Send(*v, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection(Path("early.clgl2")));
    EXPECT_TRUE(v->IsRegistered());
    v->OnActivateFrame();
    EXPECT_EQ(GraphOf(*v).pairKey, kPartialPairKey);
    EXPECT_EQ(DetailOf(*v).Model().selection.pairText, Path("early.clgl2"));
    Settle(GraphOf(*v));
}

TEST_F(PartialClassView, TheFrameFillsTheClientArea) {
    auto v = Make(false);
    v->resize(640, 480);
    v->show();
    QCoreApplication::processEvents();
    ASSERT_NE(v->Frame(), nullptr) << "showing activates";
    EXPECT_EQ(v->Frame()->parentWidget(), v.get());
    EXPECT_EQ(v->Frame()->geometry(), QRect(0, 0, 640, 480));
    v->resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(v->Frame()->geometry(), v->rect());
    EXPECT_EQ(v->Frame()->geometry(), QRect(0, 0, 300, 200));
    // Looks at the view's own scroll bars only; those inside the panes are not direct children and
    // may be visible.
    for (const QScrollBar* bar : v->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(bar->isVisible());
}

TEST_F(PartialClassView, AnAsynchronousSelectionIsHandledOnTheGuiThread) {
    auto v = Make();
    std::mutex lock;
    std::vector<QThread*> threads;
    // The handler's log line reveals the thread it runs on. The sink is called on whichever thread
    // writes the line, which is why the vector is guarded by a mutex.
    qlog::SetTestSink([&](int, std::string_view m) {
        if (m.find("file_relation_view3::OnZEPNotify2") == std::string_view::npos) return;
        std::lock_guard<std::mutex> g(lock);
        threads.push_back(QThread::currentThread());
    });
    std::any payload = Selection(Path("async.clgl2"));
    // Goes through the hub, addressed to this view's observer id, unlike the direct calls of the
    // other tests.
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_CLASS_RELATION_SELECT, payload, v->GetObserverID(), true,
                                  ZEP_DELIVER_HERE);
    PumpUntil([&] { return v->IsRegistered(); }, std::chrono::seconds(10));
    ASSERT_TRUE(v->IsRegistered());
    // The sink refers to local variables, so it must not outlive them. Taking it off here also
    // lets the vector be read below without the lock.
    qlog::SetTestSink({});
    EXPECT_EQ(v->PairSelection().documentName, Path("async.clgl2"));
    EXPECT_EQ(GraphOf(*v).pairKey, kPartialPairKey);
    EXPECT_EQ(DetailOf(*v).Model().selection.pairText, Path("async.clgl2"));
    ASSERT_FALSE(threads.empty()) << "the detail pane's handler ran";
    for (QThread* t : threads) EXPECT_EQ(t, qApp->thread());
    Settle(GraphOf(*v));
}

TEST_F(PartialClassView, AWrongPayloadFailsAndTheViewGoesOn) {
    auto v = Make();
    EXPECT_THROW(Send(*v, ZEP_NOTIFY_CLASS_RELATION_SELECT, 7), std::bad_any_cast);
    // The payload is unpacked before anything is kept, so a wrong one leaves the view without a
    // pair.
    EXPECT_FALSE(v->IsRegistered());
    LogLines logged;
    std::any wrong = QString("not a selection");
    // Through the hub the exception does not come back to the sender; a log line naming the
    // notification number is the visible sign of it.
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_CLASS_RELATION_SELECT, wrong, v->GetObserverID(), true, ZEP_DELIVER_HERE);
    PumpUntil([&] { return logged.Has("notification 82"); }, std::chrono::seconds(10));
    EXPECT_TRUE(logged.Has("notification 82")) << "the hub logs the failure";
    EXPECT_FALSE(v->IsRegistered());
    // After two failures the same view still accepts a proper selection, so neither has left it
    // half changed.
    Send(*v, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection(Path("fine.clgl2")));
    EXPECT_TRUE(v->IsRegistered());
    Settle(GraphOf(*v));
}

}  // namespace
