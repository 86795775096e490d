/*
 * Exercises the notification hub: who is called, in what order, on which thread, and what becomes
 * of the payload or an exception. Recorders write each handled call to a shared log, which can
 * still be read after the observer is gone, and a gate holds handlers in place when a test needs
 * busy threads. The hub is one shared instance, so observers unregister in their destructors to
 * keep tests apart. The test's own thread acts as the GUI thread, which means that posted
 * deliveries run only while it processes events. Later tests cover the option key filter, the
 * handler trace and shutdown.
 */
#include "core/zep_subject.h"
#include "core/zep_payload.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <any>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/tests/support/event_wait.h"
#include "logging/log.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"
#include "core/option_keys.h"

namespace {

struct Call {
    int observer;
    ZEPNotifyID number;
    std::thread::id thread;
};

// Records every call into a log that outlives the observer.
struct CallLog {
    std::mutex m;
    std::vector<Call> calls;
    void Add(int id, ZEPNotifyID n) {
        std::lock_guard<std::mutex> g(m);
        // Keeps the thread the handler ran on, which is how the tests tell the delivery paths
        // apart.
        calls.push_back({id, n, std::this_thread::get_id()});
    }
    std::size_t Size() {
        std::lock_guard<std::mutex> g(m);
        return calls.size();
    }
    // Hands out a snapshot, so a test can go through the calls without holding the lock that
    // handlers need.
    std::vector<Call> Copy() {
        std::lock_guard<std::mutex> g(m);
        return calls;
    }
};

class SubjectRecorder : public ZEPObserver {
public:
    SubjectRecorder(int id, std::shared_ptr<CallLog> log, std::function<void(std::any&)> work = {})
        : ZEPObserver(id), log_(std::move(log)), work_(std::move(work)) {}
    // Has to come before log_ and work_ are destroyed, since a handler on another thread may still
    // be using them. Unregister() waits for such a handler to finish.
    ~SubjectRecorder() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID n, std::any& payload) override {
        // Lets one handler of this observer run at a time. The lock is recursive, so a handler may
        // notify its own observer on the same thread.
        std::lock_guard<std::recursive_mutex> lock(HandlerLock());
        // Runs before the call is logged, so work that throws leaves no entry and work that blocks
        // leaves none until it returns.
        if (work_) work_(payload);
        log_->Add(GetObserverID(), n);
    }

private:
    std::shared_ptr<CallLog> log_;
    std::function<void(std::any&)> work_;
};

// Counts its copies, so the hub's copying can be seen.
struct Counted {
    static std::atomic<int> copies;
    Counted() = default;
    Counted(const Counted&) { ++copies; }
    // Moves are not counted: putting a temporary into a std::any is no copy in the sense of the
    // test.
    Counted(Counted&&) noexcept {}
    Counted& operator=(const Counted&) {
        ++copies;
        return *this;
    }
};
std::atomic<int> Counted::copies{0};

// A gate worker threads wait at until the test opens it.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int inside = 0;
    // Counts the caller as inside before blocking, so that WaitInside can tell when enough
    // handlers have arrived. Once the gate is open it stays open, and later callers pass straight
    // through.
    void Wait() {
        std::unique_lock<std::mutex> g(m);
        ++inside;
        // Handlers and the test wait on the same condition variable, so all are woken; waking just
        // one could pick another handler and leave the test asleep.
        cv.notify_all();
        cv.wait(g, [&] { return open; });
    }
    void Open() {
        std::lock_guard<std::mutex> g(m);
        open = true;
        cv.notify_all();
    }
    bool WaitInside(int n) {
        std::unique_lock<std::mutex> g(m);
        // Gives up after 20 seconds and returns false, so a thread that never starts fails the
        // test instead of hanging it.
        return cv.wait_for(g, std::chrono::seconds(20), [&] { return inside >= n; });
    }
};

ZEPSubject& Hub() { return ZEPSubject::Instance(); }

}  // namespace

TEST(Hub, SyncToAllRunsInIdOrderOnSenderThread) {
    auto log = std::make_shared<CallLog>();
    // Created in a different order from their ids, so that calls in id order cannot be mistaken
    // for calls in order of registration.
    SubjectRecorder c(ZEP_OBSERVER_CALLGRAPH, log), a(ZEP_OBSERVER_MAINFRAME, log), b(ZEP_OBSERVER_RECURSIVE_LIST, log);
    std::any payload = 5;
    Hub().Notify(ZEP_NOTIFY_PROJECT_SAVED, payload, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_HERE);
    auto calls = log->Copy();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].observer, ZEP_OBSERVER_MAINFRAME);
    EXPECT_EQ(calls[1].observer, ZEP_OBSERVER_RECURSIVE_LIST);
    EXPECT_EQ(calls[2].observer, ZEP_OBSERVER_CALLGRAPH);
    for (const Call& call : calls) EXPECT_EQ(call.thread, std::this_thread::get_id());
}

TEST(Hub, UnregisteredTargetIsDroppedOnBothPaths) {
    auto log = std::make_shared<CallLog>();
    SubjectRecorder a(ZEP_OBSERVER_MAINFRAME, log);
    std::any payload = 1;
    Hub().Notify(ZEP_NOTIFY_HIDDEN_NODE_LIST, payload, 50001, false, ZEP_DELIVER_HERE);
    // The queued form must leave nothing behind either: no observer has the id 50001, so the
    // pending count stays at 0.
    Hub().Notify(ZEP_NOTIFY_HIDDEN_NODE_LIST, payload, 50001, true, ZEP_DELIVER_HERE);
    EXPECT_EQ(Hub().PendingCount(), 0u);
    EXPECT_EQ(log->Size(), 0u);
}

TEST(Hub, FindObserverAnswersOnlyWhileRegistered) {
    auto log = std::make_shared<CallLog>();
    EXPECT_EQ(Hub().FindObserver(ZEP_OBSERVER_CALLGRAPH), nullptr);
    {
        SubjectRecorder a(ZEP_OBSERVER_CALLGRAPH, log);
        EXPECT_EQ(Hub().FindObserver(ZEP_OBSERVER_CALLGRAPH), &a);
        // The lookup wants the exact id; a neighbouring number finds nothing.
        EXPECT_EQ(Hub().FindObserver(ZEP_OBSERVER_CALLGRAPH + 1), nullptr);
    }
    EXPECT_EQ(Hub().FindObserver(ZEP_OBSERVER_CALLGRAPH), nullptr);
}

TEST(Hub, AsyncToAllReachesEachOfTwentyObserversOnce) {
    auto log = std::make_shared<CallLog>();
    std::vector<std::unique_ptr<SubjectRecorder>> observers;
    // Twenty observers are twice the number of notification threads, so threads have to take more
    // than one call each.
    for (int i = 0; i < 20; ++i) observers.push_back(std::make_unique<SubjectRecorder>(1000 + i, log));
    std::any payload = true;
    Hub().Notify(ZEP_NOTIFY_ANALYZE_PROJECT_READY, payload, ZEP_OBSERVER_ALL, true, ZEP_DELIVER_HERE);
    ASSERT_TRUE(PumpUntil([&] { return log->Size() >= 20; }));
    std::map<int, int> seen;
    for (const Call& call : log->Copy()) {
        ++seen[call.observer];
        // Queued calls run on the hub's own threads, never on the one that sent them.
        EXPECT_NE(call.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(seen.size(), 20u);
    for (auto& [id, count] : seen) EXPECT_EQ(count, 1) << id;
    observers.clear();
}

TEST(Hub, FlagTwoFromWorkerReturnsFirstAndRunsOnGuiThread) {
    auto log = std::make_shared<CallLog>();
    SubjectRecorder out(ZEP_OBSERVER_OUTPUT, log);
    // Starts at 99 so that the 0 expected later must have been read by the worker.
    std::size_t seenByWorker = 99;
    std::thread worker([&] {
        std::any payload = 7;
        Hub().Notify(ZEP_NOTIFY_OUTPUT_MESSAGE, payload, ZEP_OBSERVER_OUTPUT, false, ZEP_DELIVER_GUI_POST);
        seenByWorker = log->Size();
    });
    // This thread processes no events while it is blocked here, so the posted call cannot have run
    // yet.
    worker.join();
    EXPECT_EQ(seenByWorker, 0u);
    ASSERT_TRUE(PumpUntil([&] { return log->Size() == 1; }));
    EXPECT_EQ(log->Copy()[0].thread, std::this_thread::get_id());
}

TEST(Hub, FlagOneFromWorkerWaitsForGuiThread) {
    auto log = std::make_shared<CallLog>();
    SubjectRecorder obs(4000, log);
    std::atomic<bool> done{false};
    std::size_t seenByWorker = 0;
    std::thread worker([&] {
        std::any payload = 1;
        Hub().Notify(ZEP_NOTIFY_VIEW_REBUILD, payload, 4000, false, ZEP_DELIVER_GUI_WAIT);
        seenByWorker = log->Size();
        done = true;
    });
    // Events have to be processed before the join. The worker is blocked until this thread runs
    // the handler, and joining first would leave each waiting for the other.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(seenByWorker, 1u);
    EXPECT_EQ(log->Copy()[0].thread, std::this_thread::get_id());
}

TEST(Hub, FlagOneOnGuiThreadRunsInline) {
    auto log = std::make_shared<CallLog>();
    SubjectRecorder obs(4001, log);
    std::any payload = 1;
    // The sender is the GUI thread itself, so the handler runs inside the call; waiting for a
    // posted event here would never end.
    Hub().Notify(ZEP_NOTIFY_VIEW_REBUILD, payload, 4001, false, ZEP_DELIVER_GUI_WAIT);
    EXPECT_EQ(log->Size(), 1u);
}

TEST(Hub, PayloadCopies) {
    auto log = std::make_shared<CallLog>();
    std::vector<std::unique_ptr<SubjectRecorder>> observers;
    for (int i = 0; i < 3; ++i) observers.push_back(std::make_unique<SubjectRecorder>(4100 + i, log));
    std::any payload = Counted{};

    // Set to zero after the payload is built, so only copies made by the hub are counted.
    Counted::copies = 0;
    Hub().Notify(ZEP_NOTIFY_PROJECT_SAVED, payload, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_HERE);
    EXPECT_EQ(Counted::copies.load(), 0) << "sync flag 0 hands the sender's payload";

    Counted::copies = 0;
    Hub().Notify(ZEP_NOTIFY_PROJECT_SAVED, payload, ZEP_OBSERVER_ALL, true, ZEP_DELIVER_HERE);
    // The log still holds the 3 entries of the synchronous round, so 6 means that all three queued
    // handlers have run.
    ASSERT_TRUE(PumpUntil([&] { return log->Size() >= 6; }));
    // One copy serves all three observers, so a queued handler that changes its payload changes
    // what the others see.
    EXPECT_EQ(Counted::copies.load(), 1) << "async copies once per notification";
    observers.clear();
}

TEST(Hub, HandlerNotifyingItselfSynchronouslyDoesNotDeadlock) {
    auto log = std::make_shared<CallLog>();
    int depth = 0;
    SubjectRecorder self(4200, log, [&](std::any&) {
        // Only the outermost call sends again. The inner call finds depth at 1 and returns, which
        // gives two log entries, the inner one written first.
        if (depth++ == 0) {
            std::any inner = 2;
            Hub().Notify(ZEP_NOTIFY_PROJECT_SAVED, inner, 4200, false, ZEP_DELIVER_HERE);
        }
    });
    std::any payload = 1;
    Hub().Notify(ZEP_NOTIFY_PROJECT_SAVED, payload, 4200, false, ZEP_DELIVER_HERE);
    EXPECT_EQ(log->Size(), 2u);
}

TEST(Hub, WrongPayloadTypeReachesSynchronousSender) {
    auto log = std::make_shared<CallLog>();
    // The payload holds an int, so the read throws; with synchronous delivery the exception passes
    // through Notify to the sender.
    SubjectRecorder obs(4300, log, [](std::any& p) { (void)ZepPayload<ZEP_NOTIFY_METRICS_REPORT>(p); });
    std::any payload = 42;
    EXPECT_THROW(Hub().Notify(ZEP_NOTIFY_METRICS_REPORT, payload, 4300, false, ZEP_DELIVER_HERE),
                 std::bad_any_cast);
}

TEST(Hub, WrongPayloadOnHubThreadIsLoggedAndThreadsGoOn) {
    std::mutex m;
    std::vector<std::string> lines;
    // Called from the hub's threads, hence the mutex around the lines.
    qlog::SetTestSink([&](int, std::string_view text) {
        std::lock_guard<std::mutex> g(m);
        lines.emplace_back(text);
    });
    auto log = std::make_shared<CallLog>();
    SubjectRecorder bad(4400, log, [](std::any& p) { (void)ZepPayload<ZEP_NOTIFY_METRICS_REPORT>(p); });
    SubjectRecorder good(4401, log);
    std::any payload = 42;
    // More failures than there are notification threads.
    for (int i = 0; i < 15; ++i) Hub().Notify(ZEP_NOTIFY_ANALYZE_PROJECT_READY, payload, 4400, true, 0);
    // Sent behind the 15 failing calls. If each exception ended its thread, none of the ten would
    // be left to deliver this one.
    Hub().Notify(ZEP_NOTIFY_ANALYZE_PROJECT_READY, payload, 4401, true, 0);
    ASSERT_TRUE(PumpUntil([&] {
        std::lock_guard<std::mutex> g(m);
        std::size_t failures = 0;
        for (auto& l : lines) failures += l.find("observer 4400") != std::string::npos;
        // The failing observer throws before it logs, so the single log entry belongs to the good
        // one.
        return failures == 15 && log->Size() == 1;
    }));
    // The sink refers to the local mutex and lines, so it must be gone before they are.
    qlog::ResetForTest();
}

TEST(HubMend, FlagTwoToObserverDestroyedBeforeTheLoopRunsIsDropped) {
    auto log = std::make_shared<CallLog>();
    auto obs = std::make_unique<SubjectRecorder>(4500, log);
    std::thread worker([&] {
        std::any payload = 7;
        Hub().Notify(ZEP_NOTIFY_OUTPUT_MESSAGE, payload, 4500, false, ZEP_DELIVER_GUI_POST);
    });
    worker.join();
    // The post is already waiting in this thread's event queue, so the observer dies between the
    // sending and the delivery.
    obs.reset();
    auto sentinelLog = std::make_shared<CallLog>();
    SubjectRecorder sentinel(4501, sentinelLog);
    std::any payload = 7;
    // Posted after the first message. Once the sentinel has been called, the earlier message has
    // had its turn, and an empty log means it was dropped rather than late.
    Hub().Notify(ZEP_NOTIFY_OUTPUT_MESSAGE, payload, 4501, false, ZEP_DELIVER_GUI_POST);
    ASSERT_TRUE(PumpUntil([&] { return sentinelLog->Size() == 1; }));
    EXPECT_EQ(log->Size(), 0u);
}

TEST(HubMend, AsyncEntriesBehindBusyHandlersSkipDestroyedObserver) {
    // Declared before the observers whose handlers wait on it, so it is destroyed after them.
    Gate gate;
    auto log = std::make_shared<CallLog>();
    // Each observer serialises its handlers, so ten observers keep all ten
    // notification threads busy.
    std::vector<std::unique_ptr<SubjectRecorder>> busy;
    for (int i = 0; i < 10; ++i)
        busy.push_back(std::make_unique<SubjectRecorder>(4610 + i, log, [&](std::any&) { gate.Wait(); }));
    std::any payload = 0;
    for (int i = 0; i < 10; ++i) Hub().Notify(ZEP_NOTIFY_CALLGRAPH_LAYOUT_DONE, payload, 4610 + i, true, 0);
    if (!gate.WaitInside(10)) {
        // The gate must open before the test returns, because the observers' destructors wait for
        // handlers that are still blocked in it.
        gate.Open();
        FAIL() << "notification threads did not all start";
    }

    auto victimLog = std::make_shared<CallLog>();
    auto victim = std::make_unique<SubjectRecorder>(4601, victimLog);
    auto sentinelLog = std::make_shared<CallLog>();
    SubjectRecorder sentinel(4602, sentinelLog);
    Hub().Notify(ZEP_NOTIFY_CALLGRAPH_LAYOUT_DONE, payload, 4601, true, 0);
    Hub().Notify(ZEP_NOTIFY_CALLGRAPH_LAYOUT_DONE, payload, 4602, true, 0);
    // All ten threads are held at the gate, so exactly these two entries remain in the queue.
    EXPECT_EQ(Hub().PendingCount(), 2u);
    // Destroyed while its entry is still queued. The hub must notice this when the entry's turn
    // comes and go on to the sentinel behind it.
    victim.reset();
    gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return sentinelLog->Size() == 1 && log->Size() == 10; }));
    EXPECT_EQ(victimLog->Size(), 0u);
}

TEST(HubMend, UnregistrationWaitsForHandlersOnOtherThreads) {
    Gate gate;
    auto log = std::make_shared<CallLog>();
    std::atomic<bool> unregistered{false};
    std::atomic<bool> sawUnregistered{false};
    auto obs = std::make_unique<SubjectRecorder>(4700, log, [&](std::any&) {
        gate.Wait();
        // Read as the handler's last step. If Unregister() returned while the handler was still
        // running, this could see true.
        sawUnregistered = unregistered.load();
    });
    std::any payload = 0;
    Hub().Notify(ZEP_NOTIFY_CALLGRAPH_LAYOUT_DONE, payload, 4700, true, 0);
    ASSERT_TRUE(gate.WaitInside(1));
    std::thread destroyer([&] {
        // Blocks until the running handler has returned, or finds it already done if the gate
        // opened first; both orders must give the same result. The observer's destructor calls
        // Unregister() again, so a second call has to be harmless.
        obs->Unregister();
        unregistered = true;
    });
    gate.Open();
    destroyer.join();
    EXPECT_TRUE(unregistered.load());
    EXPECT_FALSE(sawUnregistered.load());
    EXPECT_EQ(log->Size(), 1u);
}

TEST(HubMend, SuccessorWithSameIdKeepsReceivingAfterFirstDies) {
    auto log1 = std::make_shared<CallLog>();
    auto log2 = std::make_shared<CallLog>();
    auto first = std::make_unique<SubjectRecorder>(4800, log1);
    // Takes over the id while the first observer is still alive. Messages go to the newer one from
    // then on.
    SubjectRecorder second(4800, log2);
    std::any payload = 0;
    Hub().Notify(ZEP_NOTIFY_PROJECT_SAVED, payload, 4800, false, 0);
    // The first must not take the registration away with it, as the id now belongs to the second.
    // The second therefore gets the message before this line and the one after it.
    first.reset();
    Hub().Notify(ZEP_NOTIFY_PROJECT_SAVED, payload, 4800, false, 0);
    EXPECT_EQ(log1->Size(), 0u);
    EXPECT_EQ(log2->Size(), 2u);
}

// A view marked displayed on another thread wakes whoever waits for the
// views at once; with nothing marked the wait runs out.
TEST(HubViewSteps, DisplayMarkWakesTheWaiter) {
    SubjectRecorder view(4810, std::make_shared<CallLog>());
    EXPECT_FALSE(WaitForZepViewStep(ZepViewSteps(), 1));
    // The count is read before the marking thread starts. Read later, it could already include the
    // mark, and the wait would look for a step that is not coming.
    const std::uint64_t seen = ZepViewSteps();
    std::thread marker([&] { view.DispCompleted = true; });
    // The long limit is only an upper bound; the wait ends as soon as the count moves on from the
    // value passed in.
    EXPECT_TRUE(WaitForZepViewStep(seen, 60000));
    marker.join();
    EXPECT_TRUE(view.DispCompleted);
    EXPECT_NE(ZepViewSteps(), seen);
    // A step taken before the wait began still counts.
    const std::uint64_t before = ZepViewSteps();
    NoteZepViewStep();
    EXPECT_TRUE(WaitForZepViewStep(before, 1));
}

// ---- option filter ----

namespace {
class KeyObserver : public ZEPObserver {
public:
    KeyObserver(int id, ZepOptionKeyList keys, std::shared_ptr<CallLog> log)
        : ZEPObserver(id), log_(std::move(log)) {
        // Each key makes the observer hear option updates at or below it. With no keys it hears
        // none, though other notifications still reach it.
        for (auto& k : keys) AddOptionKey(k);
    }
    ~KeyObserver() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID n, std::any&) override { log_->Add(GetObserverID(), n); }

private:
    std::shared_ptr<CallLog> log_;
};
}  // namespace

// The keys here are made up to show how a prefix matches: they stay numbers.
TEST(OptionFilter, MatchesByReferencePrefix) {
    // A reference matches when its numbers are the first numbers of the changed key: {176, 820}
    // matches {176, 820, 822}, {176, 180} differs at the second number. A reference longer than
    // the changed key does not match, nor does an empty one. The four-number reference fails even
    // against an equal key.
    struct Case {
        ZepOptionKey changed, reference;
        bool match;
    } cases[] = {
        {{176, 820, 822}, {176, 820}, true},
        {{176, 820, 822}, {176}, true},
        {{176, 820, 822}, {176, 820, 822}, true},
        {{176, 820, 822}, {176, 180}, false},
        {{176, 820, 822}, {176, 820, 822, 1}, false},
        {{176, 820, 822, 1}, {176, 820, 822, 1}, false},
        {{176, 820, 822}, {}, false},
        {{176}, {176, 820}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(OptionKeyMatches(c.changed, c.reference), c.match);
}

// A named key watches as deep as its numbers go: a whole group hears every
// item of it, an item its sub-items, a sub-item only itself.
TEST(OptionFilter, NamedKeysKeepTheirDepth) {
    struct Case {
        ZepOption key;
        ZepOptionKey expected;
        // The unheard keys are near misses: 182 in second place instead of first, another item of
        // the same group, and the parent of a sub-item. Changing the parent does not reach an
        // observer of the sub-item.
        ZepOptionKey heard, unheard;
    };
    const Case cases[] = {
        {opt::kListColours, {182}, {182, 184}, {183, 182}},
        {opt::kImpactWindowLimit, {168, 179}, {168, 179}, {168, 169}},
        {opt::kCompareIgnoreNumbers, {176, 180, 706}, {176, 180, 706}, {176, 180}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZepOptionKey(c.key), c.expected) << c.key.group << "/" << c.key.item;
        EXPECT_TRUE(OptionKeyMatches(c.heard, c.key)) << c.key.group << "/" << c.key.item;
        EXPECT_FALSE(OptionKeyMatches(c.unheard, c.key)) << c.key.group << "/" << c.key.item;
    }
}

// {176, 180, 1}, {1, 2} and {176, 820, 9} are made-up keys below and beside
// the comparison options.
TEST(OptionFilter, DiffOptionKeys) {
    EXPECT_TRUE(IsDiffOptionChangedInList({176, 180, 1}));
    EXPECT_TRUE(IsDiffOptionChangedInList(opt::kCompareReferences));
    EXPECT_FALSE(IsDiffOptionChangedInList(opt::kCompareByWords));
    // One comparison key in the list is enough, even behind an unrelated one.
    std::any payload = ZepOptionKeyList{{1, 2}, {176, 820, 9}};
    EXPECT_TRUE(IsDiffOptionChanged(payload));
    EXPECT_TRUE(HasChangedOptionKey(payload, {1}));
    // 2 does occur in {1, 2}, but as the second number, and matching starts from the first.
    EXPECT_FALSE(HasChangedOptionKey(payload, {2}));
}

TEST(OptionFilter, NotifyOptionUpdateCallsMatchingObserversInIdOrder) {
    auto log = std::make_shared<CallLog>();
    KeyObserver c(5003, {opt::kCompare}, log);
    KeyObserver a(5001, {opt::kCompareReferences}, log);
    KeyObserver no1(5002, {opt::kCompareDisassembly}, log);
    // A made-up key below the one that changes.
    KeyObserver no2(5004, {{176, 820, 822, 1}}, log);
    KeyObserver none(5005, {}, log);
    std::any payload = ZepOptionKeyList{opt::kCompareKinds};
    // Delivers on the calling thread before returning, so the log can be read without waiting. The
    // observers of the whole comparison group and of the references item match; the ones watching
    // another item, a deeper key or nothing do not.
    Hub().NotifyOptionUpdate(payload);
    auto calls = log->Copy();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].observer, 5001);
    EXPECT_EQ(calls[1].observer, 5003);
    for (auto& call : calls) {
        EXPECT_EQ(call.number, ZEP_NOTIFY_OPTION_UPDATE);
        EXPECT_EQ(call.thread, std::this_thread::get_id());
    }
    // The filter applies to option updates alone. For any other number the payload is not looked
    // at, and the answer is true even without keys.
    EXPECT_TRUE(none.IsOptionKeyRelevant(ZEP_NOTIFY_PROJECT_SAVED, payload));
    EXPECT_THROW(none.IsOptionKeyRelevant(ZEP_NOTIFY_OPTION_UPDATE, std::any(3)), std::bad_any_cast);
}

// ---- handler trace ----

namespace {
class TracedObserver : public ZEPObserver {
public:
    TracedObserver() : ZEPObserver(5100) {}
    ~TracedObserver() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID n, std::any&) override {
        // Writes the IN line when it is built and the OUT line when it goes out of scope, so it
        // needs a name: an unnamed temporary would write both lines at once.
        ZepNotifyTrace trace(n, "void __cdecl CMainFrame::OnZEPNotify(enum ZEPNotifyID,class boost::any &)");
    }
};
}  // namespace

TEST(HandlerTrace, InAndOutLinesExceptForExcludedNumbers) {
    QTemporaryDir dir;
    const QString old = QDir::currentPath();
    // Files that logging opens by relative path land in the temporary directory. The old directory
    // is restored before the temporary one is removed.
    QDir::setCurrent(dir.path());
    setenv("QAR_LOG_DEBUG", "1", 1);
    setenv("QAR_LOG_NOTIFY_EXCLUDE", "36", 1);
    SetUpLogging();
    std::vector<std::string> lines;
    // Installed after logging is set up, so lines written during the set-up do not add to the
    // expected two.
    qlog::SetTestSink([&](int, std::string_view text) { lines.emplace_back(text); });
    TracedObserver obs;
    std::any payload = 0;
    // Two notifications are sent but only one IN and OUT pair is expected, because the excluded
    // number is left out.
    Hub().Notify(ZEP_NOTIFY_PROGRESS, payload, 5100, false, 0);
    Hub().Notify(ZEP_NOTIFY_FOCUS_LOST, payload, 5100, false, 0);
    qlog::ResetForTest();
    unsetenv("QAR_LOG_DEBUG");
    unsetenv("QAR_LOG_NOTIFY_EXCLUDE");
    QDir::setCurrent(old);
    const std::string sig = "void __cdecl CMainFrame::OnZEPNotify(enum ZEPNotifyID,class boost::any &)";
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "IN [ID=9]" + sig);
    EXPECT_EQ(lines[1], "OUT[ID=9]" + sig);
}

TEST(HubMend, GuiDeliveriesWithoutGuiTargetAreDroppedAndLogged) {
    std::vector<std::string> lines;
    qlog::SetTestSink([&](int, std::string_view t) { lines.emplace_back(t); });
    auto log = std::make_shared<CallLog>();
    SubjectRecorder obs(5200, log);
    // From here on there is no thread to deliver to. Both GUI forms must drop the message and log
    // it, and the waiting form must return instead of blocking.
    Hub().DetachGuiThread();
    std::any payload = 0;
    Hub().Notify(ZEP_NOTIFY_OUTPUT_MESSAGE, payload, 5200, false, ZEP_DELIVER_GUI_POST);
    Hub().Notify(ZEP_NOTIFY_OUTPUT_MESSAGE, payload, 5200, false, ZEP_DELIVER_GUI_WAIT);
    // Attached again because the tests that follow share this hub.
    Hub().AttachGuiThread();
    // Gives a message that was wrongly queued the chance to run, so the empty log below means
    // something.
    QCoreApplication::processEvents();
    qlog::ResetForTest();
    EXPECT_EQ(log->Size(), 0u);
    std::size_t dropped = 0;
    for (auto& l : lines) dropped += l.find("observer 5200 dropped") != std::string::npos;
    EXPECT_EQ(dropped, 2u);
}

TEST(HubMendDeathTest, EndOfApplicationStopsThreadsAndDropsQueuedWork) {
    // The child process starts the test program afresh instead of forking it with threads running,
    // so the hub has its own working threads there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Gate gate;
            std::atomic<int> ran{0};
            std::vector<std::unique_ptr<SubjectRecorder>> busy;
            auto log = std::make_shared<CallLog>();
            for (int i = 0; i < 10; ++i)
                busy.push_back(std::make_unique<SubjectRecorder>(5300 + i, log, [&](std::any&) {
                    // Ten handlers block here while 20 of the 30 messages stay queued. Shutdown
                    // has to discard those 20 and wait for the ten, so the child reports 10 run
                    // and 0 pending. Exit code 3 means the threads did not start, 4 that the
                    // counts were wrong.
                    gate.Wait();
                    ++ran;
                }));
            std::any payload = 0;
            for (int round = 0; round < 3; ++round)
                for (int i = 0; i < 10; ++i)
                    Hub().Notify(ZEP_NOTIFY_CALLGRAPH_LAYOUT_DONE, payload, 5300 + i, true, 0);
            if (!gate.WaitInside(10)) std::_Exit(3);
            // The queue empties only when the end begins; then the handlers may finish.
            std::thread opener([&] {
                while (Hub().PendingCount() != 0) std::this_thread::yield();
                // Done from a second thread, because the main one is blocked in Shutdown() until
                // the handlers return.
                gate.Open();
            });
            Hub().Shutdown();  // what the application's end does
            opener.join();
            std::fprintf(stderr, "ran %d pending %zu\n", ran.load(), Hub().PendingCount());
            std::exit(ran.load() == 10 && Hub().PendingCount() == 0 ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "ran 10 pending 0");
}

TEST(HubMend, ExceptionInGuiDeliveryIsLoggedAndDeliveryGoesOn) {
    std::vector<std::string> lines;
    qlog::SetTestSink([&](int, std::string_view t) { lines.emplace_back(t); });
    auto log = std::make_shared<CallLog>();
    // Has the lower id and so is called first; its exception must not keep the delivery from the
    // next observer.
    SubjectRecorder bad(5400, log, [](std::any&) { throw std::runtime_error("view broke"); });
    SubjectRecorder good(5401, log);
    std::any payload = 0;
    Hub().Notify(ZEP_NOTIFY_RELATION_GRAPH_REBUILT, payload, ZEP_OBSERVER_ALL, false, ZEP_DELIVER_GUI_POST);
    ASSERT_TRUE(PumpUntil([&] { return log->Size() == 1; }));
    qlog::ResetForTest();
    EXPECT_EQ(log->Copy()[0].observer, 5401);
    bool logged = false;
    // Compared whole, so the notification number, the observer id and the exception's text all
    // have to appear in the line.
    for (auto& l : lines) logged |= l == "WndProc: notification 57 to observer 5400 failed: view broke";
    EXPECT_TRUE(logged);
}
