// What the class hierarchy and the UML class view ask of one build: its
// inheritance rows, the members of a class and the texts of a node. The
// views talk to this interface so that their models run without a window;
// ZpClassProgram answers it from a loaded program object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CZpProgram;
struct ZpSymNode;

struct ClassRelationRow {
    std::uint64_t classId = 0;
    std::uint64_t baseId = 0;  // 0: the class has no base
};

struct ClassMemberNode {
    std::uint64_t id = 0;
    std::uint8_t kind = 0;
};

class ClassProgram {
public:
    virtual ~ClassProgram() = default;
    virtual std::vector<ClassRelationRow> ClassRelations() = 0;
    virtual std::vector<ClassMemberNode> Members(std::uint64_t classId) = 0;
    // UTF-8; empty when the library has no name.
    virtual std::string Name(std::uint64_t id, bool skipPrefix) = 0;
    virtual std::string AttrText(std::uint64_t id) = 0;
    virtual std::string TypeText(std::uint64_t id) = 0;
    virtual std::uint64_t NameId(std::uint64_t id) = 0;
    virtual std::uint8_t Kind(std::uint64_t id) = 0;
    // The declaring source and its line; false when the library knows none.
    virtual bool DeclSource(std::uint64_t id, std::string& path, int& line) = 0;
    // Name id of the node GetSymNodeByRefId gives; false when it gives none.
    virtual bool RefNodeNameId(std::uint64_t id, std::uint64_t& nameId) = 0;
    // Compiler of the build (8: a .NET assembly, 7: the kind whose menus differ).
    virtual std::uint16_t ProgramKind() = 0;
};

// Whether a member node makes a class "have members" and gets a UML row.
// The .NET kinds always do; on other builds data members, member functions
// and static data members do too, so that an ELF class is not member-less.
bool IsClassMemberKind(std::uint8_t kind, bool dotNet);
// A member row of the member section (fields, properties, events, data
// members); the others are methods.
bool IsMemberSectionKind(std::uint8_t kind);

class ZpClassProgram : public ClassProgram {
public:
    explicit ZpClassProgram(CZpProgram& program) : m_program(program) {}
    std::vector<ClassRelationRow> ClassRelations() override;
    std::vector<ClassMemberNode> Members(std::uint64_t classId) override;
    std::string Name(std::uint64_t id, bool skipPrefix) override;
    std::string AttrText(std::uint64_t id) override;
    std::string TypeText(std::uint64_t id) override;
    std::uint64_t NameId(std::uint64_t id) override;
    std::uint8_t Kind(std::uint64_t id) override;
    bool DeclSource(std::uint64_t id, std::string& path, int& line) override;
    bool RefNodeNameId(std::uint64_t id, std::uint64_t& nameId) override;
    std::uint16_t ProgramKind() override;
    CZpProgram& Program() { return m_program; }

private:
    CZpProgram& m_program;
};
