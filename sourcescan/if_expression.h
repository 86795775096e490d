// The #if condition evaluator: its own parser (if_expr.y) over its own
// scanner (if_expr.l); shares nothing with the source scanner.
#pragma once

#include <cstdint>
#include <string>

class MacroTable;

// Sets the text, the directive line and the macro table of the next evaluation.
void SetIfExpressionContext(const std::string& condition, int32_t line, const MacroTable* table);
// 0 accepted, 1 abandoned after a syntax error, 2 parser stacks exhausted.
int ParseIfExpression();
int64_t GetIfExpressionResult();
void SetIfExpressionResult(int64_t value);

// Evaluates one condition at that line. The result cell is reset to 0 first,
// so that a condition that yields no value counts as false instead of
// repeating an unrelated earlier verdict.
int64_t ParseIfExpression(const std::string& condition, int32_t line, const MacroTable& table);

// Value of a macro as a number: its first entry covering the line, read as a
// C integer literal; 0 when there is none or it is no number.
int64_t IfMacroValue(const MacroTable& table, const std::string& name, int32_t line);
