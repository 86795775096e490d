// The call graph table's impact graph operations as the walks use them,
// until the table's own take their place.
#pragma once

#include <memory>

#include "callgraph/callgraph_table.h"
#include "callgraph/impact_walks.h"

// The table's impact graphs as the walks use them: a graph per key, node
// copies with their levels, pairs with the main graph's edge marked 0x20.
class TableImpact final : public ImpactGraphAccess {
public:
    explicit TableImpact(CCallGraphTable& t) : table(t) {}
    CGraphAttribute* getGraphAttributeImpact(std::uint64_t key) override {
        auto& g = table.impactGraphs[key];
        if (!g) g = std::make_unique<CGraphAttribute>();
        return g.get();
    }
    CGraphNode* Copy(CGraphAttribute& g, const CGraphNode& n) {
        CGraphNode* c = g.newNode(n.key);
        c->symbolId1 = n.symbolId1;
        c->symbolId2 = n.symbolId2;
        c->nameId = n.nameId;
        c->kind = n.kind;
        c->flags = (c->flags & ~0x6300u) | (n.flags & 0x6300u);
        return c;
    }
    void AddImpactNode(std::uint64_t key, const CGraphNode* n, std::int32_t level) override {
        CGraphNode* c = Copy(*getGraphAttributeImpact(key), *n);
        c->level = level;
        c->flags |= CGraphNode::kSelected;
    }
    void AddImpactPair(std::uint64_t key, const CGraphNode* s, const CGraphNode* t, std::int32_t level,
                       std::uint8_t bits) override {
        CGraphAttribute& g = *getGraphAttributeImpact(key);
        Copy(g, *s)->level = level;
        Copy(g, *t)->level = level + 1;
        const CEdge* e = table.MainGraph()->FindEdge(s->key, t->key);
        g.addEdgeWithFlags(s->key, t->key, e ? e->kinds : 0,
                           static_cast<std::uint8_t>((e ? e->flags : 0) | CEdge::kImpact | bits), 0);
        ++pairs;
    }
    void ResetImpactGraph(std::uint64_t key) override { getGraphAttributeImpact(key)->Clear(); }
    CCallGraphTable& table;
    int pairs = 0;
};

