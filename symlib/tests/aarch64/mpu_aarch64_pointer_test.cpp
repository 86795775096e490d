// Calls through registers that a load replaced (tests/fixtures/a64/analyse/
// pointer.s): a load the simulator cannot make leaves its register without a
// value, so the function address the register held before is not called;
// objdump's listing of the fixture shows each call site and the word that
// last wrote its register.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "mpu_aarch64/mpu_aarch64_sim.h"
#include "mpu_aarch64_elf_images.h"
#include "tests/support/outside_programs.h"

namespace {
std::string PointerFixture() { return std::string(QUARRIN_FIXTURES) + "/a64/analyse/pointer.elf"; }

// objdump's instruction text at each address of the fixture.
std::map<uint64_t, std::string> ObjdumpTexts(const std::string& path) {
    std::map<uint64_t, std::string> texts;
    std::istringstream in(outside::Output({"objdump", "-d", "--no-show-raw-insn", path}));
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        std::string text = line.substr(colon + 2);
        for (char& c : text)
            if (c == '\t') c = ' ';
        texts[std::stoull(line.substr(0, colon), nullptr, 16)] = text;
    }
    return texts;
}
}  // namespace

TEST(A64PointerCalls, ALoadOverARegisterDecidesTheCall) {
    A64OpenedElf a(PointerFixture());
    a.mpu->Analysis();
    ZpArray<Zp_CallInf>* out = nullptr;
    a.mpu->GetCallInf(out, true);
    std::map<uint64_t, std::string> calls;  // call site -> callee
    for (const Zp_CallInf& r : *out) {
        if (r.kind != ZCK_CALL) continue;
        ZpSymNode n;
        const char* name = a.reader->GetSymNodeById(r.toNode, n) ? a.names.IdToStr(n.nameId) : nullptr;
        calls[r.from.address] = name ? name : "?";
    }
    const std::map<uint64_t, std::string> texts = ObjdumpTexts(PointerFixture());
    // site, the word before it that wrote the called register, the callee ("" none)
    const std::vector<std::tuple<uint64_t, std::string, std::string, std::string>> cases = {
        {0x400018, "blr x4", "ldr x4, [x2, #80]", ""},        // the method, not the getter stored before
        {0x40002c, "blr x5", "ldp x4, x5, [x1, #16]", ""},    // the second register of a pair
        {0x400040, "blr x6", "add x6, x3, #0x8", ""},         // arithmetic on a register without a value
        {0x40005c, "blr x4", "ldr x4, [x2, #8]", "control"},  // the table's second word
    };
    for (const auto& [site, call, writer, callee] : cases) {
        ASSERT_TRUE(texts.count(site) && texts.count(site - 4)) << std::hex << site;
        EXPECT_EQ(texts.at(site), call);
        EXPECT_EQ(texts.at(site - 4), writer);
        auto found = calls.find(site);
        EXPECT_EQ(found == calls.end() ? "" : found->second, callee) << std::hex << site;
    }
    EXPECT_EQ(calls.at(0x400064), "load_table");
}

// Accesses the simulator cannot make in full (analyse/access.s): a known
// table base with an index register without a value reads or writes the
// table; a pair of registers without a value written to config leaves it
// without a value, so the getter the image holds there is not called; X19,
// restored from the stack by an epilogue, keeps config for the code a branch
// reaches after it. Sites and texts from objdump, the variables from nm.
TEST(A64PointerCalls, AnIndexWithoutAValueStillAccessesTheTable) {
    const std::string path = std::string(QUARRIN_FIXTURES) + "/a64/analyse/access.elf";
    A64OpenedElf a(path);
    a.mpu->Analysis();
    ZpArray<Zp_CallInf>* out = nullptr;
    a.mpu->GetCallInf(out, true);
    std::map<std::pair<uint32_t, uint64_t>, std::string> records;  // (kind, site) -> name
    for (const Zp_CallInf& r : *out) {
        ZpSymNode n;
        const char* name = a.reader->GetSymNodeById(r.toNode, n) ? a.names.IdToStr(n.nameId) : nullptr;
        records[{r.kind, r.from.address}] = name ? name : "?";
    }
    const std::map<uint64_t, std::string> texts = ObjdumpTexts(path);
    const std::vector<std::tuple<uint64_t, std::string, uint32_t, std::string>> cases = {
        {0x400010, "ldrb w3, [x2, w1, sxtw]", ZCK_RED, "ctype"},
        {0x40001c, "strb w3, [x4, x1]", ZCK_WRT, "buffer"},
        {0x40002c, "stp x0, x1, [x3]", ZCK_WRT, "config"},
        {0x400030, "ldr x2, [x3]", ZCK_RED, "config"},
        {0x40005c, "ldr x0, [x19, #8]", ZCK_RED, "config"},
    };
    for (const auto& [site, text, kind, variable] : cases) {
        ASSERT_TRUE(texts.count(site)) << std::hex << site;
        EXPECT_EQ(texts.at(site), text);
        auto found = records.find({kind, site});
        EXPECT_EQ(found == records.end() ? "" : found->second, variable) << std::hex << site;
    }
    EXPECT_EQ(texts.at(0x400034), "blr x2");
    EXPECT_EQ(records.count({ZCK_CALL, 0x400034}), 0u);
    EXPECT_EQ(records.at({ZCK_CALL, 0x400070}), "store_unknown");
}

// The registers a refused word forgets: what it writes, never what it only
// reads (a store's data, SP, the flags of a compare).
TEST(A64PointerCalls, WrittenRegistersOfAWord) {
    const std::vector<std::tuple<uint32_t, uint32_t, const char*>> cases = {
        {0xf9402844u, 1u << 4, "ldr x4, [x2, #80]"},
        {0xa9411424u, (1u << 4) | (1u << 5), "ldp x4, x5, [x1, #16]"},
        {0xa8c17bfdu, (1u << 29) | (1u << 30), "ldp x29, x30, [sp], #16 (SP stays)"},
        {0xf9007004u, 0, "str x4, [x0, #224]"},
        {0xf8408c41u, (1u << 1) | (1u << 2), "ldr x1, [x2, #8]!"},
        {0x91002066u, 1u << 6, "add x6, x3, #0x8"},
        {0x910003fdu, 1u << 29, "mov x29, sp"},
        {0x910003bfu, 0, "mov sp, x29"},
        {0xfa401804u, 0, "ccmp x0, #0x0, #0x4, ne"},
        {0xeb01001fu, 0, "cmp x0, x1"},
        {0xd63f0080u, 0xFu | (1u << 30), "blr x4"},
        {0x58000040u, 1u, "ldr x0, <literal>"},
        {0x9e660001u, 1u << 1, "fmov x1, d0"},
        {0xfd400440u, 0, "ldr d0, [x2, #8]"},
        {0xd53b4201u, 1u << 1, "mrs x1, nzcv"},
    };
    for (const auto& [word, want, text] : cases) EXPECT_EQ(A64WrittenGeneralRegs(word), want) << text;
}

// The callee-saved registers a load from the stack keeps (of those it
// writes): X19-X29 from SP only, never X30.
TEST(A64PointerCalls, RegistersAnEpilogueKeeps) {
    const std::vector<std::tuple<uint32_t, uint32_t, const char*>> cases = {
        {0xf9400bf3u, 1u << 19, "ldr x19, [sp, #16]"},
        {0xa8c27bfdu, 1u << 29, "ldp x29, x30, [sp], #32"},
        {0xf9400813u, 0, "ldr x19, [x0, #16]"},
        {0xa9405033u, 0, "ldp x19, x20, [x1]"},
        {0xf9000bf3u, 0, "str x19, [sp, #16]"},
    };
    for (const auto& [word, want, text] : cases)
        EXPECT_EQ(A64WrittenGeneralRegs(word) & A64RestoredGeneralRegs(word), want) << text;
}
