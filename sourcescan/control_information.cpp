/*
 * Keeps a list of records for the beginnings and ends of control blocks and links them to their
 * parent, their counterpart and their neighbours in a chain. A begin record gets its condition,
 * split into operands, and its parent from the records already present; an end record closes the
 * innermost block that is still open. The records must arrive in source order, since the searches
 * run backwards from the newest one. The list owns the records through unique pointers, so the raw
 * links between them stay valid while it grows.
 */
#include "control_information.h"

#include <algorithm>

#include "analyze_function.h"
#include "analyze_utility.h"
#include "debug_stream.h"
#include "source_scan.h"

namespace {

// A begin record without a block does not count as open, so it neither becomes a parent nor is
// closed by an end record.
bool IsOpenBegin(const ControlBlockData& r) { return r.bHaveBlock && !r.bEnd && !r.pPair; }

// The text inside the first balanced parenthesis pair; the whole text without one.
std::string Condition(const std::string& parameter)
{
    std::size_t open = 0, close = 0;
    if (FindMatchingPair(parameter, '(', ')', open, close, 0) && open != kNotFound && close != kNotFound)
        return parameter.substr(open + 1, close - open - 1);
    return parameter;
}

// Splits at separator pairs outside quotes and parentheses and keeps the separators, so operands
// stand at even indexes and separators at odd ones. If "&&" is such a pair, "a&&(b&&c)" gives "a",
// "&&" and "(b&&c)".
std::vector<std::string> Tokenize(const std::string& text)
{
    std::vector<std::string> tokens;
    if (text.empty())
        return tokens;
    // A token is the run of bytes since the last separator pair.
    std::size_t start = 0;
    bool dq = false, sq = false, escaped = false;
    int depth = 0;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!dq && !sq && depth == 0 && i + 1 < text.size() && IsSeparatorPair(c, text[i + 1])) {
            tokens.push_back(text.substr(start, i - start));
            tokens.push_back(text.substr(i, 2));
            escaped = false;
            i += 2;
            start = i;
            continue;
        }
        if (escaped) {
            escaped = false;
        } else if (c == '"' && !sq) {
            dq = !dq;
        } else if (c == '\'' && !dq) {
            sq = !sq;
        } else if (c == '\\') {
            escaped = true;
        } else if (!dq && !sq) {
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
        }
        ++i;
    }
    tokens.push_back(text.substr(start));
    return tokens;
}

// Finds the first '=' if it is an assignment outside parentheses. In "a<=1" a single '<' stands
// before it, so it is a comparison; in "a<<=1" the doubled '<' makes it a compound assignment, and
// 3 is returned.
std::size_t AssignmentAt(const std::string& e)
{
    const std::size_t p = FindOutsideLiterals(e, "=");
    if (p == kNotFound)
        return kNotFound;
    if (p + 1 < e.size() && e[p + 1] == '=')
        return kNotFound;
    if (p > 0) {
        const char b = e[p - 1];
        const bool doubled = p > 1 && (b == '<' || b == '>') && e[p - 2] == b;
        if ((b == '<' || b == '>' || b == '!' || b == '=') && !doubled)
            return kNotFound;
    }
    std::size_t start = 0, open = 0, close = 0;
    while (FindMatchingPair(e, '(', ')', open, close, start) && open != kNotFound && close != kNotFound) {
        if (open < p && p < close)
            return kNotFound;
        start = close + 1;
    }
    return p;
}

}  // namespace

// Without an owner the code counts as enabled and the condition as decided.
bool ControlInformation::DisabledNow(bool& indeterminate) const
{
    indeterminate = false;
    return m_owner ? m_owner->IsIfdefSuiteDisabled(true, nullptr, &indeterminate) : false;
}

void ControlInformation::DecomposeParameter(const std::string& text, std::vector<Element>& list, uint8_t flag)
{
    for (const std::string& token : Tokenize(text)) {
        // The last ')' must match the first '(', so "(a)" is unwrapped and "(a)+(b)" is not.
        // Unwrapped elements carry flag 1.
        if (!token.empty() && token.front() == '(' &&
            FindMatchingOpenBackward(token, ')', '(', 0) == 0 && token.back() == ')')
            DecomposeParameter(token.substr(1, token.size() - 2), list, 1);
        else
            list.push_back({token, flag});
    }
    // In a condition of several parts the target of an assignment is cut off: "p=q" becomes "q". A
    // condition with a single part keeps its text, and so do parts that came out of parentheses.
    if (list.size() > 1) {
        for (Element& e : list) {
            if (e.flag != 0)
                continue;
            const std::size_t p = AssignmentAt(e.text);
            if (p != kNotFound) {
                e.text.erase(0, p + 1);
                SS_TRACE("DecomposeParameter erased p = " << e.text);
            }
        }
    }
}

// For "i=0;i<n;++i" the semicolons are at 3 and 7, which gives "i<n". With fewer than two
// semicolons the result is empty.
std::string ControlInformation::GetForConditionParameter(const std::string& parameter)
{
    std::size_t first = 0, second = 0;
    if (!FindWordOutsideLiterals(parameter, ";", 0, first) ||
        !FindWordOutsideLiterals(parameter, ";", first + 1, second))
        return "";
    return parameter.substr(first + 1, second - first - 1);
}

bool ControlInformation::JoinNameTokens(const std::vector<std::string>& tokens, std::string& name)
{
    // The leading "::" selects the free function; without it the method would call itself.
    return ::JoinNameTokens(tokens, name);
}

void ControlInformation::Decompose(ControlBlockData& r)
{
    r.decomposedParameter.clear();
    if (!((r.type >= 1 && r.type <= 5) || r.type == 11))
        return;
    std::vector<Element> list;
    DecomposeParameter(r.type == 5 ? GetForConditionParameter(r.parameter) : r.parameter, list, 0);
    for (std::size_t i = 0; i < list.size(); ++i) {
        r.decomposedParameter.push_back(list[i].text);
        const std::pair<std::string, std::string> operand{list[i].text, ""};
        // Even indexes hold the operands. This also holds after nested parentheses, since each
        // unwrapped part adds an odd number of tokens. Duplicates are skipped, and operands that
        // were already in the record stay.
        if (i % 2 == 0 && std::find(r.conditionOperands.begin(), r.conditionOperands.end(), operand) ==
                              r.conditionOperands.end())
            r.conditionOperands.push_back(operand);
    }
}

ControlBlockData* ControlInformation::MakeBegin(int type, const std::string& parameter, int32_t beginLineNo,
                                                int32_t endLineNo, bool bHaveBlock, bool bInFunction)
{
    auto r = std::make_unique<ControlBlockData>();
    r->type = type;
    r->beginLineNo = beginLineNo;
    r->endLineNo = endLineNo;
    r->parameter = Condition(parameter);
    r->bHaveBlock = bHaveBlock ? 1 : 0;
    r->bInFunction = bInFunction ? 1 : 0;
    bool indeterminate = false;
    r->bEnable = DisabledNow(indeterminate) ? 0 : 1;
    r->ifdefWarning = indeterminate ? 32 : 0;
    Decompose(*r);
    // The parent is looked up before the new record joins the list, so that it cannot find itself.
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        if (IsOpenBegin(**it)) {
            r->pParent = it->get();
            break;
        }
    m_records.push_back(std::move(r));
    return m_records.back().get();
}

void ControlInformation::AddBeginBlockControl(int type, const std::string& parameter, int32_t beginLineNo,
                                              int32_t endLineNo, bool bHaveBlock, bool bInFunction)
{
    SS_TRACE("AddBeginBlockControl(IN) type = " << type << " parameter = " << parameter);
    ControlBlockData* r = MakeBegin(type, parameter, beginLineNo, endLineNo, bHaveBlock, bInFunction);
    if (type == 2 || type == 3 || type == 7) {
        SetPrevNext(m_records.size() - 1, type != 7);
        if (type != 7 && r->pPrev) {
            // A chained record takes over the operands of its predecessor, followed by its own new
            // ones: a, b and then b, c give a, b, c. It also gets the predecessor's parent, as
            // both stand at the same level.
            std::vector<std::pair<std::string, std::string>> merged = r->pPrev->conditionOperands;
            for (const auto& p : r->conditionOperands)
                if (std::find(merged.begin(), merged.end(), p) == merged.end())
                    merged.push_back(p);
            r->conditionOperands = std::move(merged);
            r->pParent = r->pPrev->pParent;
        }
    }
    SS_TRACE("AddBeginBlockControl(OUT) records = " << m_records.size());
}

void ControlInformation::SetPrevNext(std::size_t position, bool ifSearch)
{
    ControlBlockData* fresh = m_records[position].get();
    std::size_t from = position;
    // Each round looks for a candidate further back. If the one found already has a successor, the
    // search resumes in front of it, so a record is not given two successors.
    while (true) {
        std::size_t found = 0;  // position right after the candidate; 0 none
        std::size_t i = from;
        while (i > 0) {
            ControlBlockData* r = m_records[i - 1].get();
            if (ifSearch) {
                if (r->bEnd && r->pPair) {
                    if (r->pPair->type == 1 || r->pPair->type == 2) {
                        const auto at = std::find_if(m_records.begin(), m_records.end(),
                                                     [&](const auto& p) { return p.get() == r->pPair; });
                        found = static_cast<std::size_t>(at - m_records.begin()) + 1;
                        break;
                    }
                    const auto at = std::find_if(m_records.begin(), m_records.end(),
                                                 [&](const auto& p) { return p.get() == r->pPair; });
                    // Jumps to the begin of a closed block of another type, so that nothing inside
                    // that block can be taken as the predecessor.
                    i = static_cast<std::size_t>(at - m_records.begin());
                    continue;
                }
                if (!r->bEnd && (r->type == 1 || r->type == 2)) {
                    found = i;
                    break;
                }
            } else if (!r->bEnd && (r->type == 6 || r->type == 7)) {
                found = i;
                break;
            }
            --i;
        }
        if (found == 0)
            return;
        ControlBlockData* candidate = m_records[found - 1].get();
        if (candidate->pNext) {
            from = found - 1;
            if (from == 0)
                return;
            continue;
        }
        candidate->pNext = fresh;
        fresh->pPrev = candidate;
        return;
    }
}

ControlBlockData* ControlInformation::AddEndBlockControl(const std::string& parameter, int32_t lineNo,
                                                         bool bInFunction)
{
    ControlBlockData* begin = nullptr;
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        if (IsOpenBegin(**it)) {
            begin = it->get();
            break;
        }
    if (!begin) {
        SS_TRACE("AddEndBlockControl(OUT) false GetLastBeginBlockNoRelationData");
        return nullptr;
    }
    bool indeterminate = false;
    const bool disabled = DisabledNow(indeterminate);
    if (indeterminate)
        begin->ifdefWarning = 32;
    // An end in a disabled branch must not close a block that began in enabled code; the block
    // stays open for a later end.
    if (disabled && begin->bEnable)
        return nullptr;
    auto r = std::make_unique<ControlBlockData>();
    r->type = begin->type;
    r->beginLineNo = r->endLineNo = lineNo;
    r->parameter = parameter;
    r->bEnd = 1;
    r->pPair = begin;
    r->bEnable = disabled ? 0 : 1;
    r->bInFunction = bInFunction ? 1 : 0;
    begin->pPair = r.get();
    if (begin->type == 8)
        begin->bNoDefault = 1;
    m_records.push_back(std::move(r));
    return m_records.back().get();
}

// Ends a type 11 record that is still unpaired. If `AddEndBlockControl` has already paired it,
// nothing is added here, and the condition reaches its end record through `UpdateEndBlockControl`.
// The result is true in both cases.
bool ControlInformation::WhileSemicolon(const std::string& parameter, int32_t beginLineNo, int32_t endLineNo,
                                        bool bInFunction)
{
    ControlBlockData* doRecord = nullptr;
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        if ((*it)->type == 11 && !(*it)->bEnd && !(*it)->pPair) {
            doRecord = it->get();
            break;
        }
    if (doRecord) {
        ControlBlockData* r = MakeBegin(11, parameter, beginLineNo, endLineNo, false, bInFunction);
        r->bEnd = 1;
        r->pPair = doRecord;
        doRecord->pPair = r;
    }
    return true;
}

bool ControlInformation::UpdateEndBlockControl(const std::string& parameter, int32_t afterLineNo, bool bInFunction)
{
    if (m_records.empty())
        return false;
    // Picks the newest end record of type 11, so the call has to come before another such block
    // ends. The condition is split again because the parameter has been replaced.
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        if ((*it)->type == 11 && (*it)->bEnd) {
            ControlBlockData& r = **it;
            r.parameter = Condition(parameter);
            r.endLineNo = afterLineNo;
            r.bInFunction = bInFunction ? 1 : 0;
            Decompose(r);
            return true;
        }
    return false;
}
