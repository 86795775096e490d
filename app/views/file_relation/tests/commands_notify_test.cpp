// The file relation graph's menu commands and its answers to the hub, over
// the chains fixture with the real layout program.
#include "app/tests/support/graph_dialog_capture.h"
#include "chains_fixture.h"
#include "recorders.h"

#include "framework/message_box.h"
#include "project/project_manager.h"
#include "core/zep_notify_param.h"
#include "core/zep_subject.h"
#include "core/zep_notify_id.h"
#include "framework/zep_commands.h"

namespace {

class FileRelationCommands : public ChainsFileGraph {
protected:
    void SetUp() override {
        ChainsFileGraph::SetUp();
        OpenChains(false);
        LayOut();
    }
    void Send(int id, std::any payload) { view->OnZEPNotify(static_cast<ZEPNotifyID>(id), payload); }
    void Settle() {
        PumpUntil([&] { return view->ready() && view->Batch().empty() && table->LayoutRequestCount() == 0; });
        for (int i = 0; i < 30; ++i) QCoreApplication::processEvents();
    }
    void Command(unsigned id, CGraphNode* node) {
        view->RunFileMenuCommand(id, node, {}, {});
        Settle();
    }
    // Opens the file as a double click on its box does.
    void OpenFile(CGraphNode* f) {
        view->OnLButtonDblClk(QPoint(static_cast<int>((f->x + 100) * view->zoom + view->scrollX),
                                     static_cast<int>((f->y + 100) * view->zoom + view->scrollY)),
                              Qt::NoModifier);
        Settle();
        ASSERT_TRUE(view->State(f->key).opened);
    }
    CGraphNode* Symbol(const char* file, const char* name) {
        for (auto& [k, s] : table->perFileGraphs.at(File(file)->key)->nodes)
            if (s->GetName() == name) return s.get();
        return nullptr;
    }
};

TEST_F(FileRelationCommands, ShowingSymbolRelationsToggles) {
    ASSERT_TRUE(view->showSymbolRelations);
    const int renders = view->RenderCount();
    Command(ZEP_ID_SHOW_SOURCE_LINKS, nullptr);
    EXPECT_FALSE(view->showSymbolRelations);
    EXPECT_GT(view->RenderCount(), renders);
    Command(ZEP_ID_SHOW_SOURCE_LINKS, nullptr);
    EXPECT_TRUE(view->showSymbolRelations);
    // The option table has no key for it: a re-read of the options keeps the
    // choice, here and in every other source relation view of the run.
    Command(ZEP_ID_SHOW_SOURCE_LINKS, nullptr);
    EXPECT_EQ(ProjectManager::Instance().GetOption(opt::kFileGraphSymbolLinks), QString());
    Send(0, ZepOptionKeyList{opt::kFileGraph});
    EXPECT_FALSE(view->showSymbolRelations);
    Send(2, false);
    EXPECT_FALSE(view->showSymbolRelations);
    file_relation_view other(table.get());
    std::any keys = ZepOptionKeyList{opt::kFileGraph};
    other.OnZEPNotify(ZEP_NOTIFY_OPTION_UPDATE, keys);
    EXPECT_FALSE(other.showSymbolRelations);
    // A value the table does hold wins over the choice.
    ProjectManager::Instance().SetOptionForTest(opt::kFileGraphSymbolLinks, "True");
    other.OnZEPNotify(ZEP_NOTIFY_OPTION_UPDATE, keys);
    EXPECT_TRUE(other.showSymbolRelations);
    ProjectManager::Instance().SetOptionForTest(opt::kFileGraphSymbolLinks, "");
    file_relation_view::HeldSymbolRelations() = -1;
}

TEST_F(FileRelationCommands, OptionsAreReadAgainAndAChangedFilterForgetsTheFiles) {
    CGraphNode* a = File("a.c");
    OpenFile(a);
    ProjectManager::Instance().SetOptionForTest(opt::kFileGraphNamesOnly, "True");
    Send(0, ZepOptionKeyList{opt::kFileGraphNamesOnly});
    EXPECT_TRUE(view->showFileNameOnly);
    EXPECT_EQ(view->FileLabel(*a), "a.c");
    EXPECT_TRUE(view->State(a->key).opened) << "no display filter changed";
    EXPECT_FALSE(view->resetFilteredAfterLayout);
    ProjectManager::Instance().SetOptionForTest(opt::kMethodsOnly, "True");
    Send(0, ZepOptionKeyList{opt::kMethodsOnly});
    EXPECT_TRUE(view->States().empty());
    EXPECT_TRUE(view->resetFilteredAfterLayout);
    EXPECT_TRUE(view->filterOn);
    ProjectManager::Instance().SetOptionForTest(opt::kMethodsOnly, "False");
    ProjectManager::Instance().SetOptionForTest(opt::kFileGraphNamesOnly, "False");
    Send(0, ZepOptionKeyList{opt::kMethodsOnly});
    EXPECT_FALSE(view->showFileNameOnly);
}

TEST_F(FileRelationCommands, ResetsGoBackToTheFirstLayout) {
    CGraphNode* a = File("a.c");
    CGraphNode* main = File("main.c");
    const int firstX = main->x;  // as the first layout saved it
    OpenFile(a);
    main->x += 500;
    view->changedSinceInitial = true;
    main->flags |= CGraphNode::kHidden;
    a->flags |= CGraphNode::kFolded;
    // 33012 puts the boxes back and closes them, keeping the marks.
    Command(ZEP_ID_RESTORE_MOVED_NODES, nullptr);
    EXPECT_EQ(main->x, firstX);
    EXPECT_FALSE(view->State(a->key).opened);
    EXPECT_EQ(a->width, 120);
    EXPECT_TRUE(main->flags & CGraphNode::kHidden);
    EXPECT_TRUE(a->flags & CGraphNode::kFolded);
    // 33013 also drops the folds and hidden marks; Cancel changes nothing.
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDCANCEL; });
    Command(ZEP_ID_RESTORE_ALL, nullptr);
    EXPECT_TRUE(main->flags & CGraphNode::kHidden);
    SetMessageBoxHook([](const QString&, unsigned) { return ZEP_IDOK; });
    OpenFile(a);
    Command(ZEP_ID_RESTORE_ALL, nullptr);
    for (auto& [k, n] : Files().nodes) {
        EXPECT_FALSE(n->flags & (CGraphNode::kHidden | CGraphNode::kFolded | CGraphNode::kFoldedAway));
        EXPECT_FALSE(view->State(k).opened);
        EXPECT_EQ(n->width, 120);
    }
}

TEST_F(FileRelationCommands, HidingAnOpenedBoxClosesItAndExclusionTakesEverySymbolOfABox) {
    CGraphNode* b = File("b.c");
    OpenFile(b);
    Command(ZEP_ID_TOGGLE_NODE_HIDDEN, b);
    EXPECT_TRUE(b->flags & CGraphNode::kHidden);
    EXPECT_FALSE(view->State(b->key).opened);
    EXPECT_EQ(b->height, 30);

    GraphDialogCapture dialogs;
    const auto& handed = dialogs.handed;
    view->ClearSelection(false);
    Command(ZEP_ID_EXCLUDE_FROM_GRAPH, b);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> want;
    for (auto& [k, s] : table->perFileGraphs.at(b->key)->nodes) want.push_back({k, s->symbolId1});
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(handed, want);
}

TEST_F(FileRelationCommands, NotificationsSelectOpenRebuildAndHide) {
    HubRecorder classView(ZEP_OBSERVER_CLASS_RELATION_GRAPH);
    CGraphNode* a = File("a.c");
    // 44 for a file selects its box.
    Send(44, ZEPNotify_ListToFileRelationViewParam{a->key, 1});
    EXPECT_EQ(view->selectedNodes, std::vector<CGraphNode*>{a});
    // 44 for a symbol of a closed file opens it, lays it out and remembers the symbol.
    CGraphNode* h = Symbol("d.c", "h");
    ASSERT_NE(h, nullptr);
    Send(44, ZEPNotify_ListToFileRelationViewParam{h->key, 0});
    Settle();
    EXPECT_TRUE(view->State(File("d.c")->key).opened);
    EXPECT_FALSE(view->State(File("d.c")->key).symbolOffsets.empty());
    EXPECT_EQ(view->selectedNodes, std::vector<CGraphNode*>{File("d.c")});
    EXPECT_EQ(table->perFileGraphs.at(File("d.c")->key)->findPosition, h->key);
    // 74 for a symbol of a closed file opens the file and lays it out.
    CGraphNode* g = Symbol("b.c", "g");
    ASSERT_NE(g, nullptr);
    Send(74, ZEPNotify_FindListParam{0, {g->key}});
    Settle();
    EXPECT_TRUE(view->State(File("b.c")->key).opened);
    EXPECT_EQ(view->selectedNodes, std::vector<CGraphNode*>{File("b.c")});
    // 58 selects both files of a pair.
    Send(58, ZEPNotify_FileRelation_PairParam{{a->key, File("main.c")->key}});
    EXPECT_EQ(view->selectedNodes.size(), 2u);
    // 70 hides the listed symbols.
    Send(70, ZEPNodeIdList{g->key});
    EXPECT_TRUE(g->flags & CGraphNode::kHidden);
    // 43 rebuilds and forwards to the class graph.
    Send(43, true);
    Settle();
    EXPECT_TRUE(view->graphPresent);
    PumpUntil([&] { return classView.Count(ZEP_NOTIFY_CALLGRAPH_REBUILT) > 0; }, std::chrono::seconds(2));
    EXPECT_EQ(classView.bools, std::vector<bool>{true});
    // 46 forgets every file's state and lays out again.
    Send(46, {});
    Settle();
    for (const auto& [k, s] : view->States()) EXPECT_FALSE(s.opened);
    // Ignored ids change nothing.
    const int renders = view->RenderCount();
    const auto selected = view->selectedNodes;
    for (int id : {14, 17, 18, 22, 30, 45, 54, 65}) Send(id, {});
    EXPECT_EQ(view->RenderCount(), renders);
    EXPECT_EQ(view->selectedNodes, selected);
}

TEST_F(FileRelationCommands, HidingInTheClassGraph) {
    // chains is C: a class node of its own stands for what the class lists send.
    CGraphNode* c = table->ClassGraph()->newNode(0x77);
    CGraphNode* other = table->ClassGraph()->newNode(0x78);
    const int renders = view->RenderCount();
    Send(71, ZEPNodeIdList{0x77, 0x999});
    EXPECT_TRUE(c->flags & CGraphNode::kHidden);
    EXPECT_FALSE(other->flags & CGraphNode::kHidden);
    for (auto& [k, n] : Files().nodes) EXPECT_FALSE(n->flags & CGraphNode::kHidden);
    EXPECT_GT(view->RenderCount(), renders);
}

TEST_F(FileRelationCommands, BadPayloadsAndAFindWithoutFileStateChangeNothing) {
    for (int id : {43, 44, 58, 70, 74}) EXPECT_THROW(Send(id, 3.5), std::bad_any_cast) << id;
    CGraphNode* g = Symbol("b.c", "g");
    Send(44, ZEPNotify_ListToFileRelationViewParam{File("a.c")->key, 1});
    Send(6, false);  // the states are gone; the selection went with them
    Send(44, ZEPNotify_ListToFileRelationViewParam{File("a.c")->key, 1});
    LogLines log;
    const auto selected = view->selectedNodes;
    Send(74, ZEPNotify_FindListParam{0, {g->key}});
    EXPECT_TRUE(log.Has("[file_relation_view] Find error selectedNode=" + std::to_string(static_cast<int>(g->key))));
    EXPECT_EQ(view->selectedNodes, selected);
    EXPECT_TRUE(view->Batch().empty());
}

}  // namespace
