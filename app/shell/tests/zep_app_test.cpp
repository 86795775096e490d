/*
 * Starts the application in-process with the real frame and checks what the start-up leaves
 * behind: the project, the folders on disk, the frame's visibility, the exit code and the batch
 * request held by the frame. The fixture supplies the services for frame, clock and process exit;
 * a test calls Run with switches and then reads the program's singletons. Those singletons outlive
 * a test, so SetUp and TearDown put them back, and tests that loop over cases call both by hand.
 * Later tests cover document templates, icons, error output, the recent file list and the version
 * line of a separate program.
 */
#include "core/zep_app.h"
#include "core/zep_payload.h"
#include "core/report_table.h"

#include "framework/doc_templates.h"
#include "framework/message_box.h"
#include "logging/log.h"
#include "project/performance_log.h"
#include "project/project_manager.h"
#include "real_program.h"
#include "shell/tests/test_support.h"
#include "shell/main_frm.h"
#include "shell/project_lifecycle.h"
#include "core/view_ids/output_ids.h"
#include "core/zep_state_machine.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "views/output/output_view.h"
#include "views/view_registry.h"
#include "zp_program.h"

#include <QDir>

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTemporaryDir>
#include <QTreeWidgetItem>

#include <algorithm>
#include <any>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// A report of the command line only, as a writer's file registers one.
const ZepReportRegistration kStartUpSwitchReport{{.commandSwitch = "xrow", .defaultFolder = "XRow"}};

// Observer of the output pane's messages, for a library error reported
// with no frame.
class OutputStub : public ZEPObserver {
public:
    // Takes the output pane's observer id, so a message sent to that id arrives here although no
    // frame exists.
    OutputStub() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    // Unregisters while this class is still whole: once the base destructor runs, the override and
    // the vector are gone and a late message could not be delivered here.
    ~OutputStub() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // The id is tested first because it decides the payload's type; ZepPayload reads the
        // std::any as the type that belongs to the given id.
        if (id == ZEP_NOTIFY_OUTPUT_MESSAGE) messages.push_back(ZepPayload<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload));
    }
    std::vector<OutPutMessageParam> messages;
};

// The program as main() starts it: the application object, the real frame
// (resource 128), which is also the project's lifecycle, the view factories
// of every view, and the switches of the command line. Projects are made of
// the fixture objects; a clock fixed at 2024-05-06 01:02:03 names the time.
class StartUpTest : public RealProgramTest {
protected:
    void SetUp() override {
        RealProgramTest::SetUp();
        // An invalid temporary folder has an empty path, which would turn B() + "/demo" into
        // "/demo" at the root of the file system.
        ASSERT_TRUE(base.isValid());
        // The start-up registers the templates itself.
        ZepDocManager::Instance().Clear();
        // Has to follow Clear, which drops the view factories along with the templates;
        // RowWithoutViewOpensNothingAndLogsOnce relies on just that.
        RegisterViewFactories();
        app = &theApp();
        ZepAppServices s;
        // Notes the raw pointer before ownership goes to the application. From then on realFrame
        // only observes the frame and is valid no longer than the application keeps it.
        s.createFrame = [this] {
            auto f = std::make_unique<CMainFrame>();
            realFrame = f.get();
            return f;
        };
        // A cross-cast between two bases of one object: the frame that receives the batch request
        // is also the lifecycle that opens the project. A frame that is no lifecycle would give
        // null.
        s.lifecycle = [](IZepMainFrame& f) { return dynamic_cast<ProjectLifecycle*>(&f); };
        // std::tm counts years from 1900 and months from 0, so 124 and 4 stand for May 2024. With
        // a fixed clock the time stamp in a project name can be compared as text.
        s.localTime = [] {
            std::tm tm{};
            tm.tm_year = 2024 - 1900;
            tm.tm_mon = 4;
            tm.tm_mday = 6;
            tm.tm_hour = 1;
            tm.tm_min = 2;
            tm.tm_sec = 3;
            return tm;
        };
        // Records the code instead of ending the test program. An empty exitCode means that no
        // exit was asked for, which is different from an exit with code 0.
        s.exitProcess = [this](int code) { exitCode = code; };
        app->SetServices(std::move(s));
    }
    void TearDown() override {
        // The frame goes before the builds it shows.
        app->ExitInstance();
        // The services are lambdas that capture this fixture, so the application has to drop them
        // before the fixture is destroyed.
        app->SetServices({});
        // A batch start-up switches the program to unattended, and the flag would otherwise carry
        // over into the next test or the next case of a loop.
        SetUnattended(false);
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
        RealProgramTest::TearDown();
    }
    QString B() const { return base.path(); }
    // No event is delivered after the start-up: the batch it asked for
    // stays queued, the request is what the frame was told.
    bool Run(const QStringList& args) { return app->InitInstance(args); }
    // Returns a copy of the request the frame stored last. Tests take empty reportKinds to mean
    // that none arrived. It dereferences realFrame, so it may be called only after a Run that
    // created a frame which still lives.
    ZEPNotify_CommandProcessReqParam Request() const { return realFrame->m_BatchRequest.Latest(); }

    // A project of the firmware fixture, saved by the program and closed
    // again, as a user finds one from an earlier run.
    QString SavedProject() {
        std::string why;
        // This works on the base fixture's frame, since realFrame does not exist before Run.
        // EXPECT is used because the ASSERT macros return void and cannot stand in a function that
        // returns a QString.
        EXPECT_EQ(OpenNewProject("saved", "firmware/firmware.elf", "", &why), 0) << why;
        EXPECT_EQ(frame->SaveProject(), 0) << "the firmware project is saved";
        EndProgram();
        // The Run that follows has to look like a fresh launch although the process is the same,
        // so factories, state machine, project mode and the recorded message boxes are all put
        // back to their starting state.
        RegisterViewFactories();
        ZEPStateMachine::ResetForTest();
        ProjectMode = 0;
        boxes.clear();
        // The saved project lies in the base fixture's own folder, not under B().
        return dir.filePath("saved");
    }
    // Resolves symbolic links and dot segments, so two spellings of one file compare equal. Qt
    // returns an empty string for a path that does not exist.
    static QString Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

    QTemporaryDir base;
    CZEPApp* app = nullptr;
    CMainFrame* realFrame = nullptr;
    std::optional<int> exitCode;
};

}  // namespace

TEST_F(StartUpTest, ReportSwitchAloneDoesNothingAndShowsTheFrame) {
    EXPECT_TRUE(Run({"-r", "out"}));
    ASSERT_NE(realFrame, nullptr);
    EXPECT_EQ(app->MainFrame(), realFrame) << "the frame loaded (resource 128) and became the main frame";
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_NONE) << "-r without -p names no project: none is made or opened";
    EXPECT_TRUE(Request().reportKinds.empty()) << "no project, so no batch request";
    EXPECT_TRUE(realFrame->isVisible()) << "no batch: the frame is shown for the user";
    EXPECT_FALSE(exitCode);
}

TEST_F(StartUpTest, TimestampIsAppendedToTheNewProjectName) {
    // The object file named from the working folder.
    const QString working = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromUtf8(QUARRIN_FIXTURES)));
    // The working folder belongs to the whole process. The result is kept and checked only after
    // the folder is restored, because a failing ASSERT returns at once and would leave the later
    // tests in the fixture folder.
    const bool ok = Run({"-p", B() + "/demo", "-s", "firmware/firmware.elf", "-timestamp"});
    QDir::setCurrent(working);
    // The first message box usually tells why the start-up failed; the test for empty keeps the
    // index valid when no box was shown.
    ASSERT_TRUE(ok) << (boxes.empty() ? "" : boxes[0].toStdString());
    // The name gains an underscore, two digits each for year, month and day, a hyphen, and two
    // digits each for hour, minute and second: demo becomes demo_240506-010203.
    const QString folder = B() + "/demo_240506-010203";
    // The folder is the project's; it is written when the user saves.
    EXPECT_EQ(QDir::cleanPath(ProjectManager::Instance().GetOption(opt::kProjectFolder)), folder)
        << "the project (folder option 132/137) is named demo_ and the start time, 2024-05-06 01:02:03";
    const QString object = ProjectManager::Instance().GetOption(opt::kObjectFile1);
    // The working folder has been changed back by now, so a relative path kept by the project
    // would no longer lead to the fixture.
    EXPECT_TRUE(QFileInfo(object).isAbsolute()) << "the object file is kept by absolute path: " << object.toStdString();
    EXPECT_EQ(Canonical(object), Canonical(Fixture("firmware/firmware.elf")))
        << "the object file (option 132/138) is the fixture named from the working folder";
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_ANALYZE) << "one build: the project opens for analysis";
    EXPECT_TRUE(Request().reportKinds.empty()) << "no report switch, so no batch request";
    EXPECT_TRUE(realFrame->isVisible()) << "no batch: the frame is shown for the user";
}

TEST_F(StartUpTest, ComparisonBatchMakesFoldersHidesFrameAndSendsRequest) {
    // Report and HTML are relative names, so both folders are expected inside the project folder,
    // and neither exists before the start-up makes it.
    ASSERT_TRUE(Run({"-p", B() + "/demo", "-s", Fixture("cmp/thumb-pair-v1.elf"), "-d", Fixture("cmp/thumb-pair-v2.elf"),
                     "-r", "Report", "-h", "HTML", "-performance"}))
        << (boxes.empty() ? "" : boxes[0].toStdString());
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_COMPARE) << "two builds (-s, -d): a comparison";
    EXPECT_EQ(Canonical(ProjectManager::Instance().GetOption(opt::kObjectFile2)), Canonical(Fixture("cmp/thumb-pair-v2.elf")))
        << "the second build (option 132/322) is the -d file";
    EXPECT_TRUE(std::filesystem::is_directory((B() + "/demo/Report").toStdString()));
    EXPECT_TRUE(std::filesystem::is_directory((B() + "/demo/HTML").toStdString()));
    EXPECT_FALSE(realFrame->isVisible()) << "a batch runs with the frame hidden";
    // Request returns by value; binding the temporary to a const reference keeps it alive to the
    // end of the test.
    const auto& r = Request();
    EXPECT_EQ(r.reportKinds, (std::vector<unsigned>{kBatchListReports, kBatchCallGraphReport})) << "lists for -r, the call graph page for -h";
    EXPECT_TRUE(r.closeWhenDone) << "-r and -h end the program when written";
    EXPECT_TRUE(r.performanceLog);
    EXPECT_TRUE(r.commandLine);
    EXPECT_EQ(r.projectName, "demo");
    EXPECT_EQ(r.listReportFolder, B() + "/demo/Report");
    // A relative -h folder is handed over with a trailing slash while the -r folder above has
    // none. An absolute -h folder stays exactly as typed, as the next test shows.
    EXPECT_EQ(r.callReportFolder, B() + "/demo/HTML/");
    EXPECT_TRUE(r.partialGraphs.empty());
    // Time and memory differ from run to run, so only their lower bounds are checked: the values
    // were filled in and are not negative or zero.
    EXPECT_GE(r.seconds, 0.0);
    EXPECT_GT(r.workingSetBefore, 0u);
    EXPECT_GT(r.workingSetAfter, 0u);
    EXPECT_GT(r.virtualBefore, 0u);
    EXPECT_GT(r.virtualAfter, 0u);
    // The frame begins the performance log as the request arrives.
    QFile log(PerformanceLogPath(B() + "/demo/Report"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "-performance: the frame opened " << log.fileName().toStdString();
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("demo")) << "the log's head names the project";
}

TEST_F(StartUpTest, AbsoluteReportAndHtmlFoldersAreUsedUnchanged) {
    // Not even the parent folder "out" exists yet, so the start-up has to create the missing
    // levels above R and H too.
    const QString r = B() + "/out/R", h = B() + "/out/H";
    ASSERT_TRUE(Run({"-p", B() + "/demo", "-s", Fixture("firmware/firmware.elf"), "-r", r, "-h", h}))
        << (boxes.empty() ? "" : boxes[0].toStdString());
    EXPECT_EQ(Request().listReportFolder, r) << "an absolute -r folder is not put under the project";
    EXPECT_EQ(Request().callReportFolder, h) << "an absolute -h folder is not put under the project";
    EXPECT_TRUE(std::filesystem::is_directory(r.toStdString()));
    EXPECT_TRUE(std::filesystem::is_directory(h.toStdString()));
}

// While the project opens, the call graph view may already learn where the
// batch's report will go: the folder the request names later, and none
// when no report is asked or impact graphs are opened first.
TEST_F(StartUpTest, TheCallGraphReportFolderIsKnownWhileTheProjectOpens) {
    const QString fw = Fixture("firmware/firmware.elf");
    struct Case {
        QStringList args;
        bool known;
    };
    const QString absolute = B() + "/out/H";
    // The temporary folder is a member of the fixture and survives the TearDown and SetUp of the
    // loop, so each case has a project folder of its own.
    const Case cases[] = {
        {{"-p", B() + "/a", "-s", fw, "-r", "R", "-h", "HTML"}, true},
        {{"-p", B() + "/b", "-s", fw, "-h", absolute}, true},
        {{"-p", B() + "/e", "-s", fw, "-e", "-h", "HTML"}, true},
        {{"-p", B() + "/c", "-s", fw, "-g", "main", "1", "-h", "HTML"}, false},
        {{"-p", B() + "/d", "-s", fw, "-r", "R"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // GoogleTest has already run SetUp once, so each pass first ends the previous state and
        // then begins anew. The last pass is ended by GoogleTest's own TearDown.
        TearDown();
        SetUp();
        // The open's own progress dialog is made while the views start.
        std::optional<QString> duringOpen;
        // The folder is sampled in the middle of the open, because a look after Run could not tell
        // whether it was known in time. Unset means the dialog was never made; set but empty means
        // no folder was known. The hook is installed on each pass since it refers to that pass's
        // local variable.
        GetProjectLifecycleServices().progressDialogMade = [&](CProgressDialog&) {
            duringOpen = app->BatchCallGraphReportFolder();
        };
        ASSERT_TRUE(Run(c.args)) << (boxes.empty() ? "" : boxes[0].toStdString());
        ASSERT_TRUE(duringOpen) << "the project opened through the frame's view start";
        ASSERT_FALSE(Request().reportKinds.empty());
        EXPECT_EQ(*duringOpen, c.known ? Request().callReportFolder : QString());
    }
}

TEST_F(StartUpTest, OpenWithPartialGraphRequests) {
    // Has to come before Run: it builds, saves and closes the project with the base fixture's
    // frame and then resets the program state.
    const QString saved = SavedProject();
    ASSERT_TRUE(Run({"-p", saved, "-g", "fw_depth", "1", "-g", "fw_even", "2"}))
        << (boxes.empty() ? "" : boxes[0].toStdString());
    EXPECT_EQ(ProjectMode.load(), ZEP_MODE_ANALYZE) << "the saved firmware project is open";
    EXPECT_EQ(QDir::cleanPath(ProjectManager::Instance().GetOption(opt::kProjectFolder)), QDir::cleanPath(saved))
        << "-p without -s opens the project of that folder";
    EXPECT_EQ(Request().reportKinds, (std::vector<unsigned>{kBatchPartialGraphs})) << "-g asks for impact graphs only";
    // Each -g takes a name and a number, and the number stays text all the way into the request.
    EXPECT_EQ(Request().partialGraphs, (std::map<QString, QString>{{"fw_depth", "1"}, {"fw_even", "2"}}));
    EXPECT_FALSE(Request().closeWhenDone) << "impact graphs stay open for the user";
    EXPECT_FALSE(realFrame->isVisible()) << "hidden while the graphs are made";
}

TEST_F(StartUpTest, ReportKindsInFixedOrder) {
    const QString saved = SavedProject();
    // The switches are given in exactly the reverse of the expected order, so a request that
    // merely followed the command line would fail.
    ASSERT_TRUE(Run({"-p", saved, "-e", "-g", "fw_depth", "1", "-h", "H", "-r", "R"}))
        << (boxes.empty() ? "" : boxes[0].toStdString());
    EXPECT_EQ(Request().reportKinds,
              (std::vector<unsigned>{kBatchListReports, kBatchCallGraphReport, kBatchPartialGraphs, kBatchNoReport}))
        << "lists, call graph page, impact graphs, export: whatever the order of the switches";
}

// A row's switch runs the batch as -r does: unattended, the frame hidden,
// its folder made (the row's own, or the one named, inside the project
// unless absolute) and handed to the frame after the parser's own kinds.
TEST_F(StartUpTest, ARowsReportSwitchAsksTheBatchForItsReport) {
    const QString fw = Fixture("firmware/firmware.elf");
    struct Case {
        QStringList args;
        std::vector<unsigned> kinds;
        QString folder;
    };
    // The switch comes from the registration at the top. Without a value its default folder is
    // used, so project a gets a/XRow. In the second case -xrow stands before -r, yet its kind
    // comes after the list reports.
    const Case cases[] = {
        {{"-p", B() + "/a", "-s", fw, "-xrow"}, {kBatchRowReports}, B() + "/a/XRow"},
        {{"-p", B() + "/b", "-s", fw, "-xrow", "Mine", "-r", "R"}, {kBatchListReports, kBatchRowReports}, B() + "/b/Mine"},
        {{"-p", B() + "/c", "-s", fw, "-xrow", B() + "/out/X"}, {kBatchRowReports}, B() + "/out/X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        TearDown();
        SetUp();
        ASSERT_TRUE(Run(c.args)) << (boxes.empty() ? "" : boxes[0].toStdString());
        const auto r = Request();
        EXPECT_EQ(r.reportKinds, c.kinds);
        EXPECT_EQ(r.rowReports, (std::vector<std::pair<QString, QString>>{{"xrow", c.folder}}));
        EXPECT_TRUE(std::filesystem::is_directory(c.folder.toStdString()));
        EXPECT_TRUE(r.closeWhenDone);
        EXPECT_TRUE(IsUnattended());
        EXPECT_FALSE(realFrame->isVisible());
    }
    // A folder that cannot be made ends the start-up as -r's does.
    TearDown();
    SetUp();
    {
        // A plain file where a parent folder is needed makes the creation of plain/X fail whatever
        // rights the user has. The block closes the file before the start-up runs.
        QFile file(B() + "/plain");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(Run({"-p", B() + "/d", "-s", fw, "-xrow", B() + "/plain/X"}));
    EXPECT_EQ(exitCode, 255);
    EXPECT_TRUE(Request().reportKinds.empty());
}

TEST_F(StartUpTest, FailingLifecycleExits255WithoutRequest) {
    // The real project cannot be made: its object file is not there.
    EXPECT_FALSE(Run({"-p", B() + "/demo", "-s", B() + "/missing.elf", "-r", "R"}));
    // The optional is compared with a plain number, and an empty one is unequal to any number, so
    // this also proves that an exit was asked for.
    EXPECT_EQ(exitCode, 255) << "a batch whose project fails ends with 255";
    // The frame is created before the project is opened, so it exists even after this failure and
    // can be asked for its request.
    ASSERT_NE(realFrame, nullptr);
    EXPECT_TRUE(Request().reportKinds.empty()) << "no project, so no report is asked for";
}

TEST_F(StartUpTest, ReportFolderThatCannotBeMadeIsReported) {
    {
        QFile file(B() + "/plain");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_FALSE(Run({"-p", B() + "/demo", "-s", Fixture("firmware/firmware.elf"), "-r", B() + "/plain/R"}));
    EXPECT_EQ(exitCode, 255) << "a report folder that cannot be made ends the batch with 255";
    EXPECT_TRUE(Request().reportKinds.empty()) << "nothing is asked of the frame";
    // Comparing the whole vector also proves that this was the only box: the failure is told once.
    EXPECT_EQ(boxes, std::vector<QString>{"レポートが作成できませんでした。"});
    // The reason reaches the user in the project's own output view.
    auto* output = dynamic_cast<output_view*>(realFrame->ViewWidget(ZEP_ID_VIEW_OUTPUT));
    ASSERT_NE(output, nullptr) << "the project opened its output view";
    // Joins the columns of an output line with those of its first child, that child's first child
    // and so on, because the error heading and the path may stand on different levels. Further
    // children of a level are not read.
    auto said = [&] {
        for (QTreeWidgetItem* line : output->Lines()) {
            QString text;
            for (QTreeWidgetItem* item = line; item;) {
                for (int c = 0; c < item->columnCount(); ++c) text += item->text(c) + u' ';
                item = item->childCount() ? item->child(0) : nullptr;
            }
            if (text.contains("システムエラーを検出しました") && text.contains("plain")) return true;
        }
        return false;
    };
    // The text may reach the view only through the event loop, so the condition is tried again
    // while events are delivered instead of once.
    EXPECT_TRUE(PumpUntil(said)) << "the output view says \"システムエラーを検出しました\" with the path that is a file";
}

TEST_F(StartUpTest, FrameThatCannotLoadEndsStartUp) {
    // Without the program's resources the frame has no menu 128 to load.
    Q_CLEANUP_RESOURCE(quarrin);
    const bool ok = Run({});
    // Resources are registered for the whole process, so they come back before any check is made;
    // later tests need the menu again.
    Q_INIT_RESOURCE(quarrin);
    EXPECT_FALSE(ok) << "a frame that does not load ends the start-up";
    EXPECT_EQ(app->MainFrame(), nullptr) << "and is not kept as the main frame";
    EXPECT_FALSE(exitCode);
}

TEST_F(StartUpTest, LogsTempDriveAndVersion) {
    std::vector<std::string> lines;
    // The sink stores each line from the info level upwards in a local vector. ResetForTest
    // removes it before that vector goes out of scope.
    qlog::SetTestSink([&](int, std::string_view t) { lines.emplace_back(t); }, kLogInfo);
    EXPECT_TRUE(Run({}));
    qlog::ResetForTest();
    // Gives the first line that begins with the prefix, or an empty string when there is none.
    // rfind with position 0 looks at the start of the line only.
    auto find = [&](const std::string& prefix) {
        for (auto& l : lines)
            if (l.rfind(prefix, 0) == 0) return l;
        return std::string();
    };
    EXPECT_NE(find("TEMP Drive is         ：/"), "");
    EXPECT_NE(find("     File system name ："), "");
    // Both sizes count bytes, so the full-width colon cancels out and exactly eight bytes must
    // follow the prefix.
    EXPECT_EQ(find("     File system flags：").size(), std::string("     File system flags：").size() + 8);
    EXPECT_NE(find("     Volume name      ："), "");
    const std::string max = find("     Max component len：");
    ASSERT_NE(max, "");
    EXPECT_EQ(max.back(), '\n');
    EXPECT_EQ(find("Quarrin ("), "Quarrin (" + ZepProductVersion().toStdString() + ") started...\n");
}

// ---- document templates ----

TEST_F(StartUpTest, TemplatesRegisterInTableOrderWithSevenSlots) {
    app->RegisterDocTemplates();
    // The order is part of the contract, as the slots below are checked by row. Resource 408
    // stands twice: row 3 is the source template of build 1 and row 4 that of build 2, told apart
    // by BuildFlag.
    const unsigned expected[] = {130, 386, 360, 408, 408, 370, 9015, 9016, 9026, 644, 9096,  9023, 466,
                                 9087, 9089, 523, 447, 384, 390, 423,  451,  444,  446, 32970, 396};
    const auto& t = ZepDocManager::Instance().Templates();
    ASSERT_EQ(t.size(), std::size(expected));
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i]->ResourceId(), expected[i]) << i;
    EXPECT_TRUE(t[3]->BuildFlag());
    EXPECT_FALSE(t[4]->BuildFlag());
    // Maps a slot number to its table row; slot 2 is row 5, resource 370. Slot order is not table
    // order: slot 4 is row 19 and slot 5 goes back to row 14.
    const std::size_t slotRows[] = {3, 4, 5, 17, 19, 14, 15};
    for (int s = 0; s < CZEPApp::kSlotCount; ++s) EXPECT_EQ(app->Slot(s), t[slotRows[s]].get()) << s;
    EXPECT_FALSE(CZEPApp::IsHelpIndexEnabled());
}

TEST_F(StartUpTest, SourceDocumentIconsByBuildAndExtension) {
    app->RegisterDocTemplates();
    // A label takes the place of the source view for both 408 templates, so paths that name no
    // file can be opened.
    ZepDocManager::Instance().RegisterViewFactory(408, [](ZepDocument& d) { return new QLabel(d.PathName()); });
    struct Case {
        QString path;
        bool build1;
        // The icon depends on the extension, in either case, and on the build: headers get 419 or
        // 418, other sources 416 or 417, the first of each pair for build 1.
        unsigned icon;
    } cases[] = {{"a.H", true, 419}, {"b.h", true, 419}, {"a.c", true, 416},
                 {"a.H", false, 418}, {"b.h", false, 418}, {"a.c", false, 417}};
    for (const Case& c : cases) {
        ZepDocument* d = app->OpenSourceDocument(c.path, c.build1);
        ASSERT_NE(d, nullptr);
        auto* frame = qobject_cast<ZepFrame*>(d->parent());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->IconId(), c.icon) << c.path.toStdString();
        EXPECT_EQ(d->DocTemplate()->BuildFlag(), c.build1);
        // All source documents of a build share one template, so an icon chosen for one frame must
        // not stay in it and reach the next.
        EXPECT_EQ(d->DocTemplate()->IconId(), 408u) << "the template's icon is restored";
    }
    std::vector<ZepDocument*> docs;
    CollectOpenDocuments(docs);
    // Three documents belong to each of the two templates, so the first comes from row 3 and the
    // last from row 4.
    ASSERT_EQ(docs.size(), 6u);
    EXPECT_TRUE(docs[0]->DocTemplate()->BuildFlag()) << "templates in registration order";
    EXPECT_FALSE(docs[5]->DocTemplate()->BuildFlag());
}

TEST_F(StartUpTest, RowWithoutViewOpensNothingAndLogsOnce) {
    // Templates whose views nobody registered.
    ZepDocManager::Instance().Clear();
    app->RegisterDocTemplates();
    std::vector<std::string> lines;
    qlog::SetTestSink([&](int, std::string_view t) { lines.emplace_back(t); });
    // Two different paths go through the same row: both opens fail, but the missing view is logged
    // for the template and not for each path.
    EXPECT_EQ(app->OpenDiffDocument("x"), nullptr);
    EXPECT_EQ(app->OpenDiffDocument("y"), nullptr);
    qlog::ResetForTest();
    std::size_t n = 0;
    for (auto& l : lines) n += l.find("template 370") != std::string::npos;
    EXPECT_EQ(n, 1u);
}

TEST_F(StartUpTest, FrameCreationReHostsAnExistingView) {
    app->RegisterDocTemplates();
    ZepDocTemplate* t = app->Slot(CZEPApp::kUml);
    auto* view = new QLabel("pane");
    auto* document = new ZepDocument(t, "uml");
    // Hands over a finished view, so the frame has to take that widget as its child instead of
    // making a new one.
    ZepFrame* frame = t->CreateNewFrame(document, view);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->View(), view);
    EXPECT_EQ(view->parentWidget(), frame);
    EXPECT_EQ(document->Views(), std::vector<QWidget*>{view});
    // Takes the view along as a child widget and the document as the frame's own, so neither may
    // be deleted here as well.
    delete frame;
    EXPECT_TRUE(t->Documents().empty()) << "the frame owns its document";
}

#include "framework/command_actions.h"
#include "framework/zep_commands.h"

#include <QAction>

TEST_F(StartUpTest, HelpIndexIsAlwaysDisabled) {
    EXPECT_TRUE(Run({}));
    QAction* help = ZepCommandTable::Instance().Action(ZEP_ID_HELP_INDEX);
    // Enabled by hand first, so that the update has something to undo and the check cannot pass on
    // the initial state.
    help->setEnabled(true);
    ZepCommandTable::Instance().UpdateActions({help});
    EXPECT_FALSE(help->isEnabled());
    help->trigger();  // only a disabled action; nothing shows
    EXPECT_TRUE(boxes.empty());
    // Called directly, past the disabled action, to reach the message box that no user action
    // leads to.
    app->OnHelpIndex();
    EXPECT_EQ(boxes, std::vector<QString>{"工事中"});
}

#include "core/zep_output.h"

TEST_F(StartUpTest, LibraryExceptionGoesToTheOutputPaneWithNumberAndText) {
    OutputStub output;
    try {
        // The macro has to throw: if it returned, no message would be sent and the wait below
        // would fail.
        ZP_SYM_RAISE(-2101);
    } catch (const ZEPException& e) {
        FormatExceptionMessage(e);
    }
    ASSERT_TRUE(PumpUntil([&] { return !output.messages.empty(); }));
    const auto& m = output.messages[0];
    EXPECT_TRUE(m.text.startsWith("[errinfo]\nErrNo. = -2101\n ErrMsg = ")) << m.text.toStdString();
    // startsWith alone would accept an empty message; the greater length proves that a text for
    // the number follows.
    EXPECT_GT(m.text.size(), QString("[errinfo]\nErrNo. = -2101\n ErrMsg = ").size());
    ASSERT_EQ(m.details.size(), 1u);
    EXPECT_TRUE(m.details[0].startsWith("[detail]\n"));
    EXPECT_EQ(m.level, 1);
}

#include "platform/profile.h"

TEST_F(StartUpTest, ProfileRecentListAndEditPopUp) {
    // A null array means the variable was not set, an empty one that it was set to nothing. The
    // restore below needs the difference.
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    // Points the configuration folder into the temporary one, so the test neither reads nor
    // changes the user's own profile.
    qputenv("XDG_CONFIG_HOME", (B() + "/config").toUtf8());
    {
        platform::ProfileFile profile(platform::ConfigFolder() / "Quarrin.ini");
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(profile.WriteString("Recent File List", "File" + std::to_string(i), "/p/" + std::to_string(i)));
    }
    EXPECT_TRUE(Run({}));
    if (old.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", old);
    // Five entries were written but only four come back: the list stops after the fourth, and /p/5
    // is dropped.
    EXPECT_EQ(app->RecentFiles(), (QStringList{"/p/1", "/p/2", "/p/3", "/p/4"}));
    EXPECT_EQ(ZepCommandTable::Instance().ContextMenuId("編集"), 119u);
}

// ---- one version for the programs ----

TEST(ProgramVersion, SymprobePrintsTheFramesVersion) {
    const std::string exe = std::string(QUARRIN_BIN_DIR) + "/symprobe";
    ASSERT_TRUE(std::filesystem::exists(exe)) << exe;
    // The shell discards the error stream, so warnings of the started program cannot mix with the
    // line under test.
    std::FILE* p = ::popen((exe + " 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
    const std::string version = ZepProductVersion().toStdString();
    // Four numbers, as a file version reads, and not empty.
    EXPECT_EQ(std::count(version.begin(), version.end(), '.'), 3) << version;
    // Only the first line counts. If the output has no line end, find gives npos and substr takes
    // the whole text.
    EXPECT_EQ(out.substr(0, out.find('\n')), "Symprobe version " + version);
}

