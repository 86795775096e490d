/*
 * Checks the font dialog's integer scaling, from the bare multiply and divide up to the pixel size
 * of the sample font.
 */
#include "controls/font_dialog.h"

#include <QComboBox>
#include <QLabel>

#include <gtest/gtest.h>

#include <climits>

namespace {

// 7 * 108 / 72 is 10.5 and gives 11, and the negative cases give -11. A zero divisor or a result
// beyond int gives -1.
TEST(FontDialogMulDiv, RoundsHalfAwayFromZeroIn64Bits) {
    struct Row {
        int a, b, c, want;
    } rows[] = {
        {7, 108, 72, 11},   {-7, 108, 72, -11}, {7, -108, 72, -11}, {7, 108, -72, -11},
        {11, 96, 72, 15},   {10, 96, 72, 13},   {1, 1, 3, 0},       {1, 2, 3, 1},
        {100000, 100000, 100000, 100000},  // the product overflows 32 bits
        {1, 1, 0, -1},      {INT_MAX, 2, 1, -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(CSimpleFontDialog::MulDiv(r.a, r.b, r.c), r.want) << r.a << " " << r.b << " " << r.c;
}

// Heights are negative: size 10 at 120 dpi is 16.67, so -17. With its fraction kept, 10.5 at 96
// dpi would give -14.
TEST(FontDialogMulDiv, SampleHeightReadsTheSizeAsAnInteger) {
    struct Row {
        const char* size;
        int dpi, want;
    } rows[] = {
        {"12", 96, -16}, {"10", 120, -17}, {"7", 108, -11},
        {"10.5", 96, -13},  // the fraction is dropped before scaling, not rounded with it
        {" 9pt", 96, -12},  {"x", 96, 0},
    };
    for (const Row& r : rows) EXPECT_EQ(CSimpleFontDialog::SampleHeight(r.size, r.dpi), r.want) << r.size;
}

TEST(FontDialogMulDiv, SampleFontTakesTheRoundedHeight) {
    CSimpleFontDialog dlg;
    dlg.SizeBox()->setEditText(QStringLiteral("10.5"));
    dlg.UpdateSample();
    // Uses the dialog's own dpi, so the expected size holds on any screen.
    const int want = -CSimpleFontDialog::SampleHeight(QStringLiteral("10"), dlg.logicalDpiY());
    EXPECT_EQ(dlg.Sample()->font().pixelSize(), want);
    EXPECT_EQ(dlg.SelectedFont().pixelSize(), want);
}

}  // namespace
