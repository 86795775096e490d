// Which symbols become nodes, their keys and sizes, the array test and the
// comparison of function pairs.
#include "project/function_diff_manager.h"
#include "table_fixture.h"

namespace {

// Tests the table's symbol operations one at a time, mostly by setting its public fields and
// calling the operation directly on symbols put into the fake builds; only the option test runs a
// whole build. FunctionDiffManager is a process-wide singleton that the base fixture does not
// reset, so it is cleared before and after each test. The tests driven by rows call SetUp and
// TearDown themselves, inside the pair gtest already runs, so both must stand being called
// repeatedly.
class SymbolOps : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        FunctionDiffManager::Instance().Reset();
    }
    void TearDown() override {
        FunctionDiffManager::Instance().Reset();
        TableTest::TearDown();
    }
};

TEST_F(SymbolOps, FiltersDecideWhichSymbolsBecomeNodes) {
    struct Case {
        const char* what;
        std::uint8_t kind;
        const char* attr;
        // With methods and statics both set, the static test decides: method 66 is dropped, while
        // static variable 21 is kept although it is no method.
        bool methods, statics, publicOnly;
        bool kept;
    } cases[] = {
        {"no filter, variable", 19, "", false, false, false, true},
        {"methods only: method", 66, "", true, false, false, true},
        {"methods only: global variable", 19, "", true, false, false, false},
        {"methods and statics: non-static method", 66, "", true, true, false, false},
        {"methods and statics: static variable", 21, "", true, true, false, true},
        {"methods and statics: static method", 67, "", true, true, false, true},
        {"statics only: static field", 69, "", false, true, false, true},
        {"statics only: undetected static field", 76, "", false, true, false, true},
        {"statics only: field", 68, "", false, true, false, false},
        {"public only: no attribute text", 66, "", false, false, true, true},
        {"public only: private", 66, "private", false, false, true, false},
        {"public only: public static", 67, "public static", false, false, true, true},
    };
    for (const Case& c : cases) {
        // A new table per row, since a node or filter left by the row before would spoil the node
        // count below.
        SetUp();
        b1.Add(7, c.kind, "sym", 4);
        // Without attribute text no entry is made for symbol 7, and public-only still keeps such a
        // symbol.
        if (*c.attr) b1.attrs[7] = c.attr;
        table->methodsOnly = c.methods;
        table->staticsOnly = c.statics;
        table->publicOnly = c.publicOnly;
        CGraphNode* node = nullptr;
        // The return value is inverted: true means the symbol gives no node. The out pointer and
        // the graph must agree with it, so a dropped symbol leaves nothing behind.
        const bool skipped = table->GetNodeForSymbol(0, 7, node, &G());
        EXPECT_EQ(!skipped, c.kept) << c.what;
        EXPECT_EQ(node != nullptr, c.kept) << c.what;
        EXPECT_EQ(G().nodes.size(), c.kept ? 1u : 0u) << c.what;
        TearDown();
    }
}

TEST_F(SymbolOps, FiltersComeFromTheOptionsAtEveryFill) {
    // main is the caller in all three records, so it has a kind, 67, that passes the filters
    // itself.
    b1.Add(1, 67, "main", 4);
    b1.Add(2, 66, "run", 4);
    b1.Add(3, 19, "g_value", 4);
    b1.Add(4, 21, "s_value", 4);
    b1.Record(2, 1, 2);
    b1.Record(128, 1, 3);
    b1.Record(128, 1, 4);
    // Set after the table was constructed and without touching its filter fields, so the build
    // itself has to pick the options up.
    Option(opt::kMethodsOnly, true);
    Option(opt::kStaticsOnly, true);
    table->BuildCallGraph(false);
    EXPECT_EQ(Node("run"), nullptr);
    EXPECT_EQ(Node("g_value"), nullptr);
    EXPECT_NE(Node("s_value"), nullptr);
    EXPECT_NE(Node("main"), nullptr);
}

TEST_F(SymbolOps, NodeKeysSizesAndBoxes) {
    b1.Add(1, 19, nullptr, 4);
    b1.Add(2, 19, nullptr, 8);
    b1.Add(3, 14, "worker", 12);
    CGraphNode *a = nullptr, *b = nullptr, *w = nullptr, *again = nullptr;
    ASSERT_FALSE(table->GetNodeForSymbol(0, 1, a, &G()));
    ASSERT_FALSE(table->GetNodeForSymbol(0, 2, b, &G()));
    EXPECT_NE(a, b);  // nameless symbols never share a node
    EXPECT_NE(a->key, b->key);
    EXPECT_EQ(a->size, 4);
    EXPECT_EQ(b->size, 8);

    // The second request finds the node by its name key and only raises refCount to 2. The box
    // must follow that count: width from 2 and the six letters of "worker", height from 2.
    ASSERT_FALSE(table->GetNodeForSymbol(0, 3, w, &G()));
    ASSERT_FALSE(table->GetNodeForSymbol(0, 3, again, &G()));
    EXPECT_EQ(w, again);
    EXPECT_EQ(w->key, NameIdOf("worker"));
    EXPECT_EQ(w->refCount, 2);
    EXPECT_EQ(w->width, NodeBoxWidth(2, 6));
    EXPECT_EQ(w->height, NodeBoxHeight(2));
    EXPECT_EQ(w->kind, -1);

    // Slot 0 has no symbol 99: the call answers true and leaves the pointer null.
    CGraphNode* unknown = nullptr;
    EXPECT_TRUE(table->GetNodeForSymbol(0, 99, unknown, &G()));
    EXPECT_EQ(unknown, nullptr);

    // This overload takes the text first and the number second, the other way round from the one
    // used above.
    EXPECT_EQ(CCallGraphTable::NodeBoxWidth(QString(30, QChar(u'x')), 40), 270);
    EXPECT_EQ(NodeBoxHeight(40), 60);
}

TEST_F(SymbolOps, TextGraphSizesAreTheAttributes) {
    b1.Add(5, 14, "f", 100);
    b2.Add(6, 14, "g", 200);
    table->textGraphMode = true;
    table->AddTextGraphDefinition(0, 5, "f", 17);
    table->AddTextGraphDefinition(1, 6, "g", -1);
    EXPECT_EQ(table->GetSymbolSize(0, 5), 17u);
    // The attribute is signed but sizes are unsigned, so -1 comes back as the largest 64-bit
    // value.
    EXPECT_EQ(table->GetSymbolSize(1, 6), ~std::uint64_t{0});
    EXPECT_EQ(table->GetSymbolSize(0, 6), 0u);  // not defined in slot 0
    // The definitions do not overwrite the symbols: with the mode off, the symbol's own size of
    // 100 is back.
    table->textGraphMode = false;
    EXPECT_EQ(table->GetSymbolSize(0, 5), 100u);
}

TEST_F(SymbolOps, ArrayNodeTable) {
    // Kind-word flags: 0x1 (of 0x100) has members, 0x4 (of 0x400) array.
    struct Case {
        const char* what;
        // With one build only flags1 counts, and both bits must be set (0x5). In a comparison a
        // build-2 symbol decides by its flags; without one the rows expect true, even when neither
        // build has a symbol.
        bool compare;
        int flags1, flags2;  // -1: no symbol in that build
        // outFlag is expected only where build 1 has a composite that is no array (0x1) and build
        // 2 an array (0x5).
        bool expected, outFlag;
    } cases[] = {
        {"one build, array", false, 0x5, -1, true, false},
        {"one build, composite", false, 0x1, -1, false, false},
        {"one build, array without members bit", false, 0x4, -1, false, false},
        {"one build, no build-1 symbol", false, -1, 0x5, false, false},
        {"compare: build 2 array, build 1 composite only", true, 0x1, 0x5, true, true},
        {"compare: both arrays", true, 0x5, 0x5, true, false},
        {"compare: build 1 array, build 2 composite", true, 0x5, 0x1, false, false},
        {"compare: build 2 array, build 1 plain", true, 0x0, 0x5, true, false},
        {"compare: build 1 only", true, 0x5, -1, true, false},
        {"compare: build 2 only", true, -1, 0x1, false, false},
        {"compare: no symbol", true, -1, -1, true, false},
    };
    for (const Case& c : cases) {
        SetUp();
        // Must follow SetUp, which puts the mode back to ZEP_MODE_ANALYZE.
        ProjectMode = c.compare ? ZEP_MODE_COMPARE : ZEP_MODE_ANALYZE;
        CGraphNode node;
        if (c.flags1 >= 0) {
            b1.Add(1, 19, "arr").flags = static_cast<std::uint8_t>(c.flags1);
            node.symbolId1 = 1;
        }
        if (c.flags2 >= 0) {
            b2.Add(2, 19, "arr").flags = static_cast<std::uint8_t>(c.flags2);
            node.symbolId2 = 2;
        }
        bool out = false;
        EXPECT_EQ(table->IsArrayNode(node, out), c.expected) << c.what;
        EXPECT_EQ(out, c.outFlag) << c.what;
        TearDown();
    }
}

TEST_F(SymbolOps, FunctionPairComparison) {
    struct Case {
        const char* what;
        bool disassembly, sources;
        bool codeDiffers, disasmThrows;
        // With sources compared, flag 1 makes both answers false, even where disassembly is off or
        // throws. Flag 0 and a missing entry both count as the same.
        int diffFlag;  // -1 none
        bool sameCode, sameSource;
    } cases[] = {
        {"both flags off, everything differs", false, false, true, false, 1, true, true},
        {"disassembly differs", true, false, true, false, -1, false, true},
        {"disassembly throws", true, false, false, true, -1, true, true},
        {"disassembly throws, diff flag 1", true, true, false, true, 1, false, false},
        {"sources: flag 0", false, true, false, false, 0, true, true},
        {"sources: no entry", false, true, false, false, -1, true, true},
        {"sources: flag 1", false, true, false, false, 1, false, false},
    };
    for (const Case& c : cases) {
        // Also empties the diff manager; otherwise the "no entry" row would find the flag 0 stored
        // by the row before it.
        SetUp();
        table->compareDisassembly = c.disassembly;
        table->compareSources = c.sources;
        // No symbols are added here. Ids 1 and 2 only have to match between this pair, the diff
        // flag and the two queries.
        if (c.codeDiffers) b2.codeDiffers.insert({1, 2});
        b2.disasmThrows = c.disasmThrows;
        if (c.diffFlag >= 0) FunctionDiffManager::Instance().SetDiffFlag(1, 2, c.diffFlag);
        EXPECT_EQ(table->IsSameCode(1, 2), c.sameCode) << c.what;
        EXPECT_EQ(table->IsSameSource(1, 2), c.sameSource) << c.what;
        TearDown();
    }
}

}  // namespace
