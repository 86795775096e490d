// The UML class view, offscreen through its real widgets: the C# fixture's
// Circle between its base Shape (and Shape between IShape and Circle), the
// C++ fixture's Rect, the row highlight of a click, collapsing, the context
// menu on a member and its jumps, rebuilds, and its file going with it.
#include "real_build.h"
#include "view_fixture.h"
#include "views/class_hierarchy/uml_class_view.h"
#include "views/class_hierarchy/uml_view_file.h"
#include "core/zep_payload.h"

#include "project/project_manager.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_state_machine.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

#include <QComboBox>
#include <QMenu>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using namespace classtest;

// Tests go through Make, which opens a built fixture program, shows the view and sends it a
// request for one class. They then click, drag or notify the view and read the result from the box
// models, the scene positions and a grab of the viewport. The program, the view, the class id and
// the view's file are shared through the fixture's fields. The view has to go before the program
// it was made for, so a test that calls Make a second time resets the view first.
class UmlView : public RealClasses {
protected:
    void SetUp() override {
        App();
        // The manager is a process-wide singleton, so a project left by an earlier test would
        // otherwise still be there.
        ProjectManager::Instance().Clear();
    }
    void TearDown() override {
        // The view goes first, while the program and the project mode it was shown with are still
        // in place. Resetting an empty pointer does nothing, so a test may also call TearDown
        // itself before the framework does.
        view.reset();
        ProjectMode = ZEP_MODE_NONE;
        RealClasses::TearDown();
    }
    // Returns the fixture's own view, so the reference is good only until the view is reset or
    // Make runs again. Program and mode are set up before the view exists, then the ready
    // notification precedes the request for the class.
    uml_class_view& Make(const std::string& object, const std::string& className) {
        program = std::make_unique<ZpClassProgram>(Open(object));
        ProjectMode = ZEP_MODE_ANALYZE;
        classId = ClassNamed(*program, className);
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and this
        // function returns a reference.
        EXPECT_NE(classId, 0u) << className;
        view = std::make_unique<uml_class_view>();
        // A fixed size gives the tests known free space: the point 900, 650 used for clicks beside
        // the boxes lies inside it.
        view->resize(1000, 700);
        view->OnInitialUpdate();
        view->show();
        std::any ready;
        view->OnZEPNotify(ZEP_NOTIFY_ANALYZE_PROJECT_READY, ready);
        file = fs::path(GetProcessTempFolder().toStdString()) / (className + ".uml");
        // The file carries the same values as the request below: one build, build 1 and the class
        // id.
        WriteUmlViewFile(file, 0, 1, classId);
        ViewUMLClassParam p{0, 1, classId, QString::fromStdString(file.string())};
        ZepDeliver<ZEP_NOTIFY_VIEW_UML_CLASS>(*view, ZEPNotify_ViewUMLClassParam{{p}});
        // Runs what showing the view and the request left in the queue, so callers can read boxes
        // and grab pixels at once.
        QApplication::processEvents();
        return *view;
    }
    // The viewport point inside a row of a box, left in its text cell.
    QPoint RowPoint(UmlBoxItem* box, int section, int index) {
        const UmlRect r = box->Model().TextCell(section, index);
        // TextCell is relative to the box, so the box's scene position is added before the mapping
        // to the viewport. Four pixels from the left and half the row's height keep the point off
        // the cell's edges.
        return At(view->Canvas(), box->pos() + QPointF(r.x + 4, r.y + r.h / 2.0));
    }
    // Compares the whole name and gives the first match. The result is -1 when the name is
    // missing, so callers check it before they use it as an index.
    int RowOf(UmlBoxItem* box, int section, const std::u16string& name) {
        const auto& rows = box->Model().Section(section);
        for (int i = 0; i < int(rows.size()); ++i)
            if (rows[i].name == name) return i;
        return -1;
    }
    // Whether a dark run as wide as most of the row's name lies in its lower half.
    bool Underlined(const QImage& image, UmlBoxItem* box, int section, int index) {
        // The image has to be a grab of the viewport, because these are viewport coordinates.
        const QPoint tl = At(view->Canvas(), box->pos());
        const UmlRect r = box->Model().TextCell(section, index);
        // Measured in the font of the rows, so the width wanted below follows the name and not the
        // cell.
        const int width = QFontMetrics(UmlBoxItem::RowFont())
                              .horizontalAdvance(QString::fromStdU16String(box->Model().Section(section)[index].name));
        int best = 0;
        for (int y = r.y + r.h / 2; y < r.y + r.h; ++y)
            for (int x = r.x + 3, run = 0; x < r.x + 3 + width; ++x) {
                // A light pixel sets the run back to zero, and each pixel line starts a new run.
                // Separate letter strokes therefore do not add up to a line.
                run = image.pixelColor(tl + QPoint(x, y)).lightness() < 110 ? run + 1 : 0;
                best = std::max(best, run);
            }
        // Four fifths of the name is enough, which leaves room for gaps at the ends. A name 50
        // pixels wide needs a run of 40.
        return best >= width * 8 / 10;
    }
    // Declared before the view, so that even without TearDown the view is destroyed first: members
    // go in reverse order.
    std::unique_ptr<ZpClassProgram> program;
    std::unique_ptr<uml_class_view> view;
    // Zero stands for a class that was not found; Make reports it.
    std::uint64_t classId = 0;
    fs::path file;
};

TEST_F(UmlView, CircleBetweenItsBaseAndPicture) {
    uml_class_view& v = Make("cs/App.exe", "Shapes.Core.Circle");
    UmlBoxItem* box = v.ClassBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(v.BaseBoxes().size(), 1u);
    EXPECT_TRUE(v.DerivedBoxes().empty());
    // Taking the first entry is enough, since the size was asserted to be one.
    UmlBoxItem* base = v.BaseBoxes().begin()->second;
    EXPECT_EQ(base->Model().title, u"Shapes.Core.Shape");
    // One base: the class at x 30, 100 under the base.
    EXPECT_EQ(base->pos(), QPointF(30, 30));
    // The box's y is the base's y of 30, plus the base's height, plus the gap of 100.
    EXPECT_EQ(box->pos(), QPointF(30, 30 + 100 + base->Model().height));
    // The two colours tell the requested class, green, from its base, light blue.
    EXPECT_EQ(box->BoxColor(), QColor(0x80, 0xFF, 0x00));
    EXPECT_EQ(base->BoxColor(), QColor(0x80, 0xBE, 0xFF));
    const int table = RowOf(box, 0, u"Table"), grow = RowOf(box, 1, u"Grow(int)"), radius = RowOf(box, 0, u"Radius");
    ASSERT_GE(table, 0);
    ASSERT_GE(grow, 0);
    ASSERT_GE(radius, 0);
    // The click comes before the grab, so that one picture shows both the underline and the
    // highlight.
    Click(v.Canvas(), RowPoint(box, 0, radius));
    QApplication::processEvents();
    const QImage image = v.Canvas()->viewport()->grab().toImage();
    ASSERT_TRUE(image.save(OutputFolder() + "/uml_class_circle.png"));
    const QPoint tl = At(v.Canvas(), box->pos());
    // The name in its 30-pixel title band.
    EXPECT_GT(DarkPixels(image, QRect(tl + QPoint(4, 4), QSize(box->Model().width - 8, 22))), 30);
    // Dark pixels alone would also come from the placeholder boxes a font draws for characters it
    // lacks.
    EXPECT_TRUE(AllGlyphsPresent(QString::fromStdU16String(box->Model().title), UmlBoxItem::TitleFont()));
    // Members above methods.
    EXPECT_LT(box->Model().TextCell(0, table).y, box->Model().TextCell(1, grow).y);
    // The static field's name is underlined: a dark run as wide as most of the name.
    EXPECT_TRUE(Underlined(image, box, 0, table));
    // The counterpart: an instance method has no line, so the check above does not pass merely
    // because all rows are underlined.
    EXPECT_FALSE(Underlined(image, box, 1, grow));
    // The clicked row: both cells in cyan at alpha 160 over the section's colours.
    const UmlRect mark = box->Model().MarkCell(0, radius), text = box->Model().TextCell(0, radius);
    // One point lies in the corner of the mark cell, the other near the right end of the text
    // cell, away from the start of the name.
    for (QPoint p : {tl + QPoint(mark.x + 1, mark.y + 1), tl + QPoint(text.x + text.w - 3, text.y + 2)}) {
        const QColor c = image.pixelColor(p);
        // Over white, cyan at alpha 160 leaves red at 255 * (255 - 160) / 255 = 95, which is under
        // 110, while green and blue stay at 255.
        EXPECT_LT(c.red(), 110) << c.name().toStdString();
        EXPECT_GT(c.green(), 200) << c.name().toStdString();
        EXPECT_GT(c.blue(), 200) << c.name().toStdString();
    }
    const UmlRect other = box->Model().TextCell(0, table);
    // The same spot in a row that was not clicked keeps its red, so the highlight covers one row
    // and not the section.
    EXPECT_GT(image.pixelColor(tl + QPoint(other.x + other.w - 3, other.y + 2)).red(), 150);
    // The arrow from the class's top to the base's bottom.
    const QPointF from = box->pos() + QPointF(box->Model().width / 2.0, 0);
    const QPointF to = base->pos() + QPointF(base->Model().width / 2.0, base->Model().height);
    // Halfway along, the arrow is in the middle of the 100-pixel gap, where neither box can cover
    // it. The small square around the point allows for rounding.
    const QPoint mid = At(v.Canvas(), (from + to) / 2);
    EXPECT_TRUE(HasColour(image, QRect(mid - QPoint(2, 2), QSize(5, 5)), InheritanceArrowItem::kColor, 40));
}

TEST_F(UmlView, ModelBoxPicture) {
    // This class has a base and a derived class at once, so its box is drawn with neighbours on
    // both sides.
    uml_class_view& v = Make("classes/cs/v1/Classes.exe", "Classes.Model");
    UmlBoxItem* box = v.ClassBox();
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(v.BaseBoxes().size(), 1u);
    ASSERT_EQ(v.DerivedBoxes().size(), 1u);
    EXPECT_EQ(v.DerivedBoxes().begin()->second->Model().title, u"Classes.Draft");
    const int instances = RowOf(box, 0, u"instances"), secret = RowOf(box, 0, u"secret"),
              shared = RowOf(box, 0, u"shared"), save = RowOf(box, 1, u"Save()");
    ASSERT_GE(instances, 0);
    ASSERT_GE(secret, 0);
    ASSERT_GE(shared, 0);
    ASSERT_GE(save, 0);
    Click(v.Canvas(), RowPoint(box, 0, shared));
    QApplication::processEvents();
    const QImage image = v.Canvas()->viewport()->grab().toImage();
    ASSERT_TRUE(image.save(OutputFolder() + "/uml_class_model.png"));
    const QPoint tl = At(v.Canvas(), box->pos());
    // The rectangle starts 4 pixels in and ends at 26 of the title band's 30, so the frame of the
    // box is not counted as text.
    EXPECT_GT(DarkPixels(image, QRect(tl + QPoint(4, 4), QSize(box->Model().width - 8, 22))), 30);
    EXPECT_TRUE(Underlined(image, box, 0, instances));
    EXPECT_FALSE(Underlined(image, box, 0, secret));
    EXPECT_LT(box->Model().TextCell(0, shared).y, box->Model().TextCell(1, save).y);
    const UmlRect cell = box->Model().TextCell(0, shared);
    // Three pixels from the right end the text cell shows its background and not the name.
    const QColor c = image.pixelColor(tl + QPoint(cell.x + cell.w - 3, cell.y + 2));
    EXPECT_LT(c.red(), 110) << c.name().toStdString();
    EXPECT_GT(c.green(), 200);
    EXPECT_GT(c.blue(), 200);
}

TEST_F(UmlView, ShapeHasItsBaseAboveAndCircleBelow) {
    uml_class_view& v = Make("cs/App.exe", "Shapes.Core.Shape");
    ASSERT_EQ(v.BaseBoxes().size(), 1u);
    ASSERT_EQ(v.DerivedBoxes().size(), 1u);
    UmlBoxItem* box = v.ClassBox();
    UmlBoxItem* derived = v.DerivedBoxes().begin()->second;
    EXPECT_EQ(derived->Model().title, u"Shapes.Core.Circle");
    // Below the class the same gap of 100 applies, now measured from the bottom of the class's
    // box.
    EXPECT_EQ(derived->pos(), QPointF(30, box->pos().y() + box->Model().height + 100));
    // Count is static, OnChanged an event: both in the member section.
    EXPECT_GE(RowOf(box, 0, u"Count"), 0);
    EXPECT_GE(RowOf(box, 0, u"OnChanged"), 0);
    EXPECT_GE(RowOf(box, 1, u"Raise(int)"), 0);
    const QImage image = v.Canvas()->viewport()->grab().toImage();
    ASSERT_TRUE(image.save(OutputFolder() + "/uml_class_shape.png"));
}

TEST_F(UmlView, CppRectListsItsMembers) {
    uml_class_view& v = Make("x86_64/cpp-O0.elf", "geo::Rect");
    UmlBoxItem* box = v.ClassBox();
    ASSERT_NE(box, nullptr);
    EXPECT_GE(RowOf(box, 0, u"w_"), 0);
    // A method row is named with its parameter list and its const, so overloads can be told apart.
    EXPECT_GE(RowOf(box, 1, u"area() const"), 0);
    // More than the 30 pixels of the title, so the box opens with its rows showing.
    EXPECT_GT(box->Model().height, 30);
    EXPECT_EQ(v.BaseBoxes().size(), 1u);
    EXPECT_EQ(v.DerivedBoxes().size(), 1u);
    const QImage image = v.Canvas()->viewport()->grab().toImage();
    ASSERT_TRUE(image.save(OutputFolder() + "/uml_class_rect.png"));
}

TEST_F(UmlView, DoubleClickOnTheTitleCollapsesAndExpands) {
    uml_class_view& v = Make("cs/App.exe", "Shapes.Core.Circle");
    UmlBoxItem* box = v.ClassBox();
    const int full = box->Model().height;
    // Computed once and used for both title clicks, which relies on the box keeping its top left
    // corner when it collapses.
    const QPoint title = At(v.Canvas(), box->pos() + QPointF(20, 10));
    // A double click on a row comes first and must leave the height alone; only the title folds
    // the box.
    DoubleClick(v.Canvas(), RowPoint(box, 0, 0));
    EXPECT_EQ(box->Model().height, full);
    DoubleClick(v.Canvas(), title);
    // Collapsed, nothing but the title band is left.
    EXPECT_EQ(box->Model().height, 30);
    DoubleClick(v.Canvas(), title);
    EXPECT_EQ(box->Model().height, full);
    // A class without members is title-only; its title changes nothing.
    view.reset();
    // The first view is gone by now, so v and box no longer point to anything and a new reference
    // is needed.
    uml_class_view& e = Make("cs/App.exe", "<PrivateImplementationDetails>.$ArrayType=32");
    ASSERT_NE(e.ClassBox(), nullptr);
    EXPECT_EQ(e.ClassBox()->Model().height, 30);
    DoubleClick(e.Canvas(), At(e.Canvas(), e.ClassBox()->pos() + QPointF(20, 10)));
    EXPECT_EQ(e.ClassBox()->Model().height, 30);
}

TEST_F(UmlView, ClickMovesTheHighlightAndClearSelectionRemovesIt) {
    uml_class_view& v = Make("cs/App.exe", "Shapes.Core.Circle");
    UmlBoxItem* box = v.ClassBox();
    Click(v.Canvas(), RowPoint(box, 0, 1));
    EXPECT_EQ(box->HighlightedRow(), (UmlHit{UmlHit::Row, 0, 1}));
    Click(v.Canvas(), RowPoint(box, 1, 0));
    EXPECT_EQ(box->HighlightedRow(), (UmlHit{UmlHit::Row, 1, 0}));
    // Section 1 lists the methods in the model's order, so row 0 there is methods[0]. The click
    // also makes that symbol the view's selection.
    EXPECT_EQ(v.Selection().symbolId, box->Model().rows.methods[0].id);
    // The chooser answers in place of the popup menu, which would otherwise wait for a user.
    v.menuChooser = [](QMenu*) { return ZEP_ID_UML_DESELECT; };
    RightClick(v.Canvas(), RowPoint(box, 1, 0));
    // A default UmlHit means that no row is marked.
    EXPECT_EQ(box->HighlightedRow(), UmlHit{});
}

TEST_F(UmlView, MenuOnMembersAndTheJumps) {
    uml_class_view& v = Make("cs/App.exe", "Shapes.Core.Circle");
    UmlBoxItem* box = v.ClassBox();
    // The recorders have to exist before the jumps are made, since they collect what is sent to
    // their observer.
    Recorder functions(ZEP_OBSERVER_FUNCTION_LIST), variables(ZEP_OBSERVER_VARIABLE_LIST), classes(ZEP_OBSERVER_CLASS_LIST), graph(ZEP_OBSERVER_CLASS_RELATION_GRAPH);
    std::map<int, bool> shown;
    int answer = 0;
    // Notes which commands the menu offers and whether they are enabled, then returns the current
    // answer. It captures by reference, so the test can change the answer between right clicks; 0
    // picks nothing.
    v.menuChooser = [&](QMenu* menu) {
        shown.clear();
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) shown[a->data().toInt()] = a->isEnabled();
        return answer;
    };
    // A static field can jump to the variable list and a method to the function list. Radius, an
    // instance member, gets neither.
    struct Case {
        const char16_t* member;
        int section;
        bool functionList, variableList;
    } cases[] = {{u"Table", 0, false, true}, {u"Radius", 0, false, false}, {u"Grow(int)", 1, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.member).toStdString());
        const int row = RowOf(box, c.section, c.member);
        ASSERT_GE(row, 0);
        RightClick(v.Canvas(), RowPoint(box, c.section, row));
        EXPECT_EQ(shown.count(ZEP_ID_UML_JUMP_FUNCTION_LIST) == 1, c.functionList);
        EXPECT_EQ(shown.count(ZEP_ID_NODE_JUMP_VARIABLE_LIST) == 1, c.variableList);
        for (int gone : {ZEP_ID_UML_JUMP_CLASS_DIAGRAM, ZEP_ID_SHOW_METRICS, ZEP_ID_HIDDEN_NODE_LIST, ZEP_ID_JUMP_SOURCE_LIST}) EXPECT_FALSE(shown.count(gone)) << gone;
        // The count is asked first, because operator[] on a missing key would insert a disabled
        // entry.
        EXPECT_TRUE(shown.count(ZEP_ID_UML_JUMP_CLASS_LIST) && shown[ZEP_ID_UML_JUMP_CLASS_LIST]);
        // The C# fixture has no source positions: the source items are gray.
        EXPECT_FALSE(shown[ZEP_ID_PROGRAM_VIEW]);
    }
    // Jumps: the field's list request and the class list with the member's name id.
    const int table = RowOf(box, 0, u"Table");
    answer = ZEP_ID_NODE_JUMP_VARIABLE_LIST;
    RightClick(v.Canvas(), RowPoint(box, 0, table));
    answer = ZEP_ID_UML_JUMP_FUNCTION_LIST;
    RightClick(v.Canvas(), RowPoint(box, 1, RowOf(box, 1, u"Grow(int)")));
    answer = ZEP_ID_UML_JUMP_CLASS_LIST;
    // A right click on the title means the class itself, so the class list is asked for the class
    // and not for a member.
    RightClick(v.Canvas(), At(v.Canvas(), box->pos() + QPointF(20, 10)));
    const auto toVariables = variables.All<ZEP_NOTIFY_FIND_LIST>();
    const auto toFunctions = functions.All<ZEP_NOTIFY_FIND_LIST>();
    const auto toClasses = classes.All<ZEP_NOTIFY_FIND_CLASS_LIST>();
    ASSERT_EQ(toVariables.size(), 1u);
    ASSERT_EQ(toFunctions.size(), 1u);
    ASSERT_EQ(toClasses.size(), 1u);
    // The lists are addressed by name id, so the symbol id from the model is translated through
    // the program first.
    EXPECT_EQ(toVariables[0].nodeIds, std::vector<std::uint64_t>{program->NameId(box->Model().rows.members[table].id)});
    EXPECT_EQ(toClasses[0].nodeIds, std::vector<std::uint64_t>{program->NameId(classId)});
    EXPECT_EQ(toClasses[0].secondBuild, 0);
    // Empty space: only clearing and putting back are left.
    answer = 0;
    RightClick(v.Canvas(), At(v.Canvas(), QPointF(900, 650)));
    for (int gone : {ZEP_ID_PROGRAM_VIEW, ZEP_ID_EXTERNAL_EDITOR, ZEP_ID_UML_JUMP_CLASS_LIST, ZEP_ID_UML_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_CLASS_RELATION_GRAPH}) EXPECT_FALSE(shown.count(gone)) << gone;
    EXPECT_TRUE(shown.count(ZEP_ID_UML_DESELECT));
    // Nothing has been dragged in this test, so putting back is offered but gray.
    EXPECT_FALSE(shown[ZEP_ID_UML_RESET]);
}

TEST_F(UmlView, RebuildsAfterTheHandlerAndPutBack) {
    uml_class_view& v = Make("cs/App.exe", "Shapes.Core.Circle");
    UmlBoxItem* box = v.ClassBox();
    const QPointF home = box->pos();
    // Serves both drags, because the box is back at its first position before the second one
    // starts.
    const QPoint title = At(v.Canvas(), box->pos() + QPointF(20, 10));
    Drag(v.Canvas(), title, title + QPoint(150, 40));
    EXPECT_EQ(box->pos(), home + QPointF(150, 40));
    v.menuChooser = [](QMenu*) { return ZEP_ID_UML_RESET; };
    RightClick(v.Canvas(), At(v.Canvas(), QPointF(900, 650)));
    EXPECT_EQ(box->pos(), home);
    Drag(v.Canvas(), title, title + QPoint(150, 40));
    ZepDeliver<ZEP_NOTIFY_VIEW_REBUILD>(v, true);
    EXPECT_EQ(v.ClassBox(), box);  // the rebuild waits for the message loop
    QApplication::processEvents();
    // The rebuild may have replaced the boxes, so the view is asked again and the old pointer is
    // not used.
    ASSERT_NE(v.ClassBox(), nullptr);
    // A rebuild lays the diagram out afresh and drops the dragged position.
    EXPECT_EQ(v.ClassBox()->pos(), home);
    // One class on its own is the frame's entry, not the request it hands on.
    std::any wrong = ViewUMLClassParam{};
    // std::any_cast needs the exact type, so a bare entry in place of the list that holds it
    // throws.
    EXPECT_THROW(v.OnZEPNotify(ZEP_NOTIFY_VIEW_UML_CLASS, wrong), std::bad_any_cast);
}

TEST_F(UmlView, ClassIdZeroOrNoProgramMakesNoBox) {
    uml_class_view& v = Make("cs/App.exe", "Shapes.Core.Circle");
    // A well-formed request whose only entry has class id 0.
    const ZEPNotify_ViewUMLClassParam none{{{0, 1, 0, QString()}}};
    ZepDeliver<ZEP_NOTIFY_VIEW_UML_CLASS>(v, none);
    EXPECT_NE(v.ClassBox(), nullptr);  // the diagram of the earlier class stays
    uml_class_view empty;
    empty.OnInitialUpdate();
    ZepDeliver<ZEP_NOTIFY_VIEW_UML_CLASS>(empty, none);
    EXPECT_EQ(empty.ClassBox(), nullptr);
    // The display counts as completed even when there was nothing to draw.
    EXPECT_TRUE(empty.DispCompleted);
    // Without a loaded build nothing is made either.
    TearDown();
    uml_class_view unloaded;
    unloaded.OnInitialUpdate();
    // The id is not zero this time, so the missing build alone keeps the box from being made.
    ZepDeliver<ZEP_NOTIFY_VIEW_UML_CLASS>(unloaded, ZEPNotify_ViewUMLClassParam{{{0, 1, 12345, QString()}}});
    EXPECT_EQ(unloaded.ClassBox(), nullptr);
}

TEST_F(UmlView, ClosingTheViewDeletesItsFile) {
    Make("cs/App.exe", "Shapes.Core.Circle");
    EXPECT_EQ(view->FilePath().toStdString(), file.string());
    // Without this check the last one would also pass for a file that was never written.
    ASSERT_TRUE(fs::exists(file));
    // Destroying the view is what removes the file; no close notification is sent.
    view.reset();
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
