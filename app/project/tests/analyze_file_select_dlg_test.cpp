/*
 * Drives AnalyzeFileSelectDlg through its buttons, combos and lists, and checks the global state
 * it reads and writes. Each test fills the candidate pairs of TheFileDeGrepSelection() before it
 * constructs a dialog. TheAnalyzeFileSelection() carries the filter, the build choice and the
 * working and committed choices, and OK turns the choice into the source list of
 * FunctionDiffManager. The choices hold zero-based positions in the candidate vector, not rows or
 * node ids. This state outlives a dialog, so the fixture resets it around each test; a hook
 * answers the message boxes, so no test waits for a user.
 */
#include "project/analyze_file_select_dlg.h"

#include "controls/history.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "project/file_degrep.h"
#include "project/function_diff_manager.h"
#include "controls/list_ctrl_ex.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "zp_program.h"

#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "output_probes.h"
#include "framework/zep_commands.h"

#include <optional>

namespace {

// Builds one side of a candidate pair. An empty text gives name id 0, a node without a name, which
// is a different case from a side that is std::nullopt. The tests give build-2 nodes the id of
// their build-1 partner plus 10, so an id such as 12 tells both the build and the pair.
std::optional<ZpSymNode> Named(const char* text, std::uint64_t id) {
    ZpSymNode n;
    n.m_Id = id;
    n.nameId = *text ? CZpProgram::GetOrAddNameId(text) : 0;
    return n;
}

struct SelectDlgTest : ::testing::Test {
    void SetUp() override {
        TheFileDeGrepSelection() = {};
        TheAnalyzeFileSelection() = {};
        FunctionDiffManager::Instance().SourceList().clear();
        // Each box text is recorded, and the answer is read at the time of the call, so a test can
        // change it between two clicks on the same dialog.
        SetMessageBoxHook([this](const QString& text, unsigned) {
            boxes.push_back(text);
            return answer;
        });
    }
    void TearDown() override {
        // The hook captures this fixture, so it has to be removed before the object is destroyed;
        // a later box would otherwise write to a dead vector.
        SetMessageBoxHook({});
        TheFileDeGrepSelection() = {};
        TheAnalyzeFileSelection() = {};
        FunctionDiffManager::Instance().SourceList().clear();
    }
    static void Candidates(std::vector<FileDeGrepCandidate> c) { TheFileDeGrepSelection().candidates = std::move(c); }
    static std::vector<std::uint64_t> Listed(AnalyzeFileSelectDlg& dlg) { return dlg.Filtered(); }
    // Only the edit text is set here. The expectations that follow such a call rely on the dialog
    // filtering again by itself.
    static void SetFilter(AnalyzeFileSelectDlg& dlg, const QString& text) { dlg.FilterCombo()->setEditText(text); }
    std::vector<QString> boxes;
    int answer = ZEP_IDOK;
};

using Indexes = std::vector<std::uint64_t>;

}  // namespace

TEST_F(SelectDlgTest, FilterByBuildNames) {
    // Each candidate stands for one trait: a path with a folder, a name that differs between the
    // builds, a missing build-2 side, a literal question mark, and empty names on both sides.
    Candidates({{Named("src/abc.c", 1), Named("src/abc.c", 11)},
                {Named("xabcx.c", 2), Named("yyy.c", 12)},
                {Named("ABC.c", 3), std::nullopt},
                {Named("a?c.c", 4), Named("a?c.c", 14)},
                {Named("", 5), Named("", 15)}});
    AnalyzeFileSelectDlg dlg(true, nullptr, false, true);
    dlg.show();
    struct Case {
        const char* filter;
        Indexes build1, build2;
    } cases[] = {
        {"*", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},  // empty names and a missing side too
        {"", {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}},
        {"abc", {0, 1}, {0}},     // case-sensitive substring
        {"a?c", {3}, {3}},        // no "*": the "?" is literal
        {"*.c", {0, 1, 2, 3}, {0, 1, 3}},
        {"x", {1}, {}},           // a build-1-only candidate is no match for build-2 names
    };
    for (const Case& c : cases) {
        // The previous round leaves build 2 chosen, so build 1 is chosen again first. The filter
        // is set once, and the click on the other radio button has to apply it to the other names:
        // "*.c" goes from {0, 1, 2, 3} to {0, 1, 3}, because candidate 2 has no build-2 name.
        dlg.Build1Radio()->click();
        SetFilter(dlg, QString::fromUtf8(c.filter));
        EXPECT_EQ(Listed(dlg), c.build1) << c.filter;
        EXPECT_EQ(dlg.CandidateList()->ItemCount(), int(c.build1.size()));
        dlg.Build2Radio()->click();
        EXPECT_FALSE(TheAnalyzeFileSelection().namesOfBuild1);
        EXPECT_EQ(Listed(dlg), c.build2) << c.filter;
    }
    EXPECT_EQ(TheAnalyzeFileSelection().filter, QStringLiteral("x"));
    // Texts come from the pair behind the row; the missing side is empty.
    dlg.Build1Radio()->click();
    // Leaves candidate 2 alone in the list, so row 0 is now that candidate: rows count within the
    // filtered list.
    SetFilter(dlg, QStringLiteral("ABC"));
    EXPECT_EQ(dlg.CandidateList()->CellText(0, 0), QStringLiteral("ABC.c"));
    EXPECT_EQ(dlg.CandidateList()->CellText(0, 2), QString());
    // Only columns 0 and 2 are shown.
    QHeaderView* h = dlg.CandidateList()->header();
    EXPECT_FALSE(h->isSectionHidden(0));
    EXPECT_TRUE(h->isSectionHidden(1));
    EXPECT_FALSE(h->isSectionHidden(2));
    EXPECT_TRUE(h->isSectionHidden(3));
    dlg.done(ZEP_IDCANCEL);
}

TEST_F(SelectDlgTest, NarrowingAndTheChosenList) {
    Candidates({{Named("a.c", 1), Named("a.c", 11)}, {Named("b.c", 2), std::nullopt}, {Named("c.c", 3), Named("c.c", 13)}});
    auto& state = TheAnalyzeFileSelection();
    // Stands for a choice committed earlier. A new dialog takes over an entry only if
    // appliedSelection holds it too: with {2, 1} there, {0, 2} leaves just 2.
    state.committed = {0, 2};
    {
        // No narrowing selection: the chosen list starts empty.
        AnalyzeFileSelectDlg dlg(true, nullptr, false, true);
        dlg.show();
        EXPECT_TRUE(state.working.empty());
        EXPECT_EQ(dlg.ChosenList()->ItemCount(), 0);
        dlg.done(ZEP_IDCANCEL);
    }
    auto& grep = TheFileDeGrepSelection();
    grep.applied = true;
    // The order given here is not kept: the candidates are listed by ascending position, {1, 2}.
    grep.appliedSelection = {2, 1};
    AnalyzeFileSelectDlg dlg(true, nullptr, false, true);
    dlg.show();
    EXPECT_EQ(Listed(dlg), (Indexes{1, 2}));  // an applied narrowing lists its selection only
    EXPECT_EQ(state.working, (Indexes{2}));   // committed entries it still holds
    // Row 0 is candidate 1, since the narrowed list is {1, 2}. After the add it stands before 2,
    // so the working choice is in candidate order and not in the order of adding.
    dlg.CandidateList()->SelectRow(0);
    dlg.OnAdd();
    dlg.OnAdd();  // twice: one entry
    EXPECT_EQ(state.working, (Indexes{1, 2}));
    EXPECT_EQ(dlg.ChosenList()->ItemCount(), 2);
    EXPECT_EQ(dlg.ChosenList()->CellText(1, 0), QStringLiteral("c.c"));
    // Row 2 is past the last one; its text reads as empty.
    EXPECT_EQ(dlg.ChosenList()->CellText(2, 0), QString());
    dlg.ChosenList()->SelectRow(0);
    // Button 1014 takes the selected row out of the chosen list. Row 0 is candidate 1, so 2
    // remains.
    dlg.Button(1014)->click();
    EXPECT_EQ(state.working, (Indexes{2}));
    SetFilter(dlg, QStringLiteral("b"));
    dlg.Button(1015)->click();  // all of the filtered, the hidden one dropped
    EXPECT_EQ(state.working, (Indexes{1}));
    dlg.Button(1016)->click();
    EXPECT_TRUE(state.working.empty());
    dlg.done(ZEP_IDCANCEL);
}

TEST_F(SelectDlgTest, SearchLooksDownOrUpInColumnZero) {
    Candidates({{Named("one.c", 1), Named("zzz.c", 11)},
                {Named("Two.c", 2), Named("two.c", 12)},
                {Named("three.c", 3), Named("zzz.c", 13)}});
    AnalyzeFileSelectDlg dlg(true, nullptr, false, true);
    dlg.show();
    QTest::qWaitForWindowExposed(&dlg);
    auto selected = [&] { return dlg.CandidateList()->SelectedRows(); };
    // A search goes on from the current selection, so its outcome depends on what the previous
    // call left selected. That is why the selection is cleared wherever a fresh start is needed.
    auto search = [&](const char* text, bool down) {
        dlg.SearchCombo()->setEditText(QString::fromUtf8(text));
        dlg.Search(down);
        return selected();
    };
    EXPECT_EQ(search("one", true), std::vector<int>{0});  // nothing selected: from row 0 on
    dlg.CandidateList()->clearSelection();
    EXPECT_TRUE(search("one", false).empty());             // upwards from nothing: nothing
    EXPECT_EQ(search("two", true), std::vector<int>{1});   // not case-sensitive by default
    dlg.CaseCheck()->setChecked(true);
    dlg.CandidateList()->clearSelection();
    EXPECT_TRUE(search("two", true).empty());               // column 2's "two.c" is not looked at
    dlg.CaseCheck()->setChecked(false);
    dlg.WildcardCheck()->setChecked(true);
    // The last search found nothing after the selection was cleared, so this one starts at row 0.
    // "one.c" does not fit the pattern, and "Two.c" is the first that does.
    EXPECT_EQ(search("t*.c", true), std::vector<int>{1});
    dlg.CandidateList()->SelectRow(2);
    EXPECT_EQ(search("*", true), std::vector<int>{2});  // from the last row down: nothing new
    dlg.WildcardCheck()->setChecked(false);
    // Row 2 is still selected, so the upward search passes row 1 and finds its match in row 0.
    EXPECT_EQ(search("one", false), std::vector<int>{0});

    OutputProbe output;
    // An empty search text is answered with exactly one line in the output.
    dlg.SearchCombo()->setEditText(QString());
    dlg.Search(true);
    const auto lines = output.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::make_pair(LoadTermString(61221), 1));

    // Enter in the search combo searches and leaves the dialog open.
    dlg.CandidateList()->clearSelection();
    dlg.SearchCombo()->setEditText(QStringLiteral("three"));
    // A QDialog normally answers Return by clicking its default button, so the combo has to use
    // the key for the search and keep it from the dialog.
    QTest::keyClick(dlg.SearchCombo()->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(selected(), std::vector<int>{2});
    dlg.done(ZEP_IDCANCEL);
}

TEST_F(SelectDlgTest, OkWritesTheSourceListInterleavedByDepth) {
    Candidates({{Named("a/b/deep.c", 1), Named("a/b/deep.c", 11)},
                {Named("top.c", 2), Named("top.c", 12)},
                {std::nullopt, Named("only2.c", 13)}});
    auto& list = FunctionDiffManager::Instance().SourceList();
    {
        AnalyzeFileSelectDlg dlg(true, nullptr, false, true);
        dlg.show();
        // Nothing chosen: the question; Cancel keeps the dialog open.
        answer = ZEP_IDCANCEL;
        dlg.Button(1)->click();
        EXPECT_TRUE(dlg.isVisible());
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], LoadTermString(819));
        // The stale entry shows that an OK with nothing chosen clears the list instead of leaving
        // it alone. That OK ends with result 3 and not ZEP_IDOK, so a caller can tell the two
        // apart.
        list.push_back({});
        answer = ZEP_IDOK;
        dlg.Button(1)->click();
        EXPECT_EQ(dlg.result(), 3);
        EXPECT_TRUE(list.empty());
    }
    {
        AnalyzeFileSelectDlg dlg(true, nullptr, false, true);
        dlg.show();
        dlg.CandidateList()->SelectRow(1);
        dlg.OnAdd();
        dlg.Button(1)->click();
        EXPECT_EQ(dlg.result(), ZEP_IDOK);
        ASSERT_EQ(list.size(), 2u);
        // Builds count from 0 in the source list: node 2 of build 1 comes first with build 0, then
        // its partner 12 with build 1.
        EXPECT_EQ(list[0], (SourceListEntry{2, CZpProgram::GetOrAddNameId("top.c"), {}, 0}));
        EXPECT_EQ(list[1].build, 1);
        EXPECT_EQ(list[1].sourceNodeId, 12u);
        EXPECT_EQ(TheAnalyzeFileSelection().committed, (Indexes{1}));
    }
    TheFileDeGrepSelection().appliedSelection = {0, 1, 2};
    AnalyzeFileSelectDlg dlg(true, nullptr, false, true);
    dlg.show();
    dlg.OnAddAll();
    dlg.Button(1)->click();
    std::vector<std::pair<std::uint64_t, int>> got;
    for (const SourceListEntry& e : list) got.emplace_back(e.sourceNodeId, e.build);
    // top.c is candidate 1 but precedes deep.c, which lies two folders down. Within a pair the
    // build-1 node comes first. only2.c has no build-1 side and comes last, although its path has
    // no folder.
    EXPECT_EQ(got, (std::vector<std::pair<std::uint64_t, int>>{{2, 0}, {12, 1}, {1, 0}, {11, 1}, {13, 1}}));
}

TEST_F(SelectDlgTest, CancelAsksOnlyWhenTold) {
    Candidates({});
    {
        // The third constructor argument turns on the question at Cancel. ZEP_IDCANCEL as its
        // answer keeps the dialog open and ZEP_IDOK closes it, so two clicks make two boxes.
        AnalyzeFileSelectDlg dlg(true, nullptr, true, true);
        dlg.show();
        answer = ZEP_IDCANCEL;
        dlg.Button(2)->click();
        EXPECT_TRUE(dlg.isVisible());
        answer = ZEP_IDOK;
        dlg.Button(2)->click();
        EXPECT_EQ(dlg.result(), ZEP_IDCANCEL);
        EXPECT_EQ(boxes.size(), 2u);
    }
    AnalyzeFileSelectDlg dlg(false, nullptr, false, false);
    dlg.show();
    EXPECT_FALSE(dlg.Button(2)->isEnabled());
    EXPECT_FALSE(dlg.Build2Radio()->isEnabled());
    dlg.done(ZEP_IDCANCEL);
}

TEST_F(SelectDlgTest, CellMenuCopiesFolderOrFileName) {
    // Both kinds of separator count, and the last one of either kind splits the text. Without a
    // separator the folder is the whole text, not an empty string.
    EXPECT_EQ(FolderOfText(QStringLiteral("src/a/b.cs")), QStringLiteral("src/a"));
    EXPECT_EQ(FolderOfText(QStringLiteral("C:\\src/x\\b.cs")), QStringLiteral("C:\\src/x"));
    EXPECT_EQ(FileNameOfText(QStringLiteral("noseparator.cs")), QStringLiteral("noseparator.cs"));
    EXPECT_EQ(FolderOfText(QStringLiteral("noseparator.cs")), QStringLiteral("noseparator.cs"));

    Candidates({{Named("src/a/b.cs", 1), Named("plain.cs", 11)}});
    AnalyzeFileSelectDlg dlg(true, nullptr, false, true);
    dlg.show();
    QTest::qWaitForWindowExposed(&dlg);
    std::vector<QStringList> menus;
    unsigned choose = ZEP_ID_COPY_FOLDER;
    // The chooser gets the finished menu and returns the id of the command to run, so no popup has
    // to be operated. It reads the choice by reference, so the assignment further down applies to
    // the next click.
    dlg.SetMenuChooser([&](QMenu* menu) {
        QStringList texts;
        for (QAction* a : menu->actions()) texts << a->text();
        menus.push_back(texts);
        return choose;
    });
    CListCtrl_CellNavData* list = dlg.CandidateList();
    // visualRect() answers in viewport coordinates, so the clicks are sent to the viewport and not
    // to the list widget.
    auto cellCenter = [&](int column) { return list->visualRect(list->model()->index(0, column)).center(); };
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, cellCenter(0));
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], (QStringList{QStringLiteral("フォルダのコピー"), QStringLiteral("ファイル名のコピー")}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("src/a"));
    choose = ZEP_ID_COPY_FILE_NAME;
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, cellCenter(2));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("plain.cs"));
    // Below the rows and outside the lists: no menu.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, QPoint(5, list->viewport()->height() - 3));
    QTest::mouseClick(&dlg, Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_EQ(menus.size(), 2u);
    dlg.done(ZEP_IDCANCEL);
}

TEST_F(SelectDlgTest, Picture) {
    Candidates({{Named("src/alpha.c", 1), Named("src/alpha.c", 11)},
                {Named("src/beta.c", 2), Named("src/beta.c", 12)},
                {std::nullopt, Named("src/gamma_only2.c", 13)},
                {Named("src/delta.c", 4), Named("src/delta.c", 14)}});
    // The applied flag is not set here, so the list still shows all the candidates and row 2 is
    // the build-2-only one. The committed entry 1 is taken over all the same, because
    // appliedSelection holds it.
    TheFileDeGrepSelection().appliedSelection = {1};
    TheAnalyzeFileSelection().committed = {1};
    AnalyzeFileSelectDlg dlg(true, nullptr, false, true);
    dlg.show();
    QTest::qWaitForWindowExposed(&dlg);
    dlg.CandidateList()->SelectRow(2);
    QCoreApplication::processEvents();
    CListCtrl_CellNavData* list = dlg.CandidateList();
    // Only the two headed columns; the row texts in their rows.
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("分析ファイル1"));
    EXPECT_EQ(list->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("分析ファイル2"));
    EXPECT_EQ(list->model()->index(2, 0).data().toString(), QString());
    EXPECT_EQ(list->model()->index(2, 2).data().toString(), QStringLiteral("src/gamma_only2.c"));
    EXPECT_EQ(dlg.ChosenList()->model()->index(0, 0).data().toString(), QStringLiteral("src/beta.c"));
    EXPECT_TRUE(list->selectionModel()->isRowSelected(2, {}));
    const QImage image = dlg.grab().toImage();
    ASSERT_FALSE(image.isNull());
    const QString out = QString::fromUtf8(QUARRIN_TEST_OUTPUT);
    // QImage::save() creates no folders, so the path is made first; mkpath() also succeeds when it
    // already exists.
    QDir().mkpath(out);
    EXPECT_TRUE(image.save(out + QStringLiteral("/analyze_file_select.png")));
    dlg.done(ZEP_IDCANCEL);
}
