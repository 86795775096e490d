// The statement grammar's value pool and the routines its rule actions call.
// Only the grammar includes this; the names are short on purpose.
#pragma once

#include <cstdint>
#include <string>

#include "grammar_state.h"
#include "scanner.h"

class AnalyzeIfdefs;
class SourceScanExpress;

using GValue = uint32_t;

// Values are pool slots; slot 0 is a statement's "none". A rule consumes the
// values of its symbols, so concatenation may append to the first in place.
void ResetValuePool();
// At a statement's end only the lookahead's value is alive: the pool starts
// again with it.
void CompactValuePool(bool hasLookahead, GValue& lookahead);
GValue N(const std::string& text);
GValue N(std::string&& text);
GValue N(const char* text);
std::string& S(GValue v);
GValue C(GValue a, GValue b);               // a + b
GValue P(const std::string& prefix, GValue a);  // prefix + a
GValue J(GValue a, GValue b);               // join(a, b)
GValue Sep(GValue a);                       // angle brackets kept apart
GValue AppendItem(GValue soFar, GValue item);
GValue ParenthesisText(GValue raw);

#define G g_grammarState
SourceScanExpress* A();
AnalyzeIfdefs& Ifdefs();

void TypeMark();
void NoteTernary();
int32_t ParenthesisLine();
Position MacroPosition();
bool Before(const Position& a, const Position& b);
void PopBoth();

void PlainEnd();
void ScopeEnd();
void DirectiveStatement();
void BlockClose(int32_t line, int32_t column);
void ControlBlock(const char* name, int kind, const std::string& parameter, bool popBoth);
void AddParent(const std::string& name);
void MarkEnumBlock();

void FuncItemsFirst(GValue& result, GValue item);
void FuncItemsNext(GValue& result, GValue items, GValue item, const TokenPosition& itemLocation);
GValue FuncItemsSemicolon(GValue items);
void FuncBegin(const std::string& items);
void FuncBeginAfterBranch(const std::string& parenthesis, const std::string& items);
void FuncItemsError(const std::string& items);
void MemberDef(const std::string& name, int32_t kind);

// The next token for the parser: the scanner's code, with its text as value.
int NextToken(GValue* value, TokenPosition* location);
