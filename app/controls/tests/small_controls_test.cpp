/*
 * Exercises four small controls through their public calls and simulated input: an edit that shows
 * a prompt while it is empty, a check box with a stored state, the sample of a font dialog and the
 * placement of a tip. The focus tests activate their window and run the event loop after a focus
 * change, because the edit's text is checked only once those events are handled.
 */
#include "controls/font_dialog.h"
#include "controls/prompt_edit.h"
#include "controls/recursive_check.h"
#include "controls/tip_window.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(PromptEdit, LowerCasePromptCountsAsShownAndEmptiesOnFocus) {
    QWidget window;
    auto* edit = new CPromptEdit(QStringLiteral("<Enter Text Here>"), true, 0, &window);
    auto* other = new QLineEdit(&window);
    other->move(0, 40);
    window.show();
    QApplication::setActiveWindow(&window);
    other->setFocus();
    QApplication::processEvents();
    edit->setText(QStringLiteral("<Enter Text Here>"));
    EXPECT_TRUE(edit->IsPromptShown());
    // Case and the blanks around the text do not count in the comparison.
    edit->setText(QStringLiteral(" <enter text here> "));
    EXPECT_TRUE(edit->IsPromptShown());
    edit->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), "");
    // Blanks only and leaving: the prompt returns.
    edit->setText("   ");
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), QStringLiteral("<Enter Text Here>"));
    // Typed text stays; GetText trims it.
    edit->setFocus();
    QApplication::processEvents();
    edit->setText("  abc ");
    other->setFocus();
    QApplication::processEvents();
    // The marker shows whether GetText writes to its argument: "  abc " gives the trimmed text and
    // its length 3, an empty edit gives 0 and leaves the argument alone.
    QString out = "untouched";
    EXPECT_EQ(edit->GetText(out), 3);
    EXPECT_EQ(out, "abc");
    edit->setText("");
    out = "untouched";
    EXPECT_EQ(edit->GetText(out), 0);
    EXPECT_EQ(out, "untouched");
}

TEST(PromptEdit, RestoreOffKeepsItEmpty) {
    QWidget window;
    auto* edit = new CPromptEdit(QStringLiteral("<Enter Text Here>"), false, 2, &window);
    auto* other = new QLineEdit(&window);
    window.show();
    QApplication::setActiveWindow(&window);
    edit->setFocus();
    QApplication::processEvents();
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(edit->GetPromptColor(), 2);
}

TEST(RecursiveCheck, ClicksFlipTheStoredState) {
    CRecursiveCheck check;
    check.show();
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, check.height() / 2));
    EXPECT_EQ(check.GetCheckState(), 1);
    EXPECT_TRUE(check.isChecked());
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, check.height() / 2));
    EXPECT_EQ(check.GetCheckState(), 0);
    // Setting the state by a call must move the visible check too, and the next click flips from
    // there, 1 to 0.
    check.SetCheckState(1);
    EXPECT_TRUE(check.isChecked());
    QTest::mouseClick(&check, Qt::LeftButton, {}, QPoint(5, check.height() / 2));
    EXPECT_EQ(check.GetCheckState(), 0);
    EXPECT_FALSE(check.isChecked());
}

TEST(FontDialog, SampleTakesTypedSelectedFirstOrDefault) {
    CSimpleFontDialog dlg;
    EXPECT_EQ(CSimpleFontDialog::Current(), &dlg);
    EXPECT_EQ(dlg.SampleSizeText(), "10");
    EXPECT_EQ(dlg.SampleFaceText(), "Terminal");
    dlg.SizeBox()->addItems({"12", "14"});
    dlg.FaceBox()->addItems({"Noto Sans CJK JP", "Monospace"});
    // Adding items to an empty combo box can select the first, so index and text are both cleared
    // to reach the case where the first item supplies the sample.
    dlg.SizeBox()->setCurrentIndex(-1);
    dlg.FaceBox()->setCurrentIndex(-1);
    dlg.SizeBox()->setEditText("");
    dlg.FaceBox()->setEditText("");
    EXPECT_EQ(dlg.SampleSizeText(), "12");
    EXPECT_EQ(dlg.SampleFaceText(), "Noto Sans CJK JP");
    dlg.SizeBox()->setCurrentIndex(1);
    EXPECT_EQ(dlg.SampleSizeText(), "14");
    // Typed text wins over the selection: index 1 holds 14, yet the sample takes 9.
    dlg.SizeBox()->setEditText("9");
    EXPECT_EQ(dlg.SampleSizeText(), "9");
    dlg.UpdateSample();
    EXPECT_EQ(dlg.Sample()->font().family(), dlg.SampleFaceText());
    EXPECT_EQ(dlg.Sample()->text(), dlg.SampleText());
    EXPECT_TRUE(dlg.SampleText().contains(QStringLiteral("あぁアァ")));
}

TEST(TipWindow, PlacedInsideTheWorkArea) {
    const QRect work(0, 0, 1000, 700);
    // Only the position changes. In the first row 950 + 200 passes 1000, so left becomes 1000 -
    // 200 = 800; in the last 680 + 50 passes 700, so top becomes 650.
    const struct {
        QRect tip;
        QRect placed;
    } rows[] = {
        {{950, 100, 200, 50}, {800, 100, 200, 50}},   // right edge: flush with the work area
        {{-30, 100, 200, 50}, {0, 100, 200, 50}},     // left of it: moved right
        {{-30, 100, 1200, 50}, {0, 100, 1200, 50}},   // even when wider
        {{100, 680, 200, 50}, {100, 650, 200, 50}},   // too low: moved up
    };
    for (const auto& r : rows) EXPECT_EQ(CXTPTipWindow2::FitIntoWorkArea(r.tip, work), r.placed) << r.tip.x();
    CXTPTipWindow2 tip;
    tip.SetTipText(QStringLiteral("関数 main"), QStringLiteral("呼び出し 3\n行 12"));
    const QSize size = tip.TipSize();
    const QRect centred = tip.TipRect(QPoint(500, 100), true, work);
    // The point lies in the middle of the 1000 wide area, so a tip narrower than that is centred
    // without being pushed by an edge.
    EXPECT_EQ(centred.left(), 500 - size.width() / 2);
    EXPECT_GT(size.height(), 2 * QFontMetrics(QApplication::font()).height() / 2);
}

}  // namespace
