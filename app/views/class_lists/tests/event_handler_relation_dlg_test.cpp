/*
 * Tests the way from a checked source and handler pair to a rule line of the project and back. The
 * first group runs the rule and search functions on plain strings. The Dialog fixture then opens
 * the C# build, makes the import merge into that build's call graph and clicks the dialog's
 * buttons, looking at the rule list, the notifications, the message boxes and the output lines.
 * The rule list belongs to the shared ZPManager, so the fixture empties it before and after each
 * test, and it does so after the graph is built, since building takes the rules in.
 */
#include "class_fixture.h"
#include "core/zep_payload.h"
#include "app/tests/support/event_wait.h"

#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include "controls/history.h"
#include "platform/codepage.h"
#include "project/node_relation.h"
#include "core/zep_output.h"
#include "views/class_lists/event_handler_relation_dlg.h"
#include "views/class_lists/event_handler_view.h"
#include "callgraph/callgraph_table.h"
#include "zp_node_relation_rule.h"

namespace {

using classtest::Catcher;

// ---- rule lines, search ----

TEST(EventRules, RuleLineOfSixQuotedFieldsSplitsBackToTheNames) {
    struct Case {
        std::string source, handler, line;
    };
    const Case cases[] = {
        {"A::Raise(int)", "B::OnClick(object, System.EventArgs)",
         "\"A::Raise(int)\",\"\",\"\",\"B::OnClick(object, System.EventArgs)\",\"\",\"\""},
        // Inner quotes are doubled, so that the line splits back to the names.
        {"Fire", "On\"Quoted\"", "\"Fire\",\"\",\"\",\"On\"\"Quoted\"\"\",\"\",\"\""},
        {"図形一覧::更新()", "個数", "\"図形一覧::更新()\",\"\",\"\",\"個数\",\"\",\"\""},
    };
    // Each line is checked in both directions: built from the names, then split again, with the
    // source in field 0 and the handler in field 3. In the quoted case the last inner quote is
    // written twice and the field's closing quote follows, so the field ends in three quotes.
    for (const Case& c : cases) {
        const std::string line = MakeEventRuleLine(c.source, c.handler);
        EXPECT_EQ(line, c.line);
        std::vector<std::string> fields;
        ASSERT_EQ(SplitCsvLine(line, fields), 6);
        EXPECT_EQ(fields[0], c.source);
        EXPECT_EQ(fields[3], c.handler);
        EXPECT_TRUE(RuleRelates(line, c.source, c.handler));
        // The relation has a direction: the same two names swapped don't match.
        EXPECT_FALSE(RuleRelates(line, c.handler, c.source));
    }
}

TEST(EventRules, DissociationMarksEachSixFieldRuleOnce) {
    const std::vector<std::string> rules = {
        "\"Raise\",\"\",\"\",\"OnTick\",\"\",\"\"",      // 0: matches
        "\"Raise\",\"\",\"\",\"OnTick\"",                // 1: four fields stay
        "\"Raise\",\"\",\"\",\"OnTick\",\"\"",           // 2: five fields stay
        "\"Raise\",\"x\",\"y\",\"OnClick\",\"1\",\"2\"", // 3: matches the second pair
        "\"raise\",\"\",\"\",\"OnTick\",\"\",\"\"",      // 4: case differs
    };
    const std::vector<EventRulePair> twice = {{"Raise", "OnTick"}, {"Raise", "OnTick"}, {"Raise", "OnClick"}};
    // The indices come highest first, an order in which erasing one after another doesn't shift
    // those still to come. The doubled pair marks rule 0 once, and rule 3 matches although its
    // other four fields are filled.
    EXPECT_EQ(RulesToRemove(rules, twice), (std::vector<std::size_t>{3, 0}));
    // A name with quotes: its own line is found again.
    std::vector<std::string> quoted = rules;
    // This line lands at index 5, behind the five rules above. Its quotes are doubled in the line
    // but single in the pair, so the comparison has to be made on the split fields.
    quoted.push_back(MakeEventRuleLine("Raise", "On\"Q\""));
    EXPECT_EQ(RulesToRemove(quoted, {{"Raise", "On\"Q\""}}), std::vector<std::size_t>{5});
    // Rules 0 to 3 include OnTick as a handler, but none has Fire as its source; one equal name
    // isn't enough.
    EXPECT_TRUE(RulesToRemove(rules, {{"Fire", "OnTick"}}).empty());
}

TEST(EventRules, SearchMatchTable) {
    struct Case {
        const char16_t* text;
        const char16_t* pattern;
        bool caseSensitive, wildcard, match;
    };
    // Without wildcards the pattern may stand anywhere in the text. With them it has to cover the
    // whole text: in "Form?::On*" the "?" takes the 1 and the "*" takes Click, while "Form?::On"
    // leaves Click over and fails. A "*" may also match nothing, as the two at the end of the last
    // pattern do.
    const Case cases[] = {
        {u"Form1::OnClick", u"OnClick", true, false, true},
        {u"Form1::OnClick", u"OnClick", true, true, false},  // wildcards: the whole text
        {u"OnClick", u"OnClick", true, true, true},
        {u"Form1::OnClick", u"*OnClick", true, true, true},
        {u"Form1::OnClick", u"Form?::On*", true, true, true},
        {u"Form1::OnClick", u"Form?::On", true, true, false},
        {u"Form1::OnClick", u"onclick", true, false, false},
        {u"Form1::OnClick", u"onclick", false, false, true},
        {u"Form1::OnClick", u"*CLICK", false, true, true},
        {u"Form1::OnClick", u"Form1::OnClick**", true, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchSearchText(c.text, c.pattern, c.caseSensitive, c.wildcard), c.match)
            << QString::fromUtf16(c.text).toStdString() << " / " << QString::fromUtf16(c.pattern).toStdString();
}

TEST(EventRules, FindRowsWithoutWrapping) {
    const std::vector<std::pair<std::u16string, std::u16string>> rows = {
        {u"Raise", u"OnClick"}, {u"Fire", u"OnTick"}, {u"Raise", u"OnTick"}};
    struct Case {
        int start;
        bool next;
        const char16_t* pattern;
        int found;
    };
    // The start row itself is skipped: from row 1 the next Tick is row 2, although row 1 holds
    // OnTick too, and from row 2 the previous Raise is row 0. A start of -1 means no row, so
    // searching forwards begins at row 0 and searching backwards finds nothing. The last case
    // matches in the source, the others with Tick in the handler.
    const Case cases[] = {{-1, true, u"Tick", 1}, {1, true, u"Tick", 2}, {2, true, u"Tick", -1},
                          {-1, false, u"Raise", -1}, {2, false, u"Raise", 0}, {0, true, u"Fire", 1}};
    for (const Case& c : cases)
        EXPECT_EQ(FindEventRow(rows, c.start, c.next, c.pattern, true, false), c.found)
            << c.start << " " << QString::fromUtf16(c.pattern).toStdString();
}

// ---- the dialog over the C# build ----

class OutputProbe : public ZEPObserver {
public:
    // Collects output messages for as long as the probe lives. A test creates it before the action
    // whose message it waits for, or the message would be missed.
    OutputProbe() : ZEPObserver(ZEP_OBSERVER_OUTPUT) {}
    ~OutputProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        // The payload is unpacked only after the id is checked, as its type depends on the
        // notification.
        if (id == ZEP_NOTIFY_OUTPUT_MESSAGE) lines.push_back(ZepPayload<ZEP_NOTIFY_OUTPUT_MESSAGE>(payload));
    }
    std::vector<OutPutMessageParam> lines;
};

// One source and two handlers by the full names they have in the C# build, so that the call graph
// can find their nodes.
const std::string kRaise = "Shapes.Core.Shape::Raise(int)";
const std::string kHandler = "Shapes.App.Program::Handler(object, int)";
const std::string kLambda = "Shapes.App.Program::<Main>m__0(object, int)";

// Holds the links, the pointers to them and the dialog. The dialog is declared last and so
// destroyed first, before the data it was given.
class Dialog : public classtest::ClassListTest<CEventHandlerView> {
protected:
    void SetUp() override {
        classtest::ClassListTest<CEventHandlerView>::SetUp();
        Open("cs/App.exe");
        // No main frame here: the import merges into the call graph of the
        // open build, with the graph's own merge.
        GetNodeRelationGraph().table = [this] {
            // Graph() runs first because table is read right after it. The caller gets a plain
            // pointer, and the fixture keeps the ownership.
            Graph();
            return table.get();
        };
        Graph();  // before the rules: building the graph takes the project's rules
        rules().m_rules.clear();
    }
    void TearDown() override {
        // The dialog goes before the rules and the graph hook it works with. The hook holds this
        // fixture's address, so it is reset before the fixture ends.
        dialog.reset();
        rules().m_rules.clear();
        ResetNodeRelationGraph();
        classtest::ClassListTest<CEventHandlerView>::TearDown();
    }
    static ZpNodeRelationRule& rules() { return ZPManager::Instance().NodeRelationRules(); }
    // Fills links completely before taking addresses of its elements, then sets up the dialog by
    // calling OnInitDialog directly instead of running it modally. A second call destroys the
    // previous dialog, so a reference from an earlier call must not be used afterwards.
    CEventHandlerRelationDlg& Make(std::vector<EventHandlerLink> l) {
        links = std::move(l);
        pointers.clear();
        for (EventHandlerLink& link : links) pointers.push_back(&link);
        dialog = std::make_unique<CEventHandlerRelationDlg>();
        dialog->SetLinks(&pointers);
        dialog->OnInitDialog();
        dialog->show();
        return *dialog;
    }
    // Row 0 is the lambda and row 1 is Handler; the row numbers given to Check and the search test
    // rest on this order. The argument marks only row 0 as associated.
    CEventHandlerRelationDlg& MakeReal(bool associatedLambda = false) {
        return Make({{QString::fromStdString(kRaise), QString::fromStdString(kLambda), associatedLambda},
                     {QString::fromStdString(kRaise), QString::fromStdString(kHandler), false}});
    }
    // Adds checks to the given rows and leaves the others as they are.
    void Check(std::initializer_list<int> rows) {
        for (int r : rows) dialog->List()->topLevelItem(r)->setCheckState(0, Qt::Checked);
    }
    std::vector<std::string> Checks() const {
        std::vector<std::string> out;
        for (int i = 0; i < dialog->List()->topLevelItemCount(); ++i)
            out.push_back(dialog->List()->topLevelItem(i)->checkState(0) == Qt::Checked ? "x" : "-");
        return out;
    }
    int Count(const Catcher& c, ZEPNotifyID id) const {
        return int(std::count_if(c.got.begin(), c.got.end(), [id](const auto& g) { return g.first == id; }));
    }
    std::vector<EventHandlerLink> links;
    std::vector<EventHandlerLink*> pointers;
    std::unique_ptr<CEventHandlerRelationDlg> dialog;
};

TEST_F(Dialog, AssociatedRowsAreGreyAndTheCheckButtonsReplaceTheChecks) {
    CEventHandlerRelationDlg& d = MakeReal(true);
    ASSERT_EQ(d.List()->topLevelItemCount(), 2);
    EXPECT_EQ(d.List()->topLevelItem(0)->foreground(0).color(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_NE(d.List()->topLevelItem(1)->foreground(0).color(), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(Checks(), (std::vector<std::string>{"-", "-"}));
    // 1024 checks the row without an association, 1025 the associated one, 1023 both and 1027
    // neither. 1025 comes directly after 1024, so a button that only added checks would leave both
    // rows checked and fail.
    d.Button(1024)->click();
    EXPECT_EQ(Checks(), (std::vector<std::string>{"-", "x"}));
    d.Button(1025)->click();
    EXPECT_EQ(Checks(), (std::vector<std::string>{"x", "-"}));
    d.Button(1023)->click();
    EXPECT_EQ(Checks(), (std::vector<std::string>{"x", "x"}));
    d.Button(1027)->click();
    EXPECT_EQ(Checks(), (std::vector<std::string>{"-", "-"}));
}

TEST_F(Dialog, SearchFromTheComboAndTheButtons) {
    CEventHandlerRelationDlg& d = MakeReal();
    OutputProbe output;
    d.SearchCombo()->setEditText(QString());
    d.Button(1103)->click();  // empty text
    // The message may arrive through the event loop after the click has returned, so events are
    // pumped until it's there.
    PumpUntil([&] { return !output.lines.empty(); });
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0].text, QStringLiteral("検索文字列が空です。"));
    EXPECT_EQ(output.lines[0].level, 1);
    d.SearchCombo()->setEditText(QStringLiteral("Handler"));
    // With no row selected there is nothing before the start, and the search doesn't wrap round to
    // Handler in row 1.
    d.Button(1010)->click();  // previous without a selection finds nothing
    EXPECT_TRUE(d.List()->selectedItems().isEmpty());
    // Enter in the combo's edit is find next and leaves the dialog open.
    QTest::keyClick(d.SearchCombo()->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(d.List()->selectedItems().size(), 1);
    // Only row 1 contains "Handler": the lambda's name and the common source don't.
    EXPECT_EQ(d.List()->indexOfTopLevelItem(d.List()->selectedItems().front()), 1);
    EXPECT_TRUE(d.isVisible());
    // Enter in the combo must not reach the associate action as well, which would have added a
    // rule or closed the dialog.
    EXPECT_TRUE(rules().m_rules.empty());
}

TEST_F(Dialog, AssociatingAddsOneRulePerCheckedPairAndTellsTheViewsOnce) {
    CEventHandlerRelationDlg& d = MakeReal();
    Catcher all(33290);
    Check({0, 1});
    d.Button(1018)->click();
    // The rules stand in the order of the rows, source first.
    EXPECT_EQ(rules().m_rules,
              (std::vector<std::string>{MakeEventRuleLine(kRaise, kLambda), MakeEventRuleLine(kRaise, kHandler)}));
    // Two rules were added by one click, yet each notification comes once, so views rebuild once
    // per click and not once per rule.
    EXPECT_EQ(Count(all, ZEP_NOTIFY_NODE_RELATION_CHANGED), 1);
    EXPECT_EQ(Count(all, ZEP_NOTIFY_NODE_RELATION_CHANGED_2), 1);
    // The rule list was empty before, so there was nothing to add to or replace and no question is
    // asked.
    EXPECT_TRUE(questions.empty());
}

// From the list's links through the dialog and the import into the call
// graph's own merge, and back to the list's marks after its next rebuild.
TEST_F(Dialog, AssociationThroughTheGraphMergeMarksTheListsLinks) {
    MakeList();
    std::any none;
    list->OnZEPNotify(ZEP_NOTIFY_ANALYZE_PROJECT_READY, none);
    // Writes each link as source>handler, with " *" behind it when the list holds it as
    // associated.
    auto marks = [&] {
        std::vector<std::string> out;
        for (const auto& [id, links] : list->EventLinks())
            for (const EventHandlerLink& l : links)
                out.push_back(l.source.toStdString() + ">" + l.handler.toStdString() + (l.associated ? " *" : ""));
        return out;
    };
    ASSERT_EQ(marks(), (std::vector<std::string>{kRaise + ">" + kLambda, kRaise + ">" + kHandler}));
    // Goes through one whole round: collect all links of the list, hand them to a new dialog,
    // check row 1 and click. The rebuild notification is sent by hand here, because the list works
    // out its marks on a rebuild and not when the rules change.
    auto run = [&](int button) {
        // Collected anew in each round, as the selection holds pointers to the list's links, which
        // a rebuild works out again.
        list->CollectLinkSelection(true);
        dialog = std::make_unique<CEventHandlerRelationDlg>();
        dialog->SetLinks(&EventLinkSelection());
        dialog->OnInitDialog();
        dialog->show();
        Check({1});
        dialog->Button(button)->click();
        list->OnZEPNotify(ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION, none);
    };
    Catcher all(33290);
    run(1018);
    EXPECT_EQ(rules().m_rules, std::vector<std::string>{MakeEventRuleLine(kRaise, kHandler)});
    EXPECT_EQ(Count(all, ZEP_NOTIFY_NODE_RELATION_CHANGED), 1);
    ZpArray<Zp_CallInf> records;
    NodeRelationMessages messages;
    // Runs the graph's own merge over the stored rules; the single rule has to give a single
    // record and no message.
    table->MergeNodeRelations(records, 0, false, false, messages);
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(records.GetSize(), 1);
    CZpProgram& build = ZPManager::Instance().Analysed();
    ZpSymNode raise, handler;
    // The two names are looked up in the same build, so their ids can be compared with the ends of
    // the merged record: from the source to the handler.
    ASSERT_TRUE(build.GetDSymbolNode(kRaise.c_str(), nullptr, nullptr, raise, false, true));
    ASSERT_TRUE(build.GetDSymbolNode(kHandler.c_str(), nullptr, nullptr, handler, false, true));
    EXPECT_EQ(records[0].fromNode, raise.m_Id);
    EXPECT_EQ(records[0].toNode, handler.m_Id);
    EXPECT_EQ(records[0].kind, 2u);  // a call
    EXPECT_EQ(marks(), (std::vector<std::string>{kRaise + ">" + kLambda, kRaise + ">" + kHandler + " *"}));
    // 1019 takes the association back, so the rule list is empty again and the mark goes at the
    // next rebuild.
    run(1019);
    EXPECT_TRUE(rules().m_rules.empty());
    EXPECT_EQ(marks(), (std::vector<std::string>{kRaise + ">" + kLambda, kRaise + ">" + kHandler}));
}

TEST_F(Dialog, EnterOutsideTheComboAssociates) {
    CEventHandlerRelationDlg& d = MakeReal();
    Check({1});
    // The key has to arrive at the list and not at the combo, where Enter means find next. Here it
    // does what the associate button does and closes the dialog.
    d.List()->setFocus();
    QTest::keyClick(d.List(), Qt::Key_Return);
    EXPECT_EQ(rules().m_rules, (std::vector<std::string>{MakeEventRuleLine(kRaise, kHandler)}));
    EXPECT_FALSE(d.isVisible());
}

TEST_F(Dialog, ExistingRulesAskWhetherToAddReplaceOrCancel) {
    const std::string old = "\"Shapes.Core.Circle::Grow(int)\",\"\",\"\",\"Shapes.Core.Shape::Raise(int)\",\"\",\"\"";
    struct Case {
        int answer;
        std::vector<std::string> rules;
    };
    // Yes puts the new rule behind the old one, No leaves only the new one, and Cancel leaves the
    // old one untouched. The old rule concerns other names, so it can't be mistaken for the new
    // one.
    const Case cases[] = {
        {ZEP_IDYES, {old, MakeEventRuleLine(kRaise, kHandler)}},
        {ZEP_IDNO, {MakeEventRuleLine(kRaise, kHandler)}},
        {ZEP_IDCANCEL, {old}},
    };
    // The question comes from the worker, shown on the GUI thread.
    std::vector<bool> onGui;
    SetMessageBoxHook([&](const QString& text, unsigned) {
        questions.push_back(text);
        onGui.push_back(QThread::currentThread() == qApp->thread());
        return answer;
    });
    for (const Case& c : cases) {
        // Each case starts again from the one old rule, as the case before may have replaced it or
        // added to it.
        rules().m_rules = {old};
        questions.clear();
        answer = c.answer;
        CEventHandlerRelationDlg& d = MakeReal();
        Check({1});
        // The rules are read right after the click, so the click must not return before the worker
        // has finished.
        d.Button(1018)->click();
        EXPECT_EQ(questions.size(), 1u) << c.answer;
        EXPECT_EQ(rules().m_rules, c.rules) << c.answer;
    }
    // Three entries, one for each case, and each true: the question was asked once per case and on
    // the GUI thread.
    EXPECT_EQ(onGui, std::vector<bool>(3, true));
    // The same pair again adds nothing new.
    answer = ZEP_IDYES;
    rules().m_rules = {MakeEventRuleLine(kRaise, kHandler)};
    CEventHandlerRelationDlg& d = MakeReal();
    Check({1});
    d.Button(1018)->click();
    EXPECT_EQ(rules().m_rules.size(), 1u);
}

TEST_F(Dialog, DissociatingRemovesMatchingSixFieldRulesOnly) {
    // The same names in four and five fields. They look like the rule to be removed but are too
    // short to count as one, so they have to survive.
    const std::string four = "\"" + kRaise + "\",\"\",\"\",\"" + kHandler + "\"";
    const std::string five = four + ",\"\"";
    rules().m_rules = {MakeEventRuleLine(kRaise, kHandler), four, five};
    Catcher all(33290);
    CEventHandlerRelationDlg& d = Make({{QString::fromStdString(kRaise), QString::fromStdString(kHandler), true},
                                        {QString::fromStdString(kRaise), QString::fromStdString(kHandler), true}});
    // Both rows hold the same pair. It is removed once, and the second row must neither fail nor
    // send the notifications again.
    Check({0, 1});
    d.Button(1019)->click();
    EXPECT_EQ(rules().m_rules, (std::vector<std::string>{four, five}));
    EXPECT_EQ(Count(all, ZEP_NOTIFY_NODE_RELATION_CHANGED), 1);
    EXPECT_EQ(Count(all, ZEP_NOTIFY_NODE_RELATION_CHANGED_2), 1);
    // Nothing to remove: nothing sent.
    all.got.clear();
    CEventHandlerRelationDlg& again = MakeReal();
    // Row 1 is the pair whose six field rule has just been removed, so only the two short rules
    // with its names are left.
    dialog->List()->topLevelItem(1)->setCheckState(0, Qt::Checked);
    again.Button(1019)->click();
    EXPECT_EQ(rules().m_rules.size(), 2u);
    EXPECT_TRUE(all.got.empty());
}

TEST_F(Dialog, ExportWritesRuleLinesTheImportReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("EventHandlerRelation.csv"));
    CEventHandlerRelationDlg& d = Make({{QStringLiteral("図形一覧::更新()"), QStringLiteral("On\"Quoted\""), false},
                                        {QString::fromStdString(kRaise), QString::fromStdString(kHandler), false},
                                        {QStringLiteral("unchecked"), QStringLiteral("row"), false}});
    Check({0, 1});
    d.ExportTo(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const std::string expectedText =
        MakeEventRuleLine("図形一覧::更新()", "On\"Quoted\"") + "\r\n" + MakeEventRuleLine(kRaise, kHandler) + "\r\n";
    // The file is written in code page 932 while the rules in memory are UTF-8, so the expected
    // text is converted before the bytes are compared.
    EXPECT_EQ(bytes.toStdString(), platform::FromUtf8(expectedText, platform::Encoding::Cp932));
    // Only the two checked rows are written, each ended by CR LF.
    EXPECT_EQ(bytes.count("\r\n"), 2);
    std::vector<std::string> read;
    QStringList errors;
    ReadNodeRelationFile(path, read, errors);
    EXPECT_TRUE(errors.isEmpty());
    std::vector<std::string> built;
    QStringList none;
    d.BuildCheckedRules(d.CheckedPairs(), built, none);
    // What the import reads from the file equals what associating the same checked rows would
    // build, so names with Japanese text or quotes survive the way out and back.
    EXPECT_EQ(read, built);
    EXPECT_TRUE(RuleRelates(read[0], "図形一覧::更新()", "On\"Quoted\""));
    EXPECT_TRUE(questions.empty());
}

TEST_F(Dialog, ExportErrorsShowBoxesAndWriteNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    // An empty source makes the pair unusable for a rule.
    CEventHandlerRelationDlg& d = Make({{QString(), QStringLiteral("OnTick"), false}});
    Check({0});
    d.ExportTo(path);
    // Two boxes come for the one bad row, first one that starts with "[" and then the reason. The
    // file isn't even created.
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_TRUE(questions[0].startsWith(u'[')) << questions[0].toStdString();
    EXPECT_EQ(questions[1], QStringLiteral("fromまたはtoのデータがありません"));
    EXPECT_FALSE(QFile::exists(path));
    questions.clear();
    CEventHandlerRelationDlg& ok = MakeReal();
    Check({0});
    // The folder "missing" doesn't exist in the temporary directory, so opening the file fails
    // before anything is written.
    ok.ExportTo(dir.filePath(QStringLiteral("missing/out.csv")));
    EXPECT_EQ(questions, (std::vector<QString>{QStringLiteral("ファイルがオープンできませんでした")}));
    // A write that fails says so.
    questions.clear();
    // /dev/full can be opened, but on Linux each write to it fails for lack of space, which
    // separates the write error from the open error above.
    ok.ExportTo(QStringLiteral("/dev/full"));
    EXPECT_EQ(questions, (std::vector<QString>{QStringLiteral("ファイル出力エラーが発生しました")}));
}

TEST_F(Dialog, AFailureWhileAssociatingGoesToTheOutputView) {
    // Replaces the merge step by one that throws; TearDown resets the hook for the next test.
    GetNodeRelationGraph().merge = [](CCallGraphTable&, int, NodeRelationMessages&) -> std::size_t {
        throw std::runtime_error("merge failed");
    };
    OutputProbe output;
    CEventHandlerRelationDlg& d = MakeReal();
    Check({1});
    d.Button(1018)->click();
    // The failure is reported as an output message instead of leaving the dialog as an exception,
    // and it may arrive after the click has returned.
    PumpUntil([&] { return !output.lines.empty(); });
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0].level, 1);
    EXPECT_TRUE(output.lines[0].text.startsWith(QStringLiteral("CEventHandlerRelationDlg::ThreadEntry_Start Exception thrown.")));
    // The dialog closes even though the association failed.
    EXPECT_FALSE(d.isVisible());
}

}  // namespace
