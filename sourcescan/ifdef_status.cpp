/*
 * Turns one directive line into a record with the verdict of its condition, then answers questions
 * about that verdict within its chain. The constructor splices and strips the text, splits it into
 * keyword and condition, and evaluates the condition against the macro table. Records link back
 * through m_prevIfdefStatus and are gathered in an IfdefSuite. The verdict queries read both, so
 * what they answer for an #else depends on that link and suite being set. An undecided record
 * still has to count as on or off, which IsEnable and UndecidedVerdict settle.
 */
#include "ifdef_status.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "analyze_utility.h"
#include "debug_stream.h"
#include "if_expression.h"
#include "macro_table.h"
#include "remove_comment.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// Optional sign and decimal digits only, within a signed 32-bit int.
bool ParsePlainNumber(const std::string& text, long& value)
{
    // The value is written on success only. Text such as "0x10", "1L" or a lone "-" is refused,
    // and InterpretParam then hands it to the expression parser.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    if (i == text.size())
        return false;
    for (std::size_t j = i; j < text.size(); ++j)
        if (!std::isdigit(static_cast<unsigned char>(text[j])))
            return false;
    // strtoll reports overflow through errno, and a successful call leaves an old value there, so
    // it is cleared first.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    value = static_cast<long>(v);
    return true;
}

// Splices continued lines as a C preprocessor does before it looks at
// comments or words: a backslash, the blanks a compiler lets pass after it,
// and the line end go. Untouched (and not copied) without a backslash.
bool JoinContinuedLines(const std::string& text, std::string& joined)
{
    // A true result means that a backslash was found, not that a line was joined; joined then
    // holds the complete text. On false joined keeps its old content, so callers go on with their
    // own string.
    std::size_t at = text.find('\\');
    if (at == std::string::npos)
        return false;
    joined.clear();
    joined.reserve(text.size());
    std::size_t from = 0;
    while (at != std::string::npos) {
        std::size_t e = at + 1;
        while (e < text.size() && (text[e] == ' ' || text[e] == '\t'))
            ++e;
        if (e < text.size() && (text[e] == '\n' || text[e] == '\r')) {
            joined.append(text, from, at - from);
            // A CR LF pair goes as one line end; otherwise the LF would remain in the text.
            if (text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n')
                ++e;
            from = e + 1;
        }
        at = text.find('\\', e);
    }
    joined.append(text, from, std::string::npos);
    return true;
}

int32_t KindOfKeyword(const std::string& keyword)
{
    static const std::pair<const char*, int32_t> kTable[] = {
        {"ifdef", kIfdefIfdef}, {"ifndef", kIfdefIfndef}, {"if", kIfdefIf},
        {"else", kIfdefElse},   {"elif", kIfdefElif},     {"endif", kIfdefEndif}};
    for (const auto& [word, kind] : kTable)
        if (keyword == word)
            return kind;
    return kIfdefNone;
}

}  // namespace

const char* IfdefKindLabel(int32_t kind)
{
    switch (kind) {
    case kIfdefIfdef: return "#ifdef";
    case kIfdefIfndef: return "#ifndef";
    case kIfdefIf: return "#if";
    case kIfdefElse: return "#else";
    case kIfdefElif: return "#elif";
    case kIfdefEndif: return "#endif";
    default: return "";
    }
}

const char* IfdefStateLabel(uint32_t state)
{
    switch (state) {
    case kIfdefDisable: return "Disable";
    case kIfdefEnable: return "Enable";
    default: return "Undefined";
    }
}

IfdefStatus::IfdefStatus(const std::string& directive, uint32_t line, bool inFunction,
                         const MacroTable* table, uint32_t initialStatus)
    : m_status(initialStatus), m_line(line), m_bInFunction(inFunction)
{
    if (!directive.empty() && directive[0] == '#') {
        std::size_t i = 1;
        while (i < directive.size() && IsBlank(directive[i]))
            ++i;
        // Only the blanks after the '#' are lost here, so "#  if A" is kept as "#if A" with its
        // comments and continued lines.
        m_directiveText = "#" + directive.substr(i);
    }
    std::string copy;
    if (!JoinContinuedLines(directive, copy))
        copy = directive;
    RemoveComment(copy);
    int32_t kind = kIfdefNone;
    std::string param;
    if (!SetDirectiveNameAndParam(copy, kind, param))
        throw eNotConditional;
    // InterpretParam reads m_type and m_param, so both are set before it runs.
    m_type = kind;
    m_param = param;
    InterpretParam(table);
}

bool IfdefStatus::SetDirectiveNameAndParam(const std::string& given, int32_t& kind, std::string& param)
{
    kind = kIfdefNone;
    param.clear();
    std::string joined;
    const std::string& text = JoinContinuedLines(given, joined) ? joined : given;
    if (text.empty() || text[0] != '#')
        return false;
    std::size_t i = 1;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    const std::string rest = text.substr(i);
    // A parenthesis ends the keyword too, so "#if(A)" gives "if" and "(A)".
    const std::size_t cut = rest.find_first_of(" \t(");
    std::string keyword = cut == std::string::npos ? rest : rest.substr(0, cut);
    if (cut != std::string::npos)
        param = rest.substr(cut);
    RemoveComment(param);
    if (!param.empty()) {
        std::string packed;
        for (char c : param)
            if (!IsBlank(c))
                packed.push_back(c);
        param = packed;
    }
    // One outer pair is dropped, and only if the first parenthesis closes at the very end: "(A)"
    // becomes "A", while "(A)&&(B)" stays because its first pair closes at index 2, not 7.
    if (param.size() > 1 && param.front() == '(' && param.back() == ')') {
        std::size_t open = 0;
        std::size_t close = 0;
        if (FindMatchingPair(param, '(', ')', open, close, 0) && open == 0 && close == param.size() - 1)
            param = param.substr(1, param.size() - 2);
    }
    RemoveComment(keyword);
    kind = KindOfKeyword(keyword);
    return kind != kIfdefNone;
}

// Returns true only for a plain number. An empty condition, an #else and an #endif leave m_status
// as it was, so the constructor's initialStatus survives for them. A null table works as an empty
// one.
bool IfdefStatus::InterpretParam(const MacroTable* table)
{
    static const MacroTable kEmpty;
    const MacroTable& macros = table ? *table : kEmpty;
    if ((m_type == kIfdefIf || m_type == kIfdefElif) && !m_param.empty()) {
        long number = 0;
        if (ParsePlainNumber(m_param, number)) {
            m_status = number != 0 ? kIfdefEnable : kIfdefDisable;
            m_bPlainNumber = true;
            m_analyzedParam = m_param;
            return true;
        }
    }
    if (!m_param.empty()) {
        if (m_type == kIfdefIfdef)
            m_status = IsMacroDefinedAt(macros, m_param, static_cast<int32_t>(m_line)) ? kIfdefEnable
                                                                                       : kIfdefDisable;
        else if (m_type == kIfdefIfndef)
            m_status = IsMacroDefinedAt(macros, m_param, static_cast<int32_t>(m_line)) ? kIfdefDisable
                                                                                       : kIfdefEnable;
        else if (m_type == kIfdefIf || m_type == kIfdefElif)
            m_status = ParseIfExpression(m_param, static_cast<int32_t>(m_line), macros) != 0
                           ? kIfdefEnable
                           : kIfdefDisable;
    }
    m_analyzedParam = m_param;
    return false;
}

// An #else asks its predecessor first, so an undecided branch makes it undecided whatever its own
// status says. A null record counts as decided.
bool IfdefStatus::IsIndeterminate(const IfdefStatus* status)
{
    if (!status)
        return false;
    if (status->m_type == kIfdefElse && status->m_prevIfdefStatus &&
        IsIndeterminate(status->m_prevIfdefStatus))
        return true;
    return status->m_status != kIfdefEnable && status->m_status != kIfdefDisable;
}

// An #elif never qualifies, even when its status is undefined.
bool IfdefStatus::IsUndefinedCondition(const IfdefStatus* status)
{
    return status &&
           (status->m_type == kIfdefIfdef || status->m_type == kIfdefIfndef || status->m_type == kIfdefIf) &&
           status->m_status >= kIfdefUndefined;
}

uint32_t IfdefStatus::EffectiveStatus() const
{
    if (m_type == kIfdefElse && m_prevIfdefStatus && IsIndeterminate(m_prevIfdefStatus))
        return kIfdefUndefined;
    return m_status;
}

bool IfdefStatus::UndecidedVerdict() const
{
    if (m_type == kIfdefIfndef)
        return true;
    if (m_type != kIfdefElse)
        return false;
    const IfdefStatus* prev = m_prevIfdefStatus;
    if (!prev)
        return false;
    // After a plain number the #else is simply the opposite: it counts as on after "#if 0" and as
    // off after "#if 1".
    if (prev->m_bPlainNumber) {
        if (prev->m_type == kIfdefElse && prev->m_prevIfdefStatus && IsIndeterminate(prev->m_prevIfdefStatus))
            return false;
        return prev->m_status == kIfdefDisable;
    }
    return prev->m_type != kIfdefIfndef;
}

bool IfdefStatus::GetIndeterminate() const
{
    if ((m_type == kIfdefElse && m_prevIfdefStatus && IsIndeterminate(m_prevIfdefStatus)) ||
        m_status == kIfdefUndefined)
        return true;
    if (!m_suite)
        return false;
    // A record with a verdict of its own still counts as undecided if nothing ahead of the chain's
    // #else was decided. The first decided record met before an #else ends the walk with false.
    for (const IfdefStatus* r : m_suite->Records()) {
        if (r->m_type == kIfdefElse)
            return true;
        if (!IsIndeterminate(r))
            return false;
    }
    return true;
}

bool IfdefStatus::IsEnable() const
{
    if (m_status == kIfdefEnable)
        return true;
    if (m_status == kIfdefDisable)
        return false;
    // For an undecided #else the branches ahead of it choose. If none was decided it counts as on,
    // except in a chain opened by #ifndef, where the #ifndef branch itself is the one taken as on.
    if (m_type == kIfdefElse && m_suite) {
        bool determinateBefore = false;
        for (const IfdefStatus* r : m_suite->Records()) {
            if (r->m_type == kIfdefElse)
                break;
            if (!IsIndeterminate(r))
                determinateBefore = true;
        }
        // front() needs a filled suite; Add guarantees that by storing the record before it sets
        // m_suite.
        if (!determinateBefore)
            return !(m_suite->Records().front()->m_type == kIfdefIfndef);
    }
    return m_type == kIfdefIfndef;
}

// With an empty condition pair is left untouched, so the caller has to preset it.
void IfdefStatus::GetAnalyzedParam(AnalyzedParam& pair) const
{
    if (m_analyzedParam.empty())
        return;
    int kindNumber = 0;
    if (m_type == kIfdefIfdef || m_type == kIfdefIfndef)
        kindNumber = 1;
    else if (m_type == kIfdefIf || m_type == kIfdefElif)
        kindNumber = 2;
    pair = {m_analyzedParam, kindNumber};
}

// Appends from this record back to the start of its links, newest first, without clearing list. A
// plain #else adds an empty text with 0.
void IfdefStatus::GetCorrespondAnalyzeParam(std::vector<AnalyzedParam>& list) const
{
    for (const IfdefStatus* r = this; r; r = r->m_prevIfdefStatus) {
        AnalyzedParam pair{"", 0};
        r->GetAnalyzedParam(pair);
        list.push_back(pair);
    }
}

IfdefSuite::~IfdefSuite()
{
    if (m_bOwnsRecords)
        for (IfdefStatus* r : m_records)
            delete r;
}

// An owning suite deletes its records, so each must come from new and be added once. A record
// points back to the suite it was added to last.
void IfdefSuite::Add(IfdefStatus* record)
{
    m_records.push_back(record);
    record->m_suite = this;
}
