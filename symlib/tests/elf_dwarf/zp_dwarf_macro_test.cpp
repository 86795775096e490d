/*
 * Checks that the DWARF macro readers build the right tables from both section formats,
 * .debug_macro and .debug_macinfo. The parameterised tests load a fixture ELF file, pull out its
 * sections by name, feed them to ZpMakeMacroInfo and compare the resulting map with what readelf
 * prints for the same file. The readers ask a ZpMacroDwarf for units, file names and strings:
 * FileDwarf answers from the fixture, StubDwarf with fixed values for byte strings written by
 * hand. SetUp fills the map before each parameterised test, and most of these tests start from the
 * table stored under kMain.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/archive.h"
#include "tests/support/outside_programs.h"
#include "support/temp_dir.h"
#include "zp_dwarf_macro.h"

namespace {

std::string MacroFixturePath(const std::string& name) { return std::string(QUARRIN_FIXTURES) + "/cmp/" + name; }

// Sections of a little-endian ELF file by name.
std::map<std::string, std::string> ReadSections(const std::string& path) {
    // The reader here is independent of the code under test, so a mistake in the library's own ELF
    // handling cannot hide in both sides of a comparison.
    const std::string bytes = ReadAll(path);
    std::map<std::string, std::string> out;
    platform::ByteCursor c(bytes);
    c.Seek(4);
    // Byte 4 of the ELF identification is the file class, where 2 means 64-bit. It decides where
    // the section header offset lies and how wide the section fields are.
    const bool is64 = c.U8() == 2;
    uint64_t shoff;
    uint16_t shentsize, shnum, shstrndx;
    if (is64) {
        c.Seek(0x28);
        shoff = c.U64();
        c.Seek(0x3A);
    } else {
        c.Seek(0x20);
        shoff = c.U32();
        c.Seek(0x2E);
    }
    // Entry size, entry count and the index of the name table follow each other in both classes,
    // so one read sequence serves after either seek.
    shentsize = c.U16();
    shnum = c.U16();
    shstrndx = c.U16();
    struct Sh {
        uint32_t name;
        uint64_t off, size;
    };
    std::vector<Sh> shs;
    for (unsigned i = 0; i < shnum; ++i) {
        // The step is the entry size stated in the header, and the index is widened first so that
        // the product is computed in 64 bits.
        c.Seek(shoff + uint64_t{i} * shentsize);
        Sh s{};
        s.name = c.U32();
        if (is64) {
            // Type, flags and address stand between the name and the file offset. Flags and
            // address take 8 bytes each here and 4 each in the 32-bit branch.
            c.Skip(4 + 8 + 8);
            s.off = c.U64();
            s.size = c.U64();
        } else {
            c.Skip(4 + 4 + 4);
            s.off = c.U32();
            s.size = c.U32();
        }
        shs.push_back(s);
    }
    // Names can be resolved only after every header is read, because the name table is itself one
    // of the sections. at() throws if its index is out of range.
    const Sh& names = shs.at(shstrndx);
    for (const auto& s : shs) {
        const std::string name(bytes.c_str() + names.off + s.name);
        // Of several sections with one name the last one wins. substr shortens a size that runs
        // past the end of the file but throws for an offset beyond it.
        out[name] = bytes.substr(s.off, s.size);
    }
    return out;
}

std::string Run(const std::vector<std::string>& argv) { return outside::Output(argv); }

// The DWARF side from the file itself: units from readelf, file tables from
// the line program headers, strings from .debug_str.
struct FileDwarf : ZpMacroDwarf {
    std::map<std::string, std::string> sections;
    struct Unit {
        // All bits set marks a unit without macro information. Zero would not do, since 0 is a
        // valid section offset and FindUnitOfMacroOffset would then match such a unit.
        uint64_t macro = ~0ull, line = 0;
        std::string dir;
    };
    std::vector<Unit> units;
    int lookups = 0;

    explicit FileDwarf(const std::string& path) : sections(ReadSections(path)) {
        std::istringstream info(Run({"readelf", "--debug-dump=info", path}));
        std::string line;
        bool inUnit = false;
        while (std::getline(info, line)) {
            if (line.find("DW_TAG_compile_unit") != std::string::npos) {
                units.emplace_back();
                inUnit = true;
                continue;
            }
            // Attribute lines belong to the entry printed last, so the next tag of another kind
            // ends the unit's part. Otherwise attributes of child entries could overwrite those of
            // the unit.
            if (line.find("DW_TAG_") != std::string::npos) inUnit = false;
            if (!inUnit) continue;
            // The last ": " is taken because readelf puts a note before indirect strings:
            // "DW_AT_comp_dir : (indirect string, offset: 0x1a): /fixture/macro" gives
            // "/fixture/macro".
            const size_t colon = line.rfind(": ");
            if (colon == std::string::npos) continue;
            const std::string value = line.substr(colon + 2);
            // Base 0 lets strtoull accept hexadecimal with its 0x prefix as well as plain decimal.
            if (line.find("DW_AT_stmt_list") != std::string::npos) units.back().line = std::strtoull(value.c_str(), nullptr, 0);
            if (line.find("DW_AT_GNU_macros") != std::string::npos || line.find("DW_AT_macro_info") != std::string::npos)
                units.back().macro = std::strtoull(value.c_str(), nullptr, 0);
            if (line.find("DW_AT_comp_dir") != std::string::npos) units.back().dir = value;
        }
    }
    bool IsBigEndian() const override { return false; }
    // Only an exact match with the start of a unit's macro data counts. line and dir are written
    // on success alone.
    bool FindUnitOfMacroOffset(uint64_t offset, uint64_t& line, std::string& dir) override {
        ++lookups;
        for (const auto& u : units)
            if (u.macro == offset) {
                line = u.line;
                dir = u.dir;
                return true;
            }
        return false;
    }
    // Walks the header of a line program in the layout of DWARF versions 2 to 4 with 32-bit
    // lengths, up to the wanted file. The fields before the tables matter only for their widths,
    // apart from the version and the opcode base.
    bool GetLineFileEntry(uint64_t lineOffset, uint64_t fileNo, std::string& name, std::string& dir) override {
        const std::string& s = sections[".debug_line"];
        platform::ByteCursor c(s);
        c.Seek(lineOffset);
        c.U32();
        const uint16_t version = c.U16();
        c.U32();
        c.U8();
        // The maximum operations per instruction exist from version 4 on. Reading the byte for
        // version 2 or 3 would shift everything after it by one.
        if (version >= 4) c.U8();
        c.U8();
        c.U8();
        c.U8();
        const uint8_t base = c.U8();
        // The header holds one length byte for each standard opcode, and these number one less
        // than the opcode base: a base of 13 means 12 bytes to skip.
        c.Skip(base - 1u);
        std::vector<std::string> dirs;
        // An empty string ends the list, and so does running out of data, which keeps a damaged
        // section from looping on.
        for (std::string_view d = c.CString(); c.ok() && !d.empty(); d = c.CString()) dirs.emplace_back(d);
        // File numbers start at 1 in these versions, so n is the number of the entry being read.
        uint64_t n = 1;
        for (std::string_view f = c.CString(); c.ok() && !f.empty(); f = c.CString(), ++n) {
            const uint64_t di = c.ULEB128();
            // Modification time and length are not needed but must be consumed to reach the next
            // name.
            c.ULEB128();
            c.ULEB128();
            if (n == fileNo) {
                name = f;
                // Index 0 stands for the compilation directory and is passed on as an empty dir.
                // Other indexes count from 1, so index 2 picks dirs[1].
                dir = di == 0 || di > dirs.size() ? std::string() : dirs[di - 1];
                return true;
            }
        }
        return false;
    }
    const char* StrAt(uint64_t offset) override {
        const std::string& s = sections[".debug_str"];
        // The pointer refers to the string kept in sections and holds only while this object
        // lives. An offset at or past the end gives null instead of a pointer outside the data.
        return offset < s.size() ? s.c_str() + offset : nullptr;
    }
};

// readelf's define and undefine lines: (op, line, text).
struct Op {
    std::string op;
    uint64_t line;
    std::string text;
};
std::vector<Op> ReadelfMacros(const std::string& path) {
    std::istringstream in(Run({"readelf", "--debug-dump=macro", path}));
    std::vector<Op> ops;
    std::string line;
    while (std::getline(in, line)) {
        // Lines without this marker, such as file starts, file ends and headings, are dropped
        // here. The marker is 9 characters long, as is "lineno : ", hence the two additions of 9
        // below.
        const size_t m = line.find(" macro : ");
        if (m == std::string::npos) continue;
        const size_t l = line.find("lineno : ");
        Op o;
        o.op = line.find("undef") != std::string::npos ? "undef" : "define";
        o.line = std::strtoull(line.c_str() + l + 9, nullptr, 10);
        // The text is kept to the end of the line, including a trailing blank, which the
        // comparison with the tables has to take into account.
        o.text = line.substr(m + 9);
        ops.push_back(o);
    }
    return ops;
}
std::vector<uint64_t> ReadelfImports(const std::string& path) {
    std::istringstream in(Run({"readelf", "--debug-dump=macro", path}));
    std::vector<uint64_t> out;
    std::string line;
    while (std::getline(in, line)) {
        const size_t m = line.find("DW_MACRO_import - offset : ");
        // The marker is 27 characters long and the offset after it is hexadecimal. The results
        // keep the order of readelf's output, which IncludeTreeOfThePrimaryEntry relies on.
        if (m != std::string::npos) out.push_back(std::strtoull(line.c_str() + m + 27, nullptr, 16));
    }
    return out;
}

// Goes depth first, a table's own definitions before those of its included files. The pointers
// refer into the tables, so these must not change while out is in use. Imported units are not
// followed, since they are tables of their own in the map.
void Collect(const ZpMacroTable& t, std::vector<const ZpMacro*>& out) {
    for (const auto& d : t.definitions) out.push_back(&d);
    for (const auto& c : t.includedFiles) Collect(c, out);
}

struct MacroFixture {
    std::string file;
    // True for a file with .debug_macro, false for one with .debug_macinfo. It also selects the
    // expectations where the two formats give different tables.
    bool gnu;
};

class MacroFixtureTest : public ::testing::TestWithParam<MacroFixture> {
protected:
    void SetUp() override {
        dwarf = std::make_unique<FileDwarf>(MacroFixturePath(GetParam().file));
        const auto& s = dwarf->sections;
        std::string_view macro, macinfo;
        const bool hasMacro = s.count(".debug_macro"), hasMacinfo = s.count(".debug_macinfo");
        // The views point into the strings held by dwarf, which is a member and so outlives the
        // reading.
        if (hasMacro) macro = s.at(".debug_macro");
        if (hasMacinfo) macinfo = s.at(".debug_macinfo");
        // Makes sure the fixture really has the format its parameter claims. A fatal failure in
        // SetUp keeps the test body from running.
        ASSERT_EQ(hasMacro, GetParam().gnu);
        ASSERT_TRUE(ZpMakeMacroInfo(hasMacro ? &macro : nullptr, hasMacinfo ? &macinfo : nullptr, *dwarf, map));
        ASSERT_TRUE(map.count(kMain)) << map.begin()->first;
    }
    const ZpMacroTable& Main() { return map.at(kMain); }
    const std::string kMain = "/fixture/macro/main.c";
    std::unique_ptr<FileDwarf> dwarf;
    ZpMacroMap map;
};

TEST_P(MacroFixtureTest, DefinitionsAgreeWithReadelf) {
    std::vector<const ZpMacro*> all;
    // All entries of the map are gathered, not just the primary one, because definitions reached
    // through an import are stored under the key of the imported unit.
    for (const auto& [k, t] : map) Collect(t, all);
    size_t expected = 0;
    for (const auto& o : ReadelfMacros(MacroFixturePath(GetParam().file))) {
        if (o.op != "define") continue;
        // .debug_macro removes a macro undefined outside the primary file.
        if (GetParam().gnu && o.text.rfind("GONE ", 0) == 0) continue;
        ++expected;
        bool found = false;
        for (const ZpMacro* d : all) {
            // An empty definition may appear in readelf's text with or without a blank after the
            // name. "A" is compared with "A" and "A " with "A ", so both spellings match.
            const std::string text = d->definition.empty() && o.text.back() != ' ' ? d->name : d->name + " " + d->definition;
            if (text == o.text && d->firstLine == o.line) found = true;
        }
        EXPECT_TRUE(found) << o.text << " at " << o.line;
    }
    // The loop above proves only that nothing is missing; the equal count shows that the tables
    // hold nothing extra.
    EXPECT_EQ(all.size(), expected);
}

TEST_P(MacroFixtureTest, MaxAndFoo) {
    const ZpMacro* max = nullptr;
    for (const auto& d : Main().definitions)
        if (d.name == "MAX(a,b)") max = &d;
    ASSERT_TRUE(max);
    // paramPos is the index of the opening parenthesis in the name: "MAX" fills positions 0 to 2,
    // so it is 3.
    EXPECT_EQ(max->paramPos, 3);
    EXPECT_EQ(max->definition, "((a)>(b)?(a):(b))");
    EXPECT_EQ(max->firstLine, 10u);
    EXPECT_EQ(max->lastLine, 40u);
    ZpMacro out;
    // Both ends of the range 10 to 40 belong to it, while 9 and 41 do not. The macro is found by
    // its bare name and also with other parameter names, as "MAX(x,y)" shows.
    EXPECT_TRUE(ZpGetMacroInfo(map, kMain, 10, "MAX", out));
    EXPECT_EQ(out.definition, "((a)>(b)?(a):(b))");
    EXPECT_TRUE(ZpGetMacroInfo(map, kMain, 40, "MAX(x,y)", out));
    EXPECT_FALSE(ZpGetMacroInfo(map, kMain, 41, "MAX", out));
    EXPECT_FALSE(ZpGetMacroInfo(map, kMain, 9, "MAX", out));
    EXPECT_FALSE(ZpGetMacroInfo(map, "/fixture/macro/other.c", 10, "MAX", out));

    EXPECT_FALSE(ZpGetMacroInfo(map, kMain, 4, "FOO", out));
    ASSERT_TRUE(ZpGetMacroInfo(map, kMain, 5, "FOO", out));
    EXPECT_EQ(out.firstLine, 5u);
    EXPECT_EQ(out.definition, "1");
    // BAR lies in b.h, inside a.h; through an import in .debug_macro.
    EXPECT_TRUE(ZpGetMacroInfo(map, kMain, 5, "BAR", out));
    EXPECT_EQ(ZpGetMacroInfo(map, kMain, 20, "__STDC__", out), true);  // built-ins
}

TEST_P(MacroFixtureTest, IncludeTreeOfThePrimaryEntry) {
    const ZpMacroTable& m = Main();
    // The primary table carries no path of its own; its key in the map names the source.
    EXPECT_TRUE(m.path.empty());
    ASSERT_EQ(m.includedFiles.size(), 2u);
    const ZpMacroTable& a = m.includedFiles[0];
    EXPECT_EQ(a.path, "/fixture/macro/a.h");
    EXPECT_EQ(a.inclusionLine, 5u);
    ASSERT_EQ(a.includedFiles.size(), 1u);
    EXPECT_EQ(a.includedFiles[0].path, "/fixture/macro/b.h");
    // The line counts within a.h, the file that does the including, and not within main.c.
    EXPECT_EQ(a.includedFiles[0].inclusionLine, 4u);
    // twice.h, included at 6 and 11: one table with the later line.
    const ZpMacroTable& t = m.includedFiles[1];
    EXPECT_EQ(t.path, "/fixture/macro/twice.h");
    EXPECT_EQ(t.inclusionLine, 11u);
    if (GetParam().gnu) {
        const auto imports = ReadelfImports(MacroFixturePath(GetParam().file));
        ASSERT_EQ(imports.size(), 3u);
        // Each import hangs on the table of the file in which it occurs, in readelf's order: first
        // main.c, then b.h, then twice.h.
        EXPECT_EQ(m.importedUnits, (std::vector<std::string>{MakeNoSourceKey(imports[0])}));
        EXPECT_EQ(a.includedFiles[0].importedUnits, (std::vector<std::string>{MakeNoSourceKey(imports[1])}));
        EXPECT_EQ(t.importedUnits, (std::vector<std::string>{MakeNoSourceKey(imports[2])}));
        for (uint64_t off : imports) {
            ASSERT_TRUE(map.count(MakeNoSourceKey(off)));
            EXPECT_EQ(map.at(MakeNoSourceKey(off)).path, MakeNoSourceKey(off));
        }
        EXPECT_EQ(t.definitions.size(), 1u);  // TWICE_AGAIN; the rest comes by import
    } else {
        // .debug_macinfo has no imports, so everything sits below the single primary key.
        EXPECT_EQ(map.size(), 1u);
        EXPECT_EQ(t.definitions.size(), 3u);
        ASSERT_FALSE(m.definitions.empty());
        EXPECT_EQ(m.definitions.front().firstLine, 0u);  // built-ins first
        EXPECT_EQ(m.definitions.front().name, "__STDC__");
    }
}

TEST_P(MacroFixtureTest, MacroFile) {
    TempDir dir;
    const std::string path = dir / "macro.txt";
    ASSERT_TRUE(ZpWriteMacroInfo(map, kMain, path));
    // The added newline lets the searches below anchor a name at the start of a row, the first row
    // included.
    const std::string text = "\n" + ReadAll(path);
    EXPECT_NE(text.find("\nFOO,\"1\",5,0\n"), std::string::npos);
    EXPECT_NE(text.find("\nMAX,\"((a)>(b)?(a):(b))\",10,40\n"), std::string::npos);
    EXPECT_NE(text.find("\nQUOTED,\"\\\"a\\\\b\\\"\",7,0\n"), std::string::npos);
    EXPECT_NE(text.find("\nBAR,\"2\",5,0\n"), std::string::npos);        // b.h under a.h's line
    EXPECT_NE(text.find("TWICE_FIRST,\"1\",11,0\n"), std::string::npos);  // the later inclusion
    // Imports first; included files before the file's own definitions.
    if (GetParam().gnu)
        EXPECT_EQ(text.rfind("\n__STDC__,\"1\",0,0\n", 0), 0u);
    else
        EXPECT_EQ(text.rfind("\nBAR,\"2\",5,0\nGONE,\"1\",5,5\nFOO,\"1\",5,0\n", 0), 0u);
    EXPECT_LT(text.find("\nFOO,"), text.find("\nQUOTED,"));
    // An existing file stays as it is; no temporary file is left.
    WriteAll(path, "keep");
    EXPECT_FALSE(ZpWriteMacroInfo(map, kMain, path));
    EXPECT_EQ(ReadAll(path), "keep");
    EXPECT_FALSE(ZpWriteMacroInfo(map, "missing", dir / "other.txt"));
    EXPECT_FALSE(ZpWriteMacroInfo(map, kMain, dir / "no/such/folder/m.txt"));
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path)) files += e.is_regular_file();
    // The one file is macro.txt, so the failed writes to the other paths left nothing behind
    // either.
    EXPECT_EQ(files, 1u);
}

TEST_P(MacroFixtureTest, CutSectionKeepsWhatWasStored) {
    const std::string name = GetParam().gnu ? ".debug_macro" : ".debug_macinfo";
    const std::string& whole = dwarf->sections.at(name);
    // Steps of 7 bytes put the cuts at many different places inside operations, and the first
    // round passes an empty section. Each must still count as read.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        // A copy, so that reading past the cut end would be seen by the sanitizers.
        const std::string part = whole.substr(0, cut);
        ZpMacroMap m;
        std::string_view v(part);
        EXPECT_TRUE(GetParam().gnu ? read_debug_macro(v, *dwarf, m) : read_debug_macinfo(v, *dwarf, m));
        if (!m.empty() && m.count(kMain)) {
            std::vector<const ZpMacro*> all;
            Collect(m.at(kMain), all);
            // A loose upper bound that catches a reader which keeps adding definitions after its
            // data has run out.
            EXPECT_LE(all.size(), 200u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MacroFixtureTest,
                         ::testing::Values(MacroFixture{"macro-thumb-g3.elf", true},
                                           MacroFixture{"macro-x86_64-g3.elf", false}),
                         [](const auto& info) { return info.param.gnu ? std::string("DebugMacro") : std::string("DebugMacinfo"); });

// --- hand-made sections ---

struct StubDwarf : ZpMacroDwarf {
    // File 1 is the primary source and file 2 the header; other numbers fail. With the empty dir
    // returned below, the unit's "/d" leads to the key "/d/m.c".
    std::map<uint64_t, std::string> files = {{1, "m.c"}, {2, "h.h"}};
    bool IsBigEndian() const override { return false; }
    bool FindUnitOfMacroOffset(uint64_t, uint64_t& line, std::string& dir) override {
        line = 0;
        dir = "/d";
        return true;
    }
    bool GetLineFileEntry(uint64_t, uint64_t n, std::string& name, std::string& dir) override {
        if (!files.count(n)) return false;
        name = files[n];
        dir.clear();
        return true;
    }
    const char* StrAt(uint64_t off) override { return off == 0 ? "S 1" : nullptr; }
};

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b) s += static_cast<char>(x);
    return s;
}
// The terminator is built by count because a "\0" literal would be taken as an empty C string and
// add nothing.
std::string Text(const std::string& t) { return t + std::string(1, '\0'); }

TEST(MacroSections, DamagedAndUnknownInput) {
    StubDwarf d;
    const std::string unit = Bytes({4, 0, 2, 0, 0, 0, 0}) + Bytes({3, 0, 1}) + Bytes({1, 2}) + Text("A 1") +
                             Bytes({5, 3, 0, 0, 0, 0}) + Bytes({6, 4, 9, 0, 0, 0}) + Bytes({4, 0});
    struct Case {
        std::string name, bytes;
        // The number expected for m.c. A version 5 header ends the reading but keeps earlier
        // units, hence 0 when it comes first and 2 when it comes after. An unknown operation drops
        // its own unit, so A is lost there.
        size_t defs;
    } cases[] = {
        {"good", unit, 2},
        {"version 5 first", Bytes({5, 0, 2, 0, 0, 0, 0}) + unit, 0},
        {"version 5 after", unit + Bytes({5, 0, 0}), 2},
        {"start_file without line offset", Bytes({4, 0, 0, 3, 0, 1, 1, 2}) + Text("A 1") + Bytes({4, 0}), 0},
        {"unknown operation", Bytes({4, 0, 2, 0, 0, 0, 0, 3, 0, 1, 1, 2}) + Text("A 1") + Bytes({0x42, 1, 2}) +
                                  Text("B 1") + Bytes({4, 0}), 0},
        {"ends inside a text", unit.substr(0, 12), 0},
    };
    for (const auto& c : cases) {
        ZpMacroMap m;
        EXPECT_TRUE(read_debug_macro(c.bytes, d, m)) << c.name;
        // Damage is not reported through the return value, only through what was stored. A missing
        // table counts as no definitions.
        const size_t defs = m.count("/d/m.c") ? m.at("/d/m.c").definitions.size() : 0;
        EXPECT_EQ(defs, c.defs) << c.name;
    }
    // Neither section: false, map untouched.
    ZpMacroMap m{{"x", {}}};
    EXPECT_FALSE(ZpMakeMacroInfo(nullptr, nullptr, d, m));
    EXPECT_EQ(m.size(), 1u);
    // An unknown byte in .debug_macinfo stops there too; the unit read so far stays.
    ZpMacroMap mi;
    // There is no header in this format. A is complete before the unknown byte 0x42, and B after
    // it must not appear.
    const std::string macinfo = Bytes({3, 0, 1, 1, 1}) + Text("A 1") + Bytes({4, 0x42, 3, 0, 1, 1, 1}) + Text("B 1") +
                                Bytes({4});
    EXPECT_TRUE(read_debug_macinfo(macinfo, d, mi));
    ASSERT_TRUE(mi.count("/d/m.c"));
    EXPECT_EQ(mi.at("/d/m.c").definitions.size(), 1u);
}

TEST(MacroSections, UndefineInsideAnIncludedFile) {
    StubDwarf d;
    // m.c includes h.h at 2; h.h defines X at 1 and undefines it at 2.
    const std::string gnu = Bytes({4, 0, 2, 0, 0, 0, 0, 3, 0, 1, 3, 2, 2, 1, 1}) + Text("X 1") + Bytes({2, 2}) +
                            Text("X") + Bytes({4, 4, 0});
    ZpMacroMap m;
    ASSERT_TRUE(read_debug_macro(gnu, d, m));
    ASSERT_EQ(m.at("/d/m.c").includedFiles.size(), 1u);
    // The two formats differ here: .debug_macro drops X altogether, while .debug_macinfo keeps it
    // with the line of its undefinition, 2.
    EXPECT_TRUE(m.at("/d/m.c").includedFiles[0].definitions.empty());
    const std::string macinfo = Bytes({3, 0, 1, 3, 2, 2, 1, 1}) + Text("X 1") + Bytes({2, 2}) + Text("X") + Bytes({4, 4});
    ZpMacroMap mi;
    ASSERT_TRUE(read_debug_macinfo(macinfo, d, mi));
    ASSERT_EQ(mi.at("/d/m.c").includedFiles.size(), 1u);
    ASSERT_EQ(mi.at("/d/m.c").includedFiles[0].definitions.size(), 1u);
    EXPECT_EQ(mi.at("/d/m.c").includedFiles[0].definitions[0].lastLine, 2u);
}

TEST(MacroTables, DefineAndLines) {
    ZpMacroTable t;
    t.Define("A", 1);
    // A parenthesis directly after the name makes it part of the name, "F(x)". In "G (y)" the
    // blank comes first, so G takes no parameters.
    t.Define("F(x) (x)", 2);
    t.Define("G (y)", 3);
    EXPECT_EQ(t.definitions[0].definition, "");
    EXPECT_EQ(t.definitions[0].paramPos, -1);
    EXPECT_EQ(t.definitions[1].name, "F(x)");
    EXPECT_EQ(t.definitions[2].name, "G");
    // The bare name F finds "F(x)", which is how an undefine, naming no parameters, reaches its
    // macro.
    EXPECT_TRUE(t.SetLastLine("F", 9));
    EXPECT_EQ(t.definitions[1].lastLine, 9u);
    EXPECT_FALSE(t.Undefine("H"));
    EXPECT_TRUE(t.Undefine("A"));
    EXPECT_EQ(t.definitions.size(), 2u);
    std::ostringstream out;
    ZpMacro q;
    q.name = "Q";
    q.definition = "\"a\\b\"";
    q.firstLine = 3;
    q.lastLine = 4;
    WriteMacroLine(q, out, std::nullopt);
    // A given line replaces both numbers, so 3,4 becomes 7,7. Definitions from included files are
    // written this way with the line of the inclusion, though a last line of 0 stays 0, as BAR's
    // row in MacroFile shows.
    WriteMacroLine(q, out, 7);
    EXPECT_EQ(out.str(), "Q,\"\\\"a\\\\b\\\"\",3,4\nQ,\"\\\"a\\\\b\\\"\",7,7\n");
}

}  // namespace
