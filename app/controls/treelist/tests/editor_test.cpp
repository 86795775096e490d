// Edit starts and the in-place editor through keys and mouse on the widget.
#include <QComboBox>
#include <QLineEdit>
#include <QAbstractItemView>
#include <QScrollBar>

#include "controls/treelist/treelist_editor.h"
#include "widget_fixture.h"

namespace treelist::test {
namespace {

// Prepares a small grid and gives access to the open editor. Line and Combo cast the same widget,
// so one is null while the other kind is open, and tests assert on them before use. Hooks write to
// endMasks and endText so that the outcome of an edit can be checked after the editor has closed.
// Each test gets a new object, so these members start empty.
class EditorTest : public WidgetTest {
protected:
    // Two columns, three rows; the caret on row 0 column 1 (cell select).
    void MakeGrid() {
        MakeWidget(TVS_EDITLABELS, 400, 200);
        // Cell selection gives the caret a column, and the Enter key in the tests below acts on
        // that cell.
        widget->Send(TVM_SETEXTENDEDSTYLE, TLS_EX_CELLSELECT, TLS_EX_CELLSELECT);
        ctrl.SetColumnInfo(0, u"name", 0, 150);
        ctrl.SetColumnInfo(1, u"value", 0, 150);
        for (const char16_t* t : {u"one", u"two", u"three"}) rows.push_back(Add(TVI_ROOT, t));
        ctrl.SetItemText(rows[0], u"C", 1);
        ctrl.SetItemText(rows[1], u"B", 1);
        widget->Send(TLM_SELECTCELL, 1, LPARAM(rows[0]));
        widget->setFocus();
    }
    // Packs flags from bit 0, the mode from bit 8, the column from bit 11, the separator from bit
    // 17 and the count from bit 25. Nothing is masked, so a mode above 7 would run into the
    // column. EditWord(1, 3) with the comma (0x2C) gives 0x300 + 0x800 + 0x580000 = 0x580B00.
    WPARAM EditWord(uint32_t column, uint32_t mode, uint32_t flags = 0, char16_t sep = u',', uint32_t count = 0) {
        return flags | (mode << 8) | (column << 11) | (WPARAM(sep) << 17) | (WPARAM(count) << 25);
    }
    QLineEdit* Line() { return qobject_cast<QLineEdit*>(widget->Editor()); }
    QComboBox* Combo() { return qobject_cast<QComboBox*>(widget->Editor()); }
    // An editor that exists but is hidden counts as closed.
    bool EditorShown() { return widget->Editor() && widget->Editor()->isVisible(); }
    std::vector<uint32_t> rows;
    std::vector<uint32_t> endMasks;
    std::u16string endText;
};

TEST_F(EditorTest, ColumnEditModes) {
    MakeGrid();
    ASSERT_EQ(W()->caretItem, rows[0]);
    ASSERT_EQ(W()->caretColumn, 1u);
    // Mode 6 is refused for column 0, though column 1 takes it in the next test. Column 5 is
    // refused because the grid has two columns.
    EXPECT_EQ(widget->Send(TLM_SETCOLUMNEDIT, EditWord(0, 6), 0), 0);
    EXPECT_EQ(widget->Send(TLM_SETCOLUMNEDIT, EditWord(5, 1), 0), 0);

    // Mode 3: a letter starts nothing; Enter opens the list on the value.
    static const char16_t kChoices[] = u"A,B,C";
    ASSERT_EQ(widget->Send(TLM_SETCOLUMNEDIT, EditWord(1, 3), LPARAM(reinterpret_cast<intptr_t>(kChoices))), 1);
    QTest::keyClick(widget.get(), 'x');
    EXPECT_FALSE(EditorShown());
    Key(Qt::Key_Return);
    ASSERT_TRUE(Combo());
    EXPECT_FALSE(Combo()->isEditable());
    EXPECT_EQ(Combo()->count(), 3);
    EXPECT_EQ(Combo()->currentText(), "C");
    QTest::keyClick(widget->Editor(), Qt::Key_Escape);
    EXPECT_FALSE(EditorShown());

    // Mode 4: C turns into A in place and -434 reports it.
    widget->Send(TLM_SETCOLUMNEDIT, EditWord(1, 4), LPARAM(reinterpret_cast<intptr_t>(kChoices)));
    // Dropping the earlier codes makes the count below belong to this key press alone.
    parent.codes.clear();
    Key(Qt::Key_Return);
    // C is the last of the three choices, so the next one wraps round to the first.
    EXPECT_EQ(std::u16string(ctrl.GetItemText(rows[0], 1)), u"A");
    EXPECT_EQ(parent.Count(TLN_CHOICESET), 1);
    EXPECT_FALSE(EditorShown());
}

TEST_F(EditorTest, CheckModeTogglesInPlace) {
    MakeGrid();
    widget->Send(TLM_SETCOLUMNEDIT, EditWord(1, 6), 0);
    ctrl.SetItemState(rows[0], 1, 0x1000, 0xF000);
    parent.codes.clear();
    Key(Qt::Key_Return);
    // Without TLS_EX_CHECKBIT the state in bits 12 to 15 goes from 1 to 2.
    EXPECT_EQ(ctrl.GetItemState(rows[0], 0xF000, 1), 0x2000u);
    EXPECT_EQ(parent.Count(TLN_CHECKTOGGLED), 1);
    widget->Send(TVM_SETEXTENDEDSTYLE, TLS_EX_CHECKBIT, TLS_EX_CHECKBIT);
    Key(Qt::Key_Return);
    // With the style set, bit 12 alone is flipped: 0x2000 becomes 0x3000, and bit 13 stays.
    EXPECT_EQ(ctrl.GetItemState(rows[0], 0xF000, 1), 0x3000u);
    // Flag 0x20 with state bit 15: Enter is ignored.
    widget->Send(TLM_SETCOLUMNEDIT, EditWord(1, 6, 0x20), 0);
    ctrl.SetItemState(rows[0], 1, 0x9000, 0xF000);
    parent.codes.clear();
    Key(Qt::Key_Return);
    // 0x9000 contains bit 15, which locks the box: neither the state nor the parent sees the key.
    EXPECT_EQ(ctrl.GetItemState(rows[0], 0xF000, 1), 0x9000u);
    EXPECT_EQ(parent.Count(TLN_CHECKTOGGLED), 0);
}

TEST_F(EditorTest, EditRequestAnswers) {
    MakeGrid();
    static char16_t choices[] = u"x;y;z";
    LRESULT answer = 0;
    // No edit mode is set for the column, so Enter asks the parent. The hook captures answer by
    // reference, which lets the test change the reply between key presses.
    parent.hook = [&](TreeListCore&, NMHDR* h) -> LRESULT {
        if (h->code != TLN_EDITREQUEST) return 0;
        auto* nm = reinterpret_cast<NMTLEDITREQUEST*>(h);
        nm->choiceString = choices;
        return answer;
    };
    Key(Qt::Key_Return);
    // An answer of 0 opens nothing, even though the hook filled in a choice string.
    EXPECT_FALSE(widget->Editor());
    EXPECT_EQ(parent.Count(TLN_EDITREQUEST), 1);
    // Bits 8 to 15 of the answer carry the separator, so "x;y;z" is split at the semicolons into
    // three entries. The box is editable here, unlike the list of mode 3.
    answer = 0x20000000 | (u';' << 8);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Combo());
    EXPECT_TRUE(Combo()->isEditable());
    ASSERT_EQ(Combo()->count(), 3);
    EXPECT_EQ(Combo()->itemText(2), "z");
    // Down opens the list; the wheel then scrolls the list, not the control.
    QTest::keyClick(Combo()->lineEdit(), Qt::Key_Down);
    EXPECT_TRUE(Combo()->view()->isVisible());
    uint32_t first = W()->firstRow;
    QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(Combo(), &wheel);
    EXPECT_EQ(W()->firstRow, first);
    Combo()->hidePopup();
}

TEST_F(EditorTest, EnterStoresEscapeCancelsAndParentVetoes) {
    MakeGrid();
    widget->Send(TLM_SETCOLUMNEDIT, EditWord(1, 1), 0);
    LRESULT endAnswer = 0;
    parent.hook = [&](TreeListCore&, NMHDR* h) -> LRESULT {
        if (h->code == TVN_ENDLABELEDITW) {
            auto* nm = reinterpret_cast<NMTVDISPINFOW*>(h);
            endMasks.push_back(nm->item.mask);
            // The text pointer may be null when an edit ends, and building a string from null is
            // undefined.
            endText = nm->item.pszText ? std::u16string(nm->item.pszText) : u"<null>";
            // A result of 0 lets the new text be stored and 1 rejects it. This is the reverse of
            // the usual Windows tree view answer.
            return endAnswer;
        }
        return 0;
    };
    Key(Qt::Key_Return);
    ASSERT_TRUE(Line());
    EXPECT_GE(Line()->width(), 48);
    // Selecting everything makes the typed text replace the old value instead of adding to it.
    Line()->selectAll();
    QTest::keyClicks(Line(), "new");
    QTest::keyClick(Line(), Qt::Key_Return);
    ASSERT_EQ(endMasks.size(), 1u);
    // This bit marks an edit whose text was accepted; the cancelled edit below ends with a mask
    // that lacks it.
    EXPECT_TRUE(endMasks[0] & 0x10000000);
    EXPECT_EQ(endText, u"new");
    EXPECT_EQ(std::u16string(ctrl.GetItemText(rows[0], 1)), u"new");

    Key(Qt::Key_Return);
    QTest::keyClicks(Line(), "zzz");
    QTest::keyClick(Line(), Qt::Key_Escape);
    // Escape also sends the end notification, so the parent hears of a cancelled edit too, and the
    // cell keeps its text.
    EXPECT_EQ(endMasks.back(), 0x0100801Cu);
    EXPECT_EQ(std::u16string(ctrl.GetItemText(rows[0], 1)), u"new");

    endAnswer = 1;
    Key(Qt::Key_Return);
    QTest::keyClicks(Line(), "vetoed");
    QTest::keyClick(Line(), Qt::Key_Return);
    // The parent rejected the text after Enter, so the value from the first edit remains.
    EXPECT_EQ(std::u16string(ctrl.GetItemText(rows[0], 1)), u"new");
}

TEST_F(EditorTest, AcceptMovesDownOnlyWhenChanged) {
    MakeGrid();
    // Flag 0x01 makes an accepted edit move the caret one row down in the same column. The first
    // Enter pair changes no text and stays on row 0; typing Q moves it to row 1.
    widget->Send(TLM_SETCOLUMNEDIT, EditWord(1, 1, 0x01), 0);
    Key(Qt::Key_Return);
    ASSERT_TRUE(Line());
    QTest::keyClick(Line(), Qt::Key_Return);
    EXPECT_EQ(W()->caretItem, rows[0]);
    Key(Qt::Key_Return);
    QTest::keyClicks(Line(), "Q");
    QTest::keyClick(Line(), Qt::Key_Return);
    EXPECT_EQ(W()->caretItem, rows[1]);
    EXPECT_EQ(W()->caretColumn, 1u);
}

TEST_F(EditorTest, ParentTextGoesBackBySetDispInfo) {
    MakeGrid();
    TVITEMW tv;
    tv.mask = TVIF_SUBITEM | TVIF_TEXT;
    tv.hItem = rows[0];
    tv.cChildren = 1;
    // The cell now holds no text of its own, so the editor has to fetch its starting text from the
    // parent.
    tv.pszText = LPSTR_TEXTCALLBACKW;
    widget->Send(TVM_SETITEMW, 0, &tv);
    widget->Send(TLM_SETCOLUMNEDIT, EditWord(1, 1), 0);
    std::u16string handedBack;
    parent.hook = [&](TreeListCore&, NMHDR* h) -> LRESULT {
        auto* nm = reinterpret_cast<NMTVDISPINFOW*>(h);
        // The request may be for other fields or come without a buffer, so both are checked before
        // the hook copies text into it.
        if (h->code == TVN_GETDISPINFOW && (nm->item.mask & TVIF_TEXT) && nm->item.pszText) {
            std::u16string t = u"from parent";
            std::copy(t.begin(), t.end(), nm->item.pszText);
            nm->item.pszText[t.size()] = 0;
        }
        if (h->code == TVN_SETDISPINFOW) handedBack = nm->item.pszText;
        return 0;
    };
    Key(Qt::Key_Return);
    ASSERT_TRUE(Line());
    EXPECT_EQ(Line()->text(), "from parent");
    QTest::keyClicks(Line(), "!");
    QTest::keyClick(Line(), Qt::Key_Return);
    EXPECT_FALSE(handedBack.empty());
    ASSERT_TRUE(Cell(W(), rows[0], 1));
    // The edited text went to the parent through TVN_SETDISPINFOW. The cell must stay a callback
    // cell, or later changes in the parent's data would no longer show.
    EXPECT_TRUE(Cell(W(), rows[0], 1)->callback & kCbText);
}

TEST_F(EditorTest, ClickOffsetPlacesTheCaret) {
    MakeGrid();
    ctrl.SetItemText(rows[0], u"abcdefghijkl", 1);
    RECT label;
    widget->Send(TVM_GETITEMRECT, 1 | 0x80 | (WPARAM(1) << 24), &label);
    struct Case {
        int x;
        bool all;
    } cases[] = {{30, false}, {400, true}};
    // An offset of 30 falls inside the text and sets the cursor; 400 lies beyond its end and
    // selects all of it.
    for (const Case& c : cases) {
        // 0x04000000 with the offset in bits 8 to 25: the pixel form.
        uint32_t word = 1 | (1u << 26) | (uint32_t(c.x) << 8);
        widget->Send(TVM_EDITLABELW, word, LPARAM(rows[0]));
        ASSERT_TRUE(Line());
        QFontMetrics fm(Line()->font());
        QString text = Line()->text();
        if (c.all) {
            EXPECT_EQ(Line()->selectedText(), text);
        } else {
            // Finds the gap between characters nearest to the offset, less 4 pixels for the space
            // before the text. It measures with the editor's own font, so the result does not
            // depend on the installed fonts. On a tie the earlier gap wins.
            int best = 0;
            for (int i = 0; i <= text.size(); ++i) {
                if (std::abs(fm.horizontalAdvance(text.left(i)) - (c.x - 4)) <
                    std::abs(fm.horizontalAdvance(text.left(best)) - (c.x - 4)))
                    best = i;
            }
            EXPECT_EQ(Line()->cursorPosition(), best);
            EXPECT_FALSE(Line()->hasSelectedText());
        }
        // Closing the editor lets the next case start a new edit instead of meeting an open one.
        QTest::keyClick(Line(), Qt::Key_Escape);
    }
}

TEST_F(EditorTest, BadStartsOpenNothing) {
    MakeGrid();
    parent.codes.clear();
    EXPECT_EQ(widget->Send(TVM_EDITLABELW, 1, LPARAM(9999)), 0);
    EXPECT_EQ(widget->Send(TVM_EDITLABELW, 7, LPARAM(rows[0])), 0);
    // An unknown item and a missing column are refused before the parent is asked, so no
    // notification of any kind may appear.
    EXPECT_TRUE(parent.codes.empty());
    parent.hook = [&](TreeListCore&, NMHDR* h) -> LRESULT {
        if (h->code == TVN_ENDLABELEDITW) endMasks.push_back(reinterpret_cast<NMTVDISPINFOW*>(h)->item.mask);
        // Answering 1 to the begin notification forbids the edit.
        return h->code == TVN_BEGINLABELEDITW ? 1 : 0;
    };
    EXPECT_EQ(widget->Send(TVM_EDITLABELW, 1, LPARAM(rows[0])), 0);
    EXPECT_FALSE(EditorShown());
    ASSERT_EQ(endMasks.size(), 1u);
    // A forbidden edit still sends one end notification, with the same mask as a cancel by Escape,
    // so begin and end stay paired for the parent.
    EXPECT_EQ(endMasks[0], 0x0100801Cu);
}

TEST_F(EditorTest, FocusLossEndsTheEdit) {
    MakeGrid();
    widget->Send(TLM_SETCOLUMNEDIT, EditWord(1, 1), 0);
    // A second visible widget is needed to take the focus away from the editor.
    QLineEdit other;
    other.show();
    Key(Qt::Key_Return);
    ASSERT_TRUE(Line());
    QTest::keyClicks(Line(), "kept");
    {
        // The control's lock is held while the editor loses the focus.
        TreeListLock lock(W());
        // Moving the focus ends the edit while this thread already holds the lock, so the closing
        // code has to cope with that. Handling the pending events here keeps any delayed part of
        // it inside the locked scope.
        other.setFocus();
        QApplication::processEvents();
    }
    EXPECT_EQ(W()->editItem, 0u);
    // Losing the focus stores the typed text as Enter does; it does not cancel like Escape.
    EXPECT_EQ(std::u16string(ctrl.GetItemText(rows[0], 1)), u"kept");
}

}  // namespace
}  // namespace treelist::test
