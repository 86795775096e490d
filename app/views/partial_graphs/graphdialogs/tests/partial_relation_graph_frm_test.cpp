// The partial relation graph frames: row sizes over resizes, the panes by
// message 1325, the panes made and linked, and the calls by which the
// panes follow each other, on the real panes.
#include <gtest/gtest.h>

#include <QSplitter>
#include <QTest>

#include "callgraph/callgraph_table.h"
#include "controls/splitters.h"
#include "dialog_support.h"
#include "core/zep_notify_param.h"
#include "views/class_relation/class_relation_view3.h"
#include "views/class_relation/view.h"
#include "views/file_relation/view.h"
#include "views/file_relation/pair_graph_pane.h"
#include "views/partial_graphs/graphdialogs/partial_relation_graph_frm.h"

namespace {

class RelationFrames : public ::testing::Test {
protected:
    void SetUp() override {
        DialogApp();
        table = std::make_unique<CCallGraphTable>();
    }
    int Scaled(const QWidget& w, int px) const { return int(px * (w.logicalDpiY() / 96.0)); }
    std::unique_ptr<CCallGraphTable> table;
};

TEST_F(RelationFrames, RowsKeepTheirShareOverResizes) {
    PartialClassRelationGraphFrm frame;
    frame.table = table.get();
    ASSERT_TRUE(frame.OnCreateClient());
    frame.resize(400, 500);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    struct Step {
        int height, top;
    };
    // First 500: three fifths; then the share of 300 in 500 at 600 and 250.
    for (const Step& s : {Step{500, 300}, Step{600, 360}, Step{250, 150}}) {
        frame.resize(400, s.height);
        QApplication::processEvents();
        EXPECT_EQ(frame.TopRowHeight(), s.top) << s.height;
        EXPECT_EQ(frame.Splitter()->sizes().value(0), s.top) << s.height;
    }
    // A tiny frame keeps both rows at their minimum.
    frame.resize(400, 8);
    QApplication::processEvents();
    for (int size : frame.Splitter()->sizes()) EXPECT_GE(size, Scaled(frame, 10));
    // No height left: the next resize starts over as the first one did.
    frame.OnSize(0);
    frame.resize(400, 400);
    QApplication::processEvents();
    EXPECT_EQ(frame.TopRowHeight(), 240);
}

TEST_F(RelationFrames, PanesByMessageAndTheirLinks) {
    PartialRelationGraphFrm file;
    file.table = table.get();
    std::intptr_t answer = -1;
    // Before the panes exist: nothing to hand out, nothing forwarded.
    EXPECT_TRUE(file.OnWndMsg(ZEP_WM_PARTIAL_GET_PANE, 0, 0, &answer));
    EXPECT_EQ(answer, 0);
    file.SyncFromDetailView();
    file.ShowNodeInDetailView(3);
    file.FocusNodeInRelationView(3);
    file.ShowPairInRelationView(1, {}, 2, {}, false);

    ASSERT_TRUE(file.OnCreateClient());
    auto* graph = dynamic_cast<FileRelationViewWindow*>(file.OnGetPane(0));
    auto* detail = dynamic_cast<file_relation_view3*>(file.OnGetPane(1));
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(detail, nullptr);
    EXPECT_NE(dynamic_cast<file_relation_view2*>(&graph->View()), nullptr);
    EXPECT_EQ(static_cast<file_relation_view2&>(graph->View()).hostFrame, &file);
    EXPECT_EQ(detail->partialFrame, &file);
    EXPECT_EQ(dynamic_cast<class_relation_view3*>(detail), nullptr);
    for (std::uintptr_t w : {0u, 1u, 2u, 7u}) {
        answer = -1;
        EXPECT_TRUE(file.OnWndMsg(ZEP_WM_PARTIAL_GET_PANE, w, 0, &answer));
        EXPECT_EQ(answer, w == 0 ? reinterpret_cast<std::intptr_t>(graph)
                          : w == 1 ? reinterpret_cast<std::intptr_t>(detail)
                                   : 0);
    }
    EXPECT_EQ(file.Splitter()->objectName(), "59648");
    EXPECT_EQ(file.Splitter()->widget(0), graph);

    PartialClassRelationGraphFrm classes;
    classes.table = table.get();
    ASSERT_TRUE(classes.OnCreateClient());
    auto* top = dynamic_cast<ClassPairGraphWindow*>(classes.OnGetPane(0));
    ASSERT_NE(top, nullptr);
    EXPECT_NE(dynamic_cast<class_relation_view2*>(&top->View()), nullptr);
    EXPECT_EQ(top->View().hostFrame, &classes);
    auto* classDetail = dynamic_cast<class_relation_view3*>(classes.OnGetPane(1));
    ASSERT_NE(classDetail, nullptr);
    EXPECT_EQ(classDetail->partialFrame, &classes);
    EXPECT_EQ(classes.Splitter()->widget(0), top);
    EXPECT_EQ(classes.Splitter()->widget(1), classDetail);
}

}  // namespace
