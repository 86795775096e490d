// The class relation graph of a C++ fixture program (x86_64/cpp-O0.elf: the
// geo shapes, the visitor and the stack template; classes/x86_64/v1 and v2:
// the geo class model in two builds) with the real layout program.
#pragma once

#include "callgraph/tests/real_build_fixture.h"
#include "views/class_relation/class_relation_view.h"
#include "views/function_call_view/tests/view_fixture.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "core/zep_notify_param.h"
#include "core/zep_state_machine.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <functional>
#include <thread>

// The class list's selection of a pair of class nodes.
inline ZEPNotify_FileRelationSelectParam ClassPairSelection(const CGraphNode& first, const CGraphNode& second,
                                                            std::uint64_t pairKey, const QString& documentName) {
    ZEPNotify_FileRelationSelectParam p;
    p.pairKey = pairKey;
    p.graphKey1 = first.key;
    p.graphKey2 = second.key;
    p.nameId1 = first.nameId;
    p.nameId2 = second.nameId;
    p.documentName = documentName;
    return p;
}

class CppClassGraph : public RealBuild {
protected:
    // The base set-up runs second, once ViewTestApp has been called.
    void SetUp() override {
        ViewTestApp();
        RealBuild::SetUp();
    }
    // The view was built on the raw pointer of the table, so it goes before the base class tears
    // down.
    void TearDown() override {
        view.reset();
        RealBuild::TearDown();
    }
    // Build 1 alone, or compared with build 2.
    void OpenClasses(const std::string& build1 = "x86_64/cpp-O0.elf", const std::string& build2 = {}) {
        // An empty build2 selects analysis of build1 alone; a name there switches the mode, the
        // graph build and the view's analysisMode to comparison together.
        ProjectMode = build2.empty() ? ZEP_MODE_ANALYZE : ZEP_MODE_COMPARE;
        Open(build1, build2);
        table->layoutSettings.program = std::string(QUARRIN_BIN_DIR) + "/vq";
        table->layoutSettings.output = [](int, const std::string&) {};
        // A failed assertion returns from this helper alone and leaves view unset.
        if (build2.empty()) ASSERT_EQ(table->BuildCallGraph(false), 0);
        else ASSERT_EQ(table->BuildCompareCallGraph(false), 0);
        table->BuildClassGraph();
        view = std::make_unique<class_relation_view>(table.get());
        view->analysisMode = build2.empty() ? 1 : 2;
        // Nothing that an earlier run left at these paths may be there when the test lays out its
        // own graph.
        for (const QString& p : {view->initLayoutPath(), view->currentLayoutPath(), view->filteredLayoutPath()})
            QFile::remove(p);
    }
    // The geo class model of build 1 with its pair geo::Canvas, geo::Circle.
    void OpenCanvasAndCircle() {
        OpenClasses("classes/x86_64/v1/classes.elf");
        canvas = Class("geo::Canvas");
        circle = Class("geo::Circle");
        ASSERT_TRUE(canvas && circle);
    }
    CGraphAttribute& Classes() { return *table->ClassGraph(); }
    // Searches by displayed name, since the map is not keyed by it. The first match wins, and a
    // name that is absent gives null. The graph keeps ownership of the node.
    CGraphNode* Class(const QString& name) {
        for (auto& [key, n] : Classes().nodes)
            if (n->GetName() == name) return n.get();
        return nullptr;
    }
    // The class must exist in the graph and have a member graph in the view, as both are used
    // directly; an unknown member name gives null.
    CGraphNode* Member(const QString& cls, const QString& name) {
        CGraphAttribute* members = view->GetFileGraph(Class(cls)->key);
        for (auto& [k, m] : members->nodes)
            if (m->GetName() == name) return m.get();
        return nullptr;
    }
    // Keeps the event loop turning while it waits. Reaching the limit is not reported, so a caller
    // that depends on the condition checks it again, as LayOut does.
    void PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until && !done()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void Settle(class_relation_view& v) {
        PumpUntil([&] { return v.ready() && v.Batch().empty() && table->LayoutRequestCount() == 0; });
        // Events posted by the last handlers are not visible to the condition above, so some
        // further rounds deliver them.
        for (int i = 0; i < 30; ++i) QCoreApplication::processEvents();
    }
    void LayOut() {
        ASSERT_EQ(view->BuildAndLayout(true), 0);
        // A return of 0 does not yet mean a finished layout; the view becomes ready while events
        // are processed.
        PumpUntil([&] { return view->ready(); });
        ASSERT_TRUE(view->ready());
        ASSERT_TRUE(view->graphPresent);
    }
    // Maps graph to client coordinates: margin of 100, then zoom, then scroll. With gx 50, zoom
    // 0.5 and scrollX -20 the result is 150 * 0.5 - 20 = 55.
    QPoint ClientOf(const class_relation_view& v, int gx, int gy) const {
        return QPoint(static_cast<int>((gx + 100) * v.zoom + v.scrollX), static_cast<int>((gy + 100) * v.zoom + v.scrollY));
    }
    // Opens the class as a double click on its box does.
    void Expand(class_relation_view& v, CGraphNode* c) {
        // The click goes to the node's own coordinates, so the graph must have been laid out
        // before.
        v.OnLButtonDblClk(ClientOf(v, c->x, c->y), Qt::NoModifier);
        Settle(v);
    }
    std::unique_ptr<class_relation_view> view;
    // Borrowed from the class graph and null until OpenCanvasAndCircle has found them.
    CGraphNode* canvas = nullptr;
    CGraphNode* circle = nullptr;
};
