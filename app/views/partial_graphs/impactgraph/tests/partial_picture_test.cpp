// The partial call graph window on the sample build, grabbed to a picture:
// the graph row (the recording pane, drawn white with a frame) at three
// fifths of the height, the three tab captions in order, and the metrics
// box over the impact list.
#include "partial_fixture.h"

#include "controls/splitters.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

class PartialPicture : public PartialGraphTest {};

int GlyphsMissing(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    int missing = 0;
    for (char32_t c : text.toUcs4())
        if (c != U' ' && !metrics.inFontUcs4(c)) ++missing;
    return missing;
}

TEST_F(PartialPicture, WindowOnTheSampleBuild) {
    OpenSample();
    panes.readyOnSelection = true;
    function_call_view_partial view;
    view.resize(900, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_NE(view.Frame(), nullptr);
    Send(view, 33, Selection(Named("process_input")->key));
    QApplication::processEvents();
    PartialCallGraphFrm& frame = *view.Frame();
    QTabWidget* tabs = frame.TabView();

    const QImage picture = view.grab().toImage();
    ASSERT_TRUE(picture.save(OutputFolder() + "/partial_call_graph_window.png"));

    // Graph row: three fifths of the height, white to its bottom edge.
    const int graphHeight = frame.Splitter()->sizes().value(0);
    EXPECT_EQ(graphHeight, (700 / 5) * 3);
    EXPECT_EQ(picture.pixelColor(450, graphHeight - 3), QColor(Qt::white));
    EXPECT_NE(picture.pixelColor(450, graphHeight + frame.Splitter()->handleWidth() + 2), QColor(Qt::white));

    // The three captions, in order from the left, each with ink in its rectangle.
    const QStringList captions = {"影響リスト", "呼び元パス", "呼び先パス"};
    ASSERT_EQ(tabs->count(), 3);
    int lastLeft = -1;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tabs->tabText(i), captions[i]);
        const QRect r(tabs->tabBar()->mapTo(&view, tabs->tabBar()->tabRect(i).topLeft()), tabs->tabBar()->tabRect(i).size());
        EXPECT_GT(r.left(), lastLeft);
        lastLeft = r.left();
        int ink = 0;
        for (int y = r.top() + 2; y < r.bottom() - 2; ++y)
            for (int x = r.left() + 4; x < r.right() - 4; ++x) ink += qGray(picture.pixel(x, y)) < 110;
        EXPECT_GT(ink, 20) << i;
        EXPECT_EQ(GlyphsMissing(tabs->tabBar()->font(), captions[i]), 0);
    }

    // The box over the lists, right of the tabs and above the impact list.
    QCheckBox* box = frame.MetricsButton();
    const QPoint list = frame.ImpactList()->mapTo(&view, QPoint(0, 0));
    const QRect boxRect(box->mapTo(&view, QPoint(0, 0)), box->size());
    const int scale = int(view.logicalDpiY() / 96.0);
    EXPECT_EQ(boxRect.left(), list.x() + 350 * scale);
    EXPECT_EQ(boxRect.top(), list.y() - 20 * scale);
    EXPECT_LT(boxRect.bottom(), list.y());
    EXPECT_GT(boxRect.left(), lastLeft);
    int ink = 0;
    for (int y = boxRect.top(); y <= boxRect.bottom(); ++y)
        for (int x = boxRect.left() + 16; x <= boxRect.right(); ++x) ink += qGray(picture.pixel(x, y)) < 110;
    EXPECT_GT(ink, 10);
    EXPECT_EQ(GlyphsMissing(box->font(), box->text()), 0);
}

}  // namespace
