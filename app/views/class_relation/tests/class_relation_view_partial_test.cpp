// The window of one class pair: count and registry, the pair selection, the
// panes' share of every notification and the thread the work runs on.
#include <gtest/gtest.h>

#include "../../file_relation/tests/recorders.h"
#include "shell/zep_notify_param.h"
#include "views/class_relation/class_relation_view3.h"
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

// Until the pair graph pane exists: what reaches it, on which thread, and
// whether the detail pane (the real one) had the notification already.
struct PaneLog {
    std::vector<int> calls;
    std::vector<QThread*> threads;
    std::vector<QString> detailPairText;
};
class GraphPane : public ClassPairGraphPane {
public:
    GraphPane(PaneLog& log, class_relation_view3& detail) : m_log(log), m_detail(detail) {}
    void SavePairGraphFile(ZEPNotifyID id, std::any&) override {
        m_log.calls.push_back(id);
        m_log.threads.push_back(QThread::currentThread());
        m_log.detailPairText.push_back(m_detail.Model().selection.pairText);
    }
    std::uint64_t GetGraphKey() const override { return 0x5100000000000000ull; }

private:
    PaneLog& m_log;
    class_relation_view3& m_detail;
};

ZEPNotify_FileRelationSelectParam Selection(const QString& path, std::uint64_t key) {
    ZEPNotify_FileRelationSelectParam p;
    p.documentName = path;
    p.pairKey = key;
    return p;
}

class PartialClassView : public ::testing::Test {
protected:
    void SetUp() override { ViewTestApp(); }
    // The frame holds the detail pane; the window owns the frame.
    std::unique_ptr<class_relation_view_partial> Make(bool panes = true) {
        auto* frame = new QWidget;
        auto* pane = new class_relation_view3(nullptr, frame);
        details.push_back(pane);
        graphs.push_back(std::make_unique<GraphPane>(log, *pane));
        return std::make_unique<class_relation_view_partial>(frame, panes ? graphs.back().get() : nullptr,
                                                             panes ? pane : nullptr);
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
    std::vector<class_relation_view3*> details;
    std::vector<std::unique_ptr<GraphPane>> graphs;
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
    EXPECT_EQ(a->PairSelection().pairKey, 2u);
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
    for (int id : {26, 63, 82}) {
        std::any payload = id == ZEP_NOTIFY_CLASS_RELATION_SELECT ? std::any(Selection("p", 1)) : std::any(0);
        v->OnZEPNotify(static_cast<ZEPNotifyID>(id), payload);
    }
    EXPECT_EQ(log.calls, (std::vector<int>{26, 63, 82}));
    // Pane 0 had 82 before pane 1 took the pair; then pane 1 had it too.
    EXPECT_EQ(log.detailPairText.back(), QString());
    EXPECT_EQ(details.back()->Model().selection.pairText, "p");
    std::uint64_t key = 0;
    ASSERT_TRUE(v->GetShownGraphKey(key));
    EXPECT_EQ(key, graphs.back()->GetGraphKey());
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
    ASSERT_EQ(log.threads.size(), 1u);
    EXPECT_EQ(log.threads[0], qApp->thread());
    EXPECT_EQ(details.back()->Model().selection.pairText, "async");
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
