// Compiler identification and unit languages: gcc fixtures and written
// producers, TriCore signs.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "support/dwarf_test_util.h"
#include "zp_dwarf_symbols_test_util.h"

namespace {

TEST(DwarfCompiler, GccFixtures) {
    struct Case {
        const char* file;
        uint16_t code;
        // This is the producer text up to its options. The code beside it depends on the machine
        // too: the same compiler gives 2 on x86-64 but 3 on ARM and AArch64.
        const char* compiler;
    } cases[] = {
        {"x86_64/c-O0.elf", 2, "GNU C17 12.2.0"},
        {"x86_64/cpp-O2.elf", 2, "GNU C++17 12.2.0"},
        {"arm/thumb-c-O2.elf", 3, "GNU C17 12.2.1 20221205"},
        {"a64/c-O0.elf", 3, "GNU C17 12.2.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ElfUnderTest e(Fixture(c.file));
        e.Analyse();
        EXPECT_EQ(e->GetProgramKind(), c.code);  // from the first unit at pre-analysis
        e->CheckDwarfSections(0);
        EXPECT_EQ(e->GetProgramKind(), c.code);
        ZpProgamInf inf;
        e->GetNProgramInf(inf);
        EXPECT_EQ(inf.COMPILER, c.compiler);  // three units, one text
        EXPECT_EQ(inf.COMP_DIR, ".");
        EXPECT_FALSE(e->m_ignoreInline);
    }
}

// A file whose units have these producers, names and languages.
struct UnitDesc {
    std::string producer, name, compDir;
    // A negative value leaves the language attribute out of the unit, which is not the same as
    // writing 0. Empty strings are still written.
    int language = -1;
};

std::string ProducerFile(const std::vector<UnitDesc>& units, uint16_t machine = 40) {
    const std::string abbrev = dw::AbbrevTable({
        {1, 0x11, false, {{0x25, 0x08}, {0x03, 0x08}, {0x1b, 0x08}, {0x13, 0x05}}},
        {2, 0x11, false, {{0x25, 0x08}, {0x03, 0x08}, {0x1b, 0x08}}},
    });
    std::string info;
    for (const UnitDesc& u : units) {
        dw::Unit unit(false, 4, 0, 4);
        // The writing order must match the attribute order in the table. Language 2 gives code 1,
        // three strings and a two-byte 2; language -1 gives code 2 and nothing after the
        // directory.
        unit.body.U8(u.language >= 0 ? 1 : 2).Str(u.producer).Str(u.name).Str(u.compDir);
        if (u.language >= 0) unit.body.U16(static_cast<uint64_t>(u.language));
        info += unit.Finish();
    }
    // The count constructor makes a string holding one zero byte; the literal "\0" would convert
    // to an empty string.
    return DwarfElf(false, false, abbrev, info, std::string(1, '\0'), machine);
}

TEST(DwarfCompiler, ProducerTable) {
    struct Case {
        // One unit is written per producer, in this order. Neither the first nor the last simply
        // wins: the first row takes its first producer's code, 4, and the second row its second's,
        // 5.
        std::vector<std::string> producers;
        uint16_t machine;
        uint16_t code;
        // The flags do not simply follow the code. "ARM Compiler 5.06" alone gives code 0 yet sets
        // ignoreInline; a further unit naming armcc turns the code to 1 and sets both. The
        // armclang row contains the same "ARM Compiler" words but must set neither. An empty
        // producer gives 0 and still sets ignoreInline.
        bool armcc, ignoreInline;
    } cases[] = {
        {{"GHS C 2017", "GNU C 4.9"}, 40, 4, false, false},
        {{"Renesas C", "IAR ANSI C"}, 40, 5, false, false},
        {{"Hitachi SHC 9.1"}, 42, 6, false, true},
        {{"ARM Compiler 5.06"}, 40, 0, false, true},
        {{"ARM Compiler 5.06", "armcc --cpu"}, 40, 1, true, true},
        {{"RVCT4.0 [Build 821]"}, 40, 1, true, true},
        {{"ARM C/C++ Compiler, 5.03"}, 40, 1, true, true},
        {{"Component: ARM Compiler 6.16 Tool: armclang"}, 40, 0, false, false},
        {{"ICCARM 8.1"}, 40, 5, false, false},
        {{"GNU C17 12.2.0 -O2"}, 62, 2, false, false},
        {{"GNU C17 12.2.0 -O2"}, 183, 3, false, false},
        {{""}, 40, 0, false, true},
    };
    for (const Case& c : cases) {
        std::vector<UnitDesc> units;
        for (const auto& p : c.producers) units.push_back({p, "a.c", "/w", 2});
        SCOPED_TRACE(c.producers[0]);
        WrittenElf w(ProducerFile(units, c.machine));
        ASSERT_EQ(Scan(w), 0);
        EXPECT_EQ(w->GetProgramKind(), c.code);
        EXPECT_EQ(w->m_armcc, c.armcc);
        EXPECT_EQ(w->m_ignoreInline, c.ignoreInline);
    }
}

TEST(DwarfCompiler, ProducerAndDirectoryTexts) {
    WrittenElf w(ProducerFile({{"GNU C17 12.2.1 20221205 -mcpu=arm7tdmi -O2", "a.c", "/w/one", 2},
                               {"GNU C17 12.2.1 20221205 -mcpu=arm7tdmi -O0", "b.c", "/w/two", 2},
                               {"GNU C17 12.2.1 20221205", "c.c", "/w/one", 2}}));
    ASSERT_EQ(Scan(w), 0);
    ZpProgamInf inf;
    w->GetNProgramInf(inf);
    // Options are cut from the first two texts; all three are then equal and appear once.
    EXPECT_EQ(inf.COMPILER, "GNU C17 12.2.1 20221205");
    // "/w/one" comes from the first and third units but is listed once, and the order is that of
    // first appearance.
    EXPECT_EQ(inf.COMP_DIR, "/w/one;/w/two");
}

TEST(DwarfCompiler, Languages) {
    struct Case {
        // A missing language, -1, gives 1 like 0x8001, not the 0 that 0x1a and 0x1d give.
        int language;
        int code;
    } cases[] = {{0x1, 2}, {0x2, 2}, {0xc, 2}, {0x4, 3}, {0x1a, 0}, {0x8001, 1}, {-1, 1}, {0x1d, 0}};
    for (const Case& c : cases) {
        ZpCompUnitInf u;
        u.language = c.language;
        EXPECT_EQ(CZpElfDwarf::LanguageOfUnit(u), c.code) << c.language;
    }
}

// These units carry no language attribute, so the extension decides. Case matters: "m.cpp" gives 3
// but "m.CPP" gives 2, the same as a name with no extension or an empty name.
TEST(DwarfCompiler, TaskingLanguageByUnitName) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"m.c", 2}, {"m.cpp", 3}, {"m.cc", 3}, {"m.cxx", 3}, {"m.asm", 1}, {"m.src", 1},
                 {"m.C", 2}, {"m.CPP", 2}, {"noext", 2}, {"", 2}};
    std::vector<UnitDesc> units;
    for (const Case& c : cases) units.push_back({"TASKING VX-toolset for TriCore", c.name, "", -1});
    WrittenElf w(ProducerFile(units, 44));
    ASSERT_EQ(Scan(w), 0);
    EXPECT_EQ(w->GetProgramKind(), 7);
    EXPECT_TRUE(w->m_demangleFlags & 0x10000);
    ASSERT_EQ(w->m_units.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(w->UnitLanguage(*w->m_units[i]), cases[i].code) << cases[i].name;
}

// In the file built here b is written first and so becomes m_units[0], while a, the importer, is
// m_units[1].
TEST(DwarfCompiler, TaskingImportedUnit) {
    // Unit 0 "a.src" imports unit 1 "b.cpp": C++, and b's files join a's list.
    const std::string abbrev = dw::AbbrevTable({
        {1, 0x11, true, {{0x25, 0x08}, {0x03, 0x08}}},
        {2, 0x3d, false, {{0x18, 0x10}}},
        {3, 0x11, false, {{0x25, 0x08}, {0x03, 0x08}}},
    });
    dw::Unit b(false, 4, 0, 4);
    b.body.U8(3).Str("TASKING VX").Str("b.cpp");
    const std::string bu = b.Finish();
    dw::Unit a(false, 4, 0, 4);
    // Code 1 has children, so after its two strings come the import entry, with b's offset 0, and
    // a zero byte that ends the child list.
    a.body.U8(1).Str("TASKING VX").Str("a.src").U8(2).U32(0).U8(0);
    const std::string au = a.Finish();
    // b first, at offset 0, so a's import names offset 0.
    WrittenElf w(DwarfElf(false, false, abbrev, bu + au, std::string(1, '\0'), 44));
    ASSERT_EQ(Scan(w), 0);
    ASSERT_EQ(w->m_units.size(), 2u);
    // By its own name "a.src" would give 1; the imported C++ unit turns it to 3.
    EXPECT_EQ(w->UnitLanguage(*w->m_units[1]), 3);
    // The file lists: b's joins a's once, also when the scan is repeated.
    w->m_units[0]->fileIds = {11, 12};
    w->m_units[1]->fileIds = {21};
    // Clearing the flag lets the merge run again on the hand-set lists. The second of the two
    // calls below then finds it done and must not add 11 and 12 once more.
    w->m_importsMerged = false;
    w->ReadCompUnitHeaderAndDie(0);
    w->ReadCompUnitHeaderAndDie(0);
    EXPECT_EQ(w->m_units[1]->fileIds, (std::vector<uint64_t>{21, 11, 12}));
    EXPECT_EQ(w->m_units[0]->fileIds, (std::vector<uint64_t>{11, 12}));
}

TEST(DwarfCompiler, TriCoreSigns) {
    auto file = [](const std::vector<std::pair<std::string, std::string>>& extra, bool tablesFirst,
                   const std::string& producer) {
        dw::Elf e(false, false, 44);
        e.tablesFirst = tablesFirst;
        e.Text(0x80000000, 16);
        // With no producer the file gets no debug sections at all, so the code has to come from
        // the other sections. The exact name ".note" gives 7, but ".note.x" gives 0.
        if (!producer.empty()) {
            const std::string abbrev = dw::AbbrevTable({{1, 0x11, false, {{0x25, 0x08}}}});
            dw::Unit u(false, 4, 0, 4);
            u.body.U8(1).Str(producer);
            e.Add(".debug_abbrev", abbrev).Add(".debug_info", u.Finish() + std::string(32, '\0'));
            e.Add(".debug_line", std::string(1, '\0'));
        }
        for (const auto& [n, d] : extra) e.Add(n, d);
        return e.Build();
    };
    // The text is 332 characters long, 32 of them before the padding. Cutting it to 200 keeps all
    // the readable words, so the two version rows differ in length alone; the code stays 3 and
    // just the flag changes.
    const std::string hightec = "GNU C (HighTec Release 4.9.4.1) " + std::string(300, 'x');
    struct Case {
        const char* what;
        std::string bytes;
        uint16_t code;
        bool hightec;
    } cases[] = {
        {"HighTec version section", file({{".version_info", hightec}}, false, "GNU C 4.9.4"), 3, true},
        {"short version section", file({{".version_info", hightec.substr(0, 200)}}, false, "GNU C 4.9.4"), 3, false},
        {"last section .note", file({{".note", "n"}}, true, ""), 7, false},
        {"last section .note.x", file({{".note.x", "n"}}, true, ""), 0, false},
        {"code compaction section", file({{".text..cocofun_1", "c"}}, false, ""), 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WrittenElf w(c.bytes);
        // No scan follows, so the verdict has to be ready after pre-analysis.
        w->PreAnalysis();
        EXPECT_EQ(w->GetProgramKind(), c.code);
        EXPECT_EQ(w->IsHighTecCompiler(), c.hightec);
    }
}

}  // namespace

// One hand-assembled C++ unit under the producer of each other compiler
// family (tests/fixtures/dwarf/families): the compiler code, and the name
// each family's rules give every variable, found by its address. "" is no
// node or no name; the second variable at 0x20000000 is dropped where a
// taken address drops a global. A definition named through its
// DW_AT_specification takes the ELF symbol's name, except on Renesas SH, which
// takes the declaration's.
TEST(DwarfCompiler, NamesOfTheOtherFamilies) {
    const uint32_t at[] = {0x20000000, 0x20000004, 0x20000008, 0x2000000c, 0x20000010, 0x20000014, 0x20000018};
    struct Case {
        const char* file;
        uint16_t code;
        std::vector<std::string> names;  // by address, as at[]
        bool secondAtFirstAddress;
        // Tells whether bits 44 to 59 of each nameId are nonzero, as the last loop tests.
        bool sourceNumbered;
    } cases[] = {
        {"armcc", 1,
         {"plain", "ns::count", "ns::last", "shared_label", "(anonymous namespace)::counter", "f(int)::cache",
          "_INTERNAL_8_a_cpp_0::value"},
         false, true},
        // Neither the MIPS linkage name nor a mangled DW_AT_name is read.
        {"ghs", 4,
         {"plain", "_ZN2ns5countE", "last", "shared_label", "_ZN12_GLOBAL__N_17counterE", "_ZZ1fiE5cache",
          "_ZN19_INTERNAL_8_a_cpp_05valueE"},
         true, true},
        {"iar", 5,
         {"plain", "ns::count", "ns::last", "shared_label", "(anonymous namespace)::counter", "f(int)::cache",
          "_INTERNAL_8_a_cpp_0::value"},
         true, true},
        // On ARM a Renesas variable does not follow its DW_AT_specification.
        {"renesas", 6,
         {"plain", "ns::count", "ns::last", "", "(anonymous namespace)::counter", "f(int)::cache",
          "_INTERNAL_8_a_cpp_0::value"},
         false, false},
        {"renesas-sh", 6,
         {"plain", "ns::count", "ns::last", "shared", "(anonymous namespace)::counter", "f(int)::cache",
          "_INTERNAL_8_a_cpp_0::value"},
         false, false},
        // A function-local static has no name; "_INTERNAL_" loses its scope.
        {"tasking", 7,
         {"plain", "ns::count", "ns::last", "shared_label", "(anonymous namespace)::counter", "", "value"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        DwarfUnderTest t(std::string("dwarf/families/") + c.file + ".elf");
        EXPECT_EQ(t->GetProgramKind(), c.code);
        std::map<uint64_t, std::vector<ZpSymNode>> byAddress;
        // The variables' nodes, whose ids are their entries' offsets.
        for (const auto& [id, n] : t->SymNodes())
            if (id < 0x1000 && n.address >= at[0] && n.address <= at[6]) byAddress[n.address].push_back(n);
        for (size_t i = 0; i < c.names.size(); ++i) {
            const auto& nodes = byAddress[at[i]];
            std::vector<std::string> got;
            for (const ZpSymNode& n : nodes)
                if (t.Name(n.nameId) != "") got.push_back(t.Name(n.nameId));
            std::vector<std::string> want;
            // Nameless nodes were left out of got, so an empty expectation adds nothing here and
            // matches both a missing node and a nameless one.
            if (!c.names[i].empty()) want.push_back(c.names[i]);
            // Only the first address can hold a second variable: "armcc" wants just "plain" there,
            // while "ghs" wants "plain" and "same_place".
            if (i == 0 && c.secondAtFirstAddress) want.push_back("same_place");
            // The order of nodes at one address does not matter, so both lists are sorted.
            // Vectors, unlike sets, still show a name found twice.
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            EXPECT_EQ(got, want) << std::hex << at[i];
            for (const ZpSymNode& n : nodes)
                EXPECT_EQ(((n.nameId >> 44) & 0xFFFF) != 0, c.sourceNumbered) << t.Name(n.nameId);
        }
    }
}
