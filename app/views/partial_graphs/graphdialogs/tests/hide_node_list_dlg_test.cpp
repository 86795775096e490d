// The hidden-node list over graphs of fake builds: what each filter lists in
// each graph kind, same-address members following their leader, and the
// dialog's test, confirm, cancel and filter change; then the view chooser of
// the bulk addition.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "callgraph/tests/table_fixture.h"
#include "dialog_support.h"
#include "views/partial_graphs/graphdialogs/graph_dialog_frame.h"
#include "views/partial_graphs/graphdialogs/hide_node_list_dlg.h"
#include "views/partial_graphs/graphdialogs/hide_node_reapply_dlg.h"
#include "callgraph/relation_kinds.h"
#include "framework/zep_commands.h"

namespace {

constexpr std::uint32_t kHidden = CGraphNode::kHidden;

// main calls f and the group grp of a, b with source members grp@s1, grp@s2;
// a hidden variable v. The file graph: a visible file 7 whose members are a
// hidden function m, a hidden variable w, a hidden copy of grp and a hidden
// copy of grp@s1; a hidden file 8 with a hidden member.
class HiddenNodes : public TableTest {
protected:
    void SetUp() override {
        DialogApp();
        TableTest::SetUp();
        for (FakeSymbols* b : {&b1, &b2}) {
            b->programKind = 7;
            b->Add(1, 14, "main", 40);
        }
        b1.Add(2, 14, "f", 8);
        b1.Record(kCall, 1, 2);
        b1.Add(50, 57, "grp", 12);
        b1.Record(kCall, 1, 50);
        for (auto [id, name] : {std::pair<std::uint64_t, const char*>{51, "a"}, {52, "b"}}) {
            b1.groupFunctions[50].push_back(b1.Add(id, 14, name, 12));
            b1.groupOf[id] = b1.nodes[50];
        }
        b1.sources = {900, 901};
        b1.groupEntries[50] = {{900, {NameIdOf("grp@s1"), 5001}}, {901, {NameIdOf("grp@s2"), 5002}}};
        table->BuildCallGraph(false);
        CGraphNode* v = G().newNode(NameIdOf("v"));
        v->nameId = v->key;
        v->kind = 1;
        for (const char* n : {"f", "grp", "grp@s1"}) Node(n)->flags |= kHidden;
        v->flags |= kHidden;

        CGraphAttribute* files = table->FileGraph();
        files->newNode(7)->kind = 30;
        files->newNode(8)->kind = 30;
        files->FindNode(8)->flags |= kHidden;
        CGraphAttribute* in7 = table->getGraphAttributeNodeInFile(7);
        auto member = [](CGraphAttribute* g, std::uint64_t key, int kind) {
            CGraphNode* n = g->newNode(key);
            n->nameId = key;
            n->kind = kind;
            n->flags |= kHidden;
            return n;
        };
        member(in7, NameIdOf("m"), 0);
        member(in7, NameIdOf("w"), 1);
        grpCopy = member(in7, Node("grp")->key, 0);
        memberCopy = member(in7, NameIdOf("grp@s1"), 0);
        member(table->getGraphAttributeNodeInFile(8), NameIdOf("gone"), 1);

        GraphDialogFrame& frame = TheGraphDialogFrame();
        frame.scope = [this] {
            HiddenNodeScope s;
            s.table = table.get();
            return s;
        };
        frame.viewCaption = [](int id, QString& caption) {
            caption = id == ZEP_ID_VIEW_CALLGRAPH ? QStringLiteral("コールグラフ") : QStringLiteral("view %1").arg(id);
            return id != 4242;
        };
    }
    void TearDown() override {
        ResetGraphDialogFrame();
        ClearHiddenNodeBackup();
        TableTest::TearDown();
    }
    std::vector<std::string> Names(int kind, HiddenNodeFilter filter, HiddenNodeListing* keep = nullptr) {
        HiddenNodeListing l;
        ListHiddenNodes(*table, {kind, 0, 0}, filter, l);
        std::vector<std::string> names;
        for (CGraphNode* n : l.rows) names.push_back(CZpProgram::IdToStr(n->nameId) ? CZpProgram::IdToStr(n->nameId) : std::to_string(n->key));
        std::sort(names.begin(), names.end());
        if (keep) *keep = l;
        return names;
    }
    CGraphNode* grpCopy = nullptr;
    CGraphNode* memberCopy = nullptr;
};

TEST_F(HiddenNodes, WhatEachFilterListsByGraphKind) {
    using F = HiddenNodeFilter;
    using V = std::vector<std::string>;
    struct Case {
        int kind;
        F filter;
        V names;
    };
    const Case cases[] = {
        // The whole call graph: a hidden same-address member is never listed.
        {0, F::kAll, {"f", "grp", "v"}},
        {0, F::kFunctions, {"f", "grp"}},
        {0, F::kVariables, {"v"}},
        {0, F::kFiles, {}},
        {0, F::kClasses, {}},
        // The file graph: the hidden file, and hidden members of visible files
        // (the member of the same-address group goes to its leader's group).
        {2, F::kAll, {"8", "grp", "m", "w"}},
        {2, F::kFunctions, {"grp", "m"}},
        {2, F::kVariables, {"w"}},
        {2, F::kFiles, {"8"}},
        {2, F::kClasses, {}},
        {4, F::kAll, {}},
        {0, F::kNone, {}},
        {6, F::kAll, {}},
        {-1, F::kAll, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " filter " + std::to_string(int(c.filter)));
        EXPECT_EQ(Names(c.kind, c.filter), c.names);
    }
    HiddenNodeListing l;
    ListHiddenNodes(*table, {2, 0, 0}, F::kAll, l);
    ASSERT_EQ(l.groups.size(), 1u);
    EXPECT_EQ(l.groups.begin()->first, Node("grp")->key);
    EXPECT_EQ(l.groups.begin()->second, std::vector<CGraphNode*>{memberCopy});
}

TEST_F(HiddenNodes, MembersFollowTheirLeaderOnlyInMemberGraphs) {
    // File graph: ticking the copy of grp shows the member that follows it.
    HiddenNodeListing l;
    ListHiddenNodes(*table, {2, 0, 0}, HiddenNodeFilter::kAll, l);
    std::vector<bool> ticks(l.rows.size(), false);
    for (std::size_t i = 0; i < l.rows.size(); ++i) ticks[i] = l.rows[i] == grpCopy;
    ApplyHiddenNodeTicks(l, ticks);
    EXPECT_FALSE(grpCopy->flags & kHidden);
    EXPECT_FALSE(memberCopy->flags & kHidden);
    ApplyHiddenNodeTicks(l, {});
    EXPECT_TRUE(grpCopy->flags & kHidden);
    EXPECT_TRUE(memberCopy->flags & kHidden);

    // Whole graph: the leader's row has no group, the member stays hidden.
    ListHiddenNodes(*table, {0, 0, 0}, HiddenNodeFilter::kAll, l = {});
    ApplyHiddenNodeTicks(l, std::vector<bool>(l.rows.size(), true));
    EXPECT_FALSE(Node("grp")->flags & kHidden);
    EXPECT_TRUE(Node("grp@s1")->flags & kHidden);
}

TEST_F(HiddenNodes, TheDialogTestsConfirmsCancelsAndRelists) {
    RecordingHub hub;
    struct Run {
        int kind;
        const char* notification;
        int caption;
    };
    for (Run run : {Run{0, "N62", ZEP_ID_VIEW_CALLGRAPH}, Run{2, "N63", ZEP_ID_VIEW_SOURCE_RELATION_GRAPH}}) {
        SCOPED_TRACE(run.kind);
        CHideNodeListDlg dialog;
        dialog.SetGraphKind(run.kind);
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("非表示ノードの再表示(%1)").arg(GraphViewCaption(run.caption)));
        QTreeWidget* list = dialog.List();
        ASSERT_EQ(list->topLevelItemCount(), int(dialog.Listing().rows.size()));
        ASSERT_GE(list->topLevelItemCount(), 3);
        list->topLevelItem(0)->setCheckState(0, Qt::Checked);
        QCoreApplication::processEvents();
        ASSERT_TRUE(dialog.grab().toImage().save(PictureFolder() + QStringLiteral("/graph_dialogs_468_%1.png").arg(run.kind)));
        CGraphNode* first = dialog.Listing().rows[0];
        CGraphNode* second = dialog.Listing().rows[1];
        dialog.OnBnClickedTest();
        EXPECT_FALSE(first->flags & kHidden);
        EXPECT_TRUE(second->flags & kHidden);
        EXPECT_EQ(hub.Trace().back(), run.notification);
        EXPECT_EQ(dialog.FilterBox()->count(), run.kind == 0 ? 3 : 4);

        // Escape is Cancel: every listed node hidden again.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_TRUE(first->flags & kHidden);
        EXPECT_EQ(dialog.result(), ZEP_IDOK);
    }

    // A filter change after a test hides the listed nodes again, not the
    // group member the test showed.
    CHideNodeListDlg dialog;
    dialog.SetGraphKind(2);
    dialog.show();
    QCoreApplication::processEvents();
    for (int i = 0; i < dialog.List()->topLevelItemCount(); ++i)
        if (dialog.Listing().rows[i] == grpCopy) dialog.List()->topLevelItem(i)->setCheckState(0, Qt::Checked);
    dialog.OnBnClickedTest();
    ASSERT_FALSE(memberCopy->flags & kHidden);
    dialog.FilterBox()->setCurrentIndex(dialog.FilterBox()->findText(LoadTermString(529)));
    EXPECT_TRUE(grpCopy->flags & kHidden);
    EXPECT_FALSE(memberCopy->flags & kHidden);
    EXPECT_EQ(dialog.List()->topLevelItemCount(), 1);  // w
    // Confirm keeps the tested state.
    dialog.List()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    CGraphNode* w = dialog.Listing().rows[0];
    dialog.OnBnClickedConfirm();
    EXPECT_FALSE(w->flags & kHidden);
}

TEST_F(HiddenNodes, TheViewChooserOffersOwnWindowsAndTogglesAllTicks) {
    TheHiddenNodeBackup()[ZEP_ID_VIEW_CALLGRAPH] = {{1, 0}};
    TheHiddenNodeBackup()[4242] = {{2, 0}};  // a docking pane only
    TheHiddenNodeBackup()[ZEP_ID_VIEW_CLASS_RELATION_GRAPH] = {};       // no node
    TheHiddenNodeBackup()[5000] = {{3, 1}};
    CHideNodeReapplyConfDlg dialog;
    dialog.show();
    QCoreApplication::processEvents();
    QTreeWidget* list = dialog.List();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("view 5000"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), QStringLiteral("コールグラフ"));
    EXPECT_EQ(list->headerItem()->text(0), LoadTermString(531));

    QPushButton* all = dialog.SelectAllButton();
    EXPECT_EQ(all->text(), QStringLiteral("全て選択"));
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);  // by hand: the text stays
    EXPECT_EQ(all->text(), QStringLiteral("全て選択"));
    all->click();
    EXPECT_EQ(all->text(), QStringLiteral("全て選択解除"));
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    QCoreApplication::processEvents();
    const QImage picture = dialog.grab().toImage();
    ASSERT_TRUE(picture.save(PictureFolder() + "/graph_dialogs_496.png"));
    EXPECT_GT(ExpectGlyphsForTexts(&dialog), 20);
    all->click();
    EXPECT_EQ(all->text(), QStringLiteral("全て選択"));
    EXPECT_EQ(list->topLevelItem(1)->checkState(0), Qt::Unchecked);

    // OK with nothing ticked: IDOK and no view.
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), ZEP_IDOK);
    EXPECT_TRUE(dialog.m_ViewIds.empty());
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    dialog.OnOK();
    EXPECT_EQ(dialog.m_ViewIds, std::vector<int>{ZEP_ID_VIEW_CALLGRAPH});
}

}  // namespace
