/*
 * Checks two stores used by the ARM simulation: Regs32, which pairs every register value with a
 * known mark, and MpuUnknownBytes, which holds a set of byte addresses. The register tests run
 * small actions on a fresh file and compare both value and mark. The byte tests drive random
 * operations into the store and a std::set side by side, so the set supplies the expected answer.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>

#include "arm_opcode/regs32.h"
#include "mpu_unknown_bytes.h"

namespace {

// The value is compared even when known is 0, so an unknown register must still read as a definite
// number: 0 after a reset, 0xFFFFFFFF for an index outside the file.
struct Reg {
    int32_t index;
    int known;
    uint32_t value;
};

struct RegsCase {
    const char* name;
    std::function<void(Regs32&)> act;
    std::vector<Reg> expect;
};

TEST(ArmRegs32, OperationsOnKnownUnknownAndInvalidRegisters) {
    // The sub/and/or row goes 0x10 - 0x11 = 0xFFFFFFFF, masked to 0xF0F0F0F0, then 0xF0F0F0F1.
    const RegsCase cases[] = {
        {"new file is unknown 0", [](Regs32&) {}, {{0, 0, 0}, {15, 0, 0}}},
        {"set makes known", [](Regs32& r) { r.Set(3, 7); }, {{3, 1, 7}}},
        {"add on known wraps", [](Regs32& r) { r.Set(1, 0xFFFFFFFF); r.Add(1, 2); }, {{1, 1, 1}}},
        {"add on unknown keeps value", [](Regs32& r) { r.Set(2, 5); r.ResetAll(); r.Add(2, 9); }, {{2, 0, 0}}},
        {"sub and or", [](Regs32& r) { r.Set(4, 0x10); r.Sub(4, 0x11); r.And(4, 0xF0F0F0F0); r.Or(4, 1); },
         {{4, 1, 0xF0F0F0F1}}},
        {"mul both known", [](Regs32& r) { r.Set(1, 6); r.Set(2, 7); r.Mul(0, 1, 2); }, {{0, 1, 42}}},
        {"mul with an unknown operand leaves the destination",
         [](Regs32& r) { r.Set(0, 99); r.Set(1, 6); r.Mul(0, 1, 2); }, {{0, 1, 99}}},
        {"mul with an invalid operand", [](Regs32& r) { r.Set(1, 6); r.Mul(0, 1, 16); }, {{0, 0, 0}}},
        {"sethigh on known", [](Regs32& r) { r.Set(5, 0x5678); r.SetHigh(5, 0x1234); }, {{5, 1, 0x12345678}}},
        {"sethigh on unknown", [](Regs32& r) { r.SetHigh(5, 0x1234); }, {{5, 0, 0}}},
        {"resetargs leaves r4-r15",
         [](Regs32& r) { for (int i = 0; i < 16; ++i) r.Set(i, 100 + i); r.ResetArgs(); },
         {{0, 0, 0}, {3, 0, 0}, {4, 1, 104}, {13, 1, 113}, {15, 1, 115}}},
        {"invalid index", [](Regs32& r) { r.Set(16, 1); r.Set(-1, 1); }, {{16, 0, 0xFFFFFFFF}, {-1, 0, 0xFFFFFFFF}}},
    };
    for (const RegsCase& c : cases) {
        SCOPED_TRACE(c.name);
        Regs32 regs(16);
        c.act(regs);
        for (const Reg& e : c.expect) {
            EXPECT_EQ(regs.IsKnown(e.index), e.known) << "r" << e.index;
            EXPECT_EQ(regs.Value(e.index), e.value) << "r" << e.index;
        }
    }
}

TEST(ArmRegs32, EmptyFileHasNoRegisters) {
    Regs32 regs(0);
    // With no registers at all, both resets must cope with a missing r0-r3.
    regs.ResetAll();
    regs.ResetArgs();
    regs.Set(0, 1);
    EXPECT_EQ(regs.IsKnown(0), 0);
    EXPECT_EQ(regs.Value(0), 0xFFFFFFFFu);
}

// The span check in front of the bytes answers as the bytes alone would:
// steps on a plain set beside it, at the edges of the span and across the
// top of the address space (an access there wraps to address 0).
template <class Addr>
void StepUnknownBytesBesideASet() {
    const Addr top = static_cast<Addr>(~Addr{0});
    // Offsets reach 23, so top - 15 crosses to address 0 from offset 16 on, and 0x1FFFFFFC runs
    // into the range that starts at 0x20000000.
    const Addr bases[] = {0x20000000u, 0x20000100u, static_cast<Addr>(top - 15), 0u, 0x1FFFFFFCu};
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        MpuUnknownBytes<Addr> bytes;
        std::set<Addr> model;
        for (int step = 0; step < 400; ++step) {
            const Addr a = static_cast<Addr>(bases[random() % 5] + random() % 24);
            const uint32_t width = 1u << (random() % 4);
            // Of eight draws one adds, two drop and four query; a clear happens about once in 160
            // steps, which gives the set time to fill.
            switch (random() % 8) {
            case 0:
                bytes.Add(a, width);
                for (uint32_t i = 0; i < width; ++i) model.insert(static_cast<Addr>(a + i));
                break;
            case 1: case 2:
                bytes.Drop(a, width);
                for (uint32_t i = 0; i < width; ++i) model.erase(static_cast<Addr>(a + i));
                break;
            case 3:
                if (random() % 20 == 0) {
                    bytes.Clear();
                    model.clear();
                }
                break;
            default: {
                bool held = false;
                // One held byte is enough for the whole access to count as held.
                for (uint32_t i = 0; i < width; ++i) held = held || model.count(static_cast<Addr>(a + i));
                // A failed ASSERT leaves only this helper, so the other address width is still
                // tested.
                ASSERT_EQ(bytes.Holds(a, width), held) << std::hex << a << " width " << width;
            }
            }
        }
    }
}

TEST(MpuUnknownBytes, AnswersAsTheBytesThemselves) {
    StepUnknownBytesBesideASet<uint32_t>();
    StepUnknownBytesBesideASet<uint64_t>();
}

}  // namespace
