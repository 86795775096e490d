// The narrowing dialog over the classes of the real C++ fixtures, offscreen:
// the name filter, the selection edits, OK and 解除 with what the builds
// are handed, one build against two, the copy of a cell, and its picture.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "callgraph/tests/real_build_fixture.h"
#include "controls/history.h"
#include "dialog_support.h"
#include "controls/list_ctrl_ex.h"
#include "views/partial_graphs/graphdialogs/file_degrep_dlg.h"

namespace {

// Drives the narrowing dialog, and the free functions behind it, over candidates built from opened
// programs. Candidates, filter, working selection and applied selection live in one shared state
// that outlasts a dialog, so builds are opened and candidates built first, and a reopened dialog
// continues from that state. The edit buttons change the working selection; OK turns it into the
// applied one and passes a list of node ids for each build to a replaceable target. The fixture
// puts a recorder in place of that target, and the tests compare what it recorded with ids read
// from the candidates.
class Narrowing : public RealBuild {
protected:
    void SetUp() override {
        DialogApp();
        RealBuild::SetUp();
        boxes = std::make_unique<BoxAnswers>();
        // The state belongs to the process, so without this reset a filter or selection from an
        // earlier test would show up in the next.
        ResetFileDeGrepSelection();
        // The accessor returns a reference, so this assignment replaces the target for the whole
        // process. The lambda captures the fixture, which is why TearDown has to replace it again.
        FileDeGrepIdTarget() = [this](int build, const std::vector<std::uint64_t>& ids) { handed.emplace_back(build, ids); };
    }
    void TearDown() override {
        // The dialog goes first, while the message box hook and the recorder are still in place.
        dialog.reset();
        boxes.reset();
        // This target captures nothing and can outlive the fixture. Build 2 goes to the comparison
        // program, any other number to the analysed one.
        FileDeGrepIdTarget() = [](int build, const std::vector<std::uint64_t>& ids) {
            (build == 2 ? ZPManager::Instance().Comparison() : ZPManager::Instance().Analysed()).SetGrepFileIdArray(ids);
        };
        ResetFileDeGrepSelection();
        RealBuild::TearDown();
    }
    void OpenBuilds(bool two) {
        if (two)
            Open("x86_64/cpp-O0.elf", "x86_64/cpp-O2.elf");
        else
            Open("x86_64/cpp-O0.elf");
        BuildFileDeGrepCandidates(two ? 2 : 1);
        // A fatal assertion leaves only this helper; the calling test still runs on. The tests
        // index into the candidates, so an almost empty list would be of no use to them.
        ASSERT_GT(State().candidates.size(), 3u);
    }
    void OpenDialog(bool two) {
        // The new dialog is constructed before the assignment destroys the old one, so both exist
        // for a moment.
        dialog = std::make_unique<FileDeGrepDialog>(two);
        // Shown without a modal loop, so a test can call the handlers directly and read the result
        // afterwards.
        dialog->show();
        QCoreApplication::processEvents();
    }
    static FileDeGrepSelection& State() { return TheFileDeGrepSelection(); }
    // The tests read the rows straight after this call without processing events, so they rely on
    // the filter taking effect within it.
    void Filter(const QString& text) { dialog->FilterBox()->setEditText(text); }
    // Gives an index into the candidates, which is what the selections hold, not a node id. An
    // unknown name marks the test as failed and yields 0, which is itself a valid index.
    std::uint64_t CandidateNamed(const QString& name) {
        for (std::size_t i = 0; i < State().candidates.size(); ++i)
            if (FileDeGrepCandidateName(State().candidates[i], true) == name) return i;
        ADD_FAILURE() << "no candidate " << name.toStdString();
        return 0;
    }
    std::unique_ptr<BoxAnswers> boxes;
    std::unique_ptr<FileDeGrepDialog> dialog;
    // One entry for each call of the target, in call order: the build number and its ids.
    std::vector<std::pair<int, std::vector<std::uint64_t>>> handed;
};

TEST_F(Narrowing, TheFilterContainsOrMatchesCaseSensitively) {
    OpenBuilds(true);
    // The oracle: the plain text operations on every candidate's build-1 name.
    struct Case {
        QString filter;
        std::function<bool(const QString&)> passes;
    };
    // Text without a star may stand anywhere in the name, so "Rect" passes "geo::Rect"; with a
    // star the pattern has to cover the whole name.
    const Case cases[] = {
        {"Rect", [](const QString& n) { return n.contains(QStringLiteral("Rect")); }},
        {"geo*", [](const QString& n) { return n.startsWith(QStringLiteral("geo")); }},
        {"*<*", [](const QString& n) { return n.contains(u'<'); }},
        {"rect", [](const QString& n) { return n.contains(QStringLiteral("rect")); }},
        {"", [](const QString&) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        std::vector<std::uint64_t> expected;
        for (std::size_t i = 0; i < State().candidates.size(); ++i)
            if (c.passes(FileDeGrepCandidateName(State().candidates[i], true))) expected.push_back(i);
        // Comparing whole vectors also checks that the result stays in candidate order.
        EXPECT_EQ(FilterFileDeGrepCandidates(State(), c.filter, true), expected);
    }
    // The comparisons above would also hold for two empty lists. A hit for "Rect" beside none for
    // "rect" shows that case counts and that the fixture has names to find.
    EXPECT_FALSE(FilterFileDeGrepCandidates(State(), "Rect", true).empty());
    EXPECT_FALSE(FilterFileDeGrepCandidates(State(), "geo*", true).empty());
    EXPECT_TRUE(FilterFileDeGrepCandidates(State(), "rect", true).empty());
    // "geo" alone would also pass names that hold it later; "geo*" not.
    EXPECT_LT(FilterFileDeGrepCandidates(State(), "geo*", true).size(), State().candidates.size());
}

TEST_F(Narrowing, SelectionEditsKeepOneOfEachInCandidateOrder) {
    OpenBuilds(true);
    OpenDialog(true);
    EXPECT_TRUE(dialog->Radio(2)->isEnabled());
    EXPECT_TRUE(dialog->Radio(1)->text().contains(QStringLiteral("クラス")));
    // Button 1017 is off while no selection is applied; the next test finds it on after an OK.
    EXPECT_FALSE(dialog->Button(1017)->isEnabled());
    Filter("geo::");
    const std::vector<std::uint64_t> rows = dialog->CandidateRows();
    ASSERT_GE(rows.size(), 3u);
    // The last shown row, then the first, then the last again.
    for (int row : {int(rows.size()) - 1, 0, int(rows.size()) - 1}) {
        dialog->Candidates()->SelectRow(row);
        dialog->OnBnClickedAdd();
    }
    // With five rows the adds would be 4, 0, 4 and the result rows 0 and 4: candidate order, not
    // click order, and the repeated add changes nothing.
    EXPECT_EQ(State().workingSelection, (std::vector<std::uint64_t>{rows.front(), rows.back()}));
    EXPECT_EQ(dialog->Selection()->ItemCount(), 2);
    EXPECT_EQ(dialog->Selection()->CellText(0, 0), FileDeGrepCandidateName(State().candidates[rows.front()], true));

    // 全追加 with another filter: the shown rows replace what the filter hides.
    Filter("Stack");
    const std::vector<std::uint64_t> stacks = dialog->CandidateRows();
    ASSERT_FALSE(stacks.empty());
    dialog->OnBnClickedAddAll();
    EXPECT_EQ(State().workingSelection, stacks);

    // Row 0 of the selection list is the first of the stacks, so the rest is expected from the
    // second element on. With a single stack that leaves an empty list.
    dialog->Selection()->SelectRow(0);
    dialog->OnBnClickedRemove();
    EXPECT_EQ(State().workingSelection, std::vector<std::uint64_t>(stacks.begin() + 1, stacks.end()));
    dialog->OnBnClickedRemoveAll();
    EXPECT_TRUE(State().workingSelection.empty());

    // OK with nothing chosen: the box names classes and the dialog stays.
    dialog->OnOK();
    // Exactly one box also means that none of the edits before it raised one.
    ASSERT_EQ(boxes->texts.size(), 1u);
    EXPECT_TRUE(boxes->texts[0].contains(QStringLiteral("クラス")));
    EXPECT_FALSE(boxes->texts[0].contains(QStringLiteral("ソース")));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(handed.empty());
}

TEST_F(Narrowing, OkHandsEachBuildItsNodesAndReleaseKeepsTheSelection) {
    OpenBuilds(true);
    OpenDialog(true);
    const std::uint64_t rect = CandidateNamed("geo::Rect"), circle = CandidateNamed("geo::Circle");
    // Set in the shared state rather than with the buttons, so the ids handed over by OK must come
    // from the state.
    State().workingSelection = {circle, rect};
    const FileDeGrepCandidate& r = State().candidates[rect];
    const FileDeGrepCandidate& c = State().candidates[circle];
    // The ids lambda dereferences both nodes of each chosen candidate, so both must exist in both
    // builds.
    ASSERT_TRUE(r.node1 && r.node2 && c.node1 && c.node2);
    Filter("geo");
    dialog->Radio(2)->click();
    EXPECT_FALSE(State().namesOfBuild1);
    dialog->OnOK();
    EXPECT_EQ(dialog->result(), ZEP_IDOK);
    // Which of the two classes comes first depends on the candidates, so the expected ascending
    // order is computed.
    const std::vector<std::uint64_t> order{std::min(rect, circle), std::max(rect, circle)};
    auto ids = [&](bool build1) {
        std::vector<std::uint64_t> out;
        for (std::uint64_t i : order) {
            const FileDeGrepCandidate& k = State().candidates[i];
            out.push_back(build1 ? k.node1->m_Id : k.node2->m_Id);
        }
        return out;
    };
    ASSERT_EQ(handed.size(), 2u);
    // Build 1 is served first. Showing the names of build 2 affects neither the order of the calls
    // nor the ids.
    EXPECT_EQ(handed[0], std::make_pair(1, ids(true)));
    EXPECT_EQ(handed[1], std::make_pair(2, ids(false)));
    EXPECT_TRUE(State().applied);
    EXPECT_EQ(State().appliedSelection, order);
    EXPECT_EQ(State().filter, QStringLiteral("geo"));
    EXPECT_EQ(State().appliedIdPairs.size(), 2u);

    // 解除: not applied, the selection kept for the next OK.
    OpenDialog(true);
    EXPECT_TRUE(dialog->Button(1017)->isEnabled());
    EXPECT_TRUE(dialog->Radio(2)->isChecked());
    EXPECT_EQ(dialog->FilterBox()->currentText(), QStringLiteral("geo"));
    dialog->OnBnClickedRelease();
    EXPECT_FALSE(State().applied);
    OpenDialog(true);
    EXPECT_EQ(State().workingSelection, order);
    handed.clear();
    // No edit since the release: the kept selection alone is enough for both builds to be handed
    // their ids again.
    dialog->OnOK();
    EXPECT_EQ(handed.size(), 2u);
    EXPECT_TRUE(State().applied);

    // Applying the committed selection later hands the same ids again.
    handed.clear();
    ApplyFileDeGrepSelection(true);
    ASSERT_EQ(handed.size(), 2u);
    EXPECT_EQ(handed[0].second, ids(true));
    EXPECT_EQ(State().workingSelection, order);
}

TEST_F(Narrowing, OneBuildLeavesTheSecondColumnEmptyAndCellsCopy) {
    OpenBuilds(false);
    OpenDialog(false);
    EXPECT_FALSE(dialog->Radio(2)->isEnabled());
    EXPECT_TRUE(dialog->Radio(1)->isChecked());
    const int rows = dialog->Candidates()->ItemCount();
    // No filter is set, so each candidate has a row.
    ASSERT_EQ(rows, int(State().candidates.size()));
    for (int row = 0; row < rows; ++row) {
        EXPECT_FALSE(dialog->Candidates()->CellText(row, 0).isEmpty()) << row;
        // Column 0 shows the name in build 1 and column 2 the name in build 2, which does not
        // exist here.
        EXPECT_TRUE(dialog->Candidates()->CellText(row, 2).isEmpty()) << row;
    }
    dialog->OnBnClickedAddAll();
    dialog->OnOK();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].first, 1);

    // A right click on a cell, then the menu's one item: the cell's text.
    OpenDialog(false);
    // A known text beforehand, so that the last check can tell a real copy from an untouched
    // clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    CListCtrl_CellNavData* list = dialog->Candidates();
    const QRect cell = list->visualRect(list->model()->index(1, 0));
    ASSERT_TRUE(cell.isValid());
    QString menuItem;
    // The menu holds the click below until it closes, so its answer is queued first and runs
    // inside the menu's event loop. If no menu opens, menuItem stays empty and the check after the
    // click fails.
    QTimer::singleShot(50, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            ASSERT_EQ(menu->actions().size(), 1);
            menuItem = menu->actions()[0]->text();
            menu->actions()[0]->trigger();
            menu->close();
        }
    });
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, cell.center());
    EXPECT_EQ(menuItem, QStringLiteral("クラス名のコピー"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), list->CellText(1, 0));
    EXPECT_NE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
}

TEST_F(Narrowing, APictureOfBothListsWithJapaneseTexts) {
    OpenBuilds(true);
    // Only the applied selection is set, before the dialog opens; the single row checked below
    // shows that the dialog starts from it.
    State().appliedSelection = {CandidateNamed("geo::Rect")};
    OpenDialog(true);
    Filter("geo");
    QCoreApplication::processEvents();
    const QImage picture = dialog->grab().toImage();
    ASSERT_TRUE(picture.save(PictureFolder() + "/graph_dialogs_397.png"));
    // The minimum count makes sure that the glyph check really looked at texts and did not pass on
    // an empty window.
    EXPECT_GT(ExpectGlyphsForTexts(dialog.get()), 30);
    EXPECT_EQ(dialog->Selection()->ItemCount(), 1);
    EXPECT_EQ(dialog->Selection()->CellText(0, 2), QStringLiteral("geo::Rect"));
}

}  // namespace
