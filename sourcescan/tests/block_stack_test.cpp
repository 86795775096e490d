// The block stack, scope trees and class stacks; function records and the
// functions that macro definitions hold.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "source_scan.h"
#include "test_helpers.h"

namespace {

// Each test gets its own analyser whose block stack already holds a root entry. Tests drive it by
// hand through Open, Close and the block calls instead of parsing source text, so the order of
// calls in a test stands for the order of braces in a file.
class Analyzer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare g_lastErrorNo with absolute values such as 0 and 17, so an error left
        // by an earlier test would make them fail.
        sstest::ResetGlobals();
        option.m_programName = "SourceScan";
        a = std::make_unique<SourceScanExpress>(&option, 0);
        a->SetSourceFileName("/src/x.c");
        // The root goes straight onto the stack, without PushBlock, and counts towards its size: a
        // size of 1 means that every opened block has been closed.
        BlockInfo root;
        root.m_type = 1;
        root.m_block_data = std::make_shared<std::string>();
        root.lineno = -1;
        a->GetBlockInfo().push_back(root);
    }
    void Open(int kind, const std::string& name, int line = 1, const std::string& parents = "")
    {
        // A block is pushed first and gets its kind, name and parents afterwards.
        // UpdateTopBlockInfo works on the top entry, so the reverse order would relabel the
        // enclosing block.
        a->PushBlock(line);
        a->UpdateTopBlockInfo(kind, name, parents, "");
    }
    bool Close(int line = 1)
    {
        bool ended = false;
        // The out flag is dropped here; callers see the return value alone. A function record
        // closed this way ends at the given line, column 1.
        return a->PopBlock({line, 1}, line + 1, ended);
    }
    std::string Output(bool csharp)
    {
        // The mode stays set after the call. Where a test opens its blocks first, they were
        // recorded in the earlier mode and just the writing happens in C# mode.
        a->SetCSharp(csharp);
        sstest::CaptureStreams capture;
        a->WriteFunctionRecords();
        if (csharp)
            a->WriteScopeRecords();
        return capture.Out();
    }

    Option option;
    std::unique_ptr<SourceScanExpress> a;
};

TEST_F(Analyzer, ClassNameStopsAtTheClassDeclaredInAFunction)
{
    a->PushClassName("A", "");
    a->PushBlock(2);
    a->UpdateTopBlockInfo(2, "f", "", "");
    // The top block is a function (kind 2), so B is marked insideFunction, while C is added by
    // hand without the mark. The name is gathered from the innermost class outwards and ends with
    // B itself: A is left out and the result is B::C.
    a->PushClassName("B", "");
    EXPECT_TRUE(a->GetClassNames().back().insideFunction);
    a->GetClassNames().push_back({"C", "", false});
    std::string name;
    a->GetCurrentClassName(name);
    EXPECT_EQ(name, "B::C");
}

TEST_F(Analyzer, ScopeNameNamesNamespacesAndClassesOnly)
{
    Open(2, "int f(void)");
    EXPECT_EQ(a->GetCurrentScopeName(), "");
    Close();
    Open(3, "N");
    // A namespace without a name adds no segment, not even an empty one, and neither does the
    // function block: N, blank, C and the function give N.C.
    Open(3, "");
    Open(4, "C");
    Open(2, "void C::m()");
    EXPECT_EQ(a->GetCurrentScopeName(), "N.C");
}

TEST_F(Analyzer, StructUnionTag)
{
    struct Case {
        const char* text;
        bool result;
        const char* keyword;
        const char* tag;
    } cases[] = {
        {"struct x", true, "struct", "x"},
        {"union", true, "union", ""},
        {"struct *x", true, "struct", "x"},
        {"struct x y", false, "", ""},
        {"enum x", false, "", ""},
        {" struct x", false, "", ""},
    };
    for (const Case& c : cases) {
        // Both outs start with a value so that a rejected text is seen to clear them, not just to
        // leave them alone. In an accepted text the star before a tag is dropped.
        std::string keyword = "old";
        std::string tag = "old";
        EXPECT_EQ(SourceScanC::SplitStructUnionTag(c.text, keyword, tag), c.result) << c.text;
        EXPECT_EQ(keyword, c.keyword) << c.text;
        EXPECT_EQ(tag, c.tag) << c.text;
    }
}

TEST_F(Analyzer, TemplateParametersAreTheLastWordBeforeADefault)
{
    const std::string head = "template<class T, int N = 4>";
    for (const char* name : {"T", "N"})
        EXPECT_TRUE(SourceScanC::IsTypeTemplateParam(head, name)) << name;
    for (const char* name : {"class", "int", "4", "", "U"})
        EXPECT_FALSE(SourceScanC::IsTypeTemplateParam(head, name)) << name;
    EXPECT_FALSE(SourceScanC::IsTypeTemplateParam("", "T"));
    EXPECT_FALSE(SourceScanC::IsTypeTemplateParam("template<T>", "T"));  // fewer than two characters
    // A list without its closing bracket declares nothing.
    EXPECT_FALSE(SourceScanC::IsTypeTemplateParam("template<class T", "T"));
    // The bracket inside the character literal must not end the list, or T would be missed.
    EXPECT_TRUE(SourceScanC::IsTypeTemplateParam("template<char C = '>', class T>", "T"));
    // The C++ analyser also takes any bracketed type; the full one takes none.
    EXPECT_TRUE(a->SourceScanC::IsTemplateType("vector<T>", ""));
    EXPECT_FALSE(a->IsTemplateType("vector<T>", ""));
}

TEST_F(Analyzer, NestedNamespacesAndAnAnonymousOne)
{
    Open(3, "A", 1);
    Open(3, "B", 1);
    Open(3, "", 1);
    Open(4, "C", 2);
    // The unnamed namespace is a block like the others and needs its own close, so four closes
    // match the four opens.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Close());
    Open(3, "", 3);
    Open(4, "D", 3);
    // Closed scopes stay in the tree and are still written. C comes out as A.B.C and D as plain D:
    // an unnamed namespace has neither a line nor a path segment.
    EXPECT_EQ(Output(true), "S,A,N,1\nS,A.B,N,1\nS,A.B.C,C,2\nS,D,C,3\n");
    // D is still open, so its name remains; the unnamed namespace around it put no entry on the
    // name stack.
    EXPECT_TRUE(a->GetNamespaceNames() == std::vector<std::string>{"D"});
}

TEST_F(Analyzer, ExternBlockInANamespaceIsAChildOfIt)
{
    Open(3, "A", 1);
    Open(6, "extern \"C\"", 2);
    Open(4, "K", 3);
    // An ASSERT stops the test here, since indexing an empty vector on the next line would be
    // undefined.
    ASSERT_EQ(a->GetNamespaceScopes().size(), 1u);
    const ScopeNode& ns = a->GetNamespaceScopes()[0];
    // K was opened inside the extern block, yet it becomes a sibling of that block under A. That
    // is why its path below is A.K, with no extern segment.
    ASSERT_EQ(ns.children.size(), 2u);
    EXPECT_EQ(ns.children[0].block.m_type, 6);
    EXPECT_EQ(*ns.children[1].block.m_block_data, "K");
    EXPECT_TRUE(a->GetExternScopes().empty());
    EXPECT_EQ(a->GetExternBlockCount(), 1);
    Close();
    Close();
    EXPECT_EQ(a->GetExternBlockCount(), 0);
    Close();
    EXPECT_EQ(Output(true), "S,A,N,1\nS,A.extern \"C\",?,2\nS,A.K,C,3\n");
}

TEST_F(Analyzer, TopLevelExternBlocksNest)
{
    Open(6, "extern \"C\"", 1);
    Open(6, "extern \"C++\"", 2);
    // Outside a namespace, extern blocks go to a tree of their own, and there the second block
    // does become a child of the first.
    ASSERT_EQ(a->GetExternScopes().size(), 1u);
    EXPECT_EQ(a->GetExternScopes()[0].children.size(), 1u);
    Close();
    Close();
    Close();  // an extra brace: the count stays at 0
    EXPECT_EQ(a->GetExternBlockCount(), 0);
}

TEST_F(Analyzer, ClassBasesAreSplitAtEveryBlank)
{
    Open(4, "Name", 1, "Base1 Base2");
    EXPECT_TRUE(a->GetBlockInfo().back().parentclass == (std::vector<std::string>{"Base1", "Base2"}));
    // Two blanks in a row yield an empty base name between X and Y; runs of blanks are not merged.
    Open(4, "Inner", 2, "X  Y");
    EXPECT_TRUE(a->GetBlockInfo().back().parentclass == (std::vector<std::string>{"X", "", "Y"}));
    // The bases of Name stand in front of it in the path, and Inner inherits that prefix. Inner's
    // own bases, X and Y, do not appear in its line.
    EXPECT_EQ(Output(true), "S,Base1.Base2.Name,C,1\nS,Base1.Base2.Name.Inner,C,2\n");
}

TEST_F(Analyzer, EnumerationsAreScopesInCSharpOnly)
{
    Open(8, "E", 1);
    EXPECT_TRUE(a->GetNamespaceScopes().empty());
    Close();
    // The mode has to be set before the block opens, because the scope is recorded at that moment.
    // E, opened earlier, left nothing in the tree.
    a->SetCSharp(true);
    Open(8, "F", 2);
    EXPECT_EQ(a->GetNamespaceScopes().size(), 1u);
    Close();
    EXPECT_TRUE(a->GetNamespaceNames().empty());
}

TEST_F(Analyzer, EmptyStacksAndBrokenPathsChangeNothing)
{
    std::string name = "kept";
    // With nothing to pop, the out argument must keep its old value; the same holds for the call
    // below, which also returns false.
    a->PopClassName(name);
    EXPECT_EQ(name, "kept");
    std::string text = "kept";
    EXPECT_FALSE(a->GetClassBlockBeginAndPop(text));
    EXPECT_EQ(text, "kept");
    // A name on the stack with no tree under it: the copy has nowhere to go.
    a->GetNamespaceNames().push_back("lost");
    Open(4, "C");
    EXPECT_TRUE(a->GetNamespaceScopes().empty());
    EXPECT_EQ(g_lastErrorNo, 0);
}

TEST_F(Analyzer, ClosingClassAndControlBlocks)
{
    Open(4, "C");
    // Open does not put a name on the class stack, so the test does. Closing a block of kind 4
    // then takes that name off again.
    a->PushClassName("C", "");
    Close();
    EXPECT_TRUE(a->GetClassNames().empty());
    EXPECT_EQ(a->GetLastPopBlockName(), "C");
    Open(7, "eControlBlockDo");
    Close();
    EXPECT_EQ(a->GetLastPopBlockName(), "eControlBlockDo");
    EXPECT_EQ(a->GetBlockInfo().size(), 1u);
}

TEST_F(Analyzer, RootIsNeverPopped)
{
    sstest::CaptureStreams capture;
    bool ended = false;
    bool nameSpaceBlock = false;
    // With just the root left, the pop is refused and error 17 is set. The message shows the file
    // name without its directory: /src/x.c becomes x.c.
    EXPECT_FALSE(a->PopBlockMain({1, 1}, 2, nameSpaceBlock, ended));
    EXPECT_EQ(g_lastErrorNo, 17);
    EXPECT_EQ(a->GetBlockInfo().size(), 1u);
    EXPECT_EQ(capture.Err(), "SourceScan Error: Block nest mismatched(x.c:1)\n");
}

// ---- function records

TEST_F(Analyzer, FunctionEndsAtItsOwnBraceAndNestedBlocksDoNot)
{
    // Starting from true proves that SetFuncBegin writes the flag even when the function is not
    // excluded.
    bool excluded = true;
    a->PushBlock(1);
    ASSERT_TRUE(a->SetFuncBegin("int f(void)", {1, 1}, {1, 13}, "", "", excluded));
    EXPECT_FALSE(excluded);
    a->UpdateTopBlockInfo(2, "int f(void)", "", "");
    a->PushBlock(2);
    Close(3);
    EXPECT_EQ(a->GetFunctionRecords()[0].end.line, 0);
    Close(4);
    EXPECT_EQ(a->GetFunctionRecords()[0].end.line, 4);
    EXPECT_EQ(a->GetOpenFunctionCount(), 0);
    // Columns are written one lower than they are stored: the body at {1, 13} gives 1,12 and the
    // end at {4, 1} gives 4,0.
    EXPECT_EQ(Output(false), "F,\"int f(void)\",1,0,1,12,4,0,,\n");
}

TEST_F(Analyzer, MacroUsesGoToTheOpenRecordInsideTheirLines)
{
    a->GetMacroTable().Add("M", {"1", 1, 6});
    EXPECT_TRUE(a->CheckMacroIdentifier("M", 2));  // no function open: nothing noted
    bool excluded = false;
    a->PushBlock(3);
    a->SetFuncBegin("void f(void)", {3, 1}, {3, 14}, "", "", excluded);
    a->UpdateTopBlockInfo(2, "void f(void)", "", "");
    EXPECT_TRUE(a->CheckMacroIdentifier("M", 5));
    EXPECT_TRUE(a->CheckMacroIdentifier("M", 6));
    EXPECT_FALSE(a->CheckMacroIdentifier("M", 7));
    EXPECT_FALSE(a->CheckMacroIdentifier("X", 5));
    Close(8);
    EXPECT_EQ(Output(false), "F,\"void f(void)\",3,0,3,13,8,0,,\"M:5,M:6\"\n");
}

TEST_F(Analyzer, InlineAsmFunctionIsExcludedAndKeepsItsMacroUses)
{
    a->CreateAnalyzeFunction();
    a->GetInlineAsmFunctions().push_back("f");
    a->GetMacroTable().Add("M", {"1", 1, 0});
    bool excluded = false;
    a->PushBlock(1);
    EXPECT_TRUE(a->SetFuncBegin("int g(void)", {1, 1}, {1, 12}, "", "", excluded));
    EXPECT_FALSE(excluded);
    a->UpdateTopBlockInfo(2, "int g(void)", "", "");
    a->PushBlock(2);
    EXPECT_FALSE(a->SetFuncBegin("void f(void)", {2, 1}, {2, 14}, "", "", excluded));
    EXPECT_TRUE(excluded);
    a->UpdateTopBlockInfo(12, "", "", "");
    a->CheckMacroIdentifier("M", 2);
    ASSERT_EQ(a->GetFunctionRecords().size(), 2u);
    EXPECT_EQ(a->GetFunctionRecords()[1].macroUses.size(), 1u);
    EXPECT_TRUE(a->GetFunctionRecords()[0].macroUses.empty());
}

TEST_F(Analyzer, HeadInADisabledBranchIsRememberedForTheNextOne)
{
    std::string keyword;
    IfdefStatus* last = nullptr;
    a->CheckIfdef("#ifdef NOT_DEFINED", 1, keyword, 0, last);
    bool excluded = false;
    a->PushBlock(2);
    EXPECT_TRUE(a->SetFuncBegin("int g(void)", {2, 1}, {2, 12}, "", "", excluded));
    ASSERT_EQ(a->GetFunctionRecords().size(), 1u);
    EXPECT_TRUE(a->GetFunctionRecords()[0].disabled);
    a->CheckIfdef("#endif", 3, keyword, 0, last);
    a->PushBlock(4);
    a->SetFuncBegin("int h(void)", {0, 0}, {4, 5}, "", "", excluded);
    ASSERT_EQ(a->GetFunctionRecords().size(), 2u);
    EXPECT_FALSE(a->GetFunctionRecords()[1].disabled);
    EXPECT_EQ(a->GetFunctionRecords()[1].begin.line, 2);
    EXPECT_EQ(a->GetFunctionRecords()[1].begin.column, 1);
}

TEST_F(Analyzer, MacroDefinitionWithThreeBodies)
{
    MacroEntry entry{"int f(void) { A; }  int g(void) { B; } int h(void) { }", 1, 0};
    entry.holdsFunctionDefinition = true;
    a->GetMacroTable().Add("DEFS", entry);
    a->GetMacroTable().Add("A", {"1", 1, 0});
    a->GetMacroTable().Add("B", {"1", 1, 0});
    EXPECT_FALSE(a->ExpandMacroFunctions("DEFS", "(x)", {5, 3}));
    // Columns count characters of the definition; each body starts after the
    // closing brace of the one before and the blanks that follow it.
    EXPECT_EQ(Output(false),
              "F,\"int f(void)\",5,0,5,12,5,17,DEFS(x),\"A:5\"\n"
              "F,\"int g(void)\",5,20,5,32,5,37,DEFS(x),\"B:5\"\n"
              "F,\"int h(void)\",5,39,5,51,5,53,DEFS(x),\n");
    EXPECT_EQ(a->GetOpenFunctionCount(), 0);
}

TEST_F(Analyzer, MacroWithoutFunctionsOrOutsideItsLinesExpandsNothing)
{
    MacroEntry entry{"int f(void) { }", 10, 20};
    entry.holdsFunctionDefinition = true;
    a->GetMacroTable().Add("DEFS", entry);
    a->GetMacroTable().Add("PLAIN", {"{ }", 1, 0});
    a->ExpandMacroFunctions("DEFS", "", {5, 1});
    a->ExpandMacroFunctions("PLAIN", "", {5, 1});
    a->ExpandMacroFunctions("NONE", "", {5, 1});
    EXPECT_TRUE(a->GetFunctionRecords().empty());
    // Two braces open and one closes, so the outer body never ends and no record is made, not even
    // for the inner function.
    MacroEntry open{"int f(void) { int g(void) { }", 1, 0};
    open.holdsFunctionDefinition = true;
    a->GetMacroTable().Add("OPEN", open);
    a->ExpandMacroFunctions("OPEN", "", {5, 1});
    EXPECT_TRUE(a->GetFunctionRecords().empty());
}

}  // namespace
