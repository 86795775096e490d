/*
 * Checks how option grid rows turn raw text into a stored value, a displayed text and, for
 * colours, a swatch. The fixture gives each test a fresh grid with one category, and rows attach
 * to the parent passed to their constructor. Tests push strings through SetValue and read back
 * Value, column 1, the check state or the expansion. The catalogue test instead builds its rows
 * from the real option entries with MakeGridItem.
 */
#include "project/grid_items.h"

#include "test_print.h"

#include <gtest/gtest.h>

namespace {

struct GridItemsTest : ::testing::Test {
    OptionGrid grid;
    OptionGridCategory* category = new OptionGridCategory(&grid, 1, QStringLiteral("category"));
};

}  // namespace

TEST_F(GridItemsTest, ARangeNumberIsClampedToItsBounds) {
    auto* item = new GridItemRangeNumber(category, 524, QStringLiteral("range"), QString());
    item->SetRange(0, 100);
    // The leading integer is read first, then clamped: " 77%" skips the blank and stops at the
    // percent sign, text without a number counts as 0, and 99999999999, too large for a 32-bit
    // int, ends at 100 instead of wrapping.
    struct Case {
        const char* in;
        const char* shown;
    } cases[] = {{"150", "100"}, {"-5", "0"}, {"abc", "0"}, {"42", "42"}, {" 77%", "77"}, {"100", "100"},
                 {"99999999999", "100"}, {"", "0"}};
    for (const Case& c : cases) {
        item->SetValue(QString::fromUtf8(c.in));
        EXPECT_EQ(item->Value(), QString::fromUtf8(c.shown)) << c.in;
        EXPECT_EQ(item->text(1), QString::fromUtf8(c.shown)) << c.in;
    }
    // The grid's plain number row reads the leading integer too.
    auto* number = new GridItemNumber(category, 9014, QStringLiteral("number"), QString());
    number->SetValue(QStringLiteral("12abc"));
    EXPECT_EQ(number->Value(), "12");
}

TEST_F(GridItemsTest, AColourIsSixUpperCaseDigitsOfItsRedGreenAndBlue) {
    auto* item = new CCustomItemColor(category, 184, QStringLiteral("colour"), QColor(255, 153, 0));
    EXPECT_EQ(item->Value(), "FF9900");
    EXPECT_EQ(item->DefaultValue(), "FF9900");
    // Short input is padded on the left and long input keeps its last six digits: 7 becomes
    // 000007, 1FF9900 becomes FF9900. Reading stops at the first non-hex character, so 12G456
    // yields 12, shown as 000012.
    struct Case {
        const char* in;
        const char* shown;
        int r, g, b;
    } cases[] = {
        {"ff9900", "FF9900", 255, 153, 0}, {"7", "000007", 0, 0, 7},     {"1FF9900", "FF9900", 255, 153, 0},
        {"xyz", "000000", 0, 0, 0},        {"", "000000", 0, 0, 0},      {"12G456", "000012", 0, 0, 0x12},
        {" 0x00A1D7", "00A1D7", 0, 0xA1, 0xD7}, {"FFFFFFFFFF123456", "123456", 0x12, 0x34, 0x56},
    };
    for (const Case& c : cases) {
        item->SetValue(QString::fromUtf8(c.in));
        EXPECT_EQ(item->Value(), QString::fromUtf8(c.shown)) << c.in;
        EXPECT_EQ(item->Color(), QColor(c.r, c.g, c.b)) << c.in;
        EXPECT_EQ(item->text(1), QString::fromUtf8(c.shown));
        // The swatch beside the text is the colour.
        const QImage swatch = item->icon(1).pixmap(20, 12).toImage();
        // Pixel (10, 6) is the middle of the 20 by 12 image, away from its edges.
        EXPECT_EQ(QColor(swatch.pixel(10, 6)), QColor(c.r, c.g, c.b)) << c.in;
    }
    item->ResetToDefault();
    EXPECT_EQ(item->Value(), "FF9900");
}

TEST_F(GridItemsTest, EveryRowStartsWithItsCatalogueDefaultAsItsDefault) {
    int colours = 0;
    for (const OptionGroup& g : GetOptionCatalogue().groups) {
        auto* c = new OptionGridCategory(&grid, g.id, QString::number(g.id));
        OptionGridItem* parent = nullptr;
        for (const OptionEntry& e : g.options) {
            // An entry with a non-zero sub goes under the latest row whose sub was 0, so a group
            // has to list a parent before its sub-entries; otherwise parent would still be null
            // here.
            OptionGridItem* row = MakeGridItem(e.key.sub ? static_cast<QTreeWidgetItem*>(parent) : c, e);
            if (!e.key.sub) parent = row;
            EXPECT_EQ(row->Value(), e.defaultValue) << e.key.group << "/" << e.key.item << "/" << e.key.sub;
            EXPECT_EQ(row->DefaultValue(), e.defaultValue);
            colours += e.kind == OptionKind::Colour;
            // Moves the row off its default, where that is not already 0, so that the reset has
            // something to undo.
            row->SetValue(QStringLiteral("0"));
            row->ResetToDefault();
            EXPECT_EQ(row->Value(), e.defaultValue);
            EXPECT_EQ(row->IsReadOnly(), e.key.group == 132);
        }
    }
    EXPECT_EQ(colours, 4 + 4 + 8 * 4 + 2 + 8);
}

TEST_F(GridItemsTest, AnExpandingSwitchShowsItsSubItemsWhileTrue) {
    auto* item = new GridItemExpandBool(category, 180, QStringLiteral("switch"), QString());
    auto* sub = new GridItemBool(item, 706, QStringLiteral("sub"), QString());
    sub->SetDrawnAsCheck(true);
    category->setExpanded(true);
    item->SetValue(QStringLiteral("True"));
    EXPECT_TRUE(item->isExpanded());
    item->SetValue(QStringLiteral("False"));
    EXPECT_FALSE(item->isExpanded());
    item->SetValue(QStringLiteral("true"));  // the True/False row reads any case
    EXPECT_EQ(item->Value(), "True");
    EXPECT_TRUE(item->isExpanded());
    // The user cannot fold it.
    grid.collapseItem(item);
    // The value is still True, so the direct collapse does not last; with False the same holds for
    // expandItem below.
    EXPECT_TRUE(item->isExpanded());
    item->SetValue(QStringLiteral("no"));
    EXPECT_EQ(item->Value(), "False");
    grid.expandItem(item);
    EXPECT_FALSE(item->isExpanded());

    // A check-box row shows its value as the check state.
    sub->SetValue(QStringLiteral("True"));
    EXPECT_EQ(sub->checkState(1), Qt::Checked);
    EXPECT_EQ(sub->text(1), "");
    sub->SetValue(QStringLiteral("False"));
    EXPECT_EQ(sub->checkState(1), Qt::Unchecked);
}
