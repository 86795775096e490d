/*
 * Drives the project state machine through its open and close events and checks the state, the
 * global ProjectMode and the announcement that go with each transition. Most tests replace the
 * announcement with a recorder, which can also run a hook while the transition's action is still
 * in progress. The last test leaves the real announcement in place and watches it arrive through
 * the hub. The machine is one shared instance, so it is reset around the tests.
 */
#include "core/zep_state_machine.h"
#include "core/zep_payload.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/tests/support/event_wait.h"
#include "core/zep_subject.h"

namespace {

class StateMachineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ZEPStateMachine::ResetForTest();
        // Stands in for the real announcement and runs inside the transition's action, so whatever
        // the inside hook does happens before the new state is entered.
        ZEPStateMachine::SetAnnounceForTest([this](int n, bool loaded) {
            announced.emplace_back(n, loaded);
            if (inside) inside();
        });
    }
    void TearDown() override {
        // The callback holds a pointer to this fixture and has to be removed before the fixture is
        // destroyed.
        ZEPStateMachine::SetAnnounceForTest(nullptr);
        ZEPStateMachine::ResetForTest();
    }
    ZEPStateMachine& M() { return ZEPStateMachine::Instance(); }
    std::vector<std::pair<int, bool>> announced;
    std::function<void()> inside;
};

}  // namespace

TEST_F(StateMachineTest, CloseWithoutProjectChangesAndSendsNothing) {
    EXPECT_FALSE(M().process_event(ZEP_EVENT_CLOSE{}));
    EXPECT_EQ(M().CurrentState(), ZEP_STATE_NO_PROJECT);
    EXPECT_EQ(ProjectMode.load(), 0);
    EXPECT_TRUE(announced.empty());
}

TEST_F(StateMachineTest, SecondOpenEventIsIgnored) {
    EXPECT_TRUE(M().process_event(ZEP_EVENT_NEW_ANALYZE{}));
    // Only the first open event counts. Later ones return false until a close, even when they ask
    // for the other kind of project, so the mode stays 1 and one announcement is recorded.
    EXPECT_FALSE(M().process_event(ZEP_EVENT_NEW_ANALYZE{}));
    EXPECT_FALSE(M().process_event(ZEP_EVENT_PRJLOAD_COMPARE{}));
    EXPECT_EQ(ProjectMode.load(), 1);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], std::make_pair(1, false));
}

TEST_F(StateMachineTest, TransitionsAndTheirAnnouncements) {
    struct Case {
        std::function<bool(ZEPStateMachine&)> fire;
        ZEPProjectState state;
        int mode;
        // The project mode, then whether the project was loaded (true) or newly made (false).
        std::pair<int, bool> note;
    } cases[] = {
        {[](ZEPStateMachine& m) { return m.process_event(ZEP_EVENT_NEW_ANALYZE{}); },
         ZEP_STATE_ANALYZE,
         1,
         {1, false}},
        {[](ZEPStateMachine& m) { return m.process_event(ZEP_EVENT_PRJLOAD_ANALYZE{}); },
         ZEP_STATE_ANALYZE,
         1,
         {1, true}},
        {[](ZEPStateMachine& m) { return m.process_event(ZEP_EVENT_NEW_COMPARE{}); },
         ZEP_STATE_COMPARE,
         2,
         {2, false}},
        {[](ZEPStateMachine& m) { return m.process_event(ZEP_EVENT_PRJLOAD_COMPARE{}); },
         ZEP_STATE_COMPARE,
         2,
         {2, true}},
    };
    for (const Case& c : cases) {
        announced.clear();
        EXPECT_TRUE(c.fire(M()));
        EXPECT_EQ(M().CurrentState(), c.state);
        EXPECT_EQ(ProjectMode.load(), c.mode);
        ASSERT_EQ(announced.size(), 1u);
        EXPECT_EQ(announced[0], c.note);
        // Closing also brings the machine back to the starting state that the next case needs.
        EXPECT_TRUE(M().process_event(ZEP_EVENT_CLOSE{}));
        EXPECT_EQ(M().CurrentState(), ZEP_STATE_NO_PROJECT);
        EXPECT_EQ(ProjectMode.load(), 0);
        EXPECT_EQ(announced.size(), 1u) << "closing sends nothing";
    }
}

TEST_F(StateMachineTest, EventFiredInsideAnActionRunsAfterIt) {
    std::vector<int> statesSeenInside;
    bool first = true;
    inside = [&] {
        // The hook acts on the first announcement only, so it cannot fire events over and over.
        if (!first) return;
        first = false;
        statesSeenInside.push_back(M().CurrentState());
        // True here means the event was accepted, not that it has run: the state read on the next
        // line is still the one from before the transition.
        EXPECT_TRUE(M().process_event(ZEP_EVENT_CLOSE{}));  // deferred
        statesSeenInside.push_back(M().CurrentState());
    };
    EXPECT_TRUE(M().process_event(ZEP_EVENT_NEW_COMPARE{}));
    EXPECT_EQ(statesSeenInside, (std::vector<int>{ZEP_STATE_NO_PROJECT, ZEP_STATE_NO_PROJECT}));
    EXPECT_EQ(M().CurrentState(), ZEP_STATE_NO_PROJECT) << "the deferred close ran after the transition";
    EXPECT_EQ(ProjectMode.load(), 0);
}

TEST_F(StateMachineTest, ThrowingActionLeavesTheSourceState) {
    inside = [] { throw std::runtime_error("queue failed"); };
    // The exception is kept inside the machine and the result is still true, so a caller has to
    // look at CurrentState() to learn whether the project was opened.
    EXPECT_TRUE(M().process_event(ZEP_EVENT_NEW_ANALYZE{}));
    EXPECT_EQ(M().CurrentState(), ZEP_STATE_NO_PROJECT);
    inside = nullptr;
    EXPECT_TRUE(M().process_event(ZEP_EVENT_NEW_ANALYZE{})) << "the machine still works";
    EXPECT_EQ(M().CurrentState(), ZEP_STATE_ANALYZE);
}

namespace {
class ModeReader : public ZEPObserver {
public:
    ModeReader() : ZEPObserver(6001) {}
    ~ModeReader() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID n, std::any& payload) override {
        if (n != ZEP_NOTIFY_ANALYZE_PROJECT_READY) return;
        loaded = ZepPayload<ZEP_NOTIFY_ANALYZE_PROJECT_READY>(payload);
        mode = ProjectMode.load();
        onGui = ZEPSubject::Instance().IsGuiThread();
        // Set last, so a test that sees it true also finds the other values filled in.
        seen = true;
    }
    std::atomic<bool> onGui{false};
    std::atomic<bool> seen{false};
    // Starts at -1, which is none of the modes 0, 1 and 2, so an unset value cannot pass for a
    // real one.
    std::atomic<int> mode{-1};
    std::atomic<bool> loaded{false};
};
}  // namespace

TEST(StateMachineHub, ObserverOfNotificationOneReadsModeOne) {
    // Without a replacement the announcement goes through the hub, where the reader below can
    // receive it.
    ZEPStateMachine::SetAnnounceForTest(nullptr);
    ZEPStateMachine::ResetForTest();
    ModeReader reader;
    EXPECT_TRUE(ZEPStateMachine::Instance().process_event(ZEP_EVENT_PRJLOAD_ANALYZE{}));
    ASSERT_TRUE(PumpUntil([&] { return reader.seen.load(); }));
    EXPECT_EQ(reader.mode.load(), 1);
    EXPECT_TRUE(reader.loaded.load());
    // The views fill and lay out their widgets when told the project is ready.
    EXPECT_TRUE(reader.onGui.load()) << "the project-ready notice reaches its observers on the GUI thread";
    // The machine outlives this test, so the opened project must not be left for the next one.
    ZEPStateMachine::ResetForTest();
}
