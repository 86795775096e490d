/*
 * Feeds preprocessor directives to the analyser one at a time and checks which state survives each
 * branch. An #if saves the block stack, scope trees and member records, the next directive of the
 * chain puts them back, and the #endif leaves the state of the live branch, or the saved one if no
 * branch was live. The later tests build function heads from pieces split by directives, using the
 * AnalyzeIfdefs object of the same analyser. Directives have to arrive in source order, since each
 * continues or closes the innermost open chain.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "analyze_ifdefs.h"
#include "my_errors.h"
#include "source_scan.h"
#include "test_helpers.h"

namespace {

// The node is a class scope (kind 4) with a name string of its own, so nodes in different branches
// share no data.
ScopeNode Scope(const std::string& name)
{
    ScopeNode n;
    n.block.m_type = 4;
    n.block.m_block_data = std::make_shared<std::string>(name);
    return n;
}

// Lists the outermost scopes in order; children are not visited.
std::vector<std::string> ScopeNames(SourceScanExpress& a)
{
    std::vector<std::string> names;
    for (const ScopeNode& n : a.GetNamespaceScopes())
        names.push_back(*n.block.m_block_data);
    return names;
}

class BranchState : public ::testing::Test {
protected:
    void SetUp() override
    {
        sstest::ResetGlobals();
        option.m_programName = "SourceScan";
        // Replacing the analyser drops all its earlier state, which lets a test call SetUp again
        // to start afresh within a loop.
        a = std::make_unique<SourceScanExpress>(&option, 0);
        a->SetSourceFileName("/src/x.c");
        BlockInfo root;
        root.m_type = 1;
        root.m_block_data = std::make_shared<std::string>();
        a->GetBlockInfo().push_back(root);
    }
    // Returns whether the directive was accepted. The outs are local and start empty on each call,
    // so what links an #else to its #if is kept in the analyser.
    bool Directive(const std::string& d, int line)
    {
        std::string keyword;
        IfdefStatus* last = nullptr;
        return a->CheckIfdef(d, line, keyword, 0, last);
    }
    bool Pop(int line)
    {
        bool ended = false;
        return a->PopBlock({line, 1}, line + 1, ended);
    }

    Option option;
    std::unique_ptr<SourceScanExpress> a;
};

TEST_F(BranchState, TwoHeadsEachOpeningABlockLeaveOneOpen)
{
    ASSERT_TRUE(Directive("#if 1", 1));
    a->PushBlock(2);
    ASSERT_TRUE(Directive("#else", 3));
    EXPECT_EQ(a->GetBlockInfo().size(), 1u);
    a->PushBlock(4);
    ASSERT_TRUE(Directive("#endif", 5));
    // Root plus one block, not two: the #endif reinstates the stack of the live branch, and a
    // single closing brace then balances both heads.
    EXPECT_EQ(a->GetBlockInfo().size(), 2u);
    EXPECT_TRUE(a->GetIfdefSaveStack().empty());
    sstest::CaptureStreams capture;
    EXPECT_TRUE(Pop(7));
    EXPECT_EQ(a->GetBlockInfo().size(), 1u);
    EXPECT_EQ(g_lastErrorNo, 0);
    EXPECT_EQ(capture.Err(), "");
}

TEST_F(BranchState, OnlyTheLiveBranchKeepsItsScopes)
{
    const struct {
        const char* condition;
        std::vector<std::string> kept;
    } cases[] = {{"#if 1", {"A"}}, {"#if 0", {"B"}}};
    for (const auto& c : cases) {
        // Called by hand because gtest runs SetUp once per test, and the second case must not see
        // scopes or records of the first.
        SetUp();
        Directive(c.condition, 1);
        a->GetNamespaceScopes().push_back(Scope("A"));
        a->AddMemberRecord("int A::x", 2, 0);
        Directive("#else", 3);
        EXPECT_TRUE(a->GetNamespaceScopes().empty());
        a->GetNamespaceScopes().push_back(Scope("B"));
        Directive("#endif", 5);
        EXPECT_EQ(ScopeNames(*a), c.kept) << c.condition;
        // The member record was added in the first branch, so it shares the fate of scope A: one
        // record after #if 1, none after #if 0.
        EXPECT_EQ(a->GetMemberRecords().size(), c.kept[0] == "A" ? 1u : 0u) << c.condition;
    }
}

TEST_F(BranchState, WithoutLiveBranchTheStateAtIfStands)
{
    a->GetNamespaceScopes().push_back(Scope("Before"));
    Directive("#if 0", 1);
    a->GetNamespaceScopes().push_back(Scope("A"));
    a->PushBlock(2);
    Directive("#endif", 3);
    EXPECT_EQ(ScopeNames(*a), std::vector<std::string>{"Before"});
    EXPECT_EQ(a->GetBlockInfo().size(), 1u);
}

TEST_F(BranchState, UndecidedIfWithoutElseCountsAsLiveAtEndif)
{
    // An #if without a condition cannot be decided, and such a chain counts as live; #if 0 is
    // decided and does not.
    Directive("#if", 1);
    Directive("#endif", 2);
    EXPECT_TRUE(a->GetEnableChainAtEndif());
    Directive("#if 0", 3);
    Directive("#endif", 4);
    EXPECT_FALSE(a->GetEnableChainAtEndif());
}

TEST_F(BranchState, InnerEndifLeavesTheOuterPairAlone)
{
    Directive("#if 1", 1);
    a->GetNamespaceScopes().push_back(Scope("A"));
    Directive("#if 0", 2);
    a->GetNamespaceScopes().push_back(Scope("B"));
    Directive("#endif", 3);
    ASSERT_EQ(a->GetIfdefSaveStack().size(), 1u);
    EXPECT_TRUE(a->GetIfdefSaveStack()[0].saveAtIf.m_namespaceScopes.empty());
    EXPECT_FALSE(a->GetIfdefSaveStack()[0].saveAtBranchEnd.m_bSaved);
    // The inner #endif discards B but keeps A, which was there when the inner #if was met.
    EXPECT_EQ(ScopeNames(*a), std::vector<std::string>{"A"});
    Directive("#endif", 4);
    EXPECT_EQ(ScopeNames(*a), std::vector<std::string>{"A"});
}

TEST_F(BranchState, ExtraCloseAfterARestoreIsForgivenOnce)
{
    Directive("#if 0", 1);
    Directive("#else", 2);
    Directive("#endif", 3);
    // The restore at #endif sets this flag. The next surplus brace uses it up without an error, so
    // the one after that is reported as error 17.
    ASSERT_TRUE(a->IsRestoredInIfdef());
    sstest::CaptureStreams capture;
    EXPECT_TRUE(Pop(4));
    EXPECT_FALSE(a->IsRestoredInIfdef());
    EXPECT_EQ(g_lastErrorNo, 0);
    EXPECT_FALSE(Pop(5));
    EXPECT_EQ(g_lastErrorNo, 17);
    EXPECT_EQ(capture.Err(), "SourceScan Error: Block nest mismatched(x.c:5)\n");
}

TEST_F(BranchState, ExtraCloseInsideADisabledRegionIsIgnored)
{
    Directive("#if 0", 1);
    sstest::CaptureStreams capture;
    EXPECT_TRUE(Pop(2));
    // Unlike the allowance after a restore, this one is not used up: a second surplus brace passes
    // as well.
    EXPECT_TRUE(Pop(3));
    EXPECT_EQ(g_lastErrorNo, 0);
}

TEST_F(BranchState, FunctionRecordsOfDiscardedBranchesStay)
{
    Directive("#if 1", 1);
    Directive("#else", 2);
    FunctionRecord f;
    f.text = "void g()";
    f.begin = {3, 1};
    f.bodyBegin = {3, 10};
    f.end = {4, 1};
    // The record is added in the dead #else branch. Scopes and member records would be dropped at
    // the #endif, but function records are kept and written.
    a->GetFunctionRecords().push_back(f);
    Directive("#endif", 5);
    sstest::CaptureStreams capture;
    a->WriteFunctionRecords();
    EXPECT_EQ(capture.Out(), "F,\"void g()\",3,0,3,9,4,0,,\n");
}

TEST_F(BranchState, RejectedDirectivesChangeNothing)
{
    a->GetNamespaceScopes().push_back(Scope("A"));
    // The first three need an open chain and there is none; the last two are not conditional
    // directives. A rejected directive must not save or restore anything.
    for (const char* d : {"#else", "#elif 1", "#endif", "#define X", "#pragma once"}) {
        EXPECT_FALSE(Directive(d, 1)) << d;
        EXPECT_TRUE(a->GetIfdefSaveStack().empty()) << d;
        EXPECT_FALSE(a->IsRestoredInIfdef()) << d;
        EXPECT_EQ(a->GetIfdefSuiteCount(), 0) << d;
    }
    EXPECT_EQ(ScopeNames(*a), std::vector<std::string>{"A"});
    // SetDirective trims the text and files it one line up.
    EXPECT_FALSE(a->SetDirective("  #if 1  ", 8));
    ASSERT_EQ(a->GetIfdefSuiteCount(), 1);
    EXPECT_EQ(a->GetIfdefStatusManager()->GetLatestRecord()->m_line, 7u);
    EXPECT_EQ(a->GetIfdefStatusManager()->GetLatestRecord()->m_directiveText, "#if 1");
}

TEST_F(BranchState, Queries)
{
    EXPECT_FALSE(a->IsIfdefStatusDecided());
    EXPECT_FALSE(a->IsIfdefDisable(false, nullptr, nullptr));
    EXPECT_FALSE(a->IsCurrentIfdefDisable(false, nullptr));
    EXPECT_FALSE(a->HasAnyIfdefSuite());
    Directive("#if 0", 1);
    // A live #if inside a dead one makes the queries differ: IsIfdefDisable looks at the inner
    // chain and says false, while IsCurrentIfdefDisable counts the outer one and says true.
    Directive("#if 1", 2);
    EXPECT_TRUE(a->IsIfdefStatusDecided());
    EXPECT_FALSE(a->IsIfdefDisable(false, nullptr, nullptr));
    EXPECT_TRUE(a->IsCurrentIfdefDisable(false, nullptr));
    // The index counts chains from the outside, starting at 0: chain 0 is the dead one and chain 1
    // the live one.
    EXPECT_TRUE(a->IsIfdefDisableFromNestNum(0, nullptr));
    EXPECT_FALSE(a->IsIfdefDisableFromNestNum(1, nullptr));
    EXPECT_TRUE(a->IsIfdefDisabled(0, nullptr));
    bool plain = false;
    bool undecided = true;
    // With a plain-number out only the outermost chain is asked.
    EXPECT_TRUE(a->IsIfdefSuiteDisabled(true, &plain, &undecided));
    EXPECT_FALSE(a->IsIfdefSuiteDisabled(true, nullptr, &undecided));
    EXPECT_TRUE(plain);
    EXPECT_FALSE(undecided);
    EXPECT_EQ(a->GetIfdefNestNum(), 2);
    EXPECT_TRUE(a->HasOpenIfdefSuite());
    Directive("#endif", 3);
    // The inner chain is closed by now, so this #else belongs to the #if 0 and makes the outer
    // chain live.
    Directive("#else", 4);
    EXPECT_FALSE(a->IsCurrentIfdefDisable(false, nullptr));
    Directive("#if", 5);
    EXPECT_FALSE(a->IsIfdefStatusDecided());
    std::vector<AnalyzedParam> params = {{"old", 9}};
    a->GetCurrentIfdefSuiteAnalyzedParam(params);
    // The old content is replaced by one empty entry, not appended to.
    EXPECT_EQ(params, (std::vector<AnalyzedParam>{{"", 0}}));
    bool indeterminate = false;
    // An undecided condition counts as enabled; the out flag is what tells it from a condition
    // known to be true.
    EXPECT_TRUE(a->IsCurrentIfdefEnableInCondition(indeterminate));
    EXPECT_TRUE(indeterminate);
}

// ---- conditional fragments

class Fragments : public BranchState {
protected:
    // Returns a reference to the analyser's own object, so fields a test sets here are seen by the
    // calls that follow.
    AnalyzeIfdefs& f() { return a->GetAnalyzeIfdefs(); }
};

TEST_F(Fragments, AppendingJoinsUnlessCollecting)
{
    std::string out;
    f().collected_items = "kept";
    f().AppendStatementItem("int", "x", out);
    EXPECT_EQ(out, "int x");
    EXPECT_EQ(f().collected_items, "kept");
    f().collecting_items = true;
    f().AppendStatementItem("int", "y", out);
    // While collecting, the output is overwritten with the first word alone, and the second is
    // added to the collection after a blank.
    EXPECT_EQ(out, "int");
    EXPECT_EQ(f().collected_items, "kept y");
}

TEST_F(Fragments, OutermostEndifClearsTheCollection)
{
    std::string out;
    // The flags describe the branch a directive ends; an opening one ends none.
    f().CheckDirective("#if 1", 1, out, 0);
    EXPECT_FALSE(f().last_status_enabled);
    EXPECT_FALSE(f().last_status_else_or_elif);
    f().CheckDirective("#else", 2, out, 2);
    EXPECT_TRUE(f().last_status_enabled);
    EXPECT_FALSE(f().last_status_else_or_elif);
    f().CheckDirective("#endif", 3, out, 4);
    EXPECT_FALSE(f().last_status_enabled);
    EXPECT_TRUE(f().last_status_else_or_elif);
    // The fields are filled after the #endif so that the clearing can be traced to
    // AddStatementDirective, which does it once the outermost chain is closed. Its text still
    // reaches the output.
    f().collected_items = "a b";
    f().collecting_items = true;
    f().AddFuncItem("int", "f(int a", "");
    f().func_ifdef_fragment_to_else = "int f(";
    f().AddStatementDirective("x", out);
    EXPECT_EQ(out, "x");
    EXPECT_EQ(f().collected_items, "");
    EXPECT_FALSE(f().collecting_items);
    EXPECT_EQ(f().GetFuncIfdefFragmentToElse(), "");
}

TEST_F(Fragments, CSharpItemsAreQualifiedWithTheScope)
{
    std::string out;
    f().JoinFuncItem("void", "Run", out, true);
    EXPECT_EQ(out, "void Run");
    a->SetCSharp(true);
    a->PushBlock(1);
    a->UpdateTopBlockInfo(4, "Outer", "", "");
    f().JoinFuncItem("void", "Run", out, true);
    EXPECT_EQ(out, "void Outer::Run");
    // With this flag set and the last argument false, the first word, void, is left out but the
    // scope is still added. The call does not reset the flag.
    f().restart_head = true;
    f().JoinFuncItem("void", "Go", out, false);
    EXPECT_EQ(out, "Outer::Go");
    EXPECT_TRUE(f().restart_head);
}

TEST_F(Fragments, FuncItemNeedsAParameterFragment)
{
    f().AddFuncItem("int", "f(", "static");
    EXPECT_EQ(f().GetFuncIfdefFragmentToElse(), "");
    f().param_ifdef_fragment = "int a";
    f().AddFuncItem("int", "f(", "static");
    // The prefix comes first and words are joined by blanks, but none is put after the opening
    // parenthesis. The parameter piece is used up by this.
    EXPECT_EQ(f().GetFuncIfdefFragmentToElse(), "static int f(int a");
    EXPECT_EQ(f().GetParamIfdefFragment(), "");
}

TEST_F(Fragments, HeadPieceOfADeadOuterBranchIsMarked)
{
    std::string out;
    std::string pending = "static";
    int typeline = 0;
    f().CheckDirective("#if 0", 4, out, 0);
    f().CheckDirective("#if 1", 6, out, 0);
    f().AddFuncDirective("int", pending, out, 0, typeline);
    // The marker carries 4, the line of the dead outer #if, and not 6, the line of the live inner
    // one. The pending word is placed in front and then emptied.
    EXPECT_EQ(out, "#static int<4>!");
    EXPECT_EQ(f().GetFuncIfdefFragment(), "#static int<4>!");
    EXPECT_EQ(pending, "");
}

TEST_F(Fragments, FunctionHeadsLoseTheMarkersOfOtherBranches)
{
    Directive("#if 1", 5);
    Directive("#else", 20);
    Directive("#endif", 30);
    SourceInfoItem item;
    item.data.m_line = 10;
    item.data.m_secondLine = 10;
    item.data.m_declaration = "#int<5>!f()";
    AlternativeItem alt;
    alt.data.m_declaration = "#long<20>!f()";
    item.alternatives.push_back(alt);
    a->GetFunctionItems().m_items.push_back(item);
    a->ModifyFunctionSpecialCodeFromSourceItemInfos();
    EXPECT_EQ(a->GetFunctionItems().m_items[0].data.m_declaration, "int f()");
    EXPECT_EQ(a->GetFunctionItems().m_items[0].alternatives[0].data.m_declaration, "f()");
    std::vector<IfdefStatus*> statuses;
    a->GetIfdefStatusesWithFunction(statuses);
    // There is one status for each directive, the #endif included.
    EXPECT_EQ(statuses.size(), 3u);
}

}  // namespace
