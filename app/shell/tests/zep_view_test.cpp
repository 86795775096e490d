/*
 * Checks the view base classes and the source pop-ups by the notifications they send.
 * FrameRecorder takes the main frame's observer id and stores what arrives, so no real frame is
 * needed. PopUpTest puts in two fake programs and a scripted pick to examine the choice of
 * declarations and files; PopUpOnBuilds repeats this with two opened builds and the real selection
 * dialog. Focus changes and dialog texts settle in the event loop, so those tests pump events
 * before they compare.
 */
#include "frame_test_support.h"
#include "core/zep_payload.h"
#include "test_support.h"

#include "framework/icon_registry.h"
#include "core/zep_notify_id.h"
#include "project/source_dialogs.h"
#include "symlib/pecoff.h"
#include "zp_program.h"
#include "zp_standard_readers.h"
#include "project/source_popup.h"
#include "framework/zep_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QIcon>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QTest>
#include <QTimer>

#include <map>

namespace {

// Records what reaches the main frame's observer id.
class FrameRecorder : public ZEPObserver {
public:
    FrameRecorder() : ZEPObserver(ZEP_OBSERVER_MAINFRAME) {}
    ~FrameRecorder() override { Unregister(); }
    // Each id is kept in order of arrival, while a payload is stored only where its type fits:
    // ZepPayloadIf gives null for another type. Both focus notifications share one type and one
    // vector, so ids tells them apart.
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        ids.push_back(id);
        if (auto* p = ZepPayloadIf<ZEP_NOTIFY_FOCUS_GOT, ZEP_NOTIFY_FOCUS_LOST>(payload)) focus.push_back(*p);
        if (auto* p = ZepPayloadIf<ZEP_NOTIFY_POPUP_SOURCE>(payload)) sources.push_back(*p);
        if (auto* p = ZepPayloadIf<ZEP_NOTIFY_POPUP_DIFF_SOURCE>(payload)) diffs.push_back(*p);
    }
    std::vector<int> ids;
    std::vector<CurrentFocusChangedParam> focus;
    std::vector<ZEPNotify_ViewPopUpSourceParam> sources;
    // One entry per notification, each holding all its records; diffs[0][0] is the first record of
    // the first message.
    std::vector<std::vector<ZEPNotify_DifferViewPopUpSourceParam>> diffs;
};

// The smallest view with a child that can take the focus, for telling focus on the view itself
// from focus inside it. The view owns the edit field as its parent.
class PlainView : public ZEPCView {
public:
    PlainView(int id, unsigned icon) : ZEPCView(0, id, icon, {}) {
        edit = new QLineEdit(this);
        edit->move(5, 5);
    }
    QLineEdit* edit;
};

// A program object of one build with declarations and associated ids.
class FakeProgram : public ZepPopUpProgram {
public:
    // For a node, its declarations as pairs of path id and line; the path itself is looked up in
    // texts.
    std::map<std::uint64_t, std::vector<std::pair<std::uint64_t, int>>> decls;
    // For a class node, the ids of its parts, one for each file it is split over.
    std::map<std::uint64_t, std::vector<std::uint64_t>> associated;
    std::map<std::uint64_t, QString> texts, names;
    std::map<std::uint64_t, std::uint64_t> nameIds, nodeNameIds;
    // The subscript adds an empty entry for an unknown id, so a test fills in only what it needs
    // and the rest reads as an empty list, an empty text or 0.
    std::vector<std::pair<std::uint64_t, int>> GetDDECLs(std::uint64_t n) override { return decls[n]; }
    std::vector<std::uint64_t> GetNAssociatedIds(std::uint64_t n) override { return associated[n]; }
    QString IdToStrW(std::uint64_t id) override { return texts[id]; }
    QString GetNNameStrW(std::uint64_t id) override { return names[id]; }
    std::uint64_t GetNNameId(std::uint64_t id) override { return nameIds[id]; }
    // Unlike the other lookups this one reports a missing id, and then leaves nameId untouched.
    bool GetSymNodeNameId(std::uint64_t id, std::uint64_t& nameId) override {
        auto it = nodeNameIds.find(id);
        if (it == nodeNameIds.end()) return false;
        nameId = it->second;
        return true;
    }
};

class PopUpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first service chooses the program by build, the second stands for the selection
        // list: it notes the items offered and answers at once with pick.
        SetPopUpServices({[this](bool b1) -> ZepPopUpProgram* { return b1 ? &p1 : &p2; },
                          [this](const QStringList& items) {
                              shown.push_back(items);
                              return pick;
                          }});
    }
    // The services capture this fixture, so the defaults must be back before it is destroyed.
    void TearDown() override { SetPopUpServices(DefaultPopUpServices()); }
    FakeProgram p1, p2;
    std::vector<QStringList> shown;
    // Index into the offered items; -1 stands for a list closed without a choice.
    int pick = 0;
    FrameRecorder frame;
};

}  // namespace

TEST(ViewBases, IdsAndIcons) {
    QPixmap pix(16, 16);
    pix.fill(Qt::red);
    RegisterZepIcon(386, QIcon(pix));
    // Only looks at the counter and must run before the views are made, since each view with the
    // temporary id takes the next number: a gets next, b gets next + 1.
    const int next = ZEPViewObserver::PeekNextTemporaryId();
    PlainView a(kTemporaryViewId, 386), b(kTemporaryViewId, 386), graph(ZEP_ID_VIEW_CALLGRAPH, 386);
    EXPECT_EQ(a.GetObserverID(), next);
    EXPECT_EQ(b.GetObserverID(), next + 1);
    EXPECT_GT(next, kTemporaryViewId);
    EXPECT_FALSE(HasZepIcon(unsigned(a.GetObserverID())));
    EXPECT_EQ(graph.GetObserverID(), ZEP_OBSERVER_CALLGRAPH);
    // The view entered its icon under its own fixed id; a temporary view, checked above, does not.
    EXPECT_TRUE(HasZepIcon(ZEP_ID_VIEW_CALLGRAPH));
    EXPECT_EQ(GetViewObserver(&graph), &graph);
    // The lookup answers only for the view itself and does not climb from a child widget to its
    // parent.
    EXPECT_EQ(GetViewObserver(graph.edit), nullptr);
}

TEST(ViewBases, FocusReports) {
    FrameRecorder frame;
    QWidget window;
    auto* view = new PlainView(ZEP_ID_VIEW_VARIABLE_LIST, 0);
    auto* outside = new QLineEdit(&window);
    view->setParent(&window);
    outside->move(0, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    // The focus starts outside, so the later step into the view is a real change and must be
    // reported.
    outside->setFocus();
    PumpUntil([&] { return outside->hasFocus(); });
    // Delivers reports still queued from showing the window, so they cannot arrive after the
    // records are cleared.
    PumpQueued();
    frame.ids.clear();
    frame.focus.clear();
    view->setFocus();
    PumpUntil([&] { return !frame.ids.empty(); });
    PumpQueued();
    ASSERT_EQ(frame.ids, std::vector<int>{ZEP_NOTIFY_FOCUS_GOT});
    EXPECT_EQ(frame.focus[0].observerId, ZEP_OBSERVER_VARIABLE_LIST);
    EXPECT_EQ(frame.focus[0].view, view);
    frame.ids.clear();
    view->edit->setFocus();
    PumpUntil([&] { return view->edit->hasFocus() && !frame.ids.empty(); });
    PumpQueued();
    // Leaving the view itself for a child: lost, then got again with the view's own id.
    ASSERT_FALSE(frame.ids.empty());
    EXPECT_EQ(frame.ids.back(), ZEP_NOTIFY_FOCUS_GOT);
    EXPECT_EQ(frame.focus.back().view, view);
    frame.ids.clear();
    view->setFocus();
    PumpUntil([&] { return view->hasFocus(); });
    PumpQueued();
    // Moving from the child back to the view sends reports too; they are dropped here so that the
    // single loss below stands alone.
    frame.ids.clear();
    outside->setFocus();
    PumpUntil([&] { return !frame.ids.empty(); });
    PumpQueued();
    EXPECT_EQ(frame.ids, std::vector<int>{ZEP_NOTIFY_FOCUS_LOST});
}

// Deleting a view that holds the focus (itself or a child) moves the focus
// inside ~QWidget; by then the view is gone and must report nothing.
TEST(ViewBases, AFocusedViewBeingDeletedReportsNothing) {
    for (const bool child : {false, true}) {
        SCOPED_TRACE(child ? "child focused" : "view focused");
        // Declared before the window and so destroyed after it: the recorder is still listening
        // while the window goes down.
        FrameRecorder frame;
        QWidget window;
        auto* view = new PlainView(ZEP_ID_VIEW_LABEL_LIST, 0);
        view->setParent(&window);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        if (child)
            view->edit->setFocus();
        else
            view->setFocus();
        PumpUntil([&] { return !frame.ids.empty(); });
        // Without a report beforehand, the silence after the deletion would prove nothing.
        ASSERT_FALSE(frame.ids.empty()) << "the view reported its focus";
        frame.ids.clear();
        // Deleting a child widget removes it from its parent, so the window does not delete it
        // again.
        delete view;
        // Whatever the deletion queued is delivered; none of it may report.
        PumpQueued();
        EXPECT_TRUE(frame.ids.empty());
    }
}

TEST(ViewBases, DialogTextsGoThroughTheTermSwap) {
    ZEPDialogBase dialog(200);
    dialog.setWindowTitle(QStringLiteral("関数の検索"));
    auto* box = new QCheckBox(QStringLiteral("変数も探す"), &dialog);
    auto* plain = new QCheckBox(QStringLiteral("その他"), &dialog);
    dialog.show();
    // The texts are swapped in the course of showing the dialog, so the test waits for the new
    // title. 関数 becomes メソッド and 変数 becomes フィールド, while その他 contains neither and stays.
    PumpUntil([&] { return dialog.windowTitle() == QStringLiteral("メソッドの検索"); });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("メソッドの検索"));
    EXPECT_EQ(box->text(), QStringLiteral("フィールドも探す"));
    EXPECT_EQ(plain->text(), QStringLiteral("その他"));
    dialog.hide();
}

TEST(ViewBases, PlaceholderViewShowsTheEditMenu) {
    CZEPView view;
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.DockSettings().direction, 1);
    EXPECT_TRUE(view.DockSettings().openDocked);
    const QPoint at(40, 30);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view.mapToGlobal(at));
    // Sent straight to the widget, so the test does not depend on the pointer or the window
    // system.
    QApplication::sendEvent(&view, &event);
    QMenu* menu = view.LastContextMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<unsigned> ids;
    // Each action carries its command id as data, which lets the order be compared without the
    // menu texts.
    for (QAction* a : menu->actions()) ids.push_back(a->data().toUInt());
    EXPECT_EQ(ids, (std::vector<unsigned>{ZEP_ID_EDIT_CUT, ZEP_ID_EDIT_COPY, ZEP_ID_EDIT_PASTE}));
    EXPECT_TRUE(menu->isVisible());
    // Allows two pixels in all, as the menu may be placed slightly off the requested point.
    EXPECT_LE((menu->pos() - view.mapToGlobal(at)).manhattanLength(), 2);
    menu->hide();
}

TEST_F(PopUpTest, OneDeclarationSendsThePositionUnchanged) {
    p1.decls[5] = {{100, 12}};
    ZEPNotify_SourcePosition pos{QStringLiteral("/src/a.c"), 3, 5, 1, 9};
    OpenSourcePopUp(5, pos, true, false);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(frame.sources.size(), 1u);
    ASSERT_EQ(frame.sources[0].positions.size(), 1u);
    EXPECT_EQ(frame.sources[0].positions[0].path, "/src/a.c");
    EXPECT_EQ(frame.sources[0].positions[0].line, 3);
    EXPECT_EQ(frame.sources[0].positions[0].nodeId, 5u);
    EXPECT_TRUE(frame.sources[0].build1);
}

TEST_F(PopUpTest, SeveralDeclarationsAskAndUseThePick) {
    p2.decls[5] = {{100, 12}, {101, 40}};
    p2.texts = {{100, "/s/a.cs"}, {101, "/s/b.cs"}};
    ZEPNotify_SourcePosition pos{QStringLiteral("x"), 3, 5, 1, 9};
    pick = 1;
    OpenSourcePopUp(5, pos, false, true);
    // Two declarations make a choice necessary, and the list shows the text of each path id in the
    // order of the declarations.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringList({"/s/a.cs", "/s/b.cs"}));
    ASSERT_EQ(frame.sources.size(), 1u);
    EXPECT_EQ(frame.sources[0].positions[0].path, "/s/b.cs");
    EXPECT_EQ(frame.sources[0].positions[0].line, 40);
    // The picked declaration replaces path and line, 40 instead of 3, and the node is sent as 0
    // instead of the caller's 5.
    EXPECT_EQ(frame.sources[0].positions[0].nodeId, 0u);
    EXPECT_TRUE(frame.sources[0].externalEditor);
    pick = -1;
    OpenSourcePopUp(5, pos, false, true);
    EXPECT_EQ(frame.sources.size(), 1u) << "a list closed without a pick sends nothing";
}

TEST_F(PopUpTest, CompareForAFunctionWithoutAssociatedIds) {
    ZEPNotify_DifferViewPopUpSourceParam record{"p1", "p2", 1, 2, 7, 0, 0};
    OpenCompareSourcePopUp(1, 2, record, true);
    EXPECT_TRUE(shown.empty());
    ASSERT_EQ(frame.diffs.size(), 1u);
    EXPECT_EQ(frame.diffs[0][0].path1, "p1");
    EXPECT_EQ(frame.diffs[0][0].line1, 7);
    // A function found in only one build, node 0 in the other, is sent all the same.
    OpenCompareSourcePopUp(0, 2, record, true);
    EXPECT_EQ(frame.diffs.size(), 2u);
}

TEST_F(PopUpTest, ComparePartialClassBuildTwoFirst) {
    // Build 2 is primary: its type is split over two files; build 1 has the picked file too.
    p2.associated[20] = {201, 202};
    p2.names = {{201, "Part.A.cs"}, {202, "Part.B.cs"}};
    p2.nameIds = {{201, 501}, {202, 502}};
    p2.texts = {{501, "/b2/Part.A.cs"}, {502, "/b2/sub\\Part.B.cs"}};
    p2.decls[20] = {{501, 4}, {502, 9}};
    p1.associated[10] = {101, 102};
    p1.decls[10] = {{601, 3}, {602, 8}};
    p1.texts = {{601, "/b1/Part.A.cs"}, {602, "/b1/x/Part.B.cs"}};
    p1.nodeNameIds = {{101, 601}, {102, 602}};
    ZEPNotify_DifferViewPopUpSourceParam record{"", "", 0, 0, 0, 5, 6};
    pick = 1;
    OpenCompareSourcePopUp(10, 20, record, false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringList({"Part.A.cs", "Part.B.cs"}));
    ASSERT_EQ(frame.diffs.size(), 1u);
    const auto& r = frame.diffs[0][0];
    EXPECT_EQ(r.path1, "/b1/x/Part.B.cs");
    EXPECT_EQ(r.node1, 102u);
    EXPECT_EQ(r.line1, 8);
    EXPECT_EQ(r.path2, "/b2/sub\\Part.B.cs");
    EXPECT_EQ(r.node2, 202u);
    // The two marks come from the caller's record and pass through unchanged, while paths, nodes
    // and line are filled in.
    EXPECT_EQ(r.progressMark, 5);
    EXPECT_EQ(r.noMark, 6);
}

// The program's own services on the C# fixture's two builds, whose class
// Sheet is split over Sheet.cs and SheetColumns.cs.
class PopUpOnBuilds : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the first Open, which needs a reader for the file's format.
        ZpRegisterStandardReaders();
        CZpProgram& b1 = ZPManager::Instance().Analysed();
        b1.Open(std::string(QUARRIN_FIXTURES) + "/classes/cs/v1/Classes.exe");
        b1.StartAnalysis(false);
        CZpParam param;
        // Build 2 is opened against build 1 as its partner, so build 1 must already be open and
        // analysed.
        param.partner = &b1;
        CZpProgram& b2 = ZPManager::Instance().Comparison();
        b2.Open(std::string(QUARRIN_FIXTURES) + "/classes/cs/v2/Classes.exe", &param);
        b2.StartAnalysis(false);
        sheet1 = PlaceSheet(b1);
        sheet2 = PlaceSheet(b2);
    }
    void TearDown() override {
        // Build 2 was given build 1 as its partner and is therefore closed first.
        ZPManager::Instance().Comparison().Close();
        ZPManager::Instance().Analysed().Close();
    }
    // Sheet placed where a project's source analysis finds it: in both files.
    static std::uint64_t PlaceSheet(CZpProgram& build) {
        // 0 means that something was missing, the class, the reader or a source; the tests assert
        // on it before they go on.
        std::uint64_t sheet = 0;
        for (const ZpSymNode& n : *build.GetDClasses(0))
            if (std::string(CZpProgram::IdToStr(n.nameId)) == "Classes.Sheet") sheet = n.m_Id;
        auto* pe = dynamic_cast<CZpPecoff*>(build.reader());
        if (!sheet || !pe) return 0;
        // Indexes the sources by path, so the two files can be found by name below.
        std::map<std::string, ZpSymNode> sources;
        for (const ZpSymNode& s : *build.GetDSources(false, 0)) sources[CZpProgram::IdToStr(s.nameId)] = s;
        // Both calls name the same node. The second adds a declaration and does not replace the
        // first, which is what makes the class count as split over two files.
        for (const auto& [path, line] : {std::pair{"/classes/Sheet.cs", 4}, std::pair{"/classes/SheetColumns.cs", 3}}) {
            auto it = sources.find(path);
            if (it == sources.end() || !pe->SetNodeSourcePosition(sheet, it->second.m_Id, it->second.nameId, line, 1, false))
                return 0;
        }
        return sheet;
    }
    // The selection list, when one shows: its items, and a click on the row
    // ending in `pick` (Escape when there is none).
    void AnswerTheList(const QString& pick) {
        // Must be called before the pop-up opens. The modal dialog blocks the caller inside its
        // own event loop, and the timer fires there. With scope as its context the timer is
        // cancelled if the fixture goes first.
        QTimer::singleShot(0, &scope, [this, pick] {
            auto* dialog = qobject_cast<CSelectionListDlg*>(QApplication::activeModalWidget());
            if (!dialog) return;
            QListWidget* list = dialog->List();
            int row = -1;
            for (int i = 0; i < list->count(); ++i) {
                shown << list->item(i)->text();
                if (!pick.isEmpty() && shown.back().endsWith(pick)) row = i;
            }
            // No matching row, or an empty pick, closes the dialog without a choice.
            if (row < 0) return QTest::keyClick(dialog, Qt::Key_Escape);
            // visualItemRect is in the viewport's coordinates, so the click has to go to the
            // viewport and not to the list.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
        });
    }
    std::uint64_t sheet1 = 0, sheet2 = 0;
    FrameRecorder frame;
    QStringList shown;
    QObject scope;  // an answer goes with the test if no list shows
};

TEST_F(PopUpOnBuilds, PartialClassOffersTheFilesOfItsDeclarations) {
    ASSERT_NE(sheet1, 0u);
    AnswerTheList(QStringLiteral("/SheetColumns.cs"));
    ZEPNotify_SourcePosition pos{QStringLiteral("unchanged"), 1, sheet1, 0, 0};
    OpenSourcePopUp(sheet1, pos, true, false);
    // Sorted because the order of the files is not under test here.
    shown.sort();
    EXPECT_EQ(shown, QStringList({"/classes/Sheet.cs", "/classes/SheetColumns.cs"}));
    ASSERT_EQ(frame.sources.size(), 1u);
    EXPECT_EQ(frame.sources[0].positions[0].path, "/classes/SheetColumns.cs");
    EXPECT_EQ(frame.sources[0].positions[0].line, 3);
    EXPECT_EQ(frame.sources[0].positions[0].nodeId, 0u);
    // Closed without a pick: nothing is sent.
    shown.clear();
    AnswerTheList({});
    OpenSourcePopUp(sheet1, pos, true, false);
    // The two items prove that the list did appear and was closed, so the unchanged count below is
    // not due to a missing dialog.
    EXPECT_EQ(shown.size(), 2);
    EXPECT_EQ(frame.sources.size(), 1u);
}

TEST_F(PopUpOnBuilds, CompareMatchesThePickedFileInTheOtherBuild) {
    ASSERT_NE(sheet1, 0u);
    ASSERT_NE(sheet2, 0u);
    for (const bool build1First : {true, false}) {
        SCOPED_TRACE(build1First ? "build 1 first" : "build 2 first");
        shown.clear();
        frame.diffs.clear();
        AnswerTheList(QStringLiteral("SheetColumns.cs"));
        ZEPNotify_DifferViewPopUpSourceParam record{"", "", 0, 0, 0, 5, 6};
        OpenCompareSourcePopUp(sheet1, sheet2, record, build1First);
        // Only the build that asks fills the list, so there are two items and not four; the other
        // build's file is matched without a second question.
        ASSERT_EQ(shown.size(), 2);
        ASSERT_EQ(frame.diffs.size(), 1u);
        const auto& r = frame.diffs[0][0];
        EXPECT_EQ(r.path1, "/classes/SheetColumns.cs");
        EXPECT_EQ(r.path2, "/classes/SheetColumns.cs");
        EXPECT_NE(r.node1, 0u);
        EXPECT_NE(r.node2, 0u);
        EXPECT_EQ(r.line1, 3);  // build 1's line, whichever build asks
        EXPECT_EQ(r.progressMark, 5);
        EXPECT_EQ(r.noMark, 6);
    }
}

// Compares the part after the last separator of the path, slash or backslash, with the name,
// ignoring case. The trailing tag counts, so Src and Dst differ, and a name that contains a folder
// itself does not match.
TEST(SelectProgram, TaggedNameInAnyCase) {
    struct Row {
        const char16_t* path;
        const char16_t* name;
        bool same;
    } rows[] = {{u"/w/prog.elfSrc", u"PROG.ELFsrc", true},
                {u"/w/prog.elfSrc", u"prog.elfDst", false},
                {u"C:\\w\\prog.elfSrc", u"prog.ELFSRC", true},
                {u"prog.elfSrc", u"prog.elfsrc", true},
                {u"/w/prog.elfSrc", u"w/prog.elfSrc", false}};
    for (const auto& r : rows) EXPECT_EQ(ZPManager::IsSameFileName(r.path, r.name), r.same);
    // No build 1 opened: every name falls to build 2.
    ZPManager& m = ZPManager::Instance();
    // The manager is shared by the whole process, so the check is made only if no build 1 is open
    // at this point.
    if (m.Analysed().objectPath().empty()) {
        EXPECT_EQ(&m.SelectProgramByFileName(u"PROG.ELFsrc"), &m.Comparison());
    }
}
