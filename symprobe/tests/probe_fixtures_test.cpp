// The probe's runs on real fixtures (its own in tests/fixtures/symprobe and
// the C programs), every line checked against readelf, objdump or the
// probe's plain list queries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "probe_test_util.h"
#include "tests/support/outside_programs.h"

namespace fs = std::filesystem;

namespace {

std::string Probe(const std::string& name) { return Fixture("symprobe/" + name); }

std::string ProbeTool(const std::vector<std::string>& argv) { return outside::Output(argv); }

// "ID=<id> ... DECL=<line>:<file>" lines of -pu -I -d: id -> declaring file.
std::map<std::string, std::string> DeclFiles(const std::string& file) {
    const ProbeRun r = RunProbe({"-notime", "-pu", "-I", "-d", file});
    std::map<std::string, std::string> out;
    const std::regex row(" ID=([0-9a-f]{16}) .* DECL=[0-9]+:(.*)");
    for (const std::string& line : Lines(r.out)) {
        std::smatch m;
        if (std::regex_match(line, m, row)) out[m[1].str()] = m[2].str();
    }
    return out;
}

TEST(ProbeOwnFixtures, CompareBuilds) {
    const ProbeRun r = RunProbe({"-maskTime", "-org", Probe("b1.elf"), "-pP", Probe("b2.elf")});
    ASSERT_EQ(r.code, 0) << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "Symbol1 Open [0.000000s]");
    EXPECT_EQ(lines[1], "Symbol2 Open [0.000000s]");
    EXPECT_EQ(lines.back(), "CompareDisASM LOOP1 [0.000000s]");
    const std::map<std::string, std::string> decl1 = DeclFiles(Probe("b1.elf")), decl2 = DeclFiles(Probe("b2.elf"));
    // Build 2 changes sum's body and main's calls (main now calls add3, which
    // build 1 lacks); the two foo.c files and their static calc are unchanged.
    const std::regex verdict("CompareDisASM\\(uId1=([0-9a-f]{16}),uId2=([0-9a-f]{16})\\): \"([^\"]*)\" (TRUE|FALSE) ");
    std::multiset<std::string> seen;
    for (size_t i = 2; i + 1 < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, verdict)) << lines[i];
        const std::string name = m[3].str();
        seen.insert(name);
        EXPECT_EQ(m[4].str(), name == "sum" || name == "main" ? "FALSE" : "TRUE")
            << lines[i] << "\n" << name << ": "
            << (name == "sum" || name == "main" ? "src/b2/main.c changes its body from src/b1's"
                                                : "the same source in src/b1 and src/b2");
        // A same-name partner is the build-1 node declared in the same file.
        ASSERT_TRUE(decl1.count(m[1].str()) && decl2.count(m[2].str())) << lines[i];
        std::string file2 = decl2.at(m[2].str());
        if (const size_t at = file2.find("/b2/"); at != std::string::npos) file2.replace(at, 4, "/b1/");
        EXPECT_EQ(decl1.at(m[1].str()), file2) << lines[i];
    }
    EXPECT_EQ(seen, (std::multiset<std::string>{"calc", "calc", "calc_b", "calc_c", "main", "sum", "twice"}));
}

TEST(ProbeOwnFixtures, CompareWithoutOrgPrintsOnlyTheErrorLine) {
    const ProbeRun r = RunProbe({"-notime", "-pP", Probe("b2.elf")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Symbol Open\nError: The -pP option requires specification of the -org option\n");
}

TEST(ProbeOwnFixtures, MacroRunAgainstReadelf) {
    const ProbeRun r = RunProbe({"-macro", Probe("macro-g3.elf")});
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string truth = ProbeTool({"readelf", "--debug-dump=macro", Probe("macro-g3.elf")});
    // Every macro printed is one readelf lists at that line; the command-line
    // FOO sits at line 0 of the unit gcc makes for the built-ins.
    const std::vector<std::string> lines = Lines(r.out);
    std::set<std::string> names;
    for (size_t i = 0; i + 3 < lines.size(); ++i) {
        if (lines[i].rfind("macroName = ", 0) != 0) continue;
        const std::string name = lines[i].substr(12);
        names.insert(name);
        ASSERT_EQ(lines[i + 2].rfind("start line = ", 0), 0u) << lines[i + 2];
        const std::string start = lines[i + 2].substr(13);
        EXPECT_NE(truth.find("lineno : " + start + " macro : " + name + " "), std::string::npos) << name << " " << start;
        if (name == "FOO") { EXPECT_EQ(start, "0"); }
    }
    for (const char* n : {"__STDC__", "FOO", "LOCAL_ONE", "ADD(a,b)", "SCALE(x)"}) EXPECT_TRUE(names.count(n)) << n;
    std::vector<std::string> sources;
    for (const std::string& line : lines)
        if (line.rfind(">> source = ", 0) == 0) sources.push_back(line.substr(12));
    EXPECT_TRUE(std::is_sorted(sources.begin(), sources.end()));
    EXPECT_EQ(sources, (std::vector<std::string>{"./src/macro/main.c", "./src/macro/plain.c", "<nosource2c>",
                                                 "<nosourceac8>"}));
    EXPECT_EQ(r.out.rfind(">> source = ./src/macro/main.c\n"
                          " >> include macro start\n<nosource2c>\n >> include macro end\n"
                          "macroName = LOCAL_ONE\ncontent = 1\nstart line = 2\nend line = 6\n"
                          "macroName = ADD(a,b)\ncontent = ((a) + (b))\nstart line = 3\nend line = 0\n"
                          " >> header macro start(./src/macro/config.h:1)\n"
                          " >> include macro start\n<nosourceac8>\n >> include macro end\n"
                          " >> header macro end(./src/macro/config.h)\n\n"
                          ">> source = ./src/macro/plain.c\n"
                          " >> include macro start\n<nosource2c>\n >> include macro end\n\n",
                          0),
              0u)
        << r.out.substr(0, 800);
    EXPECT_NE(r.out.find(">> source = <nosourceac8>\n"
                         "macroName = CONFIG_H\ncontent = \nstart line = 2\nend line = 0\n"
                         "macroName = LIMIT\ncontent = 10\nstart line = 3\nend line = 0\n"
                         "macroName = SCALE(x)\ncontent = ((x) * LIMIT)\nstart line = 4\nend line = 0\n\n"),
              std::string::npos);
}

TEST(ProbeOwnFixtures, SourceNameBeforeCaseChange) {
    const ProbeRun r = RunProbe({"-notime", "-ps", "-notChangeCase", Probe("mixed-case.elf")});
    ASSERT_EQ(r.code, 0) << r.out;
    for (const std::string& line : Lines(r.out))
        if (line.rfind(" SRC NM=\"", 0) == 0) { EXPECT_NE(line.find("Src/Main.c"), std::string::npos) << line; }
}

TEST(ProbeOwnFixtures, NodeTreeOfNamespaceFunction) {
    // ns::f has the namespace and Counter::next the class as parent; main
    // (DIE 0x71 in readelf) has none, which the check reports.
    const ProbeRun r = RunProbe({"-notime", "-pY", Probe("cpp-ns.elf")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Symbol Open\ncheck GetParentNodeId: \nError: uId=71 \"main\"\n");
}

// The node lines a plain list query prints, cut after the name: "KIND NM=\"name\"".
std::vector<std::string> ListRows(const std::string& file, const std::string& query) {
    const ProbeRun r = RunProbe({"-notime", query, file});
    std::vector<std::string> rows;
    const std::regex row(" ([A-Z]+ NM=\"[^\"]*\")( .*)?");
    for (const std::string& line : Lines(r.out)) {
        std::smatch m;
        if (std::regex_match(line, m, row)) rows.push_back(m[1].str());
    }
    return rows;
}

TEST(ProbeRealFixtures, KindTestAgreesWithTheLists) {
    for (const char* f : {"x86_64/c-O0.elf", "arm/thumb-c-O0.elf"}) {
        const std::string file = Fixture(f);
        std::vector<std::string> expected = {"Symbol Open"};
        auto middle = [&](const char* query) {
            const std::vector<std::string> rows = ListRows(file, query);
            if (!rows.empty()) expected.push_back("GetNKind: " + rows[rows.size() / 2]);
        };
        middle("-pS");
        for (const std::string& row : ListRows(file, "-ps")) expected.push_back("GetNKind: " + row);
        middle("-pl");
        middle("-pf");
        // A variable of structure type takes its final kind in the node map
        // and the name-unique list; the full list keeps the earlier kind.
        const std::vector<std::string> variables = ListRows(file, "-pv");
        ASSERT_FALSE(variables.empty()) << f;
        const std::string variable = variables[variables.size() / 2];
        const std::string name = variable.substr(variable.find(" NM="));
        const std::vector<std::string> unique = ListRows(file, "-px");
        const auto it = std::find_if(unique.begin(), unique.end(), [&](const std::string& row) {
            return row.size() >= name.size() && row.compare(row.size() - name.size(), name.size(), name) == 0;
        });
        ASSERT_NE(it, unique.end()) << variable;
        expected.push_back("GetNKind: " + *it);
        middle("-pc");
        const ProbeRun r = RunProbe({"-notime", "-pK", file});
        ASSERT_EQ(r.code, 0) << f << r.out;
        EXPECT_EQ(Lines(r.out), expected) << f;
    }
}

// Functions with code that a unit's own file defines, as readelf's
// DW_TAG_subprogram entries at depth 1 with DW_AT_low_pc and DW_AT_decl_file 1
// (a static function of an included header belongs to the header).
std::map<std::string, std::set<std::string>> FunctionsByUnit(const std::string& file) {
    std::map<std::string, std::set<std::string>> out;
    std::string unit, name;
    bool inUnit = false, subprogram = false, code = false, own = false;
    auto flush = [&] {
        if (subprogram && code && own && !name.empty()) out[unit].insert(name);
        subprogram = code = own = false;
        name.clear();
    };
    const std::regex die("^ <([0-9]+)><[0-9a-f]+>: Abbrev Number: [0-9]+ \\((\\w+)\\)");
    const std::regex attr("DW_AT_name\\s*:\\s*(?:\\(indirect string[^)]*\\):\\s*)?(.*)$");
    for (const std::string& line : Lines(ProbeTool({"readelf", "--debug-dump=info", file}))) {
        std::smatch m;
        if (std::regex_search(line, m, die)) {
            flush();
            const int depth = std::stoi(m[1].str());
            if (depth == 0) inUnit = m[2].str() == "DW_TAG_compile_unit", unit.clear();
            subprogram = depth == 1 && m[2].str() == "DW_TAG_subprogram";
            continue;
        }
        if (line.find("DW_AT_low_pc") != std::string::npos) code = true;
        if (std::regex_search(line, m, std::regex("DW_AT_decl_file\\s*:\\s*([0-9]+)"))) own = m[1].str() == "1";
        if (std::regex_search(line, m, attr)) {
            if (inUnit && unit.empty()) unit = m[1].str();
            else if (subprogram && name.empty()) name = m[1].str();
        }
    }
    flush();
    return out;
}

TEST(ProbeRealFixtures, GrepNarrowsToTheSourcesFoundBelowTheFolder) {
    const std::string file = Fixture("x86_64/c-O0.elf");
    const std::map<std::string, std::set<std::string>> units = FunctionsByUnit(file);
    ASSERT_TRUE(units.count("src/calls.c")) << units.size();
    const fs::path tree = fs::temp_directory_path() / ("probe-grep-" + std::to_string(::getpid()));
    fs::create_directories(tree / "deep/src");
    std::ofstream(tree / "deep/src/calls.c") << "";
    const ProbeRun r = RunProbe({"-maskTime", "-G", tree.string(), "-ps", "-pf", file});
    fs::remove_all(tree);
    ASSERT_EQ(r.code, 0) << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "Symbol Open [0.000000s]");
    EXPECT_EQ(lines[1], "SetGrepFileIdArray() [0.000000s]");
    EXPECT_EQ(lines[2], "GetDSources() [0.000000s]");
    EXPECT_EQ(lines[3], " SRC NM=\"./src/calls.c\" TY=0 ATT=0");
    std::set<std::string> functions;
    const std::regex row(" [A-Z]+ NM=\"([^\"]*)\" .*");
    bool inFunctions = false;
    for (const std::string& line : lines) {
        if (line == "GetNFunctions() [0.000000s]") inFunctions = true;
        std::smatch m;
        if (inFunctions && std::regex_match(line, m, row)) functions.insert(m[1].str());
    }
    EXPECT_EQ(functions, units.at("src/calls.c"));
}

}  // namespace
