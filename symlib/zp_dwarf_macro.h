// Macro information of DWARF (.debug_macro of the GNU extension, version 4,
// and .debug_macinfo) turned into per-source macro tables, looked up by line
// and written as the source analyser's macro file.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ByteCursor;
}

struct ZpMacro {
    std::string name;  // up to the first blank; a parameter list without blank included
    int64_t paramPos = -1;
    std::string definition;
    uint64_t firstLine = 0;
    uint64_t lastLine = 0;  // 0 while defined
};

struct ZpMacroTable {
    std::vector<ZpMacro> definitions;
    std::vector<std::string> importedUnits;
    std::vector<ZpMacroTable> includedFiles;
    uint64_t inclusionLine = 0;
    std::string path;  // empty for a primary source entry

    void Define(const std::string& text, uint64_t line);
    bool Undefine(const std::string& name);
    bool SetLastLine(const std::string& name, uint64_t line);
    void AddChild(const std::string& childPath, uint64_t line, const ZpMacroTable& table);
    bool IsEmpty() const { return definitions.empty() && importedUnits.empty() && includedFiles.empty(); }
    void Clear();
};

using ZpMacroMap = std::map<std::string, ZpMacroTable>;

// What the macro reader needs of the DWARF reader that owns the sections.
class ZpMacroDwarf {
public:
    virtual ~ZpMacroDwarf() = default;
    virtual bool IsBigEndian() const = 0;
    // The first unit whose macro attribute is that offset: its line-program
    // offset and compilation directory (empty when it has none).
    virtual bool FindUnitOfMacroOffset(uint64_t macroOffset, uint64_t& lineOffset, std::string& compDir) = 0;
    // Name and directory of a file number of the line program at lineOffset.
    virtual bool GetLineFileEntry(uint64_t lineOffset, uint64_t fileNo, std::string& name, std::string& dir) = 0;
    // Text at an offset of .debug_str; null when there is none.
    virtual const char* StrAt(uint64_t offset) = 0;
    virtual int PathCompareMode() const { return 0; }
};

std::string MakeNoSourceKey(uint64_t unitOffset);
uint64_t read_macro_offset(platform::ByteCursor& cursor, int size, bool bigEndian);

// Both return false only without a reader; damaged input stops the reading
// and keeps what was stored.
bool read_debug_macinfo(std::string_view section, ZpMacroDwarf& dwarf, ZpMacroMap& map);
bool read_debug_macro(std::string_view section, ZpMacroDwarf& dwarf, ZpMacroMap& map);
// .debug_macro when there is one, else .debug_macinfo; false when neither.
bool ZpMakeMacroInfo(const std::string_view* macro, const std::string_view* macinfo, ZpMacroDwarf& dwarf,
                     ZpMacroMap& map);

bool StoreMacroTable(const std::string& key, ZpMacroTable& table, ZpMacroMap& map, uint64_t inclusionLine,
                     const std::string& path);
const ZpMacroTable* FindChildTable(const std::string& path, const std::vector<ZpMacroTable>& tables);
ZpMacroTable* FindChildTable(const std::string& path, std::vector<ZpMacroTable>& tables);
bool FindMacroInIncludes(uint64_t line, const std::string& name, const ZpMacroTable& table, const ZpMacroMap& map,
                         ZpMacro& out);
bool ZpGetMacroInfo(const ZpMacroMap& map, const std::string& key, uint64_t line, const std::string& name,
                    ZpMacro& out);

bool WriteMacroLine(const ZpMacro& macro, std::ostream& out, std::optional<uint64_t> lineOverride);
bool WriteMacroTable(const ZpMacroTable& table, const ZpMacroMap& map, std::ostream& out,
                     std::optional<uint64_t> lineOverride);
// Never replaces a file: false when one exists at path.
bool ZpWriteMacroInfo(const ZpMacroMap& map, const std::string& key, const std::string& path);
