// The class hierarchy view on the C++ fixture, offscreen through its real
// widgets: the picture of the diagram, rebuilds, find, dragging and putting
// back, the context menu and its jumps, the double-click that writes the
// UML view file, and saving and restoring the open UML views.
#include "real_build.h"
#include "view_fixture.h"
#include "app/tests/support/event_wait.h"
#include "views/class_hierarchy/class_hierarchy_view.h"
#include "views/kits/metrics/metrics_manager.h"
#include "views/kits/metrics/metrics_popup.h"
#include "views/class_hierarchy/uml_view_file.h"
#include "views/class_hierarchy/uml_class_view.h"

#include "controls/tip_window.h"
#include "framework/message_box.h"
#include "framework/term_strings.h"
#include "platform/atomic_file.h"
#include "project/project_manager.h"
#include "framework/doc_templates.h"
#include "shell/main_frm.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_app.h"
#include "core/zep_state_machine.h"
#include "views/view_registry.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"
#include "core/option_keys.h"

#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollBar>
#include <QMenu>

#include <gtest/gtest.h>
#include <mutex>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace classtest;

// Drives one view through synthetic mouse events and notifications. A test calls Make, or fills
// program itself and then calls ShowView; the helpers that look up boxes or the selection use view
// without a check, so they need that step first.
class HierarchyView : public RealClasses {
protected:
    void SetUp() override {
        App();
        ProjectManager::Instance().Clear();
        // Double-clicks write view files into this folder, and some tests check that a file is
        // there or that none is, so files left by an earlier test have to go.
        for (const fs::path& p : UmlFiles(GetProcessTempFolder().toStdString())) fs::remove(p);
    }
    void TearDown() override {
        // The view is destroyed before the base class tears down its part, and the message box
        // hook is emptied because tests install lambdas that refer to their own locals.
        view.reset();
        ProjectMode = ZEP_MODE_NONE;
        SetMessageBoxHook({});
        RealClasses::TearDown();
    }
    // Gives the view files of a folder in sorted order. The error code overloads do not throw, so
    // a folder that cannot be read gives an empty list.
    static std::vector<fs::path> UmlFiles(const fs::path& folder) {
        std::vector<fs::path> out;
        std::error_code ec;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->path().extension() == ".uml") out.push_back(it->path());
        std::sort(out.begin(), out.end());
        return out;
    }
    // Opens one build and shows it as a single analysis. The adapter kept in program serves the
    // test's own questions, such as name ids; it is not handed to the view here.
    class_hierarchy_view& Make(const std::string& object = "x86_64/cpp-O0.elf") {
        program = std::make_unique<ZpClassProgram>(Open(object));
        return ShowView(ZEP_MODE_ANALYZE);
    }
    // The view over the builds open now, told that the project is ready.
    class_hierarchy_view& ShowView(int mode) {
        ProjectMode = mode;
        view = std::make_unique<class_hierarchy_view>();
        view->resize(1100, 760);
        view->OnInitialUpdate();
        view->show();
        std::any none;
        // The ready notification has to fit the mode: the compare one for two builds, the analyze
        // one for a single build.
        view->OnZEPNotify(mode == ZEP_MODE_COMPARE ? ZEP_NOTIFY_COMPARE_PROJECT_READY : ZEP_NOTIFY_ANALYZE_PROJECT_READY,
                          none);
        return *view;
    }
    // Finds the first placed class with this caption, or null. The pointer belongs to the layout
    // and dies with the next CreateTree, so tests look a class up again after a rebuild.
    HierarchyNodeRecord* Named(const std::u16string& caption) {
        for (HierarchyNodeRecord* r : view->Layout().Placed())
            if (r->caption == caption) return r;
        return nullptr;
    }
    // Half of the 200 by 40 box is added to the item's present position, not to the layout's, so
    // the point follows a box that was dragged. The caption has to exist.
    QPoint CentreOf(const std::u16string& caption) {
        HierarchyNodeRecord* r = Named(caption);
        return At(view->Canvas(), view->BoxOf(r)->pos() + QPointF(100, 20));
    }
    // Sends the search as a notification with a findParam in the payload; the view casts to
    // exactly that type.
    void Find(const QString& text, bool matchCase, bool down, bool wildcards) {
        findParam p;
        p.text = text;
        p.matchCase = matchCase;
        p.searchDown = down;
        p.useWildcards = wildcards;
        std::any payload = p;
        view->OnZEPNotify(ZEP_NOTIFY_FIND, payload);
    }
    // An empty string stands for no selection, which lets the tables compare captions without a
    // null check.
    QString SelectedCaption() const {
        return view->Selected() ? QString::fromStdU16String(view->Selected()->caption) : QString();
    }
    // The popup requests of the view while it lives, the real popup after.
    struct PopupCapture {
        // The old hook is copied in the initializer list, before the body replaces it, and the
        // destructor puts it back. The new hook refers to this object, so the capture has to
        // outlive every popup request made through it.
        PopupCapture() : saved(HierarchyMetricsPopup()) {
            HierarchyMetricsPopup() = [this](const HierarchyMetricsPopupRequest& r) { shown.push_back(r); };
        }
        ~PopupCapture() { HierarchyMetricsPopup() = saved; }
        std::function<void(const HierarchyMetricsPopupRequest&)> saved;
        std::vector<HierarchyMetricsPopupRequest> shown;
    };
    // Command 32985 from the menu on empty space.
    void OpenMetricsPopup() {
        // The chooser answers in place of a user: the id it returns is carried out as the picked
        // command. It stays installed until a test assigns another.
        view->menuChooser = [](QMenu*) { return ZEP_ID_SHOW_METRICS; };
        // Scene height 10 lies above the first row of boxes, which starts at 30, so the click
        // meets no box.
        RightClick(view->Canvas(), At(view->Canvas(), QPointF(1050, 10)));
    }
    void CheckPicture(const std::string& object, const std::u16string& selectedCaption, const QString& png,
                      std::size_t boxCount, std::size_t arrowCount);
    std::unique_ptr<ZpClassProgram> program;
    std::unique_ptr<class_hierarchy_view> view;
};

// Compares the painted diagram with the layout: every box at its position in the right colours,
// with a readable caption, and every arrow along its line. An ASSERT in here leaves only this
// helper, so the calling test goes on after it.
void HierarchyView::CheckPicture(const std::string& object, const std::u16string& selectedCaption, const QString& png,
                                 std::size_t boxCount, std::size_t arrowCount) {
    class_hierarchy_view& v = Make(object);
    ASSERT_EQ(v.Layout().Placed().size(), boxCount);
    HierarchyNodeRecord* circle = Named(selectedCaption);
    ASSERT_NE(circle, nullptr);
    // One selected box among unselected ones puts both colour pairs into a single picture.
    v.SelectNode(circle);
    QApplication::processEvents();
    const QImage image = v.Canvas()->viewport()->grab().toImage();
    ASSERT_TRUE(image.save(OutputFolder() + png));
    int boxes = 0;
    for (HierarchyNodeRecord* r : v.Layout().Placed()) {
        SCOPED_TRACE(QString::fromStdU16String(r->caption).toStdString());
        HierarchyBoxItem* box = v.BoxOf(r);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->pos(), QPointF(r->x, r->y));
        const QPoint tl = At(v.Canvas(), box->pos());
        const bool selected = r == circle;
        const QColor border = selected ? HierarchyBoxItem::kSelectedBox : HierarchyBoxItem::kBox;
        const QColor fill = selected ? HierarchyBoxItem::kSelectedLight : HierarchyBoxItem::kLight;
        // The first point lies on the left edge at half height, the second inside the box near its
        // corner. The edge gets the wider tolerance of 20, the flat fill only 6.
        EXPECT_TRUE(Near(image.pixelColor(tl + QPoint(1, 20)), border, 20)) << image.pixelColor(tl + QPoint(1, 20)).name().toStdString();
        EXPECT_TRUE(Near(image.pixelColor(tl + QPoint(8, 8)), fill, 6)) << image.pixelColor(tl + QPoint(8, 8)).name().toStdString();
        // The caption's glyphs stand in the box, each a real one.
        EXPECT_GT(DarkPixels(image, QRect(tl + QPoint(6, 4), QSize(188, 26))), 20);
        EXPECT_TRUE(AllGlyphsPresent(QString::fromStdU16String(r->caption), QFont("DejaVu Sans Condensed")));
        ++boxes;
    }
    EXPECT_EQ(std::size_t(boxes), boxCount);
    ASSERT_EQ(v.Layout().Arrows().size(), arrowCount);
    for (const HierarchyArrow& a : v.Layout().Arrows()) {
        // An arrow runs from the middle of the derived box's top edge to the middle of the base
        // box's bottom edge, as bases stand above.
        const QPointF from = v.BoxOf(a.derived)->pos() + QPointF(100, 0);
        const QPointF to = v.BoxOf(a.base)->pos() + QPointF(100, 40);
        // Three points between the ends are sampled. For a box at (280, 180) under a base at (30,
        // 30) the line goes from (380, 180) to (130, 70), and its middle is (255, 125). The patch
        // of 5 by 5 pixels allows for rounding.
        for (double t : {0.25, 0.5, 0.75}) {
            const QPoint p = At(v.Canvas(), from + (to - from) * t);
            EXPECT_TRUE(HasColour(image, QRect(p - QPoint(2, 2), QSize(5, 5)), InheritanceArrowItem::kColor, 40))
                << QString::fromStdU16String(a.derived->caption).toStdString() << " " << t;
        }
    }
}

// The shapes of the C++ fixture, and the class model with a class of two bases.
TEST_F(HierarchyView, PictureOfTheDiagram) {
    CheckPicture("x86_64/cpp-O0.elf", u"geo::Circle", "/class_hierarchy_cpp.png", 8, 3);
}

TEST_F(HierarchyView, PictureOfTheClassModel) {
    CheckPicture("classes/x86_64/v1/classes.elf", u"geo::NamedCircle", "/class_hierarchy_classes.png", 10, 4);
}

TEST_F(HierarchyView, JapaneseCaptionsOfTheCSharpBuild) {
    class_hierarchy_view& v = Make("cs/App.exe");
    QApplication::processEvents();
    HierarchyNodeRecord* japanese = Named(u"Shapes.App.図形一覧");
    ASSERT_NE(japanese, nullptr);
    // Only what the viewport shows gets into the grabbed image, so the box is scrolled into view
    // first.
    v.Canvas()->ensureVisible(v.BoxOf(japanese), 0, 0);
    const QImage image = v.Canvas()->viewport()->grab().toImage();
    ASSERT_TRUE(image.save(OutputFolder() + "/class_hierarchy_cs.png"));
    EXPECT_TRUE(AllGlyphsPresent(QString::fromStdU16String(japanese->caption), QFont("DejaVu Sans Condensed")));
    const QPoint tl = At(v.Canvas(), v.BoxOf(japanese)->pos());
    EXPECT_GT(DarkPixels(image, QRect(tl + QPoint(6, 4), QSize(188, 26))), 20);
}

TEST_F(HierarchyView, PostedRebuildRunsAfterTheHandler) {
    class_hierarchy_view& v = Make();
    HierarchyNodeRecord* rect = Named(u"geo::Rect");
    const QPoint centre = CentreOf(u"geo::Rect");
    Drag(v.Canvas(), centre, centre + QPoint(60, 45));
    // The undragged place is column 1 on level 1, which is (280, 180); the drag adds its own
    // distance to that.
    EXPECT_EQ(v.BoxOf(rect)->pos(), QPointF(280 + 60, 180 + 45));
    EXPECT_TRUE(v.LayoutChanged());
    for (ZEPNotifyID id : {ZEP_NOTIFY_VIEW_REBUILD, ZEP_NOTIFY_NARROWING_SWITCHED}) {
        // Each round moves the box away again, since a rebuild would otherwise leave nothing to
        // see. The box is looked up anew because the rebuild of the round before replaced the
        // records.
        Drag(v.Canvas(), CentreOf(u"geo::Rect"), CentreOf(u"geo::Rect") + QPoint(20, 0));
        std::any flag = true;
        v.OnZEPNotify(id, flag);
        // Still the dragged box: the rebuild waits for the message loop.
        EXPECT_NE(v.BoxOf(Named(u"geo::Rect"))->pos(), QPointF(280, 180)) << id;
        QApplication::processEvents();
        EXPECT_EQ(v.BoxOf(Named(u"geo::Rect"))->pos(), QPointF(280, 180)) << id;
        EXPECT_FALSE(v.LayoutChanged());
    }
}

// Option 173/174 reaches the view as notification 0: the diagram is built
// again, without the member-less class when it is "False", every box at its
// place and nothing selected; other options leave the diagram alone.
TEST_F(HierarchyView, OptionChangeRebuildsTheDiagram) {
    // The option is set before the view is made, because the first tree already depends on it and
    // the test needs the member-less class to be there.
    ProjectManager::Instance().SetOptionForTest(opt::kHierarchyEmptyClasses, QStringLiteral("True"));
    class_hierarchy_view& v = Make("classes/x86_64/v1/classes.elf");
    ASSERT_NE(Named(u"geo::Empty"), nullptr);
    const std::size_t all = v.Layout().Placed().size();
    auto notify = [&](ZepOptionKeyList keys) {
        std::any payload = keys;
        v.OnZEPNotify(ZEP_NOTIFY_OPTION_UPDATE, payload);
    };
    // The dragged box serves as a witness: as long as the layout counts as changed, no rebuild has
    // taken place.
    Drag(v.Canvas(), CentreOf(u"geo::Circle"), CentreOf(u"geo::Circle") + QPoint(0, 70));
    ASSERT_TRUE(v.LayoutChanged());
    ProjectManager::Instance().SetOptionForTest(opt::kHierarchyEmptyClasses, QStringLiteral("False"));
    // The option already reads "False" here, but the notification names another key, so neither
    // the drag nor the empty class may disappear.
    notify({opt::kProjectFolder});
    EXPECT_TRUE(v.LayoutChanged());
    EXPECT_NE(Named(u"geo::Empty"), nullptr);
    notify({opt::kHierarchyEmptyClasses});
    EXPECT_EQ(Named(u"geo::Empty"), nullptr);
    // Exactly one class goes, so the filter has not dropped any class that has members.
    EXPECT_EQ(v.Layout().Placed().size(), all - 1);
    EXPECT_FALSE(v.LayoutChanged());
    EXPECT_EQ(v.Selected(), nullptr);
    for (HierarchyNodeRecord* r : v.Layout().Placed()) EXPECT_EQ(v.BoxOf(r)->pos(), QPointF(r->x, r->y));
    ProjectManager::Instance().SetOptionForTest(opt::kHierarchyEmptyClasses, QStringLiteral("True"));
    notify({opt::kHierarchyEmptyClasses});
    EXPECT_NE(Named(u"geo::Empty"), nullptr);
}

TEST_F(HierarchyView, DragEnablesPutBackWhichRestoresEveryBox) {
    class_hierarchy_view& v = Make();
    std::map<int, bool> enabled;
    v.menuChooser = [&](QMenu* menu) {
        enabled.clear();
        for (QAction* a : menu->actions()) enabled[a->data().toInt()] = a->isEnabled();
        // Returning 0 picks no command, so these right-clicks only look at the menu.
        return 0;
    };
    RightClick(v.Canvas(), CentreOf(u"geo::Shape"));
    // The count is checked first because operator[] would add a missing id as false, and the next
    // check would then pass without the item.
    ASSERT_TRUE(enabled.count(ZEP_ID_UML_RESET));
    EXPECT_FALSE(enabled[ZEP_ID_UML_RESET]);
    // A press and release in place is no drag.
    Click(v.Canvas(), CentreOf(u"geo::Shape"));
    RightClick(v.Canvas(), CentreOf(u"geo::Shape"));
    EXPECT_FALSE(enabled[ZEP_ID_UML_RESET]);
    // Two boxes are moved in different directions, so putting back only the last one would fail
    // the loop below.
    Drag(v.Canvas(), CentreOf(u"geo::Shape"), CentreOf(u"geo::Shape") + QPoint(300, 0));
    Drag(v.Canvas(), CentreOf(u"Value"), CentreOf(u"Value") + QPoint(0, 50));
    RightClick(v.Canvas(), CentreOf(u"Value"));
    EXPECT_TRUE(enabled[ZEP_ID_UML_RESET]);
    v.menuChooser = [](QMenu*) { return ZEP_ID_UML_RESET; };
    // The command is given on empty space: putting back concerns the whole diagram and needs no
    // box under the pointer.
    RightClick(v.Canvas(), At(v.Canvas(), QPointF(1050, 10)));
    for (HierarchyNodeRecord* r : v.Layout().Placed()) EXPECT_EQ(v.BoxOf(r)->pos(), QPointF(r->x, r->y));
    EXPECT_EQ(v.BoxOf(Named(u"geo::Shape"))->pos(), QPointF(30, 30));
    EXPECT_FALSE(v.LayoutChanged());
    EXPECT_EQ(v.Selected(), nullptr);
}

TEST_F(HierarchyView, FindTable) {
    class_hierarchy_view& v = Make();
    // The steps share one view, and each starts from the selection and the search text the step
    // before left, so their order matters. The last field is the caption expected to be selected
    // afterwards, empty for none.
    struct Step {
        QString text;
        bool matchCase, down, wildcards;
        QString selected;
    } steps[] = {
        {"GEO*", false, true, true, "geo::Shape"},
        {"GEO*", false, true, true, "geo::Circle"},
        {"geo*", false, true, true, "geo::Rect"},      // same text in another case: goes on
        {"Sta*", false, true, true, "Stack<int, 8>"},  // a new text starts from the top
        {"Sta*", false, true, true, "Stack<short int, 4>"},
        {"Sta*", false, true, true, "Stack<short int, 4>"},  // no wrap: the match stays
        {"Sta*", false, false, true, "Stack<int, 8>"},
        {"sta", true, true, false, ""},                 // a new text clears; with case nothing contains it
        {"Stack", true, true, false, "Stack<int, 8>"},
        {"ape", false, true, false, "geo::Shape"},      // without wildcards: contained
        {"ape", false, true, true, "geo::Shape"},       // with them nothing matches whole: the selection stays
        {"*Rect", true, true, true, "geo::Rect"},
        {"*SQUARE", false, false, true, "geo::Square"},  // upwards without a selection: from the last box
        {"geo::Sh?pe", false, false, true, "geo::Shape"},
    };
    for (const Step& s : steps) {
        Find(s.text, s.matchCase, s.down, s.wildcards);
        EXPECT_EQ(SelectedCaption(), s.selected) << s.text.toStdString() << " down " << s.down;
    }
    // A payload of another type is not ignored; the failed cast reaches the sender.
    std::any wrong = QString("Shape");
    EXPECT_THROW(v.OnZEPNotify(ZEP_NOTIFY_FIND, wrong), std::bad_any_cast);
}

TEST_F(HierarchyView, FindScrollsAnOffscreenMatchIntoView) {
    class_hierarchy_view& v = Make();
    // The small window leaves later boxes outside the viewport, and the events are processed so
    // that the new size holds before the search.
    v.resize(300, 200);
    QApplication::processEvents();
    Find("Stack<short*", false, true, true);
    ASSERT_EQ(SelectedCaption(), "Stack<short int, 4>");
    const QRect onView = v.Canvas()->mapFromScene(v.BoxOf(v.Selected())->sceneBoundingRect()).boundingRect();
    EXPECT_TRUE(v.Canvas()->viewport()->rect().intersects(onView));
    // The sum is enough, because the match may need scrolling in only one direction.
    EXPECT_GT(v.Canvas()->horizontalScrollBar()->value() + v.Canvas()->verticalScrollBar()->value(), 0);
}

TEST_F(HierarchyView, ContextMenuOnABoxAndOnEmptySpace) {
    class_hierarchy_view& v = Make();
    // The recorders stand in for the two target views and have to exist before a jump is sent.
    Recorder classList(ZEP_OBSERVER_CLASS_LIST), relationGraph(ZEP_OBSERVER_CLASS_RELATION_GRAPH);
    std::map<int, bool> shown;
    int answer = 0;
    // The chooser reads answer by reference, so a later assignment changes what the next
    // right-click picks. Separators are left out, as they carry no command.
    v.menuChooser = [&](QMenu* menu) {
        shown.clear();
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) shown[a->data().toInt()] = a->isEnabled();
        return answer;
    };
    RightClick(v.Canvas(), CentreOf(u"geo::Rect"));
    // These items must be present and enabled, whereas the next line's must be missing altogether,
    // not merely gray.
    for (int c : {ZEP_ID_PROGRAM_VIEW, ZEP_ID_UML_JUMP_CLASS_DIAGRAM, ZEP_ID_UML_JUMP_CLASS_LIST, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_SHOW_METRICS, ZEP_ID_UML_DESELECT}) EXPECT_TRUE(shown.count(c) && shown[c]) << c;
    for (int c : {ZEP_ID_UML_JUMP_FUNCTION_LIST, ZEP_ID_NODE_JUMP_VARIABLE_LIST, ZEP_ID_HIDDEN_NODE_LIST, ZEP_ID_JUMP_SOURCE_LIST}) EXPECT_FALSE(shown.count(c)) << c;
    EXPECT_FALSE(shown[ZEP_ID_UML_RESET]);
    RightClick(v.Canvas(), At(v.Canvas(), QPointF(1050, 10)));
    for (int c : {ZEP_ID_UML_JUMP_CLASS_DIAGRAM, ZEP_ID_UML_JUMP_CLASS_LIST, ZEP_ID_PROGRAM_VIEW, ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_EXTERNAL_EDITOR}) EXPECT_FALSE(shown.count(c)) << c;
    EXPECT_TRUE(shown.count(ZEP_ID_UML_DESELECT) && shown.count(ZEP_ID_SHOW_METRICS));
    // The jumps carry the class's name id for build 1.
    const std::uint64_t nameId = program->NameId(Named(u"geo::Rect")->id);
    ASSERT_NE(nameId, 0u);
    answer = ZEP_ID_CLASS_RELATION_GRAPH;
    RightClick(v.Canvas(), CentreOf(u"geo::Rect"));
    answer = ZEP_ID_UML_JUMP_CLASS_LIST;
    RightClick(v.Canvas(), CentreOf(u"geo::Rect"));
    const auto toGraph = relationGraph.All<ZEP_NOTIFY_FIND_RELATION_NODES>();
    const auto toList = classList.All<ZEP_NOTIFY_FIND_CLASS_LIST>();
    ASSERT_EQ(toGraph.size(), 1u);
    ASSERT_EQ(toList.size(), 1u);
    EXPECT_EQ(toGraph[0].nodeIds, std::vector<std::uint64_t>{nameId});
    EXPECT_EQ(toList[0].nodeIds, std::vector<std::uint64_t>{nameId});
    EXPECT_EQ(toGraph[0].secondBuild, 0);
    // Empty space sends nothing.
    answer = ZEP_ID_UML_JUMP_CLASS_LIST;
    // The chooser returns the jump although the menu on empty space does not offer it, so the view
    // itself has to ignore the command. The count stays at the one jump sent before.
    RightClick(v.Canvas(), At(v.Canvas(), QPointF(1050, 10)));
    EXPECT_EQ(classList.got.size(), 1u);
}

TEST_F(HierarchyView, DoubleClickWritesTheViewFileAndAsksTheFrame) {
    class_hierarchy_view& v = Make();
    // A recorder takes the frame's place, so the request can be read and no UML view opens.
    Recorder frame(ZEP_OBSERVER_MAINFRAME);
    DoubleClick(v.Canvas(), CentreOf(u"geo::Circle"));
    auto requests = frame.All<ZEP_NOTIFY_VIEW_UML_CLASS>();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].classes.size(), 1u);
    // A copy: the second fetch below replaces the vector this came from.
    const ViewUMLClassParam p = requests[0].classes[0];
    // Each colon of the class name becomes a dot, as a colon cannot stand in every file name:
    // geo::Circle gives geo..Circle.uml.
    const fs::path expected = fs::path(GetProcessTempFolder().toStdString()) / "geo..Circle.uml";
    EXPECT_EQ(p.documentName.toStdString(), expected.string());
    EXPECT_EQ(p.twoBuilds, 0);
    EXPECT_EQ(p.build1, 1);
    EXPECT_EQ(p.classId, Named(u"geo::Circle")->id);
    UmlViewFileRecord r;
    // The file is decoded and not just looked for, which shows that it names the same class and
    // path as the request.
    ASSERT_TRUE(DecodeUmlViewFile(platform::ReadFileWhole(expected), r));
    EXPECT_EQ(r.classId, p.classId);
    EXPECT_EQ(r.path, expected.u16string());
    EXPECT_EQ(SelectedCaption(), "geo::Circle");
    // Again: the same file, rewritten.
    fs::remove(expected);
    DoubleClick(v.Canvas(), CentreOf(u"geo::Circle"));
    requests = frame.All<ZEP_NOTIFY_VIEW_UML_CLASS>();
    ASSERT_EQ(requests.size(), 2u);
    // The name is the same as before, so the repeated request can be matched to a view that is
    // already open.
    EXPECT_EQ(requests[1].classes[0].documentName, p.documentName);
    EXPECT_TRUE(fs::exists(expected));
    // Empty space opens nothing.
    DoubleClick(v.Canvas(), At(v.Canvas(), QPointF(1050, 10)));
    EXPECT_EQ(frame.All<ZEP_NOTIFY_VIEW_UML_CLASS>().size(), 2u);
}

// The real main frame with its document templates and the UML view's
// factory, its history in a folder of its own; message boxes recorded.
struct FrameHost {
    // The old setting is saved first and the new folder is in place before the frame is made. The
    // hook answers every message box with 1, so no test waits for a click, and keeps the texts for
    // tests that expect none.
    FrameHost() : oldConfig(qgetenv("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        ZEPStateMachine::ResetForTest();
        SetMessageBoxHook([this](const QString& text, unsigned) {
            boxes.push_back(text);
            return 1;
        });
        frame = std::make_unique<CMainFrame>();
        frame->LoadFrame(128);
        frame->resize(1100, 760);
        frame->show();
        theApp().RegisterDocTemplates();
        RegisterViewFactory(class_hierarchy_ids::kUmlTemplate);
    }
    ~FrameHost() {
        // The frame goes first, then the documents and the state machine are reset, so the next
        // host starts without documents of this one. The hook is emptied because it refers to this
        // object.
        frame.reset();
        ZepDocManager::Instance().Clear();
        ZEPStateMachine::ResetForTest();
        SetMessageBoxHook({});
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
    QMdiArea* Mdi() const { return frame->findChild<QMdiArea*>(); }
    // Searches all widgets of the application, not just this frame's, so a view left over from
    // elsewhere would count too. The order of the result is not defined.
    static std::vector<uml_class_view*> UmlViews() {
        std::vector<uml_class_view*> out;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* u = dynamic_cast<uml_class_view*>(w)) out.push_back(u);
        return out;
    }
    // Climbs the parents from the widget itself up to the first MDI window; null when the widget
    // stands in none.
    static QMdiSubWindow* SubWindowOf(QWidget* w) {
        for (; w; w = w->parentWidget())
            if (auto* s = qobject_cast<QMdiSubWindow*>(w)) return s;
        return nullptr;
    }
    QTemporaryDir config;
    QByteArray oldConfig;
    std::vector<QString> boxes;
    std::unique_ptr<CMainFrame> frame;
};

// The same through the real main frame: 27 reaches the frame, which opens the
// view file with template 384 and hands the new UML view the request; the
// view shows that class. Another class opens a second view; the first class
// again only activates its view.
TEST_F(HierarchyView, DoubleClickOpensTheUmlViewThroughTheFrameOnceThenActivatesIt) {
    FrameHost host;
    ASSERT_TRUE(host.config.isValid());
    class_hierarchy_view& v = Make();
    QMdiArea* mdi = host.Mdi();
    ASSERT_NE(mdi, nullptr);
    HierarchyNodeRecord* circle = Named(u"geo::Circle");
    ASSERT_NE(circle, nullptr);
    ASSERT_TRUE(FrameHost::UmlViews().empty());

    DoubleClick(v.Canvas(), CentreOf(u"geo::Circle"));
    // The view opens through queued work, so the test waits both for the widget and for its class
    // box, which the checks below read.
    ASSERT_TRUE(PumpUntil(
        [] { return FrameHost::UmlViews().size() == 1 && FrameHost::UmlViews().front()->ClassBox(); }));
    uml_class_view* uml = FrameHost::UmlViews().front();
    const fs::path file = fs::path(GetProcessTempFolder().toStdString()) / "geo..Circle.uml";
    EXPECT_EQ(uml->ClassId(), circle->id);
    EXPECT_EQ(uml->FilePath().toStdString(), file.string());
    EXPECT_TRUE(uml->Build1Shown());
    // With a single build there is nothing to choose, so the selector stays hidden.
    EXPECT_FALSE(uml->BuildSelector()->isVisible());
    EXPECT_EQ(uml->ClassBox()->Model().title, u"geo::Circle");
    EXPECT_EQ(uml->BaseBoxes().size(), 1u);  // Shape
    QMdiSubWindow* sub = FrameHost::SubWindowOf(uml);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(mdi->activeSubWindow(), sub);
    // The tab is captioned by the template's title, as the other views' are.
    EXPECT_EQ(sub->windowTitle(), QStringLiteral("UMLクラスグラフ"));
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(v.Selected(), circle);

    DoubleClick(v.Canvas(), CentreOf(u"geo::Square"));
    ASSERT_TRUE(PumpUntil([] { return FrameHost::UmlViews().size() == 2; }));
    const auto both = FrameHost::UmlViews();
    // The list has no fixed order, so the new view is found as the one that is not Circle's.
    uml_class_view* square = both.front() == uml ? both.back() : both.front();
    ASSERT_TRUE(PumpUntil([&] { return square->ClassBox() != nullptr; }));
    EXPECT_EQ(square->ClassBox()->Model().title, u"geo::Square");
    EXPECT_EQ(mdi->activeSubWindow(), FrameHost::SubWindowOf(square));

    // Circle again: its file written anew, no third view, Circle's view active.
    fs::remove(file);
    DoubleClick(v.Canvas(), CentreOf(u"geo::Circle"));
    ASSERT_TRUE(PumpUntil([&] { return mdi->activeSubWindow() == sub; }));
    // The result is not checked here: on a timeout the separate checks below tell which of the two
    // conditions failed.
    PumpUntil([&] { return fs::exists(file) && uml->ClassId() == circle->id; });
    // Whatever else the double click queued is delivered: no third view.
    PumpQueued();
    EXPECT_EQ(FrameHost::UmlViews().size(), 2u);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(uml->ClassId(), circle->id);
    EXPECT_EQ(uml->ClassBox()->Model().title, u"geo::Circle");
    EXPECT_TRUE(host.boxes.empty());
}

// Through the real frame: members of a struct carry no access word in DWARF
// and are public; a class's private member stays private.
TEST_F(HierarchyView, MembersOfAStructArePublicInTheUmlView) {
    FrameHost host;
    ASSERT_TRUE(host.config.isValid());
    class_hierarchy_view& v = Make("classes/x86_64/v1/classes.elf");
    // A plus marks a public member and a minus a private one. The two struct members and the class
    // member together show that the default depends on the kind of type.
    struct Case {
        const char16_t* box;
        const char16_t* member;
        const char16_t* mark;
    } cases[] = {{u"geo::Point", u"x", u"+"}, {u"geo::Point", u"y", u"+"}, {u"geo::Circle", u"r_", u"-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.box).toStdString());
        ASSERT_NE(Named(c.box), nullptr);
        DoubleClick(v.Canvas(), CentreOf(c.box));
        uml_class_view* uml = nullptr;
        ASSERT_TRUE(PumpUntil([&] {
            // Views from earlier rounds stay open, so the right one is picked by the title of its
            // class box.
            for (uml_class_view* u : FrameHost::UmlViews())
                if (u->ClassBox() && u->ClassBox()->Model().title == c.box) uml = u;
            return uml != nullptr;
        }));
        // The mark stays empty if no row has the member's name, so a missing member fails the
        // comparison as well.
        std::u16string mark;
        for (const UmlMemberRow& r : uml->ClassBox()->Model().rows.members)
            if (r.name == c.member) mark = r.mark;
        EXPECT_EQ(mark, c.mark) << QString::fromStdU16String(c.member).toStdString();
    }
}

// Two UML views saved with the project come back as two views of the frame,
// each with its class and build, when the project is opened again.
TEST_F(HierarchyView, SavedUmlViewsReopenInTheFrame) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folder.
    const fs::path workspace = fs::path(::testing::TempDir()) / ("uml-frame-ws-" + std::to_string(::getpid()));
    fs::remove_all(workspace);
    fs::create_directories(workspace);
    std::map<std::u16string, std::uint64_t> ids;
    {
        // The first session has a scope of its own, so its frame and UML views are gone before the
        // second session starts.
        FrameHost host;
        class_hierarchy_view& v = Make();
        ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, QString::fromStdString(workspace.string()));
        for (const std::u16string caption : {u"geo::Circle", u"geo::Rect"}) {
            ids[caption] = Named(caption)->id;
            DoubleClick(v.Canvas(), CentreOf(caption));
            // The map grows by one class per round, so its size is the number of views that should
            // be open by now.
            ASSERT_TRUE(PumpUntil([&] { return FrameHost::UmlViews().size() == ids.size(); }));
        }
        std::any none;
        // Saving the project is what copies the open views into the workspace folder.
        v.OnZEPNotify(ZEP_NOTIFY_PROJECT_SAVED, none);
        // The hierarchy view is dropped while the frame still exists; the host follows at the end
        // of the scope.
        view.reset();
    }
    EXPECT_TRUE(FrameHost::UmlViews().empty());
    EXPECT_EQ(UmlFiles(workspace).size(), 2u);

    FrameHost host;
    // No double-click follows in this session: the project-ready notification inside Make alone
    // has to bring the views back.
    Make();
    ASSERT_TRUE(PumpUntil([] {
        const auto views = FrameHost::UmlViews();
        return views.size() == 2 && views[0]->ClassBox() && views[1]->ClassBox();
    }));
    std::map<std::u16string, std::uint64_t> shown;
    for (uml_class_view* u : FrameHost::UmlViews()) {
        // Views are collected by title, so the comparison checks the classes and their ids
        // whatever order the views opened in.
        shown[u->ClassBox()->Model().title] = u->ClassId();
        EXPECT_TRUE(u->Build1Shown());
        EXPECT_NE(FrameHost::SubWindowOf(u), nullptr);
    }
    EXPECT_EQ(shown, ids);
    EXPECT_TRUE(host.boxes.empty());
    fs::remove_all(workspace);
}

TEST_F(HierarchyView, FileThatCannotBeMadeShowsTheErrorAndSendsNothing) {
    class_hierarchy_view& v = Make();
    Recorder frame(ZEP_OBSERVER_MAINFRAME);
    std::vector<QString> boxes;
    SetMessageBoxHook([&](const QString& text, unsigned) {
        boxes.push_back(text);
        return 1;
    });
    const fs::path blocked = fs::path(GetProcessTempFolder().toStdString()) / "geo..Square.uml";
    // A folder with the name of the view file stands in its way, so the file cannot be written.
    fs::create_directories(blocked);
    DoubleClick(v.Canvas(), CentreOf(u"geo::Square"));
    fs::remove_all(blocked);
    // One message is shown, and the frame is not asked to open a view whose file does not exist.
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(frame.All<ZEP_NOTIFY_VIEW_UML_CLASS>().empty());
}

TEST_F(HierarchyView, SavedViewsComeBackWithTheProject) {
    const fs::path workspace = fs::path(::testing::TempDir()) / ("uml-ws-" + std::to_string(::getpid()));
    fs::remove_all(workspace);
    fs::create_directories(workspace);
    class_hierarchy_view& v = Make();
    ProjectManager::Instance().SetOptionForTest(opt::kProjectFolder, QString::fromStdString(workspace.string()));
    DoubleClick(v.Canvas(), CentreOf(u"geo::Circle"));
    DoubleClick(v.Canvas(), CentreOf(u"geo::Rect"));
    std::any none;
    v.OnZEPNotify(ZEP_NOTIFY_PROJECT_SAVED, none);
    EXPECT_EQ(UmlFiles(workspace).size(), 2u);
    // The project opened again: both views are asked for, with their classes.
    Recorder frame(ZEP_OBSERVER_MAINFRAME);
    view.reset();
    // The files in the temporary folder are deleted, so whatever comes back can only stem from the
    // saved copies in the workspace.
    for (const fs::path& p : UmlFiles(GetProcessTempFolder().toStdString())) fs::remove(p);
    class_hierarchy_view& again = Make();
    (void)again;
    const auto requests = frame.All<ZEP_NOTIFY_VIEW_UML_CLASS>();
    // Both views arrive in one request. Their order is left open, which is why the ids are
    // compared as a set.
    ASSERT_EQ(requests.size(), 1u);
    std::set<std::uint64_t> ids;
    for (const ViewUMLClassParam& p : requests[0].classes) {
        ids.insert(p.classId);
        EXPECT_TRUE(fs::exists(p.documentName.toStdString()));
        EXPECT_EQ(p.build1, 1);
    }
    EXPECT_EQ(ids, (std::set<std::uint64_t>{Named(u"geo::Circle")->id, Named(u"geo::Rect")->id}));
    fs::remove_all(workspace);
}

TEST_F(HierarchyView, SecondBuildThroughTheSelector) {
    program = std::make_unique<ZpClassProgram>(Open("classes/x86_64/v1/classes.elf"));
    // The second build is opened before the view is shown, as compare mode announces both as
    // ready.
    OpenSecond("classes/x86_64/v2/classes.elf");
    class_hierarchy_view& v = ShowView(ZEP_MODE_COMPARE);
    EXPECT_TRUE(v.TwoBuilds());
    EXPECT_FALSE(v.BuildSelector()->isHidden());
    // Triangle exists only in the second build, so its absence here and its presence later show
    // which build is drawn.
    EXPECT_EQ(Named(u"geo::Triangle"), nullptr);
    // The drag and the search give the switch something to undo: a moved box and a selection.
    Drag(v.Canvas(), CentreOf(u"geo::Shape"), CentreOf(u"geo::Shape") + QPoint(0, 60));
    Find("geo::Circle", true, true, false);
    v.BuildSelector()->setCurrentIndex(1);
    // The handler is called directly, so the test does not depend on a signal of the combo box.
    v.OnSelectorChanged(1);
    // Build 2's classes, at their places again, nothing selected.
    ASSERT_NE(Named(u"geo::Triangle"), nullptr);
    EXPECT_EQ(v.BoxOf(Named(u"geo::Shape"))->pos(), QPointF(30, 30));
    EXPECT_EQ(v.Selected(), nullptr);
    EXPECT_FALSE(v.LayoutChanged());
    Recorder frame(ZEP_OBSERVER_MAINFRAME), classList(ZEP_OBSERVER_CLASS_LIST);
    DoubleClick(v.Canvas(), CentreOf(u"geo::Circle"));
    const auto requests = frame.All<ZEP_NOTIFY_VIEW_UML_CLASS>();
    ASSERT_EQ(requests.size(), 1u);
    const ViewUMLClassParam& p = requests[0].classes[0];
    // The suffix in the file name marks build 2 and keeps its file apart from the one for the same
    // class in build 1.
    EXPECT_EQ(fs::path(p.documentName.toStdString()).filename().string(), "geo..Circle(分析ファイル2).uml");
    EXPECT_EQ(p.twoBuilds, 1);
    EXPECT_EQ(p.build1, 0);
    v.menuChooser = [](QMenu*) { return ZEP_ID_UML_JUMP_CLASS_LIST; };
    RightClick(v.Canvas(), CentreOf(u"geo::Triangle"));
    const auto toList = classList.All<ZEP_NOTIFY_FIND_CLASS_LIST>();
    ASSERT_EQ(toList.size(), 1u);
    EXPECT_EQ(toList[0].secondBuild, 1);
    // With build 2 shown the tip counts build 2, the popup has the second list only.
    const ClassCountsSource computed = HierarchyClassCounts();
    std::vector<bool> build2;
    // The source is replaced by one that notes which build was asked for. It refers to locals of
    // this test, so the saved one has to be put back before the test ends.
    HierarchyClassCounts() = [&](std::uint64_t, bool second) {
        build2.push_back(second);
        return std::array<std::int64_t, 9>{};
    };
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, QStringLiteral("True"));
    Send(v.Canvas()->viewport(), QEvent::MouseMove, CentreOf(u"geo::Triangle"), Qt::NoButton, Qt::NoButton);
    // The timer is stopped and the tip shown directly, which saves the wait and keeps the timer
    // from firing later.
    v.Canvas()->TipTimer().stop();
    v.ShowTip();
    EXPECT_EQ(build2, std::vector<bool>{true});
    HierarchyClassCounts() = computed;
    PopupCapture popup;
    OpenMetricsPopup();
    ASSERT_EQ(popup.shown.size(), 1u);
    // Mode 1 goes with the second list alone: the first is empty and the second has the twelve
    // metrics lines.
    EXPECT_EQ(popup.shown[0].mode, 1);
    EXPECT_TRUE(popup.shown[0].first.empty());
    EXPECT_EQ(popup.shown[0].second.size(), 12u);
}

// A press on empty space drops the selection and pans the page.
TEST_F(HierarchyView, EmptySpacePressClearsTheSelectionAndPans) {
    class_hierarchy_view& v = Make();
    v.resize(300, 200);
    QApplication::processEvents();
    v.SelectNode(Named(u"geo::Shape"));
    ASSERT_EQ(SelectedCaption(), "geo::Shape");
    // Starting from the middle of a range above 100 leaves at least 50 on either side, enough for
    // the pan of 40 and 30 without reaching an end.
    ASSERT_GT(v.Canvas()->horizontalScrollBar()->maximum(), 100);
    ASSERT_GT(v.Canvas()->verticalScrollBar()->maximum(), 100);
    v.Canvas()->horizontalScrollBar()->setValue(v.Canvas()->horizontalScrollBar()->maximum() / 2);
    v.Canvas()->verticalScrollBar()->setValue(v.Canvas()->verticalScrollBar()->maximum() / 2);
    QApplication::processEvents();
    // A point between two rows of boxes, in the view.
    QPoint empty;
    // Rows are 150 apart and boxes 40 high, so a box row covers 30 to 70, 180 to 220 and so on;
    // each of these heights lies 30 below a row.
    for (int y : {100, 250, 400, 550})
        for (int x = 0; x < 1000 && empty.isNull(); x += 50) {
            const QPoint p = At(v.Canvas(), QPointF(x, y));
            // The point has to lie at least 40 from the left and top edges, so the moves by up to
            // 40 and 30 stay inside the viewport.
            if (QRect(40, 40, 220, 120).contains(p)) empty = p;
        }
    ASSERT_FALSE(empty.isNull());
    // An arrow can cross the gap between two rows, so the point is also checked to be free of any
    // item.
    ASSERT_EQ(v.Canvas()->itemAt(empty), nullptr);
    const int h = v.Canvas()->horizontalScrollBar()->value(), vert = v.Canvas()->verticalScrollBar()->value();
    QWidget* vp = v.Canvas()->viewport();
    Send(vp, QEvent::MouseButtonPress, empty, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(v.Selected(), nullptr);
    EXPECT_EQ(v.Canvas()->dragMode(), QGraphicsView::ScrollHandDrag);
    // The pointer moves in two steps, 40 left and 30 up in total, and the scroll bars grow by just
    // that, because the page follows the hand.
    Send(vp, QEvent::MouseMove, empty - QPoint(20, 15), Qt::NoButton, Qt::LeftButton);
    Send(vp, QEvent::MouseMove, empty - QPoint(40, 30), Qt::NoButton, Qt::LeftButton);
    Send(vp, QEvent::MouseButtonRelease, empty - QPoint(40, 30), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(v.Canvas()->horizontalScrollBar()->value(), h + 40);
    EXPECT_EQ(v.Canvas()->verticalScrollBar()->value(), vert + 30);
    // Nothing was moved.
    for (HierarchyNodeRecord* r : v.Layout().Placed()) EXPECT_EQ(v.BoxOf(r)->pos(), QPointF(r->x, r->y));
}

TEST_F(HierarchyView, TipShowsTheCountsOfTheShownBuild) {
    class_hierarchy_view& v = Make();
    const ClassCountsSource computed = HierarchyClassCounts();
    std::vector<std::pair<std::uint64_t, bool>> asked;
    HierarchyClassCounts() = [&](std::uint64_t id, bool build2) {
        // Fixed counts take the place of the computed ones, and each request is noted, so the test
        // sees both whether and for which class counts were asked.
        asked.emplace_back(id, build2);
        return std::array<std::int64_t, 9>{3, 1, 2, 0, 0, 0, 1, 1, 2};
    };
    auto hover = [&](const std::u16string& caption) {
        Send(v.Canvas()->viewport(), QEvent::MouseMove, CentreOf(caption), Qt::NoButton, Qt::NoButton);
        EXPECT_TRUE(v.Canvas()->TipTimer().isActive());
        // The tip is due after half a second; the test checks the running timer and then shows the
        // tip itself without waiting.
        EXPECT_EQ(v.Canvas()->TipTimer().interval(), 500);
        v.Canvas()->TipTimer().stop();
        v.ShowTip();
    };
    // The option is compared with its exact spelling: "true" in lower case leaves the tip off, and
    // the counts are not even asked for.
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, QStringLiteral("true"));
    hover(u"geo::Rect");
    EXPECT_FALSE(v.TipWindow()->isVisible());
    EXPECT_TRUE(asked.empty());
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, QStringLiteral("True"));
    hover(u"geo::Rect");
    EXPECT_TRUE(v.TipWindow()->isVisible());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], (std::pair<std::uint64_t, bool>{Named(u"geo::Rect")->id, false}));
    // Hovering with the tip on leaves the box selected.
    EXPECT_EQ(SelectedCaption(), "geo::Rect");
    const QImage tip = v.TipWindow()->grab().toImage();
    ASSERT_TRUE(tip.save(OutputFolder() + "/class_hierarchy_tip.png"));
    EXPECT_GT(DarkPixels(tip, tip.rect()), 100);
    // Off the box the tip goes.
    Send(v.Canvas()->viewport(), QEvent::MouseMove, At(v.Canvas(), QPointF(1050, 700)), Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(v.TipWindow()->isVisible());
    // The replacement refers to asked, which ends with this test, so the computed source is put
    // back.
    HierarchyClassCounts() = computed;
}

// The tip and the popup as the metrics computation counts them, against the
// class fixture's hand counts (tests/fixtures/classes/README.md).
TEST_F(HierarchyView, TipAndPopupCountTheClassFixture) {
    class_hierarchy_view& v = Make("classes/x86_64/v1/classes.elf");
    // Opening a project counts its metrics (and the inheritance depths).
    ASSERT_NE(MetricsManager::get_instance().GetAllDataP(2), nullptr);
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, QStringLiteral("True"));
    // Hovers over a class and gives back the tip's lines as one text. The title is checked on the
    // way, so each count is known to belong to the class asked for.
    auto tipLines = [&](const std::u16string& caption) {
        Send(v.Canvas()->viewport(), QEvent::MouseMove, CentreOf(caption), Qt::NoButton, Qt::NoButton);
        v.Canvas()->TipTimer().stop();
        v.ShowTip();
        EXPECT_TRUE(v.TipWindow()->isVisible());
        EXPECT_EQ(v.TipWindow()->Title(), QString::fromStdU16String(caption));
        return v.TipWindow()->Lines().join(u'\n');
    };
    // Takes the last word of the line that starts with the label, which works for the layouts of
    // both the tip and the popup. A missing line records a failure and returns -9, which no
    // expected count equals.
    auto value = [](const QString& text, unsigned label) {
        for (const QString& line : text.split(u'\n'))
            if (line.startsWith(LoadTermString(label)))  // "label : n" in the tip, "label    n" in the popup
                return line.split(u' ', Qt::SkipEmptyParts).last().toLongLong();
        ADD_FAILURE() << "no line " << label;
        return -9LL;
    };
    // NamedCircle has two bases; Shape two derived classes; Circle is one level down.
    const QString namedCircle = tipLines(u"geo::NamedCircle");
    EXPECT_EQ(value(namedCircle, 259), 2) << namedCircle.toStdString();
    const QString shape = tipLines(u"geo::Shape");
    EXPECT_EQ(value(shape, 259), 0);
    EXPECT_EQ(value(shape, 260), 2) << shape.toStdString();
    EXPECT_EQ(value(tipLines(u"geo::Circle"), 318), 1);

    // The whole build's popup: nine classes, one struct, most bases 2.
    OpenMetricsPopup();
    // No capture is installed here, so the real popup opens, and it is found as a child of the
    // view.
    const CGraphMetricsWnd* popup = v.findChild<CGraphMetricsWnd*>();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(value(popup->Text(), 253), 9) << popup->Text().toStdString();
    EXPECT_EQ(value(popup->Text(), 269), 1);
    EXPECT_EQ(value(popup->Text(), 262), 2);
}

TEST_F(HierarchyView, MetricsPopupListsAndMode) {
    class_hierarchy_view& v = Make();
    PopupCapture popup;
    const auto& shown = popup.shown;
    OpenMetricsPopup();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].mode, 0);
    EXPECT_TRUE(shown[0].second.empty());
    ASSERT_EQ(shown[0].first.size(), 12u);
    // The table is written out again on purpose and not taken from HierarchyMetricsLines, so a
    // changed or reordered line there fails this test.
    const int entries[12] = {1, 2, 3, 4, 7, 8, 12, 13, 21, 22, 23, 24};
    const unsigned captions[12] = {253, 9031, 9032, 269, 9027, 9028, 9029, 9030, 9033, 9034, 261, 262};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(shown[0].first[i].entry, entries[i]);
        EXPECT_EQ(shown[0].first[i].captionId, captions[i]);
    }
    // A rebuild refreshes the popup once it is shown.
    std::any flag = true;
    v.OnZEPNotify(ZEP_NOTIFY_VIEW_REBUILD, flag);
    // The rebuild is only posted by the notification, so the second popup request comes when the
    // events are processed.
    QApplication::processEvents();
    EXPECT_EQ(shown.size(), 2u);
}

// A build of the compiler that groups functions by address (program kind 7):
// the C++ fixture with its producer renamed (that reader names classes
// without their namespace). Its classes are drawn, but the UML view is not
// offered and a double-click opens none.
TEST_F(HierarchyView, ProgramKindSevenOpensNoUmlView) {
    const fs::path folder = fs::path(::testing::TempDir()) / ("kind7-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::string bytes = platform::ReadFileWhole(Fixture("x86_64/cpp-O0.elf"));
    int renamed = 0;
    // The replacement has seven bytes like the text it replaces, so every offset in the file stays
    // right. The search resumes at the same place, where the old text no longer stands, and the
    // count tells how many were renamed.
    for (std::size_t at = 0; (at = bytes.find("GNU C++17", at)) != std::string::npos; ++renamed)
        bytes.replace(at, 7, "TASKING");
    ASSERT_GT(renamed, 0);
    const fs::path copy = folder / "cpp-O0-kind7.elf";
    std::ofstream(copy, std::ios::binary) << bytes;
    ZpRegisterStandardReaders();
    ResetZpProgramGlobalsForTest();
    CZpProgram& b1 = ZPManager::Instance().Analysed();
    b1.Open(copy.string());
    b1.StartAnalysis(false);
    // Everything below depends on the kind being 7, so the test stops here if the renamed producer
    // was not recognised.
    ASSERT_EQ(b1.GetProgramKind(), 7);
    program = std::make_unique<ZpClassProgram>(b1);
    class_hierarchy_view& v = ShowView(ZEP_MODE_ANALYZE);
    ASSERT_NE(Named(u"Circle"), nullptr);
    Recorder frame(ZEP_OBSERVER_MAINFRAME);
    // The double-click comes before the menu is looked at; the checks at the end cover both, and
    // neither may send a request or write a file.
    DoubleClick(v.Canvas(), CentreOf(u"Circle"));
    std::map<int, bool> enabled;
    v.menuChooser = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) enabled[a->data().toInt()] = a->isEnabled();
        return 0;
    };
    RightClick(v.Canvas(), CentreOf(u"Circle"));
    // The item has to be present and gray. Without this check a missing item would pass as
    // disabled, because operator[] adds it as false.
    ASSERT_TRUE(enabled.count(ZEP_ID_UML_JUMP_CLASS_DIAGRAM));
    EXPECT_FALSE(enabled[ZEP_ID_UML_JUMP_CLASS_DIAGRAM]);
    EXPECT_TRUE(frame.All<ZEP_NOTIFY_VIEW_UML_CLASS>().empty());
    EXPECT_TRUE(UmlFiles(GetProcessTempFolder().toStdString()).empty());
    fs::remove_all(folder);
}

TEST_F(HierarchyView, JumpToTheUmlDiagramFromTheMenu) {
    class_hierarchy_view& v = Make();
    Recorder frame(ZEP_OBSERVER_MAINFRAME);
    v.menuChooser = [](QMenu*) { return ZEP_ID_UML_JUMP_CLASS_DIAGRAM; };
    RightClick(v.Canvas(), CentreOf(u"geo::Square"));
    // The menu command sends the same request as a double-click and leaves the box selected.
    const auto requests = frame.All<ZEP_NOTIFY_VIEW_UML_CLASS>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].classes[0].classId, Named(u"geo::Square")->id);
    EXPECT_EQ(SelectedCaption(), "geo::Square");
}

// The hub's sender gets the bad cast; the view goes on working.
TEST_F(HierarchyView, WrongPayloadThroughTheHub) {
    Make();
    std::any wrong = 42;
    // With the fourth argument false the view is called in this thread before Notify returns, so
    // its exception reaches the caller.
    EXPECT_THROW(ZEPSubject::Instance().Notify(ZEP_NOTIFY_FIND, wrong, class_hierarchy_view::kObserverId, false, 0),
                 std::bad_any_cast);
    findParam p;
    p.text = QStringLiteral("geo::Rect");
    std::any right = p;
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_FIND, right, class_hierarchy_view::kObserverId, false, 0);
    EXPECT_EQ(SelectedCaption(), "geo::Rect");
    // Sent from the hub's own thread, the failure is logged there.
    std::mutex mutex;
    // Filled by the log sink in the hub's thread and read by this one, so every access takes the
    // mutex.
    std::vector<std::string> logged;
    qlog::SetTestSink([&](int, std::string_view line) {
        std::lock_guard<std::mutex> lock(mutex);
        logged.emplace_back(line);
    });
    auto failureLogged = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::string& line : logged)
            if (line.find("notification 10 to observer 33207 failed") != std::string::npos) return true;
        return false;
    };
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_FIND, wrong, class_hierarchy_view::kObserverId, true, 0);
    // The failed delivery happens in another thread, so the test waits for its log line, which
    // names the notification and the observer.
    PumpUntil(failureLogged);
    // The sink refers to locals of this test and is removed before they end; the final check then
    // reads the lines already collected.
    qlog::SetTestSink({});
    qlog::ResetForTest();
    EXPECT_TRUE(failureLogged());
}

// Makes a template name of more than 600 characters, far beyond the 255 that a file name may have.
std::string Long() {
    std::string name = "std::_Tuple_impl<1ul";
    for (int i = 0; i < 6; ++i)
        name += ", testing::Matcher<std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> > const&>";
    return name + ">";
}

// The real program with one answer changed by a test.
struct RealProgramWith : ClassProgram {
    explicit RealProgramWith(CZpProgram& p) : real(p) {}
    // Every question is passed on to the real program. A test derives from this, overrides the one
    // answer it wants changed, and can still ask real for the true one.
    std::vector<ClassRelationRow> ClassRelations() override { return real.ClassRelations(); }
    std::vector<ClassMemberNode> Members(std::uint64_t id) override { return real.Members(id); }
    std::string Name(std::uint64_t id, bool skip) override { return real.Name(id, skip); }
    std::string AttrText(std::uint64_t id) override { return real.AttrText(id); }
    std::string TypeText(std::uint64_t id) override { return real.TypeText(id); }
    std::uint64_t NameId(std::uint64_t id) override { return real.NameId(id); }
    std::uint8_t Kind(std::uint64_t id) override { return real.Kind(id); }
    bool DeclSource(std::uint64_t id, std::string& path, int& line) override { return real.DeclSource(id, path, line); }
    bool RefNodeNameId(std::uint64_t id, std::uint64_t& n) override { return real.RefNodeNameId(id, n); }
    std::uint16_t ProgramKind() override { return real.ProgramKind(); }
    ZpClassProgram real;
};

// A template class of a real test framework has a name longer than a file
// name: its UML view still opens through the frame, from a file of its own
// whose name fits (the name is cut, the cut marked), and no error is shown.
TEST_F(HierarchyView, UmlViewOfAClassNamedLongerThanAFileNameOpens) {
    // Only Circle gets the long name; every other class keeps its own.
    struct LongNameFor : RealProgramWith {
        using RealProgramWith::RealProgramWith;
        std::string Name(std::uint64_t id, bool skip) override {
            const std::string name = real.Name(id, skip);
            return name == "geo::Circle" ? Long() : name;
        }
    };
    FrameHost host;
    class_hierarchy_view& v = Make();
    v.UseProgram(std::make_unique<LongNameFor>(program->Program()));
    // The diagram on screen was built from the real program. Captions are read while the tree is
    // created, so the tree is built and placed again after the exchange.
    v.CreateTree();
    v.ArrangeNodes();
    const std::u16string caption = QString::fromStdString(Long()).toStdU16String();
    ASSERT_NE(Named(caption), nullptr);
    DoubleClick(v.Canvas(), CentreOf(caption));
    ASSERT_TRUE(PumpUntil([] { return FrameHost::UmlViews().size() == 1; }));
    const fs::path file = FrameHost::UmlViews().front()->FilePath().toStdString();
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_LE(file.filename().string().size(), 255u);
    EXPECT_EQ(file.extension(), ".uml");
    // The beginning of the name survives the cut, with colons turned into dots and angle brackets
    // into square ones. Finding it at position 0 means that the file name starts with it.
    EXPECT_EQ(file.filename().string().rfind("std.._Tuple_impl[1ul, testing..Matcher[", 0), 0u) << file;
    EXPECT_TRUE(host.boxes.empty());
}

// A class the library gives no name id (a type without a name record) has no
// list or graph node to jump to: its jumps send nothing, a named one still does.
TEST_F(HierarchyView, JumpsOfAClassWithoutNameIdSendNothing) {
    // Answers 0 for the class with the given caption and passes every other class on to the real
    // program.
    struct NoNameIdFor : RealProgramWith {
        NoNameIdFor(CZpProgram& p, std::u16string c) : RealProgramWith(p), caption(std::move(c)) {}
        std::uint64_t NameId(std::uint64_t id) override {
            return real.Name(id, false) == QString::fromStdU16String(caption).toStdString() ? 0 : real.NameId(id);
        }
        std::u16string caption;
    };
    class_hierarchy_view& v = Make();
    v.UseProgram(std::make_unique<NoNameIdFor>(program->Program(), u"geo::Rect"));
    v.CreateTree();
    v.ArrangeNodes();
    ASSERT_NE(Named(u"geo::Rect"), nullptr);
    ASSERT_NE(Named(u"geo::Circle"), nullptr);
    Recorder classList(ZEP_OBSERVER_CLASS_LIST), relationGraph(ZEP_OBSERVER_CLASS_RELATION_GRAPH);
    // Both jumps are tried on the same class, as each goes to a different receiver.
    for (int command : {ZEP_ID_CLASS_RELATION_GRAPH, ZEP_ID_UML_JUMP_CLASS_LIST}) {
        v.menuChooser = [command](QMenu*) { return command; };
        RightClick(v.Canvas(), CentreOf(u"geo::Rect"));
    }
    EXPECT_TRUE(relationGraph.got.empty());
    EXPECT_TRUE(classList.got.empty());
    v.menuChooser = [](QMenu*) { return ZEP_ID_UML_JUMP_CLASS_LIST; };
    // The same command on a class with a name id is sent once, which shows that the silence before
    // came from the missing id and not from a dead menu.
    RightClick(v.Canvas(), CentreOf(u"geo::Circle"));
    EXPECT_EQ(classList.All<ZEP_NOTIFY_FIND_CLASS_LIST>().size(), 1u);
}

}  // namespace
