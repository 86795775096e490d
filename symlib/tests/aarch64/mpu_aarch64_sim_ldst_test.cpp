// Loads and stores of the AArch64 simulator over a hand-placed image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "mpu.h"
#include "mpu_aarch64/mpu_aarch64_sim.h"

namespace {

constexpr uint64_t kLdstSP = 0x7FF000;                 // stack: never mapped
constexpr uint64_t kLdstNone = 0xBAD0BAD0BAD0BAD0ULL;  // register without value
constexpr uint64_t D = 0x480100;                   // inside the writable data
constexpr uint64_t R = 0x500100;                   // inside the read-only data

std::pair<uint64_t, uint64_t> LdstQ(uint64_t low, uint64_t high) { return {low, high}; }

struct Mem {
    uint64_t address;
    uint64_t value;
    int bytes;
};

struct LsRun {
    A64TestImage image;
    A64Sim sim{image.memory.get()};
    std::map<std::string, A64Case> cases;

    LsRun() : cases(LoadA64Cases(std::string(QUARRIN_FIXTURES) + "/a64/sim/ldst.tsv")) { sim.cpu.Reset(kLdstSP); }
    const A64Case& Find(const std::string& name) {
        static const A64Case none;
        auto it = cases.find(name);
        if (it == cases.end()) {
            ADD_FAILURE() << "no case " << name;
            return none;
        }
        return it->second;
    }
    uint32_t Step(const std::string& name) {
        const A64Case& c = Find(name);
        uint32_t result = 0;
        for (size_t i = 0; i < c.words.size(); ++i) {
            const uint64_t a = c.address + 4 * i;
            image.Put(a, c.words[i], 4);
            sim.ClearStepFields();
            result = sim.Step(a, image.At(a));
        }
        return result;
    }
    bool Refused(const std::string& name) {
        const A64Case& c = Find(name);
        sim.curInsn = c.words.at(0);
        try {
            sim.de_Instruction(c.address);
        } catch (InstKind_aarch64 k) {
            return k == 10;
        }
        return false;
    }
    void Set(const std::vector<std::pair<int, uint64_t>>& regs) {
        for (auto [n, v] : regs)
            if (v != kLdstNone) sim.cpu.Regs().Set(n, v);
    }
    void Put(const std::vector<Mem>& mem) {
        for (const Mem& m : mem) image.Put(m.address, m.value, m.bytes);
    }
    uint64_t X(int n) { return sim.cpu.Regs().HasValue(n) ? sim.cpu.Regs().Value(n) : kLdstNone; }
    void SetV(uint32_t n, uint64_t low, uint64_t high) {
        const uint64_t q[2] = {low, high};
        sim.cpu.SetFRQuad(n, q);
    }
    std::pair<uint64_t, uint64_t> V(uint32_t n) {
        uint64_t q[2];
        sim.cpu.GetFRQuad(n, q);
        return {q[0], q[1]};
    }
};

struct LdstRow {
    const char* name;
    std::vector<std::pair<int, uint64_t>> in;
    std::vector<Mem> memIn;
    std::vector<std::pair<int, uint64_t>> out;
    std::vector<Mem> memOut;
    uint32_t result;
    uint64_t ref;
    uint32_t kind;
    uint64_t addr;
    bool refused;
};

TEST(A64SimLoadStore, GeneralRegisterTable) {
    const uint64_t M = ~0ULL;
    const std::vector<LdstRow> rows = {
        // unsigned offset: only LDR (W) and LDRSB (W) report
        {"ldr_w_uoff", {{1, D}}, {{D + 4, 0x480200, 4}}, {{0, 0x480200}}, {}, 4, 0x480200, 11, D + 4, false},
        {"ldr_x_uoff", {{1, D}}, {{D + 8, 0x400050, 8}}, {{0, 0x400050}}, {}, 0, 0, 11, D + 8, false},
        {"ldrb_uoff", {{1, D}}, {{D + 1, 0x80, 1}}, {{0, 0x80}}, {}, 0, 0, 11, D + 1, false},
        {"ldrh_uoff", {{1, D}}, {{D + 2, 0x8001, 2}}, {{0, 0x8001}}, {}, 0, 0, 11, D + 2, false},
        {"ldrsb_w_uoff", {{1, D}}, {{D, 0x80, 1}}, {{0, 0xFFFFFF80}}, {}, 8, 0xFFFFFF80, 11, D, false},
        {"ldrsb_x_uoff", {{1, D}}, {{D, 0x80, 1}}, {{0, 0xFFFFFFFFFFFFFF80ULL}}, {}, 0, 0, 11, D, false},
        {"ldrsh_w_uoff", {{1, D}}, {{D, 0x8000, 2}}, {{0, 0xFFFF8000}}, {}, 0, 0, 11, D, false},
        {"ldrsh_x_uoff", {{1, D}}, {{D, 0x8000, 2}}, {{0, 0xFFFFFFFFFFFF8000ULL}}, {}, 0, 0, 11, D, false},
        {"ldrsw_uoff", {{1, R}}, {{R, 0x80000000, 4}}, {{0, 0xFFFFFFFF80000000ULL}}, {}, 0, 0, 11, R, false},
        {"ldr_w_uoff", {{1, 0x900000}}, {}, {{0, kLdstNone}}, {}, 0, 0, 0, 0, true},
        {"str_x_uoff", {{0, 0x1122334455667788ULL}, {1, D}}, {}, {}, {{D + 8, 0x1122334455667788ULL, 8}}, 0, 0, 12, D + 8, false},
        {"str_w_uoff", {{0, 0x1122334455667788ULL}, {1, D}}, {}, {}, {{D + 4, 0x55667788, 4}, {D + 8, 0, 4}}, 0, 0, 12, D + 4, false},
        {"strb_uoff", {{0, 0x1234}, {1, D}}, {}, {}, {{D + 3, 0x34, 1}, {D + 4, 0, 1}}, 0, 0, 12, D + 3, false},
        {"strh_uoff", {{0, 0x123456}, {1, D}}, {}, {}, {{D + 2, 0x3456, 2}, {D + 4, 0, 1}}, 0, 0, 12, D + 2, false},
        // a register without a value: the write is reported, the image keeps its bytes
        {"str_x_uoff", {{1, D}}, {}, {}, {{D + 8, 0, 8}}, 0, 0, 12, D + 8, false},
        // a store into code succeeds, changes nothing and is reported
        {"str_x_uoff", {{0, M}, {1, 0x400800}}, {}, {}, {{0x400808, 0, 8}}, 0, 0, 12, 0x400808, false},
        // unscaled: every load but LDURSB (W) reports with 4
        {"ldur_x", {{1, D + 8}}, {{D, 0x400050, 8}}, {{0, 0x400050}}, {}, 4, 0x400050, 11, D, false},
        {"ldur_w", {{1, D}}, {{D + 1, 0x11223344, 4}}, {{0, 0x11223344}}, {}, 4, 0x11223344, 11, D + 1, false},
        {"ldursb_w", {{1, D + 1}}, {{D, 0x80, 1}}, {{0, 0xFFFFFF80}}, {}, 0, 0, 11, D, false},
        {"ldursb_x", {{1, D + 1}}, {{D, 0x80, 1}}, {{0, 0xFFFFFFFFFFFFFF80ULL}}, {}, 4, 0xFFFFFFFFFFFFFF80ULL, 11, D, false},
        {"ldursw", {{1, D + 4}}, {{D, 0x80000000, 4}}, {{0, 0xFFFFFFFF80000000ULL}}, {}, 4, 0xFFFFFFFF80000000ULL, 11, D, false},
        {"ldurh", {{1, D}}, {{D + 1, 0x1234, 2}}, {{0, 0x1234}}, {}, 4, 0x1234, 11, D + 1, false},
        {"stur_w", {{0, 0xAABBCCDD}, {1, D}}, {}, {}, {{D + 1, 0xAABBCCDD, 4}, {D, 0, 1}}, 0, 0, 12, D + 1, false},
        {"stur_x", {{0, 5}, {1, D + 8}}, {}, {}, {{D, 5, 8}}, 0, 0, 12, D, false},
        // prefetches
        {"prfm", {}, {}, {}, {}, 0, 0, 0, 0, false},
        {"prfum", {{0, D}}, {}, {}, {}, 0, 0, 0, 0, true},
        {"prfm_reg", {}, {}, {}, {}, 0, 0, 0, 0, false},
        // pre/post-index
        {"ldr_x_pre", {{1, D}}, {{D + 8, 5, 8}}, {{0, 5}, {1, D + 8}}, {}, 0, 0, 11, D + 8, false},
        {"ldr_x_post", {{1, D}}, {{D, 5, 8}}, {{0, 5}, {1, D + 8}}, {}, 0, 0, 11, D, false},
        {"ldr_x_post", {{1, 0x900000}}, {}, {{0, kLdstNone}, {1, kLdstNone}}, {}, 0, 0, 0, 0, true},
        {"str_x0_x0_pre", {{0, D}}, {}, {{0, kLdstNone}}, {{D + 8, 0, 8}}, 0, 0, 0, 0, true},
        {"str_xzr_sp_pre", {{31, D + 16}}, {{D, M, 8}}, {{31, D}}, {{D, 0, 8}}, 0, 0, 12, D, false},
        {"ldrsb_x_post", {{1, D}}, {{D, 0xFE, 1}}, {{0, M - 1}, {1, D + 1}}, {}, 0, 0, 11, D, false},
        {"ldrsb_w_pre", {{1, D}}, {{D + 1, 0x80, 1}}, {{0, 0xFFFFFF80}, {1, D + 1}}, {}, 8, 0xFFFFFF80, 11, D + 1, false},
        // register offset
        {"ldr_x_reg_lsl", {{1, D + 8}, {2, M}}, {{D, 7, 8}}, {{0, 7}}, {}, 0, 0, 11, D, false},
        {"ldr_w_reg_sxtw", {{1, D + 8}, {2, 0xFFFFFFFE}}, {{D, 9, 4}}, {{0, 9}}, {}, 0, 0, 11, D, false},
        {"ldr_w_reg_uxtw", {{1, D}, {2, 0xFFFFFFFF00000004ULL}}, {{D + 4, 9, 4}}, {{0, 9}}, {}, 0, 0, 11, D + 4, false},
        {"ldrb_reg", {{1, D}, {2, 3}}, {{D + 3, 0xAB, 1}}, {{0, 0xAB}}, {}, 0, 0, 11, D + 3, false},
        {"ldrsb_w_reg", {{1, D}, {2, 0}}, {{D, 0x80, 1}}, {{0, 0xFFFFFF80}}, {}, 8, 0xFFFFFF80, 11, D, false},
        // a known base and an index without a value: the access is the base's
        {"ldrb_reg", {{1, D}}, {{D + 3, 0xAB, 1}}, {{0, kLdstNone}}, {}, 0, 0, 11, D, true},
        {"str_b_reg", {{0, D}}, {}, {}, {{D, 0, 1}}, 0, 0, 12, D, true},
        {"ldrb_reg", {{2, 3}}, {}, {{0, kLdstNone}}, {}, 0, 0, 0, 0, true},
        {"ldr_w_uxtb", {{1, D}, {2, 0}}, {}, {{0, kLdstNone}}, {}, 0, 0, 0, 0, true},
        {"ldtr", {{1, D}}, {}, {{0, kLdstNone}}, {}, 0, 0, 0, 0, true},
        {"idx11", {{1, D}}, {}, {{0, kLdstNone}}, {}, 0, 0, 0, 0, true},
        {"idx15", {{1, D}}, {}, {{0, kLdstNone}}, {}, 0, 0, 0, 0, true},
        // exclusives and acquire/release: no reports
        {"ldxr", {{1, D}}, {{D, 0x55, 8}}, {{0, 0x55}}, {}, 0, 0, 11, D, false},
        {"ldaxr_w", {{1, D}}, {{D, 0x1122334455ULL, 8}}, {{0, 0x22334455}}, {}, 0, 0, 11, D, false},
        {"ldar", {{1, D}}, {{D, 0x400050, 8}}, {{0, 0x400050}}, {}, 0, 0, 11, D, false},
        {"stxr", {{0, 0x99}, {1, D}, {2, 7}}, {}, {{2, 0}}, {{D, 0x99, 8}}, 0, 0, 12, D, false},
        {"stlr_w", {{0, D}, {1, 0x112345678ULL}}, {}, {}, {{D, 0x12345678, 4}, {D + 4, 0, 4}}, 0, 0, 12, D, false},
        {"ldxp", {{1, D}}, {}, {{0, kLdstNone}}, {}, 0, 0, 0, 0, true},
        {"casal", {{0, 1}, {1, D}, {2, 2}}, {}, {}, {}, 0, 0, 0, 0, true},
        {"ldadd", {{0, 1}, {1, D}}, {}, {{2, kLdstNone}}, {}, 0, 0, 0, 0, true},
        // pairs
        {"ldp_x0_x1", {{2, D}}, {{D, 1, 8}, {D + 8, 2, 8}}, {{0, 1}, {1, 2}}, {}, 0, 0, 11, D + 8, false},
        {"ldp_x0_x1", {{2, 0x480FF8}}, {{0x480FF8, 1, 8}}, {{0, kLdstNone}, {1, kLdstNone}}, {}, 0, 0, 11, 0x480FF8, true},
        {"ldp_x0_x0", {{1, D}}, {}, {{0, kLdstNone}}, {}, 0, 0, 0, 0, true},
        {"ldp_w_off", {{2, D}}, {{D + 8, 3, 4}, {D + 12, 4, 4}}, {{0, 3}, {1, 4}, {2, D}}, {}, 0, 0, 11, D + 12, false},
        {"ldpsw", {{2, D}}, {{D, 0xFFFFFFFF, 4}, {D + 4, 1, 4}}, {{0, M}, {1, 1}}, {}, 0, 0, 11, D + 4, false},
        {"stp_x1_x1_x2", {{1, 6}, {2, D}}, {}, {}, {{D, 6, 8}, {D + 8, 6, 8}}, 0, 0, 12, D + 8, false},
        {"stp_x1_x1_pre", {{1, D}}, {}, {{1, kLdstNone}}, {{D + 16, 0, 8}}, 0, 0, 0, 0, true},
        {"stp_w_off", {{0, 0x1FFFFFFFFULL}, {1, 2}, {2, D}}, {}, {}, {{D + 8, 0xFFFFFFFF, 4}, {D + 12, 2, 4}}, 0, 0, 12, D + 12, false},
        {"stp_x_post", {{0, 1}, {1, 2}, {2, D}}, {}, {{2, D + 16}}, {{D, 1, 8}, {D + 8, 2, 8}}, 0, 0, 12, D + 8, false},
        {"stnp", {{0, 1}, {1, 2}, {2, D}}, {}, {}, {{D, 0, 8}}, 0, 0, 0, 0, true},
        // a stack access fails; general pairs with SP move SP first
        {"stp_fp_lr", {{29, 1}, {30, 2}}, {}, {{31, kLdstSP - 16}}, {}, 0, 0, 0, 0, true},
        // a refused word leaves what it would write without a value, but
        // for the callee-saved registers an epilogue restores from the stack
        {"ldp_fp_lr", {{29, 1}, {30, 2}, {31, kLdstSP - 16}}, {}, {{31, kLdstSP}, {29, 1}, {30, kLdstNone}}, {}, 0, 0, 0, 0, true},
    };
    for (const LdstRow& row : rows) {
        SCOPED_TRACE(row.name);
        LsRun run;
        run.Set(row.in);
        run.Put(row.memIn);
        const uint32_t result = run.Step(row.name);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(run.sim.refValue, row.ref);
        EXPECT_EQ(run.sim.memAccessKind, row.kind);
        EXPECT_EQ(run.sim.memAccessAddr, row.addr);
        for (auto [n, v] : row.out) EXPECT_EQ(run.X(n), v) << "X" << n;
        for (const Mem& m : row.memOut) EXPECT_EQ(run.image.Get(m.address, m.bytes), m.value) << std::hex << m.address;
        LsRun again;
        again.Set(row.in);
        again.Put(row.memIn);
        EXPECT_EQ(again.Refused(row.name), row.refused);
    }
}

TEST(A64SimLoadStore, LiteralLoads) {
    const struct {
        const char* name;
        uint64_t literal;
        uint64_t x0;
    } rows[] = {
        {"ldr_lit_x", 0x400050, 0x400050},
        {"ldr_lit_w", 0xFFFFFFFF80000000ULL, 0x80000000},
        {"ldrsw_lit", 0x80000000, 0xFFFFFFFF80000000ULL},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LsRun run;
        const uint64_t pc = run.Find(row.name).address;
        run.image.Put(pc + 0x100, row.literal, 8);
        EXPECT_EQ(run.Step(row.name), 4u);
        EXPECT_EQ(run.X(0), row.x0);
        EXPECT_EQ(run.sim.refValue, row.x0);
        EXPECT_EQ(run.sim.memAccessKind, 11u);
        EXPECT_EQ(run.sim.memAccessAddr, pc + 0x100);
    }
    LsRun run;
    EXPECT_EQ(run.Step("prfm_lit"), 0u);
    EXPECT_FALSE(run.Refused("prfm_lit"));
    const uint64_t pc = run.Find("ldr_lit_q").address;
    run.image.Put(pc + 0x100, 0x1111, 8);
    run.image.Put(pc + 0x108, 0x2222, 8);
    EXPECT_EQ(run.Step("ldr_lit_q"), 0u);
    EXPECT_EQ(run.V(0), LdstQ(uint64_t{0x1111}, uint64_t{0x2222}));
    EXPECT_EQ(run.sim.memAccessAddr, pc + 0x108);
}

// An unaligned word load sees the bytes an unaligned store wrote.
TEST(A64SimLoadStore, UnalignedWordRoundTrip) {
    LsRun run;
    run.Set({{0, 0xAABBCCDD}, {1, D}});
    run.image.Put(D, 0x11, 1);
    run.Step("stur_w");
    run.sim.cpu.Regs().Set(0, 0);
    EXPECT_EQ(run.Step("ldur_w"), 4u);
    EXPECT_EQ(run.X(0), 0xAABBCCDDu);
    // All four bytes must lie in one image.
    run.Set({{1, 0x480FFE}});
    EXPECT_EQ(run.Step("ldur_w"), 0u);
    EXPECT_EQ(run.sim.memAccessKind, 0u);
    EXPECT_EQ(run.X(0), kLdstNone);
}

// With SP as the base the new SP is written before the (failing) stack
// access, so a prologue's frame is counted; the epilogue restores SP.
TEST(A64SimLoadStore, StackFramesOfFailedAccesses) {
    const struct {
        const char* prologue;
        const char* epilogue;
    } rows[] = {
        {"str_x30_sp_pre", "ldr_x30_sp_post"},
        {"str_d8_sp_pre", "ldr_d8_sp_post"},
        {"stp_d8_d9", "ldp_d8_d9"},
        {"stp_fp_lr", "ldp_fp_lr"},
        {"str_xzr_sp_pre", "ldr_x30_sp_post"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.prologue);
        LsRun run;
        run.Set({{29, 1}, {30, 2}});
        EXPECT_EQ(run.Step(row.prologue), 0u);
        EXPECT_EQ(run.X(31), kLdstSP - 16);
        EXPECT_EQ(run.sim.memAccessKind, 0u);
        EXPECT_EQ(run.Step(row.epilogue), 0u);
        EXPECT_EQ(run.X(31), kLdstSP);
        // The stack holds no simulated values: what the epilogue loads has none.
        if (std::string(row.epilogue) != "ldp_d8_d9" && std::string(row.epilogue) != "ldr_d8_sp_post")
            EXPECT_EQ(run.X(30), kLdstNone);
        else
            EXPECT_EQ(run.X(30), 2u);
    }
}

TEST(A64SimLoadStore, SimdAndFpRegisters) {
    LsRun run;
    run.Set({{0, D}, {1, D}, {2, 0}});
    run.SetV(0, ~0ULL, ~0ULL);
    run.image.Put(D, 0x3F800000, 4);
    run.Step("ldr_s_uoff");
    EXPECT_EQ(run.V(0), LdstQ(0xFFFFFFFF3F800000ULL, ~0ULL));
    EXPECT_EQ(run.sim.stepResult, 0u);

    run.image.Put(D + 1, 0xAB, 1);
    run.Step("ldr_b_uoff");
    EXPECT_EQ(run.V(0).first, 0xFFFFFFFF3F8000ABULL);
    EXPECT_EQ(run.sim.memAccessAddr, D + 1);

    run.SetV(0, 0x1111, 0x2222);
    run.Step("str_q_uoff");
    EXPECT_EQ(run.image.Get(D + 16, 8), 0x1111u);
    EXPECT_EQ(run.image.Get(D + 24, 8), 0x2222u);
    EXPECT_EQ(run.sim.memAccessAddr, D + 24);
    run.SetV(1, 0, 0);
    run.image.Put(D + 32, 0x3333, 8);
    run.image.Put(D + 40, 0x4444, 8);
    run.Set({{0, D + 16}});
    run.Step("ldr_q_uoff");
    EXPECT_EQ(run.V(0), LdstQ(uint64_t{0x3333}, uint64_t{0x4444}));

    run.Set({{0, D}});
    run.Step("ldr_q_post");
    EXPECT_EQ(run.X(0), D + 32);
    EXPECT_EQ(run.V(0), LdstQ(run.image.Get(D, 8), run.image.Get(D + 8, 8)));

    run.Set({{1, D}, {2, 0x20000000}});
    run.Step("ldr_d_reg");
    EXPECT_EQ(run.sim.memAccessKind, 0u);  // D + 0x100000000 is in no image
    run.Set({{2, 2}});
    run.image.Put(D + 16, 0x5555, 8);
    run.Step("ldr_d_reg");
    EXPECT_EQ(run.sim.memAccessAddr, D + 16);
    EXPECT_EQ(run.V(0).first, 0x5555u);

    run.Set({{0, D}, {1, 5}});
    run.SetV(0, 0x77, 0);
    run.Step("str_b_reg");
    EXPECT_EQ(run.sim.memAccessAddr, D + 5);
    run.Step("str_b_reg_s");
    EXPECT_EQ(run.sim.memAccessAddr, D + 5);
    EXPECT_EQ(run.image.Get(D + 5, 1), 0x77u);

    for (const char* refused : {"ldur_h", "ldr_h_reg", "ldp_s0_s0"}) EXPECT_TRUE(run.Refused(refused)) << refused;
    for (const char* runs : {"ldr_h_uoff", "ldur_q", "stur_s", "ldr_d_pre", "ldp_d_off", "stp_s_pre"})
        EXPECT_FALSE(run.Refused(runs)) << runs;

    run.Set({{0, D}});
    run.SetV(0, 1, 2);
    run.SetV(1, 3, 4);
    run.Step("stp_q0_q1");
    EXPECT_EQ(run.sim.memAccessAddr, D + 24);
    EXPECT_EQ(run.image.Get(D + 16, 8), 3u);
    EXPECT_EQ(run.image.Get(D + 24, 8), 4u);
}

TEST(A64SimLoadStore, Structures) {
    LsRun run;
    for (int i = 0; i < 64; ++i) run.image.Put(D + i, static_cast<uint64_t>(i), 1);

    run.Set({{0, D}});
    run.Step("ld2_4s");
    EXPECT_EQ(run.V(0), LdstQ(run.image.Get(D, 8), run.image.Get(D + 8, 8)));
    EXPECT_EQ(run.V(1), LdstQ(run.image.Get(D + 16, 8), run.image.Get(D + 24, 8)));
    EXPECT_EQ(run.sim.memAccessAddr, D + 28);

    run.Step("ld4_wrap");
    EXPECT_EQ(run.V(30).first, run.image.Get(D, 8));
    EXPECT_EQ(run.V(31).first, run.image.Get(D + 16, 8));
    EXPECT_EQ(run.V(0).first, run.image.Get(D + 32, 8));
    EXPECT_EQ(run.V(1).second, run.image.Get(D + 56, 8));

    run.SetV(0, 0, ~0ULL);
    run.Step("ld1_8b");
    EXPECT_EQ(run.V(0), LdstQ(run.image.Get(D, 8), ~0ULL));

    run.Set({{1, D + 4}});
    run.Step("ld1r_4s");
    const uint64_t w = run.image.Get(D + 4, 4);
    EXPECT_EQ(run.V(2), LdstQ(w | w << 32, w | w << 32));

    run.SetV(0, 0, 0xAABBCCDD00000000ULL);
    run.Set({{0, D + 100}});
    run.Step("st1_s3");
    EXPECT_EQ(run.image.Get(D + 100, 4), 0xAABBCCDDu);
    run.image.Put(D + 100, 0x123456789ULL, 8);
    run.Step("ld1_d1");
    EXPECT_EQ(run.V(0).second, 0x123456789ULL);
    EXPECT_TRUE(run.Refused("ld1_d_s"));

    run.Set({{0, D}, {2, 40}});
    run.Step("ld1_16b_reg");
    EXPECT_EQ(run.X(0), D + 40);

    // Post-index first: the base moves even when the load fails.
    run.Set({{0, 0x900000}});
    EXPECT_EQ(run.Step("ld1_16b_post"), 0u);
    EXPECT_EQ(run.X(0), 0x900010u);
    EXPECT_EQ(run.sim.memAccessKind, 0u);

    run.Set({{0, D + 0x200}});
    run.SetV(3, 0x0102030405060708ULL, 0x1112131415161718ULL);
    run.Step("st1_one");
    EXPECT_EQ(run.image.Get(D + 0x208, 8), 0x1112131415161718ULL);
    run.Step("st1_2d");
    EXPECT_EQ(run.sim.memAccessAddr, D + 0x218);
    EXPECT_FALSE(run.Refused("ld3_b"));
}

TEST(A64SimLoadStore, FailedSecondAccessKeepsTheFirstReport) {
    LsRun run;
    // The second word of the pair lies past the end of the data image.
    run.Set({{0, 1}, {1, 2}, {2, 0x480FF8}});
    EXPECT_EQ(run.Step("stp_x_post"), 0u);
    EXPECT_EQ(run.sim.memAccessKind, 12u);
    EXPECT_EQ(run.sim.memAccessAddr, 0x480FF8u);
    EXPECT_EQ(run.X(2), kLdstNone);  // the refused word's write-back base
    EXPECT_EQ(run.image.Get(0x480FF8, 8), 1u);
}

TEST(A64SimLoadStore, ExclusiveStoreTraces) {
    const uint32_t saved = G_trace;
    G_trace |= 0x200;
    LsRun run;
    run.Set({{0, D}, {1, 5}});
    run.sim.cpu.SetNextPC(run.Find("stlr_w").address);
    testing::internal::CaptureStdout();
    run.Step("stlr_w");
    const std::string out = testing::internal::GetCapturedStdout();
    G_trace = saved;
    EXPECT_EQ(out, "stxr()\nGR[31] NOT CHANGED!\n");
}

}  // namespace
