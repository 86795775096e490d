// The ELF reader on the probe's small fixtures, against readelf and objdump:
// the comparison of two Thumb builds, the parents of namespace and class
// members, and the macro tables of a -g3 build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/outside_programs.h"
#include "zp_dwarf_macro.h"
#include "zp_elf_dwarf.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace fs = std::filesystem;

namespace {

std::string SymprobeFixture(const std::string& name) { return std::string(QUARRIN_FIXTURES) + "/symprobe/" + name; }

std::string NameOf(CZpProgram& p, uint64_t id) {
    const char* text = nullptr;
    p.GetNNameStr(id, text, true);
    return text ? text : "";
}

std::string DeclFile(CZpProgram& p, uint64_t id) {
    Zp_Decl decl;
    p.GetDDECL(id, decl);
    const char* file = CZpProgram::FileIdToStr(decl.fileId);
    return file ? file : "";
}

// The instruction addresses objdump lists for one function.
std::vector<uint64_t> ObjdumpAddresses(const std::string& file, const std::string& function) {
    std::vector<uint64_t> out;
    std::istringstream text(outside::Output({"objdump", "-d", file}));
    std::string line;
    bool inside = false;
    const std::regex head("^[0-9a-f]+ <(.*)>:$"), insn("^ +([0-9a-f]+):\t");
    while (std::getline(text, line)) {
        std::smatch m;
        if (std::regex_match(line, m, head)) {
            inside = m[1].str() == function;
        } else if (inside && std::regex_search(line, m, insn)) {
            out.push_back(std::stoull(m[1].str(), nullptr, 16));
        }
    }
    return out;
}

struct BuildPair : ::testing::Test {
    CZpProgram first, second;
    void SetUp() override {
        ZpRegisterStandardReaders();
        ZpFuncDiffStore::Instance().Clear();
        CZpProgram::SetCompareDisAsmOptions(true, false, false);
        first.Open(SymprobeFixture("b1.elf"));
        first.StartAnalysis(false);
        CZpParam param;
        param.partner = &first;
        second.Open(SymprobeFixture("b2.elf"), &param);
        second.StartAnalysis(false);
    }
    void TearDown() override {
        ZpFuncDiffStore::Instance().Clear();
        CZpProgram::SetCompareDisAsmOptions(false, false, false);
    }
    // Build 1's function of the same name; of namesakes, the one declared in the same file.
    uint64_t Partner(uint64_t id2) {
        uint64_t found = 0;
        for (const ZpSymNode& n : *first.GetNFunctions()) {
            if (NameOf(first, n.m_Id) != NameOf(second, id2)) continue;
            if (DeclFile(first, n.m_Id) == DeclFile(second, id2)) return n.m_Id;
            if (!found) found = n.m_Id;
        }
        return found;
    }
};

TEST_F(BuildPair, OnlyTheChangedFunctionsDiffer) {
    // Build 2 changes sum's body and main's calls (it calls the new add3);
    // a/b/foo.c and a/c/foo.c with their static calc are compiled unchanged.
    std::map<std::string, bool> verdicts;
    for (const ZpSymNode& n : *second.GetNFunctions()) {
        const uint64_t id1 = Partner(n.m_Id);
        const std::string name = NameOf(second, n.m_Id);
        if (name == "add3") {
            EXPECT_EQ(id1, 0u);
            continue;
        }
        ASSERT_NE(id1, 0u) << name;
        const bool same = second.CompareDisASM(id1, n.m_Id);
        verdicts[name + "@" + DeclFile(second, n.m_Id)] = same;
        EXPECT_EQ(same, name != "sum" && name != "main") << name << " " << DeclFile(second, n.m_Id);
    }
    EXPECT_EQ(verdicts.size(), 7u);  // twice, sum, main, calc_b, calc_c and both calc
}

TEST_F(BuildPair, TheLastFunctionOfTextIsListed) {
    // _end and its kin name .text but lie past it; the last function keeps its own end.
    for (CZpProgram* p : {&first, &second}) {
        bool found = false;
        for (const ZpSymNode& n : *p->GetNFunctions()) {
            if (NameOf(*p, n.m_Id) != "calc_c") continue;
            found = true;
            const std::string file = SymprobeFixture(p == &first ? "b1.elf" : "b2.elf");
            std::vector<uint64_t> got;
            for (const Zp_Dasm& line : p->DisAssembleForFunc(n.m_Id, false)) got.push_back(line.addr.address);
            EXPECT_EQ(got, ObjdumpAddresses(file, "calc_c")) << file;
        }
        EXPECT_TRUE(found);
    }
}

// The lists and the comparison read both builds' debug entries from
// notification threads of their own at once: every answer is the one a
// thread alone gets. Another selection of a function's variables makes the
// reader read its entries again, from another unit of the file.
TEST_F(BuildPair, ParameterReadsFromSeveralThreadsAtOnce) {
    std::vector<std::pair<uint64_t, uint64_t>> pairs;
    for (const ZpSymNode& n : *second.GetNFunctions())
        if (const uint64_t id1 = Partner(n.m_Id)) pairs.push_back({id1, n.m_Id});
    ASSERT_GE(pairs.size(), 5u);
    struct Answer {
        std::u16string text1, text2;
        bool same = false;
        bool operator==(const Answer&) const = default;
    };
    auto answer = [&](std::pair<uint64_t, uint64_t> p) {
        Answer a;
        first.GetParamTypesText(p.first, a.text1);
        second.GetParamTypesText(p.second, a.text2);
        a.same = second.CompareZpSymNode(p.first, p.second);
        return a;
    };
    std::vector<Answer> alone;
    for (const auto& p : pairs) alone.push_back(answer(p));
    EXPECT_TRUE(std::any_of(alone.begin(), alone.end(), [](const Answer& a) { return !a.text1.empty(); }));
    std::atomic<int> wrong{0}, failed{0};
    auto run = [&](int selection) {
        try {
            for (int round = 0; round < 300; ++round)
                for (std::size_t k = 0; k < pairs.size(); ++k) {
                    first.GetDVariablesInFunction(pairs[k].first, selection);
                    second.GetDVariablesInFunction(pairs[k].second, selection);
                    if (!(answer(pairs[k]) == alone[k])) ++wrong;
                }
        } catch (...) {
            ++failed;
        }
    };
    std::vector<std::thread> threads;
    for (int selection : {1, 2, 4, 5}) threads.emplace_back(run, selection);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(failed.load(), 0);
}

TEST_F(BuildPair, InstructionTextsThroughTheAnalyser) {
    CZpObjModuleFormat* reader = second.reader();
    ASSERT_NE(reader, nullptr);
    struct Case {
        const char *a, *b;
        bool values, same;
    } cases[] = {
        {"bl\t0x00008072\t; <calc>", "bl\t0x00008092\t; <calc>", false, true},
        {"movs\tr3, #11", "movs\tr3, #22", false, true},
        {"movs\tr3, #11", "movs\tr3, #22", true, false},
        {"adds\tr3, #1", "subs\tr3, #1", false, false},
        // A call is known by its callee's name, gcc's clone suffixes folded;
        // a place inside a function is no callee.
        {"bl\t0x00008072\t; <memcpy>", "bl\t0x00008072\t; <memmove>", false, false},
        {"bl\t0x00008072\t; <calc>", "bl\t0x00008092\t; <calc.part.0>", false, true},
        {"b.w\t0x00008072\t; <calc+0x4>", "b.w\t0x00008092\t; <sum+0x8>", false, true},
        // The AArch64 analyser's capitals.
        {"BL             0x400014\t; <memcpy>", "BL             0x400024\t; <memmove>", false, false},
        {"BL             0x400014\t; <memcpy>", "BL             0x400024\t; <memcpy>", false, true},
        {"B              0x400014\t; <f.constprop.0>", "B              0x400024\t; <g>", false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(reader->CompareDisASM(c.a, c.b, c.values), c.same) << c.a << " / " << c.b;
    std::string start;
    EXPECT_TRUE(second.GetCommentStartInCompareDisASM(start));
    EXPECT_EQ(start, ";");
    const char16_t* wide = nullptr;
    EXPECT_TRUE(reader->GetCommentStartInCompareDisASM(wide));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::u16string(wide), u";");
}

TEST(ElfParents, NamespaceAndClassMembers) {
    ZpRegisterStandardReaders();
    CZpProgram p;
    p.Open(SymprobeFixture("cpp-ns.elf"));
    p.StartAnalysis(false);
    std::map<std::string, std::string> parents;
    for (const ZpSymNode& n : *p.GetNFunctionsNameIdUnique(0)) {
        const uint64_t parent = p.GetParentNodeId(n.m_Id);
        parents[NameOf(p, n.m_Id)] = parent ? NameOf(p, parent) : "-";
    }
    EXPECT_EQ(parents["ns::f()"], "ns");
    EXPECT_EQ(parents["Counter::next()"], "Counter");
    EXPECT_EQ(parents["main"], "-");
    // The members the class lists have that class as their parent.
    bool found = false;
    for (const ZpSymNode& c : *p.GetDClasses(0)) {
        if (NameOf(p, c.m_Id) != "Counter") continue;
        found = true;
        const ZpNodeList* members = p.GetDMembers(c.m_Id);
        ASSERT_NE(members, nullptr);
        EXPECT_FALSE(members->IsEmpty());
        for (const ZpSymNode& m : *members) EXPECT_EQ(p.GetParentNodeId(m.m_Id), c.m_Id) << NameOf(p, m.m_Id);
    }
    EXPECT_TRUE(found);
}

// readelf --debug-dump=macro: per unit offset, the defines as "line name" and
// the imported unit offsets.
struct ReadelfUnit {
    std::vector<std::string> defines;
    std::vector<uint64_t> imports;
    bool hasFile = false;
};

std::map<uint64_t, ReadelfUnit> ReadelfMacroUnits(const std::string& file) {
    std::map<uint64_t, ReadelfUnit> units;
    ReadelfUnit* unit = nullptr;
    int depth = 0;
    std::istringstream text(outside::Output({"readelf", "--debug-dump=macro", file}));
    std::string line;
    const std::regex offset("^  Offset: +(0x[0-9a-f]+|0)$"), define("DW_MACRO_define\\w* - lineno : ([0-9]+) macro : (\\S+)"),
        import("DW_MACRO_import - offset : (0x[0-9a-f]+)");
    while (std::getline(text, line)) {
        std::smatch m;
        if (std::regex_search(line, m, offset)) {
            unit = &units[std::stoull(m[1].str(), nullptr, 16)];
            depth = 0;
        } else if (!unit) {
            continue;
        } else if (line.find("DW_MACRO_start_file") != std::string::npos) {
            unit->hasFile = true;
            ++depth;
        } else if (line.find("DW_MACRO_end_file") != std::string::npos) {
            --depth;
        } else if (std::regex_search(line, m, define) && depth <= 1) {
            unit->defines.push_back(m[1].str() + " " + m[2].str());
        } else if (std::regex_search(line, m, import) && depth <= 1) {
            unit->imports.push_back(std::stoull(m[1].str(), nullptr, 16));
        }
    }
    return units;
}

std::vector<std::string> DefinesOf(const ZpMacroTable& t) {
    std::vector<std::string> out;
    for (const ZpMacro& m : t.definitions) out.push_back(std::to_string(m.firstLine) + " " + m.name);
    return out;
}

struct ElfMacroTables : ::testing::Test {
    CZpProgram p;
    ZpMacroMap map;
    CZpElfDwarf* reader = nullptr;
    std::string main, plain;
    void SetUp() override {
        ZpRegisterStandardReaders();
        p.Open(SymprobeFixture("macro-g3.elf"));
        p.StartAnalysis(false);
        ASSERT_TRUE(p.MakeMacroInfo(map));
        reader = dynamic_cast<CZpElfDwarf*>(p.reader());
        ASSERT_NE(reader, nullptr);
        for (const auto& [key, table] : map) {
            if (key.size() >= 7 && key.compare(key.size() - 7, 7, "/main.c") == 0) main = key;
            if (key.size() >= 8 && key.compare(key.size() - 8, 8, "/plain.c") == 0) plain = key;
        }
        ASSERT_FALSE(main.empty());
        ASSERT_FALSE(plain.empty());
    }
};

TEST_F(ElfMacroTables, EveryUnitAsReadelfListsIt) {
    const std::map<uint64_t, ReadelfUnit> units = ReadelfMacroUnits(SymprobeFixture("macro-g3.elf"));
    ASSERT_FALSE(units.empty());
    size_t imported = 0;
    for (const auto& [offset, unit] : units) {
        if (unit.hasFile) continue;
        // A unit that others import: its own entry, the command-line FOO at line 0 among them.
        const auto it = map.find(MakeNoSourceKey(offset));
        ASSERT_NE(it, map.end()) << offset;
        EXPECT_EQ(DefinesOf(it->second), unit.defines) << offset;
        EXPECT_EQ(it->second.path, MakeNoSourceKey(offset));
        ++imported;
    }
    EXPECT_EQ(imported, 2u);
    const ZpMacroTable& m = map.at(main);
    EXPECT_EQ(DefinesOf(m), (std::vector<std::string>{"2 LOCAL_ONE", "3 ADD(a,b)"}));
    EXPECT_EQ(m.definitions[0].lastLine, 6u);  // #undef at line 6
    EXPECT_EQ(m.definitions[1].lastLine, 0u);
    EXPECT_EQ(m.definitions[1].paramPos, 3);
    EXPECT_EQ(m.definitions[1].definition, "((a) + (b))");
    EXPECT_EQ(m.importedUnits, (std::vector<std::string>{"<nosource2c>"}));
    ASSERT_EQ(m.includedFiles.size(), 1u);
    const ZpMacroTable& config = m.includedFiles[0];
    EXPECT_EQ(config.inclusionLine, 1u);
    EXPECT_NE(config.path.find("config.h"), std::string::npos) << config.path;
    EXPECT_EQ(config.importedUnits, (std::vector<std::string>{"<nosourceac8>"}));
    const ZpMacroTable& p2 = map.at(plain);
    EXPECT_TRUE(p2.definitions.empty());
    EXPECT_EQ(p2.importedUnits, (std::vector<std::string>{"<nosource2c>"}));
}

TEST_F(ElfMacroTables, LookupByLine) {
    struct Case {
        uint64_t line;
        const char* name;
        bool found;
        uint64_t first;
    } cases[] = {
        {2, "LOCAL_ONE", true, 2}, {6, "LOCAL_ONE", true, 2}, {7, "LOCAL_ONE", false, 0}, {1, "LOCAL_ONE", false, 0},
        {3, "ADD", true, 3},       {9, "ADD", true, 3},
        // Through config.h's imported unit, at config.h's inclusion line;
        // FOO through the unit main.c imports.
        {5, "SCALE", true, 1},     {5, "FOO", true, 0},       {5, "NOPE", false, 0},
    };
    for (const Case& c : cases) {
        ZpMacro out;
        EXPECT_EQ(reader->GetMacroInfo(main, c.line, c.name, map, out), c.found) << c.name << "@" << c.line;
        if (c.found) { EXPECT_EQ(out.firstLine, c.first) << c.name << "@" << c.line; }
    }
    ZpMacro out;
    EXPECT_FALSE(reader->GetMacroInfo("no/such.c", 1, "FOO", map, out));
}

TEST_F(ElfMacroTables, MacroFileAndNoOverwrite) {
    const fs::path dir = fs::temp_directory_path() / ("macro-file-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string path = (dir / "main.mac").string();
    ASSERT_TRUE(reader->WriteMacroInfo(map, main, path));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    // Imported units first (FOO among the built-ins), then config.h's at its
    // inclusion line, then the file's own.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "FOO,\"1\",0,0"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "SCALE,\"((x) * LIMIT)\",1,0"), lines.end());
    EXPECT_EQ(lines[lines.size() - 2], "LOCAL_ONE,\"1\",2,6");
    EXPECT_EQ(lines.back(), "ADD,\"((a) + (b))\",3,0");
    EXPECT_FALSE(reader->WriteMacroInfo(map, main, path));  // never overwritten
    EXPECT_FALSE(reader->WriteMacroInfo(map, "no/such.c", (dir / "other.mac").string()));
    EXPECT_FALSE(fs::exists(dir / "other.mac"));
    fs::remove_all(dir);
}

}  // namespace
