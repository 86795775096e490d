// The function list's requests with the call graph and the class relation
// graph open at once (the relation graph shares the call graph view's
// handler), on the real frame and views of a C++ build: an impact graph
// request opens one window (only the call graph view opens them), and a hide
// request still hides the function in every graph view that holds it.
#include <QApplication>
#include <QTest>
#include <functional>
#include <string>

#include "callgraph/graph_model.h"
#include "controls/treelist/treelist_pair.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"
#include "shell/tests/real_program.h"
#include "view_fixture.h"
#include "views/file_relation/view.h"
#include "views/function_call_view/view.h"
#include "views/lists/function_view.h"
#include "views/partial_graphs/impactgraph/function_call_view_partial.h"
#include "views/partial_graphs/impactgraph/impact_view_window.h"

namespace {

class ImpactRequestRouting : public RealProgramTest {
protected:
    void SetUp() override {
        ViewTestApp();
        RealProgramTest::SetUp();
    }
    // The relation graph view of the window the frame shows for the id.
    file_relation_view* RelationGraph(int viewId) {
        file_relation_view* view = nullptr;
        QTest::qWaitFor(
            [&] {
                for (auto* w : frame->findChildren<FileRelationViewWindow*>())
                    if (w->GetObserverID() == viewId) view = &w->View();
                return view != nullptr;
            },
            10000);
        return view;
    }
    std::size_t Partials() { return std::size_t(frame->findChildren<function_call_view_partial*>().size()); }
    static treelist::HTREEITEM FindItem(treelist::CTreeListCtrl& tree,
                                        const std::function<bool(treelist::HTREEITEM)>& take,
                                        treelist::HTREEITEM from = treelist::TVI_ROOT) {
        for (treelist::HTREEITEM i = tree.GetChildItem(from); i; i = tree.GetNextSiblingItem(i)) {
            if (take(i)) return i;
            if (const treelist::HTREEITEM below = FindItem(tree, take, i)) return below;
        }
        return 0;
    }
    static bool Hidden(CGraphAttribute* g, std::uint64_t key) {
        const CGraphNode* n = g ? g->FindNode(key) : nullptr;
        return n && (n->flags & CGraphNode::kHidden);
    }
};

TEST_F(ImpactRequestRouting, ListRequestsReachTheGraphViewsTheyAreFor) {
    std::string why;
    ASSERT_EQ(OpenNewProject("route", "classes/x86_64/v1/classes.elf", "", &why), 0) << why;
    WaitForTheOpenGraph();
    PumpQueued();
    frame->ShowViewWindow(ZEP_OBSERVER_CLASS_RELATION_GRAPH);
    file_relation_view* classes = RelationGraph(ZEP_OBSERVER_CLASS_RELATION_GRAPH);
    ASSERT_NE(classes, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [classes] { return classes->GetGraphAttribute() && !classes->GetGraphAttribute()->nodes.empty(); },
        30000));
    function_call_view& callGraph = frame->findChild<FunctionCallViewWindow*>()->View();

    frame->ShowViewWindow(ZEP_OBSERVER_FUNCTION_LIST);
    auto* list = dynamic_cast<CFunctionView*>(frame->ViewWidget(ZEP_OBSERVER_FUNCTION_LIST));
    ASSERT_NE(list, nullptr);
    treelist::HTREEITEM item = 0;
    std::uint64_t draw = 0;
    QTest::qWaitFor(
        [&] {
            item = FindItem(list->LeftPane(), [&](treelist::HTREEITEM i) {
                const tag_TreeDataCommon* row = list->RowOf(list->LeftPane(), i);
                const char* name = row && row->node1 ? CZpProgram::IdToStr(row->node1->nameId) : nullptr;
                return name && std::string(name).find("Canvas::draw") != std::string::npos;
            });
            return item != 0;
        },
        30000);
    ASSERT_NE(item, 0u);
    draw = list->RowOf(list->LeftPane(), item)->node1->nameId;
    ASSERT_NE(callGraph.GetGraphAttribute()->FindNode(draw), nullptr);
    list->PanePair().DeselectItems(0, true);
    list->PanePair().SelectItem(item, true);

    for (unsigned command : {ZEP_ID_IMPACT_ONE_VIEW_GRAPH, ZEP_ID_IMPACT_OWN_VIEW_GRAPH}) {
        SCOPED_TRACE(command);
        const std::size_t before = Partials();
        list->RunMenuCommand(command);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Partials() > before; }, 20000)) << "no impact graph window";
        PumpQueued();
        EXPECT_EQ(Partials(), before + 1);
    }
    std::vector<ImpactGraphWindow*> impactPanes;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            impactPanes.clear();
            for (QWidget* w : QApplication::allWidgets())
                // A pane holds its graph before the graph is laid out: wait for the layout.
                if (auto* p = dynamic_cast<ImpactGraphWindow*>(w);
                    p && p->View().Graph() && p->View().layoutReady && p->View().ready)
                    impactPanes.push_back(p);
            return impactPanes.size() == 2;
        },
        20000));

    // Hiding goes to every graph view: the call graph, each impact graph and
    // the member graph of the relation graph's class that holds it.
    list->RunMenuCommand(ZEP_ID_HIDE_ON_GRAPH);
    PumpQueued();
    EXPECT_TRUE(Hidden(callGraph.GetGraphAttribute(), draw));
    for (ImpactGraphWindow* p : impactPanes) EXPECT_TRUE(Hidden(p->View().Graph(), draw));
    int memberGraphsHiding = 0;
    for (auto& [key, box] : classes->GetGraphAttribute()->nodes)
        memberGraphsHiding += Hidden(classes->GetFileGraph(key), draw);
    EXPECT_EQ(memberGraphsHiding, 1);
}

}  // namespace
