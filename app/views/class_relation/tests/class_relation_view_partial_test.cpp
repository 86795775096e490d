// The window of one class pair: count and registry, the pair selection, the
// panes' share of every notification and the thread the work runs on.
#include <gtest/gtest.h>

#include "../../file_relation/tests/recorders.h"
#include "shell/zep_notify_param.h"
#include "views/class_relation/class_relation_view_partial.h"
#include "views/function_call_view/tests/view_fixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <memory>
#include <thread>

namespace {

// Until the pair panes exist: what reaches each, in order and on which thread.
struct PaneLog {
    std::vector<std::pair<int, int>> calls;  // (pane, notification)
    std::vector<QThread*> threads;
};
class GraphPane : public ClassPairGraphPane {
public:
    explicit GraphPane(PaneLog& log) : m_log(log) {}
    void SavePairGraphFile(ZEPNotifyID id, std::any&) override {
        m_log.calls.emplace_back(0, id);
        m_log.threads.push_back(QThread::currentThread());
    }
    std::uint64_t GetGraphKey() const override { return 0x5100000000000000ull; }

private:
    PaneLog& m_log;
};
class DetailPane : public ClassPairDetailPane {
public:
    explicit DetailPane(PaneLog& log) : m_log(log) {}
    void OnZEPNotify2(ZEPNotifyID id, std::any&) override {
        m_log.calls.emplace_back(1, id);
        m_log.threads.push_back(QThread::currentThread());
    }

private:
    PaneLog& m_log;
};

ZEPNotify_FileRelationSelectParam Selection(const QString& path, std::uint64_t key) {
    ZEPNotify_FileRelationSelectParam p;
    p.documentName = path;
    p.value1 = key;
    return p;
}

class PartialClassView : public ::testing::Test {
protected:
    void SetUp() override { ViewTestApp(); }
    std::unique_ptr<class_relation_view_partial> Make(bool panes = true) {
        auto* frame = new QWidget;
        return std::make_unique<class_relation_view_partial>(frame, panes ? &graph : nullptr,
                                                             panes ? &detail : nullptr);
    }
    void Send(class_relation_view_partial& v, int id, std::any payload) {
        v.OnZEPNotify(static_cast<ZEPNotifyID>(id), payload);
    }
    static void PumpUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until && !done()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    PaneLog log;
    GraphPane graph{log};
    DetailPane detail{log};
    QTemporaryDir dir;
};

TEST_F(PartialClassView, CountedAndRegisteredWhileOpen) {
    const int before = class_relation_view_partial::OpenCount();
    auto a = Make();
    auto b = Make();
    EXPECT_EQ(class_relation_view_partial::OpenCount(), before + 2);
    EXPECT_NE(a->GetObserverID(), b->GetObserverID());
    EXPECT_FALSE(class_relation_view_partial::IsRegistered(a->GetObserverID()));

    Send(*a, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection("first", 1));
    ASSERT_TRUE(class_relation_view_partial::IsRegistered(a->GetObserverID()));
    EXPECT_EQ(class_relation_view_partial::RegisteredSelection(a->GetObserverID()), &a->PairSelection());
    EXPECT_TRUE(a->PairLoaded());
    // A later selection replaces the copy; the entry stays one.
    Send(*a, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection("second", 2));
    EXPECT_EQ(class_relation_view_partial::RegisteredSelection(a->GetObserverID())->documentName, "second");
    EXPECT_EQ(a->PairSelection().value1, 2u);
    // Other notifications keep nothing.
    Send(*b, ZEP_NOTIFY_PROJECT_SAVED, 0);
    EXPECT_FALSE(b->IsRegistered());

    const int id = a->GetObserverID();
    a.reset();
    EXPECT_EQ(class_relation_view_partial::OpenCount(), before + 1);
    EXPECT_FALSE(class_relation_view_partial::IsRegistered(id));
    b.reset();
    EXPECT_EQ(class_relation_view_partial::OpenCount(), before);
}

TEST_F(PartialClassView, ClosingDeletesOnlyItsOwnPairFile) {
    const QString mine = dir.filePath("クラス関連_geo..Rect-geo..Visitor.clgl2");
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto withPair = Make();
    auto without = Make();
    Send(*withPair, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection(mine, 1));
    without.reset();
    EXPECT_TRUE(QFile::exists(mine));
    withPair.reset();
    EXPECT_FALSE(QFile::exists(mine));
    // A pair file that is gone already is no error.
    auto again = Make();
    Send(*again, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection(mine, 1));
    again.reset();
}

TEST_F(PartialClassView, EveryNotificationReachesPaneZeroThenPaneOne) {
    auto v = Make();
    for (int id : {ZEP_NOTIFY_PROJECT_SAVED, ZEP_NOTIFY_REPORT_FILE_RELATION, ZEP_NOTIFY_CLASS_RELATION_SELECT}) {
        std::any payload = id == ZEP_NOTIFY_CLASS_RELATION_SELECT ? std::any(Selection("p", 1)) : std::any(0);
        v->OnZEPNotify(static_cast<ZEPNotifyID>(id), payload);
    }
    EXPECT_EQ(log.calls, (std::vector<std::pair<int, int>>{{0, 26}, {1, 26}, {0, 75}, {1, 75}, {0, 82}, {1, 82}}));
    std::uint64_t key = 0;
    ASSERT_TRUE(v->GetShownGraphKey(key));
    EXPECT_EQ(key, graph.GetGraphKey());
    EXPECT_TRUE(v->GetRootNode(key));

    auto bare = Make(false);
    EXPECT_FALSE(bare->GetShownGraphKey(key));
    Send(*bare, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection("kept", 3));
    EXPECT_EQ(bare->PairSelection().documentName, "kept");
}

TEST_F(PartialClassView, TheFrameFillsTheClientArea) {
    auto v = Make();
    v->resize(640, 480);
    v->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(v->Frame()->parentWidget(), v.get());
    EXPECT_EQ(v->Frame()->geometry(), QRect(0, 0, 640, 480));
    v->resize(300, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(v->Frame()->geometry(), v->rect());
    EXPECT_EQ(v->Frame()->geometry(), QRect(0, 0, 300, 200));
}

TEST_F(PartialClassView, AnAsynchronousSelectionIsHandledOnTheGuiThread) {
    auto v = Make();
    std::any payload = Selection("async", 9);
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_CLASS_RELATION_SELECT, payload, v->GetObserverID(), true,
                                  ZEP_DELIVER_HERE);
    PumpUntil([&] { return v->IsRegistered(); });
    ASSERT_TRUE(v->IsRegistered());
    EXPECT_EQ(v->PairSelection().documentName, "async");
    ASSERT_EQ(log.threads.size(), 2u);
    for (QThread* t : log.threads) EXPECT_EQ(t, qApp->thread());
}

TEST_F(PartialClassView, AWrongPayloadFailsAndTheViewGoesOn) {
    auto v = Make();
    EXPECT_THROW(Send(*v, ZEP_NOTIFY_CLASS_RELATION_SELECT, 7), std::bad_any_cast);
    EXPECT_FALSE(v->IsRegistered());
    LogLines logged;
    std::any wrong = QString("not a selection");
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_CLASS_RELATION_SELECT, wrong, v->GetObserverID(), true, ZEP_DELIVER_HERE);
    PumpUntil([&] { return logged.Has("notification 82"); });
    EXPECT_TRUE(logged.Has("notification 82")) << "the hub logs the failure";
    EXPECT_FALSE(v->IsRegistered());
    Send(*v, ZEP_NOTIFY_CLASS_RELATION_SELECT, Selection("fine", 1));
    EXPECT_TRUE(v->IsRegistered());
}

}  // namespace
