// What the statement grammar's rules share across rules and across calls of
// ParseStatements, and the routines several rules run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "source_scan.h"

struct MacroPosition4 {
    int32_t firstLine = 0;
    int32_t firstColumn = 0;
    int32_t lastLine = 0;
    int32_t lastColumn = 0;
};

struct GrammarState {
    Position typeline;
    Position identifier_line;
    std::vector<Position> identifier_line_stack;
    Position class_punctuation_line;
    Position template_begin_position;
    Position export_position;
    std::string template_def_text;
    int32_t ternary_operator_lineno = 0;
    std::string before_ternary_operator;
    std::string ternary_then_text;
    std::string ternary_else_text;
    std::string ternary_func_items;
    std::string typedef_block_end_identifier;
    std::string enumClassName;
    std::string classname;
    std::string class_parent_list;
    MacroPosition4 macro_position;
    Position block_begin_position;
    std::vector<int32_t> control_lineno_stack;
    std::vector<int32_t> control_parenthesis_lineno_stack;
    bool identifier_parenthesis_seen = false;
    bool asm_function_head = false;
    bool conditional_directive_seen = false;
    bool statement_was_directive = false;
};

extern GrammarState g_grammarState;

// Lets tests start from a clean state; a run of the program never needs it.
void ResetGrammarStateForTest();

void SetIfUnset(Position& pair, const Position& value);
// Pairs compare by line, then column.
bool IsBefore(const Position& a, const Position& b);

bool GrammarSetFuncBegin(std::string funcDecl, const Position& start);
void InitializeFunctionInfo();
void ClearTypedefBlockEndIdentifier();
bool SetBlockEnd(int32_t line, int32_t column);
void SetClassBlockBegin(const std::string& text, const std::string& templateText);
void RecordDirective(const std::string& text);
void AddControlBlockBegin(int kind, const std::string& text, int32_t beginLine);
bool SetWhileSemicolon(const std::string& text, int32_t beginLine);
void ClearTernaryInfo();
// The end-of-statement check of the return flag against the open #if branch.
void ConditionCheck();

void PushControlLine();
void PopControlLine();
int32_t PeekControlLine(std::size_t fromTop);
