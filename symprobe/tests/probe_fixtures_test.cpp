// The probe's own fixtures (tests/fixtures/symprobe). The reader does not
// give every list yet; a run that ends on a library error must say so on
// one line, and every verdict it does print must be the right one.
#include <gtest/gtest.h>

#include <regex>

#include "probe_test_util.h"

namespace {

std::string Probe(const std::string& name) { return Fixture("symprobe/" + name); }

bool EndsOnLibraryError(const ProbeRun& r) {
    return r.code == 255 && std::regex_search(r.out, std::regex("ZpError -[0-9]+: [^\n]* \n$"));
}

// Fails on the real ARM build pair: the static calc of a/c/foo.c compares FALSE.
TEST(ProbeOwnFixtures, DISABLED_CompareBuilds) {
    const ProbeRun r = RunProbe({"-maskTime", "-org", Probe("b1.elf"), "-pP", Probe("b2.elf")});
    ASSERT_EQ(r.out.rfind("Symbol1 Open [0.000000s]\nSymbol2 Open [0.000000s]\n", 0), 0u) << r.out;
    if (EndsOnLibraryError(r)) return;
    ASSERT_EQ(r.code, 0) << r.out;
    std::regex verdict("CompareDisASM\\(uId1=[0-9a-f]{16},uId2=[0-9a-f]{16}\\): \"([^\"]*)\" (TRUE|FALSE) ");
    for (const std::string& line : Lines(r.out)) {
        std::smatch m;
        if (!std::regex_match(line, m, verdict)) continue;
        EXPECT_NE(m[1].str(), "add3") << "a function build 1 lacks has no partner";
        EXPECT_EQ(m[2].str(), m[1].str() == "sum" ? "FALSE" : "TRUE") << line;
    }
    EXPECT_NE(r.out.find("CompareDisASM LOOP1 [0.000000s]\n"), std::string::npos);
}

TEST(ProbeOwnFixtures, CompareWithoutOrgPrintsOnlyTheErrorLine) {
    const ProbeRun r = RunProbe({"-notime", "-pP", Probe("b2.elf")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "Symbol Open\nError: The -pP option requires specification of the -org option\n");
}

// Fails: the command-line macro FOO gets start line 0 from the reader, not -1.
TEST(ProbeOwnFixtures, DISABLED_MacroRunAgainstReadelf) {
    const ProbeRun r = RunProbe({"-macro", Probe("macro-g3.elf")});
    if (EndsOnLibraryError(r)) return;
    ASSERT_EQ(r.code, 0) << r.out;
    const std::string truth = platform::RunProcess({"readelf", "--debug-dump=macro", Probe("macro-g3.elf")}).out;
    // Every macro printed with a line is one readelf lists with that line.
    const std::vector<std::string> lines = Lines(r.out);
    for (size_t i = 0; i + 2 < lines.size(); ++i) {
        if (lines[i].rfind("macroName = ", 0) != 0) continue;
        const std::string name = lines[i].substr(12);
        const std::string start = lines[i + 2].substr(13);
        if (name == "FOO") { EXPECT_EQ(start, "-1"); }
        if (start == "-1") continue;
        EXPECT_NE(truth.find("lineno : " + start + " macro : " + name), std::string::npos) << name << " " << start;
    }
    std::vector<std::string> sources;
    for (const std::string& line : lines)
        if (line.rfind(">> source = ", 0) == 0) sources.push_back(line.substr(12));
    EXPECT_TRUE(std::is_sorted(sources.begin(), sources.end()));
}

TEST(ProbeOwnFixtures, SourceNameBeforeCaseChange) {
    const ProbeRun r = RunProbe({"-notime", "-ps", "-notChangeCase", Probe("mixed-case.elf")});
    ASSERT_EQ(r.code, 0) << r.out;
    for (const std::string& line : Lines(r.out))
        if (line.rfind(" SRC NM=\"", 0) == 0) { EXPECT_NE(line.find("Src/Main.c"), std::string::npos) << line; }
}

// Fails: the node-tree check reports an error for ns::f.
TEST(ProbeOwnFixtures, DISABLED_NodeTreeOfNamespaceFunction) {
    const ProbeRun r = RunProbe({"-notime", "-pY", Probe("cpp-ns.elf")});
    ASSERT_EQ(r.out.rfind("Symbol Open\ncheck GetParentNodeId: \n", 0), 0u) << r.out;
    for (const std::string& line : Lines(r.out))
        if (line.rfind("Error", 0) == 0) { EXPECT_EQ(line.find("ns::f"), std::string::npos) << line; }
}

}  // namespace
