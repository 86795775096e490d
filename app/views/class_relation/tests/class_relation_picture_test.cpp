// The class relation graph window as it paints offscreen, grabbed to the
// test-output folder and checked by what must be visible: the shapes
// fixture with geo::Circle and geo::Visitor expanded, and the compared
// class model with geo::Canvas expanded.
#include "classes_fixture.h"

#include "views/class_relation/view.h"
#include "views/file_relation/file_relation_view.h"
#include "views/kits/graph/render.h"

#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QMenu>
#include <QApplication>

#include "project/project_manager.h"
#include "framework/zep_commands.h"

namespace {

// The largest difference in one channel, from 0 to 255: (10, 20, 30) against (12, 50, 30) gives
// 30. The colour thresholds below are on this scale.
int Distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Adds a real window to the class fixture. Check lays out, expands, grabs and tests the picture,
// then leaves it in shot for further probing.
class ClassRelationPicture : public CppClassGraph {
protected:
    void Check(const std::vector<const char*>& expanded, const QString& file);
    QImage shot;  // the last grab, at zoom 1 from the origin
};

// A failed ASSERT in here ends just this function, not the test that called it. A caller that goes
// on to use shot has to check it first.
void ClassRelationPicture::Check(const std::vector<const char*>& expanded, const QString& file) {
    // Releases the fixture's own view before the window makes another one over the same table.
    view.reset();
    ClassRelationViewWindow window(table.get());
    class_relation_view& v = window.View();
    window.resize(1400, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(v.BuildAndLayout(true), 0);
    // The build returns before the layout is done, so events are pumped until the view is ready.
    // Node positions mean nothing earlier.
    PumpUntil([&] { return v.ready(); });
    ASSERT_TRUE(v.graphPresent);
    for (const char* name : expanded) {
        CGraphNode* c = Class(name);
        ASSERT_NE(c, nullptr) << name;
        Expand(v, c);
        // Stops here if the class stayed closed, since the member checks further down would
        // otherwise have nothing to look at.
        ASSERT_TRUE(v.State(c->key).opened) << name;
    }
    v.ClearSelection(false);
    // The whole graph at zoom 1.
    window.resize(Classes().canvasWidth + 250, Classes().canvasHeight + 250);
    QCoreApplication::processEvents();
    // At zoom 1 and scroll 0 one graph unit is one pixel, which the probes rely on when they step
    // by fixed distances.
    v.zoom = 1.0f;
    v.scrollX = v.scrollY = 0;
    v.RenderAndUpdateScroll();
    window.update();
    QCoreApplication::processEvents();
    shot = window.grab().toImage();
    ASSERT_TRUE(shot.save(ViewTestOutputFolder() + "/" + file));

    const auto px = [&](int gx, int gy) { return shot.pixelColor(ClientOf(v, gx, gy)); };
    const QFontMetrics label(GraphNameFont(false, 16));
    std::vector<CGraphNode*> boxes;
    for (auto& [k, n] : Classes().nodes) {
        SCOPED_TRACE(n->GetName().toStdString());
        // x and y are the centre of a box: x 300 with width 100 puts the left edge at 250.
        const int left = n->x - n->width / 2, top = n->y - n->height / 2;
        // Keeps the box inside the picture, so that no probe reads a pixel outside it.
        ASSERT_LT(n->x + n->width / 2 + 100, shot.width());
        ASSERT_LT(n->y + n->height / 2 + 100, shot.height());
        const QColor border = ToQColor(g_nodeFrameColors[FileOutlineEntry(n->kind)]);
        int nearest = 255;
        // Looks at seven pixels across the top edge and takes the closest, which tolerates a
        // softened stroke or a shift by a pixel or so.
        for (int dy = -3; dy <= 3; ++dy) nearest = std::min(nearest, Distance(px(n->x + 10, top + dy), border));
        EXPECT_LT(nearest, 40) << "the border where the layout put the box";
        int ink = 0;
        // Counts dark pixels in the label band, starting inside the frame so that the side borders
        // do not count as text.
        for (int y = top + 2; y < top + 24; ++y)
            for (int x = left + 4; x < left + n->width - 4; ++x) ink += px(x, y).lightness() < 120 ? 1 : 0;
        EXPECT_GT(ink, 5) << "the label in the top band";
        // Ink alone proves little, because a character missing from the font is drawn as a
        // placeholder that is dark too.
        for (QChar ch : v.FileLabel(*n)) EXPECT_TRUE(label.inFont(ch)) << "a glyph, not a box";
        for (CGraphNode* o : boxes)
            EXPECT_FALSE(std::abs(n->x - o->x) * 2 < n->width + o->width &&
                         std::abs(n->y - o->y) * 2 < n->height + o->height)
                << "overlaps " << o->GetName().toStdString();
        // Added after the comparison, so a box never meets itself and each pair is compared once.
        boxes.push_back(n.get());
    }
    for (const char* name : expanded) {
        CGraphNode* c = Class(name);
        CGraphAttribute* members = v.GetFileGraph(c->key);
        ASSERT_NE(members, nullptr);
        // An empty member graph would let the loop below pass without checking anything.
        ASSERT_FALSE(members->nodes.empty());
        for (auto& [k, m] : members->nodes) {
            SCOPED_TRACE(m->GetName().toStdString());
            EXPECT_GE(m->x - m->width / 2, c->x - c->width / 2);
            EXPECT_LE(m->x + m->width / 2, c->x + c->width / 2);
            EXPECT_GE(m->y - m->height / 2, c->y - c->height / 2 + file_relation_view::kLabelBand) << "below the label";
            EXPECT_LE(m->y + m->height / 2, c->y + c->height / 2);
            // Compares the member's centre with a spot just inside the class's lower left corner,
            // where the plain fill shows. Equal colours would mean the member was not painted.
            EXPECT_NE(px(m->x, m->y), px(c->x - c->width / 2 + 4, c->y + c->height / 2 - 4)) << "the member's box";
        }
    }
}

TEST_F(ClassRelationPicture, ExpandedClassesShowTheirMembersInsideTheirBoxes) {
    OpenClasses();
    Check({"geo::Circle", "geo::Visitor"}, "class_relation_cpp_expanded.png");
}

// Opens two builds as a comparison and checks that changed classes are framed in the colour of
// their own kind.
TEST_F(ClassRelationPicture, ComparedClassesWearTheirKindsColours) {
    OpenClasses("classes/x86_64/v1/classes.elf", "classes/x86_64/v2/classes.elf");
    ASSERT_EQ(Class("geo::Circle")->kind, 19);
    ASSERT_EQ(Class("geo::Triangle")->kind, 17);
    // Each border is checked in the colour of its kind's entry: 3 for
    // Circle, 1 for Triangle.
    ASSERT_EQ(FileOutlineEntry(19), 3);
    ASSERT_EQ(FileOutlineEntry(17), 1);
    Check({"geo::Canvas"}, "class_relation_classes_compared.png");
    // Needed because a failure inside Check does not stop this test, and the probes below read the
    // picture.
    ASSERT_FALSE(shot.isNull());

    // All round each of the two borders: its own entry's colour, not the
    // other's nor that of an unchanged class (entry of kind 16).
    const QColor plain = ToQColor(g_nodeFrameColors[FileOutlineEntry(16)]);
    struct Border {
        const char* name;
        int own, other;
    } borders[] = {{"geo::Circle", 3, 1}, {"geo::Triangle", 1, 3}};
    for (const Border& b : borders) {
        SCOPED_TRACE(b.name);
        const QColor own = ToQColor(g_nodeFrameColors[b.own]), other = ToQColor(g_nodeFrameColors[b.other]);
        // The colours must be far enough apart for the probes to mean something. At 60 apart a
        // pixel can still lie 30 from both, so closeness to one does not exclude the other and
        // both are tested below.
        ASSERT_GT(Distance(own, other), 60);
        ASSERT_GT(Distance(own, plain), 60);
        const CGraphNode* n = Class(b.name);
        // The 100 takes graph coordinates to picture pixels at this zoom and scroll: centre 300
        // with width 120 gives a left edge at 340.
        const int left = n->x - n->width / 2 + 100, top = n->y - n->height / 2 + 100;
        const int right = left + n->width, bottom = top + n->height;
        // Points on the edge, away from the rounded corners: the pixel nearest
        // the own colour across the stroke.
        std::vector<std::pair<QPoint, QPoint>> probes;  // point, step across the edge
        for (int x = left + 12; x < right - 12; x += 9) probes.push_back({{x, top}, {0, 1}}), probes.push_back({{x, bottom}, {0, 1}});
        for (int y = top + 10; y < bottom - 10; y += 4) probes.push_back({{left, y}, {1, 0}}), probes.push_back({{right, y}, {1, 0}});
        // A box too small to yield probes would otherwise pass unchecked.
        ASSERT_GT(probes.size(), 10u);
        for (const auto& [at, step] : probes) {
            QColor best;
            int nearest = 255;
            for (int d = -3; d <= 3; ++d) {
                const QColor c = shot.pixelColor(at + step * d);
                // Keeps the pixel along with its distance, because the same pixel must then prove
                // unlike the other two colours.
                if (Distance(c, own) < nearest) nearest = Distance(c, own), best = c;
            }
            EXPECT_LT(nearest, 40) << at.x() << "," << at.y();
            EXPECT_GT(Distance(best, other), 40) << at.x() << "," << at.y();
            EXPECT_GT(Distance(best, plain), 40) << at.x() << "," << at.y();
        }
    }
}

}  // namespace

namespace {

// A right click on the window's canvas opens menu 442 as the class view
// words it; the item chosen runs.
TEST_F(ClassRelationPicture, RightClickOffersTheClassMenu) {
    OpenClasses();
    view.reset();
    ClassRelationViewWindow window(table.get());
    class_relation_view& v = window.View();
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(v.BuildAndLayout(true), 0);
    PumpUntil([&] { return v.ready(); });
    // Starts with the lines on, so the menu must offer to hide them and running the item has a
    // visible effect.
    v.showSymbolRelations = true;
    QStringList texts;
    // Set up before the click, because the click does not return until the menu closes. The timer
    // fires while the menu is open, reads it and picks an item.
    QTimer::singleShot(200, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a menu the list stays empty, and the wording checks below fail.
        if (!menu) return;
        for (QAction* a : menu->actions()) texts << a->text();
        for (QAction* a : menu->actions())
            if (a->data().toUInt() == ZEP_ID_SHOW_SOURCE_LINKS) menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(&window, Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_TRUE(texts.contains(QStringLiteral("クラスを全て閉じる"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("メソッド/フィールドのクラス間の関連線を表示しない")));
    EXPECT_FALSE(texts.contains(QStringLiteral("プログラム表示(分析ファイル1)"))) << "nothing was clicked";
    // The command has to flip the view's flag and also store the choice in the project options,
    // where it is kept as text.
    EXPECT_FALSE(v.showSymbolRelations);
    EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kClassGraphSymbolLinks), "False");
}

}  // namespace
