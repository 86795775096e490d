#include "project/function_matching.h"

#include "logging/log.h"
#include "project/check_diff.h"
#include "project/function_diff_manager.h"
#include "symlib/pecoff.h"
#include "symlib/zp_program.h"

#include <array>
#include <cctype>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t kKindNamespace = 5;
constexpr std::uint32_t kKindClass = 6;
constexpr std::uint32_t kKindEnum = 9;
constexpr std::uint32_t kKindMethod = 66;
constexpr std::uint32_t kKindField = 68;
constexpr std::uint32_t kKindProperty = 70;
constexpr std::uint32_t kKindEvent = 71;
constexpr std::uint32_t kKindGenericClass = 78;
constexpr std::uint32_t kKindGenericMethod = 80;

constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kOperators{{
    {"+", "op_Addition"},         {"-", "op_Subtraction"},     {"*", "op_Multiply"},
    {"/", "op_Division"},         {"!", "op_LogicalNot"},      {"~", "op_OnesComplement"},
    {"++", "op_Increment"},       {"--", "op_Decrement"},      {"%", "op_Modulus"},
    {"<=", "op_LessThanOrEqual"}, {"true", "op_True"},         {"&", "op_BitwiseAnd"},
    {"|", "op_BitwiseOr"},        {"^", "op_ExclusiveOr"},     {"<<", "op_LeftShift"},
    {">>", "op_RightShift"},      {"==", "op_Equality"},       {"!=", "op_Inequality"},
    {"<", "op_LessThan"},         {">", "op_GreaterThan"},     {">=", "op_GreaterThanOrEqual"},
    {"false", "op_False"},
}};

void LogNotFound(const std::string& text) { WriteLogFormat("Not found in symlib. [%s]", text.c_str()); }

// A function of the list whose argument list agrees with count commas: no
// list, an empty one, or as many comma pieces.
bool ArgumentsFit(const std::string& name, std::size_t count) {
    const std::size_t open = name.find('('), close = name.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close <= open + 1) return true;
    return SplitAny(std::string_view(name).substr(open + 1, close - open - 1), ",").size() == count;
}

AnalyzedFunctionRecord TemporaryRecord(std::string text, std::int32_t line, std::uint64_t sourceNodeId,
                                       std::uint64_t sourceNameId) {
    AnalyzedFunctionRecord r;
    r.text = std::move(text);
    r.firstLine = r.middleLine = line;
    r.sourceNodeId = sourceNodeId;
    r.sourceNameId = sourceNameId;
    return r;
}

// The comma fields of an S or V line. A name with commas of its own (the
// argument list of a delegate, a generic type's parameters) spreads over
// several fields; the kind letter and the line are always the last two.
bool ScopeFields(const std::string& line, std::string& name, std::string& letter, std::int32_t& number) {
    std::vector<std::string> f = SplitAtChar(line, ',');
    if (f.size() < 4) return false;
    name = f[1];
    for (std::size_t i = 2; i + 2 < f.size(); ++i) name += "," + f[i];
    letter = f[f.size() - 2];
    number = FieldNumber(f.back());
    return true;
}

void PlaceNode(FunctionMatchTarget& target, const std::string& name, std::uint32_t kind, std::uint64_t sourceNodeId,
               std::uint64_t sourceNameId, std::int32_t line, bool keepFirst) {
    ZpSymNode node;
    if (target.FindNode(name, kind, node))
        target.SetSourcePosition(node.m_Id, sourceNodeId, sourceNameId, line, 0, keepFirst);
    else
        LogNotFound(name);
}

// The normalised argument list without its parentheses.
std::string BareArguments(std::string args) {
    NormaliseArgumentList(args);
    return args.substr(1, args.size() - 2);
}

bool IdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool IdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipBlanks(std::string_view t, std::size_t i) {
    while (i < t.size() && Blank(t[i])) ++i;
    return i;
}

// Keywords and attribute forms that may stand before a "(" without naming
// the function: types, qualifiers, sizeof, __attribute__, noexcept ...
bool NotAName(std::string_view w) {
    static const std::unordered_set<std::string_view> words{
        "sizeof", "alignof", "_Alignof", "alignas", "_Alignas", "decltype", "typeof", "__typeof__", "__typeof",
        "__attribute__", "__attribute", "__declspec", "asm", "__asm__", "__asm", "noexcept", "throw",
        "static_assert", "_Static_assert", "if", "while", "for", "switch", "return", "int", "char", "short",
        "long", "signed", "unsigned", "float", "double", "void", "bool", "_Bool", "const", "volatile",
        "restrict", "__restrict", "__restrict__", "auto", "register", "static", "extern", "inline", "__inline",
        "__inline__", "struct", "union", "enum", "class", "typename", "template", "virtual", "explicit"};
    return words.count(w) != 0;
}

// The position of the ">" that closes the "<" at open, or npos.
std::size_t CloseAngle(std::string_view t, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (t[i] == '<') ++depth;
        else if (t[i] == '>' && --depth == 0) return i;
        else if (t[i] == ';' || t[i] == '{' || t[i] == '}') return std::string_view::npos;
    }
    return std::string_view::npos;
}

// The position of the ")" that closes the "(" at open, or the end.
std::size_t CloseParen(std::string_view t, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < t.size(); ++i) {
        if (t[i] == '(') ++depth;
        else if (t[i] == ')' && --depth == 0) return i;
    }
    return t.size();
}

// After "operator" at i: the operator's spelling as the demangler writes it
// ("==", "()", "[]", " new[]", " bool"); i moves past it.
std::string OperatorSpelling(std::string_view t, std::size_t& i) {
    std::size_t j = SkipBlanks(t, i);
    if (j < t.size() && t[j] == '(') {
        const std::size_t k = SkipBlanks(t, j + 1);
        if (k < t.size() && t[k] == ')') {
            i = k + 1;
            return "()";
        }
        return {};
    }
    static constexpr std::string_view kSymbols = "+-*/%^&|~!=<>,[]";
    std::string op;
    if (j < t.size() && kSymbols.find(t[j]) != std::string_view::npos) {
        while (j < t.size() && (kSymbols.find(t[j]) != std::string_view::npos || Blank(t[j])))
            if (!Blank(t[j++])) op += t[j - 1];
        i = j;
        return op;
    }
    // new, delete and the conversion operators: words up to the list.
    while (j < t.size() && t[j] != '(') {
        if (Blank(t[j])) {
            if (!op.empty() && op.back() != ' ') op += ' ';
        } else {
            op += t[j];
        }
        ++j;
    }
    while (!op.empty() && op.back() == ' ') op.pop_back();
    i = j;
    return op.empty() ? op : " " + op;
}

}  // namespace

bool ProgramMatchTarget::FindNode(const std::string& qualifiedName, std::uint32_t kind, ZpSymNode& out) {
    return ZpLibraryCall([&] {
        if (auto* pe = dynamic_cast<CZpPecoff*>(m_program.reader()))
            return pe->GetNodeByQualifiedName(qualifiedName.c_str(), out, kind);
        return m_program.GetNodeByQualifiedName(qualifiedName.c_str(), out);
    });
}

void ProgramMatchTarget::SetSourcePosition(std::uint64_t nodeId, std::uint64_t sourceNodeId,
                                           std::uint64_t sourceNameId, std::int32_t line, std::int32_t column,
                                           bool keepFirst) {
    ZpLibraryCall([&] {
        if (auto* pe = dynamic_cast<CZpPecoff*>(m_program.reader()))
            pe->SetNodeSourcePosition(nodeId, sourceNodeId, sourceNameId, line, column, keepFirst);
        else
            m_program.SetNodeSourcePosition(nodeId, sourceNameId, line);
    });
}

const ZpArray<ZpSymNode>* ProgramMatchTarget::Functions() {
    if (!m_fetched) {
        m_functions = m_program.GetNFunctionsNameIdUnique(0);
        m_fetched = true;
    }
    return m_functions;
}

std::string ProgramMatchTarget::NameText(std::uint64_t nameId) {
    const char* t = CZpProgram::IdToStr(nameId);
    return t ? t : "";
}

bool InsertGenericArity(std::string& segment) {
    const std::size_t lt = segment.find('<'), gt = segment.find('>');
    if (lt == std::string::npos || gt == std::string::npos) return false;
    const std::string_view inner =
        gt > lt ? std::string_view(segment).substr(lt, gt - lt) : std::string_view();
    std::size_t n = SplitAny(inner, ",").size();
    if (n == 0) n = 1;
    segment.insert(lt, "`" + std::to_string(n));
    return true;
}

bool NormaliseGenericName(std::string& name, bool checkMember) {
    const std::size_t sep = name.find("::");
    std::string type = sep == std::string::npos ? name : name.substr(0, sep);
    std::string member = sep == std::string::npos ? std::string() : name.substr(sep);
    const bool memberGeneric = checkMember && sep != std::string::npos && InsertGenericArity(member);
    std::vector<std::string> pieces = SplitAny(type, ".");
    bool lastGeneric = false;
    if (pieces.empty()) {
        lastGeneric = InsertGenericArity(type);
    } else {
        type.clear();
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const bool g = InsertGenericArity(pieces[i]);
            if (i + 1 == pieces.size()) lastGeneric = g;
            if (i) type += '.';
            type += pieces[i];
        }
    }
    name = type + member;
    return lastGeneric || memberGeneric;
}

void MapOperatorName(std::string& name) {
    const std::size_t sep = name.find("::");
    if (sep == std::string::npos) return;
    const std::string_view after = std::string_view(name).substr(sep + 2);
    constexpr std::string_view kOperator = "operator ";
    if (after.substr(0, kOperator.size()) != kOperator) return;
    const std::string_view op = after.substr(kOperator.size());
    for (const auto& [symbol, method] : kOperators)
        if (op == symbol) {
            name = name.substr(0, sep) + "::" + std::string(method);
            return;
        }
}

void NormaliseArgumentList(std::string& args) {
    auto typeOf = [](const std::string& item) {
        std::vector<std::string> words = SplitAny(item, " ");
        return words.empty() ? item : words.front();
    };
    const std::vector<std::string> items = SplitAny(args, ",");
    if (items.empty()) {
        args = "(" + typeOf(args) + ")";
        return;
    }
    std::string out = "(";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += typeOf(items[i]);
    }
    args = out + ")";
}

std::uint64_t MatchFunctionRecord(FunctionMatchTarget& target, AnalyzedFunctionRecord& record,
                                  bool constructorHandling, bool generic, bool keepFirst) {
    const std::string& text = record.text;
    const std::size_t open = text.find('('), close = text.rfind(')');
    std::string name = open == std::string::npos ? text : text.substr(0, open);
    std::string args;
    if (open != std::string::npos && close != std::string::npos && close > open + 1)
        args = text.substr(open + 1, close - open - 1);

    if (const std::size_t blank = name.find(' '); blank != std::string::npos) {
        name = name.substr(blank + 1);
    } else if (const std::size_t sep = name.find("::"); constructorHandling && sep != std::string::npos) {
        name = name.substr(0, sep) + "::.ctor";
    }
    if (constructorHandling) generic = NormaliseGenericName(name, true);
    MapOperatorName(name);
    const std::string bare = name;

    const std::size_t count = SplitAny(args, ",").size();
    NormaliseArgumentList(args);
    ZpSymNode node;
    if (target.FindNode(name + args, generic ? kKindGenericMethod : kKindMethod, node)) {
        target.SetSourcePosition(node.m_Id, record.sourceNodeId, record.sourceNameId, record.firstLine,
                                 record.firstColumn, keepFirst);
        record.nodeId = node.m_Id;
        return node.nameId;
    }

    // A name that merely contains the bare name ("hw_init" for "init") is the
    // fallback only: a function whose own name is the bare name comes first.
    const ZpArray<ZpSymNode>* functions = target.Functions();
    const ZpSymNode* taken = nullptr;
    if (functions) {
        for (int pass = 0; pass < 2 && !taken; ++pass)
            for (const ZpSymNode& f : *functions) {
                const std::string n = target.NameText(f.nameId);
                const bool named = pass == 0 ? n.substr(0, n.find('(')) == bare : n.find(bare) != std::string::npos;
                if (named && ArgumentsFit(n, count)) {
                    taken = &f;
                    break;
                }
            }
    }
    if (!taken) {
        LogNotFound(text);
        return 0;
    }
    target.SetSourcePosition(taken->m_Id, record.sourceNodeId, record.sourceNameId, record.firstLine,
                             record.firstColumn, false);
    record.nodeId = taken->m_Id;
    return taken->nameId;
}

std::string CDeclaredName(std::string_view text, std::string* params) {
    // K&R parameter declarations and a body never hold the name.
    {
        int depth = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            if (c == '(') ++depth;
            else if (c == ')') --depth;
            else if (c == '{' || (c == ';' && depth == 0)) {
                text = text.substr(0, i);
                break;
            }
        }
    }
    struct Candidate {
        std::string name;
        std::size_t open;
        int depth;
    };
    std::vector<Candidate> found;
    std::string qualifier;
    int depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '(' || c == ')') {
            depth += c == '(' ? 1 : -1;
            qualifier.clear();
            ++i;
            continue;
        }
        if (c == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            i += 2;  // the global scope's "::"
            continue;
        }
        if (!IdentStart(c) && !(c == '~' && i + 1 < text.size() && IdentStart(text[i + 1]))) {
            if (!Blank(c)) qualifier.clear();
            ++i;
            continue;
        }
        const std::size_t start = i++;
        while (i < text.size() && IdentChar(text[i])) ++i;
        std::string word(text.substr(start, i - start));
        if (start > 0 && IdentChar(text[start - 1])) {
            qualifier.clear();
            continue;
        }
        bool isOperator = false;
        if (word == "operator") {
            const std::string op = OperatorSpelling(text, i);
            if (!op.empty()) {
                word += op;
                isOperator = true;
            }
        }
        std::size_t j = SkipBlanks(text, i);
        // Template arguments of a scope or of a specialised function.
        if (!isOperator && j < text.size() && text[j] == '<') {
            const std::size_t close = CloseAngle(text, j);
            if (close != std::string_view::npos) {
                const std::size_t after = SkipBlanks(text, close + 1);
                if (after < text.size() && (text[after] == '(' || text.substr(after, 2) == "::")) {
                    word.append(text.substr(j, close + 1 - j));
                    j = after;
                }
            }
        }
        if (text.substr(j, 2) == "::") {
            // A type keyword is no scope: "int::f" is "int ::f".
            qualifier = NotAName(word) ? std::string() : qualifier + word + "::";
            i = j + 2;
            continue;
        }
        if (j < text.size() && text[j] == '(' && (isOperator || !NotAName(word)))
            found.push_back({qualifier + word, j, depth});
        qualifier.clear();
        i = j;
    }
    if (found.empty()) return {};
    // The shallowest name before a list: a function returning a function
    // pointer has its own list inside the result type's parentheses. Of
    // several (a macro with arguments in front), the last one.
    const Candidate* best = &found.front();
    for (const Candidate& f : found)
        if (f.depth <= best->depth) best = &f;
    if (params) {
        const std::size_t close = CloseParen(text, best->open);
        *params = std::string(text.substr(best->open + 1, close > best->open ? close - best->open - 1 : 0));
    }
    return best->name;
}

std::string CNameKey(std::string_view name) {
    std::string key;
    int angle = 0;
    bool blank = false, inOperator = false;
    for (const char c : name) {
        if (Blank(c)) {
            blank = true;
            continue;
        }
        // One blank stays between two words ("operator new").
        if (blank && angle == 0 && !key.empty() && IdentChar(key.back()) && IdentChar(c)) key += ' ';
        blank = false;
        // An operator's "<" and ">" are its spelling, not template arguments.
        if (!inOperator && c == '<') ++angle;
        else if (!inOperator && c == '>' && angle > 0) --angle;
        else if (angle == 0) key += c;
        if (!inOperator && key.size() >= 8 && key.compare(key.size() - 8, 8, "operator") == 0 &&
            (key.size() == 8 || !IdentChar(key[key.size() - 9])))
            inOperator = true;
    }
    return key;
}

std::size_t CParameterCount(std::string_view params) {
    std::size_t a = SkipBlanks(params, 0), b = params.size();
    while (b > a && Blank(params[b - 1])) --b;
    const std::string_view p = params.substr(a, b - a);
    if (p.empty() || p == "void") return 0;
    std::size_t count = 1;
    int depth = 0;
    for (char c : p) {
        if (c == '(' || c == '<' || c == '[') ++depth;
        else if (c == ')' || c == '>' || c == ']') --depth;
        else if (c == ',' && depth == 0) ++count;
    }
    return count;
}

namespace {

// A C or C++ name of the library: a demangled name with its parameters, or
// a C function's bare name.
std::string LibraryCKey(const std::string& text, std::string* params) {
    if (text.find('(') != std::string::npos) {
        std::string name = CDeclaredName(text, params);
        if (!name.empty()) return CNameKey(name);
    }
    if (params) params->clear();
    return CNameKey(text);
}

std::string LastComponent(const std::string& key) {
    // The last "::" outside an operator's own spelling.
    const std::size_t op = key.find("operator");
    const std::size_t sep = key.rfind("::", op == std::string::npos ? std::string::npos : op);
    return sep == std::string::npos ? key : key.substr(sep + 2);
}

}  // namespace

const FunctionMatchTarget::CNameIndex& FunctionMatchTarget::CNames() {
    if (m_cIndexed) return m_cNames;
    m_cIndexed = true;
    if (const ZpArray<ZpSymNode>* functions = Functions())
        for (const ZpSymNode& f : *functions) {
            const std::string key = LibraryCKey(NameText(f.nameId), nullptr);
            if (key.empty()) continue;
            m_cNames.byName[key].push_back(&f);
            m_cNames.byLast[LastComponent(key)].push_back(&f);
        }
    return m_cNames;
}

std::uint64_t MatchCFunctionRecord(FunctionMatchTarget& target, AnalyzedFunctionRecord& record) {
    std::string params;
    const std::string key = CNameKey(CDeclaredName(record.text, &params));
    const std::size_t count = CParameterCount(params);
    const ZpSymNode* taken = nullptr;
    if (!key.empty()) {
        const FunctionMatchTarget::CNameIndex& index = target.CNames();
        auto fits = [&](const ZpSymNode& f, bool suffix) {
            std::string libraryParams;
            const std::string n = target.NameText(f.nameId);
            const std::string libraryKey = LibraryCKey(n, &libraryParams);
            if (suffix && (libraryKey.size() <= key.size() ||
                           libraryKey.compare(libraryKey.size() - key.size() - 2, key.size() + 2, "::" + key) != 0))
                return false;
            // A C function's name carries no list: any count fits.
            return n.find('(') == std::string::npos || CParameterCount(libraryParams) == count;
        };
        if (auto it = index.byName.find(key); it != index.byName.end())
            for (const ZpSymNode* f : it->second)
                if (fits(*f, false)) {
                    taken = f;
                    break;
                }
        // Defined inside a namespace block or its class: qualified in part.
        if (!taken)
            if (auto it = index.byLast.find(LastComponent(key)); it != index.byLast.end())
                for (const ZpSymNode* f : it->second)
                    if (fits(*f, true)) {
                        taken = f;
                        break;
                    }
    }
    if (!taken) {
        LogNotFound(record.text);
        return 0;
    }
    target.SetSourcePosition(taken->m_Id, record.sourceNodeId, record.sourceNameId, record.firstLine,
                             record.firstColumn, false);
    record.nodeId = taken->m_Id;
    return taken->nameId;
}

std::uint64_t MatchCFunctionRecord(CZpProgram& program, AnalyzedFunctionRecord& record) {
    ProgramMatchTarget target(program);
    return MatchCFunctionRecord(target, record);
}

std::uint64_t MatchFunctionRecord(CZpProgram& program, AnalyzedFunctionRecord& record, bool constructorHandling,
                                  bool generic, bool keepFirst) {
    ProgramMatchTarget target(program);
    return MatchFunctionRecord(target, record, constructorHandling, generic, keepFirst);
}

bool MatchScopeAndMemberLines(FunctionMatchTarget& target, std::uint64_t sourceNodeId, std::uint64_t sourceNameId,
                              std::string_view output) {
    bool result = true;
    for (const std::string& line : SplitAtChar(output, '\n')) {
        if (line.empty() || (line[0] != 'S' && line[0] != 'V')) continue;
        std::string name, letter;
        std::int32_t number = 0;
        if (!ScopeFields(line, name, letter, number)) {
            result = false;
            continue;
        }
        const char first = letter.empty() ? '\0' : letter[0];
        if (line[0] == 'S') {
            const bool generic = NormaliseGenericName(name, false);
            if (letter == "C") {
                AnalyzedFunctionRecord ctor = TemporaryRecord(name + "::.ctor()", number, sourceNodeId, sourceNameId);
                MatchFunctionRecord(target, ctor, false, generic, true);
            }
            std::uint32_t kind = kKindClass;
            if (first == 'C') kind = generic ? kKindGenericClass : kKindClass;
            else if (first == 'E') kind = kKindEnum;
            else if (first == 'N') kind = kKindNamespace;
            PlaceNode(target, name, kind, sourceNodeId, sourceNameId, number, first != 'C');
            continue;
        }

        std::string type;
        if (const std::size_t blank = name.find(' '); blank != std::string::npos) {
            type = name.substr(0, blank);
            name = name.substr(blank + 1);
        }
        const bool generic = NormaliseGenericName(name, false);
        const std::size_t sep = name.find("::");
        if (sep == std::string::npos) continue;
        const std::string cls = name.substr(0, sep), member = name.substr(sep + 2);
        std::vector<std::string> methods;
        std::vector<std::pair<std::uint32_t, std::string>> nodes;
        auto between = [&](char o, char c) {
            const std::size_t a = member.find(o), b = member.rfind(c);
            return a != std::string::npos && b != std::string::npos && b > a ? member.substr(a + 1, b - a - 1)
                                                                              : std::string();
        };
        switch (first) {
        case 'D': {
            const std::size_t paren = member.find('(');
            const std::string m = paren == std::string::npos ? std::string() : member.substr(0, paren);
            const std::string a = BareArguments(between('(', ')'));
            const std::string d = cls + "." + m;
            methods = {d + "::.ctor(object, (native)int)", d + "::BeginInvoke(" + a + ", System.AsyncCallback, object)",
                       d + "::EndInvoke(System.IAsyncResult)", d + "::Invoke(" + a + ")"};
            nodes = {{kKindClass, d}};
            break;
        }
        case 'E':
            methods = {cls + "::add_" + member + "(" + type + ")", cls + "::remove_" + member + "(" + type + ")"};
            nodes = {{kKindEvent, name}, {kKindField, name}};
            break;
        case 'I': {
            const std::string a = BareArguments(between('[', ']'));
            methods = {cls + "::get_Item(" + a + ")", cls + "::set_Item(" + a + ")"};
            nodes = {{kKindField, name}};
            break;
        }
        case 'P':
            methods = {cls + "::get_" + member + "()", cls + "::set_" + member + "(" + type + ")"};
            nodes = {{kKindProperty, name}, {kKindField, cls + "::<" + member + ">k__BackingField"}};
            break;
        default:
            nodes = {{kKindField, name}};
            break;
        }
        for (std::string& m : methods) {
            AnalyzedFunctionRecord r = TemporaryRecord(std::move(m), number, sourceNodeId, sourceNameId);
            MatchFunctionRecord(target, r, false, generic, false);
        }
        for (const auto& [kind, n] : nodes) PlaceNode(target, n, kind, sourceNodeId, sourceNameId, number, false);
    }
    return result;
}

bool MatchScopeAndMemberLines(CZpProgram& program, std::uint64_t sourceNodeId, std::uint64_t sourceNameId,
                              std::string_view output) {
    ProgramMatchTarget target(program);
    return MatchScopeAndMemberLines(target, sourceNodeId, sourceNameId, output);
}

void InstallFunctionMatching(FunctionDiffManager& manager) {
    FunctionMatching& m = manager.Matching();
    // Each source runs on a worker thread of its own: the function list is
    // fetched (and sorted) once per source, not once per record.
    m.matchFunction = [](CZpProgram& program, AnalyzedFunctionRecord& record, bool csharpSource) {
        thread_local std::unique_ptr<ProgramMatchTarget> target;
        thread_local const void* reader = nullptr;
        if (!target || &target->Program() != &program || reader != program.reader()) {
            target = std::make_unique<ProgramMatchTarget>(program);
            reader = program.reader();
        }
        return csharpSource ? MatchFunctionRecord(*target, record, true, false, false)
                            : MatchCFunctionRecord(*target, record);
    };
    m.matchScopes = [](CZpProgram& program, std::uint64_t sourceNode, std::uint64_t sourceName,
                       std::string_view output) {
        return MatchScopeAndMemberLines(program, sourceNode, sourceName, output);
    };
    m.checkDiff = [&manager](const AnalyzedFunctionRecord& r1, const AnalyzedFunctionRecord& r2,
                             const std::list<CommentBlock>& c1, const std::list<CommentBlock>& c2) {
        return CheckDiffOfRun(manager, r1, r2, c1, c2);
    };
}
