#include "real_program.h"
#include "core/view_ids/output_ids.h"
#include "core/zep_payload.h"

#include "project/function_diff_manager.h"
#include "framework/term_strings.h"
#include "logging/log.h"
#include "project/editor_commands.h"
#include "project/performance_log.h"
#include "views/partial_graphs/graphdialogs/find_dialog.h"
#include "zp_program.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <climits>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

TEST(EditorArgv, PatternWordsFileAndLine) {
    const QString file = QStringLiteral("/src/a b; rm -rf x.c");
    struct Case {
        const char* pattern;
        QStringList expected;
    } cases[] = {
        {"-n LINE FILE", {"/opt/my editor/ed", "-n", "12", file}},
        {"+LINE", {"/opt/my editor/ed", "+12", file}},
        {"--goto FILE:LINE", {"/opt/my editor/ed", "--goto", file + ":12"}},
        {"-w", {"/opt/my editor/ed", file}},
        {"", {"/opt/my editor/ed", file}},
        {"\"-c LINE\" FILE", {"/opt/my editor/ed", "-c 12", file}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(BuildEditorArgv("/opt/my editor/ed", c.pattern, file, 12), c.expected);
    }
    // A file whose name holds the pattern's words stays as it is.
    EXPECT_EQ(BuildEditorArgv("ed", "+LINE FILE", "/LINE/FILE.c", 3), (QStringList{"ed", "+3", "/LINE/FILE.c"}));
}

TEST(DroppedFiles, OnlyObjectFilesWithoutAProject) {
    struct Case {
        QStringList paths;
        int mode;
        DropAction expected;
    } cases[] = {
        {{"/x/prog.exe"}, 0, DropAction::NewProject},
        {{"/x/a.exe", "/x/b.DLL"}, 0, DropAction::NewComparison},
        {{"/x/a.exe", "/x/b.dll", "/x/c.txt"}, 0, DropAction::NewComparison},
        {{"/x/notes.txt"}, 0, DropAction::None},
        {{"/x/notes.txt", "/x/b.DLL"}, 0, DropAction::None},
        {{"/x/prog.exe"}, 1, DropAction::None},
        {{}, 0, DropAction::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.paths.join(',').toStdString());
        EXPECT_EQ(ClassifyDroppedFiles(c.paths, c.mode), c.expected);
    }
}

TEST(FileNames, LongFunctionNamesFitAndStayApart) {
    EXPECT_EQ(FileNameForTitle("main", "(asm).diff"), "main(asm).diff");
    const QString a = QString(300, u'n') + "::a(int)";
    const QString b = QString(300, u'n') + "::b(int)";
    const QString fa = FileNameForTitle(a, "(asm).diff"), fb = FileNameForTitle(b, "(asm).diff");
    EXPECT_LE(QFile::encodeName(fa).size(), NAME_MAX);
    EXPECT_TRUE(fa.endsWith("(asm).diff"));
    EXPECT_TRUE(fa.startsWith("nnnn"));
    EXPECT_NE(fa, fb);
    EXPECT_EQ(fa, FileNameForTitle(a, "(asm).diff"));
    // Multi-byte names are measured in bytes.
    const QString wide = QString(200, QChar(0x95A2));
    EXPECT_LE(QFile::encodeName(FileNameForTitle(wide, ".diff")).size(), NAME_MAX);
    EXPECT_FALSE(FileNameForTitle("operator/", ".diff").contains(u'/'));
}

TEST(PerformanceLog, ElevenTextsTwelveLinesOneMark) {
    QTemporaryDir dir;
    PerformanceFigures f;
    f.project = QStringLiteral("proj %s");
    f.analysisSeconds = 1.5;
    f.callGraphSeconds = 2.25;
    f.workingSetBefore = 1234567890;
    f.workingSetAfter = 2048;
    f.workingSetNow = 4096;
    f.virtualBefore = 1234;
    f.virtualAfter = 5;
    f.virtualNow = 1234567;
    const QString path = PerformanceLogPath(dir.path());
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content that must go\n");
    }
    const QStringList head = PerformanceHeadTexts(f), tail = PerformanceTailTexts(f);
    ASSERT_EQ(head.size() + tail.size(), 11);
    EXPECT_EQ(WritePerformanceLog(dir.path(), head[0], "w"), 0);
    EXPECT_EQ(WritePerformanceLog(dir.path(), head[1], "a"), 0);
    for (const QString& t : tail) EXPECT_EQ(WritePerformanceLog(dir.path(), t, "a"), 0);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(bytes.count("\xEF\xBB\xBF"), 1);
    EXPECT_EQ(bytes.count("\r\n"), 12);
    EXPECT_EQ(bytes.count('\n'), 12);
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
    ASSERT_EQ(lines.size(), 13);  // the last line feed ends the text
    EXPECT_EQ(lines[0], "Project : proj %s");
    EXPECT_EQ(lines[1], "パフォーマンス");
    EXPECT_EQ(lines[2], "  シンボル分析完了時間　　: 1.500000秒");
    EXPECT_EQ(lines[3], "  コールグラフまで完了時間: 2.250000秒");
    EXPECT_EQ(lines[5], "  シンボル分析前　　: 1,205,632 KB");
    EXPECT_EQ(lines[6], "  シンボル分析完了後: 2 KB");
    EXPECT_EQ(lines[10], "  シンボル分析完了後: 5 MB");
    EXPECT_EQ(lines[11], "  コールグラフ完了後: 1,234,567 MB");
    EXPECT_FALSE(QString::fromUtf8(bytes).contains("old content"));

    // A file that cannot be opened is -1; nothing else happens.
    EXPECT_EQ(WritePerformanceLog(dir.filePath("missing/folder"), "x", "a"), -1);
    // Without a list folder the working folder holds it.
    EXPECT_EQ(PerformanceLogPath(QString()), QDir::current().filePath("Performance.txt"));
}

TEST(ErrorReport, NumberMessageAndDetailAtLevelOne) {
    Probe output(ZEP_OBSERVER_OUTPUT);
    try {
        ZP_SYM_RAISE(-2101);
    } catch (const ZEPException& e) {
        FormatErrorInfo(e);
    }
    ASSERT_TRUE(PumpUntil([&] { return !output.got.empty(); }));
    const auto& m = ZepPayload<ZEP_NOTIFY_OUTPUT_MESSAGE>(output.got[0].second);
    EXPECT_EQ(m.text, QStringLiteral("[errinfo]\nErrNo. = -2101\n ErrMsg = ") + QString::fromStdU16String(ZpSymErrorText(-2101)));
    ASSERT_EQ(m.details.size(), 1u);
    EXPECT_TRUE(m.details[0].startsWith("[detail]\n"));
    EXPECT_EQ(m.level, 1);
    EXPECT_FALSE(m.messageBox);
}

TEST(EditorTracking, FilesFetchedIntoTheProjectFolder) {
    struct Case {
        const char* file;
        bool tracked;
    } cases[] = {
        {"/p/prog.elfsrc/a.c", true},
        {"/p/Prog.elfSrc/a.c", false},
        {"/p/prog.elfsrcx/a.c", false},
        {"/elsewhere/prog.elfsrc/a.c", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(IsTrackedEditorFile(c.file, "/p/", "/build/prog.elfSrc"), c.tracked);
    }
}

TEST_F(FrameCommandTest, EditorStartsWithoutAShellAndAMissingOneShows98) {
    QTemporaryDir work;
    const QString record = work.filePath("argv.txt");
    const QString done = work.filePath("done");
    const QString editor = work.filePath("editor.sh");
    {
        // The editor notes its arguments, then that it is through.
        QFile f(editor);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n"
                               ": > '%2'\n")
                    .arg(record, done)
                    .toUtf8());
    }
    QFile::setPermissions(editor, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    std::vector<EditorProcess> started;
    const QString file = work.filePath("a b; touch pwned.c");
    ASSERT_TRUE(StartExternalEditor(editor, "-n LINE FILE", file, 12, true, started));
    ASSERT_TRUE(PumpUntil([&] { return QFile::exists(done); })) << "the editor ran to its end";
    QFile r(record);
    ASSERT_TRUE(r.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(r.readAll()).split('\n', Qt::SkipEmptyParts), (QStringList{"-n", "12", file}))
        << "no shell split the line: the file name with its space and semicolon is one argument";
    EXPECT_FALSE(QFile::exists(QDir::current().filePath("pwned.c")));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(started.empty());  // not a file of the project folder

    EXPECT_FALSE(StartExternalEditor(work.filePath("no-such-editor"), "", file, 1, true, started));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], LoadTermString(98));
    EXPECT_TRUE(started.empty());
}

TEST_F(FrameCommandTest, TrackedEditorsAreEndedAtClose) {
    // The child says when it ignores SIGTERM, so the signal cannot come first.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGTERM, SIG_IGN);
        (void)!::write(ready[1], "x", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    std::vector<EditorProcess> editors{{pid}};
    CloseEditorProcesses(editors);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    EXPECT_TRUE(editors.empty());
}

// ---- The frame's own commands ----

TEST_F(FrameCommandTest, FindBoxSendsTheRequestToTheFocusedViewAndKeepsOneEntry) {
    CMainFrame& f = MakeFrame();
    Project(ZEP_MODE_ANALYZE);
    auto* view = new RecordingView(ZEP_ID_VIEW_FUNCTION_LIST);
    view->resize(200, 100);
    view->show();
    view->activateWindow();
    view->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return f.m_nFindTarget == ZEP_OBSERVER_FUNCTION_LIST; }));
    // Keys go to the combo box, the focus widget, as a user's do: it hands
    // them to its line edit.
    for (int i = 0; i < 2; ++i) {
        f.FindBox()->setFocus();
        f.FindBox()->lineEdit()->clear();
        QTest::keyClicks(f.FindBox(), "main");
        QTest::keyClick(f.FindBox(), Qt::Key_Return);
    }
    std::vector<findParam> finds;
    for (const auto& [id, p] : view->got)
        if (id == ZEP_NOTIFY_FIND) finds.push_back(ZepPayload<ZEP_NOTIFY_FIND>(p));
    ASSERT_EQ(finds.size(), 2u);
    EXPECT_EQ(finds[0].text, "main");
    EXPECT_EQ(finds[0].matchCase, f.m_bFindMatchCase);
    EXPECT_TRUE(finds[0].searchDown);
    EXPECT_EQ(finds[0].useWildcards, f.m_bFindWildcard);
    EXPECT_FALSE(finds[0].searchIntoChildren);
    EXPECT_EQ(f.FindBox()->count(), 1);
    EXPECT_EQ(LoadHistoryStrings("CMainFrame::FindComboBox"), QStringList{"main"});

    // Previous and next set the direction; the dialog command asks the dialog.
    view->got.clear();
    RunCommand(ZEP_ID_FIND_PREVIOUS);
    RunCommand(ZEP_ID_FIND_NEXT);
    ASSERT_EQ(view->got.size(), 2u);
    EXPECT_FALSE(view->Payload<ZEP_NOTIFY_FIND>(0).searchDown);
    EXPECT_TRUE(view->Payload<ZEP_NOTIFY_FIND>(1).searchDown);
    QStringList seenHistory;
    GetFrameServices().findDialog = [&](findParam& p, const QStringList& history, QString& text) {
        seenHistory = history;
        p.matchCase = true;
        p.searchDown = false;
        text = "other";
        return int(ZEP_IDOK);
    };
    RunCommand(ZEP_ID_FIND_DIALOG);
    EXPECT_EQ(seenHistory, QStringList{"main"});
    ASSERT_EQ(view->got.size(), 3u);
    EXPECT_EQ(view->Payload<ZEP_NOTIFY_FIND>(2).text, "other");
    EXPECT_TRUE(view->Payload<ZEP_NOTIFY_FIND>(2).matchCase);
    EXPECT_FALSE(view->Payload<ZEP_NOTIFY_FIND>(2).searchDown);
    EXPECT_EQ(f.FindBox()->count(), 2);
    delete view;
}

// The find command with the real dialog: its answer goes to the view that
// had the focus, and the toolbar's list is saved; Cancel sends nothing.
TEST_F(FrameCommandTest, FindDialogCommandSendsTheDialogsAnswer) {
    CMainFrame& f = MakeFrame();
    Project(ZEP_MODE_ANALYZE);
    auto* view = new RecordingView(ZEP_ID_VIEW_FUNCTION_LIST);
    view->resize(200, 100);
    view->show();
    view->activateWindow();
    view->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return f.m_nFindTarget == ZEP_OBSERVER_FUNCTION_LIST; }));
    f.FindBox()->setEditText(QString());
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<FindDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        d->TextCombo()->setEditText("needle");
        QTest::mouseClick(d->MatchCaseBox(), Qt::LeftButton, {}, QPoint(6, d->MatchCaseBox()->height() / 2));
        QTest::mouseClick(d->FindPreviousButton(), Qt::LeftButton);
    });
    RunCommand(ZEP_ID_FIND_DIALOG);
    std::vector<findParam> finds;
    for (const auto& [id, p] : view->got)
        if (id == ZEP_NOTIFY_FIND) finds.push_back(ZepPayload<ZEP_NOTIFY_FIND>(p));
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].text, "needle");
    EXPECT_TRUE(finds[0].matchCase);
    EXPECT_FALSE(finds[0].searchDown);
    EXPECT_TRUE(LoadHistoryStrings("CMainFrame::FindComboBox").contains("needle"));
    EXPECT_EQ(f.FindBox()->currentText(), "needle");

    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<FindDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->TextCombo()->currentText(), "needle");
        d->TextCombo()->setEditText("other");
        QTest::mouseClick(d->findChild<QPushButton*>("2"), Qt::LeftButton);
    });
    RunCommand(ZEP_ID_FIND_DIALOG);
    EXPECT_EQ(view->got.size(), 1u);
    EXPECT_TRUE(f.m_bFindMatchCase);
    EXPECT_FALSE(LoadHistoryStrings("CMainFrame::FindComboBox").contains("other"));
    delete view;
}

TEST_F(FrameCommandTest, SettingsCommandsTellTheFrameAndTheViews) {
    CMainFrame& f = MakeFrame();
    Probe all(4700);
    Project(ZEP_MODE_COMPARE);
    std::vector<std::pair<int, bool>> grep;
    std::vector<int> metrics;
    GetFrameServices().narrowTargets = [](bool comparison) { return comparison ? int(ZEP_IDOK) : int(ZEP_IDCANCEL); };
    GetFrameServices().narrowingFlag = [] { return true; };
    GetFrameServices().setGrepEnabled = [&](int build, bool on) { grep.emplace_back(build, on); };
    GetFrameServices().recalculateMetrics = [&](int m) { metrics.push_back(m); };
    f.OnNarrowAnalysisTargets();
    EXPECT_EQ(f.ProgressBar()->maximum(), 40);
    EXPECT_EQ(grep, (std::vector<std::pair<int, bool>>{{2, true}}));
    EXPECT_EQ(metrics, std::vector<int>{2});
    ASSERT_EQ(all.Ids(), std::vector<int>{ZEP_NOTIFY_NARROWING_SWITCHED});
    EXPECT_TRUE(ZepPayload<ZEP_NOTIFY_NARROWING_SWITCHED>(all.got[0].second));
    Project(ZEP_MODE_ANALYZE);
    f.OnNarrowAnalysisTargets();  // the dialog is cancelled in analysis mode here
    EXPECT_EQ(metrics.size(), 1u);
    GetFrameServices().narrowTargets = [](bool) { return int(ZEP_IDOK); };
    GetFrameServices().narrowingFlag = [] { return false; };
    f.OnNarrowAnalysisTargets();
    EXPECT_EQ(grep.back(), std::make_pair(1, false));
    EXPECT_EQ(metrics.back(), 0);

    // Analysis-file selection: 3 switches source comparison off and updates.
    std::vector<int> updates;
    GetFrameServices().viewUpdate = [&] { updates.push_back(1); };
    ProjectManager::Instance().SetOption(opt::kCompareSources, "True");
    GetFrameServices().selectAnalysisFiles = [] { return int(ZEP_IDCANCEL); };
    f.OnSelectAnalysisFiles();
    // Whatever the cancel queued is delivered; it may not update the views.
    PumpQueued();
    EXPECT_TRUE(updates.empty());
    EXPECT_FALSE(f.m_bReanalyze);
    GetFrameServices().selectAnalysisFiles = [] { return 3; };
    f.OnSelectAnalysisFiles();
    EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kCompareSources), "False");
    EXPECT_TRUE(f.m_bReanalyze);
    ASSERT_TRUE(PumpUntil([&] { return updates.size() == 1; }));
    f.m_bReanalyze = false;
    GetFrameServices().selectAnalysisFiles = [] { return int(ZEP_IDOK); };
    GetFrameServices().reanalyzeAll = [] { return false; };
    f.OnSelectAnalysisFiles();
    EXPECT_TRUE(f.m_bReanalyze);

    // Source paths: OK with source comparison on tells the frame {true}.
    Probe frameSide(ZEP_OBSERVER_MAINFRAME);
    GetFrameServices().editSourcePath = [](int) { return int(ZEP_IDOK); };
    ProjectManager::Instance().SetOption(opt::kCompareSources, "True");
    FunctionDiffManager::Instance().ReadDiffOptions();
    f.OnEditSourcePath(1);
    f.OnEditSourcePath(2);
    int optionUpdates = 0;
    for (const auto& [id, p] : frameSide.got)
        if (id == ZEP_NOTIFY_OPTION_UPDATE) {
            ++optionUpdates;
            EXPECT_TRUE(ZepPayload<ZEP_NOTIFY_OPTION_UPDATE>(p).changed);
        }
    EXPECT_EQ(optionUpdates, 2);
    ProjectManager::Instance().SetOption(opt::kCompareSources, "False");
    FunctionDiffManager::Instance().ReadDiffOptions();
    frameSide.got.clear();
    f.OnEditSourcePath(1);
    EXPECT_TRUE(frameSide.got.empty());
    FunctionDiffManager::Instance().Reset();
}

namespace {
class RealViewsCommandTest : public RealProgramTest {};
}  // namespace

// The output view opens in a pane by its own settings, with no project.
TEST_F(RealViewsCommandTest, FullScreenAndBack) {
    CMainFrame& f = MakeFrame();
    ZepDocTemplate* output = nullptr;
    for (const auto& t : ZepDocManager::Instance().Templates())
        if (t->ResourceId() == output_ids::kOutputTemplate) output = t.get();
    ASSERT_NE(output, nullptr);
    ASSERT_NE(output->OpenDocumentFile(QString()), nullptr);
    PumpQueued();
    QDockWidget* pane = f.Pane(ZEP_ID_VIEW_OUTPUT);
    ASSERT_NE(pane, nullptr) << "the output view opens docked";
    f.ShowPaneWindow(ZEP_ID_VIEW_OUTPUT);
    PumpUntil([&] { return pane->isVisible(); });
    ASSERT_TRUE(pane->isVisible());
    const QRect normal = f.geometry();

    f.OnFullScreen();
    EXPECT_TRUE(f.m_bFullScreen);
    EXPECT_TRUE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f.geometry().size(), f.screen()->geometry().size());
    EXPECT_FALSE(f.statusBar()->isVisible());
    EXPECT_FALSE(pane->isVisible());  // a first full screen has no panes
    // The kept layout is the normal one: the pane is open in it.
    const QString keptNormal = f.m_pFullScreenLayout;
    EXPECT_TRUE(keptNormal.contains("CommandBars"));

    f.OnFullScreen();
    EXPECT_FALSE(f.m_bFullScreen);
    EXPECT_FALSE(f.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(f.geometry(), normal);
    EXPECT_TRUE(f.statusBar()->isVisible());
    PumpUntil([&] { return pane->isVisible(); });
    EXPECT_TRUE(pane->isVisible());
    EXPECT_NE(f.m_pFullScreenLayout, keptNormal);  // now the full-screen one
}

TEST_F(FrameCommandTest, DropStartsProjectsOnlyWithoutOne) {
    CMainFrame& f = MakeFrame();
    std::vector<std::pair<QString, QString>> starts;
    GetFrameServices().newProject = [&](const QString& a, const QString& b) {
        starts.emplace_back(a, b);
        return 0;
    };
    f.OnDropFiles({"/x/one.exe"});
    f.OnDropFiles({"/x/one.exe", "/x/two.dll"});
    f.OnDropFiles({"/x/a.txt"});
    f.OnDropFiles({"/x/a.txt", "/x/b.DLL"});
    Project(ZEP_MODE_ANALYZE);
    f.OnDropFiles({"/x/one.exe"});
    EXPECT_EQ(starts, (std::vector<std::pair<QString, QString>>{{"/x/one.exe", ""}, {"/x/one.exe", "/x/two.dll"}}));
}

TEST_F(FrameCommandTest, CloseAsksOnlyWithAProject) {
    CMainFrame& f = MakeFrame();
    int questions = 0, answer = 0;
    std::vector<std::pair<QString, bool>> saves;
    GetFrameServices().closeQuestion = [&] {
        ++questions;
        return answer;
    };
    GetFrameServices().saveProject = [&](const QString& folder, bool force) {
        saves.emplace_back(folder, force);
        return 0;
    };
    ProjectManager::Instance().SetOption(opt::kProjectFolder, "/work/p");
    EXPECT_TRUE(f.OnClose());
    EXPECT_EQ(questions, 0);

    Project(ZEP_MODE_ANALYZE);
    struct Case {
        int answer;
        bool closes;
        std::size_t saves;
    } cases[] = {{0, false, 0}, {1, true, 0}, {2, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        saves.clear();
        answer = c.answer;
        EXPECT_EQ(f.OnClose(), c.closes);
        EXPECT_EQ(saves.size(), c.saves);
    }
    EXPECT_EQ(saves[0], std::make_pair(QString("/work/p"), false));

    // A batch saves and closes without asking.
    questions = 0;
    saves.clear();
    f.m_nBatchMode = 1;
    EXPECT_TRUE(f.OnClose());
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(saves.size(), 1u);
    f.m_nBatchMode = 0;

    // New and unsaved with editors: string 97; cancel keeps the frame.
    f.m_bNewProject = true;
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (;;) ::pause();
    }
    f.m_vecEditorProcess = {{pid}};
    answer = 1;
    answers = {ZEP_IDCANCEL};
    EXPECT_FALSE(f.OnClose());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], LoadTermString(97));
    EXPECT_EQ(f.m_vecEditorProcess.size(), 1u);
    answers = {ZEP_IDOK};
    EXPECT_TRUE(f.OnClose());
    EXPECT_TRUE(f.m_vecEditorProcess.empty());
    EXPECT_NE(::kill(pid, 0), 0);  // ended and reaped

    // The window's close goes the same way.
    answer = 0;
    f.m_bNewProject = false;
    f.close();
    EXPECT_TRUE(f.isVisible());
    Project(ZEP_MODE_NONE);
    f.close();
    EXPECT_FALSE(f.isVisible());
}

TEST_F(FrameCommandTest, NotAvailableAndNodeRelationQuestions) {
    CMainFrame& f = MakeFrame();
    Project(ZEP_MODE_ANALYZE);
    f.OnNotAvailable();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), LoadTermString(61264));
    std::vector<int> modes;
    GetFrameServices().nodeRelationEditor = [&](int m) {
        modes.push_back(m);
        return int(ZEP_IDOK);
    };
    f.OnImportNodeRelations();
    answers = {ZEP_IDCANCEL};
    f.OnClearNodeRelations();
    answers = {ZEP_IDOK};
    f.OnClearNodeRelations();
    EXPECT_EQ(modes, (std::vector<int>{0, 1}));
    EXPECT_EQ(boxes.back(), LoadTermString(3));
    Probe handlers(ZEP_OBSERVER_EVENT_HANDLER_LIST);
    f.OnLinkEventHandlers();
    ASSERT_EQ(handlers.Ids(), std::vector<int>{ZEP_NOTIFY_EVENT_HANDLERS_LINKED});
    EXPECT_TRUE(ZepPayload<ZEP_NOTIFY_EVENT_HANDLERS_LINKED>(handlers.got[0].second));
}
