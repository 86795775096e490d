// Matching SourceScan's function, scope and member lines with the nodes of a
// build's symbol library, and the rewriting of C# declaration texts into the
// names the .NET reader keeps (type::member, `n for generics, .ctor, op_*).
#pragma once

#include "project/sourcescan_run.h"
#include "symlib/mpu_reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CZpProgram;

// What matching asks of one build. The .NET reader answers the lookups; an
// ELF build finds nothing by qualified name and keeps no positions, so its
// records are matched by the scan over the function list alone.
class FunctionMatchTarget {
public:
    virtual ~FunctionMatchTarget() = default;
    virtual bool FindNode(const std::string& qualifiedName, std::uint32_t kind, ZpSymNode& out) = 0;
    virtual void SetSourcePosition(std::uint64_t nodeId, std::uint64_t sourceNodeId, std::uint64_t sourceNameId,
                                   std::int32_t line, std::int32_t column, bool keepFirst) = 0;
    // The functions unique by name id, in the library's order.
    virtual const ZpArray<ZpSymNode>* Functions() = 0;
    virtual std::string NameText(std::uint64_t nameId) = 0;

    // The functions of the list by the key of their C or C++ name, and by
    // the key's last component; built from Functions() on first use.
    struct CNameIndex {
        std::unordered_map<std::string, std::vector<const ZpSymNode*>> byName, byLast;
    };
    const CNameIndex& CNames();

private:
    CNameIndex m_cNames;
    bool m_cIndexed = false;
};

// The target over a loaded build; the function list is fetched once.
class ProgramMatchTarget : public FunctionMatchTarget {
public:
    explicit ProgramMatchTarget(CZpProgram& program) : m_program(program) {}
    bool FindNode(const std::string& qualifiedName, std::uint32_t kind, ZpSymNode& out) override;
    void SetSourcePosition(std::uint64_t nodeId, std::uint64_t sourceNodeId, std::uint64_t sourceNameId,
                           std::int32_t line, std::int32_t column, bool keepFirst) override;
    const ZpArray<ZpSymNode>* Functions() override;
    std::string NameText(std::uint64_t nameId) override;
    CZpProgram& Program() const { return m_program; }

private:
    CZpProgram& m_program;
    const ZpArray<ZpSymNode>* m_functions = nullptr;
    bool m_fetched = false;
};

// The matched node's name id, or 0 (logged "Not found in symlib. [...]").
// Sets the record's node id and records the function's source position.
std::uint64_t MatchFunctionRecord(FunctionMatchTarget& target, AnalyzedFunctionRecord& record,
                                  bool constructorHandling, bool generic, bool keepFirst);
std::uint64_t MatchFunctionRecord(CZpProgram& program, AnalyzedFunctionRecord& record, bool constructorHandling,
                                  bool generic, bool keepFirst);

// The same for a record of a C or C++ source, whose text is the whole
// declaration: the function whose name has the declared name's key and whose
// parameter count agrees; a name qualified only in part (a definition inside
// a namespace block) finds the function whose name ends with it.
std::uint64_t MatchCFunctionRecord(FunctionMatchTarget& target, AnalyzedFunctionRecord& record);
std::uint64_t MatchCFunctionRecord(CZpProgram& program, AnalyzedFunctionRecord& record);

// The name a C or C++ declaration defines: the identifier, with its
// qualifiers, that stands before the parameter list, past storage classes,
// macros, result types and pointer marks ("static int (*pick(int))(int)"
// gives "pick", "A& ns::A::operator =(const A&)" "ns::A::operator="). Empty
// when there is none. params gets the text inside that parameter list.
std::string CDeclaredName(std::string_view declaration, std::string* params = nullptr);
// The key under which C and C++ names are compared: blanks and template
// arguments removed ("Cls<int>::get" and "Cls<T>::get" both "Cls::get").
std::string CNameKey(std::string_view name);
// Parameters of a parameter-list text: 0 for none or "void".
std::size_t CParameterCount(std::string_view params);

// The S and V lines of one output; false when a line had too few fields.
bool MatchScopeAndMemberLines(FunctionMatchTarget& target, std::uint64_t sourceNodeId, std::uint64_t sourceNameId,
                              std::string_view output);
bool MatchScopeAndMemberLines(CZpProgram& program, std::uint64_t sourceNodeId, std::uint64_t sourceNameId,
                              std::string_view output);

// Rewrites name in place; true when the type (or, with checkMember, the
// member) is generic. Of dotted type segments only the last one decides.
bool NormaliseGenericName(std::string& name, bool checkMember);
// List<T> -> List`1<T>; the arity counts up to the first ">".
bool InsertGenericArity(std::string& segment);
// Type::operator == -> Type::op_Equality; operators outside the table stay.
void MapOperatorName(std::string& name);
// "int a, string b" -> "(int, )": each item's text before its first blank.
void NormaliseArgumentList(std::string& args);
