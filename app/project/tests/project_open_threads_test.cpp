// The project-open threads with scripted builds, their failure reports, the
// captioned error reports, the comparison switches and the file information.
#include "controls/history.h"
#include "controls/progress_dialog.h"
#include "project/analysis_options.h"
#include "core/zep_output.h"
#include "zp_program.h"

#include "proj_new_support.h"
#include "test_print.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>

#include <array>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

using namespace projtest;

namespace {

// Nobody shows the dialog, so its initialisation is called by hand before a test touches the
// controls. The mode must fit the button used later: true for OnBnClickedOkNew, false for
// OnBnClickedOkKizon.
std::unique_ptr<CProjNewDlg> MakeThreadsDialog(bool newMode) {
    auto d = std::make_unique<CProjNewDlg>(newMode, QString(), std::nullopt, std::nullopt);
    d->OnInitDialog();
    return d;
}

// Gives null when the control is missing or is not a history combo box. The callers use the result
// at once, so the id must be right.
CHistoryComboBox* ThreadsCombo(CProjNewDlg& d, int id) { return qobject_cast<CHistoryComboBox*>(d.Control(id)); }

// Uses click() and not setChecked() because only a click sends the clicked signal, as a user
// would. A click toggles, hence the comparison with the wanted state first.
void SetThreadsCheck(CProjNewDlg& d, int id, bool on) {
    auto* c = qobject_cast<QCheckBox*>(d.Control(id));
    if (c->isChecked() != on) c->click();
}

// An exception of our own kind that is not the library's.
class ShellError : public ZEPException {
public:
    // Carries a text but no library number; the failure test expects it reported as number 0 with
    // the text "shell".
    std::u16string GetErrorText(int) const override { return u"shell"; }
};

// Raises through the library's own macro and hands back what was caught, so the object holds
// whatever the macro puts into it. Callers can then throw it at a place of their choosing, or pass
// it straight to a report function.
ZEPSymLibException LibraryError(int code) {
    try {
        ZP_SYM_RAISE(code);
    } catch (const ZEPSymLibException& e) {
        return e;
    }
    return {};
}

// Capture 1 is the object file's path; the time in brackets must have exactly six decimals, as in
// [0.012345秒], but its value is left open because it differs from run to run. Any build number
// other than 1 gives the expression for build 2.
const QRegularExpression& SecondsLine(unsigned build) {
    static const QRegularExpression one(QStringLiteral("^シンボルエントリ1成功\\((.*)\\)\\[\\d+\\.\\d{6}秒\\]$"));
    static const QRegularExpression two(QStringLiteral("^シンボルエントリ2成功\\((.*)\\)\\[\\d+\\.\\d{6}秒\\]$"));
    return build == 1 ? one : two;
}

// Base for tests that run the real threads against scripted builds. The box hook and the scripted
// environment are members, so both are in place before SetUp and before any dialog exists.
class ThreadTest : public ProjectDialogTest {
protected:
    void SetUp() override {
        // The base comes first so that the private configuration folder and the empty option store
        // are ready before anything else is prepared.
        ProjectDialogTest::SetUp();
        parent = Home() + QStringLiteral("/work");
        QDir().mkpath(parent);
        root1 = Home() + QStringLiteral("/src1");
        root2 = Home() + QStringLiteral("/src2");
        QDir().mkpath(root1);
        QDir().mkpath(root2);
    }

    // The new path up to its thread and past it.
    bool CreateProject(bool comparison, bool source) {
        // Fills in the dialog and presses OK. The tests read the recorded calls right after this
        // returns, so they rely on the button handler coming back only when the run has ended.
        // True means success; a failed or cancelled run gives false.
        dlg = MakeThreadsDialog(true);
        qobject_cast<QLineEdit*>(dlg->Control(1022))->setText(QStringLiteral("P"));
        ThreadsCombo(*dlg, 1031)->setEditText(parent);
        ThreadsCombo(*dlg, 1032)->setEditText(object1);
        // The second object file and both source folders are entered whatever the switches say. A
        // test without comparison thus also shows that the entered values are ignored while their
        // switch is off.
        ThreadsCombo(*dlg, 1033)->setEditText(object2);
        SetThreadsCheck(*dlg, 1044, comparison);
        SetThreadsCheck(*dlg, 1045, source);
        ThreadsCombo(*dlg, 1039)->setEditText(root1);
        ThreadsCombo(*dlg, 1043)->setEditText(root2);
        return dlg->OnBnClickedOkNew();
    }

    // The parent folder plus the name "P" that CreateProject types in; the two must be changed
    // together.
    std::string Project() const { return (parent + QStringLiteral("/P")).toStdString(); }

    QString parent, root1, root2;
    QString object1 = Fixture("cmp/thumb-pair-v1.elf");
    QString object2 = Fixture("cmp/thumb-pair-v2.elf");
    std::unique_ptr<CProjNewDlg> dlg;
    Boxes boxes;
    ScriptedBuilds builds;
};

TEST_F(ThreadTest, NewAnalysisProjectOpensAndAnalysesBuildOneOnly) {
    ProjectManager& pm = ProjectManager::Instance();
    // True, False, True in these three options lead to the "disp 5" expected below.
    pm.SetOption(opt::kOtherAssemblies, QStringLiteral("True"));
    pm.SetOption(opt::kPropertyAccessors, QStringLiteral("False"));
    pm.SetOption(opt::kEventAccessors, QStringLiteral("True"));
    ASSERT_TRUE(CreateProject(false, false));
    // The complete list is compared, so an extra, missing or moved call fails the test. Both
    // builds get the project folder although only build 1 is opened, and the status is empty
    // because no second object file takes part.
    const std::vector<std::string> expected{"folder 1 " + Project(),
                                            "folder 2 " + Project(),
                                            "disp 5",
                                            "status  0 0",
                                            "open 1 " + object1.toStdString(),
                                            "start 1",
                                            "progress 1 20",
                                            "progress 1 20",
                                            "post 1161 331",
                                            "metrics 0",
                                            "post 1160 1"};
    EXPECT_EQ(builds.Calls(), expected);
    const QStringList results = dlg->ResultMessages();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0], LoadTermString(61235));
    // The measured time rules out comparing the whole line, so the pattern is matched and only the
    // path is compared exactly.
    const auto match = SecondsLine(1).match(results[1]);
    ASSERT_TRUE(match.hasMatch()) << results[1].toStdString();
    EXPECT_EQ(match.captured(1), object1);
}

TEST_F(ThreadTest, ComparisonOpensBothBeforeAnalysingAndReadsTheSwitchesBeforeTheSources) {
    ASSERT_TRUE(CreateProject(true, true));
    const int open1 = builds.IndexOf("open 1"), open2 = builds.IndexOf("open 2");
    const int start1 = builds.IndexOf("start 1"), start2 = builds.IndexOf("start 2");
    const int text324 = builds.IndexOf("post 1161 324");
    // IndexOf gives -1 for a call that never came, and -1 would pass as "earlier" in the
    // comparisons below. All positions are therefore checked first.
    ASSERT_TRUE(open1 >= 0 && open2 >= 0 && start1 >= 0 && start2 >= 0 && text324 >= 0);
    EXPECT_LT(open1, open2);
    // A new comparison opens both builds before it analyses either; reopening a saved one finishes
    // build 1 before it opens build 2.
    EXPECT_LT(open2, start1);
    EXPECT_LT(start1, text324);
    EXPECT_LT(text324, start2);
    const int readDiff = builds.IndexOf("readdiff");
    ASSERT_GE(readDiff, 0);
    EXPECT_LT(readDiff, builds.IndexOf("analyze"));
    // Both source roots go into a single call, which cannot be cancelled here; the run without
    // comparison makes it cancelable.
    EXPECT_EQ(builds.Matching("analyze"),
              std::vector<std::string>{"analyze " + root1.toStdString() + "|" + root2.toStdString() + "|clear|fixed"});
    EXPECT_EQ(builds.Matching("metrics"), std::vector<std::string>{"metrics 2"});
    EXPECT_EQ(builds.Matching("post 1160"), std::vector<std::string>{"post 1160 1"});
    // Build 1 holds the status of object file 2.
    ZpFileStatus status;
    // The expected values are read from the file itself, so the test holds wherever the fixture
    // lies and whatever its date.
    ASSERT_TRUE(ZpGetFileStatus(object2.toStdString(), status));
    EXPECT_EQ(builds.Matching("status"), std::vector<std::string>{"status " + status.fullName + " " +
                                                                  std::to_string(status.size) + " " +
                                                                  std::to_string(status.mtime)});
    const QStringList results = dlg->ResultMessages();
    // A heading and one line for each build; the second build's line must come last and name
    // object file 2.
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0], LoadTermString(61236));
    EXPECT_EQ(SecondsLine(2).match(results[2]).captured(1), object2);
}

TEST_F(ThreadTest, AnalysisWithSourcesRunsThemForBuildOneCancelable) {
    ASSERT_TRUE(CreateProject(false, true));
    // The second root was typed into the dialog but is passed on empty, hence the two bars side by
    // side.
    EXPECT_EQ(builds.Matching("analyze"),
              std::vector<std::string>{"analyze " + root1.toStdString() + "||clear|cancelable"});
}

TEST_F(ThreadTest, SecondBuildFailingToOpenResetsTheProgressAndFails) {
    // The exception is thrown on the worker, inside the call that opens build 2. Build 1 has been
    // opened by then but not analysed, so no "start" may appear at all.
    builds.on["open 2"] = [] { throw LibraryError(-2101); };
    EXPECT_FALSE(CreateProject(true, false));
    EXPECT_EQ(builds.Matching("start"), std::vector<std::string>{});
    const auto calls = builds.Calls();
    // Guards the access to the last but one call below.
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "progress 2 0");
    // The second number tells the outcome: 3 for a failed run, 1 for a successful one. The
    // progress must be reset before this last message goes out.
    EXPECT_EQ(calls.back(), "post 1160 3");
    EXPECT_EQ(boxes.Texts().back(), LoadTermString(329));
}

TEST_F(ThreadTest, EachKindOfFailureIsReportedItsOwnWay) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        QString output;  // beginning of the output pane's line
        QString box;
        size_t details;
    };
    // Looked up in the library and not written out, so a change of wording there does not break
    // the test.
    const QString libraryText = QString::fromStdU16String(ZpSymErrorText(-2101));
    // The raised types run from the most specific to none at all: a library error, the same with a
    // finding that adds a line to the box, an exception of the base type, a standard one, and an
    // int that only a catch-all can take. The int has nothing to describe, so no details are
    // expected for it.
    const std::vector<Case> cases{
        {"library", [] { throw LibraryError(-2101); },
         QStringLiteral("[errinfo]\nErrNo. = -2101\n ErrMsg = ") + libraryText, LoadTermString(229) + libraryText, 1},
        {"library, with what it found",
         [] { RaiseZpSymLibError(-2983, "open", "mpu", 1, "no dumper at /a/rh850_dump or /b/rh850_dump"); },
         QStringLiteral("[errinfo]\nErrNo. = -2983"),
         LoadTermString(229) + QString::fromStdU16String(ZpSymErrorText(-2983)) +
             QStringLiteral("\nno dumper at /a/rh850_dump or /b/rh850_dump"),
         1},
        {"own kind without a number", [] { throw ShellError(); },
         QStringLiteral("[errinfo]\nErrNo. = 0\n ErrMsg = shell"), LoadTermString(61237), 1},
        {"file system",
         [] {
             throw std::filesystem::filesystem_error("read", std::filesystem::path("/x/obj.elf"),
                                                     std::make_error_code(std::errc::permission_denied));
         },
         QStringLiteral("システムエラーを検出しました"), LoadTermString(61237), 1},
        {"anything else", [] { throw 42; }, LoadTermString(61290), LoadTermString(61237), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new pane for each case, so its first message belongs to this case. The box texts are
        // cleared by hand, while the recorded calls keep growing, which is why only the last one
        // is checked.
        OutputPane pane;
        boxes.texts.clear();
        // Assigning to the same key replaces the previous case's action, so exactly one exception
        // is raised per run.
        builds.on["open 1"] = c.raise;
        EXPECT_FALSE(CreateProject(false, false));
        // Exactly two boxes in this order: first the one that fits the kind of failure, then the
        // general one that every failed run ends with.
        EXPECT_EQ(boxes.Texts(), (std::vector<QString>{c.box, LoadTermString(329)}));
        // The message may reach the pane only after the dialog call has returned, so events are
        // handled until it is there.
        ASSERT_TRUE(PumpUntil([&] { return !pane.Messages().empty(); }));
        const OutPutMessageParam m = pane.Messages().front();
        EXPECT_TRUE(m.text.startsWith(c.output)) << m.text.toStdString();
        EXPECT_EQ(m.details.size(), c.details);
        EXPECT_EQ(m.level, 1);
        EXPECT_EQ(builds.Calls().back(), "post 1160 3");
    }
}

TEST_F(ThreadTest, RunningOutOfMemoryFailsTheRun) {
    // Thrown during the analysis, when opening has already succeeded. The run must still post its
    // end exactly once, with 3, and not leave the dialog waiting.
    builds.on["start 1"] = [] { throw std::bad_alloc(); };
    EXPECT_FALSE(CreateProject(false, false));
    EXPECT_EQ(builds.Matching("post 1160"), std::vector<std::string>{"post 1160 3"});
    EXPECT_EQ(boxes.Texts().back(), LoadTermString(329));
}

TEST_F(ThreadTest, CancelDuringBuildOneEndsTheCreatingThreadWithoutAWord) {
    // Holds the worker inside "start 1" until the cancel has gone through. Both calls are queued
    // to the dialog's thread and delivered in the order they were made, so once stopSet is true
    // the cancel came before it. Without the wait the worker could run on and finish uncancelled.
    // The dialog's thread must be handling events meanwhile, or the loop never ends.
    builds.on["start 1"] = [this] {
        std::atomic<bool> stopSet{false};
        QMetaObject::invokeMethod(dlg.get(), [this] { dlg->findChild<CProgressDialog*>()->OnCancel(); });
        QMetaObject::invokeMethod(dlg.get(), [&stopSet] { stopSet = true; });
        while (!stopSet) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    // Comparison and sources are both switched on so that there are later steps for the cancel to
    // prevent.
    EXPECT_FALSE(CreateProject(true, true));
    // A cancelled run posts neither success nor failure; the user learns of it from box 328
    // instead of 329.
    EXPECT_TRUE(builds.Matching("post 1160").empty());
    EXPECT_TRUE(builds.Matching("start 2").empty());
    EXPECT_TRUE(builds.Matching("analyze").empty());
    EXPECT_TRUE(builds.Matching("metrics").empty());
    EXPECT_EQ(boxes.Texts().back(), LoadTermString(328));
}

class ReopenTest : public ThreadTest {
protected:
    // Writes a project the way a finished run would have left it on disk. The load value is stored
    // as given, so a test can choose its spelling.
    void SaveProject(bool comparison, const QString& load) {
        folder = Home() + QStringLiteral("/saved");
        QDir().mkpath(folder);
        ProjectManager& pm = ProjectManager::Instance();
        pm.SetOption(opt::kProjectFileVersion, QStringLiteral("4.0"));
        pm.SetOption(opt::kProjectFolder, folder);
        pm.SetOption(opt::kObjectFile1, object1);
        // Taken from the object file as it stands now, so the saved information agrees with the
        // file when the project is reopened.
        pm.SetOption(opt::kFileInfo1, FormatFileStatus(object1));
        if (comparison) {
            pm.SetOption(opt::kObjectFile2, object2);
            pm.SetOption(opt::kFileInfo2, FormatFileStatus(object2));
        }
        pm.SetOption(opt::kSaveSymbolAnalysis, load);
        pm.Save(folder + QStringLiteral("/Options.xml"));
        // Empties the store after saving; otherwise Reopen could find the options still in memory
        // and never depend on the file.
        pm.Clear();
    }
    // Enters the saved folder in a dialog made for existing projects. The result means the same as
    // that of CreateProject.
    bool Reopen() {
        dlg = MakeThreadsDialog(false);
        ThreadsCombo(*dlg, 1020)->setEditText(folder);
        return dlg->OnBnClickedOkKizon();
    }
    QString folder;
};

TEST_F(ReopenTest, ComparisonProjectLoadsBothSavedBuilds) {
    SaveProject(true, QStringLiteral("true"));
    // On failure the first box's text is printed, since that usually names the reason; the check
    // for an empty list keeps the index valid.
    ASSERT_TRUE(Reopen()) << (boxes.Texts().empty() ? "" : boxes.Texts()[0].toStdString());
    const std::string f = folder.toStdString();
    // Only the end of the list is compared. Build 1 is opened and analysed before it, and build 2
    // gets its folder, is opened and is analysed after that. The lower-case "true" saved above
    // does switch loading on, as the " load" endings show.
    const std::vector<std::string> tail{"progress 1 20",
                                        "folder 2 " + f,
                                        "post 1161 324",
                                        "open 2 " + object2.toStdString() + " load",
                                        "start 2 load",
                                        "progress 1 20",
                                        "post 1161 331",
                                        "metrics 2",
                                        "post 1160 1"};
    auto calls = builds.Calls();
    // Without this check, a list shorter than the tail would move the start iterator in front of
    // the first call.
    ASSERT_GE(calls.size(), tail.size());
    EXPECT_EQ(std::vector<std::string>(calls.end() - tail.size(), calls.end()), tail);
    EXPECT_LT(builds.IndexOf("folder 1 " + f), builds.IndexOf("open 1 " + object1.toStdString() + " load"));
    EXPECT_LT(builds.IndexOf("open 1"), builds.IndexOf("start 1 load"));
    const QStringList results = dlg->ResultMessages();
    // Two headings come before the build lines here, where a new project has one; the second is
    // 61248 with loading and 61247 without.
    ASSERT_EQ(results.size(), 4);
    EXPECT_EQ(results[0], LoadTermString(61246));
    EXPECT_EQ(results[1], LoadTermString(61248));
    EXPECT_EQ(SecondsLine(1).match(results[2]).captured(1), object1);
    EXPECT_EQ(SecondsLine(2).match(results[3]).captured(1), object2);
}

TEST_F(ReopenTest, AnalysisProjectWithoutTheLoadSwitch) {
    SaveProject(false, QStringLiteral("False"));
    ASSERT_TRUE(Reopen());
    // Whole lists are compared, so this shows both that " load" is absent and that build 2 is
    // never opened.
    EXPECT_EQ(builds.Matching("open"), std::vector<std::string>{"open 1 " + object1.toStdString()});
    EXPECT_EQ(builds.Matching("start"), std::vector<std::string>{"start 1"});
    EXPECT_EQ(builds.Matching("metrics"), std::vector<std::string>{"metrics 0"});
    EXPECT_EQ(builds.Matching("status"), std::vector<std::string>{"status  0 0"});
    // value() gives an empty string when there is no second line, so the test then fails in the
    // comparison and does not crash.
    EXPECT_EQ(dlg->ResultMessages().value(1), LoadTermString(61247));
}

TEST_F(ReopenTest, CancelDuringBuildOnePostsNothing) {
    SaveProject(true, QStringLiteral("True"));
    // The same wait as for a new project: the worker may leave "start 1" only after the dialog has
    // handled the cancel.
    builds.on["start 1"] = [this] {
        std::atomic<bool> stopSet{false};
        QMetaObject::invokeMethod(dlg.get(), [this] { dlg->findChild<CProgressDialog*>()->OnCancel(); });
        QMetaObject::invokeMethod(dlg.get(), [&stopSet] { stopSet = true; });
        while (!stopSet) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    EXPECT_FALSE(Reopen());
    EXPECT_TRUE(builds.Matching("post 1160").empty());
    // On this path build 2 is opened only after build 1 has been analysed, so even its opening
    // must be missing. For a new project it would already be open at this point.
    EXPECT_TRUE(builds.Matching("open 2").empty());
    EXPECT_EQ(boxes.Texts().back(), LoadTermString(328));
}

TEST_F(ProjectDialogTest, CaptionedReportsArriveBeforeTheyReturn) {
    OutputPane pane;
    const QString caption = LoadTermString(61244);
    ReportErrorInfo(caption, LibraryError(-2986));
    // Read without handling any events first: the reports must have delivered their message by the
    // time they return.
    std::vector<OutPutMessageParam> m = pane.Messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, QStringLiteral("[errinfo]\nErrNo. = -2986\n ErrMsg = 同一のファイルが指定されています"));
    ASSERT_EQ(m[0].details.size(), 2u);
    EXPECT_TRUE(m[0].details[0].startsWith(QStringLiteral("[detail]\n")));
    // The heading with its line break takes 9 characters, so more than 10 means that at least two
    // follow it.
    EXPECT_GT(m[0].details[0].size(), 10);
    // A library error puts its own text in the main line and the caption last among the details.
    // The two reports below do the reverse: the caption is the main line and the error the only
    // detail.
    EXPECT_EQ(m[0].details[1], caption);
    EXPECT_EQ(m[0].level, 1);

    ReportFilesystemError(caption, std::filesystem::filesystem_error(
                                       "open", std::filesystem::path("/p/Options.xml"),
                                       std::make_error_code(std::errc::no_such_file_or_directory)));
    m = pane.Messages();
    // The pane keeps earlier messages, so the count rises by one per report and the new one is
    // last.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1].text, caption);
    ASSERT_EQ(m[1].details.size(), 1u);
    EXPECT_TRUE(m[1].details[0].contains(QStringLiteral("/p/Options.xml")));
    EXPECT_EQ(m[1].level, 1);

    // Any standard exception's text will do for this report; it must turn up in the single detail.
    ReportXmlArchiveError(caption, std::runtime_error("input stream error"));
    m = pane.Messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[2].text, caption);
    ASSERT_EQ(m[2].details.size(), 1u);
    EXPECT_TRUE(m[2].details[0].contains(QStringLiteral("input stream error")));
}

TEST_F(ProjectDialogTest, ComparisonSwitchesFromTheOptions) {
    using Switches = std::array<bool, 6>;
    // Each option is group, item, sub-item and value. The first three expected switches belong to
    // SetCompareDisAsmOptions, the last three to SetCompareDisAsmOptions2.
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, int, const char*>> options;
        Switches expected;
    };
    // Before each case: a state that no case produces, so an untouched second
    // call shows. Switched off, the library keeps the other two as they were.
    const Switches sentinel{true, true, false, false, true, false};
    // In the first case 180 is "False", so the last three stay false, true, false as preset
    // although 820 is "True". In the third, 706 "False" turns the second switch on, and 822, 823,
    // 824 with "True", "x", "True" give true, false, true: any value but "True" counts as off.
    const std::vector<Case> cases{
        {"off whatever 820 says",
         {{176, 180, 0, "False"}, {176, 820, 0, "True"}, {176, 820, 822, "True"}, {176, 820, 823, "True"}},
         {false, true, false, false, true, false}},
        {"on, alternative off, symbols off",
         {{176, 180, 0, "True"}, {176, 180, 706, "True"}, {176, 820, 0, "False"}, {176, 820, 822, "True"}},
         {true, false, false, false, true, false}},
        {"on with symbols",
         {{176, 180, 0, "True"},
          {176, 180, 706, "False"},
          {176, 820, 0, "True"},
          {176, 820, 822, "True"},
          {176, 820, 823, "x"},
          {176, 820, 824, "True"}},
         {true, true, true, true, false, true}},
        {"lower-case true counts off",
         {{176, 180, 0, "true"}, {176, 820, 0, "True"}},
         {false, true, false, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Options that a case does not name must be absent, not left over from the case before.
        ProjectManager::Instance().Clear();
        for (const auto& [g, i, s, v] : c.options) ProjectManager::Instance().SetOption(g, i, s, QString::fromUtf8(v));
        // The preset goes in just before the call under test, since the library keeps these
        // switches between cases.
        CZpProgram::SetCompareDisAsmOptions(sentinel[0], sentinel[1], sentinel[2]);
        CZpProgram::SetCompareDisAsmOptions2(sentinel[3], sentinel[4], sentinel[5]);
        ApplyAnalysisOptions();
        EXPECT_EQ(CZpProgram::CompareDisAsmOptions(), c.expected);
    }
}

TEST_F(ProjectDialogTest, DisplayFlagsFromTheThreeSwitches) {
    struct Case {
        const char *a, *b, *c;
        int flags;
    };
    // The middle switch alone gives 2, the outer two together give 5, and all three give 7. The
    // last case shows that lower-case "true" does not count, unlike for the saved load switch.
    for (const Case& c : {Case{"True", "False", "True", 5}, Case{"False", "True", "False", 2},
                          Case{"True", "True", "True", 7}, Case{"true", "False", "False", 0}}) {
        ProjectManager::Instance().SetOption(opt::kOtherAssemblies, QString::fromUtf8(c.a));
        ProjectManager::Instance().SetOption(opt::kPropertyAccessors, QString::fromUtf8(c.b));
        ProjectManager::Instance().SetOption(opt::kEventAccessors, QString::fromUtf8(c.c));
        EXPECT_EQ(AnalysisDisplayFlags(), c.flags) << c.a << c.b << c.c;
    }
}

TEST_F(ProjectDialogTest, FileInformationIsTheLocalTimeAndTheWholeSize) {
    // Asks the system's own tools for the expected values, so they do not come from the code under
    // test. The output is trimmed because the tools end it with a line break.
    auto run = [](const QString& program, const QStringList& args) {
        QProcess p;
        p.start(program, args);
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    };
    const QString small = Home() + QStringLiteral("/small.bin");
    const QString large = Home() + QStringLiteral("/large.bin");
    {
        // The block closes both files before touch runs. Data still buffered would otherwise be
        // written later and move the modification time again.
        QFile f(small);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("0123456789");
        QFile g(large);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        // Sparse: 3 GiB that take no room.
        ASSERT_TRUE(g.resize(3LL << 30));
    }
    // touch reads the time as local time, so the fixed text expected below holds in any time zone.
    // The date is a leap day.
    QProcess::execute(QStringLiteral("touch"), {QStringLiteral("-d"), QStringLiteral("2024-02-29 23:59:58"), small});
    // date and stat format the same files with the same pattern, the size in plain bytes followed
    // by "byte".
    for (const QString& path : {small, large}) {
        const QString expected =
            run(QStringLiteral("date"), {QStringLiteral("-r"), path, QStringLiteral("+%Y/%m/%d %H:%M:%S")}) + u' ' +
            run(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%s"), path}) + QStringLiteral("byte");
        EXPECT_EQ(FormatFileStatus(path), expected);
    }
    EXPECT_EQ(FormatFileStatus(small), QStringLiteral("2024/02/29 23:59:58 10byte"));
    // 3 * 2^30 is 3221225472, above the largest signed 32-bit value of 2147483647, so a size
    // squeezed into such a type would come out wrong here.
    EXPECT_TRUE(FormatFileStatus(large).endsWith(QStringLiteral(" 3221225472byte")));
    try {
        // A missing file must raise an error that names it; returning any text at all reaches the
        // failure on the next line.
        FormatFileStatus(Home() + QStringLiteral("/missing.elf"));
        ADD_FAILURE() << "no error for a missing file";
    } catch (const std::filesystem::filesystem_error& e) {
        EXPECT_NE(std::string(e.what()).find("missing.elf"), std::string::npos);
    }
}

}  // namespace
