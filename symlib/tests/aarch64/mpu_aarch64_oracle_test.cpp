// AArch64 decoder against objdump's listing of the same words (recorded tables
// in tests/fixtures/a64, rebuilt by its build.sh), after one normaliser.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "a64_objdump_text.h"
#include "mpu_aarch64/mpu_aarch64_disasm.h"

namespace {

struct OracleRow {
    uint64_t address;
    uint32_t word;
    std::string text;
};

std::vector<OracleRow> ReadTable(const std::string& path) {
    std::vector<OracleRow> rows;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string a, w, t;
        if (!std::getline(s, a, '\t') || !std::getline(s, w, '\t')) continue;
        std::getline(s, t);
        rows.push_back({std::stoull(a, nullptr, 16), static_cast<uint32_t>(std::stoul(w, nullptr, 16)), t});
    }
    return rows;
}

using a64text::Normalise;

std::string Mnemonic(const std::string& text) {
    std::string m = text.substr(0, text.find_first_of(" \t"));
    for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return m;
}

std::set<std::string> OurMnemonics() {
    std::set<std::string> all;
    for (int t = 1; t <= 8; ++t)
        for (const A64InsnEntry* r = a64::kInsnTables[t]; r->mnemonic; ++r) {
            std::string m = Mnemonic(r->mnemonic);
            all.insert(m);
            if (r->suffix == 2) all.insert(m + "2");
        }
    for (uint32_t rule = 1; rule <= 23; ++rule)
        for (uint32_t k = 0; k < 3; ++k)
            if (const A64InsnEntry* r = a64::AliasRow(rule, k)) all.insert(Mnemonic(r->mnemonic));
    all.insert("sxtl");
    all.insert("uxtl");
    return all;
}

bool StartsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// Differences the decoder makes on purpose.
bool Accepted(const OracleRow& row, const std::string& o, const std::string& u) {
    const std::string om = Mnemonic(row.text), um = u.substr(0, u.find_first_of(" \t"));
    // SSHLL/USHLL keep their "#0"; the decoder has no SXTL/UXTL.
    if ((om == "sxtl" || om == "uxtl" || om == "sxtl2" || om == "uxtl2") && (StartsWith(u, "sshll") || StartsWith(u, "ushll")))
        return true;
    // Hints print as HINT #n unless they are NOP, YIELD, WFE, WFI, SEV, SEVL.
    if (StartsWith(u, "hint") && om != "hint") return true;
    // Barriers print their option name or "#0x..": objdump names a few encodings itself (ssbb, pssbb, isb #n).
    if ((om == "ssbb" || om == "pssbb" || om == "dfb" || om == "isb" || om == "dsb" || om == "dmb") &&
        (StartsWith(u, "dsb") || StartsWith(u, "isb") || StartsWith(u, "dmb")))
        return true;
    // A bitmask immediate with a non-canonical rotation prints "#0x0".
    if (((row.word >> 23) & 0x3F) == 0x24 && a64::BitmaskImm((row.word >> 10) & 0x1FFF, (row.word >> 31) & 1) == 0)
        return true;
    // A target that would pass below address 0 stays at the instruction (or its page).
    const size_t hex = row.text.find(" ffffffff");
    if (hex != std::string::npos || row.text.find(", ffffffff") != std::string::npos) return true;
    // IC IALLU and IALLUIS keep a register other than XZR.
    if ((StartsWith(o, "icialluis") || StartsWith(o, "iciallu")) && u.find(",x") != std::string::npos) return true;
    (void)um;
    return false;
}

// Refusals the rows make on purpose: unnamed system operations and PSTATE
// fields, and forms of later architecture versions.
bool RefusalAccepted(const OracleRow& row, const std::set<std::string>& ours) {
    const std::string om = Mnemonic(row.text);
    if (row.text.find("undefined") != std::string::npos) return true;
    if (!ours.count(om)) return true;
    if (om == "sys" || om == "sysl" || om == "msr" || om == "mrs" || om == "dc" || om == "ic" || om == "at" || om == "tlbi")
        return true;
    if (om[0] == 'f' && (row.text.find(".4h") != std::string::npos || row.text.find(".8h") != std::string::npos ||
                         row.text.find(" h") != std::string::npos))
        return true;
    return false;
}

std::string Decoded(uint32_t word, uint64_t address, int* rc) {
    AArch64_DisASM d(nullptr, 0, false);
    Zp_Dasm line;
    uint8_t b[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
                    static_cast<uint8_t>(word >> 24)};
    *rc = d.Decode(line, b, &address);
    return line.asmText;
}

TEST(A64Oracle, FormsMatchObjdump) {
    const std::set<std::string> ours = OurMnemonics();
    std::set<std::string> seen;
    int compared = 0;
    for (const char* file : {"rows", "aliases", "upper"}) {
        const std::vector<OracleRow> rows = ReadTable(std::string(QUARRIN_FIXTURES) + "/a64/forms/" + file + ".tsv");
        ASSERT_FALSE(rows.empty()) << file;
        for (const OracleRow& row : rows) {
            int rc = 0;
            const std::string text = Decoded(row.word, row.address, &rc);
            if (rc != 0) {
                EXPECT_TRUE(RefusalAccepted(row, ours))
                    << file << " " << std::hex << row.address << " " << row.word << " " << row.text << " rc " << std::dec << rc;
                continue;
            }
            seen.insert(Mnemonic(text));
            EXPECT_EQ(text.find("@tgm@"), std::string::npos) << text;
            if (row.text.find("undefined") != std::string::npos) continue;  // reserved fields the rows do not test
            const std::string o = Normalise(row.text, true), u = Normalise(text, false);
            ++compared;
            if (o != u && !Accepted(row, o, u))
                ADD_FAILURE() << file << " " << std::hex << row.address << " " << row.word << "\n objdump: " << row.text
                              << "\n ours:    " << text;
        }
    }
    EXPECT_GT(compared, 3000);
    for (const std::string& m : ours) {
        // Never printed: SXTL/UXTL (SSHLL/USHLL keep "#0"); rows always replaced by a leading
        // row or an alias (variable shifts, INS, NOT, and the bit-field moves).
        static const std::set<std::string> never = {"sxtl", "uxtl", "asrv", "lslv", "lsrv", "rorv",
                                                    "ins",  "not",  "bfm",  "sbfm", "ubfm"};
        if (never.count(m)) continue;
        EXPECT_TRUE(seen.count(m)) << "no line for " << m;
    }
}

TEST(A64Oracle, WholeImageMnemonics) {
    const std::set<std::string> ours = OurMnemonics();
    for (const char* file : {"c-O2", "cpp-O2"}) {
        const std::vector<OracleRow> rows = ReadTable(std::string(QUARRIN_FIXTURES) + "/a64/" + file + ".objdump.tsv");
        ASSERT_FALSE(rows.empty()) << file;
        int equal = 0, total = 0;
        for (const OracleRow& row : rows) {
            int rc = 0;
            const std::string text = Decoded(row.word, row.address, &rc);
            const std::string om = Mnemonic(row.text);
            ++total;
            if (rc == -2153) {
                EXPECT_FALSE(ours.count(om)) << std::hex << row.address << " " << row.text;
            }
            std::string um = rc == 0 ? Mnemonic(text) : "";
            if (um == om || (om == "b.hs" && um == "b.cs") || (om == "b.lo" && um == "b.cc") ||
                (rc == 0 && Accepted(row, Normalise(row.text, true), Normalise(text, false)))) {
                ++equal;
            } else {
                std::printf("%s %llx %08x objdump '%s' ours '%s'\n", file, static_cast<unsigned long long>(row.address),
                            row.word, row.text.c_str(), text.c_str());
            }
        }
        std::printf("%s: %d of %d mnemonics equal (%.2f%%)\n", file, equal, total, 100.0 * equal / total);
        EXPECT_GE(equal * 100, total * 99) << file;
    }
}

TEST(A64Oracle, NormaliserCases) {
    EXPECT_EQ(Normalise("ldr x0, [x1]", true), Normalise("LDR            x0,[x1,#0x0]", false));
    EXPECT_EQ(Normalise("mov x0, #0xffffffffffffffff", true), Normalise("MOV            x0,#-1", false));
    EXPECT_EQ(Normalise("ld1 {v1.16b-v3.16b}, [x0]", true), Normalise("LD1 {v1.16B,v2.16B,v3.16B},[x0]", false));
    EXPECT_EQ(Normalise("b.hs 400100 <main+0x20>", true), Normalise("B.CS           0x400100\t; <main+0x20>", false));
    EXPECT_EQ(Normalise("fmov d0, #1.000000000000000000e+00", true), Normalise("FMOV d0,#1.00000000", false));
    EXPECT_NE(Normalise("add x0, x1, #0x10", true), Normalise("ADD x0,x1,#0x11", false));
}

}  // namespace
