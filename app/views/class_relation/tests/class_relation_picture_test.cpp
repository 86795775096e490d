// The class relation graph window as it paints offscreen, grabbed to the
// test-output folder and checked by what must be visible: the shapes
// fixture with geo::Circle and geo::Visitor expanded, and the compared
// class model with geo::Canvas expanded.
#include "classes_fixture.h"

#include "views/class_relation/view.h"
#include "views/file_relation/file_relation_view.h"
#include "views/function_call_view/render.h"

#include <QFontMetrics>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <QMenu>
#include <QApplication>

#include "project/project_manager.h"

namespace {

int Distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

class ClassRelationPicture : public CppClassGraph {
protected:
    void Check(const std::vector<const char*>& expanded, const QString& file);
};

void ClassRelationPicture::Check(const std::vector<const char*>& expanded, const QString& file) {
    view.reset();
    ClassRelationViewWindow window(table.get());
    class_relation_view& v = window.View();
    window.resize(1400, 1000);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_EQ(v.BuildAndLayout(true), 0);
    PumpUntil([&] { return v.ready(); });
    ASSERT_TRUE(v.graphPresent);
    for (const char* name : expanded) {
        CGraphNode* c = Class(name);
        ASSERT_NE(c, nullptr) << name;
        Expand(v, c);
        ASSERT_TRUE(v.State(c->key).opened) << name;
    }
    v.ClearSelection(false);
    // The whole graph at zoom 1.
    window.resize(Classes().canvasWidth + 250, Classes().canvasHeight + 250);
    QCoreApplication::processEvents();
    v.zoom = 1.0f;
    v.scrollX = v.scrollY = 0;
    v.RenderAndUpdateScroll();
    window.update();
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    ASSERT_TRUE(shot.save(ViewTestOutputFolder() + "/" + file));

    const auto px = [&](int gx, int gy) { return shot.pixelColor(ClientOf(v, gx, gy)); };
    const QFontMetrics label(GraphNameFont(false, 16));
    std::vector<CGraphNode*> boxes;
    for (auto& [k, n] : Classes().nodes) {
        SCOPED_TRACE(n->GetName().toStdString());
        const int left = n->x - n->width / 2, top = n->y - n->height / 2;
        ASSERT_LT(n->x + n->width / 2 + 100, shot.width());
        ASSERT_LT(n->y + n->height / 2 + 100, shot.height());
        const QColor border = ToQColor(g_nodeFrameColors[FileOutlineEntry(n->kind)]);
        int nearest = 255;
        for (int dy = -3; dy <= 3; ++dy) nearest = std::min(nearest, Distance(px(n->x + 10, top + dy), border));
        EXPECT_LT(nearest, 40) << "the border where the layout put the box";
        int ink = 0;
        for (int y = top + 2; y < top + 24; ++y)
            for (int x = left + 4; x < left + n->width - 4; ++x) ink += px(x, y).lightness() < 120 ? 1 : 0;
        EXPECT_GT(ink, 5) << "the label in the top band";
        for (QChar ch : v.FileLabel(*n)) EXPECT_TRUE(label.inFont(ch)) << "a glyph, not a box";
        for (CGraphNode* o : boxes)
            EXPECT_FALSE(std::abs(n->x - o->x) * 2 < n->width + o->width &&
                         std::abs(n->y - o->y) * 2 < n->height + o->height)
                << "overlaps " << o->GetName().toStdString();
        boxes.push_back(n.get());
    }
    for (const char* name : expanded) {
        CGraphNode* c = Class(name);
        CGraphAttribute* members = v.GetFileGraph(c->key);
        ASSERT_NE(members, nullptr);
        ASSERT_FALSE(members->nodes.empty());
        for (auto& [k, m] : members->nodes) {
            SCOPED_TRACE(m->GetName().toStdString());
            EXPECT_GE(m->x - m->width / 2, c->x - c->width / 2);
            EXPECT_LE(m->x + m->width / 2, c->x + c->width / 2);
            EXPECT_GE(m->y - m->height / 2, c->y - c->height / 2 + file_relation_view::kLabelBand) << "below the label";
            EXPECT_LE(m->y + m->height / 2, c->y + c->height / 2);
            EXPECT_NE(px(m->x, m->y), px(c->x - c->width / 2 + 4, c->y + c->height / 2 - 4)) << "the member's box";
        }
    }
}

TEST_F(ClassRelationPicture, ExpandedClassesShowTheirMembersInsideTheirBoxes) {
    OpenClasses();
    Check({"geo::Circle", "geo::Visitor"}, "class_relation_cpp_expanded.png");
}

TEST_F(ClassRelationPicture, ComparedClassesWearTheirKindsColours) {
    OpenClasses("classes/x86_64/v1/classes.elf", "classes/x86_64/v2/classes.elf");
    ASSERT_EQ(Class("geo::Circle")->kind, 19);
    ASSERT_EQ(Class("geo::Triangle")->kind, 17);
    // Each border is checked in the colour of its kind's entry: 3 for
    // Circle, 1 for Triangle.
    ASSERT_EQ(FileOutlineEntry(19), 3);
    ASSERT_EQ(FileOutlineEntry(17), 1);
    Check({"geo::Canvas"}, "class_relation_classes_compared.png");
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
    v.showSymbolRelations = true;
    QStringList texts;
    QTimer::singleShot(200, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) texts << a->text();
        for (QAction* a : menu->actions())
            if (a->data().toUInt() == 32959) menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    QTest::mouseClick(&window, Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_TRUE(texts.contains(QStringLiteral("クラスを全て閉じる"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("メソッド/フィールドのクラス間の関連線を表示しない")));
    EXPECT_FALSE(texts.contains(QStringLiteral("プログラム表示(分析ファイル1)"))) << "nothing was clicked";
    EXPECT_FALSE(v.showSymbolRelations);
    EXPECT_EQ(ProjectManager::Instance().GetOption(9106, 9107), "False");
}

}  // namespace
