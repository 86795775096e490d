// gcc inlines a function into its caller and also keeps an out-of-line copy
// under the function's symbol, with no debugging entry of its own (identical
// code folding; zlib's crc32_z). The copy is that function's code: one
// function with the symbol's address and size, in the unit the symbol
// table's FILE symbol names, not a second function without DWARF.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>

#include "tests/support/outside_programs.h"
#include "support/zp_elf_test_util.h"
#include "zp_program.h"
#include "zp_standard_readers.h"

namespace {

std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// (name, address, size, file of its unit) of every code symbol.
using Symbol = std::tuple<std::string, uint64_t, uint64_t, std::string>;

std::set<Symbol> CodeSymbols(const std::string& elf) {
    std::set<Symbol> out;
    std::string file;
    const std::regex sym(R"(^\s*\d+: ([0-9a-f]+)\s+(\d+) (FUNC|FILE)\s+\w+\s+\w+\s+\w+ (\S+)$)");
    for (const std::string& line : TextLines(outside::Output({"readelf", "-sW", elf}))) {
        std::smatch m;
        if (!std::regex_match(line, m, sym)) continue;
        if (m[3] == "FILE") {
            file = m[4];
            continue;
        }
        const uint64_t address = std::stoull(m[1], nullptr, 16) & ~1ull;
        // The global symbols come after every file's locals: addr2line says
        // whose line table holds their code.
        std::string unit = file;
        if (line.find(" GLOBAL ") != std::string::npos) {
            std::ostringstream a;
            a << std::hex << address;
            unit = TextLines(outside::Output({"addr2line", "-e", elf, a.str()})).at(0);
            unit = unit.substr(unit.rfind('/') + 1);
            unit = unit.substr(0, unit.find(':'));
        }
        out.emplace(m[4], address, std::stoull(m[2]), unit);
    }
    return out;
}

// The names of DWARF functions that are abstract instances only (DW_AT_inline)
// and have no concrete out-of-line entry with an address.
std::set<std::string> InlineOnlyInDwarf(const std::string& elf) {
    std::map<std::string, std::string> nameAt;  // abstract entry offset -> name
    std::set<std::string> concrete;             // offsets named by an out-of-line entry's origin
    std::set<std::string> named;                // names of entries with an address
    const std::regex die(R"(^ <(\d+)><([0-9a-f]+)>: Abbrev Number: \d+ \((\w+)\))");
    const std::regex attr(R"(^\s+<[0-9a-f]+>\s+(DW_AT_\w+)\s*: (.*)$)");
    std::string offset, tag, name, origin;
    int depth = 0;
    bool inl = false, code = false;
    auto flush = [&] {
        if (tag != "DW_TAG_subprogram" || depth != 1) return;
        if (inl && !name.empty()) nameAt[offset] = name;
        if (code && !origin.empty()) concrete.insert(origin);
        if (code && !name.empty()) named.insert(name);
    };
    for (const std::string& line : TextLines(outside::Output({"readelf", "--debug-dump=info", "-W", elf}))) {
        std::smatch m;
        if (std::regex_search(line, m, die)) {
            flush();
            depth = std::stoi(m[1]);
            offset = m[2];
            tag = m[3];
            name.clear(), origin.clear();
            inl = code = false;
        } else if (std::regex_match(line, m, attr)) {
            const std::string a = m[1], v = m[2];
            if (a == "DW_AT_name") name = v.substr(v.rfind(' ') + 1);
            if (a == "DW_AT_inline") inl = true;
            if (a == "DW_AT_low_pc" || a == "DW_AT_ranges") code = true;
            if (a == "DW_AT_abstract_origin") origin = v.substr(3, v.find('>') - 3);
        }
    }
    flush();
    std::set<std::string> out;
    for (const auto& [at, n] : nameAt)
        if (!concrete.count(at) && !named.count(n)) out.insert(n);
    return out;
}

TEST(InlinedFunctionCopies, TheSymbolsCopyIsTheDwarfFunctionsCode) {
    ZpRegisterStandardReaders();
    const std::string elf = Fixture("inlinecopy/inlinecopy.elf");
    const std::set<Symbol> symbols = CodeSymbols(elf);
    // The fixture holds the case: these have code only under their symbols.
    const std::set<std::string> inlineOnly = InlineOnlyInDwarf(elf);
    for (const char* n : {"sum_z", "total_z"}) ASSERT_TRUE(inlineOnly.count(n)) << n;

    CZpProgram program;
    program.Open(elf);
    program.StartAnalysis(false);
    std::set<Symbol> listed;
    std::map<std::string, int> rows;
    for (const ZpSymNode& f : *program.GetNFunctions()) {
        const char* name = nullptr;
        program.GetNNameStr(f.m_Id, name, true);
        ASSERT_TRUE(name);
        ++rows[name];
        if (f.size == 0) continue;
        EXPECT_FALSE(ZpIsLabelKind(f.kind)) << name << ": listed as a function without DWARF";
        // The unit the function's own debugging entry is in.
        const char* path = nullptr;
        uint64_t source = 0;
        program.GetDSrcId(f.m_Id, source, false);
        program.GetNNameStr(source, path, true);
        std::string file = path ? path : "";
        file = file.substr(file.rfind('/') + 1);
        listed.emplace(name, f.address, f.size, file);
    }
    // Every code symbol is one function with its address and size; a static
    // of two units sits in the unit whose FILE symbol precedes its symbol.
    EXPECT_EQ(listed, symbols);
    for (const auto& [n, count] : rows) EXPECT_EQ(count, n == "sum_z" || n == "sum_bytes" ? 2 : 1) << n;
}

}  // namespace
