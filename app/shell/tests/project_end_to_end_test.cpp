// A comparison project made through the real project dialog with source
// analysis, saved, and opened again as a new process would: the real
// builds, the real SourceScan, the real project files.
#include "frame_fixture.h"

#include "controls/history.h"
#include "views/output/output_view.h"
#include "views/view_registry.h"
#include "framework/command_actions.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "project/function_diff_manager.h"
#include "project/proj_new_dlg.h"
#include "project/project_manager.h"
#include "shell/layout_file.h"
#include "shell/project_lifecycle.h"
#include "core/zep_output.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include "app/project/tests/dialog_driver.h"
#include "app/project/tests/fake_sourcescan.h"
#include "app/project/tests/output_probes.h"
#include "app/tests/support/glyphs.h"
#include "framework/zep_commands.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidgetItem>

#include <map>
#include <sstream>

namespace {

// A file that cannot be opened gives empty bytes, the same answer as an empty file.
QByteArray ReadEndToEnd(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a build's program object answers about its functions, variables and
// sources: names, addresses and sizes, in list order.
std::string DumpBuild(CZpProgram& p) {
    std::ostringstream o;
    // A null list still gets its title, so it dumps the same text as an empty list and the
    // sections stay in a fixed order.
    auto list = [&](const char* title, ZpNodeList* nodes) {
        o << title << '\n';
        if (!nodes) return;
        for (const ZpSymNode& n : *nodes) {
            const char* name = CZpProgram::IdToStr(n.nameId);
            // std::hex stays set on the stream, so ids, kinds, addresses and sizes come out in
            // hexadecimal. The name stands last on the line, which lets a search for " changed\n"
            // match that whole name and not a part of a longer one.
            o << std::hex << n.m_Id << ' ' << int(n.kind) << ' ' << n.address << ' ' << n.size << ' ' << (name ? name : "") << '\n';
        }
    };
    list("functions", p.GetNFunctions());
    list("variables", p.GetNVariables());
    list("sections", p.GetNSections());
    list("sources", p.GetDSources(true, 0));
    return o.str();
}

// The diff flag of each function pair by build 1's function name.
std::map<std::string, int> FlagsByName() {
    // The difference table holds pairs of ids without names, so build 1's ids are first mapped to
    // their names.
    std::map<std::uint64_t, std::string> names;
    // A null function list or a node without a name leaves a gap here, and the pair then goes
    // under "?" below.
    if (ZpNodeList* functions = ZPManager::Instance().Analysed().GetNFunctions())
        for (const ZpSymNode& n : *functions)
            if (const char* name = CZpProgram::IdToStr(n.nameId)) names[n.m_Id] = name;
    std::map<std::string, int> flags;
    for (const FunctionDifferenceEntry& e : FunctionDiffManager::Instance().Table().Entries()) {
        auto name = names.find(e.id1);
        // Pairs that share a name, or fall under "?", overwrite one another. The map's size
        // therefore equals the number of pairs as long as build 1's names differ, which the size
        // check on FuncDiffInfo.dat relies on.
        flags[name == names.end() ? "?" : name->second] = FunctionDiffManager::Instance().GetDiffFlag(e.id1, e.id2);
    }
    return flags;
}

}  // namespace

class ProjectEndToEndTest : public FrameCommandTest {
protected:
    // The services, the difference tables and the two builds belong to the process, not to the
    // fixture, so what an earlier test left is reset before a project is made.
    void SetUp() override {
        FrameCommandTest::SetUp();
        ResetProjectLifecycleServices();
        FunctionDiffManager::Instance().Reset();
        ZpRegisterStandardReaders();
        ResetZpProgramGlobalsForTest();
    }
    void TearDown() override {
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        // The reopening test points the manager at a fake SourceScan that lives only as long as
        // the test body. The path is taken back here so that a later test does not run a program
        // that is gone.
        FunctionDiffManager::Instance().SetSourceScanProgram({});
        FunctionDiffManager::Instance().Reset();
        ResetProjectLifecycleServices();
        FrameCommandTest::TearDown();
    }
    // The application's templates with the program's own views.
    static void RegisterViews() {
        // Both tests call this more than once in one process, so the manager is emptied before the
        // templates are registered again.
        ZepDocManager::Instance().Clear();
        theApp().RegisterDocTemplates();
        RegisterViewFactories();
    }
    // As a new process finds things: no builds, no tables, the options unread.
    void ForgetEverything() {
        // Plays the end of a process inside one test. With the builds closed, the options cleared
        // and the frame destroyed, what a later open shows has to come from the project folder.
        // The hooks in the frame services are not touched here, so a counter set up before still
        // counts after the reopen.
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        ResetZpProgramGlobalsForTest();
        FunctionDiffManager::Instance().Reset();
        ProjectManager::Instance().Clear();
        frame.reset();
        ZEPStateMachine::ResetForTest();
        ProjectMode = 0;
    }
};

// The product words its texts for .NET whatever the program: the function
// list is the method list for a C program too, in its pane and its menu.
TEST_F(ProjectEndToEndTest, FunctionListTitleIsTheSameForElfAndDotNetPrograms) {
    const QString fixtures = QString::fromUtf8(QUARRIN_FIXTURES);
    for (const auto& [object, dotNet] : {std::pair{"cmp/thumb-pair-v1.elf", false}, std::pair{"cs/App.exe", true}}) {
        SCOPED_TRACE(object);
        // baseName stops at the first dot, so "cmp/thumb-pair-v1.elf" gives the project name
        // "thumb-pair-v1" and "cs/App.exe" gives "App".
        const QString name = QFileInfo(QString::fromLatin1(object)).baseName();
        RegisterViews();
        MakeFrame();
        apptest::ModalDriver driver;
        // The dialog is modal and ProjectNewCommon does not return while it is up, so the handler
        // that fills it and presses OK has to be in place before the call.
        driver.When<CProjNewDlg>([&](CProjNewDlg* d) {
            qobject_cast<QLineEdit*>(d->Control(1022))->setText(name);
            qobject_cast<CHistoryComboBox*>(d->Control(1031))->setEditText(dir.path());
            qobject_cast<CHistoryComboBox*>(d->Control(1032))->setEditText(fixtures + "/" + object);
            qobject_cast<QPushButton*>(d->Control(1))->click();
        });
        ASSERT_EQ(frame->ProjectNewCommon({}, {}, {}, {}, false), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
        // Kind 8 is expected for the .exe and must not come for the ELF. This makes sure that the
        // two rounds really open different kinds of program before their titles are compared.
        EXPECT_EQ(ZPManager::Instance().Analysed().GetProgramKind() == 8, dotNet);
        ASSERT_NE(frame->ViewWidget(ZEP_ID_VIEW_FUNCTION_LIST), nullptr);
        QString caption;
        frame->GetViewCaption(ZEP_ID_VIEW_FUNCTION_LIST, caption);
        EXPECT_EQ(caption, QStringLiteral("メソッドリスト"));
        EXPECT_EQ(ZepCommandTable::Instance().Action(ZEP_ID_VIEW_FUNCTION_LIST)->text(), QStringLiteral("メソッドリスト(&F)"));
        // The second round makes a new frame in the same process, so the first round's project and
        // frame have to go first.
        ForgetEverything();
    }
}

TEST_F(ProjectEndToEndTest, ComparisonWithSourceAnalysisSavesAndReopensUnchanged) {
    const QString cmp = (QString::fromUtf8(QUARRIN_FIXTURES) + QStringLiteral("/cmp"));
    const QString v1 = cmp + "/thumb-pair-v1.elf", v2 = cmp + "/thumb-pair-v2.elf";
    const QString project = dir.filePath("pair");

    // Source comparison is on in the options the new project starts from.
    ProjectManager::Instance().SetOption(opt::kCompareSources, QStringLiteral("True"));
    int sourceRootDialogs = 0;
    // The cancel answer does not fail the creation: ProjectNewCommon is still expected to return 0
    // and the difference flags are still expected. The counter shows that the question came once
    // on creating and, after it is set back to 0, not at all on reopening.
    GetFrameServices().sourceRootDialog = [&](bool comparison, bool confirm) {
        EXPECT_TRUE(comparison);
        EXPECT_TRUE(confirm);
        ++sourceRootDialogs;
        return int(ZEP_IDCANCEL);
    };
    RegisterViews();
    MakeFrame();

    apptest::ModalDriver driver;
    driver.When<CProjNewDlg>([&](CProjNewDlg* d) {
        qobject_cast<QLineEdit*>(d->Control(1022))->setText(QStringLiteral("pair"));
        qobject_cast<CHistoryComboBox*>(d->Control(1031))->setEditText(dir.path());
        qobject_cast<CHistoryComboBox*>(d->Control(1032))->setEditText(v1);
        auto* diff = qobject_cast<QCheckBox*>(d->Control(1044));
        // The box is clicked only when it is off, since a click on a checked box would switch the
        // comparison off. A click also runs the handlers of a real user action, which setChecked
        // would not do in full.
        if (!diff->isChecked()) diff->click();
        qobject_cast<CHistoryComboBox*>(d->Control(1033))->setEditText(v2);
        auto* source = qobject_cast<QCheckBox*>(d->Control(1045));
        if (!source->isChecked()) source->click();
        qobject_cast<CHistoryComboBox*>(d->Control(1039))->setEditText(cmp + "/src/v1");
        qobject_cast<CHistoryComboBox*>(d->Control(1043))->setEditText(cmp + "/src/v2");
        qobject_cast<QPushButton*>(d->Control(1))->click();
    });
    ASSERT_EQ(frame->ProjectNewCommon({}, {}, {}, {}, false), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    EXPECT_EQ(sourceRootDialogs, 1);
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_COMPARE);

    const std::map<std::string, int> flags = FlagsByName();
    // Three pairs are expected, with flag 1 on one of them. The same map is the reference for the
    // reopened project.
    EXPECT_EQ(flags, (std::map<std::string, int>{{"changed", 1}, {"main", 0}, {"moved", 0}}));
    const std::string dump1 = DumpBuild(ZPManager::Instance().Analysed());
    const std::string dump2 = DumpBuild(ZPManager::Instance().Comparison());
    // Two empty dumps would compare equal after the reopen, so one known function must be found in
    // the dump first.
    EXPECT_NE(dump1.find(" changed\n"), std::string::npos);

    ASSERT_EQ(frame->SaveProject(), 0);
    // The lock is the open project's, taken when the create made the folder.
    EXPECT_EQ(QDir(project).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
              (QStringList{".quarrin-lock", "FileDeGrep.indexs", "FileDeGrep.xml", "FuncDiffInfo.dat", "Layout", "NodeRelation.dat",
                           "Options.xml", "PaneVisibleState.dat", "SourceScanList.dat", "SourceScanListIndex.dat",
                           "TransPath.xml", "pair.callgraph-layout", "pair.callgraph2-info", "pair.classgraph2-info",
                           "pair.filegraph2-info", "thumb-pair-v1.elf.zp.src", "thumb-pair-v2.elf.zp.des"}));
    // The file holds 17 bytes for a function pair, so the three pairs above give 51.
    EXPECT_EQ(QFileInfo(project + "/FuncDiffInfo.dat").size(), qint64(17 * flags.size()));

    ProjectManager& o = ProjectManager::Instance();
    EXPECT_EQ(o.GetOption(opt::kProjectFolder), project);
    EXPECT_EQ(o.GetOption(opt::kObjectFile1), v1);
    EXPECT_EQ(o.GetOption(opt::kObjectFile2), v2);
    for (const auto& [key, path] : {std::pair{opt::kFileInfo1, v1}, std::pair{opt::kFileInfo2, v2}}) {
        const QFileInfo f(path);
        // The stamp is the local modification time, a space and the size with "byte" joined to it,
        // so a file of 1234 bytes ends in " 1234byte".
        EXPECT_EQ(o.GetOption(key), f.lastModified().toLocalTime().toString("yyyy/MM/dd HH:mm:ss") +
                                              QStringLiteral(" %1byte").arg(f.size()));
    }
    // These files must come out byte for byte the same when the reopened project is saved. The
    // layout, the graph files and the databases are not held to that here.
    const QStringList kept = {"Options.xml",      "TransPath.xml",      "FileDeGrep.xml",         "FileDeGrep.indexs",
                              "FuncDiffInfo.dat", "SourceScanList.dat", "SourceScanListIndex.dat"};
    std::map<QString, QByteArray> saved;
    for (const QString& f : kept) saved[f] = ReadEndToEnd(project + "/" + f);

    // Opened again: the databases and result files, no source analysis.
    ForgetEverything();
    // The fake records its calls, so an empty list after the open shows that the flags were read
    // from the saved files and not worked out again.
    FakeSourceScan fake;
    FunctionDiffManager::Instance().SetSourceScanProgram(fake.Path());
    sourceRootDialogs = 0;
    RegisterViews();
    MakeFrame();
    LogProbe log;
    ASSERT_EQ(frame->OpenProject(project), 0) << (boxes.empty() ? "" : boxes[0].toStdString());
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_COMPARE);
    EXPECT_EQ(sourceRootDialogs, 0);
    EXPECT_TRUE(fake.Calls().empty()) << "SourceScan ran on reopening";
    // The two log lines are checked as a pair: the first tells that the symbol database was
    // loaded, and the absence of the second that no build was analysed afresh.
    EXPECT_TRUE(log.Has("[SymEntry] LoadEntryData End"));
    EXPECT_FALSE(log.Has("[SYM] MakeFuncSymNodes"));
    EXPECT_EQ(FlagsByName(), flags);
    EXPECT_EQ(DumpBuild(ZPManager::Instance().Analysed()), dump1);
    EXPECT_EQ(DumpBuild(ZPManager::Instance().Comparison()), dump2);

    // The reopened frame as it stands.
    PumpUntil([&] {
        auto* out = frame->findChild<output_view*>();
        if (!out || !frame->MdiArea()->activeSubWindow()) return false;
        for (QTreeWidgetItem* line : out->Lines())
            if (line->text(0).startsWith(LoadTermString(61248))) return true;
        return false;
    });
    PumpQueued();
    // The output pane tells of the restored project.
    auto* pane = frame->findChild<output_view*>();
    ASSERT_NE(pane, nullptr);
    bool restored = false;
    for (QTreeWidgetItem* line : pane->Lines())
        restored = restored || line->text(0).startsWith(LoadTermString(61248));
    // The lambda is called on the spot to build the message, but gtest evaluates it only when the
    // check fails. The message then lists what the pane did say.
    EXPECT_TRUE(restored) << [&] {
        std::string all;
        for (QTreeWidgetItem* line : pane->Lines()) all += line->text(0).toStdString() + "\n";
        return all;
    }();
    // The first child the layout recorded is the active one, its title drawn.
    LayoutDocument layout;
    ASSERT_TRUE(ReadLayoutDocument(ReadEndToEnd(project + "/Layout"), layout));
    // The check has to come before front() is used below, which an empty list does not allow.
    ASSERT_FALSE(layout.children.empty());
    QMdiSubWindow* active = frame->MdiArea()->activeSubWindow();
    ASSERT_NE(active, nullptr);
    auto* activeFrame = qobject_cast<ZepFrame*>(active->widget());
    ASSERT_NE(activeFrame, nullptr);
    auto* activeView = dynamic_cast<ZEPObserver*>(activeFrame->View());
    ASSERT_NE(activeView, nullptr);
    EXPECT_EQ(activeView->GetObserverID(), layout.children.front().viewId);
    EXPECT_TRUE(apptest::DrawsWithoutNotdef(active->windowTitle(), active->font())) << active->windowTitle().toStdString();
    const QImage shot = frame->grab().toImage();
    EXPECT_TRUE(shot.save(apptest::TestOutputFolder() + "/project_reopen.png"));

    ASSERT_EQ(frame->SaveProject(), 0);
    // Opening and saving without a change must reproduce the files, so a value that is lost or
    // reordered on loading shows up here.
    for (const QString& f : kept) EXPECT_EQ(ReadEndToEnd(project + "/" + f), saved[f]) << f.toStdString();
}
