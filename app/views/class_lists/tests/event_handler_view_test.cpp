/*
 * Tests the event handler list: how events, their instances and their handlers become rows, which
 * source and handler links follow from them, and how those links are marked, selected and given to
 * the association dialog. Some tests open the C# builds; others fill table readers by hand, which
 * has to happen before Fill or a notification makes the list collect. Marks come from comparing
 * the links with the project's rules. These rules are shared through ZPManager, so TearDown
 * empties them for the next test.
 */
#include "class_fixture.h"
#include "core/zep_payload.h"

#include <QTimer>
#include <QTreeWidget>

#include "core/zep_notify_param.h"
#include "views/class_lists/event_handler_relation_dlg.h"
#include "views/class_lists/event_handler_view.h"
#include "views/kits/menus/menu.h"
#include "zp_kind.h"
#include "framework/zep_commands.h"
#include "views/kits/lists/list_row_type.h"

namespace {

using namespace treelist;
using classtest::TableReader;

// Turns rows, links and the current selection into short texts, so that a test compares a whole
// list at once, its order included.
class EventList : public classtest::ClassListTest<CEventHandlerView> {
protected:
    void TearDown() override {
        ZPManager::Instance().NodeRelationRules().m_rules.clear();
        classtest::ClassListTest<CEventHandlerView>::TearDown();
    }
    // One text per row, made of its depth and its name. A handler has depth 2 even when no
    // instance stands between it and its event.
    std::vector<std::string> Levels() const {
        std::vector<std::string> out;
        for (const tag_TreeDataCommon& r : list->Rows())
            out.push_back(std::to_string(r.depth) + " " + NameOf(r.GetSymbol()));
        return out;
    }
    // Compares the whole text, mark included: "Fire>OnClick" doesn't count a link that is written
    // "Fire>OnClick *".
    int CountLink(const std::string& text) const {
        const std::vector<std::string> links = LinkTexts();
        return int(std::count(links.begin(), links.end(), text));
    }
    // Follows the order of the list's own container, grouped by event, and writes " *" behind an
    // associated link.
    std::vector<std::string> LinkTexts() const {
        std::vector<std::string> out;
        for (const auto& [id, links] : list->EventLinks())
            for (const EventHandlerLink& l : links)
                out.push_back(l.source.toStdString() + ">" + l.handler.toStdString() + (l.associated ? " *" : ""));
        return out;
    }
    // Static because the selection is shared and not part of a list. It holds pointers, so it is
    // read while the links it was collected from still stand. The association mark is left out
    // here.
    static std::vector<std::string> SelectionTexts() {
        std::vector<std::string> out;
        for (const EventHandlerLink* l : EventLinkSelection())
            out.push_back(l->source.toStdString() + ">" + l->handler.toStdString());
        return out;
    }
    // A build of two events: Click raised by Raise and Fire, with handlers
    // under an instance; Tick without instances.
    void TwoEvents(TableReader& r, const std::string& suffix = "") {
        ZpSymNode click = r.Make("Click", ZK_EVT);
        ZpSymNode tick = r.Make("Tick", ZK_EVT);
        r.events.Add(click);
        r.events.Add(tick);
        ZpSymNode inst = r.Make("form.button.Click", ZK_EVTINS);
        r.instances[click.m_Id].Add(inst);
        // The suffix changes only this handler's name, so two builds made with different suffixes
        // differ in the handler below the instance and nowhere else.
        r.handlers[inst.m_Id].Add(r.Make("OnClick" + suffix, ZK_MTD));
        // Tick has no instance, so its handler is stored under the id of the event itself.
        r.handlers[tick.m_Id].Add(r.Make("OnTick", ZK_MTD));
        // Raise is added before Fire, while the list shows "Fire / Raise", so a test notices when
        // the order of adding shows through. Raise also raises Tick, which gives two events a
        // common source.
        r.callers[click.m_Id].Add(r.Make("Raise", ZK_MTD));
        r.callers[click.m_Id].Add(r.Make("Fire", ZK_MTD));
        r.callers[tick.m_Id].Add(r.Make("Raise", ZK_MTD));
    }
};

const std::string kViewRaise = "Shapes.Core.Shape::Raise(int)";
const std::string kViewHandler = "Shapes.App.Program::Handler(object, int)";
const std::string kViewLambda = "Shapes.App.Program::<Main>m__0(object, int)";

TEST_F(EventList, CSharpBuildListsEventsInstancesAndHandlers) {
    Open("cs/App.exe");
    MakeList();
    Fill();
    // Handler is reached through two cached delegates and therefore stands under both instances,
    // each time as a row of its own.
    EXPECT_EQ(Levels(), (std::vector<std::string>{"0 Lib.Button::Click", "1 Shapes.App.Form1::button1.Click",
                                                  "2 OnClick(object, System.EventArgs)", "0 OnChanged",
                                                  "1 Shapes.App.Program::<>f__am$cache0.OnChanged",
                                                  "2 <Main>m__0(object, int)",
                                                  "1 Shapes.App.Program::<>f__mg$cache0.OnChanged",
                                                  "2 Handler(object, int)",
                                                  "1 Shapes.App.Program::<>f__mg$cache1.OnChanged",
                                                  "2 Handler(object, int)"}));
    CTreeListCtrl& pane = list->LeftPane();
    const HTREEITEM event = Item("OnChanged");
    // The cell shows the full name, while the row is found by its short one. Sources are shown on
    // the event's row alone; the instance's cell is empty.
    EXPECT_EQ(Cell(pane, event, 0), QStringLiteral("Shapes.Core.Shape::OnChanged"));
    EXPECT_EQ(Cell(pane, event, 2), QString::fromStdString(kViewRaise));
    const HTREEITEM instance = Item("Shapes.App.Program::<>f__mg$cache0.OnChanged");
    EXPECT_EQ(Cell(pane, instance, 2), QString());
    const HTREEITEM handler = Item("Handler(object, int)");
    // A handler's name stands in column 1, and its column 0 stays empty.
    EXPECT_EQ(Cell(pane, handler, 0), QString());
    EXPECT_EQ(Cell(pane, handler, 1), QString::fromStdString(kViewHandler));
    // The summary counts shown rows: the handler under two instances twice.
    std::map<unsigned, std::pair<std::int64_t, std::int64_t>> counts;
    list->CollectSummaryCounts(counts);
    // Two events, four instances and four handler rows, as in the levels above: OnClick, the
    // lambda and Handler twice.
    EXPECT_EQ(counts[9034].first, 2);
    EXPECT_EQ(counts[9110].first, 4);
    EXPECT_EQ(counts[9111].first, 4);
    // As text: "name",sources for events, the level's separators before handlers.
    QString text;
    list->GetRowText(pane, event, *Row("OnChanged"), ZPManager::Instance().Analysed(), text, false, true, false);
    EXPECT_EQ(text, QStringLiteral("\"Shapes.Core.Shape::OnChanged\",") + QString::fromStdString(kViewRaise));
    // The two leading separators stand for depth 2. The quoted name follows, then one more
    // separator with nothing behind it, since a handler has no sources.
    list->GetRowText(pane, handler, *Row("Handler(object, int)"), ZPManager::Instance().Analysed(), text, false, true,
                     false);
    EXPECT_EQ(text, QStringLiteral(",,\"%1\",").arg(QString::fromStdString(kViewHandler)));
}

// Sources holding the separator are one quoted field; the clipboard's tab
// form needs no quotes.
TEST_F(EventList, SourcesWithTheSeparatorStayOneField) {
    TableReader& r = *OpenTables(1)[0];
    ZpSymNode click = r.Make("Click", ZK_EVT);
    r.events.Add(click);
    // The handler hangs on the event directly, so the text of the event's row is all that matters
    // here.
    r.handlers[click.m_Id].Add(r.Make("OnClick", ZK_MTD));
    r.callers[click.m_Id].Add(r.Make("Fire(object, int)", ZK_MTD));
    MakeList();
    Fill();
    struct Case {
        bool tab;
        QString text;
    };
    // The comma in "Fire(object, int)" would split the sources into two fields, so the comma form
    // puts them in quotes. With a tab as the separator the same comma is harmless and the text
    // stays plain.
    const Case cases[] = {{false, QStringLiteral("\"Click\",\"Fire(object, int)\"")},
                          {true, QStringLiteral("\"Click\"\tFire(object, int)")}};
    for (const Case& c : cases) {
        QString text;
        list->GetRowText(list->LeftPane(), Item("Click"), *Row("Click"), ZPManager::Instance().Analysed(), text, false,
                         true, c.tab);
        EXPECT_EQ(text, c.text) << c.tab;
    }
}

// Model raises Changed from Set and Saved from Save; Listener.Attach adds
// OnChanged and OnSaved to the events themselves, Main adds OnSavedMain
// through its cached delegate; build 2's Attach adds OnSavedCount too.
TEST_F(EventList, ClassFixtureBuildsCompared) {
    Open("classes/cs/v1/Classes.exe", "classes/cs/v2/Classes.exe");
    MakeList();
    std::any none;
    // The notification takes the place of Fill here: it makes the list collect both the rows and
    // the links from the two builds.
    list->OnZEPNotify(ZEP_NOTIFY_COMPARE_PROJECT_READY, none);
    // Handlers added to an event hang under it at level 2, also beside its instances.
    EXPECT_EQ(Levels(), (std::vector<std::string>{"0 Changed", "2 OnChanged(object, int)", "0 Saved",
                                                  "1 Classes.Program::<>f__mg$cache0.Saved",
                                                  "2 OnSavedMain(object, System.EventArgs)",
                                                  "2 OnSaved(object, System.EventArgs)",
                                                  "2 OnSavedCount(object, System.EventArgs)"}));
    // The last row, OnSavedCount, exists only in build 2 and has type 2. Its event Saved has type
    // 3, and the rows found alike in both builds have type 4.
    std::vector<std::string> types;
    for (const tag_TreeDataCommon& r : list->Rows()) types.push_back(std::to_string(r.rowType));
    EXPECT_EQ(types, (std::vector<std::string>{"4", "4", "3", "4", "4", "4", "2"}));
    // Set raises Changed in both builds (build 2 loads a field after the event's).
    for (CTreeListCtrl* pane : {&list->LeftPane(), &list->RightPane()}) {
        EXPECT_EQ(Cell(*pane, Item("Changed"), 2), QStringLiteral("Classes.Model::Set(int)"));
        EXPECT_EQ(Cell(*pane, Item("Saved"), 2), QStringLiteral("Classes.Model::Save()"));
    }
    EXPECT_EQ(Cell(list->RightPane(), Item("OnChanged(object, int)"), 2), QString());
    // Saved gives one link for each of its three handlers, whether attached through the instance
    // or to the event itself, and the handler only build 2 has is among them.
    EXPECT_EQ(LinkTexts(), (std::vector<std::string>{
                               "Classes.Model::Set(int)>Classes.Listener::OnChanged(object, int)",
                               "Classes.Model::Save()>Classes.Program::OnSavedMain(object, System.EventArgs)",
                               "Classes.Model::Save()>Classes.Listener::OnSaved(object, System.EventArgs)",
                               "Classes.Model::Save()>Classes.Listener::OnSavedCount(object, System.EventArgs)"}));
}

TEST_F(EventList, LinksOnePerSourceAndHandler) {
    Open("cs/App.exe");
    MakeList();
    std::any none;
    // OnChanged has three instances but two different handlers and a single source, so two links
    // result. Lib.Button::Click adds none.
    list->OnZEPNotify(ZEP_NOTIFY_ANALYZE_PROJECT_READY, none);
    // Handler is attached through two instances: still one link.
    EXPECT_EQ(LinkTexts(), (std::vector<std::string>{kViewRaise + ">" + kViewLambda, kViewRaise + ">" + kViewHandler}));
}

TEST_F(EventList, EventWithoutInstancesHasItsHandlersAtLevelTwo) {
    TwoEvents(*OpenTables(1)[0]);
    MakeList();
    Fill();
    // Levels jump from 0 to 2 for Tick, because level 1 is kept for instances even when there are
    // none.
    EXPECT_EQ(Levels(), (std::vector<std::string>{"0 Click", "1 form.button.Click", "2 OnClick", "0 Tick", "2 OnTick"}));
    EXPECT_EQ(Cell(list->LeftPane(), Item("OnTick"), 1), QStringLiteral("OnTick"));
    // Several sources share one cell, joined by " / ".
    EXPECT_EQ(Cell(list->LeftPane(), Item("Click"), 2), QStringLiteral("Fire / Raise"));
}

TEST_F(EventList, AssociatedOnlyBySixFieldRulesWithSourceAndHandler) {
    struct Case {
        std::string rule;
        bool associated;
    };
    // A rule needs at least six fields, with the source in field 0 and the handler in field 3. The
    // other fields may hold anything, and a seventh does no harm. Four or five fields, a different
    // case or swapped names give no mark.
    const Case cases[] = {
        {"\"Raise\",\"\",\"\",\"OnTick\",\"\",\"\"", true},
        {"\"Raise\",\"a\",\"b\",\"OnTick\",\"c\",\"d\"", true},
        {"\"Raise\",\"\",\"\",\"OnTick\",\"\",\"\",\"\"", true},
        {"\"Raise\",\"\",\"\",\"OnTick\"", false},
        {"\"Raise\",\"\",\"\",\"OnTick\",\"\"", false},
        {"\"raise\",\"\",\"\",\"OnTick\",\"\",\"\"", false},
        {"\"OnTick\",\"\",\"\",\"Raise\",\"\",\"\"", false},
    };
    TwoEvents(*OpenTables(1)[0]);
    MakeList();
    std::any none;
    for (const Case& c : cases) {
        // The rules are replaced first and the notification sent afterwards, as the marks are
        // worked out while it is handled.
        ZPManager::Instance().NodeRelationRules().m_rules = {c.rule};
        list->OnZEPNotify(ZEP_NOTIFY_ANALYZE_PROJECT_READY, none);
        const std::vector<std::string> links = LinkTexts();
        EXPECT_EQ(std::count(links.begin(), links.end(), "Raise>OnTick *"), c.associated ? 1 : 0) << c.rule;
        // Counts the marks on all links, so a rule that marked the wrong link beside the right one
        // would be noticed. Taking the last character is allowed because each text holds at least
        // the ">".
        EXPECT_EQ(std::count_if(links.begin(), links.end(), [](const std::string& l) { return l.back() == '*'; }),
                  c.associated ? 1 : 0)
            << c.rule;
    }
}

TEST_F(EventList, MarksAreRecomputedOnRebuildsOnly) {
    TwoEvents(*OpenTables(1)[0]);
    MakeList();
    std::any none;
    list->OnZEPNotify(ZEP_NOTIFY_ANALYZE_PROJECT_READY, none);
    ZPManager::Instance().NodeRelationRules().m_rules = {"\"Fire\",\"\",\"\",\"OnClick\",\"\",\"\""};
    // An option update collects again but leaves the links.
    std::any keys = ZepOptionKeyList{opt::kOtherAssemblies};
    list->OnZEPNotify(ZEP_NOTIFY_OPTION_UPDATE, keys);
    // The rule is in place already, yet the link stays without its mark: collecting rows for an
    // option doesn't work out the links again.
    EXPECT_EQ(CountLink("Fire>OnClick *"), 0);
    struct Step {
        ZEPNotifyID id;
        std::any payload;
    };
    // The notifications that do work the marks out again. ZEP_NOTIFY_VIEW_REBUILD carries a bool,
    // and both of its values have to do so.
    std::vector<Step> steps = {{ZEP_NOTIFY_ANALYZE_PROJECT_READY, {}}, {ZEP_NOTIFY_COMPARE_PROJECT_READY, {}},
                               {ZEP_NOTIFY_VIEW_REBUILD, true},        {ZEP_NOTIFY_VIEW_REBUILD, false},
                               {ZEP_NOTIFY_CALLGRAPH_REBUILT_BY_RELATION, {}}, {ZEP_NOTIFY_SEARCH_STALE, {}}};
    for (Step& s : steps) {
        // Each notification is sent twice, once with the rule and once without. The mark has to
        // appear and then go, so one left over from the step before can't make the test pass.
        ZPManager::Instance().NodeRelationRules().m_rules = {"\"Fire\",\"\",\"\",\"OnClick\",\"\",\"\""};
        list->OnZEPNotify(s.id, s.payload);
        const std::vector<std::string> links = LinkTexts();
        EXPECT_EQ(std::count(links.begin(), links.end(), "Fire>OnClick *"), 1) << s.id;
        ZPManager::Instance().NodeRelationRules().m_rules.clear();
        list->OnZEPNotify(s.id, s.payload);
        EXPECT_EQ(CountLink("Fire>OnClick *"), 0) << s.id;
    }
    for (ZEPNotifyID id : {ZEP_NOTIFY_VIEW_REBUILD, ZEP_NOTIFY_EVENT_HANDLERS_LINKED}) {
        // Both notifications expect a bool. An int isn't converted by std::any, so the list's cast
        // throws instead of taking 3 as true.
        std::any wrong = 3;
        EXPECT_THROW(list->OnZEPNotify(id, wrong), std::bad_any_cast) << id;
    }
}

TEST_F(EventList, PairedEventHoldsBuild2LinksFirst) {
    std::vector<TableReader*> r = OpenTables(2);
    TwoEvents(*r[0]);
    // In build 2 the handler is called OnClick2, so each link of Click tells by its name which
    // build it comes from.
    TwoEvents(*r[1], "2");
    MakeList();
    std::any none;
    list->OnZEPNotify(ZEP_NOTIFY_COMPARE_PROJECT_READY, none);
    // Click and Tick exist in both builds and are paired, so there are two groups of links and not
    // four.
    ASSERT_EQ(list->EventLinks().size(), 2u);
    const std::vector<std::string> links = LinkTexts();
    // Gives the position of a link, or the number of links when it isn't there.
    const auto at = [&](const std::string& t) { return std::find(links.begin(), links.end(), t) - links.begin(); };
    EXPECT_LT(at("Fire>OnClick2"), at("Fire>OnClick"));
    EXPECT_LT(at("Raise>OnClick2"), at("Fire>OnClick"));
    // Without this check a missing Fire>OnClick would get the highest position and satisfy both
    // comparisons above.
    EXPECT_NE(at("Fire>OnClick"), std::ptrdiff_t(links.size()));
    // Instances and events are never compared: the pair rows change only below.
    EXPECT_EQ(Row("form.button.Click")->flags & 0x0E, 0);
}

TEST_F(EventList, Build2OnlyRowIsTwoSeparatorsInTheBuild1Pane) {
    std::vector<TableReader*> r = OpenTables(2);
    TwoEvents(*r[0]);
    TwoEvents(*r[1]);
    // Only the second reader, build 2, gets this event, so its row has no partner in build 1.
    r[1]->events.Add(r[1]->Make("Closed", ZK_EVT));
    MakeList();
    Fill();
    const tag_TreeDataCommon* closed = Row("Closed");
    ASSERT_EQ(closed->rowType, kListRowAdded);
    QString text;
    // Asks for the build 1 side of the row. There is no name to give, so only the separators of
    // the empty columns are left.
    list->GetNameText(Item("Closed"), *closed, ZPManager::Instance().Comparison(), text, true, false);
    EXPECT_EQ(text, QStringLiteral(",,"));
}

TEST_F(EventList, SelectionOfAllLinksKeepsDuplicatesAndOfRowsIsUnique) {
    TwoEvents(*OpenTables(1)[0]);
    MakeList();
    std::any none;
    list->OnZEPNotify(ZEP_NOTIFY_ANALYZE_PROJECT_READY, none);
    // Raise>OnTick and Raise>OnClick come from two events; Fire>OnClick once.
    list->CollectLinkSelection(true);
    // Two links from Click and one from Tick.
    EXPECT_EQ(SelectionTexts().size(), 3u);
    // A handler row stands for its event.
    Select(list->LeftPane(), {Item("OnClick")});
    list->CollectLinkSelection(false);
    EXPECT_EQ(SelectionTexts(), (std::vector<std::string>{"Fire>OnClick", "Raise>OnClick"}));
    // The handler and its instance both lead to Click, whose two links are taken once. Tick then
    // adds its own link, so three rows give three links.
    Select(list->LeftPane(), {Item("OnClick"), Item("form.button.Click"), Item("Tick")});
    list->CollectLinkSelection(false);
    EXPECT_EQ(SelectionTexts(), (std::vector<std::string>{"Fire>OnClick", "Raise>OnClick", "Raise>OnTick"}));
}

TEST_F(EventList, LibraryFailureWhileCollectingLinksSkipsThatEvent) {
    TableReader& r = *OpenTables(1)[0];
    TwoEvents(r);
    MakeList();
    Fill();
    r.callerThrows.insert(r.events[0].m_Id);  // Click
    // Reading the callers of Click now throws. Its two links drop out, while Tick's link is still
    // collected, so a failure is confined to the event it happens in.
    list->RebuildEventLinks();
    EXPECT_EQ(LinkTexts(), (std::vector<std::string>{"Raise>OnTick"}));
}

TEST_F(EventList, Notification83OpensTheDialogWithAllOrTheSelectedLinks) {
    TwoEvents(*OpenTables(1)[0]);
    MakeList();
    std::any none;
    list->OnZEPNotify(ZEP_NOTIFY_ANALYZE_PROJECT_READY, none);
    Select(list->LeftPane(), {Item("OnTick")});
    for (bool all : {true, false}) {
        // Stays -1 when the timer doesn't find the dialog, which no expected count equals.
        int rows = -1;
        // Queued before the notification is sent, because the dialog runs modally inside
        // OnZEPNotify and the test gets control back only after it closes. The timer fires in the
        // dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<CEventHandlerRelationDlg*>(QApplication::activeModalWidget());
            ASSERT_TRUE(dialog);
            rows = dialog->List()->topLevelItemCount();
            // Ends the modal loop; without it the notification would not return and the test would
            // hang.
            dialog->reject();
        });
        std::any payload = all;
        list->OnZEPNotify(ZEP_NOTIFY_EVENT_HANDLERS_LINKED, payload);
        // True takes all three links and ignores the selection. False takes those of the selected
        // row, and OnTick leads to Tick with its single link Raise>OnTick.
        EXPECT_EQ(rows, all ? 3 : 1);
    }
}

TEST_F(EventList, MenuStateByRows) {
    TableReader& r = *OpenTables(1)[0];
    TwoEvents(r);
    ZpSymNode lonely = r.Make("Lonely", ZK_EVT);  // raised by nobody
    r.events.Add(lonely);
    // Gives the one instance a field, which the jumps to the variable list and the class list need
    // as their target.
    r.instanceFields[r.instances.begin()->second[0].m_Id] = r.Make("button", ZK_FLD).m_Id;
    MakeList();
    Fill();
    // Builds the menu anew for each selection, as its entries depend on the selected rows.
    auto state = [&](std::initializer_list<HTREEITEM> items) {
        Select(list->LeftPane(), items);
        return list->PrepareContextMenu();
    };
    // Keeps an entry that is shown but grey (0) apart from one that isn't in the menu (-1); the
    // checks below depend on the difference.
    auto enabled = [](const std::vector<MenuEntry>& m, unsigned id) {
        const MenuEntry* e = FindMenuEntry(m, id);
        return e ? (e->enabled ? 1 : 0) : -1;  // -1: not shown
    };
    // The association item stands before 33034.
    std::vector<MenuEntry> m = state({Item("Tick")});
    const std::vector<unsigned> ids = MenuIds(m);
    const auto pos = [&](unsigned id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
    EXPECT_EQ(pos(ZEP_ID_LINK_EVENT_HANDLERS) + 1, pos(ZEP_ID_LINK_UNDETECTED));
    EXPECT_EQ(enabled(m, ZEP_ID_LINK_EVENT_HANDLERS), 1);
    for (unsigned id : {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_JUMP_CLASS_LIST, ZEP_ID_CSV_EXPORT_ALL_FUNCTIONS, ZEP_ID_JUMP_METRICS_LIST, ZEP_ID_JUMP_SOURCE_LIST_1, ZEP_ID_JUMP_SOURCE_LIST_2, ZEP_ID_SOURCE_RELATION_GRAPH}) EXPECT_EQ(enabled(m, id), -1);
    // Nobody raises Lonely, so it has no link to associate. The entry stays in the menu, but grey.
    EXPECT_EQ(enabled(state({Item("Lonely")}), ZEP_ID_LINK_EVENT_HANDLERS), 0);
    EXPECT_EQ(enabled(state({}), ZEP_ID_LINK_EVENT_HANDLERS), 0);
    EXPECT_EQ(enabled(state({}), ZEP_ID_JUMP_VARIABLE_LIST), -1);
    // An instance with its field: no hide, exclude or association; the jumps stay.
    m = state({Item("form.button.Click")});
    for (unsigned id : {ZEP_ID_HIDE_ON_GRAPH, ZEP_ID_EXCLUDE_FROM_GRAPH, ZEP_ID_LINK_UNDETECTED}) EXPECT_EQ(enabled(m, id), 0) << id;
    EXPECT_EQ(enabled(m, ZEP_ID_JUMP_VARIABLE_LIST), 1);
    EXPECT_EQ(enabled(m, ZEP_ID_JUMP_CLASS_LIST), 1);
    EXPECT_EQ(enabled(m, ZEP_ID_LINK_EVENT_HANDLERS), 1);
    // The handler's row under an event that is raised.
    m = state({Item("OnClick")});
    // The handler's row stands for its event Click, which has sources, so association is possible
    // from here too.
    EXPECT_EQ(enabled(m, ZEP_ID_LINK_EVENT_HANDLERS), 1);
    // Here the jump is shown but grey, unlike on an event's row, where it isn't in the menu at
    // all.
    EXPECT_EQ(enabled(m, ZEP_ID_JUMP_VARIABLE_LIST), 0);
    // Two rows: the jumps go, 33130 and 33034 grey.
    m = state({Item("OnClick"), Item("OnTick")});
    for (unsigned id : {ZEP_ID_JUMP_FUNCTION_LIST, ZEP_ID_JUMP_VARIABLE_LIST, ZEP_ID_JUMP_CLASS_LIST}) EXPECT_EQ(enabled(m, id), -1);
    EXPECT_EQ(enabled(m, ZEP_ID_CLASS_RELATION_GRAPH), 0);
    EXPECT_EQ(enabled(m, ZEP_ID_LINK_UNDETECTED), 0);
    // 33076 of an instance sends the field to the class list; 33025 to the variable list.
    classtest::Catcher classes(ZEP_OBSERVER_CLASS_LIST), variables(ZEP_OBSERVER_VARIABLE_LIST);
    // Called for its selection only: RunMenuCommand works on the selected rows, and the last
    // selection had two.
    state({Item("form.button.Click")});
    list->RunMenuCommand(ZEP_ID_JUMP_CLASS_LIST);
    list->RunMenuCommand(ZEP_ID_JUMP_VARIABLE_LIST);
    ASSERT_EQ(classes.got.size(), 1u);
    ASSERT_EQ(variables.got.size(), 1u);
    // The field was made by name in the table, so its id is looked up by the same name to compare
    // it with the one sent.
    const std::uint64_t field = CZpProgram::FindNameId("button");
    EXPECT_EQ((ZepPayload<ZEP_NOTIFY_FIND_LIST, ZEP_NOTIFY_FIND_CLASS_LIST, ZEP_NOTIFY_FIND_RELATION_NODES>(classes.got[0].second).nodeIds),
              std::vector<std::uint64_t>{field});
    // The two jumps use different notifications, and each catcher has received exactly one, so
    // neither command reached the other list.
    EXPECT_EQ(classes.got[0].first, ZEP_NOTIFY_FIND_CLASS_LIST);
    EXPECT_EQ(variables.got[0].first, ZEP_NOTIFY_FIND_LIST);
}

}  // namespace
