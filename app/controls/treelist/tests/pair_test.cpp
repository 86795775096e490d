// Two panes showing the same rows, mirrored in synchronised mode.
#include "controls/treelist/treelist_pair.h"
#include "widget_fixture.h"

namespace treelist::test {
namespace {

// Both panes report to the one parent of the base fixture. The tests use fixed handles that count
// up from 1 in each pane: the roots are 1, 12 and 23, and the children of the third root are 24 to
// 33.
class PairTest : public TreeListTest {
protected:
    void SetUp() override {
        App();
        for (int i = 0; i < 2; ++i) {
            panes[i] = std::make_unique<TreeListWidget>(&parent, TVS_HASBUTTONS | TVS_LINESATROOT);
            panes[i]->resize(300, 120);
            panes[i]->show();
            ctrls[i].Attach(panes[i]->Core(), panes[i].get());
        }
    }
    // The same tree in both panes: 3 roots with 10 children each.
    void Fill(int count = 2) {
        // A count of 1 fills the first pane only, for the test that runs without a second one.
        for (int i = 0; i < count; ++i) {
            for (int r = 0; r < 3; ++r) {
                HTREEITEM root = ctrls[i].InsertItem(u"root");
                for (int c = 0; c < 10; ++c) ctrls[i].InsertItem(u"child", root);
            }
        }
    }
    TreeListData* D(int i) { return panes[size_t(i)]->Core()->Data(); }
    bool Selected(int i, HTREEITEM item) { return ctrls[i].GetItemState(item, TVIS_SELECTED, 0) & TVIS_SELECTED; }

    // Members are destroyed in reverse order, so the pair goes first, then the controls, and the
    // widgets they point to go last.
    std::unique_ptr<TreeListWidget> panes[2];
    CTreeListCtrl ctrls[2];
    TreeListPair pair;
};

TEST_F(PairTest, WithoutSecondPaneNothingIsMirrored) {
    Fill(1);
    // Synchronised mode is requested, but with a null second control no partner gets linked.
    pair.Attach(&ctrls[0], nullptr, 7, true);
    EXPECT_EQ(TreeListGetPartner(panes[0]->Core()), nullptr);
    // In SelectionAndDeselection the same false picks the second pane; with one pane attached the
    // call lands on that pane.
    pair.SelectItem(1, false);
    EXPECT_EQ(pair.GetSelectedItem(), 1u);
    EXPECT_EQ(D(0)->caretItem, 1u);
    pair.ExpandItem(1);
    EXPECT_TRUE(ctrls[0].GetItemState(1, TVIS_EXPANDED, 0) & TVIS_EXPANDED);
}

TEST_F(PairTest, SyncOnCollapsesAndScrollsToTheCaret) {
    Fill();
    pair.Attach(&ctrls[0], &ctrls[1], 8, false);
    for (int i = 0; i < 2; ++i) ctrls[i].ExpandAll(TVI_ROOT);
    // Root 23 is followed by children 24 and 25, so the caret sits on a row that the collapse will
    // hide.
    ctrls[0].SelectItem(25);  // a child of the third root
    panes[0]->Send(TVM_ENSUREVISIBLE, 0, 25);
    pair.SetSyncMode(true);
    // Item 12, the second root, was open in both panes and stands for all the collapsed roots.
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(ctrls[i].GetItemState(12, TVIS_EXPANDED, 0) & TVIS_EXPANDED);
    // The caret went up to a visible row; the active pane shows it.
    uint32_t caretRow = uint32_t(panes[0]->Send(TLM_GETITEMROW, 0, LPARAM(D(0)->caretItem)));
    // The row must fall in the half-open range of whole rows that starts at firstRow; a partly
    // shown last row would not count.
    EXPECT_GE(caretRow, D(0)->firstRow);
    EXPECT_LT(caretRow, D(0)->firstRow + D(0)->wholeRows);
}

TEST_F(PairTest, SelectionAndDeselection) {
    Fill();
    pair.Attach(&ctrls[0], &ctrls[1], 9, false);
    // The mode is still off, so the selection reaches the second pane and is not copied to the
    // first.
    pair.SelectItem(12, false);
    EXPECT_TRUE(Selected(1, 12));
    EXPECT_FALSE(Selected(0, 12));
    pair.SetSyncMode(true);
    ctrls[0].SelectItem(1);
    ctrls[1].SelectItem(23);
    // One call has to clear both panes, although different items were selected through each
    // control.
    pair.DeselectItems(0, true);
    for (int i = 0; i < 2; ++i) {
        EXPECT_FALSE(Selected(i, 1));
        EXPECT_FALSE(Selected(i, 23));
    }
}

TEST_F(PairTest, ScrollsKeysAndClicksReachThePartner) {
    Fill();
    pair.Attach(&ctrls[0], &ctrls[1], 10, true);
    for (int i = 0; i < 2; ++i) ctrls[i].ExpandAll(TVI_ROOT);
    // Code 1 is a line down, so two messages move the first row from 0 to 2, and the partner has
    // to follow.
    panes[0]->Send(WM_VSCROLL, 1);
    panes[0]->Send(WM_VSCROLL, 1);
    EXPECT_EQ(D(0)->firstRow, 2u);
    EXPECT_EQ(D(1)->firstRow, 2u);
    // Both carets start on the same item, so a difference after the key press can only come from
    // the key.
    ctrls[0].SelectItem(1);
    ctrls[1].SelectItem(1);
    QTest::keyClick(panes[0].get(), Qt::Key_Down);
    EXPECT_EQ(D(0)->caretItem, D(1)->caretItem);
    // Equal carets alone would also pass if neither pane had moved.
    EXPECT_NE(D(1)->caretItem, 1u);
    panes[1]->Send(WM_HSCROLL, 1);
    // Aims 3 px into the fourth visible row, below the header.
    QPoint p(60, int(D(0)->headerHeight) + 3 * int(D(0)->rowHeight) + 3);
    QTest::mouseClick(panes[0]->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    EXPECT_EQ(D(1)->hOffset, 0);
    EXPECT_EQ(D(0)->caretItem, D(1)->caretItem);
    // The click went to the first pane, so that pane is the active one afterwards.
    EXPECT_EQ(panes[1]->Send(TLM_ISACTIVEPANE), 0);
    EXPECT_EQ(panes[0]->Send(TLM_ISACTIVEPANE), 1);
}

// Views open and close their pairs in the same slots: a new pair starts with
// its first pane active whatever pane was active in the one before.
TEST_F(PairTest, ANewPairInASlotStartsWithItsFirstPaneActive) {
    pair.Attach(&ctrls[0], &ctrls[1], 11, true);
    TreeListActivatePane(panes[1]->Core());
    ASSERT_EQ(panes[1]->Send(TLM_ISACTIVEPANE), 1);
    pair.SetSyncMode(false);
    EXPECT_EQ(panes[1]->Send(TLM_ISACTIVEPANE), 1) << "the same panes linked again keep their active pane";
    for (int i = 0; i < 2; ++i) {
        // The control lets go of the old core before the assignment below destroys the widget that
        // owns it.
        ctrls[i].Attach(nullptr, nullptr);
        panes[i] = std::make_unique<TreeListWidget>(&parent, TVS_HASBUTTONS | TVS_LINESATROOT);
        ctrls[i].Attach(panes[i]->Core(), panes[i].get());
    }
    // A second pair object takes the same number 11 and the same controls, which now hold new
    // panes. The second pane was active under that number before, and this must not carry over.
    TreeListPair next;
    next.Attach(&ctrls[0], &ctrls[1], 11, true);
    EXPECT_EQ(panes[0]->Send(TLM_ISACTIVEPANE), 1);
    EXPECT_EQ(panes[1]->Send(TLM_ISACTIVEPANE), 0);
    EXPECT_EQ(next.ActivePane(), &ctrls[0]);
}

}  // namespace
}  // namespace treelist::test
