// The program object's queries that the ELF reader answers, on real fixtures
// of each machine, against readelf, objdump and addr2line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/outside_programs.h"
#include "support/temp_dir.h"
#include "zp_dwarf_macro.h"
#include "zp_elf_dwarf.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

// The one place this file starts outside programs.
std::string Tool(const std::vector<std::string>& argv) { return outside::Output(argv); }

// Splits at newlines. Empty text gives no lines, and a newline at the very end adds no empty last
// line, so the loops over tool output see just the printed lines.
std::vector<std::string> QueryLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

std::string Base(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Lower-case digits with a 0x prefix and no padding. Besides addr2line arguments and failure
// messages, this builds the offset in the expected text of GetDStrOfLocInFunc, so a change of
// format breaks that comparison. At most 18 characters are written, well inside the buffer.
std::string Hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(v));
    return text;
}

struct ElfSymbol {
    uint64_t address = 0, size = 0;
    std::string name;  // demangled
};
// index is the number readelf prints in brackets; it is what FindSectionNodeByIndex is asked for.
struct ElfSection {
    int32_t index = 0;
    std::string name;
    uint64_t address = 0, size = 0;
};
struct SourceLine {
    std::string file;  // file name without folder; "??" when unknown
    int32_t line = 0;
};
// member and definition are offsets of debugging entries in readelf's dump, not addresses. The
// GetSymNodeByRefId check passes member as the id to look up and expects definition back as the
// node's id.
struct StaticMember {
    uint64_t member = 0, definition = 0, address = 0;
};
// undefinedAt stays 0 for a macro with no undef record, and the same 0 is expected in the written
// macro file.
struct MacroDefine {
    std::string name, definition;  // the name with its parameter list
    uint64_t line = 0, undefinedAt = 0;
};
// Both operators use all three fields, so two sorted lists are equal exactly when they hold the
// same rows the same number of times, whatever order each source gave them in.
struct LineRow {
    uint64_t address = 0;
    std::string file;  // without folder
    int32_t line = 0;
    bool operator<(const LineRow& o) const { return std::tie(address, line, file) < std::tie(o.address, o.line, o.file); }
    bool operator==(const LineRow& o) const { return address == o.address && line == o.line && file == o.file; }
};

// What the tools say about one object file.
struct Truth {
    std::string path;
    std::string machine;
    // inlined is true when the dump holds at least one DW_TAG_inlined_subroutine entry; a function
    // merely marked inline does not set it.
    bool is64 = false, big = false, inlined = false;
    std::vector<ElfSymbol> functions;  // FUNC symbols with a size, Thumb bit cleared
    std::vector<ElfSection> sections;
    // Sorted and without duplicates. InstructionsIn and the binary_search in the address check
    // rely on that order.
    std::vector<uint64_t> instructions;  // objdump -d, ascending
    std::vector<StaticMember> statics;
    // Units whose files share a name in different folders share one entry, with their rows joined.
    std::map<std::string, std::vector<LineRow>> unitRows;  // readelf's decoded rows by unit file name, line 0 left out
    bool macros = false;
    std::vector<MacroDefine> primaryMacros;  // defined in a unit's own file, not in what it includes

    // The rows of the unit's own file.
    std::vector<LineRow> OwnRows(const std::string& source) const {
        // Rows that come from included headers are left out by comparing each row's file with the
        // unit's key. A source that is no unit gives an empty list, the same as a unit without
        // rows of its own; IsUnit tells the two apart.
        std::vector<LineRow> out;
        auto it = unitRows.find(Base(source));
        if (it == unitRows.end()) return out;
        for (const LineRow& r : it->second)
            if (r.file == it->first) out.push_back(r);
        std::sort(out.begin(), out.end());
        return out;
    }
    bool IsUnit(const std::string& source) const { return unitRows.count(Base(source)) != 0; }
    // Every row of every unit at the address.
    std::set<std::pair<std::string, int32_t>> PositionsAt(uint64_t address) const {
        // A set, so repeated rows with the same file and line count once. Callers test for size 1:
        // then there is just one position the address can have, and addr2line's answer can be
        // compared without knowing which row it prefers.
        std::set<std::pair<std::string, int32_t>> out;
        for (const auto& [unit, rows] : unitRows)
            for (const LineRow& r : rows)
                if (r.address == address) out.insert({r.file, r.line});
        return out;
    }

    // addr2line of many addresses in one run.
    std::map<uint64_t, SourceLine> LinesOf(const std::set<uint64_t>& addresses) const {
        // addr2line prints one line per address in argument order. Arguments and results both
        // follow the set's ascending order, and that is all that ties an answer to its address. An
        // address without an output line gets no entry, and a later at() on it throws.
        std::map<uint64_t, SourceLine> out;
        std::vector<std::string> argv = {"addr2line", "-e", path};
        for (uint64_t a : addresses) argv.push_back(Hex(a));
        const std::vector<std::string> lines = QueryLines(Tool(argv));
        auto it = addresses.begin();
        const std::regex re("(.*):([0-9]+|\\?)( \\(discriminator [0-9]+\\))?");
        for (const std::string& l : lines) {
            if (it == addresses.end()) break;
            std::smatch m;
            SourceLine s{"??", 0};
            if (std::regex_match(l, m, re) && m[2] != "?") s = {Base(m[1].str()), std::stoi(m[2].str())};
            out[*it++] = s;
        }
        return out;
    }
    // The instruction addresses objdump lists in [low, high).
    std::vector<uint64_t> InstructionsIn(uint64_t low, uint64_t high) const {
        // Both ends use lower_bound, so an instruction starting exactly at high is left out. With
        // instructions at 0x100, 0x102 and 0x104, the range 0x100 to 0x104 gives the first two.
        auto from = std::lower_bound(instructions.begin(), instructions.end(), low);
        auto to = std::lower_bound(instructions.begin(), instructions.end(), high);
        // The braces build the vector from the iterator pair; iterators do not convert to
        // uint64_t, so this is not read as a list of two elements.
        return {from, to};
    }
    // When several symbols share an address the first in readelf's order answers. The pointer
    // refers into functions and holds until that vector changes.
    const ElfSymbol* FunctionAt(uint64_t address) const {
        for (const ElfSymbol& f : functions)
            if (f.address == address) return &f;
        return nullptr;
    }
    // Needs the whole demangled name, parameter list included. The callers use it to find the
    // "<name>.cold" symbol of a split function, where null simply means the function was not
    // split.
    const ElfSymbol* FunctionNamed(const std::string& name) const {
        for (const ElfSymbol& f : functions)
            if (f.name == name) return &f;
        return nullptr;
    }
};

// Collects everything the checks compare against by running the tools and matching their text.
// Lines that fit no pattern are skipped silently, so a change in a tool's output format shows up
// as empty lists rather than as an error here. The machine has to be known before the symbols are
// read, and the sections before the macro flag is set.
Truth ReadTruth(const std::string& path) {
    Truth t;
    t.path = path;
    const std::string header = Tool({"readelf", "-hW", path});
    t.is64 = header.find("ELF64") != std::string::npos;
    t.big = header.find("big endian") != std::string::npos;
    std::smatch m;
    if (std::regex_search(header, m, std::regex("Machine:\\s+(.*)"))) t.machine = m[1].str();
    // On 32-bit ARM, bit 0 of a function symbol's value marks Thumb code and is not part of the
    // address. A symbol value of 0x8001 means code at 0x8000, which is the address objdump lists.
    const bool thumbBit = t.machine == "ARM";

    // The section column must be a number, which drops undefined symbols (UND). The name takes the
    // rest of the line because demangled names can contain spaces.
    const std::regex sym("^\\s*[0-9]+: ([0-9a-f]+)\\s+(0x[0-9a-f]+|[0-9]+) FUNC\\s+\\S+\\s+\\S+\\s+[0-9]+ (.+)$");
    for (const std::string& l : QueryLines(Tool({"readelf", "-sW", "-C", path}))) {
        if (!std::regex_match(l, m, sym)) continue;
        // The size is read with base 0 because readelf may print it in decimal or, with a 0x
        // prefix, in hexadecimal. The address column has no prefix and needs base 16.
        ElfSymbol s{std::stoull(m[1].str(), nullptr, 16), std::stoull(m[2].str(), nullptr, 0), m[3].str()};
        if (thumbBit) s.address &= ~1ull;
        if (s.size != 0) t.functions.push_back(s);
    }
    // The captures are index, name, address and size; the column between address and size is the
    // file offset. Section 0 has a blank name, so more than one space follows its bracket and the
    // pattern does not match it.
    const std::regex sec("\\[ *([0-9]+)\\] (\\S+)\\s+\\S+\\s+([0-9a-f]+) [0-9a-f]+ ([0-9a-f]+)");
    for (const std::string& l : QueryLines(Tool({"readelf", "-SW", path})))
        if (std::regex_search(l, m, sec))
            t.sections.push_back({std::stoi(m[1].str()), m[2].str(), std::stoull(m[3].str(), nullptr, 16),
                                  std::stoull(m[4].str(), nullptr, 16)});
    // The colon followed by a tab picks instruction lines; headings such as "00008000 <main>:" do
    // not match.
    const std::regex insn("^ *([0-9a-f]+):\t");
    // Without -z objdump shortens runs of zero bytes to "...", and instructions encoded as zeros
    // would be absent from the list.
    for (const std::string& l : QueryLines(Tool({"objdump", "-d", "-z", path})))
        if (std::regex_search(l, m, insn)) t.instructions.push_back(std::stoull(m[1].str(), nullptr, 16));
    std::sort(t.instructions.begin(), t.instructions.end());
    t.instructions.erase(std::unique(t.instructions.begin(), t.instructions.end()), t.instructions.end());

    // Static data members: a variable entry that names a member entry as its declaration.
    const std::string info = Tool({"readelf", "--debug-dump=info", path});
    t.inlined = info.find("DW_TAG_inlined_subroutine") != std::string::npos;
    const std::regex die("^ <[0-9]+><([0-9a-f]+)>: Abbrev Number: [0-9]+ \\((\\w+)\\)");
    const std::regex memberOf("DW_AT_specification: <0x([0-9a-f]+)>");
    // The closing parenthesis directly after the number means that the address ends the location
    // expression.
    const std::regex addr("DW_OP_addr: ([0-9a-f]+)\\)");
    // Filled while the dump is read and consulted only after the loop, so it does not matter
    // whether a member's entry comes before or after the variable that refers to it.
    std::set<uint64_t> members;
    struct Variable {
        uint64_t offset = 0, member = 0, address = 0;
        // Kept apart from the address so that a variable without a fixed address is not taken for
        // one located at 0.
        bool located = false;
    };
    std::vector<Variable> variables;
    std::string tag;
    for (const std::string& l : QueryLines(info)) {
        if (std::regex_search(l, m, die)) {
            tag = m[2].str();
            const uint64_t offset = std::stoull(m[1].str(), nullptr, 16);
            if (tag == "DW_TAG_member") members.insert(offset);
            if (tag == "DW_TAG_variable") variables.push_back({offset});
            continue;
        }
        // Attribute lines follow their entry's heading, so they belong to the last variable
        // pushed. Once a heading with another tag is seen, attributes are ignored until the next
        // variable.
        if (tag != "DW_TAG_variable" || variables.empty()) continue;
        if (std::regex_search(l, m, memberOf)) variables.back().member = std::stoull(m[1].str(), nullptr, 16);
        if (std::regex_search(l, m, addr)) {
            variables.back().address = std::stoull(m[1].str(), nullptr, 16);
            variables.back().located = true;
        }
    }
    // Example: member entry <2f>, and variable entry <5a> with specification <0x2f> and DW_OP_addr
    // 2000, give {0x2f, 0x5a, 0x2000}. A variable without a specification keeps member 0, which is
    // no entry's offset because a unit header comes first.
    for (const Variable& v : variables)
        if (v.located && members.count(v.member)) t.statics.push_back({v.member, v.offset, v.address});

    for (const ElfSection& sec : t.sections) t.macros = t.macros || sec.name == ".debug_macro" || sec.name == ".debug_macinfo";
    // Nesting of files in the macro dump: 1 is the unit's own file, 2 and more are its includes,
    // and 0 holds definitions made before any file starts, such as predefined ones. Only depth 1
    // is recorded. Each "Offset:" header starts a new table, so the count starts again there.
    int depth = 0;
    const std::regex define("DW_MAC\\w*_define\\w* - lineno : ([0-9]+) macro : (\\S+) ?(.*)$");
    const std::regex undef("DW_MAC\\w*_undef\\w* - lineno : ([0-9]+) macro : (\\S+)");
    for (const std::string& l : QueryLines(Tool({"readelf", "--debug-dump=macro", path}))) {
        if (l.find("Offset:") != std::string::npos) depth = 0;
        if (l.find("_start_file") != std::string::npos) ++depth;
        if (l.find("_end_file") != std::string::npos) --depth;
        if (depth != 1) continue;
        if (std::regex_search(l, m, define)) t.primaryMacros.push_back({m[2].str(), m[3].str(), std::stoull(m[1].str())});
        // An undef record carries the bare name, so the stored name is cut at its parenthesis
        // first: MAX matches MAX(a,b). For a macro without parameters find returns npos and the
        // whole name is compared.
        if (std::regex_search(l, m, undef))
            for (MacroDefine& d : t.primaryMacros)
                if (d.name.substr(0, d.name.find('(')) == m[2].str()) d.undefinedAt = std::stoull(m[1].str());
    }

    const std::regex unit("^CU: (.*):$");
    // The address may be a plain 0 without the 0x prefix; base 0 in the conversion below reads
    // both forms. A row whose line column holds no number does not match.
    const std::regex row("^(\\S+)\\s+([0-9]+)\\s+(0x[0-9a-f]+|0)( |$)");
    // Null until the first "CU:" heading, so anything printed before it is ignored.
    std::vector<LineRow>* rows = nullptr;
    for (const std::string& l : QueryLines(Tool({"readelf", "--debug-dump=decodedline", "-W", path}))) {
        if (std::regex_match(l, m, unit)) {
            rows = &t.unitRows[Base(m[1].str())];
        } else if (rows && std::regex_search(l, m, row) && m[2] != "0") {
            rows->push_back({std::stoull(m[3].str(), nullptr, 0), m[1].str(), std::stoi(m[2].str())});
        }
    }
    return t;
}

// One analysed fixture.
struct Build {
    // The fixture's relative path, which chooses the file and labels the failures.
    std::string name;
    Truth truth;
    CZpProgram program;
    std::vector<ZpSymNode> functions;  // with code, ascending by address

    // Returns a copy, so callers need not care how long the program keeps its text. A node without
    // a name gives an empty string.
    std::string Name(uint64_t id) {
        const char* text = nullptr;
        program.GetNNameStr(id, text, false);
        return text ? text : "";
    }
};

// The node of the readelf symbol: same start and size.
bool HasElfSymbol(const Build& b, const ZpSymNode& f) {
    // A symbol at the right start but with another size does not count as a match.
    const ElfSymbol* s = b.truth.FunctionAt(f.address);
    return s && s->size == f.size;
}

// One row of the test table. The ASSERT macros inside a check return from that check alone, so a
// fatal failure ends this query on this build while the following queries still run.
struct Query {
    const char* name;
    // Compares the answers on one build with the tools; counts what it compared.
    std::function<void(Build&, int&)> check;
    bool everyBuild;  // something to compare on each build, not only on some
};

// Built once and walked for each fixture and again for the final tally. The tally is keyed by
// name, so two entries must not share one.
const std::vector<Query>& Queries() {
    static const std::vector<Query> queries = {
        {"GetNProgramInf, GetMpuProgramKind",
         [](Build& b, int& n) {
             ZpProgamInf inf;
             b.program.GetNProgramInf(inf);
             EXPECT_EQ(inf.Is64Addr, b.truth.is64);
             EXPECT_EQ(inf.IsBigEndian, b.truth.big);
             EXPECT_TRUE(inf.DebugInf);
             // The keys are readelf's exact machine texts. A fixture of another machine makes at()
             // throw, so it needs an entry here first.
             const std::map<std::string, uint16_t> kinds = {
                 {"ARM", 1}, {"AArch64", 1}, {"Renesas / SuperH SH", 5}, {"Advanced Micro Devices X86-64", 7}};
             EXPECT_EQ(b.program.GetMpuProgramKind(), kinds.at(b.truth.machine)) << b.truth.machine;
             n = 1;
         },
         true},
        {"HasInlineInfo",
         [](Build& b, int& n) {
             EXPECT_EQ(b.program.reader()->HasInlineInfo(), b.truth.inlined);
             ZpProgamInf inf;
             b.program.GetNProgramInf(inf);
             EXPECT_EQ(inf.InlineInf, b.truth.inlined);
             n = 1;
         },
         true},
        {"GetNSections, FindSectionNodeByIndex",
         [](Build& b, int& n) {
             const ZpNodeList* list = b.program.GetNSections();
             // FindSectionNodeByIndex is called on the ELF reader's own class, not on the program
             // object, hence the cast.
             auto* elf = dynamic_cast<CZpElfDwarf*>(b.program.reader());
             for (const ElfSection& s : b.truth.sections) {
                 SCOPED_TRACE(s.name);
                 ZpSymNode node;
                 // Here the second field of Zp_Addr carries the section index and the address is
                 // 0; the address queries below fill it the other way round.
                 ASSERT_TRUE(elf->FindSectionNodeByIndex(Zp_Addr{0, s.index}, node));
                 EXPECT_EQ(b.Name(node.m_Id), s.name);
                 EXPECT_EQ(node.address, s.address);
                 EXPECT_EQ(node.size, s.size);
                 EXPECT_TRUE(std::any_of(list->begin(), list->end(),
                                         [&](const ZpSymNode& x) { return x.m_Id == node.m_Id; }));
                 ++n;
             }
             ZpSymNode none;
             // Index 0 is the reserved null section of every ELF file, so the lookup has to report
             // that it found nothing.
             EXPECT_FALSE(elf->FindSectionNodeByIndex(Zp_Addr{0, 0}, none));
         },
         true},
        {"GetNFunctions, GetIRangesOfFunction",
         [](Build& b, int& n) {
             // Each function with code is a symbol of the same start and size.
             for (const ZpSymNode& f : b.functions) {
                 EXPECT_TRUE(HasElfSymbol(b, f)) << b.Name(f.m_Id) << " at " << Hex(f.address);
                 // The failure is already recorded above; skipping lets the remaining functions
                 // still be checked.
                 if (!HasElfSymbol(b, f)) continue;
                 const ZpArray<ZpRangeInf>* ranges = b.program.GetIRangesOfFunction(f.m_Id);
                 ASSERT_NE(ranges, nullptr);
                 // gcc names the part it moved out of a split function "<name>.cold".
                 const ElfSymbol* cold = b.truth.FunctionNamed(b.Name(f.m_Id) + ".cold");
                 // A function at 0x1000 of size 0x40 with a cold part at 0x900 of size 0x10 must
                 // give 0x1000-0x1040 and then 0x900-0x910. The entry range comes first even when
                 // the cold part lies lower, and high is one past the last byte.
                 ASSERT_EQ(ranges->GetSize(), cold ? 2 : 1) << b.Name(f.m_Id);
                 EXPECT_EQ((*ranges)[0].low, f.address);
                 EXPECT_EQ((*ranges)[0].high, f.address + f.size);
                 if (cold) {
                     EXPECT_EQ((*ranges)[1].low, cold->address);
                     EXPECT_EQ((*ranges)[1].high, cold->address + cold->size);
                 }
                 ++n;
             }
         },
         true},
        {"GetDLine, GetDSrcName",
         [](Build& b, int& n) {
             // The addresses are gathered first so that one addr2line run answers for all
             // functions of the build.
             std::set<uint64_t> entries;
             for (const ZpSymNode& f : b.functions) entries.insert(f.address);
             const std::map<uint64_t, SourceLine> truth = b.truth.LinesOf(entries);
             for (const ZpSymNode& f : b.functions) {
                 SCOPED_TRACE(b.Name(f.m_Id) + " at " + Hex(f.address));
                 const char* source = nullptr;
                 // The C library's start-up code has no DWARF: listed, without a source.
                 if (ZpIsLabelKind(f.kind)) {
                     // The same value is expected wherever these checks ask for a source or a line
                     // that does not exist.
                     EXPECT_EQ(b.program.GetDSrcName(f.address, source), -2975);
                     continue;
                 }
                 ASSERT_EQ(b.program.GetDSrcName(f.address, source), 0);
                 ASSERT_NE(source, nullptr);
                 // The part gcc moved out of a split function lies in its source too.
                 if (const ElfSymbol* cold = b.truth.FunctionNamed(b.Name(f.m_Id) + ".cold")) {
                     const char* coldSource = nullptr;
                     ASSERT_EQ(b.program.GetDSrcName(cold->address, coldSource), 0);
                     EXPECT_STREQ(coldSource, source);
                 }
                 const SourceLine& want = truth.at(f.address);
                 // A function of a header is compiled into the unit that includes it.
                 const std::string ext = std::filesystem::path(want.file).extension().string();
                 // For a function defined in a header addr2line names the header while GetDSrcName
                 // gives the including unit, so the two names are compared only for other files.
                 if (ext != ".h" && ext != ".hpp") {
                     EXPECT_EQ(Base(source), want.file);
                 }
                 // The lines are those of the source's own units: a header's function has none.
                 if (!b.truth.IsUnit(source)) continue;
                 // Of several rows at an address the one with the lowest line answers.
                 int32_t expected = 0;
                 for (const LineRow& r : b.truth.OwnRows(source))
                     if (r.address == f.address && (expected == 0 || r.line < expected)) expected = r.line;
                 if (expected == 0) continue;
                 for (const int mode : {0, 1}) {
                     const char* file = nullptr;
                     uint64_t fileId = 0;
                     int32_t line = 0;
                     // Mode 1 answers the first line of the function holding the address.
                     const uint64_t at = mode == 1 ? f.address + f.size - 1 : f.address;
                     ASSERT_EQ(b.program.GetDLine(Zp_Addr{at, 0}, file, fileId, line, mode), 0) << mode;
                     ASSERT_NE(file, nullptr);
                     EXPECT_EQ(Base(file) + ":" + std::to_string(line), Base(source) + ":" + std::to_string(expected))
                         << mode;
                     // The id handed out must lead back to the same file text as the one returned
                     // directly.
                     EXPECT_STREQ(CZpProgram::FileIdToStr(fileId), file);
                 }
                 // One row there: addr2line names it too.
                 if (b.truth.PositionsAt(f.address).size() == 1) {
                     EXPECT_EQ(want.file + ":" + std::to_string(want.line), Base(source) + ":" + std::to_string(expected));
                 }
                 ++n;
             }
             const char* file = nullptr;
             uint64_t fileId = 0;
             int32_t line = 0;
             // Far beyond the last instruction objdump lists, where no line can be found. back()
             // needs a non-empty list, which the test asserts before any check runs.
             EXPECT_EQ(b.program.GetDLine(Zp_Addr{b.truth.instructions.back() + 0x100000, 0}, file, fileId, line, 0),
                       -2975);
         },
         true},
        {"GetDAddress, GetDAddrsOfFileLine, GetDSrcInfo, GetDLinesOfSource",
         [](Build& b, int& n) {
             // firsts and asked grow over all sources of the build and are compared after the
             // loop, so addr2line runs once rather than for each line.
             std::set<uint64_t> firsts;
             std::vector<std::pair<std::string, uint64_t>> asked;  // "file:line", first address
             for (const ZpSymNode& s : *b.program.GetDSources(true, 0)) {
                 const char* source = nullptr;
                 b.program.GetNNameStr(s.m_Id, source, true);
                 if (!source || !b.truth.IsUnit(source)) continue;
                 SCOPED_TRACE(source);
                 const std::vector<LineRow> own = b.truth.OwnRows(source);
                 const ZpArray<ZpLineInf>* table = b.program.GetDLinesOfSource(source);
                 ASSERT_NE(table, nullptr);
                 std::vector<LineRow> rows;
                 for (const ZpLineInf& l : *table) rows.push_back({l.address, Base(CZpProgram::FileIdToStr(l.fileId)), l.line});
                 std::sort(rows.begin(), rows.end());
                 // Both sides are sorted, so this compares content and repeat counts, not the
                 // order of the program's table.
                 EXPECT_EQ(rows, own);
                 // The smallest and largest line taken below are dereferenced, which needs at
                 // least one row.
                 if (own.empty()) continue;
                 ZpRangeInf range;
                 unsigned lo = 0, hi = 0;
                 ASSERT_EQ(b.program.GetDSrcInfo(source, range, lo, hi), 0);
                 const auto [minLine, maxLine] = std::minmax_element(
                     own.begin(), own.end(), [](const LineRow& x, const LineRow& y) { return x.line < y.line; });
                 EXPECT_EQ(lo, static_cast<unsigned>(minLine->line));
                 EXPECT_EQ(hi, static_cast<unsigned>(maxLine->line));
                 for (const ZpSymNode& f : b.functions) {
                     const char* of = nullptr;
                     // The text is looked at only after a result of 0. Full paths are compared
                     // here, since both come from the program.
                     if (b.program.GetDSrcName(f.address, of) != 0 || std::string(of) != source) continue;
                     EXPECT_LE(range.low, f.address) << b.Name(f.m_Id);
                     EXPECT_GE(range.high, f.address + f.size) << b.Name(f.m_Id);
                 }
                 std::map<int32_t, std::vector<uint64_t>> byLine;
                 // own is sorted by address, so each line's list is ascending and keeps repeats.
                 // Sorting the program's answer is then enough to compare the two.
                 for (const LineRow& r : own) byLine[r.line].push_back(r.address);
                 for (const auto& [line, addresses] : byLine) {
                     uint64_t first = 0;
                     ASSERT_EQ(b.program.GetDAddress(source, line, first, 0), 0) << line;
                     // A line can have code in several places; any of its addresses is accepted as
                     // the first one.
                     EXPECT_NE(std::find(addresses.begin(), addresses.end(), first), addresses.end()) << line;
                     std::vector<uint64_t> all;
                     EXPECT_TRUE(b.program.GetDAddrsOfFileLine(source, line, all));
                     std::sort(all.begin(), all.end());
                     EXPECT_EQ(all, addresses) << line;
                     // Rows of code the linker dropped stay at address 0 and on: no tool names them.
                     const bool code = std::binary_search(b.truth.instructions.begin(), b.truth.instructions.end(), first);
                     if (code && b.truth.PositionsAt(first).size() == 1) {
                         firsts.insert(first);
                         asked.push_back({Base(source) + ":" + std::to_string(line), first});
                     }
                     ++n;
                 }
                 uint64_t none = 0;
                 EXPECT_EQ(b.program.GetDAddress(source, maxLine->line + 1000, none, 0), -2975);
             }
             // An address with one row: addr2line puts it on the line asked for.
             const std::map<uint64_t, SourceLine> atFirst = b.truth.LinesOf(firsts);
             for (const auto& [position, first] : asked)
                 EXPECT_EQ(atFirst.at(first).file + ":" + std::to_string(atFirst.at(first).line), position) << Hex(first);
         },
         true},
        {"GetDRangesOfSource",
         [](Build& b, int& n) {
             for (const ZpSymNode& s : *b.program.GetDSources(true, 0)) {
                 // Sources without any function are asked as well and must still give a list, even
                 // if it is empty.
                 const ZpArray<ZpRangeInf>* ranges = b.program.GetDRangesOfSource(s.m_Id);
                 ASSERT_NE(ranges, nullptr);
                 const char* name = nullptr;
                 b.program.GetNNameStr(s.m_Id, name, true);
                 SCOPED_TRACE(name ? name : "");
                 // Every function of the source lies in its ranges, and every range holds code.
                 for (const ZpSymNode& f : b.functions) {
                     const char* source = nullptr;
                     if (b.program.GetDSrcName(f.address, source) != 0 || std::string(source) != (name ? name : ""))
                         continue;
                     // The whole function must fit inside a single range; lying across two
                     // neighbouring ranges does not count.
                     EXPECT_TRUE(std::any_of(ranges->begin(), ranges->end(), [&](const ZpRangeInf& r) {
                         return r.low <= f.address && f.address + f.size <= r.high;
                     })) << b.Name(f.m_Id);
                     ++n;
                 }
                 for (const ZpRangeInf& r : *ranges) {
                     // An empty or reversed range fails here, apart from the check that objdump
                     // lists an instruction inside it.
                     EXPECT_LT(r.low, r.high);
                     EXPECT_FALSE(b.truth.InstructionsIn(r.low, r.high).empty()) << Hex(r.low) << "-" << Hex(r.high);
                 }
             }
         },
         true},
        {"GetNSymName, GetNSymbolNode, GetDStrOfLocInFunc",
         [](Build& b, int& n) {
             for (const ZpSymNode& f : b.functions) {
                 if (!HasElfSymbol(b, f)) continue;
                 const std::vector<uint64_t> code = b.truth.InstructionsIn(f.address, f.address + f.size);
                 // The lookups below use the second instruction, an address inside the function,
                 // to show that they find the function from more than its start. A function of one
                 // instruction cannot be asked that way.
                 if (code.size() < 2) continue;
                 SCOPED_TRACE(b.Name(f.m_Id));
                 ZpSymNode node;
                 ASSERT_TRUE(b.program.GetNSymbolNode(code[1], node, 1));
                 EXPECT_EQ(node.address, f.address);
                 const char* name = nullptr;
                 ASSERT_TRUE(b.program.GetNSymName(code[1], name, 1));
                 EXPECT_EQ(std::string(name), b.Name(node.m_Id));
                 std::string where;
                 const char* path = nullptr;
                 if (ZpIsLabelKind(f.kind)) {
                     // A function without DWARF has a name but no source, so the query must report
                     // failure although the name lookup above succeeded.
                     EXPECT_FALSE(b.program.GetDStrOfLocInFunc(Zp_Addr{code[1], 0}, where, path));
                     ++n;
                     continue;
                 }
                 EXPECT_TRUE(b.program.GetDStrOfLocInFunc(Zp_Addr{code[1], 0}, where, path));
                 // For a function main at 0x8000 whose second instruction is at 0x8002 the text is
                 // "<main+0x2>".
                 EXPECT_EQ(where, "<" + std::string(name) + "+" + Hex(code[1] - f.address) + ">");
                 const char* source = nullptr;
                 ASSERT_EQ(b.program.GetDSrcName(code[1], source), 0);
                 EXPECT_STREQ(path, source);
                 ++n;
             }
         },
         true},
        {"GetProgramAddressRange",
         [](Build& b, int& n) {
             uint64_t low = 0, high = 0;
             b.program.GetProgramAddressRange(low, high);
             EXPECT_LT(low, high);
             // Every function's code lies inside the range the analyser decoded.
             for (const ZpSymNode& f : b.functions) {
                 EXPECT_LE(low, f.address) << b.Name(f.m_Id);
                 // high is the last address inside the range, not one past it, hence the -1 here
                 // and the +1 for InstructionsIn below, which leaves out its upper end.
                 EXPECT_LE(f.address + f.size - 1, high) << b.Name(f.m_Id);
                 ++n;
             }
             EXPECT_FALSE(b.truth.InstructionsIn(low, high + 1).empty());
         },
         true},
        {"DisAssemble, GetPrevAddr, DisAssembleForFunc",
         [](Build& b, int& n) {
             for (const ZpSymNode& f : b.functions) {
                 if (!HasElfSymbol(b, f)) continue;
                 const std::vector<uint64_t> code = b.truth.InstructionsIn(f.address, f.address + f.size);
                 if (code.size() < 2) continue;
                 SCOPED_TRACE(b.Name(f.m_Id) + " at " + Hex(f.address));
                 // Passed in as the start and changed by the call; the check below reads where it
                 // stopped.
                 Zp_Addr at{f.address, 0};
                 unsigned count = static_cast<unsigned>(code.size());
                 ZpArray<Zp_Dasm> lines;
                 // All instructions listed from the function's end onwards; an empty list means
                 // this is the last code in the file.
                 const std::vector<uint64_t> after = b.truth.InstructionsIn(f.address + f.size, ~0ull);
                 bool ended = false;
                 try {
                     b.program.DisAssemble(at, count, lines, nullptr);
                 } catch (const ZEPSymLibException& e) {
                     // The ARM analyser reports the end of the code, after giving the lines.
                     EXPECT_EQ(ZpErrorCode(e), -2977);
                     ended = true;
                 }
                 // With nothing left to decode there is no next instruction to move to. Instead
                 // the function has to end the program's range, whose high is its last byte.
                 if (ended || after.empty()) {
                     uint64_t low = 0, high = 0;
                     b.program.GetProgramAddressRange(low, high);
                     EXPECT_EQ(high, f.address + f.size - 1);
                 } else {
                     // The address moves on to the instruction after the last one given.
                     EXPECT_EQ(at.address, after.front());
                 }
                 std::vector<uint64_t> got;
                 // The addresses were filled in before any exception, so the lines are compared in
                 // both cases.
                 for (const Zp_Dasm& d : lines) got.push_back(d.addr.address);
                 EXPECT_EQ(got, code);
                 std::vector<uint64_t> ofFunction;
                 for (const Zp_Dasm& d : b.program.DisAssembleForFunc(f.m_Id, false)) ofFunction.push_back(d.addr.address);
                 EXPECT_EQ(ofFunction, code);
                 // Starts at 1 because the instruction before the first one lies outside the
                 // function. For code at 0x10, 0x12 and 0x16, asking at 0x16 must give 0x12.
                 for (size_t i = 1; i < code.size(); ++i) {
                     uint64_t previous = 0;
                     ASSERT_TRUE(b.program.GetPrevAddr(Zp_Addr{code[i], 0}, previous)) << Hex(code[i]);
                     EXPECT_EQ(previous, code[i - 1]);
                 }
                 ++n;
             }
         },
         true},
        {"GetSymNodeByRefId",
         [](Build& b, int& n) {
             for (const StaticMember& s : b.truth.statics) {
                 ZpSymNode node;
                 ASSERT_TRUE(b.program.GetSymNodeByRefId(s.member, node)) << Hex(s.member);
                 EXPECT_EQ(node.m_Id, s.definition);
                 EXPECT_EQ(node.address, s.address);
                 ++n;
             }
             // A member that is not static has no defining variable.
             ZpSymNode none;
             // Function ids are not declarations of a variable, so each of these lookups must
             // fail. They run on every build, but n is not raised for them.
             for (const ZpSymNode& f : b.functions) EXPECT_FALSE(b.program.GetSymNodeByRefId(f.m_Id, none));
         },
         false},
        {"MakeMacroInfo, GetMacroInfo, WriteMacroInfo",
         [](Build& b, int& n) {
             ZpMacroMap map;
             // The result must say whether the file has a macro section. That alone counts as one
             // comparison, so builds without macros pass the everyBuild rule with an empty loop
             // below.
             EXPECT_EQ(b.program.MakeMacroInfo(map), b.truth.macros);
             n = 1;
             TempDir dir;
             for (const MacroDefine& d : b.truth.primaryMacros) {
                 SCOPED_TRACE(d.name);
                 // The one unit of these files that defines macros of its own.
                 std::string key;
                 // Picks the table with definitions of its own, an empty path and a key that does
                 // not start with "<nosource". If several matched, the last in map order would be
                 // used.
                 for (const auto& [k, table] : map)
                     if (!table.definitions.empty() && table.path.empty() && k.find("<nosource") != 0) key = k;
                 ASSERT_FALSE(key.empty());
                 const std::string name = d.name.substr(0, d.name.find('('));
                 ZpMacro found;
                 // The lookup depends on the line: the macro is found from its defining line on,
                 // and one line earlier, as asked below, it must not be.
                 ASSERT_TRUE(b.program.GetMacroInfo(key.c_str(), d.line, name.c_str(), map, found));
                 EXPECT_EQ(found.name, d.name);
                 EXPECT_EQ(found.definition, d.definition);
                 EXPECT_EQ(found.firstLine, d.line);
                 ZpMacro none;
                 EXPECT_FALSE(b.program.GetMacroInfo(key.c_str(), d.line - 1, name.c_str(), map, none));
                 // Named after the macro inside one folder per build. As the writer refuses to
                 // replace a file, a fixture may define each macro name just once in its own
                 // source.
                 const std::string file = dir / (name + ".mac");
                 ASSERT_TRUE(b.program.WriteMacroInfo(map, key.c_str(), file.c_str()));
                 EXPECT_FALSE(b.program.WriteMacroInfo(map, key.c_str(), file.c_str()));  // never over a file
                 std::string quoted;
                 for (char c : d.definition) {
                     if (c == '\\' || c == '"') quoted += '\\';
                     quoted += c;
                 }
                 const std::string line =
                     name + ",\"" + quoted + "\"," + std::to_string(d.line) + "," + std::to_string(d.undefinedAt) + "\n";
                 EXPECT_NE(ReadAll(file).find(line), std::string::npos) << line << ReadAll(file);
                 ++n;
             }
         },
         true},
        {"GetNodesByName",
         [](Build& b, int& n) {
             // The analysers' id lists, as GetLinkedIds reads them too.
             for (const ZpSymNode& s : *b.program.GetNSections()) {
                 // The two id lists must agree in order as well as in content.
                 std::vector<uint64_t> linked;
                 for (const ZpSymNode* x : b.program.GetLinkedIds(s.m_Id)) linked.push_back(x->m_Id);
                 EXPECT_EQ(b.program.GetNodesByName(s), linked);
             }
             n = 1;
         },
         true},
    };
    return queries;
}

// For each fixture the tools' answers are read first, then the program is opened and analysed, and
// only then are the queries run; they depend on that analysis. A fresh Build for each file keeps
// one fixture's state out of the next.
TEST(ElfProgramQueries, EveryForwardedQueryAgreesWithTheTools) {
    ZpRegisterStandardReaders();
    const std::vector<std::string> files = {
        "arm/thumb-c-O0.elf",      "arm/arm-c-O2.elf",       "arm/thumb-be-cpp-O2.elf", "arm/arm-be-c-O0.elf",
        "a64/c-O0.elf",            "a64/cpp-O2.elf",         "sh/c-O0.elf",             "sh/cpp-O2.elf",
        "x86_64/c-O0.elf",         "x86_64/pie-cpp-O2.elf",  "dwarfsyms/thumb-cpp-O0.elf",
        "dwarfsyms/x86_64-cpp-O0.elf", "cmp/macro-thumb-g3.elf", "cmp/macro-x86_64-g3.elf", "sample/sample.elf",
        "x86_64/hotcold-O2.elf",
    };
    // Comparisons per query over all fixtures, so that a query cannot pass merely because nothing
    // was there to compare.
    std::map<std::string, int> compared;
    for (const std::string& file : files) {
        Build b;
        b.name = file;
        b.truth = ReadTruth(std::string(QUARRIN_FIXTURES) + "/" + file);
        // Stops if objdump's output gave no instructions, since the checks would then compare
        // against nothing or read the end of an empty list.
        ASSERT_FALSE(b.truth.instructions.empty()) << file;
        b.program.Open(b.truth.path);
        b.program.StartAnalysis(false);
        for (const ZpSymNode& f : *b.program.GetNFunctions())
            // The truth holds the sized symbols; start-up code without a size
            // in the table (_init, frame_dummy) is sized by the reader.
            if (f.address != 0 && f.size != 0 && !(ZpIsLabelKind(f.kind) && !b.truth.FunctionAt(f.address)))
                b.functions.push_back(f);
        // Gives Build::functions its promised order by address.
        std::sort(b.functions.begin(), b.functions.end(),
                  [](const ZpSymNode& x, const ZpSymNode& y) { return x.address < y.address; });
        ASSERT_FALSE(b.functions.empty()) << file;
        for (const Query& q : Queries()) {
            SCOPED_TRACE(file + ": " + q.name);
            int n = 0;
            try {
                q.check(b, n);
            } catch (const ZEPSymLibException& e) {
                // The exception becomes a failure of this query, and the loop goes on with the
                // next one. What was counted in n before it still enters the total.
                ADD_FAILURE() << "ZpError " << ZpErrorCode(e);
            }
            if (q.everyBuild) {
                EXPECT_GT(n, 0) << "nothing compared";
            }
            compared[q.name] += n;
        }
    }
    // Queries that may find nothing on a single build, such as the one for static members, must
    // have compared something on at least one.
    for (const Query& q : Queries()) EXPECT_GT(compared[q.name], 0) << q.name << ": nothing compared";
}

}  // namespace
