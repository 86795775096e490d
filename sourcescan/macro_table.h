// Macro table of one run: filled from the -macro file, and in C# mode from
// #define and #undef directives.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class SourceScanC;

struct MacroEntry {
    std::string definition;
    uint64_t firstLine = 0;
    uint64_t lastLine = 0;  // 0: defined to the end of the file
    bool holdsFunctionDefinition = false;
    // Set for entries that #define added, so that #undef ends only those.
    bool addedByDirective = false;
};

// Multimap from name to entries. The standard multimap does not promise the
// order of equal keys, so each name holds its entries in the order added.
class MacroTable {
public:
    void Add(const std::string& name, const MacroEntry& entry) { m_entries[name].push_back(entry); }
    // All entries of the name in their order; null when it has none.
    const std::vector<MacroEntry>* Find(const std::string& name) const;
    std::vector<MacroEntry>* Find(const std::string& name);
    std::size_t size() const;
    bool empty() const { return m_entries.empty(); }

private:
    std::unordered_map<std::string, std::vector<MacroEntry>> m_entries;
};

// Throws MyException 82 with the file name when it cannot be opened.
bool LoadMacroFile(MacroTable& table, const std::string& fileName, SourceScanC* analyzer);

// Splits one macro-file line into name, definition and the two line numbers;
// false for a line that makes no entry.
bool ParseMacroLine(const std::string& line, std::string& name, MacroEntry& entry);

bool IsMacroDefinedAt(const MacroTable& table, const std::string& name, int32_t line);

// The C# directive recorder: true when an entry was added.
bool AddDirectiveSymbol(MacroTable& table, const std::string& directive, int32_t line);
