/*
 * Holds the grammar's semantic values as strings in a pool addressed by GValue index, and carries
 * out the rule actions on them. NextToken puts each token's text in a slot, the joining routines
 * grow slots in place, and the head and member routines pass the finished texts to the analyzer.
 * What one action leaves for the next sits in G and in the AnalyzeIfdefs object, so most end
 * routines reset part of both. CompactValuePool may restart the pool between statements, after
 * which only the lookahead's handle still means anything.
 */
#include "statement_actions.h"

#include <string_view>
#include <vector>


#include "analyze_ifdefs.h"
#include "analyze_utility.h"
#include "debug_stream.h"
#include "ifdef_manager.h"
#include "source_scan.h"

namespace {

// Slot 0 is the empty value; slots below g_used are live. Slots above keep
// their buffers for the next statements, so most values need no allocation.
std::vector<std::string> g_values(1);
std::size_t g_used = 1;
constexpr std::size_t kKeptSlotCapacity = 4096;
// Compacting often keeps the slots in use on a few pages: each fresh page
// costs a fault, and the work per slot is the same at any threshold.
constexpr std::size_t kCompactAt = 64;
constexpr std::size_t kReservedSlots = 4096 + 64;

// The text may be a pool value itself: a full pool grows by push_back,
// which copes with that; a free slot is assigned without any growth.
template <class Text>
GValue Store(Text&& text)
{
    if (g_used == g_values.size())
        g_values.emplace_back(std::forward<Text>(text));
    else
        g_values[g_used] = std::forward<Text>(text);
    return static_cast<GValue>(g_used++);
}

// Covers ASCII only, whatever the locale. JoinInto sorts out bytes from 0x80 up before it asks
// here.
bool IsWord(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// a = join(a, b), without copying a: the same blanks JoinTokens puts.
void JoinInto(std::string& a, const std::string& b)
{
    const bool aWasEmpty = a.empty();
    // The arrow must end a longer text: "p->" and "x" give "p->x", but a bare "->" and "x" give
    // "-> x", because its last character is '>'.
    const bool arrow = a.size() > 2 && a.compare(a.size() - 2, 2, "->") == 0;
    // This comes before the test for an empty b, so a text that starts with a quote gains its
    // blank even when nothing is appended. A second join adds no further one, as the text then
    // starts with a blank.
    if (!a.empty() && a[0] == '"')
        a.insert(a.begin(), ' ');
    if (b.empty())
        return;
    const unsigned char c = static_cast<unsigned char>(b[0]);
    // An empty a gives 0, which matches no case below, so only a quote at the start of b can still
    // ask for a blank.
    const unsigned char l = a.empty() ? 0 : static_cast<unsigned char>(a.back());
    bool blank;
    if (!aWasEmpty && arrow)
        blank = false;
    else if (c >= 0x80 || l >= 0x80)
        blank = false;
    else if (IsWord(c) && (IsWord(l) || l == '>'))
        blank = true;
    else if (c == ':' && l == ':')
        blank = true;
    else if (c == '"' || l == '"')
        blank = true;
    else
        blank = false;
    // A trailing backslash is dropped only when the pieces touch: "a\" and "b" give "ab", while a
    // quoted b keeps the backslash and gets a blank after it. An empty a has l at 0, so pop_back
    // is not reached for it.
    if (!blank && l == '\\')
        a.pop_back();
    if (blank)
        a.push_back(' ');
    a += b;
}

std::string Join(const std::string& a, const std::string& b)
{
    std::string out = a;
    JoinInto(out, b);
    return out;
}

// b = join(a, b); joined to nothing, b only gains the blank before a quote.
void JoinAfter(const std::string& a, std::string& b)
{
    if (!a.empty())
        b = Join(a, b);
    else if (!b.empty() && b[0] == '"')
        b.insert(b.begin(), ' ');
}

bool EndsWith(const std::string& s, const char* tail)
{
    const std::string t(tail);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

std::string FieldName(const std::string& text)
{
    // Without a '=' find returns npos and substr keeps the whole text. "int x = 3" becomes "int
    // x".
    return Trim(text.substr(0, text.find('=')));
}

bool IsCSharp() { return A() && A()->IsCSharp(); }

// Without an analyzer or a manager the result is 0, which meets neither the test for 1 to 3 in
// DirectiveStatement nor the one for 4 and 5 in FuncBegin.
int32_t CurrentIfdefStatus()
{
    IfdefStatusManager* m = A() ? A()->GetIfdefStatusManager() : nullptr;
    return m ? m->GetCurrentStatus() : 0;
}

void ClearAllFragments()
{
    AnalyzeIfdefs& f = Ifdefs();
    f.ClearFuncIfdefFragment();
    f.ClearParamIfdefFragment();
    f.ClearFuncIfdefFragmentToElse();
    f.collected_items.clear();
}

void MemberEnd()
{
    ClearTypedefBlockEndIdentifier();
    Ifdefs().ClearFuncIfdefFragment();
    G.template_begin_position = {};
    InitializeFunctionInfo();
    G.ternary_operator_lineno = 0;
}

}  // namespace

void ResetValuePool()
{
    // Room for the values of the statements between two compactions at once:
    // the pool then never moves, and only the slots used are touched.
    if (g_values.capacity() < kReservedSlots)
        g_values.reserve(kReservedSlots);
    // Starts at slot 0 because S hands that slot out as a writable reference too; text written
    // there would otherwise show up in each later "none" value. Small buffers are kept for reuse,
    // larger ones are released.
    for (std::size_t i = 0; i < g_used; ++i) {
        if (g_values[i].capacity() > kKeptSlotCapacity)
            std::string().swap(g_values[i]);
        else
            g_values[i].clear();
    }
    g_used = 1;
}

// Below the threshold nothing happens and existing handles stay good. Otherwise the lookahead's
// text must be moved out first, since the reset clears its slot. With 64 slots in use the
// lookahead comes back as slot 1 and g_used as 2; without a lookahead, slot 1 is empty.
void CompactValuePool(bool hasLookahead, GValue& lookahead)
{
    if (g_used < kCompactAt)
        return;
    std::string kept = hasLookahead ? std::move(S(lookahead)) : std::string();
    ResetValuePool();
    lookahead = N(kept);
}

GValue N(const std::string& text) { return Store(text); }
GValue N(std::string&& text) { return Store(std::move(text)); }
// An empty text still takes a new slot, so the result is never 0. C, P and J depend on this to get
// a slot they may write to. The pointer is read at once and must not be null.
GValue N(const char* text) { return *text ? Store(text) : Store(std::string_view()); }

// A handle at or past g_used reads as slot 0. The reference lasts only until the pool is reset or
// has to grow beyond its capacity, so don't hold it over a call that may store many values.
std::string& S(GValue v)
{
    if (v >= g_used)
        v = 0;
    return g_values[v];
}

// Slot 0 is shared, so a "none" on the left is first swapped for a slot of its own. Afterwards b
// is emptied and its buffer freed: a caller that still needs b's text must copy it beforehand. The
// b != a test keeps a value that is appended to itself from being wiped.
GValue C(GValue a, GValue b)
{
    if (a == 0)
        a = N("");
    S(a) += S(b);
    if (b != 0 && b != a)
        std::string().swap(S(b));
    return a;
}

GValue P(const std::string& prefix, GValue a)
{
    if (a == 0)
        a = N("");
    S(a).insert(0, prefix);
    return a;
}

GValue J(GValue a, GValue b)
{
    if (a == 0)
        a = N("");
    JoinInto(S(a), S(b));
    if (b != 0 && b != a)
        std::string().swap(S(b));
    return a;
}

GValue Sep(GValue a)
{
    PadAngleBracket(S(a));
    return a;
}

// While collecting_items is set the item goes to collected_items and soFar comes back unchanged.
// FuncItemsFirst switches this off, as does FuncItemsNext when its run was empty.
GValue AppendItem(GValue soFar, GValue item)
{
    AnalyzeIfdefs& f = Ifdefs();
    if (!f.collecting_items)
        return J(soFar, item);
    f.collected_items = Join(f.collected_items, S(item));
    return soFar;
}

GValue ParenthesisText(GValue raw)
{
    // "(" + join("", inner) + ")": the join puts a blank only before a quote.
    const std::string& r = S(raw);
    std::string out;
    out.reserve(r.size() + 1);
    out.push_back('(');
    // The first and last characters of raw are replaced whatever they are, so raw must still carry
    // its parentheses. A raw text of two characters or fewer gives "()".
    if (r.size() > 2) {
        if (r[1] == '"')
            out.push_back(' ');
        out.append(r, 1, r.size() - 2);
    }
    out.push_back(')');
    return N(std::move(out));
}

SourceScanExpress* A() { return g_currentAnalyzer; }

// Without an analyzer the callers share one static object and need no null test. What they write
// to it stays there for later calls.
AnalyzeIfdefs& Ifdefs()
{
    static AnalyzeIfdefs none;
    return A() ? A()->GetAnalyzeIfdefs() : none;
}

void TypeMark() { SetIfUnset(G.typeline, {yylineno, token_location.first_column}); }

void NoteTernary()
{
    if (G.ternary_operator_lineno == 0)
        G.ternary_operator_lineno = yylineno;
}

int32_t ParenthesisLine() { return A() ? A()->GetLexicalAnalyze().m_parenthesisBeginLineNo : 0; }

// Not a plain getter: it also reports the macro's last line to the analyzer, while the caller
// receives the position where the macro starts.
Position MacroPosition()
{
    if (A())
        A()->SetMacroUseLastLine(G.macro_position.lastLine);
    return {G.macro_position.firstLine, G.macro_position.firstColumn};
}

bool Before(const Position& a, const Position& b) { return IsBefore(a, b); }

void PopBoth()
{
    PopControlLine();
    if (!G.control_parenthesis_lineno_stack.empty())
        G.control_parenthesis_lineno_stack.pop_back();
}

void PlainEnd()
{
    G.typeline = {};
    ClearTernaryInfo();
}

// Inside a function block the fragment is kept. Having no analyzer counts as being outside.
void ScopeEnd()
{
    if (!A() || !A()->IsInsideFunctionBlock())
        Ifdefs().ClearFuncIfdefFragment();
    PlainEnd();
}

void DirectiveStatement()
{
    SS_TRACE("statement : directive_with_ifs GetTypedefBlockEndIdentifier() = " << G.typedef_block_end_identifier);
    G.statement_was_directive = true;
    const int32_t status = CurrentIfdefStatus();
    if (!G.typedef_block_end_identifier.empty() && status >= 1 && status <= 3) {
        AnalyzeIfdefs& f = Ifdefs();
        // The identifier moves to the front of the fragment and is then cleared. FuncBegin puts
        // both in front of a head when a fragment is pending, so a leftover identifier would
        // appear there twice.
        JoinAfter(G.typedef_block_end_identifier, f.func_ifdef_fragment);
        ClearTypedefBlockEndIdentifier();
    }
    ClearTernaryInfo();
}

// The fragments go only when SetBlockEnd returns true; the type position and the function info are
// reset either way.
void BlockClose(int32_t line, int32_t column)
{
    if (SetBlockEnd(line, column))
        ClearAllFragments();
    G.typeline = {};
    InitializeFunctionInfo();
}

void ControlBlock(const char* name, int kind, const std::string& parameter, bool popBoth)
{
    if (A())
        A()->UpdateTopBlockInfo(7, name, "", "");
    // The top control line is read here and popped below. With the order reversed, the block would
    // get the line of the enclosing statement.
    AddControlBlockBegin(kind, parameter, PeekControlLine(0));
    if (popBoth)
        PopBoth();
    else
        PopControlLine();
}

void AddParent(const std::string& name)
{
    if (!G.class_parent_list.empty())
        G.class_parent_list += ' ';
    G.class_parent_list += name;
}

void MarkEnumBlock()
{
    if (A())
        A()->UpdateTopBlockInfo(8, G.enumClassName, "", "");
}

void FuncItemsFirst(GValue& result, GValue item)
{
    AnalyzeIfdefs& f = Ifdefs();
    // A copy, because the N calls below may grow the pool and move the strings.
    const std::string text = S(item);
    if (text == ")" && f.param_ifdef_fragment.empty() && f.func_ifdef_fragment_to_else.empty()) {
        result = N("");
    } else {
        result = item;
        if (!text.empty())
            TypeMark();
    }
    // Receives the original text, so a lone ")" is still recorded here although the result was
    // made empty.
    f.AddFuncItem("", text, G.typedef_block_end_identifier);
    f.collecting_items = false;
    // The flag is cleared after use, so the scope is put in front once: in scope "C", "Foo"
    // becomes "C::Foo".
    if (IsCSharp() && G.identifier_parenthesis_seen) {
        result = N(A()->GetCurrentScopeName() + "::" + S(result));
        G.identifier_parenthesis_seen = false;
    }
}

void FuncItemsNext(GValue& result, GValue items, GValue item, const TokenPosition& itemLocation)
{
    AnalyzeIfdefs& f = Ifdefs();
    const std::string i2 = S(item);
    const bool firstEmpty = S(items).empty();
    bool headJoin = false;
    // With no fragment waiting, a lone ")" discards the run so far, and the next item starts a new
    // one.
    if (i2 == ")" && f.param_ifdef_fragment.empty() && f.func_ifdef_fragment_to_else.empty()) {
        G.typeline = {};
        result = N("");
    } else if (firstEmpty) {
        result = item;
    } else if (IsCSharp() && A()->IsAtDeclarationScope()) {
        const std::string i1 = S(items);
        const bool i1Operator = i1.find("operator") != std::string::npos;
        const bool i2Operator = i2.find("operator") != std::string::npos;
        bool flag = true;
        std::string value;
        if (!i2.empty()) {
            // "int" and "[]" give "int[] ", with the blank that must precede the member's name;
            // "int x" and "=" give "int x=".
            if (EndsWith(i2, "]") || (EndsWith(i2, ">") && !i2Operator)) {
                value = i1 + i2 + " ";
                flag = false;
            } else if (EndsWith(i2, "=") && !i2Operator) {
                value = i1 + i2;
                flag = false;
            }
        }
        if (!i1Operator) {
            // After "=" the items of the initializer are dropped: "int x=" followed by "3" stays
            // "int x=". FuncBegin and FuncItemsError look for that ending. An attribute such as
            // "[Test]" is instead replaced by the item after it, and the type position moves to
            // that item.
            if (EndsWith(i1, "=")) {
                value = i1;
            } else if (i1.size() > 2 && i1.front() == '[' && i1.back() == ']') {
                value = i2;
                G.typeline = {itemLocation.first_line, itemLocation.first_column};
            } else if (flag) {
                headJoin = true;
            }
        } else {
            value = i1 + i2;
        }
        if (!headJoin)
            result = N(value);
    } else {
        headJoin = true;
    }
    if (headJoin) {
        // Copied before J appends to the same slot, and only when AddFuncItem below will need the
        // earlier text.
        const std::string before = f.param_ifdef_fragment.empty() ? std::string() : S(items);
        if (!IsCSharp() && !f.restart_head) {
            result = J(items, N(i2));
        } else {
            std::string out;
            f.JoinFuncItem(S(items), i2, out, true);
            result = N(out);
        }
        if (!f.param_ifdef_fragment.empty())
            f.AddFuncItem(before, i2, G.typedef_block_end_identifier);
    }
    if (firstEmpty)
        f.collecting_items = false;
    if (i2 != "=" && G.ternary_operator_lineno == 0)
        G.ternary_operator_lineno = G.identifier_line.line;
}

GValue FuncItemsSemicolon(GValue items)
{
    AnalyzeIfdefs& f = Ifdefs();
    // The run before the ";" is read again only in C# mode.
    const std::string s1 = IsCSharp() ? S(items) : std::string();
    GValue value = C(items, N(";"));
    // The check works on a copy with the pending pieces in front, so the returned value holds only
    // the items and ";". With fragment "B", identifier "T" and items "f()" the copy is "T B f();".
    std::string d = S(value);
    if (f.fragment_pending)
        d = Join(f.func_ifdef_fragment, d);
    JoinAfter(G.typedef_block_end_identifier, d);
    bool lambda = false;
    bool emptied = false;
    // A text accepted as a function definition stays open: the run is returned with its ";" and
    // keeps its type position. Otherwise the statement ends here and the value becomes empty.
    if (A() && A()->IsFunctionDefineText(d, lambda, emptied)) {
        TypeMark();
    } else {
        if (!G.ternary_func_items.empty()) {
            G.ternary_func_items.clear();
        } else if (IsCSharp() && A()->IsAtDeclarationScope()) {
            // A C# method without a body, such as "void F();", is begun and ended at once so that
            // it is still recorded. A run with a blank in it, such as "int x=", becomes the field
            // "int x".
            if (EndsWith(s1, ")") && emptied) {
                bool excluded = false;
                A()->SetFuncBegin(s1, G.typeline, G.typeline, G.template_def_text, "", excluded);
                A()->SetFuncEnd("", G.typeline, false, false);
                ClearAllFragments();
            } else if (s1.find(' ') != std::string::npos) {
                A()->AddMemberRecord(FieldName(s1), G.typeline.line, 0);
            }
        }
        value = N("");
        G.typeline = {};
        MemberEnd();
    }
    G.identifier_line_stack.clear();
    ClearTernaryInfo();
    return value;
}

void FuncBegin(const std::string& items)
{
    AnalyzeIfdefs& f = Ifdefs();
    const bool inside = A() && A()->IsInsideFunctionBlock();
    // The brace opens an initializer, not a function body. The early return leaves the type
    // position and function info as they are.
    if (EndsWith(items, "=")) {
        if (A())
            A()->UpdateTopBlockInfo(10, items, "", "");
        if (IsCSharp() && !inside && items.find(' ') != std::string::npos)
            A()->AddMemberRecord(FieldName(items), G.typeline.line, 0);
        return;
    }
    std::string head = items;
    if (f.fragment_pending)
        head = Join(f.func_ifdef_fragment, head);
    JoinAfter(G.typedef_block_end_identifier, head);
    const int32_t status = CurrentIfdefStatus();
    // Pieces are put in front one by one, so the last one added stands first: else fragment,
    // identifier, pending fragment, items.
    if (status == 4 || status == 5)
        head = Join(f.func_ifdef_fragment_to_else, head);
    // A C# head without a parameter list is recorded as a member, and the fragments joined above
    // are discarded. "int Size" gets kind 1, "int this[int i]" kind 4.
    if (IsCSharp() && !inside && !items.empty() && !EndsWith(items, ")") && items.find(' ') != std::string::npos) {
        head = Trim(items);
        A()->AddMemberRecord(head, G.typeline.line, EndsWith(head, "]") ? 4 : 1);
    }
    GrammarSetFuncBegin(head, G.typeline);
    G.typeline = {};
    InitializeFunctionInfo();
}

// Joins the fragment whether or not it is marked pending: fragment "int f" and parenthesis "(int
// a)" give "int f(int a)". The head is passed on with an empty position rather than G.typeline.
void FuncBeginAfterBranch(const std::string& parenthesis, const std::string& items)
{
    std::string head = Join(Ifdefs().func_ifdef_fragment, parenthesis);
    JoinAfter(G.typedef_block_end_identifier, head);
    head = Join(head, items);
    GrammarSetFuncBegin(head, Position{});
    G.typeline = {};
    InitializeFunctionInfo();
}

void FuncItemsError(const std::string& items)
{
    // Text that does not end in a single "=" is gathered as what stands before a ternary operator,
    // with no blank between pieces. "a ==" belongs here, since it is a comparison.
    if (items.empty() || !EndsWith(items, "=") || EndsWith(items, "==")) {
        NoteTernary();
        G.before_ternary_operator += items;
    } else if (IsCSharp() && !A()->IsInsideFunctionBlock() && items.find(' ') != std::string::npos) {
        A()->AddMemberRecord(FieldName(items), G.typeline.line, 0);
    }
    G.typeline = {};
    InitializeFunctionInfo();
}

void MemberDef(const std::string& name, int32_t kind)
{
    // Uses the line the scanner has reached, whereas the field records above use the start of the
    // type.
    if (A())
        A()->AddMemberRecord(name, yylineno, kind);
    MemberEnd();
    G.identifier_line_stack.clear();
    ClearTernaryInfo();
}

// The scan must come first, since text and location are read from globals that describe the latest
// token. The text gets its own slot and so outlives the next scan.
int NextToken(GValue* value, TokenPosition* location)
{
    const int token = ScanToken();
    *value = N(token_text);
    *location = token_location;
    return token;
}
