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
#include "zp_program.h"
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

// Gives every node a name of as many characters as its box is wide for (9
// px a character), so that the views draw labels as on a real program.
inline void NameGeneratedNodes(CGraphAttribute& g) {
    int i = 0;
    for (auto& [key, n] : g.nodes) {
        std::string name = "fn" + std::to_string(i++) + "_";
        for (std::size_t c = 0; name.size() < static_cast<std::size_t>(n->width / 9); ++c)
            name += static_cast<char>('a' + (c * 7 + i) % 26);
        n->nameId = CZpProgram::GetOrAddNameId(name.c_str());
    }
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
