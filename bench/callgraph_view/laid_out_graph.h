// The generated call graph both graph view benchmarks draw: its nodes and
// calls put into a graph, and the main graph laid out once by the real vq
// through the layout exchange, as the views' own layout requests do.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <chrono>
#include <thread>

#include "callgraph/callgraph_table.h"
#include "framework/zep_messages.h"
#include "generated_call_graph.h"

namespace view_bench {

inline void FillGeneratedGraph(CGraphAttribute& g, const bench::GeneratedCallGraph& gen) {
    for (const auto& r : gen.nodes) {
        CGraphNode* n = g.newNode(r.id);
        n->kind = 0;
        n->width = r.width;
        n->height = r.height;
    }
    for (const auto& c : gen.calls) g.addEdge(c.s, c.t, 0x2, true, 0);
}

// Lays the table's main graph out (waiting at most ten minutes for vq's
// answer) and saves the layout to file; false when either fails.
inline bool LayOutAndSave(CCallGraphTable& table, const QString& file) {
    // The reply ends the exchange as the view would.
    struct Receiver : QObject, ZepWndMsgReceiver {
        CCallGraphTable* table = nullptr;
        bool answered = false;
        bool OnWndMsg(unsigned, std::uintptr_t, std::intptr_t lp, std::intptr_t*) override {
            std::uint64_t key = 0;
            if (table->FindLayoutRequest(this, lp, &key)) table->RemoveLayoutRequest(this, key);
            answered = true;
            return true;
        }
    } receiver;
    receiver.table = &table;
    if (table.exeVQProcess(0, table.MainGraph(), &receiver, 1225) != 0) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!receiver.answered && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    table.ForceExitLayout(&receiver);
    return table.Save(file) == 0;
}

}  // namespace view_bench
