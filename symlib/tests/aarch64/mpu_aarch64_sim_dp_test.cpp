// Data processing (immediate and register) of the AArch64 simulator.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "mpu.h"
#include "mpu_aarch64/mpu_aarch64_sim.h"

namespace {

constexpr uint64_t kDpSP = 0x7FF000;
constexpr uint64_t kDpNone = 0xBAD0BAD0BAD0BAD0ULL;  // register without value
constexpr uint32_t kSame = 0xFF;                   // flags unchanged

struct DpRun {
    A64TestImage image;
    A64Sim sim{image.memory.get()};
    std::map<std::string, A64Case> cases;

    explicit DpRun(const char* file) : cases(LoadA64Cases(std::string(QUARRIN_FIXTURES) + "/a64/sim/" + file + ".tsv")) {
        sim.cpu.Reset(kDpSP);
    }
    const A64Case& Find(const std::string& name) {
        static const A64Case none;
        auto it = cases.find(name);
        if (it == cases.end()) {
            ADD_FAILURE() << "no case " << name;
            return none;
        }
        return it->second;
    }
    uint32_t StepWord(uint64_t a, uint32_t w) {
        image.Put(a, w, 4);
        sim.ClearStepFields();
        return sim.Step(a, image.At(a));
    }
    uint32_t Step(const std::string& name) {
        const A64Case& c = Find(name);
        uint32_t result = 0;
        for (size_t i = 0; i < c.words.size(); ++i) result = StepWord(c.address + 4 * i, c.words[i]);
        return result;
    }
    bool Refused(const std::string& name) {
        const A64Case& c = Find(name);
        if (c.words.empty()) return false;
        for (size_t i = 0; i + 1 < c.words.size(); ++i) StepWord(c.address + 4 * i, c.words[i]);
        sim.curInsn = c.words.back();
        try {
            sim.de_Instruction(c.address + 4 * (c.words.size() - 1));
        } catch (InstKind_aarch64 k) {
            return k == 10;
        }
        return false;
    }
    void Set(const std::vector<std::pair<int, uint64_t>>& regs) {
        for (auto [n, v] : regs)
            if (v != kDpNone) sim.cpu.Regs().Set(n, v);
    }
    uint64_t X(int n) { return sim.cpu.Regs().HasValue(n) ? sim.cpu.Regs().Value(n) : kDpNone; }
};

struct DpRow {
    const char* name;
    std::vector<std::pair<int, uint64_t>> in;
    uint32_t nzcv;
    std::vector<std::pair<int, uint64_t>> out;
    uint32_t nzcvOut;
    uint32_t result;
    uint64_t ref;
    bool refused;
};

void RunTable(const char* file, const std::vector<DpRow>& rows) {
    for (const DpRow& row : rows) {
        SCOPED_TRACE(row.name);
        DpRun run(file);
        run.Set(row.in);
        run.sim.cpu.SetNZCV(row.nzcv);
        EXPECT_EQ(run.Step(row.name), row.result);
        EXPECT_EQ(run.sim.refValue, row.ref);
        for (auto [n, v] : row.out) EXPECT_EQ(run.X(n), v) << "X" << n;
        EXPECT_EQ(run.sim.cpu.GetNZCV(), row.nzcvOut == kSame ? row.nzcv : row.nzcvOut);
        EXPECT_EQ(run.sim.memAccessKind, 0u);
        DpRun again(file);
        again.Set(row.in);
        again.sim.cpu.SetNZCV(row.nzcv);
        EXPECT_EQ(again.Refused(row.name), row.refused);
    }
}

TEST(A64SimDataProc, Immediate) {
    const uint64_t M = ~0ULL;
    RunTable("dpimm", {
        {"sub_sp_40", {}, 0, {{31, kDpSP - 0x40}}, kSame, 8, kDpSP - 0x40, false},
        {"add_x0_sp", {}, 0, {{0, kDpSP + 16}, {31, kDpSP}}, kSame, 8, kDpSP + 16, false},
        {"add_w0_w1", {{1, 0xFFFFFFFF}}, 0, {{0, 0}}, kSame, 8, 0, false},
        {"add_w0_w1", {}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
        {"adds_w0", {{1, 0x7FFFFFFF}}, 0, {{0, 0x80000000}}, 9, 8, 0x80000000, false},
        {"adds_w0", {{1, 0xFFFFFFFF}}, 0, {{0, 0}}, 6, 8, 0, false},
        {"subs_w0", {{1, 0}}, 0, {{0, 0xFFFFFFFF}}, 8, 8, 0xFFFFFFFF, false},
        {"adds_x0", {{1, 0xFFFFFFFFFFFFF000ULL}}, 0, {{0, 0}}, 6, 8, 0, false},
        {"cmp_x1_5", {{1, 5}}, 0, {{1, 5}}, 6, 8, 0, false},
        {"cmn_w1", {{1, 0xFFFFFFFF}}, 0, {}, 6, 8, 0, false},
        {"orr_w0_ff", {}, 0, {{0, 0xFF}}, kSame, 8, 0xFF, false},
        {"orr_x0", {}, 0, {{0, 0xFF00FF00FF00FF00ULL}}, kSame, 0, 0, false},
        {"and_w0_w1", {{1, 0x12345678}}, 0, {{0, 0x78}}, kSame, 8, 0x78, false},
        {"and_x0_x1", {{1, 0x1234567F}}, 0, {{0, 0x12345670}}, kSame, 8, 0x12345670, false},
        {"eor_w0_w1", {{1, 1}}, 0, {{0, 0x80000001}}, kSame, 8, 0x80000001, false},
        {"eor_x0_x1", {{1, 0}}, 0, {{0, 0x5555555555555555ULL}}, kSame, 0, 0, false},
        {"ands_w0", {{1, 0x80000000}}, 3, {{0, 0x80000000}}, 8, 8, 0x80000000, false},
        {"tst_x1", {{1, 2}}, 0, {}, 4, 8, 0, false},
        {"and_sp", {{1, 0x123457}}, 0, {{31, 0x123450}}, kSame, 8, 0x123450, false},
        {"bad_logic", {{1, 1}}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
        {"bad_log32", {{1, 1}}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
        {"movz_movk", {}, 0, {{0, 0x12345678}}, kSame, 0, 0, false},
        {"movk_w0", {{0, 0xFFFFFFFF00001111ULL}}, 0, {{0, 0xABCD1111}}, kSame, 8, 0xABCD1111, false},
        {"movk_w0", {}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
        {"movn_x0", {}, 0, {{0, M}}, kSame, 8, M, false},
        {"movn_w0", {}, 0, {{0, 0xFFFFFFFE}}, kSame, 8, 0xFFFFFFFE, false},
        {"movz_w16", {}, 0, {{0, 0xFFFF0000}}, kSame, 8, 0xFFFF0000, false},
        {"ubfx", {{1, 0xABCD}}, 0, {{0, 0xBC}}, kSame, 8, 0xBC, false},
        {"lsl_x", {{1, 0x8000000000000001ULL}}, 0, {{0, 8}}, kSame, 8, 8, false},
        {"lsr_w", {{1, 0xFFFFFFFF80000000ULL}}, 0, {{0, 1}}, kSame, 8, 1, false},
        {"asr_x", {{1, 0x8000000000000000ULL}}, 0, {{0, M}}, kSame, 8, M, false},
        {"sbfx_w", {{1, 0x0F80}}, 0, {{0, 0xFFFFFFF8}}, kSame, 8, 0xFFFFFFF8, false},
        {"sxtw", {{1, 0x80000000}}, 0, {{0, 0xFFFFFFFF80000000ULL}}, kSame, 8, 0xFFFFFFFF80000000ULL, false},
        {"sxtb_w", {{1, 0x1FF}}, 0, {{0, 0xFFFFFFFF}}, kSame, 8, 0xFFFFFFFF, false},
        {"bfi_x", {{0, M}, {1, 0x1234}}, 0, {{0, 0xFFFFFFFFFF1234FFULL}}, kSame, 8, 0xFFFFFFFFFF1234FFULL, false},
        {"bfi_x", {{1, 0x1234}}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
        {"bfxil_w", {{0, 0xFFFFFFFF}, {1, 0xAB0}}, 0, {{0, 0xFFFFFFAB}}, kSame, 8, 0xFFFFFFAB, false},
        {"sbfiz_x", {{1, 0xF}}, 0, {{0, 0xF000000000000000ULL}}, kSame, 8, 0xF000000000000000ULL, false},
        {"ror_w", {{1, 0x12345678}}, 0, {{0, 0x78123456}}, kSame, 0, 0, false},
        {"ror_x", {{1, 0x123456789ABCDEF0ULL}}, 0, {{0, 0x0123456789ABCDEFULL}}, kSame, 8, 0x0123456789ABCDEFULL, false},
        {"extr_x0", {{1, 1}, {2, 0x55}}, 0, {{0, 0x55}}, kSame, 8, 0x55, false},
        {"extr_x12", {{1, 0xABC}, {2, 0x123}}, 0, {{0, 0xABC0000000000000ULL}}, kSame, 8, 0xABC0000000000000ULL, false},
        {"extr_w0", {{1, 0xFFFFFFFF}, {2, 0x12345678}}, 0, {{0, 0x12345678}}, kSame, 0, 0, false},
        {"bad_extr", {{1, 1}, {2, 2}}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
    });
}

TEST(A64SimDataProc, PcRelativeAndWideMoves) {
    DpRun run("dpimm");
    const A64Case& adr = run.Find("adr_x1");
    EXPECT_EQ(run.Step("adr_x1"), 0u);
    EXPECT_EQ(run.X(1), adr.address + 0x10);
    run.Step("adr_back");
    EXPECT_EQ(run.X(1), run.Find("adr_back").address - 0x10);

    // ADRP reports nothing; the ADD that completes the address does.
    const A64Case& pair = run.Find("adrp_add");
    ASSERT_EQ(pair.words.size(), 2u);
    EXPECT_EQ(run.StepWord(pair.address, pair.words[0]), 0u);
    EXPECT_EQ(run.X(0), 0x480000u);
    EXPECT_EQ(run.StepWord(pair.address + 4, pair.words[1]), 8u);
    EXPECT_EQ(run.sim.refValue, 0x480000u);

    const A64Case& mov = run.Find("movz_movk");
    EXPECT_EQ(run.StepWord(mov.address, mov.words[0]), 8u);
    EXPECT_EQ(run.sim.refValue, 0x12340000u);
    EXPECT_EQ(run.StepWord(mov.address + 4, mov.words[1]), 0u);
    EXPECT_EQ(run.X(0), 0x12345678u);
}

TEST(A64SimDataProc, Register) {
    const uint64_t M = ~0ULL, kMin = 0x8000000000000000ULL;
    RunTable("dpreg", {
        {"add_x", {{1, 1}, {2, 2}}, 0, {{0, 3}}, kSame, 8, 3, false},
        {"add_x", {{1, 1}}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
        {"sub_x", {{1, 5}, {2, 3}}, 0, {{0, 2}}, kSame, 0, 0, false},
        {"add_w_lsl", {{1, 1}, {2, 0x10000001}}, 0, {{0, 0x11}}, kSame, 8, 0x11, false},
        {"sub_w_asr", {{1, 0}, {2, 0x80000000}}, 0, {{0, 0x10000000}}, kSame, 8, 0x10000000, false},
        {"adds_w", {{1, 0x7FFFFFFF}, {2, 1}}, 0, {{0, 0x80000000}}, 9, 8, 0x80000000, false},
        {"subs_x_lsr", {{1, 0}, {2, 2}}, 0, {{0, M}}, 8, 8, M, false},
        {"cmp_x", {{0, 1}, {1, 2}}, 0, {{0, 1}}, 8, 8, 0, false},
        {"cmn_x", {{0, M}, {1, 1}}, 0, {{0, M}}, 6, 8, 0, false},
        {"add_x_ror", {{1, 1}, {2, 2}}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
        {"add_w_lsl32", {{1, 1}, {2, 2}}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
        {"add_sp_uxtw", {{1, 0xFFFFFFFF00000010ULL}}, 0, {{31, kDpSP + 0x10}}, kSame, 8, kDpSP + 0x10, false},
        {"cmn_sp_uxtw", {{1, 0x10}}, 0, {{31, kDpSP}}, 0, 8, 0, false},
        {"add_x_sxtb", {{1, 0x100}, {2, 0xFF}}, 0, {{0, 0xFC}}, kSame, 8, 0xFC, false},
        {"sub_w_uxth", {{1, 0x10000}, {2, 0xFFFF0001}}, 0, {{0, 0xFFFF}}, kSame, 8, 0xFFFF, false},
        {"subs_x_sxtw", {{1, 0}, {2, 0xFFFFFFFF}}, 0xF, {{0, 16}}, 0, 8, 16, false},
        {"add_w_uxtb5", {{1, 1}, {2, 2}}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
        {"adc_x", {{1, 1}, {2, 2}}, 2, {{0, 4}}, kSame, 8, 4, false},
        {"adcs_x", {{1, 5}, {2, M}}, 2, {{0, 5}}, 2, 8, 5, false},
        {"sbcs_x", {{1, 5}, {2, M}}, 0, {{0, 5}}, 0, 8, 5, false},
        {"sbc_w", {{1, 0}, {2, 0}}, 0, {{0, 0xFFFFFFFF}}, kSame, 8, 0xFFFFFFFF, false},
        {"adcs_w", {{1, 0xFFFFFFFF}, {2, 0}}, 2, {{0, 0}}, 6, 8, 0, false},
        {"and_x", {{1, 0xF0F0}, {2, 0xFF00}}, 0, {{0, 0xF000}}, kSame, 8, 0xF000, false},
        {"bic_w", {{1, 0xFFFFFFFF}, {2, 0xF}}, 0, {{0, 0xFFFFFFF0}}, kSame, 8, 0xFFFFFFF0, false},
        {"orr_w_ror", {{1, 0}, {2, 1}}, 0, {{0, 0x10000000}}, kSame, 8, 0x10000000, false},
        {"orn_x", {{1, 0}, {2, 1}}, 0, {{0, 0xFFFFFFFFFFFFFEFFULL}}, kSame, 8, 0xFFFFFFFFFFFFFEFFULL, false},
        {"eor_x_asr", {{1, 0}, {2, kMin}}, 0, {{0, 0xFFFFFFFFFFFFFFF8ULL}}, kSame, 8, 0xFFFFFFFFFFFFFFF8ULL, false},
        {"eon_w", {{1, 0}, {2, 0}}, 0, {{0, 0xFFFFFFFF}}, kSame, 8, 0xFFFFFFFF, false},
        {"ands_w", {{1, 0x80000000}, {2, 0xFFFFFFFF}}, 7, {{0, 0x80000000}}, 8, 8, 0x80000000, false},
        {"bics_x", {{1, 1}, {2, 1}}, 0, {{0, 0}}, 4, 8, 0, false},
        {"tst_x", {{0, 2}, {1, 1}}, 0, {}, 4, 8, 0, false},
        {"mov_x0_x1", {{1, 0x480010}}, 0, {{0, 0x480010}}, kSame, 8, 0x480010, false},
        {"orr_w_lsl32", {{1, 1}, {2, 2}}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
        {"ccmp_ne", {{0, 3}}, 4, {}, 4, 0, 0, false},
        {"ccmp_ne", {{0, 3}}, 0, {}, 6, 0, 0, false},
        {"ccmp_ne", {}, 4, {}, 4, 0, 0, false},
        {"ccmn_eq", {{0, 5}}, 6, {}, 0, 0, 0, false},
        {"ccmp_xzr_al", {{0, 0}}, 0, {}, 6, 0, 0, false},
        {"ccmp_w_reg", {{0, 0x100000001ULL}, {1, 1}}, 0, {}, 6, 0, 0, false},
        {"csel_w", {{1, 0x100000005ULL}, {2, 9}}, 4, {{0, 5}}, kSame, 0, 0, false},
        {"csel_x", {{1, 5}, {2, 9}}, 0, {{0, 9}}, kSame, 8, 9, false},
        {"csinc_w", {{1, 5}, {2, 0xFFFFFFFF}}, 0, {{0, 0}}, kSame, 8, 0, false},
        {"csinv_x", {{1, 5}, {2, 0}}, 4, {{0, M}}, kSame, 8, M, false},
        {"csneg_x", {{1, 5}, {2, 1}}, 4, {{0, M}}, kSame, 8, M, false},
        {"cset_w", {}, 8, {{0, 1}}, kSame, 8, 1, false},
        {"rbit_w", {{1, 1}}, 0, {{0, 0x80000000}}, kSame, 8, 0x80000000, false},
        {"rbit_x", {{1, 1}}, 0, {{0, kMin}}, kSame, 8, kMin, false},
        {"rev16_w", {{1, 0x11223344}}, 0, {{0, 0x22114433}}, kSame, 8, 0x22114433, false},
        {"rev16_x", {{1, 0x1122334455667788ULL}}, 0, {{0, 0x2211443366558877ULL}}, kSame, 8, 0x2211443366558877ULL, false},
        {"rev_w", {{1, 0x11223344}}, 0, {{0, 0x44332211}}, kSame, 8, 0x44332211, false},
        {"rev32_x", {{1, 0x1122334455667788ULL}}, 0, {{0, 0x4433221188776655ULL}}, kSame, 8, 0x4433221188776655ULL, false},
        {"rev_x", {{1, 0x1122334455667788ULL}}, 0, {{0, 0x8877665544332211ULL}}, kSame, 8, 0x8877665544332211ULL, false},
        {"clz_w", {{1, 0}}, 0, {{0, 32}}, kSame, 8, 32, false},
        {"clz_w", {{1, 0x80000000}}, 0, {{0, 0}}, kSame, 8, 0, false},
        {"clz_w", {{1, 1}}, 0, {{0, 31}}, kSame, 8, 31, false},
        {"cls_w", {{1, 0xFFFFFFFF}}, 0, {{0, 31}}, kSame, 8, 31, false},
        {"cls_w", {{1, 0x40000000}}, 0, {{0, 0}}, kSame, 8, 0, false},
        {"clz_x", {{1, kMin}}, 0, {{0, 0}}, kSame, 8, 0, false},
        {"clz_x", {{1, 0}}, 0, {{0, 64}}, kSame, 8, 64, false},
        {"cls_x", {{1, M}}, 0, {{0, 63}}, kSame, 8, 63, false},
        {"cls_x", {{1, 1}}, 0, {{0, 62}}, kSame, 8, 62, false},
        {"udiv_w", {{1, 7}, {2, 2}}, 0, {{0, 3}}, kSame, 8, 3, false},
        {"udiv_w", {{1, 7}, {2, 0}}, 0, {{0, 0}}, kSame, 8, 0, false},
        {"sdiv_w", {{1, 0xFFFFFFFA}, {2, 2}}, 0, {{0, 0xFFFFFFFD}}, kSame, 8, 0xFFFFFFFD, false},
        {"sdiv_w", {{1, 0x80000000}, {2, 0xFFFFFFFF}}, 0, {{0, 0x80000000}}, kSame, 8, 0x80000000, false},
        {"udiv_x", {{1, M}, {2, 2}}, 0, {{0, M >> 1}}, kSame, 8, M >> 1, false},
        {"udiv_x", {{2, 0}}, 0, {{0, 0}}, kSame, 8, 0, false},
        {"udiv_x", {{2, 1}}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
        {"sdiv_x", {{1, kMin}, {2, M}}, 0, {{0, kMin}}, kSame, 8, kMin, false},
        {"sdiv_x", {{1, static_cast<uint64_t>(-7)}, {2, 2}}, 0, {{0, static_cast<uint64_t>(-3)}}, kSame, 8,
         static_cast<uint64_t>(-3), false},
        {"udiv_x_xzr", {}, 0, {{0, 0}}, kSame, 8, 0, false},
        {"lslv_x", {{1, 1}, {2, 65}}, 0, {{0, 2}}, kSame, 0, 0, false},
        {"lslv_w", {{1, 1}, {2, 33}}, 0, {{0, 2}}, kSame, 8, 2, false},
        {"lsrv_x", {{1, kMin}, {2, 63}}, 0, {{0, 1}}, kSame, 8, 1, false},
        {"asrv_w", {{1, 0x80000000}, {2, 31}}, 0, {{0, 0xFFFFFFFF}}, kSame, 8, 0xFFFFFFFF, false},
        {"rorv_x", {{1, 0x1234}, {2, 0}}, 0, {{0, 0x1234}}, kSame, 8, 0x1234, false},
        {"rorv_x", {{1, 0x1234}, {2, 64}}, 0, {{0, 0x1234}}, kSame, 8, 0x1234, false},
        {"rorv_x", {{1, 1}, {2, 4}}, 0, {{0, 0x1000000000000000ULL}}, kSame, 8, 0x1000000000000000ULL, false},
        {"rorv_w", {{1, 1}, {2, 1}}, 0, {{0, 0x80000000}}, kSame, 8, 0x80000000, false},
        {"madd_x", {{1, 3}, {2, 4}, {3, 5}}, 0, {{0, 17}}, kSame, 8, 17, false},
        {"mul_x", {{1, 3}, {2, 4}}, 0, {{0, 12}}, kSame, 8, 12, false},
        {"msub_x", {{1, 3}, {2, 4}, {3, 5}}, 0, {{0, static_cast<uint64_t>(-7)}}, kSame, 8, static_cast<uint64_t>(-7), false},
        {"madd_w", {{1, 0x10000}, {2, 0x10000}, {3, 1}}, 0, {{0, 1}}, kSame, 8, 1, false},
        {"msub_w", {{1, 2}, {2, 3}, {3, 1}}, 0, {{0, 0xFFFFFFFB}}, kSame, 8, 0xFFFFFFFB, false},
        {"smaddl", {{1, 0xFFFFFFFF}, {2, 2}, {3, 10}}, 0, {{0, 8}}, kSame, 8, 8, false},
        {"smsubl", {{1, 0xFFFFFFFF}, {2, 2}, {3, 10}}, 0, {{0, 12}}, kSame, 8, 12, false},
        {"smull", {{1, 0xFFFFFFFF}, {2, 2}}, 0, {{0, static_cast<uint64_t>(-2)}}, kSame, 8, static_cast<uint64_t>(-2), false},
        {"umaddl", {{1, 0xFFFFFFFF}, {2, 2}, {3, 1}}, 0, {{0, 0x1FFFFFFFFULL}}, kSame, 8, 0x1FFFFFFFFULL, false},
        {"umsubl", {{1, 0xFFFFFFFF}, {2, 2}, {3, 0}}, 0, {{0, static_cast<uint64_t>(-0x1FFFFFFFELL)}}, kSame, 8,
         static_cast<uint64_t>(-0x1FFFFFFFELL), false},
        {"umull", {{1, 0x1FFFFFFFFULL}, {2, 2}}, 0, {{0, 0x1FFFFFFFEULL}}, kSame, 8, 0x1FFFFFFFEULL, false},
        {"smulh", {{1, M}, {2, 1}}, 0, {{0, M}}, kSame, 8, M, false},
        {"smulh", {{1, kMin}, {2, 2}}, 0, {{0, M}}, kSame, 8, M, false},
        {"smulh", {{1, 1ULL << 62}, {2, 4}}, 0, {{0, 1}}, kSame, 8, 1, false},
        {"smulh", {{1, kMin}, {2, kMin}}, 0, {{0, 1ULL << 62}}, kSame, 8, 1ULL << 62, false},
        {"umulh", {{1, M}, {2, M}}, 0, {{0, M - 1}}, kSame, 8, M - 1, false},
        {"umulh_ra", {{1, 1}, {2, 2}}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
        {"crc32", {{1, 1}, {2, 2}}, 0, {{0, kDpNone}}, kSame, 0, 0, true},
    });
}

}  // namespace
