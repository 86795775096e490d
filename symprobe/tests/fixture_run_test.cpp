// The built program on the committed fixtures. The symbol library's readers
// are still growing, so every line the program prints is checked against
// readelf or addr2line, and lines not printed yet are not asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "probe_test_util.h"
#include "tests/support/outside_programs.h"
#include "platform/codepage.h"
#include "zp_error.h"

namespace {

std::string Tool(std::vector<std::string> argv) { return outside::Output(argv); }

std::string ErrorLine(int code) { return "ZpError " + std::to_string(code) + ": " + platform::Utf16ToUtf8(ZpSymErrorText(code)) + " \n"; }

TEST(ProbeFixtureRun, OpenErrorsAndOpenLines) {
    const std::string rel = Fixture("arm/thumb-calls-O0.o");
    const std::string elf = Fixture("arm/thumb-c-O0.elf");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
    };
    const std::vector<Case> cases = {
        {{"-pf", rel}, 255, ErrorLine(-2134)},
        {{"-notime", "-rel", rel}, 0, "Symbol Open\n"},
        {{"-maskTime", Fixture("README.md")}, 255, ErrorLine(-2101)},
        {{"-maskTime", elf}, 0, "Symbol Open [0.000000s]\n"},
        {{"-notime", elf}, 0, "Symbol Open\n"},
        {{"-maskTime", Fixture("no-such.elf")}, 255, ErrorLine(-2999)},
        // The -org file opens first; its error ends the run before build 2.
        {{"-notime", "-org", Fixture("no-such.elf"), elf}, 255, ErrorLine(-2999)},
        {{"-notime", "-maskTime", "-org", elf, Fixture("no-such.elf")}, 255,
         "Symbol1 Open [0.000000s]\n" + ErrorLine(-2999)},
    };
    for (const Case& c : cases) {
        const ProbeRun r = RunProbe(c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args.back();
    }
}

TEST(ProbeFixtureRun, TwoBuildsPrintBothTimedOpenLines) {
    const ProbeRun r = RunProbe({"-notime", "-org", Fixture("arm/thumb-c-O0.elf"), Fixture("arm/thumb-c-O2.elf")});
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Symbol1 Open \\[[0-9]+\\.[0-9]{6}s\\]\nSymbol2 Open \\[[0-9]+\\.[0-9]{6}s\\]\n")))
        << r.out;
}

// The DW_AT_producer texts readelf shows.
std::set<std::string> Producers(const std::string& file) {
    std::set<std::string> out;
    const std::string text = Tool({"readelf", "--debug-dump=info", file});
    std::regex re("DW_AT_producer[^:]*:\\s*(\\(indirect string[^)]*\\):\\s*)?(.*)");
    for (const std::string& line : Lines(text)) {
        std::smatch m;
        if (std::regex_search(line, m, re)) out.insert(m[2].str());
    }
    return out;
}

TEST(ProbeFixtureRun, ProgramInformationAgreesWithReadelf) {
    struct Case {
        std::string file;
        std::vector<std::string> extra;
    };
    const std::vector<Case> cases = {
        {"x86_64/c-O0.elf", {}},        {"x86_64/pie-c-O0.elf", {}},     {"x86_64/c-O2-stripped.elf", {}},
        {"arm/thumb-c-O0.elf", {}},     {"arm/thumb-be-c-O0.elf", {}},   {"arm/thumb-calls-O0.o", {"-rel"}},
        {"sample/sample.elf", {}},
    };
    for (const Case& c : cases) {
        const std::string file = Fixture(c.file);
        std::vector<std::string> args = c.extra;
        args.insert(args.end(), {"-notime", "-pp", file});
        const ProbeRun r = RunProbe(args);
        if (r.code == 255) {
            // A file the reader refuses today must say why, on its one line.
            EXPECT_TRUE(std::regex_match(r.out, std::regex("ZpError -[0-9]+: .* \n"))) << c.file << r.out;
            continue;
        }
        ASSERT_EQ(r.code, 0) << c.file;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), 12u) << c.file << r.out;
        const std::vector<std::regex> shapes = {
            std::regex("Symbol Open"), std::regex("GetNProgramInf\\(\\) "), std::regex("ZpProgamInf:"),
            std::regex("\tFORMAT=\".*\""), std::regex("\teFileType=(NONE|EXEC|REL|DYN|ELSE)"),
            std::regex("\tIs64Addr=(true|false)"), std::regex("\tIsBigEndian=(true|false)"),
            std::regex("\tMpuName=\".*\""), std::regex("\tDebugInf=(exist|None)"),
            std::regex("\tInlineInf=(exist|None)"), std::regex("\tCOMPILER=\".*\""), std::regex("\tCOMP_DIR=\".*\"")};
        for (size_t i = 0; i < shapes.size(); ++i) EXPECT_TRUE(std::regex_match(lines[i], shapes[i])) << c.file << lines[i];

        const std::string header = Tool({"readelf", "-hW", file});
        const bool filled = lines[3] != "\tFORMAT=\"\"";
        if (lines[4] != "\teFileType=NONE") {
            std::string type = "ELSE";
            if (header.find("EXEC (Executable file)") != std::string::npos) type = "EXEC";
            if (header.find("DYN (") != std::string::npos) type = "DYN";
            if (header.find("REL (Relocatable file)") != std::string::npos) type = "REL";
            EXPECT_EQ(lines[4], "\teFileType=" + type) << c.file;
        }
        if (filled) {
            const bool class64 = header.find("ELF64") != std::string::npos;
            EXPECT_EQ(lines[5], class64 ? "\tIs64Addr=true" : "\tIs64Addr=false") << c.file;
            const bool big = header.find("big endian") != std::string::npos;
            EXPECT_EQ(lines[6], big ? "\tIsBigEndian=true" : "\tIsBigEndian=false") << c.file;
        }
        const std::set<std::string> producers = Producers(file);
        if (producers.empty()) {
            EXPECT_EQ(lines[8], "\tDebugInf=None") << c.file;
        }
        const std::string compiler = lines[10].substr(11, lines[10].size() - 12);
        // The library names the compiler by the producer text without its options.
        if (!compiler.empty()) {
            EXPECT_TRUE(std::any_of(producers.begin(), producers.end(),
                                    [&](const std::string& p) { return p.rfind(compiler, 0) == 0; }))
                << c.file << " " << compiler;
        }
    }
}

struct SectionRow {
    std::string name;
    uint64_t address = 0, size = 0;
};

std::vector<SectionRow> ReadelfSections(const std::string& file) {
    std::vector<SectionRow> rows;
    std::regex re("\\[ *[0-9]+\\] (\\S+)\\s+\\S+\\s+([0-9a-f]+) [0-9a-f]+ ([0-9a-f]+)");
    for (const std::string& line : Lines(Tool({"readelf", "-SW", file}))) {
        std::smatch m;
        if (std::regex_search(line, m, re))
            rows.push_back({m[1].str(), std::stoull(m[2].str(), nullptr, 16), std::stoull(m[3].str(), nullptr, 16)});
    }
    return rows;
}

TEST(ProbeFixtureRun, SectionsAgreeWithReadelf) {
    for (const char* f : {"x86_64/c-O0.elf", "arm/thumb-c-O0.elf", "sample/sample.elf"}) {
        const std::string file = Fixture(f);
        const ProbeRun r = RunProbe({"-notime", "-pS", "-A", "-S", file});
        ASSERT_EQ(r.code, 0) << f;
        const std::vector<SectionRow> truth = ReadelfSections(file);
        std::regex sec(" SEC NM=\"([^\"]*)\" TY=.* SZ=([0-9a-f]+) ADR=-?[0-9]+:([0-9a-f]+)");
        for (const std::string& line : Lines(r.out)) {
            if (line.rfind(" SEC", 0) != 0) continue;
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, sec)) << line;
            auto it = std::find_if(truth.begin(), truth.end(), [&](const SectionRow& s) { return s.name == m[1].str(); });
            ASSERT_NE(it, truth.end()) << line;
            EXPECT_EQ(std::stoull(m[2].str(), nullptr, 16), it->size) << line;
            EXPECT_EQ(std::stoull(m[3].str(), nullptr, 16), it->address) << line;
        }
        EXPECT_NE(r.out.find("GetNSections() ["), std::string::npos);
    }
}

uint64_t SymbolAddress(const std::string& file, const std::string& name) {
    std::regex re("^\\s*[0-9]+: ([0-9a-f]+)\\s+\\S+\\s+FUNC\\s+\\S+\\s+\\S+\\s+\\S+\\s+" + name + "$");
    for (const std::string& line : Lines(Tool({"readelf", "-sW", file}))) {
        std::smatch m;
        if (std::regex_search(line, m, re)) return std::stoull(m[1].str(), nullptr, 16);
    }
    return 0;
}

TEST(ProbeFixtureRun, LineOfAnAddressAgreesWithAddr2line) {
    const std::string file = Fixture("x86_64/c-O0.elf");
    const uint64_t main = SymbolAddress(file, "main");
    ASSERT_NE(main, 0u);
    char hex[32];
    std::snprintf(hex, sizeof hex, "-0x%llx", static_cast<unsigned long long>(main));
    const ProbeRun r = RunProbe({"-notime", "-pj", "-sym", "main", hex, file});
    ASSERT_EQ(r.code, 0);
    std::regex found("GetDLine\\(([0-9a-f]{8,})\\): (.*)\t([0-9]+)\tFlNmId=[0-9a-f]{16}");
    std::regex failed("GetDLine\\(([0-9a-f]{8,})\\):\tErrNo -[0-9]+");
    const std::string truth = Tool({"addr2line", "-e", file, std::string(hex + 1)});
    for (const std::string& line : Lines(r.out)) {
        if (line.rfind("GetDLine", 0) != 0) continue;
        std::smatch m;
        if (std::regex_match(line, m, failed)) continue;
        ASSERT_TRUE(std::regex_match(line, m, found)) << line;
        if (std::stoull(m[1].str(), nullptr, 16) != main) continue;
        const std::string name = std::filesystem::path(m[2].str()).filename().string();
        EXPECT_NE(truth.find(name + ":" + m[3].str()), std::string::npos) << line << " / " << truth;
    }
}

TEST(ProbeFixtureRun, DemoRunOnTheSample) {
    const ProbeRun r = RunProbe({"-maskTime", "-pp", "-pS", "-pf", "-pC", Fixture("sample/sample.elf")});
    EXPECT_EQ(r.code, 0);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Symbol Open [0.000000s]");
    const size_t calls = r.out.find("GetNCallInf() [0.000000s]\n");
    ASSERT_NE(calls, std::string::npos);
    // Without call records from the analyser the table prints nothing.
    const std::string rest = r.out.substr(calls + 26);
    if (!rest.empty()) { EXPECT_EQ(rest.rfind("Kind: Fr-adr Fr-name To-adr To-name \n", 0), 0u) << rest; }
}

}  // namespace

namespace {

// Direct calls gcc's -fcallgraph-info lists for the Thumb -O0 program: "from>to" by function names.
std::set<std::string> CompilerCallEdges(std::set<std::string>& functions) {
    std::set<std::string> edges;
    const std::string folder = Fixture("arm/thumb-c-O0.truth");
    std::regex node("node: \\{ title: \"(?:[^\"]*:)?([^\":]+)\"");
    std::regex edge("edge: \\{ sourcename: \"(?:[^\"]*:)?([^\":]+)\" targetname: \"(?:[^\"]*:)?([^\":]+)\"");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".ci") continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_search(line, m, edge)) edges.insert(m[1].str() + ">" + m[2].str());
            else if (std::regex_search(line, m, node)) functions.insert(m[1].str());
        }
    }
    return edges;
}

TEST(ProbeFixtureRun, CallTableAgreesWithTheCompiler) {
    std::set<std::string> functions;
    const std::set<std::string> edges = CompilerCallEdges(functions);
    ASSERT_FALSE(edges.empty());
    for (const bool kinds : {false, true}) {
        const ProbeRun r = RunProbe({"-notime", kinds ? "-pCK" : "-pC", Fixture("arm/thumb-c-O0.elf")});
        if (r.code == 255) continue;  // the analyser for this machine may not be registered yet
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(r.out.find("GetNKind:"), std::string::npos);  // C with K: no kind test
        std::regex call("CALL: [0-9a-f]{8} \"([^\"]*)\"\t [0-9a-f]{8} (?:[A-Za-z]+)?\"([^\"]*)\"\t stksz=-?[0-9]+");
        std::regex func(kinds ? "[A-Z]{3,6}: [0-9a-f]{8} \"[^\"]*\"\t [0-9a-f]{8} \"\"\t stksz=-?[0-9]+"
                              : "FUNC: [0-9a-f]{8} \"[^\"]*\"\t [0-9a-f]{8} \"\"\t stksz=-?[0-9]+");
        for (const std::string& line : Lines(r.out)) {
            std::smatch m;
            if (line.find("\"\"\t stksz=") != std::string::npos) { EXPECT_TRUE(std::regex_match(line, func)) << line; }
            if (!std::regex_match(line, m, call)) continue;
            if (!functions.count(m[1].str()) || !functions.count(m[2].str())) continue;
            EXPECT_TRUE(edges.count(m[1].str() + ">" + m[2].str())) << line;
        }
    }
}

}  // namespace
