/*
 * Keeps, by macro name, the line ranges in which the name is defined, and answers whether it is
 * defined on a given line. Entries come from two sources: LoadMacroFile parses a file line by
 * line, and AddDirectiveSymbol turns #define and #undef directives into ranges. Both feed the same
 * MacroTable, so one name can hold several ranges, and IsMacroDefinedAt accepts the line if one of
 * them covers it. The range end 0 stands for an open range, which is why #undef must avoid storing
 * it.
 */
#include "macro_table.h"

#include <fstream>
#include <stdexcept>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>
#include <boost/tokenizer.hpp>

#include "debug_stream.h"
#include "my_errors.h"
#include "remove_comment.h"
#include "source_file.h"
#include "source_scan.h"

// A name whose entries #undef has erased keeps its key, so the result can also point to an empty
// vector.
const std::vector<MacroEntry>* MacroTable::Find(const std::string& name) const
{
    // Asked for every identifier: without a macro file, spare the hashing.
    if (m_entries.empty())
        return nullptr;
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second;
}

std::vector<MacroEntry>* MacroTable::Find(const std::string& name)
{
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : &it->second;
}

// Counts entries, not names: a name with two ranges adds 2.
std::size_t MacroTable::size() const
{
    std::size_t n = 0;
    for (const auto& [name, entries] : m_entries)
        n += entries.size();
    return n;
}

namespace {

// strtoull rules: leading blanks and a sign accepted, text after the digits ignored.
bool ToLineNumber(const std::string& field, uint64_t& value)
{
    // stoull reports missing digits and overflow by exceptions; both turn into false and leave
    // value as it was. "12abc" gives 12, "abc" fails.
    try {
        value = std::stoull(field, nullptr, 10);
        return true;
    } catch (const std::invalid_argument&) {
        return false;
    } catch (const std::out_of_range&) {
        return false;
    }
}

}  // namespace

// The line X,"a,b",3,0 gives name X, definition a,b and the range 3 to 0. On false, name and entry
// may already be partly filled, so the caller must drop them.
bool ParseMacroLine(const std::string& line, std::string& name, MacroEntry& entry)
{
    using Separator = boost::escaped_list_separator<char>;
    int count = 0;
    try {
        boost::tokenizer<Separator> fields(line, Separator('\\', ',', '"'));
        for (const std::string& field : fields) {
            ++count;
            if (count == 1) {
                name = field;
            } else if (count == 2) {
                entry.definition = field;
            } else if (count == 3) {
                if (!ToLineNumber(field, entry.firstLine))
                    return false;
            } else if (count == 4) {
                if (!ToLineNumber(field, entry.lastLine))
                    return false;
            }
        }
    } catch (const boost::escaped_list_error&) {
        // Quarrin never writes such an escape; the line is skipped like any invalid one.
        return false;
    }
    // Fewer or more than four fields reject the line, while an empty definition is accepted.
    return count == 4 && !name.empty();
}

bool LoadMacroFile(MacroTable& table, const std::string& fileName, SourceScanC* analyzer)
{
    std::ifstream in(fileName, std::ios::binary);
    // Opening a folder for reading can succeed on Linux, so it is refused by its own test.
    if (!in.is_open() || IsDirectoryPath(fileName)) {
        MyException e;
        e.SetError(82, 1, fileName.c_str());
        throw e;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Binary mode leaves the CR of a CR LF line end in place, where it would become part of
        // the last field.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Fresh for each line, so that fields of a half-parsed line cannot leak into the next
        // entry.
        std::string name;
        MacroEntry entry;
        if (!ParseMacroLine(line, name, entry)) {
            SS_TRACE("LoadMacroFile skipped line: " << line);
            continue;
        }
        // The text before the first brace is tested as a function head: "int f(void) { return 1;
        // }" is tested as "int f(void) ". Without an analyzer the flag stays false.
        const std::size_t brace = entry.definition.find('{');
        if (brace != std::string::npos && analyzer) {
            bool flag1 = false;
            bool flag2 = false;
            std::string head = entry.definition.substr(0, brace);
            entry.holdsFunctionDefinition = analyzer->IsFunctionDefineText(head, flag1, flag2);
        }
        table.Add(name, entry);
    }
    return true;
}

bool IsMacroDefinedAt(const MacroTable& table, const std::string& name, int32_t line)
{
    const std::vector<MacroEntry>* entries = table.Find(name);
    if (!entries)
        return false;
    const uint64_t at = static_cast<uint64_t>(static_cast<int64_t>(line));
    for (const MacroEntry& e : *entries)
        if (e.firstLine <= at && (e.lastLine == 0 || at <= e.lastLine))
            return true;
    return false;
}

bool AddDirectiveSymbol(MacroTable& table, const std::string& directive, int32_t line)
{
    if (directive.empty() || directive[0] != '#')
        return false;
    std::string text = directive.substr(1);
    // Runs before the split, so that a comment glued to the symbol does not become part of its
    // name.
    RemoveComment(text);
    std::vector<std::string> pieces;
    boost::algorithm::split(pieces, text, boost::algorithm::is_any_of(" \t"),
                            boost::algorithm::token_compress_on);
    // A blank after # or at the end yields an empty piece: "#  define X" splits into "", "define"
    // and "X". Dropping the empty ones keeps the keyword at index 0.
    std::vector<std::string> words;
    for (std::string& p : pieces)
        if (!p.empty())
            words.push_back(std::move(p));
    if (words.size() < 2)
        return false;
    const std::string& keyword = words[0];
    const std::string& symbol = words[1];
    if (keyword == "define") {
        MacroEntry entry;
        // Words after the symbol are ignored; the definition is the same for each directive.
        entry.definition = "1";
        entry.firstLine = static_cast<uint64_t>(static_cast<int64_t>(line));
        entry.lastLine = 0;
        entry.holdsFunctionDefinition = false;
        entry.addedByDirective = true;
        table.Add(symbol, entry);
        return true;
    }
    if (keyword == "undef") {
        // Ends, on the line before, the entries that #define directives opened.
        std::vector<MacroEntry>* entries = table.Find(symbol);
        if (!entries)
            return false;
        const int64_t end = static_cast<int64_t>(line) - 1;
        auto closes = [](const MacroEntry& e) { return e.addedByDirective && e.lastLine == 0; };
        std::erase_if(*entries, [&](const MacroEntry& e) {
            return closes(e) && (end < 1 || static_cast<uint64_t>(end) < e.firstLine);
        });
        for (MacroEntry& e : *entries)
            if (closes(e))
                e.lastLine = static_cast<uint64_t>(end);
    }
    return false;
}
