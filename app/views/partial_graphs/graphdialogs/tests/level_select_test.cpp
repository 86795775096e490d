// The display level dialogs through their real controls: when OK may be
// pressed, what the getters answer, the digit-only edits, the remembered
// numbers on a temporary config folder, and their pictures.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "controls/history.h"
#include "dialog_support.h"
#include "views/kits/dialogs/level_select.h"

namespace {

// The history file of the edits lives in a temporary config folder.
class LevelDialogs : public ::testing::Test {
protected:
    // Runs before each test on a fresh fixture, so every test gets its own empty config folder.
    // Numbers one test leaves behind can't reach the next, which the check for empty edits in
    // LastNumbersComeBackAfterOkAndCancel depends on.
    void SetUp() override {
        DialogApp();
        ASSERT_TRUE(config.isValid());
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld = old != nullptr;
        // Copied into a string because the pointer from getenv may go stale once setenv replaces
        // the variable below.
        if (old) oldValue = old;
        setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    }
    void TearDown() override {
        // An unset variable and one set to empty text are different states. hadOld keeps them
        // apart, so the environment goes back exactly as it was.
        if (hadOld) setenv("XDG_CONFIG_HOME", oldValue.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
    }
    // Clicks near the left edge, on the tick mark. The default position is the widget's centre,
    // and in a box wider than its caption that lies outside the area that reacts.
    static void Click(QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2)); }
    // Sends real key events, so the edit's own input limits apply; setText would bypass a
    // validator. Clearing first matters because an edit can open with a remembered number.
    static void Type(QLineEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    QTemporaryDir config;
    bool hadOld = false;
    std::string oldValue;
};

TEST_F(LevelDialogs, OkNeedsBothGroups) {
    struct Case {
        const char* name;
        bool allPrev;
        const char* prev;
        bool allNext;
        const char* next;
        bool ok;
    };
    // A group counts as answered by its ticked box or by a number, and OK needs both groups. In
    // the last case the ticked callers are answered whatever their text, but the empty callees
    // still hold OK back.
    const std::vector<Case> cases = {
        {"nothing", false, "", false, "", false},
        {"callers alone", false, "3", false, "", false},
        {"callees all alone", false, "", true, "", false},
        {"callers all, callees 0", true, "", false, "0", true},
        {"both numbers", false, "12", false, "7", true},
        {"both all", true, "", true, "", true},
        {"callers all, text kept", true, "5", false, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgCallGraphLevelSelect dialog;
        dialog.show();
        // Both texts go in before any box is ticked, since a ticked box disables its edit and the
        // keys would be lost.
        Type(dialog.PrevEdit(), QString::fromUtf8(c.prev));
        Type(dialog.NextEdit(), QString::fromUtf8(c.next));
        if (c.allPrev) Click(dialog.AllPrevBox());
        if (c.allNext) Click(dialog.AllNextBox());
        EXPECT_EQ(dialog.OkButton()->isEnabled(), c.ok);
        dialog.reject();
    }
}

TEST_F(LevelDialogs, LevelsAfterOk) {
    struct Case {
        const char* name;
        bool all;
        const char* text;
        int level;
    };
    // The text is what gets typed, not what the edit ends up holding: of "123456" the first four
    // digits stay and give 1234, and of "4a2" the letter is refused, leaving 42. Leading zeros
    // don't make the number octal, so "0012" is 12.
    const std::vector<Case> cases = {
        {"ticked wins over the text", true, "55", -1},
        {"zero is a level", false, "0", 0},
        {"a number", false, "12", 12},
        {"leading zeros", false, "0012", 12},
        {"four digits at most", false, "123456", 1234},
        {"digits only", false, "4a2", 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDlgCallGraphLevelSelect dialog;
        dialog.show();
        Type(dialog.PrevEdit(), QString::fromUtf8(c.text));
        Type(dialog.NextEdit(), QString::fromUtf8(c.text));
        if (c.all) {
            Click(dialog.AllPrevBox());
            Click(dialog.AllNextBox());
            // The group's label and edit are disabled, the text stays.
            EXPECT_FALSE(dialog.PrevEdit()->isEnabled());
            EXPECT_FALSE(dialog.PrevLabel()->isEnabled());
            EXPECT_FALSE(dialog.NextEdit()->isEnabled());
            EXPECT_EQ(dialog.PrevEdit()->text(), QString::fromUtf8(c.text));
        }
        // Stops here if OK is off, because a click on a disabled button does nothing and the
        // checks below would fail for a misleading reason.
        ASSERT_TRUE(dialog.OkButton()->isEnabled());
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), ZEP_IDOK);
        EXPECT_EQ(dialog.GetPrevLevel(), c.level);
        EXPECT_EQ(dialog.GetNextLevel(), c.level);
    }
    // Text that is no number gives 0, as the run-time conversion does.
    CDlgCallGraphLevelSelect dialog;
    // These strings are put straight into the member the getter reads, as the edit would not let
    // "x7" be typed.
    for (const char* text : {"", "x7", " "}) {
        dialog.m_strPrev = QString::fromUtf8(text);
        EXPECT_EQ(dialog.GetPrevLevel(), 0) << text;
    }
}

TEST_F(LevelDialogs, LastNumbersComeBackAfterOkAndCancel) {
    {
        // Each block destroys its dialog before the next one is built, so the numbers can only
        // come back through what was stored.
        CDlgCallGraphLevelSelect dialog;
        dialog.show();
        EXPECT_TRUE(dialog.PrevEdit()->text().isEmpty());
        EXPECT_FALSE(dialog.OkButton()->isEnabled());
        Type(dialog.PrevEdit(), "3");
        Type(dialog.NextEdit(), "7");
        // The button named "2" is Cancel, as the result below shows. The numbers typed before it
        // are remembered all the same.
        QTest::mouseClick(dialog.findChild<QPushButton*>("2"), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), ZEP_IDCANCEL);
    }
    {
        CDlgCallGraphLevelSelect dialog;
        // Checked before show(), so the constructor must already have filled the edits.
        EXPECT_EQ(dialog.PrevEdit()->text(), "3");
        EXPECT_EQ(dialog.NextEdit()->text(), "7");
        // Confirmed at once, with the boxes clear.
        EXPECT_TRUE(dialog.OkButton()->isEnabled());
        EXPECT_FALSE(dialog.AllPrevBox()->isChecked());
        dialog.show();
        Type(dialog.NextEdit(), "25");
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    }
    CDlgCallGraphLevelSelect again;
    EXPECT_EQ(again.NextEdit()->text(), "25");
    // The single level dialog does not pick up the 25 just stored by the pair dialog.
    CDlgCallGraphLevelSelect2 single(nullptr, 0);
    EXPECT_TRUE(single.LevelEdit()->text().isEmpty());
}

TEST_F(LevelDialogs, ModalQuestionAnswersTheLevels) {
    // -2 is no possible answer, as -1 already means all, so an untouched variable can be told from
    // a written one.
    int caller = -2, callee = -2;
    // The question blocks in its own event loop, so the answer has to be queued first; the timer
    // fires once that loop runs and the dialog is the active modal widget.
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<CDlgCallGraphLevelSelect*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        QTest::keyClicks(d->PrevEdit(), "2");
        QTest::mouseClick(d->AllNextBox(), Qt::LeftButton, {}, QPoint(6, d->AllNextBox()->height() / 2));
        QTest::mouseClick(d->OkButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(AskCallGraphLevels(caller, callee));
    EXPECT_EQ(caller, 2);
    EXPECT_EQ(callee, -1);
    // Escape cancels and leaves the levels as they were.
    caller = callee = -2;
    QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    EXPECT_FALSE(AskCallGraphLevels(caller, callee));
    EXPECT_EQ(caller, -2);
    EXPECT_EQ(callee, -2);
}

TEST_F(LevelDialogs, SingleLevelStartsWithSearchResultsOnly) {
    CDlgCallGraphLevelSelect2 dialog(nullptr, 0);
    dialog.show();
    EXPECT_TRUE(dialog.ResultsOnlyBox()->isChecked());
    EXPECT_FALSE(dialog.ShowAllBox()->isChecked());
    EXPECT_FALSE(dialog.LevelEdit()->isEnabled());
    EXPECT_FALSE(dialog.LevelLabel()->isEnabled());
    ASSERT_TRUE(dialog.OkButton()->isEnabled());
    // No number is typed: the ticked results-only box alone enables OK and yields level 0.
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.GetLevel(), 0);
}

TEST_F(LevelDialogs, SingleLevelBoxesExcludeEachOther) {
    CDlgCallGraphLevelSelect2 dialog(nullptr, 1);
    dialog.show();
    Click(dialog.ShowAllBox());
    EXPECT_TRUE(dialog.ShowAllBox()->isChecked());
    EXPECT_FALSE(dialog.ResultsOnlyBox()->isChecked());
    EXPECT_FALSE(dialog.LevelEdit()->isEnabled());
    Click(dialog.ResultsOnlyBox());
    EXPECT_TRUE(dialog.ResultsOnlyBox()->isChecked());
    EXPECT_FALSE(dialog.ShowAllBox()->isChecked());
    // Clearing the ticked box leaves the number to type.
    Click(dialog.ResultsOnlyBox());
    EXPECT_TRUE(dialog.LevelEdit()->isEnabled());
    EXPECT_TRUE(dialog.LevelLabel()->isEnabled());
    EXPECT_FALSE(dialog.OkButton()->isEnabled());
    QTest::keyClicks(dialog.LevelEdit(), "5");
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    // Ticking and clearing the box again keeps the typed 5, which is then the level OK returns.
    Click(dialog.ShowAllBox());
    EXPECT_EQ(dialog.LevelEdit()->text(), "5");
    Click(dialog.ShowAllBox());
    QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.GetLevel(), 5);
}

TEST_F(LevelDialogs, SingleLevelCaptionFollowsTheDirection) {
    // Direction 4 stands for the values other than 0 and 1 and gets the same caption as 1. The
    // title is checked by string number and by wording, so a changed string table shows up too.
    for (int direction : {0, 1, 4}) {
        CDlgCallGraphLevelSelect2 dialog(nullptr, direction);
        EXPECT_EQ(dialog.Group()->title(), LoadTermString(direction == 0 ? 348 : 349));
        EXPECT_EQ(dialog.Group()->title(), direction == 0 ? "呼び元 表示レベル設定" : "呼び先 表示レベル設定");
    }
}

// The glyphs of group titles too: no notdef box anywhere.
int ExpectGlyphsOfGroups(QWidget* window) {
    int looked = 0;
    for (auto* g : window->findChildren<QGroupBox*>()) {
        const QFontMetrics metrics(g->font());
        // Whole code points are needed here, since a character outside the basic plane takes two
        // QChars and neither half has a glyph.
        for (char32_t c : g->title().toUcs4()) {
            if (c == U' ') continue;
            EXPECT_TRUE(metrics.inFontUcs4(c)) << "no glyph for U+" << std::hex << unsigned(c);
            ++looked;
        }
    }
    // The count lets the caller demand a minimum; without it, a window with no titles would pass
    // unnoticed.
    return looked;
}

TEST_F(LevelDialogs, Pictures) {
    CDlgCallGraphLevelSelect levels;
    levels.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&levels));
    EXPECT_FALSE(levels.OkButton()->isEnabled());
    const QImage picture = levels.grab().toImage();
    ASSERT_TRUE(picture.save(PictureFolder() + "/level_select_428.png"));
    EXPECT_GT(ExpectGlyphsForTexts(&levels), 20);
    EXPECT_GT(ExpectGlyphsOfGroups(&levels), 10);
    // The greyed OK draws its text lighter than the live Cancel.
    auto darkest = [&](QWidget* w) {
        // The button's rectangle in dialog coordinates, which are those of the grabbed picture.
        const QRect r(w->mapTo(&levels, QPoint(0, 0)), w->size());
        int best = 255;
        // The three pixels left out on each side keep the button's border from counting as its
        // darkest spot.
        for (int y = r.top() + 3; y < r.bottom() - 3; ++y)
            for (int x = r.left() + 3; x < r.right() - 3; ++x) best = std::min(best, qGray(picture.pixel(x, y)));
        return best;
    };
    // Grey runs from 0 for black to 255 for white. If Cancel's darkest pixel is 0, OK's must be at
    // least 41.
    EXPECT_GT(darkest(levels.OkButton()), darkest(levels.findChild<QPushButton*>("2")) + 40);

    CDlgCallGraphLevelSelect2 single(nullptr, 1);
    single.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&single));
    ASSERT_TRUE(single.grab().toImage().save(PictureFolder() + "/level_select_462.png"));
    EXPECT_GT(ExpectGlyphsForTexts(&single), 15);
    EXPECT_GT(ExpectGlyphsOfGroups(&single), 5);
}

}  // namespace
