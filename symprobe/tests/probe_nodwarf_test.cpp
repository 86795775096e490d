// A firmware whose library has no DWARF the reader takes (Debian's newlib,
// built with DWARF 5 units, and an assembly function without debugging
// information): its functions are still listed, called and sized, held
// against gcc's call graph and stack sizes and against objdump's prologues.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "probe_test_util.h"
#include "tests/support/outside_programs.h"

namespace {

std::string Elf() { return Fixture("nodwarf/libcalls.elf"); }

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The frame a function's prologue sets up, read off objdump: the registers
// pushed (vpush: doublewords) and the space taken below them, up to the
// first branch.
int PrologueFrame(const std::string& elf, const std::string& address) {
    const uint64_t start = std::stoull(address, nullptr, 16);
    const std::string text = outside::Output({"objdump", "-d", "--start-address=0x" + address,
                                              "--stop-address=0x" + [&] {
                                                  std::ostringstream s;
                                                  s << std::hex << start + 64;
                                                  return s.str();
                                              }(),
                                              elf});
    int frame = 0;
    const std::regex insn(R"(^\s*[0-9a-f]+:\s+(?:[0-9a-f]{4}\s?)+\s+(\S+)\s*(.*)$)");
    for (const std::string& line : Lines(text)) {
        std::smatch m;
        if (!std::regex_match(line, m, insn)) continue;
        const std::string op = m[1], args = m[2];
        auto count = [&](int each) {
            const std::string list = args.substr(args.find('{') + 1, args.find('}') - args.find('{') - 1);
            int n = 0;
            std::smatch r;
            std::string rest = list;
            const std::regex item(R"(([a-z]+)(\d*)(?:-[a-z]+(\d+))?)");
            while (std::regex_search(rest, r, item)) {
                n += r[3].matched ? std::stoi(r[3]) - std::stoi(r[2]) + 1 : 1;
                rest = r.suffix();
            }
            return n * each;
        };
        if (op == "push" || op == "push.w" || (op == "stmdb" && args.rfind("sp!", 0) == 0)) frame += count(4);
        else if (op == "vpush") frame += count(8);
        else if (op.rfind("sub", 0) == 0 && args.rfind("sp, ", 0) == 0) {
            std::smatch n;
            if (std::regex_search(args, n, std::regex(R"(#(\d+))"))) frame += std::stoi(n[1]);
        } else if (op == "b" || op == "b.n" || op == "b.w" || op == "bl" || op == "blx" || op == "bx" || op == "pop") {
            break;
        }
    }
    return frame;
}

struct CallTable {
    std::map<std::string, std::string> address;  // function -> start
    std::map<std::string, int> frame;            // function -> stksz of its FUNC row
    std::set<std::pair<std::string, std::string>> calls;
};

CallTable ReadCallTable(const std::string& out) {
    CallTable t;
    const std::regex row(R"re(^(\w+)\s*: ([0-9a-f]+) "([^"]*)"\t ([0-9a-f]+) "([^"]*)"\t stksz=(-?\d+))re");
    for (const std::string& line : Lines(out)) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        if (m[1] == "FUNC") {
            t.address[m[3]] = m[2];
            t.frame[m[3]] = std::stoi(m[6]);
        } else if (m[1] == "CALL" || m[1] == "CALB") {
            t.calls.emplace(m[3], m[5]);
        }
    }
    return t;
}

TEST(ProbeCodeWithoutDwarf, LibraryAndAssemblyFunctionsAreListedWithTheirCallsAndFrames) {
    const ProbeRun list = RunProbe({"-notime", "-pf", Elf()});
    ASSERT_EQ(list.code, 0) << list.out;
    std::map<std::string, std::string> kinds;
    size_t rows = 0;
    const std::regex fn(R"re(^ (\w+) NM="([^"]+)")re");
    for (const std::string& line : Lines(list.out)) {
        std::smatch m;
        if (std::regex_search(line, m, fn)) kinds[m[2]] = m[1], ++rows;
    }
    // The program's own functions keep their DWARF; the rest are code labels.
    for (const char* f : {"main", "make_rec", "show_rec"}) EXPECT_EQ(kinds[f], "FNC") << f;
    for (const char* f : {"memcpy", "malloc", "_malloc_r", "free", "strlen", "printf", "asm_sum", "_vfiprintf_r"})
        EXPECT_EQ(kinds[f], "FLA") << f;
    // Every function of the symbol table with code is listed once (names
    // that share an address once; clone names are listed folded).
    std::set<std::string> symbols;
    const std::regex sym(R"(^\s*\d+: ([0-9a-f]+)\s+(\d+) FUNC\s+\w+\s+\w+\s+\d+ (\S+)$)");
    std::set<std::string> addresses;
    for (const std::string& line : Lines(outside::Output({"readelf", "-sW", Elf()}))) {
        std::smatch m;
        if (std::regex_match(line, m, sym) && addresses.insert(m[1]).second) symbols.insert(m[3]);
    }
    EXPECT_EQ(rows, symbols.size());

    const ProbeRun calls = RunProbe({"-notime", "-pC", Elf()});
    ASSERT_EQ(calls.code, 0) << calls.out;
    const CallTable t = ReadCallTable(calls.out);
    // gcc's call graph of the program's own unit, every edge into the library.
    const std::string ci = ReadText(Fixture("nodwarf/libcalls.truth/libcalls.ci"));
    const std::regex edge(R"re(edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)")re");
    int edges = 0;
    for (std::sregex_iterator it(ci.begin(), ci.end(), edge), end; it != end; ++it, ++edges)
        EXPECT_TRUE(t.calls.count({(*it)[1], (*it)[2]})) << (*it)[1] << " -> " << (*it)[2];
    EXPECT_EQ(edges, 9);
    // Into the library's own code as well: malloc goes on to _malloc_r.
    EXPECT_TRUE(t.calls.count({"malloc", "_malloc_r"}));
    EXPECT_TRUE(t.calls.count({"printf", "_vfiprintf_r"}));

    // Frames: gcc's .su for the program's functions, objdump's prologue for the rest.
    const std::regex su(R"(:\d+:\d+:(\w+)\t(\d+)\t)");
    const std::string suText = ReadText(Fixture("nodwarf/libcalls.truth/libcalls.su"));
    for (std::sregex_iterator it(suText.begin(), suText.end(), su), end; it != end; ++it)
        EXPECT_EQ(t.frame.at((*it)[1]), std::stoi((*it)[2])) << (*it)[1];
    for (const char* f : {"asm_sum", "memcpy", "malloc", "_malloc_r", "_free_r", "strlen", "printf", "_printf_r",
                          "_vfiprintf_r", "_sbrk_r", "_mainCRTStartup", "_stack_init"}) {
        ASSERT_TRUE(t.address.count(f)) << f;
        EXPECT_EQ(t.frame.at(f), PrologueFrame(Elf(), t.address.at(f))) << f;
    }
    EXPECT_EQ(t.frame.at("asm_sum"), 12);
}

}  // namespace
