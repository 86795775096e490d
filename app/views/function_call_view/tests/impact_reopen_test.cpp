// The display mode of the open impact graph windows, read from the windows
// of the main frame, and carried over when a relation change (45) asks for
// every open impact graph again: on the sample build, with the real
// partial call graph windows and their impact graph panes.
#include "views/partial_graphs/impactgraph/tests/partial_fixture.h"

#include "view_fixture.h"

#include "app/tests/support/event_wait.h"

#include "framework/doc_templates.h"
#include "shell/main_frm.h"
#include "controls/main_frm_helpers.h"
#include "core/zep_notify_id.h"
#include "views/function_call_view/function_call_view.h"
#include "views/function_call_view/view.h"
#include "views/partial_graphs/impactgraph/partial_call_graph_frm.h"
#include "views/partial_graphs/graphdialogs/tests/level_answer.h"

#include <QTest>

namespace {

class ImpactReopen : public ProgramPartialTest {
protected:
    void SetUp() override {
        ViewTestApp();
        ProgramPartialTest::SetUp();
        ASSERT_TRUE(StartProgram());
    }
    apptest::ModalDriver modal;
};

TEST_F(ImpactReopen, EachWindowKeepsItsDisplayModeThroughARelationChange) {
    function_call_view& graph = graphWindow->View();
    CGraphNode* root = Named("process_input");
    CGraphNode* other = Named("main");
    ASSERT_TRUE(root && other);
    const std::uint64_t rootKey = root->key, otherKey = other->key;
    // The window of process_input shows its graph; the window of several
    // nodes lists them without a graph.
    graph.m_bKeepGraphShown = true;
    apptest::AnswerLevels(modal, 1, 1);
    graph.PopUpCallGraphOfNodes(rootKey, {.askLevels = true});
    ASSERT_TRUE(PumpUntil([&] { return function_call_view::ImpactWindowDisplayMode(rootKey) != 0; }));
    for (CGraphNode* n : {root, other}) {
        n->flags |= CGraphNode::kSelected;
        graph.selectedNodes.push_back(n);
    }
    apptest::AnswerLevels(modal, 1, 1);
    graph.PopUpCallGraphOfNodes(0, {.perNode = false, .askLevels = true, .useSelection = true, .withoutGraph = 1});
    ASSERT_TRUE(PumpUntil([&] { return function_call_view::ImpactWindowDisplayMode(0) != 0; }));
    EXPECT_EQ(function_call_view::ImpactWindowDisplayMode(rootKey), 1);
    EXPECT_EQ(function_call_view::ImpactWindowDisplayMode(0), 2);
    EXPECT_EQ(function_call_view::ImpactWindowDisplayMode(otherKey), 0);  // no window of its own

    const int windows = theApp().m_nPartialCallGraphCount;
    std::any none;
    graph.OnZEPNotify(ZEP_NOTIFY_NODE_RELATION_CHANGED, none);
    PumpQueued();
    ASSERT_TRUE(PumpUntil([&] {
        return function_call_view::ImpactWindowDisplayMode(0) != 0 &&
               function_call_view::ImpactWindowDisplayMode(rootKey) != 0;
    }));
    EXPECT_EQ(function_call_view::ImpactWindowDisplayMode(rootKey), 1);
    EXPECT_EQ(function_call_view::ImpactWindowDisplayMode(0), 2);
    EXPECT_EQ(theApp().m_nPartialCallGraphCount, windows);  // asked again, not opened beside
}

}  // namespace
