%define api.prefix {ifexpr}
%{
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "debug_stream.h"
#include "if_expression.h"
#include "macro_table.h"
#include "if_expr_scan.h"

namespace {
struct Context {
    std::string text;
    int32_t line = 0;
    const MacroTable* table = nullptr;
};
Context g_context;
int64_t g_result = 0;
std::vector<std::string> g_names;

int64_t Wrap(uint64_t v) { return static_cast<int64_t>(v); }
int64_t Add(int64_t a, int64_t b) { return Wrap(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
int64_t Sub(int64_t a, int64_t b) { return Wrap(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }
int64_t Mul(int64_t a, int64_t b) { return Wrap(static_cast<uint64_t>(a) * static_cast<uint64_t>(b)); }
int64_t Neg(int64_t a) { return Wrap(0u - static_cast<uint64_t>(a)); }
// INT64_MIN / -1 has no 64-bit quotient: it wraps like the negation.
int64_t Div(int64_t a, int64_t b) { return b == 0 ? 0 : b == -1 ? Neg(a) : a / b; }

const std::string& NameOf(int index) { return g_names[static_cast<std::size_t>(index)]; }

bool Defined(const std::string& name)
{
    return g_context.table && IsMacroDefinedAt(*g_context.table, name, g_context.line);
}
}  // namespace

int ifexprlex() { return ScanIfToken(); }
void ifexprerror(const char*) {}
%}

%union {
    int64_t value;
    int ident;
}

%token <value> OCT DIGIT HEX
%token <ident> IDENTIFIER
%token DEFINED OTHER AND OR EQ NE GE LE
%type <value> expression

%left OR '|'
%left AND '&'
%left '>' GE '<' LE
%left EQ NE
%left '+' '-'
%left '*' '/'
%precedence NOT PLUS MINUS

%%
start
    : %empty
    | expression { g_result = $1; SS_TRACE("start : expression = " << $1); }
    | start error { SS_TRACE("start : error = " << g_result); }
    | start OTHER { SS_TRACE("start : OTHER = " << g_result); }
    ;

expression
    : IDENTIFIER
      {
        $$ = g_context.table ? IfMacroValue(*g_context.table, NameOf($1), g_context.line) : 0;
        SS_TRACE("expression : IDENTIFIER = " << NameOf($1) << " = " << $$);
      }
    | OCT { $$ = $1; SS_TRACE("expression : OCT = " << $$); }
    | DIGIT { $$ = $1; SS_TRACE("expression : DIGIT = " << $$); }
    | HEX { $$ = $1; SS_TRACE("expression : HEX = " << $$); }
    | expression '|' expression { $$ = $1 | $3; SS_TRACE($1 << " | " << $3 << " = " << $$); }
    | expression '&' expression { $$ = $1 & $3; SS_TRACE($1 << " & " << $3 << " = " << $$); }
    | expression OR expression { $$ = ($1 || $3) ? 1 : 0; SS_TRACE($1 << " || " << $3 << " = " << $$); }
    | expression AND expression { $$ = ($1 && $3) ? 1 : 0; SS_TRACE($1 << " && " << $3 << " = " << $$); }
    | '(' expression ')' { $$ = $2; SS_TRACE("(" << $2 << ")"); }
    | '!' expression %prec NOT { $$ = $2 == 0 ? 1 : 0; SS_TRACE("!" << $2 << " = " << $$); }
    | '+' expression %prec PLUS { $$ = $2; SS_TRACE("PLUS " << $2 << " = " << $$); }
    | '-' expression %prec MINUS { $$ = Neg($2); SS_TRACE("MINUS " << $2 << " = " << $$); }
    | expression '+' expression { $$ = Add($1, $3); SS_TRACE($1 << " + " << $3 << " = " << $$); }
    | expression '-' expression { $$ = Sub($1, $3); SS_TRACE($1 << " - " << $3 << " = " << $$); }
    | expression '*' expression { $$ = Mul($1, $3); SS_TRACE($1 << " * " << $3 << " = " << $$); }
    | expression '/' expression { $$ = Div($1, $3); SS_TRACE($1 << " / " << $3 << " = " << $$); }
    | expression EQ expression { $$ = $1 == $3; SS_TRACE($1 << " == " << $3 << " = " << $$); }
    | expression NE expression { $$ = $1 != $3; SS_TRACE($1 << " != " << $3 << " = " << $$); }
    | expression '>' expression { $$ = $1 > $3; SS_TRACE($1 << " > " << $3 << " = " << $$); }
    | expression GE expression { $$ = $1 >= $3; SS_TRACE($1 << " >= " << $3 << " = " << $$); }
    | expression '<' expression { $$ = $1 < $3; SS_TRACE($1 << " < " << $3 << " = " << $$); }
    | expression LE expression { $$ = $1 <= $3; SS_TRACE($1 << " <= " << $3 << " = " << $$); }
    | DEFINED '(' IDENTIFIER ')'
      {
        $$ = Defined(NameOf($3)) ? 1 : 0;
        SS_TRACE("DEFINED(" << NameOf($3) << ") = " << $$);
      }
    ;
%%

int IfExprKeepName(const char* text)
{
    g_names.emplace_back(text);
    return static_cast<int>(g_names.size() - 1);
}

void SetIfExpressionContext(const std::string& condition, int32_t line, const MacroTable* table)
{
    g_context.text = condition;
    g_context.line = line;
    g_context.table = table;
}

int ParseIfExpression()
{
    g_names.clear();
    const int result = IfExprScanText(g_context.text, &ifexprparse);
    g_names.clear();
    return result;
}

int64_t GetIfExpressionResult() { return g_result; }
void SetIfExpressionResult(int64_t value) { g_result = value; }

int64_t ParseIfExpression(const std::string& condition, int32_t line, const MacroTable& table)
{
    SetIfExpressionContext(condition, line, &table);
    g_result = 0;
    ParseIfExpression();
    return g_result;
}

int64_t IfMacroValue(const MacroTable& table, const std::string& name, int32_t line)
{
    const std::vector<MacroEntry>* entries = table.Find(name);
    if (!entries)
        return 0;
    const uint64_t at = static_cast<uint64_t>(static_cast<int64_t>(line));
    for (const MacroEntry& e : *entries) {
        if (!(e.firstLine <= at && (e.lastLine == 0 || at <= e.lastLine)))
            continue;
        const char* begin = e.definition.c_str();
        char* end = nullptr;
        errno = 0;
        const long long v = std::strtoll(begin, &end, 0);
        if (end == begin || errno == ERANGE)
            return 0;
        return static_cast<int64_t>(v);
    }
    return 0;
}
