#include "analyze_function.h"

#include <algorithm>
#include <array>
#include <boost/regex.hpp>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <string>
#include <vector>

#include "analyze_utility.h"
#include "analyzer_parts.h"
#include "debug_stream.h"
#include "source_scan.h"

namespace {

constexpr std::size_t npos = std::string::npos;

bool IsIdent(char c) { return LexicalAnalyze::IsIdentifierChar(static_cast<unsigned char>(c)); }

char Closer(char c)
{
    switch (c) {
    case '(': return ')';
    case '<': return '>';
    case '[': return ']';
    case '#': return '!';
    default: return 0;
    }
}

constexpr std::array<bool, 256> ByteSet(std::string_view bytes)
{
    std::array<bool, 256> set {};
    for (const char c : bytes)
        set[static_cast<unsigned char>(c)] = true;
    return set;
}
// Bytes that open a bracket or a literal, or escape; and those that end a
// word outside brackets and quotes.
constexpr auto kInnerStop = ByteSet("(<[#\"'\\");
constexpr auto kWordEnd = ByteSet(" \t*&~");

// One word from pos on (the word separator of declaration texts). The word
// is the run of bytes taken, without the blank that ends it; a view into t.
std::string_view NextWord(std::string_view t, std::size_t& pos)
{
    const std::size_t from = pos;
    std::string stack;  // short: no allocation for the usual nesting
    bool dq = false, sq = false, escape = false;
    const auto track = [&](char c) {
        if (escape) {
            escape = false;
            return;
        }
        if (c == '"')
            dq = !dq;
        else if (c == '\'')
            sq = !sq;
        else if (c == '\\')
            escape = true;
    };
    const auto taken = [&] { return t.substr(from, pos - from); };
    static constexpr char kSingle[] = "*&~";
    const char first = t[pos];
    if (Closer(first) && !(first == '<' && pos + 1 < t.size() && t[pos + 1] == '<')) {
        stack.push_back(Closer(first));
        track(first);
        ++pos;
    } else if (first == '*' || first == '&' || first == '~') {
        ++pos;
        return std::string_view(std::strchr(kSingle, first), 1);
    }
    while (pos < t.size()) {
        // Bytes that neither open, close, quote nor escape anything (nor, at
        // the word's own level, end it) are only passed over.
        if (!escape) {
            const bool level = !dq && !sq && stack.empty();
            const char closer = stack.empty() ? 0 : stack.back();
            while (pos < t.size()) {
                const unsigned char b = static_cast<unsigned char>(t[pos]);
                if (kInnerStop[b] || (level && kWordEnd[b]) || t[pos] == closer)
                    break;
                ++pos;
            }
            if (pos == t.size())
                break;
        }
        const char c = t[pos];
        const char n = pos + 1 < t.size() ? t[pos + 1] : 0;
        if (!dq && !sq && stack.empty()) {
            if (c == ' ' || c == '\t') {
                const std::string_view word = taken();
                ++pos;
                return word;
            }
            if (c == '*' || c == '&' || c == '~')
                return taken();
        }
        if (Closer(c)) {
            if (c == '<' && n == '<') {
                pos += 2;
                continue;
            }
            stack.push_back(Closer(c));
            if (stack.size() == 1)
                return taken();
        } else if (!stack.empty() && c == stack.back()) {
            stack.pop_back();
            track(c);
            ++pos;
            if (stack.empty())
                return taken();
            continue;
        }
        track(c);
        ++pos;
    }
    return taken();
}

// Backward search: the '(' that matches the last ')' of the text.
std::size_t MatchLastParenthesis(const std::string& text)
{
    int depth = 0;
    for (std::size_t i = text.size(); i-- > 0;) {
        if (text[i] == ')') {
            ++depth;
        } else if (text[i] == '(') {
            if (depth == 0)
                continue;
            if (--depth == 0)
                return i;
        }
    }
    return npos;
}

bool FirstPair(const std::string& text, std::size_t start, std::size_t& open, std::size_t& close, char o = '(',
               char c = ')')
{
    return FindMatchingPair(text, o, c, open, close, start) && open != kNotFound && close != kNotFound;
}

// A head that opens with a statement keyword is a statement, whatever
// parentheses follow: "if ((p) != 0)" from a statement macro is no function.
bool BeginsWithControlKeyword(const std::string& text)
{
    std::size_t n = 0;
    while (n < text.size() && IsIdent(text[n]))
        ++n;
    static constexpr std::string_view kKeywords[] = {"if",     "else",   "for",  "while", "do",
                                                     "switch", "return", "case", "goto",  "sizeof"};
    const std::string_view word(text.data(), n);
    for (const std::string_view k : kKeywords)
        if (word == k)
            return true;
    return false;
}

}  // namespace

namespace {

template <class Words>
void SplitWords(std::string_view text, Words& words)
{
    std::size_t pos = 0;
    while (pos < text.size())
        words.emplace_back(NextWord(text, pos));
    SS_TRACE("DecompositeFuncWords:tokens = " << words.size());
}

template <class Words>
void JoinWords(const Words& tokens, std::string& name)
{
    name.clear();
    bool hasPrev = false;
    std::string_view prev;
    for (const auto& t : tokens) {
        const std::string_view token(t);
        if (!name.empty()) {
            bool blank = token.empty();
            if (hasPrev) {
                const std::size_t q = prev.rfind("::");
                const std::size_t from = q == npos ? 0 : q + 2;
                if (prev.substr(from) == "operator")
                    blank = true;
            }
            if (!token.empty() && IsIdent(name.back()) && IsIdent(token.front()))
                blank = true;
            if (blank)
                name.push_back(' ');
        }
        name += token;
        prev = token;
        hasPrev = true;
    }
    const char* const white = " \t\r\n\v\f";
    const std::size_t b = name.find_first_not_of(white);
    if (b == npos) {
        name.clear();
        return;
    }
    name.erase(name.find_last_not_of(white) + 1);
    name.erase(0, b);
}

template <class Words>
bool DropModifierWords(Words& words)
{
    std::size_t kept = 0;
    bool removed = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string_view w(words[i]);
        if (w.size() > 3 && w.substr(0, 2) == "((" && w.substr(w.size() - 2) == "))" && kept > 0) {
            --kept;
            removed = true;
            continue;
        }
        if (kept != i)
            words[kept] = std::move(words[i]);
        ++kept;
    }
    words.resize(kept);
    return removed;
}

}  // namespace

std::vector<std::string> DecompositeFuncWords(const std::string& text)
{
    std::vector<std::string> words;
    words.reserve(20);
    SplitWords(text, words);
    return words;
}

bool JoinNameTokens(const std::vector<std::string>& tokens, std::string& name)
{
    JoinWords(tokens, name);
    return true;
}

std::string RemoveSpecialCodeFragments(const std::string& text)
{
    if (text.find('#') == npos)
        return text;
    std::string out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t h = text.find('#', pos);
        const std::size_t e = h == npos ? npos : text.find('!', h + 1);
        const std::size_t lt = e == npos ? npos : text.find('<', h + 1);
        if (h == npos || e == npos || lt == npos || lt > e) {
            if (h == npos || e == npos) {
                out += text.substr(pos);
                break;
            }
            out += text.substr(pos, h + 1 - pos);
            pos = h + 1;
            continue;
        }
        out += text.substr(pos, h - pos);
        const std::string name = text.substr(h + 1, lt - h - 1);
        if (!out.empty() && !name.empty() && IsIdent(out.back()) && IsIdent(name.front()))
            out.push_back(' ');
        out += name;
        if (!name.empty() && e + 1 < text.size() && IsIdent(name.back()) && IsIdent(text[e + 1]))
            out.push_back(' ');
        pos = e + 1;
    }
    return out;
}

bool RemoveModifierWords(std::vector<std::string>& words) { return DropModifierWords(words); }

std::string NormaliseFuncDeclaration(const std::string& text, std::string* lastWordOut)
{
    // Views into the text: the words live only until they are joined.
    const std::string cut = text.find('#') == npos ? std::string() : RemoveSpecialCodeFragments(text);
    const std::string& source = text.find('#') == npos ? text : cut;
    thread_local std::vector<std::string_view> words;
    words.clear();
    SplitWords(std::string_view(source), words);
    DropModifierWords(words);
    std::string joined;
    JoinWords(words, joined);
    if (lastWordOut)
        lastWordOut->assign(words.empty() ? std::string_view() : words.back());
    return joined;
}

bool RemoveExtraFuncDeclare(std::string& text)
{
    if (text.empty())
        return false;
    const std::size_t r = text.rfind(';');
    if (r == npos || r + 1 == text.size())
        return false;
    std::size_t start = 0, open = 0, close = 0;
    while (FirstPair(text, start, open, close)) {
        if (open < r && r < close) {
            text = text.substr(close + 1);
            return true;
        }
        start = close + 1;
    }
    text = text.substr(r + 1);
    SS_TRACE("RemoveExtraFuncDeclare remove before semicolon " << text);
    return true;
}

bool CheckFuncArgList(const std::string& text, std::size_t& openIndex)
{
    openIndex = text.find('(');
    if (openIndex == npos || FindOutsideLiterals(text, "(") == kNotFound)
        return false;
    const std::size_t close = text.rfind(')');
    if (close == npos)
        return false;
    if (close > openIndex) {
        const std::string arg = text.substr(openIndex + 1, close - openIndex - 1);
        if (!arg.empty()) {
            std::size_t i = (arg[0] == '+' || arg[0] == '-') ? 1 : 0;
            bool digits = i < arg.size();
            for (; i < arg.size(); ++i)
                if (!std::isdigit(static_cast<unsigned char>(arg[i])))
                    digits = false;
            if (digits) {
                errno = 0;
                const long long v = std::strtoll(arg.c_str(), nullptr, 10);
                if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX)
                    return false;
            }
        }
    }
    const std::size_t k = text.find('[');
    if (k == npos || k > openIndex)
        return true;
    static const boost::regex re("operator[^\\[]*\\[[^\\]]*\\]\\([^\\)]*\\)");
    return boost::regex_search(text, re);
}

bool CheckLambdaExpression(const std::string& text)
{
    std::string part = text;
    const std::size_t eq = text.find("=[");
    if (eq != npos)
        part = text.substr(eq + 1);
    return part.size() >= 2 && part[0] == '[' && part[1] != '[' && part.find(']') != npos;
}

bool CheckFuncPointerAndGet(const std::string& text, std::string& name, std::string& type, std::string& arg,
                            bool allowUnnamed)
{
    name.clear();
    type.clear();
    arg.clear();
    std::size_t s = text.find("(*");
    if (s == npos)
        s = text.find("(&");
    if (s == npos)
        return false;
    if (text.substr(0, s).find('(') != npos)
        return false;
    std::size_t e = s + 2;
    while (text.compare(e, 2, "(*") == 0 || text.compare(e, 2, "(&") == 0)
        e += 2;
    const std::size_t lp = text.find('(', e);
    const std::size_t rp = text.find(')', e);
    if (lp == npos || rp == npos)
        return false;
    name = text.substr(e, std::min(lp, rp) - e);
    if (name.empty() && !allowUnnamed)
        return false;
    for (char c : name)
        if (!IsIdent(c))
            return false;
    if (lp < rp) {
        std::size_t o = 0, c = 0;
        if (!FirstPair(text, e + name.size(), o, c))
            return false;
        arg = text.substr(o, c - o + 1);
    }
    type = text;
    const std::size_t at = type.find(name + arg);
    if (at != npos)
        type.erase(at, name.size() + arg.size());
    std::size_t o = 0, c = 0;
    if (!FirstPair(text, s, o, c))
        return false;
    if (c + 1 < text.size()) {
        const char next = text[c + 1];
        if (next != '(' && next != '[')
            return false;
        std::size_t o2 = 0, c2 = 0;
        if (!FirstPair(text, c + 1, o2, c2, next, next == '(' ? ')' : ']') || o2 != c + 1)
            return false;
    } else if (!allowUnnamed) {
        return false;
    }
    SS_TRACE("SourceScan::CheckFuncPointerAndGet(OUT) TRUE funcname = " << name);
    return true;
}

bool VarToArg(const std::string& statement, std::string& argList)
{
    if (statement.empty() || !IsIdent(statement[0]))
        return false;
    std::string n, t, a;
    if (CheckFuncPointerAndGet(statement, n, t, a, true)) {
        if (!argList.empty())
            argList.push_back(',');
        argList += statement;
        return true;
    }
    std::string remembered;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = statement.find(',', start);
        const std::string var = Trim(statement.substr(start, comma == npos ? npos : comma - start));
        std::vector<std::string> parts;
        std::size_t p = 0;
        while (true) {
            const std::size_t q = var.find_first_of(" *&", p);
            parts.push_back(var.substr(p, q == npos ? npos : q - p));
            if (q == npos)
                break;
            p = q + 1;
        }
        if (parts.size() >= 2 && !parts[0].empty()) {
            if (!argList.empty())
                argList.push_back(',');
            argList += var;
            remembered = var.substr(0, var.find_last_of(" *&"));
        } else {
            if (remembered.empty()) {
                SS_TRACE("VarToArg(OUT):  false 1 arg = " << argList);
                return false;
            }
            if (!argList.empty())
                argList.push_back(',');
            argList += remembered;
            if (var.empty() || (var[0] != '*' && var[0] != '&'))
                argList.push_back(' ');
            argList += var;
        }
        if (comma == npos)
            break;
        start = comma + 1;
    }
    SS_TRACE("VarToArg(OUT):  true arg = " << argList);
    return true;
}

bool CheckKandRFuncArg(const std::string& text, std::string& argList, bool& failed, std::string& declaration,
                       std::size_t& argIndex)
{
    failed = false;
    const std::size_t i = FindOutsideLiterals(text, ";");
    if (i == kNotFound)
        return false;
    if (i == 0) {
        failed = true;
        return false;
    }
    std::string head = text.substr(0, i);
    std::size_t open = npos, o = npos;
    if (text[i - 1] != ')') {
        open = MatchLastParenthesis(head);
        if (open == npos) {
            failed = true;
            return false;
        }
        // The pair's ')' is the one the backward search started from.
        int depth = 0;
        for (std::size_t k = open; k < head.size(); ++k) {
            if (head[k] == '(')
                ++depth;
            else if (head[k] == ')' && --depth == 0) {
                o = k + 1;
                break;
            }
        }
    } else {
        if (head.find('*') == npos) {
            failed = true;
            return false;
        }
        std::size_t g = MatchLastParenthesis(head);
        if (g == npos) {
            failed = true;
            return false;
        }
        head = head.substr(0, g);
        const std::size_t closeP = head.find_last_of(')');
        g = MatchLastParenthesis(head);
        if (g == npos || closeP == npos || !Trim(head.substr(closeP + 1)).empty()) {
            failed = true;
            return false;
        }
        head = head.substr(0, g);
        open = MatchLastParenthesis(head);
        if (open == npos) {
            failed = true;
            return false;
        }
        o = head.find_last_of(')') + 1;
    }
    if (o == npos) {
        failed = true;
        return false;
    }
    argIndex = open + 1;
    const std::string declarations = text.substr(o);
    std::string list;
    std::size_t start = 0;
    while (start <= declarations.size()) {
        const std::size_t semi = declarations.find(';', start);
        const std::string piece = declarations.substr(start, semi == npos ? npos : semi - start);
        if (!piece.empty() && !VarToArg(piece, list)) {
            failed = true;
            return false;
        }
        if (semi == npos)
            break;
        start = semi + 1;
    }
    argList = "(" + list + ")";
    declaration = text.substr(0, o);
    SS_TRACE("CheckKandRFuncArg(OUT) bRet = 1 " << argList);
    return true;
}

bool AnalyzeFunctionC::CheckFunctionDefineMain(std::string& text, bool& isLambda, bool& textEmptied)
{
    isLambda = false;
    textEmptied = false;
    text = Trim(text);
    if (text.empty()) {
        SS_TRACE("CheckFunctionDefine(OUT) false1");
        return false;
    }
    RemoveExtraFuncDeclare(text);
    // Most statements: without a parenthesis or bracket the text is neither a
    // head nor a lambda, and without literals or # fragments the word split
    // below only moves blanks, so every ";" part is cut and the answer is
    // known: the text empties exactly when it ends with ";".
    // A plain loop: find_first_of searches its set once per byte.
    const bool opens = std::any_of(text.begin(), text.end(),
                                   [](char c) { return c == '(' || c == '[' || c == '#' || c == '"'; });
    if (!opens) {
        // The removal may leave nothing: "(a;b)" drops its whole pair.
        if (!text.empty() && text.back() == ';') {
            text.clear();
            textEmptied = true;
        }
        SS_TRACE("CheckFunctionDefine(OUT) false : no parenthesis");
        return false;
    }
    std::string last;
    std::string decl = NormaliseFuncDeclaration(text, &last);
    if (last == "struct" || last == "class" || last == "union") {
        SS_TRACE("CheckFunctionDefine(OUT) false. last word is reserved.");
        return false;
    }
    decl = RemoveSpecialCodeFragments(decl);
    while (true) {
        const std::size_t semi = FindOutsideLiterals(decl, ";");
        if (semi == kNotFound)
            break;
        std::string args, declaration;
        bool failed = false;
        std::size_t index = 0;
        if (CheckKandRFuncArg(decl.substr(0, semi + 1), args, failed, declaration, index))
            break;
        decl.erase(0, semi + 1);
        const std::size_t own = FindOutsideLiterals(text, ";");
        if (own != kNotFound)
            text.erase(0, own + 1);
        if (text.empty()) {
            textEmptied = true;
            SS_TRACE("CheckFunctionDefine(OUT) false funcDecl is null");
            return false;
        }
    }
    if (decl.empty())
        return false;
    if (BeginsWithControlKeyword(decl)) {
        SS_TRACE("CheckFunctionDefine(OUT) false : control keyword");
        return false;
    }
    if (CheckLambdaExpression(decl)) {
        isLambda = true;
        SS_TRACE("CheckFunctionDefine(OUT) true lambda = " << decl);
        return true;
    }
    const unsigned char first = static_cast<unsigned char>(decl[0]);
    if (!((first < 0x80 && std::isalpha(first)) || first == '_' || first == '~' || first == ':')) {
        SS_TRACE("CheckFunctionDefine(OUT) false2");
        return false;
    }
    std::size_t open = 0;
    if (!CheckFuncArgList(decl, open)) {
        SS_TRACE("CheckFunctionDefine(OUT) false3");
        return false;
    }
    const std::size_t t = text.find("operator");
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '(')
            ++depth;
        else if (text[i] == ')')
            --depth;
        else if (text[i] == '=' && depth == 0) {
            if (t != npos && (i == t + 9 || i == t + 10 || i == t + 11))
                break;
            SS_TRACE("CheckFunctionDefine(OUT) false : assignment");
            return false;
        }
    }
    SS_TRACE("CheckFunctionDefine(OUT) true funcDecl = " << text);
    return true;
}

bool GetAutoType(const std::string& head, std::string& before, std::string& trailing)
{
    before = head;
    const std::size_t arrow = head.find("->");
    if (arrow == npos)
        return false;
    before = head.substr(0, arrow);
    trailing = head.substr(arrow + 2);
    if (trailing.compare(0, 9, "decltype(") == 0) {
        std::size_t o = 0, c = 0;
        if (FirstPair(trailing, 0, o, c))
            trailing = trailing.substr(0, c + 1);
    } else {
        const std::size_t w = trailing.find_first_of(" \t\r\n\v\f");
        trailing = trailing.substr(0, w);
    }
    return true;
}

bool CheckFuncPointer(const std::string& head, std::string& name, std::string& arg, std::string& type,
                      std::string* declaration)
{
    name.clear();
    arg.clear();
    type.clear();
    if (!CheckFuncPointerAndGet(head, name, type, arg, false))
        return false;
    std::string list, decl;
    bool failed = false;
    std::size_t index = 0;
    if (CheckKandRFuncArg(head, list, failed, decl, index)) {
        if (declaration)
            *declaration = decl;
        arg = list;
        const std::size_t r = type.rfind(')');
        if (r != npos)
            type = type.substr(0, r + 1);
    }
    return true;
}

bool SeparateClassName(const std::string& text, std::string& type, std::string& qualifier)
{
    const std::size_t a = text.find_last_of(" *&");
    if (a == npos)
        return false;
    type = text.substr(0, a + 1);
    qualifier = text.substr(a + 1);
    return qualifier.size() >= 2 && qualifier.compare(qualifier.size() - 2, 2, "::") == 0;
}

bool CheckFuncOperator(const std::string& head, std::string& name, std::string& arg, std::string& type)
{
    std::size_t k = 0;
    while (true) {
        k = head.find("operator", k);
        if (k == npos) {
            SS_TRACE("CheckFuncOperator(OUT) false : not operator");
            return false;
        }
        const bool before = k > 0 && IsIdent(head[k - 1]);
        const bool after = k + 8 < head.size() && IsIdent(head[k + 8]);
        if (!before && !after)
            break;
        ++k;
    }
    const std::string rest = Trim(head.substr(k + 8));
    const std::string source = rest.compare(0, 3, "()(") == 0 ? rest.substr(2) : head;
    arg.clear();
    if (!GetFuncArg(source, arg)) {
        SS_TRACE("CheckFuncOperator(OUT) false : GetFuncArg");
        return false;
    }
    type = Trim(head.substr(0, k));
    name = head.substr(k);
    const std::size_t last = name.rfind(arg);
    if (last != npos)
        name = name.substr(0, last);
    std::string t, q;
    if (SeparateClassName(type, t, q)) {
        name = q + name;
        type = t;
    }
    const std::size_t colons = type.find("::");
    if (type.empty() || (colons != npos && colons + 2 == type.size())) {
        const std::size_t op = name.find("operator");
        std::string conv = name.substr(op + 8);
        conv = Trim(conv.substr(0, conv.find('(')));
        type = conv;
        name = Trim(name.substr(0, name.find('(')));
    }
    SS_TRACE("CheckFuncOperator(OUT) funcname = " << name);
    return true;
}

bool GetFuncArg(const std::string& head, std::string& arg, std::size_t* start, std::string* declaration)
{
    if (!arg.empty())
        return true;
    std::string list, decl;
    bool failed = false;
    std::size_t index = 0;
    if (CheckKandRFuncArg(head, list, failed, decl, index)) {
        arg = list;
        if (start)
            *start = index;
        if (declaration)
            *declaration = decl;
        return true;
    }
    if (failed)
        return false;
    const std::size_t close = head.rfind(')');
    if (close == npos)
        return false;
    int depth = 0;
    for (std::size_t i = close + 1; i-- > 0;) {
        if (head[i] == ')')
            ++depth;
        else if (head[i] == '(' && --depth == 0) {
            arg = head.substr(i, close - i + 1);
            if (start)
                *start = i + 1;
            return true;
        }
    }
    return false;
}

bool GetFuncName(const std::string& head, std::string& name, std::size_t start)
{
    if (start == 0 || start > head.size())
        return false;
    std::string text = RemoveSpecialCodeFragments(Trim(head.substr(0, start - 1)));
    if (text.empty())
        return false;
    const auto matchOpen = [&](char close, char open) { return FindMatchingOpenBackward(text, close, open, 0); };
    std::size_t p = text.size();
    if (text.back() == '>') {
        const std::size_t lt = matchOpen('>', '<');
        if (lt != kNotFound)
            p = lt;
    }
    std::size_t off = npos;
    for (std::size_t i = std::min(p, text.size() - 1) + 1; i-- > 0;) {
        if (std::string(" *&>)").find(text[i]) != npos) {
            off = i;
            break;
        }
    }
    if (off != npos && text[off] == '>') {
        const std::size_t lt = matchOpen('>', '<');
        off = npos;
        if (lt != kNotFound)
            for (std::size_t i = lt + 1; i-- > 0;)
                if (text[i] == ' ' || text[i] == '*' || text[i] == '&') {
                    off = i;
                    break;
                }
    }
    if (off != npos && text[off] == ')') {
        const std::size_t lastClose = text.rfind(')');
        const std::size_t open = matchOpen(')', '(');
        if (open != kNotFound && lastClose != npos) {
            const std::string inner = text.substr(open + 1, lastClose - open - 1);
            if (inner.find(',') == npos) {
                name = Trim(inner);
                SS_TRACE("GetFuncName(OUT) () funcname = " << name);
                return true;
            }
        }
    }
    const std::string candidate = Trim(off == npos ? text : text.substr(off + 1));
    if (candidate.empty()) {
        const std::string upTo = text.substr(0, off == npos ? 0 : off + 1);
        const std::size_t open = FindMatchingOpenBackward(upTo, ')', '(', 0);
        if (open == kNotFound)
            return false;
        SS_TRACE("GetFuncName in no name. newfuncname = " << text);
        return GetFuncName(text, name, open + 1);
    }
    name = candidate;
    SS_TRACE("GetFuncName(OUT) funcname = " << name);
    return true;
}

bool GetFuncType(const std::string& head, std::string& name, std::string& arg, std::string& type,
                 std::string* declaration)
{
    std::size_t start = 0;
    if (!GetFuncArg(head, arg, &start, declaration))
        return false;
    if (!GetFuncName(head, name, start))
        return false;
    const std::size_t limit = start - 1;
    std::size_t at = head.rfind(name, limit);
    if (at == npos || name.empty())
        return false;
    type = Trim(head.substr(0, at), "( ");
    SS_TRACE("GetFuncType(OUT) type = " << type);
    return true;
}

bool IsConstructor(const std::string& className, const std::string& funcName)
{
    const std::string pure = funcName.substr(std::min(funcName.find_first_not_of('~'), funcName.size()));
    const std::size_t colon = className.rfind(':');
    std::string inner = colon == npos ? className : className.substr(colon + 1);
    inner = inner.substr(0, inner.find('<'));
    return inner == pure;
}

bool AnalyzeFuncBegin(const std::string& head, std::string& name, std::string& arg, std::string& type,
                      const std::string& removeWord, std::string& declaration)
{
    std::string work = head;
    if (!removeWord.empty()) {
        const std::size_t at = work.find(removeWord);
        if (at != npos)
            work.erase(at, removeWord.size());
    }
    std::string before, trailing;
    const bool hasTrailing = GetAutoType(work, before, trailing);
    if (hasTrailing)
        work = before;
    bool ok;
    name.clear();
    arg.clear();
    type.clear();
    if (CheckFuncPointer(work, name, arg, type, &declaration)) {
        if (hasTrailing)
            type += "->" + trailing;
        ok = true;
    } else if (CheckFuncOperator(work, name, arg, type)) {
        ok = true;
    } else {
        arg.clear();
        ok = GetFuncType(work, name, arg, type, &declaration);
    }
    if (ok && type == "auto" && hasTrailing)
        type = trailing;
    SS_TRACE("AnalyzeFuncBegin(OUT) bRet = " << ok);
    return ok;
}

bool AnalyzeFunctionC::SetFuncBeginPreProcessFull(const std::string& text, const std::string& removeWord,
                                                  std::string& funcName, std::string& funcType,
                                                  std::string& funcArg, std::string& className,
                                                  std::string& declaration)
{
    const std::string head = NormaliseFuncDeclaration(text);
    SS_TRACE("AnalyzeFunctionC::SetFuncBeginPreProcess(OUT) true preProcessedFuncDecl = " << head);
    declaration = text;
    if (!AnalyzeFuncBegin(head, funcName, funcArg, funcType, removeWord, declaration))
        return false;
    const std::size_t q = funcName.rfind("::");
    if (!className.empty()) {
        if (q != npos)
            funcName = funcName.substr(q + 2);
    } else if (q != npos) {
        className = funcName.substr(0, q);
        funcName = funcName.substr(q + 2);
    } else {
        className = CurrentScopeName();
    }
    m_lastClassName = className;
    if (IsConstructor(className, funcName))
        funcType.clear();
    return true;
}
