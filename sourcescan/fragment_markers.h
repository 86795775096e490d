// Conditional information carried into function and statement records:
// markers around head pieces of dead branches, the records' #if annotations
// and the character buffer of one return statement.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ifdef_status.h"

class IfdefStatusManager;

// Marker: "#" piece "<" directive line ">!".
void MakeSpecialCode(std::string& text, uint32_t line);
// numbers is emptied first, so it holds only this text's lines; the result is false when it stays
// empty.
bool GetSpecialCodeFragmentIndexes(const std::string& text, std::vector<uint32_t>& numbers);

// Holds the manager by reference, so the manager must outlive it, and objects of this type cannot
// be assigned.
class IfdefSpecialCode {
public:
    explicit IfdefSpecialCode(const IfdefStatusManager& manager) : m_manager(manager) {}
    virtual ~IfdefSpecialCode() = default;
    const IfdefStatusManager& m_manager;
};

// (directive line, end line of that branch)
using FragmentRange = std::pair<uint32_t, uint32_t>;

bool GetSpecialCodeFragmentRanges(const IfdefSpecialCode& code, const std::string& text,
                                  std::vector<FragmentRange>& ranges);
bool ModifyFuncSpecialCode(const IfdefSpecialCode& code, const std::string& declaration, uint32_t firstLine,
                           uint32_t lastLine, std::string& newDeclaration);
// Deletes the markers numbered in `remove` with their pieces and unwraps the others.
bool RemoveFuncSpecialCodeByFragmentIx(const std::string& text, std::string& newText,
                                       const std::vector<uint32_t>& remove);

class SourceInfoItemData {
public:
    virtual ~SourceInfoItemData() = default;

    int32_t m_number = -1;
    // MarkDisabledKind turns F, P and R into F/, P/ and R/, so a test for one of these must accept
    // both forms, as IsBareReturn does.
    std::string m_kind;
    std::string m_className;
    std::string m_name;
    std::string m_declaration;
    int32_t m_line = 0;
    int32_t m_value1 = 0;
    int32_t m_value2 = -1;
    int32_t m_value3 = -1;
    std::string m_hookName = "_Hook";
    // IsFunctionExist takes this line of a final nameless return as the function's end.
    int32_t m_secondLine = 0;
    uint8_t m_flag = 0;
    int32_t m_value4 = 0;
    int32_t m_value5 = 0;
    uint8_t m_bInIfdef = 0;
    int32_t m_value6 = 2;
    // Bit mask. Names for a type sit in m_ifdefTypeNames under the same value, but a bit can be
    // set with no names behind it.
    uint32_t m_ifdefType = 0;
    std::string m_text1;
    int32_t m_value7 = 1;
    std::set<std::string> m_set;
    int32_t m_value8 = 0;
    std::map<uint32_t, std::set<std::string>> m_ifdefTypeNames;
    uint8_t m_byte1 = 0;
    uint8_t m_byte2 = 0;
    uint8_t m_byte3 = 0;
    std::vector<AnalyzedParam> m_funcEndWarningParams;
    std::string m_text2;
};

struct InnerFunctionRecord {
    uint32_t m_ifdefType = 0;
};

// SetIfdefType annotates all alternatives of an item, whereas IsFunctionExist looks only at the
// last.
struct AlternativeItem {
    SourceInfoItemData data;
    std::vector<SourceInfoItemData> statements;
};

struct SourceInfoItem {
    SourceInfoItemData data;
    std::vector<SourceInfoItemData> statements;
    std::vector<InnerFunctionRecord> innerFunctions;
    std::vector<AlternativeItem> alternatives;
};

void AddIfdefTypeName(SourceInfoItemData& record, uint32_t type, const std::string& text);
void AddIfdefTypeNames(SourceInfoItemData& record, uint32_t type, const std::vector<AnalyzedParam>& pairs);
void MarkDisabledKind(SourceInfoItemData& record);

class SourceInfoItems {
public:
    virtual ~SourceInfoItems() = default;
    // Must run before the next item is appended, since it reaches only the last one.
    bool SetIfdefType(bool innerFunction, const std::vector<AnalyzedParam>* pairs);
    static bool IsFunctionExist(const SourceInfoItem& item, uint32_t first, uint32_t last);

    std::vector<SourceInfoItem> m_items;
};

class StatementWithDirective {
public:
    // value holds the byte of a character or the kind of a directive; for a start marker it is 0
    // and line is what counts.
    enum EntryKind : uint32_t { kStartMarker = 0, kCharacter = 1, kDirective = 2 };
    struct Entry {
        uint32_t kind = kStartMarker;
        uint32_t value = 0;
        // On a start marker, 0 for a return in a dead branch and 1 otherwise.
        uint8_t flag = 0;
        int32_t line = 0;
    };

    // The opening marker lets text be fetched even before a return keyword was replaced; its line
    // is 0.
    StatementWithDirective() { m_entries.push_back({kStartMarker, 0, 1, 0}); }
    virtual ~StatementWithDirective() = default;

    void AddChar(char c);
    void AddDirective(uint32_t kind);
    bool ReplaceReturnKeyword(int32_t line, bool dead);
    std::size_t CountChars() const;
    bool GetStatementString(std::string& text, int32_t& line);
    bool GetLastFuncName(std::string& name) const;

    std::vector<Entry> m_entries;

private:
    void RemoveDeadDirectiveSpans();
};
