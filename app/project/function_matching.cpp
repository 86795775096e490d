#include "project/function_matching.h"

#include "logging/log.h"
#include "project/check_diff.h"
#include "project/function_diff_manager.h"
#include "symlib/pecoff.h"
#include "symlib/zp_program.h"

#include <array>
#include <memory>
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
    m.matchFunction = [](CZpProgram& program, AnalyzedFunctionRecord& record) {
        thread_local std::unique_ptr<ProgramMatchTarget> target;
        thread_local const void* reader = nullptr;
        if (!target || &target->Program() != &program || reader != program.reader()) {
            target = std::make_unique<ProgramMatchTarget>(program);
            reader = program.reader();
        }
        return MatchFunctionRecord(*target, record, true, false, false);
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
