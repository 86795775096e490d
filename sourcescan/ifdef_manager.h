// Follows the conditional chains of one source as it is read and answers
// whether the current line is live.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ifdef_status.h"

class MacroTable;
class SourceInfoItems;

// Feed it directives in source order: SetIfdef for each one, then RemoveLastIfdefSuite after each
// #endif. Queries describe the point reached so far, so their answers change with the next
// directive.
class IfdefStatusManager {
public:
    using Predicate = std::function<bool(const IfdefStatus*)>;

    // Pass false when something else deletes the chains; the destructor then leaves them alone.
    explicit IfdefStatusManager(bool ownsChains = true) : m_bOwnsChains(ownsChains) {}
    // A copy would hold the same raw chain pointers, and both destructors would delete them.
    IfdefStatusManager(const IfdefStatusManager&) = delete;
    IfdefStatusManager& operator=(const IfdefStatusManager&) = delete;
    virtual ~IfdefStatusManager();

    void SetCSharp(bool b) { m_bCSharp = b; }

    bool SetIfdef(const std::string& directive, int32_t line, std::string& keyword, IfdefStatus*& record,
                  IfdefStatus*& previous, bool inFunction, const MacroTable* table);
    void RemoveLastIfdefSuite();
    IfdefSuite* AddIfdefSuite(IfdefStatus* record);
    void SetReturnInfo(const IfdefStatus* ended, bool atEndif, bool liveBefore);
    void SetInFunctionToCurrentIfdef();
    void ClearAllSetInFunction();

    int32_t GetCurrentStatus() const;
    bool GetEnable(bool adjust, bool* indeterminate, bool* plainNumber, bool outerOnly) const;
    bool GetEnableFromNestNum(int nest, bool* plainNumber) const;
    static bool IsEnableInIfdefSuite(const std::vector<IfdefSuite*>& chains, bool adjust, bool* indeterminate,
                                     bool* plainNumber);
    bool IsCurrentInnerIfdefSet(bool& isEndif) const;
    bool IsCurrentIfdefSetInFunctionAndDisableOrIndeterminate() const;
    struct ConditionState {
        // Starts true, so a walk in which no branch is picked reports indeterminate.
        bool indeterminate = true;
    };
    bool IsCurrentOnlyIfdefEnableInCondition(const IfdefStatus* record, const Predicate& predicate,
                                             ConditionState& state) const;
    bool IsCurrentIfdefEnableInCondition(const Predicate& predicate, bool* indeterminate) const;
    void GetCurrentLatestBranches(std::vector<IfdefStatus*>& list) const;
    bool GetIfdefAnalyzedNames(std::vector<AnalyzedParam>& list) const;
    bool GetIndeterminateCorrespondAnalyzedParams(std::vector<AnalyzedParam>& list) const;
    void GetCurrentSuiteAnalyzedParams(std::vector<AnalyzedParam>& list) const;
    bool GetIfdefSuitesWithFunction(const SourceInfoItems& items, std::vector<IfdefSuite*>& chains) const;
    int32_t GetLastIfdefType() const;

    std::size_t GetOpenSuiteCount() const { return m_ifdefSuitesCurrent.size(); }
    const std::vector<IfdefSuite*>& GetOpenSuites() const { return m_ifdefSuitesCurrent; }
    const std::vector<IfdefSuite*>& GetAllSuites() const { return m_allSuites; }
    // Can be a record outside the open chains; GetCurrentLatest looks only at the innermost open
    // one.
    IfdefStatus* GetLatestRecord() const { return m_latest; }
    // The latest record of the innermost open chain, or none.
    IfdefStatus* GetCurrentLatest() const;

    // Outermost first; the back is the chain that the next #elif, #else or #endif joins.
    std::vector<IfdefSuite*> m_ifdefSuitesCurrent;
    // Keeps chains after they close, in the order they were opened.
    std::vector<IfdefSuite*> m_allSuites;
    // Whether the branches ended so far in an outermost chain within a function each finished with
    // a return.
    bool m_bAllSetChainLastSentenceIsReturn = false;
    // Return state of the last live branch that ended; cleared when an outermost chain opens.
    bool m_bLastIfdefSentenceIsReturn = false;
    // Describes the chain most recently removed, so read it after RemoveLastIfdefSuite.
    bool m_bEnableChainAtEndif = false;
    // Not an owner: the record belongs to a chain or to m_unfiled.
    IfdefStatus* m_latest = nullptr;
    bool m_bOwnsChains;
    bool m_bCSharp = false;

private:
    bool GetCurrentEnableIfdefSuite() const;
    // A record that joined no chain; kept so that the latest record stays valid.
    std::unique_ptr<IfdefStatus> m_unfiled;
};
