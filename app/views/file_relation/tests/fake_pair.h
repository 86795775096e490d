// A small pair made by hand for the file pair pane's tests: file 1
// (column 0) and file 2 with a few functions and variables between them.
#pragma once

#include <gtest/gtest.h>

#include "callgraph/callgraph_table.h"
#include "callgraph/graph_model.h"
#include "views/file_relation/file_pair_model.h"
#include "views/function_call_view/tests/view_fixture.h"

#include <algorithm>
#include <map>
#include <optional>

// Builds a two-file graph by hand and runs a FilePairModel over it, so tests can check against
// known names and fixed text sizes. SetUp fills the graphs, the name map and the selection but
// leaves the model unbuilt. A test may still change the graphs at that point, then calls Build,
// and reads the result back through R, Order and Marked.
constexpr std::uint64_t kPair = 0x100000;

// 7 px a character, 15 px a line, lines broken anywhere.
class FixedMeasurer : public RowTextMeasurer {
public:
    // Rounds the line count up: at width 70 a line holds 10 characters, so 25 characters take 3
    // lines and 45 px. Both lower bounds matter: a width under 7 would otherwise divide by zero,
    // and empty text still takes one line.
    std::optional<float> TextHeight(const QString& text, float maxWidth) override {
        const int perLine = std::max(1, static_cast<int>(maxWidth) / 7);
        const int lines = std::max<int>(1, (text.size() + perLine - 1) / perLine);
        return static_cast<float>(lines * 15);
    }
};

// File 1 (column 0): alpha and beta call into file 2, gvar is read from
// there; zeta and yvar relate to nothing. File 2: bfun reads gvar, cfun
// calls beta; afun and bvar relate to nothing.
class FakePair : public ::testing::Test {
protected:
    void SetUp() override {
        ViewTestApp();
        auto add = [&](CGraphAttribute& g, std::uint64_t key, const char* name, int kind) {
            CGraphNode* n = g.newNode(key);
            n->kind = kind;
            n->symbolId1 = key;
            // One map serves both files and the pair's own nodes, so symbol keys must differ
            // across files and stay clear of 1 and 2.
            names[key] = QString::fromUtf8(name);
        };
        pair.newNode(1)->symbolId1 = 0x501;
        pair.newNode(2)->symbolId2 = 0x502;
        names[1] = "C:\\src\\a.c";
        names[2] = "";
        add(f1, a1, "alpha", 0);
        add(f1, a2, "beta", 0);
        add(f1, av, "gvar", 1);
        add(f1, a3, "zeta", 0);
        add(f1, a4, "yvar", 1);
        add(f2, b1, "bfun", 0);
        add(f2, b2, "cfun", 0);
        add(f2, bv, "bvar", 1);
        add(f2, b3, "afun", 0);
        f1.addEdge(a1, b1, 2, false, 0);
        f1.addEdge(a1, b2, 2, false, 0);
        f1.addEdge(a2, b1, 2, false, 0);
        // The edge is held by the graph of the file it starts in, though its target av is a node
        // of f1.
        f2.addEdge(b1, av, 0x80, false, 0);
        f2.addEdge(b2, a2, 2, false, 0);
        m.selection.pairKey = kPair;
        m.selection.fileKey[0] = 1;
        m.selection.fileKey[1] = 2;
        // Set independently of the edges above, which number two incoming and three outgoing.
        m.selection.incomingCount = 3;
        m.selection.outgoingCount = 4;
        m.nameOf = [this](const CGraphNode& n) { return names[n.key]; };
        m.onSync = [this] { ++syncs; };
    }
    void Build(bool incoming = true) {
        m.incoming = incoming;
        // File graphs are looked up by pair key plus file key, so these offsets must match
        // selection.fileKey. A failed assertion leaves Build only, not the calling test.
        ASSERT_TRUE(m.BuildFrom(table, pair, [&](std::uint64_t k) -> const CGraphAttribute* {
            return k == kPair + 1 ? &f1 : k == kPair + 2 ? &f2 : nullptr;
        }));
        m.SortRelationItems();
        m.SetClientWidth(801);
        m.LayoutNodeColumns(measure);
        // Drops syncs raised while building, so a test counts just those it causes.
        syncs = 0;
    }
    // Searches the model's columns, not f1 and f2; null if neither has the key.
    CGraphNode* R(std::uint64_t key) {
        for (auto& c : m.columns)
            if (c && c->FindNode(key)) return c->FindNode(key);
        return nullptr;
    }
    std::vector<QString> Order(int c) {
        std::vector<QString> out;
        for (CGraphNode* r : m.rows[c]) out.push_back(names[r->key]);
        return out;
    }
    // Also checks that each highlighted row carries the mark flag, so list and flags can't drift
    // apart unnoticed.
    std::vector<QString> Marked(int c) {
        std::vector<QString> out;
        for (CGraphNode* r : m.highlights[c]) {
            EXPECT_TRUE(r->flags & FilePairModel::kMarked);
            out.push_back(names[r->key]);
        }
        return out;
    }
    static constexpr std::uint64_t a1 = 0x11, a2 = 0x12, av = 0x13, a3 = 0x14, a4 = 0x15;
    static constexpr std::uint64_t b1 = 0x21, b2 = 0x22, bv = 0x23, b3 = 0x24;
    CCallGraphTable table;
    CGraphAttribute pair, f1, f2;
    std::map<std::uint64_t, QString> names;
    FilePairModel m;
    FixedMeasurer measure;
    int syncs = 0;
};

using V = std::vector<QString>;
