/*
 * Drives the report dialogs by filling in a folder and a workspace name and pressing a button,
 * then checks the message boxes, the folders on disk and the notification that was sent. The
 * validation and folder creation functions behind the dialogs are also called directly. One
 * fixture supplies a temporary folder and scripted message box answers, a second adds recording
 * observers, and a third adds a main frame with two recording views. The dialogs take defaults and
 * targets from theApp() and the frame, so tests set that state before constructing a dialog.
 * Recorded notifications accumulate, so tests clear them or remember the count before a press.
 */
#include "views/kits/reports/report_dialogs.h"
#include "core/zep_payload.h"

#include "controls/history.h"
#include "views/output/output_view.h"
#include "framework/doc_templates.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "core/frame_services.h"
#include "shell/main_frm.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_app.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

namespace fs = std::filesystem;

namespace {

// An observer that keeps what reaches it.
class Recorder : public ZEPObserver {
public:
    explicit Recorder(int id) : ZEPObserver(id) {}
    ~Recorder() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // Copying the std::any keeps the payload available after the sender's own object is gone,
        // so a test can inspect it once the dialog has finished. The entry is stored before
        // onNotify runs, so the callback can already see it.
        got.emplace_back(id, payload);
        if (onNotify) onNotify();
    }
    std::vector<int> Ids() const {
        std::vector<int> ids;
        for (const auto& g : got) ids.push_back(g.first);
        return ids;
    }
    template <ZEPNotifyID Id, ZEPNotifyID... Also>
    const ZepPayloadType<Id>& Payload(std::size_t i = 0) const {
        // The extra ids are for loops in which either of two notifications may arrive with the
        // same payload type. at() throws if nothing was recorded at that index. Callers are done
        // with the result before they clear got.
        return ZepPayload<Id, Also...>(got.at(i).second);
    }
    std::vector<std::pair<int, std::any>> got;
    std::function<void()> onNotify;
};

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/metrics_report_XXXXXX";
        // mkdtemp writes the unique suffix over the six X characters in place, so templ has to be
        // a writable array and not a pointer to a literal.
        root = mkdtemp(templ);
        // Settings looked up through XDG_CONFIG_HOME land below the test's own folder, which
        // TearDown deletes, so the user's configuration stays out of the results.
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        SetMessageBoxHook([this](const QString& text, unsigned type) {
            boxes << text;
            // Scripted answers are used up from the front, one per box, and an empty list means
            // the default answer. With answers {ZEP_IDNO} the first box is declined and a second
            // one gets DefaultMessageBoxAnswer.
            if (answers.empty()) return DefaultMessageBoxAnswer(type);
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
        ResetFrameServices();
        theApp().m_nPartialCallGraphCount = 0;
        theApp().m_nPartialCallGraphRecent = -1;
        theApp().m_mapPartialCallGraph.clear();
        theApp().m_mapPartialClassRelation.clear();
        theApp().m_mapPartialFileRelation.clear();
    }
    void TearDown() override {
        // The hook captures this fixture, so it must be removed before the fixture is destroyed; a
        // later message box would otherwise call into a dead object.
        SetMessageBoxHook({});
        ResetFrameServices();
        theApp().m_nPartialCallGraphCount = 0;
        theApp().m_nPartialCallGraphRecent = -1;
        theApp().m_mapPartialCallGraph.clear();
        theApp().m_mapPartialClassRelation.clear();
        unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(root);
    }
    QString Root(const std::string& sub = "") const { return QString::fromStdString(root + sub); }
    // The hook records the text of a box, not its id, so expectations given as ids are loaded into
    // strings before the comparison.
    static QStringList Texts(std::initializer_list<unsigned> ids) {
        QStringList out;
        for (unsigned id : ids) out << LoadTermString(id);
        return out;
    }
    // The dialog shown, its workspace set.
    template <typename D>
    void Prepare(D& dlg, const QString& folder, const QString& name = QString()) {
        dlg.show();
        // An empty name leaves the dialog's own default in the edit, which the tests of the
        // default names rely on.
        if (!name.isEmpty()) dlg.NameEdit()->setText(name);
        dlg.FolderBox()->setEditText(folder);
    }
    std::string root;
    QStringList boxes;
    std::vector<int> answers;
};

// A folder whose path has exactly n characters.
QString FolderOfLength(const std::string& base, int n) {
    // Adds components of at most 40 characters until the length is met. With a base of 26
    // characters and n = 200 the path grows 27, 68, 109, 150, 191, and a last component of 9 gives
    // 200. The base plus its slash must be shorter than n, or the loop adds nothing.
    std::string path = base + "/";
    while (int(path.size()) < n) {
        const int left = n - int(path.size());
        path += std::string(std::min(left, 40), 'd');
        // A slash is added only if at least one more character fits after it. At n - 1 it would
        // become the last character, and the path would end in a separator instead of a name.
        if (int(path.size()) < n - 1) path += "/";
    }
    fs::create_directories(path);
    return QString::fromStdString(path);
}

TEST_F(ReportTest, WorkspaceCheck) {
    fs::create_directories(root + "/taken/Quarrin_Report");
    const QString folder200 = FolderOfLength(root, 200);
    ASSERT_EQ(folder200.size(), 200);
    struct Case {
        const char* what;
        QString folder, name;
        std::vector<int> answers;
        bool accepted;
        QStringList boxes;
        QString path;
    };
    // The length limit applies to the joined path: 200 for the folder, 1 for the separator and 30
    // for the name make 231, which is refused, while a name of 29 makes 230, which passes.
    const Case cases[] = {
        {"no name", Root(), "", {}, false, Texts({61251}), ""},
        {"no folder", "", "x", {}, false, Texts({61252}), ""},
        {"the workspace exists", Root("/taken"), "Quarrin_Report", {}, false, Texts({61254}), ""},
        {"231 characters", folder200, QString(30, u'n'), {}, false, Texts({61224}), ""},
        {"230 characters", folder200, QString(29, u'n'), {}, true, {}, folder200 + u'/' + QString(29, u'n')},
        {"a missing folder, No", Root("/a/b/c"), "w", {ZEP_IDNO}, false, Texts({61229}), ""},
        {"a missing folder, Yes", Root("/a/b/c"), "w", {ZEP_IDYES}, true, Texts({61229}), Root("/a/b/c/w")},
        {"a trailing separator", Root("/taken/"), "w", {}, true, {}, Root("/taken/w")},
    };
    for (const Case& c : cases) {
        boxes.clear();
        answers = c.answers;
        QString path;
        EXPECT_EQ(ValidateReportTarget(c.folder, c.name, path), c.accepted) << c.what;
        EXPECT_EQ(boxes, c.boxes) << c.what;
        // The path is compared only for accepted rows; what a refusal leaves in it is not part of
        // the contract tested here.
        if (c.accepted) EXPECT_EQ(path, c.path) << c.what;
    }
    // Answering Yes only accepts the missing folder. Validation itself creates nothing, so /a must
    // still be absent after both rows that name it.
    EXPECT_FALSE(fs::exists(root + "/a"));
}

TEST_F(ReportTest, FolderCreationAndItsHistory) {
    CHistoryComboBox box(QStringLiteral("ReportTest::folder"), false);
    box.setEditable(true);
    box.setEditText(Root("/made/"));
    ASSERT_TRUE(PrepareReportFolder(Root("/made/deeper/ws"), &box));
    EXPECT_TRUE(fs::is_directory(root + "/made/deeper/ws"));
    // The folder typed in the box is what enters the history, not the deeper workspace path that
    // was created. Its trailing separator is dropped in both the edit and the list, so /made/ and
    // /made cannot become two entries.
    EXPECT_EQ(box.currentText(), Root("/made"));
    EXPECT_EQ(box.count(), 1);
    EXPECT_EQ(box.itemText(0), Root("/made"));
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ReportTest, AFailedOrRacedCreationIsReportedAndRefused) {
    output_view view;
    std::ofstream(root + "/file") << "x";
    fs::create_directories(root + "/there");
    // Two ways to fail: below /file no directory can be made because a regular file is in the way,
    // and /there already exists, as if something had created it after validation.
    const QString targets[] = {Root("/file/sub/ws"), Root("/there")};
    for (const QString& target : targets) {
        boxes.clear();
        view.Tree()->clear();
        CHistoryComboBox box(QStringLiteral("ReportTest::failed"), false);
        box.setEditable(true);
        box.setEditText(Root());
        EXPECT_FALSE(PrepareReportFolder(target, &box)) << target.toStdString();
        EXPECT_EQ(boxes, Texts({61257})) << target.toStdString();
        // A failed creation must not put the folder into the history.
        EXPECT_EQ(box.count(), 0);
        // The output line may arrive through the event loop, so events are pumped until it shows
        // up. The limit of 20 seconds turns a missing line into a failed assertion instead of an
        // endless wait.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (view.Tree()->topLevelItemCount() == 0 && std::chrono::steady_clock::now() < limit)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(view.Tree()->topLevelItemCount(), 1) << target.toStdString();
        EXPECT_EQ(view.Tree()->topLevelItem(0)->text(0), LoadTermString(61289));
    }
}

class ReportDialogs : public ReportTest {
protected:
    // Being fixture members, the recorders are registered before SetUp and outlive TearDown. `all`
    // stands for an uninvolved observer: it records requests sent to everyone and stays empty when
    // a request is addressed to one observer or view.
    Recorder all{41001};
    Recorder metrics{ZEP_OBSERVER_METRICS};
    Recorder matrix{ZEP_OBSERVER_VAR_MATRIX};
};

TEST_F(ReportDialogs, EachDialogSendsItsRequest) {
    {
        CReportFilerelation2Dlg dlg;
        Prepare(dlg, Root());
        EXPECT_EQ(dlg.NameEdit()->text(), QStringLiteral("Quarrin_FileRelationReport"));
        EXPECT_EQ(dlg.FolderBox()->Key(), QStringLiteral("CReportFilerelation2Dlg::m_cComboReportNew"));
        qobject_cast<QRadioButton*>(dlg.Control(1105))->setChecked(true);
        qobject_cast<QCheckBox*>(dlg.Control(1109))->setChecked(true);
        dlg.OkButton()->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        // ASSERT rather than EXPECT, because the payload read next needs exactly this one entry.
        ASSERT_EQ(all.Ids(), std::vector<int>{75});
        const auto& p = all.Payload<ZEP_NOTIFY_REPORT_FILE_RELATION>();
        EXPECT_EQ(p.visibleAreaOnly, 1);
        EXPECT_EQ(p.expandAll, 1);
        EXPECT_EQ(p.outputFolder, Root("/Quarrin_FileRelationReport"));
        EXPECT_TRUE(fs::is_directory(p.outputFolder.toStdString()));
        all.got.clear();
    }
    struct CallCase {
        int origin, impactViews;
        bool keepTree;
        int id, treeMode;
    };
    // The first row has no impact views and gets request 30 with the default tree choice, 1. The
    // second has one impact view, gets request 29, and picks button 1021, which gives 0.
    for (const CallCase& c : {CallCase{1, 0, false, 30, 1}, CallCase{0, 1, true, 29, 0}}) {
        theApp().m_nPartialCallGraphCount = c.impactViews;
        CReportFunctioncallDlg dlg;
        dlg.SetOrigin(c.origin);
        // Pressing OK creates the workspace, and an existing workspace is refused, so each round
        // needs its own name: call1, then call0.
        Prepare(dlg, Root(), QStringLiteral("call%1").arg(c.origin));
        if (c.keepTree) qobject_cast<QRadioButton*>(dlg.Control(1021))->setChecked(true);
        dlg.OkButton()->click();
        ASSERT_EQ(all.Ids(), std::vector<int>{c.id});
        const auto& p = all.Payload<ZEP_NOTIFY_REPORT_CALLGRAPH, ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH>();
        EXPECT_EQ(p.visibleAreaOnly, 0);
        EXPECT_EQ(p.outputFolder, Root(QStringLiteral("/call%1").arg(c.origin).toStdString()));
        EXPECT_EQ(p.outputForm, c.treeMode);
        all.got.clear();
    }
    {
        CReportMetricsDlg dlg;
        Prepare(dlg, Root());
        EXPECT_EQ(dlg.NameEdit()->text(), QStringLiteral("Quarrin_MetricsReport"));
        // Requests sent to everyone earlier in this test may already be recorded here, so the new
        // one is found by position: with n entries before the click, it is at index n.
        const std::size_t before = metrics.got.size();
        dlg.OkButton()->click();
        EXPECT_TRUE(all.got.empty());
        ASSERT_EQ(metrics.got.size(), before + 1);
        EXPECT_EQ(metrics.Ids().back(), 49);
        EXPECT_EQ(metrics.Payload<ZEP_NOTIFY_METRICS_REPORT>(before), Root("/Quarrin_MetricsReport"));
    }
    {
        CReportVarAccessDlg dlg;
        Prepare(dlg, Root());
        EXPECT_EQ(dlg.windowTitle(), LoadTermString(567));
        EXPECT_EQ(dlg.NameEdit()->text(), QStringLiteral("Quarrin_VarMatrixReport"));
        qobject_cast<QRadioButton*>(dlg.Control(1023))->setChecked(true);
        // Both counts are taken so that the test can show the request reaching the matrix observer
        // and passing the metrics observer by.
        const std::size_t before = matrix.got.size(), metricsBefore = metrics.got.size();
        dlg.OkButton()->click();
        EXPECT_TRUE(all.got.empty());
        ASSERT_EQ(matrix.got.size(), before + 1);
        EXPECT_EQ(matrix.Ids().back(), 79);
        EXPECT_EQ(matrix.Payload<ZEP_NOTIFY_REPORT_VAR_MATRIX>(before).treeMode, 2u);
        EXPECT_EQ(matrix.Payload<ZEP_NOTIFY_REPORT_VAR_MATRIX>(before).outputFolder, Root("/Quarrin_VarMatrixReport"));
        EXPECT_EQ(metrics.got.size(), metricsBefore);
    }
    struct StackCase {
        bool fromMenu, whole;
        int kind;
        bool noGraph;
        int id;
    };
    // The stack dialog opened from the menu cancels itself when there are no impact graphs, so the
    // second row needs a count above zero.
    theApp().m_nPartialCallGraphCount = 1;
    QObject requester;
    for (const StackCase& c : {StackCase{false, true, 2, false, 60}, StackCase{true, false, 0, true, 59}}) {
        // The constructor decides the origin: the requester alone means the menu, while the extra
        // arguments mean a stack view with its choices already fixed. The menu row's `whole` value
        // is therefore never used.
        auto dlg = c.fromMenu ? std::make_unique<CReportStackPathDlg>(&requester)
                              : std::make_unique<CReportStackPathDlg>(&requester, c.whole, c.kind);
        Prepare(*dlg, Root(), QStringLiteral("stack%1").arg(c.id));
        EXPECT_EQ(qobject_cast<QComboBox*>(dlg->Control(1019))->currentIndex(), c.kind);
        EXPECT_EQ(qobject_cast<QComboBox*>(dlg->Control(1019))->itemText(2), LoadTermString(67));
        // click() is used instead of setChecked() because only a click also emits the button's
        // clicked signal, as it would for a user.
        if (c.noGraph) qobject_cast<QCheckBox*>(dlg->Control(1088))->click();
        dlg->OkButton()->click();
        ASSERT_EQ(all.Ids(), std::vector<int>{c.id});
        const auto& p = all.Payload<ZEP_NOTIFY_REPORT_STACK_PATH, ZEP_NOTIFY_REPORT_PARTIAL_STACK_PATH>();
        EXPECT_EQ(p.pathKind, c.kind);
        EXPECT_EQ(p.reserved1 + p.reserved2 + p.reserved3, 0);
        EXPECT_EQ(p.outputFolder, Root(QStringLiteral("/stack%1").arg(c.id).toStdString()));
        EXPECT_EQ(p.requester, &requester);
        EXPECT_EQ(p.allGraphs, c.fromMenu);
        EXPECT_EQ(p.noPicture, c.noGraph);
        all.got.clear();
    }
}

TEST_F(ReportDialogs, CancelAndRefusalsSendNothing) {
    CReportFunctioncallDlg cancelled;
    Prepare(cancelled, Root("/never"));
    qobject_cast<QPushButton*>(cancelled.Control(2))->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    // Cancel must leave before any folder work, so even a folder that does not exist yet raises no
    // question and is not created.
    EXPECT_FALSE(fs::exists(root + "/never"));
    // A failed creation: the dialog stays open with its input.
    std::ofstream(root + "/file") << "x";
    CReportMetricsDlg failing;
    Prepare(failing, Root("/file"));
    failing.OkButton()->click();
    EXPECT_TRUE(failing.isVisible());
    // The path names a regular file, so the folder is first reported as missing. The default
    // answer lets the dialog continue, and the creation then fails with the second box. The list
    // also shows that the cancelled dialog raised no box.
    EXPECT_EQ(boxes, Texts({61229, 61257}));
    EXPECT_EQ(failing.FolderBox()->currentText(), Root("/file"));
    // Answering No to the missing folder.
    boxes.clear();
    answers = {ZEP_IDNO};
    // The form with fixed choices stays open without impact graphs, so the refusal can be tested
    // while the counter is still 0.
    CReportStackPathDlg stack(nullptr, false, 1);
    Prepare(stack, Root("/missing"));
    stack.OkButton()->click();
    EXPECT_EQ(boxes, Texts({61229}));
    EXPECT_TRUE(stack.isVisible());
    EXPECT_FALSE(fs::exists(root + "/missing"));
    EXPECT_TRUE(all.got.empty());
    EXPECT_TRUE(metrics.got.empty());
}

TEST_F(ReportDialogs, InitialStatesByOrigin) {
    CReportClassRelation2Dlg cls;
    CReportFilerelation2Dlg file;
    file.show();
    cls.show();
    EXPECT_EQ(cls.windowTitle(), QStringLiteral("2クラス間関連グラフの出力"));
    EXPECT_EQ(qobject_cast<QRadioButton*>(cls.Control(1024))->text(), QStringLiteral("タブ化している全ての2クラス間関連グラフ"));
    EXPECT_EQ(qobject_cast<QRadioButton*>(cls.Control(1111))->text(), QStringLiteral("アクティブな2クラス間関連グラフのみ"));
    EXPECT_EQ(cls.NameEdit()->text(), QStringLiteral("Quarrin_ClassRelationReport"));
    EXPECT_EQ(cls.FolderBox()->Key(), QStringLiteral("CReportClassRelation2Dlg::m_cComboReportNew"));
    EXPECT_EQ(cls.FolderBox()->currentText(), CReportDialogCommon::DefaultFolder());
    EXPECT_EQ(cls.HelpContextId(), 1390);
    // The class dialog derives from the file dialog, so one loop covers both. With no view
    // registered, 1111 is disabled and the choice falls back to 1024.
    for (CReportFilerelation2Dlg* d : {static_cast<CReportFilerelation2Dlg*>(&cls), &file}) {
        EXPECT_FALSE(d->Control(1111)->isEnabled());
        EXPECT_TRUE(qobject_cast<QRadioButton*>(d->Control(1024))->isChecked());
        EXPECT_TRUE(qobject_cast<QRadioButton*>(d->Control(1027))->isChecked());
    }
    // The function call dialog: whole call graph without impact views, no tree group.
    CReportFunctioncallDlg menu;
    menu.show();
    EXPECT_TRUE(qobject_cast<QRadioButton*>(menu.Control(1024))->isChecked());
    // SetUp leaves the impact count at 0, so the partial choice 1025 is unavailable and the dialog
    // opens without its tree group.
    EXPECT_FALSE(menu.Control(1025)->isEnabled());
    EXPECT_FALSE(menu.Control(1111)->isEnabled());
    EXPECT_FALSE(menu.TreeGroupShown());
    EXPECT_FALSE(menu.Control(1038)->isVisible());
    CReportFunctioncallDlg impact;
    // Origin 3 fixes the partial call graph even though the count is still 0: the tree group
    // appears, 1024 is disabled and the dialog is 70 taller.
    impact.SetOrigin(3);
    impact.show();
    EXPECT_TRUE(impact.TreeGroupShown());
    EXPECT_TRUE(impact.Control(1038)->isVisible());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(impact.Control(1022))->isChecked());
    EXPECT_FALSE(impact.Control(1024)->isEnabled());
    EXPECT_EQ(impact.height(), menu.height() + 70);
    // Choosing the whole call graph hides the group again, once.
    theApp().m_nPartialCallGraphCount = 1;
    CReportFunctioncallDlg chosen;
    chosen.show();
    ASSERT_TRUE(chosen.TreeGroupShown());
    const int tall = chosen.height();
    qobject_cast<QRadioButton*>(chosen.Control(1024))->click();
    // Qt emits clicked for a radio button that is already checked, so the second click reaches the
    // dialog's handler again. If the height were reduced on each click, the result would be tall -
    // 140 instead of tall - 70.
    qobject_cast<QRadioButton*>(chosen.Control(1024))->click();
    EXPECT_FALSE(chosen.TreeGroupShown());
    EXPECT_EQ(chosen.height(), tall - 70);
    EXPECT_TRUE(chosen.WholeCallGraph());
    // Going back to the partial graph must restore exactly the height that was taken away, so
    // repeated switching cannot make the dialog drift in size.
    qobject_cast<QRadioButton*>(chosen.Control(1025))->click();
    EXPECT_EQ(chosen.height(), tall);
    // The metrics dialog has no tree group; the variable access one has it.
    CReportMetricsDlg plain;
    CReportVarAccessDlg tree;
    plain.show();
    tree.show();
    EXPECT_FALSE(plain.Control(1038)->isVisible());
    EXPECT_TRUE(tree.Control(1038)->isVisible());
    EXPECT_EQ(tree.height(), plain.height() + 102);
    EXPECT_TRUE(qobject_cast<QRadioButton*>(plain.Control(1022))->isChecked());
}

TEST_F(ReportDialogs, TheStackDialogFromTheMenuWithoutImpactGraphsClosesAtOnce) {
    // With the requester as the only argument this is the menu form, and the impact count is 0
    // after SetUp, so there is nothing to report on.
    CReportStackPathDlg dlg(nullptr);
    dlg.show();
    // Lets a close that was posted during show() take effect before the state is checked.
    QApplication::processEvents();
    EXPECT_TRUE(dlg.CancelledAtOnce());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_TRUE(boxes.isEmpty());
    // From a stack view it stays, with its fixed choices greyed.
    CReportStackPathDlg fromView(nullptr, false, 1);
    fromView.show();
    QApplication::processEvents();
    EXPECT_TRUE(fromView.isVisible());
    // Passing false for the second argument selects 1111, and both that button and the kind box
    // 1019 are greyed because the calling view has already decided them.
    EXPECT_TRUE(qobject_cast<QRadioButton*>(fromView.Control(1111))->isChecked());
    EXPECT_FALSE(fromView.Control(1019)->isEnabled());
    EXPECT_FALSE(fromView.Control(1111)->isEnabled());
}

TEST_F(ReportDialogs, TheBrowseButtonStartsAtTheFolderAndVariableAccessRecordsIt) {
    QString startedAt;
    // Replaces the folder picker so that no real dialog opens. The lambda refers to locals of this
    // test; it is replaced further down, and TearDown resets the services as well.
    GetFrameServices().browseFolder = [&](const QString&, const QString& start) {
        startedAt = start;
        return Root("/picked");
    };
    CReportVarAccessDlg dlg;
    Prepare(dlg, Root("/start"));
    dlg.BrowseButton()->click();
    EXPECT_EQ(startedAt, Root("/start"));
    EXPECT_EQ(dlg.FolderBox()->currentText(), Root("/picked"));
    // The picked folder must be an entry of the list, and the first one, not just text in the
    // edit.
    EXPECT_EQ(dlg.FolderBox()->FindStringExact(Root("/picked")), 0);
    // A picker that returns no folder stands for a cancelled choice: the typed text has to survive
    // and nothing may enter the history.
    GetFrameServices().browseFolder = [](const QString&, const QString&) { return QString(); };
    CReportMetricsDlg metricsDlg;
    Prepare(metricsDlg, Root("/kept"));
    metricsDlg.BrowseButton()->click();
    EXPECT_EQ(metricsDlg.FolderBox()->currentText(), Root("/kept"));
    EXPECT_EQ(metricsDlg.FolderBox()->count(), 0);
}

// ---------------------------------------------------------------------------
// With the main frame: its shown views decide the target.

// A view of the frame that keeps what reaches it.
class RecordingView : public ZEPCView {
public:
    RecordingView(int id, const ZepDockSettings& s) : ZEPCView(0, id, 0, s) {}
    void OnZEPNotify(ZEPNotifyID id, std::any&) override { got.push_back(id); }
    std::vector<int> got;
};

// Runs the dialogs against a real main frame with one docked view and one MDI view, so that the
// choice between a single target view and all observers can be observed.
class ReportDialogsInFrame : public ReportDialogs {
protected:
    void SetUp() override {
        ReportDialogs::SetUp();
        ProjectMode = 0;
        ZepDockSettings docked;
        docked.openDocked = true;
        AddView(386, ZEP_ID_VIEW_CALLGRAPH, docked, pane);
        AddView(1, ZEP_ID_VIEW_FUNCTION_LIST, {}, mdi);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame(128));
        frame->resize(1100, 760);
        frame->show();
        // Opening a document runs the template's view factory, and only then do pane and mdi stop
        // being null. The frame has to be loaded by now to take the views in.
        for (const auto& t : ZepDocManager::Instance().Templates()) ASSERT_NE(t->OpenDocumentFile(QString()), nullptr);
        // Several rounds, because handling one event can post further ones; the list of shown
        // views is read after the layout has had time to settle.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        frame->GetDockedViewIds(shown);
    }
    void TearDown() override {
        // The frame and its views go first, while the templates that made them still exist. From
        // here on pane and mdi must not be used.
        frame.reset();
        ZepDocManager::Instance().Clear();
        // The frame took the process work folder with it; the dumper of later
        // analyses writes there.
        GetProcessTempFolder();
        ReportDialogs::TearDown();
    }
    void AddView(unsigned resource, int id, ZepDockSettings settings, RecordingView*& view) {
        auto* t = ZepDocManager::Instance().AddDocTemplate(
            std::make_unique<ZepDocTemplate>(resource, ZepDocKind::ZEPOneDoc, ZepFrameKind::ZEPOneFrame, "RecordingView"));
        // The view is captured by reference so that the fixture's pointer is filled when the
        // factory runs, and the settings by value because the caller's object is gone by then. The
        // fixture only borrows the widget.
        t->SetViewFactory([id, settings, &view](ZepDocument&) -> QWidget* { return view = new RecordingView(id, settings); });
    }
    std::unique_ptr<CMainFrame> frame;
    std::vector<int> shown;
    RecordingView* pane = nullptr;
    RecordingView* mdi = nullptr;
};

TEST_F(ReportDialogsInFrame, ActiveOnlyGoesToTheShownRegisteredViewElseToAllAndShowsTheViewsAgain) {
    // The order matters below: the call graph pane comes first, so it wins when both views are
    // registered.
    ASSERT_EQ(shown, (std::vector<int>{ZEP_ID_VIEW_CALLGRAPH, ZEP_ID_VIEW_FUNCTION_LIST}));
    QDockWidget* dock = frame->Pane(ZEP_ID_VIEW_CALLGRAPH);
    ASSERT_TRUE(dock && dock->isVisible());
    // Not registered: everyone, and the pane a report hid comes back.
    all.onNotify = [&] { dock->hide(); };
    theApp().m_nPartialCallGraphCount = 1;
    {
        CReportFunctioncallDlg dlg;
        dlg.SetOrigin(3);
        Prepare(dlg, Root(), QStringLiteral("a"));
        EXPECT_FALSE(dlg.Control(1111)->isEnabled());
        dlg.OkButton()->click();
        // With no registered view the request goes to everyone, so the recorder and the pane both
        // get it. The recorder's callback hides the pane during the send, which proves that the
        // dialog shows it again afterwards.
        EXPECT_EQ(all.Ids(), std::vector<int>{29});
        EXPECT_EQ(pane->got, std::vector<int>{ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH});
        EXPECT_TRUE(dock->isVisible());
    }
    // A stack report does not show it again.
    {
        QObject requester;
        CReportStackPathDlg dlg(&requester);
        Prepare(dlg, Root(), QStringLiteral("b"));
        dlg.OkButton()->click();
        // The first request is still in the list, hence two ids. The callback hid the pane once
        // more, and this time it stays hidden.
        EXPECT_EQ(all.Ids(), (std::vector<int>{29, 59}));
        EXPECT_FALSE(dock->isVisible());
    }
    // The callback refers to the local `dock`, while the recorder lives longer than this test
    // body, so it must be removed. It would also keep hiding the pane in the steps below.
    all.onNotify = {};
    dock->show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // Registered and shown: the first such view of the frame's list alone.
    all.got.clear();
    pane->got.clear();
    mdi->got.clear();
    // Registration goes by the key in the map; the value can stay empty. Only the MDI view is
    // registered here, although the pane stands before it in the frame's list.
    theApp().m_mapPartialCallGraph[ZEP_ID_VIEW_FUNCTION_LIST] = {};
    // The closed dialogs gave the activation back to the frame (which the offscreen platform does not do).
    frame->activateWindow();
    // The frame's list has to match the one taken at the start, because the dialogs choose their
    // target from it. The assertion below stops the test if a view has not come back.
    frame->MdiArea()->setActiveSubWindow(frame->MdiArea()->subWindowList().front());
    std::vector<int> now;
    frame->GetDockedViewIds(now);
    ASSERT_EQ(now, shown);
    {
        CReportFunctioncallDlg dlg;
        dlg.SetOrigin(3);
        Prepare(dlg, Root(), QStringLiteral("c"));
        ASSERT_TRUE(dlg.Control(1111)->isEnabled());
        EXPECT_TRUE(qobject_cast<QRadioButton*>(dlg.Control(1111))->isChecked());
        dlg.OkButton()->click();
        EXPECT_TRUE(all.got.empty());
        EXPECT_TRUE(pane->got.empty());
        // The pane is skipped because it is not registered, and no other observer hears of the
        // request.
        EXPECT_EQ(mdi->got, std::vector<int>{ZEP_NOTIFY_REPORT_PARTIAL_CALLGRAPH});
    }
    // Now both views are registered, so the position in the frame's list decides, and the pane is
    // the only one that gets the request.
    theApp().m_mapPartialClassRelation[ZEP_ID_VIEW_CALLGRAPH] = {};
    theApp().m_mapPartialClassRelation[ZEP_ID_VIEW_FUNCTION_LIST] = {};
    CReportClassRelation2Dlg cls;
    cls.SetOrigin(2);
    Prepare(cls, Root(), QStringLiteral("d"));
    EXPECT_TRUE(cls.Control(1111)->isEnabled());
    EXPECT_TRUE(qobject_cast<QRadioButton*>(cls.Control(1111))->isChecked());
    // The question is asked with an observer id, while the map is keyed by the view id.
    EXPECT_TRUE(cls.IsReportTargetView(ZEP_OBSERVER_CALLGRAPH));
    cls.OkButton()->click();
    EXPECT_TRUE(all.got.empty());
    // The class relation dialog sends the same notification id as the file relation dialog.
    EXPECT_EQ(pane->got, std::vector<int>{ZEP_NOTIFY_REPORT_FILE_RELATION});
    // The file dialog's registry is never filled: its 1111 stays disabled.
    CReportFilerelation2Dlg file;
    // The same origin and the same shown views as for the class dialog, so the difference comes
    // from the registry alone: entries in the class relation map do not count for the file dialog.
    file.SetOrigin(2);
    file.show();
    EXPECT_FALSE(file.Control(1111)->isEnabled());
    EXPECT_FALSE(file.IsReportTargetView(ZEP_OBSERVER_CALLGRAPH));
}

// ---------------------------------------------------------------------------

int DarkestGray(const QImage& img, const QRect& area) {
    // Starts at white, so an area that is empty or lies wholly outside the image yields 255.
    // QRect's bottom() and right() are the last row and column inside the area, hence the <= in
    // the loops.
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.rect().contains(x, y)) darkest = std::min(darkest, qGray(img.pixel(x, y)));
    return darkest;
}

TEST_F(ReportDialogs, Pictures) {
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    struct Shot {
        const char* file;
        // A factory rather than a finished dialog, so that each one is constructed just before it
        // is shown and is gone before the next.
        std::function<std::unique_ptr<CReportDialogCommon>()> make;
        bool treeShown;
    };
    // The stack dialog is built in its stack view form, since the menu form would close at once
    // with an impact count of 0.
    const Shot shots[] = {
        {"report_file_relation.png", [] { return std::make_unique<CReportFilerelation2Dlg>(); }, false},
        {"report_class_relation.png", [] { return std::make_unique<CReportClassRelation2Dlg>(); }, false},
        {"report_function_call_menu.png", [] { return std::make_unique<CReportFunctioncallDlg>(); }, false},
        {"report_function_call_impact.png",
         [] {
             auto d = std::make_unique<CReportFunctioncallDlg>();
             d->SetOrigin(3);
             return d;
         },
         true},
        {"report_metrics.png", [] { return std::make_unique<CReportMetricsDlg>(); }, false},
        {"report_var_access.png", [] { return std::make_unique<CReportVarAccessDlg>(); }, true},
        {"report_stack_path.png", [] { return std::make_unique<CReportStackPathDlg>(nullptr, true, 0); }, false},
    };
    for (const Shot& s : shots) {
        SCOPED_TRACE(s.file);
        std::unique_ptr<CReportDialogCommon> dlg = s.make();
        dlg->show();
        QApplication::processEvents();
        const QImage img = dlg->grab().toImage();
        ASSERT_TRUE(img.save(out + u'/' + QString::fromUtf8(s.file)));
        // The workspace name is drawn where its edit is.
        EXPECT_LT(DarkestGray(img, dlg->NameEdit()->geometry().adjusted(3, 3, -3, -3)), 100);
        // Control() may give null for a dialog that lacks the tree group, which is then skipped.
        // Where the group is expected, dark pixels prove that it was really painted and not just
        // marked visible.
        if (QWidget* tree = dlg->Control(1038)) {
            EXPECT_EQ(tree->isVisible(), s.treeShown);
            if (s.treeShown) EXPECT_LT(DarkestGray(img, tree->geometry()), 100);
        }
        // 1111 greyed without a registered view: its text lighter than an enabled neighbour's.
        if (QWidget* active = dlg->Control(1111)) {
            EXPECT_FALSE(active->isEnabled());
            // The comparison needs a label that is enabled in the same picture: 1025 if the dialog
            // has it enabled, otherwise 1027. If neither qualifies, the brightness check is left
            // out.
            QWidget* neighbour = dlg->Control(1025) && dlg->Control(1025)->isEnabled() ? dlg->Control(1025)
                                                                                       : dlg->Control(1027);
            if (neighbour && neighbour->isVisible() && neighbour->isEnabled()) {
                // Cuts 22 pixels off the left so that the round indicator is not measured, only
                // the label beside it.
                const QRect text = active->geometry().adjusted(22, 0, 0, 0);
                const QRect enabled = neighbour->geometry().adjusted(22, 0, 0, 0);
                // The margin of 40 keeps small rendering differences from passing as grey: if the
                // enabled text reaches 10, the greyed one must stay above 50.
                EXPECT_GT(DarkestGray(img, text), DarkestGray(img, enabled) + 40);
            }
        }
    }
}

}  // namespace
