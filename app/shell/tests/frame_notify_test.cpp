/*
 * Drives the main frame through its notifications and checks the outcome: which views open, which
 * services are called, what is logged, how the progress bar moves. The fixture swaps entries of
 * the global FrameServices for recorders before a test makes its frame, so a test sends a
 * notification and then reads the recorded calls. Most notifications go through ZEPSubject; some
 * go straight to the frame's handler. Effects expected at once are checked right after the send,
 * while work the frame queues shows only after PumpUntil or PumpQueued has run the event loop. Two
 * tests bring in a second thread to show that neither side blocks the other.
 */
#include "frame_fixture.h"
#include "core/zep_payload.h"

#include "app/project/tests/output_probes.h"

#include "project/function_diff_manager.h"
#include "logging/log.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"
#include "core/option_keys.h"

#include <QFile>
#include <QProgressBar>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

namespace {

// Passes false where the closing test passes true to run the handler on a notification thread.
// Here the handler has run on the caller's thread when the call returns, so a test may check
// direct effects without pumping events.
void SendToFrame(ZEPNotifyID id, std::any payload, int target = ZEP_OBSERVER_MAINFRAME) {
    ZEPSubject::Instance().Notify(id, payload, target, false, ZEP_DELIVER_HERE);
}

ZEPNotify_ViewPopUpSourceParam Positions(std::initializer_list<const char*> paths) {
    ZEPNotify_ViewPopUpSourceParam p;
    int line = 10;
    for (const char* path : paths) p.positions.push_back({path, line++});
    return p;
}

}  // namespace

class FrameNotifyTest : public FrameCommandTest {
protected:
    void SetUp() override {
        FrameCommandTest::SetUp();
        FrameServices& s = GetFrameServices();
        // Cuts a tagged path at its "@@": "first@@prog.elf" becomes "first". Without the tag
        // indexOf gives -1, and QString::left returns the whole string for a negative length, so
        // "/src/a.c" passes unchanged.
        s.resolveSourcePath = [this](int table, const QString& path, bool&, int build) {
            resolves.push_back({table, path, build});
            return path.left(path.indexOf("@@"));
        };
        s.showSourceLine = [this](QWidget*, const QString& file, int line) { shown.emplace_back(file, line); };
        s.taggedObjectPath = [](int build) { return build == 1 ? QString("/b/prog.elfSrc") : QString("/b/prog.elfDst"); };
        s.setDispFlags = [this](int build, int flags) {
            dispFlags.emplace_back(build, flags);
            return dispChanged;
        };
        s.recalculateMetrics = [this](int m) { metrics.push_back(m); };
        s.applyAnalysisOptions = [this] { ++applied; };
        s.viewUpdate = [this] { ++updates; };
    }
    struct Resolve {
        int table;
        QString path;
        int build;
    };
    std::vector<Resolve> resolves;
    std::vector<std::pair<QString, int>> shown;
    std::vector<std::pair<int, int>> dispFlags;
    // The answer setDispFlags gives the frame, which decides whether a flags change counts as one;
    // OptionUpdates sets it for each case.
    bool dispChanged = false;
    std::vector<int> metrics;
    int applied = 0;
    int updates = 0;
};

TEST_F(FrameNotifyTest, ReplacedAndQueuedRequests) {
    RegisterTemplates();
    CMainFrame& f = MakeFrame();
    Project(ZEP_MODE_COMPARE);
    // 12 replaces: only the second list is opened.
    SendToFrame(ZEP_NOTIFY_POPUP_SOURCE, Positions({"/src/old.c"}));
    SendToFrame(ZEP_NOTIFY_POPUP_SOURCE, Positions({"/src/a.c", "/src/b.c"}));
    // Asserted, not expected, because the checks below index shown[0] and shown[1]. PumpQueued
    // then runs what is still queued, so a late opening of the replaced list would be caught too.
    ASSERT_TRUE(PumpUntil([&] { return shown.size() >= 2; }));
    PumpQueued();
    EXPECT_EQ(shown[0], std::make_pair(QString("/src/a.c"), 10));
    EXPECT_EQ(shown[1], std::make_pair(QString("/src/b.c"), 11));
    for (const auto& s : shown) EXPECT_NE(s.first, "/src/old.c");
    EXPECT_EQ(views.size(), 2u);

    // 20 queues: both comparisons open, in order.
    ZEPNotify_DifferViewPopUpDisAsmParam one, two;
    one.build1.objectPath = "first@@prog.elf";
    two.build1.objectPath = "second@@prog.elf";
    // Addresses past 32 bits reach the view whole.
    one.build1.address = 0x7f0012345678ull;
    one.build2.address = 0x100000040ull;
    SendToFrame(ZEP_NOTIFY_POPUP_DIFF_DISASM, one);
    SendToFrame(ZEP_NOTIFY_POPUP_DIFF_DISASM, two);
    ASSERT_TRUE(PumpUntil([&] { return f.m_disasmDiffRequests.Waiting() == 0; }));
    PumpQueued();
    std::vector<QString> diffs;
    std::vector<std::uint64_t> addresses;
    // views and kinds run in parallel, one index for both. The two source views opened above are
    // still in the list, so the kind picks out the comparisons.
    for (std::size_t i = 0; i < views.size(); ++i)
        if (kinds[i] == 370) {
            diffs.push_back(QFileInfo(views[i]->windowTitle()).fileName());
            EXPECT_EQ(views[i]->Ids(), std::vector<int>{ZEP_NOTIFY_POPUP_DIFF_DISASM});
            addresses.push_back(views[i]->Payload<ZEP_NOTIFY_POPUP_DIFF_DISASM>(0).build1.address);
            addresses.push_back(views[i]->Payload<ZEP_NOTIFY_POPUP_DIFF_DISASM>(0).build2.address);
        }
    EXPECT_EQ(diffs, (std::vector<QString>{"first(asm).diff", "second(asm).diff"}));
    // Cut to 32 bits, the first two would read 0x12345678 and 0x40. The two zeros belong to the
    // second request, which leaves its addresses unset.
    EXPECT_EQ(addresses, (std::vector<std::uint64_t>{0x7f0012345678ull, 0x100000040ull, 0, 0}));
}

TEST_F(FrameNotifyTest, UnhandledNumbersOnlyLog) {
    CMainFrame& f = MakeFrame();
    std::vector<std::string> lines;
    // The sink writes to a local vector, so it has to be taken out again before the test returns.
    qlog::SetTestSink([&](int, std::string_view m) { lines.emplace_back(m); });
    ZepDeliver<ZEP_NOTIFY_FOCUS_LOST>(f, CurrentFocusChangedParam{});
    qlog::SetTestSink({});
    qlog::ResetForTest();
    const std::string sig = "void __cdecl CMainFrame::OnZEPNotify(enum ZEPNotifyID,class boost::any &)";
    EXPECT_EQ(lines, (std::vector<std::string>{"IN [ID=9]" + sig, "OUT[ID=9]" + sig}));
    // Whatever the notification queued is delivered; it may post nothing.
    PumpQueued();
    EXPECT_TRUE(f.m_handledMessages.empty());
}

TEST_F(FrameNotifyTest, OptionUpdates) {
    CMainFrame& f = MakeFrame();
    // The by-value parameter gives the handler a named std::any to refer to, and the call skips
    // ZEPSubject.
    auto notify = [&](std::any payload) { f.OnZEPNotify(ZEP_NOTIFY_OPTION_UPDATE, payload); };
    ProjectManager& o = ProjectManager::Instance();

    // The leading flag counts only in comparison mode.
    Project(ZEP_MODE_ANALYZE);
    notify(ZEPNotify_OptionUpdateParam{1});
    EXPECT_EQ(updates, 0);
    Project(ZEP_MODE_COMPARE);
    notify(ZEPNotify_OptionUpdateParam{1});
    EXPECT_EQ(updates, 1);
    // Comparison of sources switched on without root folders: the root dialog, unasked.
    std::vector<std::pair<bool, bool>> roots;
    GetFrameServices().sourceRootDialog = [&](bool comparison, bool confirm) {
        roots.emplace_back(comparison, confirm);
        return int(ZEP_IDOK);
    };
    o.SetOption(opt::kCompareSources, "True");
    f.m_bReanalyze = true;
    // The flag is 0 here, so the refreshes that follow come from the changed option: the count
    // goes from 1 to 3.
    notify(ZEPNotify_OptionUpdateParam{0});
    EXPECT_FALSE(f.m_bReanalyze);
    EXPECT_EQ(roots, (std::vector<std::pair<bool, bool>>{{true, false}}));
    ASSERT_TRUE(PumpUntil([&] { return updates == 3; }));
    // Puts source comparison back off and has the manager read the options again, so the cases
    // below do not start with the root folder question.
    o.SetOption(opt::kCompareSources, "False");
    FunctionDiffManager::Instance().ReadDiffOptions();
    updates = 0;

    // One key list and the calls it must cause; changes is what setDispFlags answers. The flags
    // come out as 5 with two of the three options below at exactly "True". An analysis key alone
    // refreshes the views once, but together with a display key the refresh depends on that
    // answer: with false, applied is 1 and updates stays 0.
    struct Case {
        const char* name;
        int mode;
        ZepOptionKeyList keys;
        bool changes;
        std::vector<std::pair<int, int>> flags;
        std::vector<int> metrics;
        int applied, updates;
    } cases[] = {
        {"398 unchanged", ZEP_MODE_ANALYZE, {opt::kEventAccessors}, false, {{1, 5}}, {}, 0, 0},
        {"398 changed", ZEP_MODE_COMPARE, {opt::kEventAccessors}, true, {{2, 5}}, {2}, 0, 1},
        {"400", ZEP_MODE_ANALYZE, {{177, 400}}, true, {}, {}, 0, 0},
        {"analysis and 393", ZEP_MODE_ANALYZE, {opt::kCompareDisassembly, opt::kOtherAssemblies}, false, {{1, 5}}, {}, 1, 0},
        {"analysis only", ZEP_MODE_ANALYZE, {opt::kCompareDisassembly}, false, {}, {}, 1, 1},
    };
    o.SetOption(opt::kOtherAssemblies, "True");
    o.SetOption(opt::kPropertyAccessors, "true");  // only the exact text counts
    o.SetOption(opt::kEventAccessors, "True");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Project(c.mode);
        dispChanged = c.changes;
        // Cleared after the mode is set, so only calls made by the notification itself are
        // counted. Nothing is pumped before the checks: the handler must have made its calls when
        // it returns.
        dispFlags.clear();
        metrics.clear();
        applied = updates = 0;
        notify(c.keys);
        EXPECT_EQ(dispFlags, c.flags);
        EXPECT_EQ(metrics, c.metrics);
        EXPECT_EQ(applied, c.applied);
        EXPECT_EQ(updates, c.updates);
    }
}

// A handler on a notification thread that waits for the frame's thread
// must give up when the frame closes: the close waits for the handler.
TEST_F(FrameNotifyTest, ClosingTheFrameEndsAHandlerWaitingForItsThread) {
    MakeFrame();
    Project(ZEP_MODE_ANALYZE);
    std::promise<void> reached;
    // Takes the place of the counting recorder and runs on the notification thread. A promise can
    // be set only once, so a second call would throw.
    GetFrameServices().applyAnalysisOptions = [&] { reached.set_value(); };
    // An analysis option: the frame refreshes its views on its own thread.
    std::any keys = ZepOptionKeyList{opt::kCompareDisassembly};
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_OPTION_UPDATE, keys, ZEP_OBSERVER_MAINFRAME, true, ZEP_DELIVER_HERE);
    // This wait blocks the frame's thread without running events, so the handler's refresh cannot
    // be served before the frame is closed below.
    ASSERT_EQ(reached.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    std::promise<void> closed;
    // A close that never returns could not be reported as a failed check, since the test's own
    // thread would be stuck in it. The second thread ends the process after 30 seconds instead.
    std::thread watchdog([done = closed.get_future()]() mutable {
        if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return;
        std::fprintf(stderr, "the frame's close still waits for its notification handler\n");
        std::abort();
    });
    frame.reset();
    closed.set_value();
    watchdog.join();
    // Runs whatever the handler left queued, so a refresh that outlived the frame would show in
    // the count.
    PumpQueued();
    EXPECT_EQ(updates, 0) << "the refresh ran on the closed frame";
}

TEST_F(FrameNotifyTest, ProgressBarByKindAlsoFromAWorker) {
    CMainFrame& f = MakeFrame();
    QProgressBar* bar = f.ProgressBar();
    // A notification and the bar's state after it. Kind 0 sets the maximum, kind 1 adds its value,
    // kind 3 repeats the last added step (7 becomes 14), kind 4 sets the position, and an unknown
    // kind such as 9 changes nothing.
    struct Step {
        int kind, value;
        int max, pos;
    } steps[] = {
        {0, 70000, 70000, 0},  // the whole value, not its low 16 bits
        {2, 0, 100, 0},
        {1, 7, 100, 7},
        {3, 0, 100, 14},
        {4, 55, 100, 55},
        {9, 3, 100, 55},
    };
    bar->setValue(0);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.kind);
        SendToFrame(ZEP_NOTIFY_PROGRESS, ZEPNotify_Progress_InitialParam{s.kind, s.value});
        EXPECT_EQ(bar->maximum(), s.max);
        EXPECT_EQ(bar->value(), s.pos);
    }
    // A worker's steps do not wait for the GUI thread, which here takes no
    // event until they are sent (a load's steps while the frame makes the
    // views): they are shown afterwards, in the order sent.
    const Step workerSteps[] = {
        {0, 500, 500, 0},
        {1, 30, 500, 30},
        {3, 0, 500, 60},
        {1, 5, 500, 65},
        {3, 0, 500, 70},
    };
    // The first run left the bar at 55, and the worker's relative steps are reckoned from 0.
    bar->setValue(0);
    std::promise<void> sent;
    std::future<void> allSent = sent.get_future();
    std::thread worker([&] {
        for (const Step& s : workerSteps) SendToFrame(ZEP_NOTIFY_PROGRESS, ZEPNotify_Progress_InitialParam{s.kind, s.value});
        sent.set_value();
    });
    const bool waitedFor = allSent.wait_for(std::chrono::seconds(10)) != std::future_status::ready;
    // A worker that waits for the GUI thread gets it now, and the test ends.
    if (waitedFor) ASSERT_TRUE(PumpUntil([&] { return allSent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    worker.join();
    EXPECT_FALSE(waitedFor) << "the worker waited for the GUI thread to show its step";
    PumpQueued();
    EXPECT_EQ(bar->maximum(), 500);
    // 0 + 30 + 30 + 5 + 5 = 70. The order matters: with the last two steps swapped, the repeat
    // would add 30 again and the bar would end at 95.
    EXPECT_EQ(bar->value(), 70);
}

TEST_F(FrameNotifyTest, BatchRequestFlagAndFirstLogLines) {
    LogProbe logged;
    CMainFrame& f = MakeFrame();
    QTemporaryDir lists;
    ZEPNotify_CommandProcessReqParam req;
    req.reportKinds = {kBatchNoReport};
    req.projectName = "P";
    req.seconds = 0.5;
    SendToFrame(ZEP_NOTIFY_COMMAND_PROCESS_REQ, req);
    EXPECT_FALSE(g_bBatchListReport);
    PumpQueued();
    req.listReportFolder = lists.path();
    req.performanceLog = true;
    g_bViewsRebuilding = true;
    // Only the answers of the batch's own reports end it: none come here.
    req.reportKinds = {kBatchListReports};
    SendToFrame(ZEP_NOTIFY_COMMAND_PROCESS_REQ, req);
    EXPECT_TRUE(g_bBatchListReport);
    EXPECT_EQ(f.m_strBatchListFolder, lists.path());
    // Read before any event is pumped, so the lines must already be in the file when the
    // notification returns. Opened without text mode, the file keeps its CRLF line ends for the
    // comparison; 0.5 seconds is written with six decimals.
    QFile log(PerformanceLogPath(lists.path()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), QByteArray("\xEF\xBB\xBF") +
                                 QStringLiteral("Project : P\r\nパフォーマンス\r\n  シンボル分析完了時間　　: 0.500000秒\r\n").toUtf8());
    // The batch waits for the eight lists; without their views here it is
    // ended as soon as that is known, with a line that says so.
    ASSERT_TRUE(PumpUntil([&] { return !g_bViewsRebuilding || f.m_nBatchExitCode == 255; }));
    EXPECT_TRUE(logged.Has("batch: 8 of 8 list report(s) never came"));
    // A global outlives the frame, so it is set back for the tests that follow.
    g_bBatchListReport = false;
}

TEST_F(FrameNotifyTest, PanesAndWindowsAtOnce) {
    CMainFrame& f = MakeFrame();
    QObject window;
    // std::any_cast matches the exact stored type, so the payload is put in as a QObject pointer
    // and not as a pointer to a derived class.
    SendToFrame(ZEP_NOTIFY_STACK_PATH_WINDOW, static_cast<QObject*>(&window));
    EXPECT_EQ(f.m_hStackPathWnd, &window);
    CurrentFocusChangedParam focus{ZEP_ID_VIEW_VARIABLE_LIST, &f};
    SendToFrame(ZEP_NOTIFY_FOCUS_GOT, focus);
    EXPECT_EQ(f.m_nFindTarget, ZEP_OBSERVER_VARIABLE_LIST);
    // A payload of another type leaves the handler; nothing is posted.
    std::any wrong = 5;
    EXPECT_THROW(f.OnZEPNotify(ZEP_NOTIFY_POPUP_SOURCE, wrong), std::bad_any_cast);
}
