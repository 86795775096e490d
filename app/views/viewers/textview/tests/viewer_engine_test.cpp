/*
 * Runs the text viewer in a real Qt window against small generated files and checks where
 * scrolling, clicks, selection and tabs end up. The fixture writes the text to a temporary file,
 * opens it in a CMWinView and paints once, because line height and character width are needed
 * before a test can compute positions. Tests then drive the CMViewer directly and read the result
 * back from its CFileItem, which holds the top line, cursor row and selection. Calling Open again
 * replaces the view, so pointers taken from the earlier one must be fetched anew.
 */
#include "views/viewers/textview/program_view.h"

#include "shell/main_frm.h"
#include "views/viewers/listing/prog_ctrl.h"
#include "views/viewers/textview/text_window.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

class ViewerEngine : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        dir = fs::path(::testing::TempDir()) / ("engine-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        table.Init(nullptr);
    }
    void TearDown() override {
        // A CFileItem calls its ProgCtrl on destruction to release tables, so the view has to go
        // before the controller.
        view.reset();
        table.ctrl.reset();
        fs::remove_all(dir);
    }
    CMViewer* Open(const std::string& text, int height = 0, bool tabsKept = false) {
        const std::string file = (dir / "e.c").string();
        std::ofstream(file, std::ios::binary) << text;
        view = std::make_unique<CMWinView>(QString::fromStdString(file));
        view->mainTable = &table;
        view->resize(800, 400);
        view->OnUpdate();
        CMViewer* e = view->Viewer();
        if (tabsKept) e->UpdateFileAndData(file, 1, -1, true, true);
        view->show();
        view->grab();  // the first paint measures the window
        if (height > 0) {
            // Exactly `height` visible lines.
            const int client = e->TextTop() + height * e->LineHeight() + e->LineHeight() / 2;
            // resize() takes the outer size, so the part of the view outside the client area is
            // added back.
            view->resize(800, client + view->height() - view->ClientRect().height());
            view->grab();
        }
        return e;
    }
    static std::string Lines(int n, const char* text = "line") {
        std::string s;
        for (int i = 0; i < n; ++i) s += std::string(text) + std::to_string(i) + "\n";
        return s;
    }
    // Gives the middle of a character cell, which keeps a click clear of the borders between
    // columns and rows.
    QPoint At(CMViewer* e, int column, int row) {
        const int x = e->GetTextLeft() + 5 + column * e->AverageWidth() + e->AverageWidth() / 2;
        return QPoint(x, e->TextTop() + row * e->LineHeight() + e->LineHeight() / 2);
    }
    fs::path dir;
    MainTbl table;
    std::unique_ptr<CMWinView> view;
};

TEST_F(ViewerEngine, ScrollToLineAThirdBelowTheTop) {
    CMViewer* e = Open(Lines(1000), 30);
    ASSERT_EQ(e->VisibleLines(), 30);
    CFileItem* t = e->TextWindow();
    e->ScrollToLine(500);
    EXPECT_EQ(t->GetTopLine(), 490);
    EXPECT_EQ(t->GetCursorRow(), 10);
    EXPECT_EQ(t->markedLine, 500);
    e->ScrollToLine(495);  // visible: only the cursor moves
    EXPECT_EQ(t->GetTopLine(), 490);
    EXPECT_EQ(t->GetCursorRow(), 5);
    e->ScrollToLine(2);
    EXPECT_EQ(t->GetTopLine(), 2);
    EXPECT_EQ(t->GetCursorRow(), 0);
}

TEST_F(ViewerEngine, ThumbScaledForLongTexts) {
    CMViewer* e = Open(Lines(40000, "x"), 30);
    EXPECT_EQ(view->VScroll()->maximum(), 32767);
    e->OnVScroll(5, 32767);
    CFileItem* t = e->TextWindow();
    EXPECT_EQ(t->GetTopLine(), 40000 - 30);  // the last page
    e->OnVScroll(6, 0);
    EXPECT_EQ(t->GetCursorLine(), 0);
    e->OnVScroll(7, 0);
    EXPECT_EQ(t->GetCursorLine(), 39999);
}

TEST_F(ViewerEngine, SelectionCopyAndClicks) {
    CMViewer* e = Open(Lines(20, "abcdefghijklmnop"));
    CFileItem* t = e->TextWindow();
    t->SetSelStart(3, 5);
    t->SetSelEnd(10, 7);
    std::string text;
    ASSERT_TRUE(e->GetFocusString(text));
    EXPECT_EQ(text, "defghijklmnop5\r\nabcdefghijklmnop6\r\nabcdefghij");
    e->CopySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);
    // A right click moves the cursor and keeps the selection.
    e->OnClickAt(Qt::RightButton, At(e, 2, 9));
    EXPECT_EQ(t->GetCursorLine(), 9);
    int sl = 0, sc = 0, el = 0, ec = 0;
    ASSERT_TRUE(e->GetSelection(sl, sc, el, ec));
    EXPECT_EQ(sl, 5);
    EXPECT_EQ(ec, 10);
    // Scrolled 20 columns: the click lands on the character under the pointer.
    std::string wide(60, 'a');
    wide[25] = 'Z';
    e = Open(wide + "\n" + wide + "\n");
    t = e->TextWindow();
    e->OnHScroll(4, 20);
    ASSERT_EQ(t->GetScrollColumn(), 20);
    // The middle of the drawn 'Z', from the glyphs' own advance; the scroll
    // moves the text by whole advances, so the 'Z' stands 5 columns in.
    const double advance = QFontMetricsF(e->Font()).horizontalAdvance(QLatin1Char('a'));
    const QPoint z(int(e->GetTextLeft() + 5 - std::lround(20 * ColumnWidthOf(e->Font(), nullptr)) + 25.5 * advance),
                   At(e, 0, 1).y());
    int column = -1, row = -1;
    e->GetClickStrPos(z, column, row);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(column, 26);  // just after the 'Z' at column 25
    e->OnClickAt(Qt::LeftButton, z);
    t->GetSelStart(column, row);
    EXPECT_EQ(column, 26);
}

TEST_F(ViewerEngine, TabsKeptAreExpandedWhenDrawn) {
    CMViewer* e = Open("ab\tc\n", 0, true);
    CFileItem* t = e->TextWindow();
    std::string raw;
    t->GetLineText(0, raw);
    EXPECT_EQ(raw, "ab\tc");  // the record keeps the tab
    // The tab starts at column 2, so with a width of 4 it fills only the two columns up to the
    // next stop.
    EXPECT_EQ(CFileItem::ExpandTabs("\t", e->TabWidth(), 2), "  ");
    t->SetSelStart(0, 0);
    // The drawn line is five columns wide although the record has four characters, so column 5 is
    // its end.
    t->SetSelEnd(5, 0);
    std::string text;
    ASSERT_TRUE(e->GetFocusString(text));
    EXPECT_EQ(text, "ab  c");  // columns count the drawn text
}

}  // namespace
