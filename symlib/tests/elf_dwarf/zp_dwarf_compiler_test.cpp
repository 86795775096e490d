// Compiler identification and unit languages: gcc fixtures and written
// producers, TriCore signs.
#include <gtest/gtest.h>

#include "support/dwarf_test_util.h"

namespace {

TEST(DwarfCompiler, GccFixtures) {
    struct Case {
        const char* file;
        uint16_t code;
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
        unit.body.U8(u.language >= 0 ? 1 : 2).Str(u.producer).Str(u.name).Str(u.compDir);
        if (u.language >= 0) unit.body.U16(static_cast<uint64_t>(u.language));
        info += unit.Finish();
    }
    return DwarfElf(false, false, abbrev, info, std::string(1, '\0'), machine);
}

TEST(DwarfCompiler, ProducerTable) {
    struct Case {
        std::vector<std::string> producers;
        uint16_t machine;
        uint16_t code;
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
    EXPECT_EQ(inf.COMPILER, "GNU C17 12.2.1 20221205");
    EXPECT_EQ(inf.COMP_DIR, "/w/one;/w/two");
}

TEST(DwarfCompiler, Languages) {
    struct Case {
        int language;
        int code;
    } cases[] = {{0x1, 2}, {0x2, 2}, {0xc, 2}, {0x4, 3}, {0x1a, 0}, {0x8001, 1}, {-1, 1}, {0x1d, 0}};
    for (const Case& c : cases) {
        ZpCompUnitInf u;
        u.language = c.language;
        EXPECT_EQ(CZpElfDwarf::LanguageOfUnit(u), c.code) << c.language;
    }
}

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
    a.body.U8(1).Str("TASKING VX").Str("a.src").U8(2).U32(0).U8(0);
    const std::string au = a.Finish();
    // b first, at offset 0, so a's import names offset 0.
    WrittenElf w(DwarfElf(false, false, abbrev, bu + au, std::string(1, '\0'), 44));
    ASSERT_EQ(Scan(w), 0);
    ASSERT_EQ(w->m_units.size(), 2u);
    EXPECT_EQ(w->UnitLanguage(*w->m_units[1]), 3);
    // The file lists: b's joins a's once, also when the scan is repeated.
    w->m_units[0]->fileIds = {11, 12};
    w->m_units[1]->fileIds = {21};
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
        w->PreAnalysis();
        EXPECT_EQ(w->GetProgramKind(), c.code);
        EXPECT_EQ(w->IsHighTecCompiler(), c.hightec);
    }
}

}  // namespace
