// Project creation, opening, view initialisation and save on the real frame,
// with the project dialog and the projects subsystem's files recorded.
#include "real_program.h"
#include "app/project/tests/dialog_driver.h"
#include "project/proj_new_dlg.h"
#include "core/zep_payload.h"
#include "quarrin_run.h"


#include "callgraph/graph_model.h"
#include "callgraph/var_access.h"
#include "controls/history.h"
#include "controls/progress_dialog.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "platform/process.h"
#include "project/function_diff_manager.h"
#include "project/project_manager.h"
#include "shell/layout_file.h"
#include "shell/project_lifecycle.h"
#include "shell/project_services.h"
#include "core/zep_output.h"
#include "core/zep_state_machine.h"
#include "zp_node_relation_rule.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

#include <boost/archive/archive_exception.hpp>

#include <QCheckBox>
#include <QDir>
#include <QTemporaryDir>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <tuple>
#include <cstring>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// In these tests level 3 goes with the success messages and level 2 with the aborted view update.
struct OutputLine {
    QString text;
    int level;
};

class LockedOutputProbe : public ZEPObserver {
public:
    // Collects the output messages under a lock, so that one may arrive on another thread while
    // the test polls for it.
    LockedOutputProbe() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    // Unregistering here, while the members still exist, keeps a notification from reaching a
    // half-destroyed probe.
    ~LockedOutputProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID, std::any& p) override {
        // The payload test gives null for notifications of other kinds, which are passed over.
        if (auto* m = ZepPayloadIf<ZEP_NOTIFY_OUTPUT_MESSAGE>(p)) {
            std::lock_guard<std::mutex> g(lock);
            lines.push_back({m->text, m->level});
        }
    }
    // Returns a copy, so callers can walk the lines without holding the lock while new ones come
    // in.
    std::vector<OutputLine> Lines() {
        std::lock_guard<std::mutex> g(lock);
        return lines;
    }
    // The text must match as a whole. The default level of -1 accepts a message of whatever level.
    bool Has(const QString& text, int level = -1) {
        for (const auto& l : Lines())
            if (l.text == text && (level < 0 || l.level == level)) return true;
        return false;
    }
    std::mutex lock;
    std::vector<OutputLine> lines;
};

// A file that cannot be opened reads as empty bytes, so where the difference matters the tests
// check for the file itself.
QByteArray ReadLifecycle(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed open is a fatal failure that returns from this helper only; the calling test runs on to
// its next check.
void WriteLifecycle(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Builds a window record whose parts agree with one another: maximised is true just for showCmd 3,
// and flags is 2 just for showCmd 2. The round trip through the file compares whole records, so a
// derived field that did not agree would make them differ.
MDIChildInfo Child(int id, const QString& title, unsigned showCmd, bool visible) {
    MDIChildInfo c;
    c.viewId = id;
    c.title = title;
    c.showCmd = showCmd;
    c.maximised = showCmd == 3;
    c.flags = showCmd == 2 ? 2 : 0;
    c.placement = QRect(10, 20, 300, 200);
    c.ptMaxPosition = QPoint(-1, -1);
    c.ptMinPosition = QPoint(-32000, -32000);
    c.visible = visible;
    return c;
}

}  // namespace

// ---- the layout file ----

TEST(LayoutFile, WrittenDocumentReadsBackEqual) {
    LayoutDocument doc;
    // The three records take showCmd 3, 1 and 2 and both states of visible. The second title holds
    // <, & and >, which have to be escaped in the file and come back unchanged.
    doc.children = {Child(ZEP_ID_VIEW_CALLGRAPH, "全体コールグラフ", 3, true), Child(ZEP_ID_VIEW_FUNCTION_LIST, "関数リスト <&>", 1, false),
                    Child(ZEP_ID_VIEW_VARIABLE_LIST, "変数", 2, true)};
    doc.normalLayout = "<?xml version=\"1.0\"?><Settings><CommandBars Controls=\"1\">AAA=</CommandBars></Settings>";
    // The document is written once without a full-screen layout and once with one.
    for (const QString& full : {QString(), QString("<Settings><CommandBars/></Settings>")}) {
        doc.fullScreenLayout = full;
        const QByteArray bytes = WriteLayoutDocument(doc);
        // Keys in their fixed order inside each record.
        const QList<QByteArray> keys = {"wndpl.id", "title", "wp.flags", "wp.length", "wp.showCmd",
                                        "wp.ptMaxPosition", "wp.ptMinPosition", "wp.rcNormalPosition", "wp.visible"};
        // The search starts at the second record, whose number is 1, and moves on from key to key.
        // A key that is out of order or not there gives -1 or an earlier position, and both fail
        // the check.
        qsizetype at = bytes.indexOf("<MDIChildInfo-1>");
        for (const QByteArray& k : keys) {
            const qsizetype next = bytes.indexOf("<" + k + ">", at);
            ASSERT_GT(next, at) << k.constData();
            at = next;
        }
        // The file stores the edges and not the size: QRect(10, 20, 300, 200) becomes left 10, top
        // 20, right 10 + 300 = 310 and bottom 20 + 200 = 220. QRect's own right() and bottom()
        // would give 309 and 219, so they cannot be written as they are.
        EXPECT_TRUE(bytes.contains("<wp.rcNormalPosition>10,20,310,220</wp.rcNormalPosition>"));
        LayoutDocument back;
        ASSERT_TRUE(ReadLayoutDocument(bytes, back));
        EXPECT_EQ(back, doc);
        // Qt compares a null string and an empty one as equal, so whether the full-screen layout
        // was absent needs this check of its own.
        EXPECT_EQ(back.fullScreenLayout.isNull(), full.isNull());
    }
}

TEST(LayoutFile, CasesOfReading) {
    struct Case {
        const char* name;
        QByteArray text;
        bool ok;
        std::size_t records;
    };
    // The count key decides how many records are read: one record with count 0 gives none, and two
    // records with count 1 give one. A document without the count, with another root element, with
    // a rectangle of two numbers or cut short is refused, and no records are left behind.
    const Case cases[] = {
        {"count 0", "<Settings><MDIChildInfo-0><wndpl.id>1</wndpl.id></MDIChildInfo-0>"
                    "<MDIChildInfo><count>0</count></MDIChildInfo><NormalLayout/></Settings>",
         true, 0},
        {"no visible key", "<Settings><MDIChildInfo-0><wndpl.id>33200</wndpl.id><title>a</title></MDIChildInfo-0>"
                           "<MDIChildInfo><count>1</count></MDIChildInfo></Settings>",
         true, 1},
        {"records beyond count", "<Settings><MDIChildInfo-0><wndpl.id>5</wndpl.id></MDIChildInfo-0>"
                                 "<MDIChildInfo-1><wndpl.id>6</wndpl.id></MDIChildInfo-1>"
                                 "<MDIChildInfo><count>1</count></MDIChildInfo></Settings>",
         true, 1},
        {"other program's layout", "<Settings><NormalLayout><CommandBars><Bar Id=\"1\"/></CommandBars></NormalLayout></Settings>",
         false, 0},
        {"bad rectangle", "<Settings><MDIChildInfo-0><wp.rcNormalPosition>1,2</wp.rcNormalPosition></MDIChildInfo-0>"
                          "<MDIChildInfo><count>1</count></MDIChildInfo></Settings>",
         false, 0},
        {"other root", "<Layout/>", false, 0},
        {"not XML", "\x01\x02garbage", false, 0},
        {"cut short", "<Settings><MDIChildInfo><count>1</count>", false, 0},
    };
    for (const Case& c : cases) {
        LayoutDocument doc;
        EXPECT_EQ(ReadLayoutDocument(c.text, doc), c.ok) << c.name;
        EXPECT_EQ(doc.children.size(), c.records) << c.name;
        // Both cases that give one record leave out the visible key, and a window without it
        // counts as visible.
        if (c.records == 1) {
            EXPECT_TRUE(doc.children[0].visible) << c.name;
        }
    }
}

TEST(LayoutFile, CaptionRenames) {
    // The first old caption begins with the whole of the second. If the shorter one were replaced
    // inside the longer one, the result would be "全体コールグラフ(影響個所のみ)" instead of "影響グラフ". The last
    // row is a caption that has no new name.
    const struct {
        const char* old;
        const char* now;
    } table[] = {{"関数/変数 影響グラフ(影響個所のみ)", "影響グラフ"},
                 {"関数/変数 影響グラフ", "全体コールグラフ"},
                 {"クラス関連グラフ", "クラス継承図"},
                 {"ファイル関連グラフ", "ソース関連グラフ"},
                 {"ファイル関連リスト", "2ソース間関連リスト"},
                 {"ソース関連リスト", "2ソース間関連リスト"},
                 {"関数リスト", "関数リスト"}};
    for (const auto& row : table) {
        QByteArray bytes = QByteArray("<title>") + row.old + "</title>";
        // The return value tells whether the bytes were changed, so it is false just for the row
        // whose old and new names are the same.
        EXPECT_EQ(RenameLayoutCaptions(bytes), QString(row.old) != row.now) << row.old;
        EXPECT_EQ(QString::fromUtf8(bytes), QString("<title>%1</title>").arg(QString::fromUtf8(row.now))) << row.old;
    }
}

// ---- the frame ----

class ProjectTest : public FrameCommandTest {
protected:
    void SetUp() override {
        FrameCommandTest::SetUp();
        ResetProjectLifecycleServices();
        FunctionDiffManager::Instance().Reset();
        ProjectNodeRelationRules().m_rules.clear();
        // With this option off a save leaves out the symbol databases, and the tests that are
        // about them switch it on themselves.
        ProjectManager::Instance().SetOption(opt::kSaveSymbolAnalysis, QStringLiteral("False"));
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
    }
    void TearDown() override {
        ResetProjectLifecycleServices();
        FunctionDiffManager::Instance().Reset();
        ProjectNodeRelationRules().m_rules.clear();
        // The documents and the frame go before the builds are closed, so no window of the frame
        // is left when the symbol data goes away.
        ZepDocManager::Instance().Clear();
        frame.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        FrameCommandTest::TearDown();
    }
    // Makes the folder with its parents; a folder that is already there is no error.
    QString Folder(const QString& name) {
        const QString f = dir.filePath(name);
        QDir().mkpath(f);
        return f;
    }
    // Views report their display at once unless told otherwise.
    void AllViewsDisplayed() {
        // The view initialisation waits until the observers have DispCompleted set. Setting it by
        // hand ends the wait for views that would not report by themselves in a test. An observer
        // registered later is not covered.
        ZEPSubject::Instance().ForEachObserver([](ZEPObserver& o) { o.DispCompleted = true; });
    }
    // The real dialog as a user fills it for a new project: its name, the
    // folder, build 2 and both source roots when given, then OK. What it
    // showed of the given objects goes to shown.
    void FillNewProject(apptest::ModalDriver& driver, const QString& name, const QString& object2 = {},
                        const QString& root1 = {}, const QString& root2 = {}) {
        // The handler runs later, when the dialog comes up, so the texts are captured by value;
        // references to the caller's temporaries would no longer be good by then.
        driver.When<CProjNewDlg>([=, this](CProjNewDlg* d) {
            newMode = d->Mode();
            // Read before the handler types a path, so the pair holds what the dialog was opened
            // with. Build 1's box is not filled at all: its object has to come from the arguments
            // of ProjectNewCommon.
            shown = {qobject_cast<CHistoryComboBox*>(d->Control(1032))->currentText(),
                     qobject_cast<CHistoryComboBox*>(d->Control(1033))->currentText()};
            qobject_cast<QLineEdit*>(d->Control(1022))->setText(name);
            qobject_cast<CHistoryComboBox*>(d->Control(1031))->setEditText(dir.path());
            // Without a second object the comparison box is left as the dialog set it.
            if (!object2.isEmpty()) {
                auto* diff = qobject_cast<QCheckBox*>(d->Control(1044));
                if (!diff->isChecked()) diff->click();
                qobject_cast<CHistoryComboBox*>(d->Control(1033))->setEditText(object2);
            }
            // root1 alone decides whether source analysis is switched on; root2 is then entered
            // along with it, even when it is empty.
            if (!root1.isEmpty()) {
                auto* source = qobject_cast<QCheckBox*>(d->Control(1045));
                if (!source->isChecked()) source->click();
                qobject_cast<CHistoryComboBox*>(d->Control(1039))->setEditText(root1);
                qobject_cast<CHistoryComboBox*>(d->Control(1043))->setEditText(root2);
            }
            qobject_cast<QPushButton*>(d->Control(1))->click();
        });
        // The hook runs for each progress dialog made, counts it and marks the views as displayed,
        // so that the wait for them can end. A test that needs another behaviour has to set its
        // own hook after calling this function.
        GetProjectLifecycleServices().progressDialogMade = [this](CProgressDialog&) {
            ++progressDialogs;
            AllViewsDisplayed();
        };
    }
    // A project made and saved through the real dialog and frame, then the
    // program ended and started again with a new frame: its folder. The
    // options are set before the save writes them; the layout file goes
    // unless kept.
    QString SavedProject(const QString& name, const QString& object1, const QString& object2,
                         const std::vector<std::pair<ZepOption, QString>>& options, bool keepLayout = false) {
        // The returned folder belongs to a project that is closed. By then the frame is a new one,
        // the services are reset and the counters are zero, so a test has to set its own hooks
        // after this call and not before.
        MakeFrame();
        {
            // The block ends the driver once the project exists, so its handler cannot take a
            // dialog of the later open.
            apptest::ModalDriver driver;
            FillNewProject(driver, name, object2);
            EXPECT_EQ(frame->ProjectNewCommon("", "", object1, object2, false), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
        }
        // The options are changed after the creation and before the save, so they reach
        // Options.xml and come into force when the project is opened.
        for (const auto& [key, value] : options) ProjectManager::Instance().SetOption(key, value);
        EXPECT_EQ(frame->SaveProject(), 0);
        const QString folder = dir.filePath(name);
        // Without the layout file the next open reports text 61262 and brings up the default
        // windows. Tests that use this default should expect that message box.
        if (!keepLayout) QFile::remove(folder + "/Layout");
        ZepDocManager::Instance().Clear();
        frame.reset();
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        FunctionDiffManager::Instance().Reset();
        ProjectManager::Instance().Clear();
        // Clear has dropped the setting made in SetUp, so it is put back for the open that
        // follows.
        ProjectManager::Instance().SetOption(opt::kSaveSymbolAnalysis, QStringLiteral("False"));
        ProjectMode = 0;
        ResetProjectLifecycleServices();
        // The boxes and the count are emptied so that the test sees just what its own open
        // produces.
        boxes.clear();
        progressDialogs = 0;
        MakeFrame();
        // The reset of the services above took away the hook that FillNewProject had set, and the
        // open needs the same one.
        GetProjectLifecycleServices().progressDialogMade = [this](CProgressDialog&) {
            ++progressDialogs;
            AllViewsDisplayed();
        };
        return folder;
    }
    static QString FixturePath(const char* path) { return QString::fromUtf8(QUARRIN_FIXTURES) + u'/' + QString::fromUtf8(path); }
    void Record() {
        // Replaces the project's file and view steps by entries in one list, so that their order
        // can be checked across the two sets of services. Flags show as 1 or 0, so "Candidates 1"
        // stands for the call with both builds. Call it once the frame exists, because the node
        // relation sink is set on the frame.
        ProjectLifecycleServices& s = GetProjectLifecycleServices();
        s.loadTransPath = [this](const QString& p) { calls.push_back("TransPath " + QFileInfo(p).fileName()); };
        s.loadFileDeGrep = [this](bool two, const QString& p) {
            calls.push_back(QString("FileDeGrep %1 %2").arg(two).arg(QFileInfo(p).fileName()));
        };
        s.loadResultFiles = [this](const QString&) {
            // The switches were read again before the results come.
            calls.push_back(QString("LoadResultFiles diff=%1").arg(FunctionDiffManager::Instance().SourceComparison()));
        };
        FrameServices& f = GetFrameServices();
        f.buildNarrowingCandidates = [this](bool two) { calls.push_back(QString("Candidates %1").arg(two)); };
        // The member is read when the hook is called, so a test may set it after Record and before
        // the open.
        f.fileNarrowingApplied = [this] { return narrowing; };
        f.applyNarrowingSelection = [this](bool two) { calls.push_back(QString("ApplySelection %1").arg(two)); };
        f.setGrepEnabled = [this](int build, bool on) { calls.push_back(QString("Grep %1 %2").arg(build).arg(on)); };
        f.recalculateMetrics = [this](int mode) { calls.push_back(QString("Recalculate %1").arg(mode)); };
        // Records the two flags and answers cancel, which leaves the creation of the project
        // successful.
        f.sourceRootDialog = [this](bool two, bool confirm) {
            calls.push_back(QString("SourceRoot %1 %2").arg(two).arg(confirm));
            return int(ZEP_IDCANCEL);
        };
        f.programKind = [this](int) { return programKind; };
        frame->SetNodeRelationSink([this](const std::vector<std::string>& rules) {
            calls.push_back(QString("NodeRelation %1").arg(rules.size()));
        });
    }
    // Gives the position of the first equal entry, or -1. The text has to match in full, with its
    // numbers.
    int Index(const QString& call) const {
        for (std::size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call) return int(i);
        return -1;
    }

    bool newMode = false;
    std::pair<QString, QString> shown;  // the object boxes as the dialog came up
    std::vector<QString> calls;
    bool narrowing = false;
    int programKind = 0;
    int progressDialogs = 0;
};

// The steps of a new analysis beside the windows: progress, the dialog's
// messages, the variable-access tables, no project files read.
TEST_F(ProjectTest, NewAnalysisProjectSteps) {
    MakeFrame();
    Record();
    LockedOutputProbe output;
    const QString object = FixturePath("firmware/firmware.elf");
    apptest::ModalDriver driver;
    FillNewProject(driver, QStringLiteral("new"));
    // The bar starts from 0, so that the value read afterwards is the sum of this command's steps:
    // 20 + 20 + 40 = 80.
    frame->ProgressBar()->setValue(0);
    // The handler types its own name and folder, so the project is made as "new" in the fixture's
    // folder and not under /tmp.
    ASSERT_EQ(frame->ProjectNewCommon("demo", "/tmp", object, "", false), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    EXPECT_TRUE(newMode) << "a new project asks in the dialog's new mode";
    EXPECT_EQ(shown.first, object) << "the dialog shows the object it was given";
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_ANALYZE);
    // The flag stays set until the project is first saved; the save test checks that it is cleared
    // then.
    EXPECT_TRUE(frame->m_bNewProject);
    // Build 1's analysis in the dialog (twice 20), then the frame's 40.
    EXPECT_EQ(frame->ProgressBar()->value(), 80);
    // The dialog's result, the analysis of the object, goes to the output;
    // the variable-access tables follow (1307).
    ASSERT_TRUE(PumpUntil([&] { return progressDialogs == 2 && output.Lines().size() >= 2; }));
    EXPECT_EQ(output.Lines()[0].level, 3);
    EXPECT_EQ(output.Lines()[1].level, 3);
    EXPECT_TRUE(output.Lines()[1].text.startsWith(QStringLiteral("シンボルエントリ1成功(") + object + ")"))
        << "the analysis of build 1 names its object: " << output.Lines()[1].text.toStdString();
    // No metrics for a new analysis, no project files read.
    EXPECT_EQ(calls, std::vector<QString>{"Candidates 0"});
    // If this flag stayed set after the command, the views would still count as being rebuilt.
    EXPECT_FALSE(g_bViewsRebuilding);
}

// The windows a new project arranges, on the real views of a firmware build.
class NewProjectViewsTest : public RealProgramTest {};

TEST_F(NewProjectViewsTest, NewAnalysisProjectArrangesTheRealViews) {
    std::string why;
    // The call fills why with the reason when it fails, and the assertion shows it.
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf", "", &why), 0) << why;
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_ANALYZE);
    EXPECT_TRUE(frame->m_bNewProject);
    // The metrics list toggled away, the panes a new project does not show
    // closed, the two graphs moved into windows, the front one maximised.
    EXPECT_TRUE(frame->IsParked(ZEP_ID_VIEW_METRICS_LIST)) << "the metrics list (32983) is toggled into its parking window";
    // Each pane must exist before its closed state is asked for, so that a view which was never
    // made cannot pass as a closed one.
    for (int id : {ZEP_ID_VIEW_RECURSIVE_LIST, ZEP_ID_VIEW_CALL_SEARCH_PANE, ZEP_ID_VIEW_SEARCH_RESULT_A, ZEP_ID_VIEW_SEARCH_RESULT_B, ZEP_ID_VIEW_STACK_PATH}) {
        ASSERT_NE(frame->Pane(id), nullptr) << id << " is a pane of the real views";
        EXPECT_TRUE(frame->IsPaneClosed(id)) << id << " is closed on a new project";
    }
    for (int id : {ZEP_ID_VIEW_FUNCTION_LIST, ZEP_ID_VIEW_VARIABLE_LIST, ZEP_ID_VIEW_OUTPUT}) EXPECT_FALSE(frame->IsPaneClosed(id)) << id << " stays open";
    // The section, veneer and same-address lists are no views of this program.
    for (int id : {ZEP_ID_VIEW_SECTION_LIST, ZEP_ID_VIEW_VENEER_LIST, ZEP_ID_VIEW_SAME_ADDRESS_LIST})
        EXPECT_TRUE(!frame->Pane(id) && !frame->IsInMdi(id)) << id << " has neither pane nor window";
    EXPECT_TRUE(frame->IsInMdi(ZEP_ID_VIEW_CLASS_RELATION_GRAPH)) << "the class relation graph is a window";
    EXPECT_TRUE(frame->IsInMdi(ZEP_ID_VIEW_CALLGRAPH)) << "the whole call graph is a window";
    ASSERT_NE(frame->MdiArea()->activeSubWindow(), nullptr);
    EXPECT_TRUE(frame->MdiArea()->activeSubWindow()->isMaximized());
}

TEST_F(ProjectTest, NewComparisonAsksForSourceRoots) {
    MakeFrame();
    Record();
    const QString v1 = FixturePath("cmp/thumb-pair-v1.elf"), v2 = FixturePath("cmp/thumb-pair-v2.elf");
    // The switch is set before the dialog comes up, as the question about the source roots depends
    // on it.
    ProjectManager::Instance().SetOption(opt::kCompareSources, "True");
    apptest::ModalDriver driver;
    FillNewProject(driver, QStringLiteral("cmp"), v2, FixturePath("cmp/src/v1"), FixturePath("cmp/src/v2"));
    ASSERT_EQ(frame->ProjectNewCommon("", "", v1, v2, false), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    EXPECT_EQ(shown, std::make_pair(v1, v2)) << "the dialog shows both objects it was given";
    // The entry "SourceRoot 1 1" holds both flags: it is asked for a comparison, and with
    // confirmation. It comes after the narrowing candidates, and no entry for a project file
    // stands beside it, since a new project has none to read.
    EXPECT_EQ(calls, (std::vector<QString>{"Candidates 1", "SourceRoot 1 1"}));
    EXPECT_TRUE(FunctionDiffManager::Instance().SourceComparison());
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_COMPARE);
    // Without source comparison no dialog.
    calls.clear();
    EXPECT_EQ(Index("SourceRoot 1 1"), -1);
}

TEST_F(ProjectTest, SavedComparisonLoadsItsFilesInOrder) {
    // One of the options is written as "true" in small letters on purpose; the flags at the end
    // show how it is read.
    const QString folder = SavedProject("saved", FixturePath("cmp/thumb-pair-v1.elf"), FixturePath("cmp/thumb-pair-v2.elf"),
                                        {{opt::kCompareSources, "True"},
                                         {opt::kOtherAssemblies, "True"},
                                         {opt::kPropertyAccessors, "true"},
                                         {opt::kEventAccessors, "True"}});
    Record();
    narrowing = true;
    // Two rules are put into the saved folder, so the sink has to report 2 and not the empty list
    // that the save had written.
    WriteLifecycle(folder + "/NodeRelation.dat", EncodeNodeRelationRules({"r1", "r2"}));
    // A call graph view that restores its display: 1226 once, then done.
    struct Graph : QObject, ZepWndMsgReceiver {
        bool OnWndMsg(unsigned m, std::uintptr_t, std::intptr_t, std::intptr_t*) override {
            if (m == ZEP_WM_VIEW_RESTORE) ++restores;
            return true;
        }
        // The counter is atomic because the message handler and the status hook may run on
        // different threads.
        std::atomic<int> restores{0};
    } graph;
    // The observer the restore step asks for: the whole call graph's id.
    RecordingView graphObserver(ZEP_OBSERVER_CALLGRAPH);
    ProjectLifecycleServices& s = GetProjectLifecycleServices();
    std::vector<std::pair<int, int>> timers;
    // Just the recording view counts as a call graph here, so the restore step works on a single
    // view and its messages go to the graph object.
    s.isCallGraphView = [](ZEPObserver& o) { return o.GetObserverID() == ZEP_OBSERVER_CALLGRAPH; };
    s.viewWindow = [&](ZEPObserver&) -> QObject* { return &graph; };
    // The status stays at -1 until the restore message has come and is 0 after that, so the open
    // cannot finish its wait without sending the message.
    s.restoreStatus = [&](ZEPObserver&) { return graph.restores.load() ? 0 : -1; };
    // The timer is noted and not started, so that its id and interval can be checked without
    // waiting for it.
    s.startViewTimer = [&](ZEPObserver&, int id, int ms) { timers.emplace_back(id, ms); };
    std::vector<unsigned> handled;
    const int result = frame->OpenProject(folder);
    ASSERT_EQ(result, 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kProjectFolder), folder) << "the dialog opened the folder asked for";
    // The layout file is missing: reported, the default windows come.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], LoadTermString(61262));
    // The order matters as well as the content: the file for the narrowing is read before the
    // selection is applied, and the results come when the comparison switch is already on, as
    // "diff=1" shows. The metrics are recalculated last, with mode 2 for a comparison.
    EXPECT_EQ(calls, (std::vector<QString>{"Candidates 1", "TransPath TransPath.xml", "NodeRelation 2",
                                           "FileDeGrep 1 FileDeGrep.xml", "ApplySelection 1", "Grep 2 1",
                                           "LoadResultFiles diff=1", "Recalculate 2"}));
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_COMPARE);
    EXPECT_FALSE(frame->m_bNewProject);
    EXPECT_EQ(graph.restores.load(), 1);
    EXPECT_EQ(timers, (std::vector<std::pair<int, int>>{{125, 1000}}));
    // "true" is not "True".
    EXPECT_EQ(frame->m_nSymOptionFlags, 5);
}

TEST_F(ProjectTest, SavedAnalysisRecalculatesBuildOne) {
    // Without a second object the saved project opens as an analysis of one build.
    const QString folder = SavedProject("saved", FixturePath("firmware/firmware.elf"), {}, {});
    Record();
    ASSERT_EQ(frame->OpenProject(folder), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_ANALYZE);
    EXPECT_EQ(calls.back(), "Recalculate 0");
    // An analysis has no comparison results to load, and the narrowing flag is left false, so
    // neither step may appear in the list.
    EXPECT_EQ(Index("LoadResultFiles diff=0"), -1);
    EXPECT_EQ(Index("ApplySelection 0"), -1);
}

TEST_F(ProjectTest, CancelledDialogAndFailedOpen) {
    MakeFrame();
    // The real project dialog, cancelled by the user; the open of a folder
    // that is not there tells so and waits for the user too.
    {
        apptest::ModalDriver driver;
        // The handlers are meant for two dialogs in turn: the first belongs to the new project,
        // the second to the open.
        driver.WhenEach<CProjNewDlg>({[](CProjNewDlg* d) { d->reject(); },
                                      [this](CProjNewDlg* d) {
                                          // The open shows its message while the dialog is up. The
                                          // handler waits up to ten seconds for that message
                                          // before it cancels, since rejecting at once could close
                                          // the dialog before the check of the folder had run.
                                          QTRY_VERIFY_WITH_TIMEOUT(!boxes.empty(), 10000);
                                          d->reject();
                                      }});
        // The object does not have to exist, as the dialog is cancelled before it is used.
        EXPECT_EQ(frame->ProjectNewCommon("", "", "a.elf", "", false), -1) << "a cancelled new project";
        EXPECT_EQ(frame->OpenProject(dir.filePath("p")), -1) << "a cancelled open";
    }
    EXPECT_EQ(boxes, std::vector<QString>{LoadTermString(61242)}) << "the folder to open does not exist";
    boxes.clear();
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_NONE);
    // A null path is refused with the same result as a cancel, and no dialog is prepared for it.
    EXPECT_EQ(frame->ProjectOpen(nullptr), -1);
    // A view initialisation that is cancelled fails the command: the
    // command line then ends with 255.
    apptest::ModalDriver filler;
    FillNewProject(filler, QStringLiteral("x"));
    // Set after FillNewProject, because that function sets a hook of its own, which would mark the
    // views as displayed and end the wait.
    GetProjectLifecycleServices().progressDialogMade = [](CProgressDialog& d) {
        // The cancel comes 200 ms later, when the dialog is already running. The dialog is also
        // the timer's context, so Qt drops the call if the dialog is destroyed first.
        QTimer::singleShot(200, &d, [&d] {
            d.SetCancelable(true);
            d.OnCancel();
        });
    };
    ZEPSubject::Instance().ForEachObserver([](ZEPObserver& o) { o.DispCompleted = false; });
    // A view that does not report its display, so the initialisation can end here through the
    // cancel alone. It is made before the command so that it is among the views waited for.
    RecordingView pending(41999);
    EXPECT_EQ(frame->ProjectNewCommon("", "", FixturePath("firmware/firmware.elf"), "", true), -1);
    EXPECT_TRUE(newMode) << "the real dialog was filled and confirmed";
    // The object was analysed before the views were set up, so the mode stays set although the
    // command fails.
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_ANALYZE);
    EXPECT_FALSE(g_bViewsRebuilding);
}

TEST_F(ProjectTest, LayoutRenamesOnlyInOldProjects) {
    MakeFrame();
    const QString folder = Folder("old");
    LayoutDocument doc;
    // The captions are what matters here and not the views they stand on. Two of them, the file
    // list and the source list, share one new name, so six old titles give five different new
    // ones.
    doc.children = {Child(ZEP_ID_VIEW_FUNCTION_LIST, "関数/変数 影響グラフ(影響個所のみ)", 3, true), Child(ZEP_ID_VIEW_VARIABLE_LIST, "関数/変数 影響グラフ", 1, true),
                    Child(ZEP_ID_VIEW_LABEL_LIST, "ファイル関連グラフ", 1, true), Child(ZEP_ID_VIEW_SOURCE_LIST, "ファイル関連リスト", 1, true),
                    Child(ZEP_ID_VIEW_CLASS_LIST, "ソース関連リスト", 1, true), Child(ZEP_ID_VIEW_CLASS_RELATION_GRAPH, "クラス関連グラフ", 1, true)};
    WriteLifecycle(folder + "/Layout", WriteLayoutDocument(doc));
    const struct {
        const char* version;
        std::vector<QString> titles;
    } cases[] = {{"3.11", {"影響グラフ", "全体コールグラフ", "ソース関連グラフ", "2ソース間関連リスト", "2ソース間関連リスト", "クラス継承図"}},
                 {"4.0", {"関数/変数 影響グラフ(影響個所のみ)", "関数/変数 影響グラフ", "ファイル関連グラフ", "ファイル関連リスト",
                          "ソース関連リスト", "クラス関連グラフ"}}};
    for (const auto& c : cases) {
        // Both versions read the same file. The second round still finds the old captions, which
        // shows that the renaming for version 3.11 did not write back to it.
        ProjectManager::Instance().SetOption(opt::kProjectFileVersion, c.version);
        std::vector<MDIChildInfo> records;
        ASSERT_TRUE(frame->LoadLayoutFile(folder, records)) << c.version;
        ASSERT_EQ(records.size(), c.titles.size());
        for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].title, c.titles[i]) << c.version << i;
        // Renamed in memory: nothing beside the file.
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"Layout"});
    }
    EXPECT_TRUE(boxes.empty());
    // A layout without window records is refused with the same message as a layout file that is
    // not there.
    WriteLifecycle(folder + "/Layout", "<Settings><NormalLayout><Pane/></NormalLayout></Settings>");
    std::vector<MDIChildInfo> records;
    EXPECT_FALSE(frame->LoadLayoutFile(folder, records));
    EXPECT_EQ(boxes, std::vector<QString>{LoadTermString(61262)});
}

TEST_F(ProjectTest, UnreadableProjectFilesAreReportedAndTheOpenGoesOn) {
    const QString folder = SavedProject("bad", FixturePath("firmware/firmware.elf"), {}, {});
    Record();
    LockedOutputProbe output;
    // Set after Record, so these two hooks replace the recording ones and their steps do not
    // appear in the list of calls.
    GetProjectLifecycleServices().loadTransPath = [](const QString&) {
        throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
    };
    GetProjectLifecycleServices().loadFileDeGrep = [](bool, const QString&) {
        throw boost::archive::archive_exception(boost::archive::archive_exception::unsupported_version);
    };
    ASSERT_EQ(frame->OpenProject(folder), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_ANALYZE);
    // Both files reported as archive errors; the rest of the open ran.
    auto reported = [&] {
        int n = 0;
        // The two exceptions carry different codes but lead to the same text, so the lines are
        // counted and two are expected.
        for (const auto& l : output.Lines()) n += l.text == LoadTermString(61289);
        return n;
    };
    ASSERT_TRUE(PumpUntil([&] { return reported() == 2; }));
    // The metrics are the last step of an open. Finding them at the end of the list shows that
    // neither exception cut the sequence short.
    EXPECT_EQ(calls.back(), "Recalculate 0");
}

// ---- view initialisation ----

namespace {

// The progress dialog's texts as the worker sends them; each text lets the
// next view finish.
class TextRecorder : public CProgressDialog {
public:
    // Runs after each text has been recorded, on the thread that handles the message.
    std::function<void()> onText;
    std::vector<QString> texts;
    bool OnWndMsg(unsigned m, std::uintptr_t w, std::intptr_t l, std::intptr_t* r) override {
        // The base class handles the message first, so that MessageText already gives the new text
        // when it is recorded.
        const bool handled = CProgressDialog::OnWndMsg(m, w, l, r);
        if (m == WM_PROGRESSDLG_TEXT) {
            texts.push_back(MessageText());
            if (onText) onText();
        }
        return handled;
    }
};

int RunViewInit(CProgressDialog& dialog) {
    // The context lives on this stack and is handed over by pointer. That holds because the modal
    // call runs the worker and comes back with its result before the function returns.
    ProgressThreadContext context;
    context.dialog = &dialog;
    // The entry point and its parameter have to be set before the dialog starts the thread.
    dialog.SetThreadEntry([](ProgressThreadContext* c) { return unsigned(CMainFrame::ThreadEntry_ViewInit(c)); });
    dialog.SetThreadParam(&context);
    return dialog.DoModalAndStartThread(false);
}

}  // namespace

TEST_F(ProjectTest, ViewInitCountsViewsAsTheyFinish) {
    int registered = 0;
    ZEPSubject::Instance().ForEachObserver([&](ZEPObserver&) { ++registered; });
    // The percentages depend on how many observers there are, so one left over from another test
    // would shift them.
    ASSERT_EQ(registered, 0);
    // The main frame counts as one of four and as finished from the start, which gives the first
    // text, 25%. Each of the three views then adds another quarter.
    Probe mainFrame(ZEP_OBSERVER_MAINFRAME);
    RecordingView a(ZEP_ID_VIEW_FUNCTION_LIST), b(ZEP_ID_VIEW_VARIABLE_LIST), graphView(ZEP_ID_VIEW_CALLGRAPH);
    struct Graph : QObject, ZepWndMsgReceiver {
        bool OnWndMsg(unsigned m, std::uintptr_t, std::intptr_t, std::intptr_t*) override {
            if (m == ZEP_WM_VIEW_RESTORE) ++restores;
            return true;
        }
        std::atomic<int> restores{0};
    } graph;
    std::atomic<int> statusPolls{0};
    // -1 keeps waiting, 1 forces one more pass, then 0 ends.
    std::vector<int> statuses = {-1, -1, 1};
    ProjectLifecycleServices& s = GetProjectLifecycleServices();
    s.isCallGraphView = [&](ZEPObserver& o) { return &o == static_cast<ZEPObserver*>(&graphView); };
    s.viewWindow = [&](ZEPObserver&) -> QObject* { return &graph; };
    s.restoreStatus = [&](ZEPObserver&) {
        const int i = statusPolls++;
        return i < int(statuses.size()) ? statuses[std::size_t(i)] : 0;
    };
    std::vector<std::string> logged;
    std::mutex logLock;
    // The worker logs from its own thread, so the sink takes a lock. It writes to locals of this
    // test and is therefore removed again before the lines are read.
    qlog::SetTestSink([&](int, std::string_view m) {
        std::lock_guard<std::mutex> g(logLock);
        logged.emplace_back(m);
    });
    TextRecorder dialog;
    RecordingView* order[] = {&a, &b, &graphView};
    std::size_t next = 0;
    // Each text lets one more view finish: 25% releases the first, 50% the second and 75% the call
    // graph. At 100% the index is 3 and nothing is left to release. The steps cannot run together,
    // because a view does not finish before the text ahead of it has been shown.
    dialog.onText = [&] {
        if (next < 3) order[next++]->DispCompleted = true;
    };
    // Set by hand, as the test calls the worker without the command around it; the worker has to
    // clear it.
    g_bViewsRebuilding = true;
    EXPECT_EQ(RunViewInit(dialog), 1);
    qlog::ResetForTest();
    const QString base = LoadTermString(325);
    EXPECT_EQ(dialog.texts, (std::vector<QString>{base + " 25%", base + " 50%", base + " 75%", base + " 100%"}));
    EXPECT_EQ(graph.restores.load(), 1);
    // The three polls give -1, -1 and 1. After the 1 the status is not asked for again, so the 0
    // held ready is not reached.
    EXPECT_EQ(statusPolls.load(), 3);
    EXPECT_FALSE(g_bViewsRebuilding);
    // A log line starts with the view's id up to the first space, so the count by id shows that
    // each view is reported once and that the main frame has no line of its own.
    std::map<std::string, int> perId;
    for (const std::string& line : logged)
        if (line.find("DispCompleted") != std::string::npos) ++perId[line.substr(0, line.find(' '))];
    EXPECT_EQ(perId, (std::map<std::string, int>{{"33200", 1}, {"33201", 1}, {"33206", 1}}));
    // Counted with the frame: the last view is 4 of 4.
    EXPECT_NE(std::find(logged.begin(), logged.end(), "33206 DispCompleted -->  4/ 4(include MainFrame)"), logged.end());
}

// ---- view update and variable access ----

TEST_F(ProjectTest, ViewUpdateReachesEveryObserverOnTheGuiThread) {
    MakeFrame();
    LockedOutputProbe output;
    struct Rebuilt : ZEPObserver {
        explicit Rebuilt(int id) : ZEPObserver(id) {}
        ~Rebuilt() override { Unregister(); }
        // Notes what holds at the moment of the notification: the payload, the thread and the
        // rebuilding flag. The flag has to be set while the views rebuild and be clear once the
        // command has returned, so it cannot be checked from outside alone.
        void OnZEPNotify(ZEPNotifyID n, std::any& p) override {
            if (n != ZEP_NOTIFY_VIEW_REBUILD) return;
            payload = ZepPayload<ZEP_NOTIFY_VIEW_REBUILD>(p);
            gui = QThread::currentThread() == qApp->thread();
            flag = g_bViewsRebuilding;
        }
        // The fields start as false, so an observer that was not reached fails the checks.
        bool payload = false, gui = false, flag = false;
    } one(41001), two(41002);
    frame->ViewUpdate();
    for (auto* r : {&one, &two}) {
        EXPECT_TRUE(r->payload);
        EXPECT_TRUE(r->gui);
        EXPECT_TRUE(r->flag);
    }
    EXPECT_FALSE(g_bViewsRebuilding);
    ASSERT_TRUE(PumpUntil([&] { return output.Has("Update view succeeded.", 3); }));
    // A worker that cannot start.
    GetProjectLifecycleServices().progressDialogMade = [](CProgressDialog& d) { d.SetThreadEntry({}); };
    frame->ViewUpdate();
    ASSERT_TRUE(PumpUntil([&] { return output.Has("Update view aborted.", 2); }));
    EXPECT_FALSE(g_bViewsRebuilding);
}

TEST_F(ProjectTest, VarAccessDataBuild) {
    MakeFrame();
    struct Matrix : ZEPObserver {
        Matrix() : ZEPObserver(ZEP_OBSERVER_VAR_MATRIX) {}
        ~Matrix() override { Unregister(); }
        // The thread is noted on each notification, while the list grows just on the matrix
        // rebuild.
        void OnZEPNotify(ZEPNotifyID n, std::any& p) override {
            if (n == ZEP_NOTIFY_VAR_MATRIX_REBUILD) got.push_back(ZepPayload<ZEP_NOTIFY_VAR_MATRIX_REBUILD>(p));
            gui = QThread::currentThread() == qApp->thread();
        }
        std::vector<bool> got;
        bool gui = false;
    } matrix;
    // The build empties the element tables of the last one.
    auto staleElements = [] {
        // The table keeps the address of this node as its key, so the node is static and stays
        // valid after the lambda has returned.
        static CGraphNode owner;
        TheVarMemberTables().elements[&owner].push_back(std::make_unique<CGraphNode>());
    };
    staleElements();
    ZepEvent stop;
    ProgressThreadContext context;
    context.owner = frame.get();
    context.stopEvent = &stop;
    // With the stop event set beforehand the worker returns 1 and does nothing: the old elements
    // are still there and no notification was sent. The runs below use the same context and return
    // 0.
    stop.SetEvent();
    EXPECT_EQ(CMainFrame::ThreadEntry_VarAccessDataBuild(&context), 1);
    EXPECT_FALSE(TheVarMemberTables().elements.empty());
    EXPECT_TRUE(matrix.got.empty());
    const struct {
        int mode;
        bool newProject;
    } cases[] = {{2, false}, {1, true}};
    // The notification carries the opposite of the new-project flag: true for the saved
    // comparison, false for the new analysis.
    for (const auto& c : cases) {
        ProjectMode = c.mode;
        frame->m_bNewProject = c.newProject;
        staleElements();
        matrix.got.clear();
        // The build runs on a thread of its own as it does in the program. The test's thread has
        // to pump events meanwhile, because the notification is delivered there.
        std::thread worker([&] { EXPECT_EQ(CMainFrame::ThreadEntry_VarAccessDataBuild(&context), 0); });
        ASSERT_TRUE(PumpUntil([&] { return !matrix.got.empty(); }));
        worker.join();
        EXPECT_TRUE(TheVarMemberTables().elements.empty()) << c.mode;
        // One entry is expected, so a second notification for the same build would fail as well.
        EXPECT_EQ(matrix.got, std::vector<bool>{!c.newProject});
        EXPECT_TRUE(matrix.gui);
    }
}

// ---- save ----

namespace {
class RealProjectSaveTest : public RealProgramTest {};
}  // namespace

// A new project of a real build saved to a folder of its own, with a window
// parked and the frame at full screen.
TEST_F(RealProjectSaveTest, SaveRecordsParkedViewsAndLeavesFullScreen) {
    std::string why;
    ASSERT_EQ(OpenNewProject("fw", "firmware/firmware.elf", "", &why), 0) << why;
    WaitForTheOpenGraph();
    ASSERT_TRUE(frame->IsInMdi(ZEP_ID_VIEW_CLASS_RELATION_GRAPH)) << "the open shows the class graph (33129) in a window";
    // Closing the window does not remove the view; it is moved to its parking window, which the
    // next check makes sure of.
    frame->MdiChild(ZEP_ID_VIEW_CLASS_RELATION_GRAPH)->close();
    ASSERT_TRUE(frame->IsParked(ZEP_ID_VIEW_CLASS_RELATION_GRAPH));
    // The save has to leave full screen before it writes, or the layout file would hold the
    // full-screen arrangement as the normal one.
    frame->OnFullScreen();
    ASSERT_TRUE(frame->m_bFullScreen);
    ASSERT_TRUE(frame->m_bNewProject);
    const QString folder = dir.filePath("p");
    QDir().mkpath(folder);
    // The option is moved to a new folder, so that the files found there afterwards come from this
    // save or were put there by the test.
    ProjectManager::Instance().SetOption(opt::kProjectFolder, folder);
    // Two view-state files that carry the project's name are put in place first; the save has to
    // take them away.
    WriteLifecycle(folder + "/p.programviewinfo", "x");
    WriteLifecycle(folder + "/p.diffviewinfo", "x");
    // The probe is made just before the save, so the ids it holds at the end are those the save
    // sent.
    Probe saved(41003);
    EXPECT_TRUE(frame->ProjectSave(folder, false));
    EXPECT_TRUE(frame->IsParked(ZEP_ID_VIEW_CLASS_RELATION_GRAPH)) << "the save leaves a parked window parked";
    EXPECT_FALSE(frame->m_bFullScreen) << "the save leaves full screen";
    EXPECT_FALSE(frame->m_bNewProject) << "a saved project is no longer new";
    LayoutDocument doc;
    ASSERT_TRUE(ReadLayoutDocument(ReadLifecycle(folder + "/Layout"), doc));
    std::map<int, bool> visible;
    for (const auto& c : doc.children) visible[c.viewId] = c.visible;
    // Checked before the lookup below, because operator[] would add an absent id with the value
    // false and the check for a hidden window would pass.
    ASSERT_TRUE(visible.count(ZEP_ID_VIEW_CLASS_RELATION_GRAPH)) << "the parked window is recorded";
    EXPECT_FALSE(visible[ZEP_ID_VIEW_CLASS_RELATION_GRAPH]) << "as not visible";
    for (const auto& [id, shown] : visible)
        EXPECT_EQ(shown, !frame->IsParked(id)) << id << ": each window is recorded visible unless parked";
    int shownCount = 0;
    // A bool adds 1 when it is true. Without at least one visible window, a save that recorded
    // them all as hidden would be told by the parked check alone.
    for (const auto& [id, shown] : visible) shownCount += shown;
    EXPECT_GT(shownCount, 0) << "the open's shown windows are recorded visible";
    EXPECT_TRUE(doc.normalLayout.contains("CommandBars")) << "the normal layout, not the full-screen one";
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    for (const QString& name : files) {
        EXPECT_FALSE(name.endsWith(".programviewinfo") || name.endsWith(".diffviewinfo"))
            << name.toStdString() << ": no view-state file of an earlier project stays";
        EXPECT_FALSE(name.startsWith(u'~') || name.endsWith(".tmp")) << name.toStdString() << ": no temporary file";
    }
    for (const char* kept : {"Layout", "Options.xml", "FuncDiffInfo.dat", "NodeRelation.dat", "TransPath.xml"})
        EXPECT_TRUE(files.contains(QString::fromLatin1(kept))) << kept;
    // With no rules the file is still written, with a length of zero.
    EXPECT_EQ(QFileInfo(folder + "/NodeRelation.dat").size(), 0) << "no node relation rules";
    EXPECT_TRUE(ReadLifecycle(folder + "/Options.xml").contains("4.0"));
    EXPECT_EQ(saved.Ids(), std::vector<int>{ZEP_NOTIFY_PROJECT_SAVED});
    // The saved folder goes to the front of the recent projects. value(0) gives an empty text for
    // an empty list, so the check fails instead of reading past the end.
    EXPECT_EQ(LoadRecentProjects().value(0), folder);
    // The saved layout opens with the same records.
    std::vector<MDIChildInfo> records;
    ASSERT_TRUE(frame->LoadLayoutFile(folder, records));
    // The loader must give the same records as parsing the file directly, in the same order.
    EXPECT_EQ(records, doc.children);
}

TEST_F(ProjectTest, SymbolDatabaseDecisions) {
    MakeFrame();
    ProjectManager& o = ProjectManager::Instance();
    struct Case {
        // The first group of fields is the state before the save, answer is the reply to the
        // question, and the last three are what must come of it. The database is written when
        // saving is on and either it changed, the command forces it or an option differs from the
        // one it was made with. The size only decides whether the user is asked first.
        const char* name;
        const char* save;       // 231/232
        bool changed;           // database changed since loading
        int flags;              // m_nSymOptionFlags before
        const char* opt397;     // 177/397
        bool force;             // command 33003
        std::uint64_t size;     // build 1's object file
        bool batch;
        int answer;             // to 346
        bool asked;
        bool written;
        bool forced;            // what the save was given
    } cases[] = {
        {"switched off", "False", true, 0, "False", true, 10, false, ZEP_IDYES, false, false, false},
        {"unchanged, 33002", "True", false, 0, "False", false, 10, false, ZEP_IDYES, false, false, false},
        {"unchanged, 33003", "TRUE", false, 0, "False", true, 10, false, ZEP_IDYES, false, true, true},
        {"397 changed since opening", "True", false, 0, "True", false, 10, false, ZEP_IDYES, false, true, true},
        {"changed", "True", true, 0, "False", false, 10, false, ZEP_IDYES, false, true, false},
        {"300001 bytes asks", "True", true, 0, "False", false, 300001, false, ZEP_IDYES, true, true, false},
        {"300000 bytes does not", "True", true, 0, "False", false, 300000, false, ZEP_IDYES, false, true, false},
        {"no", "True", true, 0, "False", false, 300001, false, ZEP_IDNO, true, false, false},
        {"batch never asks", "True", true, 0, "False", false, 300001, true, ZEP_IDNO, false, true, false},
    };
    for (const Case& c : cases) {
        // The folder name takes the row's index: db0, db1 and so on. A fresh folder for each row
        // makes the check for Options.xml tell about that row's save and not an earlier one.
        const QString folder = Folder(QString("db%1").arg(&c - cases));
        o.SetOption(opt::kProjectFolder, folder);
        o.SetOption(opt::kObjectFile1, "/x/a.elf");
        // One row has "TRUE" and expects the database to be written, so the case of the letters
        // does not matter for this option.
        o.SetOption(opt::kSaveSymbolAnalysis, c.save);
        o.SetOption(opt::kOtherAssemblies, "False");
        o.SetOption(opt::kPropertyAccessors, c.opt397);
        o.SetOption(opt::kEventAccessors, "False");
        // The flags the database was made with are compared with the options now. With 0 here and
        // the property accessors at "True" the options give 2, so the database is written with
        // force although nothing else changed.
        frame->m_nSymOptionFlags = c.flags;
        frame->m_runningBatch.commandLine = c.batch;
        std::vector<QString> saves;
        int dialogs = 0;
        ProjectLifecycleServices& s = GetProjectLifecycleServices();
        s.isEntryDataChanged = [&](int) { return c.changed; };
        // The entry holds the build, whether the folder is the right one, the object path and the
        // force flag, so "1 1 /x/a.elf 0" is an ordinary save of build 1. Nothing is written to
        // disk, and the object path does not have to exist.
        s.saveEntryData = [&](int build, const QString& f, const QString& obj, bool force) {
            saves.push_back(QString("%1 %2 %3 %4").arg(build).arg(f == folder).arg(obj).arg(force));
        };
        s.progressDialogMade = [&](CProgressDialog&) { ++dialogs; };
        // The hook supplies the object's size. The limit lies between the two rows: 300000 bytes
        // are saved without a question, 300001 bring up the question.
        GetFrameServices().objectFileStamp = [&](int) { return c.size; };
        boxes.clear();
        // The reply is prepared before the save. In the batch row it is "no", yet the database is
        // written, which shows that the question was not put.
        answers = {c.answer};
        EXPECT_TRUE(frame->ProjectSave(folder, c.force)) << c.name;
        // The first box must be the question. The emptiness is tested first, as there is no box to
        // read in the rows without one.
        EXPECT_EQ(!boxes.empty() && boxes[0] == LoadTermString(346), c.asked) << c.name;
        // The progress dialog belongs to the writing, so neither an unchanged database nor the
        // answer "no" may bring it up.
        EXPECT_EQ(dialogs, c.written ? 1 : 0) << c.name;
        if (c.written)
            EXPECT_EQ(saves, std::vector<QString>{QString("1 1 /x/a.elf %1").arg(c.forced)}) << c.name;
        else
            EXPECT_TRUE(saves.empty()) << c.name;
        // The project files are written whatever the answer.
        EXPECT_TRUE(QFile::exists(folder + "/Options.xml")) << c.name;
        // After a write the flags follow the options, so the same difference does not force the
        // next save: 2 for the property accessors, otherwise 0.
        if (c.written) EXPECT_EQ(frame->m_nSymOptionFlags, QString(c.opt397) == "True" ? 2 : 0) << c.name;
    }
    frame->m_runningBatch.commandLine = false;
}

TEST_F(ProjectTest, SymbolDatabaseFailuresAreShownAndTheSaveGoesOn) {
    MakeFrame();
    LockedOutputProbe output;
    ProjectManager& o = ProjectManager::Instance();
    o.SetOption(opt::kSaveSymbolAnalysis, "True");
    o.SetOption(opt::kObjectFile1, "a.elf");
    o.SetOption(opt::kObjectFile2, "b.elf");
    // In a comparison both databases are due, so the failure of the first can be seen not to hold
    // back the second.
    ProjectMode = ZEP_MODE_COMPARE;
    std::vector<int> builds;
    GetProjectLifecycleServices().isEntryDataChanged = [](int) { return true; };
    GetProjectLifecycleServices().saveEntryData = [&](int build, const QString&, const QString&, bool) {
        builds.push_back(build);
        // The two builds fail in different ways: the first with a symbol error that has a text of
        // its own, the second with an ordinary exception. The first box therefore shows the prefix
        // 229 with that error's text, the second the general text 61237.
        if (build == 1) ZP_SYM_RAISE(-2101);
        throw std::runtime_error("other");
    };
    const QString folder = Folder("fail");
    o.SetOption(opt::kProjectFolder, folder);
    // The save reports failure because of the databases, but the other project files are written,
    // as the layout file below shows.
    EXPECT_FALSE(frame->ProjectSave(folder, false));
    EXPECT_EQ(builds, (std::vector<int>{1, 2}));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], LoadTermString(229) + QString::fromStdU16String(ZpSymErrorText(-2101)));
    EXPECT_EQ(boxes[1], LoadTermString(61237));
    EXPECT_TRUE(QFile::exists(folder + "/Layout"));
    ASSERT_TRUE(PumpUntil([&] { return output.Has(LoadTermString(61290)); }));
}

TEST_F(ProjectTest, TargetFolderThatCannotBeMade) {
    MakeFrame();
    LockedOutputProbe output;
    const QString folder = dir.filePath("file");
    // A plain file takes the name of the project folder, so the folder cannot be created and no
    // file can be written inside it.
    WriteLifecycle(folder, "not a folder");
    ProjectManager::Instance().SetOption(opt::kProjectFolder, folder);
    EXPECT_FALSE(frame->ProjectSave(folder, false));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0], LoadTermString(61263));
    // Each file that could not be written has its line.
    ASSERT_TRUE(PumpUntil([&] { return output.Lines().size() >= 4; }));
    // The file in the way must not be replaced or emptied by the attempt.
    EXPECT_EQ(ReadLifecycle(folder), "not a folder");
    // The same failure as the command reports it: ProjectSave answers with false, SaveProject with
    // -1.
    EXPECT_EQ(frame->SaveProject(), -1);
}

// ---- the command line, as processes ----

TEST(ProjectBatch, CommandLineCreatesAndOpensProjects) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString project = work.filePath("demo");
    const std::string sample = (std::string(QUARRIN_FIXTURES) + "/sample/sample.elf");

    // These tests start the program itself as a child process. What they can check is its exit
    // code, its log, its running time and the files it leaves.
    const QuarrinRun created = RunQuarrin(work.path(), {"-p", project.toStdString(), "-s", sample, "-e"});
    ASSERT_EQ(created.code, 0) << created.log;
    // The creation has to show this analysis line, so that its absence in the log of the reopen
    // means something.
    EXPECT_NE(created.log.find("[SYM] MakeFuncSymNodes"), std::string::npos);
    const QStringList entries = QDir(project).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_TRUE(entries.contains("Options.xml"));
    EXPECT_TRUE(entries.contains("sample.elf.zp.src"));
    // A project with one object must not leave a database for a second build.
    for (const QString& e : entries) EXPECT_FALSE(e.endsWith(".zp.des")) << e.toStdString();
    // The manager belongs to the test process and may still hold options of an earlier test, so it
    // is cleared before the child's file is loaded. It is cleared again afterwards for the same
    // reason.
    ProjectManager::Instance().Clear();
    ProjectManager::Instance().Load(nullptr, project + "/Options.xml");
    EXPECT_TRUE(ProjectManager::Instance().GetOption(opt::kObjectFile2).isEmpty());
    EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kObjectFile1), QString::fromStdString(sample));
    ProjectManager::Instance().Clear();

    // Opened again: the database is loaded, nothing is analysed afresh.
    const QuarrinRun opened = RunQuarrin(work.path(), {"-p", project.toStdString(), "-e"});
    ASSERT_EQ(opened.code, 0) << opened.log;
    EXPECT_NE(opened.log.find("[SymEntry] LoadEntryData End"), std::string::npos);
    EXPECT_EQ(opened.log.find("[SYM] MakeFuncSymNodes"), std::string::npos);

    // Failures end the run with 255, at once.
    QDir().mkpath(work.filePath("empty"));
    // Two ways to fail: an object file that does not exist, and a folder without Options.xml.
    const QuarrinRun missing = RunQuarrin(work.path(), {"-p", work.filePath("x").toStdString(), "-s",
                                                 work.filePath("missing.elf").toStdString(), "-e"});
    const QuarrinRun noOptions = RunQuarrin(work.path(), {"-p", work.filePath("empty").toStdString(), "-e"});
    for (const QuarrinRun* r : {&missing, &noOptions}) {
        EXPECT_EQ(r->code, 255) << r->log;
        // The limit catches a run that waits for a user at a dialog instead of ending by itself.
        EXPECT_LT(r->seconds, 30.0);
    }
}

// Every file under `folder` by its path: the inode (a replaced file has a new
// one), the modification time and the bytes.
static std::map<std::string, std::tuple<ino_t, std::int64_t, QByteArray>> FolderFiles(const QString& folder) {
    std::map<std::string, std::tuple<ino_t, std::int64_t, QByteArray>> files;
    // Walks the subfolders too, and throws if the folder itself does not exist.
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder.toStdString())) {
        if (!e.is_regular_file()) continue;
        struct stat st {};
        // A file that goes away between the listing and this call is left out.
        if (::stat(e.path().c_str(), &st) != 0) continue;
        // The key is the path relative to the folder. The time is in nanoseconds, seconds times
        // 1000000000 plus the rest, so two writes within the same second still differ. It is kept
        // in 64 bits, since the product does not fit in 32.
        files[e.path().lexically_relative(folder.toStdString()).string()] = {
            st.st_ino, std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            ReadLifecycle(QString::fromStdString(e.path().string()))};
    }
    return files;
}

TEST(ProjectBatch, ReopenThatChangesNothingReplacesNoFile) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString project = work.filePath("demo");
    const std::string sample = (std::string(QUARRIN_FIXTURES) + "/sample/sample.elf");
    ASSERT_EQ(RunQuarrin(work.path(), {"-p", project.toStdString(), "-s", sample, "-e"}).code, 0);
    // The first reopens store the layout the views were restored to; it
    // settles by the second.
    for (int i = 0; i < 2; ++i) {
        const QuarrinRun settling = RunQuarrin(work.path(), {"-p", project.toStdString(), "-e"});
        ASSERT_EQ(settling.code, 0) << settling.log;
    }
    const auto settled = FolderFiles(project);
    // Makes sure that both files are there, because the second half of the test changes them and
    // looks them up in this snapshot with at().
    ASSERT_TRUE(settled.count("demo.filegraph2-info") && settled.count("demo.classgraph2-info"));
    const QuarrinRun again = RunQuarrin(work.path(), {"-p", project.toStdString(), "-e"});
    ASSERT_EQ(again.code, 0) << again.log;
    const auto after = FolderFiles(project);
    // The same number of files, together with each old name being found below, means that no file
    // was added or removed.
    EXPECT_EQ(after.size(), settled.size());
    for (const auto& [name, file] : settled) {
        const auto found = after.find(name);
        ASSERT_NE(found, after.end()) << name;
        // The three values catch different things. The bytes show a changed content, the inode a
        // file that was written anew and moved into place, and the time a file written again where
        // it stands, even if the bytes are the same.
        EXPECT_EQ(std::get<2>(found->second), std::get<2>(file)) << name;
        EXPECT_EQ(std::get<0>(found->second), std::get<0>(file)) << name << " was replaced";
        EXPECT_EQ(std::get<1>(found->second), std::get<1>(file)) << name << " was written";
    }

    // A pair file that differs from what the views hold is still saved over.
    for (const char* name : {"demo.filegraph2-info", "demo.classgraph2-info"}) {
        QFile f(project + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        ASSERT_GE(bytes.size(), 4);
        // The exclusive or with 0x7f turns seven bits of the first byte, so the byte changes
        // whatever it was: 0x00 becomes 0x7f and 0x7f becomes 0x00. The size check above makes
        // sure that there is a first byte.
        bytes[0] = char(bytes[0] ^ 0x7f);
        // Reading has moved the position to the end, so it is set back before writing. The length
        // is unchanged, so the old content is overwritten in full. The file is closed at the end
        // of the round, before the program is started.
        ASSERT_TRUE(f.seek(0) && f.write(bytes) == bytes.size());
    }
    const QuarrinRun mended = RunQuarrin(work.path(), {"-p", project.toStdString(), "-e"});
    ASSERT_EQ(mended.code, 0) << mended.log;
    // One reopen has to bring back the settled bytes, so leaving out needless writes must rest on
    // comparing the content, not on the file being there.
    for (const char* name : {"demo.filegraph2-info", "demo.classgraph2-info"})
        EXPECT_EQ(ReadLifecycle(project + "/" + name), std::get<2>(settled.at(name))) << name;
}

TEST(ProjectBatch, ComparisonProjectSavesWhatItOwnsAndReopensUnchanged) {
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    const QString project = work.filePath("cmp");
    const QString v1 = (QString::fromUtf8(QUARRIN_FIXTURES) + QStringLiteral("/cmp/thumb-pair-v1.elf"));
    const QString v2 = (QString::fromUtf8(QUARRIN_FIXTURES) + QStringLiteral("/cmp/thumb-pair-v2.elf"));
    // The option -d names the second object, which makes this a comparison.
    const QuarrinRun created =
        RunQuarrin(work.path(), {"-p", project.toStdString(), "-s", v1.toStdString(), "-d", v2.toStdString(), "-e"});
    ASSERT_EQ(created.code, 0) << created.log;
    // Hidden files are listed too, so the list also shows that no lock file is left once the
    // process has ended. While a project is open in the frame, its folder does hold one.
    EXPECT_EQ(QDir(project).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              (QStringList{"FileDeGrep.indexs", "FileDeGrep.xml", "FuncDiffInfo.dat", "Layout", "NodeRelation.dat",
                           "Options.xml", "PaneVisibleState.dat", "SourceScanList.dat", "SourceScanListIndex.dat",
                           "TransPath.xml", "cmp.callgraph-layout", "cmp.callgraph2-info", "cmp.classgraph2-info",
                           "cmp.filegraph2-info", "thumb-pair-v1.elf.zp.src", "thumb-pair-v2.elf.zp.des"}));
    ProjectManager& o = ProjectManager::Instance();
    // Cleared first, so that the values checked below come from the file the child process wrote.
    o.Clear();
    o.Load(nullptr, project + "/Options.xml");
    EXPECT_EQ(o.GetOption(opt::kProjectFolder), project);
    EXPECT_EQ(o.GetOption(opt::kObjectFile1), v1);
    EXPECT_EQ(o.GetOption(opt::kObjectFile2), v2);
    EXPECT_EQ(o.GetOption(opt::kProjectFileVersion), "4.0");
    // Builds the expected stamp from the file itself: local time, a space, then the size with
    // "byte" joined to it.
    auto stamp = [](const QString& path) {
        const QFileInfo f(path);
        return f.lastModified().toLocalTime().toString("yyyy/MM/dd HH:mm:ss") + QString(" %1byte").arg(f.size());
    };
    EXPECT_EQ(o.GetOption(opt::kFileInfo1), stamp(v1));
    EXPECT_EQ(o.GetOption(opt::kFileInfo2), stamp(v2));
    o.Clear();

    const QStringList kept = {"Options.xml",      "TransPath.xml",      "FileDeGrep.xml",         "FileDeGrep.indexs",
                              "FuncDiffInfo.dat", "SourceScanList.dat", "SourceScanListIndex.dat"};
    std::map<QString, QByteArray> before;
    // Read after the creating process has ended and before the next one starts, so the bytes are
    // those of the first save.
    for (const QString& f : kept) before[f] = ReadLifecycle(project + "/" + f);
    const QuarrinRun opened = RunQuarrin(work.path(), {"-p", project.toStdString(), "-e"});
    ASSERT_EQ(opened.code, 0) << opened.log;
    // Loaded as a comparison (notification 2), from the databases.
    EXPECT_NE(opened.log.find("IN [ID=2]"), std::string::npos);
    EXPECT_NE(opened.log.find("[SymEntry] LoadEntryData End"), std::string::npos);
    EXPECT_EQ(opened.log.find("[SYM] MakeFuncSymNodes"), std::string::npos);
    // The reopening run goes through a save as well, and a comparison opened without a change has
    // to give the same bytes again.
    for (const QString& f : kept) EXPECT_EQ(ReadLifecycle(project + "/" + f), before[f]) << f.toStdString();
}

