// The file relation graph of the chains fixture (build 1, or builds 1 and 2),
// with the real layout program or a scripted one in its place.
#pragma once

#include "callgraph/tests/real_build_fixture.h"
#include "views/file_relation/file_relation_view.h"
#include "views/function_call_view/tests/view_fixture.h"

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "core/zep_state_machine.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <thread>

class ChainsFileGraph : public RealBuild {
protected:
    void SetUp() override {
        ViewTestApp();
        RealBuild::SetUp();
    }
    void TearDown() override {
        view.reset();
        RealBuild::TearDown();
    }
    void OpenChains(bool comparison) {
        ProjectMode = comparison ? ZEP_MODE_COMPARE : ZEP_MODE_ANALYZE;
        Open("chains/thumb/v1/chains.elf", comparison ? "chains/thumb/v2/chains.elf" : "");
        table->layoutSettings.program = std::string(QUARRIN_BIN_DIR) + "/vq";
        table->layoutSettings.output = [](int, const std::string&) {};
        if (comparison) table->BuildCompareCallGraph(false);
        else table->BuildCallGraph(false);
        view = std::make_unique<file_relation_view>(table.get());
        view->analysisMode = comparison ? 2 : 1;
        for (const QString& p : {view->initLayoutPath(), view->currentLayoutPath(), view->filteredLayoutPath()})
            QFile::remove(p);
        table->BuildFileGraph();
    }
    CGraphAttribute& Files() { return *table->FileGraph(); }
    // The file node whose name ends in "/name" (or is the name).
    CGraphNode* File(const QString& name) {
        CGraphNode* found = nullptr;
        for (auto& [key, n] : Files().nodes) {
            const QString full = n->GetName();
            if (full == name || full.endsWith(u'/' + name) || full.endsWith(u'\\' + name)) found = n.get();
        }
        return found;
    }
    void PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(30)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until && !done()) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Lays the graph out and waits for the view to be ready.
    void LayOut() {
        ASSERT_EQ(view->BuildAndLayout(true), 0);
        PumpUntil([&] { return view->ready(); });
        ASSERT_TRUE(view->ready());
        ASSERT_TRUE(view->graphPresent);
    }
    std::unique_ptr<file_relation_view> view;
};
