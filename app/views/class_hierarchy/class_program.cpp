/*
 * Answers the class views' questions from a loaded program object and sorts symbol kinds into
 * members and member sections. The program's pointers to lists and texts are turned into vectors
 * and strings of our own, so a null list becomes an empty vector and a null text an empty string.
 */
#include "views/class_hierarchy/class_program.h"

#include "zp_kind.h"
#include "zp_program.h"

namespace {

constexpr std::uint8_t kDotNetMemberKinds[] = {66, 67, 68, 69, 70, 71, 73, 74, 75, 76, 79, 80, 81, 82, 83};

std::string Text(const char* t) { return t ? std::string(t) : std::string(); }

}  // namespace

// The listed kinds count in every build; dotNet only decides whether the search ends there. A data
// symbol outside the list is thus a member in a native build but not in a .NET one.
bool IsClassMemberKind(std::uint8_t kind, bool dotNet) {
    for (std::uint8_t k : kDotNetMemberKinds)
        if (k == kind) return true;
    if (dotNet) return false;
    // Base entries, enumerators and nested types fold elsewhere and stay out.
    return FoldSymbolKind(kind) == ZK_MBN || kind == ZK_MBB || IsFunctionSymbolKind(kind) || IsDataSymbolKind(kind);
}

bool IsMemberSectionKind(std::uint8_t kind) {
    if (kind == ZK_PRP || kind == ZK_EVT || kind == ZK_MBB) return true;
    return FoldSymbolKind(kind) == ZK_MBN || IsDataSymbolKind(kind);
}

std::vector<ClassRelationRow> ZpClassProgram::ClassRelations() {
    std::vector<ClassRelationRow> rows;
    if (ZpArray<Zp_ClassRelation>* list = m_program.GetDClassRelationInf())
        for (const Zp_ClassRelation& r : *list) rows.push_back({r.classId, r.baseClassId});
    return rows;
}

std::vector<ClassMemberNode> ZpClassProgram::Members(std::uint64_t classId) {
    std::vector<ClassMemberNode> out;
    if (ZpNodeList* list = m_program.GetDMembers(classId))
        for (const ZpSymNode& n : *list) out.push_back({n.m_Id, n.kind});
    return out;
}

std::string ZpClassProgram::Name(std::uint64_t id, bool skipPrefix) {
    const char* t = nullptr;
    m_program.GetNNameStr(id, t, skipPrefix);
    return Text(t);
}

std::string ZpClassProgram::AttrText(std::uint64_t id) {
    const char* t = nullptr;
    m_program.GetNAttrStr(id, t);
    return Text(t);
}

std::string ZpClassProgram::TypeText(std::uint64_t id) {
    const char* t = nullptr;
    m_program.GetNTypeStr(id, t);
    return Text(t);
}

std::uint64_t ZpClassProgram::NameId(std::uint64_t id) {
    std::uint64_t nameId = 0;
    m_program.GetNNameId(id, nameId);
    return nameId;
}

// Stays ZK_UNK if the program sets no kind.
std::uint8_t ZpClassProgram::Kind(std::uint64_t id) {
    Zp_Kind kind = ZK_UNK;
    m_program.GetNKind(id, kind);
    return kind;
}

bool ZpClassProgram::DeclSource(std::uint64_t id, std::string& path, int& line) {
    const char* file = nullptr;
    // A null or empty file name counts as no source, and path is then left untouched.
    if (!m_program.GetDeclFileAndLine(id, file, line) || !file || !*file) return false;
    path = file;
    return true;
}

bool ZpClassProgram::RefNodeNameId(std::uint64_t id, std::uint64_t& nameId) {
    ZpSymNode node;
    // nameId is written only on success, so callers must test the result.
    if (!m_program.GetSymNodeByRefId(id, node)) return false;
    nameId = node.nameId;
    return true;
}

std::uint16_t ZpClassProgram::ProgramKind() { return m_program.GetProgramKind(); }
