/*
 * Follows a relation file from text to stored rules: splitting a CSV line, parsing one relation,
 * reading a whole file, then ApplyNodeRelationList, which may ask about existing rules, stores the
 * lines, merges them and shows the errors. The ApplyTest fixture replaces the graph's merge with a
 * scripted one, so each test decides how many records and messages a line yields in each build.
 * Questions, error dialogs and notifications are recorded for comparison. One test runs the
 * graph's own merge on a real program, and the last one checks how the error dialog is drawn.
 * Rules, mode and graph callbacks are global and are put back after use.
 */
#include "project/node_relation.h"

#include "dialog_driver.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "platform/codepage.h"
#include "project/trans_path.h"
#include "callgraph/callgraph_table.h"
#include "core/zep_state_machine.h"
#include "core/zep_subject.h"
#include "test_print.h"
#include "tests/support/glyphs.h"
#include "zp_node_relation_rule.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "core/zep_notify_id.h"

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace {

using Lines = std::vector<std::string>;

TEST(SplitCsvLine, FieldsOfOneLine) {
    // A comma at the very end opens no further field, so "a,b,c,d," has four and "a,," has two.
    // Inside quotes a comma is text and a doubled quote stands for one; a missing closing quote
    // runs to the end of the line. The character after a closing quote is taken as the separator
    // whatever it is: in "a"xb,c the x is dropped and b starts a new field.
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,b,c,d", {"a", "b", "c", "d"}},
        {"a,b,c,d,", {"a", "b", "c", "d"}},
        {"\"x,y\",b,,d", {"x,y", "b", "", "d"}},
        {"\"a\"\"b\",c,d,e", {"a\"b", "c", "d", "e"}},
        {"\"abc", {"abc"}},
        {"\"a\"xb,c", {"a", "b", "c"}},
        {" a ,b", {" a ", "b"}},
        {"", {}},
        {"a,,", {"a", ""}},
    };
    // Starts with more entries than the cases produce, so stale fields left behind would show up
    // in the comparison.
    std::vector<std::string> fields = {"1", "2", "3", "4", "5", "6"};  // reused, cut to the count
    for (const auto& c : cases) {
        EXPECT_EQ(SplitCsvLine(c.line, fields), int(c.fields.size())) << c.line;
        EXPECT_EQ(fields, c.fields) << c.line;
    }
    fields = {"1", "2", "3", "4", "5", "6"};
    SplitCsvLine("a,b,c,d", fields);
    EXPECT_EQ(fields.size(), 4u);
}

TEST(ParseNodeRelationLine, LinesErrorsAndComments) {
    const QString s5 = LoadTermString(5), s6 = LoadTermString(6);
    // With an empty string the error comparisons below would say nothing about which message was
    // chosen.
    ASSERT_FALSE(s5.isEmpty());
    // The result is false only for comment lines; a faulty line still returns true and reports its
    // trimmed text in brackets, followed by the reason. Four to six fields are accepted. "f,a,b,"
    // gets the count error s5 because the final comma adds no field, which leaves three, while an
    // empty first field gets s6.
    struct Case {
        const char* line;
        bool result;
        Lines lines;
        QStringList errors;
    } cases[] = {
        {"  //x", false, {}, {}},
        {"//", false, {}, {}},
        {"f,,,g", true, {"f,,,g"}, {}},
        {"f,,,g,h", true, {"f,,,g,h"}, {}},
        {"f,,,g,h,i", true, {"f,,,g,h,i"}, {}},
        {"f,g", true, {}, {"[f,g]", s5}},
        {"a,b,c,d,e,f,g", true, {}, {"[a,b,c,d,e,f,g]", s5}},
        {" f,g  ", true, {}, {"[f,g]", s5}},
        {",a,b,g", true, {}, {"[,a,b,g]", s6}},
        {"f,a,b,", true, {}, {"[f,a,b,]", s5}},
        {"   ", true, {}, {}},
        {"", true, {}, {}},
        {"f,a//b,,g", true, {"f,a//b,,g"}, {}},
        {"  f,,,g  ", true, {"f,,,g  "}, {}},
        {"  ,,,g", true, {",,,g"}, {}},  // a field of blanks is not empty; the line is stored left-trimmed
    };
    for (const auto& c : cases) {
        Lines lines;
        QStringList errors;
        EXPECT_EQ(ParseNodeRelationLine(c.line, lines, errors), c.result) << c.line;
        EXPECT_EQ(lines, c.lines) << c.line;
        EXPECT_EQ(errors, c.errors) << c.line;
    }
}

TEST(ReadNodeRelationFile, LineEndsCodePageAndMissingFile) {
    QTemporaryDir dir;
    const std::string cp932 = platform::FromUtf8("関数A,,,変数B", platform::Encoding::Cp932);
    // Makes sure the conversion really changed the bytes; otherwise the file would hold UTF-8 and
    // the code page would go untested.
    ASSERT_NE(cp932, "関数A,,,変数B");
    for (const char* eol : {"\n", "\r\n"}) {
        const QString path = dir.filePath(QStringLiteral("r.csv"));
        {
            // Binary mode keeps the line ends exactly as written; text mode on Windows would turn
            // "\r\n" into "\r\r\n".
            std::ofstream out(path.toStdString(), std::ios::binary);
            out << "// relations" << eol << "main,,,top" << eol << eol << "f,g" << eol << cp932 << eol
                << "a,,,b   ";
        }
        Lines lines;
        QStringList errors;
        ReadNodeRelationFile(path, lines, errors);
        EXPECT_EQ(lines, (Lines{"main,,,top", "関数A,,,変数B", "a,,,b   "})) << int(eol[0]);
        EXPECT_EQ(errors, (QStringList{"[f,g]", LoadTermString(5)}));
    }
    // A file that does not exist yields neither lines nor errors, so the caller cannot tell it
    // from an empty one.
    Lines lines;
    QStringList errors;
    ReadNodeRelationFile(dir.filePath(QStringLiteral("none.csv")), lines, errors);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(errors.empty());
}

// What the merge answers for a rule line, per build.
struct Scripted {
    // Indexed by build, 0 or 1. The defaults describe a good line, one record and no message, so a
    // test scripts only the lines that deviate.
    std::size_t records[2] = {1, 1};
    QStringList messages[2];
};

// Collects notification ids in order; it unregisters in its own destructor, while ids is still
// alive.
class RuleRecorder : public ZEPObserver {
public:
    RuleRecorder() : ZEPObserver(47001) {}
    ~RuleRecorder() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any&) override { ids.push_back(int(id)); }
    std::vector<int> ids;
};

// Runs ApplyNodeRelationList against a scripted merge and answers its windows. Order matters in a
// test: stored rules, script, answers and AnswerDialog first, the call last, because the windows
// are answered while the call is running.
struct ApplyTest : ::testing::Test {
    CCallGraphTable table;
    std::map<std::string, Scripted> script;
    std::vector<int> mergedBuilds;
    QStringList questions;
    std::vector<int> answers;  // to question 547, in turn
    apptest::ModalDriver driver;
    struct Shown {
        QStringList rows;
        bool continueVisible = false;
        QString abortText;
    };
    std::vector<Shown> dialogs;
    RuleRecorder recorder;

    ZpNodeRelationRule& Rules() { return ZPManager::Instance().NodeRelationRules(); }

    void SetUp() override {
        Rules().m_rules.clear();
        Rules().m_previousRules.clear();
        // The mode decides how many builds are merged: one in analysis, two in comparison.
        ProjectMode = ZEP_MODE_ANALYZE;
        NodeRelationGraph& g = GetNodeRelationGraph();
        g.table = [this] { return &table; };
        g.merge = [this](CCallGraphTable&, int build, NodeRelationMessages& messages) {
            mergedBuilds.push_back(build);
            std::size_t records = 0;
            // Reads the stored list rather than an argument, so the new lines must already be in
            // m_rules when the merge is called. Messages are keyed by the rule's index in that
            // list.
            const Lines& rules = Rules().m_rules;
            for (size_t i = 0; i < rules.size(); ++i) {
                auto it = script.find(rules[i]);
                const Scripted s = it == script.end() ? Scripted{} : it->second;
                records += s.records[build];
                if (!s.messages[build].isEmpty())
                    for (const QString& m : s.messages[build]) messages[int(i)].push_back(m);
            }
            return records;
        };
        SetMessageBoxHook([this](const QString& text, unsigned) {
            questions << text;
            // A question without a prepared answer is cancelled, which leaves the rules alone, and
            // it still shows up in questions.
            if (answers.empty()) return int(ZEP_IDCANCEL);
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        // The callbacks capture this, so they must be gone before the fixture's members are.
        ResetNodeRelationGraph();
        ProjectMode = ZEP_MODE_NONE;
        Rules().m_rules.clear();
    }
    // The next error dialog is recorded and answered with its button.
    void AnswerDialog(bool pressContinue) {
        driver.When<CNodeCsvErrDlg>([this, pressContinue](CNodeCsvErrDlg* d) {
            Shown s;
            for (int i = 0; i < d->List()->count(); ++i) s.rows << d->List()->item(i)->text();
            // Visibility is read before the click, since closing the dialog hides its buttons as
            // well.
            s.continueVisible = d->ContinueButton()->isVisible();
            s.abortText = d->AbortButton()->text();
            dialogs.push_back(s);
            (pressContinue ? d->ContinueButton() : d->AbortButton())->click();
        });
    }
};

TEST_F(ApplyTest, CommentsOnlyShowString7AloneAndKeepTheRelations) {
    Rules().m_rules = {"old,,,x"};
    AnswerDialog(false);
    // No lines and no errors is what a file of nothing but comments produces. It is rejected
    // before the question is asked, although a relation is stored.
    ApplyNodeRelationList({}, {});
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].rows, QStringList{LoadTermString(7)});
    EXPECT_FALSE(dialogs[0].continueVisible);
    EXPECT_EQ(dialogs[0].abortText, QStringLiteral("OK"));
    EXPECT_EQ(Rules().m_rules, Lines{"old,,,x"});
    EXPECT_TRUE(questions.isEmpty());
    EXPECT_TRUE(recorder.ids.empty());
}

TEST_F(ApplyTest, CancelToTheQuestionChangesNothing) {
    Rules().m_rules = {"old,,,x"};
    answers = {ZEP_IDCANCEL};
    AnswerDialog(true);  // would record a dialog if one came
    ApplyNodeRelationList({"new,,,y"}, {});
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].startsWith(QStringLiteral("すでに関連付けされているノードがあります。")));
    EXPECT_TRUE(dialogs.empty());
    // The question comes before the merge, so a cancel leaves no trace: nothing is merged and no
    // backup is kept.
    EXPECT_TRUE(mergedBuilds.empty());
    EXPECT_EQ(Rules().m_rules, Lines{"old,,,x"});
    EXPECT_TRUE(Rules().m_previousRules.empty());
    EXPECT_TRUE(recorder.ids.empty());
}

TEST_F(ApplyTest, NoThenAbortRestoresThePreviousRelations) {
    Rules().m_rules = {"old,,,x"};
    // The faulty line still counts one record by default. The total is therefore 2, not 0, and the
    // dialog offers Continue as well as Abort.
    script["bad,,,y"].messages[0] = {"[bad,,,y]", "to missing"};
    answers = {ZEP_IDNO};
    AnswerDialog(false);
    ApplyNodeRelationList({"good,,,y", "bad,,,y"}, {});
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].rows, (QStringList{"[bad,,,y]", "to missing"}));
    EXPECT_TRUE(dialogs[0].continueVisible);
    EXPECT_EQ(Rules().m_rules, Lines{"old,,,x"});
    // The backup is used up by the restore. No notification is sent, because the rules end as they
    // began.
    EXPECT_TRUE(Rules().m_previousRules.empty());
    EXPECT_TRUE(recorder.ids.empty());
}

TEST_F(ApplyTest, ContinueKeepsEveryNewLineAndNotifies45Then72) {
    script["bad,,,y"].messages[0] = {"[bad,,,y]", "msg"};
    AnswerDialog(true);
    // Reading errors come first, the merge's behind them.
    ApplyNodeRelationList({"good,,,y", "bad,,,y"}, {"[f,g]", LoadTermString(5)});
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].rows, (QStringList{"[f,g]", LoadTermString(5), "[bad,,,y]", "msg"}));
    // Continue stores the faulty line too; the messages do not filter the list.
    EXPECT_EQ(Rules().m_rules, (Lines{"good,,,y", "bad,,,y"}));
    EXPECT_EQ(recorder.ids, (std::vector<int>{ZEP_NOTIFY_NODE_RELATION_CHANGED, ZEP_NOTIFY_NODE_RELATION_CHANGED_2}));
    EXPECT_TRUE(Rules().m_previousRules.empty());
    EXPECT_TRUE(questions.isEmpty());  // nothing stored before: no question
}

TEST_F(ApplyTest, NoRecordIsAnInvalidFileAndRestoresTheBackup) {
    Rules().m_rules = {"old,,,x"};
    // The old line needs 0 as well. Yes keeps it beside the new one, and the merge counts both: 0
    // + 0 = 0 makes the file invalid, whereas the default record of the old line would give 1 and
    // a dialog with Continue.
    script["old,,,x"].records[0] = 0;
    script["new,,,y"].records[0] = 0;
    script["new,,,y"].messages[0] = {"[new,,,y]", "from missing"};
    answers = {ZEP_IDYES};
    AnswerDialog(false);
    ApplyNodeRelationList({"new,,,y"}, {});
    ASSERT_EQ(dialogs.size(), 1u);
    // String 7 follows the merge's own messages, and with no record at all the old rules come back
    // without a choice.
    EXPECT_EQ(dialogs[0].rows, (QStringList{"[new,,,y]", "from missing", LoadTermString(7)}));
    EXPECT_FALSE(dialogs[0].continueVisible);
    EXPECT_EQ(Rules().m_rules, Lines{"old,,,x"});
    EXPECT_TRUE(Rules().m_previousRules.empty());
    EXPECT_TRUE(recorder.ids.empty());
}

TEST_F(ApplyTest, StoredLinesAreNotAddedTwiceTrailingBlanksMakeANewOne) {
    Rules().m_rules = {"a,,,b"};
    answers = {ZEP_IDYES};
    // Lines are compared as whole strings: "a,,,b" is already stored and is skipped, while "a,,,b
    // " differs by its blanks and is added.
    ApplyNodeRelationList({"a,,,b", "a,,,b  ", "c,,,d"}, {});
    EXPECT_EQ(Rules().m_rules, (Lines{"a,,,b", "a,,,b  ", "c,,,d"}));
    EXPECT_EQ(recorder.ids, (std::vector<int>{ZEP_NOTIFY_NODE_RELATION_CHANGED, ZEP_NOTIFY_NODE_RELATION_CHANGED_2}));
    // Analysis mode merges build 0 only, and does so once for the whole list.
    EXPECT_EQ(mergedBuilds, std::vector<int>{0});
}

TEST_F(ApplyTest, ComparisonAcceptsAFromFunctionOnlyInBuild2) {
    ProjectMode = ZEP_MODE_COMPARE;
    // Build 0 rejects the line with a message and no record, build 1 accepts it. One good build is
    // enough, so neither the message nor a dialog appears.
    script["only2,,,y"].records[0] = 0;
    script["only2,,,y"].messages[0] = {"[only2,,,y]", "from missing"};
    script["only2,,,y"].records[1] = 1;
    AnswerDialog(true);
    ApplyNodeRelationList({"only2,,,y"}, {});
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(mergedBuilds, (std::vector<int>{0, 1}));
    EXPECT_EQ(Rules().m_rules, Lines{"only2,,,y"});
    EXPECT_EQ(recorder.ids, (std::vector<int>{ZEP_NOTIFY_NODE_RELATION_CHANGED, ZEP_NOTIFY_NODE_RELATION_CHANGED_2}));

    // Faulty in both builds: build 2's messages are shown.
    script["both,,,y"].messages[0] = {"[both,,,y]", "one"};
    script["both,,,y"].messages[1] = {"[both,,,y]", "two"};
    // Yes keeps only2,,,y in the list, so it is merged again and build 0 complains about it once
    // more. Only both,,,y reaches the dialog, since it alone has a message in both builds.
    answers = {ZEP_IDYES};
    AnswerDialog(true);
    ApplyNodeRelationList({"both,,,y"}, {});
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].rows, (QStringList{"[both,,,y]", "two"}));
}

TEST_F(ApplyTest, WithoutAGraphTableNothingHappens) {
    // Without a table the call returns before it stores, asks or shows anything.
    GetNodeRelationGraph().table = [] { return static_cast<CCallGraphTable*>(nullptr); };
    AnswerDialog(true);
    ApplyNodeRelationList({"a,,,b"}, {});
    EXPECT_TRUE(Rules().m_rules.empty());
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(recorder.ids.empty());
}

// The call graph's own merge over a real build.
TEST(ApplyRealMerge, RelationsOfTheX86Fixture) {
    ZpRegisterStandardReaders();
    CZpProgram& program = ZPManager::Instance().Analysed();
    program.Open(std::string(QUARRIN_FIXTURES) + "/x86_64/c-O0.elf");
    program.StartAnalysis(false);
    ZpNodeRelationRule& rules = ZPManager::Instance().NodeRelationRules();
    rules.m_rules.clear();
    CCallGraphTable table;
    // Only the table is supplied; the merge callback is left as it is, so the real one runs.
    GetNodeRelationGraph().table = [&table] { return &table; };
    apptest::ModalDriver driver;
    QStringList shown;
    driver.When<CNodeCsvErrDlg>([&](CNodeCsvErrDlg* d) {
        for (int i = 0; i < d->List()->count(); ++i) shown << d->List()->item(i)->text();
        d->ContinueButton()->click();
    });
    RuleRecorder recorder;
    // One line for each outcome: a call between functions, a reference to a variable, a variable
    // as the source (string 9), and an unknown source name (string 8 with "from" filled in).
    const Lines lines = {"main,,,top", "main,,,g_counter", "g_counter,,,main", "nosuch,,,main"};
    // Passes a copy because lines is compared with the stored rules afterwards.
    ApplyNodeRelationList(Lines(lines), {});
    EXPECT_EQ(shown, (QStringList{"[g_counter,,,main]", LoadTermString(9), "[nosuch,,,main]",
                                  FormatPercent(LoadTermString(8), QStringLiteral("from"))}));
    EXPECT_EQ(rules.m_rules, lines);  // Continue keeps the faulty ones too
    EXPECT_EQ(recorder.ids, (std::vector<int>{ZEP_NOTIFY_NODE_RELATION_CHANGED, ZEP_NOTIFY_NODE_RELATION_CHANGED_2}));

    ZpArray<Zp_CallInf> records;
    NodeRelationMessages messages;
    // Merges again directly to look at the records: the two faulty lines add none, so four rules
    // give two records, in rule order.
    table.MergeNodeRelations(records, 0, false, false, messages);
    ASSERT_EQ(records.GetSize(), 2);
    ZpSymNode mainNode, topNode, counterNode;
    ASSERT_TRUE(program.GetDSymbolNode("main", nullptr, nullptr, mainNode, false, false));
    ASSERT_TRUE(program.GetDSymbolNode("top", nullptr, nullptr, topNode, false, false));
    ASSERT_TRUE(program.GetDSymbolNode("g_counter", nullptr, nullptr, counterNode, false, false));
    EXPECT_EQ(records[0].kind, 2u);  // CALL
    EXPECT_EQ(records[0].fromNode, mainNode.m_Id);
    EXPECT_EQ(records[0].toNode, topNode.m_Id);
    EXPECT_EQ(records[1].kind, 32u);  // REF
    EXPECT_EQ(records[1].toNode, counterNode.m_Id);
    rules.m_rules.clear();
    // The table callback refers to a local variable, so it has to be dropped before this function
    // returns.
    ResetNodeRelationGraph();
    program.Close();
}

// Shows the dialog in both forms, with Continue and Abort and with a single OK, and checks the
// drawn pixels as well as the widgets.
TEST(NodeCsvErrDlg, PictureOfBothForms) {
    const QStringList errors = {"[f,g]", LoadTermString(5)};
    CNodeCsvErrDlg dialog(errors, false);
    dialog.show();
    QApplication::processEvents();
    ASSERT_EQ(dialog.List()->count(), 2);
    EXPECT_EQ(dialog.List()->item(0)->text(), "[f,g]");
    EXPECT_EQ(dialog.List()->item(1)->text(), LoadTermString(5));
    EXPECT_LT(dialog.List()->visualItemRect(dialog.List()->item(0)).top(),
              dialog.List()->visualItemRect(dialog.List()->item(1)).top());
    EXPECT_TRUE(dialog.ContinueButton()->isVisible());
    EXPECT_EQ(dialog.ContinueButton()->text(), QStringLiteral("続行"));
    EXPECT_EQ(dialog.AbortButton()->text(), QStringLiteral("中断"));
    const QImage shot = dialog.grab().toImage();
    EXPECT_TRUE(shot.save(apptest::TestOutputFolder() + QStringLiteral("/node_csv_error.png")));
    // Each row is drawn: its rectangle holds more than the background.
    for (int r = 0; r < 2; ++r) {
        QRect rect = dialog.List()->visualItemRect(dialog.List()->item(r));
        // The item rectangle is in viewport coordinates, while the picture covers the whole
        // dialog.
        rect.translate(dialog.List()->viewport()->mapTo(&dialog, QPoint(0, 0)));
        // Samples near the right end of the row, which the short text is not expected to reach,
        // and takes that pixel as background.
        const QRgb background = shot.pixel(rect.right() - 2, rect.center().y());
        int ink = 0;
        // Counts the pixels in the first 120 columns that differ from the background; more than 20
        // means that text was drawn, while an empty row would give about 0.
        for (int x = rect.left(); x < rect.left() + 120 && x < shot.width(); ++x)
            for (int y = rect.top(); y <= rect.bottom(); ++y) ink += shot.pixel(x, y) != background;
        EXPECT_GT(ink, 20) << "row " << r;
    }
    // Ink alone would not tell text from missing-glyph boxes, so the glyphs are checked
    // separately.
    for (const QString& text : errors + QStringList{"続行", "中断", "CSVファイルの読み込み中にエラーが発生しました。"})
        EXPECT_TRUE(apptest::DrawsWithoutNotdef(text, dialog.font())) << text.toStdString();

    CNodeCsvErrDlg okOnly(errors, true);
    okOnly.show();
    QApplication::processEvents();
    EXPECT_FALSE(okOnly.ContinueButton()->isVisible());
    EXPECT_EQ(okOnly.AbortButton()->text(), QStringLiteral("OK"));
    QStringList visible;
    // findChildren also returns hidden buttons such as Continue, so only the visible ones are
    // kept.
    for (QPushButton* b : okOnly.findChildren<QPushButton*>())
        if (b->isVisible()) visible << b->text();
    EXPECT_EQ(visible, QStringList{"OK"});
}

}  // namespace
