/*
 * Exercises the main frame's message handling: requests that open or reuse views, comparisons
 * worked off step by step, and batch runs that wait for reports. Requests reach the frame through
 * the subject or directly through its request members; queued work moves on only while a test
 * pumps events. The fixture's fake services record each resolved path and shown line, and the fake
 * report views post answers which the frame counts down to zero. A batch ends at that point, by
 * its time-out, or when missing list answers can no longer come.
 */
#include "frame_fixture.h"
#include "core/zep_payload.h"
#include "core/report_table.h"

#include "controls/main_frm_helpers.h"
#include "project/performance_log.h"
#include "core/view_state.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Delivers in the caller's own call, to the frame unless another target is named. The payload must
// have the type that belongs to the id, since the receiver unpacks it by id.
void Send(ZEPNotifyID id, std::any payload, int target = ZEP_OBSERVER_MAINFRAME) {
    ZEPSubject::Instance().Notify(id, payload, target, false, ZEP_DELIVER_HERE);
}

// A report view of the batch: answers 1286 for each report it is asked for.
class ReportView : public ZEPObserver {
public:
    // The first `failures` answers report a file that could not be written.
    ReportView(int id, int answers, int failures = 0) : ZEPObserver(id), m_answers(answers), m_failures(failures) {}
    // Signs off before the object is gone, so the subject holds no dead observer when the next
    // case makes its own view.
    ~ReportView() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        ids.push_back(id);
        if (id == ZEP_NOTIFY_COMMAND_PROCESS) {
            param = ZepPayload<ZEP_NOTIFY_COMMAND_PROCESS>(payload);
            // What the frame waits for as it asks; its list check may end the batch right after.
            if (auto* f = qobject_cast<CMainFrame*>(param.mainFrame)) {
                pendingWhenAsked = f->m_nBatchPending;
                modeWhenAsked = f->m_nBatchMode;
            }
            // The answers are posted, not sent: the frame counts them after this call has
            // returned. With 8 answers and 1 failure, only the first carries the not-written mark.
            for (int i = 0; i < m_answers; ++i)
                PostZepRequest<ZEP_WM_FRAME_BATCH_STEP>(
                    param.mainFrame, {0, ZEP_BATCH_LIST_ANSWER | (i < m_failures ? ZEP_BATCH_NOT_WRITTEN : 0)});
        }
        // Both notifications share one payload type, so one list keeps them in the order they
        // came.
        if (id == ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH || id == ZEP_NOTIFY_REPORT_CALLGRAPH)
            checks.push_back(ZepPayload<ZEP_NOTIFY_REPORT_CALLGRAPH, ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH>(payload));
    }
    std::vector<int> ids;
    ZEPNotify_CommandProcessParam param;
    std::vector<ZEPNotify_ReportCheck> checks;
    // -1 means never asked, which a real count or mode of 0 could not show.
    int pendingWhenAsked = -1;
    int modeWhenAsked = -1;

private:
    int m_answers;
    int m_failures;
};

// A report of the command line only, as a writer's file registers one: it
// answers later, each answer a file, the first `failures` not written.
struct SwitchReportWriter {
    std::vector<QString> folders;
    int answers = 1;
    int failures = 0;
};
// The registered function captures nothing, so its settings and its record have to be global. A
// case assigns the whole struct to start afresh.
SwitchReportWriter g_switchReport;
const ZepReportRegistration kBatchSwitchReport{{.commandSwitch = "yrow", .batch = [](const QString& folder) {
    g_switchReport.folders.push_back(folder);
    for (int i = 0; i < g_switchReport.answers; ++i)
        PostZepRequest<ZEP_WM_FRAME_BATCH_STEP>(FrameHubWindow(),
                                                {0, i < g_switchReport.failures ? ZEP_BATCH_NOT_WRITTEN : 0});
    // The return value tells the batch how many answers to wait for; it must match the number of
    // posts above, or the count would not end at zero.
    return g_switchReport.answers;
}}};

}  // namespace

class FrameMessageTest : public FrameCommandTest {
protected:
    void SetUp() override {
        FrameCommandTest::SetUp();
        FrameServices& s = GetFrameServices();
        // Gives the two builds different object names, so a path resolved for the wrong build is
        // seen at once.
        s.taggedObjectPath = [](int build) { return build == 1 ? QString("/b/prog.elfSrc") : QString("/b/prog.elfDst"); };
        s.resolveSourcePath = [this](int table, const QString& path, bool& cancel, int build) {
            resolves.push_back({table, path, build});
            // cancelAt holds call numbers counted from 1; the call is already recorded when its
            // number is compared. Each entry is used once and then removed.
            if (!cancelAt.empty() && cancelAt.front() == int(resolves.size())) {
                cancelAt.erase(cancelAt.begin());
                cancel = true;
            }
            // Drops the part from "@@" on and keeps the file name: "/x/a.c@@prog.elfSrc" becomes
            // "/src/a.c".
            return "/src/" + path.left(path.indexOf("@@")).section('/', -1);
        };
        s.showSourceLine = [this](QWidget* view, const QString& file, int line) { shown.push_back({view, file, line}); };
    }
    struct Resolve {
        int table;
        QString path;
        int build;
    };
    struct Shown {
        QWidget* view;
        QString file;
        int line;
    };
    std::vector<Resolve> resolves;
    std::vector<int> cancelAt;
    std::vector<Shown> shown;
};

TEST_F(FrameMessageTest, UmlRequestsOpenOnceAndActivateAfter) {
    RegisterTemplates();
    CMainFrame& f = MakeFrame();
    ZEPNotify_ViewUMLClassParam req;
    req.classes = {{1, 2, 77, "uml:A"}};
    Send(ZEP_NOTIFY_VIEW_UML_CLASS, req);
    // The view exists before it is told anything, so both conditions are needed.
    ASSERT_TRUE(PumpUntil([&] { return views.size() == 1 && !views[0]->got.empty(); }));
    EXPECT_EQ(views[0]->Ids(), std::vector<int>{ZEP_NOTIFY_VIEW_UML_CLASS});
    EXPECT_EQ(views[0]->Payload<ZEP_NOTIFY_VIEW_UML_CLASS>(0).classes.at(0).classId, 77u);
    // Another document in front, then the same request: activated, not told again.
    req.classes = {{0, 0, 5, "uml:B"}};
    // Puts a second document in front; without it, the later check for the active view would prove
    // nothing.
    Send(ZEP_NOTIFY_VIEW_UML_CLASS, req);
    ASSERT_TRUE(PumpUntil([&] { return views.size() == 2 && !views[1]->got.empty(); }));
    req.classes = {{1, 2, 77, "uml:A"}};
    Send(ZEP_NOTIFY_VIEW_UML_CLASS, req);
    // The result is not checked here, because the comparison of the active view below reports a
    // failure.
    PumpUntil([&] { return ActiveView() == views[0]; });
    // Whatever else the request queued is delivered: no new view, no second telling.
    PumpQueued();
    EXPECT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0]->got.size(), 1u);
    EXPECT_EQ(ActiveView(), views[0]);
    (void)f;
}

TEST_F(FrameMessageTest, SourcePositionsOpenInTheirBuildsViewer) {
    RegisterTemplates();
    CMainFrame& f = MakeFrame();
    Project(ZEP_MODE_ANALYZE);
    ZEPNotify_ViewPopUpSourceParam p;
    p.positions = {{"/x/a.c", 41}};
    Send(ZEP_NOTIFY_POPUP_SOURCE, p);
    ASSERT_TRUE(PumpUntil([&] { return shown.size() == 1; }));
    ASSERT_EQ(resolves.size(), 1u);
    // The object's file name travels behind "@@", so files of the same path in two builds stay
    // apart.
    EXPECT_EQ(resolves[0].path, "/x/a.c@@prog.elfSrc");
    EXPECT_EQ(resolves[0].build, 0);  // analysis mode asks for build 0
    EXPECT_EQ(f.ListingTable(0)->text, "prog.elfSrc");
    EXPECT_EQ(shown[0].file, "/src/a.c");
    // The own viewer gets the line as it was sent, while the external editor below gets 42 for the
    // same 41.
    EXPECT_EQ(shown[0].line, 41);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(kinds[0], 408u);
    EXPECT_EQ(shown[0].view, views[0]);

    // Comparison mode, second build: its own resolution build; the open
    // viewer of build 2 is reused only for build 2.
    Project(ZEP_MODE_COMPARE);
    p.build1 = false;
    Send(ZEP_NOTIFY_POPUP_SOURCE, p);
    ASSERT_TRUE(PumpUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(resolves[1].path, "/x/a.c@@prog.elfDst");
    EXPECT_EQ(resolves[1].build, 2);
    // The viewer from analysis mode is not taken over for build 2; a second one opens, and the
    // next request reuses it.
    ASSERT_EQ(views.size(), 2u);
    Send(ZEP_NOTIFY_POPUP_SOURCE, p);
    ASSERT_TRUE(PumpUntil([&] { return shown.size() == 3; }));
    EXPECT_EQ(views.size(), 2u);
    EXPECT_EQ(shown[2].view, views[1]);

    // With the editor flag: the editor at line + 1, nothing opened.
    ProjectManager::Instance().SetOption(opt::kEditorProgram, "/no/such/editor");
    // LINE is a placeholder that the frame replaces with the number.
    ProjectManager::Instance().SetOption(opt::kEditorArguments, "+LINE");
    std::vector<QStringList> started;
    // Catches the command line instead of starting a program. The returned 0 counts as a failed
    // start and leads to the one message box checked below.
    SetProcessStarterForTest([&](const QStringList& argv) {
        started.push_back(argv);
        return qint64(0);
    });
    p.externalEditor = true;
    Send(ZEP_NOTIFY_POPUP_SOURCE, p);
    ASSERT_TRUE(PumpUntil([&] { return !started.empty(); }));
    // The starter refers to a local vector and must not outlive it.
    SetProcessStarterForTest({});
    EXPECT_EQ(started[0], (QStringList{"/no/such/editor", "+42", "/src/a.c"}));
    ASSERT_EQ(boxes.size(), 1u);  // the fake cannot start: string 98
    EXPECT_EQ(views.size(), 2u);

    // An unresolvable position opens nothing.
    GetFrameServices().resolveSourcePath = [](int, const QString&, bool&, int) { return QString(); };
    p.externalEditor = false;
    Send(ZEP_NOTIFY_POPUP_SOURCE, p);
    // Whatever the request queued is delivered; none of it opens a source.
    PumpQueued();
    // Still the three from before: an empty path ends the request without a viewer.
    EXPECT_EQ(shown.size(), 3u);
}

TEST_F(FrameMessageTest, SourceComparisonsStepByStep) {
    RegisterTemplates();
    CMainFrame& f = MakeFrame();
    Project(ZEP_MODE_COMPARE);
    auto queue = [] {
        std::vector<ZEPNotify_DifferViewPopUpSourceParam> list(3);
        for (int i = 0; i < 3; ++i) {
            list[std::size_t(i)].path1 = QStringLiteral("/l/f%1.c").arg(i);
            list[std::size_t(i)].path2 = QStringLiteral("/r/f%1.c").arg(i);
        }
        return list;
    };
    // Starting the frame may have handled messages already; only those of this request are to be
    // counted.
    f.m_handledMessages.clear();
    Send(ZEP_NOTIFY_POPUP_DIFF_SOURCE, queue());
    // An empty queue alone is not enough, since the last list taken from it may still be in work.
    ASSERT_TRUE(PumpUntil([&] { return f.m_sourceDiffRequests.Waiting() == 0 && !f.m_sourceDiff.running; }));
    PumpUntil([&] { return std::count(f.m_handledMessages.begin(), f.m_handledMessages.end(), 1283u) >= 9; });
    PumpQueued();
    // Three entries take nine step messages, three for each. The queue is pumped empty first, so
    // that a tenth would be seen.
    EXPECT_EQ(std::count(f.m_handledMessages.begin(), f.m_handledMessages.end(), 1283u), 9);
    // Two sources for each of three entries, left before right.
    ASSERT_EQ(resolves.size(), 6u);
    EXPECT_EQ(resolves[0].path, "/l/f0.c@@prog.elfSrc");
    EXPECT_EQ(resolves[1].path, "/r/f0.c@@prog.elfDst");
    // The second source is asked with build 2 and table 1: builds count from 1 here, tables from
    // 0.
    EXPECT_EQ(resolves[1].build, 2);
    EXPECT_EQ(resolves[1].table, 1);
    ASSERT_EQ(views.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The result is named after the compared file and lies in the process's temporary folder;
        // the view takes this path as its title.
        const QString file = GetProcessTempFolder() + QStringLiteral("f%1.c.diff").arg(i);
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(views[std::size_t(i)]->windowTitle(), file);
        ASSERT_EQ(views[std::size_t(i)]->Ids(), std::vector<int>{ZEP_NOTIFY_POPUP_DIFF_SOURCE});
        const auto& e = views[std::size_t(i)]->Payload<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(0).at(0);
        // The view is told the resolved path, not the one that was requested.
        EXPECT_EQ(e.path1, QStringLiteral("/src/f%1.c").arg(i));
        EXPECT_EQ(e.progressMark, 1);
    }

    // A cancel while resolving the second drops it and the third.
    resolves.clear();
    // Calls 1 and 2 resolve the first entry, so call 3 is the left source of the second. After the
    // cancel its right source is not even asked for, which leaves three calls in all.
    cancelAt = {3};
    Send(ZEP_NOTIFY_POPUP_DIFF_SOURCE, queue());
    ASSERT_TRUE(PumpUntil([&] { return f.m_sourceDiffRequests.Waiting() == 0 && !f.m_sourceDiff.running; }));
    PumpQueued();
    EXPECT_EQ(resolves.size(), 3u);
    EXPECT_EQ(views.size(), 3u);
    EXPECT_EQ(views[0]->got.size(), 2u);  // the first, already open, is told again
    // The view of the second file got nothing new, as its entry was dropped.
    EXPECT_EQ(views[1]->got.size(), 1u);
}

// A list that comes while a source of the list in work is resolved (the
// resolve may wait for the user) replaces it: the new list opens from its
// first entry with both sources resolved, each asked once, and no entry of
// the old list opens.
TEST_F(FrameMessageTest, AListComingDuringAResolveReplacesTheListInWork) {
    RegisterTemplates();
    CMainFrame& f = MakeFrame();
    Project(ZEP_MODE_COMPARE);
    auto list = [](const QString& tag, int n) {
        std::vector<ZEPNotify_DifferViewPopUpSourceParam> entries(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) {
            entries[std::size_t(i)].path1 = QStringLiteral("/l/%1%2.c").arg(tag).arg(i);
            entries[std::size_t(i)].path2 = QStringLiteral("/r/%1%2.c").arg(tag).arg(i);
        }
        return entries;
    };
    FrameServices& s = GetFrameServices();
    // The old function is copied into the new one before the assignment replaces it, so the
    // recording goes on underneath.
    s.resolveSourcePath = [&, resolve = s.resolveSourcePath](int table, const QString& path, bool& cancel, int build) {
        const QString found = resolve(table, path, cancel, build);
        // The second call is the right source of a0. The new list is sent from within that call,
        // while the frame is still waiting for its path. The size equals 2 only once, so it is
        // sent only once.
        if (resolves.size() == 2) Send(ZEP_NOTIFY_POPUP_DIFF_SOURCE, list("b", 2));
        return found;
    };
    Send(ZEP_NOTIFY_POPUP_DIFF_SOURCE, list("a", 3));
    ASSERT_TRUE(PumpUntil([&] { return f.m_sourceDiffRequests.Waiting() == 0 && !f.m_sourceDiff.running; }));
    PumpQueued();
    std::vector<QString> asked;
    for (const Resolve& r : resolves) asked.push_back(r.path.left(r.path.indexOf("@@")));
    // a0 was fully resolved before the change but never opened; a1 and a2 were not asked for at
    // all.
    EXPECT_EQ(asked, (std::vector<QString>{"/l/a0.c", "/r/a0.c", "/l/b0.c", "/r/b0.c", "/l/b1.c", "/r/b1.c"}));
    ASSERT_EQ(views.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(views[std::size_t(i)]->windowTitle(), GetProcessTempFolder() + QStringLiteral("b%1.c.diff").arg(i));
        ASSERT_EQ(views[std::size_t(i)]->Ids(), std::vector<int>{ZEP_NOTIFY_POPUP_DIFF_SOURCE});
        const auto& e = views[std::size_t(i)]->Payload<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(0).at(0);
        EXPECT_EQ(e.path1, QStringLiteral("/src/b%1.c").arg(i));
        // Both sides give the same path because the fake keeps just the file name.
        EXPECT_EQ(e.path2, QStringLiteral("/src/b%1.c").arg(i));
    }
    // Nothing of either list may stay behind in the frame once the work is done.
    EXPECT_TRUE(f.m_sourceDiff.entries.empty());
}

// A comparison saved with the project comes back at its functions'
// addresses, whole past 32 bits.
TEST_F(FrameMessageTest, DisassemblyComparisonReopened) {
    RegisterTemplates();
    CMainFrame& f = MakeFrame();
    const QString folder = dir.filePath("work/proj");
    // The record is appended to a file in this folder, which therefore has to exist.
    ASSERT_TRUE(QDir().mkpath(folder));
    f.SetProjectFolder(folder);
    DiffDisAsmEntry e;
    e.name1 = "main@@prog.elf";
    e.name2 = "main@@prog2.elf";
    // Both addresses need more than 32 bits. Cut short, the second, 0x100000040, would come back
    // as 0x40.
    e.position1 = 0x7f0012345678ull;
    e.position2 = 0x100000040ull;
    ASSERT_TRUE(AppendViewStateRecord(DiffViewInfoPath(folder), EncodeDiffViewFunction(e)));
    f.LoadDiffViewInfo();
    // Loading only queues the request. The comparison itself starts when events are pumped.
    ASSERT_EQ(f.m_disasmDiffRequests.Waiting(), 1u);
    ASSERT_TRUE(PumpUntil([&] { return !views.empty(); }));
    PumpQueued();
    ASSERT_EQ(views.size(), 1u);
    // The title uses the function name before "@@", followed by "(asm).diff".
    EXPECT_EQ(views[0]->windowTitle(), GetProcessTempFolder() + "main(asm).diff");
    EXPECT_TRUE(QFile::exists(GetProcessTempFolder() + "main(asm).diff"));
    EXPECT_EQ(f.m_disasmDiffRequests.Waiting(), 0u);
    ASSERT_EQ(views[0]->Ids(), std::vector<int>{ZEP_NOTIFY_POPUP_DIFF_DISASM});
    const auto& p = views[0]->Payload<ZEP_NOTIFY_POPUP_DIFF_DISASM>(0);
    EXPECT_EQ(p.build1.objectPath, "main@@prog.elf");
    EXPECT_EQ(p.build2.objectPath, "main@@prog2.elf");
    EXPECT_EQ(p.build1.address, 0x7f0012345678ull);
    EXPECT_EQ(p.build2.address, 0x100000040ull);
}

TEST_F(FrameMessageTest, PartialGraphAndRelationRequests) {
    RegisterTemplates();
    CMainFrame& f = MakeFrame();
    // Takes the id stored as the most recent partial graph, so a selection without a key of its
    // own has somewhere to go.
    RecordingView nodeLess(33301);
    theApp().m_nPartialCallGraphRecent = 33301;
    ZEPNotify_TagCloudSelectParamFromCallGraph a, b;
    b.impactKey = 9;
    b.graphFile = "partial:9";
    // Both are posted before events run, so the queue must keep them apart: the first goes to the
    // recent graph, the second, with key 9, opens a window for itself.
    f.m_tagCloudRequests.Post(&f, std::move(a));
    f.m_tagCloudRequests.Post(&f, std::move(b));
    ASSERT_TRUE(PumpUntil([&] { return f.m_tagCloudRequests.Waiting() == 0; }));
    PumpQueued();
    EXPECT_EQ(nodeLess.Ids(), std::vector<int>{ZEP_NOTIFY_TAGCLOUD_SELECT});
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(kinds[0], 423u);
    EXPECT_EQ(views[0]->Payload<ZEP_NOTIFY_TAGCLOUD_SELECT>(0).impactKey, 9u);

    // The class view's flag picks the class relation graph.
    Probe classes(ZEP_OBSERVER_CLASS_RELATION_GRAPH), sources(ZEP_OBSERVER_SOURCE_RELATION_GRAPH);
    using Show = ZEPNotify_ListToFileRelationViewParam;
    // Each flag is sent once, so one message at each probe also proves that neither graph heard
    // the other's request.
    for (std::uint64_t flags : {Show::kShowInClassView, Show::kShowWholeFile}) {
        f.m_ListToFileRelation.Send(&f, {7, flags});
    }
    EXPECT_EQ(classes.Ids(), std::vector<int>{ZEP_NOTIFY_LIST_TO_FILE_RELATION});
    EXPECT_EQ(sources.Ids(), std::vector<int>{ZEP_NOTIFY_LIST_TO_FILE_RELATION});

    // A file pair (kind 4) and a class pair (kind 5) each open a window of
    // their own template, which is told the pair; the same pair again is
    // told to the window already open.
    struct PairCase {
        // Plain function pointers let one loop drive two queues that are different members of the
        // frame.
        void (*post)(CMainFrame& f, const ZEPNotify_FileRelationSelectParam& sel);
        std::size_t (*waiting)(const CMainFrame& f);
        unsigned templateId;
        int told;
    };
    const PairCase pairCases[] = {
        {[](CMainFrame& f, const ZEPNotify_FileRelationSelectParam& sel) {
             // Post takes over its argument; the copy leaves the caller's selection intact for the
             // second round.
             f.m_fileRelationSelects.Post(&f, ZEPNotify_FileRelationSelectParam(sel));
         },
         [](const CMainFrame& f) { return f.m_fileRelationSelects.Waiting(); }, 523, ZEP_NOTIFY_FILE_RELATION_SELECT},
        {[](CMainFrame& f, const ZEPNotify_FileRelationSelectParam& sel) {
             f.m_classRelationSelects.Post(&f, ZEPNotify_FileRelationSelectParam(sel));
         },
         [](const CMainFrame& f) { return f.m_classRelationSelects.Waiting(); }, 9089, ZEP_NOTIFY_CLASS_RELATION_SELECT},
    };
    for (const PairCase& c : pairCases) {
        SCOPED_TRACE(c.templateId);
        ZEPNotify_FileRelationSelectParam sel;
        sel.documentName = QStringLiteral("rel:%1").arg(c.templateId);
        // Views from earlier parts of the test are still open, so only the growth is compared.
        const std::size_t before = views.size();
        c.post(f, sel);
        ASSERT_TRUE(PumpUntil([&] { return c.waiting(f) == 0; }));
        PumpQueued();
        ASSERT_EQ(views.size(), before + 1);
        EXPECT_EQ(kinds.back(), c.templateId);
        EXPECT_EQ(views.back()->Ids(), std::vector<int>{c.told});
        // The same document name finds the open window: the number of views stays, but the window
        // is told a second time.
        c.post(f, sel);
        ASSERT_TRUE(PumpUntil([&] { return c.waiting(f) == 0; }));
        PumpQueued();
        ASSERT_EQ(views.size(), before + 1);
        EXPECT_EQ(views.back()->Ids(), (std::vector<int>{c.told, c.told}));
    }

    // Window moves tell everyone unless views are being rebuilt.
    Probe all(4711);
    // While this flag is set the move is handled but not passed on. Two moves therefore give one
    // message.
    g_bViewsRebuilding = true;
    EXPECT_TRUE(f.OnWndMsg(ZEP_WM_WINDOWPOSCHANGING, 0, 0, nullptr));
    g_bViewsRebuilding = false;
    EXPECT_TRUE(f.OnWndMsg(ZEP_WM_WINDOWPOSCHANGING, 0, 0, nullptr));
    EXPECT_EQ(all.Ids(), std::vector<int>{ZEP_NOTIFY_WINDOW_MOVING});
}

class FrameBatchTest : public FrameMessageTest {};

TEST_F(FrameBatchTest, ListsAndPartialGraphsCountTheirAnswers) {
    CMainFrame& f = MakeFrame();
    // The limit is 3 and one partial graph is open already, which leaves room for two.
    ProjectManager::Instance().SetOption(opt::kImpactWindowLimit, "3");
    theApp().m_nPartialCallGraphCount = 1;
    ReportView reports(4800, 0);
    ZEPNotify_CommandProcessReqParam req;
    req.reportKinds = {kBatchListReports, kBatchPartialGraphs};
    req.listReportFolder = "/lists";
    // Filled out of order on purpose of the check: the map sorts by name, so "a" and "b" get the
    // two free places.
    for (const char* n : {"e", "a", "d", "b", "c"}) req.partialGraphs[n] = QString(n) + "!";
    Send(ZEP_NOTIFY_COMMAND_PROCESS_REQ, req);
    ASSERT_TRUE(PumpUntil([&] { return !reports.ids.empty(); }));
    // Eight list answers and two graphs are waited for. The value was taken inside the request,
    // before anything could be counted down.
    EXPECT_EQ(reports.pendingWhenAsked, 10);
    EXPECT_EQ(reports.modeWhenAsked, 1);
    EXPECT_TRUE(reports.param.listReports);
    EXPECT_EQ(reports.param.listReportFolder, "/lists");
    EXPECT_EQ(reports.param.partialGraphs, (std::map<QString, QString>{{"a", "a!"}, {"b", "b!"}}));
    EXPECT_EQ(reports.param.mainFrame, &f);
    // This batch is not run to its end, so the global flag is put back by hand.
    g_bBatchListReport = false;
}

TEST_F(FrameBatchTest, EndsAfterTheLastAnswer) {
    CMainFrame& f = MakeFrame();
    QTemporaryDir lists;
    // The batch shows the frame when it ends, which can only be seen if it was hidden before.
    f.hide();
    // No kinds at all end the batch within Send. The "no report" kind still counts one step,
    // although the view answers nothing. Eight list answers plus a call graph report is the full
    // run.
    struct Case {
        std::vector<unsigned> kinds;
        int answers;
        bool inside;  // ended before any answer could arrive
    } cases[] = {
        {{}, 0, true}, {{kBatchNoReport}, 0, false}, {{kBatchListReports, kBatchCallGraphReport}, 8, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kinds.size());
        ReportView reports(4801, c.answers);
        ZEPNotify_CommandProcessReqParam req;
        req.reportKinds = c.kinds;
        req.listReportFolder = lists.path();
        req.callReportFolder = "/calls";
        req.performanceLog = true;
        f.m_strBatchListFolder = lists.path();
        f.m_BatchRequest.Send(&f, std::move(req));
        if (c.inside) {
            // Checked without pumping, so the batch must have ended inside the call.
            EXPECT_EQ(f.m_nBatchMode, 0);
            EXPECT_EQ(f.m_nBatchPending, 0);
        } else {
            EXPECT_EQ(f.m_nBatchMode, 1);
            EXPECT_EQ(f.m_nBatchPending, c.answers ? c.answers : 1);
            EXPECT_FALSE(f.isVisible());
        }
        ASSERT_TRUE(PumpUntil([&] { return f.m_nBatchMode == 0; }));
        EXPECT_TRUE(f.isVisible());
        EXPECT_FALSE(g_bViewsRebuilding);
        if (c.kinds.size() == 2) {
            // The graph checks come after the lists, the partial graphs before the whole one; only
            // these last two ids are compared.
            const std::vector<int> tail(reports.ids.end() - 2, reports.ids.end());
            EXPECT_EQ(tail, (std::vector<int>{ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH, ZEP_NOTIFY_REPORT_CALLGRAPH}));
            ASSERT_EQ(reports.checks.size(), 2u);
            EXPECT_EQ(reports.checks[0].visibleAreaOnly, 0);
            EXPECT_EQ(reports.checks[0].outputFolder, "/calls");
            EXPECT_EQ(reports.checks[0].outputForm, 1);
        }
        // Hidden again, so that the next case can see the frame come back.
        f.hide();
    }
    // Each run appended the nine closing lines of the log.
    QFile log(PerformanceLogPath(lists.path()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // Three runs appending to one file give 27 line ends; a run that overwrote the log would leave
    // fewer.
    EXPECT_EQ(log.readAll().count("\r\n"), 3 * 9);
}

TEST_F(FrameBatchTest, CloseWhenDoneSavesAndClosesWithoutAsking) {
    CMainFrame& f = MakeFrame();
    Project(ZEP_MODE_ANALYZE);
    int questions = 0, saves = 0;
    // The comma expression counts the call and then returns 0.
    GetFrameServices().closeQuestion = [&] { return ++questions, 0; };
    GetFrameServices().saveProject = [&](const QString&, bool) { return ++saves, 0; };
    ZEPNotify_CommandProcessReqParam req;
    req.closeWhenDone = true;
    // No report kinds are given, so nothing is waited for and the batch goes straight on to saving
    // and closing.
    f.m_BatchRequest.Send(&f, std::move(req));
    ASSERT_TRUE(PumpUntil([&] { return !f.isVisible(); }));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(questions, 0);
}

TEST_F(FrameBatchTest, AListFileNotWrittenEndsTheBatchWithAFailure) {
    CMainFrame& f = MakeFrame();
    Project(ZEP_MODE_ANALYZE);
    std::vector<int> exits;
    // Records the code instead of ending the process, which would take the test run with it.
    GetFrameServices().exitProcess = [&](int code) { exits.push_back(code); };
    GetFrameServices().saveProject = [&](const QString&, bool) { return 0; };
    struct Case {
        int failures;
        int exitCode;
    };
    for (const Case c : {Case{0, 0}, Case{1, 255}}) {
        ReportView lists(4803, 8, c.failures);
        // The exit code belongs to the frame and stays from round to round; a 255 from before
        // would hide a wrong result.
        f.m_nBatchExitCode = 0;
        exits.clear();
        // The round before may have closed the frame, and the wait below relies on seeing it
        // disappear.
        f.show();
        ZEPNotify_CommandProcessReqParam req;
        req.reportKinds = {kBatchListReports};
        req.closeWhenDone = true;
        f.m_BatchRequest.Send(&f, std::move(req));
        // All eight answers are counted, the failed one too: the batch ends.
        ASSERT_TRUE(PumpUntil([&] { return f.m_nBatchPending == 0; })) << c.failures;
        // A round may end with the frame closed or with a call to leave the process; either one
        // stops the wait.
        ASSERT_TRUE(PumpUntil([&] { return !f.isVisible() || !exits.empty(); })) << c.failures;
        EXPECT_EQ(f.m_nBatchExitCode, c.exitCode) << c.failures;
        f.m_nBatchMode = 0;
    }
}

TEST_F(FrameBatchTest, ASilentViewEndsTheBatchAfterTheTimeOut) {
    CMainFrame& f = MakeFrame();
    Probe output(ZEP_OBSERVER_OUTPUT);
    ReportView reports(4802, 0);
    // Short, because this test has to wait for the time-out to pass.
    f.SetBatchTimeoutForTest(1);
    std::vector<int> exits;
    GetFrameServices().exitProcess = [&](int code) { exits.push_back(code); };
    ProjectManager::Instance().SetOption(opt::kImpactWindowLimit, "5");
    // None open and a limit of 5, so all five graphs are asked for. The view answers none, hence
    // "5 report(s) missing".
    theApp().m_nPartialCallGraphCount = 0;
    f.hide();
    // A partial graph that never becomes ready: only the time-out ends it.
    ZEPNotify_CommandProcessReqParam req;
    req.reportKinds = {kBatchPartialGraphs};
    req.partialGraphs = {{"a", ""}, {"b", ""}, {"c", ""}, {"d", ""}, {"e", ""}};
    // Sends a copy, as the same request is used again below with closing switched on.
    f.m_BatchRequest.Send(&f, ZEPNotify_CommandProcessReqParam(req));
    ASSERT_TRUE(PumpUntil([&] { return f.m_nBatchMode == 0; }));
    EXPECT_TRUE(f.isVisible());
    // The output pane also hears the broadcasts; only its own message counts.
    auto outputTexts = [&] {
        QStringList texts;
        for (const auto& [id, p] : output.got)
            if (id == ZEP_NOTIFY_OUTPUT_MESSAGE) texts << ZepPayload<ZEP_NOTIFY_OUTPUT_MESSAGE>(p).text;
        return texts;
    };
    ASSERT_TRUE(PumpUntil([&] { return !outputTexts().isEmpty(); }));
    EXPECT_EQ(outputTexts(), QStringList{"batch timed out: 5 report(s) missing"});
    // Without closing asked, a time-out is only reported: the frame is shown again and the exit
    // code stays 0.
    EXPECT_EQ(f.m_nBatchExitCode, 0);
    // With closing asked the process ends with 255.
    req.closeWhenDone = true;
    f.m_BatchRequest.Send(&f, std::move(req));
    ASSERT_TRUE(PumpUntil([&] { return f.m_nBatchExitCode == 255; }));
    // Exactly one call: the time-out must not try to leave the process twice.
    EXPECT_EQ(exits, std::vector<int>{255});
    f.m_nBatchMode = 0;
}

// Lists answer while they hear the request: when fewer answer than the frame
// counts, the rest can never come and the batch ends at once, not after the
// time-out; lists that answer more often take no graph's place.
TEST_F(FrameBatchTest, ListAnswersAreCountedApartFromTheGraphs) {
    CMainFrame& f = MakeFrame();
    Probe output(ZEP_OBSERVER_OUTPUT);
    // Long enough that an end seen while pumping cannot come from the time-out.
    f.SetBatchTimeoutForTest(600);
    std::vector<int> exits;
    GetFrameServices().exitProcess = [&](int code) { exits.push_back(code); };
    GetFrameServices().saveProject = [&](const QString&, bool) { return 0; };
    ProjectManager::Instance().SetOption(opt::kImpactWindowLimit, "5");
    theApp().m_nPartialCallGraphCount = 0;
    {
        // Three answers where eight are counted: the frame has to notice that five can never come,
        // clear the count and fail with 255.
        ReportView lists(4804, 3);
        f.hide();
        ZEPNotify_CommandProcessReqParam req;
        req.reportKinds = {kBatchListReports};
        req.closeWhenDone = true;
        f.m_BatchRequest.Send(&f, std::move(req));
        ASSERT_TRUE(PumpUntil([&] { return !exits.empty(); }));
        EXPECT_EQ(exits, std::vector<int>{255});
        EXPECT_EQ(f.m_nBatchPending, 0);
        // The line goes through the hub: it may come after the exit.
        auto said = [&] {
            // The pane also receives broadcasts, so the id is tested before the payload is
            // unpacked as a message.
            for (const auto& [id, p] : output.got)
                if (id == ZEP_NOTIFY_OUTPUT_MESSAGE && ZepPayload<ZEP_NOTIFY_OUTPUT_MESSAGE>(p).text ==
                                                           "batch: 5 of 8 list report(s) never came: their views are missing")
                    return true;
            return false;
        };
        EXPECT_TRUE(PumpUntil(said));
        f.m_nBatchMode = 0;
    }
    {
        // Nine list answers and one graph still to come: the batch waits for it.
        ReportView lists(4805, 9);
        // The case above left 255 here, and the check at the end expects a clean 0.
        f.m_nBatchExitCode = 0;
        ZEPNotify_CommandProcessReqParam req;
        req.reportKinds = {kBatchListReports, kBatchPartialGraphs};
        req.partialGraphs = {{"root", ""}};
        f.m_BatchRequest.Send(&f, std::move(req));
        // Nine answers meet eight expected ones. If the ninth counted for the graph, the number
        // would fall to 0 here and the batch would end too early.
        ASSERT_TRUE(PumpUntil([&] { return f.m_nBatchPending == 1; }));
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();  // the list check ran
        EXPECT_EQ(f.m_nBatchPending, 1);
        EXPECT_EQ(f.m_nBatchMode, 1);
        // An answer without the list mark counts for the graph and brings the number to zero.
        PostZepRequest<ZEP_WM_FRAME_BATCH_STEP>(&f, {});
        ASSERT_TRUE(PumpUntil([&] { return f.m_nBatchPending == 0; }));
        EXPECT_EQ(f.m_nBatchExitCode, 0);
        f.m_nBatchMode = 0;
    }
}

// The batch hands a row's report its folder as it starts and waits for the
// answers the row said; one not written fails a batch that closes.
TEST_F(FrameBatchTest, ARowsReportIsWaitedForLikeTheLists) {
    CMainFrame& f = MakeFrame();
    Project(ZEP_MODE_ANALYZE);
    std::vector<int> exits;
    GetFrameServices().exitProcess = [&](int code) { exits.push_back(code); };
    GetFrameServices().saveProject = [&](const QString&, bool) { return 0; };
    f.SetBatchTimeoutForTest(600);
    struct Case {
        bool lists;
        int answers, failures;
        int pending;  // when the batch asked
        int exitCode;
    };
    // Two answers are waited for as two, and with the lists it is 8 + 3 = 11. In the last case one
    // of two files is not written: both answers still count, but the exit code becomes 255.
    for (const Case c : {Case{false, 2, 0, 2, 0}, Case{true, 3, 0, 11, 0}, Case{false, 2, 1, 2, 255}}) {
        SCOPED_TRACE(c.answers * 10 + c.failures);
        // The view exists in every case but stays silent when no lists are asked for.
        ReportView lists(4806, c.lists ? kBatchListAnswers : 0);
        // Also empties the recorded folders, so the check below sees this round alone.
        g_switchReport = {{}, c.answers, c.failures};
        f.m_nBatchExitCode = 0;
        exits.clear();
        f.show();
        ZEPNotify_CommandProcessReqParam req;
        req.reportKinds = c.lists ? std::vector<unsigned>{kBatchListReports, kBatchRowReports}
                                  : std::vector<unsigned>{kBatchRowReports};
        req.rowReports = {{"yrow", "/reports/Y"}};
        req.closeWhenDone = true;
        f.m_BatchRequest.Send(&f, std::move(req));
        // Checked right after Send, before events are pumped: the report gets its folder while the
        // batch starts.
        EXPECT_EQ(g_switchReport.folders, std::vector<QString>{"/reports/Y"});
        // The answers are already posted but not yet handled, so the full number still stands.
        EXPECT_EQ(f.m_nBatchPending, c.pending);
        ASSERT_TRUE(PumpUntil([&] { return !f.isVisible() || !exits.empty(); }));
        EXPECT_EQ(f.m_nBatchPending, 0);
        EXPECT_EQ(f.m_nBatchExitCode, c.exitCode);
        f.m_nBatchMode = 0;
    }
    // One of the cases asked for lists, so the global flag is cleared for the tests that follow.
    g_bBatchListReport = false;
}
