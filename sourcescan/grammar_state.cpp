/*
 * Keeps the grammar's one shared state object and turns what its rules recognise into calls on the
 * current analyser. Positions, names and flags collect in g_grammarState and are read when a block
 * opens, so the resets between heads matter as much as the writes. The analyser is looked up
 * afresh in each routine that uses it, and its part of the work is skipped when there is none.
 * Control and directive records take their line from yylineno at the moment of the call, so a late
 * call records a later line.
 */
#include "grammar_state.h"

#include "debug_stream.h"
#include "scanner.h"

GrammarState g_grammarState;

namespace {
SourceScanExpress* Analyzer() { return g_currentAnalyzer; }
}  // namespace

void ResetGrammarStateForTest() { g_grammarState = GrammarState(); }

void SetIfUnset(Position& pair, const Position& value)
{
    if (pair.line == 0)
        pair = value;
}

bool IsBefore(const Position& a, const Position& b)
{
    return a.line != b.line ? a.line < b.line : a.column < b.column;
}

// Forgets what was gathered for one function head, both here and in the analyser's #if fragment
// state. Without it a template start or asm flag from an earlier head would be applied to the
// next.
void InitializeFunctionInfo()
{
    SS_TRACE("InitializeFunctionInfo");
    GrammarState& g = g_grammarState;
    g.template_begin_position = {};
    g.template_def_text.clear();
    g.typeline = {};
    g.class_punctuation_line = {};
    g.asm_function_head = false;
    g.identifier_parenthesis_seen = false;
    if (SourceScanExpress* a = Analyzer()) {
        AnalyzeIfdefs& f = a->GetAnalyzeIfdefs();
        f.fragment_pending = false;
        f.collecting_items = false;
        f.restart_head = false;
        f.collected_items.clear();
    }
}

void ClearTypedefBlockEndIdentifier()
{
    SS_TRACE("ClearTypedefBlockEndIdentifier");
    g_grammarState.typedef_block_end_identifier.clear();
}

void ClearTernaryInfo()
{
    g_grammarState.before_ternary_operator.clear();
    g_grammarState.ternary_operator_lineno = 0;
}

// A statement in a branch that does not count as enabled leaves the return flag alone; with no
// open chain the flag is reset.
void ConditionCheck()
{
    SourceScanExpress* a = Analyzer();
    if (a) {
        bool indeterminate = false;
        if (!a->HasOpenIfdefSuite() || a->IsCurrentIfdefEnableInCondition(indeterminate))
            a->ResetLastSentenceIsReturn();
    }
    ClearTypedefBlockEndIdentifier();
}

// Returns true when the top block became a function or a lambda. The early exits leave the return
// flag untouched; text that is rejected, or that the analyser does not open, falls through to the
// reset at the end.
bool GrammarSetFuncBegin(std::string funcDecl, const Position& start)
{
    GrammarState& g = g_grammarState;
    SourceScanExpress* a = Analyzer();
    SS_TRACE("SetFuncBegin: funcDecl = \"" << funcDecl << "\"");
    if (!a)
        return false;
    // The flag outlives the call that set it, so further heads are marked the same way until
    // InitializeFunctionInfo clears it.
    if (g.asm_function_head) {
        a->UpdateTopBlockInfo(12, "", "", "");
        return false;
    }
    if (funcDecl.empty())
        return false;
    const std::vector<BlockInfo>& blocks = a->GetBlockInfo();
    if ((blocks.size() >= 2 && blocks[blocks.size() - 2].m_type == 10) || a->IsInPragmaAsm())
        return false;
    // The parameter is a copy, so the caller's text keeps its backslashes.
    std::erase(funcDecl, '\\');
    bool lambda = false;
    bool emptied = false;
    if (!a->IsFunctionDefineText(funcDecl, lambda, emptied)) {
        SS_TRACE("SetFuncBegin: CheckFunctionDefine error " << funcDecl);
        g.template_begin_position = {};
        InitializeFunctionInfo();
    } else {
        if (lambda) {
            a->UpdateTopBlockInfo(11, funcDecl, "", "");
            return true;
        }
        Position begin = start;
        // A template start counts only if it precedes the type: template at (10,1) and type at
        // (11,1) give a begin of (10,1). It is cleared once used.
        if (g.template_begin_position.line != 0 && IsBefore(g.template_begin_position, g.typeline)) {
            begin = g.template_begin_position;
            g.template_begin_position = {};
        }
        bool excluded = false;
        const bool opened =
            a->SetFuncBegin(funcDecl, begin, g.block_begin_position, g.template_def_text, "", excluded);
        g.asm_function_head = excluded;
        if (excluded)
            a->UpdateTopBlockInfo(12, "", "", "");
        if (opened) {
            a->UpdateTopBlockInfo(2, funcDecl, "", "");
            return true;
        }
    }
    bool indeterminate = false;
    if (!a->HasOpenIfdefSuite() || a->IsCurrentIfdefEnableInCondition(indeterminate))
        a->ResetLastSentenceIsReturn();
    return false;
}

bool SetBlockEnd(int32_t line, int32_t column)
{
    SS_TRACE("lineno_all = 0, yylineno = " << yylineno << ", before_directive_lineno = 0");
    const int fileLine = yylineno + 1;
    SS_TRACE("current_file_lineno = " << fileLine);
    bool funcEnded = false;
    if (SourceScanExpress* a = Analyzer())
        a->PopBlock({line, column}, fileLine, funcEnded);
    return funcEnded;
}

void SetClassBlockBegin(const std::string& text, const std::string& templateText)
{
    GrammarState& g = g_grammarState;
    SourceScanExpress* a = Analyzer();
    if (!a)
        return;
    // The name must reach both calls before it is cleared below.
    a->UpdateTopBlockInfo(4, g.classname, g.class_parent_list, templateText);
    a->PushClassName(g.classname, templateText);
    g.typeline = {};
    a->PushClassBlockBegin(text);
    g.classname.clear();
}

void RecordDirective(const std::string& text)
{
    SS_TRACE("#directive " << text << " yylineno = " << yylineno);
    SourceScanExpress* a = Analyzer();
    if (a && a->IsCSharp())
        AddDirectiveSymbol(a->GetMacroTable(), text, yylineno);
}

void AddControlBlockBegin(int kind, const std::string& text, int32_t beginLine)
{
    if (SourceScanExpress* a = Analyzer())
        a->GetControlInformation().AddBeginBlockControl(kind, text, beginLine, yylineno);
}

bool SetWhileSemicolon(const std::string& text, int32_t beginLine)
{
    SourceScanExpress* a = Analyzer();
    if (!a)
        return false;
    bool catchFound = false;
    for (const BlockInfo& b : a->GetBlockInfo()) {
        if (b.m_type == 2)
            break;
        if (b.m_type == 7 && b.m_block_data && *b.m_block_data == "eControlBlockCatch") {
            catchFound = true;
            break;
        }
    }
    if (!catchFound)
        return false;
    // A while after a popped do block closes that do. Clearing the name keeps the next while from
    // being taken for the same do's end.
    std::string& last = a->GetLastPopBlockName();
    if (last == "eControlBlockDo") {
        last.clear();
        a->GetControlInformation().UpdateEndBlockControl(text, yylineno, false);
    } else {
        a->GetControlInformation().WhileSemicolon(text, beginLine, yylineno, false);
    }
    return true;
}

void PushControlLine() { g_grammarState.control_lineno_stack.push_back(yylineno); }

void PopControlLine()
{
    if (!g_grammarState.control_lineno_stack.empty())
        g_grammarState.control_lineno_stack.pop_back();
}

// Counts down from the top: with lines {10, 14}, 0 gives 14, 1 gives 10, and 2 is past the bottom
// and gives 0.
int32_t PeekControlLine(std::size_t fromTop)
{
    const std::vector<int32_t>& s = g_grammarState.control_lineno_stack;
    return fromTop < s.size() ? s[s.size() - 1 - fromTop] : 0;
}
