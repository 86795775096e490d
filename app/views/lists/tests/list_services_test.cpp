// Notifications of the lists and the services on their selection.
#include "list_fixture.h"
#include "core/zep_payload.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "controls/prompt_edit.h"
#include "controls/treelist/treelist_pair.h"
#include "core/zep_notify_param.h"
#include "zp_obj_module_format.h"
#include "views/partial_graphs/graphdialogs/tests/level_answer.h"
#include "core/zep_notify_id.h"

using namespace listtest;
using namespace treelist;

namespace {

// Drives a list view through notifications and through the services that read its selection, then
// compares the outcome with rows and ids looked up separately. Tests that need rows open a build
// or a pair, make the view, and call CollectItems and then RebuildList before they look rows up by
// name. What the view sends out is caught by a ServiceRecorder, which stands in as the observer
// for the main frame or the call graph view. Recorders are locals, so they must be created before
// the call that sends and they stop listening at the end of their scope.
class ServiceRecorder : public ZEPObserver {
public:
    explicit ServiceRecorder(int id) : ZEPObserver(id) {}
    // The destructor body runs before got is destroyed, so the recorder has left the hub while its
    // vector still exists.
    ~ServiceRecorder() override { Unregister(); }
    // Stores a copy of the std::any, so a test can still read the payload after the sender's own
    // object is gone.
    void OnZEPNotify(ZEPNotifyID id, std::any& payload) override { got.emplace_back(id, payload); }
    std::vector<std::pair<ZEPNotifyID, std::any>> got;
};

class Services : public ListTest {
protected:
    // Masks the state down to the selection bit, so other state bits of the row cannot make it
    // look selected.
    bool Selected(TestListView& v, CTreeListCtrl& pane, HTREEITEM item) {
        (void)v;
        return pane.GetItemState(item, TVIS_SELECTED, 0) & TVIS_SELECTED;
    }
    // Dereferences the found row unchecked, so the name must already be in the list. Pass a type
    // where one name has several rows, such as 5 and 6 for the two rows of a changed pair.
    std::uint64_t NameId(const std::string& name, int type = -1) { return RowNamed(name, type)->GetSymbol()->nameId; }
};

TEST_F(Services, OptionUpdateResultsAreOredOverTheKeyLists) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    v.AddSymbol(1, "", "alpha", ZK_GVR);
    v.AddSymbol(1, "", "beta", ZK_GVR);
    v.CollectItems();
    v.RebuildList();
    struct Case {
        std::deque<int> results;
        int collects;
        bool rebuilt;
    };
    // One result is consumed for each of the two keys in the payload. 1 and 3 combine to 3, which
    // collects once and refills the panes; 1 and 1 stay 1, which refills without collecting; 0 and
    // 0 leave both alone.
    const Case cases[] = {{{1, 3}, 1, true}, {{1, 1}, 0, true}, {{0, 0}, 0, false}};
    for (const Case& c : cases) {
        v.FilterBox()->setText(QStringLiteral("alpha"));  // shows once the panes are filled again
        v.optionResults = c.results;
        // Reset per case, because the count would otherwise carry over the collects of the setup
        // and of earlier cases.
        v.collectCount = 0;
        std::any payload = ZepOptionKeyList{opt::kListColourNormal, opt::kListColourChanged};
        v.OnZEPNotify(ZEP_NOTIFY_OPTION_UPDATE, payload);
        EXPECT_EQ(v.collectCount, c.collects);
        // The filter text makes a refill visible: one row (alpha) if the panes were filled again,
        // still both rows if they were not.
        EXPECT_EQ(PaneTree(v.LeftPane()).size(), c.rebuilt ? 1u : 2u);
        // Brings both rows back, so the next case starts from two again and a missing refill can
        // be told from a real one.
        v.FilterBox()->clear();
        v.RebuildList();
    }
}

TEST_F(Services, APayloadOfAnotherTypeLeavesTheHandlerAndTheViewGoesOn) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    v.AddSymbol(1, "", "alpha", ZK_GVR);
    v.CollectItems();
    v.RebuildList();
    std::any wrong = QStringLiteral("not a find request");
    // Called directly, with no hub in between, the failed cast comes straight out of the handler.
    EXPECT_THROW(v.OnZEPNotify(ZEP_NOTIFY_FIND_LIST, wrong), std::bad_any_cast);
    // With 0 as the last argument the delivery happens inside Notify, so the exception passes
    // through the hub to the caller.
    EXPECT_THROW(ZEPSubject::Instance().Notify(ZEP_NOTIFY_FIND_LIST, wrong, v.ViewId(), false, 0),
                 std::bad_any_cast);
    // Delivered on the GUI thread the hub catches and logs it; the view still answers.
    ServiceRecorder frame(ZEP_OBSERVER_MAINFRAME);
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_FIND_LIST, wrong, v.ViewId(), false, ZEP_DELIVER_GUI_POST);
    // The posted notification runs from the event loop, so a few rounds are processed before the
    // result is checked.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    // The wrong payload fails before the view asks the frame to show it. The single entry expected
    // further down therefore belongs to the correct request.
    EXPECT_TRUE(frame.got.empty());
    ZEPNotify_FindListParam find;
    find.nodeIds = {NameId("alpha")};
    std::any right = find;
    ZEPSubject::Instance().Notify(ZEP_NOTIFY_FIND_LIST, right, v.ViewId(), false, 0);
    ASSERT_EQ(frame.got.size(), 1u);
    EXPECT_TRUE(Selected(v, v.LeftPane(), ItemOf("alpha")));
}

TEST_F(Services, ShowFoundItemFollowsTheIdPath) {
    OpenPair();
    TestListView& v = Make();
    for (int b : {1, 2}) {
        // The differing sizes 4 and 8 turn outer into a changed pair with a type-5 and a type-6
        // row, while the other names match in both builds and become type 4.
        v.AddSymbol(b, "", "outer", ZK_STR, b == 1 ? 4 : 8);  // a changed pair
        v.AddSymbol(b, "outer", "member", ZK_GVR);
        v.AddSymbol(b, "", "group", ZK_GRP);
        v.AddSymbol(b, "group", "inside", ZK_FNC);
        v.AddSymbol(b, "", "plain", ZK_GVR);
    }
    v.CollectItems();
    v.RebuildList();
    ServiceRecorder frame(ZEP_OBSERVER_MAINFRAME);
    struct Case {
        std::vector<std::string> path;  // top-level symbol last
        std::string found;
        int type;
    };
    // Ids run from the innermost symbol outwards, so member comes before outer. The group is not
    // part of the path: inside is found by its own id alone.
    const Case cases[] = {
        {{"member", "outer"}, "member", 4},  // the child hangs under the type-6 row
        {{"inside"}, "inside", 4},           // a group row is stepped into
        {{"plain"}, "plain", 4},
        {{"nothing"}, "", 0},
    };
    for (const Case& c : cases) {
        frame.got.clear();
        ZEPNotify_FindListParam param;
        // A name without a row gets 12345 as an id that is meant to match nothing. This also keeps
        // NameId from dereferencing a null row.
        for (const std::string& name : c.path)
            param.nodeIds.push_back(RowNamed(name) ? NameId(name) : 12345);
        ZepDeliver<ZEP_NOTIFY_FIND_LIST>(v, param);
        ASSERT_EQ(frame.got.size(), 1u) << c.found;
        // The command to show the view is expected for the unknown id too; a failed search leaves
        // out the selection, not the command.
        EXPECT_EQ(frame.got[0].first, ZEP_NOTIFY_SHOW_VIEW_COMMAND);
        EXPECT_EQ(ZepPayload<ZEP_NOTIFY_SHOW_VIEW_COMMAND>(frame.got[0].second), unsigned(v.ViewId()));
        if (c.found.empty()) continue;
        const HTREEITEM item = ItemOf(c.found, c.type);
        EXPECT_TRUE(Selected(v, v.LeftPane(), item)) << c.found;
        // Being selected is not enough: the item must also have a row index of 0 or more, so
        // closed parents such as outer or group have to be opened on the way.
        EXPECT_GE(v.LeftPane().Send(TLM_GETITEMROW, 0, LPARAM(item)), 0) << c.found << " not shown";
    }
}

TEST_F(Services, FindNextStaysAmongSiblingsUnlessAskedIntoChildren) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    v.AddSymbol(1, "", "a_box", ZK_STR);
    v.AddSymbol(1, "a_box", "target_inside", ZK_GVR);
    v.AddSymbol(1, "", "b_target", ZK_GVR);
    v.CollectItems();
    v.RebuildList();
    struct Case {
        bool intoChildren;
        std::string found;
    };
    // From a_box the next match in tree order is its child target_inside. Without
    // searchIntoChildren that child is passed over and the sibling b_target is found.
    for (const Case& c : {Case{false, "b_target"}, Case{true, "target_inside"}}) {
        // Every case starts from a_box again, because a hit moves the caret.
        v.LeftPane().SelectItem(ItemOf("a_box"));
        findParam f;
        // Upper case on purpose: the names are in lower case, so the search has to ignore case
        // with the default settings.
        f.text = QStringLiteral("TARGET");
        f.searchDown = true;
        f.searchIntoChildren = c.intoChildren;
        ZepDeliver<ZEP_NOTIFY_FIND>(v, f);
        EXPECT_EQ(HTREEITEM(v.LeftPane().Send(TVM_GETNEXTITEM, TVGN_CARET, 0)), ItemOf(c.found)) << c.intoChildren;
    }
    // Not found: the selection stays.
    v.LeftPane().SelectItem(ItemOf("b_target"));
    findParam none;
    none.text = QStringLiteral("absent");
    // Calls FindNext directly instead of going through the notification; a search without a hit
    // must leave the caret on b_target.
    v.FindNext(none);
    EXPECT_EQ(HTREEITEM(v.LeftPane().Send(TVM_GETNEXTITEM, TVGN_CARET, 0)), ItemOf("b_target"));
}

TEST_F(Services, SelectedIdsAndTheSelectedSymbol) {
    OpenPair();
    TestListView& v = Make();
    for (int b : {1, 2}) {
        v.AddSymbol(b, "", "var", ZK_GVR);
        v.AddSymbol(b, "var", "field", ZK_MBN);
        v.AddSymbol(b, "", "fn", ZK_FNC, b == 1 ? 4 : 8);  // changed: two rows of one function
    }
    v.AddSymbol(2, "", "added", ZK_GVR);
    v.CollectItems();
    v.RebuildList();
    // Replaces the selection instead of adding to it: whatever the previous step selected is
    // cleared first.
    auto select = [&](std::vector<HTREEITEM> items) {
        v.PanePair().DeselectItems(0, true);
        for (HTREEITEM i : items) v.LeftPane().SetItemState(i, 0, TVIS_SELECTED, TVIS_SELECTED);
    };
    std::vector<std::uint64_t> ids;
    select({ItemOf("field"), ItemOf("fn", 5), ItemOf("fn", 6)});
    // Three rows are selected but two ids come back, since field is replaced by var and both fn
    // rows share one name id. The return value counts ids, not rows.
    EXPECT_EQ(v.GetSelectedIds(ids), 2);
    // In tree order (fn sorts first); a member gives its variable's id, the two rows of fn one id.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{NameId("fn", 5), NameId("var")}));
    // A build-2-only row in the left pane is resolved on build 2.
    ids.clear();
    select({ItemOf("added")});
    EXPECT_EQ(v.GetSelectedIds(ids), 1);

    ListSelectedSymbol record;
    bool build1 = false;
    // GetSelectedIds accepts this same row, but GetSelectedSymbol refuses it. A caller must check
    // the result before it uses record or build1.
    EXPECT_FALSE(v.GetSelectedSymbol(record, build1)) << "a build-2-only row in the left pane";
    select({ItemOf("fn", 5), ItemOf("var")});
    EXPECT_FALSE(v.GetSelectedSymbol(record, build1)) << "two rows";
}

// handler and on_reset share one address (an overlay); other has its own.
TEST_F(Services, CollectedFunctionsStandForTheirSameAddressGroup) {
    Open("elf/same-address.elf");
    TestListView& v = Make();
    v.CollectItems();
    v.RebuildList();
    CZpProgram& program = ZPManager::Instance().Analysed();
    ASSERT_EQ(program.GetProgramKind(), 7);
    // Group membership is compared by node pointer: both names must lead to the same node, and a
    // function with an address of its own gives null.
    const ZpParentNode* group = program.GetSameAdrGroupNode(*RowNamed("handler")->GetSymbol());
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(program.GetSameAdrGroupNode(*RowNamed("on_reset")->GetSymbol()), group);
    EXPECT_EQ(program.GetSameAdrGroupNode(*RowNamed("other")->GetSymbol()), nullptr);
    // The order matters for the cases below, since the walk goes down the rows from its starting
    // item.
    ASSERT_EQ(PaneTree(v.LeftPane()),
              (std::vector<std::string>{"_start:0", "counter:0", "handler:0", "on_reset:0", "other:0"}));
    struct Case {
        const char* from;
        std::unordered_set<const ZpSymNode*> collected;
    };
    // Starting at handler, the walk passes on_reset and reaches other, which gives two nodes for
    // three rows. Starting at counter it takes that variable and stops, although functions follow.
    const Case cases[] = {
        {"handler", {&group->group, RowNamed("other")->GetSymbol()}},  // both names give the group once
        {"counter", {RowNamed("counter")->GetSymbol()}},                // a variable ends the walk
    };
    for (const Case& c : cases) {
        std::unordered_set<const ZpSymNode*> set;
        v.CollectItemSymbolIds(v.LeftPane(), ItemOf(c.from), set, 0);
        EXPECT_EQ(set, c.collected) << c.from;
    }
}

// The call graph gets the id of the graph's side for a function of a
// same-address group.
TEST_F(Services, SelectedIdsTakeTheSameAddressPairSide) {
    Open("elf/same-address.elf");
    // State kept for the whole process is cleared before the table is built and again after the
    // test, so that neither this test nor a later one sees another's graph.
    CCallGraphTable::ResetProcessStateForTest();
    auto table = std::make_unique<CCallGraphTable>();
    ASSERT_EQ(table->BuildCallGraph(false), 0);
    TestListView& v = Make();
    v.CollectItems();
    v.RebuildList();
    const CGraphNode* side = table->GetSameAddressPairSide(NameId("handler"), true);
    ASSERT_NE(side, nullptr);
    // The two ids must differ, otherwise the comparison below could not show that handler's id was
    // replaced.
    EXPECT_NE(side->nameId, NameId("handler"));
    // Null means there is no pair side to take, so other keeps its own name id in the result.
    EXPECT_EQ(table->GetSameAddressPairSide(NameId("other"), true), nullptr);
    v.PanePair().DeselectItems(0, true);
    for (const char* name : {"handler", "other"}) v.LeftPane().SetItemState(ItemOf(name), 0, TVIS_SELECTED, TVIS_SELECTED);
    std::vector<std::uint64_t> ids;
    EXPECT_EQ(v.GetSelectedIds(ids), 2);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{side->nameId, NameId("other")}));
    // The table is destroyed before the process state is reset. side points to a node obtained
    // from the table, so it must not be used from here on.
    table.reset();
    CCallGraphTable::ResetProcessStateForTest();
}

TEST_F(Services, RealSymbolsGiveTheirDeclarations) {
    OpenPair();
    TestListView& v = Make();
    v.CollectItems();
    v.RebuildList();
    v.PanePair().DeselectItems(0, true);
    v.LeftPane().SetItemState(ItemOf("moved"), 0, TVIS_SELECTED, TVIS_SELECTED);
    ListSelectedSymbol record;
    bool build1 = false;
    ASSERT_TRUE(v.GetSelectedSymbol(record, build1));
    // moved exists in both builds and is resolved on the first one, so the position and line below
    // are those of build 1.
    EXPECT_TRUE(build1);
    EXPECT_TRUE(record.position.endsWith("pair.c")) << record.position.toStdString();
    // The library's declaration line; the source view opens it one lower, at moved()'s line 10.
    EXPECT_EQ(record.line - 1, 10);
    EXPECT_EQ(record.nameId, NameId("moved"));
    // The file relation view gets the symbol's name id.
    ServiceRecorder frame(ZEP_OBSERVER_MAINFRAME);
    v.ShowSelectionInFileRelationView(record, false);
    ASSERT_EQ(frame.got.size(), 1u);
    EXPECT_EQ(frame.got[0].first, ZEP_NOTIFY_LIST_TO_FILE_RELATION);
    const auto& sent = ZepPayload<ZEP_NOTIFY_LIST_TO_FILE_RELATION>(frame.got[0].second);
    EXPECT_EQ(sent.target, record.nameId);
    EXPECT_EQ(sent.flags, 0u);
}

// A class member goes to the file relation view as the name id of
// "Class::member" with its declaration's file number from bit 44 up; the
// static member K::count has that name as a variable too.
TEST_F(Services, AMemberGoesToTheFileRelationViewQualified) {
    Open("dwarfsyms/thumb-cpp-O0.elf");
    TestListView& v = Make();
    CZpProgram& program = ZPManager::Instance().Analysed();
    // Starts out empty; the check on m_Id after the loops relies on this to notice that K::count
    // was not found.
    ZpSymNode member;
    for (const ZpSymNode& c : *program.GetDClasses(0)) {
        if (TestListView::Name(&c) != "K") continue;
        for (const ZpSymNode& m : *program.GetDMembers(c.m_Id))
            if (TestListView::Name(&m) == "count") member = m;
    }
    ASSERT_NE(member.m_Id, 0u) << "K::count";
    ASSERT_GE(FoldSymbolKind(member.kind), 11u);
    ASSERT_LE(FoldSymbolKind(member.kind), 13u);
    const char* file = nullptr;
    int line = 0;
    // Also requires a non-null file, because the pointer is read as text and looked up as a name
    // right after.
    ASSERT_TRUE(program.GetDeclFileAndLine(member.m_Id, file, line) && file);
    EXPECT_TRUE(QString::fromUtf8(file).endsWith("cls.hpp")) << file;
    const std::uint64_t fileNumber = program.GetValueOfNamePtr(file);
    const std::uint64_t qualified = CZpProgram::FindNameId("K::count");
    // With a file number of 0 the target would equal the plain name id, and the test could not
    // tell whether the file had been added.
    ASSERT_NE(fileNumber, 0u);
    ASSERT_NE(qualified, 0u);
    ServiceRecorder frame(ZEP_OBSERVER_MAINFRAME);
    ListSelectedSymbol record;
    // Only the node id is filled in, so the view has to work out the qualified name and the file
    // from the member itself.
    record.nodeId = member.m_Id;
    v.ShowSelectionInFileRelationView(record, false);
    ASSERT_EQ(frame.got.size(), 1u);
    EXPECT_EQ(frame.got[0].first, ZEP_NOTIFY_LIST_TO_FILE_RELATION);
    const auto& sent = ZepPayload<ZEP_NOTIFY_LIST_TO_FILE_RELATION>(frame.got[0].second);
    // For example, name id 0x25 and file number 3 give 0x300000000025. The two parts stay
    // separable as long as the name id is below 2 to the power of 44.
    EXPECT_EQ(sent.target, qualified | (fileNumber << 44));
    EXPECT_EQ(sent.flags, 0u) << "neither the whole file nor the class view";
}

// The levels of the selection's call graph come from the level dialog,
// which the graph dialogs give the lists as the views load.
TEST_F(Services, TheCallGraphOfTheSelectionAsksTheLevelDialog) {
    Open("cmp/thumb-pair-v1.elf");
    TestListView& v = Make();
    v.AddSymbol(1, "", "fn", ZK_FNC);
    v.CollectItems();
    v.RebuildList();
    v.PanePair().DeselectItems(0, true);
    v.LeftPane().SetItemState(ItemOf("fn"), 0, TVIS_SELECTED, TVIS_SELECTED);
    struct Case {
        const char* name;
        bool askLevels, answered;
        int caller, callee;  // sent, or -1 when nothing is sent
    };
    // Without a question both levels are sent as -2. An answered dialog sends its own 1 and 3, and
    // a cancelled one sends nothing although it was asked.
    const Case cases[] = {
        {"no question", false, true, -2, -2},
        {"answered", true, true, 1, 3},
        {"cancelled", true, false, -1, -1},
    };
    for (const Case& c : cases) {
        // The request goes to the call graph view, not to the frame.
        ServiceRecorder frame(ZEP_OBSERVER_MAINFRAME), callGraph(ZEP_OBSERVER_CALLGRAPH);
        int asked = 0;
        // The answer has to be in place before the pop-up call, because a modal dialog would
        // otherwise wait there for input.
        apptest::ModalDriver modal;
        if (c.answered)
            apptest::AnswerLevels(modal, 1, 3, &asked);
        else
            modal.When<CDlgCallGraphLevelSelect>(apptest::LevelsCancelled(&asked));
        v.PopUpCallGraphOfSelection(false, c.askLevels, false);
        // In the first case an answer is prepared although no dialog is expected; if one did
        // appear, the count would be 1 instead of 0.
        EXPECT_EQ(asked, c.askLevels ? 1 : 0) << c.name;
        EXPECT_TRUE(frame.got.empty()) << c.name;
        // Leaves the case here, since the checks below read the first entry of a vector that is
        // empty after a cancel.
        if (c.caller == -1) {
            EXPECT_TRUE(callGraph.got.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(callGraph.got.size(), 1u) << c.name;
        EXPECT_EQ(callGraph.got[0].first, ZEP_NOTIFY_POPUP_CALLGRAPH) << c.name;
        const auto& p =
            ZepPayload<ZEP_NOTIFY_POPUP_CALLGRAPH_39, ZEP_NOTIFY_POPUP_CALLGRAPH>(callGraph.got[0].second);
        EXPECT_EQ(p.nodeIds, std::vector<std::uint64_t>{NameId("fn")}) << c.name;
        EXPECT_EQ(p.callerDepth, c.caller) << c.name;
        EXPECT_EQ(p.calleeDepth, c.callee) << c.name;
    }
}

}  // namespace
