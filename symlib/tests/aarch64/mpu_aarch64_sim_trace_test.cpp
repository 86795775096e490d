// Handler traces of the AArch64 simulator, one row per handler family.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "mpu.h"
#include "mpu_aarch64/mpu_aarch64_sim.h"

namespace {

constexpr uint64_t kTraceData = 0x480100;

struct TraceRow {
    const char* file;
    const char* name;
    std::vector<std::pair<int, uint64_t>> in;
    uint32_t nzcv;
    std::vector<std::pair<uint64_t, uint64_t>> mem;  // 8-byte values
    const char* trace;
};

TEST(A64SimTrace, HandlerTraces) {
    const std::vector<TraceRow> rows = {
        {"dpimm", "sub_sp_40", {}, 0, {}, "sub64(40)\nGR[31] changes from 7ff000 to           7fefc0"},
        {"dpimm", "cmp_x1_5", {{1, 5}}, 0, {}, "subs64(5)\nCPSR changes from ---- to -ZC-GR[31] NOT CHANGED!\n"},
        {"dpimm", "orr_w0_ff", {}, 0, {}, "orr32()\n"},
        {"dpimm", "ubfx", {{0, 1}, {1, 0xABCD}}, 0, {}, "ubfm()\nGR[ 0] changes from 1 to               bc"},
        {"dpimm", "sxtw", {{0, 1}, {1, 0x80000000}}, 0, {},
         "sbfm()\nGR[ 0] changes from                1 to ffffffff80000000"},
        {"dpimm", "movz_w16", {}, 0, {}, "movz32()\n"},
        {"dpimm", "movk_w0", {{0, 0}}, 0, {}, "movk32()\nGR[ 0] changes from 0 to         abcd0000"},
        {"dpimm", "extr_w0", {{1, 1}, {2, 2}}, 0, {}, "do_EXTR_32()\n"},
        {"dpimm", "adr_x1", {}, 0, {}, "pcadr()\n"},
        {"dpreg", "add_x", {{1, 1}, {2, 2}}, 0, {}, "add64_shift(0)\n"},
        {"dpreg", "subs_x_lsr", {{1, 0}, {2, 2}}, 0, {}, "subs64_shift(1)\nCPSR changes from ---- to N---"},
        {"dpreg", "ands_w", {{1, 1}, {2, 2}}, 0, {}, "ands32_shift()\nCPSR changes from ---- to -Z--"},
        {"dpreg", "add_x_sxtb", {{1, 1}, {2, 2}}, 0, {}, "add64_ext(2)\n"},
        {"dpreg", "adc_x", {{1, 1}, {2, 2}}, 0, {}, "adc64()\n"},
        {"dpreg", "ccmp_ne", {{0, 3}}, 4, {}, "CondCompare()\nCPSR stays at -Z--"},
        {"dpreg", "madd_w", {{1, 1}, {2, 2}, {3, 3}}, 0, {}, "madd32()\n"},
        {"dpreg", "umulh", {{1, 1}, {2, 2}}, 0, {}, "umulh()\n"},
        {"dpreg", "smulh", {{1, 1}, {2, 2}}, 0, {}, "smulh()\n"},
        {"dpreg", "csel_x", {{1, 1}, {2, 2}}, 0, {}, ""},
        {"ldst", "ldr_w_uoff", {{1, kTraceData}}, 0, {}, "ldr32_abs(1)\n"},
        {"ldst", "ldur_x", {{1, kTraceData + 8}}, 0, {}, "ldur64(fffffff8)\n"},
        {"ldst", "ldr_x_pre", {{1, kTraceData}}, 0, {}, "ldr_wb(8)\nGR[ 1] changes from 480100 to           480108"},
        {"ldst", "ldrh_uoff", {{0, 0x10000}, {1, kTraceData}}, 0, {{kTraceData, 0x50000}}, "ldrh32_abs(1)\nGR[ 0] changes from    10000 to        5"},
        {"ldst", "ldr_lit_x", {}, 0, {}, "ldr_pcrel(40)\n"},
        {"ldst", "ldr_x_reg_lsl", {{1, kTraceData}, {2, 0}}, 0, {}, "ldr_scale_ext(1)\n"},
        {"ldst", "prfm_reg", {}, 0, {}, "prfm_scale_ext(0)\n"},
        {"ldst", "ldxr", {{1, kTraceData}}, 0, {}, "ldxr()\n"},
        {"ldst", "ldr_s_uoff", {{0, kTraceData}}, 0, {{kTraceData, 0x3F800000}}, "fldrs_abs(0)\nVR[ 0].w [0] changes from        0 to 3f800000\n"},
        {"ldst", "ldr_q_post", {{0, kTraceData}}, 0, {}, "fldrq_wb(20)\nGR[ 0] changes from 480100 to           480120"},
        {"ldst", "ldr_d_reg", {{1, kTraceData}, {2, 0}}, 0, {}, "fldrd_scale_ext(1)\nfldrd_wb(0)\n"},
    };
    for (const TraceRow& row : rows) {
        SCOPED_TRACE(row.name);
        A64TestImage image;
        A64Sim sim{image.memory.get()};
        auto cases = LoadA64Cases(std::string(QUARRIN_FIXTURES) + "/a64/sim/" + row.file + ".tsv");
        ASSERT_TRUE(cases.count(row.name));
        const A64Case& c = cases[row.name];
        sim.cpu.Reset(0x7FF000);
        for (auto [n, v] : row.in) sim.cpu.Regs().Set(n, v);
        sim.cpu.SetNZCV(row.nzcv);
        for (auto [a, v] : row.mem) image.Put(a, v, 8);
        sim.cpu.SetNextPC(c.address);
        image.Put(c.address, c.words.at(0), 4);
        const uint32_t saved = G_trace;
        G_trace |= 0x200;
        testing::internal::CaptureStdout();
        sim.Step(c.address, image.At(c.address));
        const std::string out = testing::internal::GetCapturedStdout();
        G_trace = saved;
        EXPECT_EQ(out, row.trace);
    }
}

}  // namespace
