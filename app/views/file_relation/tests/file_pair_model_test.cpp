// The file pair pane's model on a small pair made by hand: row order, the
// column layout with fixed text metrics, hit tests, marks, stepping, drops
// and the header texts.
#include "fake_pair.h"

TEST_F(FakePair, RowOrderAndFirstMarksOfBothColumns) {
    struct Case {
        bool incoming;
        int sourceColumn;
        V column0, column1, marked0, marked1;
    } cases[] = {
        // Source column 0: callee groups, then caller-only functions and
        // variables; the other column: caller groups' functions, variables, callees.
        {true, 0, {"beta", "alpha", "gvar", "zeta", "yvar"}, {"cfun", "bfun", "afun", "bvar"}, {"beta"}, {"cfun"}},
        {false, 0, {"beta", "alpha", "gvar", "zeta", "yvar"}, {"cfun", "bfun", "afun", "bvar"}, {"beta"}, {"bfun"}},
        // Source column 1: file 2 puts its callers (bfun, cfun) first; file 1
        // its caller functions (beta), then variables (gvar), then callees (alpha).
        {true, 1, {"beta", "gvar", "alpha", "zeta", "yvar"}, {"bfun", "cfun", "afun", "bvar"}, {"beta"}, {"cfun"}},
    };
    for (const Case& c : cases) {
        m.selection.sourceColumn = c.sourceColumn;
        Build(c.incoming);
        EXPECT_EQ(Order(0), c.column0) << c.incoming << c.sourceColumn;
        EXPECT_EQ(Order(1), c.column1) << c.incoming << c.sourceColumn;
        EXPECT_EQ(Marked(0), c.marked0);
        EXPECT_EQ(Marked(1), c.marked1);
    }
}

TEST_F(FakePair, ColumnsFollowTheFirstFileKeyAndLinkAcross) {
    m.selection.fileKey[0] = 2;
    m.selection.fileKey[1] = 1;
    Build();
    EXPECT_EQ(m.columnFileKey[0], 2u);
    EXPECT_EQ(m.columnKey[0], kPair + 2);
    EXPECT_NE(m.columns[0]->FindNode(b1), nullptr);
    // The copies link the two columns again: alpha calls bfun.
    EXPECT_NE(R(a1)->FindCalleeLink(R(b1)), nullptr);
    EXPECT_NE(R(b1)->FindCallerLink(R(a1)), nullptr);
    // The graphs of the table are not the pane's.
    EXPECT_EQ(f1.FindNode(a1)->callees.size(), 0u);
}

TEST_F(FakePair, ColumnLayoutWithFixedMetrics) {
    Build();
    const int w = static_cast<int>((800 - 170) * 0.5f);
    CGraphNode* box0 = m.ColumnBoxOf(0);
    CGraphNode* box1 = m.ColumnBoxOf(1);
    EXPECT_EQ(box0->x, 10);
    EXPECT_EQ(box1->x, 10 + w + 150);
    EXPECT_EQ(box0->y, 10);
    EXPECT_EQ(box0->width, w);
    int y = 42;
    for (CGraphNode* r : m.rows[0]) {
        EXPECT_EQ(r->x, 30);
        EXPECT_EQ(r->y, y);
        EXPECT_EQ(r->width, w - 40);
        EXPECT_EQ(r->height, 20);  // one line
        y += 22;
    }
    EXPECT_EQ(box0->height, y);
    EXPECT_EQ(m.canvasHeight, y + 20);

    // Narrow: 100-pixel boxes on a canvas of 370; a name that wraps makes a taller row.
    names[a1] = "a name long enough to wrap";
    names[a2] = "b";
    m.SetClientWidth(300);
    m.LayoutNodeColumns(measure);
    EXPECT_EQ(m.canvasWidth, 370);
    EXPECT_EQ(box0->width, 100);
    EXPECT_EQ(box1->x, 260);
    const int perLine = (100 - 40 - 36) / 7;
    const int lines = (names[a1].size() + perLine - 1) / perLine;
    EXPECT_EQ(R(a1)->height, lines * 15 + 1);
    EXPECT_EQ(R(a2)->height, 20);
}

TEST_F(FakePair, EmptyColumnsGiveTheHeaderBoxOnly) {
    f1.Clear();
    f2.Clear();
    Build();
    for (int c : {0, 1}) {
        EXPECT_EQ(m.ColumnBoxOf(c)->y, 10);
        EXPECT_EQ(m.ColumnBoxOf(c)->height, 42);
    }
    EXPECT_EQ(m.canvasHeight, 62);
}

TEST_F(FakePair, HitTestEdges) {
    Build();
    const CGraphNode* box0 = m.ColumnBoxOf(0);
    CGraphNode* first = m.rows[0][0];
    struct Case {
        int x, y;
        bool strict;
        const CGraphNode* box;
        const CGraphNode* row;
    } cases[] = {
        {first->x, first->y, false, box0, first},
        {first->x, first->y, true, box0, nullptr},  // strict: the top edge misses
        {first->x + first->width, first->y + first->height, false, box0, first},
        {first->x + first->width + 1, first->y + first->height + 1, false, box0, first},
        {first->x + first->width + 2, first->y, false, box0, nullptr},
        {box0->x + box0->width + 1, box0->y + box0->height + 1, false, box0, nullptr},
        {box0->x + box0->width + 2, 20, false, nullptr, nullptr},
        {5, 5, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        CGraphNode* box = reinterpret_cast<CGraphNode*>(1);
        EXPECT_EQ(m.HitTestRow(c.x, c.y, &box, c.strict), c.row) << c.x << "," << c.y;
        EXPECT_EQ(box, c.box) << c.x << "," << c.y;
    }
}

TEST_F(FakePair, PressesMarkRelatedRows) {
    Build(false);
    // An unrelated row of the current column is marked alone.
    EXPECT_TRUE(m.PressRow(R(a3), false));
    EXPECT_EQ(Marked(0), V{"zeta"});
    EXPECT_EQ(Marked(1), V{});
    EXPECT_EQ(syncs, 1);
    // Without marks a row of the other column marks nothing.
    m.ClearSelection();
    syncs = 0;
    EXPECT_FALSE(m.PressRow(R(b1), false));
    EXPECT_EQ(Marked(0), V{});
    EXPECT_EQ(Marked(1), V{});
    EXPECT_EQ(syncs, 0);
    // alpha calls cfun and bfun: the first in cfun's column order.
    EXPECT_TRUE(m.PressRow(R(a1), false));
    EXPECT_EQ(Marked(0), V{"alpha"});
    EXPECT_EQ(Marked(1), V{"cfun"});
    // A row of the other column with marks: it and its marked caller.
    EXPECT_TRUE(m.PressRow(R(b1), false));
    EXPECT_EQ(Marked(0), V{"alpha"});
    EXPECT_EQ(Marked(1), V{"bfun"});
    EXPECT_EQ(syncs, 2);
    // Shift extends: beta with bfun (already marked).
    EXPECT_TRUE(m.PressRow(R(a2), true));
    EXPECT_EQ(Marked(0), (V{"alpha", "beta"}));
    EXPECT_EQ(Marked(1), V{"bfun"});
    // Shift on an unrelated row of the current column changes nothing.
    EXPECT_FALSE(m.PressRow(R(a4), true));
    EXPECT_EQ(Marked(0), (V{"alpha", "beta"}));
}

TEST_F(FakePair, ShiftPressOnAMarkedRowKeepsRowsStillRelated) {
    Build(false);
    m.ClearSelection();
    m.PressRow(R(a1), false);  // alpha, cfun
    m.PressRow(R(a2), true);   // + beta, bfun
    ASSERT_EQ(Marked(0), (V{"alpha", "beta"}));
    ASSERT_EQ(Marked(1), (V{"cfun", "bfun"}));
    syncs = 0;
    EXPECT_TRUE(m.PressRow(R(a1), true));
    // cfun was alpha's only; beta still calls bfun.
    EXPECT_EQ(Marked(0), V{"beta"});
    EXPECT_EQ(Marked(1), V{"bfun"});
    EXPECT_FALSE(R(b2)->flags & FilePairModel::kMarked);
    EXPECT_FALSE(R(a1)->flags & FilePairModel::kMarked);
    EXPECT_EQ(syncs, 1);
}

TEST_F(FakePair, StepsWrapAmongTheCandidates) {
    Build(false);
    // A marked row is the first choice: the first marks (beta, bfun) would give bfun.
    m.PressRow(R(a1), false);
    EXPECT_EQ(Marked(1), V{"bfun"});
    m.ClearSelection();
    m.PressRow(R(a1), false);  // candidates cfun, bfun
    struct Step {
        bool forward;
        const char* now;
    } steps[] = {{true, "bfun"}, {true, "cfun"}, {false, "bfun"}, {false, "cfun"}, {false, "bfun"}};
    for (const Step& s : steps) {
        syncs = 0;
        EXPECT_TRUE(m.StepRelatedRow(0, s.forward));
        EXPECT_EQ(Marked(1), V{s.now});
        EXPECT_EQ(names[m.current[1]->key], s.now);
        EXPECT_EQ(Marked(0), V{"alpha"});  // the column's own marks stay
        EXPECT_EQ(syncs, 1);
    }
    // Pressing the marked current row steps forward too.
    EXPECT_TRUE(m.PressRow(R(a1), false));
    EXPECT_EQ(Marked(1), V{"cfun"});
    // No current row, or no candidate: nothing.
    m.PressRow(R(a3), false);
    EXPECT_FALSE(m.StepRelatedRow(0, true));
    EXPECT_FALSE(m.StepRelatedRow(1, true));
}

TEST_F(FakePair, DropsReorderAndSetTheMovedFlag) {
    Build();
    ASSERT_EQ(Order(0), (V{"beta", "alpha", "gvar", "zeta", "yvar"}));
    struct Case {
        std::uint64_t row;
        int y;  // the dragged row's new top
        V order;
    } cases[] = {
        {a4, 30, {"yvar", "beta", "alpha", "gvar", "zeta"}},   // above the first row
        {a2, 200, {"alpha", "gvar", "zeta", "yvar", "beta"}},  // below the last row
        {a3, 64, {"beta", "alpha", "gvar", "zeta", "yvar"}},   // a gap: back in place
        {a4, 50, {"beta", "yvar", "alpha", "gvar", "zeta"}},   // on beta: right after it
    };
    for (const Case& c : cases) {
        Build();
        m.movedRows = false;
        R(c.row)->y = c.y;
        m.DropRow(R(c.row), measure);
        EXPECT_EQ(Order(0), c.order) << names[c.row].toStdString();
        EXPECT_TRUE(m.movedRows);
        int y = 42;
        for (CGraphNode* r : m.rows[0]) {  // laid out again
            EXPECT_EQ(r->y, y);
            y += 22;
        }
    }
}

TEST_F(FakePair, OtherBoxBecomesCurrentAndMarksGo) {
    Build();
    ASSERT_FALSE(m.highlights[0].empty());
    EXPECT_FALSE(m.MakeBoxCurrent(m.ColumnBoxOf(0)));
    EXPECT_EQ(syncs, 0);
    EXPECT_TRUE(m.MakeBoxCurrent(m.ColumnBoxOf(1)));
    EXPECT_EQ(m.currentFileKey, 2u);
    EXPECT_EQ(m.CurrentColumn(), 1);
    EXPECT_TRUE(m.highlights[0].empty());
    EXPECT_TRUE(m.highlights[1].empty());
    EXPECT_EQ(syncs, 1);
    EXPECT_FALSE(m.SelectFocusNode(7));
    EXPECT_TRUE(m.SelectFocusNode(1));
    EXPECT_EQ(m.CurrentColumn(), 0);
}

TEST_F(FakePair, HeaderTexts) {
    Build();
    struct Case {
        std::uint64_t file;
        bool incoming, namesOnly;
        const char* text;
    } cases[] = {
        {2, true, true, "<<NO_NAME>>  コール数-->:4"},
        {1, true, true, "a.c  <--コール数:3"},
        {1, true, false, "C:\\src\\a.c  <--コール数:3"},
        {1, false, true, "a.c  コール数-->:4"},
        {2, false, true, "<<NO_NAME>>  <--コール数:3"},
    };
    for (const Case& c : cases) {
        m.incoming = c.incoming;
        m.fileNamesOnly = c.namesOnly;
        EXPECT_EQ(m.HeaderText(*m.pairGraph->FindNode(c.file)), QString::fromUtf8(c.text));
    }
}
