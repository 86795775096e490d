// CPU state of the AArch64 simulator, its flag helpers and the table of
// logical immediates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "mpu.h"
#include "mpu_aarch64/mpu_aarch64_cpu.h"
#include "mpu_aarch64/mpu_aarch64_sim.h"

namespace {

struct CpuTraceOn {
    uint32_t saved = G_trace;
    CpuTraceOn() { G_trace |= 0x200; }
    ~CpuTraceOn() { G_trace = saved; }
};

template <typename F>
std::string Captured(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

template <typename F>
bool Throws10(F f) {
    try {
        f();
    } catch (InstKind_aarch64 k) {
        return k == 10;
    }
    return false;
}

TEST(A64CpuState, RegistersAfterReset) {
    A64CpuState cpu;
    cpu.Reset(0x7FF000);
    EXPECT_TRUE(Throws10([&] { cpu.ReadGR(5, false); }));
    EXPECT_EQ(cpu.ReadGR(31, false), 0u);
    EXPECT_EQ(cpu.ReadGR(31, true), 0x7FF000u);
    EXPECT_EQ(cpu.GetPC(), A64CpuState::kEndMarker);
    EXPECT_EQ(cpu.GetNextPC(), A64CpuState::kEndMarker);
    EXPECT_EQ(cpu.Regs().HasValue(30), 0u);
    EXPECT_EQ(cpu.Regs().Value(33), ~0ULL);
    EXPECT_EQ(cpu.Regs().HasValue(-1), 0u);
}

TEST(A64CpuState, WritesAndTheirTraces) {
    CpuTraceOn on;
    A64CpuState cpu;
    cpu.Reset(0x7FF000);
    EXPECT_EQ(Captured([&] { cpu.WriteGR(31, false, 7); }), "GR[31] NOT CHANGED!\n");
    EXPECT_EQ(cpu.ReadGR(31, true), 0x7FF000u);
    // A first write into a cell without value prints nothing.
    EXPECT_EQ(Captured([&] { cpu.WriteGR32(3, true, 0x123456789ULL); }), "");
    EXPECT_EQ(cpu.ReadGR(3, false), 0x23456789u);
    EXPECT_EQ(Captured([&] { cpu.WriteGR32(3, true, 0xFF23456789ULL); }), "");
    EXPECT_EQ(Captured([&] { cpu.WriteGR32(3, true, 1); }), "GR[ 3] changes from 23456789 to        1");
    EXPECT_EQ(Captured([&] { cpu.WriteGR(3, true, 0x10); }), "GR[ 3] changes from 1 to               10");
    EXPECT_EQ(Captured([&] { cpu.WriteGRLoad(3, true, 0x20); }),
              "GR[ 3] changes from               10 to               20");
    EXPECT_EQ(Captured([&] { cpu.WriteGRLoad(31, false, 0x20); }), "GR[31] NOT CHANGED!");
    EXPECT_EQ(Captured([&] { cpu.ReadGRSignedByte(3, false); }), "");
    cpu.WriteGR(4, false, 0x1234FF80);
    EXPECT_EQ(cpu.ReadGRSignedByte(4, false), 0xFFFFFF80u);
    EXPECT_EQ(cpu.ReadGRSignedHalf(4, false), 0xFFFFFF80u);
    EXPECT_EQ(cpu.ReadGRByte(4, false), 0x80u);
    EXPECT_EQ(cpu.ReadGRHalf(4, false), 0xFF80u);
}

TEST(A64CpuState, ProgramCountersAndControlWords) {
    CpuTraceOn on;
    A64CpuState cpu;
    cpu.Reset(0x7FF000);
    cpu.SetNextPC(0x100);
    cpu.CommitPC();
    EXPECT_EQ(Captured([&] { cpu.SetNextPC(0x104); }), "");
    EXPECT_EQ(Captured([&] { cpu.SetNextPCRelative(0x40); }),
              "NextPC changes from              104 to              140");
    EXPECT_EQ(cpu.GetNextPC(), 0x140u);
    EXPECT_EQ(Captured([&] { cpu.SetLRFromNextPC(); }), "");
    EXPECT_EQ(cpu.ReadGR(30, false), 0x140u);

    EXPECT_EQ(Captured([&] { cpu.SetFPSR(0xFFFFFFFF); }), "FPSR changes from 0 to ffffffff");
    EXPECT_EQ(cpu.GetFPSR(), 0x9Fu);
    cpu.UpdateFPSR(0x01, 0);
    EXPECT_EQ(cpu.GetFPSR(), 0x9Eu);
    EXPECT_EQ(Captured([&] { cpu.SetFPCR(0x400000); }), "FPCR changes from 0 to 400000");
    EXPECT_EQ(Captured([&] { cpu.SetNZCV(6); }), "CPSR changes from ---- to -ZC-");
    EXPECT_EQ(Captured([&] { cpu.SetNZCV(6); }), "CPSR stays at -ZC-");
    EXPECT_EQ(cpu.TestNZCV(2), 2u);
}

TEST(A64CpuState, VectorElements) {
    CpuTraceOn on;
    A64CpuState cpu;
    cpu.Reset(0);
    EXPECT_EQ(Captured([&] { EXPECT_TRUE(Throws10([&] { cpu.SetVecU8(0, 16, 1); })); }),
              "Internal error: invalid element number: 16 ");
    EXPECT_EQ(Captured([&] { EXPECT_TRUE(Throws10([&] { cpu.GetVecU8(0, 16); })); }), "");
    EXPECT_TRUE(Throws10([&] { cpu.GetVecU64(0, 2); }));
    EXPECT_TRUE(Throws10([&] { cpu.SetVecU32(0, 0xFFFFFFFFu, 1); }));

    EXPECT_EQ(Captured([&] { cpu.SetVecU8(1, 15, 0x80); }), "VR[ 1].b [15] changes from 0 to 80\n");
    EXPECT_EQ(Captured([&] { cpu.SetVecS8(1, 15, 0x7F); }), "VR[ 1].B [15] changes from ffffff80 to 7f\n");
    EXPECT_EQ(cpu.GetVecU64(1, 1), 0x7F00000000000000ULL);
    cpu.SetVecU32(2, 0, 0x3F800000);
    EXPECT_EQ(cpu.GetFRFloat(2), 1.0f);

    // +0.0 to -0.0: the scalar write traces it, the element write does not.
    EXPECT_NE(Captured([&] { cpu.SetFRDouble(3, -0.0); }), "");
    EXPECT_TRUE(std::signbit(cpu.GetFRDouble(3)));
    cpu.SetVecDouble(4, 0, 0.0);
    EXPECT_EQ(Captured([&] { cpu.SetVecDouble(4, 0, -0.0); }), "");
    EXPECT_NE(Captured([&] { cpu.SetVecDouble(4, 1, NAN); }), "");

    uint64_t q[2] = {1, 2};
    EXPECT_EQ(Captured([&] { cpu.SetFRQuad(5, q); }), "FR[5].q changes from [0 0] to [1 2] ");
    cpu.SetFRDouble(5, 2.0);
    EXPECT_EQ(cpu.GetVecU64(5, 1), 2u);  // upper half kept
}

TEST(A64CpuState, NzcvNames) {
    const char* const expected[16] = {"----", "---V", "--C-", "--CV", "-Z--", "-Z-V", "-ZC-", "-ZCV",
                                      "N---", "N--V", "N-C-", "N-CV", "NZ--", "NZ-V", "NZC-", "NZCV"};
    for (uint32_t f = 0; f < 16; ++f) EXPECT_STREQ(NzcvName(f), expected[f]) << f;
    EXPECT_STREQ(NzcvName(0x13), "--CV");
}

TEST(A64Sim, FlagHelpers) {
    A64Sim sim;
    sim.SetFlagsSub64(0, 1);
    EXPECT_EQ(sim.cpu.GetNZCV(), 8u);  // N, no C
    sim.SetFlagsAdd64(0x7FFFFFFFFFFFFFFFULL, 1);
    EXPECT_EQ(sim.cpu.GetNZCV(), 9u);  // N, V
    sim.SetFlagsSub32(0x80000000u, 1);
    EXPECT_EQ(sim.cpu.GetNZCV(), 3u);  // C, V
    sim.SetFlagsAdd64(~0ULL, 1);
    EXPECT_EQ(sim.cpu.GetNZCV(), 6u);  // Z, C
    sim.SetFlagsSub64(5, 5);
    EXPECT_EQ(sim.cpu.GetNZCV(), 6u);
}

TEST(A64Sim, ConditionHoldsOverAllFlags) {
    A64Sim sim;
    for (uint32_t f = 0; f < 16; ++f) {
        sim.cpu.SetNZCV(f);
        const bool n = f & 8, z = f & 4, c = f & 2, v = f & 1;
        const bool expected[16] = {z, !z, c, !c, n, !n, v, !v, c && !z, !c || z, n == v, n != v,
                                   !z && n == v, z || n != v, true, true};
        for (uint32_t cond = 0; cond < 16; ++cond)
            EXPECT_EQ(sim.ConditionHolds(cond), expected[cond] ? 1u : 0u) << "cond " << cond << " flags " << f;
    }
}

TEST(A64Sim, LogicalImmediateTable) {
    InitA64BitmaskImmTable();
    EXPECT_EQ(g_a64BitmaskImm[0x1007], 0xFFu);
    EXPECT_EQ(g_a64BitmaskImm[7], 0x000000FF000000FFULL);
    EXPECT_EQ(g_a64BitmaskImm[0x3C], 0x5555555555555555ULL);
    EXPECT_EQ(g_a64BitmaskImm[0x1FFF], 0u);
    EXPECT_EQ(g_a64BitmaskImm[0x3F], 0u);   // imms 111111 with N = 0
    EXPECT_EQ(g_a64BitmaskImm[0x3E], 0u);
    EXPECT_EQ(g_a64BitmaskImm[0x1000 | (1 << 6)], 0x8000000000000000ULL);
    // The rotation is taken modulo the element size (2-bit elements here).
    EXPECT_EQ(g_a64BitmaskImm[(3 << 6) | 0x3C], 0xAAAAAAAAAAAAAAAAULL);
}

}  // namespace
