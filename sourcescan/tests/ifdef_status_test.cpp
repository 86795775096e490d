#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ifdef_manager.h"
#include "ifdef_status.h"
#include "macro_table.h"
#include "source_scan.h"
#include "fragment_markers.h"

namespace {

MacroEntry StatusEntry(const std::string& definition, uint64_t first = 1, uint64_t last = 0)
{
    MacroEntry e;
    e.definition = definition;
    e.firstLine = first;
    e.lastLine = last;
    return e;
}

TEST(DirectiveStatus, SplitsKeywordAndCondition)
{
    const struct {
        const char* line;
        int32_t kind;
        const char* param;
    } cases[] = {
        {"#  ifdef FOO /* c */", kIfdefIfdef, "FOO"},
        {"#if defined ( A ) && B // x", kIfdefIf, "defined(A)&&B"},
        {"#if ((A))", kIfdefIf, "(A)"},
        {"#if (A) && (B)", kIfdefIf, "(A)&&(B)"},
        {"#if(X)", kIfdefIf, "X"},
        {"#if \"(\" == (A)", kIfdefIf, "\"(\"==(A)"},
        {"#else/* c */", kIfdefElse, ""},
        {"#elif X", kIfdefElif, "X"},
        {"#ifndef\tY", kIfdefIfndef, "Y"},
        {"#endif // done", kIfdefEndif, ""},
        {"#define X 1", kIfdefNone, "X1"},
        {"#pragma once", kIfdefNone, "once"},
        {"#IF 1", kIfdefNone, "1"},
        {"if 1", kIfdefNone, ""},
        {"", kIfdefNone, ""},
    };
    for (const auto& c : cases) {
        int32_t kind = -1;
        std::string param = "stale";
        const bool conditional = IfdefStatus::SetDirectiveNameAndParam(c.line, kind, param);
        EXPECT_EQ(kind, c.kind) << c.line;
        EXPECT_EQ(param, c.param) << c.line;
        EXPECT_EQ(conditional, c.kind != kIfdefNone) << c.line;
    }
}

// Continued lines are spliced before the keyword and the condition are
// read, as a C preprocessor splices them; other backslashes stay.
TEST(DirectiveStatus, ContinuedLinesAreJoinedFirst)
{
    const struct {
        const char* line;
        int32_t kind;
        const char* param;
    } cases[] = {
        {"#if defined(A) || defined(B) || \\\n defined(C)", kIfdefIf, "defined(A)||defined(B)||defined(C)"},
        {"#if A && \\\r\n B", kIfdefIf, "A&&B"},
        {"#if A && \\\r B", kIfdefIf, "A&&B"},
        {"#if A || \\ \t\n B", kIfdefIf, "A||B"},
        {"#ifdef \\\nFOO", kIfdefIfdef, "FOO"},
        {"#elif\\\n(X)", kIfdefElif, "X"},
        {"#\\\nif X", kIfdefIf, "X"},
        {"#i\\\nf X", kIfdefIf, "X"},
        {"#if A // c \\\n || B", kIfdefIf, "A"},
        {"#if A\\\\\nB", kIfdefIf, "A\\B"},
        {"#if '\\\\' == X", kIfdefIf, "'\\\\'==X"},
        {"#if A \\ B", kIfdefIf, "A\\B"},
        {"#if A \\", kIfdefIf, "A\\"},
    };
    for (const auto& c : cases) {
        int32_t kind = -1;
        std::string param;
        IfdefStatus::SetDirectiveNameAndParam(c.line, kind, param);
        EXPECT_EQ(kind, c.kind) << c.line;
        EXPECT_EQ(param, c.param) << c.line;
    }
    MacroTable table;
    table.Add("A", StatusEntry("1"));
    IfdefStatus joined("#if defined(B) || \\\n    defined(A)", 7, false, &table);
    EXPECT_EQ(joined.m_status, kIfdefEnable);
    EXPECT_EQ(joined.m_analyzedParam, "defined(B)||defined(A)");
    EXPECT_EQ(joined.m_line, 7u);
    IfdefStatus comment("#if defined(B) /* \\\n */ || defined(A)", 7, false, &table);
    EXPECT_EQ(comment.m_status, kIfdefEnable);
    IfdefStatus swallowed("#if defined(B) // \\\n || defined(A)", 7, false, &table);
    EXPECT_EQ(swallowed.m_status, kIfdefDisable);
}

TEST(DirectiveStatus, EvaluatesConditions)
{
    MacroTable table;
    table.Add("FOO", StatusEntry("1", 1, 10));
    table.Add("TWO", StatusEntry("2"));
    const struct {
        const char* line;
        uint32_t at;
        uint32_t status;
        bool plain;
    } cases[] = {
        {"#if 0", 20, kIfdefDisable, true},
        {"#if 1", 20, kIfdefEnable, true},
        {"#if -5", 20, kIfdefEnable, true},
        {"#if (0)", 20, kIfdefDisable, true},
        {"#if 0x10", 20, kIfdefEnable, false},
        {"#if 3000000000", 20, kIfdefEnable, false},
        {"#if TWO == 2", 20, kIfdefEnable, false},
        {"#elif 0", 20, kIfdefDisable, true},
        {"#ifdef FOO", 20, kIfdefDisable, false},
        {"#ifdef FOO", 10, kIfdefEnable, false},
        {"#ifndef FOO", 20, kIfdefEnable, false},
        {"#ifdef", 20, kIfdefUndefined, false},
        {"#if /* nothing */", 20, kIfdefUndefined, false},
        {"#else", 20, kIfdefUndefined, false},
        {"#endif", 20, kIfdefUndefined, false},
    };
    for (const auto& c : cases) {
        IfdefStatus s(c.line, c.at, false, &table);
        EXPECT_EQ(s.m_status, c.status) << c.line << " at " << c.at;
        EXPECT_EQ(s.m_bPlainNumber, c.plain) << c.line;
    }
    IfdefStatus s("#   if   A /* x */", 3, true, &table);
    EXPECT_EQ(s.m_directiveText, "#if   A /* x */");
    EXPECT_EQ(s.m_analyzedParam, "A");
    EXPECT_EQ(s.m_lastSentenceIsReturn, 2u);
    EXPECT_TRUE(s.m_bInFunction);
}

TEST(DirectiveStatus, ElseAndEndifNeverConsultTheMacroTable)
{
    // Names the table defines stand behind #else and #endif: were they looked
    // up, the records would turn Enable or Disable.
    MacroTable table;
    table.Add("A", StatusEntry("1"));
    for (const char* d : {"#else A", "#endif A", "#else defined(A)", "#endif 1"}) {
        IfdefStatus s(d, 5, false, &table);
        EXPECT_EQ(s.m_status, kIfdefUndefined) << d;
        EXPECT_FALSE(s.m_bPlainNumber) << d;
    }
    IfdefStatusManager m;
    std::string keyword;
    IfdefStatus* rec = nullptr;
    IfdefStatus* prev = nullptr;
    ASSERT_TRUE(m.SetIfdef("#ifdef B", 1, keyword, rec, prev, false, &table));
    ASSERT_TRUE(m.SetIfdef("#else A", 2, keyword, rec, prev, false, &table));
    EXPECT_EQ(rec->m_status, kIfdefEnable);
    ASSERT_TRUE(m.SetIfdef("#endif A", 3, keyword, rec, prev, false, &table));
    EXPECT_EQ(rec->m_status, kIfdefUndefined);
}

TEST(DirectiveStatus, NonConditionalLineRaisesAndChangesNothing)
{
    EXPECT_THROW(IfdefStatus("#pragma once", 1, false, nullptr), IfdefStatus::eIfdefException);
    IfdefStatusManager m;
    std::string keyword = "k";
    IfdefStatus* rec = nullptr;
    IfdefStatus* prev = nullptr;
    EXPECT_FALSE(m.SetIfdef("#pragma once", 1, keyword, rec, prev, false, nullptr));
    EXPECT_EQ(keyword, "k");
    EXPECT_EQ(rec, nullptr);
    EXPECT_EQ(m.GetLatestRecord(), nullptr);
    EXPECT_TRUE(m.GetAllSuites().empty());
}

TEST(DirectiveStatus, AnalysedParamsFollowThePreviousBranches)
{
    MacroTable table;
    IfdefStatusManager m;
    std::string k;
    IfdefStatus* rec = nullptr;
    IfdefStatus* prev = nullptr;
    m.SetIfdef("#ifdef A", 1, k, rec, prev, false, &table);
    m.SetIfdef("#elif B > 1", 3, k, rec, prev, false, &table);
    m.SetIfdef("#else", 5, k, rec, prev, false, &table);
    std::vector<AnalyzedParam> list;
    rec->GetCorrespondAnalyzeParam(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], AnalyzedParam("", 0));
    EXPECT_EQ(list[1], AnalyzedParam("B>1", 2));
    EXPECT_EQ(list[2], AnalyzedParam("A", 1));
}

// Feeds directives (line numbers from 1) and reads the manager back.
class Chains : public ::testing::Test {
protected:
    bool Feed(const std::string& directive, bool inFunction = false)
    {
        ++line;
        return m.SetIfdef(directive, line, keyword, rec, prev, inFunction, &table);
    }
    bool Endif(bool inFunction = false)
    {
        const bool ok = Feed("#endif", inFunction);
        if (ok)
            m.RemoveLastIfdefSuite();
        return ok;
    }
    bool Enable(bool* indeterminate = nullptr, bool adjust = false) const
    {
        return m.GetEnable(adjust, indeterminate, nullptr, false);
    }

    MacroTable table;
    IfdefStatusManager m;
    std::string keyword;
    IfdefStatus* rec = nullptr;
    IfdefStatus* prev = nullptr;
    int32_t line = 0;
};

TEST_F(Chains, TrueIfAndElse)
{
    ASSERT_TRUE(Feed("#if 1"));
    EXPECT_EQ(keyword, "#if");
    EXPECT_TRUE(Enable());
    ASSERT_TRUE(Feed("#else"));
    EXPECT_EQ(rec->m_status, kIfdefDisable);
    EXPECT_EQ(prev->m_endLine, 1);
    EXPECT_FALSE(Enable());
    ASSERT_TRUE(Endif());
    EXPECT_TRUE(m.m_bEnableChainAtEndif);
    EXPECT_EQ(m.GetOpenSuiteCount(), 0u);
    EXPECT_EQ(m.GetAllSuites().size(), 1u);
}

TEST_F(Chains, FalseIfTrueElifElse)
{
    Feed("#if 0");
    Feed("#elif 1");
    EXPECT_EQ(rec->m_status, kIfdefEnable);
    EXPECT_TRUE(rec->m_bPlainNumber);
    Feed("#else");
    EXPECT_EQ(rec->m_status, kIfdefDisable);
    Endif();
    EXPECT_TRUE(m.m_bEnableChainAtEndif);
}

TEST_F(Chains, SecondTrueElifIsDisabled)
{
    Feed("#if 1");
    Feed("#elif 1");
    EXPECT_EQ(rec->m_status, kIfdefDisable);
}

TEST_F(Chains, EmptyIfdefIsUndecidedAndItsElseLive)
{
    Feed("#ifdef");
    bool indeterminate = false;
    EXPECT_FALSE(Enable(&indeterminate));
    EXPECT_TRUE(indeterminate);
    Feed("#else");
    EXPECT_EQ(rec->m_status, kIfdefEnable);
    // Counted as undecided by the adjusting queries.
    bool isEndif = true;
    EXPECT_FALSE(m.IsCurrentInnerIfdefSet(isEndif));
    EXPECT_FALSE(isEndif);
    indeterminate = false;
    EXPECT_TRUE(Enable(&indeterminate, true));
    EXPECT_TRUE(indeterminate);
}

TEST_F(Chains, EmptyIfndefIsTheReverse)
{
    Feed("#ifndef");
    bool indeterminate = false;
    EXPECT_TRUE(Enable(&indeterminate));
    EXPECT_TRUE(indeterminate);
    Feed("#else");
    EXPECT_EQ(rec->m_status, kIfdefDisable);
}

TEST_F(Chains, InnermostChainDecidesTheSuiteQuery)
{
    Feed("#if 0");
    Feed("#if 1");
    EXPECT_FALSE(Enable());
    EXPECT_TRUE(IfdefStatusManager::IsEnableInIfdefSuite(m.GetOpenSuites(), false, nullptr, nullptr));
    bool plain = false;
    EXPECT_FALSE(IfdefStatusManager::IsEnableInIfdefSuite(m.GetOpenSuites(), false, nullptr, &plain));
    EXPECT_TRUE(plain);
    EXPECT_FALSE(m.GetEnableFromNestNum(0, nullptr));
    EXPECT_TRUE(m.GetEnableFromNestNum(1, nullptr));
    EXPECT_TRUE(m.GetEnableFromNestNum(2, nullptr));
    EXPECT_FALSE(m.GetEnable(false, nullptr, nullptr, true));
    EXPECT_FALSE(IfdefStatusManager::IsEnableInIfdefSuite({}, false, nullptr, nullptr));
}

TEST_F(Chains, OuterOnlyWithOneChainIsLive)
{
    Feed("#if 0");
    EXPECT_TRUE(m.GetEnable(false, nullptr, nullptr, true));
    EXPECT_FALSE(Enable());
}

TEST_F(Chains, ChainWithoutElseNeverReturnsOnEveryPath)
{
    Feed("#if 1", true);
    EXPECT_TRUE(m.m_bAllSetChainLastSentenceIsReturn);
    rec->m_lastSentenceIsReturn = 1;
    Endif(true);
    EXPECT_FALSE(m.m_bAllSetChainLastSentenceIsReturn);
    EXPECT_TRUE(m.m_bLastIfdefSentenceIsReturn);
}

TEST_F(Chains, BranchesLearnHowTheyEndedFromTheFunctionAnalyser)
{
    Option option;
    SourceScanExpress a(&option, 0);
    a.CreateAnalyzeFunction();
    std::string k;
    IfdefStatus* last = nullptr;
    a.CheckIfdef("#if 1", 1, k, 0, last);
    a.SetLastSentenceIsReturn(true, false);
    EXPECT_EQ(a.GetIfdefStatusManager()->GetCurrentLatest()->m_lastSentenceIsReturn, 1u);
    a.SetLastSentenceIsReturn(false, false);
    EXPECT_EQ(a.GetIfdefStatusManager()->GetCurrentLatest()->m_lastSentenceIsReturn, 0u);
}

TEST_F(Chains, EveryBranchReturningKeepsTheFlag)
{
    Feed("#if 1", true);
    rec->m_lastSentenceIsReturn = 1;
    Feed("#else", true);
    rec->m_lastSentenceIsReturn = 1;
    Endif(true);
    EXPECT_TRUE(m.m_bAllSetChainLastSentenceIsReturn);
}

TEST_F(Chains, StrayDirectivesOpenAndCloseNothing)
{
    for (const char* d : {"#endif", "#else", "#elif 1"}) {
        EXPECT_FALSE(Feed(d)) << d;
        EXPECT_EQ(m.GetOpenSuiteCount(), 0u) << d;
        EXPECT_TRUE(m.GetAllSuites().empty()) << d;
        ASSERT_NE(m.GetLatestRecord(), nullptr);
        EXPECT_EQ(m.GetLatestRecord()->m_suite, nullptr);
    }
    m.RemoveLastIfdefSuite();
    Feed("#if 1");
    Endif();
    EXPECT_FALSE(Endif());
    EXPECT_EQ(m.GetAllSuites().size(), 1u);
}

TEST_F(Chains, UndecidedChainCountsAsLiveAtEndif)
{
    Feed("#if");
    Endif();
    EXPECT_TRUE(m.m_bEnableChainAtEndif);
    Feed("#if 0");
    Endif();
    EXPECT_FALSE(m.m_bEnableChainAtEndif);
}

TEST_F(Chains, InFunctionQueries)
{
    Feed("#if 0");
    EXPECT_FALSE(m.IsCurrentIfdefSetInFunctionAndDisableOrIndeterminate());
    bool indeterminate = false;
    const auto inFunction = [](const IfdefStatus* s) { return s->m_bInFunction; };
    EXPECT_TRUE(m.IsCurrentIfdefEnableInCondition(inFunction, &indeterminate));
    EXPECT_TRUE(indeterminate);
    m.SetInFunctionToCurrentIfdef();
    EXPECT_TRUE(m.IsCurrentIfdefSetInFunctionAndDisableOrIndeterminate());
    EXPECT_FALSE(m.IsCurrentIfdefEnableInCondition(inFunction, &indeterminate));
    EXPECT_FALSE(indeterminate);
    m.ClearAllSetInFunction();
    EXPECT_FALSE(rec->m_bInFunction);
    EXPECT_EQ(m.GetCurrentStatus(), kIfdefIf);
    EXPECT_EQ(m.GetLastIfdefType(), kIfdefIf);
}

TEST_F(Chains, SuitesOverlappingAFunction)
{
    Feed("#if 1");   // 1
    Feed("#endif");  // 2
    m.RemoveLastIfdefSuite();
    line = 19;
    Feed("#if 1");  // 20
    line = 29;
    Feed("#endif");  // 30
    m.RemoveLastIfdefSuite();
    SourceInfoItems items;
    items.m_items.emplace_back();
    items.m_items.back().data.m_line = 25;
    std::vector<IfdefSuite*> chains;
    EXPECT_TRUE(m.GetIfdefSuitesWithFunction(items, chains));
    ASSERT_EQ(chains.size(), 1u);
    EXPECT_EQ(chains[0], m.GetAllSuites()[1]);
}

}  // namespace
