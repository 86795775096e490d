// Function records: opened at a function head, closed at its brace, with the
// uses of macro-file macros inside; functions that macro definitions hold.
#include <cctype>


#include "debug_stream.h"
#include "source_scan.h"

// Opens a record at a function head. False has two meanings, told apart by bExcluded: the name is
// in m_inlineAsmFunctions, or no name could be worked out. In both cases the record is already
// stored, so SetFuncEnd must still close it.
bool SourceScanExpress::SetFuncBegin(const std::string& text, const Position& begin, const Position& bodyBegin,
                                     const std::string& removeWord, const std::string& macroText,
                                     bool& bExcluded)
{
    SS_TRACE("SourceScanExpress::SetFuncBegin(IN) " << m_blockInfo.size());
    bExcluded = false;
    m_openFunctionCount += 1;
    FunctionRecord record;
    record.text = text;
    record.bodyBegin = bodyBegin;
    // SetFuncEnd finds the record by this block depth, so both calls must come at the same
    // m_blockInfo size.
    record.depth = m_blockInfo.size();
    record.macroText = macroText;
    if (IsIfdefSuiteDisabled(true, nullptr, nullptr)) {
        m_disabledFuncBegin = begin;
        record.begin = begin;
        record.disabled = true;
        record.chains = m_ifdefSaveStack.size();
    } else {
        // A begin line of 0 means the live head brings no start of its own; it takes the start of
        // the latest head met in a dead branch.
        record.begin = begin.line == 0 ? m_disabledFuncBegin : begin;
    }
    m_functionRecords.push_back(std::move(record));
    bool bRet = true;
    if (!m_inlineAsmFunctions.empty()) {
        auto* analyzer = m_analyzeFunction ? m_analyzeFunction->AsFunctionC() : nullptr;
        std::string name;
        if (!analyzer || !analyzer->SetFuncBeginPreProcess(text, removeWord, name))
            return false;
        for (const std::string& excluded : m_inlineAsmFunctions) {
            if (excluded == name) {
                bExcluded = true;
                bRet = false;
                break;
            }
        }
    }
    SS_TRACE("SourceScanExpress::SetFuncBegin(OUT) bRet = " << bRet);
    return bRet;
}

// Closes the latest open record that matches in liveness and depth. bSkip leaves both the record
// and the open count untouched; return_statement and bTagNotInserted serve the trace alone.
void SourceScanExpress::SetFuncEnd(const std::string& return_statement, const Position& end, bool bSkip,
                                   bool bTagNotInserted)
{
    SS_TRACE("SourceScanExpress::SetFuncEnd(IN) return_statement = " << return_statement
                                                                     << " bTagNotInserted = " << bTagNotInserted);
    if (bSkip) {
        SS_TRACE("SourceScanExpress::SetFuncEnd(OUT)\n");
        return;
    }
    // A brace in a branch that is not live closes only a head of such a branch.
    const bool disabled = IsIfdefSuiteDisabled(true, nullptr, nullptr);
    if (!disabled)
        m_openFunctionCount -= 1;
    for (auto it = m_functionRecords.rbegin(); it != m_functionRecords.rend(); ++it) {
        // A function that a macro use made inside this body was closed
        // at once at the same depth; the brace belongs to the body's own.
        if (it->disabled == disabled && !it->abandoned && it->depth == m_blockInfo.size() && it->end.line == 0) {
            // A nonzero end line is what marks a record as closed, so end.line must not be 0.
            it->end = end;
            break;
        }
    }
    SS_TRACE("SourceScanExpress::SetFuncEnd(OUT)\n");
}

// Gives up dead-branch heads that are still open and were opened with at least this many saved
// chains: with 2, those opened at 2 or 3 are given up and one at 1 stays open. Their records stay
// in the list, but SetFuncEnd passes over them.
void SourceScanExpress::AbandonDisabledFunctions(std::size_t chains)
{
    for (FunctionRecord& f : m_functionRecords)
        if (f.disabled && f.end.line == 0 && f.chains >= chains)
            f.abandoned = true;
}

// Besides answering, this books the use on the latest opened live function that is still open, one
// entry per call, so repeated uses stay separate. Outside a function only the answer remains.
bool SourceScanExpress::CheckMacroIdentifier(const std::string& identifier, int line)
{
    const bool defined = IsMacroDefinedAt(m_macroTable, identifier, line);
    if (defined && m_openFunctionCount > 0) {
        for (auto it = m_functionRecords.rbegin(); it != m_functionRecords.rend(); ++it) {
            if (it->end.line == 0 && !it->disabled) {
                it->macroUses.emplace_back(identifier, line);
                break;
            }
        }
    }
    return defined;
}

namespace {

bool IsWordByte(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u < 0x80 && (std::isalnum(u) || c == '_');
}

// Index of the brace that closes the one at body[0]; npos when none.
std::size_t FindClosingBrace(const std::string& body)
{
    int depth = 0;
    bool inDouble = false;
    bool inSingle = false;
    bool escaped = false;
    for (std::size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // The character behind a backslash is skipped, so \" does not end a string.
        if (escaped) {
            escaped = false;
            continue;
        }
        if (c == '\\') {
            escaped = true;
            continue;
        }
        if (c == '"') {
            // A quote inside the other kind of literal is plain text, as in '"'.
            if (!inSingle)
                inDouble = !inDouble;
            continue;
        }
        if (c == '\'') {
            if (!inDouble)
                inSingle = !inSingle;
            continue;
        }
        if (inDouble || inSingle)
            continue;
        if (c == '{') {
            ++depth;
        } else if (c == '}') {
            // body[0] is the opening brace and sets depth to 1, so 0 is reached at its partner.
            if (--depth == 0)
                return i;
        }
    }
    return std::string::npos;
}

}  // namespace

// Records the functions that a macro use brings in, with columns counted in the definition. For
// void f(){a();}void g(){} f starts at column 1, its braces are at 9 and 14, and g starts at 15.
// Each path returns false; what was found is in the records alone.
bool SourceScanExpress::ExpandMacroFunctions(const std::string& name, const std::string& argumentText,
                                             const Position& position)
{
    const int32_t first = position.line;
    const int32_t last = m_macroUseLastLine != 0 ? m_macroUseLastLine : first;
    const std::vector<MacroEntry>* entries = m_macroTable.Find(name);
    if (!entries)
        return false;
    const MacroEntry* entry = nullptr;
    for (const MacroEntry& e : *entries) {
        // The definition in force at the line of the use counts; lastLine 0 means it was not
        // ended.
        if (e.firstLine <= static_cast<uint64_t>(first) &&
            (e.lastLine == 0 || e.lastLine >= static_cast<uint64_t>(first))) {
            entry = &e;
            break;
        }
    }
    if (!entry || !entry->holdsFunctionDefinition)
        return false;
    std::string rest = entry->definition;
    int32_t offset = 1;
    while (!rest.empty()) {
        const std::size_t p = rest.find('{');
        if (p == std::string::npos)
            break;
        const std::string head = Trim(rest.substr(0, p));
        const std::string body = rest.substr(p);
        const std::size_t q = FindClosingBrace(body);
        if (q == std::string::npos)
            break;
        const int32_t pi = static_cast<int32_t>(p);
        const int32_t qi = static_cast<int32_t>(q);
        bool excluded = false;
        // The record is opened and closed within one round, with the macro checks in between, so
        // that uses in a live body land on this record.
        SetFuncBegin(head, {first, offset}, {first, offset + pi}, "", name + argumentText, excluded);
        const std::string inner = Trim(body.substr(1, q - 1));
        std::string word;
        // The extra step past the end flushes a word that closes the text.
        for (std::size_t i = 0; i <= inner.size(); ++i) {
            if (i < inner.size() && IsWordByte(inner[i])) {
                word.push_back(inner[i]);
                continue;
            }
            if (!word.empty())
                CheckMacroIdentifier(word, first);
            word.clear();
        }
        SetFuncEnd("", {last, qi + pi + offset}, false, true);
        // The next body starts after this closing brace; counting the offset
        // once more would push every later function further right.
        offset += qi + pi + 1;
        std::string after = body.substr(q + 1);
        const std::size_t kept = after.find_first_not_of(" \t\r\n\f\v");
        const std::size_t removed = kept == std::string::npos ? after.size() : kept;
        rest = after.substr(removed);
        // Skipped white space still counts, so columns keep matching the definition.
        offset += static_cast<int32_t>(removed);
    }
    return false;
}
