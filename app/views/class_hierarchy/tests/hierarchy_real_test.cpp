// The inheritance diagram of the fixture programs: the C++ shapes (geo::Shape
// with Rect, Square and Circle; four classes without relations) and the C#
// shapes (Shape from the interface IShape, Circle from Shape; one member-less
// array type of the compiler's).
#include "real_build.h"
#include "views/class_hierarchy/hierarchy_layout.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

using classtest::RealClasses;
using Shown = std::map<std::string, std::pair<int, int>>;

Shown ShownOf(const HierarchyLayout& layout) {
    Shown out;
    for (const HierarchyNodeRecord* r : layout.Placed())
        out[QString::fromStdU16String(r->caption).toStdString()] = {r->x, r->y};
    return out;
}

std::set<std::pair<std::string, std::string>> ArrowNames(const HierarchyLayout& layout) {
    std::set<std::pair<std::string, std::string>> out;
    for (const HierarchyArrow& a : layout.Arrows())
        out.insert({QString::fromStdU16String(a.derived->caption).toStdString(),
                    QString::fromStdU16String(a.base->caption).toStdString()});
    return out;
}

TEST_F(RealClasses, CppShapesDiagram) {
    ZpClassProgram program = Open("x86_64/cpp-O0.elf");
    const Shown expected{{"geo::Shape", {30, 30}},    {"geo::Circle", {30, 180}}, {"geo::Rect", {280, 180}},
                         {"geo::Square", {280, 330}}, {"Value", {30, 480}},       {"geo::Visitor", {280, 480}},
                         {"Stack<int, 8>", {30, 630}}, {"Stack<short int, 4>", {280, 630}}};
    const std::set<std::pair<std::string, std::string>> arrows{
        {"geo::Circle", "geo::Shape"}, {"geo::Rect", "geo::Shape"}, {"geo::Square", "geo::Rect"}};
    // Every class has data members or member functions, so hiding the
    // member-less ones keeps them all.
    for (bool show : {true, false}) {
        HierarchyLayout layout;
        layout.CreateTree(&program, show);
        layout.ArrangeNodes();
        EXPECT_EQ(ShownOf(layout), expected) << show;
        EXPECT_EQ(ArrowNames(layout), arrows) << show;
    }
}

TEST_F(RealClasses, CSharpClassesWithoutMembers) {
    ZpClassProgram program = Open("cs/App.exe");
    HierarchyLayout all, withMembers;
    all.CreateTree(&program, true);
    all.ArrangeNodes();
    withMembers.CreateTree(&program, false);
    withMembers.ArrangeNodes();
    const Shown a = ShownOf(all), m = ShownOf(withMembers);
    const std::set<std::pair<std::string, std::string>> arrows{{"Shapes.Core.Circle", "Shapes.Core.Shape"},
                                                                {"Shapes.Core.Shape", "Shapes.Core.IShape"}};
    EXPECT_EQ(ArrowNames(all), arrows);
    EXPECT_EQ(ArrowNames(withMembers), arrows);
    EXPECT_EQ(m.at("Shapes.Core.IShape"), (std::pair<int, int>{30, 30}));
    EXPECT_EQ(m.at("Shapes.Core.Circle"), (std::pair<int, int>{30, 330}));
    // Only the array type the compiler made has no member: it alone is gone.
    std::string gone;
    for (const auto& [name, pos] : a)
        if (!m.count(name)) gone += name + ";";
    EXPECT_EQ(gone, "<PrivateImplementationDetails>.$ArrayType=32;");
    // A class with members stays, one without is gone.
    EXPECT_EQ(m.count("Shapes.App.Form1"), 1u);
    EXPECT_LT(m.size(), a.size());
    for (const auto& [name, pos] : m) EXPECT_EQ(a.count(name), 1u) << name;
}

TEST_F(RealClasses, ClassModelDiagramOnBothTargets) {
    // NamedCircle derives from Circle and Named; Empty has no member at all.
    const Shown expected{{"geo::Shape", {30, 30}},        {"geo::Square", {30, 180}},   {"geo::Circle", {280, 180}},
                         {"geo::NamedCircle", {280, 330}}, {"geo::Named", {530, 180}},   {"geo::Point", {30, 480}},
                         {"geo::Canvas", {280, 480}},      {"geo::Outer", {530, 480}},   {"geo::Outer::Inner", {30, 630}},
                         {"geo::Empty", {280, 630}}};
    const std::set<std::pair<std::string, std::string>> arrows{{"geo::Circle", "geo::Shape"},
                                                               {"geo::Square", "geo::Shape"},
                                                               {"geo::NamedCircle", "geo::Circle"},
                                                               {"geo::NamedCircle", "geo::Named"}};
    for (const char* object : {"classes/x86_64/v1/classes.elf", "classes/thumb/v1/classes.elf"}) {
        SCOPED_TRACE(object);
        ZpClassProgram program = Open(object);
        for (bool show : {true, false}) {
            HierarchyLayout layout;
            layout.CreateTree(&program, show);
            layout.ArrangeNodes();
            Shown want = expected;
            if (!show) want.erase("geo::Empty");
            EXPECT_EQ(ShownOf(layout), want) << show;
            EXPECT_EQ(ArrowNames(layout), arrows) << show;
        }
        TearDown();
    }
}

TEST_F(RealClasses, CSharpClassModelDiagram) {
    ZpClassProgram program = Open("classes/cs/v1/Classes.exe");
    HierarchyLayout layout;
    layout.CreateTree(&program, false);
    layout.ArrangeNodes();
    const Shown shown = ShownOf(layout);
    EXPECT_EQ(shown.at("Classes.IStore"), (std::pair<int, int>{30, 30}));
    EXPECT_EQ(shown.at("Classes.Model"), (std::pair<int, int>{30, 180}));
    EXPECT_EQ(shown.at("Classes.Draft"), (std::pair<int, int>{30, 330}));
    // Every other class stands alone, one per row under the chain.
    EXPECT_EQ(shown.at("Classes.Sheet"), (std::pair<int, int>{30, 480}));
    EXPECT_EQ(shown.at("Classes.Café"), (std::pair<int, int>{30, 1080}));
    EXPECT_EQ(shown.size(), 10u);
}

}  // namespace
