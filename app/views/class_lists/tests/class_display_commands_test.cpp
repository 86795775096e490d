/*
 * Checks the class list's context menu against symbol tables filled by hand: which entries it
 * shows or disables for a selection, when it opens, and what its commands send. Tests fill the
 * tables before MakeList and Fill, because the rows come from them, and then select rows or query
 * an item. Catchers record the messages that reach an observer id, so a command is judged by what
 * it sends rather than by another window.
 */
#include "class_fixture.h"
#include "core/zep_payload.h"

#include <QCheckBox>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include "controls/prompt_edit.h"
#include "project/project_manager.h"
#include "views/kits/lists/symbol_list_support.h"
#include "core/zep_notify_param.h"
#include "views/class_lists/class_display_view.h"
#include "views/kits/menus/menu.h"
#include "zp_kind.h"
#include "framework/zep_commands.h"

namespace {

using namespace treelist;
using classtest::Catcher;
using classtest::TableReader;

class ClassMenu : public classtest::ClassListTest<CClassDisplayView> {
protected:
    // Canvas: a data member, a method, a property, an event, an enumerator
    // member and a member of a member variable; Space a namespace; Colour an enum.
    void Build(TableReader& r) {
        ZpSymNode canvas = r.Class("Canvas");
        ZpSymNode origin = r.Make("origin", ZK_MBN);
        // The flag is set on the local copy, so the node map entry has to be written again to
        // carry it.
        origin.flags = 1;
        (*r.GetNodeMapOfId(origin.m_Id))[origin.m_Id] = origin;
        r.members[canvas.m_Id].Add(origin);
        r.variableMembers[origin.m_Id].Add(r.Make("x", ZK_MBN));
        ZpSymNode global = r.Make("g_canvas", ZK_GVR);
        // Gives "x" its graph key: that row hangs under origin and resolves through this reference
        // to g_canvas, while origin itself yields no key.
        r.refs[origin.m_Id] = global.m_Id;  // the member's variable
        r.Member(canvas, "draw", ZK_FNC);
        r.Member(canvas, "Size", ZK_PRP);
        r.Member(canvas, "Changed", ZK_EVT);
        r.Member(canvas, "Red", ZK_MBE);
        r.Member(canvas, "g_lost", ZK_UGV);
        r.Member(canvas, "g_seen", ZK_GVR);
        r.Member(canvas, "Base", ZK_BCL);
        r.Class("Space", ZK_NSP);
        r.Class("Colour", ZK_ENM);
    }
    // An absent entry must stay apart from a disabled one, hence three results rather than a bool.
    static int Enabled(const std::vector<MenuEntry>& m, unsigned id) {
        const MenuEntry* e = FindMenuEntry(m, id);
        return e ? (e->enabled ? 1 : 0) : -1;  // -1: not shown
    }
    // Selects in the left pane and then prepares the menu for that selection; an empty list stands
    // for no selected row.
    std::vector<MenuEntry> MenuFor(std::initializer_list<HTREEITEM> items) {
        Select(list->LeftPane(), items);
        return list->PrepareContextMenu();
    }
};

TEST_F(ClassMenu, GraphKeyOfEachKindOfRow) {
    Build(*OpenTables(1)[0]);
    MakeList();
    // Set before Fill, so that "x", one level below its member variable, gets a row for Item to
    // find.
    list->m_memberLevelLimit = 1;
    Fill();
    struct Case {
        const char* row;
        bool anyKind;
        const char* key;  // nullptr: not found
    };
    // The anyKind flag decides for g_lost and Canvas, which are found with it and not without. "x"
    // is the row whose key is another symbol's name.
    const Case cases[] = {
        {"draw", false, "draw"},       {"g_seen", false, "g_seen"},  {"g_lost", false, nullptr},
        {"g_lost", true, "g_lost"},    {"x", false, "g_canvas"},     {"origin", false, nullptr},
        {"Red", false, "Red"},         {"Size", false, "Size"},      {"Changed", false, "Changed"},
        {"Canvas", false, nullptr},    {"Canvas", true, "Canvas"},   {"Base", false, nullptr},
    };
    for (const Case& c : cases) {
        std::uint64_t key = 0;
        const bool found = list->GetGraphKeyOfItem(Item(c.row), true, c.anyKind, key);
        EXPECT_EQ(found, c.key != nullptr) << c.row << " " << c.anyKind;
        if (c.key && found) EXPECT_EQ(key, CZpProgram::FindNameId(c.key)) << c.row;
    }
}

TEST_F(ClassMenu, StateTable) {
    Build(*OpenTables(1)[0]);
    MakeList();
    Fill();
    // Never shown in this list.
    std::vector<MenuEntry> m = MenuFor({});
    for (unsigned id : {ZEP_ID_CSV_EXPORT_ALL_FUNCTIONS, ZEP_ID_JUMP_METRICS_LIST, ZEP_ID_JUMP_SOURCE_LIST_1, ZEP_ID_JUMP_SOURCE_LIST_2, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_SOURCE_RELATION_GRAPH}) EXPECT_EQ(Enabled(m, id), -1) << id;
    // With nothing selected these entries are still listed but disabled: 0, not -1.
    for (unsigned id : {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED}) EXPECT_EQ(Enabled(m, id), 0) << id;
    EXPECT_EQ(Enabled(m, ZEP_ID_JUMP_VARIABLE_LIST), -1);
    EXPECT_EQ(Enabled(m, ZEP_ID_PROGRAM_VIEW), 0);
    // A namespace and an enum: no class relation graph, no jumps.
    for (const char* name : {"Space", "Colour"}) {
        m = MenuFor({Item(name)});
        EXPECT_EQ(Enabled(m, ZEP_ID_CLASS_RELATION_GRAPH), 0) << name;
        EXPECT_EQ(Enabled(m, ZEP_ID_JUMP_FUNCTION_LIST), -1) << name;
        EXPECT_EQ(Enabled(m, ZEP_ID_JUMP_VARIABLE_LIST), -1) << name;
    }
    // A class: it can be hidden and excluded.
    m = MenuFor({Item("Canvas")});
    EXPECT_EQ(Enabled(m, ZEP_ID_CLASS_RELATION_GRAPH), 1);
    EXPECT_EQ(Enabled(m, ZEP_ID_HIDE_ON_GRAPH), 1);
    EXPECT_EQ(Enabled(m, ZEP_ID_EXCLUDE_FROM_GRAPH), 1);
    EXPECT_EQ(Enabled(m, ZEP_ID_LINK_UNDETECTED), 0);
    // A data member without a call graph node: jumps to the variable list only.
    m = MenuFor({Item("g_seen")});
    EXPECT_EQ(Enabled(m, ZEP_ID_JUMP_FUNCTION_LIST), 0);
    EXPECT_EQ(Enabled(m, ZEP_ID_JUMP_VARIABLE_LIST), 1);
    EXPECT_EQ(Enabled(m, ZEP_ID_HIDE_ON_GRAPH), 0);
    EXPECT_EQ(Enabled(m, ZEP_ID_CLASS_RELATION_GRAPH), 0);
    // A method: the function-list jump, no variable jump.
    m = MenuFor({Item("draw")});
    EXPECT_EQ(Enabled(m, ZEP_ID_JUMP_FUNCTION_LIST), 1);
    EXPECT_EQ(Enabled(m, ZEP_ID_JUMP_VARIABLE_LIST), 0);
    // Two rows: no class relation graph, no association, no jumps.
    m = MenuFor({Item("draw"), Item("Canvas")});
    EXPECT_EQ(Enabled(m, ZEP_ID_CLASS_RELATION_GRAPH), 0);
    EXPECT_EQ(Enabled(m, ZEP_ID_LINK_UNDETECTED), 0);
    EXPECT_EQ(Enabled(m, ZEP_ID_JUMP_FUNCTION_LIST), -1);
    EXPECT_EQ(Enabled(m, ZEP_ID_JUMP_VARIABLE_LIST), -1);
    // Hiding accepts several rows, so it stays enabled where the single-row commands turn off.
    EXPECT_EQ(Enabled(m, ZEP_ID_HIDE_ON_GRAPH), 1);
}

// The menu opens on the right button's release inside a pane; elsewhere
// (the filter edit, a check box) the release takes its ordinary way.
TEST_F(ClassMenu, ContextMenuOnlyOnARightReleaseInsideAPane) {
    Build(*OpenTables(1)[0]);
    MakeList();
    Fill();
    list->show();
    QApplication::processEvents();
    struct Case {
        QWidget* target;
        Qt::MouseButton button;
        bool menu;
    };
    // The left button over a pane and the right button outside one each change one condition of
    // the first case, so each condition is tested alone.
    const Case cases[] = {{list->LeftPane().Widget()->viewport(), Qt::RightButton, true},
                          {list->LeftPane().Widget()->viewport(), Qt::LeftButton, false},
                          {list->FilterBox(), Qt::RightButton, false},
                          {list->SortByKindCheck(), Qt::RightButton, false}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.target);
        QStringList shown;
        // Queued before the release, because an open popup may hold sendEvent in its own event
        // loop; the timer then fires inside it, notes the entries and closes the menu. Where no
        // menu opens, it fires in processEvents below and finds no popup. It captures locals by
        // reference, so it must have run before the iteration ends.
        QTimer::singleShot(0, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions()) shown << a->text();
                menu->close();
            }
        });
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), c.target->mapToGlobal(QPointF(5, 5)), c.button,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(c.target, &release);
        QApplication::processEvents();
        EXPECT_EQ(!shown.isEmpty(), c.menu) << c.target->metaObject()->className() << " " << c.button;
        // A known entry shows that the popup is this list's menu and not one of another widget.
        if (c.menu) EXPECT_TRUE(shown.contains(QStringLiteral("クラス関連グラフ表示"))) << shown.join(u'|').toStdString();
    }
}

TEST_F(ClassMenu, ExternalEditorItemAndCommandsWithoutTheirPrecondition) {
    Build(*OpenTables(1)[0]);
    MakeList();
    Fill();
    // ProjectManager is a singleton, so the option is set just around one MenuFor call. The reset
    // lets the later menu prove that the entry goes away, and keeps the setting from other tests.
    ProjectManager::Instance().SetOption(opt::kEditorProgram, QStringLiteral("/usr/bin/editor"));
    std::vector<MenuEntry> m = MenuFor({Item("draw")});
    ProjectManager::Instance().SetOption(opt::kEditorProgram, QString());
    // Guards the index 1 below, where the editor entry is expected as the second one.
    ASSERT_GT(MenuIds(m).size(), 2u);
    EXPECT_EQ(MenuIds(m)[1], ZEP_ID_EXTERNAL_EDITOR);
    EXPECT_EQ(FindMenuEntry(m, ZEP_ID_EXTERNAL_EDITOR)->text, QStringLiteral("外部エディタで開く"));
    EXPECT_EQ(Enabled(MenuFor({Item("draw")}), ZEP_ID_EXTERNAL_EDITOR), -1);
    // No selected row: 33034 opens nothing; one build: 32851 has no pair.
    int opened = 0;
    // The replacement counts openings instead of showing a dialog. It refers to a local, so it is
    // taken out again before the test ends.
    ListAssociationDialog() = [&](std::uint64_t, std::uint64_t) { ++opened; };
    Catcher frame(ZEP_OBSERVER_MAINFRAME);
    MenuFor({});
    list->RunMenuCommand(ZEP_ID_LINK_UNDETECTED);
    EXPECT_EQ(opened, 0);
    MenuFor({Item("draw")});
    list->RunMenuCommand(ZEP_ID_PROGRAM_DIFF_VIEW);
    EXPECT_TRUE(frame.got.empty());
    // The same command as before, now with a row selected: the count going from 0 to 1 shows that
    // the missing selection was what held it back.
    list->RunMenuCommand(ZEP_ID_LINK_UNDETECTED);
    EXPECT_EQ(opened, 1);
    ListAssociationDialog() = {};
}

TEST_F(ClassMenu, SameAddressMethodJumpsToTheGroupList) {
    TableReader& r = *OpenTables(1)[0];
    r.programKind = 7;
    ZpSymNode cls = r.Class("Cache");
    ZpSymNode a = r.Make("Cache::get", ZK_FNC);
    ZpSymNode b = r.Make("Cache::peek", ZK_FNC);
    // One shared address makes the two methods a same-address group. The change is made on local
    // copies, so the next line writes both back to the node map.
    a.address = b.address = 0x1000;
    for (ZpSymNode* n : {&a, &b}) (*r.GetNodeMapOfId(n->m_Id))[n->m_Id] = *n;
    r.members[cls.m_Id].Add(a);
    r.members[cls.m_Id].Add(b);
    ZpNodeList functions;
    functions.Add(a);
    functions.Add(b);
    r.MakeSameAdrGroupNodes(functions, false);
    // The last check dereferences this node, so a missing group stops the test here.
    ASSERT_TRUE(r.GetSameAdrGroupNode(a));
    MakeList();
    Fill();
    const std::vector<MenuEntry> m = MenuFor({Item("Cache::get")});
    ASSERT_NE(FindMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST), nullptr);
    // The function-list id keeps its place in the menu but is worded for the group list when the
    // method belongs to a group.
    EXPECT_EQ(FindMenuEntry(m, ZEP_ID_JUMP_FUNCTION_LIST)->text, QStringLiteral("ジャンプ（同アドレス関数グループリスト）"));
    Catcher groups(ZEP_OBSERVER_SAME_ADDRESS_LIST);
    list->RunMenuCommand(ZEP_ID_JUMP_FUNCTION_LIST);
    ASSERT_EQ(groups.got.size(), 1u);
    EXPECT_EQ(groups.got[0].first, ZEP_NOTIFY_FIND_LIST);
    const auto& p = ZepPayload<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(groups.got[0].second);
    ASSERT_EQ(p.nodeIds.size(), 2u);
    // The method's own id comes first and its group's id second.
    EXPECT_EQ(p.nodeIds[0], a.nameId);
    EXPECT_EQ(p.nodeIds[1], r.GetSameAdrGroupNode(a)->group.nameId);
}

TEST_F(ClassMenu, HidingSendsTheRowsAndTheirDescendantsThenTheClasses) {
    TableReader& r = *OpenTables(1)[0];
    ZpSymNode outer = r.Class("Outer");
    ZpSymNode inner = r.Member(outer, "Outer::Inner", ZK_STR);
    r.Member(inner, "depth", ZK_MBN);
    r.Member(outer, "run", ZK_FNC);
    // A class that is not selected, so it must be missing from both messages.
    r.Class("Other");
    MakeList();
    Fill();
    Catcher all(33290);
    Select(list->LeftPane(), {Item("Outer")});
    list->RunMenuCommand(ZEP_ID_HIDE_ON_GRAPH);
    ASSERT_EQ(all.got.size(), 2u);
    EXPECT_EQ(all.got[0].first, ZEP_NOTIFY_SELECT_NODES);
    EXPECT_EQ(all.got[1].first, ZEP_NOTIFY_LIST_SELECT_RELATION);
    // Gathers the names into a set, so the checks ignore the order and any repeats of the ids.
    auto names = [](const std::any& a) {
        std::set<std::string> out;
        for (std::uint64_t id : ZepPayload<ZEP_NOTIFY_SELECT_NODES, ZEP_NOTIFY_LIST_SELECT_RELATION, ZEP_NOTIFY_STACK_PATH_MARK>(a)) out.insert(CZpProgram::IdToStr(id));
        return out;
    };
    EXPECT_EQ(names(all.got[0].second), (std::set<std::string>{"Outer", "Outer::Inner", "depth", "run"}));
    // The second message drops "depth" and "run" and keeps the two classes; the nested ZK_STR
    // counts as one.
    EXPECT_EQ(names(all.got[1].second), (std::set<std::string>{"Outer", "Outer::Inner"}));
}

TEST_F(ClassMenu, Build2PaneGivesABuild1OnlyRowItsBuild1Key) {
    std::vector<TableReader*> r = OpenTables(2);
    // Missing from build 2, so its row in the right pane has no symbol of that pane's own build.
    r[0]->Class("Gone");
    r[0]->Class("Kept");
    r[1]->Class("Kept");
    MakeList();
    Fill();
    Select(list->RightPane(), {Item("Gone")});
    // Selecting in the right pane is followed by activating it, and the assertion confirms that it
    // is the active one before the keys are read.
    TreeListActivatePane(list->RightPane().Core());
    ASSERT_TRUE(list->RightPane().Send(TLM_ISACTIVEPANE));
    std::vector<std::uint64_t> keys;
    EXPECT_EQ(list->GetSelectedGraphKeys(keys, true), 1);
    EXPECT_EQ(keys, std::vector<std::uint64_t>{CZpProgram::FindNameId("Gone")});
}

}  // namespace
