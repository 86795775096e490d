// A generated pair of source files for the file pair panes' tests and
// benchmark: `symbols` symbols a file (three functions to a variable) and
// `relations` relations between them, file keys 1 and 2. The table holds
// what the pair's build leaves: the symbols and calls in the main graph
// (name ids carrying the file number), the file edges of the pair graph and
// the links between the two files' symbols.
#pragma once

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "core/zep_notify_param.h"
#include "symlib/zp_program.h"

#include <any>
#include <random>
#include <string>

inline void MakeGeneratedPair(CCallGraphTable& table, std::uint64_t pairKey, int symbols, int relations, unsigned seed) {
    CGraphAttribute& pair = *table.getGraphAttributeFileImpact(pairKey);
    CGraphAttribute& main = *table.MainGraph();
    std::mt19937 random(seed);
    for (std::uint64_t f = 1; f <= 2; ++f) {
        pair.newNode(f)->kind = 16;
        CGraphAttribute& g = *table.getGraphAttributeNodeInFileImpact(pairKey + f);
        for (int i = 0; i < symbols; ++i) {
            CGraphNode* n = g.newNode((f << 44) | static_cast<std::uint64_t>(i + 1));
            const std::string name = (i % 4 == 3 ? "variable_" : "function_") + std::to_string(f) + "_" +
                                     std::to_string(random() % 100000);
            n->nameId = CZpProgram::GetOrAddNameId(name.c_str());
            n->kind = i % 4 == 3 ? 1 : 0;
            n->symbolId1 = n->key;
            // A table with a build of its own keeps its symbols.
            if (main.FindNode(n->key)) continue;
            CGraphNode* m = main.newNode(n->key);
            m->nameId = n->key;
            m->kind = n->kind;
        }
    }
    std::uniform_int_distribution<int> pick(1, symbols);
    int made = 0;
    while (made < relations) {
        const std::uint64_t from = made % 2 ? 1 : 2, to = 3 - from;
        const std::uint64_t s = (from << 44) | pick(random), t = (to << 44) | pick(random);
        CGraphAttribute& g = *table.getGraphAttributeNodeInFileImpact(pairKey + from);
        if (g.FindEdge(s, t)) continue;
        const std::uint32_t kinds = (t & 3) == 0 ? 0x80 : 2;
        g.addEdge(s, t, kinds, false, 0);
        if (!main.FindEdge(s, t)) main.addEdge(s, t, kinds, false, 0);
        if (!pair.FindEdge(from, to)) pair.addEdge(from, to, kinds, false, 0);
        CGraphNode* sn = g.FindNode(s);
        CGraphNode* tn = table.getGraphAttributeNodeInFileImpact(pairKey + to)->FindNode(t);
        sn->AddCalleeLink(tn, 0, false, 0);
        tn->AddCallerLink(sn, 0, false, 0);
        ++made;
    }
}

// The selection of the generated pair's two files, as the pair views receive it.
inline std::any GeneratedPairSelection(std::uint64_t pairKey) {
    ZEPNotify_FileRelationSelectParam select;
    select.pairKey = pairKey;
    select.graphKey1 = 1;
    select.graphKey2 = 2;
    select.incoming = 1;
    return select;
}
