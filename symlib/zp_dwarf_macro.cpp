/*
 * Turns the macro records of a .debug_macro or .debug_macinfo section into a map from source path
 * to macro table, answers lookups by line and name, and writes a table out as text.
 * ZpMakeMacroInfo picks the reader; either one drives a MacroReading, which follows the nesting of
 * start-file and end-file records and stores the outermost file's table in the map once that file
 * closes. Included files hang below that table as children, while units without a source file get
 * a key made from their section offset. Importing tables hold only such keys, so lookups and
 * writing need the complete map as well as the table.
 */
#include "zp_dwarf_macro.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/archive.h"
#include "zp_obj_module_format.h"

namespace {

// Cuts the parameter list: "MAX(a,b)" gives "MAX". Without a '(' find returns npos and substr
// keeps the whole name.
std::string CutName(const std::string& name) { return name.substr(0, name.find('(')); }

// Changes A to Z only, whatever the locale, so the bytes of a UTF-8 path outside ASCII stay as
// they are.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Accepts a leading slash of either kind or a drive such as "c:", since the paths may have been
// recorded on another platform than this one.
bool HasRoot(const std::string& p) {
    if (p.empty()) return false;
    if (p[0] == '/' || p[0] == '\\') return true;
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

// The state both section readers share.
class MacroReading {
public:
    MacroReading(ZpMacroDwarf& dwarf, ZpMacroMap& map, bool gnuFormat)
        : dwarf_(dwarf), map_(map), gnu_(gnuFormat), current_(&map) {
        // The base table exists before any file is open and is never popped, so Top() is valid at
        // every depth.
        tables_.emplace_back();
    }

    ZpMacroTable& Top() { return tables_.back(); }
    size_t OpenFiles() const { return files_.size(); }
    bool OnlyBase() const { return tables_.size() == 1; }
    ZpMacroMap& CurrentLevel() { return *current_; }
    // Needs an open file: back() on an empty vector is undefined, so callers test OpenFiles()
    // first.
    const std::string& TopFile() const { return files_.back().path; }

    // A unit's own line-program offset; the directory of the last unit found stays.
    void SetLineOffset(uint64_t lineOffset) { lineOffset_ = lineOffset; }
    // On failure the line offset and directory keep their earlier values, so a caller may try a
    // second offset.
    bool LookUpUnit(uint64_t macroOffset) {
        uint64_t line = 0;
        std::string dir;
        if (!dwarf_.FindUnitOfMacroOffset(macroOffset, line, dir)) return false;
        lineOffset_ = line;
        if (!dir.empty()) compDir_ = dir;
        return true;
    }

    void OpenFile(uint64_t line, uint64_t fileNo) {
        std::string name, dir;
        // A file number that cannot be resolved still opens a file, with an empty name, so that
        // the matching end record closes this one and not its parent.
        if (!dwarf_.GetLineFileEntry(lineOffset_, fileNo, name, dir)) name.clear(), dir.clear();
        std::string path;
        if (dir.empty())
            path = name;
        else if (!gnu_ && dir.back() == '/')
            path = dir + name;
        else
            path = dir + "/" + name;
        // Only a path without a root is put below the compilation directory: "src/a.c" in "/work"
        // becomes "/work/src/a.c".
        if (!compDir_.empty() && !HasRoot(path)) path = compDir_ + "/" + path;
        std::string original;
        NormalizeSourcePath(path, original, dwarf_.PathCompareMode());
        // Paths are stored in lower case and become map keys, so a key given to ZpGetMacroInfo or
        // ZpWriteMacroInfo must be in lower case too.
        files_.push_back({LowerAscii(path), line});
        levelStack_.push_back(current_);
        levels_.push_back(std::make_unique<ZpMacroMap>());
        current_ = levels_.back().get();
        // The outermost file takes over the base table. Definitions read before it, such as those
        // from the command line, thereby become its own.
        if (files_.size() > 1) tables_.emplace_back();
    }

    // Hands the closing file's table to its includer. If a.c includes b.h and b.h includes c.h,
    // closing c.h hangs it on an entry for b.h in the level between; closing b.h moves that child
    // into b.h's table and hangs b.h on a.c's entry in the final map; closing a.c adds its own
    // definitions to that entry. An end record without an open file is ignored.
    void CloseFile() {
        if (files_.empty()) return;
        // A copy, because pop_back destroys the element while its path and line are needed further
        // down.
        const File closing = files_.back();
        files_.pop_back();
        ZpMacroMap* m = levelStack_.back();
        levelStack_.pop_back();
        // Frees the map current_ points to, so both ways out of this method must set current_
        // again.
        if (!levels_.empty()) levels_.pop_back();
        if (files_.empty()) {
            StoreMacroTable(closing.path, tables_.front(), map_, closing.line, std::string());
            current_ = &map_;
            firstDefine_.reset();
            return;
        }
        ZpMacroTable z = std::move(tables_.back());
        tables_.pop_back();
        // Tables of files nested inside the closing one travel with it.
        if (auto it = m->find(closing.path); it != m->end()) {
            for (auto& t : it->second.includedFiles) z.includedFiles.push_back(std::move(t));
            m->erase(it);
        }
        // With the closing file popped, files_.back() is its includer and the top of levelStack_
        // is the level holding the includer's entry; for an outermost includer that is the final
        // map.
        ZpMacroMap& parentLevel = levelStack_.empty() ? map_ : *levelStack_.back();
        parentLevel[files_.back().path].AddChild(closing.path, closing.line, z);
        current_ = m;
    }

    // Section offset of the first define read into the base table since the last outermost file
    // closed. It serves read_debug_macinfo as a second way to find the unit.
    std::optional<size_t> firstDefine_;

private:
    struct File {
        std::string path;
        uint64_t line;
    };
    ZpMacroDwarf& dwarf_;
    ZpMacroMap& map_;
    bool gnu_;
    uint64_t lineOffset_ = 0;
    std::string compDir_;
    std::vector<File> files_;
    // The base table plus one for each open file from the second on: three open files make three
    // tables, one or none makes one.
    std::vector<ZpMacroTable> tables_;
    ZpMacroMap* current_;
    std::vector<ZpMacroMap*> levelStack_;
    // Held by pointer so that the addresses in current_ and levelStack_ stay valid when this
    // vector grows.
    std::vector<std::unique_ptr<ZpMacroMap>> levels_;
};

}  // namespace

// Splits at the first blank: "MAX(a,b) ((a)>(b))" gives the name "MAX(a,b)", paramPos 3 and the
// definition "((a)>(b))". "DEBUG" alone gives an empty definition and paramPos -1. A lastLine of 0
// means not undefined.
void ZpMacroTable::Define(const std::string& text, uint64_t line) {
    ZpMacro m;
    const size_t blank = text.find(' ');
    m.name = blank == std::string::npos ? text : text.substr(0, blank);
    m.definition = blank == std::string::npos ? std::string() : text.substr(blank + 1);
    const size_t paren = m.name.find('(');
    m.paramPos = paren == std::string::npos ? -1 : static_cast<int64_t>(paren);
    m.firstLine = line;
    m.lastLine = 0;
    definitions.push_back(std::move(m));
}

// Compares without parameters, as an undef record carries the bare name: "MAX" removes "MAX(a,b)".
bool ZpMacroTable::Undefine(const std::string& name) {
    for (auto it = definitions.begin(); it != definitions.end(); ++it)
        if (CutName(it->name) == name) {
            definitions.erase(it);
            return true;
        }
    return false;
}

bool ZpMacroTable::SetLastLine(const std::string& name, uint64_t line) {
    for (auto& d : definitions)
        if (CutName(d.name) == name) {
            d.lastLine = line;
            return true;
        }
    return false;
}

// A file included again under the same parent is merged into its existing child by path, and the
// newer inclusion line replaces the older one. The known pointer stays valid because only the
// child's own vectors grow, not includedFiles.
void ZpMacroTable::AddChild(const std::string& childPath, uint64_t line, const ZpMacroTable& table) {
    if (ZpMacroTable* known = FindChildTable(childPath, includedFiles)) {
        // Copy first: the table may be one of our own children.
        const ZpMacroTable add = table;
        known->definitions.insert(known->definitions.end(), add.definitions.begin(), add.definitions.end());
        known->importedUnits.insert(known->importedUnits.end(), add.importedUnits.begin(), add.importedUnits.end());
        known->includedFiles.insert(known->includedFiles.end(), add.includedFiles.begin(), add.includedFiles.end());
        known->inclusionLine = line;
        known->path = childPath;
        return;
    }
    ZpMacroTable copy = table;
    copy.inclusionLine = line;
    copy.path = childPath;
    includedFiles.push_back(std::move(copy));
}

void ZpMacroTable::Clear() {
    definitions.clear();
    importedUnits.clear();
    includedFiles.clear();
    inclusionLine = 0;
}

// Both sides of an import build their key here: a unit whose header is at 0x1a0 is stored as
// "<nosource1a0>", and an import of offset 0x1a0 yields the same text.
std::string MakeNoSourceKey(uint64_t unitOffset) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "<nosource%llx>", static_cast<unsigned long long>(unitOffset));
    return buf;
}

uint64_t read_macro_offset(platform::ByteCursor& cursor, int size, bool bigEndian) {
    return size == 8 ? cursor.U64(bigEndian) : cursor.U32(bigEndian);
}

const ZpMacroTable* FindChildTable(const std::string& path, const std::vector<ZpMacroTable>& tables) {
    for (const auto& t : tables)
        if (t.path == path) return &t;
    return nullptr;
}
ZpMacroTable* FindChildTable(const std::string& path, std::vector<ZpMacroTable>& tables) {
    for (auto& t : tables)
        if (t.path == path) return &t;
    return nullptr;
}

bool StoreMacroTable(const std::string& key, ZpMacroTable& table, ZpMacroMap& map, uint64_t inclusionLine,
                     const std::string& path) {
    // Tested before map[key], which would otherwise create an entry for nothing.
    if (table.IsEmpty()) return false;
    ZpMacroTable& entry = map[key];
    // Looks at the definitions alone, since CloseFile may have created the entry already just to
    // hang children on it. An entry that has definitions keeps them, and the new table is dropped.
    if (entry.definitions.empty()) {
        entry.definitions.insert(entry.definitions.end(), table.definitions.begin(), table.definitions.end());
        entry.importedUnits.insert(entry.importedUnits.end(), table.importedUnits.begin(), table.importedUnits.end());
        for (const auto& child : table.includedFiles) entry.AddChild(child.path, child.inclusionLine, child);
        entry.inclusionLine = inclusionLine;
        entry.path = path;
    }
    // The caller's table is emptied in either case, so the base table starts clean for the next
    // outermost file or unit.
    table.Clear();
    return true;
}

// Returns true even when a record is cut short or unknown; reading then stops and what is already
// in the map stays.
bool read_debug_macinfo(std::string_view section, ZpMacroDwarf& dwarf, ZpMacroMap& map) {
    MacroReading r(dwarf, map, false);
    platform::ByteCursor c(section);
    while (c.ok() && !c.AtEnd()) {
        const size_t at = c.offset();
        const uint8_t op = c.U8();
        switch (op) {
            case 0:
                break;
            case 1: {  // define
                const uint64_t line = c.ULEB128();
                const std::string text(c.CString());
                if (!c.ok()) return true;
                // OnlyBase() also holds while one file is open, but CloseFile resets the offset
                // before the next outermost file starts.
                if (r.OnlyBase() && !r.firstDefine_) r.firstDefine_ = at;
                r.Top().Define(text, line);
                break;
            }
            case 2: {  // undef
                const uint64_t line = c.ULEB128();
                const std::string name(c.CString());
                if (!c.ok()) return true;
                r.Top().SetLastLine(name, line);
                break;
            }
            case 3: {  // start_file
                const uint64_t line = c.ULEB128();
                const uint64_t file = c.ULEB128();
                if (!c.ok()) return true;
                // A unit refers to its first record, which is a define when command-line macros
                // come before the file. With a define at 0 and the start record at 0x40, 0x40 is
                // tried first and then 0.
                if (r.OpenFiles() == 0 && !r.LookUpUnit(at) && r.firstDefine_) r.LookUpUnit(*r.firstDefine_);
                r.OpenFile(line, file);
                break;
            }
            case 4:
                r.CloseFile();
                break;
            // A vendor extension: its number and string are read only to reach the next record.
            case 255:
                c.ULEB128();
                c.CString();
                break;
            default:
                // Operands of an unknown operation cannot be told from operations.
                return true;
        }
    }
    return true;
}

// Reads unit after unit, each with its own header. As in the older format, the result is true even
// when reading stops early.
bool read_debug_macro(std::string_view section, ZpMacroDwarf& dwarf, ZpMacroMap& map) {
    const bool big = dwarf.IsBigEndian();
    MacroReading r(dwarf, map, true);
    platform::ByteCursor c(section);
    while (c.ok() && !c.AtEnd()) {
        const uint64_t header = c.offset();
        if (c.U16(big) != 4 || !c.ok()) return true;
        const uint8_t flags = c.U8();
        // The flags rule the rest of the header: bit 0 makes offsets 8 bytes wide instead of 4,
        // bit 1 announces a line-program offset, bit 2 a table of operand forms.
        const int size = (flags & 1) ? 8 : 4;
        const bool hasLine = (flags & 2) != 0;
        if (hasLine) r.SetLineOffset(read_macro_offset(c, size, big));
        if (flags & 4) {
            const uint8_t count = c.U8();
            for (unsigned i = 0; i < count && c.ok(); ++i) {
                c.U8();
                const uint64_t forms = c.ULEB128();
                // Each entry is an opcode, a count and that many one-byte forms. They are skipped,
                // so an opcode described only here still ends the reading below.
                if (!c.Skip(forms)) return true;
            }
        }
        if (!c.ok()) return true;
        bool unitDone = false;
        while (!unitDone) {
            const uint8_t op = c.U8();
            if (!c.ok()) return true;  // the section ends inside the unit
            switch (op) {
                case 0:
                    // A unit with no open file holds macros meant for import, so its offset serves
                    // as both key and path. If its outermost file has just closed, the base table
                    // is already empty and nothing is stored.
                    if (r.OpenFiles() == 0) {
                        const std::string key = MakeNoSourceKey(header);
                        StoreMacroTable(key, r.Top(), r.CurrentLevel(), 0, key);
                    } else {
                        StoreMacroTable(r.TopFile(), r.Top(), r.CurrentLevel(), 0, std::string());
                    }
                    unitDone = true;
                    break;
                case 1:
                case 2:
                case 5:
                case 6: {
                    const uint64_t line = c.ULEB128();
                    std::string text;
                    bool known = true;
                    if (op <= 2) {
                        text = c.CString();
                    } else {
                        const uint64_t off = read_macro_offset(c, size, big);
                        const char* s = c.ok() ? dwarf.StrAt(off) : nullptr;
                        known = s != nullptr;  // an unresolvable string is passed over
                        if (s) text = s;
                    }
                    if (!c.ok()) return true;
                    if (!known) break;
                    // Opcodes 1 and 5 define, 2 and 6 undefine. An undef in the outermost file
                    // keeps the macro with its last line, as lookups there go by that file's
                    // lines; at any other depth the definition is removed.
                    if (op == 1 || op == 5)
                        r.Top().Define(text, line);
                    else if (r.OpenFiles() == 1)
                        r.Top().SetLastLine(text, line);
                    else
                        r.Top().Undefine(text);
                    break;
                }
                case 3: {
                    const uint64_t line = c.ULEB128();
                    const uint64_t file = c.ULEB128();
                    // File numbers are indexes into a line program, so without its offset in the
                    // header they cannot be resolved.
                    if (!c.ok() || !hasLine) return true;
                    // Also supplies the compilation directory; if no unit is found, the line
                    // offset from the header stays in force.
                    if (r.OpenFiles() == 0) r.LookUpUnit(header);
                    r.OpenFile(line, file);
                    break;
                }
                case 4:
                    r.CloseFile();
                    break;
                case 7: {
                    const uint64_t off = read_macro_offset(c, size, big);
                    if (!c.ok()) return true;
                    // Only the key is kept, because the imported unit may come later in the
                    // section. It is looked up when a search or a write needs it.
                    r.Top().importedUnits.push_back(MakeNoSourceKey(off));
                    break;
                }
                // These refer to strings in a supplementary file. The operands are read to keep
                // the cursor in step, and no macro is recorded.
                case 8:
                case 9:
                    c.ULEB128();
                    read_macro_offset(c, size, big);
                    break;
                case 10:
                    read_macro_offset(c, size, big);
                    break;
                default:
                    return true;  // unknown operands: nothing after this can be trusted
            }
            if (!c.ok()) return true;
        }
    }
    return true;
}

// The newer section wins when both are given, and the other is then not read. False means that
// neither was given.
bool ZpMakeMacroInfo(const std::string_view* macro, const std::string_view* macinfo, ZpMacroDwarf& dwarf,
                     ZpMacroMap& map) {
    if (macro) return read_debug_macro(*macro, dwarf, map);
    if (macinfo) return read_debug_macinfo(*macinfo, dwarf, map);
    return false;
}

// Searches the table's own definitions first, then its included files from the last to the first,
// then its imported units, and stops at the first visible match.
bool FindMacroInIncludes(uint64_t line, const std::string& name, const ZpMacroTable& table, const ZpMacroMap& map,
                         ZpMacro& out) {
    const std::string cut = CutName(name);
    for (const auto& d : table.definitions) {
        bool match;
        if (d.paramPos < 0)
            match = d.name == cut;
        else
            match = cut.size() == static_cast<size_t>(d.paramPos) && d.name.compare(0, cut.size(), cut) == 0;
        if (!match) continue;
        // An empty path marks an outermost source file, whose lines are compared directly: defined
        // at 10 and undefined at 20, a macro is visible from 10 to 20 inclusive. In any other
        // table the inclusion line counts: included at 12, a macro is visible from 12 on, or at 12
        // alone if it was undefined again.
        bool visible;
        if (table.path.empty())
            visible = d.firstLine <= line && (d.lastLine == 0 || d.lastLine >= line);
        else
            visible = d.lastLine == 0 ? table.inclusionLine <= line : line == table.inclusionLine;
        if (!visible) continue;
        out = d;
        return true;
    }
    for (auto it = table.includedFiles.rbegin(); it != table.includedFiles.rend(); ++it) {
        if (FindMacroInIncludes(line, name, *it, map, out)) {
            // Each level overwrites the line on the way back, so the caller gets the line of the
            // include in the table it asked about. For a header included at 5 that includes
            // another at 30, the result is 5.
            out.firstLine = it->inclusionLine;
            if (out.lastLine != 0) out.lastLine = it->inclusionLine;
            return true;
        }
    }
    for (const auto& key : table.importedUnits) {
        auto e = map.find(key);
        // The address test ends the recursion of a unit that imports itself. ZpGetMacroInfo starts
        // on a copy, so there such a unit is searched once more through the map before the test
        // holds.
        if (e != map.end() && &e->second != &table && FindMacroInIncludes(line, name, e->second, map, out))
            return true;
    }
    return false;
}

bool ZpGetMacroInfo(const ZpMacroMap& map, const std::string& key, uint64_t line, const std::string& name,
                    ZpMacro& out) {
    auto it = map.find(key);
    if (it == map.end()) return false;
    const ZpMacroTable copy = it->second;
    return FindMacroInIncludes(line, name, copy, map, out);
}

// Writes name, quoted definition, first and last line: SQR(x) defined at 12 as ((x)*(x)) gives
// SQR,"((x)*(x))",12,0. Backslashes and quotes are escaped so that the quoted field ends where it
// should.
bool WriteMacroLine(const ZpMacro& macro, std::ostream& out, std::optional<uint64_t> lineOverride) {
    std::string def;
    for (char ch : macro.definition) {
        if (ch == '\\') def += "\\\\";
        else if (ch == '"') def += "\\\"";
        else def += ch;
    }
    const uint64_t first = lineOverride ? *lineOverride : macro.firstLine;
    const uint64_t last = lineOverride ? (macro.lastLine != 0 ? *lineOverride : 0) : macro.lastLine;
    out << CutName(macro.name) << ",\"" << def << "\"," << first << "," << last << "\n";
    return static_cast<bool>(out);
}

bool WriteMacroTable(const ZpMacroTable& table, const ZpMacroMap& map, std::ostream& out,
                     std::optional<uint64_t> lineOverride) {
    for (const auto& key : table.importedUnits) {
        auto e = map.find(key);
        if (e != map.end() && &e->second != &table && !WriteMacroTable(e->second, map, out, lineOverride))
            return false;
    }
    for (const auto& child : table.includedFiles) {
        // The outermost inclusion line wins, so that every macro below it carries a line of the
        // file being written, however deep its header is nested.
        const std::optional<uint64_t> ov = lineOverride ? lineOverride : std::optional<uint64_t>(child.inclusionLine);
        if (!child.IsEmpty()) {
            // A child without content of its own is looked up in the map by its path instead.
            if (!WriteMacroTable(child, map, out, ov)) return false;
        } else if (auto e = map.find(child.path); e != map.end()) {
            if (!WriteMacroTable(e->second, map, out, ov)) return false;
        }
    }
    for (const auto& d : table.definitions)
        if (d.firstLine != ~uint64_t{0} && !WriteMacroLine(d, out, lineOverride)) return false;
    return true;
}

bool ZpWriteMacroInfo(const ZpMacroMap& map, const std::string& key, const std::string& path) {
    auto it = map.find(key);
    if (it == map.end()) return false;
    // Spares the work when the file already exists; the link below decides for one created after
    // this check.
    if (std::ifstream(path).is_open()) return false;
    // A private file that becomes the macro file only once complete, and
    // never in place of one that appeared meanwhile.
    std::string tmp = path + ".tmp-XXXXXX";
    // mkstemp replaces the X's in place, which is why it gets the string's own buffer. The file it
    // creates is private to the user, and the linked file keeps that mode.
    const int fd = mkstemp(tmp.data());
    if (fd < 0) return false;
    close(fd);
    bool ok;
    {
        std::ofstream out(tmp, std::ios::trunc);
        const ZpMacroTable copy = it->second;
        ok = out.is_open() && WriteMacroTable(copy, map, out, std::nullopt);
        // Flushed before the state is tested, so that a write error still waiting in the buffer,
        // such as a full disk, counts. The block then closes the stream before the file gets its
        // final name.
        out.flush();
        ok = ok && static_cast<bool>(out);
    }
    // link fails if the path exists, where rename would replace it. The temporary name is removed
    // in either case; after a successful link the data lives on under the final name.
    if (ok) ok = ::link(tmp.c_str(), path.c_str()) == 0;
    ::unlink(tmp.c_str());
    return ok;
}
