/*
 * Drives the relation dialogs as a user would: the clear and import runs of CDlgEditNodeRelation,
 * its embedded editor, the composer behind the editor's browse button, and the list of functions,
 * variables or files. Modal windows block the caller, so a test first registers an answer with the
 * driver or the message box hook and only then opens the dialog. Results are read from the rule
 * list in the ZPManager singleton and from the notifications caught by Recorder. That singleton
 * outlives each test, so the fixture clears the rules before and after.
 */
#include "project/node_relation_dlg.h"

#include "callgraph/callgraph_table.h"
#include "controls/history.h"
#include "dialog_driver.h"
#include "framework/message_box.h"
#include "project/node_relation.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "test_print.h"
#include "zp_node_relation_rule.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

#include "app/tests/support/file_dialog.h"
#include "core/zep_notify_id.h"

#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fstream>

namespace {

using Lines = std::vector<std::string>;

// Keeps the notification ids in order of arrival, so a test can compare both which ones came and
// their sequence.
class Recorder : public ZEPObserver {
public:
    Recorder() : ZEPObserver(47002) {}
    // Unregisters here, while the override and ids still exist, so no notification can reach a
    // half-destroyed recorder.
    ~Recorder() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any&) override { ids.push_back(int(id)); }
    std::vector<int> ids;
};

struct RelationDialogTest : ::testing::Test {
    CCallGraphTable table;
    apptest::ModalDriver driver;
    QTemporaryDir dir;
    ZpNodeRelationRule& Rules() { return ZPManager::Instance().NodeRelationRules(); }

    void SetUp() override {
        Rules().m_rules.clear();
        // Both callbacks capture this, which is why TearDown resets the graph before the fixture
        // is destroyed.
        GetNodeRelationGraph().table = [this] { return &table; };
        GetNodeRelationGraph().merge = [this](CCallGraphTable&, int, NodeRelationMessages&) {
            // Reports one record for each stored rule and no messages, so an import that stores at
            // least one line passes without an error dialog.
            return Rules().GetRuleCount();
        };
        SetMessageBoxHook([](const QString&, unsigned) { return int(ZEP_IDYES); });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        ResetNodeRelationGraph();
        Rules().m_rules.clear();
    }
    // Registers the answer to the next file dialog and must therefore run before that dialog
    // opens. An empty path stands for the user cancelling.
    void ChooseFile(const QString& path) {
        driver.When<QFileDialog>([path](QFileDialog* d) {
            if (path.isEmpty()) {
                d->reject();
                return;
            }
            apptest::ChoosePath(*d, path);
            // QFileDialog declares accept() protected, while it is public in QDialog, so the call
            // goes through the base class.
            static_cast<QDialog*>(d)->accept();
        });
    }
};

TEST_F(RelationDialogTest, ClearModeRemovesAllUnaskedAndNotifiesEvenWhenEmpty) {
    // The second pass starts with no rules at all: the result and both notifications have to be
    // the same.
    for (const Lines& before : {Lines{"a,,,b", "c,,,d"}, Lines{}}) {
        Rules().m_rules = before;
        int asked = 0;
        SetMessageBoxHook([&](const QString&, unsigned) {
            ++asked;
            return int(ZEP_IDCANCEL);
        });
        Recorder recorder;
        CDlgEditNodeRelation dialog(&table, &ZPManager::Instance(), true);
        EXPECT_EQ(dialog.DoModal(), ZEP_IDOK);
        EXPECT_TRUE(Rules().m_rules.empty());
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(recorder.ids, (std::vector<int>{ZEP_NOTIFY_NODE_RELATION_CHANGED, ZEP_NOTIFY_NODE_RELATION_CHANGED_2}));
        EXPECT_FALSE(dialog.isVisible());
    }
}

TEST_F(RelationDialogTest, ImportRunsAndClosesItselfCancelledChoiceEndsIt) {
    const QString csv = dir.filePath(QStringLiteral("r.csv"));
    {
        // The stream lives in its own block so that it is flushed and closed before the dialog
        // reads the file.
        std::ofstream out(csv.toStdString());
        out << "main,,,top\n";
    }
    ChooseFile(csv);
    Recorder recorder;
    CDlgEditNodeRelation dialog(&table, &ZPManager::Instance(), false);
    EXPECT_EQ(dialog.DoModal(), ZEP_IDOK);
    EXPECT_EQ(Rules().m_rules, Lines{"main,,,top"});
    EXPECT_EQ(recorder.ids, (std::vector<int>{ZEP_NOTIFY_NODE_RELATION_CHANGED, ZEP_NOTIFY_NODE_RELATION_CHANGED_2}));

    // The second run gets a cancelled file choice; the relation imported by the first run has to
    // survive it.
    ChooseFile(QString());
    CDlgEditNodeRelation cancelled(&table, &ZPManager::Instance(), false);
    EXPECT_EQ(cancelled.DoModal(), ZEP_IDCANCEL);
    EXPECT_EQ(Rules().m_rules, Lines{"main,,,top"});
}

// The question and the error dialog of a run on the worker come up on the GUI thread.
TEST_F(RelationDialogTest, ImportQuestionAndErrorsFromTheWorker) {
    // A stored relation is what makes the import ask its question; with an empty list the hook
    // would not be called.
    Rules().m_rules = {"old,,,x"};
    GetNodeRelationGraph().merge = [](CCallGraphTable&, int, NodeRelationMessages& messages) {
        messages[1] = {QStringLiteral("[bad,,,y]"), QStringLiteral("msg")};
        // One record together with a message means a partly usable file, the case in which the
        // error dialog lets the user continue or abort.
        return std::size_t(1);
    };
    std::vector<bool> onGui;
    SetMessageBoxHook([&](const QString&, unsigned) {
        onGui.push_back(QThread::currentThread() == QCoreApplication::instance()->thread());
        return int(ZEP_IDNO);
    });
    const QString csv = dir.filePath(QStringLiteral("r.csv"));
    {
        std::ofstream out(csv.toStdString());
        out << "bad,,,y\n";
    }
    ChooseFile(csv);
    QStringList rows;
    bool dialogOnGui = false;
    driver.When<CNodeCsvErrDlg>([&](CNodeCsvErrDlg* d) {
        dialogOnGui = QThread::currentThread() == QCoreApplication::instance()->thread();
        for (int i = 0; i < d->List()->count(); ++i) rows << d->List()->item(i)->text();
        d->AbortButton()->click();
    });
    CDlgEditNodeRelation dialog(&table, &ZPManager::Instance(), false);
    // The run counts as OK although the user aborted, so the return value does not tell whether
    // the relations changed.
    EXPECT_EQ(dialog.DoModal(), ZEP_IDOK);
    EXPECT_EQ(onGui, std::vector<bool>{true});
    EXPECT_TRUE(dialogOnGui);
    EXPECT_EQ(rows, (QStringList{"[bad,,,y]", "msg"}));
    EXPECT_EQ(Rules().m_rules, Lines{"old,,,x"});  // No, then Abort: the old relations are back
}

TEST_F(RelationDialogTest, EditorShowsTheStoredRelationsAndItsOkKeepsThem) {
    Rules().m_rules = {"a,,,b", "c,f1,f2,d,f3,f4"};
    CDlgEditNodeRelation dialog(&table, &ZPManager::Instance(), false);
    dialog.show();  // the import it posts meets the cancelled file choice below
    EXPECT_EQ(dialog.Editor()->GetCount(), 2);
    EXPECT_EQ(dialog.Editor()->GetText(1), QStringLiteral("c,f1,f2,d,f3,f4"));
    EXPECT_EQ(dialog.Editor()->Program(), &ZPManager::Instance().Analysed());
    // takeItem hands ownership of the row to the caller, hence the delete. Only the second
    // relation is left in the editor.
    delete dialog.Editor()->List()->takeItem(0);
    SetMessageBoxHook([](const QString&, unsigned) { return int(ZEP_IDNO); });  // replace the stored ones
    // Runs before events are processed, so the posted import is still waiting. With Yes instead of
    // No, the removed a,,,b would stay in the stored list.
    dialog.OnOK();
    EXPECT_EQ(Rules().m_rules, Lines{"c,f1,f2,d,f3,f4"});
    // The answer has to be registered before processEvents lets the posted import open its file
    // dialog.
    ChooseFile(QString());
    QApplication::processEvents();
}

TEST_F(RelationDialogTest, ComposerMapsRelationFieldsBothWays) {
    // Construction from a composed text: from, to, from file, to file.
    struct Case {
        const char* text;
        const char* from;
        const char* to;
        const char* fromFile;
        const char* toFile;
    } cases[] = {
        {"f,g,a.c,b.c", "f", "g", "a.c", "b.c"},
        {"  f,,g  ", "f", "g", "", ""},
        {"f,g,a.c,b.c,x", "f", "g", "a.c", "b.c,x"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        CSelectNodeRelation d(QString::fromUtf8(c.text), nullptr);
        EXPECT_EQ(d.m_from, c.from) << c.text;
        EXPECT_EQ(d.m_to, c.to) << c.text;
        EXPECT_EQ(d.m_fromFile, c.fromFile) << c.text;
        EXPECT_EQ(d.m_toFile, c.toFile) << c.text;
    }

    // The editor's browse: fields 1, 2, 4, 5 of the relation line in, "from,fromfile,,to,tofile" out.
    CNodeRelationListBoxEditor editor;
    editor.Initialize(nullptr);
    // Of the six fields, f, a.c, g and the empty fifth reach the composer. x.c and y.c are not
    // shown, and the rewritten line loses them: field 3 comes back empty and field 6 is gone.
    editor.AddString(QStringLiteral("f,a.c,x.c,g,,y.c"));
    editor.show();
    editor.EditRow(0);
    // The browse button is looked up only after the row's editor has been opened and pending
    // events have run.
    QApplication::processEvents();
    ASSERT_NE(editor.EditorBrowseButton(), nullptr);
    QStringList shown;
    QStringList buttons;
    driver.When<CSelectNodeRelation>([&](CSelectNodeRelation* d) {
        shown = {d->FromCombo()->currentText(), d->FromFileCombo()->currentText(), d->ToCombo()->currentText(),
                 d->ToFileCombo()->currentText()};
        for (QPushButton* b : d->findChildren<QPushButton*>()) buttons << b->text();
        d->ToFileCombo()->setEditText(QStringLiteral("b.c"));
        d->OnOK();
    });
    editor.EditorBrowseButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(shown, (QStringList{"f", "a.c", "g", ""}));
    EXPECT_TRUE(buttons.contains(QStringLiteral("関数")));  // no term swap in this dialog
    EXPECT_TRUE(buttons.contains(QStringLiteral("変数")));
    EXPECT_EQ(editor.GetText(0), QStringLiteral("f,a.c,,g,b.c"));
    Lines lines;
    QStringList errors;
    // Feeds the composed text to the import's parser, which proves that both agree on the field
    // order.
    ParseNodeRelationLine(editor.GetText(0).toStdString(), lines, errors);
    EXPECT_EQ(lines, Lines{"f,a.c,,g,b.c"});
}

TEST(DlgListItem, CaptionsRowsAndChoice) {
    // The readers are registered before Open, and the analysis runs before the dialogs ask the
    // program for its names.
    ZpRegisterStandardReaders();
    CZpProgram& program = ZPManager::Instance().Analysed();
    program.Open(std::string(QUARRIN_FIXTURES) + "/x86_64/c-O0.elf");
    program.StartAnalysis(false);
    const char16_t* captions[3] = {u"関数一覧", u"変数一覧", u"ファイル一覧"};
    const char* expected[3] = {"main", "g_counter", "./src/calls.c"};
    // The kind selects the list and indexes both tables: 0 functions, 1 variables, 2 files.
    for (int kind = 0; kind < 3; ++kind) {
        CDlgListItem dialog(kind, &program);
        dialog.show();
        QApplication::processEvents();
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf16(captions[kind]));
        QListWidget* list = dialog.List();
        const auto found = list->findItems(QString::fromUtf8(expected[kind]), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << expected[kind];
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        dialog.accept();  // nothing chosen: nothing happens
        EXPECT_TRUE(dialog.isVisible());
        // The row has to be scrolled into view first, since its rectangle is in viewport
        // coordinates and the clicks are sent to the viewport.
        list->scrollToItem(found[0]);
        const QPoint at = list->visualItemRect(found[0]).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        EXPECT_TRUE(dialog.isVisible());  // a selection alone does not close it
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(dialog.result(), ZEP_IDOK);
        EXPECT_EQ(dialog.Chosen(), QString::fromUtf8(expected[kind]));
    }
    program.Close();
}

}  // namespace
