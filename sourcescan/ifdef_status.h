// One conditional directive (#ifdef ... #endif) with the verdict of its
// condition, and the chain that holds the directives of one #if ... #endif.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class MacroTable;
class IfdefSuite;

enum IfdefKind : int32_t {
    kIfdefNone = 0,
    kIfdefIfdef = 1,
    kIfdefIfndef = 2,
    kIfdefIf = 3,
    kIfdefElse = 4,
    kIfdefElif = 5,
    kIfdefEndif = 6,
};

enum IfdefState : uint32_t {
    kIfdefDisable = 0,
    kIfdefEnable = 1,
    kIfdefUndefined = 2,
};

// Condition text and how it was used: 1 macro name, 2 expression, 0 other.
using AnalyzedParam = std::pair<std::string, int>;

class IfdefStatus {
public:
    // Thrown by the constructor for a line that is no conditional directive.
    enum eIfdefException { eNotConditional = 0 };

    IfdefStatus(const std::string& directive, uint32_t line, bool inFunction, const MacroTable* table,
                uint32_t initialStatus = kIfdefUndefined);
    virtual ~IfdefStatus() = default;

    static bool SetDirectiveNameAndParam(const std::string& text, int32_t& kind, std::string& param);
    bool InterpretParam(const MacroTable* table);
    bool GetIndeterminate() const;
    void GetCorrespondAnalyzeParam(std::vector<AnalyzedParam>& list) const;
    void GetAnalyzedParam(AnalyzedParam& pair) const;
    bool IsEnable() const;

    // An #else of an undecided branch is undecided; else neither Enable nor Disable.
    static bool IsIndeterminate(const IfdefStatus* status);
    // An opening directive whose condition decided nothing.
    static bool IsUndefinedCondition(const IfdefStatus* status);
    // Undefined for an #else that follows an undecided branch.
    uint32_t EffectiveStatus() const;
    // What an undecided branch counts as.
    bool UndecidedVerdict() const;

    int32_t GetType() const { return m_type; }
    const std::string& GetDirectiveText() const { return m_directiveText; }
    uint32_t GetStatus() const { return m_status; }
    uint32_t GetLine() const { return m_line; }
    bool IsInFunction() const { return m_bInFunction; }

    int32_t m_type = kIfdefNone;
    std::string m_directiveText;
    uint32_t m_status = kIfdefUndefined;
    uint32_t m_line = 0;
    int32_t m_endLine = 0;
    bool m_bPlainNumber = false;
    std::string m_param;
    std::string m_analyzedParam;
    bool m_bUnclosedFunction = false;
    IfdefStatus* m_prevIfdefStatus = nullptr;
    uint32_t m_lastSentenceIsReturn = 2;  // 2: not reported
    bool m_bInFunction = false;
    IfdefSuite* m_suite = nullptr;
};

// The directives of one chain in source order.
class IfdefSuite {
public:
    explicit IfdefSuite(bool ownsRecords = true) : m_bOwnsRecords(ownsRecords) {}
    IfdefSuite(const IfdefSuite&) = delete;
    IfdefSuite& operator=(const IfdefSuite&) = delete;
    virtual ~IfdefSuite();

    void Add(IfdefStatus* record);
    const std::vector<IfdefStatus*>& Records() const { return m_records; }
    IfdefStatus* Latest() const { return m_records.empty() ? nullptr : m_records.back(); }

    std::vector<IfdefStatus*> m_records;
    bool m_bOwnsRecords;
    // Set by the conditional-fragment handling once a statement crossed this chain.
    bool m_bStatementMark = false;
};

const char* IfdefKindLabel(int32_t kind);
const char* IfdefStateLabel(uint32_t state);
