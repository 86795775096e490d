// From the class hierarchy view to an open UML class view through the real
// main frame: a double-click on a box sends 27 to the frame, the frame opens
// the view file with template 384 and hands the new view the request, which
// then shows that class; a second double-click only activates the open view.
#include "real_build.h"
#include "view_fixture.h"
#include "views/class_hierarchy/class_hierarchy_view.h"
#include "views/class_hierarchy/uml_class_view.h"
#include "views/class_hierarchy/uml_view_file.h"

#include "framework/doc_templates.h"
#include "framework/message_box.h"
#include "project/project_manager.h"
#include "shell/main_frm.h"
#include "shell/main_frm_helpers.h"
#include "shell/zep_app.h"
#include "shell/zep_state_machine.h"

#include <QComboBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

using namespace classtest;

// Holds the frame and the view in unique_ptr members so that TearDown can destroy them at a fixed
// point, before the base fixture closes the analysed program. Settings go to a temporary folder,
// and message box texts are collected in a list that the test expects to stay empty.
class FrameRoundTrip : public RealClasses {
protected:
    void SetUp() override {
        App();
        ASSERT_TRUE(config.isValid());
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        ZEPStateMachine::ResetForTest();
        ProjectManager::Instance().Clear();
        // The hook captures this, so TearDown has to replace it with an empty one before the
        // fixture dies; otherwise a box raised in a later test would write into a destroyed
        // vector.
        SetMessageBoxHook([this](const QString& text, unsigned) {
            boxes.push_back(text);
            return 1;
        });
    }
    // The view goes before the frame, and both go before RealClasses::TearDown closes the
    // programs. For an unset variable qgetenv gave an empty array, and an empty XDG_CONFIG_HOME
    // counts as unset under the XDG base directory rules.
    void TearDown() override {
        hierarchy.reset();
        frame.reset();
        ZepDocManager::Instance().Clear();
        qputenv("XDG_CONFIG_HOME", oldConfig);
        ZEPStateMachine::ResetForTest();
        ProjectMode = ZEP_MODE_NONE;
        SetMessageBoxHook({});
        RealClasses::TearDown();
    }
    // Runs the event loop in steps of 10 ms for at most 400 rounds, about 4 seconds, and stops as
    // soon as the condition holds. The final done() still counts a condition that became true
    // during the last wait.
    template <typename F>
    static bool PumpUntil(F done) {
        for (int i = 0; i < 400 && !done(); ++i) QTest::qWait(10);
        return done();
    }
    // allWidgets() covers the whole process in no defined order, so with two views open the test
    // tells them apart by pointer and not by index.
    static std::vector<uml_class_view*> UmlViews() {
        std::vector<uml_class_view*> out;
        for (QWidget* w : QApplication::allWidgets())
            if (auto* v = dynamic_cast<uml_class_view*>(w)) out.push_back(v);
        return out;
    }
    HierarchyNodeRecord* Named(const std::u16string& caption) {
        for (HierarchyNodeRecord* r : hierarchy->Layout().Placed())
            if (r->caption == caption) return r;
        return nullptr;
    }
    // The offset of 100 and 20 from the box's corner is a fixed point, not a measured centre. An
    // unknown caption records a failure and gives QPoint(0, 0) instead of following a null record.
    QPoint CentreOf(const std::u16string& caption) {
        HierarchyNodeRecord* r = Named(caption);
        EXPECT_NE(r, nullptr);
        return r ? At(hierarchy->Canvas(), hierarchy->BoxOf(r)->pos() + QPointF(100, 20)) : QPoint();
    }
    QMdiSubWindow* SubWindowOf(QWidget* w) {
        for (; w; w = w->parentWidget())
            if (auto* s = qobject_cast<QMdiSubWindow*>(w)) return s;
        return nullptr;
    }
    QMdiArea* Mdi() { return frame->findChild<QMdiArea*>(); }

    QTemporaryDir config;
    QByteArray oldConfig;
    std::vector<QString> boxes;
    std::unique_ptr<ZpClassProgram> program;
    std::unique_ptr<CMainFrame> frame;
    std::unique_ptr<class_hierarchy_view> hierarchy;
};

TEST_F(FrameRoundTrip, DoubleClickOpensTheUmlViewOnceThenActivatesIt) {
    frame = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame->LoadFrame(128));
    frame->resize(1100, 760);
    frame->show();
    theApp().RegisterDocTemplates();
    RegisterUmlClassViewFactory();
    program = std::make_unique<ZpClassProgram>(Open("x86_64/cpp-O0.elf"));
    ProjectMode = ZEP_MODE_ANALYZE;
    // A .uml file left by an earlier run would let the existence check below pass without the
    // frame having written one.
    for (const fs::path& p : fs::directory_iterator(GetProcessTempFolder().toStdString()))
        if (p.extension() == ".uml") fs::remove(p);
    hierarchy = std::make_unique<class_hierarchy_view>();
    hierarchy->resize(1100, 760);
    hierarchy->OnInitialUpdate();
    hierarchy->show();
    std::any none;
    hierarchy->OnZEPNotify(ZEP_NOTIFY_ANALYZE_PROJECT_READY, none);
    HierarchyNodeRecord* circle = Named(u"geo::Circle");
    ASSERT_NE(circle, nullptr);
    ASSERT_TRUE(UmlViews().empty());

    DoubleClick(hierarchy->Canvas(), CentreOf(u"geo::Circle"));
    // The emptiness test must come first, since front() on an empty vector is undefined.
    // ClassBox() is awaited too because the checks below read the box, not just the view.
    ASSERT_TRUE(PumpUntil([] { return !UmlViews().empty() && UmlViews().front()->ClassBox(); }));
    ASSERT_EQ(UmlViews().size(), 1u);
    uml_class_view* uml = UmlViews().front();
    // Each colon of the class name becomes a dot in the file name, so geo::Circle gives
    // geo..Circle.uml.
    const fs::path file = fs::path(GetProcessTempFolder().toStdString()) / "geo..Circle.uml";
    EXPECT_EQ(uml->ClassId(), circle->id);
    EXPECT_EQ(uml->FilePath().toStdString(), file.string());
    EXPECT_TRUE(uml->Build1Shown());
    EXPECT_FALSE(uml->BuildSelector()->isVisible());
    ASSERT_NE(uml->ClassBox(), nullptr);
    EXPECT_EQ(uml->ClassBox()->Model().title, u"geo::Circle");
    EXPECT_EQ(uml->BaseBoxes().size(), 1u);  // Shape
    // The view stands in the frame's MDI area as its active window, and it is
    // the document of that file.
    QMdiSubWindow* sub = SubWindowOf(uml);
    ASSERT_NE(sub, nullptr);
    ASSERT_NE(Mdi(), nullptr);
    EXPECT_EQ(Mdi()->activeSubWindow(), sub);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(hierarchy->Selected(), circle);

    // Another class opens a second view and makes it the active one.
    DoubleClick(hierarchy->Canvas(), CentreOf(u"geo::Square"));
    ASSERT_TRUE(PumpUntil([] { return UmlViews().size() == 2; }));
    uml_class_view* square = nullptr;
    for (uml_class_view* v : UmlViews())
        if (v != uml) square = v;
    ASSERT_NE(square, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return square->ClassBox() != nullptr; }));
    EXPECT_EQ(square->ClassBox()->Model().title, u"geo::Square");
    EXPECT_EQ(Mdi()->activeSubWindow(), SubWindowOf(square));

    // Circle again: its file is written anew, no third view, Circle's view
    // active, still showing Circle.
    fs::remove(file);
    DoubleClick(hierarchy->Canvas(), CentreOf(u"geo::Circle"));
    ASSERT_TRUE(PumpUntil([&] { return Mdi()->activeSubWindow() == sub; }));
    // The right window may already be active while events are still queued; another 50 ms of event
    // handling lets a wrongly opened third view show up in the count below.
    QTest::qWait(50);
    EXPECT_EQ(UmlViews().size(), 2u);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(uml->ClassId(), circle->id);
    EXPECT_EQ(uml->ClassBox()->Model().title, u"geo::Circle");
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
