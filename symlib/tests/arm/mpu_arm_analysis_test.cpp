// ARM analyser on a hand-made Thumb image: call rows with stack depths,
// the function's stack size and its listing.
#include <gtest/gtest.h>

#include "support/fake_reader.h"
#include "mpu_arm/mpu_arm.h"
#include "zp_kind.h"

namespace {

std::vector<uint8_t> Halves(std::vector<uint16_t> h, size_t size) {
    std::vector<uint8_t> b(size, 0);
    for (size_t i = 0; i < h.size(); ++i) {
        b[2 * i] = static_cast<uint8_t>(h[i]);
        b[2 * i + 1] = static_cast<uint8_t>(h[i] >> 8);
    }
    return b;
}

TEST(MpuArmAnalysis, ThumbCallStackAndListing) {
    FakeReader reader;
    reader.machine = 40;
    reader.elfClass = 1;
    reader.AddNode(1, ZK_FNC, 0x8000, 8);
    reader.AddNode(2, ZK_FNC, 0x8010, 2);
    // push {r4, lr}; bl 0x8010; pop {r4, pc} | bx lr
    auto& code = reader.AddSection(1, 2 | 4, 0x8000, 0x20,
                                   Halves({0xb510, 0xf000, 0xf805, 0xbd10, 0, 0, 0, 0, 0x4770}, 0x20));
    reader.SetLabels(code, {1, 2});
    code.mappingSyms = std::make_shared<ZpMappingSymList>(ZpMappingSymList{{0, 0x8000}});
    reader.AddSection(2, 1 | 2, 0x20000, 0x100, std::vector<uint8_t>(0x100, 0));

    Mpu_ARM mpu(&reader);
    ZpArray<Zp_CallInf>* rows = nullptr;
    mpu.GetCallInf(rows, true);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->GetSize(), 3);
    EXPECT_EQ((*rows)[0].kind, ZCK_FUNC);
    EXPECT_EQ((*rows)[0].stackDepth, 8u);
    EXPECT_EQ((*rows)[1].kind, ZCK_CALL);
    EXPECT_EQ((*rows)[1].from.address, 0x8002u);
    EXPECT_EQ((*rows)[1].toNode, 2u);
    EXPECT_EQ((*rows)[1].stackDepth, 8u);
    EXPECT_EQ((*rows)[2].kind, ZCK_FUNC);
    EXPECT_EQ(mpu.GetFuncStackSize(1), 8);

    ZpSymNode f;
    reader.GetSymNodeById(1, f);
    ZpArray<Zp_Dasm>& lines = mpu.DisAssembleForFunc(f);
    ASSERT_EQ(lines.GetSize(), 3);
    EXPECT_EQ(lines[0].asmText.rfind("push", 0), 0u) << lines[0].asmText;
    EXPECT_EQ(lines[1].asmText.rfind("bl", 0), 0u) << lines[1].asmText;
    EXPECT_EQ(lines[1].codeText, "f000 f805");
    EXPECT_EQ(&mpu.DisAssembleForFunc(f), &lines);
    uint64_t first = 0, last = 0;
    mpu.GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0x8000u);
    uint64_t prev = 0;
    EXPECT_FALSE(mpu.GetPrevAddr(Zp_Addr{0x8000, 0}, prev));
    EXPECT_TRUE(mpu.GetPrevAddr(Zp_Addr{0x8002, 0}, prev));
    EXPECT_EQ(prev, 0x8000u);
}

}  // namespace

namespace {

TEST(MpuArmAnalysis, MappingSymbolNames) {
    struct Case {
        const char* name;
        bool is;
        int32_t kind;
    };
    const Case cases[] = {{"$a", true, 1},   {"$a.foo", true, 1}, {"$t", true, 0},   {"$t.x", true, 0},
                          {"$d", true, 2},   {"$d.x", true, 2},   {"$b", true, -1},  {"$f", true, -1},
                          {"$p", true, -1},  {"$bx", false, 0},   {"$", false, 0},   {"a", false, 0},
                          {nullptr, false, 0}, {"$ab", false, 0}};
    FakeReader reader;
    reader.machine = 40;
    Mpu_ARM mpu(&reader);
    Elf64_Sym sym{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        int32_t kind = 99;
        EXPECT_EQ(mpu.IsMappingSymbol(sym, c.name, kind), c.is);
        if (c.is) EXPECT_EQ(kind, c.kind);
    }
}

// One store to address 0 (writable RAM), then instructions without memory
// access: the store is recorded once, not again after every instruction.
TEST(MpuArmAnalysis, OneStoreGivesOneWriteRow) {
    FakeReader reader;
    reader.machine = 40;
    reader.elfClass = 1;
    reader.AddNode(1, ZK_FNC, 0x8000, 10);
    reader.AddNode(3, ZK_GVR, 0, 4);
    // movs r3, #0; str r3, [r3]; nop; nop; bx lr
    auto& code = reader.AddSection(1, 2 | 4, 0x8000, 0x10, Halves({0x2300, 0x601b, 0xbf00, 0xbf00, 0x4770}, 0x10));
    reader.SetLabels(code, {1});
    code.mappingSyms = std::make_shared<ZpMappingSymList>(ZpMappingSymList{{0, 0x8000}});
    reader.AddSection(2, 1 | 2, 0, 0x100, std::vector<uint8_t>(0x100, 0));

    Mpu_ARM mpu(&reader);
    ZpArray<Zp_CallInf>* rows = nullptr;
    mpu.GetCallInf(rows, true);
    ASSERT_NE(rows, nullptr);
    int writes = 0;
    for (const Zp_CallInf& r : *rows)
        if (r.kind == ZCK_WRT) {
            ++writes;
            EXPECT_EQ(r.from.address, 0x8002u);
            EXPECT_EQ(r.toNode, 3u);
        }
    EXPECT_EQ(writes, 1);
}


// The last line is a Thumb-32 instruction: the range ends at its fourth byte.
TEST(MpuArmAnalysis, ProgramRangeEndsAtTheLastByteOfAThumb32Line) {
    FakeReader reader;
    reader.machine = 40;
    reader.elfClass = 1;
    reader.AddNode(1, ZK_FNC, 0x8000, 6);
    // bx lr; nop.w
    auto& code = reader.AddSection(1, 2 | 4, 0x8000, 6, Halves({0x4770, 0xf3af, 0x8000}, 6));
    reader.SetLabels(code, {1});
    code.mappingSyms = std::make_shared<ZpMappingSymList>(ZpMappingSymList{{0, 0x8000}});
    reader.AddSection(2, 1 | 2, 0x20000, 0x100, std::vector<uint8_t>(0x100, 0));

    Mpu_ARM mpu(&reader);
    ZpArray<Zp_CallInf>* rows = nullptr;
    mpu.GetCallInf(rows, true);
    uint64_t first = 0, last = 0;
    mpu.GetProgramAddressRange(first, last);
    EXPECT_EQ(first, 0x8000u);
    EXPECT_EQ(last, 0x8005u);
}

}  // namespace

// SP set from a value not worked out from SP switches stacks: the frame is
// what the function pushes, whichever stack it is on. SP moved through a
// frame pointer or by an offset keeps its meaning.
TEST(MpuArmAnalysis, StackSwitchAddsNothingToTheFrame) {
    struct Case {
        const char* name;
        int32_t state;  // 0 Thumb, 1 ARM
        std::vector<uint16_t> code;
        uint32_t dataAt;  // offset of the literal pool, 0 for none
        int32_t frame;
    };
    const Case cases[] = {
        // ldr r3, [pc, #4]; mov sp, r3; push {r4, lr}; pop {r4, pc}; .word 0x80000
        {"constant then push", 0, {0x4b01, 0x469d, 0xb510, 0xbd10, 0x0000, 0x0008}, 8, 8},
        // push {r4, r5, r6, lr}; ldr r3, [pc, #0]; mov sp, r3; pop {r4, r5, r6, pc}; .word 0xf0000000
        {"push then constant", 0, {0xb570, 0x4b00, 0x469d, 0xbd70, 0x0000, 0xf000}, 8, 16},
        // ARM: push {r4, r5, r6, lr}; ldr sp, [pc, #0]; pop {r4, r5, r6, pc}; .word 0xf0000000
        {"ldr sp from a literal", 1, {0x4070, 0xe92d, 0xd000, 0xe59f, 0x8070, 0xe8bd, 0x0000, 0xf000}, 12, 16},
        // ldr r0, [pc, #4]; msr msp, r0; push {r4, lr}; pop {r4, pc}; .word 0x80000
        {"msr msp", 0, {0x4801, 0xf380, 0x8808, 0xb510, 0xbd10, 0, 0x0000, 0x0008}, 12, 8},
        // push {r7, lr}; sub sp, #32; add r7, sp, #0; mov sp, r7; add sp, #32; pop {r7, pc}
        {"frame pointer restore", 0, {0xb580, 0xb088, 0xaf00, 0x46bd, 0xb008, 0xbd80}, 0, 40},
        // push {r7, lr}; mov r7, sp; sub sp, #32; mov sp, r7; pop {r7, pc}
        {"saved sp restore", 0, {0xb580, 0x466f, 0xb088, 0x46bd, 0xbd80}, 0, 40},
        // push {r4, lr}; sub.w sp, sp, #512; subw r7, sp, #12; mov sp, r7; add.w sp, sp, #524; pop {r4, pc}
        // (add.w of 524 is not a modified immediate: addw sp, sp, #524)
        {"wide offsets", 0, {0xb510, 0xf5ad, 0x7d00, 0xf2ad, 0x070c, 0x46bd, 0xf20d, 0x2d0c, 0xbd10}, 0, 532},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeReader reader;
        reader.machine = 40;
        reader.elfClass = 1;
        const uint32_t size = static_cast<uint32_t>(2 * c.code.size());
        reader.AddNode(1, ZK_FNC, 0x8000, size);
        auto& code = reader.AddSection(1, 2 | 4, 0x8000, 0x20, Halves(c.code, 0x20));
        reader.SetLabels(code, {1});
        ZpMappingSymList map{{c.state, 0x8000}};
        if (c.dataAt) map.push_back({2, 0x8000 + c.dataAt});
        code.mappingSyms = std::make_shared<ZpMappingSymList>(map);
        reader.AddSection(2, 1 | 2, 0x20000, 0x100, std::vector<uint8_t>(0x100, 0));

        Mpu_ARM mpu(&reader);
        ZpArray<Zp_CallInf>* rows = nullptr;
        mpu.GetCallInf(rows, true);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(mpu.GetFuncStackSize(1), c.frame);
    }
}
