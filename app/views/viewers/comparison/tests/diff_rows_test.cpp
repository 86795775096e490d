/*
 * Checks how diff hunks become two panes of equally many display rows, filler rows standing where
 * only the other side has text. The first test takes its hunks from a real diff run and judges the
 * row kinds by the same program's side-by-side output. The others parse hand-written hunk headers,
 * so each expected row can be worked out on paper. Rows must be built from the hunks before
 * mapping, navigation or colours are asked for; navigation combines the hunk list with one pane's
 * built rows.
 */
#include "views/viewers/comparison/diff_rows.h"

#include "tests/support/outside_programs.h"
#include "views/viewers/comparison/tests/diff_corpus.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Row kinds seen here: 0 common, 2 changed, 3 deleted, 4 filler, and 1 for a line only the right
// side has. In a changed hunk with unequal sides the surplus lines keep kind 2 while facing a
// filler, so '<' and '>' accept two kinds on the text side.
TEST(DiffRows, KindsFollowDiffsSideBySideGutter) {
    SetDiffProgram(outside::Path("diff"));
    difftest::TempFolder tmp;
    std::vector<std::pair<std::string, std::string>> pairs = {
        {difftest::Fixture("cmd.c"), difftest::Fixture("cmd_edited.c")},
        {difftest::Fixture("zp_program_old.cpp"), difftest::Fixture("zp_program_new.cpp")},
    };
    for (const auto& m : difftest::MutatedCopies(tmp.path, 60)) pairs.emplace_back(difftest::Fixture("cmd.c"), m);
    std::size_t rows = 0, changedRows = 0;
    for (const auto& [a, b] : pairs) {
        DiffLinesArray hunks;
        std::string error;
        hunks.RunDiff(a, b, error, false);
        DiffRows left, right;
        // The line count is needed because hunks say nothing about the common lines after the last
        // one.
        left.Build(hunks, 0, int(difftest::ReadLines(a).size()));
        right.Build(hunks, 1, int(difftest::ReadLines(b).size()));
        // Width 401 puts the marker at index 200. -t pads with spaces instead of tabs, without
        // which that index would not be the gutter column.
        std::istringstream side(outside::Run({"diff", "--text", "-y", "-t", "-W", "401", "--", a, b}).out);
        std::vector<char> gutter;
        // A row too short to reach the gutter has no marker and counts as common.
        for (std::string line; std::getline(side, line);) gutter.push_back(line.size() > 200 ? line[200] : ' ');
        // Fatal, since the loop below indexes both panes by the gutter's row number.
        ASSERT_EQ(left.DisplayLineCount(), int(gutter.size())) << b;
        ASSERT_EQ(right.DisplayLineCount(), int(gutter.size())) << b;
        for (int r = 0; r < int(gutter.size()); ++r) {
            const int k1 = left.Kind(r), k2 = right.Kind(r);
            switch (gutter[std::size_t(r)]) {
                case ' ': EXPECT_TRUE(k1 == 0 && k2 == 0) << b << " row " << r; break;
                case '|': EXPECT_TRUE(k1 == 2 && k2 == 2) << b << " row " << r; break;
                case '<': EXPECT_TRUE((k1 == 2 || k1 == 3) && k2 == 4) << b << " row " << r; break;
                case '>': EXPECT_TRUE(k1 == 4 && (k2 == 1 || k2 == 2)) << b << " row " << r; break;
                // a last line without its line feed on one side
                case '\\':
                case '/': EXPECT_TRUE(k1 == 2 && k2 == 2) << b << " row " << r; break;
                default: ADD_FAILURE() << "gutter " << gutter[std::size_t(r)];
            }
            changedRows += k1 != 0 || k2 != 0;
        }
        rows += gutter.size();
        EXPECT_EQ(left.DisplayLineCount() - left.FillerCount(), left.LineCount());
    }
    SetDiffProgram("/usr/bin/diff");
    // Floors that keep the test from passing on nearly empty input.
    EXPECT_GT(rows, 5000u);
    EXPECT_GT(changedRows, 200u);
}

TEST(DiffRows, ThreeDeletedLinesFaceFillers) {
    // Lines 3..5 (0-based 2..4) of 20 deleted: "3,5d2".
    const std::vector<DiffLines> hunks = {DiffLines("3,5d2")};
    DiffRows left, right;
    left.Build(hunks, 0, 20);
    right.Build(hunks, 1, 17);
    for (int r = 2; r <= 4; ++r) {
        EXPECT_EQ(left.Kind(r), kRowDeleted);
        EXPECT_EQ(right.Kind(r), kRowFiller);
    }
    EXPECT_EQ(right.FillerCount(), 3);
    EXPECT_EQ(right.TextLineToDisplayLine(10), 13);
    EXPECT_EQ(right.DisplayLineToTextLine(13), 10);
}

TEST(DiffRows, LineMappings) {
    // Right pane of "3,5d2" over 17 lines: segments (0,0,2) and (2,5,15).
    const std::vector<DiffLines> hunks = {DiffLines("3,5d2")};
    DiffRows right;
    right.Build(hunks, 1, 17);
    struct Case {
        int text, display;
    } toDisplay[] = {{0, 0}, {1, 1}, {2, 5}, {16, 19}, {17, 20}, {40, 20}, {-1, -1}};
    for (const Case& c : toDisplay) EXPECT_EQ(right.TextLineToDisplayLine(c.text), c.display) << c.text;
    // Filler rows 2..4 answer with the text line that follows them, 2. Rows outside 0..19 give 0,
    // so the mapping is no exact inverse at the edges.
    struct Back {
        int display, text;
    } toText[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {19, 16}, {20, 0}, {-1, 0}};
    for (const Back& c : toText) EXPECT_EQ(right.DisplayLineToTextLine(c.display), c.text) << c.display;
    DiffRows none;
    EXPECT_EQ(none.TextLineToDisplayLine(3), 0);
    EXPECT_EQ(none.DisplayLineToTextLine(3), 0);
}

TEST(DiffRows, NavigationOverFourHunks) {
    // 30 lines; hunks at left lines 2, 8..9 (changed), after 14 (added 2), 20 (deleted).
    const std::vector<DiffLines> hunks = {DiffLines("3c3"), DiffLines("9,10c9,10"), DiffLines("15a16,17"),
                                          DiffLines("21d22")};
    DiffRows left;
    left.Build(hunks, 0, 30);
    int f = 0, l = 0;
    left.HunkRows(hunks[2], f, l);
    EXPECT_EQ(f, 15);
    EXPECT_EQ(l, 16);
    EXPECT_EQ(left.Kind(15), kRowFiller);
    // With current -1 the position decides. Next and Previous then include a hunk under the
    // position, while the CanGoTo checks for them look strictly beyond it: at row 22 Next gives 3
    // although CanGoToNext is false. With a current hunk they step by one and stop at the ends.
    struct Case {
        int current, position;
        bool next, previous, cur;
        int goNext, goPrevious, goCurrent;
    } cases[] = {
        {-1, 0, true, false, false, 0, -1, 0},      // above everything
        {-1, 2, true, false, true, 0, 0, 0},        // on the first difference
        {-1, 12, true, true, false, 2, 1, 0},       // between the second and the third
        {-1, 22, false, true, true, 3, 3, 0},       // on the last one's row (20 + 2 fillers)
        {-1, 31, false, true, false, -1, 3, 0},     // below everything
        {1, 12, true, true, true, 2, 0, 1},         // with a current difference
        {3, 22, false, true, true, 3, 2, 3},        // the last stays the last
        {0, 2, true, false, true, 1, 0, 0},         // the first stays the first
    };
    for (const Case& c : cases) {
        // One object answers all six calls, so Next and Previous must leave current alone: in the
        // row {1, 12} Next gives 2 and Previous still gives 0.
        DiffNavigation nav(hunks, left);
        nav.current = c.current;
        nav.position = c.position;
        EXPECT_EQ(nav.CanGoToNext(), c.next) << c.current << "/" << c.position;
        EXPECT_EQ(nav.CanGoToPrevious(), c.previous) << c.current << "/" << c.position;
        EXPECT_EQ(nav.CanGoToCurrent(), c.cur) << c.current << "/" << c.position;
        EXPECT_EQ(nav.Next(), c.goNext) << c.current << "/" << c.position;
        EXPECT_EQ(nav.Previous(), c.goPrevious) << c.current << "/" << c.position;
        EXPECT_EQ(nav.Current(), c.goCurrent) << c.current << "/" << c.position;
    }
    const std::vector<DiffLines> empty;
    DiffNavigation nav(empty, left);
    EXPECT_FALSE(nav.CanGoToNext() || nav.CanGoToPrevious() || nav.CanGoToCurrent());
    EXPECT_EQ(nav.Next(), -1);
    EXPECT_EQ(nav.First(), -1);
}

TEST(DiffRows, OverviewColours) {
    const std::vector<DiffLines> hunks = {DiffLines("2c2,3")};
    DiffRows left;
    left.Build(hunks, 0, 4);
    EXPECT_EQ(left.OverviewColor(1, true, 7), 0x004E70F8u);
    EXPECT_EQ(left.OverviewColor(1, false, 7), 0x00529BE4u);
    EXPECT_EQ(left.OverviewColor(2, true, 7), 0x00C0C0F0u);
    EXPECT_EQ(left.OverviewColor(2, false, 7), 0x00C0C0C0u);
    EXPECT_EQ(left.OverviewColor(0, false, 7), 7u);
}

}  // namespace
