/*
 * Builds one chain of records per #if group and derives from them which lines are live and whether
 * branches end in a return. SetIfdef files each directive: an opener pushes a chain, while the
 * others join the innermost open one and close the branch before them. An #endif only joins its
 * chain; RemoveLastIfdefSuite must follow to take the chain off the open list. The queries read
 * the latest record of the open chains, outermost first, and differ in how they treat an undecided
 * condition.
 */
#include "ifdef_manager.h"

#include "debug_stream.h"
#include "fragment_markers.h"

IfdefStatusManager::~IfdefStatusManager()
{
    // Open chains are also in m_allSuites, so deleting through that list alone frees each chain
    // once.
    if (m_bOwnsChains)
        for (IfdefSuite* s : m_allSuites)
            delete s;
}

IfdefStatus* IfdefStatusManager::GetCurrentLatest() const
{
    return m_ifdefSuitesCurrent.empty() ? nullptr : m_ifdefSuitesCurrent.back()->Latest();
}

// With no open chain the line is live. An undecided branch counts as not live here, unlike in the
// queries that ask for its verdict.
bool IfdefStatusManager::GetCurrentEnableIfdefSuite() const
{
    for (const IfdefSuite* s : m_ifdefSuitesCurrent) {
        const IfdefStatus* latest = s->Latest();
        if (!latest || latest->EffectiveStatus() != kIfdefEnable)
            return false;
    }
    return true;
}

// Returns false when the directive cannot be parsed into a record, with the outputs untouched, or
// when #elif, #else or #endif finds no open chain. In the second case record and keyword are set
// but previous is not.
bool IfdefStatusManager::SetIfdef(const std::string& directive, int32_t line, std::string& keyword,
                                  IfdefStatus*& record, IfdefStatus*& previous, bool inFunction,
                                  const MacroTable* table)
{
    SS_TRACE("IfdefStatusManager::SetIfdef(IN) directive = " << directive << " line = " << line);
    // Must be read before the new record is filed: filing changes the chain's latest record, and
    // SetReturnInfo needs to know whether the branch now ending was live.
    const bool liveBefore = GetCurrentEnableIfdefSuite();
    std::unique_ptr<IfdefStatus> made;
    try {
        made = std::make_unique<IfdefStatus>(directive, static_cast<uint32_t>(line), inFunction, table,
                                             kIfdefUndefined);
    } catch (IfdefStatus::eIfdefException) {
        SS_TRACE("IfdefStatusManager::SetIfdef(OUT) false");
        return false;
    }
    IfdefStatus* rec = made.get();
    record = rec;
    keyword = IfdefKindLabel(rec->m_type);
    IfdefStatus* prev = nullptr;

    // Hands the record to the innermost open chain. With none open, the manager keeps it itself,
    // so that m_latest and the caller's pointer stay valid until a later directive replaces it.
    const auto fileIntoChain = [&]() -> IfdefSuite* {
        IfdefSuite* chain = AddIfdefSuite(rec);
        if (chain) {
            made.release();
            m_unfiled.reset();
        } else {
            m_unfiled = std::move(made);
        }
        m_latest = rec;
        return chain;
    };

    switch (rec->m_type) {
    case kIfdefIfdef:
    case kIfdefIfndef:
    case kIfdefIf: {
        // Starts true only for an outermost chain inside a function; SetReturnInfo can then only
        // clear it. A nested opener sets it to false.
        m_bAllSetChainLastSentenceIsReturn = inFunction && m_ifdefSuitesCurrent.empty();
        if (m_ifdefSuitesCurrent.empty())
            m_bLastIfdefSentenceIsReturn = false;
        auto* chain = new IfdefSuite(true);
        m_ifdefSuitesCurrent.push_back(chain);
        m_allSuites.push_back(chain);
        chain->Add(made.release());
        m_unfiled.reset();
        m_latest = rec;
        break;
    }
    case kIfdefElif:
    case kIfdefElse: {
        IfdefSuite* chain = fileIntoChain();
        if (!chain) {
            SS_TRACE("IfdefStatusManager::SetIfdef(OUT) false no open chain");
            return false;
        }
        const auto& recs = chain->Records();
        if (recs.size() >= 2) {
            prev = recs[recs.size() - 2];
            prev->m_endLine = line - 1;
            rec->m_prevIfdefStatus = prev;
            if (prev->m_bPlainNumber)
                rec->m_bPlainNumber = true;
        }
        // Looks at the whole chain, not just the previous branch: after an enabled #if and a
        // disabled #elif, an #else must still be disabled. The new record itself is left out.
        bool enabledBefore = false;
        for (std::size_t i = 0; i + 1 < recs.size(); ++i)
            if (recs[i]->IsEnable())
                enabledBefore = true;
        // If no earlier branch was enabled, an #elif keeps the status its own condition gave it.
        if (rec->m_type == kIfdefElif) {
            if (enabledBefore)
                rec->m_status = kIfdefDisable;
        } else if (enabledBefore) {
            rec->m_status = kIfdefDisable;
        } else if (!prev) {
            rec->m_status = kIfdefUndefined;
        } else {
            // An #else is the opposite of a decided previous branch. After an undecided one a side
            // is chosen: disabled after #ifndef, enabled after the other kinds.
            const uint32_t p = prev->EffectiveStatus();
            if (p == kIfdefEnable)
                rec->m_status = kIfdefDisable;
            else if (p == kIfdefDisable)
                rec->m_status = kIfdefEnable;
            else
                rec->m_status = prev->m_type == kIfdefIfndef ? kIfdefDisable : kIfdefEnable;
        }
        SetReturnInfo(prev, false, liveBefore);
        break;
    }
    case kIfdefEndif: {
        IfdefSuite* chain = fileIntoChain();
        if (!chain) {
            SS_TRACE("IfdefStatusManager::SetIfdef(OUT) false no open chain");
            return false;
        }
        const auto& recs = chain->Records();
        // The #endif ends on its own line, while the last branch ends on the line before it.
        if (recs.size() > 1) {
            prev = recs[recs.size() - 2];
            prev->m_endLine = line - 1;
            rec->m_endLine = line;
            rec->m_prevIfdefStatus = prev;
            SetReturnInfo(prev, true, liveBefore);
        }
        break;
    }
    default:
        break;
    }
    previous = prev;
    SS_TRACE("IfdefStatusManager::SetIfdef(OUT) true " << keyword << " " << IfdefStateLabel(rec->m_status));
    return true;
}

IfdefSuite* IfdefStatusManager::AddIfdefSuite(IfdefStatus* record)
{
    if (m_ifdefSuitesCurrent.empty())
        return nullptr;
    IfdefSuite* chain = m_ifdefSuitesCurrent.back();
    chain->Add(record);
    return chain;
}

// Folds the branch that just ended into the two return flags. In a function, #if and #else
// branches that both end in a return keep the chain flag true through #endif; one branch without a
// return clears it.
void IfdefStatusManager::SetReturnInfo(const IfdefStatus* ended, bool atEndif, bool liveBefore)
{
    if (!ended)
        return;
    const uint32_t r = ended->m_lastSentenceIsReturn;
    if (!atEndif) {
        if (r != 1)
            m_bAllSetChainLastSentenceIsReturn = false;
    } else if (ended->m_bInFunction) {
        const bool opening = ended->m_type == kIfdefIfdef || ended->m_type == kIfdefIfndef ||
                             ended->m_type == kIfdefIf;
        // An opener that runs straight into #endif has no alternative branch, so the code can pass
        // the chain without meeting its return.
        if (opening || r != 1)
            m_bAllSetChainLastSentenceIsReturn = false;
    }
    // Only a live branch may change this flag, and values other than 0 and 1 leave it as it was.
    if (liveBefore && (r == 0 || r == 1))
        m_bLastIfdefSentenceIsReturn = r == 1;
}

// Call it after SetIfdef has filed the #endif, because the last record is taken for the #endif and
// not tested as a branch. The chain stays in m_allSuites, so its records can still be searched.
void IfdefStatusManager::RemoveLastIfdefSuite()
{
    SS_TRACE("IfdefStatusManager::RemoveLastIfdefSuite(IN)");
    if (m_ifdefSuitesCurrent.empty())
        return;
    IfdefSuite* chain = m_ifdefSuitesCurrent.back();
    const auto& recs = chain->Records();
    m_bEnableChainAtEndif = false;
    for (std::size_t i = 0; i + 1 < recs.size(); ++i)
        if (recs[i]->IsEnable()) {
            m_bEnableChainAtEndif = true;
            break;
        }
    // With no branch enabled, an undecided last branch still makes the chain count as enabled.
    if (!m_bEnableChainAtEndif && recs.size() > 1 && IfdefStatus::IsUndefinedCondition(recs[recs.size() - 2]))
        m_bEnableChainAtEndif = true;
    m_ifdefSuitesCurrent.pop_back();
    SS_TRACE("IfdefStatusManager::RemoveLastIfdefSuite(OUT) m_bEnableChainAtEndif = " << m_bEnableChainAtEndif);
}

void IfdefStatusManager::SetInFunctionToCurrentIfdef()
{
    SS_TRACE("IfdefStatusManager::SetInFunctionToCurrentIfdef(IN)");
    if (IfdefStatus* latest = GetCurrentLatest())
        latest->m_bInFunction = true;
    SS_TRACE("IfdefStatusManager::SetInFunctionToCurrentIfdef(OUT)");
}

// Goes through closed chains as well as open ones.
void IfdefStatusManager::ClearAllSetInFunction()
{
    for (IfdefSuite* s : m_allSuites)
        for (IfdefStatus* r : s->Records())
            r->m_bInFunction = false;
}

// Gives the kind of directive, not its enabled state; 0 means no open chain or an empty one.
int32_t IfdefStatusManager::GetCurrentStatus() const
{
    const IfdefStatus* latest = GetCurrentLatest();
    return latest ? latest->m_type : 0;
}

// Walks inwards, and the first chain that is not enabled decides: for enabled, disabled, undecided
// the answer is false and indeterminate stays false. With no chain open the answer is false,
// except under outerOnly, which gives true for fewer than two chains. plainNumber is written only
// by the deciding chain, so the caller must initialise it.
bool IfdefStatusManager::GetEnable(bool adjust, bool* indeterminate, bool* plainNumber, bool outerOnly) const
{
    if (indeterminate)
        *indeterminate = false;
    std::size_t count = m_ifdefSuitesCurrent.size();
    if (outerOnly) {
        if (count < 2)
            return true;
        --count;
    }
    bool answer = false;
    for (std::size_t i = 0; i < count; ++i) {
        const IfdefStatus* latest = m_ifdefSuitesCurrent[i]->Latest();
        if (!latest)
            continue;
        const uint32_t status = adjust ? latest->EffectiveStatus() : latest->m_status;
        if (status == kIfdefEnable) {
            answer = true;
            continue;
        }
        if (plainNumber)
            *plainNumber = latest->m_bPlainNumber;
        if (status == kIfdefDisable)
            return false;
        if (indeterminate)
            *indeterminate = true;
        return latest->UndecidedVerdict();
    }
    return answer;
}

// nest is an index from the outermost chain, starting at 0, and an index out of range gives true.
// An undecided chain with a true verdict does not end the walk, so a disabled chain further in
// still gives false.
bool IfdefStatusManager::GetEnableFromNestNum(int nest, bool* plainNumber) const
{
    if (m_ifdefSuitesCurrent.empty() || nest < 0 || static_cast<std::size_t>(nest) >= m_ifdefSuitesCurrent.size())
        return true;
    for (std::size_t i = static_cast<std::size_t>(nest); i < m_ifdefSuitesCurrent.size(); ++i) {
        const IfdefStatus* latest = m_ifdefSuitesCurrent[i]->Latest();
        if (!latest)
            continue;
        bool live = true;
        if (latest->m_status == kIfdefDisable)
            live = false;
        else if (latest->m_status != kIfdefEnable)
            live = latest->UndecidedVerdict();
        if (!live) {
            if (plainNumber)
                *plainNumber = latest->m_bPlainNumber;
            return false;
        }
    }
    return true;
}

// Each chain overwrites the answer, so the last one decides: enabled then disabled gives false.
// When plainNumber is passed, the loop stops after the first chain and the same list gives true.
bool IfdefStatusManager::IsEnableInIfdefSuite(const std::vector<IfdefSuite*>& chains, bool adjust,
                                              bool* indeterminate, bool* plainNumber)
{
    if (indeterminate)
        *indeterminate = false;
    bool answer = false;
    for (const IfdefSuite* s : chains) {
        const IfdefStatus* latest = s->Latest();
        if (!latest) {
            answer = false;
        } else {
            const uint32_t status = adjust ? latest->EffectiveStatus() : latest->m_status;
            if (status == kIfdefEnable) {
                answer = true;
            } else if (status == kIfdefDisable) {
                answer = false;
            } else {
                answer = latest->UndecidedVerdict();
                if (indeterminate)
                    *indeterminate = true;
            }
            if (plainNumber)
                *plainNumber = latest->m_bPlainNumber;
        }
        if (plainNumber)
            break;
    }
    return answer;
}

// Tells whether the innermost branch has a decided status. With no open chain it returns false and
// sets isEndif to true.
bool IfdefStatusManager::IsCurrentInnerIfdefSet(bool& isEndif) const
{
    const IfdefStatus* latest = GetCurrentLatest();
    if (!latest) {
        isEndif = true;
        return false;
    }
    isEndif = latest->m_type == kIfdefEndif;
    // After an undecided branch, an #else carries a chosen status rather than a known one, so it
    // does not count as decided.
    if (latest->m_type == kIfdefElse && latest->m_prevIfdefStatus &&
        IfdefStatus::IsIndeterminate(latest->m_prevIfdefStatus))
        return false;
    return latest->m_status == kIfdefEnable || latest->m_status == kIfdefDisable;
}

// Replaces the list, outermost chain first. An entry is null where a chain has no record, so
// callers must test for it.
void IfdefStatusManager::GetCurrentLatestBranches(std::vector<IfdefStatus*>& list) const
{
    list.clear();
    for (const IfdefSuite* s : m_ifdefSuitesCurrent)
        list.push_back(s->Latest());
}

bool IfdefStatusManager::IsCurrentIfdefSetInFunctionAndDisableOrIndeterminate() const
{
    std::vector<IfdefStatus*> branches;
    GetCurrentLatestBranches(branches);
    bool any = false;
    for (const IfdefStatus* b : branches) {
        if (!b || !b->m_bInFunction)
            continue;
        any = true;
        const uint32_t status = b->EffectiveStatus();
        if (status == kIfdefEnable)
            continue;
        return status == kIfdefDisable;
    }
    return any;
}

bool IfdefStatusManager::IsCurrentOnlyIfdefEnableInCondition(const IfdefStatus* record,
                                                             const Predicate& predicate,
                                                             ConditionState& state) const
{
    if (!record)
        return true;
    // Testing the predicate itself comes first, because calling an empty std::function throws. A
    // record the predicate does not pick counts as enabled and leaves state unchanged.
    if (predicate && predicate(record) && !m_ifdefSuitesCurrent.empty()) {
        state.indeterminate = false;
        const uint32_t status = record->EffectiveStatus();
        if (status == kIfdefEnable)
            return true;
        if (status == kIfdefDisable)
            return false;
        state.indeterminate = true;
        return record->UndecidedVerdict();
    }
    return true;
}

// One state is shared by the whole walk, so indeterminate reflects the last branch the predicate
// picked. If it picked none, the answer is true and indeterminate keeps its initial true.
bool IfdefStatusManager::IsCurrentIfdefEnableInCondition(const Predicate& predicate, bool* indeterminate) const
{
    ConditionState state;
    std::vector<IfdefStatus*> branches;
    GetCurrentLatestBranches(branches);
    bool answer = true;
    for (const IfdefStatus* b : branches) {
        answer = IsCurrentOnlyIfdefEnableInCondition(b, predicate, state);
        if (!answer)
            break;
    }
    if (indeterminate)
        *indeterminate = state.indeterminate;
    return answer;
}

// The number paired with the name is 1 for #ifdef and #ifndef, 2 for #if and #elif, and 0
// otherwise. With no open chain the list keeps its old contents.
bool IfdefStatusManager::GetIfdefAnalyzedNames(std::vector<AnalyzedParam>& list) const
{
    if (m_ifdefSuitesCurrent.empty())
        return false;
    list.clear();
    const IfdefStatus* latest = GetCurrentLatest();
    if (!latest)
        return false;
    int kindNumber = 0;
    if (latest->m_type == kIfdefIfdef || latest->m_type == kIfdefIfndef)
        kindNumber = 1;
    else if (latest->m_type == kIfdefIf || latest->m_type == kIfdefElif)
        kindNumber = 2;
    list.emplace_back(latest->m_analyzedParam, kindNumber);
    return true;
}

bool IfdefStatusManager::GetIndeterminateCorrespondAnalyzedParams(std::vector<AnalyzedParam>& list) const
{
    // Covers the enclosing chains and leaves out the innermost. Writing i + 1 on the left avoids
    // the unsigned wrap that size() - 1 would give for an empty list. Results are appended to what
    // the list already holds.
    for (std::size_t i = 0; i + 1 < m_ifdefSuitesCurrent.size(); ++i)
        for (const IfdefStatus* r : m_ifdefSuitesCurrent[i]->Records())
            if (IfdefStatus::IsIndeterminate(r)) {
                AnalyzedParam pair{"", 0};
                r->GetAnalyzedParam(pair);
                list.push_back(pair);
            }
    return false;
}

void IfdefStatusManager::GetCurrentSuiteAnalyzedParams(std::vector<AnalyzedParam>& list) const
{
    if (m_ifdefSuitesCurrent.empty())
        return;
    list.clear();
    for (const IfdefStatus* r : m_ifdefSuitesCurrent.back()->Records()) {
        AnalyzedParam pair{"", 0};
        r->GetAnalyzedParam(pair);
        list.push_back(pair);
    }
}

// Appends chains with a function between their first and last directive. For a chain still open,
// the last directive is the latest one read so far.
bool IfdefStatusManager::GetIfdefSuitesWithFunction(const SourceInfoItems& items,
                                                    std::vector<IfdefSuite*>& chains) const
{
    for (IfdefSuite* s : m_allSuites) {
        const auto& recs = s->Records();
        if (recs.empty() || !recs.front() || !recs.back())
            continue;
        const uint32_t first = recs.front()->m_line;
        const uint32_t last = recs.back()->m_line;
        for (const SourceInfoItem& item : items.m_items)
            if (SourceInfoItems::IsFunctionExist(item, first, last)) {
                chains.push_back(s);
                // One match is enough; going on would add the chain once per function.
                break;
            }
    }
    return true;
}

// Reads the last directive filed, even if its chain is closed or it never joined one, whereas
// GetCurrentStatus sees only open chains.
int32_t IfdefStatusManager::GetLastIfdefType() const
{
    const int32_t type = m_latest ? m_latest->m_type : 0;
    SS_TRACE("IfdefStatusManager::GetLastIfdefType ifdefType =  " << type);
    return type;
}
