// Step, dispatch, branches and system instructions of the AArch64 simulator.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/fake_reader.h"
#include "mpu.h"
#include "mpu_aarch64/mpu_aarch64_disasm.h"
#include "mpu_aarch64/mpu_aarch64_sim.h"

namespace {

constexpr uint64_t kStepSP = 0x7FF000;  // the stack is never mapped
// Works in both directions: Set() skips a register given this value, and X() returns it for a
// register that holds none. A test therefore cannot use it as a real register value.
constexpr uint64_t kStepNone = 0xBAD0BAD0BAD0BAD0ULL;  // register without value

// Turns bit 0x200 of the global G_trace on or off for one scope. The whole old word is saved
// before the constructor body changes it and is put back by the destructor, so an early exit from
// a test does not leak the setting into the next one.
struct TraceSwitch {
    uint32_t saved = G_trace;
    explicit TraceSwitch(bool on) { G_trace = on ? (G_trace | 0x200) : (G_trace & ~0x200u); }
    ~TraceSwitch() { G_trace = saved; }
};

// Only 0x400050 has a name. The call traces show it as 0x400050[helper], while other targets get
// empty brackets, as in 0x40010c[ ].
struct StepNames : A64SymbolSource {
    const char* GetNSymName(const uint64_t* address, int32_t* offset, int) override {
        if (offset) *offset = 0;
        return *address == 0x400050 ? "helper" : nullptr;
    }
};

// One simulator with its own memory image and the cases of one fixture file. The simulator is
// built from pointers to image and names, so those two must stay declared before it: members are
// constructed in this order and destroyed in reverse.
struct SimRun {
    A64TestImage image;
    StepNames names;
    A64Sim sim{image.memory.get(), &names};
    std::map<std::string, A64Case> cases;

    explicit SimRun(const char* file)
        : cases(LoadA64Cases(std::string(QUARRIN_FIXTURES) + "/a64/sim/" + file + ".tsv")) {
        sim.cpu.Reset(kStepSP);
    }
    const A64Case& Find(const std::string& name) {
        // A missing name fails the test but still returns a valid reference. The empty case has no
        // words, so Step() does nothing with it and returns 0, and Refused() returns false.
        static const A64Case none;
        auto it = cases.find(name);
        if (it == cases.end()) {
            ADD_FAILURE() << "no case " << name;
            return none;
        }
        return it->second;
    }
    // Steps every word of the case; the result of the last step.
    uint32_t Step(const std::string& name) {
        const A64Case& c = Find(name);
        uint32_t result = 0;
        uint64_t a = c.address;
        for (uint32_t w : c.words) {
            image.Put(a, w, 4);
            // Fields such as refValue are cleared before each word, so what a test reads
            // afterwards belongs to the last word alone.
            sim.ClearStepFields();
            result = sim.Step(a, image.At(a));
            a += 4;
        }
        return result;
    }
    // Whether the last word of the case is refused (earlier words stepped).
    bool Refused(const std::string& name) {
        const A64Case& c = Find(name);
        if (c.words.empty()) return false;
        uint64_t a = c.address;
        for (size_t i = 0; i + 1 < c.words.size(); ++i, a += 4) {
            image.Put(a, c.words[i], 4);
            sim.Step(a, image.At(a));
        }
        // The last word is handed straight to the decoder instead of going through Step(), because
        // Step() reports a refusal only as a result of 0. de_Instruction() throws the instruction
        // kind, which lets a refusal be told from an accepted word that also returns 0.
        sim.curInsn = c.words.back();
        try {
            sim.de_Instruction(a);
        } catch (InstKind_aarch64 k) {
            // Only kind 10 counts as a refusal; another thrown kind is reported as not refused.
            return k == 10;
        }
        return false;
    }
    void Set(const std::vector<std::pair<int, uint64_t>>& regs) {
        for (auto [n, v] : regs) {
            if (v != kStepNone) sim.cpu.Regs().Set(n, v);
        }
    }
    uint64_t X(int n) { return sim.cpu.Regs().HasValue(n) ? sim.cpu.Regs().Value(n) : kStepNone; }
};

// Calls must not be nested, since GoogleTest allows only one capture of stdout at a time.
template <typename F>
std::string StepCaptured(F f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

TEST(A64SimStep, PseudoAndRefusedGroups) {
    struct Row {
        const char* name;
        bool refused;
        const char* trace;
    } rows[] = {
        {"zero", true, ""},
        {"notify", false, "Notify Insn encountered, type = 0x5"},
        {"callout", true, "de_Pseudo() Callout\n"},
        {"pseudo", true, "de_Pseudo()\n"},
        {"group1", true, ""},
        {"sve_add", true, ""},
        // The floating-point and vector groups run their own handlers.
        {"fmov_d", false, "ffmovd()\n"},
        {"simd_add", false, "do_vec_op1()\ndo_vec_add()\n"},
    };
    // X0 and the flags are preset so that the checks can show they survive, for refused words as
    // well as accepted ones. A refused word still moves the next PC on by 4 and returns 0, so only
    // the separate Refused() run tells the two kinds apart.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimRun run("step");
        run.sim.cpu.Regs().Set(0, 1);
        run.sim.cpu.SetNZCV(4);
        const uint64_t address = run.Find(row.name).address;
        // Reached in address order: no NextPC line.
        run.sim.cpu.SetNextPC(address);
        std::string out;
        {
            TraceSwitch on(true);
            out = StepCaptured([&] { EXPECT_EQ(run.Step(row.name), 0u); });
        }
        EXPECT_EQ(out, row.trace);
        EXPECT_EQ(run.sim.cpu.GetPC(), address);
        EXPECT_EQ(run.sim.cpu.GetNextPC(), address + 4);
        EXPECT_EQ(run.X(0), 1u);
        EXPECT_EQ(run.sim.cpu.GetNZCV(), 4u);
        EXPECT_EQ(run.sim.memAccessKind, 0u);
        // The first simulator has already executed the word, so the refusal check starts from a
        // fresh one.
        SimRun again("step");
        EXPECT_EQ(again.Refused(row.name), row.refused);
    }
}

// Without instruction bytes Step() returns before it touches the PC: both PC fields still hold the
// end marker left by Reset().
TEST(A64SimStep, NullBytesChangeNothing) {
    SimRun run("step");
    EXPECT_EQ(run.sim.Step(0x400000, nullptr), 0u);
    EXPECT_EQ(run.sim.cpu.GetPC(), A64CpuState::kEndMarker);
    EXPECT_EQ(run.sim.cpu.GetNextPC(), A64CpuState::kEndMarker);
}

TEST(A64SimStep, NextPcLineOnlyAfterATakenBranch) {
    TraceSwitch on(true);
    SimRun run("step");
    const uint32_t nop = run.Find("nop").words[0], b = run.Find("b_fwd").words[0];
    run.image.Put(0x400100, nop, 4);
    run.image.Put(0x400104, nop, 4);
    run.image.Put(0x400108, b, 4);
    run.image.Put(0x40010C, nop, 4);
    // Step() prints the NextPC line when the address it is given differs from the next PC it
    // holds. Setting the next PC first keeps the line out of the first step.
    run.sim.cpu.SetNextPC(0x400100);
    EXPECT_EQ(StepCaptured([&] {
                  run.sim.Step(0x400100, run.image.At(0x400100));
                  run.sim.Step(0x400104, run.image.At(0x400104));
              }),
              "nop()\nnop()\n");
    // The branch at 0x400108 jumps by 0x40, so the next PC goes from the fall-through 0x40010C to
    // 0x400148.
    EXPECT_EQ(StepCaptured([&] { EXPECT_EQ(run.sim.Step(0x400108, run.image.At(0x400108)), 1u); }),
              "NextPC changes from           40010c to           400148");
    // Stepping on in address order after the taken branch does not match the stored 0x400148, so
    // the line appears again ahead of nop().
    EXPECT_EQ(StepCaptured([&] { run.sim.Step(0x40010C, run.image.At(0x40010C)); }),
              "NextPC changes from           400148 to           40010cnop()\n");
}

struct BranchRow {
    const char* name;
    std::vector<std::pair<int, uint64_t>> in;
    uint32_t nzcv;
    uint32_t result;
    int64_t delta;      // nextPc - pc, unless target is given
    uint64_t target;
    std::vector<std::pair<int, uint64_t>> out;  // kStepNone: no value; -1 offset: X30 = pc + 4
    uint64_t ref;
    bool refused;
    uint32_t nzcvOut;
};

TEST(A64SimStep, BranchesAndSystem) {
    // The flags take four bits, so 0xFF cannot be a real value and can mean that they stay as they
    // were.
    const uint32_t kSame = 0xFF;
    // The result does not say whether a branch was taken: bcond_eq returns 1 with Z set and with Z
    // clear, and only the next PC differs. The W forms test the low 32 bits, so 0x100000000 counts
    // as zero for cbz_w0, which jumps, and for cbnz_w0, which falls through. The flags sit in bits
    // 28 to 31 of the system register: 0xA reads as 0xA0000000, and writing 0x60000000 sets 6.
    const std::vector<BranchRow> rows = {
        {"bcond_eq", {}, 4, 1, 0x40, 0, {}, 0, false, kSame},
        {"bcond_eq", {}, 0, 1, 4, 0, {}, 0, false, kSame},
        {"bcond_ne", {}, 0, 1, -0x20, 0, {}, 0, false, kSame},
        {"b_back", {}, 0, 1, -0x100, 0, {}, 0, false, kSame},
        {"bl_fwd", {}, 0, 2, 0x100, 0, {{30, 1}}, 0, false, kSame},
        {"blr_x30", {{30, 0x400800}}, 0, 2, 0, 0x400800, {{30, 1}}, 0, false, kSame},
        {"blr_x5", {}, 0, 0, 4, 0, {{30, kStepNone}}, 0, true, kSame},
        {"br_x1", {{1, 0x400900}}, 0, 1, 0, 0x400900, {}, 0, false, kSame},
        {"ret", {{30, 0x400ABC}}, 0, 0, 0, 0x400ABC, {}, 0, false, kSame},
        {"ret_x2", {{2, 0x123}}, 0, 0, 0, 0x123, {}, 0, false, kSame},
        {"eret", {}, 0, 0, 4, 0, {}, 0, true, kSame},
        {"cbz_x0", {{0, 0}}, 0, 0, 0x20, 0, {}, 0, false, kSame},
        {"cbz_x0", {{0, 1}}, 0, 0, 4, 0, {}, 0, false, kSame},
        {"cbz_x0", {}, 0, 0, 4, 0, {}, 0, true, kSame},
        {"cbz_w0", {{0, 0x100000000ULL}}, 0, 1, 0x20, 0, {}, 0, false, kSame},
        {"cbnz_x0", {{0, 5}}, 0, 0, 0x20, 0, {}, 0, false, kSame},
        {"cbnz_w0", {{0, 0x100000000ULL}}, 0, 1, 4, 0, {}, 0, false, kSame},
        {"tbnz_x0_3", {{0, 8}}, 0, 1, 0x20, 0, {}, 0, false, kSame},
        {"tbnz_x0_3", {{0, 0}}, 0, 1, 4, 0, {}, 0, false, kSame},
        {"tbz_x0_3", {{0, 0}}, 0, 0, 0x20, 0, {}, 0, false, kSame},
        {"tbz_x0_3", {{0, 8}}, 0, 0, 4, 0, {}, 0, false, kSame},
        {"tbnz_x0_40", {{0, 1ULL << 40}}, 0, 1, 0x20, 0, {}, 0, false, kSame},
        {"mrs_nzcv", {}, 0xA, 8, 4, 0, {{0, 0xA0000000u}}, 0xA0000000u, false, kSame},
        {"msr_nzcv", {{0, 0x60000000}}, 0, 0, 4, 0, {}, 0, false, 6},
        {"msr_nzcv", {}, 0, 0, 4, 0, {}, 0, true, 0},
        {"mrs_ctr", {}, 0, 8, 4, 0, {{1, 0x80008000u}}, 0x80008000u, false, kSame},
        {"mrs_dczid", {}, 0, 8, 4, 0, {{2, 0x10}}, 0x10, false, kSame},
        {"mrs_tpidr", {}, 0, 8, 4, 0, {{3, 0}}, 0, false, kSame},
        {"mrs_fpsr", {}, 0, 8, 4, 0, {{4, 0}}, 0, false, kSame},
        {"mrs_xzr", {}, 0, 8, 4, 0, {}, 0, false, kSame},
        {"mrs_midr", {}, 0, 0, 4, 0, {{0, kStepNone}}, 0, true, kSame},
        {"msr_daif", {}, 0, 0, 4, 0, {}, 0, true, kSame},
        {"svc", {}, 0, 0, 4, 0, {}, 0, true, kSame},
        {"brk", {}, 0, 0, 4, 0, {}, 0, true, kSame},
        {"hvc", {}, 0, 0, 4, 0, {}, 0, true, kSame},
        {"yield", {}, 0, 0, 4, 0, {}, 0, true, kSame},
        {"wfi", {}, 0, 0, 4, 0, {}, 0, true, kSame},
        {"clrex", {}, 0, 0, 4, 0, {}, 0, true, kSame},
        {"hint34", {}, 0, 0, 4, 0, {}, 0, false, kSame},
        {"nop", {}, 0, 0, 4, 0, {}, 0, false, kSame},
        {"dsb", {}, 0, 0, 4, 0, {}, 0, false, kSame},
        {"dmb", {}, 0, 0, 4, 0, {}, 0, false, kSame},
        {"isb", {}, 0, 0, 4, 0, {}, 0, false, kSame},
        {"dc_zva", {}, 0, 0, 4, 0, {}, 0, false, kSame},
    };
    for (const BranchRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row runs with tracing off and on and must give the same state both times; the
        // printed text itself is captured and dropped.
        for (bool trace : {false, true}) {
            TraceSwitch sw(trace);
            SimRun run("branch");
            run.Set(row.in);
            run.sim.cpu.SetNZCV(row.nzcv);
            const uint64_t pc = run.Find(row.name).address;
            testing::internal::CaptureStdout();
            const uint32_t result = run.Step(row.name);
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(result, row.result);
            // A target of 0 selects the relative form. Adding a negative delta to the unsigned pc
            // wraps modulo 2^64, so -0x20 ends up 0x20 below it.
            EXPECT_EQ(run.sim.cpu.GetNextPC(), row.target ? row.target : pc + row.delta);
            EXPECT_EQ(run.sim.refValue, row.ref);
            // The link address depends on the address in the fixture, so a 1 for X30 stands for pc
            // + 4; other values are compared as written.
            for (auto [n, v] : row.out) EXPECT_EQ(run.X(n), v == 1 && n == 30 ? pc + 4 : v) << "X" << n;
            EXPECT_EQ(run.sim.cpu.GetNZCV(), row.nzcvOut == kSame ? row.nzcv : row.nzcvOut);
            SimRun again("branch");
            again.Set(row.in);
            again.sim.cpu.SetNZCV(row.nzcv);
            EXPECT_EQ(again.Refused(row.name), row.refused);
        }
    }
}

TEST(A64SimStep, ControlRegisterMoves) {
    SimRun run("branch");
    run.Set({{5, 0xFFFFFFFF}});
    run.Step("msr_fpsr");
    // Writing all ones leaves only 0x9F, which is bits 0 to 4 and bit 7, so the remaining FPSR
    // bits are dropped on the write.
    EXPECT_EQ(run.sim.cpu.GetFPSR(), 0x9Fu);
    run.Set({{5, 0x400000}});
    run.Step("msr_fpcr");
    EXPECT_EQ(run.sim.cpu.GetFPCR(), 0x400000u);
    // Reading FPCR back into X4 gives the value just written from X5, so this step depends on the
    // one before it.
    EXPECT_EQ(run.Step("mrs_fpcr"), 8u);
    EXPECT_EQ(run.X(4), 0x400000u);
}

TEST(A64SimStep, BreakpointTrace) {
    TraceSwitch on(true);
    SimRun run("branch");
    run.sim.cpu.SetNextPC(run.Find("brk").address);
    EXPECT_EQ(StepCaptured([&] { run.Step("brk"); }), " BRK [0x1]\n");
}

// Call and return traces print "?" for argument registers without value,
// so the step fields do not depend on the trace switch.
TEST(A64SimStep, CallTraceWithUnknownArguments) {
    TraceSwitch on(true);
    SimRun run("branch");
    const A64Case& bl = run.Find("bl_fwd");
    run.sim.cpu.SetNextPC(bl.address);
    // The bl sits at 0x40000C, so its fall-through is 0x400010 and its target 0x40010C. The depth
    // in the text is the one after the call, and the return further down prints the same 1 before
    // callDepth falls back to 0.
    EXPECT_EQ(StepCaptured([&] { EXPECT_EQ(run.Step("bl_fwd"), 2u); }),
              "bl(100) NextPC changes from           400010 to           40010cdepth 1 call 0x40010c[ ] (args: ?, ?, ?)\n");
    run.Set({{0, 7}});
    // This replaces the link address stored by bl. The return is still counted against the open
    // call, although it goes to 0x400200.
    run.sim.cpu.Regs().Set(30, 0x400200);
    const A64Case& ret = run.Find("ret");
    run.sim.cpu.SetNextPC(ret.address);
    EXPECT_EQ(StepCaptured([&] { run.Step("ret"); }),
              "NextPC changes from           400020 to           400200ret() depth 1 return [result: 7]\n");
    EXPECT_EQ(run.sim.callDepth, 0u);
}

// The golden capture of one function under the trace switch, stepped in
// address order from the analyser's start state.
TEST(A64SimStep, FunctionTrace) {
    TraceSwitch on(true);
    SimRun run("trace");
    const A64Case& f = run.Find("func");
    const A64Case& done = run.Find("done");
    std::vector<std::pair<uint64_t, uint32_t>> words;
    // The words of both cases are queued by address and stepped in that order, whichever way the
    // branches go. After a taken branch or call the trace therefore shows the next PC being pulled
    // back, as from 400050 to 40000c after the first call.
    for (size_t i = 0; i < f.words.size(); ++i) words.push_back({f.address + 4 * i, f.words[i]});
    for (size_t i = 0; i < done.words.size(); ++i) words.push_back({done.address + 4 * i, done.words[i]});
    ASSERT_EQ(words.size(), 20u);
    run.sim.cpu.Regs().Set(29, 0);
    // The trace prints old register values, so the start state is part of the expected text: the
    // marker appears as ffffffffffffffec when bl first changes LR.
    run.sim.cpu.Regs().Set(30, A64CpuState::kEndMarker);
    std::vector<uint32_t> results;
    const std::string out = StepCaptured([&] {
        for (auto [a, w] : words) {
            run.image.Put(a, w, 4);
            run.sim.ClearStepFields();
            results.push_back(run.sim.Step(a, run.image.At(a)));
        }
    });
    EXPECT_EQ(out,
              "NextPC changes from ffffffffffffffec to           400000GR[31] changes from 7ff000 to           7fefe0add64(0)\n"
              "GR[29] changes from 0 to           7fefe0bl(48) LR changes from ffffffffffffffec to           40000cNextPC changes from           40000c to           400050depth 1 call 0x400050[helper] (args: ?, ?, ?)\n"
              "NextPC changes from           400050 to           40000cmovz64()\n"
              "movz64()\n"
              "add64_shift(0)\n"
              "GR[ 0] changes from 5 to                csubs64(c)\n"
              "CPSR changes from ---- to -ZC-GR[31] NOT CHANGED!\n"
              "subs64(c)\n"
              "CPSR stays at -ZC-GR[31] NOT CHANGED!\n"
              "bcc()\n"
              "pcadr()\n"
              "add64(0)\n"
              "str_abs(0)\n"
              "ldr_abs(0)\n"
              "blr()LR changes from           40000c to           400038NextPC changes from           400038 to           480000depth 2 call 0x480000[ ] (args: 0xc, 0x7, 0x480000)\n"
              "NextPC changes from           480000 to           400038orr32_shift()\n"
              "GR[31] NOT CHANGED!\n"
              "cbz()\n"
              "NextPC changes from           400048 to           400044nop()\n"
              "GR[31] changes from 7fefe0 to           7ff000");
    // One result per word, four bytes apart. The two calls return 2: bl is the third word, at
    // 0x400008, and blr the fourteenth, at 0x400034.
    EXPECT_EQ(results, (std::vector<uint32_t>{0, 8, 2, 8, 8, 8, 8, 8, 1, 0, 8, 0, 0, 2, 8, 0, 1, 0, 0, 0}));
}

// A refused word ends where its first failing read or access is: what it did
// before stays (SP moved down for the frame, the first store of a pair), and
// the registers it would have written, a base it moves included, hold no value.
TEST(A64SimStep, RefusalsStopAtTheFailingReadOrAccess) {
    constexpr uint64_t kOutside = 0x7000000;  // mapped by no image
    // The pair store with writeback adds 16 first, so its first register lands in the last 8 bytes
    // of the data area and the second just past the end.
    constexpr uint64_t kNearEnd = A64TestImage::kData + A64TestImage::kSize - 0x18;
    // A stack store that fails leaves SP lowered, for instance by 16, whereas a failing writeback
    // through X1 leaves X1 without a value; ldp has no writeback here, so its base survives.
    // Division by zero is the one accepted row, with result 8, since its answer does not need the
    // unknown dividend. The csel row fails because EQ is false after Reset(), which selects X2,
    // the register without a value.
    struct Row {
        const char* text;
        uint32_t word;
        std::vector<std::pair<int, uint64_t>> regs;  // kStepNone: no value
        uint32_t result;
        std::vector<std::pair<int, uint64_t>> after;  // 31 is SP
        uint64_t stored;                              // at kNearEnd + 0x10, or 0
    } rows[] = {
        {"br x3", 0xd61f0060, {{3, kStepNone}}, 0, {{3, kStepNone}}, 0},
        {"madd x0, x1, x2, x3", 0x9b020c20, {{0, 5}, {1, 2}, {2, 3}, {3, kStepNone}}, 0, {{0, kStepNone}}, 0},
        // Division by zero gives 0 without the dividend.
        {"udiv x0, x1, x2 (by 0)", 0x9ac20820, {{0, 5}, {1, kStepNone}, {2, 0}}, 8, {{0, 0}}, 0},
        {"udiv x0, x1, x2", 0x9ac20820, {{0, 5}, {1, kStepNone}, {2, 4}}, 0, {{0, kStepNone}}, 0},
        {"csel x0, x1, x2, eq", 0x9a820020, {{0, 5}, {1, 1}, {2, kStepNone}}, 0, {{0, kStepNone}}, 0},
        {"str d0, [x1, #8]!", 0xfc008c20, {{1, kOutside}}, 0, {{1, kStepNone}}, 0},
        {"str d0, [sp, #-16]!", 0xfc1f0fe0, {}, 0, {{31, kStepSP - 16}}, 0},
        {"stp d8, d9, [sp, #-32]!", 0x6dbe27e8, {}, 0, {{31, kStepSP - 32}}, 0},
        {"stp d8, d9, [x1, #16]! (second outside)", 0x6d812428, {{1, kNearEnd}}, 0, {{1, kStepNone}}, 0x8888},
        {"str q0, [x1, #16]!", 0x3c810c20, {{1, kOutside}}, 0, {{1, kStepNone}}, 0},
        {"ldr q0, [x1]", 0x3dc00020, {{1, kStepNone}}, 0, {{1, kStepNone}}, 0},
        {"ldp q0, q1, [x1]", 0xad400420, {{1, kOutside}}, 0, {{1, kOutside}}, 0},
        {"ldr d0, [x1], #8", 0xfc408420, {{1, kOutside}}, 0, {{1, kStepNone}}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // Refused words leave partial effects behind, so each row gets its own memory and
        // simulator.
        A64TestImage image;
        StepNames names;
        A64Sim sim(image.memory.get(), &names);
        sim.cpu.Reset(kStepSP);
        for (auto [n, v] : row.regs)
            if (v != kStepNone) sim.cpu.Regs().Set(n, v);
        // D8 and D9 hold different values, so the 0x8888 found in memory shows that it was the
        // first register of the pair that was stored.
        sim.cpu.SetVecU64(8, 0, 0x8888);
        sim.cpu.SetVecU64(9, 0, 0x9999);
        const uint64_t at = A64TestImage::kCode;
        image.Put(at, row.word, 4);
        sim.ClearStepFields();
        uint32_t result = 0;
        // Step() must turn the refusal into a result and not let the decoder's exception out.
        ASSERT_NO_THROW(result = sim.Step(at, image.At(at)));
        EXPECT_EQ(result, row.result);
        for (auto [n, v] : row.after) {
            auto& regs = sim.cpu.Regs();
            EXPECT_EQ(regs.HasValue(n) ? regs.Value(n) : kStepNone, v) << "register " << n;
        }
        // In rows with stored 0 the same check expects that nothing has been written to this spot.
        EXPECT_EQ(image.Get(kNearEnd + 0x10, 8), row.stored);
    }
}

}  // namespace
