// The new and open project dialog through its real widgets: the checks of
// both paths, the options it records, its controls, and a real object file.
#include "controls/history.h"
#include "core/zep_payload.h"
#include "controls/progress_dialog.h"
#include "project/analysis_options.h"
#include "project/function_diff_manager.h"
#include "core/frame_services.h"
#include "project/project_lock.h"
#include "controls/main_frm_helpers.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include "proj_new_support.h"
#include "test_print.h"

#include "app/tests/support/glyphs.h"
#include "app/tests/support/paint_count.h"

#include <QFileInfo>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <optional>

namespace fs = std::filesystem;
using namespace projtest;

namespace {

// Builds the dialog and runs its initialisation by hand, without showing it or entering DoModal,
// so a test can fill the controls and call the OK handlers as plain functions. An object left as
// nullopt means none was given, which is not the same argument as an empty string.
std::unique_ptr<CProjNewDlg> MakeDialog(bool newMode, const QString& preset = QString(),
                                        std::optional<QString> object1 = std::nullopt,
                                        std::optional<QString> object2 = std::nullopt) {
    auto d = std::make_unique<CProjNewDlg>(newMode, preset, std::move(object1), std::move(object2));
    d->OnInitDialog();
    return d;
}

// Returns null when the control is not a CHistoryComboBox. The tests use the result unchecked, so
// the id must be that of a history box.
CHistoryComboBox* Combo(CProjNewDlg& d, int id) { return qobject_cast<CHistoryComboBox*>(d.Control(id)); }
QCheckBox* Check(CProjNewDlg& d, int id) { return qobject_cast<QCheckBox*>(d.Control(id)); }
bool On(CProjNewDlg& d, int id) { return d.Control(id)->isEnabled(); }

// Uses click() and not setChecked(), so that the handlers on the clicked signal run as they do for
// a user. A click toggles, hence the test of the present state first; on a disabled box a click
// does nothing.
void SetCheck(CProjNewDlg& d, int id, bool on) {
    if (Check(d, id)->isChecked() != on) Check(d, id)->click();
}

// True when the file opened and took every byte. WriteOnly empties a file that is already there,
// and the QFile closes it on return, so the content is on disk for the code under test.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Waits up to 10 seconds and drops the newline at the end of the output. A program that cannot be
// started gives an empty string, which shows up as a failed comparison in the caller.
QString RunText(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The file information as date(1) and stat(1) give it.
QString StatText(const QString& path) {
    // Joins time and size with one space and puts "byte" straight after the number: a 1234 byte
    // file gives "2001/02/03 04:05:06 1234byte". Taking the text from outside programs keeps the
    // expected value independent of FormatFileStatus.
    return RunText(QStringLiteral("date"), {QStringLiteral("-r"), path, QStringLiteral("+%Y/%m/%d %H:%M:%S")}) +
           u' ' + RunText(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%s"), path}) +
           QStringLiteral("byte");
}

// Fixture for opening a saved project. A test calls SaveProject, may then damage the file or the
// object, calls Attempt, and after a failure calls ExpectStoreUntouched, which compares with the
// snapshot that SaveProject left in before.
class OpenPathTest : public ProjectDialogTest {
protected:
    // The base SetUp runs first, ahead of any use of Home(). The object is a copy because tests
    // touch, lengthen and delete it, and the fixture file must stay as it is for the others.
    // QFile::copy does not overwrite, so a leftover build.elf stops the test here.
    void SetUp() override {
        ProjectDialogTest::SetUp();
        folder = Home() + QStringLiteral("/proj");
        QDir().mkpath(folder);
        object = Home() + QStringLiteral("/build.elf");
        ASSERT_TRUE(QFile::copy(Fixture("cmp/thumb-pair-v1.elf"), object));
    }

    // Options.xml of a project saved in the folder; the store is cleared after.
    void SaveProject(const std::vector<std::tuple<int, int, int, QString>>& changes = {}) {
        // Writes a project that opens without complaint unless changes spoil it. The file
        // information is taken from the object as it is now, so the object must exist at this
        // point, and a test that wants a mismatch has to alter it after this call.
        ProjectManager& pm = ProjectManager::Instance();
        pm.Clear();
        pm.SetOption(opt::kProjectFileVersion, QStringLiteral("4.0"));
        pm.SetOption(opt::kProjectFolder, folder);
        pm.SetOption(opt::kObjectFile1, object);
        pm.SetOption(opt::kFileInfo1, FormatFileStatus(object));
        // Applied after the defaults, so a change to the same option wins: {132, 1, 0, "3.2"} is
        // how a case gets a version other than 4.0 into the file.
        for (const auto& [g, i, s, v] : changes) pm.SetOption(g, i, s, v);
        pm.Save(folder + QStringLiteral("/Options.xml"));
        // Emptying the store means that whatever an open finds afterwards was read from
        // Options.xml and not left over from the saving.
        pm.Clear();
        // A state of its own, which a failed attempt must leave as it was.
        pm.SetOption(opt::kProjectFolder, QStringLiteral("/earlier/project"));
        pm.SetAcceptedVersionText(QStringLiteral("3.0"));
        // Taken last, so the snapshot holds "/earlier/project" and "3.0". Those differ from what
        // is in the file, so values of a failed open that stay behind are noticed.
        before = pm.Snapshot();
    }

    // Opens the typed folder through a fresh dialog in open mode. The dialog is kept in dlg and
    // not in a local, because the build hooks reach it during the run and the tests read its boxes
    // afterwards.
    bool Attempt(const QString& typed) {
        dlg = MakeDialog(false);
        Combo(*dlg, 1020)->setEditText(typed);
        return dlg->OnBnClickedOkKizon();
    }

    // Needs an earlier SaveProject, since before is filled there. The table and the accepted
    // version are compared separately: the version is kept beside the options and could be left
    // changed on its own.
    void ExpectStoreUntouched() {
        ProjectManager& pm = ProjectManager::Instance();
        EXPECT_TRUE(pm.Table() == before.table) << "the options of the failed attempt stayed";
        EXPECT_EQ(pm.AcceptedVersionText(), before.acceptedVersion);
    }

    QString folder, object;
    ProjectManager::State before;
    std::unique_ptr<CProjNewDlg> dlg;
    Boxes boxes;
    ScriptedBuilds builds;
};

// Each case must stop with exactly one box and before any build is opened. The cases go from
// nothing typed, through a folder that does not exist, to a folder that exists but holds no
// Options.xml.
TEST_F(OpenPathTest, MissingFolderOrOptionsFileRefusedAndOnlyTheEqualHistoryEntryGoes) {
    struct Case {
        const char* name;
        QString typed;
        unsigned message;
        bool removes;
    };
    const QString missing = Home() + QStringLiteral("/gone");
    const QString bare = Home() + QStringLiteral("/bare");
    QDir().mkpath(bare);
    const std::vector<Case> cases{{"empty", QString(), 61241, false},
                                  {"missing folder", missing, 61242, true},
                                  {"no Options.xml", bare, 61243, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.texts.clear();
        dlg = MakeDialog(false);
        CHistoryComboBox* combo = Combo(*dlg, 1020);
        // For "/gone" the history gets "/goneb" first and "/gone" second. A removal that matched
        // by prefix would hit "/goneb", so this longer neighbour proves that the whole text is
        // compared.
        combo->addItem(c.typed + QStringLiteral("b"));
        combo->addItem(c.typed);
        combo->setEditText(c.typed);
        EXPECT_FALSE(dlg->OnBnClickedOkKizon());
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{LoadTermString(c.message)});
        if (c.removes) {
            // The whole list is walked, so a second equal entry would also be found.
            for (int i = 0; i < combo->count(); ++i) EXPECT_NE(combo->itemText(i), c.typed);
            EXPECT_GE(combo->FindStringExact(c.typed + QStringLiteral("b")), 0) << "a longer entry went with it";
        }
        EXPECT_TRUE(builds.Calls().empty());
    }
}

// Each case saves a project, spoils one thing and expects one box, the old store and no build
// opened. The first two spoil the saved options, the other three the object after its time and
// size were recorded.
TEST_F(OpenPathTest, VersionFolderAndObjectChecksFailAndPutTheStoreBack) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, int, QString>> options;
        std::function<void()> prepare;
        unsigned message;
    };
    const std::vector<Case> cases{
        {"version 3.2", {{132, 1, 0, QStringLiteral("3.2")}}, {}, 2},
        {"no file information", {{132, 362, 0, QString()}}, {}, 2},
        {"object touched",
         {},
         [this] {
             // Changes the modification time and leaves the size alone, so the time by itself must
             // be enough to refuse the object. The next case lengthens the file by one byte
             // instead.
             QProcess::execute(QStringLiteral("touch"),
                               {QStringLiteral("-d"), QStringLiteral("2001-02-03 04:05:06"), object});
         },
         364},
        {"object resized",
         {},
         [this] {
             QFile f(object);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("x");
         },
         364},
        {"object gone", {}, [this] { QFile::remove(object); }, 61237},
    };
    // Lives across all the cases and gathers their messages. The check after the loop takes the
    // last one, so "object gone" has to stay the last case.
    OutputPane pane;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.texts.clear();
        // Copies the object again if an earlier case removed it. A touched or lengthened object
        // needs no repair, because SaveProject records its new time and size as the right ones.
        ASSERT_TRUE(QFile::exists(object) || QFile::copy(Fixture("cmp/thumb-pair-v1.elf"), object));
        SaveProject(c.options);
        if (c.prepare) c.prepare();
        EXPECT_FALSE(Attempt(folder));
        EXPECT_EQ(boxes.Texts(), std::vector<QString>{LoadTermString(c.message)});
        ExpectStoreUntouched();
        EXPECT_TRUE(builds.Calls().empty()) << "the builds were opened after a failed check";
    }
    // The object that could not be examined is named in the output pane.
    ASSERT_TRUE(PumpUntil([&] { return !pane.Messages().empty(); }));
    const OutPutMessageParam m = pane.Messages().back();
    EXPECT_EQ(m.text, LoadTermString(61289));
    ASSERT_EQ(m.details.size(), 1u);
    EXPECT_TRUE(m.details[0].contains(object)) << m.details[0].toStdString();
}

TEST_F(OpenPathTest, OptionsFileThatFailsToLoadIsReportedUnderItsCaption) {
    OutputPane pane;
    SaveProject();
    // The remove is asserted because it also proves that SaveProject wrote the file at this path.
    // The replacement exists, so the open passes the 61243 check and fails in the reading of the
    // XML.
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/Options.xml")));
    ASSERT_TRUE(WriteFile(folder + QStringLiteral("/Options.xml"), "<?xml version=\"1.0\"?><broken"));
    EXPECT_FALSE(Attempt(folder));
    EXPECT_TRUE(boxes.Texts().empty()) << "a load failure goes to the output pane only";
    ExpectStoreUntouched();
    const std::vector<OutPutMessageParam> m = pane.Messages();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].text, LoadTermString(61244));
    EXPECT_EQ(m[0].details.size(), 1u);
    // The typed folder stays in the box after the failure, so the user can correct it or try
    // again.
    EXPECT_EQ(Combo(*dlg, 1020)->currentText(), folder);
    EXPECT_TRUE(builds.Calls().empty());
}

// No must refuse the open and put the store back; Yes must go on and record the typed folder. The
// saved folder differs from the typed one by its last character alone, which shows that the
// question depends on the exact text.
TEST_F(OpenPathTest, MovedProjectAsksAndYesKeepsTheTypedFolder) {
    // Saved with a trailing "/": only that differs.
    for (int answer : {ZEP_IDNO, ZEP_IDYES}) {
        SCOPED_TRACE(answer);
        boxes.texts.clear();
        builds.on.clear();
        SaveProject({{132, 137, 0, folder + u'/'}});
        boxes.Answer(61245, answer);
        const bool ok = Attempt(folder);
        ASSERT_FALSE(boxes.Texts().empty());
        EXPECT_EQ(boxes.Texts().front(), LoadTermString(61245));
        EXPECT_EQ(boxes.types.back(), ZEP_MB_YESNO | ZEP_MB_ICONQUESTION);
        if (answer == ZEP_IDNO) {
            EXPECT_FALSE(ok);
            ExpectStoreUntouched();
        } else {
            EXPECT_TRUE(ok);
            // The file said folder plus "/", so finding the text without it proves that the typed
            // folder replaced the loaded one.
            EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kProjectFolder), folder);
        }
    }
}

TEST_F(OpenPathTest, SuccessRecordsVersionResultsAndPutsTheFolderOnTopOfItsHistory) {
    SaveProject({{132, 1, 0, QStringLiteral("2.1")}, {176, 180, 0, QStringLiteral("True")},
                 {176, 180, 706, QStringLiteral("True")}, {176, 820, 0, QStringLiteral("True")}});
    dlg = MakeDialog(false);
    CHistoryComboBox* combo = Combo(*dlg, 1020);
    // The folder goes in second, below "/elsewhere". Finding it at index 0 afterwards shows that
    // it moved up, and a count of 2 shows that it was moved and not added a second time.
    combo->addItem(QStringLiteral("/elsewhere"));
    combo->addItem(folder);
    combo->setEditText(folder);
    ASSERT_TRUE(dlg->OnBnClickedOkKizon()) << (boxes.Texts().empty() ? "" : boxes.Texts()[0].toStdString());
    EXPECT_TRUE(boxes.Texts().empty());
    ProjectManager& pm = ProjectManager::Instance();
    // SaveProject left "3.0" here, so "2.1" can only have come from this open. Failed opens must
    // leave the "3.0", which ExpectStoreUntouched checks.
    EXPECT_EQ(pm.AcceptedVersionText(), QStringLiteral("2.1"));
    // Three options under group 176 were saved as True. After the open these two must nevertheless
    // read False, while kCompareDisassembly reads True.
    EXPECT_EQ(pm.GetOption(opt::kCompareIgnoreNumbers), QStringLiteral("False"));
    EXPECT_EQ(pm.GetOption(opt::kCompareReferences), QStringLiteral("False"));
    EXPECT_EQ(pm.GetOption(opt::kCompareDisassembly), QStringLiteral("True"));
    EXPECT_EQ(dlg->OpenedFolder(), folder);
    EXPECT_EQ(combo->itemText(0), folder);
    EXPECT_EQ(combo->count(), 2);
    ASSERT_GE(dlg->ResultMessages().size(), 2);
    EXPECT_EQ(dlg->ResultMessages()[0], LoadTermString(61246));
    EXPECT_EQ(dlg->ResultMessages()[1], LoadTermString(61247));
}

// Ends the run in two ways, by an exception from build 1 and by a cancel while it is analysed.
// Both must come back as a plain false with a box, and with the store restored.
TEST_F(OpenPathTest, FailedOrCancelledThreadShowsItsMessageAndPutsTheStoreBack) {
    struct Case {
        const char* name;
        unsigned message;
    };
    for (const Case& c : {Case{"failed", 329}, Case{"cancelled", 328}}) {
        SCOPED_TRACE(c.name);
        boxes.texts.clear();
        SaveProject();
        // Drops the hook of the previous case; otherwise the exception from "open 1" would also
        // end the cancelled case.
        builds.on.clear();
        if (c.message == 329) {
            // The exception must be caught inside the run and turned into message 329. If it got
            // out of OnBnClickedOkKizon, the test would end here.
            builds.on["open 1"] = [] { throw std::runtime_error("unreadable"); };
        } else {
            builds.on["start 1"] = [this] {
                // The user cancels while build 1 is analysed.
                std::atomic<bool> stopSet{false};
                // dlg is read when the hook runs, not when it is set, so it is the dialog that
                // Attempt has just made. Going through invokeMethod makes OnCancel run in the
                // thread the dialog belongs to.
                QMetaObject::invokeMethod(dlg.get(), [this] { dlg->findChild<CProgressDialog*>()->OnCancel(); });
                // Posted after the cancel to the same object, so it is handled after it: once
                // stopSet is true, OnCancel has returned. The hook must wait for that, both to
                // keep the analysis from finishing first and because stopSet lives on its stack.
                QMetaObject::invokeMethod(dlg.get(), [&stopSet] { stopSet = true; });
                while (!stopSet) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
        }
        EXPECT_FALSE(Attempt(folder));
        ASSERT_FALSE(boxes.Texts().empty());
        // Looks at the last box, as a box with the cause may come before the closing message. The
        // real builds show such a pair, 229 and then 329.
        EXPECT_EQ(boxes.Texts().back(), LoadTermString(c.message));
        ExpectStoreUntouched();
    }
}

// Fixture for creating a project. Unlike in the open tests the snapshot is taken once, in SetUp,
// so every failed attempt in a test is measured against the same state.
class NewPathTest : public ProjectDialogTest {
protected:
    void SetUp() override {
        ProjectDialogTest::SetUp();
        parent = Home() + QStringLiteral("/work");
        QDir().mkpath(parent);
        object1 = Fixture("cmp/thumb-pair-v1.elf");
        object2 = Fixture("cmp/thumb-pair-v2.elf");
        // Gives the store some content before the snapshot, so a failed attempt that merely
        // emptied the store would be noticed too.
        ProjectManager::Instance().SetOption(opt::kProjectFolder, QStringLiteral("/earlier/project"));
        before = ProjectManager::Instance().Snapshot();
    }

    // Fills a new dialog in new mode from the arguments. Object 2 and root 2 are entered even when
    // comparison is off and their boxes are disabled, so the tests can tell whether the OK handler
    // goes by the ticks or by the text it finds.
    CProjNewDlg& Dialog(const QString& name, const QString& folder, const QString& o1, const QString& o2,
                        bool comparison, bool source, const QString& root1 = QString(),
                        const QString& root2 = QString()) {
        dlg = MakeDialog(true);
        qobject_cast<QLineEdit*>(dlg->Control(1022))->setText(name);
        Combo(*dlg, 1031)->setEditText(folder);
        Combo(*dlg, 1032)->setEditText(o1);
        Combo(*dlg, 1033)->setEditText(o2);
        SetCheck(*dlg, 1044, comparison);
        SetCheck(*dlg, 1045, source);
        Combo(*dlg, 1039)->setEditText(root1);
        Combo(*dlg, 1043)->setEditText(root2);
        return *dlg;
    }

    QString parent, object1, object2;
    ProjectManager::State before;
    std::unique_ptr<CProjNewDlg> dlg;
    Boxes boxes;
    ScriptedBuilds builds;
};

// The cases pin down the order of the checks as well as their messages: name, creation folder,
// source roots, then the objects. An attempt stops at its first failure, so an extra or missing
// text in the list means that the order has changed.
TEST_F(NewPathTest, EachCheckShowsItsMessageAndChangesNothing) {
    const QString missing = Home() + QStringLiteral("/nowhere");
    const QString root = Home() + QStringLiteral("/src");
    QDir().mkpath(root);
    struct Case {
        const char* name;
        QString projectName, folder, o1, o2;
        bool comparison, source;
        QString root1, root2;
        std::vector<QString> messages;
        // Yes is the default, so cases that never reach the question need not mention it. Only the
        // "No" case overrides it.
        int answer61229 = ZEP_IDYES;
    };
    auto text = [](unsigned id) { return LoadTermString(id); };
    // Puts the number of the root into the message as the dialog does: root9082(2) is the text of
    // 9082 with "%d" replaced by "2".
    auto root9082 = [](int n) { return LoadTermString(9082).replace(QLatin1String("%d"), QString::number(n)); };
    // Two cases show a check being skipped. With comparison off a missing root 2 goes unnoticed
    // and the run gets as far as 61233. With a missing creation folder and Yes, two missing roots
    // give no 9082, only 61229 and then 61233.
    const std::vector<Case> cases{
        {"no name", "", parent, object1, "", false, false, "", "", {text(61227)}},
        {"no folder", "P", "", object1, "", false, false, "", "", {text(61228)}},
        {"missing root 1", "P", parent, object1, "", false, true, missing, root, {root9082(1)}},
        {"missing root 2", "P", parent, object1, object2, true, true, root, missing, {root9082(2)}},
        {"root 2 unchecked", "P", parent, "", "", false, true, root, missing, {text(61233)}},
        {"missing creation folder, No", "P", missing, object1, "", false, false, "", "", {text(61229)}, ZEP_IDNO},
        {"missing creation folder, Yes skips roots", "P", missing, "", "", false, true, missing, missing,
         {text(61229), text(61233)}},
        {"no object 1", "P", parent, "", "", false, false, "", "", {text(61233)}},
        {"no object 2", "P", parent, object1, "", true, false, "", "", {text(61234)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.texts.clear();
        boxes.Answer(61229, c.answer61229);
        Dialog(c.projectName, c.folder, c.o1, c.o2, c.comparison, c.source, c.root1, c.root2);
        EXPECT_FALSE(dlg->OnBnClickedOkNew());
        EXPECT_EQ(boxes.Texts(), c.messages);
        EXPECT_TRUE(builds.Calls().empty());
        EXPECT_TRUE(ProjectManager::Instance().Table() == before.table);
        // The user's input stays.
        EXPECT_EQ(qobject_cast<QLineEdit*>(dlg->Control(1022))->text(), c.projectName);
        EXPECT_EQ(Combo(*dlg, 1031)->currentText(), c.folder);
    }
}

// Two names, three spellings of the folder and two modes make twelve attempts, each ending with
// 61230 alone. A plain file blocks the name just as a folder does.
TEST_F(NewPathTest, AnExistingProjectFolderOrFileIsRefusedAndNeverRemoved) {
    QDir().mkpath(parent + QStringLiteral("/Kept"));
    ASSERT_TRUE(WriteFile(parent + QStringLiteral("/Kept/data.txt"), "keep me"));
    ASSERT_TRUE(WriteFile(parent + QStringLiteral("/AFile"), "a file"));
    for (const QString& name : {QStringLiteral("Kept"), QStringLiteral("AFile")}) {
        // With "/" or "\" at its end the folder must still lead to the same existing target. If
        // the "\" stayed part of the name, the existing project would be missed and another
        // message would appear.
        for (const QString& folder : {parent, parent + u'/', parent + u'\\'}) {
            for (bool comparison : {false, true}) {
                SCOPED_TRACE((name + u' ' + folder).toStdString());
                boxes.texts.clear();
                Dialog(name, folder, object1, object2, comparison, false);
                EXPECT_FALSE(dlg->OnBnClickedOkNew());
                EXPECT_EQ(boxes.Texts(), std::vector<QString>{LoadTermString(61230)});
            }
        }
    }
    // Reads the content back, since a folder that was removed and made again would still exist.
    QFile kept(parent + QStringLiteral("/Kept/data.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep me"));
    EXPECT_TRUE(QFile::exists(parent + QStringLiteral("/AFile")));
    EXPECT_TRUE(builds.Calls().empty());
}

TEST_F(NewPathTest, SuccessRecordsTheProjectOptionsAndTheHistories) {
    const QString root1 = Home() + QStringLiteral("/src1"), root2 = Home() + QStringLiteral("/src2");
    QDir().mkpath(root1);
    QDir().mkpath(root2);
    struct Case {
        const char* name;
        QString folder;
        bool comparison;
    };
    ProjectManager& pm = ProjectManager::Instance();
    for (const Case& c : {Case{"analysis", parent, false}, Case{"comparison, trailing /", parent + u'/', true}}) {
        SCOPED_TRACE(c.name);
        // The create made the folder and holds it; the stand-in builds saved
        // nothing into it, so the next case may take the name again.
        UnlockProjectFolder();
        // Left in place, the folder of the first case would stop the second one at 61230.
        QDir(parent + QStringLiteral("/Proj")).removeRecursively();
        boxes.texts.clear();
        Dialog(QStringLiteral("Proj"), c.folder, object1, object2, c.comparison, true, root1, root2);
        ASSERT_TRUE(dlg->OnBnClickedOkNew()) << (boxes.Texts().empty() ? "" : boxes.Texts()[0].toStdString());
        EXPECT_TRUE(boxes.Texts().empty());
        // Holds for both spellings of the folder: "work/" and "Proj" must join to "work/Proj" with
        // a single slash.
        EXPECT_EQ(pm.GetOption(opt::kProjectFolder), parent + QStringLiteral("/Proj"));
        EXPECT_EQ(pm.GetOption(opt::kObjectFile1), object1);
        EXPECT_EQ(pm.GetOption(opt::kFileInfo1), StatText(object1));
        // The box held object2 in both cases. The analysis project must record an empty string, so
        // the tick decides and not the text.
        EXPECT_EQ(pm.GetOption(opt::kObjectFile2), c.comparison ? object2 : QString());
        EXPECT_EQ(pm.GetOption(opt::kFileInfo2), c.comparison ? StatText(object2) : QString());
        EXPECT_EQ(pm.GetOption(opt::kProjectFileVersion), QStringLiteral("4.0"));
        EXPECT_EQ(pm.GetOption(opt::kSourceRoot1), root1);
        // Root 2 is handled differently from object 2: it is recorded in the analysis case as
        // well, where comparison is off.
        EXPECT_EQ(pm.GetOption(opt::kSourceRoot2), root2);
        ASSERT_FALSE(dlg->ResultMessages().isEmpty());
        EXPECT_EQ(dlg->ResultMessages()[0], LoadTermString(c.comparison ? 61236 : 61235));
        EXPECT_EQ(dlg->Request().projectFolder, parent + QStringLiteral("/Proj"));
        // The creation folder loses its trailing "/" in the box and the history.
        EXPECT_EQ(Combo(*dlg, 1031)->currentText(), parent);
        EXPECT_GE(Combo(*dlg, 1031)->FindStringExact(parent), 0);
        EXPECT_LT(Combo(*dlg, 1031)->FindStringExact(parent + u'/'), 0);
        EXPECT_GE(Combo(*dlg, 1032)->FindStringExact(object1), 0);
        EXPECT_GE(Combo(*dlg, 1039)->FindStringExact(root1), 0);
    }
    // The next dialog reads the same histories back.
    dlg.reset();
    auto next = MakeDialog(true);
    EXPECT_GE(Combo(*next, 1031)->FindStringExact(parent), 0);
    EXPECT_LT(Combo(*next, 1031)->FindStringExact(parent + u'/'), 0);
    // Object 2 and root 2 were not looked up in the loop. The comparison case ran last with both
    // in use, so the stored histories must hold them by now.
    EXPECT_GE(Combo(*next, 1033)->FindStringExact(object2), 0);
    EXPECT_GE(Combo(*next, 1043)->FindStringExact(root2), 0);
}

TEST_F(NewPathTest, ObjectThatVanishesDuringTheRunIsNamedAndFails) {
    OutputPane pane;
    const QString copy = Home() + QStringLiteral("/vanishing.elf");
    ASSERT_TRUE(QFile::copy(object1, copy));
    // The file is deleted when build 1 starts, after the dialog's own check has found it. This
    // reaches the later failure, when the file information is taken, and it must look the same to
    // the user as in the open path. The hook holds its own copy of the path.
    builds.on["start 1"] = [copy] { QFile::remove(copy); };
    Dialog(QStringLiteral("Gone"), parent, copy, QString(), false, false);
    EXPECT_FALSE(dlg->OnBnClickedOkNew());
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{LoadTermString(61237)});
    EXPECT_TRUE(ProjectManager::Instance().Table() == before.table);
    ASSERT_TRUE(PumpUntil([&] { return !pane.Messages().empty(); }));
    const OutPutMessageParam m = pane.Messages().back();
    EXPECT_EQ(m.text, LoadTermString(61289));
    ASSERT_EQ(m.details.size(), 1u);
    EXPECT_TRUE(m.details[0].contains(copy));
}

// The first attempt gets as far as build 2 and fails there. The analysis project after it must
// show no trace of object 2, neither its path nor its file information.
TEST_F(NewPathTest, AnalysisProjectAfterAFailedComparisonLeavesTheSecondBuildEmpty) {
    builds.on["open 2"] = [] { throw std::runtime_error("second build"); };
    Dialog(QStringLiteral("Cmp"), parent, object1, object2, true, false);
    EXPECT_FALSE(dlg->OnBnClickedOkNew());
    EXPECT_TRUE(ProjectManager::Instance().Table() == before.table);
    builds.on.clear();
    boxes.texts.clear();
    // Another project name, so whatever the first attempt left in the parent folder cannot stop
    // this one at 61230.
    Dialog(QStringLiteral("Ana"), parent, object1, object2, false, false);
    ASSERT_TRUE(dlg->OnBnClickedOkNew());
    EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kObjectFile2), QString());
    EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kFileInfo2), QString());
}

// Fixture for the controls themselves. Boxes and builds are scripted, so an OK pressed here
// neither waits for a user nor analyses a file.
class DialogWidgetTest : public ProjectDialogTest {
protected:
    Boxes boxes;
    ScriptedBuilds builds;
};

// Follows the enabled state through three dialogs: new without presets, new with two objects, and
// open switched to new and back.
TEST_F(DialogWidgetTest, DefaultsPresetsAndEnableRules) {
    auto d = MakeDialog(true);
    EXPECT_EQ(qobject_cast<QLineEdit*>(d->Control(1022))->text(), QStringLiteral("Quarrin_NewWork"));
    // A folder of the user's, never the program's own.
    EXPECT_NE(Combo(*d, 1031)->currentText(), GetModuleFolder());
    EXPECT_TRUE(QFileInfo(Combo(*d, 1031)->currentText()).isDir());
    EXPECT_EQ(d->HelpContextId(), 630);
    EXPECT_TRUE(d->Control(1045)->isVisibleTo(d.get()));
    // 1037, 1033 and 1030 are off because comparison is off; 1020, 1023 and 1034 because they
    // belong to the open side.
    for (int id : {1037, 1033, 1030, 1020, 1023, 1034}) EXPECT_FALSE(On(*d, id)) << id;

    // A given second object is enough to tick 1044, which in turn enables the three controls of
    // object 2.
    auto preset = MakeDialog(true, QString(), QStringLiteral("/b/one.elf"), QStringLiteral("/b/two.elf"));
    EXPECT_TRUE(Check(*preset, 1044)->isChecked());
    for (int id : {1037, 1033, 1030}) EXPECT_TRUE(On(*preset, id)) << id;
    EXPECT_EQ(Combo(*preset, 1032)->currentText(), QStringLiteral("/b/one.elf"));
    EXPECT_EQ(Combo(*preset, 1033)->currentText(), QStringLiteral("/b/two.elf"));

    // Open, then new with 1044 off.
    auto open = MakeDialog(false);
    EXPECT_TRUE(On(*open, 1020));
    EXPECT_FALSE(On(*open, 1032));
    // A click, so that the handler of the radio button runs and switches the mode.
    qobject_cast<QRadioButton*>(open->Control(1024))->click();
    EXPECT_TRUE(open->Mode());
    EXPECT_FALSE(On(*open, 1020));
    EXPECT_TRUE(On(*open, 1032));
    for (int id : {1037, 1033, 1030}) EXPECT_FALSE(On(*open, id)) << id;

    // Source roots: 1041..1040 follow 1045; 1042..1046 need 1045 and 1044.
    struct Rule {
        bool diff, source, first, second;
    };
    // The dialog is not rebuilt between the rows, so each row also tests the change from the one
    // before. The third row turns 1044 on and 1045 off, and both root groups must end up disabled.
    for (const Rule& r : {Rule{false, false, false, false}, Rule{false, true, true, false},
                          Rule{true, false, false, false}, Rule{true, true, true, true}}) {
        SCOPED_TRACE(testing::Message() << r.diff << r.source);
        SetCheck(*open, 1044, r.diff);
        SetCheck(*open, 1045, r.source);
        for (int id : {1041, 1039, 1040}) EXPECT_EQ(On(*open, id), r.first) << id;
        for (int id : {1042, 1043, 1046}) EXPECT_EQ(On(*open, id), r.second) << id;
        for (int id : {1037, 1033, 1030}) EXPECT_EQ(On(*open, id), r.diff) << id;
    }
    // Both ticks are still set from the last row. Open mode must win over them and disable the
    // whole new side, the two check boxes included.
    qobject_cast<QRadioButton*>(open->Control(1021))->click();
    EXPECT_FALSE(open->Mode());
    for (int id : {1022, 1032, 1033, 1039, 1043, 1044, 1045}) EXPECT_FALSE(On(*open, id)) << id;
}

// The main frame's progress bar: observer 128.
class FrameProgress : public ZEPObserver {
public:
    FrameProgress() : ZEPObserver(ZEP_OBSERVER_MAINFRAME) {}
    // Unregistering in the destructor body comes before received is destroyed, so no notification
    // can reach a vector that is gone.
    ~FrameProgress() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        if (id == ZEP_NOTIFY_PROGRESS) received.push_back(ZepPayload<ZEP_NOTIFY_PROGRESS>(payload));
    }
    std::vector<ZEPNotify_Progress_InitialParam> received;
};

// Clicks the real OK button instead of calling a handler, since the progress message belongs to
// that way in. The frame gets its range (kind 0, value 100) although the empty folder then fails
// with 61241.
TEST_F(DialogWidgetTest, OkSetsTheFramesProgressRangeAndPickersFillTheirBoxes) {
    FrameProgress frame;
    auto d = MakeDialog(false);
    qobject_cast<QPushButton*>(d->Control(1))->click();
    ASSERT_EQ(frame.received.size(), 1u);
    EXPECT_EQ(frame.received[0].kind, 0);
    EXPECT_EQ(frame.received[0].value, 100);
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{LoadTermString(61241)});
    EXPECT_NE(d->result(), ZEP_IDOK);

    QString answer = QStringLiteral("/picked/folder");
    // The hook holds a reference to the local answer, so a new answer takes effect without setting
    // the hook again. It must be reset before this function returns; that is why the checks from
    // here to the reset are EXPECT and not ASSERT, which would return early.
    GetFrameServices().browseFolder = [&answer](const QString&, const QString&) { return answer; };
    struct Picker {
        void (CProjNewDlg::*pick)();
        int combo;
    };
    const std::vector<Picker> pickers{{&CProjNewDlg::KizonRootDir, 1020},
                                      {&CProjNewDlg::NewRootDir, 1031},
                                      {&CProjNewDlg::SourceRootDirSrc, 1039},
                                      {&CProjNewDlg::SourceRootDirDst, 1043}};
    for (const Picker& p : pickers) {
        SCOPED_TRACE(p.combo);
        Combo(*d, p.combo)->setEditText(QStringLiteral("kept"));
        answer = QStringLiteral("/picked/") + QString::number(p.combo);
        (d.get()->*p.pick)();
        EXPECT_EQ(Combo(*d, p.combo)->currentText(), answer);
        answer.clear();  // cancelled
        (d.get()->*p.pick)();
        // An empty answer stands for a cancelled picker. The box must keep the path of the first
        // pick, for example "/picked/1020", and not be emptied.
        EXPECT_EQ(Combo(*d, p.combo)->currentText(), QStringLiteral("/picked/") + QString::number(p.combo));
    }
    ResetFrameServices();
}

TEST_F(DialogWidgetTest, UnattendedUseAndPresetFolderConfirmThemselves) {
    // The folder "/made" does not exist. Getting 61229 as the first box therefore proves that OK
    // was pressed without a user and that the name and folder were taken from the arguments.
    CProjNewDlg unattended(true, QString(), QString(), std::nullopt, QStringLiteral("Batch"),
                           Home() + QStringLiteral("/made"));
    unattended.OnInitDialog();
    EXPECT_TRUE(boxes.Texts().empty()) << "the OK is posted, not run inside the initialisation";
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }, 5));
    EXPECT_EQ(boxes.Texts().front(), LoadTermString(61229));

    boxes.texts.clear();
    const QString gone = Home() + QStringLiteral("/gone");
    // In open mode a preset folder is enough to start the OK by itself. The folder is missing, so
    // the 61242 box is the sign that it ran.
    auto preset = MakeDialog(false, gone);
    EXPECT_EQ(Combo(*preset, 1020)->currentText(), gone);
    ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }, 5));
    EXPECT_EQ(boxes.Texts(), std::vector<QString>{LoadTermString(61242)});

    // A command-line run that closes when done ends the dialog on a failure.
    boxes.texts.clear();
    CProjNewDlg batch(false, gone, std::nullopt, std::nullopt);
    batch.SetCancelOnFailure(true);
    int result = -1;
    // DoModal returns only when the dialog closes. Queued, it runs inside the loop of PumpUntil,
    // which can then give up after its limit; called directly, a dialog that stays open would hang
    // the test. The -1 stands for "not returned yet".
    QMetaObject::invokeMethod(&batch, [&] { result = batch.DoModal(); }, Qt::QueuedConnection);
    ASSERT_TRUE(PumpUntil([&] { return result != -1; }, 10)) << "the dialog stayed open";
    EXPECT_EQ(result, ZEP_IDCANCEL);
}

// A batch on a platform that shows no window draws the dialog for nobody;
// painted, it would leave its controls' pictures in the style's cache.
TEST_F(DialogWidgetTest, AnUnattendedRunThatNobodyCanSeeDoesNotPaintIt) {
    // The attended round is the control: it proves that the filter does see paints here, without
    // which a count of 0 in the unattended round would mean nothing.
    for (bool unattended : {false, true}) {
        SCOPED_TRACE(unattended ? "unattended" : "attended");
        SetUnattended(unattended);
        CProjNewDlg d(true, QString(), std::nullopt, std::nullopt);
        apptest::PaintCount count;
        d.installEventFilter(&count);
        // An event filter sees only the events of the object it is installed on, so each child
        // needs it as well as the dialog.
        for (QWidget* w : d.findChildren<QWidget*>()) w->installEventFilter(&count);
        // Attended, it closes at its first paint; unattended, after a while
        // in which an unhindered dialog paints.
        QElapsedTimer shown;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &d, [&] {
            // Before the dialog is visible there is nothing to reject, and the 300 ms must count
            // from its appearance and not from the start of the timer.
            if (!d.isVisible()) return;
            if (!shown.isValid()) shown.start();
            if (count.paints > 0 || (unattended && shown.elapsed() > 300)) d.reject();
        });
        poll.start(5);
        int result = -1;
        QMetaObject::invokeMethod(&d, [&] { result = d.DoModal(); }, Qt::QueuedConnection);
        const bool ended = PumpUntil([&] { return result != -1; }, 10);
        // The unattended setting outlives this test, so it is put back before the ASSERT, which
        // could leave the function.
        SetUnattended(false);
        ASSERT_TRUE(ended) << "the dialog stayed open";
        EXPECT_EQ(result, ZEP_IDCANCEL);
        if (unattended)
            EXPECT_EQ(count.paints, 0);
        else
            EXPECT_GT(count.paints, 0);
    }
}

TEST_F(DialogWidgetTest, DropsFillOnlyObjectPaths) {
    auto d = MakeDialog(true);
    const QString text = Home() + QStringLiteral("/notes.txt");
    ASSERT_TRUE(WriteFile(text, "x"));
    // Qt routes a drop event only to the target of a real drag; the handlers
    // behind the two drop events are called directly.
    auto drop = [](QWidget* target, const QString& path) {
        // The class of the target picks the handler: the dialog takes a list of paths, the boxes
        // take a list of file URLs.
        if (auto* dialog = qobject_cast<CProjNewDlg*>(target)) dialog->OnDropFiles({path});
        else if (auto* object = qobject_cast<CHistoryComboBoxForProjNew*>(target))
            object->HandleDrop({QUrl::fromLocalFile(path)});
        else qobject_cast<CHistoryComboBox*>(target)->HandleDrop({QUrl::fromLocalFile(path)});
    };
    CHistoryComboBox* obj1 = Combo(*d, 1032);
    obj1->setEditText(QStringLiteral("/before.exe"));
    drop(obj1, text);
    // A refused file also clears what was in the box; "/before.exe" does not stay.
    EXPECT_EQ(obj1->currentText(), QString());

    // Any file dropped on a folder box is kept: only the object boxes refuse.
    CHistoryComboBox* folderBox = Combo(*d, 1031);
    drop(folderBox, text);
    EXPECT_EQ(folderBox->currentText(), text);

    // The capitals are deliberate: the extension must be accepted whatever its case.
    const QString exe = Home() + QStringLiteral("/A.EXE");
    ASSERT_TRUE(WriteFile(exe, "MZ"));
    drop(Combo(*d, 1033), exe);
    EXPECT_EQ(Combo(*d, 1033)->currentText(), exe);

    SetCheck(*d, 1044, true);
    // Empties the box that the previous drop filled, so the next check can only be met by the drop
    // on the dialog.
    Combo(*d, 1033)->setEditText(QString());
    // With comparison on, a file dropped on the dialog itself goes to object 2 and leaves object 1
    // empty. With comparison off, further down, the same drop goes to object 1.
    drop(d.get(), exe);
    EXPECT_EQ(Combo(*d, 1033)->currentText(), exe);
    EXPECT_EQ(obj1->currentText(), QString());
    SetCheck(*d, 1044, false);
    drop(d.get(), text);
    EXPECT_EQ(obj1->currentText(), QString()) << "a .txt fills no object box";
    drop(d.get(), exe);
    EXPECT_EQ(obj1->currentText(), exe);
}

TEST_F(DialogWidgetTest, TrackingSizesScaleWithTheDialogUnits) {
    struct Case {
        int x, y;
        QSize min, max;
    };
    // The sizes are given for units of 6 by 13 and scale from there, rounded down. Units 9 by 26
    // give 516*9/6 = 774 and 555*26/13 = 1110. Units 7 by 15 give 555*15/13 = 640.4, so 640, and
    // 1024*7/6 = 1194.7, so 1194. Units of 0 fall back to the unscaled sizes.
    for (const Case& c : {Case{6, 13, {516, 555}, {1024, 768}}, Case{0, 0, {516, 555}, {1024, 768}},
                          Case{9, 26, {774, 1110}, {1536, 1536}}, Case{7, 15, {602, 640}, {1194, 886}}}) {
        QSize min, max;
        CProjNewDlg::TrackSizes(c.x, c.y, min, max);
        EXPECT_EQ(min, c.min) << c.x << "," << c.y;
        EXPECT_EQ(max, c.max) << c.x << "," << c.y;
    }
    auto d = MakeDialog(true);
    EXPECT_GE(d->minimumWidth(), 516);
    EXPECT_GE(d->minimumHeight(), 555);
}

TEST_F(DialogWidgetTest, PictureOfTheNewModeWithBothBuilds) {
    auto d = MakeDialog(true, QString(), QStringLiteral("/b/one.elf"), QStringLiteral("/b/two.elf"));
    SetCheck(*d, 1045, true);
    d->show();
    ASSERT_TRUE(PumpUntil([&] { return d->isVisible(); }, 5));
    // Time for layout and painting to settle before the sizes are read and the picture is taken.
    Pump(100);
    EXPECT_GE(d->width(), 516);
    EXPECT_GE(d->height(), 555);
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    QDir().mkpath(out);
    const QImage shot = d->grab().toImage();
    EXPECT_TRUE(shot.save(out + QStringLiteral("/proj_new_dlg.png")));
    EXPECT_FALSE(On(*d, 1020));
    EXPECT_FALSE(On(*d, 1023));
    EXPECT_TRUE(On(*d, 1033));
    EXPECT_TRUE(On(*d, 1043));
    // The disabled "..." of 1023 is drawn unlike the enabled one of 1026.
    const QImage off = d->Control(1023)->grab().toImage(), on = d->Control(1026)->grab().toImage();
    // Equal sizes first, so that the difference on the next line comes from the drawing and not
    // from the dimensions.
    EXPECT_EQ(off.size(), on.size());
    EXPECT_NE(off, on);
    std::vector<std::pair<QString, QFont>> texts;
    for (int id : {1024, 1044, 1045, 1021}) {
        auto* b = qobject_cast<QAbstractButton*>(d->Control(id));
        texts.push_back({b->text(), b->font()});
    }
    for (QLabel* l : d->findChildren<QLabel*>()) texts.push_back({l->text(), l->font()});
    // Four buttons and at least seven labels. Without this a search that found no labels would let
    // the glyph check pass almost empty.
    ASSERT_GE(texts.size(), 11u);
    for (const auto& [t, f] : texts) EXPECT_TRUE(apptest::DrawsWithoutNotdef(t, f)) << t.toStdString();

    SetCheck(*d, 1044, false);
    Pump(50);
    const QImage second = d->grab().toImage();
    EXPECT_TRUE(second.save(out + QStringLiteral("/proj_new_dlg_single.png")));
    EXPECT_NE(shot, second);
    // 1045 is still ticked, yet the controls of root 2 go off together with those of object 2, as
    // they need both ticks.
    for (int id : {1037, 1033, 1030, 1042, 1043, 1046}) EXPECT_FALSE(On(*d, id)) << id;
    d->hide();
}

// The real builds: the library's own refusal and its folders.
class RealBuildTest : public ProjectDialogTest {
protected:
    void SetUp() override {
        ProjectDialogTest::SetUp();
        ZpRegisterStandardReaders();
    }
    // The builds are reached through ZPManager's shared instance and not owned by the dialog, so
    // they would stay open into the next test if they were not closed here.
    void TearDown() override {
        ZPManager::Instance().Analysed().Close();
        ZPManager::Instance().Comparison().Close();
        ProjectDialogTest::TearDown();
    }
    Boxes boxes;
};

// The dialog's own checks let the same path through twice, since the file exists. The refusal
// comes from the library, and its text must reach the user in the box, appended to 229, before the
// general 329.
TEST_F(RealBuildTest, TheSameObjectTwiceIsTheLibrarysError) {
    OutputPane pane;
    const QString object = Fixture("cmp/thumb-pair-v1.elf");
    auto d = MakeDialog(true);
    qobject_cast<QLineEdit*>(d->Control(1022))->setText(QStringLiteral("Twice"));
    Combo(*d, 1031)->setEditText(Home());
    Combo(*d, 1032)->setEditText(object);
    Combo(*d, 1033)->setEditText(object);
    SetCheck(*d, 1044, true);
    EXPECT_FALSE(d->OnBnClickedOkNew());
    const std::vector<QString> expected{LoadTermString(229) + QStringLiteral("同一のファイルが指定されています"),
                                        LoadTermString(329)};
    EXPECT_EQ(boxes.Texts(), expected);
    // The message may arrive after the OK has returned, so the pane is pumped until one with this
    // prefix shows up. The exact text, with its error number, is compared afterwards so that a
    // mismatch fails at once and not by running out of time.
    ASSERT_TRUE(PumpUntil([&] {
        for (const auto& m : pane.Messages())
            if (m.text.startsWith(QStringLiteral("[errinfo]"))) return true;
        return false;
    }));
    bool found = false;
    for (const auto& m : pane.Messages())
        if (m.text == QStringLiteral("[errinfo]\nErrNo. = -2986\n ErrMsg = 同一のファイルが指定されています"))
            found = true;
    EXPECT_TRUE(found);
}

TEST_F(RealBuildTest, NewAnalysisProjectSetsTheDatabaseFoldersAndWritesNothingYet) {
    const QString object = Fixture("cmp/thumb-pair-v1.elf");
    // The switches as an earlier project left them; this one asks for source comparison.
    ProjectManager::Instance().SetOption(opt::kCompareSources, QStringLiteral("False"));
    // Loads the False into the manager. The True set next reaches the store only, so
    // CompareSources() can become true later only if the creation reads the options again.
    FunctionDiffManager::Instance().ReadDiffOptions();
    ProjectManager::Instance().SetOption(opt::kCompareSources, QStringLiteral("True"));
    const QString sources = Home() + QStringLiteral("/empty-sources");
    QDir().mkpath(sources);
    auto d = MakeDialog(true);
    qobject_cast<QLineEdit*>(d->Control(1022))->setText(QStringLiteral("Fresh"));
    Combo(*d, 1031)->setEditText(Home());
    Combo(*d, 1032)->setEditText(object);
    SetCheck(*d, 1045, true);
    Combo(*d, 1039)->setEditText(sources);
    ASSERT_TRUE(d->OnBnClickedOkNew()) << (boxes.Texts().empty() ? "" : boxes.Texts()[0].toStdString());
    EXPECT_TRUE(FunctionDiffManager::Instance().CompareSources()) << "the folder run used the switches left before";
    ASSERT_EQ(FunctionDiffManager::Instance().RootPairs().size(), 1u);
    EXPECT_EQ(FunctionDiffManager::Instance().RootPairs()[0].first, sources);
    const QString project = Home() + QStringLiteral("/Fresh");
    EXPECT_EQ(QString::fromStdU16String(ZPManager::Instance().Analysed().m_entryFolder), project);
    // The comparison side gets the project folder too, although this project has a single object.
    EXPECT_EQ(QString::fromStdU16String(ZPManager::Instance().Comparison().m_entryFolder), project);
    EXPECT_TRUE(ZPManager::Instance().Analysed().IsAnalysed());
    // The folder is made and locked at once; nothing else is in it before the save.
    const QStringList entries = QDir(project).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Both an empty folder and one with just the lock file are accepted. QDir::Hidden is needed in
    // the listing, because the name of the lock begins with a dot and would otherwise be left out.
    EXPECT_TRUE(entries.isEmpty() || entries == QStringList{QStringLiteral(".quarrin-lock")})
        << "the project folder was written before the save: " << entries.join(u' ').toStdString();
    UnlockProjectFolder();
    ASSERT_EQ(d->ResultMessages().size(), 2);
    // Compares up to the opening bracket; what follows it is left open.
    EXPECT_TRUE(d->ResultMessages()[1].startsWith(QStringLiteral("シンボルエントリ1成功(") + object + QStringLiteral(")[")));
}

}  // namespace
