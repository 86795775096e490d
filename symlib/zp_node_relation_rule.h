// Manual node relations kept as text lines; the rule set never interprets a line.
#pragma once

#include <string>
#include <vector>

class CZpProgram;

class ZpNodeRelationRule {
public:
    explicit ZpNodeRelationRule(CZpProgram* program = nullptr) : m_program(program) {}
    virtual ~ZpNodeRelationRule() = default;

    // 0 applied, 1 cancelled by the user. The new lines are consumed.
    int ApplyRules(std::vector<std::string>& lines);
    size_t GetRuleCount() const { return m_rules.size(); }
    bool GetRule(size_t index, std::string& line) const;
    void RemoveRule(size_t index);

    std::vector<std::string> m_rules;
    std::vector<std::string> m_previousRules;

private:
    CZpProgram* m_program = nullptr;
};

// The C# wording of a text: function -> method, variable -> field, and the
// class list caption; true when anything was replaced.
bool SwapCSharpWording(std::string& text);

// Texts of the string table the library uses (a stand-in until the compiled
// table of resources/ lands); an empty text for other numbers.
std::string ZpLoadString(int id);
