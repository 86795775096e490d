// The partial call graph window the call graph view opens on the sample
// build, grabbed to a picture: the impact graph drawn in the graph row at
// the height the graph pane asks, the three tab captions in order, and the
// metrics box over the impact list.
#include "partial_fixture.h"

#include "controls/splitters.h"

#include <QScrollBar>

#include <QCheckBox>
#include <QFontMetrics>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace {

class PartialPicture : public ProgramPartialTest {};

int GlyphsMissing(const QFont& font, const QString& text) {
    const QFontMetrics metrics(font);
    int missing = 0;
    for (char32_t c : text.toUcs4())
        if (c != U' ' && !metrics.inFontUcs4(c)) ++missing;
    return missing;
}

TEST_F(PartialPicture, WindowOnTheSampleBuild) {
    ImpactGraphWindow* pane = OpenDrawnWindow("process_input");
    ASSERT_NE(pane, nullptr);
    function_call_view2& v = pane->View();
    function_call_view_partial* partial = PartialOf(pane);
    ASSERT_NE(partial, nullptr);
    function_call_view_partial& view = *partial;
    PumpQueued();
    PartialCallGraphFrm& frame = *view.Frame();
    QTabWidget* tabs = frame.TabView();

    const QImage picture = view.grab().toImage();
    ASSERT_TRUE(picture.save(OutputFolder() + "/partial_call_graph_window.png"));

    // Graph row: the height the pane asks (45% of the main window), or what
    // the window leaves the list row; the graph's boxes drawn in it.
    const int graphHeight = frame.Splitter()->sizes().value(0);
    EXPECT_EQ(graphHeight, std::min(frame.window()->height() * 45 / 100,
                                    frame.height() - frame.Splitter()->handleWidth() - int(10 * view.logicalDpiY() / 96.0)));
    const QPoint graphAt = pane->mapTo(&view, QPoint(0, 0));
    int coloured = 0;
    for (int y = graphAt.y(); y < graphAt.y() + pane->height() - pane->HorizontalBar()->height(); ++y)
        for (int x = graphAt.x(); x < graphAt.x() + pane->width() - pane->VerticalBar()->width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            if (c.saturation() > 60) ++coloured;
        }
    EXPECT_GT(coloured, 400) << "no boxes in the graph row";
    ASSERT_GE(v.Graph()->nodes.size(), 3u);

    // The four captions (a function's graph asks for its stack use), in
    // order from the left, each with ink in its rectangle.
    const QStringList captions = {"影響リスト", "呼び元パス", "呼び先パス", "スタック消費量"};
    ASSERT_EQ(tabs->count(), 4);
    int lastLeft = -1;
    for (int i = 0; i < 4; ++i) {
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
    const QPoint list = frame.ImpactList()->PaneWidget()->mapTo(&view, QPoint(0, 0));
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
