// The class relation graph over the C++ fixture: layout files, boxes, the
// rebuild's report to the class list, tips, the metrics popup and the
// commands that differ from the file relation graph's.
#include "app/tests/support/graph_dialog_capture.h"
#include "classes_fixture.h"
#include "core/zep_payload.h"

#include "../../file_relation/tests/recorders.h"
#include "project/project_manager.h"
#include "controls/main_frm_helpers.h"
#include "views/class_relation/class_relation_menu.h"
#include "views/class_relation/class_relation_texts.h"
#include "views/class_relation/view.h"
#include "views/kits/graph/popups.h"
#include "framework/zep_commands.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QTest>

#include <set>

#include <QDir>
#include <QTemporaryDir>

namespace {

const QString kCircle = QStringLiteral("geo::Circle"), kRect = QStringLiteral("geo::Rect"),
              kVisitor = QStringLiteral("geo::Visitor");

class ClassRelationView : public CppClassGraph {
protected:
    void SetUp() override {
        CppClassGraph::SetUp();
        OpenClasses();
        LayOut();
    }
    // Runs a menu command with empty source positions and waits for the layout it may start. Tests
    // that look at the state in between call RunClassMenuCommand themselves.
    void Command(unsigned id, CGraphNode* node) {
        view->RunClassMenuCommand(id, node, {}, {});
        Settle(*view);
    }
};

// What reaches the class list: the notification ids, whether they came
// empty, and the pair keys.
class ClassListProbe : public ZEPObserver {
public:
    // Registers under the class list's observer id, so it receives what the view sends to that
    // list.
    ClassListProbe() : ZEPObserver(class_relation_view::kClassListId) {}
    ~ClassListProbe() override { Unregister(); }
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override {
        ids.push_back(static_cast<int>(id));
        empty.push_back(!payload.has_value());
        // The pair key is unpacked for this one notification; others may come with an empty
        // payload, from which a key cannot be taken.
        if (id == ZEP_NOTIFY_RELATION_PAIR_CLOSED)
            keys.push_back(ZepPayload<ZEP_NOTIFY_RELATION_PAIR_CLOSED>(payload));
    }
    std::vector<int> ids;
    std::vector<bool> empty;
    std::vector<std::uint64_t> keys;
};

TEST_F(ClassRelationView, ClassLayoutFilesAndCollapsedBoxes) {
    const QString work = GetProcessTempFolder();
    // The three working files differ only in what is appended to the process's temporary folder:
    // the first layout, the current one and the filtered one.
    EXPECT_EQ(view->initLayoutPath(), work + ".init.classgraph-layout");
    EXPECT_EQ(view->currentLayoutPath(), work + ".classgraph-layout");
    EXPECT_EQ(view->filteredLayoutPath(), work + "_filter.classgraph-layout");
    EXPECT_EQ(view->layoutExtension(), ".crg");
    // The first layout went to both files, and the loader reads it back.
    ASSERT_TRUE(QFile::exists(view->currentLayoutPath()));
    ASSERT_TRUE(QFile::exists(view->initLayoutPath()));
    for (const char* name : {"geo::Rect", "geo::Circle", "geo::Visitor", "geo::Shape"}) {
        CGraphNode* c = Class(name);
        ASSERT_NE(c, nullptr) << name;
        // 120 x 30 is the size of a collapsed class box, to which later tests expect a box to
        // return.
        EXPECT_EQ(c->width, 120) << name;
        EXPECT_EQ(c->height, 30) << name;
        EXPECT_TRUE(view->IsFileNode(c));
        EXPECT_EQ(c->kind, 16);
    }
    // The positions are noted and then set to 0, so that matching values afterwards can only have
    // been read from the file.
    std::map<std::uint64_t, std::pair<int, int>> placed;
    for (auto& [k, n] : Classes().nodes) placed[k] = {n->x, n->y};
    for (auto& [k, n] : Classes().nodes) n->x = n->y = 0;
    ASSERT_EQ(table->Load(view->currentLayoutPath(), view.get(), &Classes()), 0);
    for (auto& [k, n] : Classes().nodes) EXPECT_EQ(std::make_pair(n->x, n->y), placed[k]) << n->GetName().toStdString();
    // A member knows its class; a class key is no member.
    std::uint64_t cls = 1;
    // The class key comes back through the second argument, and the result tells whether the key
    // belonged to a member.
    ASSERT_TRUE(view->GetGroupOfNode(Member(kCircle, "geo::Circle::area() const")->key, cls));
    EXPECT_EQ(cls, Class(kCircle)->key);
    // A key that is in no member graph gives false.
    EXPECT_FALSE(view->GetGroupOfNode(0x7777777777ull, cls));
}

// The lists' "show in the class relation graph": a class comes as a whole
// box, a method as a symbol whose class box is selected and remembers it.
TEST_F(ClassRelationView, AListShowsAClassOrAMethodInTheClassGraph) {
    CGraphNode* circle = Class(kCircle);
    ASSERT_NE(circle, nullptr);
    CGraphAttribute* members = view->GetFileGraph(circle->key);
    ASSERT_TRUE(members && !members->nodes.empty());
    // Any member will do, so the first one in the graph is taken.
    const std::uint64_t method = members->nodes.begin()->first;
    using P = ZEPNotify_ListToFileRelationViewParam;
    // The two payloads differ in the kShowWholeFile flag: with it the key is that of a class,
    // without it that of a member.
    struct Case {
        const char* name;
        P payload;
    } cases[] = {
        {"class", {circle->key, P::kShowWholeFile | P::kShowInClassView}},
        {"method", {method, P::kShowInClassView}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the selection left by the first case could make the second one pass.
        view->ClearSelection(false);
        std::any payload = c.payload;
        view->OnZEPNotify(ZEP_NOTIFY_LIST_TO_FILE_RELATION, payload);
        Settle(*view);
        // A method is not selected itself; in both cases the class box is the whole selection.
        EXPECT_EQ(view->selectedNodes, std::vector<CGraphNode*>{Class(kCircle)});
    }
    // Reads what the last case left behind, so the method has to stay last in the table. The
    // class's member graph remembers the key of the symbol to be found.
    EXPECT_EQ(view->GetFileGraph(Class(kCircle)->key)->findPosition, method);
}

TEST_F(ClassRelationView, RebuildTellsTheClassList) {
    // The probe is created after the first layout, so what it records comes from the rebuild.
    ClassListProbe list;
    CGraphNode* circle = Class(kCircle);
    // A selection lives in two places, the node's flag and the view's list; both are set, as a
    // click would leave them.
    circle->flags |= CGraphNode::kSelected;
    view->selectedNodes.push_back(circle);
    view->RebuildFileGraph();
    PumpUntil([&] { return !list.ids.empty(); }, std::chrono::seconds(5));
    EXPECT_EQ(list.ids, std::vector<int>{ZEP_NOTIFY_RELATION_GRAPH_REBUILT});
    EXPECT_EQ(list.empty, std::vector<bool>{true});
    // The list holds plain node pointers, so it has to be empty after a rebuild. For the same
    // reason the class is looked up again by name on the next line.
    EXPECT_TRUE(view->selectedNodes.empty());
    EXPECT_NE(Class(kCircle), nullptr);
}

TEST_F(ClassRelationView, TipsOverClassesAndMembers) {
    CGraphNode* rect = Class(kRect);
    // The mouse position is in window coordinates, so the node's place in the graph is converted
    // first.
    view->m_ptMouse = ClientOf(*view, rect->x, rect->y);
    // The tips depend on this option, stored as the text "True" or "False". Switched off, the text
    // is empty even over a class.
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, "False");
    EXPECT_TRUE(view->GetNodeTipText(nullptr).isEmpty());
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, "True");
    QRect hot;
    const QString tip = view->GetNodeTipText(&hot);
    // geo::Rect has area, perimeter and accept, no fields.
    const QString label = QStringLiteral("メソッド数") + QString(16, u' ') + " : ";
    // The title line comes first, then the counts: three methods, none of them static, make 3 + 0
    // = 3.
    EXPECT_TRUE(tip.startsWith(QStringLiteral("geo::Rect\n") + label + "3\n")) << tip.toStdString();
    EXPECT_TRUE(hot.contains(view->m_ptMouse));
    // The hot area is the box as drawn, so its width follows the zoom. One pixel is allowed for
    // rounding.
    EXPECT_NEAR(hot.width(), 120 * view->zoom, 1.0);

    // Members can be hovered only in an open box, so the class is expanded before the mouse is put
    // on one of them.
    Expand(*view, Class(kVisitor));
    CGraphNode* seen = Member(kVisitor, "geo::Visitor::seen(geo::Shape const&, int)");
    ASSERT_NE(seen, nullptr);
    view->m_ptMouse = ClientOf(*view, seen->x, seen->y);
    // accept() of Rect and of Circle call it (across classes); it calls nothing.
    EXPECT_EQ(view->GetNodeTipText(nullptr), seen->GetName() + "\n" +
                                                 MemberNodeTipText(0, false, {static_cast<long long>(seen->callers.size()), 0}, {}));
    // Guards the comparison above: with no callers from other classes it would not show that they
    // are counted.
    EXPECT_GE(seen->callers.size(), 2u);
}

TEST_F(ClassRelationView, TheTipLinesUpItsLabelsInAMonospacedCjkFont) {
    CGraphNode* rect = Class(kRect);
    // The tip is a window of its own, placed on the screen, so this test needs a window that is
    // really shown. Its view is separate from the fixture's and has to be laid out first, though
    // both use the same table.
    ClassRelationViewWindow window(table.get());
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    class_relation_view& shown = window.View();
    shown.analysisMode = 1;
    ASSERT_EQ(shown.BuildAndLayout(true), 0);
    PumpUntil([&] { return shown.ready(); });
    ProjectManager::Instance().SetOptionForTest(opt::kMetricsTips, "True");
    shown.m_ptMouse = ClientOf(shown, rect->x, rect->y);
    // Wherever the layout put the class: scrolled to the middle of the window.
    shown.scrollX += 450 - shown.m_ptMouse.x();
    shown.scrollY += 300 - shown.m_ptMouse.y();
    // Scrolling has moved the box, so the mouse point is taken again. It should now lie near (450,
    // 300), half of the 900 x 600 window; a box at x = 1200 would have been scrolled by -750.
    shown.m_ptMouse = ClientOf(shown, rect->x, rect->y);
    shown.ShowTip();
    auto* tip = dynamic_cast<GraphTipWindow*>(shown.TipWindow());
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->Title(), "geo::Rect");
    // The tip stands 12 pixels right of and below the mouse at 96 dpi; at 144 dpi that would be
    // 18.
    EXPECT_EQ(tip->pos(), window.mapToGlobal(shown.m_ptMouse) + QPoint(12, 12) * (window.logicalDpiX() / 96.0));
    // QFontInfo tells which font is really in use, which can differ from the one asked for.
    const QFontInfo info(tip->TextFont());
    EXPECT_TRUE(info.family().contains("Mono CJK")) << info.family().toStdString();
    // Every " : " stands in one column: the CP932 padding lines up only when a
    // full-width glyph is as wide as two narrow ones.
    const QFontMetrics fm(tip->TextFont());
    EXPECT_EQ(fm.horizontalAdvance(QStringLiteral("　")), 2 * fm.horizontalAdvance(u' '));
    const QStringList lines = tip->Text().split(u'\n');
    // The title is kept apart from the text, so just the four count rows are left.
    ASSERT_EQ(lines.size(), 4);
    // Holds the pixel width of the text before each " : "; lines that are aligned leave a single
    // value in the set.
    std::set<int> columns;
    for (const QString& line : lines) {
        const qsizetype colon = line.indexOf(" : ");
        ASSERT_GT(colon, 0) << line.toStdString();
        columns.insert(fm.horizontalAdvance(line.left(colon)));
    }
    EXPECT_EQ(columns.size(), 1u);
    shown.HideTip();
}

TEST_F(ClassRelationView, MetricsPopupCountsTheClassGraph) {
    std::vector<function_call_view::MetricsRow> rows;
    bool second = true;
    // The hook receives the rows in place of the popup. The second argument is a null pointer
    // unless there is a second build, and second starts as true so that the hook has to change it.
    view->metricsRowsShown = [&](const auto& first, const auto* build2) {
        rows = first;
        second = build2 != nullptr;
        return QString();
    };
    view->ShowNodeMetricsPopup();
    ASSERT_FALSE(rows.empty());
    EXPECT_FALSE(second);
    std::uint64_t classes = 0;
    // A box without a symbol in build 1 is not counted as a class, so the popup's number can be
    // smaller than the number of boxes.
    for (auto& [k, n] : Classes().nodes) classes += n->symbolId1 ? 1 : 0;
    EXPECT_EQ(rows.front().caption, 253);
    EXPECT_EQ(rows.front().value, classes);
    EXPECT_EQ(rows.back().caption, 252);
    // Seven rows are the analysis list: the row of deleted functions, 119, belongs to a comparison
    // alone.
    EXPECT_EQ(rows.size(), 7u);
}

TEST_F(ClassRelationView, CrossClassLinesAreRememberedPerProject) {
    // The state is set by hand so that the first toggle is known to switch the lines on and the
    // second to switch them off.
    view->showSymbolRelations = false;
    Command(ZEP_ID_SHOW_SOURCE_LINKS, nullptr);
    EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kClassGraphSymbolLinks), "True");
    Command(ZEP_ID_SHOW_SOURCE_LINKS, nullptr);
    EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kClassGraphSymbolLinks), "False");
    QTemporaryDir dir;
    const QString file = dir.filePath("Options.xml");
    // Save, clear and load stand for closing and opening a project. After the clear the option
    // reads "True", the opposite of the saved value, so a "False" later must come from the file.
    ProjectManager::Instance().Save(file);
    ProjectManager::Instance().Clear();
    EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kClassGraphSymbolLinks), "True") << "the default";
    ProjectManager::Instance().Load(nullptr, file);
    class_relation_view reopened(table.get());
    // A new view takes over the stored choice through this call, so it is made before the member
    // is checked.
    reopened.ReadFileViewOptions();
    EXPECT_FALSE(reopened.showSymbolRelations);
}

TEST_F(ClassRelationView, ExpandAndCollapseAll) {
    // One class is opened beforehand, so that the batch below has a class to leave out.
    Expand(*view, Class(kCircle));
    ASSERT_TRUE(view->State(Class(kCircle)->key).opened);
    // Expanding all lays out only the classes without an inner layout.
    view->RunClassMenuCommand(ZEP_ID_EXPAND_ALL_SOURCES, nullptr, {}, {});
    // The batch is read before settling, because it empties as the layouts finish.
    std::vector<std::uint64_t> batch = view->Batch().files();
    EXPECT_EQ(std::count(batch.begin(), batch.end(), Class(kCircle)->key), 0);
    // Every box except the one already laid out: with 10 boxes the batch would hold 9.
    EXPECT_EQ(batch.size(), Classes().nodes.size() - 1);
    Settle(*view);
    for (auto& [k, n] : Classes().nodes) EXPECT_TRUE(view->State(k).opened);
    EXPECT_GT(Class(kRect)->width, 120);
    // Collapsing all: every box 120 x 30, one overall layout.
    view->RunClassMenuCommand(ZEP_ID_COLLAPSE_ALL_SOURCES, nullptr, {}, {});
    // Collapsed boxes have a fixed size and need no inner layout, so one request for the whole
    // graph is enough however many classes there are.
    EXPECT_EQ(table->LayoutRequestCount(), 1u);
    Settle(*view);
    for (auto& [k, n] : Classes().nodes) {
        EXPECT_FALSE(view->State(k).opened);
        EXPECT_EQ(std::make_pair(n->width, n->height), std::make_pair(120, 30));
    }
}

TEST_F(ClassRelationView, HidingAnExpandedClassCollapsesIt) {
    CGraphNode* circle = Class(kCircle);
    Expand(*view, circle);
    ASSERT_TRUE(view->State(circle->key).opened);
    view->ClearSelection(false);
    view->RunClassMenuCommand(ZEP_ID_TOGGLE_NODE_HIDDEN, circle, {}, {});
    EXPECT_TRUE(circle->flags & CGraphNode::kHidden);
    // The state, the size and the focus node are checked before settling: the command itself
    // collapses the box, and the new layout comes after that.
    EXPECT_FALSE(view->State(circle->key).opened);
    EXPECT_EQ(std::make_pair(circle->width, circle->height), std::make_pair(120, 30));
    // The hidden class is the node the coming layout is centred on, so this must be set before the
    // layout runs.
    EXPECT_EQ(view->focusNodeForLayout, circle);
    Settle(*view);
}

TEST_F(ClassRelationView, RestoringPositionsKeepsOrClearsFlags) {
    CGraphNode* rect = Class(kRect);
    CGraphNode* circle = Class(kCircle);
    const std::pair<int, int> first{rect->x, rect->y};
    struct Case {
        unsigned command;
        std::uint32_t kept;
    };
    // Both commands bring back the first positions. The first keeps folded and hidden nodes as
    // they are, the second clears those flags as well.
    for (const Case c : {Case{ZEP_ID_RESTORE_MOVED_NODES, CGraphNode::kFolded | CGraphNode::kHidden}, Case{ZEP_ID_RESTORE_ALL, 0u}}) {
        SCOPED_TRACE(c.command);
        rect->x += 700;
        // Writing to x directly does not tell the view that anything moved, so the mark is set by
        // hand.
        view->changedSinceInitial = true;
        rect->flags |= CGraphNode::kFolded | CGraphNode::kHidden | file_relation_view::kBoxOpened;
        circle->flags |= CGraphNode::kFoldedAway;
        Command(c.command, nullptr);
        // The command may have replaced the nodes, so both pointers are taken anew before they are
        // used.
        rect = Class(kRect);
        EXPECT_EQ(std::make_pair(rect->x, rect->y), first);
        // The mask includes kBoxOpened but neither expected value does, so both commands must also
        // leave the box closed.
        EXPECT_EQ(rect->flags & (CGraphNode::kFolded | CGraphNode::kHidden | file_relation_view::kBoxOpened), c.kept);
        EXPECT_EQ(Class(kCircle)->flags & CGraphNode::kFoldedAway, c.command == ZEP_ID_RESTORE_MOVED_NODES ? CGraphNode::kFoldedAway : 0u);
        circle = Class(kCircle);
        // The flags are cleared again so that the second round starts from the same state as the
        // first.
        circle->flags &= ~CGraphNode::kFoldedAway;
        rect->flags &= ~(CGraphNode::kFolded | CGraphNode::kHidden);
    }
}

TEST_F(ClassRelationView, UnfoldAndUnhideReachMemberGraphsAndCancelKeepsThem) {
    // One node lies in a class's member graph and the other in the class graph itself; the
    // commands have to reach both levels.
    CGraphNode* area = Member(kCircle, "geo::Circle::area() const");
    CGraphNode* rect = Class(kRect);
    const auto mark = [&] {
        area->flags |= CGraphNode::kFolded | CGraphNode::kHidden;
        rect->flags |= CGraphNode::kFolded | CGraphNode::kHidden;
    };
    mark();
    // Both commands ask first. The hook answers in place of the message box, here with cancel,
    // after which no flag may have changed.
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDCANCEL; });
    Command(ZEP_ID_RESTORE_FOLDED_NODES, nullptr);
    Command(ZEP_ID_RESTORE_HIDDEN_NODES, nullptr);
    EXPECT_EQ(area->flags & (CGraphNode::kFolded | CGraphNode::kHidden), CGraphNode::kFolded | CGraphNode::kHidden);
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
    Command(ZEP_ID_RESTORE_FOLDED_NODES, nullptr);
    EXPECT_FALSE(area->flags & CGraphNode::kFolded);
    EXPECT_FALSE(rect->flags & CGraphNode::kFolded);
    // Folded and hidden are separate: unfolding leaves the hidden flag for the next command.
    EXPECT_TRUE(area->flags & CGraphNode::kHidden);
    Command(ZEP_ID_RESTORE_HIDDEN_NODES, nullptr);
    EXPECT_FALSE(area->flags & CGraphNode::kHidden);
    EXPECT_FALSE(rect->flags & CGraphNode::kHidden);
}

TEST_F(ClassRelationView, ExclusionHandsEveryMemberOfAClass) {
    GraphDialogCapture dialogs;
    // A reference, so it shows what each later command hands over without being fetched again.
    const auto& got = dialogs.handed;
    CGraphNode* circle = Class(kCircle);
    view->RunClassMenuCommand(ZEP_ID_EXCLUDE_FROM_GRAPH, circle, {}, {});
    // Each member is handed over as its key and its symbol id, taken from build 1 or, where that
    // is 0, from build 2.
    std::set<std::pair<std::uint64_t, std::uint64_t>> expected;
    for (auto& [k, m] : view->GetFileGraph(circle->key)->nodes)
        expected.insert({k, m->symbolId1 ? m->symbolId1 : m->symbolId2});
    // Makes sure that the comparison is not between two empty sets.
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(std::set(got.begin(), got.end()), expected);
    // A member alone gives itself; the selected classes stay out of it.
    Class(kRect)->flags |= CGraphNode::kSelected;
    // Circle's member is clicked while Rect is selected. If the selection were used, Rect's
    // members would be in the list.
    view->selectedNodes.push_back(Class(kRect));
    CGraphNode* area = Member(kCircle, "geo::Circle::area() const");
    view->RunClassMenuCommand(ZEP_ID_EXCLUDE_FROM_GRAPH, area, {}, {});
    // An exact match with one pair also shows that the two members handed over before are gone
    // from the list.
    EXPECT_EQ(got, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{area->key, area->symbolId1}}));
}

TEST_F(ClassRelationView, MenuOverTheCanvasAndABox) {
    CGraphNode* rect = Class(kRect);
    CGraphNode* node = nullptr;
    NodeSourcePosition p1, p2;
    // The clicked node and the source positions come back through the last three arguments. A box
    // that is clicked without any selection counts as the one target.
    auto in = view->ClassMenuInputAt(ClientOf(*view, rect->x, rect->y), node, p1, p2);
    EXPECT_EQ(node, rect);
    EXPECT_EQ(in.clicked, ClassRelationMenuInput::Clicked::Class);
    EXPECT_EQ(in.targetCount, 1);
    EXPECT_FALSE(in.anyHidden);
    // The flag is set on a member of a closed box, so the search for hidden nodes must look into
    // member graphs that are not on show.
    Member(kCircle, "geo::Circle::area() const")->flags |= CGraphNode::kHidden;
    in = view->ClassMenuInputAt(QPoint(-5000, -5000), node, p1, p2);
    // A point far outside the graph has to reset the pointer, which still held Rect from the first
    // call.
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(in.clicked, ClassRelationMenuInput::Clicked::None);
    EXPECT_TRUE(in.anyHidden) << "a member graph's hidden node counts";
    EXPECT_EQ(in.edges, CountGraphEdges(Classes()));
}

}  // namespace

namespace {

// Opens the same program in two builds but lays nothing out: kinds and counts come from the model
// alone.
class ComparedClassModel : public CppClassGraph {
protected:
    void SetUp() override {
        CppClassGraph::SetUp();
        OpenClasses("classes/x86_64/v1/classes.elf", "classes/x86_64/v2/classes.elf");
    }
};

TEST_F(ComparedClassModel, KindsTellWhatChanged) {
    // Changed body, added member, removed member: 19; only in build 2: 17.
    const std::map<QString, int> expected = {
        {"geo::Circle", 19}, {"geo::Square", 19}, {"geo::Named", 19}, {"geo::Triangle", 17},
        {"geo::Canvas", 16}, {"geo::NamedCircle", 16}, {"geo::Shape", 16},
        {"", 19},  // the functions of no class: main makes a Triangle in build 2
    };
    for (const auto& [name, kind] : expected) {
        CGraphNode* c = Class(name);
        ASSERT_NE(c, nullptr) << name.toStdString();
        EXPECT_EQ(c->kind, kind) << name.toStdString();
    }
    for (auto& [k, n] : Classes().nodes)
        if (!expected.count(n->GetName())) EXPECT_EQ(n->kind, 16) << n->GetName().toStdString();
    // The tip of a class of build 2 only: "-" under build 1.
    CGraphNode* triangle = Class("geo::Triangle");
    // The second argument is the build, 0 or 1. -1 stands for not known, which the tip prints as
    // "-"; a 0 would claim a class without methods.
    EXPECT_EQ(view->ClassCountsOf(*triangle, 0).methods, -1);
    EXPECT_GT(view->ClassCountsOf(*triangle, 1).methods, 0);
    // Named lost unused(): ctor, name and length remain in build 2.
    CGraphNode* named = Class("geo::Named");
    // One method fewer in build 2: the three that remain there plus the lost one make four in
    // build 1.
    EXPECT_EQ(view->ClassCountsOf(*named, 1).methods + 1, view->ClassCountsOf(*named, 0).methods);
}

}  // namespace
