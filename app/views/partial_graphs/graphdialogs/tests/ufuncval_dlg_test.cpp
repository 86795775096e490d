// The manual links to undetected functions and variables over the real C++
// fixtures: the candidates, the search, the relation lines, the caller
// checks of a confirmation, an applied link in the rebuilt call graph, and
// the export.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>

#include "callgraph/tests/real_build_fixture.h"
#include "controls/history.h"
#include "controls/list_out_file_dlg.h"
#include "dialog_support.h"
#include "project/node_relation.h"
#include "views/partial_graphs/graphdialogs/delete_node_rows.h"
#include "views/partial_graphs/graphdialogs/ufuncval_dlg.h"

namespace {

// Gives the name id of the first function node in the build whose text equals the name, and 0 when
// the build has none. Callers test for 0 to tell that a name is absent.
std::uint64_t KeyOf(int build, const QString& name) {
    for (const ZpSymNode& f : *ZPManager::Instance().Program(build).GetNFunctions())
        if (NameIdText(f.nameId) == name) return f.nameId;
    return 0;
}

// Opens the dialog with show(), not DoModal(), so a test can call its handlers directly and read
// the widgets between calls. Message boxes go to BoxAnswers, which records their texts and types
// and supplies the answers.
class ManualLinks : public RealBuild {
protected:
    void SetUp() override {
        DialogApp();
        RealBuild::SetUp();
        boxes = std::make_unique<BoxAnswers>();
        // The lambda reads the table member at each call, so a table put in place after SetUp is
        // the one the node relation graph sees.
        GetNodeRelationGraph().table = [this] { return table.get(); };
    }
    void TearDown() override {
        // The dialog goes first, while the box answers are still there. The graph hook is reset
        // before the base class tears down, because its lambda reads the table through this
        // fixture.
        dialog.reset();
        boxes.reset();
        ResetNodeRelationGraph();
        RealBuild::TearDown();
    }
    void OpenDialog(std::uint64_t callerName = 0) {
        dialog = std::make_unique<CUFuncVal_dlg>();
        // The caller has to be set before the dialog is shown, since its initialisation copies the
        // name into the edit box. An id of 0 leaves the box empty.
        dialog->SetCallerFunction(0, callerName);
        dialog->show();
        QCoreApplication::processEvents();
    }
    QStringList Rows() {
        QStringList rows;
        for (int i = 0; i < dialog->List()->topLevelItemCount(); ++i) rows << dialog->List()->topLevelItem(i)->text(0);
        return rows;
    }
    // A name that is not listed ticks nothing and reports nothing, so a test has to prove by its
    // result that the row was there.
    void Tick(const QString& name) {
        for (int i = 0; i < dialog->List()->topLevelItemCount(); ++i)
            if (dialog->List()->topLevelItem(i)->text(0) == name) dialog->List()->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }
    std::unique_ptr<BoxAnswers> boxes;
    std::unique_ptr<CUFuncVal_dlg> dialog;
};

TEST_F(ManualLinks, CandidatesAreUndetectedOnesOnceInIdOrder) {
    Open("x86_64/cpp-O0.elf", "x86_64/cpp-O2.elf");
    const UndetectedCandidates c = CollectUndetectedCandidates(true);
    ASSERT_FALSE(c.functions.empty());
    const std::vector<std::uint64_t> all = UndetectedRows(c, 0), functions = UndetectedRows(c, 1),
                                     variables = UndetectedRows(c, 2);
    // Filter 0 must be the two lists end to end, not one merged sort. Each part ascends by id,
    // while the whole list need not.
    std::vector<std::uint64_t> joined = functions;
    joined.insert(joined.end(), variables.begin(), variables.end());
    EXPECT_EQ(all, joined);
    EXPECT_TRUE(std::is_sorted(functions.begin(), functions.end()));
    EXPECT_TRUE(std::is_sorted(variables.begin(), variables.end()));
    // The id is taken from build 0 and, when that gives 0, from build 1, so a name present in only
    // one build can be checked as well.
    auto listed = [&](const char* name) { return c.functions.count(KeyOf(0, name) ? KeyOf(0, name) : KeyOf(1, name)) != 0; };
    EXPECT_TRUE(listed("geo::Rect::area() const"));   // undetected in both builds: one entry
    EXPECT_TRUE(listed("geo::Shape::perimeter() const"));
    EXPECT_FALSE(listed("main"));                      // detected
    // Every candidate is of an undetected kind in a build.
    for (std::uint64_t id : functions) {
        // This looks at the kind alone. The collector is stricter: for kinds 24 and 56 it also
        // leaves out a symbol that has a same-address group node.
        bool undetected = false;
        for (int b : {0, 1})
            for (const ZpSymNode& f : *ZPManager::Instance().Program(b).GetNFunctionsNameIdUnique(0))
                if (f.nameId == id && (f.kind == 24 || f.kind == 56 || f.kind == 58 || f.kind == 73 || f.kind == 74))
                    undetected = true;
        EXPECT_TRUE(undetected) << NameIdText(id).toStdString();
    }
    // Analysis mode reads build 1 only.
    const UndetectedCandidates one = CollectUndetectedCandidates(false);
    // Reading fewer builds can only shrink the set, so each id found in analysis mode must also be
    // in the comparison result.
    for (const auto& [id, unused] : one.functions) EXPECT_TRUE(c.functions.count(id));
}

TEST_F(ManualLinks, SearchNeitherWrapsNorMatchesPartlyWithWildcards) {
    // The expected values below are indexes into these four rows. "beta" matches rows 1 and 2 when
    // case is ignored, but only row 2 when it counts.
    const QStringList rows{"alpha", "Beta", "gamma_beta", "delta"};
    struct Case {
        int start;
        bool forward;
        QString text;
        bool caseSensitive, wildcard;
        int found;
    };
    // The start row itself is not tested: from 1 downwards, "beta" is found at 2. Starting upwards
    // from 4, one past the end, first tests row 3, and "delta" contains "a".
    const Case cases[] = {
        {-1, true, "beta", false, false, 1},
        {1, true, "beta", false, false, 2},
        {2, true, "beta", false, false, -1},  // no wrap
        {-1, true, "beta", true, false, 2},
        {-1, true, "beta", false, true, 1},   // whole text only
        {1, true, "beta", false, true, -1},
        {-1, true, "*beta", false, true, 1},
        {1, true, "*beta", false, true, 2},
        {4, false, "a", false, false, 3},
        {0, false, "a", false, false, -1},    // no wrap upwards
        {-1, true, "g?mma*", true, true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindUndetectedRow(rows, c.start, c.forward, c.text, c.caseSensitive, c.wildcard), c.found)
            << c.text.toStdString() << " from " << c.start;

    Open("x86_64/cpp-O0.elf");
    // The mode is set before the dialog opens because the candidates are collected once, at
    // initialisation, for the mode in force then.
    ProjectMode = ZEP_MODE_ANALYZE;
    OpenDialog();
    ASSERT_GT(Rows().size(), 2);
    dialog->SearchBox()->setEditText(QString());
    dialog->OnBnClickedBtnFindNext();  // empty: a line in the output view, nothing selected
    EXPECT_TRUE(dialog->List()->selectedItems().isEmpty());
    // The upper-case text finds "geo::Rect::" since the case box is unticked. Nothing is selected
    // yet, so the search begins at the top row.
    dialog->SearchBox()->setEditText(QStringLiteral("RECT::"));
    dialog->OnBnClickedBtnFindNext();
    ASSERT_EQ(dialog->List()->selectedItems().size(), 1);
    EXPECT_TRUE(dialog->List()->selectedItems()[0]->text(0).startsWith(QStringLiteral("geo::Rect::")));
}

TEST_F(ManualLinks, RelationLinesGoThroughTheNodeRelationCheck) {
    std::vector<std::string> lines;
    QStringList errors;
    BuildRelationLines("caller", {"callee", "op\"x\""}, lines, errors);
    EXPECT_TRUE(errors.isEmpty());
    // Each line has six quoted fields, with the caller in the first and the target in the fourth.
    // The quotes inside op"x" are doubled.
    EXPECT_EQ(lines, (std::vector<std::string>{R"("caller","","","callee","","")", R"("caller","","","op""x""","","")"}));
    // What the node-relation reader makes of the second line: the name with its quotes.
    std::vector<std::string> fields;
    SplitCsvLine(lines[1], fields);
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[3], "op\"x\"");
    // Without a caller every line is rejected with its texts.
    lines.clear();
    BuildRelationLines(QString(), {"callee"}, lines, errors);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(errors.isEmpty());
}

TEST_F(ManualLinks, ConfirmChecksTheCallerAndAppliesTheLinks) {
    Open("x86_64/cpp-O0.elf");
    ProjectMode = ZEP_MODE_ANALYZE;
    ASSERT_EQ(table->BuildCallGraph(false), 0);
    OpenDialog();
    // The dialog was opened with name id 0, so the caller text is empty, and confirm and export
    // stay disabled until something is typed.
    EXPECT_TRUE(dialog->CallerEdit()->text().isEmpty());
    EXPECT_FALSE(dialog->Button(1018)->isEnabled());
    EXPECT_FALSE(dialog->Button(1026)->isEnabled());
    EXPECT_FALSE(dialog->Button(1108)->isVisible());

    struct Case {
        const char* caller;
        unsigned box;
    };
    for (Case c : {Case{"no_such_caller", 61334}, Case{"g_shapes_count_x77_unknown", 61334}}) {
        dialog->CallerEdit()->setText(c.caller);
        // Typed text alone enables the button. Whether the caller exists is checked only on the
        // click, and a refusal leaves the dialog open.
        EXPECT_TRUE(dialog->Button(1018)->isEnabled());
        dialog->OnBnClickedOk();
        ASSERT_FALSE(boxes->texts.empty());
        EXPECT_EQ(boxes->texts.back(), LoadTermString(c.box));
        EXPECT_EQ(boxes->types.back(), unsigned(ZEP_MB_OK | ZEP_MB_ICONWARNING));
        EXPECT_TRUE(dialog->isVisible());
    }
    // A variable is no function.
    ZpNodeList* variables = ZPManager::Instance().Analysed().GetNVariablesNameIdUnique(0);
    ASSERT_TRUE(variables && !variables->IsEmpty());
    // The look-up finds this name, so the refusal comes from the kind check and shows text 9, not
    // the not-found text 61334.
    dialog->CallerEdit()->setText(NameIdText((*variables)[0].nameId));
    dialog->OnBnClickedOk();
    EXPECT_EQ(boxes->texts.back(), LoadTermString(9));

    // A real link: main -> an undetected method, merged into the call graph.
    const QString target = QStringLiteral("geo::Circle::area() const");
    const std::uint64_t mainKey = KeyOf(0, "main"), targetKey = KeyOf(0, target);
    ASSERT_TRUE(mainKey && targetKey);
    const std::size_t rulesBefore = ZPManager::Instance().NodeRelationRules().m_rules.size();
    dialog->CallerEdit()->setText(QStringLiteral("main"));
    Tick(target);
    // The dialog raises no box of its own when the caller is accepted, so these answers are there
    // for boxes that come up while the link is applied.
    boxes->answers = {ZEP_IDYES, ZEP_IDYES, ZEP_IDOK};
    dialog->OnBnClickedOk();
    EXPECT_EQ(dialog->result(), ZEP_IDOK);
    // The dialog was opened without a caller, so this id can only come from looking up the typed
    // text.
    EXPECT_EQ(dialog->CallerNameId(), mainKey);
    EXPECT_EQ(ZPManager::Instance().NodeRelationRules().m_rules.size(), rulesBefore + 1);
    // The confirmation adds a rule, and the edge is looked for only after the graph has been built
    // again with that rule.
    table->BuildCallGraph(false);
    EXPECT_NE(G().FindEdge(mainKey, targetKey), nullptr);

    // Nothing ticked: nothing applied, IDOK.
    OpenDialog(mainKey);
    EXPECT_EQ(dialog->CallerEdit()->text(), QStringLiteral("main"));
    // With no ticked row no relation line is built and the apply step is skipped, so the rule
    // count stays at the value reached by the first link.
    dialog->OnBnClickedOk();
    EXPECT_EQ(dialog->result(), ZEP_IDOK);
    EXPECT_EQ(ZPManager::Instance().NodeRelationRules().m_rules.size(), rulesBefore + 1);
}

TEST_F(ManualLinks, ABuild2OnlyCallerNeedsComparisonMode) {
    // Build 1 is the C program, so the C++ caller typed below exists only in build 2.
    Open("x86_64/c-O0.elf", "x86_64/cpp-O0.elf");
    for (int mode : {int(ZEP_MODE_ANALYZE), int(ZEP_MODE_COMPARE)}) {
        ProjectMode = mode;
        OpenDialog();
        // The recorder outlives each dialog, so the texts of the round before are dropped to make
        // the count below belong to this round.
        boxes->texts.clear();
        dialog->CallerEdit()->setText(QStringLiteral("geo::visit_all(geo::Shape const* const*, int)"));
        dialog->OnBnClickedOk();  // nothing ticked
        if (mode == ZEP_MODE_ANALYZE) {
            // In analysis mode the look-up stops after build 1, so the name counts as unknown.
            ASSERT_EQ(boxes->texts.size(), 1u);
            EXPECT_EQ(boxes->texts[0], LoadTermString(61334));
        } else {
            EXPECT_TRUE(boxes->texts.empty());
            EXPECT_EQ(dialog->result(), ZEP_IDOK);
        }
    }
}

TEST_F(ManualLinks, ExportWritesTheCheckedLinesOrAnEmptyFile) {
    Open("x86_64/cpp-O0.elf");
    ProjectMode = ZEP_MODE_ANALYZE;
    QTemporaryDir dir;
    auto exportTo = [&](const QString& name) {
        // The export blocks in the modal file dialog, so a timer has to fill it in from the nested
        // event loop. It polls every 10 ms until the dialog is visible.
        QTimer* timer = new QTimer(qApp);
        timer->setInterval(10);
        QObject::connect(timer, &QTimer::timeout, [timer, &dir, name] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<CListOutFileSelectDlg*>(w); d && d->isVisible()) {
                    // Stopped before the dialog is accepted, so it cannot fire again during the
                    // export. The timer is inside its own timeout signal here, hence deleteLater
                    // and not delete.
                    timer->stop();
                    timer->deleteLater();
                    EXPECT_TRUE(d->FileEdit()->text().startsWith(QStringLiteral("func_to_undetected")));
                    d->FileEdit()->setText(name);
                    d->FolderBox()->setEditText(dir.path());
                    d->OnClickedOK();
                }
        });
        timer->start();
        dialog->OnBnClickedBtnExport();
        QFile file(dir.filePath(name));
        // The marker tells a file that was not written from an empty one, which reads back as an
        // empty array.
        if (!file.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
        return file.readAll();
    };
    OpenDialog();
    dialog->CallerEdit()->setText(QStringLiteral("main"));
    EXPECT_EQ(exportTo("none.csv"), QByteArray());
    Tick(QStringLiteral("geo::Circle::area() const"));
    Tick(QStringLiteral("geo::Rect::area() const"));
    QByteArray expected;  // in list order
    // The export walks the list from top to bottom, so the expected bytes follow the row order and
    // not the order of ticking.
    for (const QString& row : Rows())
        if (row == QStringLiteral("geo::Circle::area() const") || row == QStringLiteral("geo::Rect::area() const"))
            expected += "\"main\",\"\",\"\",\"" + row.toUtf8() + "\",\"\",\"\"\r\n";
    // Shows that both names were really listed, as Tick ignores a missing one.
    ASSERT_EQ(expected.count('\n'), 2);
    EXPECT_EQ(exportTo("two.csv"), expected);
    // The node-relation reader takes the file back.
    std::vector<std::string> lines;
    QStringList errors;
    ReadNodeRelationFile(dir.filePath("two.csv"), lines, errors);
    EXPECT_EQ(lines.size(), 2u);
    EXPECT_TRUE(errors.isEmpty());

    // An unknown typed caller: the look-up's box, no file.
    dialog->CallerEdit()->setText(QStringLiteral("nobody_x77"));
    boxes->texts.clear();
    // No timer is needed here: the failed look-up returns before the file dialog is opened.
    dialog->OnBnClickedBtnExport();
    ASSERT_EQ(boxes->texts.size(), 1u);
    EXPECT_EQ(boxes->texts[0], LoadTermString(61334));

    // The picture with a ticked row.
    dialog->CallerEdit()->setText(QStringLiteral("main"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(dialog->grab().toImage().save(PictureFolder() + "/graph_dialogs_497.png"));
    EXPECT_GT(ExpectGlyphsForTexts(dialog.get()), 50);
}

}  // namespace
