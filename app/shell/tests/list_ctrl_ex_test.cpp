/*
 * Drives the list controls as live Qt widgets with synthetic keys and mouse presses, then reads
 * back header geometry, the focused column, the current row and the recorded press. A test builds
 * one control on the stack and hands it to Fill, which has to run first because it sets the
 * titles, rows and known widths and waits until the window is exposed. A menu chooser and a clock
 * are injected where a real popup or real time would otherwise decide the outcome, so a test picks
 * a menu answer or lets seconds pass by changing a local variable.
 */
#include "controls/list_ctrl_ex.h"

#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives the columns the widths 60, 70, 80 and so on, all different, so that a later check can tell
// whose width it reads. The return type must be void because ASSERT_TRUE leaves the function with
// a plain return.
template <class List>
void Fill(List& list, const QStringList& titles, const std::vector<QStringList>& rows) {
    list.SetColumns(titles);
    // The list takes ownership of the items, so nothing here deletes them.
    for (const auto& r : rows) list.addTopLevelItem(new QTreeWidgetItem(r));
    for (int c = 0; c < titles.size(); ++c) list.header()->resizeSection(c, 60 + 10 * c);
    list.resize(500, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
}

}  // namespace

TEST(ColumnPicker, HideAndShowKeepPlaceAndWidth) {
    CListCtrl_Column_Picker list;
    Fill(list, {"名前", "種類", "アドレス"}, {{"a", "b", "c"}});
    list.header()->moveSection(2, 0);  // display: 2, 0, 1
    // Column 1 sits at visual place 2 with width 70 when it is hidden; both values are expected
    // back once it is shown again.
    ASSERT_TRUE(list.ShowColumn(1, false));
    EXPECT_FALSE(list.IsColumnVisible(1));
    EXPECT_TRUE(list.header()->isSectionHidden(1));
    EXPECT_FALSE(list.SetColumnWidth(1, 150));
    // A resize that goes straight to the header bypasses SetColumnWidth, yet it must neither open
    // the hidden column nor replace its remembered width: 70 comes back, not 150.
    list.header()->resizeSection(1, 150);  // as a drag on its divider would
    EXPECT_EQ(list.header()->sectionSize(1), 0);
    ASSERT_TRUE(list.ShowColumn(1, true));
    EXPECT_EQ(list.header()->sectionSize(1), 70);
    EXPECT_EQ(list.header()->visualIndex(1), 2);
    // The last visible column stays.
    ASSERT_TRUE(list.ShowColumn(0, false));
    ASSERT_TRUE(list.ShowColumn(2, false));
    // Columns 0 and 2 are hidden by now, so column 1 is the last one left and the request is
    // refused.
    EXPECT_FALSE(list.ShowColumn(1, false));
    EXPECT_TRUE(list.IsColumnVisible(1));
    EXPECT_TRUE(ShowListColumn(&list, 0, true));
}

TEST(ColumnPicker, HeaderMenuListsColumnsAfterTheFirst) {
    CListCtrl_Column_Picker list;
    // The first title and the blank second one are both missing from the expected menu, which
    // leaves logical columns 2 and 3.
    Fill(list, {"名前", " ", "種類", "型"}, {{"a", "b", "c", "d"}});
    list.ShowColumn(3, false);
    QStringList texts;
    std::vector<bool> ticks;
    // The answer is a logical column number, not a menu row: 3 brings back the column hidden above
    // although the menu has two entries.
    int answer = 3;
    list.SetMenuChooser([&](QMenu* menu) {
        texts.clear();
        ticks.clear();
        for (QAction* a : menu->actions()) {
            texts << a->text();
            ticks.push_back(a->isChecked());
        }
        return answer;
    });
    list.ShowHeaderMenu(QPoint(5, 5));
    EXPECT_EQ(texts, QStringList({"種類", "型"}));
    EXPECT_EQ(ticks, (std::vector<bool>{true, false}));
    EXPECT_TRUE(list.IsColumnVisible(3));
    texts.clear();
    // The list is 300 high, so y = 500 misses the header; the chooser is not called and the
    // cleared texts stay empty.
    list.ShowHeaderMenu(QPoint(5, 500));  // outside the header
    EXPECT_TRUE(texts.isEmpty());
}

TEST(ColumnPicker, AutoSize) {
    CListCtrl_Column_Picker list;
    Fill(list, {"a", "b"}, {{"a very long cell text indeed", "a much longer second column text"}});
    list.header()->resizeSection(0, 20);
    list.header()->resizeSection(1, 20);
    QTest::keyClick(&list, Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_GT(list.header()->sectionSize(0), 60);
    EXPECT_GT(list.header()->sectionSize(1), 60);
    list.header()->resizeSection(1, 20);
    // Qt signals are public members, so the test emits the divider's double click itself instead
    // of aiming a mouse at it.
    emit list.header()->sectionHandleDoubleClicked(1);
    EXPECT_GT(list.header()->sectionSize(1), 60);
}

TEST(CellNav, ArrowsMoveTheFocusedCell) {
    CListCtrl_CellNav list;
    Fill(list, {"a", "b", "c"}, {{"1", "2", "3"}, {"4", "5", "6"}});
    list.setCurrentItem(list.topLevelItem(0));
    QTest::keyClick(&list, Qt::Key_Right);
    // The first Right lands on column 0, not 1, because no cell has the focus before it. Right
    // then stops at the last column, and Left goes past column 0 to -1, meaning no cell, and stays
    // there.
    EXPECT_EQ(list.FocusColumn(), 0);
    QTest::keyClick(&list, Qt::Key_Right);
    QTest::keyClick(&list, Qt::Key_Right);
    EXPECT_EQ(list.FocusColumn(), 2);
    QTest::keyClick(&list, Qt::Key_Right);
    EXPECT_EQ(list.FocusColumn(), 2);
    QTest::keyClick(&list, Qt::Key_Left);
    QTest::keyClick(&list, Qt::Key_Left);
    EXPECT_EQ(list.FocusColumn(), 0);
    QTest::keyClick(&list, Qt::Key_Left);
    EXPECT_EQ(list.FocusColumn(), -1);
    QTest::keyClick(&list, Qt::Key_Left);
    EXPECT_EQ(list.FocusColumn(), -1);
}

TEST(CellNav, TypeAheadSearch) {
    CListCtrl_CellNav list;
    Fill(list, {"id", "name"},
         {{"0", "sub"}, {"1", "MAIN"}, {"2", "other"}, {"3", "Main"}, {"4", "mainly"}, {"5", "C:\\src\\main.c"}});
    std::int64_t now = 100;
    list.SetClock([&] { return now; });
    list.setCurrentItem(list.topLevelItem(3));
    // The search reads the focused column, so the names are searched here and not the ids.
    list.SetFocusCell(1);
    auto type = [&](const char* text) {
        for (const char* p = text; *p; ++p) QTest::keyClick(&list, *p);
    };
    auto row = [&] { return list.indexOfTopLevelItem(list.currentItem()); };
    type("main");
    EXPECT_EQ(row(), 1) << "wraps past the last row to the next reading MAIN";
    EXPECT_TRUE(list.topLevelItem(1)->isSelected());
    // Three seconds exceed the pause, so the next letters start a new search text instead of
    // extending "main".
    now += 3;
    type("mai");
    EXPECT_EQ(row(), 1) << "a prefix finds nothing";
    now += 3;
    type("C:...\\main.c");
    EXPECT_EQ(row(), 5) << "a path cell matches its abbreviated form";
    now += 3;
    list.setCurrentItem(list.topLevelItem(0));
    type("main.c");
    EXPECT_NE(row(), 5) << "but not the plain file name";
    // Without the two-second pause the text keeps growing.
    now += 3;
    list.setCurrentItem(list.topLevelItem(0));
    type("ma");
    now += 1;
    type("in");
    EXPECT_EQ(row(), 1);
    // The number is the length to fit. The full path has 13 characters; 12 hold the drive, the
    // dots and the file name, while 10 hold just the dots and the name. Text without a separator
    // cannot be cut and gets the dots in front even when it ends up longer than asked.
    EXPECT_EQ(CListCtrl_CellNav::TypeAheadForm("C:\\src\\main.c", 10), "...\\main.c");
    EXPECT_EQ(CListCtrl_CellNav::TypeAheadForm("C:\\src\\main.c", 12), "C:...\\main.c");
    EXPECT_EQ(CListCtrl_CellNav::TypeAheadForm("nopath", 3), "...nopath");
}

TEST(CallRelation, RecordsThePressedCell) {
    CListCtrl_CallRelation list;
    Fill(list, {"a", "b"}, {{"1", "2"}, {"3", "4"}});
    const QRect cell = list.visualItemRect(list.topLevelItem(1));
    // Column 1 starts at x = 60, the width Fill gave column 0, so the press at 65 falls inside it.
    const QPoint at(list.header()->sectionPosition(1) + 5, cell.center().y());
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, at);
    EXPECT_EQ(list.m_nClickedRow, 1);
    EXPECT_EQ(list.m_nClickedColumn, 1);
    EXPECT_EQ(list.m_bRightClick, 1);
    // The point lies below the two rows, and a press on no item clears the flag that the first
    // press set.
    QTest::mousePress(list.viewport(), Qt::RightButton, {}, QPoint(5, 280));
    EXPECT_EQ(list.m_bRightClick, 0);
}
