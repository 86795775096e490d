/*
 * Turns row facts into cell texts and colours, and count pairs into table and summary texts, and
 * compares the results with expected values. Row supplies the facts of a plain row, a test changes
 * a few fields and ComputeRowCells gives the cells: two texts in an analysis, five in a
 * comparison. The row cases reuse one RowFacts within a block and copy it into each case, so a
 * case inherits the fields set before it, and moving one changes what it tests.
 */
#include "views/call_stack/report_cells.h"

#include "views/call_stack/review_file.h"

#include <gtest/gtest.h>

namespace {

// Distinct colours, so that a wrong pick shows.
TreeColours Colours() {
    TreeColours c;
    c.normal = 0x000000;
    c.changed = 0x0000FF;
    c.added = 0x00FF00;
    c.deleted = 0xFF0000;
    c.focus = 0x00D7FF;
    return c;
}

// Both source texts are set even for an analysis, which must show only the first. Handle 3 keeps
// the row clear of handle 1, which is treated apart in a callees list.
RowFacts Row(int kind, bool comparison) {
    RowFacts r;
    r.kind = kind;
    r.comparison = comparison;
    r.name = "name";
    r.itemHandle = 3;
    r.source1 = "12:/s/a.c";
    r.source2 = "14:/s/a.c";
    return r;
}

TEST(ReportCells, RowsToCells) {
    const TreeColours c = Colours();
    struct Case {
        const char* what;
        RowFacts row;
        std::vector<QString> texts;
        std::uint32_t colour;
    };
    std::vector<Case> cases;
    cases.push_back({"added element", Row(14, true), {"name", "追加", "", "12:/s/a.c", "14:/s/a.c"}, c.added});
    cases.push_back({"analysis: name and source", Row(6, false), {"name", "12:/s/a.c"}, c.changed});
    {
        RowFacts r = Row(0, false);
        r.nodeFlags = 0x800;
        cases.push_back({"recursive, analysis", r, {"<Rc> name", "12:/s/a.c"}, c.normal});
        // The flag for a recursive row depends on the mode: 0x800 counts in an analysis and 0x1000
        // in a comparison.
        r.comparison = true;
        cases.push_back({"0x800 is not recursive in comparison", r, {"name", "", "", "12:/s/a.c", "14:/s/a.c"},
                         c.normal});
        r.nodeFlags = 0x1000;
        cases.push_back({"0x1000 in comparison", r, {"<Rc> name", "", "", "12:/s/a.c", "14:/s/a.c"}, c.normal});
    }
    {
        RowFacts r = Row(0, false);
        r.callStackMode = true;
        r.flagWord = 0x48;
        cases.push_back({"TBR function row", r, {"<R><TBR> name", "12:/s/a.c"}, c.normal});
        r.itemHandle = 1;
        r.callersDirection = false;
        cases.push_back({"item 1 of a callees list has no TBR", r, {"<R> name", "12:/s/a.c"}, c.normal});
        r.flagWord = 0x40;
        // The direction stays callees from here on; handle 2 shows that such a list still marks an
        // item other than the first with TBR.
        r.itemHandle = 2;
        cases.push_back({"TBR without access", r, {"<TBR> name", "12:/s/a.c"}, c.normal});
        r.flagWord = 0x21;
        cases.push_back({"Rf wins", r, {"<Rf> name", "12:/s/a.c"}, c.normal});
    }
    {
        RowFacts r = Row(8, false);
        r.callStackMode = true;
        r.accessKind = 2;
        cases.push_back({"member written", r, {"<W> name", "12:/s/a.c"}, c.normal});
        r.kind = 20;
        // Without a symbol a fixed text replaces the name; accessKind is still 2 but no longer
        // adds <W>.
        r.symbolId = 0;
        cases.push_back({"TBR link without a symbol", r, {"calTBR", "12:/s/a.c"}, c.normal});
        r.symbolId = 5;
        cases.push_back({"TBR link", r, {"set name", "12:/s/a.c"}, c.normal});
    }
    // 0x32000 includes 0x2000 and gives the same text as that flag alone. Only the lost impact
    // changes the colour; in each case the TBR label follows after a comma.
    for (auto [flags, impact] : {std::pair{0x32000u, "影響消滅"}, {0x2000u, "影響消滅"}, {0x4000u, "未検出→出現"},
                                 {0x8000u, "影響出現"}}) {
        RowFacts r = Row(0, true);
        r.nodeFlags = flags;
        r.tbrLabel = "setTBR(変更)";
        const std::uint32_t colour = QString::fromUtf8(impact) == "影響消滅" ? c.deleted : c.normal;
        cases.push_back({"impact by node flags", r,
                         {"name", "", QString::fromUtf8(impact) + ",setTBR(変更)", "12:/s/a.c", "14:/s/a.c"}, colour});
    }
    {
        RowFacts r = Row(9, true);
        r.nodeFlags = 0x100;
        cases.push_back({"outside the filter first", r, {"name", "絞り込み外", "", "12:/s/a.c", "14:/s/a.c"},
                         c.outsideFilter});
        r.nodeFlags = 0;
        r.callStackMode = true;
        r.callersDirection = false;
        // The change text comes from the row kind and the impact text from the impact facts: 115
        // alone reads as appeared, but a lost ancestor overrides it.
        r.memberImpact = 115;
        cases.push_back({"member appeared in build 2", r, {"name", "削除", "影響出現", "12:/s/a.c", "14:/s/a.c"},
                         c.deleted});
        r.ancestorLost = true;
        cases.push_back({"an ancestor lost", r, {"name", "削除", "影響消滅", "12:/s/a.c", "14:/s/a.c"}, c.deleted});
        r.kind = 10;
        r.ancestorLost = false;
        // Kind 10 is an added row, yet the lost link gives it the deleted colour.
        r.linkImpact = 114;
        cases.push_back({"link lost recolours", r, {"name", "追加", "影響消滅", "12:/s/a.c", "14:/s/a.c"}, c.deleted});
    }
    for (const Case& k : cases) {
        const RowCells cells = ComputeRowCells(k.row, c);
        EXPECT_EQ(cells.texts, k.texts) << k.what;
        ASSERT_EQ(cells.colours.size(), cells.texts.size()) << k.what;
        for (std::uint32_t got : cells.colours) EXPECT_EQ(got, k.colour) << k.what;
        EXPECT_FALSE(cells.cell0Background) << k.what;
    }
}

TEST(ReportCells, ShownRowsAndMarks) {
    const TreeColours c = Colours();
    RowFacts r = Row(6, true);
    r.shown = true;
    RowCells cells = ComputeRowCells(r, c);
    ASSERT_TRUE(cells.cell0Background);
    EXPECT_EQ(*cells.cell0Background, c.focus);
    EXPECT_EQ(cells.colours[0], c.focus ^ 0xFFFFFFu);  // inverted in cell 0 only
    for (size_t i = 1; i < cells.colours.size(); ++i) EXPECT_EQ(cells.colours[i], c.changed);
    r.kind = 0;  // no change text: the text keeps its colour
    EXPECT_EQ(ComputeRowCells(r, c).colours[0], c.normal);
    r.kind = 8;  // members are never shown rows
    EXPECT_FALSE(ComputeRowCells(r, c).cell0Background);

    const ReviewMark mark{4, true, "memo"};
    r.mark = &mark;
    cells = ComputeRowCells(r, c);
    EXPECT_EQ(cells.checked, true);
    EXPECT_EQ(cells.memo, QString("memo"));
    EXPECT_FALSE(ComputeRowCells(Row(0, false), c).memo);
}

TEST(ReportCells, ColourTexts) {
    // The low byte is written first: 0x3CB371 becomes 71, B3, 3C.
    EXPECT_EQ(ColourText(0x3CB371), "71B33C");
    EXPECT_EQ(ColourText(0x0000FF), "FF0000");
    EXPECT_EQ(ColourText(0xFFFFFF ^ 0x00D7FF), "0028FF");
}

TEST(ReportCells, CountGroups) {
    // 72 has no group although 71 and 73 do, so the kinds cannot be tested as one range.
    const std::pair<unsigned, int> cases[] = {{66, 3}, {79, 3}, {80, 3}, {67, 4}, {81, 4}, {68, 5}, {69, 5},
                                              {70, 5}, {71, 5}, {75, 5}, {76, 5}, {73, 8}, {74, 8}, {82, 8},
                                              {83, 8}, {14, -1}, {19, -1}, {72, -1}};
    for (auto [kind, group] : cases) EXPECT_EQ(CountGroupOfKind(kind), group) << kind;
}

TEST(ReportCells, CountAndSummaryTexts) {
    EXPECT_EQ(CountTableRows(false).size(), 5u);
    EXPECT_EQ(CountTableRows(true).size(), 7u);
    EXPECT_EQ(FullSummaryRows(false).size(), 6u);
    EXPECT_EQ(FullSummaryRows(true).size(), 7u);
    // Labels 118 and 391 are left out when there is no comparison.
    for (const CountRow& r : CountTableRows(false)) EXPECT_TRUE(r.label != 118 && r.label != 391);

    struct Case {
        bool comparison;
        unsigned label;
        CountPair count, total;
        const char* table;
        const char* part;
        const char* full;
    };
    // A single build shows count/total with the rate, 5/8 = 62.50%, and a total of 0 gives 0.00%
    // rather than a division by zero. A comparison puts the second build first, 3/4, and the first
    // in brackets. Label 391 shows the second count alone, without a rate, and label 119 has one
    // total in the full summary. The table cell adds line breaks to the rates that the part
    // summary leaves out.
    const Case cases[] = {
        {false, 9027, {5, 0}, {0, 0}, "5/0(0.00%)\n", "5/0(0.00%)", "0"},
        {false, 9027, {5, 0}, {8, 0}, "5/8(62.50%)\n", "5/8(62.50%)", "8"},
        {false, 252, {0, 0}, {8, 0}, "0/8(0.00%)\n", "0/8(0.00%)", "8"},
        {true, 9027, {5, 3}, {8, 4}, "3/4(75.00%)　[5/8(62.50%)\n]", "3/4(75.00%) [5/8(62.50%)]", "4　[8]"},
        {true, 391, {2, 7}, {9, 9}, "7", "7", "9　[9]"},
        {true, 119, {2, 6}, {9, 6}, "6/6(100.00%)　[2/9(22.22%)\n]", "6/6(100.00%) [2/9(22.22%)]", "6"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CountTableCell(c.comparison, c.label, c.count, c.total), QString::fromUtf8(c.table)) << c.label;
        EXPECT_EQ(PartSummaryCell(c.comparison, c.label, c.count, c.total), QString::fromUtf8(c.part)) << c.label;
        EXPECT_EQ(FullSummaryCell(c.comparison, c.label, c.total), QString::fromUtf8(c.full)) << c.label;
    }
}

}  // namespace
